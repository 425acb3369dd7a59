// The style dialog's colour buttons on Windows open the system's colour dialog: the
// real one, driven here as a user would through its own controls. It opens centred over
// the style dialog on the swatch's colour, Cancel changes nothing, OK takes the colour
// chosen, and the custom colours defined stay for the rest of the session.
#include "controls/TextBox.h"
#include "platform/QtUserPrompts.h"
#include "styles/ColorSwatch.h"
#include "styles/frmStyles.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <windows.h>

#include <colordlg.h>

#include <functional>

namespace {

constexpr int kWaitMs = 30000;

// The colour dialog of this thread, once it shows: a visible dialog-class window.
HWND shownColorDialog()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (IsWindowVisible(window) && wcscmp(name, L"#32770") == 0 &&
                GetDlgItem(window, COLOR_RED)) {
                *reinterpret_cast<HWND *>(result) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs act on the colour dialog as soon as it shows; the dialog's modal loop runs
// Qt's timers. A dialog that act leaves open is cancelled, so no test is left hanging.
void whenColorDialogShows(std::function<void(HWND)> act, bool *seen)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    auto *waited = new QElapsedTimer;
    waited->start();
    QObject::connect(poll, &QTimer::timeout, [poll, waited, act, seen]() {
        const HWND dialog = shownColorDialog();
        if (!dialog && waited->elapsed() < kWaitMs)
            return;
        poll->stop();
        poll->deleteLater();
        delete waited;
        if (!dialog)
            return;
        *seen = true;
        act(dialog);
        if (IsWindow(dialog) && IsWindowVisible(dialog))
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    poll->start();
}

QColor shownColor(HWND dialog)
{
    return QColor(int(GetDlgItemInt(dialog, COLOR_RED, nullptr, FALSE)),
                  int(GetDlgItemInt(dialog, COLOR_GREEN, nullptr, FALSE)),
                  int(GetDlgItemInt(dialog, COLOR_BLUE, nullptr, FALSE)));
}

QPoint centreOf(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void press(HWND dialog, int button)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// Opens the part of the dialog where a colour is mixed, and mixes color there.
void mix(HWND dialog, const QColor &color)
{
    press(dialog, COLOR_MIX);
    SetDlgItemInt(dialog, COLOR_RED, UINT(color.red()), FALSE);
    SetDlgItemInt(dialog, COLOR_GREEN, UINT(color.green()), FALSE);
    SetDlgItemInt(dialog, COLOR_BLUE, UINT(color.blue()), FALSE);
}

} // namespace

class tst_ColorDialogWin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void opensOverTheStylesOnTheSwatchColour_data();
    void opensOverTheStylesOnTheSwatchColour();
    void customColoursStayForTheSession();
};

void tst_ColorDialogWin::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("windows"));
}

void tst_ColorDialogWin::opensOverTheStylesOnTheSwatchColour_data()
{
    QTest::addColumn<bool>("fore");
    QTest::addColumn<bool>("ok");
    QTest::newRow("ForeColor, Cancel") << true << false;
    QTest::newRow("ForeColor, OK") << true << true;
    QTest::newRow("BackColor, Cancel") << false << false;
    QTest::newRow("BackColor, OK") << false << true;
}

void tst_ColorDialogWin::opensOverTheStylesOnTheSwatchColour()
{
    QFETCH(bool, fore);
    QFETCH(bool, ok);
    TextBox editor;
    editor.setForeColor(QColor(10, 20, 30));
    editor.setBackColor(QColor(250, 240, 230));
    QtUserPrompts prompts;
    frmStyles styles(editor, prompts);
    styles.show();
    QVERIFY(QTest::qWaitForWindowExposed(&styles));
    ColorSwatch *swatch = fore ? styles.Picture1 : styles.Picture2;
    const QColor before = swatch->color();
    const QColor mixed(200, 100, 50);

    bool seen = false;
    HWND owner = nullptr;
    QPoint offCentre(-1000, -1000);
    QColor shownFirst;
    whenColorDialogShows(
        [&](HWND dialog) {
            owner = GetWindow(dialog, GW_OWNER);
            offCentre = centreOf(dialog) - centreOf(owner);
            shownFirst = shownColor(dialog);
            mix(dialog, mixed);
            press(dialog, ok ? IDOK : IDCANCEL);
        },
        &seen);
    (fore ? styles.Command1 : styles.Command2)->click();

    QVERIFY(seen);
    QCOMPARE(owner, reinterpret_cast<HWND>(styles.winId()));
    QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2 off the style dialog's centre")
                            .arg(offCentre.x())
                            .arg(offCentre.y())));
    QCOMPARE(shownFirst, before);
    QCOMPARE(swatch->color(), ok ? mixed : before);
    // Nothing reaches the editor before the style dialog's own OK.
    QCOMPARE(fore ? editor.foreColor() : editor.backColor(), before);
}

void tst_ColorDialogWin::customColoursStayForTheSession()
{
    TextBox editor;
    QtUserPrompts prompts;
    const QColor kept(1, 2, 3);
    {
        frmStyles styles(editor, prompts);
        styles.show();
        QVERIFY(QTest::qWaitForWindowExposed(&styles));
        bool seen = false;
        whenColorDialogShows(
            [&](HWND dialog) {
                mix(dialog, kept);
                press(dialog, COLOR_ADD);
                press(dialog, IDCANCEL);
            },
            &seen);
        styles.Command1->click();
        QVERIFY(seen);
    }
    QCOMPARE(WindowsColorDialog::fromColorRef(prompts.colorDialog().customColors().at(0)), kept);

    // A later opening, from a new style dialog, shows them again.
    frmStyles again(editor, prompts);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    bool seen = false;
    WindowsColorDialog::ColorRef shownCustom = 0;
    whenColorDialogShows(
        [&](HWND dialog) {
            Q_UNUSED(dialog);
            shownCustom = prompts.colorDialog().customColors().at(0);
            press(dialog, IDCANCEL);
        },
        &seen);
    again.Command2->click();
    QVERIFY(seen);
    QCOMPARE(WindowsColorDialog::fromColorRef(shownCustom), kept);
    QCOMPARE(WindowsColorDialog::fromColorRef(prompts.colorDialog().customColors().at(1)),
             QColor(Qt::white));
}

QTEST_MAIN(tst_ColorDialogWin)
#include "tst_colordialog_win.moc"
