#include "main_window/StartupArguments.h"

#include <QFileInfo>

namespace {

// Spaces only: a tab or line break is part of the argument text.
QString trimSpaces(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

bool namesExistingFile(const QString &text)
{
    const QFileInfo info(text);
    return info.exists() && !info.isDir();
}

} // namespace

StartupArguments StartupArguments::parse(const QString &argumentText)
{
    StartupArguments result;
    const QString trimmed = trimSpaces(argumentText);
    if (trimmed == QLatin1String("-N")) {
        result.offsetStart = true;
    } else if (!trimmed.isEmpty()) {
        result.path = argumentText;
        // A name that holds '"' is its own file's: without the quotes it would name
        // another, which a save would then write over.
        if (!(argumentText.contains(QLatin1Char('"')) && namesExistingFile(argumentText)))
            result.path.remove(QLatin1Char('"'));
    }
    return result;
}
