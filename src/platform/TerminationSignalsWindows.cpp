// Windows ends a window program's session with window messages (the session manager's
// commitDataRequest), not with signals: nothing to install.
#include "platform/TerminationSignals.h"

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::readPipe()
{}
