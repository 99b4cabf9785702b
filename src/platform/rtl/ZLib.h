// The platform's zlib streams: everything written to a compression stream goes compressed into its
// destination; a decompression stream reads its source's compressed bytes back as plain ones.
#pragma once

#include "platform/rtl/Classes.h"

QX_EXCEPTION(EZLibError, Exception)
QX_EXCEPTION(EZCompressionError, EZLibError)
QX_EXCEPTION(EZDecompressionError, EZLibError)

enum class TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };

class TCustomZStream : public TStream {
    QX_CLASS(TCustomZStream, TStream)
public:
    ~TCustomZStream() override;
    TCustomZStream(const TCustomZStream&) = delete;
    TCustomZStream& operator=(const TCustomZStream&) = delete;

protected:
    explicit TCustomZStream(TStream* AStream);
    TStream* fStream;
    Int64 fStreamStartPos;
    void* fZStream; // the library's stream record
    std::vector<uint8_t> fBuffer;
};

class TZCompressionStream : public TCustomZStream {
    QX_CLASS(TZCompressionStream, TCustomZStream)
public:
    // AWindowBits as zlib takes them (15: a zlib stream with a 32 KiB window); memory level 8, default strategy.
    TZCompressionStream(TStream* ADest, TZCompressionLevel ACompressionLevel, Integer AWindowBits);
    // Finishes the zlib stream unless Finish did.
    ~TZCompressionStream() override;
    // Writes the rest of the compressed data and the stream's end; further writes are refused.
    void Finish();

    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    // Only the current position (the bytes written so far) can be asked for.
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    using TStream::Read;
    using TStream::Write;
    // Compressed bytes per plain byte so far, in percent of the plain size saved.
    double CompressionRate();

private:
    void FlushBuffer();
    bool fFinished = false;
    Int64 fTotalIn = 0;
};

class TZDecompressionStream : public TCustomZStream {
    QX_CLASS(TZDecompressionStream, TCustomZStream)
public:
    TZDecompressionStream(TStream* ASource, Integer AWindowBits);
    ~TZDecompressionStream() override;

    // Damaged, foreign or cut-off data raises EZDecompressionError.
    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    // Forward seeks read and drop; a seek to the start begins again; the end is found by reading on.
    // A backward seek elsewhere raises EZDecompressionError "Invalid stream operation".
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    using TStream::Read;
    using TStream::Write;

private:
    void Restart();
    Integer fWindowBits;
    Int64 fPosition = 0;
    bool fEnded = false;
    size_t fAvailIn = 0;
    size_t fNextIn = 0;
};
