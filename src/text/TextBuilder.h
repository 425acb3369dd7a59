// Collects a large text piece by piece in blocks that a document can take over without
// copying them (a paste, a load): append the pieces, then take() them as a snapshot.
#pragma once

#include "text/TextSnapshot.h"

#include <QtGlobal>

class TextBuilder
{
public:
    // blockSize: bytes per block; a document takes blocks of up to twice its own chunk
    // size as they are. lender, when given, lends the blocks' bytes while it has them;
    // it must outlive the builder.
    explicit TextBuilder(qint64 blockSize = 64 * 1024, SharedBytes::Lender *lender = nullptr);

    qint64 length() const { return m_text.m_length; }
    // Appends count bytes. Throws std::bad_alloc when memory runs out; what was appended
    // before stays.
    void append(const char *data, qint64 count);
    // Room for bytes at the end, straight in a block (a read fills it): at most max, at
    // least 1; *room tells how much. Count what was written with appended(). Throws
    // std::bad_alloc when memory runs out.
    char *space(qint64 max, qint64 *room);
    void appended(qint64 count); // 0 <= count <= the room given by space()
    // The bytes appended so far; the builder starts empty again.
    TextSnapshot take();

private:
    qint64 m_blockSize;
    SharedBytes::Lender *m_lender;
    TextSnapshot m_text;
};
