// Edit > Cut, Copy, Paste, Clear, Undo, Redo and Select All act on the window that
// has the keyboard focus: the equation pane inside the frame, or the edit
// box of a dialog outside it.
#pragma once

class CMainFrame;
class QWidget;

// The focus is in the frame (or nowhere), so the equation pane does the work.
bool FocusIsInFrame(const CMainFrame& frame);
// The focused edit box, when the focus is in one.
QWidget* FocusedEditBox();

void EditCut(CMainFrame& frame);
void EditCopy(CMainFrame& frame);
void EditPaste(CMainFrame& frame);
// A picture alone on the clipboard goes to the edited line (a point or data
// line takes it as its marker) or into a 2D view; the document is modified.
// False when there is no such picture or nothing took it.
bool PasteClipboardPicture(CMainFrame& frame);
void EditClear(CMainFrame& frame);
void EditUndo(CMainFrame& frame);
// Does again the last edit Undo took back (in a text box, the box's own).
void EditRedo(CMainFrame& frame);
void EditSelectAll(CMainFrame& frame);
