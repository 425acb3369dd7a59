#include "main_window/StatusBar.h"

#include "platform/Twips.h"

#include <QBoxLayout>
#include <QEvent>
#include <QSpacerItem>

StatusBar::StatusBar(double designTwips, QWidget *parent)
    : QStatusBar(parent), m_designTwips(designTwips)
{
    fit();
}

int StatusBar::fittedHeight() const
{
    int panels = fontMetrics().height();
    const QList<QWidget *> children =
        findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children) {
        if (!child->isHidden())
            panels = qMax(panels, child->minimumSizeHint().height());
    }
    return qMax(Twips::toPixelsY(m_designTwips, this), kSpaceAbove + panels);
}

bool StatusBar::event(QEvent *event)
{
    const bool handled = QStatusBar::event(event);
    switch (event->type()) {
    // The status bar rebuilds its layout, spacing included, on these.
    case QEvent::LayoutRequest:
    case QEvent::Show:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        fit();
        break;
    default:
        break;
    }
    return handled;
}

void StatusBar::setSpacerHeight(QSpacerItem *spacer, int height, bool &changed)
{
    if (!spacer || spacer->sizeHint().height() == height)
        return;
    spacer->changeSize(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
    changed = true;
}

void StatusBar::fit()
{
    // The panels stand in a column between two spacers: above them, and below them.
    QBoxLayout *column = qobject_cast<QVBoxLayout *>(layout());
    if (!column && layout()) {
        for (int i = 0; i < layout()->count() && !column; ++i)
            column = qobject_cast<QVBoxLayout *>(layout()->itemAt(i)->layout());
    }
    if (column && column->count() >= 3) {
        bool changed = false;
        setSpacerHeight(column->itemAt(0)->spacerItem(), kSpaceAbove, changed);
        setSpacerHeight(column->itemAt(column->count() - 1)->spacerItem(), 0, changed);
        if (changed)
            column->invalidate();
    }
    const int height = fittedHeight();
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}
