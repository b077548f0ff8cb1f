// The main window's menu bar. As it first shows, the toolkit's menu bar
// measures every title again for its show event, just after measuring them
// all for the size its window's layout gave it: nine titles laid out as text
// a third time before the first paint. Its first show keeps the measures the
// size gave; anything that changes a title, the font, the style or the size
// still has the titles measured again, as the toolkit marks them for it.
#pragma once

#include <QMenuBar>

class CMenuBar : public QMenuBar {
public:
    explicit CMenuBar(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    bool m_shown = false;
};
