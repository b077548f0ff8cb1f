// The start-up benchmark's reference: a QMainWindow with a menu bar and
// nothing else, built as a program of its own so that its start loads only
// what a minimal Qt window needs.
#include "ExposedReport.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu("File");
    window.resize(800, 600);
    window.show();
    ReportWhenExposed(&window);
    return app.exec();
}
