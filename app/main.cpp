#include "app/COndrelApp.h"
#include "app/CommandLine.h"
#include "app/LibrariesStayLoaded.h"
#include "app/ToolkitThreads.h"
#include "app/VersionCheck.h"
#include "CoreUtilities/SystemInfo.h"
#include "platform/PathText.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

// Start-up (the toolkit, the window system's libraries, the threads) maps
// about this much beyond what is mapped when main begins. Under a tighter
// address-space limit it would fail inside those libraries, which abort
// rather than report.
constexpr uint64_t kRoomToStart = uint64_t(256) << 20;

// False, with the reason on standard error, when the address-space limit
// leaves too little to start.
bool HasRoomToStart()
{
    const uint64_t left = SystemAddressSpaceLeft();
    if (left >= kRoomToStart)
        return true;
    const uint64_t limit = SystemAddressSpaceLimit();
    std::fprintf(stderr,
                 "vellumor: the address-space limit (ulimit -v) of %llu MB leaves too little memory to start; "
                 "it needs a limit of at least %llu MB.\n",
                 static_cast<unsigned long long>(limit >> 20),
                 // Rounded up: a limit of the megabytes named must do.
                 static_cast<unsigned long long>((limit - left + kRoomToStart + (1 << 20) - 1) >> 20));
    return false;
}

QtMessageHandler toolkitMessages = nullptr;

// While the window system is reached: its refusal (no display, a display
// that will not answer) is the toolkit's fatal message, which would abort
// the program with a core dump. It is a plain failure to start: said on
// standard error, and the program ends with an error code.
void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        if (toolkitMessages)
            toolkitMessages(type, context, text);
        return;
    }
    std::fprintf(stderr, "vellumor: cannot open the display: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    FitAllocatorToAddressSpace();
    if (!HasRoomToStart())
        return 1;
    // Help, the version and a mistaken command line are answered on the
    // terminal before the window system is asked for, so that they work
    // where there is none (a terminal over the network). The arguments are
    // read as file names, without an application object made and destroyed
    // only to read them.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(PathFromBytes(argv[i]));
        const StartRequest request = ReadCommandLine(arguments);
        if (!request.run)
            return request.exitCode;
    }
    toolkitMessages = qInstallMessageHandler(OnStartMessage);
    COndrelApp app(argc, argv);
    qInstallMessageHandler(toolkitMessages);
    // A start that handed its document to a running copy, or printed help or
    // the version, has done its work.
    const int code = app.InitInstance() ? (EnableAutomaticVersionCheck(), app.ExitInstance(app.exec()))
                                        : app.ExitInstance(app.StartExitCode());
    // The toolkit's pool would wait at the end for a thread that never
    // started.
    if (ToolkitThreadLost()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
