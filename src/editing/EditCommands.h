// The Edit menu's text commands: Undo, Cut, Copy, Paste, Delete, Select All and
// Date & Time, acting on the editor's text box and the clipboard's plain text. They
// keep no state and ask the user nothing; every change goes through the text box, so
// its Change event marks the document unsaved.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <functional>

class QClipboard;
class QWidget;
class TextBox;
class UserPrompts;

namespace EditCommands {

// Runs one of the commands below. When memory runs out (std::bad_alloc) the text box is
// as it was, since its edits are all or nothing, and the user is told so. Returns
// whether the command ran to its end.
bool runGuarded(QWidget *parent, UserPrompts &prompts, const std::function<void()> &command);

// Tells the user that an edit did not fit into memory and changed nothing.
void tellOutOfMemory(QWidget *parent, UserPrompts &prompts);

// Gives the box the focus and reverses one step of its own undo history.
void undo(TextBox &box);

// Cut, Copy, Paste and Select All are the box's own (TextBox::cut, copy, paste and
// selectAll), so that its keys and context menu do just what the menu does.
void cut(TextBox &box, QClipboard &clipboard);
void copy(TextBox &box, QClipboard &clipboard);
void paste(TextBox &box, const QClipboard &clipboard);

// Gives the box the focus and deletes the selection, else the next character.
void deleteSelection(TextBox &box);

// Selection start 0, then length the whole text, its end scrolled into view. The focus
// is not changed.
void selectAll(TextBox &box);

// Replaces the selection with timeAndDateNow(); the caret ends after it.
void insertTimeAndDate(TextBox &box);

// The time in the locale's long time format, one space, the date as shortDate() writes
// it. The long format's time-zone name is left out: the command writes the time as a
// clock shows it ("3:07:45 PM 4/12/2024" with United States settings).
QString timeAndDate(const QTime &time, const QDate &date, const QLocale &locale);

// The date in the locale's short date format, its year always with four digits
// ("4/12/2024" with United States settings), as the desktop's own short dates have it.
QString shortDate(const QDate &date, const QLocale &locale);

// A date format whose two-digit year fields ("yy") are widened to four; quoted literal
// text is kept as it is.
QString withFourDigitYear(const QString &dateFormat);

// timeAndDate() for now in the user's locale: the time is read first, then the date.
QString timeAndDateNow();

// A time format without its time-zone fields and the spaces that part them from the
// rest; quoted literal text is kept as it is ("h:mm:ss AP t" gives "h:mm:ss AP").
QString withoutTimeZone(const QString &timeFormat);

} // namespace EditCommands
