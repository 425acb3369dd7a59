/*
 * Gathers appended bytes into blocks of one fixed size, filling each before adding the next, and
 * hands them over as a snapshot without copying them again.
 */
#include "controls/TextBuilder.h"

#include <algorithm>
#include <cstring>
#include <utility>

// A block without room would keep append() from ever advancing.
TextBuilder::TextBuilder(qint64 blockSize) : m_blockSize(std::max<qint64>(blockSize, 4))
{}

void TextBuilder::append(const char *data, qint64 count)
{
    while (count > 0) {
        std::vector<TextSnapshot::Run> &runs = m_text.m_runs;
        if (runs.empty() || runs.back().size == runs.back().bytes.capacity()) {
            if (runs.size() == runs.capacity())
                runs.reserve(std::max<size_t>(16, 2 * runs.capacity()));
            runs.push_back(TextSnapshot::Run{SharedBytes(m_blockSize), 0});
        }
        TextSnapshot::Run &last = runs.back();
        const qint64 n = std::min(count, last.bytes.capacity() - last.size);
        std::memcpy(last.bytes.data() + last.size, data, size_t(n));
        last.size += n;
        m_text.m_length += n;
        data += n;
        count -= n;
    }
}

// Leaves the builder empty, so a later append() starts a new block instead of writing into one
// handed out.
TextSnapshot TextBuilder::take()
{
    // A block no run was written into yet is never left: append() fills what it adds.
    return std::exchange(m_text, TextSnapshot());
}
