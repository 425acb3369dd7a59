// The editor's main window: the document state, start-up and title, the editing area,
// the line indicator, the menus and toolbar, and shutdown. Every command is the Click
// handler of its menu item; the toolbar calls the same handlers by button key.
// Its definitions are split by job: frmMain.cpp, then frmMainMenus, frmMainFiles,
// frmMainCommands, frmMainShutdown and frmMainRecovery.
#pragma once

#include "documents/CommonDialog.h"
#include "documents/recovery/RecoveryKeeper.h"
#include "documents/saving/DocumentWriter.h"
#include "documents/SettingsKeys.h"
#include "main_window/StatusBar.h"
#include "platform/UserPrompts.h"

#include <QIcon>
#include <QMainWindow>
#include <QMap>
#include <QString>

class ChunkedReader;
class QAction;
struct ReadResult;
struct TextChange;
class QLabel;
class QMenu;
class QSessionManager;
class QTimer;
class QToolBar;
class SettingsStore;
class TextBox;
class TextSnapshot;

class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    frmMain(UserPrompts &prompts, SettingsStore &settings, QWidget *parent = nullptr);
    ~frmMain() override;

    // The start-up sequence, given the command-line argument text (everything after the
    // program's name): places the window, opens a named file or applies "-N". A file
    // that cannot be opened is told at once, over the place where the window will show;
    // the notices of restored text and of a save cut short wait until the window shows.
    void Initialize(const QString &argumentText);

    // --- document state ------------------------------------------------------------
    QString CurrentFile = SettingsKeys::Untitled; // full path, or "Untitled"
    bool Saved = true;                            // the text matches its file
    QString FindString;                           // the last search text
    qint64 LineCount = 0;                         // CR LF pairs before the caret

    // The file-name part of a path: after the last backslash (or slash, outside
    // Windows), at most 255 characters; "Untitled" stays "Untitled". Paths enter the
    // document state in native form, so on Windows a slash is no separator here.
    static QString GetFile(const QString &file);

    // Loads a whole file as the current document, Saved true, CurrentFile the path in
    // native form. On failure tells the user and leaves the document as it was;
    // returns whether it loaded.
    bool OpenFile(const QString &file);
    // The piece-by-piece loader that File > Open falls back to: keeps the file's bytes
    // exactly, lets events run between pieces, shows progress for a long read and holds
    // back editing and commands meanwhile. Loaded: CurrentFile the path (native form),
    // Saved false. On failure tells the user; cancelled silently; either way the
    // document stays as it was. Returns whether it loaded.
    bool TryNormalOpen(const QString &path);

    void GetCurrentPos();    // refreshes the status bar's "Line N" panel
    qint64 GetCurrentLine(); // CR LF pairs before the caret
    void ResizeTextBox();    // lays the text box out between the visible bars
    void DoLastFile();       // refreshes the File menu's last-file entry

    UserPrompts &prompts() const { return m_prompts; }
    SettingsStore &settings() const { return m_settings; }

    // --- controls ------------------------------------------------------------------
    TextBox *Text1 = nullptr;
    QToolBar *tbToolBar = nullptr;
    StatusBar *sbStatusBar = nullptr;
    QLabel *sbPanel1 = nullptr; // empty, stretches
    QLabel *sbPanel2 = nullptr; // today's date
    QLabel *sbPanel3 = nullptr; // "Line N"
    QTimer *Timer1 = nullptr;
    CommonDialog dlgCommonDialog;
    QMap<QString, QIcon> imlToolbarIcons; // the toolbar's pictures by key

    // --- menu items ----------------------------------------------------------------
    QMenu *mnuFile = nullptr;
    QMenu *new_mnu = nullptr;
    QAction *newwindow_mnu = nullptr;
    QAction *mnuFileNew = nullptr;
    QAction *mnuFileOpen = nullptr;
    QAction *mnuFileSave = nullptr;
    QAction *mnuFileSaveAs = nullptr;
    QAction *mnuFileBar1 = nullptr;
    QAction *mnuFilePrintPreview = nullptr;
    QAction *mnuFilePrint = nullptr;
    QAction *mnuFileBar2 = nullptr;
    QAction *LastFile = nullptr;
    QAction *mnuFileBar3 = nullptr;
    QAction *mnuFileExit = nullptr;
    QMenu *mnuEdit = nullptr;
    QAction *undo_mnu = nullptr;
    QAction *line2 = nullptr;
    QAction *mnuEditCut = nullptr;
    QAction *mnuEditCopy = nullptr;
    QAction *mnuEditPaste = nullptr;
    QAction *delete_mnu = nullptr;
    QAction *line1 = nullptr;
    QAction *find_mnu = nullptr;
    QAction *find_next = nullptr;
    QAction *replace_mnu = nullptr;
    QAction *mnuEditBar1 = nullptr;
    QAction *selectall_mnu = nullptr;
    QAction *mnuEditdatetime_mnu = nullptr;
    QMenu *mnuView = nullptr;
    QAction *mnuViewToolbar = nullptr;
    QAction *mnuViewStatusBar = nullptr;
    QAction *mnuViewBar0 = nullptr;
    QAction *styles_mnu = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuHelpContents = nullptr;
    QAction *mnuHelpSearchForHelpOn = nullptr;
    QAction *mnuHelpBar0 = nullptr;
    QAction *mnuHelpAbout = nullptr;

public Q_SLOTS:
    // File
    void newwindow_mnu_Click();
    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void LastFile_Click();
    void mnuFileExit_Click();
    // Edit
    void undo_mnu_Click();
    void mnuEditCut_Click();
    void mnuEditCopy_Click();
    void mnuEditPaste_Click();
    void delete_mnu_Click();
    void find_mnu_Click();
    void find_next_Click();
    void replace_mnu_Click();
    void selectall_mnu_Click();
    void mnuEditdatetime_mnu_Click();
    // View
    void mnuViewToolbar_Click();
    void mnuViewStatusBar_Click();
    void styles_mnu_Click();
    // Help
    void mnuHelpAbout_Click();

    // Toolbar dispatch by the clicked button's key.
    void tbToolBar_ButtonClick(const QString &key);

Q_SIGNALS:
    // While TryNormalOpen reads: bytes read so far and the file's size.
    void loadProgress(qint64 bytesRead, qint64 expectedSize);

public:
    // True while TryNormalOpen is reading (editing and commands are held back).
    bool isLoading() const { return m_activeLoad != nullptr; }

    // The user's session is ending (logging off, shutting down): the shutdown steps run
    // as for closing the window, the exit prompt only when the session lets us ask.
    // Returns false when the user chose to stay (the session end is then cancelled).
    bool sessionEnding(bool mayAsk);

    // Keeps unsaved text in folder, for a restore after a run that did not end
    // normally (the program uses RecoveryStore::defaultFolder()). Called before
    // Initialize, which restores such text at a start without a file. Tests pass
    // faults to make the keeping's threads fail.
    void keepRecoveryIn(const QString &folder);
    void keepRecoveryIn(const QString &folder, const RecoveryKeeper::Faults &faults);
    RecoveryKeeper *recovery() const { return m_recovery; } // nullptr: none kept

    // The program is asked to end without a window event (a termination signal): ends
    // as a session end that may not ask does, the unsaved text kept for the next start.
    // The caller then leaves the event loop.
    void endWithoutAsking();

    // Makes the system calls of every later save fail as faults says (tests: each call
    // of each way of saving, and what the window does then). The program never sets it.
    void setSaveFaults(DocumentWriter::CallFaults faults);

    // No menu of its own for the bars: only the View items show and hide them.
    QMenu *createPopupMenu() override { return nullptr; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A file dropped on the window is opened like File > Open; text only on Text1.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Construction, start-up, title and the text box's events (frmMain.cpp).
    void createStatusBar();
    void refreshDate(); // the status bar's date panel
    void Form_Load();
    double storedTwips(const QString &key) const;
    void Timer1_Timer();
    void Text1_Change();
    void Text1_KeyPress(int keyAscii);
    void Text1_KeyUp(int key, Qt::KeyboardModifiers modifiers);
    // The notices that start-up has for the user, each over the shown window in turn.
    void showStartupNotices();

    // The menu bar and the toolbar (frmMainMenus.cpp).
    void createMenus(); // the menu bar, from its table of rows
    void createToolbar();
    void fitToolbar(); // the toolbar at its design height, without the style's margins
    // F10: the menu bar takes the keyboard with the first menu's title selected, as
    // Alt alone does; pressed again, or Escape, it gives the keyboard back.
    void enterMenuBar();

    // Loading, saving and dropped files (frmMainFiles.cpp).
    // The file dialog's title, whether Cancel counts as an error, and the text-file filter.
    void prepareFileDialog(const QString &title, bool cancelError);
    void showOpenFailure(const QString &path, const QString &reason);
    // File > Open once the path is chosen: loads it, CurrentFile path, Saved false.
    void openChosenFile(const QString &path);
    void openDroppedFile(const QString &path);
    // Puts a loaded text into Text1 whole; when memory runs out Text1 keeps the text it
    // held (and Saved stays as it was), and the result is false.
    bool putLoadedText(const TextSnapshot &text);
    bool putLoadedText(const QByteArray &text);
    // Puts a read file's text into Text1; on a failed read, or a text too large for the
    // box, tells the user and leaves the document as it was. A file that kept changing
    // while it was read is loaded with a notice.
    bool takeLoadedText(const QString &path, const ReadResult &read);
    // Writes the text to path; on success path becomes CurrentFile, Saved true and
    // "LastFile" path (and a save with a warning tells it then). On failure tells the
    // user and changes nothing.
    bool saveTo(const QString &path);

    // Shutdown (frmMainShutdown.cpp).
    // Returns true when the window may close.
    bool Form_Unload();
#if QT_CONFIG(sessionmanager)
    void commitData(QSessionManager &manager);
#endif
    void storePosition();

    // Recovery snapshots (frmMainRecovery.cpp): the reply to a due snapshot, the start-up
    // restore (or, at a start with a file, the note that unsaved text waits) and a
    // failure to keep one.
    void writeRecoverySnapshot();
    // Restores a snapshot, or notes one that waits; the notice joins the start-up notices.
    void restoreUnsavedText(bool fileNamed);
    // Puts what found names back into Text1: its base, through the loader, then its
    // journals. Adds what to tell to parts; false when it could not be put in place.
    bool putBackUnsavedText(const RecoveryKeeper::Found &found, QStringList &parts);
    void tellRecoveryFailure(const QString &message);
    // Every edit of the text, for the journal of unsaved text.
    void recordEdit(const TextChange &change);
    // The status bar says when unsaved text is kept more slowly, or not at all.
    void showKeeping(RecoveryKeeper::Keeping keeping);
    // What the document holds now that it was loaded from, or saved to, path.
    void textIsFile(const QString &path);

    UserPrompts &m_prompts;
    SettingsStore &m_settings;
    QTimer *m_dateTimer = nullptr;
    ChunkedReader *m_activeLoad = nullptr; // the fallback read in progress
    bool m_closeAfterLoad = false;         // the window was closed during that read
    // The shutdown steps ran for a session end that may go on; cleared by the next key
    // or change of the text, so that a later close asks again.
    bool m_unloadAnswered = false;
    bool m_unloading = false; // the exit prompt is open
    // The program ends without asking (a signal, or a session end that came while the
    // exit prompt was open): an answer that comes after it counts for nothing.
    bool m_endingWithoutAsking = false;
    RecoveryKeeper *m_recovery = nullptr;
    DocumentWriter::CallFaults m_saveFaults;
    QList<UserPrompts::Message> m_startupNotices; // until the window shows
};
