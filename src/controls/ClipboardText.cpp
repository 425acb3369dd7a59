/*
 * Fetches the text in two tries: a direct read that feeds an encoder piece by piece, then Qt's own
 * text, encoded whole, whenever the first yields nullopt.
 */
#include "controls/ClipboardText.h"

#include "platform/ForeignSelection.h"
#include "text/ForeignTextEncoder.h"
#include "text/SnapshotText.h"

#include <optional>

namespace ClipboardText {

namespace {

bool ownedHere(const QClipboard &clipboard, QClipboard::Mode mode)
{
    switch (mode) {
    case QClipboard::Clipboard:
        return clipboard.ownsClipboard();
    case QClipboard::Selection:
        return clipboard.ownsSelection();
    case QClipboard::FindBuffer:
        // Counted as owned because readForeign would otherwise take this mode for Clipboard and
        // return the wrong text.
        break;
    }
    return true; // read through Qt
}

std::optional<TextSnapshot> readForeign(const QClipboard &clipboard, QClipboard::Mode mode)
{
    if (ownedHere(clipboard, mode))
        return std::nullopt;
    // Empty until the read reports its encoding; that callback has to run before the first part,
    // which dereferences the encoder.
    std::optional<ForeignTextEncoder> encoder;
    const auto encoding = [&encoder](ForeignSelection::Encoding given) {
        encoder.emplace(given == ForeignSelection::Encoding::Utf8
                            ? ForeignTextEncoder::Encoding::Utf8
                            : ForeignTextEncoder::Encoding::Latin1,
                        ForeignTextEncoder::Trim::AsClipboardText);
    };
    const auto part = [&encoder](const char *data, qint64 count) { encoder->add(data, count); };
    const ForeignSelection::Which which = mode == QClipboard::Selection
                                              ? ForeignSelection::Which::Primary
                                              : ForeignSelection::Which::Clipboard;
    // Parts already converted are dropped with the encoder, so the fallback starts from nothing
    // and no text is doubled.
    if (ForeignSelection::read(which, encoding, part) != ForeignSelection::Outcome::Read)
        return std::nullopt;
    // A finished read that never named an encoding gives an empty snapshot, not nullopt, so read()
    // accepts it and does not ask Qt.
    return encoder ? encoder->take() : TextSnapshot();
}

} // namespace

TextSnapshot read(const QClipboard &clipboard, QClipboard::Mode mode)
{
    if (std::optional<TextSnapshot> text = readForeign(clipboard, mode))
        return std::move(*text);
    return SnapshotText::encode(clipboard.text(mode));
}

} // namespace ClipboardText
