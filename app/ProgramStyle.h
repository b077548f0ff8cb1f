// The program's widget style: the platform's own in every look, but for the
// pictures of the tool bar's and the menu bar's overflow buttons, which are
// read when a button is first drawn. Each bar makes its overflow button as it
// is made, and the first picture read makes the toolkit load and ask every
// image plugin whether it reads the file: most of a start's picture reading,
// for buttons that show only in a window too narrow for its bars.
#pragma once

#include <QProxyStyle>

class ProgramStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap id, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
