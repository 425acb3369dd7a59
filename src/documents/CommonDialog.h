// The window's common dialog: asks for a file name to open or save through
// UserPrompts. Set the properties, then call a Show method.
//
// Cancelling: FileName becomes empty. With CancelError true a cancel is also reported
// as failure: the Show method returns false. With CancelError false the Show methods
// always return true and the caller tests FileName for the empty text.
#pragma once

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

    bool ShowOpen();
    bool ShowSave();

private:
    bool finishFileDialog(const QString &chosen);

    UserPrompts &m_prompts;
    QWidget *m_owner;
};
