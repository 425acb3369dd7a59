// Owns one Windows handle and closes it when it goes, so that no early return of a long
// save can leak one (or keep a file from being renamed or deleted). Windows only.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <utility>

class UniqueHandle
{
public:
    UniqueHandle() = default;
    // Takes what CreateFileW returned, INVALID_HANDLE_VALUE included.
    explicit UniqueHandle(void *handle) : m_handle(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle &&other) noexcept : m_handle(other.release()) {}
    UniqueHandle &operator=(UniqueHandle &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle &) = delete;
    UniqueHandle &operator=(const UniqueHandle &) = delete;

    void *get() const { return m_handle; }
    bool valid() const;
    void *release() { return std::exchange(m_handle, nullptr); }
    void reset(void *handle = nullptr);
    // Closes now and tells whether CloseHandle itself succeeded (GetLastError() says why
    // not): a file system may report a failed write only here.
    bool close();

private:
    void *m_handle = nullptr;
};
#endif
