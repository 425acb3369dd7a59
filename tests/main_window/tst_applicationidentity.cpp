/*
 * Checks that the identity the program gives Qt at run time and the desktop entry in the packaging
 * folder agree, since a desktop matches windows to their entry by these names.
 */
#include "main_window/ApplicationIdentity.h"

#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QtTest>

class tst_ApplicationIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesTheDesktopEntry();
    void desktopEntryNamesTheWindowClass();
};

void tst_ApplicationIdentity::namesTheDesktopEntry()
{
    // Cleared first, so that the name compared below can only come from apply().
    QGuiApplication::setDesktopFileName(QString());
    ApplicationIdentity::apply();
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("io.github.mirotype.Mirotype"));
    QCOMPARE(QGuiApplication::applicationName(), QStringLiteral("Mirotype"));
}

void tst_ApplicationIdentity::desktopEntryNamesTheWindowClass()
{
    // The entry the package installs carries the id the program gives, and its
    // StartupWMClass is the class Qt gives the windows: the application's name.
    const QString path = QStringLiteral(MIROTYPE_PACKAGING_DIR "/") +
                         ApplicationIdentity::desktopEntryId() + QLatin1String(".desktop");
    // QSettings reports no error for a missing file and just reads empty values, so without this
    // check a wrong path would look like a wrong key.
    QVERIFY2(QFile::exists(path), qPrintable(path));
    // A desktop entry's groups and key=value lines are near enough to INI for these plain values.
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(entry.value(QStringLiteral("StartupWMClass")).toString(),
             ApplicationIdentity::applicationName());
    QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
}

QTEST_MAIN(tst_ApplicationIdentity)
#include "tst_applicationidentity.moc"
