// The window system's requests to close a window while a modal dialog blocks it: the
// window manager's close button, a session asking the window to close, a task manager's
// WM_CLOSE. Qt drops such a request without a word, so it is taken here on its way in,
// before Qt sees it, and handed on as a signal; the window then closes itself as it would
// have (its close event runs, and may close the dialog first).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

class QWidget;

class BlockedCloseRequests : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Watches window, a top-level widget, from now until this object goes (window is
    // its parent). Requests that reach window while nothing blocks it are left to Qt, as
    // is every other event.
    explicit BlockedCloseRequests(QWidget *window);
    ~BlockedCloseRequests() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    // The window system asked for the window to close while a modal window blocked it.
    // Emitted from the event loop once the platform's event has been dealt with; a
    // request that reaches the filter more than once (Windows shows a posted message to
    // it twice) is emitted once.
    void closeRequested();

private:
    bool isBlocked() const;
    void emitOnce();

    bool m_pending = false; // a closeRequested is on its way

    QWidget *m_window;
    // X11: the atoms of the window manager's request (WM_PROTOCOLS, WM_DELETE_WINDOW).
    std::uint32_t m_protocolsAtom = 0;
    std::uint32_t m_deleteWindowAtom = 0;
};
