// Windows passes the command line as UTF-16 text, which Qt's list of arguments keeps.
#include "main_window/StartupArguments.h"

#include <QCoreApplication>
#include <QStringList>

QString StartupArguments::argumentText(int argc, char *argv[])
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    // The platform hands us the words; joined again they are the argument text.
    return QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
}
