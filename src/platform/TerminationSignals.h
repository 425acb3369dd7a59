// The requests to end that come as signals rather than as window events: SIGTERM (a
// logout that ends what it can, kill), SIGHUP (the terminal closed) and SIGINT (Ctrl+C
// in it). The handler does nothing but write a byte to a pipe; the event loop reads it
// and says so with received(), where anything may be done. Windows has no such
// signals: there the session's end comes as window messages, and this does nothing.
#pragma once

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers for as long as this lives. One at a time.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    // In the event loop, once per signal: signalNumber is the signal's number.
    void received(int signalNumber);

private:
    void readPipe();

    bool m_installed = false;
    QSocketNotifier *m_notifier = nullptr;
};
