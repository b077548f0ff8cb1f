// "2D Range": the four edges of a 2D view's plotting window, each field at
// its edge of a picture of the window.
#pragma once

#include "graphs2d/EdgeSpanFault.h"

#include <QDialog>

#include <functional>

class QLineEdit;

class CDialog2dRange : public QDialog {
    Q_OBJECT
public:
    // In the order the view takes them: left, right, above, below.
    enum Edge { Left, Right, Above, Below };

    explicit CDialog2dRange(QWidget* parent);

    void SetValues(const double values[4]);
    const double* Values() const { return m_values; }
    QLineEdit* Field(Edge edge) const { return m_edits[edge]; }
    // Why the view cannot show a..b on its vertical or horizontal axis;
    // EdgeSpanFault::None when it can.
    using EdgeCheck = std::function<EdgeSpanFault(double a, double b, bool vertical)>;
    void SetEdgeCheck(EdgeCheck check) { m_check = std::move(check); }
    // A field that holds no number, or an axis the view cannot show, is
    // reported with why and keeps the dialog open.
    void accept() override;

private:
    EdgeCheck m_check;
    QLineEdit* m_edits[4];
    double m_values[4] = {-10, 10, -10, 10};
};
