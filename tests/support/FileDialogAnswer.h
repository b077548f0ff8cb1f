// Answers the program's next file dialog as a person would.
#pragma once

#include <QString>

// The name is put into the next file dialog's name field, then Return. It
// looks for the dialog until it shows, however slowly the machine gets
// there; the name is set whole rather than typed, since a completion list
// that opens late would take the Return. A dialog still open after the
// deadline is cancelled, so that the test fails rather than waits for ever.
void AnswerFileDialog(const QString& path);
