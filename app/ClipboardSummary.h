// What the clipboard offers, as the command states read it on each key that
// may be a shortcut and on idle ticks. Every question to the clipboard is a
// round trip to the window system (whether it holds a picture, one for each
// picture format), so the answers are kept until the clipboard says that its
// contents changed. User-interface thread only.
#pragma once

struct ClipboardSummary {
    bool canPaste = false;  // a formula or text, as Paste in a formula takes it
    bool hasImage = false;
    bool hasText = false;
};

ClipboardSummary CurrentClipboardSummary();
