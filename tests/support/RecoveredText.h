// What a start would bring back of the unsaved text that an instance keeps on the disk,
// read as the window reads it (the base, then the journals replayed onto it), and which
// instances keep any: for tests that link the recovery module.
#pragma once

#include "documents/recovery/RecoveryChain.h"
#include "documents/recovery/RecoveryFile.h"
#include "support/TestFiles.h"
#include "text/TextDocument.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace RecoveredText {

// The text, or "<nothing to restore>".
inline QByteArray of(const QString &snapshotPath)
{
    const RecoveryChain chain = RecoveryChain::inspect(snapshotPath);
    QByteArray base;
    switch (chain.base()) {
    case RecoveryChain::BaseKind::Snapshot:
        base = RecoveryFile::read(chain.basePath()).text;
        break;
    case RecoveryChain::BaseKind::File:
        base = TestFiles::readBytes(chain.basePath()).left(chain.baseLength());
        break;
    case RecoveryChain::BaseKind::Empty:
        break;
    case RecoveryChain::BaseKind::None:
        return QByteArrayLiteral("<nothing to restore>");
    }
    TextDocument document;
    document.setText(base);
    chain.replay(document);
    return document.text();
}

// The snapshot paths of the instances that keep text in folder (a snapshot or a
// journal), sorted.
inline QStringList instancesIn(const QString &folder)
{
    static const QRegularExpression name(
        QStringLiteral("^(unsaved-[^.]+\\.recovery)(\\.[0-9]+\\.journal)?$"));
    QSet<QString> found;
    for (const QString &file : QDir(folder).entryList(QDir::Files)) {
        const QRegularExpressionMatch match = name.match(file);
        if (match.hasMatch())
            found.insert(QDir(folder).filePath(match.captured(1)));
    }
    QStringList sorted(found.begin(), found.end());
    sorted.sort();
    return sorted;
}

} // namespace RecoveredText
