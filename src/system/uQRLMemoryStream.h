// The framework's memory stream: made from and turned into byte arrays, loads and saves whole files.
// Counts and capacities are 32-bit: content of 2 GiB and more is refused.
#pragma once

#include "platform/rtl/Classes.h"

class TQRLCustomMemoryStream : public TStream {
    QX_CLASS(TQRLCustomMemoryStream, TStream)
public:
    TQRLCustomMemoryStream() = default;
    TQRLCustomMemoryStream(const TQRLCustomMemoryStream&) = delete;
    TQRLCustomMemoryStream& operator=(const TQRLCustomMemoryStream&) = delete;

    using TStream::Read;
    using TStream::Write;
    // 0 when the position is negative or beyond the end.
    Int64 Read(void* Buffer, Int64 Count) override;
    // No range check: the position may go below 0 or past the end.
    Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
    virtual void SaveToStream(TStream* Stream);
    void SaveToFile(const String& FileName);
    void* Memory() const { return FMemory; }

protected:
    void SetPointer(void* Ptr, NativeInt Size) {
        FMemory = static_cast<uint8_t*>(Ptr);
        FSize = Size;
    }

    uint8_t* FMemory = nullptr;
    NativeInt FSize = 0;
    NativeInt FPosition = 0;
};

class TQRLMemoryStream : public TQRLCustomMemoryStream {
    QX_CLASS(TQRLMemoryStream, TQRLCustomMemoryStream)
public:
    TQRLMemoryStream() = default;
    // The bytes, positioned at 0.
    explicit TQRLMemoryStream(const TBytes& ABytes);
    ~TQRLMemoryStream() override;

    using TQRLCustomMemoryStream::Read;
    using TQRLCustomMemoryStream::Write;
    virtual void SetSize(Integer NewSize);
    // Capacity and size become NewSize; a position past the new end moves to the end. New bytes are zero.
    void SetSize(Int64 NewSize) override;
    // Grows the stream as needed; a gap left by seeking past the end reads as zero bytes.
    Int64 Write(const void* Buffer, Int64 Count) override;
    void Clear();
    // The whole source from its start; this stream's position is not changed.
    void LoadFromStream(TStream* Stream);
    void LoadFromFile(const String& FileName);
    // The whole content, position kept.
    TBytes ToBytes();
    static TBytes LoadFileToBytes(const String& AFileName);
    static void SaveBytesToFile(const String& AFileName, const TBytes& ABytes);

protected:
    // Rounds NewCapacity up to 8 KiB steps (unless it equals the size) and answers the block of that size;
    // 0 frees the block. Raises EStreamError when no memory comes.
    virtual void* Realloc(Integer& NewCapacity);
    void SetCapacity(Integer NewCapacity);

    Integer FCapacity = 0;
};
