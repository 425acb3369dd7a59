/*
 * Measures how many pixels a control's text lacks inside the rectangle the current style leaves
 * for it, and resizes or shifts controls by the result. shortfall() picks a measuring function by
 * widget class and fit() adds its answer to the control's size. fitBeside() calls fit() and then
 * keepClear(), which finds the end of the text through captionEnd(). Nothing is remembered between
 * calls, so a later change of font, style or text needs a new measurement.
 */
#include "platform/TextRoom.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

namespace TextRoom {

namespace {

// A push button draws its caption over its bevel rather than cut it; one pixel of the
// bevel on each side stays clear.
constexpr int kBevel = 1;

// The caption's width as the styles measure it for their size hints: its ink included,
// where a letter reaches past its advance.
int textWidth(const QFontMetrics &metrics, const QString &caption)
{
    return metrics.size(Qt::TextShowMnemonic, caption).width();
}

// Each direction is clamped by itself, so spare height never hides missing width: text of 80 x 16
// in a room of 74 x 20 lacks 6 x 0.
QSize lack(int neededWidth, int neededHeight, int width, int height)
{
    return QSize(qMax(0, neededWidth - width), qMax(0, neededHeight - height));
}

QSize buttonLack(const QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // A style may reserve an extra frame around a default button, which narrows the contents
    // rectangle asked for below.
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    const QRect room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics metrics = button->fontMetrics();
    // Width is held against the style's contents rectangle, but height against the whole button
    // less the bevel: a button 23 pixels high offers 21.
    return lack(textWidth(metrics, button->text()), metrics.height(), room.width(),
                button->height() - 2 * kBevel);
}

QSize checkBoxLack(const QCheckBox *box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    const QFontMetrics metrics = box->fontMetrics();
    const QSize text =
        lack(textWidth(metrics, box->text()), metrics.height(), room.width(), room.height());
    // Some styles leave the text's focus frame a few pixels of margin beyond the text's
    // room; the width they ask for holds it too.
    return QSize(qMax(text.width(), box->sizeHint().width() - box->width()), text.height());
}

QSize labelLack(const QLabel *label)
{
    // contentsRect() does not take off a label's margin, so it is removed here on all four sides.
    // The height asked for is that of one line, however many the text has.
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const QFontMetrics metrics = label->fontMetrics();
    return lack(textWidth(metrics, label->text()), metrics.height(), room.width(), room.height());
}

QSize lineEditLack(const QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    // initFrom() leaves lineWidth unset, and the style takes the frame off the contents rectangle
    // by it.
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    // The two zero widths keep this from ever reporting missing width; only the line's height
    // counts, since the content can scroll sideways.
    return lack(0, edit->fontMetrics().height() + margins.top() + margins.bottom(), 0,
                room.height());
}

QSize comboLack(const QComboBox *combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, combo);
    return lack(0, combo->fontMetrics().height(), 0, room.height());
}

} // namespace

QSize shortfall(const QWidget *control)
{
    if (const auto *button = qobject_cast<const QPushButton *>(control))
        return buttonLack(button);
    if (const auto *box = qobject_cast<const QCheckBox *>(control))
        return checkBoxLack(box);
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return labelLack(label);
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return lineEditLack(edit);
    if (const auto *combo = qobject_cast<const QComboBox *>(control))
        return comboLack(combo);
    // Any other class, and a null control, lacks nothing, so fit() leaves it alone.
    return QSize(0, 0);
}

int captionEnd(const QWidget *caption)
{
    int left = caption->x();
    QString text;
    if (const auto *box = qobject_cast<const QCheckBox *>(caption)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        // The contents rectangle starts after the indicator: a box at x = 10 with contents from 20
        // and text 60 wide ends at 90.
        left += box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).left();
        text = box->text();
    } else if (const auto *label = qobject_cast<const QLabel *>(caption)) {
        left += label->contentsRect().left() + label->margin();
        text = label->text();
    }
    return left + textWidth(caption->fontMetrics(), text);
}

void keepClear(const QWidget *caption, QWidget *next, int gap)
{
    // Both positions are in parent coordinates, so caption and next must share a parent.
    const int left = captionEnd(caption) + gap;
    if (left <= next->x())
        return;
    const int right = next->geometry().right();
    // right() is the last pixel inside, hence the + 1: next at 100, 50 wide, has right 149; moved
    // to 108 it becomes 42 wide.
    next->setGeometry(left, next->y(), right + 1 - left, next->height());
}

void fitBeside(QWidget *caption, QWidget *next, int gap)
{
    // Must be read before fit(), which may widen the caption over next. A caption that overlapped
    // from the start is not trimmed below.
    const bool clearBefore = caption->geometry().right() < next->x();
    fit(caption);
    keepClear(caption, next, gap);
    // Runs after keepClear() because it trims to next's new position. With a gap of zero or more,
    // only room beyond the text is cut.
    if (clearBefore && caption->geometry().right() >= next->x())
        caption->resize(next->x() - caption->x(), caption->height());
}

QSize fit(QWidget *control)
{
    const QSize growth = shortfall(control);
    if (!growth.isNull())
        control->resize(control->size() + growth);
    // This is the growth asked for; a maximum size set on the control can hold the resize below
    // it.
    return growth;
}

} // namespace TextRoom
