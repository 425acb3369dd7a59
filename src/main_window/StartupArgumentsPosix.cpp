// A POSIX system passes the words of the command line as bytes; a file's name among
// them may hold bytes that are not UTF-8, which Qt's own list of arguments would lose.
#include "main_window/StartupArguments.h"

#include "platform/core/FileNames.h"

#include <QStringList>

QString StartupArguments::argumentText(int argc, char *argv[])
{
    // The platform hands us the words; joined again they are the argument text.
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words.append(FileNames::fromBytes(QByteArray(argv[i])));
    return words.join(QLatin1Char(' '));
}
