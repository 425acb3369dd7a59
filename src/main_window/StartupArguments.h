// What the program's command-line argument text asks for at start-up: the offset
// start "-N", or a file to open.
#pragma once

#include <QString>

struct StartupArguments
{
    bool offsetStart = false; // "-N": start without a file, 1000 twips from the stored place
    QString path;             // the file to open; empty: none

    // argumentText is everything after the program's name. "-N" counts when it is the
    // whole text after trimming spaces (exact, case-sensitive). Otherwise, when the
    // trimmed text is not empty, the untrimmed text with every '"' removed is one path.
    static StartupArguments parse(const QString &argumentText);

    // The argument text of this run, from main()'s arguments once QApplication has
    // taken its own: each platform's own (StartupArgumentsPosix.cpp keeps every byte of
    // a name, as FileNames does; StartupArgumentsWindows.cpp).
    static QString argumentText(int argc, char *argv[]);
};
