// The Win32 calls through which a save reaches the disk on Windows, in one place: each
// takes its paths as Qt paths and hands them to Windows through WindowsPath, and each
// can be made to fail by a test (a Fault), so that every failure a save may meet can be
// shown to stop the save and leave the file whole. Windows only.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QString>

#include <functional>

#include <windows.h>

namespace WindowsFileCalls {

// The calls, by the names of the Win32 functions they stand for.
enum class Call
{
    Create,        // CreateFileW
    Read,          // ReadFile
    Write,         // WriteFile
    Flush,         // FlushFileBuffers
    SetEnd,        // SetEndOfFile
    Replace,       // ReplaceFileW
    Move,          // MoveFileExW
    Delete,        // DeleteFileW
    SetInfo,       // SetFileInformationByHandle with FileBasicInfo: times and attributes
    SetAttributes, // SetFileAttributesW
};

// CreateFileW(path, access, share, no security, disposition, attributes, no template).
HANDLE createFile(const QString &path, DWORD access, DWORD share, DWORD disposition,
                  DWORD attributes = FILE_ATTRIBUTE_NORMAL);
BOOL readFile(HANDLE file, void *data, DWORD size, DWORD *read);
BOOL writeFile(HANDLE file, const void *data, DWORD size, DWORD *written);
BOOL flushFileBuffers(HANDLE file);
BOOL setEndOfFile(HANDLE file);
// ReplaceFileW(replaced, replacement, backup, no flags): the replaced file's attributes,
// security, streams, creation time and short name pass to the replacement; the replaced
// file itself stays under the name backup until that is deleted.
BOOL replaceFile(const QString &replaced, const QString &replacement, const QString &backup);
BOOL moveFileEx(const QString &from, const QString &to, DWORD flags);
BOOL deleteFile(const QString &path);
BOOL setBasicInfo(HANDLE file, FILE_BASIC_INFO info);
BOOL setAttributes(const QString &path, DWORD attributes);

// Built on the calls above, shared by the writer and the rewrite backup.
// GetLastError(), never 0: a failure always carries a reason.
int lastError();
// Moves the file's position to offset from its start.
bool seek(HANDLE file, qint64 offset);
// Writes all of data at the file's position, in pieces that WriteFile takes. Returns 0,
// the error, or ERROR_DISK_FULL for a write that stops short without a reason.
int writeAll(HANDLE file, const char *data, qint64 size);
// Marks the file open at file to be deleted when its last handle closes, or keeps it
// again. A file system that cannot mark it is left as it is: every failure we see
// removes the file all the same.
void setDeleteOnClose(HANDLE file, bool doDelete);

// While it lives, the nth call of its kind from its making on (the first is 1) fails
// with error and does nothing else; before, if given, runs first with the paths the
// call was given, so that a test can leave the files as a failure part way would. An
// nth of 0 fails no call and only counts. Faults are made and used on one thread.
class Fault
{
public:
    using Before = std::function<void(const QStringList &paths)>;

    Fault(Call call, int nth, DWORD error, Before before = {});
    ~Fault();
    Fault(const Fault &) = delete;
    Fault &operator=(const Fault &) = delete;

    // The calls of its kind made while it lived, the failed one included.
    int calls() const { return m_calls; }
    bool struck() const { return m_nth > 0 && m_calls >= m_nth; }

    // Whether this call of kind call is the one to fail (counting it): then it has run
    // before and set the error, and the call must do nothing more.
    static bool strikes(Call call, const QStringList &paths);

private:
    Call m_call;
    int m_nth;
    DWORD m_error;
    Before m_before;
    int m_calls = 0;
};

} // namespace WindowsFileCalls
#endif
