/*
 * Null and INVALID_HANDLE_VALUE both count as holding nothing, so CloseHandle is reached only with
 * a handle that was held.
 */
#include "documents/saving/UniqueHandle.h"

#include <windows.h>

bool UniqueHandle::valid() const
{
    return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE;
}

void UniqueHandle::reset(void *handle)
{
    if (valid())
        CloseHandle(m_handle);
    m_handle = handle;
}

bool UniqueHandle::close()
{
    if (!valid()) {
        m_handle = nullptr;
        return true;
    }
    return CloseHandle(release());
}
