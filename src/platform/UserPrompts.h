// The one seam through which the program asks or tells the user anything: message
// boxes, file names and colours. The real dialogs live in QtUserPrompts; tests answer
// through a scripted implementation, so no test ever waits on a modal dialog.
#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

class UserPrompts
{
public:
    enum class Icon
    {
        None,
        Information,
        Warning,
        Critical,
        Question
    };
    enum class Buttons
    {
        Ok,
        YesNoCancel
    };
    enum class Answer
    {
        Ok,
        Yes,
        No,
        Cancel
    };

    struct Message
    {
        QString text;
        QString title; // empty: the application title, "Mirotype"
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        Answer defaultAnswer = Answer::Ok;
    };

    virtual ~UserPrompts() = default;

    // Shows a modal message box over parent. Closing it with its close box or Escape
    // answers Cancel where there is a Cancel button, otherwise Ok.
    virtual Answer showMessage(QWidget *parent, const Message &message) = 0;

    // filter is in the "Description|pattern|Description|pattern" form of the common
    // dialog. Both return the chosen full path, or the empty text when cancelled. Neither
    // asks before an existing file is chosen, nor adds an extension.
    virtual QString askOpenFileName(QWidget *parent, const QString &title,
                                    const QString &filter) = 0;
    virtual QString askSaveFileName(QWidget *parent, const QString &title,
                                    const QString &filter) = 0;

    // The chosen colour, or nothing when cancelled.
    virtual std::optional<QColor> askColor(QWidget *parent, const QColor &initial) = 0;
};
