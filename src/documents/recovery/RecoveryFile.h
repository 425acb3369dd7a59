// One recovery snapshot on disk: a small header (magic, format version, the document's
// file name in UTF-8, the time written, the generation its journals name, the text's
// length), the text's raw bytes, and an end mark. The write goes to a temporary file in
// the same folder, for the user alone, that replaces the snapshot only once it is
// complete and flushed to the disk, so a snapshot is whole or absent; the length and the
// end mark tell a cut-off file from a whole one.
//
// Reading trusts no number in the file: every length is checked against the file's
// size, with arithmetic that cannot overflow, before anything is allocated for it.
#pragma once

#include "text/TextSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

class QIODevice;
class QSaveFile;

class RecoveryFile
{
public:
    struct Header
    {
        QString currentFile;
        QDateTime writtenAt;
        quint64 generation = 0; // 0 in the first format, which had no journals
        qint64 textOffset = 0;  // where the text starts in the file
        qint64 length = 0;      // the text's length
    };
    struct Contents
    {
        QString error; // empty when the snapshot was read whole
        QString currentFile;
        QDateTime writtenAt;
        quint64 generation = 0;
        QByteArray text;
        bool ok() const { return error.isEmpty(); }
    };

    explicit RecoveryFile(const QString &path);
    ~RecoveryFile(); // an unfinished write is dropped, the earlier snapshot stays
    RecoveryFile(const RecoveryFile &) = delete;
    RecoveryFile &operator=(const RecoveryFile &) = delete;

    // Piece by piece: begin, then append exactly length bytes, then commit. Each returns
    // false once anything failed; error() says why, as a sentence for the user.
    bool begin(const QString &currentFile, const QDateTime &writtenAt, quint64 generation,
               qint64 length);
    bool append(const char *data, qint64 count);
    bool commit();
    QString error() const { return m_error; }

    // Writes a whole snapshot of text (anything with length() and forEachPiece()).
    // stop() is asked between pieces; when it returns true the write is dropped and
    // the result is "stopped". Returns the empty text on success, otherwise why not.
    template <typename Text, typename Stop>
    static QString write(const QString &path, const QString &currentFile,
                         const QDateTime &writtenAt, quint64 generation, const Text &text,
                         Stop stop);
    template <typename Text>
    static QString write(const QString &path, const QString &currentFile,
                         const QDateTime &writtenAt, const Text &text, quint64 generation = 0)
    {
        return write(path, currentFile, writtenAt, generation, text, [] { return false; });
    }

    // Reads a snapshot back; a missing, foreign, cut-off or damaged file gives an error.
    // Without the text, only the header and the end mark are read (and the length
    // checked against the file's size): what a snapshot holds, cheaply.
    static Contents read(const QString &path, bool withText = true);
    // The same from a device holding the snapshot's bytes from its start to its end.
    static Contents read(QIODevice &device, bool withText = true);

    // The same from the file's bytes as a load read them (in the blocks a document
    // takes over): the text, sharing those blocks, goes to *text. Never throws.
    static Contents parse(const TextSnapshot &fileBytes, TextSnapshot *text);

    // The header, from the first bytes of a file of fileSize bytes (at most
    // kHeaderLimit are looked at); false when they are not a snapshot's of that size.
    static bool parseHeader(const char *data, qint64 available, qint64 fileSize, Header *header);
    static constexpr qint64 kHeaderLimit = 65 * 1024;

    static QString stoppedError();

private:
    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
    QString m_error;
    qint64 m_remaining = 0;
};

template <typename Text, typename Stop>
QString RecoveryFile::write(const QString &path, const QString &currentFile,
                            const QDateTime &writtenAt, quint64 generation, const Text &text,
                            Stop stop)
{
    RecoveryFile file(path);
    if (!file.begin(currentFile, writtenAt, generation, text.length()))
        return file.error();
    bool stopped = false;
    const bool whole = text.forEachPiece([&](const char *data, qint64 count) {
        if (stop()) {
            stopped = true;
            return false;
        }
        return file.append(data, count);
    });
    if (stopped)
        return stoppedError();
    if (!whole || !file.commit())
        return file.error();
    return QString();
}
