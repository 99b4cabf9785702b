// Buffered output stream: when bytes reach the target, positions, and failures of the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/xmlsupport/CustomOutputStream.h"

namespace {

// The string is built from a pointer range, so zero bytes stay in it, and the whole content is
// taken whatever the stream's position.
std::string Raw(TMemoryStream& s) {
    const char* p = static_cast<const char*>(s.Memory());
    return std::string(p, p + s.Size());
}

// Takes at most Room bytes in all.
class TSmallStream : public TMemoryStream {
public:
    explicit TSmallStream(Int64 room) : fRoom(room) {}
    // The room left is counted from the stream's size: with room 3, a first write of 4 bytes
    // stores 3 and returns 3, and the next finds 0 left and returns 0. Nothing is thrown here; the
    // short count is the sole sign of a full target.
    Int64 Write(const void* buffer, Int64 count) override {
        Int64 n = std::min(count, fRoom - Size());
        return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
    }
    using TStream::Write;

private:
    Int64 fRoom;
};

// Its writes fail with what Fail throws.
class TFailingStream : public TMemoryStream {
public:
    std::function<void()> Fail;
    Int64 Write(const void*, Int64) override {
        Fail();
        return 0;
    }
    using TStream::Write;
};

} // namespace

TEST(UtilsCustomOutputStream, BlocksLargerThanTheBufferGoStraightThrough) {
    TMemoryStream target;
    TUtilsCustomOutputStream out(&target, 4);
    out.WriteBlock("ab", 2);
    EXPECT_EQ(target.Size(), 0);
    out.WriteBlock("cdefgh", 6); // flushes "ab" first, keeping the order
    EXPECT_EQ(Raw(target), "abcdefgh");
    out.WriteBlock("ij", 2);
    // Counts the 8 bytes already in the target and the 2 still in the buffer.
    EXPECT_EQ(out.GetPosition(), 10);
    out.FlushBuffer();
    EXPECT_EQ(Raw(target), "abcdefghij");
}

TEST(UtilsCustomOutputStream, SetPositionIsRelativeToTheStart) {
    TMemoryStream target;
    target.WriteBuffer("<<", 2);
    {
        TUtilsCustomOutputStream out(&target, 16);
        out.WriteBlock("abcd", 4);
        // The target stood at 2 when the stream was made, so position 1 means target offset 3, and
        // the X replaces the b.
        out.SetPosition(1);
        out.WriteBlock("X", 1);
        EXPECT_EQ(out.GetPosition(), 2);
    }
    EXPECT_EQ(Raw(target), "<<aXcd");
}

TEST(UtilsCustomOutputStream, AFullTargetIsReportedNotIgnored) {
    TSmallStream target(3);
    TUtilsCustomOutputStream out(&target, 4);
    // Four bytes just fill the buffer, and this call must not fail; the flush then finds room for
    // 3 of the 4.
    out.WriteBlock("abcd", 4);
    EXPECT_THROW(out.FlushBuffer(), EWriteError);
    EXPECT_THROW(out.WriteBlock("0123456789", 10), EWriteError);
}

TEST(UtilsCustomOutputStream, NeedsATarget) {
    EXPECT_THROW(TUtilsCustomOutputStream(nullptr, 16), EParserUtilsException);
    TMemoryStream target;
    EXPECT_THROW(TUtilsCustomOutputStream(&target, 0), EParserUtilsException);
    TUtilsCustomOutputStream out(&target, 16);
    char c;
    EXPECT_THROW(out.Read(&c, 1), EReadError);
}

TEST(UtilsCustomOutputStream, ItsEndSurvivesAnyFailureOfTheLastFlush) {
    const std::function<void()> failures[] = {
        [] { throw EWriteError(u"Stream write error"); },
        [] { throw std::bad_alloc(); },
        [] { throw std::runtime_error("disk gone"); },
        [] { throw 42; },
    };
    for (const auto& fail : failures) {
        TFailingStream target;
        target.Fail = fail;
        // Made with new so that the delete can stand inside the check. A destructor is noexcept
        // unless declared otherwise, so an exception leaving it would end the whole test program.
        auto* out = new TUtilsCustomOutputStream(&target, 16);
        out->WriteBlock("abc", 3);
        EXPECT_NO_THROW(delete out);
    }
}
