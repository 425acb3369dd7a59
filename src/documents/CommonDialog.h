// The window's common dialog: asks for a file name to open or save, or for a colour,
// through UserPrompts. Set the properties, then call a Show method.
//
// Cancelling: FileName becomes empty (ShowOpen, ShowSave) or Color stays as it was
// (ShowColor). With CancelError true a cancel is also reported as failure: the Show
// method returns false. With CancelError false the Show methods always return true
// and the caller tests FileName for the empty text.
#pragma once

#include <QColor>
#include <QString>

class QWidget;
class UserPrompts;

class CommonDialog
{
public:
    // owner: the window the dialogs are shown over; may be null.
    explicit CommonDialog(UserPrompts &prompts, QWidget *owner = nullptr);

    QString DialogTitle;
    // "Description|pattern|Description|pattern", patterns separated by ";".
    QString Filter;
    bool CancelError = false;
    QString FileName; // the chosen full path, native separators; empty after a cancel
    QColor Color = QColor(Qt::black);

    bool ShowOpen();
    bool ShowSave();
    bool ShowColor();

private:
    bool finishFileDialog(const QString &chosen);

    UserPrompts &m_prompts;
    QWidget *m_owner;
};
