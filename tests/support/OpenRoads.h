// The roads a person opens a file by. The command line reads it as the
// program starts; the others read it into the window already open.
#pragma once

#include <QString>

class MainWindowDriver;

enum class OpenRoad { CommandLine, FileOpenMenu, DroppedOnGraphs };

struct OpenRoadName {
    const char* name;
    OpenRoad road;
};

inline constexpr OpenRoadName kOpenRoads[] = {
    {"named on the command line", OpenRoad::CommandLine},
    {"File > Open with Ctrl held", OpenRoad::FileOpenMenu},
    {"dropped on the graph pane", OpenRoad::DroppedOnGraphs},
};

// A file dragged from a file manager and let go over the graphs.
void DropOnGraphPane(MainWindowDriver& window, const QString& path);
// Opens path in the window by one of the roads into an open window.
void OpenInWindow(MainWindowDriver& window, OpenRoad road, const QString& path);
