/*
 * Collects small writes in one memory block and passes them to the target when the block overflows
 * or a flush is asked for. The buffered bytes always occupy the start of the block, up to
 * fBufferPosition. Each method that reads, replaces or empties the target, or resizes the block,
 * flushes first, so the target receives the bytes in the order they were written. Without a
 * target, writes are still accepted and their bytes are dropped.
 */
#include "system/uQRLWriteBufferedStream.h"

#include <cstring>

namespace {
const char16_t* const cNotSupported = u"Function not supported";
}

TQRLWriteBufferedStream::TQRLWriteBufferedStream() : TQRLWriteBufferedStream(4096, nullptr) {}

TQRLWriteBufferedStream::TQRLWriteBufferedStream(TStream* AStream) : TQRLWriteBufferedStream(10240, AStream) {}

TQRLWriteBufferedStream::TQRLWriteBufferedStream(Integer ABufferSize, TStream* AStream)
    : fBufferSize(ABufferSize), fStream(AStream) {
    QX_ASSERT(ABufferSize >= 0);
    fMemory.resize(static_cast<size_t>(ABufferSize));
}

TQRLWriteBufferedStream::~TQRLWriteBufferedStream() {
    try {
        Flush();
    } catch (...) {
    }
    try {
        std::vector<uint8_t>().swap(fMemory);
    } catch (...) {
    }
    try {
        if (fIAmStreamOwner) {
            TStream* target = fStream;
            // The member is cleared before the delete, so nothing can reach the half-destroyed
            // target through this stream.
            fStream = nullptr;
            delete target;
        }
    } catch (...) {
    }
}

Int64 TQRLWriteBufferedStream::Read(void*, Int64) { throw QxWriteBufferedStreamReadError(cNotSupported); }

Int64 TQRLWriteBufferedStream::Seek(Int64, TSeekOrigin) { throw QxWriteBufferedStreamSeekError(cNotSupported); }

void TQRLWriteBufferedStream::SetSize(Int64) { throw QxWriteBufferedStreamSetSizeError(cNotSupported); }

void TQRLWriteBufferedStream::WriteToTarget(const uint8_t* data, Int64 count) {
    // a target that takes fewer bytes would lose the rest unnoticed
    if (fStream && count > 0) fStream->WriteBuffer(data, count);
}

Int64 TQRLWriteBufferedStream::Write(const void* Buffer, Int64 Count) {
    if (Count <= 0) return 0;
    const auto* data = static_cast<const uint8_t*>(Buffer);
    // Earlier bytes must leave before a large block bypasses the buffer, or the order would break.
    // With a buffer size of 0, every non-empty write takes this path.
    if (Count > fBufferSize) {
        Flush();
        return fStream ? fStream->Write(data, Count) : Count;
    }
    const NativeInt free = fBufferSize - fBufferPosition;
    if (fBufferPosition + Count <= fBufferSize) {
        std::memcpy(fMemory.data() + fBufferPosition, data, static_cast<size_t>(Count));
        fBufferPosition += static_cast<NativeInt>(Count);
        return Count;
    }
    // Fill the block, send it whole, keep the remainder. With size 10, position 7 and Count 5, 3
    // bytes complete the block, 10 are sent and 2 stay. The remainder fits because Count is at
    // most the buffer size here.
    std::memcpy(fMemory.data() + fBufferPosition, data, static_cast<size_t>(free));
    fBufferPosition = 0;
    WriteToTarget(fMemory.data(), fBufferSize);
    const Int64 rest = Count - free;
    std::memcpy(fMemory.data(), data + free, static_cast<size_t>(rest));
    fBufferPosition = static_cast<NativeInt>(rest);
    return Count;
}

void TQRLWriteBufferedStream::Flush() {
    const NativeInt n = fBufferPosition;
    // empty in every case: bytes handed over once must not be sent again
    fBufferPosition = 0;
    WriteToTarget(fMemory.data(), n);
}

void TQRLWriteBufferedStream::Clear() {
    Flush();
    if (fStream) fStream->SetSize(0);
}

TStream* TQRLWriteBufferedStream::Stream() {
    Flush();
    return fStream;
}

void TQRLWriteBufferedStream::SetStream(TStream* Value) {
    // a target that writes back into this stream would hand each write round without end (and, owned, free
    // this stream from its own destructor)
    for (TStream* s = Value; s;) {
        if (s == this) throw QxWriteBufferedStreamError(u"A buffered stream cannot write into itself");
        auto* buffered = dynamic_cast<TQRLWriteBufferedStream*>(s);
        s = buffered ? buffered->fStream : nullptr;
    }
    Flush();
    // Setting the current target again must not free it.
    if (fStream && fIAmStreamOwner && fStream != Value) delete fStream;
    fStream = Value;
}

void TQRLWriteBufferedStream::SetBufferSize(Integer Value) {
    QX_ASSERT(Value >= 0);
    Flush();
    if (Value != fBufferSize) {
        // The new block is allocated before the size changes, so a failed allocation leaves the
        // old block and size in force.
        std::vector<uint8_t>(static_cast<size_t>(Value)).swap(fMemory);
        fBufferSize = Value;
    }
}
