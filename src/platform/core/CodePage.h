// The single-byte code page of documents: one byte per character. On Windows it is the
// system's ANSI code page when that has one byte per character, else Windows-1252.
#pragma once

#include "platform/core/CodePageTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

namespace CodePage {

// The table of the documents' code page, the same for the whole run.
const CodePageTable &table();

// The character a byte stands for. Every byte has one, so bytes round-trip: the bytes
// that the code page leaves undefined (five in Windows-1252) map to the characters of the
// same value, the C1 controls there.
QChar toUnicode(char byte);

// The byte for a character, or '?' when the code page has no such character.
char fromUnicode(QChar character);

// True when the code page has the character.
bool contains(QChar character);

// decode and encode take another table for a code page other than the documents'.
QString decode(QByteArrayView bytes, const CodePageTable &codePage = table());

// Characters outside the code page become '?'; a surrogate pair becomes one '?'.
QByteArray encode(QStringView text, const CodePageTable &codePage = table());

// The 256-entry lower-case table: each byte's lower case, one character for one,
// within the code page (in Windows-1252: A-Z, the accented capitals, Š, Œ, Ž, Ÿ);
// every other byte maps to itself.
const unsigned char *lowerTable();

} // namespace CodePage
