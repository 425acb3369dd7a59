// Find Next: moves the editor's selection to the next occurrence of the remembered
// search text, forward from the end of the selection, ignoring case, without wrapping.
#pragma once

#include <QString>

class TextBox;
class UserPrompts;

// Returns false, searching nothing, when findString is empty or only spaces: the
// caller then opens the Find dialog. Otherwise searches from selStart() + selLength()
// and selects the match; when there is none, shows "No More Matches Found!" over the
// editor's window and leaves the selection as it was. Returns true once it searched.
bool FindNext(TextBox &editor, const QString &findString, UserPrompts &prompts);
