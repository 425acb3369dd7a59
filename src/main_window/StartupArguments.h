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
    // trimmed text is not empty, the untrimmed text with every '"' removed is one path;
    // but a text that names an existing file as it stands, quotes and all (a name may
    // hold '"' outside Windows), is that file's path.
    static StartupArguments parse(const QString &argumentText);
};
