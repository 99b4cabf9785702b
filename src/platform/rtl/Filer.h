// The platform's filer: buffered readers and writers over a stream. Only the raw byte transfer is here;
// the tagged value encoding of persistent objects builds on it.
#pragma once

#include <vector>

#include "platform/rtl/Classes.h"

class TFiler : public TObject {
    QX_CLASS(TFiler, TObject)
public:
    // The filer neither owns nor frees the stream. BufSize must be positive.
    TFiler(TStream* stream, Integer bufSize);
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;
    TStream* Stream() const { return fStream; }

protected:
    TStream* fStream;
    std::vector<uint8_t> fBuffer;
    Integer fBufPos = 0;
    Integer fBufEnd = 0;
};

// Reads the stream ahead in buffer-sized pieces. FlushBuffer (and the destructor) gives the bytes read
// ahead but not consumed back to the stream, so its position ends where the reader stopped.
class TReader : public TFiler {
    QX_CLASS(TReader, TFiler)
public:
    explicit TReader(TStream* stream, Integer bufSize = 4096) : TFiler(stream, bufSize) {}
    ~TReader() override;
    // Reads exactly Count bytes; raises EReadError "Stream read error" when the stream ends first.
    void Read(void* buffer, Int64 count);
    // The position of the next byte to be read.
    Int64 Position();
    void SetPosition(Int64 value);
    void FlushBuffer();

private:
    void FillBuffer();
};

// Gathers bytes and writes them to the stream when the buffer is full and at FlushBuffer. The destructor
// flushes too but cannot report a failure: call FlushBuffer when the outcome matters.
class TWriter : public TFiler {
    QX_CLASS(TWriter, TFiler)
public:
    explicit TWriter(TStream* stream, Integer bufSize = 4096) : TFiler(stream, bufSize) {}
    ~TWriter() override;
    void Write(const void* buffer, Int64 count);
    // The position the next byte will have in the stream.
    Int64 Position();
    void SetPosition(Int64 value);
    // Writes the buffered bytes; raises EWriteError "Stream write error" when the stream takes fewer.
    void FlushBuffer();
};
