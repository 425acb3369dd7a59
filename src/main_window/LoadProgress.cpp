/*
 * Ties a progress dialog to a reader by signals in both directions: progress moves the bar, and
 * cancelling stops the reader.
 */
#include "main_window/LoadProgress.h"

#include "documents/ChunkedReader.h"

#include <QDir>

namespace {

// A fixed scale keeps the bar's int range independent of the 64-bit file size.
constexpr int kSteps = 1000;
constexpr int kShowAfterMs = 500;

} // namespace

LoadProgress::LoadProgress(ChunkedReader &reader, const QString &path, QWidget *parent)
    : QProgressDialog(parent), m_reader(reader)
{
    setWindowTitle(QStringLiteral("Mirotype"));
    setLabelText(tr("Loading %1...").arg(QDir::toNativeSeparators(path)));
    setRange(0, kSteps);
    setMinimumDuration(kShowAfterMs);
    setAutoClose(false);
    setAutoReset(false);
    setValue(0);
    connect(this, &QProgressDialog::canceled, &reader, &ChunkedReader::cancel);
    connect(&reader, &ChunkedReader::progress, this, &LoadProgress::follow);
}

void LoadProgress::follow(qint64 bytesRead, qint64 expectedSize)
{
    // Cancelled also by Escape or its close box, which emit no canceled().
    if (wasCanceled())
        m_reader.cancel();
    else if (expectedSize > 0)
        setValue(int(qMin<qint64>(kSteps, bytesRead * kSteps / expectedSize)));
}
