// Every input, panel and button that a screen reader meets has a name: from its label
// (the Find dialog's boxes, without the colon), its caption or tooltip (the buttons), or
// its role (the main text box, the status bar's panels).
#include "about/frmAbout.h"
#include "controls/TextBox.h"
#include "controls/TextBoxAccessible.h"
#include "main_window/frmMain.h"
#include "platform/SystemInformation.h"
#include "search/frmFind.h"
#include "styles/frmStyles.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// The roles of what the user reads or operates: each must have a name.
bool needsAName(QAccessible::Role role)
{
    // Roles not listed, such as static text, fall to the default and may stay nameless without
    // failing the test.
    switch (role) {
    case QAccessible::EditableText:
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::ComboBox:
    case QAccessible::Grouping:
        return true;
    default:
        return false;
    }
}

// "role 'name'" for each interface in the tree under root that needsAName, in tree order.
void collect(QAccessibleInterface *root, QStringList &named, QStringList &unnamed, int depth = 0)
{
    // A child can be null, and the depth limit ends the walk should the tree ever lead back into
    // itself.
    if (!root || depth > 30)
        return;
    // The order of the tests matters: an interface need not have an object, and the cast is valid
    // just for a widget. Hidden widgets are passed over, since the user does not meet them.
    if (needsAName(root->role()) && root->object() && root->object()->isWidgetType() &&
        static_cast<QWidget *>(root->object())->isVisible()) {
        // A name of nothing but spaces counts as missing, because it is trimmed before the choice
        // of list.
        const QString name = root->text(QAccessible::Name);
        // The last arg() call fills %2 and %3 in one pass, so a percent sign in the object's name
        // is not taken for a place marker.
        const QString entry = QStringLiteral("%1 %2 '%3'")
                                  .arg(int(root->role()))
                                  .arg(root->object()->objectName(), name);
        (name.trimmed().isEmpty() ? unnamed : named).append(entry);
    }
    // Children are visited even if their parent was skipped: a window or plain container needs no
    // name, but what it holds may.
    for (int i = 0; i < root->childCount(); ++i)
        collect(root->child(i), named, unnamed, depth + 1);
}

QString nameOf(QObject *object)
{
    // Qt keeps ownership of the interface. Without one, the returned text makes the comparison
    // fail with a readable reason instead of a crash.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

} // namespace

class tst_AccessibleNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mainWindowNamesItsParts();
    void everyControlOfEveryWindowHasAName_data();
    void everyControlOfEveryWindowHasAName();
    void findDialogBoxesAreNamedByTheirLabels();
};

void tst_AccessibleNames::initTestCase()
{
    // QTest runs this once before the first test, so the factory is in place before an interface
    // is asked for.
    TextBoxAccessible::installFactory(); // as main() does
}

void tst_AccessibleNames::mainWindowNamesItsParts()
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.Initialize(QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(nameOf(window.Text1), QStringLiteral("Text"));
    // The panels by their roles; what each shows is its description.
    QCOMPARE(nameOf(window.sbPanel1), QStringLiteral("Status"));
    QCOMPARE(nameOf(window.sbPanel2), QStringLiteral("Date"));
    QCOMPARE(nameOf(window.sbPanel3), QStringLiteral("Line"));
    // Name and description are separate texts: the name stays "Line" while the description carries
    // the panel's current content.
    QAccessibleInterface *line = QAccessible::queryAccessibleInterface(window.sbPanel3);
    QCOMPARE(line->text(QAccessible::Description), QStringLiteral("Line 0"));
    QAccessibleInterface *date = QAccessible::queryAccessibleInterface(window.sbPanel2);
    // Without this check an empty panel and an empty description would compare equal and prove
    // nothing.
    QVERIFY(!window.sbPanel2->text().isEmpty());
    QCOMPARE(date->text(QAccessible::Description), window.sbPanel2->text());
    QCOMPARE(prompts.unexpected(), 0);
}

void tst_AccessibleNames::everyControlOfEveryWindowHasAName_data()
{
    // The test picks the dialog by this text; "frmMain" matches none of its branches and so stands
    // for the main window itself.
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << "frmMain";
    QTest::newRow("Find") << "frmFind";
    QTest::newRow("Styles") << "frmStyles";
    QTest::newRow("About") << "frmAbout";
}

void tst_AccessibleNames::everyControlOfEveryWindowHasAName()
{
    QFETCH(QString, window);
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain main(prompts, settings.store());
    main.Initialize(QString());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // This and the objects around it are declared before the dialog because the dialogs take them
    // by reference or as parent. Locals are destroyed in reverse, so the dialog goes first and
    // detaches from main, which then does not delete it a second time.
    QString findString;
    const SystemInformation systemInformation;
    std::unique_ptr<QWidget> dialog;
    if (window == QLatin1String("frmFind"))
        dialog = std::make_unique<frmFind>(*main.Text1, findString, prompts, &main);
    else if (window == QLatin1String("frmStyles"))
        dialog = std::make_unique<frmStyles>(*main.Text1, prompts, &main);
    else if (window == QLatin1String("frmAbout"))
        dialog = std::make_unique<frmAbout>(prompts, systemInformation, &main);
    // Without a dialog the main window is walked; showing it again changes nothing.
    QWidget *shown = dialog ? dialog.get() : static_cast<QWidget *>(&main);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));

    QStringList named, unnamed;
    collect(QAccessible::queryAccessibleInterface(shown), named, unnamed);
    // On failure the message lists the nameless controls by role number and object name.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    // The walk reached the controls: the buttons at least.
    QVERIFY2(named.size() >= 2, qPrintable(named.join(QStringLiteral(", "))));
}

void tst_AccessibleNames::findDialogBoxesAreNamedByTheirLabels()
{
    TempSettings settings;
    ScriptedPrompts prompts;
    // The main window stays hidden here: it just lends the dialog its text box and serves as its
    // parent.
    frmMain main(prompts, settings.store());
    QString findString;
    frmFind dialog(*main.Text1, findString, prompts, &main);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(nameOf(dialog.Text1), QStringLiteral("Find What"));
    QCOMPARE(nameOf(dialog.Text2), QStringLiteral("With What"));
    QCOMPARE(nameOf(dialog.Command1), QStringLiteral("Find"));
    QCOMPARE(nameOf(dialog.Command2), QStringLiteral("Close"));
    QCOMPARE(nameOf(dialog.Command3), QStringLiteral("Replace"));
    // The check box takes its name from its own caption, as the buttons do, so no label is
    // involved.
    QCOMPARE(nameOf(dialog.Check1), QStringLiteral("UnCase Sensitive"));
    // The labels point at their boxes, for readers that follow labels.
    QCOMPARE(dialog.Label1->buddy(), dialog.Text1);
    QCOMPARE(dialog.Label2->buddy(), dialog.Text2);
}

QTEST_MAIN(tst_AccessibleNames)
#include "tst_accessiblenames.moc"
