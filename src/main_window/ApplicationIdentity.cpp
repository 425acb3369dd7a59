/*
 * Holds the two fixed identity strings and passes them to QGuiApplication, whose static setters
 * need no reference to the application object.
 */
#include "main_window/ApplicationIdentity.h"

#include <QGuiApplication>

namespace ApplicationIdentity {

QString applicationName()
{
    return QStringLiteral("Mirotype");
}

QString desktopEntryId()
{
    return QStringLiteral("io.github.mirotype.Mirotype");
}

void apply()
{
    QGuiApplication::setApplicationName(applicationName());
    QGuiApplication::setDesktopFileName(desktopEntryId());
}

} // namespace ApplicationIdentity
