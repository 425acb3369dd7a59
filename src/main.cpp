#include "controls/TextBox.h"
#include "controls/TextBoxAccessible.h"
#include "documents/recovery/RecoveryStore.h"
#include "main_window/ApplicationIdentity.h"
#include "main_window/frmMain.h"
#include "platform/CommandLine.h"
#include "platform/core/MemoryReserve.h"
#include "platform/InputMethodPriming.h"
#include "platform/QtUserPrompts.h"
#include "platform/SettingsStore.h"
#include "platform/TerminationSignals.h"
#include "resources/Resources.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Room for the refusal of an edit or a load that memory cannot hold, and for the
    // journal of unsaved text, however little is left by then.
    const MemoryReserve reserve;
    // Qt sees the program's name alone; the rest of the command line is the user's.
    CommandLine::QtArguments qtArguments(argc > 0 ? argv[0] : nullptr);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    ApplicationIdentity::apply();
    // The toolbar's pictures and the window icon live in a static library: registered
    // before the window that shows them is made.
    Resources::initResources();
    // Screen readers see the text box through its own interface, not a plain widget's.
    TextBoxAccessible::installFactory();

    QtUserPrompts prompts;
    SettingsStore settings;
    frmMain window(prompts, settings);
    // Before a file named on the command line takes the memory.
    InputMethodPriming::prime(window.Text1);
    window.keepRecoveryIn(RecoveryStore::defaultFolder());
    // kill, a closed terminal or Ctrl+C there: the unsaved text is kept as at a session
    // end, and the program ends.
    TerminationSignals terminations;
    QObject::connect(&terminations, &TerminationSignals::received, &window, [&window] {
        window.endWithoutAsking();
        QCoreApplication::exit(0);
    });
    window.Initialize(CommandLine::argumentText(argc, argv));
    window.show();
    return app.exec();
}
