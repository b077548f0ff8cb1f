// Modal message boxes for code that must not depend on the window toolkit.
#pragma once

#include <functional>
#include <string>

enum class MessageBoxIcon { None, Information, Warning, Error, Question };
enum class MessageBoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageBoxAnswer { Yes, No, Cancel };

// Answers true for OK (or Yes). Without a window system the text goes to stderr.
bool ShowMessageBox(const std::string& utf8Text, const std::string& utf8Caption,
                    MessageBoxIcon icon, MessageBoxButtons buttons = MessageBoxButtons::Ok);
bool ShowMessageBox(const std::u16string& text, const std::u16string& caption,
                    MessageBoxIcon icon, MessageBoxButtons buttons = MessageBoxButtons::Ok);

// A box that leaves the keyboard where it was: the keys typed after it go
// on to the window they went to, and the box stays until it is closed or
// CloseNoticeBoxes is called.
void ShowNoticeBox(const std::u16string& text, const std::u16string& caption, MessageBoxIcon icon);
// Closes the notice boxes still shown: typing has gone on past what they said.
void CloseNoticeBoxes();

// Replaces the boxes (tests record what would be shown); an empty hook restores them.
using MessageBoxHook = std::function<bool(const std::u16string& text, const std::u16string& caption,
                                          MessageBoxIcon icon, MessageBoxButtons buttons)>;
void SetMessageBoxHook(MessageBoxHook hook);

// A question with Yes, No and Cancel (a question icon). A choice hook
// answers in its place; else the message-box hook's true is Yes and false
// No. Without a window system the answer is Cancel.
MessageBoxAnswer AskYesNoCancel(const std::u16string& text, const std::u16string& caption);
using MessageChoiceHook = std::function<MessageBoxAnswer(const std::u16string& text)>;
void SetMessageChoiceHook(MessageChoiceHook hook);
