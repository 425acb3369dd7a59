/*
 * Fills fixed-size blocks one after another and keeps them as the runs of a snapshot. append()
 * loops over space() and appended(), the pair a caller can also use to write straight into a
 * block; take() hands the runs over.
 */
#include "text/TextBuilder.h"

#include <algorithm>
#include <cstring>
#include <utility>

TextBuilder::TextBuilder(qint64 blockSize, SharedBytes::Lender *lender)
    : m_blockSize(std::max<qint64>(blockSize, 4)), m_lender(lender)
{}

void TextBuilder::append(const char *data, qint64 count)
{
    // With 30 bytes free in the last block, 100 bytes go in as 30 and then 70 in a new block.
    while (count > 0) {
        qint64 room = 0;
        char *to = space(count, &room);
        std::memcpy(to, data, size_t(room));
        appended(room);
        data += room;
        count -= room;
    }
}

char *TextBuilder::space(qint64 max, qint64 *room)
{
    std::vector<TextSnapshot::Run> &runs = m_text.m_runs;
    if (runs.empty() || runs.back().size == runs.back().bytes.capacity()) {
        // The list grows to 16 runs, then 32, then 64, so that adding a block seldom moves it.
        if (runs.size() == runs.capacity())
            runs.reserve(std::max<size_t>(16, 2 * runs.capacity()));
        runs.push_back(TextSnapshot::Run{SharedBytes(m_blockSize, m_lender), 0});
    }
    TextSnapshot::Run &last = runs.back();
    *room = std::max<qint64>(1, std::min(max, last.bytes.capacity() - last.size));
    return last.bytes.data() + last.size;
}

void TextBuilder::appended(qint64 count)
{
    // Until this is called, the bytes written count for nothing: the next space() returns the same
    // place.
    Q_ASSERT(!m_text.m_runs.empty() && count >= 0);
    TextSnapshot::Run &last = m_text.m_runs.back();
    last.size += count;
    m_text.m_length += count;
}

TextSnapshot TextBuilder::take()
{
    // A snapshot has no empty run: a block given by space() and never filled goes.
    if (!m_text.m_runs.empty() && m_text.m_runs.back().size == 0)
        m_text.m_runs.pop_back();
    return std::exchange(m_text, TextSnapshot());
}
