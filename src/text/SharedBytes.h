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
    // Memory for blocks from somewhere other than the heap (a mapping of large pages, say).
    // It lends the bytes of a block and takes them back when the block's last holder lets
    // go, on whichever thread that is; it must stay until it has every block back.
    class Lender
    {
    public:
        // capacity bytes for a block, or null for none (the heap serves instead).
        virtual char *lend(qint64 capacity) = 0;
        virtual void takeBack(char *bytes, qint64 capacity) noexcept = 0;

    protected:
        ~Lender() = default;
    };

    SharedBytes() = default; // no block
    // A fresh block of capacity bytes (> 0), their values unset. Throws std::bad_alloc.
    explicit SharedBytes(qint64 capacity);
    // The same with the bytes lent by lender where it has them (null: the heap's).
    SharedBytes(qint64 capacity, Lender *lender);
    SharedBytes(const SharedBytes &other) noexcept;
    SharedBytes(SharedBytes &&other) noexcept;
    SharedBytes &operator=(const SharedBytes &other) noexcept;
    SharedBytes &operator=(SharedBytes &&other) noexcept;
    ~SharedBytes();

    bool isNull() const { return m_block == nullptr; }
    qint64 capacity() const { return m_block ? m_block->capacity : 0; }
    const char *data() const { return m_block ? m_block->bytes : nullptr; }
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
        char *bytes;    // just after the block, in the same allocation, unless lent
        Lender *lender; // null unless lent
    };

    void release() noexcept;

    Block *m_block = nullptr;
};
