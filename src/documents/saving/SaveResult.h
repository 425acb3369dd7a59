// What one save came to: done, or the one reason it stopped, with the system's own error
// code and the path that the reason concerns; a save that was done may carry a warning.
// It holds no words for the user: those are made from it in one place, DocumentMessages.
#pragma once

#include "documents/saving/WindowsFileChecks.h"

#include <QFlags>
#include <QString>

struct [[nodiscard]] SaveResult
{
    enum class Kind
    {
        Saved,
        NoName,                     // no path was given
        NameNotAllowed,             // a name Windows refuses: see name
        IsFolder,                   // path is a folder
        NotRegularFile,             // a device, a pipe or a socket
        ReadOnly,                   // the file is marked read-only
        ReadOnlyFileSystem,         // the file is on a read-only file system
        FolderOnReadOnlyFileSystem, // path: the folder
        NoSuchFolder,               // path: the folder
        NotAFolder,                 // path: the part of the path that is no folder
        NoAccessToFolder,           // path: a folder that may not be reached
        NoWriteInFolder,            // path: a folder that may not take a new file
        NoReadAccess,               // the file may be written but not read, which a save needs
        NoWriteAccess,              // the file may not be written
        HeldOpen,                   // another program holds the file open without sharing it
        NameTooLong,                // the name or the path, for the file system
        ReplacedMeanwhile,          // the file was moved or replaced while it was saved
        TextChanged,                // the text handed over disagreed with its size
        CannotOpen,                 // error: why the file could not be opened for writing
        NotWritten,                 // error: why the writing failed
        NoBackup,                   // error: why no copy of the earlier text could be kept
        OutOfMemory,                // not enough memory to write the text
    };

    // What became of the file's earlier text when a rewrite in place failed part way.
    enum class EarlierText
    {
        Untouched,      // nothing of it was overwritten
        PutBack,        // it was written back from its copy: the file is as it was
        KeptInBackup,   // it is in the copy at backup; the file may be part new
        MayBeIncomplete // no copy held it, and the file may be part new
    };

    // What the user should know of a save that was done: the new text is in the file,
    // but not all went as it should.
    enum class Warning
    {
        None,
        NotConfirmedOnDisk, // warningError: a flush, close or folder sync that failed afterwards
        AttributesNotKept,  // the file system would not keep some of its attributes: notKept
    };

    // The attributes of a file that a save keeps (a saved file is always marked for
    // backup, Archive, since its text changed).
    enum class Attribute
    {
        Hidden = 0x1,
        System = 0x2,
        NotContentIndexed = 0x4,
    };
    Q_DECLARE_FLAGS(Attributes, Attribute)

    Kind kind = Kind::Saved;
    int error = 0; // errno, or GetLastError() on Windows; 0 when none applies
    QString path;  // the file, or for the folder kinds the folder
    EarlierText earlier = EarlierText::Untouched;
    QString backup;                    // where the earlier text is, for KeptInBackup
    WindowsFileChecks::NameCheck name; // the rule, for NameNotAllowed
    Warning warning = Warning::None;   // only for Saved
    int warningError = 0;              // the system's code behind the warning
    Attributes notKept;                // for AttributesNotKept

    // The file holds the new text, with or without a warning.
    bool ok() const { return kind == Kind::Saved; }

    static SaveResult saved() { return {}; }
    static SaveResult savedWithWarning(Warning warning, int error, const QString &path)
    {
        SaveResult result;
        result.path = path;
        result.warning = warning;
        result.warningError = error;
        return result;
    }
    // The earlier text is in the copy at backupPath, and the file may be part new.
    void keepEarlierIn(const QString &backupPath)
    {
        earlier = EarlierText::KeptInBackup;
        backup = backupPath;
    }

    static SaveResult failed(Kind kind, int error = 0, const QString &path = QString())
    {
        SaveResult result;
        result.kind = kind;
        result.error = error;
        result.path = path;
        return result;
    }
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SaveResult::Attributes)
