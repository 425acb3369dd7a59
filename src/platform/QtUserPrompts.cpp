#include "platform/QtUserPrompts.h"

#include "platform/DialogPlacement.h"
#include "platform/MessageFit.h"
#include "platform/NativeDialogPlacement.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStyle>

namespace {

const QString kApplicationTitle = QStringLiteral("Mirotype");

QMessageBox::Icon toQtIcon(UserPrompts::Icon icon)
{
    switch (icon) {
    case UserPrompts::Icon::Information:
        return QMessageBox::Information;
    case UserPrompts::Icon::Warning:
        return QMessageBox::Warning;
    case UserPrompts::Icon::Critical:
        return QMessageBox::Critical;
    case UserPrompts::Icon::Question:
        return QMessageBox::Question;
    case UserPrompts::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton toQtButton(UserPrompts::Answer answer)
{
    switch (answer) {
    case UserPrompts::Answer::Yes:
        return QMessageBox::Yes;
    case UserPrompts::Answer::No:
        return QMessageBox::No;
    case UserPrompts::Answer::Cancel:
        return QMessageBox::Cancel;
    case UserPrompts::Answer::Ok:
        break;
    }
    return QMessageBox::Ok;
}

UserPrompts::Answer fromQtButton(int button)
{
    switch (button) {
    case QMessageBox::Yes:
        return UserPrompts::Answer::Yes;
    case QMessageBox::No:
        return UserPrompts::Answer::No;
    case QMessageBox::Cancel:
        return UserPrompts::Answer::Cancel;
    default:
        return UserPrompts::Answer::Ok;
    }
}

// A dialog that stands centred over its owner when it shows, at the size it shows with
// (a message box sizes itself to its text only then). Qt's own placement guesses a frame
// and keeps the dialog's corner on the screen, which puts a dialog larger than a window
// near the screen's corner at the corner itself.
template <typename Dialog> class PlacedOverOwner : public Dialog
{
public:
    using Dialog::Dialog;

protected:
    void showEvent(QShowEvent *event) override
    {
        Dialog::showEvent(event);
        if (!event->spontaneous())
            DialogPlacement::placeOver(this, this->parentWidget());
    }
};

QString askFileName(QWidget *parent, const QString &title, const QString &filter,
                    QFileDialog::AcceptMode mode)
{
    PlacedOverOwner<QFileDialog> dialog(parent, title);
    dialog.setAcceptMode(mode);
    // Any name may be typed: the open dialog accepts a file that does not exist (the
    // load then reports it), and the save dialog neither asks nor adds an extension.
    dialog.setFileMode(QFileDialog::AnyFile);
    QFileDialog::Options options =
        QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails;
#ifndef Q_OS_WIN
    // Qt's own dialog: the desktops' dialogs cut a type's caption at its first "(" and
    // may refuse a name that does not exist, where the captions must show whole.
    options |= QFileDialog::DontUseNativeDialog;
#endif
    dialog.setOptions(options);
    dialog.setDefaultSuffix(QString());
    const QStringList nameFilters = QtUserPrompts::toNameFilters(filter);
    if (!nameFilters.isEmpty())
        dialog.setNameFilters(nameFilters);
    // The system's own dialog (Windows) opens at its owner's corner unless told.
    const NativeDialogPlacement placement(parent);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.constFirst();
}

// A message box sizes itself to its text when shown; a strut as wide as the title needs
// keeps a short text from making the box so narrow that the title is cut off.
void keepTitleWhole(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(QtUserPrompts::widthForTitle(box.windowTitle(), &box), 0,
                                  QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, qMax(1, grid->columnCount()));
}

// Fits the box's text to the screen it shows on: a long path elided in its middle, so
// many lines as the screen holds. What had to be shortened is kept whole in the box's
// details, where it scrolls.
void fitToScreen(QMessageBox &box, QWidget *parent, const QString &text)
{
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!screen || !label)
        return;
    const QRect area = screen->availableGeometry();
    const QFontMetrics metrics(label->font());
    // Beside the text: the icon, the layout's margins and spacing, the window's frame.
    const QMargins margins = box.layout() ? box.layout()->contentsMargins() : QMargins();
    const int beside = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box) +
                       margins.left() + margins.right() +
                       2 * box.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) + 48;
    // Above and below it: the title bar, the buttons, the margins.
    const int aboveAndBelow = 4 * metrics.height() + margins.top() + margins.bottom() + 120;
    const QString fitted = MessageFit::firstLines(
        MessageFit::fitLines(text, metrics, qMax(area.width() - beside, 100)),
        qMax(1, (area.height() - aboveAndBelow) / metrics.lineSpacing()));
    if (fitted == text)
        return;
    box.setText(fitted);
    box.setDetailedText(text);
}

} // namespace

int QtUserPrompts::widthForTitle(const QString &title, const QWidget *window)
{
    // The window manager draws the title in a font of its own: the title-bar font Qt
    // knows, in bold as many desktops draw titles, and the window's font bound it.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics windowMetrics(window ? window->font() : QApplication::font());
    const int text =
        qMax(titleMetrics.horizontalAdvance(title), windowMetrics.horizontalAdvance(title));
    // Room for the frame's buttons (close, and what else a desktop puts there) and the
    // title's margins: a button is about as wide as the title bar is high.
    const int barHeight = qMax(titleMetrics.height() + 8,
                               QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
    return text + kTitleBarButtons * barHeight;
}

UserPrompts::Answer QtUserPrompts::showMessage(QWidget *parent, const Message &message)
{
    PlacedOverOwner<QMessageBox> box(parent);
    // Modal to its window (and that window's owners) only: it belongs to that window.
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    box.setWindowTitle(message.title.isEmpty() ? kApplicationTitle : message.title);
    // Plain text, so that a file name is never taken for markup; Qt breaks lines at LF.
    box.setTextFormat(Qt::PlainText);
    QString text = message.text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    box.setText(text);
    box.setIcon(toQtIcon(message.icon));
    fitToScreen(box, parent, text);
    if (message.buttons == Buttons::YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    if (box.button(toQtButton(message.defaultAnswer)))
        box.setDefaultButton(toQtButton(message.defaultAnswer));
    keepTitleWhole(box);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (!clicked) // closed without a button: the escape answer
        return message.buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::Ok;
    return fromQtButton(box.standardButton(clicked));
}

QString QtUserPrompts::askOpenFileName(QWidget *parent, const QString &title, const QString &filter)
{
    return askFileName(parent, title, filter, QFileDialog::AcceptOpen);
}

QString QtUserPrompts::askSaveFileName(QWidget *parent, const QString &title, const QString &filter)
{
    return askFileName(parent, title, filter, QFileDialog::AcceptSave);
}

std::optional<QColor> QtUserPrompts::askColor(QWidget *parent, const QColor &initial)
{
    // Centred over its window, as the file dialogs are.
    const NativeDialogPlacement placement(parent);
#ifdef Q_OS_WIN
    // The dialog every Windows program shows for a colour.
    return m_colorDialog.ask(parent, initial);
#else
    PlacedOverOwner<QColorDialog> dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted || !dialog.selectedColor().isValid())
        return std::nullopt;
    return dialog.selectedColor();
#endif
}

QStringList QtUserPrompts::toNameFilters(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        result.append(parts.at(i) + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')'));
    }
    return result;
}
