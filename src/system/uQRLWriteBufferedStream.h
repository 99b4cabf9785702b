// A write-only stream that gathers small writes and hands them to a target stream in buffer-sized pieces.
#pragma once

#include <vector>

#include "platform/rtl/Classes.h"

QX_EXCEPTION(QxWriteBufferedStreamError, Exception)
QX_EXCEPTION(QxWriteBufferedStreamReadError, QxWriteBufferedStreamError)
QX_EXCEPTION(QxWriteBufferedStreamSeekError, QxWriteBufferedStreamError)
QX_EXCEPTION(QxWriteBufferedStreamSetSizeError, QxWriteBufferedStreamError)

class TQRLWriteBufferedStream : public TStream {
    QX_CLASS(TQRLWriteBufferedStream, TStream)
public:
    // No target, 4,096 bytes.
    TQRLWriteBufferedStream();
    // 10,240 bytes.
    explicit TQRLWriteBufferedStream(TStream* AStream);
    TQRLWriteBufferedStream(Integer ABufferSize, TStream* AStream);
    // Flushes and, while IAmStreamOwner, frees the target. Failures here are swallowed: call Flush first
    // when the outcome matters.
    ~TQRLWriteBufferedStream() override;
    TQRLWriteBufferedStream(const TQRLWriteBufferedStream&) = delete;
    TQRLWriteBufferedStream& operator=(const TQRLWriteBufferedStream&) = delete;

    using TStream::Read;
    using TStream::Write;
    // Read, Seek (and with it Position and Size) and SetSize raise "Function not supported".
    Int64 Read(void* Buffer, Int64 Count) override;
    Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
    void SetSize(Int64 NewSize) override;
    // Answers Count; a write larger than the buffer goes to the target at once and answers what it took.
    Int64 Write(const void* Buffer, Int64 Count) override;

    // Hands the buffered bytes to the target (without one they are dropped); raises EWriteError when the
    // target takes fewer.
    void Flush();
    // Flush, then empties the target.
    void Clear();

    bool IAmStreamOwner() const { return fIAmStreamOwner; }
    void SetIAmStreamOwner(bool Value) { fIAmStreamOwner = Value; }
    // Flushes first.
    TStream* Stream();
    // Flushes, frees the old target while it is owned, and takes the new one; the owner flag stays. A target
    // that leads back to this stream is refused.
    void SetStream(TStream* Value);
    Integer BufferSize() const { return fBufferSize; }
    void SetBufferSize(Integer Value);

private:
    void WriteToTarget(const uint8_t* data, Int64 count);

    Integer fBufferSize = 0;
    std::vector<uint8_t> fMemory;
    NativeInt fBufferPosition = 0;
    TStream* fStream = nullptr;
    bool fIAmStreamOwner = true;
};
