/*
 * Wraps zlib's deflate and inflate as platform streams: bytes written to the compressor come out
 * compressed on the destination, and reads from the decompressor pull compressed bytes from the
 * source and return plain ones. Both directions share a base that holds the zlib state and one
 * buffer, which always carries the compressed side. The compressor must see Finish, called
 * directly or by its destructor, before the destination holds a complete stream. The decompressor
 * moves forward only, so stepping back means starting again from the remembered source position.
 * Failures from zlib surface as exceptions with a readable text.
 */
#include "platform/rtl/ZLib.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace {

constexpr size_t cBufferSize = 65536;
const char16_t* const cInvalidStreamOp = u"Invalid stream operation";

z_stream* Z(void* p) { return static_cast<z_stream*>(p); }

// Prefers zlib's own detail text, which exists for some failures only, and falls back to a fixed
// text per code. Going through unsigned char keeps bytes above 127 from being sign-extended when
// widened.
String ZMessage(int code, const z_stream* z) {
    if (z && z->msg) {
        String s;
        for (const char* p = z->msg; *p; ++p) s += static_cast<Char>(static_cast<unsigned char>(*p));
        return s;
    }
    switch (code) {
    case Z_NEED_DICT: return u"need dictionary";
    case Z_STREAM_END: return u"stream end";
    case Z_ERRNO: return u"file error";
    case Z_STREAM_ERROR: return u"stream error";
    case Z_DATA_ERROR: return u"data error";
    case Z_MEM_ERROR: return u"insufficient memory";
    case Z_BUF_ERROR: return u"buffer error";
    case Z_VERSION_ERROR: return u"incompatible version";
    default: return u"unknown error";
    }
}

int LevelOf(TZCompressionLevel l) {
    switch (l) {
    case TZCompressionLevel::zcNone: return Z_NO_COMPRESSION;
    case TZCompressionLevel::zcFastest: return Z_BEST_SPEED;
    case TZCompressionLevel::zcDefault: return Z_DEFAULT_COMPRESSION;
    case TZCompressionLevel::zcMax: return Z_BEST_COMPRESSION;
    }
    return Z_NO_COMPRESSION;
}

} // namespace

// The zeroed z_stream matters: null allocator fields make zlib use its default memory functions.
// The start position is taken here, before anything is read, because Restart returns to it.
TCustomZStream::TCustomZStream(TStream* AStream)
    : fStream(AStream), fStreamStartPos(AStream ? AStream->Position() : 0), fZStream(new z_stream{}),
      fBuffer(cBufferSize) {
    QX_ASSERT(AStream != nullptr);
}

// Frees the state record alone. The derived destructors run first and must already have ended the
// zlib session, whose internal memory hangs off this record.
TCustomZStream::~TCustomZStream() { delete Z(fZStream); }

// ---- compression ----

TZCompressionStream::TZCompressionStream(TStream* ADest, TZCompressionLevel ACompressionLevel, Integer AWindowBits)
    : TCustomZStream(ADest) {
    const int rc = deflateInit2(Z(fZStream), LevelOf(ACompressionLevel), Z_DEFLATED, AWindowBits, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw EZCompressionError(ZMessage(rc, Z(fZStream)));
    Z(fZStream)->next_out = fBuffer.data();
    Z(fZStream)->avail_out = static_cast<uInt>(fBuffer.size());
}

TZCompressionStream::~TZCompressionStream() {
    try {
        Finish();
    } catch (...) {
        // a destination that fails here has reported its error to the writer already, or cannot
    }
    deflateEnd(Z(fZStream));
}

// Writes the filled part of the buffer and hands zlib the whole buffer again. With 65536 bytes of
// space and avail_out at 60000, 5536 bytes go out.
void TZCompressionStream::FlushBuffer() {
    z_stream* z = Z(fZStream);
    const size_t n = fBuffer.size() - z->avail_out;
    if (n > 0) fStream->WriteBuffer(fBuffer.data(), static_cast<Int64>(n));
    z->next_out = fBuffer.data();
    z->avail_out = static_cast<uInt>(fBuffer.size());
}

Int64 TZCompressionStream::Write(const void* buffer, Int64 count) {
    if (fFinished) throw EZCompressionError(cInvalidStreamOp);
    if (count <= 0) return 0;
    z_stream* z = Z(fZStream);
    const auto* p = static_cast<const Bytef*>(buffer);
    Int64 left = count;
    while (left > 0) {
        // zlib counts in uInt, so large requests are cut into pieces of at most 1 GiB; a 2.5 GiB
        // write takes three passes.
        const uInt piece = static_cast<uInt>(std::min<Int64>(left, 1 << 30));
        z->next_in = const_cast<Bytef*>(p);
        z->avail_in = piece;
        while (z->avail_in > 0) {
            const int rc = deflate(z, Z_NO_FLUSH);
            // Z_BUF_ERROR means no progress was possible this time, not that the stream is broken,
            // so it is tolerated here and in the other loops.
            if (rc != Z_OK && rc != Z_BUF_ERROR) throw EZCompressionError(ZMessage(rc, z));
            if (z->avail_out == 0) FlushBuffer();
        }
        p += piece;
        left -= piece;
    }
    fTotalIn += count;
    return count;
}

void TZCompressionStream::Finish() {
    if (fFinished) return;
    // Set before the work, so a failed Finish is not repeated by the destructor and later writes
    // are refused.
    fFinished = true;
    z_stream* z = Z(fZStream);
    z->next_in = nullptr;
    z->avail_in = 0;
    for (;;) {
        const int rc = deflate(z, Z_FINISH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw EZCompressionError(ZMessage(rc, z));
        // Leaves before the full-buffer test; the flush after the loop writes whatever the last
        // call produced.
        if (rc == Z_STREAM_END) break;
        if (z->avail_out == 0) FlushBuffer();
    }
    FlushBuffer();
}

Int64 TZCompressionStream::Read(void*, Int64) { throw EZCompressionError(cInvalidStreamOp); }

// Supports just the position query, answered in uncompressed bytes accepted so far.
Int64 TZCompressionStream::Seek(Int64 offset, TSeekOrigin origin) {
    if (offset == 0 && origin == soCurrent) return fTotalIn;
    throw EZCompressionError(cInvalidStreamOp);
}

// Percentage saved: 1000 bytes in and 250 out give 75. Negative when the output is larger than the
// input, and 0 before any input.
double TZCompressionStream::CompressionRate() {
    const z_stream* z = Z(fZStream);
    if (z->total_in == 0) return 0;
    return (1.0 - static_cast<double>(z->total_out) / static_cast<double>(z->total_in)) * 100.0;
}

// ---- decompression ----

TZDecompressionStream::TZDecompressionStream(TStream* ASource, Integer AWindowBits)
    : TCustomZStream(ASource), fWindowBits(AWindowBits) {
    const int rc = inflateInit2(Z(fZStream), AWindowBits);
    if (rc != Z_OK) throw EZDecompressionError(ZMessage(rc, Z(fZStream)));
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(Z(fZStream)); }

// Rebuilds the inflate state and rewinds the source, so the next Read yields the first plain byte
// again. Needs a source that can be repositioned.
void TZDecompressionStream::Restart() {
    inflateEnd(Z(fZStream));
    *Z(fZStream) = z_stream{};
    const int rc = inflateInit2(Z(fZStream), fWindowBits);
    if (rc != Z_OK) throw EZDecompressionError(ZMessage(rc, Z(fZStream)));
    fStream->SetPosition(fStreamStartPos);
    fPosition = 0;
    fEnded = false;
    fAvailIn = fNextIn = 0;
}

// Fills the request fully unless the compressed data ends first, so a short count means the end.
// When a request stops exactly at the last plain byte, the end marker may still be unread; a
// further Read then finds it and returns 0.
Int64 TZDecompressionStream::Read(void* buffer, Int64 count) {
    if (count <= 0 || fEnded) return 0;
    z_stream* z = Z(fZStream);
    auto* out = static_cast<Bytef*>(buffer);
    Int64 done = 0;
    while (done < count && !fEnded) {
        if (fAvailIn == 0) {
            const Int64 got = fStream->Read(fBuffer.data(), static_cast<Int64>(fBuffer.size()));
            fAvailIn = got > 0 ? static_cast<size_t>(got) : 0;
            fNextIn = 0;
            // The source ran dry before zlib reported the end of the stream, so the data is
            // truncated; an empty source lands here too.
            if (fAvailIn == 0) throw EZDecompressionError(u"Unexpected end of compressed data");
        }
        z->next_in = fBuffer.data() + fNextIn;
        z->avail_in = static_cast<uInt>(fAvailIn);
        const uInt want = static_cast<uInt>(std::min<Int64>(count - done, 1 << 30));
        z->next_out = out + done;
        z->avail_out = want;
        const int rc = inflate(z, Z_NO_FLUSH);
        // Input zlib left untouched stays in the buffer for the next pass or the next call.
        const size_t used = fAvailIn - z->avail_in;
        fNextIn += used;
        fAvailIn -= used;
        done += want - z->avail_out;
        if (rc == Z_STREAM_END) {
            fEnded = true;
            // give back what was read beyond the compressed data
            if (fAvailIn > 0) fStream->Seek(-static_cast<Int64>(fAvailIn), soCurrent);
            fAvailIn = 0;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            throw EZDecompressionError(ZMessage(rc, z));
        }
    }
    fPosition += done;
    return done;
}

Int64 TZDecompressionStream::Write(const void*, Int64) { throw EZDecompressionError(cInvalidStreamOp); }

// Works in uncompressed positions. From position 1000, an offset of -200 from the current one
// restarts and discards 800 bytes, so backward seeks cost a fresh decompression.
Int64 TZDecompressionStream::Seek(Int64 offset, TSeekOrigin origin) {
    Int64 target;
    if (origin == soBeginning) {
        target = offset;
    } else if (origin == soCurrent) {
        target = fPosition + offset;
    } else {
        // the end is where the data ends: read on to find it, then step back
        uint8_t sink[4096];
        while (Read(sink, sizeof sink) > 0) {
        }
        if (offset == 0) return fPosition;
        target = fPosition + offset;
    }
    if (target == fPosition) return fPosition;
    if (target < fPosition) {
        if (target < 0) throw EZDecompressionError(cInvalidStreamOp);
        Restart();
    }
    uint8_t sink[4096];
    while (fPosition < target) {
        const Int64 n = Read(sink, std::min<Int64>(target - fPosition, sizeof sink));
        // A target beyond the data stops at its end, and the position returned is then smaller
        // than the one asked for.
        if (n <= 0) break;
    }
    return fPosition;
}
