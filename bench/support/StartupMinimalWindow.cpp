// The start-up benchmark's reference: a QMainWindow with a menu bar and
// nothing else, built as a program of its own so that its start loads only
// what a minimal Qt window needs. It reports its first paint through the
// program's own probe.
#include "app/StartupProbe.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

namespace {

class MinimalWindow : public QMainWindow {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QMainWindow::paintEvent(event);
        NoteFirstPaint();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MinimalWindow window;
    window.menuBar()->addMenu("File");
    window.resize(800, 600);
    window.show();
    return app.exec();
}
