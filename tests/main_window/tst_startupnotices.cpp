// What start-up tells the user, and where: a file named on the command line that cannot be
// opened is told in its place in the start-up order, centred where the window has been
// placed; the notice of restored text waits for the shown window and stands over it,
// modal to that window.
#include "controls/TextBox.h"
#include "main_window/frmMain.h"
#include "platform/QtUserPrompts.h"
#include "platform/SettingsStore.h"
#include "platform/Twips.h"
#include "resources/Resources.h"
#include "support/ModalDialogs.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Leaves unsaved text in folder, as a session end that could not ask does.
bool leaveUnsavedText(const QString &folder, const QByteArray &text)
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain ending(prompts, settings.store());
    ending.keepRecoveryIn(folder);
    ending.Text1->setText(text);
    return ending.sessionEnding(false);
}

// What a message box showed, seen while it was up.
struct SeenBox
{
    QRect frame;
    Qt::WindowModality modality = Qt::NonModal;
    const QWidget *parent = nullptr;
    bool ownerShown = false;
    QString text;
};

} // namespace

class tst_StartupNotices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void restoredTextIsToldOverTheShownWindow();
    void openFailureKeepsItsPlace();
    void realBoxes_data();
    void realBoxes();
};

void tst_StartupNotices::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    Resources::initResources(); // as main() does
}

void tst_StartupNotices::restoredTextIsToldOverTheShownWindow()
{
    QTemporaryDir folder;
    QVERIFY(leaveUnsavedText(folder.path(), "unsaved"));

    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.keepRecoveryIn(folder.path());
    QList<bool> shownWhenTold;
    prompts.beforeMessage = [&] { shownWhenTold.append(window.isVisible()); };
    window.Initialize(QString());
    // The text is back at once; the notice waits for the window.
    QCOMPARE(window.Text1->text(), QByteArray("unsaved"));
    QVERIFY(!window.Saved);
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 0);

    window.show();
    QTRY_COMPARE(prompts.count(ScriptedPrompts::Kind::Message), 1);
    QCOMPARE(shownWhenTold, QList<bool>{true});
    QVERIFY(
        prompts.last(ScriptedPrompts::Kind::Message)->text.contains(QStringLiteral("restored")));
    // Told once: showing the window again tells nothing more.
    window.hide();
    window.show();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 1);
    QCOMPARE(prompts.unexpected(), 0);
}

void tst_StartupNotices::openFailureKeepsItsPlace()
{
    // A start with a file that cannot be opened, while unsaved text waits: the failure is
    // told during start-up, the waiting text once the window shows.
    QTemporaryDir folder;
    QVERIFY(leaveUnsavedText(folder.path(), "unsaved"));
    const QString missing = folder.filePath(QStringLiteral("gone.txt"));

    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.keepRecoveryIn(folder.path());
    QList<bool> shownWhenTold;
    prompts.beforeMessage = [&] { shownWhenTold.append(window.isVisible()); };
    window.Initialize(missing);
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 1);
    QVERIFY(prompts.last(ScriptedPrompts::Kind::Message)
                ->text.contains(QDir::toNativeSeparators(missing)));

    window.show();
    QTRY_COMPARE(prompts.count(ScriptedPrompts::Kind::Message), 2);
    QCOMPARE(shownWhenTold, (QList<bool>{false, true}));
    QVERIFY(prompts.last(ScriptedPrompts::Kind::Message)
                ->text.contains(QStringLiteral("without a file")));
    QCOMPARE(prompts.unexpected(), 0);
}

void tst_StartupNotices::realBoxes_data()
{
    QTest::addColumn<bool>("restore"); // true: restored text; false: a file not opened
    QTest::newRow("restored text, over the shown window") << true;
    QTest::newRow("a file not opened, where the window will show") << false;
}

void tst_StartupNotices::realBoxes()
{
    QFETCH(bool, restore);
    QTemporaryDir folder;
    if (restore)
        QVERIFY(leaveUnsavedText(folder.path(), "unsaved"));

    // The window in the middle of the screen, so that nothing but the centring counts.
    TempSettings settings;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget probe;
    settings.store().write(QStringLiteral("Settings"), QStringLiteral("MainLeft"),
                           QString::number(Twips::fromPixelsX(screen.center().x() - 200, &probe)));
    settings.store().write(QStringLiteral("Settings"), QStringLiteral("MainTop"),
                           QString::number(Twips::fromPixelsY(screen.center().y() - 150, &probe)));

    QtUserPrompts prompts;
    frmMain window(prompts, settings.store());
    window.keepRecoveryIn(folder.path());
    SeenBox seen;
    QRect ownerFrame;
    ModalDialogs::whenModal<QMessageBox>([&](QMessageBox *box) {
        QVERIFY(QTest::qWaitForWindowExposed(box));
        seen.frame = box->frameGeometry();
        seen.modality = box->windowModality();
        seen.parent = box->parentWidget();
        seen.ownerShown = window.isVisible();
        seen.text = box->text();
        ownerFrame = window.frameGeometry();
        box->accept();
    });
    window.Initialize(restore ? QString() : folder.filePath(QStringLiteral("gone.txt")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(seen.frame.isValid());

    QVERIFY2(seen.text.contains(restore ? QStringLiteral("restored") : QStringLiteral("gone.txt")),
             qPrintable(seen.text));
    QCOMPARE(seen.parent, &window);
    QCOMPARE(seen.modality, Qt::WindowModal);
    QCOMPARE(seen.ownerShown, restore);
    // Where the window stood then: placed, shown or not yet.
    const QPoint offCentre = seen.frame.center() - ownerFrame.center();
    QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
             qPrintable(QStringLiteral("the box's middle is %1,%2 from the window's")
                            .arg(offCentre.x())
                            .arg(offCentre.y())));
}

QTEST_MAIN(tst_StartupNotices)
#include "tst_startupnotices.moc"
