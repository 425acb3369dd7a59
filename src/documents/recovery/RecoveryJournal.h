// The journal beside a recovery snapshot: every edit of the unsaved text, one record
// each, so that what was typed since the last snapshot survives a kill. The file is a
// header, then records one after another:
//
//   header: "MIROTYPE JOURNAL\n", version (u32), generation (u64), flags (u32),
//           the text's length before the first record (u64), the document's file name
//           (u32 length, UTF-8), the base file's path (u32 length, UTF-8), its size
//           (u64) and its time of last change (ms since the epoch, UTC, i64), then the
//           CRC-32 of all of it (u32)
//   record: position (u64), bytes erased there (u64), bytes inserted (u64), the CRC-32
//           of these three (u32), the inserted bytes, then the CRC-32 of all of the
//           record before it (u32)
//
// Numbers are little-endian. A record costs the size of its edit, never that of the
// text. Reading trusts no number: every length is checked against what is left of the
// file before anything is allocated for it.
#pragma once

#include "text/TextSnapshot.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

class RecoveryJournal
{
public:
    // What the first record of a journal applies to.
    enum class Base
    {
        Snapshot, // the recovery snapshot of the same generation
        Empty,    // the empty text
        File,     // the first baseLength bytes of baseFile, as it stood then
    };

    struct Header
    {
        quint64 generation = 0;
        Base base = Base::Snapshot;
        // It goes on where the journal of the generation before ended (a new snapshot
        // of that moment was on its way to the disk).
        bool chained = false;
        qint64 baseLength = 0;
        QString currentFile; // the document's file, or "Untitled"
        QString baseFile;    // for Base::File
        qint64 baseFileSize = 0;
        qint64 baseFileModified = 0; // ms since the epoch, UTC
    };

    struct Record
    {
        qint64 position = 0;
        qint64 removed = 0;
        TextSnapshot inserted;
    };

    // How a read ended.
    enum class End
    {
        Whole,       // every record was whole
        TornTail,    // the last record was cut short or garbled (a kill while it was
                     // written): dropped, the records before it kept
        Damaged,     // a record before the end was garbled, or did not fit the text:
                     // the records before it kept, none after
        NotAJournal, // no journal header of ours, or a damaged one
        ReadFailed,  // the device could not be read
    };
    struct [[nodiscard]] Read
    {
        End end = End::NotAJournal;
        Header header;
        int records = 0;        // whole records handed over
        qint64 headerBytes = 0; // the header's length in the file
        qint64 wholeBytes = 0;  // bytes up to the end of the last of them
        bool intact() const { return end == End::Whole || end == End::TornTail; }
    };

    // The header in its file form.
    static QByteArray encodeHeader(const Header &header);
    // A record's numbers (kRecordPrefix bytes) and their checksum come before its
    // inserted bytes, the record's checksum (kRecordSuffix bytes) after them.
    static constexpr qint64 kRecordPrefix = 24;
    static constexpr qint64 kRecordStart = kRecordPrefix + 4;
    static constexpr qint64 kRecordSuffix = 4;
    // Writes a record's first kRecordStart bytes.
    static void encodeRecordPrefix(char *out, qint64 position, qint64 removed, qint64 inserted);

    // Reads the header alone.
    static Read readHeader(QIODevice &device);
    // Reads the journal from the device's current position (its start) to its end,
    // handing header and then each whole record over in order. Either may say no (the
    // record does not fit the text): the read then ends there, Damaged. Memory running
    // out for a record's bytes ends it Damaged too. Never throws.
    static Read read(QIODevice &device, const std::function<bool(const Header &)> &header,
                     const std::function<bool(const Record &)> &record);
};
