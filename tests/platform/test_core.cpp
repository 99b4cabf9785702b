/*
 * Checks the platform's basic run-time layer: counted interface pointers and queries between
 * interfaces, GUID text and generation, class names and failed assertions, and the UTF-8 boundary.
 * TGreeter raises and lowers gAlive as it is built and destroyed, and the reference counting test
 * reads that counter to see whether a pointer still keeps the object alive.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

namespace {

struct IGreeter : IInterface {
    QX_INTERFACE_ID("{6A1F0C2E-0B7D-4D3A-9C55-1E2F3A4B5C6D}")
    virtual String Greet() = 0;
};
struct ICounter : IInterface {
    QX_INTERFACE_ID("{0F9E8D7C-6B5A-4938-8271-605F4E3D2C1B}")
    virtual int Next() = 0;
};

int gAlive = 0;

class TGreeter : public TInterfacedObject, public IGreeter, public ICounter {
    QX_CLASS(TGreeter, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IGreeter, ICounter)
public:
    TGreeter() { ++gAlive; }
    ~TGreeter() override { --gAlive; }
    String Greet() override { return u"Ahoj"; }
    int Next() override { return ++fN; }

private:
    int fN = 0;
};

} // namespace

TEST(Interfaces, ReferenceCountingAndQueryInterface) {
    {
        IPtr<IGreeter> g(new TGreeter);
        EXPECT_EQ(gAlive, 1);
        IPtr<ICounter> c = Supports<ICounter>(g);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->Next(), 1);
        EXPECT_TRUE(SameObject(g, c));
        // c came from querying g, so both count on one object: dropping g leaves one holder, and
        // leaving the block drops the last.
        g = nullptr;
        EXPECT_EQ(gAlive, 1); // still held through ICounter
    }
    EXPECT_EQ(gAlive, 0);
}

TEST(Interfaces, GuidTextRoundTripsAndRejectsGarbage) {
    const TGUID g = QxGuid("{6A1F0C2E-0B7D-4D3A-9C55-1E2F3A4B5C6D}");
    EXPECT_EQ(GUIDToString(g), u"{6A1F0C2E-0B7D-4D3A-9C55-1E2F3A4B5C6D}");
    EXPECT_EQ(StringToGUID(u"{6a1f0c2e-0b7d-4d3a-9c55-1e2f3a4b5c6d}"), g);
    EXPECT_THROW(StringToGUID(u"6A1F0C2E-0B7D-4D3A-9C55-1E2F3A4B5C6D"), EConvertError);
    EXPECT_NE(CreateGUID(), CreateGUID());
}

// A child forked after the parent's first GUID must not draw the parent's next ones.
TEST(Interfaces, ForkedChildDrawsOtherGuidsThanItsParent) {
    (void)CreateGUID();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TGUID g[4];
        for (auto& x : g) x = CreateGUID();
        // Four GUIDs are far below the size up to which a pipe write is atomic, so one write
        // delivers them whole or fails.
        const bool written = ::write(fds[1], g, sizeof g) == static_cast<ssize_t>(sizeof g);
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    TGUID theirs[4];
    size_t got = 0;
    // A pipe read may return fewer bytes than asked for. The parent has closed its write end, so a
    // child that wrote nothing gives 0 here instead of blocking.
    while (got < sizeof theirs) {
        const ssize_t n = ::read(fds[0], reinterpret_cast<char*>(theirs) + got, sizeof theirs - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(got, sizeof theirs);
    for (const TGUID& mine : {CreateGUID(), CreateGUID(), CreateGUID(), CreateGUID()})
        for (const TGUID& other : theirs) EXPECT_NE(mine, other);
}

TEST(Objects, ClassNamesAndAssertions) {
    EConvertError e(u"x");
    EXPECT_EQ(e.ClassName(), u"EConvertError");
    EXPECT_TRUE(e.Is<Exception>());
    EXPECT_FALSE(e.Is<EAbort>());
    try {
        QX_ASSERT(1 == 2);
        FAIL();
    } catch (const EAssertionFailed& a) {
        EXPECT_EQ(a.Message().rfind(u"Assertion failure (tests/platform/test_core, line ", 0), 0u) << a.what();
    }
}

TEST(Text, Utf8Boundary) {
    const String s = u"Žluťoučký kůň \U0001F600";
    EXPECT_EQ(FromUtf8(ToUtf8(s)), s);
    // 0xC3 opens a two-byte sequence but 0x28 cannot continue it: the lead byte becomes one U+FFFD
    // and the parenthesis is kept.
    EXPECT_EQ(FromUtf8("\xC3\x28"), u"\uFFFD(");
}
