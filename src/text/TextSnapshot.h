// The document's bytes at one moment. Cheap to take (it shares the document's chunks,
// which the document copies before changing one that a snapshot holds) and safe to read
// from another thread while the document goes on being edited. Taking snapshots is for
// the thread that edits the document; any thread may read, copy and drop one.
#pragma once

#include "text/SharedBytes.h"

#include <QByteArray>

#include <vector>

class TextSnapshot
{
public:
    TextSnapshot(); // empty

    qint64 length() const { return m_length; }
    // Calls piece(const char *data, qint64 count) for the runs in order (none empty) until
    // it returns false; returns false if it stopped early.
    template <typename Piece> bool forEachPiece(Piece piece) const
    {
        for (const Run &run : m_runs) {
            if (!piece(run.bytes.data(), run.size))
                return false;
        }
        return true;
    }
    // The whole text in one block (tests, small texts). Throws std::bad_alloc.
    QByteArray toByteArray() const;
    // The bytes of [from, from + count) that lie in the text, sharing the blocks they lie
    // in; only a first block that the range starts inside is copied, from there on.
    // Throws std::bad_alloc.
    TextSnapshot mid(qint64 from, qint64 count) const;
    // The texts one after the other, sharing their blocks; the parts are left empty.
    // Throws std::bad_alloc.
    static TextSnapshot joined(std::vector<TextSnapshot> &&parts);

private:
    friend class TextBuffer;  // snapshots of documents
    friend class TextBuilder; // and of texts on their way into one

    struct Run
    {
        SharedBytes bytes;
        qint64 size = 0; // bytes used from the start of the block
    };

    std::vector<Run> m_runs;
    qint64 m_length = 0;
};
