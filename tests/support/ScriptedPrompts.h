// A UserPrompts that answers from a script and records what was asked, so tests never
// wait on a modal dialog. An unscripted question is recorded and answered with Cancel
// (or the empty text / no colour); tests check unexpected() to catch it.
#pragma once

#include "platform/UserPrompts.h"

#include <QList>
#include <QQueue>
#include <QString>

#include <functional>

class ScriptedPrompts : public UserPrompts
{
public:
    enum class Kind
    {
        Message,
        OpenFile,
        SaveFile,
        Color
    };

    struct Asked
    {
        Kind kind;
        QString title;
        QString text; // message text, or the filter for a file dialog
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        Answer defaultAnswer = Answer::Ok;
        QColor initialColor;
    };

    // Answers, consumed in order per kind.
    void answerMessage(Answer answer) { m_messageAnswers.enqueue(answer); }
    void answerFileName(const QString &path) { m_fileAnswers.enqueue(path); }
    void answerColor(std::optional<QColor> color) { m_colorAnswers.enqueue(color); }

    const QList<Asked> &asked() const { return m_asked; }
    int count(Kind kind) const;
    const Asked *last(Kind kind) const; // nullptr when never asked
    int unexpected() const { return m_unexpected; }
    void clear(); // forgets what was asked and the answers left; keeps the hooks

    // Runs after a file dialog has been answered, before the caller sees the answer:
    // a test can change the chosen file between the dialog and the read or write.
    std::function<void()> afterFileDialog;
    // Runs while a message is shown, before it is answered: what else happens while a
    // real message box would wait for the user.
    std::function<void()> beforeMessage;

    Answer showMessage(QWidget *parent, const Message &message) override;
    QString askOpenFileName(QWidget *parent, const QString &title, const QString &filter) override;
    QString askSaveFileName(QWidget *parent, const QString &title, const QString &filter) override;
    std::optional<QColor> askColor(QWidget *parent, const QColor &initial) override;

private:
    QString nextFileName();

    QList<Asked> m_asked;
    QQueue<Answer> m_messageAnswers;
    QQueue<QString> m_fileAnswers;
    QQueue<std::optional<QColor>> m_colorAnswers;
    int m_unexpected = 0;
};
