// The words the user reads about loading and saving documents, made in this one place
// from what a read or a save came to. Paths are shown with the platform's separators,
// and each byte of a name that is no character as the replacement character.
#pragma once

#include "documents/DocumentReader.h"
#include "documents/saving/RewriteBackup.h"
#include "documents/saving/SaveResult.h"

#include <QList>
#include <QString>

namespace DocumentMessages {

// Why a save did not happen, as a sentence or two; empty for a save that was done.
QString reason(const SaveResult &result);

// Why a read did not happen; empty for a read that was done (or only cancelled).
QString reason(const ReadResult &read);

// The message of a file that could not be opened, or saved, and why.
QString cannotOpen(const QString &path, const QString &reason);
QString cannotSave(const QString &path, const QString &reason);

// What the user should know of a save that was done: the warning it carries as a
// sentence, empty for none; and the message of a file saved with that warning.
QString warning(const SaveResult &result);
QString savedWithWarning(const QString &path, const QString &warning);

// The notice of a file that was loaded although it kept changing while it was read.
QString changedWhileRead(const QString &path, const ReadResult &read);

// What to tell at start-up about the copies that rewrites cut short have left, or the
// empty text when there are none.
QString rewriteLeftovers(const QList<RewriteBackup::Leftover> &leftovers);

} // namespace DocumentMessages
