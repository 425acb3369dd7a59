// The Find and Replace dialog: finds the first occurrence of a search text in the
// editor's text box, selects it and remembers the text; replaces the editor's current
// selection. Built afresh for every opening and shown modally over the editor's window.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TextBox;
class UserPrompts;

class frmFind : public QDialog
{
    Q_OBJECT

public:
    // editor and findString are the editor window's; both must outlive the dialog.
    // findString fills the search box now and is written by each successful Find.
    // Replace is enabled now, once, when the editor has a selection and findString is
    // not blank. owner is the window the dialog is centred on and modal over.
    frmFind(TextBox &editor, QString &findString, UserPrompts &prompts, QWidget *owner);
    ~frmFind() override;

    // --- controls (named as on the form) -------------------------------------------
    QLabel *Label1 = nullptr;
    QLineEdit *Text1 = nullptr;      // the search text
    QPushButton *Command1 = nullptr; // "&Find", the default button
    QCheckBox *Check1 = nullptr;     // checked: case is ignored
    QPushButton *Command2 = nullptr; // "&Close"
    QGroupBox *Frame1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Text2 = nullptr;      // the replacement text
    QPushButton *Command3 = nullptr; // "&Replace"

public Q_SLOTS:
    // Selects the first occurrence of the search text as typed in the whole text and
    // remembers it; when there is none, says "No Matches Found!" and changes nothing.
    void Command1_Click();
    // Close: nothing else changes.
    void Command2_Click();
    // Replaces the editor's selection, whatever it holds, with the replacement text,
    // then closes.
    void Command3_Click();

protected:
    // Escape has no action: the dialog has no cancel button.
    void keyPressEvent(QKeyEvent *event) override;
    // Takes the keyboard, so typing goes to the search box at once.
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
    void createControls();
    // Keeps the Replace frame's row inside the frame, below its caption.
    void fitReplaceRow();
    // Grows the controls whose text would not show whole, by what the text needs.
    void fitText();

    TextBox &m_editor;
    QString &m_findString;
    UserPrompts &m_prompts;
};
