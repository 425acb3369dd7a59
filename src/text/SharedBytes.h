// A block of bytes of fixed capacity, shared by reference count. The text buffer's chunks
// and the snapshots taken of them hold these, so a snapshot costs one count per chunk.
//
// Counting is atomic: copies may be dropped on any thread. Writing into the bytes is for
// the one thread that owns the text, and only while isShared() is false; since only that
// thread makes new copies, a false isShared() stays false until it copies again.
#pragma once

#include <QtGlobal>

#include <atomic>

class SharedBytes
{
public:
    SharedBytes() = default; // no block
    // A fresh block of capacity bytes (> 0), their values unset. Throws std::bad_alloc.
    explicit SharedBytes(qint64 capacity);
    SharedBytes(const SharedBytes &other) noexcept;
    SharedBytes(SharedBytes &&other) noexcept;
    SharedBytes &operator=(const SharedBytes &other) noexcept;
    SharedBytes &operator=(SharedBytes &&other) noexcept;
    ~SharedBytes();

    bool isNull() const { return m_block == nullptr; }
    qint64 capacity() const { return m_block ? m_block->capacity : 0; }
    const char *data() const
    {
        return m_block ? reinterpret_cast<const char *>(m_block + 1) : nullptr;
    }
    // Precondition: !isShared().
    char *data();
    // Another holder shares the block. Acquires, so that once it reads false, every read
    // another thread made through a copy it has since dropped is done.
    bool isShared() const;

private:
    struct Block
    {
        std::atomic<qint64> refs;
        qint64 capacity;
    }; // the bytes follow, in the same allocation

    void release() noexcept;

    Block *m_block = nullptr;
};
