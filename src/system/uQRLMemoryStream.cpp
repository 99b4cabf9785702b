#include "system/uQRLMemoryStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "system/iQRLStreams.h"

namespace {

constexpr Int64 cMaxSize = std::numeric_limits<Integer>::max();
constexpr Integer cMemoryDelta = 0x2000; // the block grows in steps of 8 KiB

[[noreturn]] void OutOfMemory() { throw EStreamError(u"Out of memory while expanding memory stream"); }

} // namespace

// ---- TQRLCustomMemoryStream

Int64 TQRLCustomMemoryStream::Read(void* Buffer, Int64 Count) {
    if (FPosition < 0 || Count < 0) return 0;
    const Int64 n = std::min<Int64>(Count, static_cast<Int64>(FSize) - FPosition);
    if (n <= 0) return 0;
    std::memcpy(Buffer, FMemory + FPosition, static_cast<size_t>(n));
    FPosition += static_cast<NativeInt>(n);
    return n;
}

Int64 TQRLCustomMemoryStream::Seek(Int64 Offset, TSeekOrigin Origin) {
    // no range check: the position wraps as a native integer does, never overflows
    const auto wrap = [](Int64 a, Int64 b) {
        return static_cast<NativeInt>(static_cast<UInt64>(a) + static_cast<UInt64>(b));
    };
    switch (Origin) {
    case soBeginning: FPosition = static_cast<NativeInt>(Offset); break;
    case soCurrent: FPosition = wrap(FPosition, Offset); break;
    case soEnd: FPosition = wrap(FSize, Offset); break;
    }
    return FPosition;
}

void TQRLCustomMemoryStream::SaveToStream(TStream* Stream) {
    QX_ASSERT(Stream != nullptr);
    if (FSize != 0) Stream->WriteBuffer(FMemory, FSize);
}

void TQRLCustomMemoryStream::SaveToFile(const String& FileName) {
    TFileStream stream(FileName, fmCreate);
    SaveToStream(&stream);
}

// ---- TQRLMemoryStream

TQRLMemoryStream::TQRLMemoryStream(const TBytes& ABytes) {
    QRLStream::WriteBytes(this, ABytes);
    FPosition = 0;
    FCapacity = static_cast<Integer>(FSize);
}

TQRLMemoryStream::~TQRLMemoryStream() { Clear(); }

void TQRLMemoryStream::Clear() {
    SetCapacity(0);
    FSize = 0;
    FPosition = 0;
}

void* TQRLMemoryStream::Realloc(Integer& NewCapacity) {
    if (NewCapacity > 0 && NewCapacity != FSize) {
        const Int64 rounded = (static_cast<Int64>(NewCapacity) + (cMemoryDelta - 1)) & ~Int64(cMemoryDelta - 1);
        // the last step below 2 GiB cannot be rounded up in 32 bits: take the exact size there
        if (rounded <= cMaxSize) NewCapacity = static_cast<Integer>(rounded);
    }
    if (NewCapacity == FCapacity) return FMemory;
    if (NewCapacity == 0) {
        std::free(FMemory);
        return nullptr;
    }
    void* block = std::realloc(FMemory, static_cast<size_t>(NewCapacity));
    if (!block) OutOfMemory();
    return block;
}

void TQRLMemoryStream::SetCapacity(Integer NewCapacity) {
    SetPointer(Realloc(NewCapacity), FSize); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) from the destructor the stream's own; no descendant overrides Realloc
    FCapacity = NewCapacity;
}

void TQRLMemoryStream::SetSize(Integer NewSize) { SetSize(static_cast<Int64>(NewSize)); }

void TQRLMemoryStream::SetSize(Int64 NewSize) {
    if (NewSize < 0) throw EStreamError(u"Invalid memory stream size");
    if (NewSize > cMaxSize) OutOfMemory();
    const NativeInt oldPosition = FPosition;
    const NativeInt oldSize = FSize;
    SetCapacity(static_cast<Integer>(NewSize));
    FSize = static_cast<NativeInt>(NewSize);
    // the block may hold leftovers of earlier content or of the allocator
    if (FSize > oldSize) std::memset(FMemory + oldSize, 0, static_cast<size_t>(FSize - oldSize));
    if (oldPosition > NewSize) Seek(0, soEnd);
}

Int64 TQRLMemoryStream::Write(const void* Buffer, Int64 Count) {
    // a position far beyond the 32-bit range must not overflow the sum
    if (FPosition < 0 || Count < 0 || Count > cMaxSize - FPosition) return 0;
    const Int64 end = static_cast<Int64>(FPosition) + Count;
    if (end <= 0) return 0;
    if (end > FSize) {
        if (end > FCapacity) SetCapacity(static_cast<Integer>(end));
        // a gap left by seeking past the end reads as zeros, not as stale memory
        if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
        FSize = static_cast<NativeInt>(end);
    }
    std::memcpy(FMemory + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = static_cast<NativeInt>(end);
    return Count;
}

void TQRLMemoryStream::LoadFromStream(TStream* Stream) {
    QX_ASSERT(Stream != nullptr);
    if (Stream == this) return; // already its own content
    Stream->SetPosition(0);
    const Int64 size = Stream->Size();
    if (size > cMaxSize) OutOfMemory();
    SetSize(size);
    if (size != 0) Stream->ReadBuffer(FMemory, size);
}

void TQRLMemoryStream::LoadFromFile(const String& FileName) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

TBytes TQRLMemoryStream::ToBytes() { return QRLStream::ReadBytes(this); }

TBytes TQRLMemoryStream::LoadFileToBytes(const String& AFileName) {
    TQRLMemoryStream stream;
    stream.LoadFromFile(AFileName);
    return stream.ToBytes();
}

void TQRLMemoryStream::SaveBytesToFile(const String& AFileName, const TBytes& ABytes) {
    TQRLMemoryStream stream(ABytes);
    stream.SaveToFile(AFileName);
}
