/*
 * Copies, compares, reads, writes and re-encodes streams. The copies work from the current
 * positions in blocks that grow, and return the number of bytes moved. Text passes through byte
 * arrays: reading takes the whole stream from its start and decodes it, while writing encodes and
 * stores at the current position. A change of code page joins both, emptying the stream in
 * between.
 */
#include "system/iQRLStreams.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/rtl/Filer.h"
#include "runtime/iQRLEncodings.h"

namespace {

constexpr Int64 cFirstChunk = 256;
constexpr Int64 cLastGrowth = 65535; // a chunk grows fourfold while it is at most this size

// Next chunk size after a full round: fourfold while small, never beyond what is left to copy.
Int64 NextChunk(Int64 chunk, Int64 count, Int64 remaining) {
    // Sizes run 256, 1024, 4096, 16384, 65536 and then stay. With 1000 bytes to copy, 744 are left
    // after the first round, so 1024 is cut to 744.
    if (chunk <= cLastGrowth && (count <= 0 || remaining >= chunk)) chunk *= 4;
    if (count > 0 && remaining < chunk) chunk = remaining;
    return chunk;
}

// The loop of Copy and CopyToWriter: Read may answer fewer bytes; a short round ends the copy.
template <class TWriteFn> Int64 CopyLoop(TStream* source, Int64 count, TWriteFn write) {
    // A count of 0 or less means up to the end of the source. A source that ends early is no
    // error: the total returned is then below the count.
    std::vector<uint8_t> buffer(static_cast<size_t>(cFirstChunk), 0);
    Int64 chunk = cFirstChunk;
    Int64 remaining = count;
    Int64 total = 0;
    for (;;) {
        const Int64 wanted = count > 0 ? std::min(remaining, chunk) : chunk;
        const Int64 got = std::max<Int64>(source->Read(buffer.data(), wanted), 0);
        if (got > 0) write(buffer.data(), got);
        total += got;
        if (count > 0) {
            // Leaves once the count is met, so NextChunk is not called with nothing left and
            // cannot answer 0.
            if (got == remaining) break;
            remaining -= got;
        }
        if (got < chunk) break;
        chunk = NextChunk(chunk, count, remaining);
        if (static_cast<Int64>(buffer.size()) < chunk) buffer.resize(static_cast<size_t>(chunk));
    }
    return total;
}

} // namespace

Int64 QRLStream::Copy(TStream* ASource, TStream* ADestination, Int64 ACount) {
    QX_ASSERT(ASource != nullptr && ADestination != nullptr);
    // a destination that takes fewer bytes must not pass for a complete copy
    return CopyLoop(ASource, ACount, [&](const uint8_t* p, Int64 n) { ADestination->WriteBuffer(p, n); });
}

Int64 QRLStream::CopyToWriter(TStream* ASource, TWriter* ADestination, Int64 ACount) {
    QX_ASSERT(ASource != nullptr && ADestination != nullptr);
    return CopyLoop(ASource, ACount, [&](const uint8_t* p, Int64 n) { ADestination->Write(p, n); });
}

Int64 QRLStream::CopyFromReader(TReader* ASource, TStream* ADestination, Int64 ACount) {
    QX_ASSERT(ASource != nullptr && ADestination != nullptr);
    // Unlike in Copy, a count of 0 copies nothing here. The loop takes no length from Read that
    // could end it and counts each n as delivered.
    if (ACount <= 0) return 0;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(ACount, cFirstChunk)), 0);
    Int64 chunk = cFirstChunk;
    Int64 remaining = ACount;
    Int64 total = 0;
    for (;;) {
        const Int64 n = std::min(remaining, chunk);
        if (static_cast<Int64>(buffer.size()) < n) buffer.resize(static_cast<size_t>(n));
        ASource->Read(buffer.data(), n);
        ADestination->WriteBuffer(buffer.data(), n);
        total += n;
        remaining -= n;
        if (remaining == 0 || n < chunk) break;
        chunk = NextChunk(chunk, ACount, remaining);
    }
    return total;
}

// Compares the full contents whatever the positions are. Different sizes answer at once without
// moving either stream; equal streams are both left at their end.
bool QRLStream::Equal(TStream* AStream1, TStream* AStream2, Integer ABlockSize) {
    QX_ASSERT(AStream1 != nullptr && AStream2 != nullptr);
    QX_ASSERT(ABlockSize > 0);
    const Int64 size = AStream1->Size();
    if (size != AStream2->Size()) return false;
    // one stream read twice would compare its first block with its second one
    if (AStream1 == AStream2) {
        AStream1->SetPosition(size);
        return true;
    }
    std::vector<uint8_t> b1(static_cast<size_t>(ABlockSize)), b2(static_cast<size_t>(ABlockSize));
    AStream1->SetPosition(0);
    AStream2->SetPosition(0);
    for (;;) {
        if (AStream1->Position() >= size) return true;
        const Int64 n = AStream1->Read(b1.data(), ABlockSize);
        // a stream that ends before its reported size cannot be shown equal (and must not loop forever)
        if (n <= 0) return false;
        Int64 got = 0;
        // The second stream may deliver in smaller pieces, say 60 and 40 for a block of 100.
        // Asking for no more than is missing keeps both blocks aligned.
        while (got < n) {
            const Int64 r = AStream2->Read(b2.data() + got, n - got);
            if (r <= 0) return false;
            got += r;
        }
        if (std::memcmp(b1.data(), b2.data(), static_cast<size_t>(n)) != 0) return false;
    }
}

TBytes QRLStream::ReadBytes(TStream* AStream, Integer APosition, Integer ACount, bool AReadBuffer) {
    QX_ASSERT(AStream != nullptr);
    if (ACount <= 0) return TBytes();
    TBytes result(static_cast<size_t>(ACount));
    TPositionKeeper keep(AStream);
    AStream->SetPosition(APosition);
    if (AReadBuffer) {
        AStream->ReadBuffer(result.data(), ACount);
    } else {
        // A short read shortens the result: 4 bytes out of 10 give an array of 4. The branch above
        // raises instead.
        const Int64 n = AStream->Read(result.data(), ACount);
        result.resize(static_cast<size_t>(std::clamp<Int64>(n, 0, ACount)));
    }
    return result;
}

TBytes QRLStream::ReadBytes(TStream* AStream) {
    QX_ASSERT(AStream != nullptr);
    const Int64 size = AStream->Size();
    // The count parameter is 32 bits wide, so a larger size would be cut by the cast. An empty
    // stream passes and gives an empty array.
    if (size > std::numeric_limits<Integer>::max()) throw EStreamError(u"Stream too large to read at once");
    return ReadBytes(AStream, 0, static_cast<Integer>(size), true);
}

void QRLStream::WriteBytes(TStream* AStream, const TBytes& ABuffer) {
    QX_ASSERT(AStream != nullptr);
    // a short write raises: the bytes must not be lost unnoticed
    if (!ABuffer.empty()) AStream->WriteBuffer(ABuffer.data(), static_cast<Int64>(ABuffer.size()));
}

String QRLStream::ReadString(TStream* AStream, Integer ACodePage) {
    QX_ASSERT(AStream != nullptr);
    const std::unique_ptr<TEncoding> encoding(QRLEncoding::NewEncoding(ACodePage));
    return encoding->GetString(ReadBytes(AStream));
}

// Writes at the current position, whereas ReadString takes the whole stream from 0.
void QRLStream::WriteString(TStream* AStream, const String& AString, Integer ACodePage) {
    QX_ASSERT(AStream != nullptr);
    const std::unique_ptr<TEncoding> encoding(QRLEncoding::NewEncoding(ACodePage));
    WriteBytes(AStream, encoding->GetBytes(AString));
}

// Judges by the first two bytes alone. ALittleEndian is set just when the answer is true;
// otherwise it keeps the caller's value.
bool QRLStream::ContainsUTF16(TStream* AStream, bool& ALittleEndian) {
    QX_ASSERT(AStream != nullptr);
    TPositionKeeper keep(AStream);
    if (AStream->Size() < 2) return false;
    uint8_t mark[2];
    AStream->SetPosition(0);
    AStream->ReadBuffer(mark, 2);
    if (mark[0] == 0xFF && mark[1] == 0xFE) {
        ALittleEndian = true;
        return true;
    }
    if (mark[0] == 0xFE && mark[1] == 0xFF) {
        ALittleEndian = false;
        return true;
    }
    return false;
}

bool QRLStream::ContainsUTF16(TStream* AStream) {
    bool littleEndian = false;
    return ContainsUTF16(AStream, littleEndian);
}

void QRLStream::ConvertEncoding(TStream* AStream, Integer ASourceCP, Integer ADestinationCP) {
    QX_ASSERT(AStream != nullptr);
    const std::unique_ptr<TEncoding> source(QRLEncoding::NewEncoding(ASourceCP));
    const std::unique_ptr<TEncoding> destination(QRLEncoding::NewEncoding(ADestinationCP));
    // The whole new text is ready before the stream is emptied, so an exception from reading or
    // converting leaves the old content in place. Afterwards the position is at the end of the new
    // text.
    const TBytes converted = TEncoding::Convert(source.get(), destination.get(), ReadBytes(AStream));
    AStream->SetSize(0);
    // a stream that cannot be truncated would keep a tail of the old text behind the new one
    if (AStream->Size() != 0) throw EStreamError(u"Stream cannot be truncated");
    AStream->SetPosition(0);
    WriteBytes(AStream, converted);
}
