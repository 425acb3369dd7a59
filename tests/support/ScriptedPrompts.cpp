/*
 * Each question goes into one log before its answer is looked up, so unforeseen questions are
 * logged too. Answers wait in queues, one for messages, one for colours and one that open and save
 * dialogs share. An empty queue raises m_unexpected and gives the cancelling answer, except for a
 * message whose only button is Ok.
 */
#include "support/ScriptedPrompts.h"

int ScriptedPrompts::count(Kind kind) const
{
    int n = 0;
    for (const Asked &a : m_asked)
        n += a.kind == kind ? 1 : 0;
    return n;
}

const ScriptedPrompts::Asked *ScriptedPrompts::last(Kind kind) const
{
    // Searches from the newest entry back. The pointer leads into m_asked, so use it before the
    // next question or clear().
    for (auto it = m_asked.crbegin(); it != m_asked.crend(); ++it) {
        if (it->kind == kind)
            return &*it;
    }
    return nullptr;
}

void ScriptedPrompts::clear()
{
    m_asked.clear();
    m_messageAnswers.clear();
    m_fileAnswers.clear();
    m_colorAnswers.clear();
    m_unexpected = 0;
}

UserPrompts::Answer ScriptedPrompts::showMessage(QWidget *, const Message &message)
{
    m_asked.append({Kind::Message,
                    message.title,
                    message.text,
                    message.buttons,
                    message.icon,
                    message.defaultAnswer,
                    {}});
    // Runs before the queue is read, so an answer the hook enqueues can still serve this message.
    if (beforeMessage)
        beforeMessage();
    if (!m_messageAnswers.isEmpty())
        return m_messageAnswers.dequeue();
    // A plain notice needs no script: it can only be acknowledged.
    if (message.buttons == Buttons::Ok)
        return Answer::Ok;
    ++m_unexpected;
    return Answer::Cancel;
}

QString ScriptedPrompts::nextFileName()
{
    QString answer;
    if (!m_fileAnswers.isEmpty())
        answer = m_fileAnswers.dequeue();
    else
        ++m_unexpected;
    // Runs even when no name was scripted and the answer is empty.
    if (afterFileDialog)
        afterFileDialog();
    return answer;
}

QString ScriptedPrompts::askOpenFileName(QWidget *, const QString &title, const QString &filter)
{
    m_asked.append({Kind::OpenFile, title, filter, Buttons::Ok, Icon::None, Answer::Ok, {}});
    return nextFileName();
}

QString ScriptedPrompts::askSaveFileName(QWidget *, const QString &title, const QString &filter)
{
    m_asked.append({Kind::SaveFile, title, filter, Buttons::Ok, Icon::None, Answer::Ok, {}});
    return nextFileName();
}

std::optional<QColor> ScriptedPrompts::askColor(QWidget *, const QColor &initial)
{
    m_asked.append(
        {Kind::Color, QString(), QString(), Buttons::Ok, Icon::None, Answer::Ok, initial});
    if (!m_colorAnswers.isEmpty())
        return m_colorAnswers.dequeue();
    // A scripted std::nullopt is a foreseen cancel and is not counted here.
    ++m_unexpected;
    return std::nullopt;
}
