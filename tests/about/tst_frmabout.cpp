// The About box: its text, its buttons and keys, and the System Information launch
// with a scripted lookup and start.
#include "about/CrLfTextEdit.h"
#include "about/frmAbout.h"
#include "platform/SystemInformation.h"
#include "platform/Twips.h"
#include "support/ScriptedPrompts.h"

#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

namespace {

// Answers the lookup as told and records each start instead of starting anything.
class ScriptedSystemInformation : public SystemInformation
{
public:
    // Left empty, it makes the lookup report that no tool was found.
    std::optional<Command> answer;
    bool startSucceeds = true;
    // The overridden methods are const, so what they record has to be mutable.
    mutable int lookups = 0;
    mutable QList<Command> started;

    std::optional<Command> lookup() const override
    {
        ++lookups;
        return answer;
    }
    bool start(const Command &command) const override
    {
        // Recorded before the result is given, so a start that fails still counts as an attempt.
        started.append(command);
        return startSucceeds;
    }
};

const QString kUnavailable = QStringLiteral("System Information Is Unavailable At This Time");

} // namespace

// Slots that need the box build their own, with fresh scripted prompts and a fresh scripted
// lookup, so none depends on what an earlier one typed or clicked. A slot whose name ends in _data
// supplies the rows for the slot of the same name, which then runs once per row.
class tst_frmAbout : public QObject
{
    Q_OBJECT

private slots:
    void aboutTextHasFiveLines();
    void showsTheTextAndControls();
    void fixedToolWindow();
    void keepsItsDesignSize();
    void copiesCarryCrLf_data();
    void copiesCarryCrLf();
    void focusStartsOnOkAndFollowsTheOrder();
    void closingKeys_data();
    void closingKeys();
    void ctrlEnterBreaksTheLine();
    void sysInfo_data();
    void sysInfo();
    void sysInfoRunsTheLookupEachTime();
    void typedTextIsNotKept();
};

void tst_frmAbout::aboutTextHasFiveLines()
{
    const QString text = frmAbout::aboutText();
    // A break at the end would show as an extra empty line in the box.
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
    QVERIFY(!text.endsWith(QLatin1Char('\r')));
    // Splitting on the pair leaves a lone CR or LF inside a line, where the loop at the end finds
    // it.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), QStringLiteral("Mirotype"));
    QVERIFY(!lines.at(1).trimmed().isEmpty());
    QVERIFY(!lines.at(2).trimmed().isEmpty());
    // The fourth line is the blank one that sets the last line apart.
    QCOMPARE(lines.at(3), QString());
    QVERIFY(!lines.at(4).trimmed().isEmpty());
    for (const QString &line : lines) {
        QVERIFY2(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')),
                 "every break is a CR LF pair");
    }
}

void tst_frmAbout::showsTheTextAndControls()
{
    ScriptedPrompts prompts;
    ScriptedSystemInformation info;
    frmAbout box(prompts, info);
    QCOMPARE(box.windowTitle(), QStringLiteral("About Mirotype"));
    QCOMPARE(box.Text1->document()->blockCount(), 5);
    // QPlainTextEdit hands its text out with plain LF breaks, so the expected text is converted
    // before comparing.
    QCOMPARE(box.Text1->toPlainText(),
             frmAbout::aboutText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QCOMPARE(box.Text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(!box.Text1->isReadOnly());
    QCOMPARE(box.cmdSysInfo->text(), QStringLiteral("&System Info..."));
    QCOMPARE(box.cmdOK->text(), QStringLiteral("OK"));
    QVERIFY(box.cmdOK->isDefault());
    // The etched separator lies between the text and the buttons: grey over white.
    QVERIFY(box.Line1_1->geometry().top() > box.Text1->geometry().bottom());
    // The order from top to bottom is text, grey line, white line, OK button; the top edges are
    // compared here because the two lines may touch or overlap.
    QVERIFY(box.Line1_0->geometry().top() > box.Line1_1->geometry().top());
    QVERIFY(box.Line1_0->geometry().bottom() < box.cmdOK->geometry().top());
    QCOMPARE(box.Line1_1->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
    QCOMPARE(box.Line1_0->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xFF));
    QCOMPARE(box.Line1_0->height(), 2);
}

void tst_frmAbout::fixedToolWindow()
{
    ScriptedPrompts prompts;
    ScriptedSystemInformation info;
    frmAbout box(prompts, info);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    // windowType() gives the type bits alone, so the hint flags are checked separately.
    QCOMPARE(box.windowType(), Qt::Tool);
    QVERIFY(!(box.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(box.windowFlags() & Qt::WindowMaximizeButtonHint));
    // Every control lies inside the client area.
    const QList<QWidget *> controls = {box.Text1, box.cmdOK, box.cmdSysInfo};
    for (QWidget *control : controls)
        QVERIFY(box.rect().contains(control->geometry()));
}

void tst_frmAbout::keepsItsDesignSize()
{
    // 5820 x 2220 twips at any DPI and in any font: what the text box cannot show it
    // scrolls, and a line too long for it breaks at its width rather than being cut.
    ScriptedPrompts prompts;
    ScriptedSystemInformation info;
    frmAbout box(prompts, info);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // A twip is 1/1440 inch, so at 96 DPI this is 388 x 148 pixels. The expected values go through
    // the same conversion with the box itself, which lets the test hold on screens of other
    // densities.
    QCOMPARE(box.size(), QSize(Twips::toPixelsX(5820, &box), Twips::toPixelsY(2220, &box)));
    QCOMPARE(box.Text1->geometry(),
             QRect(Twips::toPixelsX(120, &box), Twips::toPixelsY(120, &box),
                   Twips::toPixelsX(5535, &box), Twips::toPixelsY(1215, &box)));
    QCOMPARE(box.cmdOK->geometry().top(), Twips::toPixelsY(1665, &box));
    QCOMPARE(box.cmdSysInfo->geometry().top(), Twips::toPixelsY(1680, &box));

    CrLfTextEdit *text = box.Text1;
    QCOMPARE(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // With wrapping at the widget's width no line is wider than the view, so there is nothing to
    // scroll sideways.
    QVERIFY(!text->horizontalScrollBar()->isVisible());
    // The last line can be scrolled into view whole.
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
    QTextCursor end(text->document());
    end.movePosition(QTextCursor::End);
    // Retried for a while, since layout and scrolling may settle only after further events.
    QTRY_VERIFY(text->viewport()->rect().contains(text->cursorRect(end)));
}

void tst_frmAbout::copiesCarryCrLf_data()
{
    QTest::addColumn<int>("key"); // 0: the text box's own copy()
    // Both shortcuts and the direct call must put the same text on the clipboard, so one test body
    // serves them all.
    QTest::newRow("Ctrl+C") << int(Qt::Key_C);
    QTest::newRow("Ctrl+X") << int(Qt::Key_X);
    QTest::newRow("copy()") << 0;
}

void tst_frmAbout::copiesCarryCrLf()
{
    QFETCH(int, key);
    ScriptedPrompts prompts;
    ScriptedSystemInformation info;
    frmAbout box(prompts, info);
    box.show();
    // Keyboard focus needs an active window; being exposed is not enough.
    QVERIFY(QTest::qWaitForWindowActive(&box));
    // The clipboard outlives the box, so text left by an earlier row could otherwise pass for this
    // row's copy.
    QGuiApplication::clipboard()->clear();
    box.Text1->setFocus();
    box.Text1->selectAll();
    if (key == 0)
        box.Text1->copy();
    else
        QTest::keyClick(box.Text1, Qt::Key(key), Qt::ControlModifier);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    // The expected text is the one with CR LF, not the LF form that toPlainText() returns.
    QCOMPARE(data->text(), frmAbout::aboutText());
    // A part of a line has no break to change.
    box.Text1->setPlainText(frmAbout::aboutText());
    // The Ctrl+X row has emptied the box, which is why the text was put back first. Positions 0 to
    // 4 of the first line then select the first four letters.
    QTextCursor part = box.Text1->textCursor();
    part.setPosition(0);
    part.setPosition(4, QTextCursor::KeepAnchor);
    box.Text1->setTextCursor(part);
    QCOMPARE(box.Text1->selectedTextCrLf(), QStringLiteral("Miro"));
}

void tst_frmAbout::focusStartsOnOkAndFollowsTheOrder()
{
    ScriptedPrompts prompts;
    ScriptedSystemInformation info;
    frmAbout box(prompts, info);
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QCOMPARE(QApplication::focusWidget(), box.cmdOK);
    // Begins with the control after OK and ends with OK again, so three Tabs prove a closed
    // circle. The step from the text box to OK also shows that Tab leaves the editable text
    // instead of being typed into it.
    const QList<QWidget *> order = {box.cmdSysInfo, box.Text1, box.cmdOK};
    for (QWidget *next : order) {
        // The key goes to whichever widget has the focus now, so each step builds on the one
        // before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void tst_frmAbout::closingKeys_data()
{
    // Holds the object name by which the test finds the widget.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::newRow("Enter on OK") << "cmdOK" << int(Qt::Key_Return);
    QTest::newRow("Esc on OK") << "cmdOK" << int(Qt::Key_Escape);
    // The text box is editable, so a plain Enter could have been taken as a line break; these rows
    // require that it closes the box. Return and the keypad's Enter are different key codes in Qt
    // and need a row each.
    QTest::newRow("Enter in the text") << "Text1" << int(Qt::Key_Return);
    QTest::newRow("keypad Enter in the text") << "Text1" << int(Qt::Key_Enter);
    QTest::newRow("Esc in the text") << "Text1" << int(Qt::Key_Escape);
    QTest::newRow("Esc on System Info") << "cmdSysInfo" << int(Qt::Key_Escape);
}

void tst_frmAbout::closingKeys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    ScriptedPrompts prompts;
    ScriptedSystemInformation info;
    frmAbout box(prompts, info);
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QWidget *target = box.findChild<QWidget *>(focus);
    // findChild() returns null when no widget has that name, and QVERIFY leaves the test before
    // the pointer is used.
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    QVERIFY(!box.isVisible());
    // Closing must not set off the other button or ask the user anything.
    QVERIFY(info.started.isEmpty());
    QCOMPARE(prompts.asked().size(), 0);
}

void tst_frmAbout::ctrlEnterBreaksTheLine()
{
    ScriptedPrompts prompts;
    ScriptedSystemInformation info;
    frmAbout box(prompts, info);
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    box.Text1->setFocus();
    QTest::keyClick(box.Text1, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(box.isVisible());
    // The text starts with five lines, so one break makes six. Together with the visible box this
    // sets Ctrl+Enter apart from plain Enter, which closes it.
    QCOMPARE(box.Text1->document()->blockCount(), 6);
}

void tst_frmAbout::sysInfo_data()
{
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("startSucceeds");
    // The message is expected unless a tool is found and also starts.
    QTest::addColumn<bool>("message");
    // startSucceeds is true here so that the missing tool alone accounts for the message.
    QTest::newRow("no tool") << false << true << true;
    QTest::newRow("start fails") << true << false << true;
    QTest::newRow("started") << true << true << false;
}

void tst_frmAbout::sysInfo()
{
    QFETCH(bool, found);
    QFETCH(bool, startSucceeds);
    QFETCH(bool, message);

    ScriptedPrompts prompts;
    // Queued for every row, although the row that starts the tool shows no message to use it.
    prompts.answerMessage(UserPrompts::Answer::Ok);
    ScriptedSystemInformation info;
    const SystemInformation::Command tool{QStringLiteral("/usr/bin/sysinfo-tool"),
                                          {QStringLiteral("--summary")}};
    // Otherwise the answer stays empty, which is the case of no tool.
    if (found)
        info.answer = tool;
    info.startSucceeds = startSucceeds;

    frmAbout box(prompts, info);
    box.show();
    QTest::mouseClick(box.cmdSysInfo, Qt::LeftButton);

    // Without a command nothing may be started; with one there is a single attempt, even when it
    // fails, so a failure is not retried.
    QCOMPARE(info.started.size(), found ? 1 : 0);
    if (found) {
        // Program and arguments must arrive just as the lookup gave them.
        QCOMPARE(info.started.first().program, tool.program);
        QCOMPARE(info.started.first().arguments, tool.arguments);
    }
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), message ? 1 : 0);
    // Both failures must look the same to the user: the same text, an OK button and no icon.
    if (message) {
        const ScriptedPrompts::Asked *asked = prompts.last(ScriptedPrompts::Kind::Message);
        QCOMPARE(asked->text, kUnavailable);
        QCOMPARE(asked->title, QString()); // the application's own title
        QCOMPARE(asked->buttons, UserPrompts::Buttons::Ok);
        QCOMPARE(asked->icon, UserPrompts::Icon::None);
    }
    QCOMPARE(prompts.unexpected(), 0);
    QVERIFY2(box.isVisible(), "the box stays open");
}

void tst_frmAbout::sysInfoRunsTheLookupEachTime()
{
    ScriptedPrompts prompts;
    prompts.answerMessage(UserPrompts::Answer::Ok);
    // Two calls show two messages, and each needs an answer of its own.
    prompts.answerMessage(UserPrompts::Answer::Ok);
    ScriptedSystemInformation info;
    frmAbout box(prompts, info);
    // Called directly, without showing the box or clicking. No answer is set for the lookup, so
    // both calls end in the message; two lookups show that the first failure is not remembered.
    box.StartSysInfo();
    box.StartSysInfo();
    QCOMPARE(info.lookups, 2);
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 2);
}

void tst_frmAbout::typedTextIsNotKept()
{
    ScriptedPrompts prompts;
    ScriptedSystemInformation info;
    {
        // The inner scope destroys this box before the next is built, so text could survive only
        // if it were kept outside the box.
        frmAbout box(prompts, info);
        box.show();
        box.Text1->setFocus();
        QTest::keyClicks(box.Text1, QStringLiteral("scribble"));
        // Proves that the typing reached the box; without it the final comparison would pass even
        // if no key had arrived.
        QVERIFY(box.Text1->toPlainText().contains(QStringLiteral("scribble")));
    }
    frmAbout again(prompts, info);
    QCOMPARE(again.Text1->toPlainText(),
             frmAbout::aboutText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_frmAbout)
#include "tst_frmabout.moc"
