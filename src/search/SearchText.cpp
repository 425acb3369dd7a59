#include "search/SearchText.h"

#include "platform/core/CodePage.h"
#include "text/TextDocument.h"

#include <algorithm>

namespace SearchText {

bool isBlank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == QLatin1Char(' '); });
}

qint64 find(const TextDocument &document, const QString &text, qint64 from, bool ignoreCase)
{
    // Encoding would turn such a character into '?', which could then match a '?'.
    if (!std::all_of(text.cbegin(), text.cend(), &CodePage::contains))
        return -1;
    return document.find(CodePage::encode(text), from, ignoreCase);
}

qint64 matchLength(const QString &text)
{
    // Every character of a found text is in the code page: one byte each.
    return text.size();
}

} // namespace SearchText
