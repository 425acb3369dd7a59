// The real dialogs behind UserPrompts: QMessageBox, QFileDialog, and for colours the
// system's own dialog on Windows, QColorDialog elsewhere.
#pragma once

#include "platform/UserPrompts.h"
#include "platform/WindowsColorDialog.h"

#include <QStringList>

class QtUserPrompts : public UserPrompts
{
public:
    Answer showMessage(QWidget *parent, const Message &message) override;
    QString askOpenFileName(QWidget *parent, const QString &title, const QString &filter) override;
    QString askSaveFileName(QWidget *parent, const QString &title, const QString &filter) override;
    std::optional<QColor> askColor(QWidget *parent, const QColor &initial) override;

    // The common dialog's "Description|pattern|..." filter in Qt's name-filter form:
    // "Description (patterns)" per entry, ";" between patterns becoming a space, and
    // "*.*" becoming "*" so that names without a dot are listed too. The description
    // is kept whole; the dialog hides the added pattern part.
    static QStringList toNameFilters(const QString &filter);

    // The least width of a window whose whole title is to show in its title bar: the
    // title in the title-bar font or the window's, whichever is wider, and room for the
    // frame's buttons. Message boxes are never narrower.
    static int widthForTitle(const QString &title, const QWidget *window);
    static constexpr int kTitleBarButtons = 4;

#ifdef Q_OS_WIN
    // The colour dialog, with the custom colours the user defined in this session.
    const WindowsColorDialog &colorDialog() const
    {
        return m_colorDialog;
    }

private:
    WindowsColorDialog m_colorDialog;
#endif
};
