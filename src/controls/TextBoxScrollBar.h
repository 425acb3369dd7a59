// The text box's scroll bars. A change of value repaints the bar only when it changes what
// the bar shows: its slider's place, or whether it stands at an end (where some styles
// grey an arrow out). In a text of a million lines a step of a line or a page moves the
// slider by less than a pixel, and painting the bar again would cost about as much as
// the text that scrolled.
#pragma once

#include <QRect>
#include <QScrollBar>

class TextBoxScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit TextBoxScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look
    {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &other) const
        {
            return slider == other.slider && atMinimum == other.atMinimum &&
                   atMaximum == other.atMaximum;
        }
    };
    Look look() const;

    Look m_painted; // as last painted
    bool m_paintedOnce = false;
};
