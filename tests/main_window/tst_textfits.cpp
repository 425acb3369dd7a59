// Every window at the screen's DPI, with the fonts this machine has: each caption's text
// fits its control (labels, buttons, check boxes, frame titles, menu titles, status
// panels), each control fits its frame and its window, and no control covers another's
// text. CTest runs it at 96, 120, 144 and 192 dots per inch; nothing compares pixels.
#include "about/frmAbout.h"
#include "controls/TextBox.h"
#include "main_window/frmMain.h"
#include "platform/DesignFont.h"
#include "platform/SystemInformation.h"
#include "platform/Twips.h"
#include "resources/Resources.h"
#include "search/frmFind.h"
#include "styles/frmStyles.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QToolBar>
#include <QtTest>

namespace {

class NoSystemInformation : public SystemInformation
{
public:
    std::optional<Command> lookup() const override { return std::nullopt; }
    bool start(const Command &) const override { return false; }
};

QString shown(QString caption)
{
    // "&" marks the access key and is not drawn; "&&" draws one.
    caption.replace(QLatin1String("&&"), QString(QChar(0xE000)));
    caption.remove(QLatin1Char('&'));
    caption.replace(QChar(0xE000), QLatin1Char('&'));
    return caption;
}

// As the styles measure a caption for their size hints: its ink, where a letter reaches
// past its advance, included.
int textWidth(const QWidget *widget, const QString &caption)
{
    return qMax(widget->fontMetrics().horizontalAdvance(shown(caption)),
                widget->fontMetrics().size(Qt::TextShowMnemonic, caption).width());
}

// How high a line of the text is: the font's cell, the most a bitmap font tells.
int inkHeight(const QWidget *widget, const QString &)
{
    return widget->fontMetrics().height();
}

QString where(const QWidget *widget)
{
    return widget->window()->objectName() + QLatin1Char('.') + widget->objectName() +
           QLatin1String(" \"") + shown(widget->property("text").toString()) + QLatin1String("\"");
}

// The rectangle in which the control draws its caption, and the caption.
struct CaptionRoom
{
    QRect room;
    QString caption;
};

std::optional<CaptionRoom> captionRoom(const QWidget *widget)
{
    QStyle *style = widget->style();
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        const int margin = label->margin();
        return CaptionRoom{label->contentsRect().adjusted(margin, margin, -margin, -margin),
                           label->text()};
    }
    if (const auto *box = qobject_cast<const QCheckBox *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        return CaptionRoom{style->subElementRect(QStyle::SE_CheckBoxContents, &option, box),
                           box->text()};
    }
    if (const auto *button = qobject_cast<const QPushButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        if (button->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        // The caption is drawn centred over the button's bevel rather than cut: its
        // width within the contents, its height within the bevel's outer pixel.
        QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        room.setTop(1);
        room.setBottom(button->height() - 2);
        return CaptionRoom{room, button->text()};
    }
    if (const auto *frame = qobject_cast<const QGroupBox *>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.textAlignment = frame->alignment();
        option.lineWidth = 1;
        QRect label =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        // The style sizes the title to its text: the title shows whole when it starts
        // inside the frame and the frame is wide enough for it.
        const QRect room = label.top() < 0 || label.left() < 0
                               ? QRect()
                               : QRect(label.left(), label.top(), frame->width() - label.left(),
                                       frame->fontMetrics().height());
        return CaptionRoom{room, frame->title()};
    }
    return std::nullopt;
}

// The height of text the control's editing area must hold.
std::optional<QRect> editRoom(const QWidget *widget)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget)) {
        if (edit->parentWidget() && qobject_cast<const QComboBox *>(edit->parentWidget()))
            return std::nullopt; // the combo box's own field, checked with it
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth =
            edit->hasFrame()
                ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                : 0;
        return edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    }
    if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        return combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                              QStyle::SC_ComboBoxEditField, combo);
    }
    return std::nullopt;
}

// Checks one window; returns the faults found, one line each.
QStringList faultsOf(QWidget *window)
{
    QStringList faults;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(window))
            continue; // a combo box's list, say, not shown
        if (const std::optional<CaptionRoom> caption = captionRoom(widget)) {
            const int needed = textWidth(widget, caption->caption);
            const int high = inkHeight(widget, caption->caption);
            if (!caption->caption.isEmpty() &&
                (needed > caption->room.width() || high > caption->room.height()))
                faults << QStringLiteral("%1: text %2x%3 in %4x%5")
                              .arg(where(widget))
                              .arg(needed)
                              .arg(high)
                              .arg(caption->room.width())
                              .arg(caption->room.height());
        }
        if (const std::optional<QRect> room = editRoom(widget)) {
            if (const int high = inkHeight(widget, QString()); high > room->height())
                faults << QStringLiteral("%1: a line of text %2 high in %3")
                              .arg(where(widget))
                              .arg(high)
                              .arg(room->height());
        }
        // Inside its parent: its frame (below the frame's title), or its window.
        QWidget *parent = widget->parentWidget();
        if (parent && !qobject_cast<QComboBox *>(parent) &&
            !qobject_cast<QAbstractScrollArea *>(parent->parentWidget()) &&
            !qobject_cast<QAbstractScrollArea *>(parent)) {
            QRect inside = parent->rect();
            if (auto *frame = qobject_cast<QGroupBox *>(parent))
                inside = frame->contentsRect();
            if (!inside.contains(widget->geometry()))
                faults << QStringLiteral("%1: at %2,%3 %4x%5, outside %6 %7x%8")
                              .arg(where(widget))
                              .arg(widget->x())
                              .arg(widget->y())
                              .arg(widget->width())
                              .arg(widget->height())
                              .arg(parent->objectName())
                              .arg(inside.width())
                              .arg(inside.height());
        }
    }
    // No caption under another control of the same parent.
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(window) || !captionRoom(widget) || !widget->parentWidget())
            continue;
        for (QWidget *other :
             widget->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (other == widget || !other->isVisibleTo(window))
                continue;
            if (qobject_cast<QGroupBox *>(other) || qobject_cast<QGroupBox *>(widget))
                continue; // a frame holds others by design
            const CaptionRoom caption = *captionRoom(widget);
            const QRect room = caption.room.translated(widget->pos());
            // Where the text is drawn: centred on a push button, else from the left.
            const int width = qMin(room.width(), textWidth(widget, caption.caption));
            const int left = qobject_cast<QPushButton *>(widget)
                                 ? room.left() + (room.width() - width) / 2
                                 : room.left();
            const QRect ink(left, room.top(), width, room.height());
            if (ink.intersects(other->geometry()))
                faults << QStringLiteral("%1: its text is under %2")
                              .arg(where(widget), other->objectName());
        }
    }
    return faults;
}

bool check(QWidget *window)
{
    const QStringList faults = faultsOf(window);
    for (const QString &fault : faults)
        qWarning().noquote() << fault;
    return faults.isEmpty();
}

} // namespace

class tst_TextFits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mainWindow();
    void findDialog();
    void stylesDialog();
    void aboutBox();
};

void tst_TextFits::initTestCase()
{
    Resources::initResources();
    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    qInfo("platform %s, %.0f dots per inch (%.0f logical at a scale of %.2f), font %s",
          qPrintable(QGuiApplication::platformName()),
          screen->logicalDotsPerInch() * screen->devicePixelRatio(), screen->logicalDotsPerInch(),
          screen->devicePixelRatio(), qPrintable(QFontInfo(DesignFont::font(8, nullptr)).family()));
    // The run is at the DPI CTest asked for, whichever way the platform applies it.
    bool set = false;
    const double expected = qEnvironmentVariableIntValue("MIROTYPE_TEXTFITS_DPI", &set);
    if (set)
        QCOMPARE(qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()), int(expected));
}

void tst_TextFits::mainWindow()
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.Initialize(QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.sbStatusBar->setPanelText(window.sbPanel3, QStringLiteral("Line 32767"));
    QTRY_VERIFY(check(&window));
    // Every menu title shows in the bar, none pushed into an overflow button.
    for (QAction *menu : window.menuBar()->actions()) {
        const QRect title = window.menuBar()->actionGeometry(menu);
        QVERIFY2(window.menuBar()->rect().contains(title), qPrintable(menu->text()));
        QVERIFY2(title.width() >= textWidth(window.menuBar(), menu->text()),
                 qPrintable(menu->text()));
    }
    // Each toolbar button inside the bar, the bar inside the window.
    for (QAction *action : window.tbToolBar->actions()) {
        if (QWidget *button = window.tbToolBar->widgetForAction(action);
            button && !action->isSeparator())
            QVERIFY2(window.tbToolBar->rect().contains(button->geometry()),
                     qPrintable(action->toolTip()));
    }
    // The panels' texts whole.
    for (QLabel *panel : {window.sbPanel2, window.sbPanel3})
        QVERIFY2(panel->contentsRect().width() >= textWidth(panel, panel->text()),
                 qPrintable(panel->text()));
}

void tst_TextFits::findDialog()
{
    TextBox editor;
    QString findString = QStringLiteral("remembered");
    ScriptedPrompts prompts;
    QWidget owner;
    frmFind dialog(editor, findString, prompts, &owner);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(check(&dialog));
}

void tst_TextFits::stylesDialog()
{
    TextBox editor;
    ScriptedPrompts prompts;
    frmStyles dialog(editor, prompts);
    dialog.setObjectName(QStringLiteral("frmStyles"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(check(&dialog));
}

void tst_TextFits::aboutBox()
{
    ScriptedPrompts prompts;
    NoSystemInformation info;
    frmAbout box(prompts, info);
    box.setObjectName(QStringLiteral("frmAbout"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(check(&box));
}

QTEST_MAIN(tst_TextFits)
#include "tst_textfits.moc"
