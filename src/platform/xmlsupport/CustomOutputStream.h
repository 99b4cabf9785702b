// Buffered output stream of the XML utilities: bytes collect in a buffer of fixed size and reach the
// target stream when the buffer is full, for blocks larger than the buffer, on FlushBuffer and at the end.
#pragma once

#include <vector>

#include "platform/rtl/Classes.h"

QX_EXCEPTION(EParserUtilsException, Exception)

class TUtilsCustomOutputStream : public TStream {
    QX_CLASS(TUtilsCustomOutputStream, TStream)
public:
    // The stream is not owned. Raises EParserUtilsException without a stream or with a buffer size below 1.
    TUtilsCustomOutputStream(TStream* Stream, Integer BufSize);
    // Flushes what is still buffered; a failure here is swallowed, so callers that must know flush first.
    ~TUtilsCustomOutputStream() override;
    TUtilsCustomOutputStream(const TUtilsCustomOutputStream&) = delete;
    TUtilsCustomOutputStream& operator=(const TUtilsCustomOutputStream&) = delete;

    Integer BufSize() const { return static_cast<Integer>(FBuffer.size()); }
    TStream* Stream() const { return FStream; }

    // Bytes written since creation: the target's advance plus what the buffer holds.
    virtual Int64 GetPosition();
    // Flushes, then moves the target to the start position plus Value.
    virtual void SetPosition(Int64 Value);
    // Buffered write of a whole block; raises EWriteError when the target takes fewer bytes.
    virtual void WriteBlock(const void* Buffer, Int64 Count);
    // Hands the buffered bytes to the target; raises EWriteError "Stream write error" when it takes fewer.
    virtual void FlushBuffer();

    // TStream: write only.
    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    using TStream::Read;
    using TStream::Write;

private:
    TStream* FStream;
    Int64 FStartPosition;
    std::vector<Byte> FBuffer;
    Integer FUsed = 0;
};
