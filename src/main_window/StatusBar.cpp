#include "main_window/StatusBar.h"

#include "platform/Twips.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QSpacerItem>

namespace {

// Where a held panel keeps its own size limits.
constexpr char kOwnMinimum[] = "mirotypeOwnMinimumSize";
constexpr char kOwnMaximum[] = "mirotypeOwnMaximumSize";

} // namespace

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
        // Tests isHidden() rather than isVisible(), so panels count even before the window is
        // first shown.
        if (!child->isHidden())
            panels = qMax(panels, child->minimumSizeHint().height());
    }
    // With a design height of 18 pixels, a tallest child of 13 leaves 18, while one of 20 gives
    // 21.
    return qMax(Twips::toPixelsY(m_designTwips, this), kSpaceAbove + panels);
}

bool StatusBar::event(QEvent *event)
{
    switch (event->type()) {
    // The panels may need other sizes: the layout decides again.
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::Resize:
        // Has to come before the base class handles the event, so that its layout works with the
        // panels' own limits.
        releaseAll();
        break;
    default:
        break;
    }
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
    // Leaving an equal height alone matters because fit() also runs on layout requests, which a
    // needless change would cause again. The flag is only ever raised, so one flag can gather both
    // spacers.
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
    // Set only when different, for the same reason: a new fixed height asks for another layout.
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}

void StatusBar::setPanelText(QLabel *panel, const QString &text)
{
    if (panel->text() == text)
        return;
    const QFontMetrics metrics(panel->font());
    if (metrics.horizontalAdvance(text) != metrics.horizontalAdvance(panel->text())) {
        release(panel);
    } else if (!panel->property(kOwnMinimum).isValid() && panel->isVisible() &&
               panel->width() == qBound(panel->minimumWidth(), panel->sizeHint().width(),
                                        panel->maximumWidth())) {
        // Only at the size the layout gives it now: not while a new layout is due.
        hold(panel);
    }
    panel->setText(text);
    // A panel's accessible name is its role ("Line"); what it shows is its description.
    panel->setAccessibleDescription(text);
}

// Call only on a panel not yet held; a second call would store the fixed size as the panel's own
// limits.
void StatusBar::hold(QLabel *panel)
{
    panel->setProperty(kOwnMinimum, panel->minimumSize());
    panel->setProperty(kOwnMaximum, panel->maximumSize());
    panel->setFixedSize(panel->size());
}

void StatusBar::release(QLabel *panel)
{
    const QVariant minimum = panel->property(kOwnMinimum);
    if (!minimum.isValid())
        return;
    panel->setMinimumSize(minimum.toSize());
    panel->setMaximumSize(panel->property(kOwnMaximum).toSize());
    // An invalid value removes the property, so the panel counts as not held and can be held
    // again.
    panel->setProperty(kOwnMinimum, QVariant());
    panel->setProperty(kOwnMaximum, QVariant());
}

void StatusBar::releaseAll()
{
    const QList<QLabel *> panels = findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    for (QLabel *panel : panels)
        release(panel);
}
