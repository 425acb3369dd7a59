// The Editor Style Options dialog: edits copies of the text box's font name, size,
// text colour, background colour and boldness, and applies all five on OK. Nothing
// reaches the text box before OK, and nothing of the choice is stored.
#pragma once

#include <QDialog>

#include <optional>

class ColorSwatch;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLocale;
class QPushButton;
class TextBox;
class UserPrompts;

class frmStyles : public QDialog
{
    Q_OBJECT

public:
    // Fills the controls from editor's current appearance. editor and prompts must
    // outlive the dialog; owner is the window it is shown over.
    frmStyles(TextBox &editor, UserPrompts &prompts, QWidget *owner = nullptr);

    // A size in points as the dialog shows it: at most four decimals, no trailing
    // zeros, in locale's number format (9.75, 12).
    static QString formatSize(double points, const QLocale &locale);
    // The number of points in text (locale's format), or nothing when text is empty,
    // not a number, not above zero or larger than kMaxFontSize.
    static std::optional<double> parseSize(const QString &text, const QLocale &locale);
    static constexpr double kMaxFontSize = 1000.0; // points

    // The fifteen sizes offered, in the order shown.
    static QStringList sizeList();

    QGroupBox *Frame1 = nullptr;
    QLabel *Label1 = nullptr;        // "Font"
    QComboBox *Combo1 = nullptr;     // font name
    QLabel *Label2 = nullptr;        // "Size"
    QComboBox *Combo2 = nullptr;     // font size
    QLabel *Label3 = nullptr;        // "ForeColor"
    ColorSwatch *Picture1 = nullptr; // text colour
    QPushButton *Command1 = nullptr; // picks the text colour
    QCheckBox *Check1 = nullptr;     // "Bold"
    QLabel *Label4 = nullptr;        // "BackColor"
    ColorSwatch *Picture2 = nullptr; // background colour
    QPushButton *Command2 = nullptr; // picks the background colour
    QPushButton *Command4 = nullptr; // "&OK"
    QPushButton *Command3 = nullptr; // "&Cancel"

public Q_SLOTS:
    void Command1_Click(); // text colour
    void Command2_Click(); // background colour
    void Command4_Click(); // OK: checks the values, applies all five, closes
    void Command3_Click(); // Cancel: closes, the text box untouched

protected:
    // Esc does not close this dialog; only Cancel and the close box do.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createControls();
    void placeControls();
    // Lines each row up on its combo box height; captions centred, clear of swatches.
    void alignRows();
    void Form_Load();
    void pickColor(ColorSwatch *swatch);
    // Tells the user why the values cannot be applied and puts the focus on box.
    void refuse(const QString &text, QComboBox *box);

    TextBox &m_editor;
    UserPrompts &m_prompts;
};
