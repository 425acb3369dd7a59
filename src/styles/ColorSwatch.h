// A small bordered box filled with one colour: the style dialog's picture of a colour
// value. It takes the keyboard focus in its turn but does nothing with keys.
#pragma once

#include <QColor>
#include <QFrame>

class ColorSwatch : public QFrame
{
    Q_OBJECT

public:
    explicit ColorSwatch(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // Shown as it is; the value is kept unchanged, whatever its form.
    void setColor(const QColor &color);

Q_SIGNALS:
    void colorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = Qt::black;
};
