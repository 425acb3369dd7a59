/*
 * Builds the sentences the user reads about recovered or unkept text, with no state of its own.
 * Every public method passes a fixed English text through the local tr() and, where the text has
 * places, fills them with QString::arg(). Folders and lists of paths are turned to the system's
 * separators on the way in, so callers hand over Qt paths as they are. The short reasons are whole
 * sentences, since cannotKeep() puts one on a line of its own.
 */
#include "documents/recovery/RecoveryMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

namespace {

// Stands in for QObject::tr(), as the class is no QObject. The context given here must match the
// one in the translation files; with no translation for it, the English text itself comes back.
QString tr(const char *text)
{
    return QCoreApplication::translate("RecoveryMessages", text);
}

// Paths as the system writes them, one to a line.
QString pathLines(const QStringList &paths)
{
    // No paths give an empty text; there is no line break after the last one.
    QStringList shown;
    for (const QString &path : paths)
        shown.append(QDir::toNativeSeparators(path));
    return shown.join(QLatin1Char('\n'));
}

} // namespace

QString RecoveryMessages::when(const QDateTime &writtenAt)
{
    // Snapshots are stamped in UTC by the writer, so the time is turned to local before it is
    // shown, in the format of the system's locale.
    return QLocale::system().toString(writtenAt.toLocalTime(), QLocale::ShortFormat);
}

QString RecoveryMessages::restored(const QString &fileName, const QDateTime &writtenAt)
{
    // Both values go into one arg() call, which fills the places in a single pass: a file named
    // "a%2.txt" keeps its "%2" instead of having the time put into it.
    return tr("Mirotype did not end normally last time. Its unsaved text of %1, as it stood "
              "on %2, has been restored.\nSave it to keep it.")
        .arg(fileName, when(writtenAt));
}

QString RecoveryMessages::waiting(const QString &fileName, const QDateTime &writtenAt)
{
    return tr("A run of Mirotype that did not end normally left unsaved text of %1, as it "
              "stood on %2. It is kept: start Mirotype without a file to restore it.")
        .arg(fileName, when(writtenAt));
}

QString RecoveryMessages::othersWaiting(int count, const QString &folder)
{
    // Chained calls are sound in this order only: the count goes first and is digits alone, so the
    // folder, which may hold a percent sign, is never searched again.
    return tr("%1 more unsaved texts wait in %2; each start without a file restores the "
              "next one.")
        .arg(count)
        .arg(QDir::toNativeSeparators(folder));
}

QString RecoveryMessages::unreadable(const QStringList &paths)
{
    return tr("Unsaved text that a run of Mirotype left behind could not be read. It is "
              "kept at:\n%1")
        .arg(pathLines(paths));
}

QString RecoveryMessages::partlyRestored(const QStringList &keptAt)
{
    return tr("Part of the record of the later changes could not be read; the text is "
              "restored as it stood before that part. What could not be read is kept at:\n%1")
        .arg(pathLines(keptAt));
}

QString RecoveryMessages::cannotKeep(const QString &folder, const QString &reason)
{
    // One pass here too: the reason may quote a path or a message of the system with a percent
    // sign in it.
    return tr("Unsaved text cannot be kept for recovery in %1:\n%2\n"
              "Editing goes on; save your work to keep it.")
        .arg(QDir::toNativeSeparators(folder), reason);
}

QString RecoveryMessages::notAFolder(const QString &folder)
{
    return tr("%1 is not a folder.").arg(QDir::toNativeSeparators(folder));
}

QString RecoveryMessages::folderCannotBeMade(const QString &folder)
{
    return tr("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder));
}

QString RecoveryMessages::notOurFolder(const QString &folder)
{
    return tr("The folder %1 belongs to another user.").arg(QDir::toNativeSeparators(folder));
}

QString RecoveryMessages::folderCannotBeMadePrivate(const QString &folder)
{
    return tr("Others may open the folder %1, and it cannot be made private.")
        .arg(QDir::toNativeSeparators(folder));
}

QString RecoveryMessages::journalCannotBeWritten(const QString &systemReason)
{
    return tr("The record of changes cannot be written: %1").arg(systemReason);
}

QString RecoveryMessages::keptSlowly()
{
    return tr("Unsaved text is kept more slowly");
}

QString RecoveryMessages::notKept()
{
    return tr("Unsaved text is not being kept: save your work to keep it");
}

QString RecoveryMessages::keptByAnotherInstance()
{
    return tr("Another running Mirotype keeps it.");
}

QString RecoveryMessages::lockCannotBeMade(const QString &lockPath)
{
    return tr("Its lock file %1 cannot be made.").arg(QDir::toNativeSeparators(lockPath));
}

QString RecoveryMessages::writeStopped()
{
    return tr("The write was stopped.");
}

QString RecoveryMessages::lengthChanged()
{
    return tr("The text changed its length while it was written.");
}

QString RecoveryMessages::notASnapshot()
{
    return tr("It is not a whole recovery snapshot of Mirotype.");
}

QString RecoveryMessages::noMemoryToRead()
{
    return tr("There is not enough memory to read it.");
}
