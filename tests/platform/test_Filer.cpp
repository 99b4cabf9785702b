/*
 * Tests the buffering of TReader and TWriter over a stream. The reader takes whole buffers, so the
 * stream's position runs ahead of its own; the writer holds bytes back, so the stream lags behind.
 * Both settle the difference when destroyed, which is why inner scopes end them before the stream
 * is checked.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Filer.h"

namespace {

// The values repeat only after 256 bytes, so a shifted read cannot match.
TBytes Pattern(size_t n) {
    TBytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 5 + 1);
    return b;
}

} // namespace

TEST(Filer, ReaderReadsAcrossBuffersAndGivesBackWhatItReadAhead) {
    const TBytes data = Pattern(100);
    TBytesStream s(data);
    {
        TReader r(&s, 16);
        TBytes got(40);
        r.Read(got.data(), 3);
        r.Read(got.data() + 3, 37);
        EXPECT_EQ(got, TBytes(data.begin(), data.begin() + 40));
        EXPECT_EQ(r.Position(), 40);
        // Forty bytes through a buffer of 16 take three fills, 48 bytes.
        EXPECT_EQ(s.Position(), 48); // read ahead
    }
    EXPECT_EQ(s.Position(), 40); // given back when the reader goes
    TReader r(&s, 16);
    TBytes rest(61);
    // From position 40 only 60 bytes are left.
    EXPECT_THROW(r.Read(rest.data(), 61), EReadError);
    r.SetPosition(95);
    r.Read(rest.data(), 5);
    EXPECT_EQ(TBytes(rest.begin(), rest.begin() + 5), TBytes(data.begin() + 95, data.end()));
    EXPECT_THROW(TReader(nullptr, 16), EAssertionFailed);
    EXPECT_THROW(TReader(&s, 0), EAssertionFailed);
}

TEST(Filer, WriterGathersAndFlushes) {
    TBytesStream s;
    const TBytes data = Pattern(50);
    {
        TWriter w(&s, 16);
        w.Write(data.data(), 10);
        EXPECT_EQ(s.Size(), 0);
        EXPECT_EQ(w.Position(), 10);
        w.Write(data.data() + 10, 30);
        // Of 40 bytes two full buffers have gone out; 8 wait.
        EXPECT_EQ(s.Size(), 32);
        w.FlushBuffer();
        EXPECT_EQ(s.Size(), 40);
        w.Write(data.data() + 40, 10);
    }
    EXPECT_EQ(s.Bytes(), data); // the destructor flushes the rest
}
