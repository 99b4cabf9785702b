/*
 * Checks the record that each thread keeps of its running scripts: a bounded stack of frames and a
 * second stack of functions that supply text for the call stack. The two are pushed and popped
 * separately, and Callstack joins each function's text to the frame that was on top when the
 * function was pushed. Most tests build a context of their own with a chosen limit. The last ones
 * ask CurrentScriptingContext instead, which gives each thread its own context and frees it when
 * the thread ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "ScriptingFixture.h"

namespace {

TEST(ScriptingContext, LimitOfNAllowsNPlusOneFrames) {
    TScriptingContext c(3);
    // Frame indexes start at 0, so four pushes bring the top to 3, equal to the limit, and the
    // fifth raises.
    for (int i = 0; i < 4; ++i) c.PushFrame(u"s", u"1:1", u"P" + IntToStr(i));
    try {
        c.PushFrame(u"s", u"1:1", u"deep");
        ADD_FAILURE() << "no overflow";
    } catch (const EScriptingStackOverflow& e) {
        EXPECT_EQ(e.Message(), u"Scripting callstack overflow(max 3)");
    }
    EXPECT_EQ(c.FrameStackTop(), 3); // the frames stay as they were
    EXPECT_THROW(c.PushFrame(u"s", u"", u"again"), EScriptingStackOverflow);
    // One pop is enough to make room again, because the two refused pushes left nothing behind.
    c.PopFrame();
    EXPECT_NO_THROW(c.PushFrame(u"s", u"", u"after a pop"));
    for (int i = 0; i < 4; ++i) c.PopFrame();
    EXPECT_EQ(c.FrameStackTop(), -1);
    c.PopFrame(); // empty: nothing
    EXPECT_EQ(c.FrameStackTop(), -1);

    // A limit of 0 does not mean unlimited: one frame fits and the second raises. PushFrameOf is
    // held to the same limit.
    TScriptingContext none(0);
    EXPECT_NO_THROW(none.PushFrame(u"s", u"", u"f"));
    EXPECT_THROW(none.PushFrame(u"s", u"", u"g"), EScriptingStackOverflow);
    const String name = u"Proc";
    EXPECT_THROW(none.PushFrameOf(&name, &name, &name), EScriptingStackOverflow);
    none.PopFrame();
    EXPECT_NO_THROW(none.PushFrameOf(&name, &name, &name));
    EXPECT_EQ(none.FrameText(0), u"Proc (Proc): ");
}

TEST(ScriptingContext, CallstackTextNewestFirst) {
    TScriptingContext c(10);
    c.PushCallstack([] { return String(u"no frame"); });
    c.PushFrame(u"Unit1", u"3:5", u"TMyScript.Execute");
    c.PushCallstack([] { return String(u"A"); });
    c.PushFrame(u"Unit2", u"7:1", u"Proc");
    c.PushCallstack([] { return String(u"B"); });
    EXPECT_EQ(c.FrameText(-1), u"");
    EXPECT_EQ(c.FrameText(1), u"Proc (Unit2): ");
    // A stays with the Unit1 frame although the Unit2 frame was pushed later, and the entry made
    // before any frame has no frame text.
    EXPECT_EQ(c.Callstack(), u"\r\nProc (Unit2):  B\r\nTMyScript.Execute (Unit1):  A\r\n no frame");

    // an entry that fails names its error instead of breaking the text
    c.PushCallstack([]() -> String { throw EConvertError(u"bad"); });
    EXPECT_EQ(c.Callstack().substr(0, 17), u"\r\nException: bad\r");
    c.PopCallstack();
    c.PopCallstack();
    // The pops removed the failing entry and B. The Unit2 frame is still on its stack, but with no
    // entry pointing to it, it no longer shows in the text.
    EXPECT_EQ(c.Callstack(), u"\r\nTMyScript.Execute (Unit1):  A\r\n no frame");
}

// The text is made at every object a script creates: its cost grows with its length, not with the square of
// it (each line inserted at the front moved the whole text, minutes for a deep stack).
TEST(ScriptingContext, CallstackTextOfADeepStackIsMadeInLinearTime) {
    TScriptingContext c(10);
    c.PushFrame(u"Unit1", u"1:1", u"TMyScript.Execute");
    constexpr Integer cEntries = 40000;
    // An entry without a function adds just the text of its frame. The limit of 10 counts frames,
    // not these entries.
    for (Integer i = 0; i < cEntries; ++i) c.PushCallstack(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const String text = c.Callstack();
    const auto took = std::chrono::steady_clock::now() - start;
    const String line = u"\r\nTMyScript.Execute (Unit1):  ";
    ASSERT_EQ(text.size(), line.size() * cEntries);
    EXPECT_EQ(text.substr(0, line.size()), line);
    EXPECT_LT(took, std::chrono::seconds(10)); // about a second in the sanitized build on a loaded machine
}

TEST(ScriptingContext, PopCallstackReleasesItsFunction) {
    TScriptingContext c(10);
    auto held = std::make_shared<int>(1);
    c.PushCallstack([held] { return IntToStr(*held); });
    // One reference is held here and one by the stored function. Popping has to destroy the
    // function; merely lowering the top would keep what it captured alive.
    EXPECT_EQ(held.use_count(), 2);
    c.PopCallstack();
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(c.CallstackTop(), -1);
    c.PopCallstack(); // empty: nothing
    EXPECT_EQ(c.Callstack(), u"");
}

TEST(ScriptingContext, StacksGrowBeyondTheirFirstLength) {
    // The limit is above the 300 pushes, so growth is tested and not overflow.
    TScriptingContext c(500);
    for (int i = 0; i < 300; ++i) {
        c.PushFrame(u"s", u"", u"F" + IntToStr(i));
        c.PushCallstack([i] { return IntToStr(i); });
    }
    EXPECT_EQ(c.FrameText(250), u"F250 (s): ");
    const String text = c.Callstack();
    EXPECT_EQ(text.substr(0, 16), u"\r\nF299 (s):  299");
    for (int i = 0; i < 300; ++i) {
        c.PopCallstack();
        c.PopFrame();
    }
    EXPECT_EQ(c.Callstack(), u"");
}

class ScriptingContextThreads : public ScriptingFixture {};

TEST_F(ScriptingContextThreads, EachThreadHasItsOwnContextWithTheConfiguredLimit) {
    TScriptingContext* mine = CurrentScriptingContext();
    EXPECT_EQ(mine, CurrentScriptingContext());
    EXPECT_EQ(mine->ScriptingStackCount(), 50);
    mine->SetLastNewType(u"TMine");

    TScriptingContext* other = nullptr;
    // The handle can still be looked up after the context is freed, giving null, where the pointer
    // could no longer be followed.
    Int64 otherHandle = 0;
    std::thread t([&] {
        other = CurrentScriptingContext();
        otherHandle = other->QxHandle();
        EXPECT_EQ(other->LastNewType(), u"");
        other->PushFrame(u"s", u"", u"f");
        RunThreadFinalizeProcs(); // the end of the thread frees its context
        EXPECT_EQ(TObject::QxFromHandle(otherHandle), nullptr);
    });
    t.join();
    // Just the addresses are compared, since the other context is gone by now.
    EXPECT_NE(other, mine);
    EXPECT_EQ(TObject::QxFromHandle(otherHandle), nullptr);
    EXPECT_EQ(CurrentScriptingContext(), mine); // ours is untouched
    EXPECT_EQ(mine->LastNewType(), u"TMine");
    EXPECT_EQ(mine->FrameStackTop(), -1);

    // a thread that never runs the thread-end registry still frees its context
    std::thread plain([&] { otherHandle = CurrentScriptingContext()->QxHandle(); });
    plain.join();
    EXPECT_EQ(TObject::QxFromHandle(otherHandle), nullptr);
}

TEST(ScriptingContextWithoutSettings, DefaultLimit) {
    // A new thread gets a new context, so one made earlier on the main thread cannot answer here.
    std::thread t([] {
        EXPECT_EQ(CurrentScriptingContext()->ScriptingStackCount(), 1000);
    });
    t.join();
}

} // namespace
