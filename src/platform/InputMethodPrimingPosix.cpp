// The X11 way: Qt's input context builds its compose table in its first filterEvent()
// of a key press while the focus takes input methods. Reaching it needs Qt's platform
// interfaces, which are private to Qt: this file alone uses them.
#include "platform/InputMethodPriming.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>
#include <QtGui/private/qguiapplication_p.h>

namespace InputMethodPriming {

void prime(QObject *focusTarget)
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application || !focusTarget)
        return;
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    QPlatformInputContext *context = integration ? integration->inputContext() : nullptr;
    // Only the compose context builds its table lazily; others (an input method server's)
    // would pass the key on to their server.
    if (!context || qstrcmp(context->metaObject()->className(), "QComposeInputContext") != 0)
        return;
    auto *priv = static_cast<QGuiApplicationPrivate *>(QObjectPrivate::get(application));
    QObject *focus = QGuiApplication::focusObject();
    priv->_q_updateFocusObject(focusTarget);
    // Shift alone: part of no compose sequence, so nothing is composed or sent.
    constexpr quint32 kShiftKeysym = 0xffe1;
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 0, kShiftKeysym, 0);
    context->filterEvent(&shift);
    context->reset();
    priv->_q_updateFocusObject(focus);
}

} // namespace InputMethodPriming
