// Keeps widgets out of reach for its own lifetime: disables those that are enabled
// when it is made and enables them again when it ends (those still alive). A widget
// that was disabled already is left as it was.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class HoldBack
{
public:
    explicit HoldBack(const QList<QWidget *> &widgets); // null entries are skipped
    ~HoldBack();
    HoldBack(const HoldBack &) = delete;
    HoldBack &operator=(const HoldBack &) = delete;

private:
    QList<QPointer<QWidget>> m_widgets; // the ones this disabled
};
