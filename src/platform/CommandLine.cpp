#include "platform/CommandLine.h"

#include "platform/core/FileNames.h"

#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace CommandLine {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QString afterProgramName(const QString &commandLine)
{
    qsizetype at = 0;
    bool quoted = false;
    for (; at < commandLine.size(); ++at) {
        const QChar c = commandLine.at(at);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && isBlank(c))
            break;
    }
    // The blanks between the name and the first argument separate; they belong to neither.
    while (at < commandLine.size() && isBlank(commandLine.at(at)))
        ++at;
    return commandLine.mid(at);
}

QString argumentText(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // The C runtime's argv has lost what the user typed: runs of spaces, tabs, quotes.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return afterProgramName(QString::fromWCharArray(GetCommandLineW()));
#else
    // Every byte of a name kept, those that are no UTF-8 too: the file opened is the one
    // named, and a save writes that file, not a new one beside it.
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words.append(FileNames::fromBytes(QByteArray(argv[i])));
    return words.join(QLatin1Char(' '));
#endif
}

} // namespace CommandLine
