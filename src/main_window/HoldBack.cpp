/*
 * Remembers only widgets it disabled itself, so a widget listed twice is stored once, and QPointer
 * entries turn null if one is destroyed.
 */
#include "main_window/HoldBack.h"

HoldBack::HoldBack(const QList<QWidget *> &widgets)
{
    for (QWidget *widget : widgets) {
        if (widget && widget->isEnabled()) {
            widget->setEnabled(false);
            m_widgets.append(widget);
        }
    }
}

HoldBack::~HoldBack()
{
    for (const QPointer<QWidget> &widget : m_widgets) {
        if (widget)
            widget->setEnabled(true);
    }
}
