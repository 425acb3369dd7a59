/*
 * Runs one forward search and either selects the match or reports through prompts, returning true
 * in both cases.
 */
#include "search/FindNext.h"

#include "controls/TextBox.h"
#include "platform/UserPrompts.h"
#include "search/SearchText.h"

bool FindNext(TextBox &editor, const QString &findString, UserPrompts &prompts)
{
    if (SearchText::isBlank(findString))
        return false;

    // Starting past the selection avoids finding the current match again: start 10, length 3
    // searches from 13.
    const qint64 from = editor.selStart() + editor.selLength();
    const qint64 found = SearchText::find(*editor.document(), findString, from, true);
    // Also taken when findString has a character outside the code page.
    if (found < 0) {
        UserPrompts::Message message;
        message.text = QStringLiteral("No More Matches Found!");
        message.title = SearchText::messageTitle();
        message.icon = UserPrompts::Icon::Information;
        prompts.showMessage(editor.window(), message);
        return true;
    }
    editor.setSelStart(found);
    editor.setSelLength(SearchText::matchLength(findString));
    return true;
}
