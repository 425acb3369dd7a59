#include "controls/TextBoxAccessible.h"
#include "documents/recovery/RecoveryStore.h"
#include "main_window/ApplicationIdentity.h"
#include "main_window/frmMain.h"
#include "platform/CommandLine.h"
#include "platform/QtUserPrompts.h"
#include "platform/SettingsStore.h"
#include "resources/Resources.h"

#include <QApplication>

int main(int argc, char *argv[])
{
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
    window.keepRecoveryIn(RecoveryStore::defaultFolder());
    window.Initialize(CommandLine::argumentText(argc, argv));
    window.show();
    return app.exec();
}
