// How writing a document's text into a file ended: done, with the system's error code
// (errno, or GetLastError() on Windows), or with the text handed over disagreeing with
// the size it was said to have. Shared by each platform's writer.
#pragma once

#include "documents/saving/SaveResult.h"

struct WriteOutcome
{
    int error = 0;
    bool textChanged = false;

    bool ok() const { return error == 0 && !textChanged; }

    // What a write that did not end well makes of the save.
    SaveResult::Kind failureKind() const
    {
        return textChanged ? SaveResult::Kind::TextChanged : SaveResult::Kind::NotWritten;
    }
};
