// The About box: a short text about the program, OK, and a button that starts the
// platform's System Information tool. Shown modally over its owner; the text typed
// into it is not kept, each opening starts afresh.
#pragma once

#include <QDialog>

class CrLfTextEdit;
class QFrame;
class QPushButton;
class SystemInformation;
class UserPrompts;

class frmAbout : public QDialog
{
    Q_OBJECT

public:
    // prompts tells the user when the tool is unavailable; systemInformation finds and
    // starts it. Both must outlive the box.
    frmAbout(UserPrompts &prompts, const SystemInformation &systemInformation,
             QWidget *owner = nullptr);

    // The five lines of the About text joined by CR LF, the fourth empty, no line
    // break after the last.
    static QString aboutText();

    CrLfTextEdit *Text1 = nullptr; // copies carry CR LF
    QFrame *Line1_1 = nullptr;     // the separator's grey upper line
    QFrame *Line1_0 = nullptr;     // the separator's white lower line
    QPushButton *cmdSysInfo = nullptr;
    QPushButton *cmdOK = nullptr;

public Q_SLOTS:
    // Starts System Information, or says that it is unavailable. The box stays open.
    void StartSysInfo();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    // The design geometry at any DPI: the text box scrolls what it cannot show.
    void placeControls();

    UserPrompts &m_prompts;
    const SystemInformation &m_systemInformation;
};
