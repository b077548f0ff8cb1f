// Puts text on the display's clipboard in one format only, as another
// program offers it (a web page's markup, a cell of a spreadsheet), says
// "ready" once it holds the clipboard and keeps offering it until ended.
// Usage: vl_clipboard_offer <mime type> <text>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: vl_clipboard_offer <mime type> <text>\n", stderr);
        return 2;
    }
    auto* data = new QMimeData;
    data->setData(arguments[1], arguments[2].toUtf8());
    QGuiApplication::clipboard()->setMimeData(data);
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
