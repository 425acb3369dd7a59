/*
 * Opens an existing file with a share mode of zero and keeps the handle until release() or the
 * destructor closes it.
 */
#include "support/HeldOpenFile.h"

#ifdef Q_OS_WIN
#include <QDir>

#include <windows.h>

HeldOpenFile::HeldOpenFile(const QString &path)
{
    const HANDLE handle = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(),
                                      GENERIC_READ | GENERIC_WRITE, 0 /* no sharing */, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Failure is INVALID_HANDLE_VALUE, not null, so m_handle stays null and isHeld() false.
    if (handle != INVALID_HANDLE_VALUE)
        m_handle = handle;
}

HeldOpenFile::~HeldOpenFile()
{
    release();
}

void HeldOpenFile::release()
{
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
}
#endif
