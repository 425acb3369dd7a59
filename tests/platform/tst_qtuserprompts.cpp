/*
 * Drives the message, file and colour dialogs while they are open, and checks the rules for name
 * filters and placement directly. A prompt call does not return until its dialog is closed, so a
 * test first gives whenModal a callback for the type of dialog it expects, and then makes the
 * call. The callback reads or operates the open dialog and closes it. What it saw comes back in
 * local variables captured by reference, which the test compares once the prompt has returned;
 * several of them start with a value that would fail, so a callback that never ran shows up.
 */
#include "platform/DialogPlacement.h"
#include "platform/QtUserPrompts.h"
#include "support/ModalDialogs.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

using ModalDialogs::whenModal;

// Reads the names from the view's model, so rows scrolled out of sight count too. The view is
// found by the object name that Qt's own file dialog gives it; where there is no such view, or it
// has no model yet, the list is empty, which the callers' waits take as not filled yet.
QStringList listedNames(QFileDialog *dialog)
{
    QStringList names;
    auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    if (!view || !view->model())
        return names;
    // The model is a tree of the file system: the rows wanted are those under the folder on
    // display, not those at the top of the model.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names.append(view->model()->index(row, 0, root).data().toString());
    // Sorted by character code, so the result does not depend on the view's order; capitals come
    // first, README before data.csv.
    names.sort();
    return names;
}

// Pairs of caption and patterns, all divided by '|'. The caption repeats the pattern in brackets,
// and that is text for the user; the field after it is what selects the files.
const QString kFilter = QStringLiteral("ASCII Text Files (*.txt)|*.txt|All Files (*.*)|*.*");

} // namespace

class tst_QtUserPrompts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nameFilters_data();
    void nameFilters();
    void messageBoxAnswers_data();
    void messageBoxAnswers();
    void messageBoxLooksAsAsked();
    void messageBoxIsWideEnoughForItsTitle_data();
    void messageBoxIsWideEnoughForItsTitle();
    void messageBoxFitsTheScreen_data();
    void messageBoxFitsTheScreen();
    void placementRule_data();
    void placementRule();
    void dialogsStandCentredOverTheirOwner_data();
    void dialogsStandCentredOverTheirOwner();
    void openDialogListsEveryFile();
    void saveDialogTakesNameAsTyped();
    void colourDialog();
};

void tst_QtUserPrompts::nameFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // The patterns are put in brackets after the caption, where Qt looks for them, so a caption
    // with brackets of its own ends up with two pairs. "*.*" becomes "*": Qt would match it
    // literally and leave out a name without a dot, such as README.
    QTest::newRow("the program's filter")
        << kFilter
        << QStringList{QStringLiteral("ASCII Text Files (*.txt) (*.txt)"),
                       QStringLiteral("All Files (*.*) (*)")};
    // Qt separates the patterns inside the brackets by spaces, so the semicolon has to go.
    QTest::newRow("several patterns")
        << QStringLiteral("Logs|*.log;*.txt") << QStringList{QStringLiteral("Logs (*.log *.txt)")};
    // No filter gives an empty list, not a list with one blank entry.
    QTest::newRow("empty") << QString() << QStringList();
}

void tst_QtUserPrompts::nameFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(QtUserPrompts::toNameFilters(filter), expected);
}

void tst_QtUserPrompts::messageBoxAnswers_data()
{
    // The enums travel as int, which QTest stores and prints with nothing declared for it; the
    // test casts the buttons back and compares the answers as int.
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("action"); // a button's standard name, or "Escape"
    QTest::addColumn<int>("expected");
    using A = UserPrompts::Answer;
    using B = UserPrompts::Buttons;
    QTest::newRow("Yes") << int(B::YesNoCancel) << "Yes" << int(A::Yes);
    QTest::newRow("No") << int(B::YesNoCancel) << "No" << int(A::No);
    QTest::newRow("Cancel") << int(B::YesNoCancel) << "Cancel" << int(A::Cancel);
    QTest::newRow("Escape means Cancel") << int(B::YesNoCancel) << "Escape" << int(A::Cancel);
    // Yes is the answer here because the test makes it the default of a Yes/No/Cancel box.
    QTest::newRow("Enter takes the default") << int(B::YesNoCancel) << "Enter" << int(A::Yes);
    QTest::newRow("Ok") << int(B::Ok) << "Ok" << int(A::Ok);
    // The box has no Cancel to give, so closing it by Escape must count as its single answer.
    QTest::newRow("Escape on Ok") << int(B::Ok) << "Escape" << int(A::Ok);
}

void tst_QtUserPrompts::messageBoxAnswers()
{
    QFETCH(int, buttons);
    QFETCH(QString, action);
    QFETCH(int, expected);

    whenModal<QMessageBox>([action](QMessageBox *box) {
        if (action == QLatin1String("Escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (action == QLatin1String("Enter")) {
            // The key goes to the box and not to a button, so it is the default button that
            // answers.
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            // Any action not named here presses Ok. The row's buttons must include the one its
            // action names, since button() returns null for one that the box does not have.
            const QMessageBox::StandardButton which =
                action == QLatin1String("Yes")      ? QMessageBox::Yes
                : action == QLatin1String("No")     ? QMessageBox::No
                : action == QLatin1String("Cancel") ? QMessageBox::Cancel
                                                    : QMessageBox::Ok;
            QTest::mouseClick(box->button(which), Qt::LeftButton);
        }
    });
    QtUserPrompts prompts;
    UserPrompts::Message message;
    message.text = QStringLiteral("Question?");
    message.buttons = UserPrompts::Buttons(buttons);
    // The default has to be a button that the box really shows: Yes does not exist on a box with
    // Ok alone.
    message.defaultAnswer = message.buttons == UserPrompts::Buttons::YesNoCancel
                                ? UserPrompts::Answer::Yes
                                : UserPrompts::Answer::Ok;
    QCOMPARE(int(prompts.showMessage(nullptr, message)), expected);
}

void tst_QtUserPrompts::messageBoxLooksAsAsked()
{
    // Copies of what the box showed, so that nothing is read from the box after its prompt has
    // returned. The icon starts as Information, which neither case below expects, so a copy that
    // was never filled in fails.
    struct Seen
    {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::Information;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };
    auto look = [](UserPrompts::Message message) {
        Seen seen;
        whenModal<QMessageBox>([&seen](QMessageBox *box) {
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.buttons = box->standardButtons();
            // defaultButton() is null when the box has none; NoButton then stays in place.
            if (box->defaultButton())
                seen.defaultButton = box->standardButton(box->defaultButton());
            // Closes the box so that showMessage can return; the answer itself does not matter
            // here.
            box->reject();
        });
        QtUserPrompts().showMessage(nullptr, message);
        return seen;
    };

    UserPrompts::Message exitPrompt;
    // The text arrives with Windows line ends, and the box must get plain newlines: the two CR LF
    // pairs become "\n\n", with no carriage return left over.
    exitPrompt.text = QStringLiteral("Save?\r\n\r\nnotes.txt");
    exitPrompt.title = QStringLiteral("Mirotype - Exit");
    exitPrompt.buttons = UserPrompts::Buttons::YesNoCancel;
    exitPrompt.defaultAnswer = UserPrompts::Answer::Yes;
    const Seen asked = look(exitPrompt);
    QCOMPARE(asked.title, QStringLiteral("Mirotype - Exit"));
    QCOMPARE(asked.text, QStringLiteral("Save?\n\nnotes.txt"));
    QCOMPARE(asked.icon, QMessageBox::NoIcon);
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(asked.defaultButton, QMessageBox::Yes);

    UserPrompts::Message notice;
    notice.text = QStringLiteral("<b>not markup</b>");
    notice.icon = UserPrompts::Icon::Warning;
    const Seen told = look(notice);
    QCOMPARE(told.title, QStringLiteral("Mirotype")); // no title of its own
    // Compared unchanged: the angle brackets must reach the box as they are, not escaped into
    // entities and not stripped.
    QCOMPARE(told.text, notice.text);
    QCOMPARE(told.icon, QMessageBox::Warning);
    // The notice names no buttons, so this is also the check that a message left at its defaults
    // gets Ok alone.
    QCOMPARE(told.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void tst_QtUserPrompts::messageBoxIsWideEnoughForItsTitle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("Find's not-found message") << "No Matches Found!"
                                              << "Find - Mirotype";
    QTest::newRow("a one-letter text") << "x"
                                       << "Mirotype - Exit";
    QTest::newRow("a long title") << "Short."
                                  << "A title a good deal longer than the text below it - Mirotype";
}

void tst_QtUserPrompts::messageBoxIsWideEnoughForItsTitle()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    // Zero until the callback has run; a needed width still at zero cannot pass the first check
    // below, as three buttons have some width.
    int width = 0;
    int needed = 0;
    int titleText = 0;
    whenModal<QMessageBox>([&](QMessageBox *box) {
        width = box->width();
        // Measured with the open box itself, since fonts and style may depend on the widget.
        needed = QtUserPrompts::widthForTitle(title, box);
        // The wider of two fonts counts, the box's own and the one Qt has for the title bars of
        // subwindows, so the width must do for either.
        titleText = qMax(
            box->fontMetrics().horizontalAdvance(title),
            QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title));
        box->accept();
    });
    UserPrompts::Message message;
    message.text = text;
    message.title = title;
    message.icon = UserPrompts::Icon::Information;
    QtUserPrompts().showMessage(nullptr, message);
    // The title in the fonts that may draw it, and room for at least three frame
    // buttons about as wide as a line of the title is high.
    const int buttons = 3 * QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).height();
    QVERIFY(needed >= titleText + buttons);
    QVERIFY2(width >= needed,
             qPrintable(QStringLiteral("%1 px wide, the title needs %2").arg(width).arg(needed)));
}

// A path of 100 000 characters, or a thousand lines, still give a box whose buttons can
// be reached: the path elided in its middle, root and name kept, the lines cut, and the
// whole text in the details.
void tst_QtUserPrompts::messageBoxFitsTheScreen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start"); // how the box's text begins
    QTest::addColumn<QString>("end");   // and ends
    QString posix = QStringLiteral("/home");
    // Starts at 5 characters and grows by 7: after 14285 rounds it has exactly 100000 and the loop
    // stops, and the file name brings it to 100010.
    while (posix.size() < 100000)
        posix += QStringLiteral("/folder");
    posix += QStringLiteral("/notes.txt");
    QTest::newRow("a POSIX path of 100 000 characters")
        << QStringLiteral("Cannot open ") + posix + QStringLiteral(":\nThe file does not exist.")
        << QStringLiteral("Cannot open /home/")
        << QStringLiteral("/notes.txt:\nThe file does not exist.");
    QString windows = QStringLiteral("C:\\Users");
    // Here 8 characters grow by 7 to 100003, and the file name makes it 100013.
    while (windows.size() < 100000)
        windows += QStringLiteral("\\folder");
    windows += QStringLiteral("\\notes.txt");
    QTest::newRow("a Windows path of 100 000 characters")
        << QStringLiteral("Cannot save ") + windows + QStringLiteral(":\nIt could not be written.")
        << QStringLiteral("Cannot save C:\\Users\\")
        << QStringLiteral("\\notes.txt:\nIt could not be written.");
    // None of these lines is too long; it is their number that would push the buttons off the
    // screen. The box must then end with the ellipsis instead of the last file.
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines.append(QStringLiteral("/home/u/file %1.txt").arg(i));
    QTest::newRow("a thousand lines")
        << lines.join(QLatin1Char('\n')) << QStringLiteral("/home/u/file 0.txt")
        << QStringLiteral("\u2026");
}

void tst_QtUserPrompts::messageBoxFitsTheScreen()
{
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QRect frame;
    QRect screen;
    QList<QRect> buttons;
    QString shown;
    QString details;
    whenModal<QMessageBox>([&](QMessageBox *box) {
        // The frame counts the title bar and borders, which take up room on the screen too; the
        // available geometry leaves out panels and taskbars.
        frame = box->frameGeometry();
        screen = box->screen()->availableGeometry();
        // A button's own position is relative to its parent, while the screen's rectangle is in
        // global coordinates, so the corner is mapped before the two are compared.
        for (QAbstractButton *button : box->buttons())
            buttons.append(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
        shown = box->text();
        details = box->detailedText();
        box->accept();
    });
    UserPrompts::Message message;
    message.text = text;
    message.icon = UserPrompts::Icon::Warning;
    QtUserPrompts().showMessage(nullptr, message);
    QVERIFY2(frame.width() <= screen.width() && frame.height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2 on a screen of %3x%4")
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(screen.width())
                            .arg(screen.height())));
    // Without a button the loop below would have nothing to check and would pass.
    QVERIFY(!buttons.isEmpty());
    for (const QRect &button : buttons)
        QVERIFY2(screen.contains(button), "a button is off the screen");
    QVERIFY2(shown.startsWith(start), qPrintable(shown.left(200)));
    QVERIFY2(shown.endsWith(end), qPrintable(shown.right(200)));
    // In the two path rows the uncut text has the same start and end, so the checks above would
    // accept it whole. This bound is what shows that the middle is gone.
    QVERIFY(shown.size() < 5000);
    QCOMPARE(details, text); // nothing is lost: the whole of it is in the details
}

void tst_QtUserPrompts::placementRule_data()
{
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QSize>("dialog");
    QTest::addColumn<QPoint>("expected");
    // Half of the spare room goes on either side: 100 + (400 - 200) / 2 = 200 across and 100 +
    // (300 - 100) / 2 = 200 down.
    QTest::newRow("centred") << QRect(100, 100, 400, 300) << QSize(200, 100) << QPoint(200, 200);
    // Half of 401 - 200 is 100.5, and the half pixel is dropped: 101 + 100 = 201. Down it is even:
    // 100 + (301 - 100) / 2 = 200, again with the half dropped.
    QTest::newRow("odd sizes") << QRect(101, 100, 401, 301) << QSize(200, 100) << QPoint(201, 200);
    // The spare room is negative, so the dialog sticks out evenly on both sides: 300 - 100 = 200
    // and 200 - 100 = 100.
    QTest::newRow("larger than its owner")
        << QRect(300, 200, 200, 100) << QSize(400, 300) << QPoint(200, 100);
    // Centred, the left edge would be at about 67 - 111 = -44, so it is moved to 0. Down, 67 - 45
    // = 22 is on the screen and stays.
    QTest::newRow("owner near the corner: kept on the screen")
        << QRect(67, 67, 401, 322) << QSize(624, 412) << QPoint(0, 22);
    // Centred would be x = 1000, but a dialog 200 wide must start by 1024 - 200 = 824. The y of
    // 600 leaves room and is kept.
    QTest::newRow("owner partly off the right edge")
        << QRect(900, 500, 400, 300) << QSize(200, 100) << QPoint(824, 600);
    // Centred would be y = 1000; the last place with the whole dialog showing is 768 - 100 = 668.
    QTest::newRow("owner below the screen")
        << QRect(100, 900, 400, 300) << QSize(200, 100) << QPoint(200, 668);
    // No place fits. Pulling the right edge in would give x = 1024 - 2000 = -976, so the left and
    // top edges must have the last word, which leaves the title and the corner within reach.
    QTest::newRow("larger than the screen: its corner shows")
        << QRect(100, 100, 400, 300) << QSize(2000, 1000) << QPoint(0, 0);
}

void tst_QtUserPrompts::placementRule()
{
    QFETCH(QRect, owner);
    QFETCH(QSize, dialog);
    QFETCH(QPoint, expected);
    QCOMPARE(DialogPlacement::centredOver(owner, dialog, QRect(0, 0, 1024, 768)), expected);
    // Another screen's coordinates: the same, shifted.
    const QPoint shift(1024, -200);
    // The limits must come from the screen's own rectangle and not from zero: on this screen,
    // which lies right of and above the first, the dialog that is too large belongs at (1024,
    // -200).
    QCOMPARE(DialogPlacement::centredOver(owner.translated(shift), dialog,
                                          QRect(QPoint(0, 0) + shift, QSize(1024, 768))),
             expected + shift);
}

void tst_QtUserPrompts::dialogsStandCentredOverTheirOwner_data()
{
    QTest::addColumn<QString>("dialog"); // "message", "open", "save" or "colour"
    QTest::addColumn<bool>("shown");     // whether the owner is shown
    QTest::newRow("message over a shown window") << "message" << true;
    // A window has a position and a size before it is shown, and the box must still be centred on
    // them.
    QTest::newRow("message where a window is still to show") << "message" << false;
    QTest::newRow("open") << "open" << true;
    QTest::newRow("save as") << "save" << true;
#ifndef Q_OS_WIN
    // Windows' own colour dialog: tst_colordialog_win.
    QTest::newRow("colour") << "colour" << true;
#endif
}

void tst_QtUserPrompts::dialogsStandCentredOverTheirOwner()
{
    QFETCH(QString, dialog);
    QFETCH(bool, shown);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.resize(300, 200);
    // Where the screen's edges leave room all round: only the centring counts.
    owner.move(screen.topLeft() + QPoint(screen.width() / 2 - 150, screen.height() / 2 - 100));
    if (shown) {
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
    }
    // Taken after the owner is exposed, when the window system has settled its title bar and
    // borders; the dialog's place is read as a frame too, so like is compared with like.
    const QRect ownerFrame = owner.frameGeometry();

    QRect seen;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget *parentSeen = nullptr;
    // Takes a plain QDialog, so one callback serves the message, file and colour dialogs alike. It
    // has to reject the dialog at the end, or the prompt would not return.
    auto look = [&](QDialog *shownDialog) {
        // Where the window stands once the window system has it.
        QVERIFY(QTest::qWaitForWindowExposed(shownDialog));
        seen = shownDialog->frameGeometry();
        modality = shownDialog->windowModality();
        parentSeen = shownDialog->parentWidget();
        shownDialog->reject();
    };
    QtUserPrompts prompts;
    if (dialog == QLatin1String("message")) {
        whenModal<QMessageBox>(look);
        UserPrompts::Message message;
        message.text = QStringLiteral("Cannot open a file whose name is long enough to matter");
        prompts.showMessage(&owner, message);
    } else if (dialog == QLatin1String("colour")) {
        whenModal<QColorDialog>(look);
        prompts.askColor(&owner, Qt::red);
    } else {
        whenModal<QFileDialog>(look);
        if (dialog == QLatin1String("open"))
            prompts.askOpenFileName(&owner, QStringLiteral("Open"), kFilter);
        else
            prompts.askSaveFileName(&owner, QStringLiteral("Save As..."), kFilter);
    }
    // A default QRect is not valid, so this fails if no dialog was looked at.
    QVERIFY(seen.isValid());
    QCOMPARE(parentSeen, &owner);
    const QPoint offCentre = seen.center() - ownerFrame.center();
    // One pixel is allowed because QRect::center() rounds. An owner 300 wide at 0 has its centre
    // at 149; a dialog 401 wide centred over it starts at -50 and has its centre at 150.
    QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
             qPrintable(QStringLiteral("%1 stands at %2,%3 %4x%5, its owner at %6,%7 %8x%9")
                            .arg(dialog)
                            .arg(seen.x())
                            .arg(seen.y())
                            .arg(seen.width())
                            .arg(seen.height())
                            .arg(ownerFrame.x())
                            .arg(ownerFrame.y())
                            .arg(ownerFrame.width())
                            .arg(ownerFrame.height())));
    // A message belongs to its window alone; the file dialogs keep the whole program's
    // attention.
    QCOMPARE(modality, dialog == QLatin1String("message") ? Qt::WindowModal : Qt::ApplicationModal);
}

void tst_QtUserPrompts::openDialogListsEveryFile()
{
    QTemporaryDir dir;
    QVERIFY(TestFiles::writeBytes(dir.filePath(QStringLiteral("notes.txt")), "a"));
    // A name without a dot: "*.*" taken literally would miss it, so it tells whether All Files
    // really lists all.
    QVERIFY(TestFiles::writeBytes(dir.filePath(QStringLiteral("README")), "b"));
    QVERIFY(TestFiles::writeBytes(dir.filePath(QStringLiteral("data.csv")), "c"));

    QString title;
    QStringList captions, textFiles, allFiles;
    // The flags start at the opposite of what is expected below, so a callback that never ran
    // cannot pass.
    bool overwriteQuestion = true;
    bool listed = false;
    bool desktopDialog = true;
    whenModal<QFileDialog>([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        overwriteQuestion = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        desktopDialog = !dialog->testOption(QFileDialog::DontUseNativeDialog);
        // The combo box goes by this name in Qt's own dialog. If it is not found, the captions
        // stay empty and their comparison fails.
        if (auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
            for (int i = 0; i < combo->count(); ++i)
                captions.append(combo->itemText(i));
        }
        dialog->setDirectory(dir.path());
        const QStringList filters = dialog->nameFilters();
        // value() gives an empty string where the list is too short, so a missing filter ends in a
        // failed comparison and not in a crash.
        dialog->selectNameFilter(filters.value(0));
        // The list fills in the background; wait for it, never for ever.
        listed = QTest::qWaitFor([&] { return listedNames(dialog).size() == 1; }, 5000);
        textFiles = listedNames(dialog);
        dialog->selectNameFilter(filters.value(1));
        // The wait stands before the && so that it runs even if the first one timed out; allFiles
        // is then read from a list given its time, while the first failure is still remembered.
        listed = QTest::qWaitFor([&] { return listedNames(dialog).size() == 3; }, 5000) && listed;
        allFiles = listedNames(dialog);
        dialog->reject();
    });
    const QString chosen =
        QtUserPrompts().askOpenFileName(nullptr, QStringLiteral("Open"), kFilter);

    QVERIFY(chosen.isEmpty()); // cancelled
    QVERIFY(listed);
    QCOMPARE(title, QStringLiteral("Open"));
#ifndef Q_OS_WIN
    // Only Qt's own dialog shows the captions whole (see askFileName).
    QVERIFY(!desktopDialog);
#else
    Q_UNUSED(desktopDialog);
#endif
    // What the user reads is the caption without the patterns added behind it: "All Files (*.*)
    // (*)" shows as "All Files (*.*)". The extra parentheses keep the macro from taking the comma
    // in the braces as its own.
    QCOMPARE(captions, (QStringList{QStringLiteral("ASCII Text Files (*.txt)"),
                                    QStringLiteral("All Files (*.*)")}));
    QCOMPARE(textFiles, QStringList{QStringLiteral("notes.txt")});
    // In the order of listedNames, capitals first.
    QCOMPARE(allFiles, (QStringList{QStringLiteral("README"), QStringLiteral("data.csv"),
                                    QStringLiteral("notes.txt")}));
    QVERIFY(!overwriteQuestion);
}

void tst_QtUserPrompts::saveDialogTakesNameAsTyped()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("existing"));
    QVERIFY(TestFiles::writeBytes(existing, "old"));
    // The first name is new; the second is already in the folder, which is where a question about
    // overwriting would come up.
    for (const QString &name : {QStringLiteral("newname"), QStringLiteral("existing")}) {
        // Not empty to begin with, so that the empty suffix expected below can only have come from
        // the dialog. With a default suffix set, "newname" would come back with an ending the user
        // did not type.
        QString suffix = QStringLiteral("unset");
        whenModal<QFileDialog>([&](QFileDialog *dialog) {
            suffix = dialog->defaultSuffix();
            dialog->setDirectory(dir.path());
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(name);
            // Return in the name field accepts the dialog, as it does for a user who types a name.
            QTest::keyClick(edit, Qt::Key_Return);
            // An overwrite question would be a modal box of its own: answer it No,
            // which would leave the dialog open and fail the comparison below. Only this
            // dialog's: the next row's dialog may be up by then.
            QTimer::singleShot(200, dialog, [dialog] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                    box && box->parentWidget() == dialog)
                    box->reject();
                // Still open after 200 ms means that Return did not finish it. Rejecting it makes
                // the prompt return an empty name, so the test fails instead of hanging. When all
                // goes well the dialog is gone by then, and the timer with it, since the dialog is
                // its context object.
                if (QApplication::activeModalWidget() == dialog)
                    dialog->reject();
            });
        });
        const QString chosen =
            QtUserPrompts().askSaveFileName(nullptr, QStringLiteral("Save As..."), kFilter);
        QCOMPARE(chosen, dir.filePath(name));
        QVERIFY(suffix.isEmpty());
    }
    QCOMPARE(TestFiles::readBytes(existing), QByteArray("old")); // the dialog writes nothing
}

void tst_QtUserPrompts::colourDialog()
{
#ifdef Q_OS_WIN
    QSKIP("Windows shows its own colour dialog: tst_colordialog_win drives it");
#endif
    // Two different colours, so that the checks can tell the colour offered at the start from the
    // one chosen.
    const QColor initial(10, 20, 30);
    const QColor picked(200, 100, 50);
    QColor shownFirst;
    whenModal<QColorDialog>([&](QColorDialog *dialog) {
        shownFirst = dialog->currentColor();
        dialog->setCurrentColor(picked);
        dialog->accept();
    });
    QCOMPARE(QtUserPrompts().askColor(nullptr, initial), std::optional<QColor>(picked));
    QCOMPARE(shownFirst, initial);

    whenModal<QColorDialog>([&](QColorDialog *dialog) {
        dialog->setCurrentColor(picked);
        dialog->reject();
    });
    // Cancelling gives no colour at all: neither the one picked before the cancel nor the initial
    // one, so a caller can tell it from choosing the same colour again.
    QCOMPARE(QtUserPrompts().askColor(nullptr, initial), std::optional<QColor>());
}

QTEST_MAIN(tst_QtUserPrompts)
#include "tst_qtuserprompts.moc"
