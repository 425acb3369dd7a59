// frmMain's members are split by job across files; here Open, Save, New, LastFile and drops.
#include "main_window/frmMain.h"

#include "controls/TextBox.h"
#include "documents/ChunkedReader.h"
#include "documents/DocumentMessages.h"
#include "documents/DocumentReader.h"
#include "documents/LastFileEntry.h"
#include "documents/recovery/RecoveryKeeper.h"
#include "documents/saving/DocumentWriter.h"
#include "main_window/HoldBack.h"
#include "main_window/LoadProgress.h"
#include "platform/core/FileNames.h"
#include "platform/core/MemoryReserve.h"
#include "platform/SettingsStore.h"
#include "platform/UserPrompts.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QToolBar>

#include <new>

namespace {

const QString kFileFilter = QStringLiteral("ASCII Text Files (*.txt)|*.txt|All Files (*.*)|*.*");

// Text1 takes a loaded text whole or, when memory runs out, keeps the text it held.
template <typename Text> bool putInto(TextBox &box, const Text &text)
{
    try {
        box.setText(text);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

} // namespace

void frmMain::prepareFileDialog(const QString &title, bool cancelError)
{
    dlgCommonDialog.DialogTitle = title;
    dlgCommonDialog.CancelError = cancelError;
    dlgCommonDialog.Filter = kFileFilter;
}

// --- loading ------------------------------------------------------------------------

bool frmMain::putLoadedText(const TextSnapshot &text)
{
    return putInto(*Text1, text);
}

bool frmMain::putLoadedText(const QByteArray &text)
{
    return putInto(*Text1, text);
}

bool frmMain::takeLoadedText(const QString &path, const ReadResult &read)
{
    if (!read.ok()) {
        showOpenFailure(path, DocumentMessages::reason(read));
        return false;
    }
    if (!putLoadedText(read.text)) {
        showOpenFailure(path, DocumentMessages::reason(ReadResult::tooLarge(read.text.length())));
        return false;
    }
    if (read.changedWhileRead) {
        UserPrompts::Message message;
        message.text = DocumentMessages::changedWhileRead(path, read);
        message.icon = UserPrompts::Icon::Information;
        m_prompts.showMessage(this, message);
    }
    return true;
}

void frmMain::showOpenFailure(const QString &path, const QString &reason)
{
    // A load too large for memory may have left little of it: the reserve makes room.
    const MemoryReserve::Spent room;
    UserPrompts::Message message;
    message.text = DocumentMessages::cannotOpen(path, reason);
    message.icon = UserPrompts::Icon::Warning;
    m_prompts.showMessage(this, message);
}

bool frmMain::OpenFile(const QString &file)
{
    if (!takeLoadedText(file, DocumentReader::readWhole(file)))
        return false;
    CurrentFile = QDir::toNativeSeparators(file);
    Saved = true;
    textIsFile(file);
    return true;
}

void frmMain::textIsFile(const QString &path)
{
    if (m_recovery)
        m_recovery->documentReplaced(RecoveryKeeper::Base::ofFile(path, Text1->length()));
}

void frmMain::mnuFileOpen_Click()
{
    if (isLoading())
        return;
    prepareFileDialog(QStringLiteral("Open"), false);
    dlgCommonDialog.ShowOpen();
    if (dlgCommonDialog.FileName.isEmpty())
        return;
    openChosenFile(dlgCommonDialog.FileName);
}

void frmMain::openChosenFile(const QString &path)
{
    const ReadResult read = DocumentReader::readWhole(path);
    // Too large for memory: the fallback would only be refused again.
    if (!read.ok() && read.kind != ReadResult::Kind::TooLarge) {
        TryNormalOpen(path);
        return;
    }
    // Read, but too large for the box: the fallback would only read it once more.
    if (!takeLoadedText(path, read))
        return;
    // Unsaved even when the new text equals the old one and no Change came.
    Saved = false;
    GetCurrentPos();
    CurrentFile = path;
    textIsFile(path);
    DoLastFile();
}

bool frmMain::TryNormalOpen(const QString &path)
{
    if (isLoading())
        return false;

    ChunkedReader reader;
    connect(&reader, &ChunkedReader::progress, this, &frmMain::loadProgress);

    LoadProgress progress(reader, path, this);

    ReadResult read;
    {
        const HoldBack holdBack({menuBar(), tbToolBar, Text1});
        m_activeLoad = &reader;
        read = reader.read(path);
        m_activeLoad = nullptr;
    }
    progress.close();
    Text1->setFocus();

    if (m_closeAfterLoad) {
        // The window was closed meanwhile: the read was stopped, now close properly.
        m_closeAfterLoad = false;
        QTimer::singleShot(0, this, &QWidget::close);
        return false;
    }
    if (read.cancelled || !takeLoadedText(path, read))
        return false;
    Saved = false;
    GetCurrentPos();
    CurrentFile = QDir::toNativeSeparators(path);
    textIsFile(path);
    return true;
}

// --- dropped files --------------------------------------------------------------------

void frmMain::openDroppedFile(const QString &path)
{
    // As File > Open leaves it, without the dialog.
    if (isLoading() || path.isEmpty())
        return;
    openChosenFile(QDir::toNativeSeparators(path)); // as the dialogs hand paths over
}

void frmMain::dragEnterEvent(QDragEnterEvent *event)
{
    // Outside the text box (toolbar, status bar) a file is taken; text only by the box.
    if (!TextBox::droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void frmMain::dragMoveEvent(QDragMoveEvent *event)
{
    if (!TextBox::droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void frmMain::dropEvent(QDropEvent *event)
{
    const QString path = TextBox::droppedFile(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    openDroppedFile(path);
}

// --- saving and New -------------------------------------------------------------------

bool frmMain::saveTo(const QString &path)
{
    SaveResult saved;
    try {
        // Written from the document's own blocks: a large text is never held twice.
        const TextSnapshot text = Text1->snapshot();
        saved = DocumentWriter::write(
            path, text.length(),
            [&text](const DocumentWriter::PieceSink &sink) {
                return text.forEachPiece(
                    [&sink](const char *bytes, qint64 count) { return sink(bytes, count); });
            },
            {}, m_saveFaults);
    } catch (const std::bad_alloc &) {
        saved = SaveResult::failed(SaveResult::Kind::OutOfMemory, 0, path);
    }
    if (!saved.ok()) {
        const MemoryReserve::Spent room;
        UserPrompts::Message message;
        message.text = DocumentMessages::cannotSave(path, DocumentMessages::reason(saved));
        message.icon = UserPrompts::Icon::Warning;
        m_prompts.showMessage(this, message);
        return false;
    }
    CurrentFile = path;
    Saved = true;
    if (m_recovery) {
        m_recovery->discard();
        // The file holds the text and the line break a save adds.
        textIsFile(path);
    }
    // In a form that names the same file again, whatever bytes its name holds.
    m_settings.write(SettingsKeys::Section, SettingsKeys::LastFile, FileNames::toStored(path));
    // Saved, but not all is well: told after the state is that of a save.
    if (const QString warning = DocumentMessages::warning(saved); !warning.isEmpty()) {
        UserPrompts::Message message;
        message.text = DocumentMessages::savedWithWarning(path, warning);
        message.icon = UserPrompts::Icon::Warning;
        m_prompts.showMessage(this, message);
    }
    return true;
}

void frmMain::setSaveFaults(DocumentWriter::CallFaults faults)
{
    m_saveFaults = std::move(faults);
}

void frmMain::mnuFileSave_Click()
{
    if (CurrentFile != SettingsKeys::Untitled) {
        saveTo(CurrentFile);
        return;
    }
    prepareFileDialog(QStringLiteral("Save As..."), true);
    if (!dlgCommonDialog.ShowSave() || dlgCommonDialog.FileName.isEmpty())
        return;
    saveTo(dlgCommonDialog.FileName);
}

void frmMain::mnuFileSaveAs_Click()
{
    prepareFileDialog(QStringLiteral("Save As..."), false);
    dlgCommonDialog.ShowSave();
    if (dlgCommonDialog.FileName.isEmpty())
        return;
    saveTo(dlgCommonDialog.FileName);
}

void frmMain::mnuFileNew_Click()
{
    Text1->setText(QByteArray());
    CurrentFile = SettingsKeys::Untitled;
    // The text that New replaced is no longer kept; the new one starts empty.
    if (m_recovery) {
        m_recovery->discard();
        m_recovery->documentReplaced(RecoveryKeeper::Base::empty());
    }
}

void frmMain::newwindow_mnu_Click()
{
    // File > New > Window has no action.
}

// --- the last-file entry --------------------------------------------------------------

void frmMain::DoLastFile()
{
    const LastFileEntry::Look look =
        LastFileEntry::look(LastFileEntry::readForMenu(m_settings), &frmMain::GetFile);
    LastFile->setText(look.caption);
    LastFile->setEnabled(look.enabled);
}

void frmMain::LastFile_Click()
{
    if (isLoading())
        return;
    const QString path = LastFileEntry::pathToOpen(LastFileEntry::readForClick(m_settings));
    if (path.isEmpty()) {
        // Nothing saved yet: "Untitled" is the value's default, not a file to open.
        UserPrompts::Message message;
        message.text = LastFileEntry::nothingSavedMessage();
        message.icon = UserPrompts::Icon::Information;
        m_prompts.showMessage(this, message);
        return;
    }
    // A file that has gone or cannot be read: OpenFile names it and the reason, and
    // the document stays as it was.
    if (OpenFile(path))
        GetCurrentPos();
}
