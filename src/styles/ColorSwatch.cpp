#include "styles/ColorSwatch.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

ColorSwatch::ColorSwatch(QWidget *parent) : QFrame(parent)
{
    // A plain line in the text colour: a sunken edge vanishes where the colour matches
    // the dialog's light shade, as white does.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
}

void ColorSwatch::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged(m_color);
}

void ColorSwatch::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.fillRect(contentsRect(), m_color);
        if (hasFocus()) {
            // Without a mark a focused swatch could not be told from the others.
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = contentsRect().adjusted(1, 1, -1, -1);
            option.backgroundColor = m_color;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    }
    QFrame::paintEvent(event); // the border on top
}
