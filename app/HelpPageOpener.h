// Help pages shown in the user's browser, or, where no program can show
// them, a message that says where the page is.
#pragma once

#include <QString>

#include <cstdint>

// Shows the help page of a Help menu command. A missing page is reported at
// once and answers false. Otherwise the desktop's opener (xdg-open) is asked
// and true answered; when it ends without showing the page, a message names
// the page's file. Without xdg-open the toolkit's own opener is tried, and a
// refusal is reported at once (false). An empty folder stands for the
// program's own help folder.
bool OpenHelpPage(int32_t id, const QString& folder = QString());
