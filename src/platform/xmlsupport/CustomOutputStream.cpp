/*
 * Collects small writes in a fixed buffer and passes them to a target stream in larger pieces.
 * Write and WriteBlock fill the buffer, and FlushBuffer empties it. Moving the target flushes
 * first, so buffered bytes land where they were meant to go. Positions count from where the target
 * stood at construction.
 */
#include "platform/xmlsupport/CustomOutputStream.h"

#include <cstring>

TUtilsCustomOutputStream::TUtilsCustomOutputStream(TStream* Stream, Integer BufSize) : FStream(Stream) {
    if (!Stream) throw EParserUtilsException(u"Stream not specified.");
    if (BufSize < 1) throw EParserUtilsException(u"Buffer size must be positive.");
    FStartPosition = Stream->Position();
    FBuffer.resize(static_cast<size_t>(BufSize));
}

TUtilsCustomOutputStream::~TUtilsCustomOutputStream() {
    try {
        TUtilsCustomOutputStream::FlushBuffer();
    } catch (...) {
        // A destructor must not throw (whatever the target raised would end the process); callers that
        // need the outcome call FlushBuffer before freeing.
    }
}

// With a start of 100, the target at 108 and 5 bytes buffered, the result is 108 + 5 - 100 = 13.
Int64 TUtilsCustomOutputStream::GetPosition() { return FStream->Position() + FUsed - FStartPosition; }

void TUtilsCustomOutputStream::SetPosition(Int64 Value) {
    FlushBuffer();
    FStream->Seek(FStartPosition + Value, soBeginning);
}

void TUtilsCustomOutputStream::FlushBuffer() {
    if (FUsed == 0) return;
    Integer n = FUsed;
    FUsed = 0; // whatever happens, these bytes are not offered twice
    FStream->WriteBuffer(FBuffer.data(), n);
}

void TUtilsCustomOutputStream::WriteBlock(const void* Buffer, Int64 Count) {
    if (Count <= 0) return;
    // The flush keeps earlier bytes ahead of this block. A block exactly as large as the buffer is
    // still copied into it.
    if (Count > static_cast<Int64>(FBuffer.size())) {
        FlushBuffer();
        FStream->WriteBuffer(Buffer, Count);
        return;
    }
    if (FUsed + Count > static_cast<Int64>(FBuffer.size())) FlushBuffer();
    std::memcpy(FBuffer.data() + FUsed, Buffer, static_cast<size_t>(Count));
    FUsed += static_cast<Integer>(Count);
}

Int64 TUtilsCustomOutputStream::Read(void*, Int64) { throw EReadError(u"Stream read error"); }

Int64 TUtilsCustomOutputStream::Write(const void* buffer, Int64 count) {
    WriteBlock(buffer, count);
    return count < 0 ? 0 : count;
}

Int64 TUtilsCustomOutputStream::Seek(Int64 offset, TSeekOrigin origin) {
    switch (origin) {
    case soBeginning: SetPosition(offset); break;
    case soCurrent:
        // An offset of 0 merely asks for the position, so it causes no flush.
        if (offset != 0) SetPosition(GetPosition() + offset);
        break;
    case soEnd:
        FlushBuffer();
        FStream->Seek(offset, soEnd);
        break;
    }
    return GetPosition();
}
