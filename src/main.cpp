#include "controls/TextBoxAccessible.h"
#include "documents/recovery/RecoveryStore.h"
#include "main_window/ApplicationIdentity.h"
#include "main_window/frmMain.h"
#include "platform/QtUserPrompts.h"
#include "platform/SettingsStore.h"
#include "resources/Resources.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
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
    // The platform hands us the words; joined again they are the argument text.
    window.Initialize(QApplication::arguments().mid(1).join(QLatin1Char(' ')));
    window.show();
    return app.exec();
}
