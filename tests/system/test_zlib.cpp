/*
 * Checks compression and decompression between streams, readers and writers, with zlib's own
 * uncompress as an independent judge of the format. Most tests send generated bytes through the
 * two helpers, which also hand back the count each call returns: source bytes taken when
 * compressing, bytes produced when decompressing. The remaining tests work on the streams
 * directly, because there the positions left behind matter as much as the data.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "platform/rtl/Filer.h"
#include "system/iQRLZLibFunc.h"
#include "system/uQRLZLib.h"

namespace {

// The same bytes come out on every run. Blocks of 1000 alternate, starting with text, so
// Sample(100) is text only while Sample(3000) has noise from 1000 to 1999.
TBytes Sample(size_t n) {
    TBytes b(n);
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps by definition. The noise takes the top byte because the low
        // bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        // half compressible text, half noise
        b[i] = (i / 1000) % 2 ? static_cast<Byte>(x >> 24) : static_cast<Byte>('a' + i % 7);
    }
    return b;
}

// A count of 0 means everything up to the end of the source.
TBytes CompressBytes(const TBytes& data, Integer level, Int64* passed = nullptr) {
    TBytesStream src(data), dst;
    const Int64 n = QRLZLibFunc::Compress(&src, &dst, 0, level);
    if (passed) *passed = n;
    return dst.Bytes();
}

TBytes DecompressBytes(const TBytes& data, Int64 count = 0, Int64* passed = nullptr) {
    TBytesStream src(data), dst;
    const Int64 n = QRLZLibFunc::Decompress(&src, &dst, count);
    if (passed) *passed = n;
    return dst.Bytes();
}

} // namespace

// Only 1, 2 and 3 have a meaning of their own; zero and below store without compressing, and
// anything above 3 falls back to the fastest level.
TEST(QRLZLib, ConvertCompressionLevel) {
    using L = QRLZLib;
    const std::pair<Integer, L::TQRLZCompressionLevel> cases[] = {
        {-5, L::zcNone}, {-1, L::zcNone}, {0, L::zcNone}, {1, L::zcFastest},
        {2, L::zcDefault}, {3, L::zcMax}, {4, L::zcFastest}, {7, L::zcFastest}, {9, L::zcFastest}};
    for (auto [in, out] : cases) EXPECT_EQ(L::ConvertZCompressionLevel(in), out) << in;
}

TEST(QRLZLibFunc, RoundTripAtEveryLevel) {
    for (size_t size : {size_t(0), size_t(1), size_t(1000), size_t(300000)}) {
        const TBytes data = Sample(size);
        size_t storedSize = 0, maxSize = 0;
        for (Integer level : {-1, 0, 1, 2, 3, 9}) {
            // Starting at -1 shows that the count was really returned, even for the empty source,
            // where the right answer is 0.
            Int64 in = -1, out = -1;
            const TBytes z = CompressBytes(data, level, &in);
            EXPECT_EQ(in, static_cast<Int64>(size));
            ASSERT_GE(z.size(), 2u);
            EXPECT_EQ(z[0], 0x78) << level; // zlib header of a 32 KiB window
            EXPECT_EQ(DecompressBytes(z, 0, &out), data) << size << " " << level;
            EXPECT_EQ(out, static_cast<Int64>(size));
            // zlib's own reader agrees: plain zlib data, nothing around it
            uLongf len = static_cast<uLongf>(size);
            // One byte more than needed, so that the buffer has a valid address for size 0 too.
            // The variable len carries the capacity in and the real length out.
            TBytes plain(size + 1);
            ASSERT_EQ(uncompress(plain.data(), &len, z.data(), static_cast<uLong>(z.size())), Z_OK);
            EXPECT_EQ(len, size);
            if (level == 0) storedSize = z.size();
            if (level == 9) maxSize = z.size();
        }
        // For an empty or one-byte source the header and checksum outweigh any gain, so sizes are
        // compared only from 1000 bytes up.
        if (size >= 1000) {
            EXPECT_LT(maxSize, storedSize) << "level 9 must compress, level 0 stores";
        }
    }
}

TEST(QRLZLibFunc, EmptySourceGivesACompleteStream) {
    Int64 n = -1;
    const TBytes z = CompressBytes({}, 2, &n);
    EXPECT_EQ(n, 0);
    // header, an empty final block, the Adler-32 of nothing (1)
    ASSERT_EQ(z.size(), 8u);
    // zlib writes the checksum with its highest byte first, so the value 1 ends the stream as 0,
    // 0, 0, 1.
    EXPECT_EQ((TBytes(z.end() - 4, z.end())), (TBytes{0, 0, 0, 1}));
    EXPECT_TRUE(DecompressBytes(z).empty());
}

TEST(QRLZLibFunc, PartialCountsAndSourcePositions) {
    const TBytes data = Sample(100);
    TBytes z = CompressBytes(data, 3);
    Int64 n = 0;
    EXPECT_EQ(DecompressBytes(z, 10, &n), TBytes(data.begin(), data.begin() + 10));
    EXPECT_EQ(n, 10);
    // compressing part of a source from its position
    TBytesStream src(data), dst;
    src.SetPosition(20);
    // Starting at 20 and taking 30 bytes must leave the source at 50, not at its end.
    EXPECT_EQ(QRLZLibFunc::Compress(&src, &dst, 30, 1), 30);
    EXPECT_EQ(src.Position(), 50);
    EXPECT_EQ(DecompressBytes(dst.Bytes()), TBytes(data.begin() + 20, data.begin() + 50));
    // data behind the zlib stream stays for the next reader
    z.push_back(0xAB);
    TBytesStream zs(z), out;
    EXPECT_EQ(QRLZLibFunc::Decompress(&zs, &out, 0), 100);
    // The position must stop right before the added byte, so any input read ahead has to be given
    // back to the source.
    EXPECT_EQ(zs.Position(), static_cast<Int64>(z.size() - 1));
}

// Five kinds of bad input: flipped bytes in the middle, a stream cut in half, a gzip header,
// deflate data without the zlib header, and nothing at all. Each must raise instead of returning
// partial data.
TEST(QRLZLibFunc, DamagedForeignAndCutDataRaise) {
    const TBytes good = CompressBytes(Sample(5000), 2);
    TBytes damaged = good;
    damaged[good.size() / 2] ^= 0x55;
    damaged[good.size() / 2 + 1] ^= 0xFF;
    const TBytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    const TBytes gzip = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const TBytes raw = {0x03, 0x00};
    for (const TBytes& bad : {damaged, cut, gzip, raw, TBytes{}}) {
        EXPECT_THROW(DecompressBytes(bad), EZDecompressionError) << bad.size();
    }
}

TEST(QRLZLibFunc, ReadersAndWriters) {
    const TBytes data = Sample(20000);
    TBytesStream src(data), z;
    {
        TReader r(&src);
        EXPECT_EQ(QRLZLibFunc::CompressFromReader(&r, &z, 20000, 9), 20000);
        TReader r2(&src);
        // The first reader has used up the source, so this appends a second, empty stream to z.
        // The decompression below must stop at the end of the first one and return 20000.
        EXPECT_EQ(QRLZLibFunc::CompressFromReader(&r2, &z, 0, 9), 0);
    }
    TBytesStream zin(z.Bytes()), out;
    {
        TWriter w(&out);
        EXPECT_EQ(QRLZLibFunc::DecompressToWriter(&zin, &w, 0), 20000);
        // The writer may still hold bytes in its buffer, so they are flushed before the target is
        // compared.
        w.FlushBuffer();
    }
    EXPECT_EQ(out.Bytes(), data);
}

TEST(QRLZDecompressionStream, StepBackByOneAnswersZeroOtherSeeksWork) {
    const TBytes data = Sample(3000);
    TBytesStream zs(CompressBytes(data, 2));
    TQRLZDecompressionStream d(&zs, 15);
    Byte b[10];
    EXPECT_EQ(d.Read(b, 10), 10);
    // This one step back is answered with 0 and moves nothing: the position stays at 10.
    EXPECT_EQ(d.Seek(-1, soCurrent), 0);
    EXPECT_EQ(d.Position(), 10);
    // Deflate data cannot be entered in the middle, so going forward means decompressing the bytes
    // in between, and going back to 5 means starting over.
    EXPECT_EQ(d.Seek(100, soBeginning), 100);
    EXPECT_EQ(d.Read(b, 1), 1);
    EXPECT_EQ(b[0], data[100]);
    EXPECT_EQ(d.Seek(5, soBeginning), 5); // back: starts again
    EXPECT_EQ(d.Read(b, 1), 1);
    EXPECT_EQ(b[0], data[5]);
    // The size counts decompressed bytes, and asking for it works from the middle of the stream.
    EXPECT_EQ(d.Size(), 3000);
}
