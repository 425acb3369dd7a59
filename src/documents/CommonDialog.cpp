#include "documents/CommonDialog.h"

#include "platform/UserPrompts.h"

#include <QDir>

CommonDialog::CommonDialog(UserPrompts &prompts, QWidget *owner)
    : m_prompts(prompts), m_owner(owner)
{}

bool CommonDialog::ShowOpen()
{
    return finishFileDialog(m_prompts.askOpenFileName(m_owner, DialogTitle, Filter));
}

bool CommonDialog::ShowSave()
{
    return finishFileDialog(m_prompts.askSaveFileName(m_owner, DialogTitle, Filter));
}

bool CommonDialog::finishFileDialog(const QString &chosen)
{
    // Dialogs answer with '/' on every platform; the path is kept in the form the
    // platform shows, so that its file-name part is found after the last backslash.
    FileName = QDir::toNativeSeparators(chosen);
    return !(chosen.isEmpty() && CancelError);
}
