#include "platform/NativeDialogPlacement.h"

#include "platform/DialogPlacement.h"

#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>

namespace {

// The hook's procedure has no context of its own: what it watches for, per thread.
struct Watch
{
    HHOOK hook = nullptr;
    HWND owner = nullptr; // null once its dialog has been placed
};
thread_local Watch t_watch;

QRect toRect(const RECT &r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// The class of the dialogs the system makes (the file dialogs among them).
bool isSystemDialog(HWND window)
{
    wchar_t name[16] = {};
    return GetClassNameW(window, name, 16) > 0 && wcscmp(name, L"#32770") == 0;
}

void centre(HWND dialog, HWND owner)
{
    RECT ownerRect;
    RECT dialogRect;
    if (!GetWindowRect(owner, &ownerRect) || !GetWindowRect(dialog, &dialogRect))
        return;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    QRect area;
    if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor))
        area = toRect(monitor.rcWork);
    const QPoint at =
        DialogPlacement::centredOver(toRect(ownerRect), toRect(dialogRect).size(), area);
    SetWindowPos(dialog, nullptr, at.x(), at.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Called as a window of this thread is about to be activated: a dialog's first
// activation comes when it shows, laid out and sized, before it is drawn.
LRESULT CALLBACK onWindowEvent(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && t_watch.owner) {
        const HWND window = reinterpret_cast<HWND>(wParam);
        if (GetWindow(window, GW_OWNER) == t_watch.owner && isSystemDialog(window)) {
            centre(window, t_watch.owner);
            t_watch.owner = nullptr; // the first time only: the user may move it later
        }
    }
    return CallNextHookEx(t_watch.hook, code, wParam, lParam);
}

} // namespace

NativeDialogPlacement::NativeDialogPlacement(const QWidget *owner)
{
    // Only a shown owner has a window of the system's to be centred over.
    if (!owner || t_watch.hook || !owner->window()->windowHandle())
        return;
    const HWND ownerWindow = reinterpret_cast<HWND>(owner->window()->winId());
    t_watch.hook = SetWindowsHookExW(WH_CBT, onWindowEvent, nullptr, GetCurrentThreadId());
    if (!t_watch.hook)
        return;
    t_watch.owner = ownerWindow;
    m_watching = true;
}

NativeDialogPlacement::~NativeDialogPlacement()
{
    if (!m_watching)
        return;
    UnhookWindowsHookEx(t_watch.hook);
    t_watch = Watch();
}

#else

NativeDialogPlacement::NativeDialogPlacement(const QWidget *owner)
{
    Q_UNUSED(owner);
}

NativeDialogPlacement::~NativeDialogPlacement() = default;

#endif
