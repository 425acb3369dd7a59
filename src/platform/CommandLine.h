// The program's command-line argument text, as the platform passes it, and the argument
// list Qt is given instead of the real one.
#pragma once

#include <QString>

namespace CommandLine {

// Everything after the program's own name. On Windows it is the command line as the
// system hands it over (GetCommandLineW), spaces, tabs and quotes as they stand; elsewhere
// the system passes words, and the words joined with single spaces are the text, each
// name's bytes kept as FileNames keeps them.
QString argumentText(int argc, char *argv[]);

// A Windows command line without the program's name and the blanks after it. The name is
// skipped as the system's own parser skips it: up to the first space or tab outside
// double quotes, a quote only opening or closing a quoted stretch.
QString afterProgramName(const QString &commandLine);

// Qt's view of the command line: the program's name alone, so that no word of the user's
// (a file named "-style", "-platform" or "-reverse") is taken for an option of Qt's.
// Qt's settings come from its environment variables (QT_QPA_PLATFORM and the like).
// QApplication keeps a reference to the count: the object must outlive it.
class QtArguments
{
public:
    // programName: argv[0], which a caller may leave out (null).
    explicit QtArguments(char *programName)
        : m_argv{programName ? programName : m_fallbackName, nullptr}
    {}
    int &argc() { return m_argc; }
    char **argv() { return m_argv; }

private:
    int m_argc = 1;
    char m_fallbackName[9] = "mirotype";
    char *m_argv[2];
};

} // namespace CommandLine
