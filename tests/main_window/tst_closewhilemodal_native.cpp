// Closing the main window while one of its modal dialogs is open, as the window manager's
// close button or the session asks it: the dialog is closed and the shutdown steps go
// on, the exit prompt included. Needs the platform's own windows: on X11 the request
// comes from another client, as a window manager's does; on Windows it is the WM_CLOSE
// that a task manager or taskkill sends.
#include "controls/TextBox.h"
#include "main_window/frmMain.h"
#include "resources/Resources.h"
#include "support/ModalDialogs.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace {

#ifdef Q_OS_WIN
// What a task manager, or taskkill without /F, sends a window it asks to close.
bool askToClose(const QWidget &window)
{
    return PostMessageW(reinterpret_cast<HWND>(window.winId()), WM_CLOSE, 0, 0);
}
#else
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// Sends window the request that a window manager sends when its close button is pressed
// (ICCCM's WM_DELETE_WINDOW), from a connection of its own.
bool askToClose(const QWidget &window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window.winId());
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    // A round trip: the server has dealt with the request before the connection goes.
    xcb_generic_error_t *error = nullptr;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), &error));
    const bool sent = !error;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}
#endif

} // namespace

class tst_CloseWhileModal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void closeWhileADialogIsOpen_data();
    void closeWhileADialogIsOpen();
    void closeWithNoDialogIsLeftToQt();
};

void tst_CloseWhileModal::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    Resources::initResources(); // as main() does
}

void tst_CloseWhileModal::closeWhileADialogIsOpen_data()
{
    QTest::addColumn<QString>("dialog"); // "Find", "Styles" or "About"
    QTest::addColumn<QString>("asker");  // "window manager" or "session"
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("answer"); // to the exit prompt; -1: none asked
    QTest::addColumn<bool>("closes");
    const int no = int(UserPrompts::Answer::No);
    const int cancel = int(UserPrompts::Answer::Cancel);
    QTest::newRow("Find, saved: the window closes") << "Find"
                                                    << "window manager" << true << -1 << true;
    QTest::newRow("Styles, unsaved, No: closes unsaved") << "Styles"
                                                         << "window manager" << false << no << true;
    QTest::newRow("About, unsaved, Cancel: only the dialog closes")
        << "About"
        << "window manager" << false << cancel << false;
    QTest::newRow("the session ends while Find is open, No") << "Find"
                                                             << "session" << false << no << true;
    QTest::newRow("the session ends while Styles is open, Cancel")
        << "Styles"
        << "session" << false << cancel << false;
}

void tst_CloseWhileModal::closeWhileADialogIsOpen()
{
    QFETCH(QString, dialog);
    QFETCH(QString, asker);
    QFETCH(bool, saved);
    QFETCH(int, answer);
    QFETCH(bool, closes);

    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.Initialize(QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (!saved)
        window.Text1->setText("unsaved");
    if (answer >= 0)
        prompts.answerMessage(UserPrompts::Answer(answer));

    QPointer<QDialog> open;
    bool leftOpen = false;
    bool sessionMayEnd = false;
    bool dialogShownAtPrompt = true;
    prompts.beforeMessage = [&] { dialogShownAtPrompt = open && open->isVisible(); };
    ModalDialogs::whenModal<QDialog>([&](QDialog *shown) {
        open = shown;
        // A request that did nothing would leave the dialog open for ever: close it, and
        // count that as the failure it is.
        QTimer::singleShot(10000, shown, [&leftOpen, shown] {
            leftOpen = true;
            shown->reject();
        });
        if (asker == QLatin1String("session"))
            sessionMayEnd = window.sessionEnding(true);
        else
            QVERIFY(askToClose(window));
    });
    if (dialog == QLatin1String("Find"))
        window.find_mnu_Click();
    else if (dialog == QLatin1String("Styles"))
        window.styles_mnu_Click();
    else
        window.mnuHelpAbout_Click();

    QVERIFY2(!leftOpen, "the dialog stayed open");
    QVERIFY(open.isNull()); // closed, and gone as it is after any closing
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), saved ? 0 : 1);
    if (!saved) {
        QCOMPARE(prompts.last(ScriptedPrompts::Kind::Message)->title,
                 QStringLiteral("Mirotype - Exit"));
        QVERIFY2(!dialogShownAtPrompt, "the dialog was still open at the exit prompt");
    }
    if (asker == QLatin1String("session"))
        QCOMPARE(sessionMayEnd, closes);
    else
        QTRY_COMPARE(window.isVisible(), !closes);
    // Cancel keeps the window and its text, as at any exit prompt.
    QCOMPARE(window.Text1->text(), saved ? QByteArray() : QByteArray("unsaved"));
    QCOMPARE(prompts.unexpected(), 0);
}

void tst_CloseWhileModal::closeWithNoDialogIsLeftToQt()
{
    // Without a dialog the request reaches the window as it always did, once.
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.Initialize(QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.Text1->setText("unsaved");
    prompts.answerMessage(UserPrompts::Answer::Cancel);
    QVERIFY(askToClose(window));
    QTRY_COMPARE(prompts.count(ScriptedPrompts::Kind::Message), 1);
    // Nothing more comes: the prompt is not asked a second time.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 1);
    QVERIFY(window.isVisible());
    QCOMPARE(prompts.unexpected(), 0);
}

QTEST_MAIN(tst_CloseWhileModal)
#include "tst_closewhilemodal_native.moc"
