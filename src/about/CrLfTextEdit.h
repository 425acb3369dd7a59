// A plain-text edit whose copies, cuts and drags carry CR LF line breaks, as every
// other copy in the program does; its own text keeps Qt's line breaks.
#pragma once

#include <QPlainTextEdit>

class CrLfTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CrLfTextEdit(QWidget *parent = nullptr);

    // The selected text with each line break as CR LF.
    QString selectedTextCrLf() const;

protected:
    QMimeData *createMimeDataFromSelection() const override;
};
