/*
 * Each paint records the look it is about to draw, and a later value change is dropped while the
 * look computed then still equals that record.
 */
#include "controls/TextBoxScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

TextBoxScrollBar::TextBoxScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{}

TextBoxScrollBar::Look TextBoxScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look now;
    now.slider =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    now.atMinimum = value() == minimum();
    now.atMaximum = value() == maximum();
    return now;
}

void TextBoxScrollBar::sliderChange(SliderChange change)
{
    // A style whose bars show themselves while they scroll must hear of every step.
    if (change == SliderValueChange && m_paintedOnce && !isSliderDown() &&
        !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this) && look() == m_painted) {
        // The value has already changed by now, so dropped steps add up: look() is compared with
        // the last paint, not the last step.
        return;
    }
    QScrollBar::sliderChange(change);
}

void TextBoxScrollBar::paintEvent(QPaintEvent *event)
{
    m_painted = look();
    m_paintedOnce = true;
    QScrollBar::paintEvent(event);
}
