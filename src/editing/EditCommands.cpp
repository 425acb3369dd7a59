#include "editing/EditCommands.h"

#include "controls/TextBox.h"
#include "platform/core/CodePage.h"
#include "platform/core/MemoryReserve.h"
#include "platform/UserPrompts.h"

#include <QCoreApplication>

#include <new>

namespace EditCommands {

// Only std::bad_alloc is caught; any other exception passes on to the caller.
bool runGuarded(QWidget *parent, UserPrompts &prompts, const std::function<void()> &command)
{
    try {
        command();
        return true;
    } catch (const std::bad_alloc &) {
        tellOutOfMemory(parent, prompts);
        return false;
    }
}

void tellOutOfMemory(QWidget *parent, UserPrompts &prompts)
{
    // What is left may not hold a message box: the reserve makes room for it.
    const MemoryReserve::Spent room;
    UserPrompts::Message message;
    message.text = QCoreApplication::translate(
        "EditCommands", "There is not enough memory for this edit. The text is unchanged.");
    message.icon = UserPrompts::Icon::Warning;
    prompts.showMessage(parent, message);
}

void undo(TextBox &box)
{
    // One step straight from the box: a simulated Ctrl+Z could come back to the menu's
    // own Ctrl+Z shortcut instead.
    box.setFocus();
    box.undo();
}

void cut(TextBox &box, QClipboard &clipboard)
{
    box.cut(clipboard);
}

void copy(TextBox &box, QClipboard &clipboard)
{
    box.copy(clipboard);
}

void paste(TextBox &box, const QClipboard &clipboard)
{
    box.paste(clipboard);
}

void deleteSelection(TextBox &box)
{
    // The box's own delete action: a simulated keystroke would type a character, and
    // Del is this command's shortcut, so it must not come back to the menu.
    box.setFocus();
    box.deleteForward();
}

void selectAll(TextBox &box)
{
    box.selectAll();
}

void insertTimeAndDate(TextBox &box)
{
    // The box is given encoded text, so the Unicode string goes through CodePage first.
    box.setSelText(CodePage::encode(timeAndDateNow()));
}

// Copies the format character by character, dropping each unquoted run of t. A doubled quote flips
// the flag twice and so leaves it as it was.
QString withoutTimeZone(const QString &format)
{
    QString result;
    result.reserve(format.size());
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t')) {
            result.append(c);
            continue;
        }
        // A zone field goes with the spaces that part it from the rest.
        while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
            ++i;
        // Spaces before the zone are already in the result, so they are taken back: "h:mm t" ends
        // as "h:mm".
        while (result.endsWith(QLatin1Char(' ')))
            result.chop(1);
        // With nothing kept before the zone, the spaces after it would lead the text: "t h:mm"
        // becomes "h:mm".
        if (result.isEmpty()) {
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char(' '))
                ++i;
        }
    }
    return result;
}

QString withFourDigitYear(const QString &format)
{
    QString result;
    result.reserve(format.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('y')) {
            result.append(c);
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == QLatin1Char('y'))
            ++run;
        // Only a run of exactly two is widened: "M/d/yy" becomes "M/d/yyyy", while "yyyy" is
        // copied unchanged.
        result.append(QString(run == 2 ? 4 : run, QLatin1Char('y')));
        // The loop's own step adds the last one, so the next character read is the first after the
        // run.
        i += run - 1;
    }
    return result;
}

QString shortDate(const QDate &date, const QLocale &locale)
{
    return locale.toString(date, withFourDigitYear(locale.dateFormat(QLocale::ShortFormat)));
}

QString timeAndDate(const QTime &time, const QDate &date, const QLocale &locale)
{
    return locale.toString(time, withoutTimeZone(locale.timeFormat(QLocale::LongFormat))) +
           QLatin1Char(' ') + shortDate(date, locale);
}

QString timeAndDateNow()
{
    const QTime time = QTime::currentTime();
    const QDate date = QDate::currentDate();
    return timeAndDate(time, date, QLocale::system());
}

} // namespace EditCommands
