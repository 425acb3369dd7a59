// The single-byte code page of documents (Windows-1252): one byte per character.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

namespace CodePage {

// The character a byte stands for. Every byte has one, so bytes round-trip: the five
// bytes that Windows-1252 leaves undefined map to the C1 controls of the same value.
QChar toUnicode(char byte);

// The byte for a character, or '?' when the code page has no such character.
char fromUnicode(QChar character);

// True when the code page has the character.
bool contains(QChar character);

QString decode(QByteArrayView bytes);

// Characters outside the code page become '?'; a surrogate pair becomes one '?'.
QByteArray encode(QStringView text);

// Lower-cases one character for one, within the code page (A-Z, the accented capitals,
// Š, Œ, Ž, Ÿ); every other byte is returned unchanged.
char toLower(char byte);

// The 256-entry lower-case table behind toLower(), for loops over large buffers.
const unsigned char *lowerTable();

} // namespace CodePage
