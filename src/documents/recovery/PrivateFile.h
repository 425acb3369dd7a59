// A file of unsaved text in the recovery folder, written straight to the system: made
// for the user alone (0600 on POSIX, whatever the umask), each write handed to the
// system at once, synced only when asked. Every call returns 0 or the system's error
// (errno, or GetLastError() on Windows).
#pragma once

#include <QString>

#include <memory>

class PrivateFile
{
public:
    enum class Mode
    {
        Create, // a new file, or an existing one emptied
        Append, // an existing file, written on at its end
    };

    PrivateFile() = default;
    ~PrivateFile(); // closes
    PrivateFile(const PrivateFile &) = delete;
    PrivateFile &operator=(const PrivateFile &) = delete;

    [[nodiscard]] int open(const QString &path, Mode mode);
    bool isOpen() const { return m_handle != -1; }
    QString path() const { return m_path; }

    // Writes all count bytes at the end of the file.
    [[nodiscard]] int write(const char *data, qint64 count);
    // Flushes what was written to the disk.
    [[nodiscard]] int sync();
    // Cuts the file back to size bytes (no more than it holds); writes go on from there.
    [[nodiscard]] int truncate(qint64 size);
    void close();

    // A second handle of the same open file for another thread to sync from, so that a
    // sync never holds up the writes on this one.
    [[nodiscard]] std::unique_ptr<PrivateFile> forSyncing(int *error) const;

private:
    QString m_path;
    qintptr m_handle = -1; // a descriptor, or a Windows HANDLE
};
