#include "app/COndrelApp.h"
#include "app/VersionCheck.h"

int main(int argc, char** argv)
{
    COndrelApp app(argc, argv);
    // A start that handed its document to a running copy, or printed help or
    // the version, has done its work.
    if (!app.InitInstance())
        return app.ExitInstance(app.StartExitCode());
    EnableAutomaticVersionCheck();
    return app.ExitInstance(app.exec());
}
