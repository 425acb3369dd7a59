// Acting on a real modal dialog from a test: the code under test blocks in the dialog's
// exec(), so the test's step runs from the event loop once the dialog is up.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace ModalDialogs {

// Runs act on the active modal dialog of type T once it is up (checked every 10 ms).
template <typename T> void whenModal(std::function<void(T *)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act]() {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start();
}

} // namespace ModalDialogs
