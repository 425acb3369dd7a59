/*
 * Turns the outcome of a read or a save into translated sentences and keeps no state of its own.
 * Each result's kind picks a sentence in a switch, with file names, sizes and the system's error
 * text filled in where the kind has them; refusals common to both directions come from the same
 * helpers. For a save, reason() builds on whySaveStopped() and adds what became of the earlier
 * text. The sentence from reason() or warning() is then meant to be passed to cannotOpen(),
 * cannotSave() or savedWithWarning(), which put the path in front.
 */
#include "documents/DocumentMessages.h"

#include "platform/core/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QStringList>

namespace {

// Free functions have no class to give Qt a translation context, so it is named here. Translations
// are looked up under this exact context; changing it would leave the texts untranslated.
QString tr(const char *text)
{
    return QCoreApplication::translate("DocumentMessages", text);
}

// A path as the user reads it: native separators, and each byte of its name that is no
// character shown as the replacement character.
QString native(const QString &path)
{
    // For display only: once bytes have been replaced, the result may no longer lead back to the
    // file.
    return FileNames::shown(QDir::toNativeSeparators(path));
}

QString dataSize(qint64 bytes)
{
    // One decimal, in units of 1024 under the familiar names: 1572864 bytes come out as 1.5 MB,
    // with the decimal sign of the system's locale.
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// The system's own words for its error code.
QString systemReason(int error)
{
    // Takes the code stored in the result, because errno may have been overwritten by the time the
    // message is made.
    return qt_error_string(error);
}

// The detail is put into the sentence only for a character or a device name; the other rules need
// none.
QString nameRefused(const WindowsFileChecks::NameCheck &name)
{
    using Rule = WindowsFileChecks::NameCheck::Rule;
    switch (name.rule) {
    case Rule::Allowed:
        break;
    case Rule::Character:
        return tr("Windows does not allow the character %1 in a file name.").arg(name.detail);
    case Rule::Length:
        return tr("The file name is too long: Windows allows at most %1 characters.")
            .arg(WindowsFileChecks::kLongestName);
    case Rule::Ending:
        return tr("Windows does not allow a file name that ends in a space or a dot.");
    case Rule::Device:
        return tr("Windows keeps the name %1 for a device; it cannot be a file name.")
            .arg(name.detail);
    }
    // Reached for Allowed. The switch has no default, so a compiler that checks enum switches can
    // point out a Rule added later.
    return QString();
}

// The sentences a read and a save share.
QString noName()
{
    return tr("No file name was given.");
}

QString isFolder()
{
    return tr("It is a folder, not a file.");
}

QString notRegularFile()
{
    return tr("It is not a regular file (it is a device, a pipe or a socket).");
}

QString heldOpen()
{
    return tr("Another program is using the file; close it there and try again.");
}

// Gives only the cause. What happened to the file's earlier text is added by reason(), except for
// a failed write that may have left the file incomplete.
QString whySaveStopped(const SaveResult &result)
{
    using Kind = SaveResult::Kind;
    switch (result.kind) {
    case Kind::Saved:
        break;
    case Kind::NoName:
        return noName();
    case Kind::NameNotAllowed:
        return nameRefused(result.name);
    case Kind::IsFolder:
        return isFolder();
    case Kind::NotRegularFile:
        return notRegularFile();
    case Kind::ReadOnly:
        return tr("The file is read-only.");
    case Kind::ReadOnlyFileSystem:
        return tr("The file is on a read-only file system.");
    case Kind::FolderOnReadOnlyFileSystem:
        // In the folder kinds result.path has to hold the folder at fault, not the document's own
        // path.
        return tr("The folder %1 is on a read-only file system.").arg(native(result.path));
    case Kind::NoSuchFolder:
        return tr("The folder %1 does not exist.").arg(native(result.path));
    case Kind::NotAFolder:
        return tr("%1 is not a folder.").arg(native(result.path));
    case Kind::NoAccessToFolder:
        return tr("You do not have permission to reach the folder %1.").arg(native(result.path));
    case Kind::NoWriteInFolder:
        return tr("You do not have permission to write in the folder %1.").arg(native(result.path));
    case Kind::NoReadAccess:
        return tr("You do not have permission to read the file, which saving it needs.");
    case Kind::NoWriteAccess:
        return tr("You do not have permission to write to the file.");
    case Kind::HeldOpen:
        return heldOpen();
    case Kind::NameTooLong:
        return tr("The name or the path is too long for the file system.");
    case Kind::ReplacedMeanwhile:
        return tr("The file was moved or replaced while it was being saved; nothing was written.");
    case Kind::TextChanged:
        return tr("The text changed while it was being written.");
    case Kind::CannotOpen:
        return tr("It could not be opened for writing: %1").arg(systemReason(result.error));
    case Kind::NotWritten:
        // Told here as part of the cause, so reason() adds no second sentence for MayBeIncomplete.
        if (result.earlier == SaveResult::EarlierText::MayBeIncomplete)
            return tr("It could not be written, and the file may now be incomplete: %1")
                .arg(systemReason(result.error));
        return tr("It could not be written: %1").arg(systemReason(result.error));
    case Kind::NoBackup:
        return tr("No copy of the earlier text could be kept, so the file was left as it was: %1")
            .arg(systemReason(result.error));
    case Kind::OutOfMemory:
        return tr("There is not enough memory to write it.");
    }
    return QString();
}

// Tests each flag on its own, so several can be named: Hidden and System together give "Hidden,
// System". No flag set gives the empty text.
QString attributeNames(SaveResult::Attributes attributes)
{
    // As Explorer's Properties and the attrib command name them.
    QStringList names;
    if (attributes & SaveResult::Attribute::Hidden)
        names.append(tr("Hidden"));
    if (attributes & SaveResult::Attribute::System)
        names.append(tr("System"));
    if (attributes & SaveResult::Attribute::NotContentIndexed)
        names.append(tr("Not content indexed"));
    return names.join(QStringLiteral(", "));
}

} // namespace

namespace DocumentMessages {

// The second sentence is appended whatever the kind is, so a saved result gives the empty text
// only while its earlier is Untouched or MayBeIncomplete.
QString reason(const SaveResult &result)
{
    const QString why = whySaveStopped(result);
    switch (result.earlier) {
    case SaveResult::EarlierText::PutBack:
        return why + QLatin1Char(' ') + tr("The file was left as it was.");
    case SaveResult::EarlierText::KeptInBackup:
        return why + QLatin1Char(' ') +
               tr("The earlier text is kept in %1.").arg(native(result.backup));
    case SaveResult::EarlierText::Untouched:
    case SaveResult::EarlierText::MayBeIncomplete:
        break;
    }
    return why;
}

QString warning(const SaveResult &result)
{
    // A failed save is explained by reason(); its warning is not looked at.
    if (!result.ok())
        return QString();
    switch (result.warning) {
    case SaveResult::Warning::None:
        break;
    case SaveResult::Warning::AttributesNotKept:
        return tr("The file system did not keep these attributes of the file: %1.")
            .arg(attributeNames(result.notKept));
    case SaveResult::Warning::NotConfirmedOnDisk:
        // The warning has an error code of its own, apart from result.error, which belongs to a
        // save that failed.
        return tr("The system could not confirm that it is on the disk: %1")
            .arg(systemReason(result.warningError));
    }
    return QString();
}

// A cancelled read keeps the kind Read and so ends in the empty text; callers have to test
// cancelled themselves.
QString reason(const ReadResult &read)
{
    using Kind = ReadResult::Kind;
    switch (read.kind) {
    case Kind::Read:
        break;
    case Kind::NoName:
        return noName();
    case Kind::NameNotAllowed:
        return nameRefused(read.name);
    case Kind::Missing:
        return tr("The file does not exist.");
    case Kind::IsFolder:
        return isFolder();
    case Kind::NotRegularFile:
        return notRegularFile();
    case Kind::NoReadAccess:
        return tr("You do not have permission to read it.");
    case Kind::HeldOpen:
        return heldOpen();
    case Kind::CannotOpen:
        return tr("It could not be opened: %1").arg(systemReason(read.error));
    case Kind::ReadFailed:
        return tr("It could not be read: %1").arg(systemReason(read.error));
    case Kind::TooLarge:
        // Known when readPieces() refused the file before reading it. The need is worked out by
        // the same memoryNeeded() that decided the refusal: 1000000000 bytes need 1300000000,
        // shown as 953.7 MB and 1.2 GB.
        if (read.available >= 0)
            return tr("It is too large to load: a file of %1 needs about %2 of memory, and "
                      "only %3 of memory and swap is free.")
                .arg(dataSize(read.size), dataSize(DocumentReader::memoryNeeded(read.size)),
                     dataSize(read.available));
        // Memory ran out during the read itself, so available is still -1 and only the size can be
        // told, in whole MB rounded down.
        return tr("It is too large to load into memory (%1 MB).")
            .arg(QString::number(read.size / (1024 * 1024)));
    case Kind::Shrank:
        return tr("It was cut shorter while it was being read, and kept changing when read "
                  "again; nothing was loaded. Try again once no program is writing to it.");
    }
    return QString();
}

// The size shown is that of the text loaded, not of the file as it stands now, which may be
// larger.
QString changedWhileRead(const QString &path, const ReadResult &read)
{
    return tr("%1 kept changing while it was being read. The text shown is the file as far "
              "as it had grown when the last reading began (%2); what was added since is "
              "not shown.")
        .arg(native(path), dataSize(read.text.length()));
}

QString cannotOpen(const QString &path, const QString &reason)
{
    // Both values go into one arg() call, which fills the places in a single pass. With chained
    // calls, a path such as "a%2.txt" would have its own %2 replaced by the reason.
    return tr("Cannot open %1:\n%2").arg(native(path), reason);
}

QString cannotSave(const QString &path, const QString &reason)
{
    return tr("Cannot save %1:\n%2").arg(native(path), reason);
}

QString savedWithWarning(const QString &path, const QString &warning)
{
    return tr("%1 was saved.\n%2").arg(native(path), warning);
}

QString rewriteLeftovers(const QList<RewriteBackup::Leftover> &leftovers)
{
    // Without this the notice would appear at start-up with an empty list.
    if (leftovers.isEmpty())
        return QString();
    QStringList lines;
    // Each leftover takes two lines: the file, then its copy, indented beneath it.
    for (const RewriteBackup::Leftover &leftover : leftovers)
        lines.append(tr("%1\n    earlier text kept in %2")
                         .arg(native(leftover.file), native(leftover.backup)));
    return tr("A save was cut short before it had finished rewriting a file. The text the "
              "file held before is kept:\n\n%1\n\nCompare the file with its copy, and delete "
              "the copy once it is no longer needed.")
        .arg(lines.join(QLatin1Char('\n')));
}

} // namespace DocumentMessages
