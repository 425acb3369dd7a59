#include "platform/BlockedCloseRequests.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace {

#if !defined(Q_OS_WIN) && QT_CONFIG(xcb)
std::uint32_t atomFrom(xcb_connection_t *connection, xcb_intern_atom_cookie_t cookie)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return 0;
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

xcb_intern_atom_cookie_t askAtom(xcb_connection_t *connection, const char *name)
{
    return xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
}
#endif

} // namespace

BlockedCloseRequests::BlockedCloseRequests(QWidget *window) : QObject(window), m_window(window)
{
#if !defined(Q_OS_WIN) && QT_CONFIG(xcb)
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform answers too, without a connection.
    if (xcb_connection_t *connection = x11 ? x11->connection() : nullptr) {
        // Both asked at once: one round trip to the X server.
        const xcb_intern_atom_cookie_t protocols = askAtom(connection, "WM_PROTOCOLS");
        const xcb_intern_atom_cookie_t deleteWindow = askAtom(connection, "WM_DELETE_WINDOW");
        m_protocolsAtom = atomFrom(connection, protocols);
        m_deleteWindowAtom = atomFrom(connection, deleteWindow);
    }
#endif
    QCoreApplication::instance()->installNativeEventFilter(this);
}

BlockedCloseRequests::~BlockedCloseRequests()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool BlockedCloseRequests::isBlocked() const
{
    // The program's modal windows all belong to this window, so any of them blocks it.
    const QWindow *modal = QGuiApplication::modalWindow();
    return modal && modal != m_window->windowHandle();
}

void BlockedCloseRequests::emitOnce()
{
    m_pending = false;
    Q_EMIT closeRequested();
}

bool BlockedCloseRequests::nativeEventFilter(const QByteArray &eventType, void *message,
                                             qintptr *result)
{
    const WId window = m_window->internalWinId();
    if (!window || !message)
        return false;
    bool closeAsked = false;
#if defined(Q_OS_WIN)
    if (eventType == "windows_generic_MSG") {
        const MSG *msg = static_cast<const MSG *>(message);
        closeAsked = msg->message == WM_CLOSE && msg->hwnd == reinterpret_cast<HWND>(window);
    }
#elif QT_CONFIG(xcb)
    if (eventType == "xcb_generic_event_t" && m_protocolsAtom && m_deleteWindowAtom) {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto *client = static_cast<const xcb_client_message_event_t *>(message);
            closeAsked = client->window == window && client->format == 32 &&
                         client->type == m_protocolsAtom &&
                         client->data.data32[0] == m_deleteWindowAtom;
        }
    }
#else
    Q_UNUSED(eventType);
#endif
    if (!closeAsked || !isBlocked())
        return false;
    // Taken from Qt, which would drop it now, or deliver it late, once the dialog had
    // gone, and so ask a second time.
    if (!m_pending) {
        m_pending = true;
        QMetaObject::invokeMethod(this, &BlockedCloseRequests::emitOnce, Qt::QueuedConnection);
    }
    if (result)
        *result = 0; // handled, as a window procedure answers WM_CLOSE
    return true;
}
