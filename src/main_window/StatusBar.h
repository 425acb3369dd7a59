// The window's status bar at its design height. Qt's own keeps 3 pixels above its
// panels and 2 below, which a design height of 18 pixels (at 96 dots per inch) cannot
// spare with a 13-pixel font; this one keeps 1 above and none below, and grows past the
// design height only as far as the panels' font needs.
#pragma once

#include <QStatusBar>

class QLabel;
class QSpacerItem;

class StatusBar : public QStatusBar
{
    Q_OBJECT

public:
    // designTwips: the bar's design height in twips.
    explicit StatusBar(double designTwips, QWidget *parent = nullptr);

    // The height the bar takes: the design height in pixels, or what its panels' font
    // (and the size grip) need when that is more.
    int fittedHeight() const;

    static constexpr int kSpaceAbove = 1; // pixels between the bar's top and its panels

    // Sets the text of one of the bar's panels. While the text keeps its width the panel
    // keeps its size, held fixed, so that the new text asks neither the bar nor the
    // window for a new layout, which would repaint every panel: the line number changes
    // with most keys. A text of another width, a new font, style or size of the bar let
    // the layout size the panel afresh. The text is the panel's accessible description
    // too, beside its name.
    void setPanelText(QLabel *panel, const QString &text);

protected:
    bool event(QEvent *event) override;

private:
    void fit();
    // Holds a panel at the size the layout gave it; release() gives it its own limits back.
    static void hold(QLabel *panel);
    static void release(QLabel *panel);
    void releaseAll();
    static void setSpacerHeight(QSpacerItem *spacer, int height, bool &changed);

    double m_designTwips;
};
