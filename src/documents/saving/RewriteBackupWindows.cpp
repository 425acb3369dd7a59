// The Windows way of keeping a rewrite's backup: by handles, flushed to the disk, recorded
// before it is made, and copied under a part name (marked for deletion besides) until it
// is whole, so that a crash part way through the copy leaves no half copy taken for a
// backup.
#include "documents/saving/RewriteBackup.h"

#include "documents/saving/WindowsFileCalls.h"
#include "documents/saving/WindowsPath.h"
#include "platform/core/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <windows.h>

using Step = DocumentWriter::Step;

namespace {

using WindowsFileCalls::lastError;
using WindowsFileCalls::seek;
using WindowsFileCalls::writeAll;

// Copies all of from, from its start, to to's current position.
int copyAll(HANDLE from, HANDLE to)
{
    if (!seek(from, 0))
        return lastError();
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        DWORD got = 0;
        if (!WindowsFileCalls::readFile(from, buffer.data(), DWORD(buffer.size()), &got))
            return lastError();
        if (got == 0)
            return 0;
        if (const int error = writeAll(to, buffer.constData(), got); error != 0)
            return error;
    }
}

QString newId()
{
    return QString::number(QRandomGenerator::system()->generate64(), 16)
        .rightJustified(16, QLatin1Char('0'));
}

} // namespace

RewriteBackup::Lock RewriteBackup::lockOf(QFile &record)
{
    // A save at work holds its record open without sharing its writing; a crash or a
    // kill closes it. A save never opens a record again once it has let go of it.
    const HANDLE probe =
        CreateFileW(WindowsPath::forWin32(record.fileName()).c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? Lock::Held : Lock::Unknown;
    CloseHandle(probe);
    return Lock::Free;
}

RewriteBackup::Fate RewriteBackup::settle(const Record &record, bool idle)
{
    const QString backup = FileNames::fromBytes(record.backup);
    // A copy cut short never became the backup: the rewrite had not begun.
    if (idle)
        QFile::remove(backup + QString::fromLatin1(kPartSuffix));
    const QFileInfo info(backup);
    if (info.isFile())
        return Fate::Kept;
    return info.absoluteDir().exists() ? Fate::Gone : Fate::Away;
}

void RewriteBackup::removeBackup(const Record &record)
{
    QFile::remove(FileNames::fromBytes(record.backup));
}

RewriteBackup::RewriteBackup(DocumentWriter::StepObserver observer)
    : m_observer(std::move(observer))
{}

void RewriteBackup::step(DocumentWriter::Step step) const
{
    if (m_observer)
        m_observer(step);
}

QString RewriteBackup::path() const
{
    return m_path;
}

int RewriteBackup::keepIn(const QString &backupPath, void *file, const Record &fileRecord)
{
    Record named = fileRecord;
    named.backup = FileNames::toBytes(backupPath);
    if (const int error = writeRecord(named); error != 0)
        return error;
    step(Step::BackupRecorded);

    const QString partial = backupPath + QString::fromLatin1(kPartSuffix);
    UniqueHandle backup(WindowsFileCalls::createFile(partial, GENERIC_READ | GENERIC_WRITE | DELETE,
                                                     FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                     CREATE_NEW));
    if (!backup.valid()) {
        const int error = lastError();
        removeRecord();
        return error;
    }
    WindowsFileCalls::setDeleteOnClose(backup.get(), true);
    int error = copyAll(file, backup.get());
    if (error == 0 && !WindowsFileCalls::flushFileBuffers(backup.get()))
        error = lastError();
    if (error == 0)
        step(Step::BackupCopied);
    if (error == 0) {
        WindowsFileCalls::setDeleteOnClose(backup.get(), false);
        // Written through: the backup's name lasts as its bytes do.
        if (!WindowsFileCalls::moveFileEx(partial, backupPath, MOVEFILE_WRITE_THROUGH))
            error = lastError();
    }
    if (error != 0) {
        backup.reset(); // deletes the part copy where the mark holds
        (void)WindowsFileCalls::deleteFile(partial);
        removeRecord();
        return error;
    }
    m_backup = std::move(backup);
    m_path = backupPath;
    return 0;
}

int RewriteBackup::keep(void *file, const QString &path)
{
    const QString folder = recoveryFolder();
    if (!QDir().mkpath(folder))
        return ERROR_PATH_NOT_FOUND;
    m_id = newId();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    Record record;
    record.file = FileNames::toBytes(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    const QString name = m_id + QString::fromLatin1(kBackupSuffix);
    // Beside the file first: same disk, and where its owner would look.
    if (keepIn(info.absolutePath() + QStringLiteral("/.~") + name, file, record) == 0)
        return 0;
    return keepIn(folder + QLatin1Char('/') + name, file, record);
}

int RewriteBackup::writeRecord(const Record &record)
{
    const QString name = recoveryFolder() + QLatin1Char('/') + m_id + kRecordSuffix;
    const QString partial = name + QString::fromLatin1(kPartSuffix);
    // Held for as long as this save runs, sharing reading (the start-up looks) and
    // renaming, never writing: that is the mark of a save at work.
    UniqueHandle file(WindowsFileCalls::createFile(
        partial, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW));
    if (!file.valid())
        return lastError();
    const QByteArray text = recordText(record);
    int error = writeAll(file.get(), text.constData(), text.size());
    if (error == 0 && !WindowsFileCalls::flushFileBuffers(file.get()))
        error = lastError();
    // Written through: the record must outlast a power cut before the backup it names
    // exists.
    if (error == 0 && !WindowsFileCalls::moveFileEx(partial, name, MOVEFILE_WRITE_THROUGH))
        error = lastError();
    if (error != 0) {
        file.reset();
        (void)WindowsFileCalls::deleteFile(partial);
        return error;
    }
    m_recordPath = name;
    m_record = std::move(file);
    return 0;
}

void RewriteBackup::removeRecord()
{
    m_record.reset();
    if (!m_recordPath.isEmpty())
        (void)WindowsFileCalls::deleteFile(m_recordPath);
    m_recordPath.clear();
}

int RewriteBackup::restoreInto(void *file)
{
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(m_backup.get(), &size) || !seek(file, 0))
        return lastError();
    if (const int error = copyAll(m_backup.get(), file); error != 0)
        return error;
    if (!seek(file, size.QuadPart) || !WindowsFileCalls::setEndOfFile(file) ||
        !WindowsFileCalls::flushFileBuffers(file))
        return lastError();
    return 0;
}

void RewriteBackup::remove()
{
    // The backup before its record: a record whose backup is gone is cleared at the
    // next start, never the other way round.
    m_backup.reset();
    if (!m_path.isEmpty())
        (void)WindowsFileCalls::deleteFile(m_path);
    m_path.clear();
    removeRecord();
}
