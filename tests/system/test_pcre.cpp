/*
 * Exercises regular expressions at three levels: the raw pcre16 entries, the engine TJclWideRegEx
 * with its captures, replacements and callouts, and TQxRegEx with the QRLRegEx helpers, which work
 * on a subject, a moving start and replacement templates. The engine is compiled first and then
 * matched; captures and ranges are read from the last match. TQxRegEx holds such an engine and
 * gives it the subject when that has changed. Positions are 1-based in both classes and 0-based in
 * the raw entries. The loaded library is shared by the whole process, so the fixture initializes
 * it before each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "system/QALJclPCRE.h"
#include "system/QALPcre.h"
#include "system/iQRLRegEx.h"

namespace {

// SetUp runs before every test, so a test that unloads the library, or stops halfway, does not
// leave the next one without it.
class PcreTest : public ::testing::Test {
protected:
    void SetUp() override { InitializePCRE(); }
};

// Runs f and gives the text and code of the EPCREError it raised. The codes expected in these
// tests are zero or negative, so the 1 for "nothing raised" cannot pass for one of them, even
// where only the code is compared. An exception of another type goes through and fails the test.
template <class F> std::pair<String, Integer> PcreErrorOf(F f) {
    try {
        f();
    } catch (const EPCREError& e) {
        return {e.Message(), e.ErrorCode()};
    }
    return {u"<no exception>", 1};
}

// The same for EQxRegex, which carries a text only. Anything that is not an EQxRegex goes through
// and fails the test.
template <class F> String RegexErrorOf(F f) {
    try {
        f();
    } catch (const EQxRegex& e) {
        return e.Message();
    }
    return u"<no exception>";
}

// Keeps the numbers of each callout and answers as the test has set: it raises if raise is set,
// otherwise it hands back answer. One log can serve several matches, so a test clears calls before
// it counts again.
struct TCalloutLog {
    std::vector<std::vector<Integer>> calls;
    Integer answer = 0;
    bool raise = false;
    void Handler(TJclRegExBase*, Integer index, Integer matchStart, Integer subjectPos, Integer lastCapture,
                 Integer patternPos, Integer nextItemLength, Integer& errorCode) {
        // Stored before the raise, so a call that ends in an exception is logged too. The tests
        // read the entries by this order: 0 is the callout number, 1 the match start, 2 the
        // subject position, 3 the last capture.
        calls.push_back({index, matchStart, subjectPos, lastCapture, patternPos, nextItemLength});
        if (raise) throw EConvertError(u"handler failed");
        errorCode = answer;
    }
};

} // namespace

TEST_F(PcreTest, WithoutTheLibraryEveryCallRaises) {
    FinalizePCRE();
    pcre::UnloadPCRE();
    EXPECT_FALSE(pcre::LoadPCREFrom(u"libpcre2-16-missing.so.0"));
    // Created while no library is loaded, and the same object compiles below once the library is
    // back: construction must not need the library.
    TJclWideRegEx re;
    // Code 0 sets a library that is not loaded apart from the negative codes of a failed match.
    EXPECT_EQ(PcreErrorOf([&] { re.Compile(u"a", false); }),
              (std::pair<String, Integer>{u"PCRE library not loaded", 0}));
    EXPECT_THROW(pcre::pcre16_maketables(), EPCREError);
    InitializePCRE();
    EXPECT_TRUE(pcre::IsPCRELoaded());
    EXPECT_TRUE(re.Compile(u"a", false));
}

TEST_F(PcreTest, CompileCountsGroupsAndReportsErrors) {
    TJclWideRegEx re;
    // An empty pattern raises, while a syntax error further down only makes Compile return false
    // and leaves its details in the object.
    EXPECT_EQ(PcreErrorOf([&] { re.Compile(u"", false); }), (std::pair<String, Integer>{u"Required value is null", -2}));
    ASSERT_TRUE(re.Compile(u"(a)(b)", true));
    EXPECT_EQ(re.CaptureCount(), 2);
    // Three numbers for each group and for the whole match: (2 + 1) * 3 = 9.
    EXPECT_EQ(re.VectorSize(), 9);
    EXPECT_FALSE(re.Compile(u"ab(c", false));
    EXPECT_GT(re.ErrorCode(), 0);
    EXPECT_NE(re.ErrorMessage().find(u"missing closing parenthesis"), String::npos) << ToUtf8(re.ErrorMessage());
    // The pattern has four characters and the parenthesis is missed at its end: offset 4 counted
    // from 0, so 5 counted from 1.
    EXPECT_EQ(re.ErrorOffset(), 5);
    // matching without a compiled pattern raises instead of touching nothing
    EXPECT_EQ(PcreErrorOf([&] { re.Match(u"abc"); }).second, -2);
}

TEST_F(PcreTest, LocaleTablesAreMadeOnceAndReleased) {
    TJclWideRegEx a, b;
    a.SetOptions({roIgnoreCase});
    ASSERT_TRUE(a.Compile(u"ABC", false, true));
    ASSERT_TRUE(b.Compile(u"x", false, true));
    EXPECT_TRUE(a.Match(u"xabc", 1));
    ReleasePCRECharacterTables();
    // The second release finds the tables already gone and must do nothing. Both engines are still
    // alive here, so their destructors run after the tables were released.
    ReleasePCRECharacterTables();
}

TEST_F(PcreTest, CapturesRangesAndMisses) {
    TJclWideRegEx re;
    ASSERT_TRUE(re.Compile(u"b+", false));
    ASSERT_TRUE(re.Match(u"abbc", 1));
    EXPECT_EQ(re.GetCapture(0), u"bb");
    // Ranges are 1-based and include the last character: "bb" in "abbc" has library offsets 1 and
    // 3 (end exclusive), which become 2 and 3.
    EXPECT_EQ(re.GetCaptureRange(0).FirstPos, 2);
    EXPECT_EQ(re.GetCaptureRange(0).LastPos, 3);
    // The pattern has no groups, so only capture 0 exists; an index past the groups raises instead
    // of giving an empty text.
    EXPECT_EQ(PcreErrorOf([&] { re.GetCapture(1); }), (std::pair<String, Integer>{u"No substring", -7}));
    // A plain miss is no error: it returns false with code -1. A start outside the text raises.
    EXPECT_FALSE(re.Match(u"xyz", 1));
    EXPECT_EQ(re.ErrorCode(), -1);
    EXPECT_EQ(PcreErrorOf([&] { re.Match(u"abc", 5); }), (std::pair<String, Integer>{u"Bad offset", -24}));
    EXPECT_EQ(PcreErrorOf([&] { re.Match(u"abc", 0); }).second, -24);

    ASSERT_TRUE(re.Compile(u"(x)?(y)", false));
    ASSERT_TRUE(re.Match(u"ay", 1));
    // Group 1 exists but took no part, so it reads as empty without raising. The library marks it
    // with offsets -1 and -1; the same conversion as above makes them 0 and -1, an empty range.
    EXPECT_EQ(re.GetCapture(1), u"");
    EXPECT_EQ(re.GetCaptureRange(1).FirstPos, 0);
    EXPECT_EQ(re.GetCaptureRange(1).LastPos, -1);
    EXPECT_EQ(re.GetCapture(2), u"y");
}

// A failed match keeps the positions of the last match while the subject is already the new one: a shorter
// subject gives what of it lies there, never an error of the string class.
TEST_F(PcreTest, CapturesAfterAMissOnAShorterSubject) {
    TJclWideRegEx re;
    ASSERT_TRUE(re.Compile(u"(b+)", false));
    ASSERT_TRUE(re.Match(u"xxxxxxxxxxbb", 1));
    ASSERT_FALSE(re.Match(u"a", 1));
    EXPECT_EQ(re.GetCapture(0), u"");
    EXPECT_EQ(re.GetCapture(1), u"");
    // The old match of group 1 lay at 11 to 12, past the end of "a", so the new text is put at the
    // end: "aZ".
    re.SetCapture(1, u"Z");
    EXPECT_EQ(re.Result(), u"aZ");

    // The same case through TQxRegEx, which reads its captures from the engine's last positions.
    TQxRegEx rx;
    rx.SetRegEx(u"b");
    rx.SetSubject(u"xxxxxxxxxxbb");
    ASSERT_TRUE(rx.Match());
    rx.SetSubject(u"a");
    ASSERT_FALSE(rx.Match());
    EXPECT_EQ(rx.MatchedExpression(), u"");
    EXPECT_EQ(rx.GetSubExpressions(0), u"");
}

TEST_F(PcreTest, ReplacedCapturesRebuildTheSubject) {
    TJclWideRegEx re;
    ASSERT_TRUE(re.Compile(u"(\\d+)-(\\d+)", false));
    ASSERT_TRUE(re.Match(u"a 12-34 b", 1));
    EXPECT_EQ(re.Result(), u"a 12-34 b");
    re.SetCapture(1, u"x");
    EXPECT_EQ(re.Result(), u"a x-34 b");
    // A replacement shows in Result at once, but GetCapture goes on giving the matched text until
    // view changes is switched on.
    EXPECT_EQ(re.GetCapture(1), u"12");
    re.SetViewChanges(true);
    EXPECT_EQ(re.GetCapture(1), u"x");
    // replaced out of subject order, the result stays in subject order
    ASSERT_TRUE(re.Match(u"a 12-34 b", 1));
    re.SetCapture(2, u"y");
    re.SetCapture(1, u"x");
    EXPECT_EQ(re.Result(), u"a x-y b");
    // a group that did not take part has no place to be replaced
    ASSERT_TRUE(re.Compile(u"(q)?(\\d)", false));
    ASSERT_TRUE(re.Match(u"ab7c", 1));
    re.SetCapture(1, u"Q");
    EXPECT_EQ(re.Result(), u"ab7c");
}

TEST_F(PcreTest, NamedGroups) {
    TJclWideRegEx re;
    ASSERT_TRUE(re.Compile(u"(?<year>\\d{4})-(?<month>\\d\\d)", false));
    EXPECT_EQ(re.CaptureNameCount(), 2);
    // the name table is sorted by name
    EXPECT_EQ(re.GetCaptureName(0), u"month");
    EXPECT_EQ(re.GetCaptureName(1), u"year");
    EXPECT_EQ(PcreErrorOf([&] { re.GetCaptureName(2); }).second, -7);
    EXPECT_EQ(re.IndexOfName(u"year"), 1);
    // An unknown name gives a negative index here, while reading a capture by that name raises -7.
    // Code that is not sure of a name can ask IsNameValid first.
    EXPECT_LT(re.IndexOfName(u"day"), 0);
    EXPECT_FALSE(re.IsNameValid(u"day"));
    ASSERT_TRUE(re.Match(u"on 2024-03-05", 1));
    EXPECT_EQ(re.GetNamedCapture(u"month"), u"03");
    EXPECT_EQ(PcreErrorOf([&] { re.GetNamedCapture(u"day"); }).second, -7);
    // Replacing by name ends in the same result as replacing by number: only the four digits of
    // the year change.
    re.SetNamedCapture(u"year", u"1999");
    EXPECT_EQ(re.Result(), u"on 1999-03-05");
}

TEST_F(PcreTest, DfaMatchGivesEveryAlternativeLongestFirst) {
    TJclWideRegEx re;
    re.SetDfaMode(true);
    re.SetCaptureCount(10); // room for five matches
    ASSERT_TRUE(re.Compile(u"<.*>", false));
    ASSERT_TRUE(re.Match(u"x<a> <b> <c>y", 1));
    // In DFA mode the count is that of the matches found, not of the groups; this pattern has
    // none. All three start at position 2 and end at one of the three ">" signs.
    ASSERT_EQ(re.CaptureCount(), 3);
    EXPECT_EQ(re.GetCapture(0), u"<a> <b> <c>");
    EXPECT_EQ(re.GetCapture(1), u"<a> <b>");
    EXPECT_EQ(re.GetCapture(2), u"<a>");
    EXPECT_EQ(re.GetCaptureRange(2).FirstPos, 2);
    // Set without compiling again: the option is read when matching, and the search then stops at
    // the first end it reaches, "<a>".
    re.SetOptions({roDfaShortest});
    ASSERT_TRUE(re.Match(u"x<a> <b> <c>y", 1));
    EXPECT_EQ(re.CaptureCount(), 1);
    EXPECT_EQ(re.GetCapture(0), u"<a>");
    // a pattern with many open states still matches
    ASSERT_TRUE(re.Compile(u"(a|b|c|d|e|f|g|h)*(ab|cd|ef)+x", false));
    // The DFA matcher needs work space that grows with the number of open states and reports an
    // error when it runs out, so a true answer shows that enough was given.
    EXPECT_TRUE(re.Match(u"abcdefghabcdefx", 1));
    // without room given: the longest match
    TJclWideRegEx one;
    one.SetDfaMode(true);
    ASSERT_TRUE(one.Compile(u"a+", false));
    ASSERT_TRUE(one.Match(u"aaa", 1));
    EXPECT_EQ(one.GetCapture(0), u"aaa");
}

TEST_F(PcreTest, CalloutsReachTheHandler) {
    TCalloutLog log;
    TJclWideRegEx re;
    re.OnCallout = TJclRegExCallout(&log, &TCalloutLog::Handler);
    ASSERT_TRUE(re.Compile(u"(a)(?C1)b(?C2)c", false));
    ASSERT_TRUE(re.Match(u"xabc", 1));
    ASSERT_EQ(log.calls.size(), 2u);
    // number, match start, subject position, last capture (1-based positions)
    EXPECT_EQ(log.calls[0][0], 1);
    // In "xabc" the match starts at 2. The first callout stands after "a", so the subject position
    // is 3 and group 1 is the last one closed; the second stands after "b", at 4.
    EXPECT_EQ(log.calls[0][1], 2);
    EXPECT_EQ(log.calls[0][2], 3);
    EXPECT_EQ(log.calls[0][3], 1);
    EXPECT_EQ(log.calls[1][0], 2);
    EXPECT_EQ(log.calls[1][2], 4);
    // a positive answer fails at this point, a negative one ends the match with that code
    log.calls.clear();
    log.answer = 1;
    EXPECT_FALSE(re.Match(u"xabc", 1));
    log.answer = -1;
    EXPECT_FALSE(re.Match(u"xabc", 1));
    log.answer = 0;
    log.raise = true;
    // The handler's exception does not reach the caller as it is: Match raises EPCREError with the
    // fixed code -998, and the handler's own text is kept in ErrorMessage.
    EXPECT_EQ(PcreErrorOf([&] { re.Match(u"xabc", 1); }),
              (std::pair<String, Integer>{u"Unhandled exception in callout", -998}));
    EXPECT_EQ(re.ErrorMessage(), u"handler failed");
    // auto callouts
    log.raise = false;
    log.calls.clear();
    // Set before Compile, because automatic callouts are built into the compiled pattern.
    re.SetOptions({roAutoCallout});
    ASSERT_TRUE(re.Compile(u"ab", false));
    ASSERT_TRUE(re.Match(u"ab", 1));
    EXPECT_GE(log.calls.size(), 2u);
    // 255 is the number PCRE gives to automatic callouts, which tells them from those written in
    // the pattern.
    EXPECT_EQ(log.calls[0][0], 255);
}

// A negative answer of the handler is the match's answer: -1 is no match, any other code raises with its
// own text, whatever the library would make of it.
TEST_F(PcreTest, ANegativeCalloutAnswerIsTheMatchsAnswer) {
    TCalloutLog log;
    // Both matchers are run, since the library has a separate entry for each and the handler's
    // answer must come back the same from either.
    for (bool dfa : {false, true}) {
        TJclWideRegEx re;
        re.OnCallout = TJclRegExCallout(&log, &TCalloutLog::Handler);
        re.SetDfaMode(dfa);
        ASSERT_TRUE(re.Compile(u"a(?C1)b", false));
        log.answer = -1;
        EXPECT_FALSE(re.Match(u"xab", 1)) << dfa;
        EXPECT_EQ(re.ErrorCode(), -1) << dfa;
        // Codes without a text of their own, such as -33, still come back unchanged; only the
        // message falls back to "Unknown error". -998 gives the same message as a handler that
        // raised, though nothing is raised here.
        const struct {
            Integer answer;
            const char16_t* text;
        } cases[] = {{-2, u"Required value is null"}, {-9, u"Callout"}, {-12, u"Partial"},
                     {-26, u"Recurse loop"},          {-33, u"Unknown error"}, {-51, u"Unknown error"},
                     {-998, u"Unhandled exception in callout"}};
        for (const auto& c : cases) {
            log.answer = c.answer;
            EXPECT_EQ(PcreErrorOf([&] { re.Match(u"xab", 1); }), (std::pair<String, Integer>{c.text, c.answer}))
                << c.answer << " dfa " << dfa;
            EXPECT_EQ(re.ErrorCode(), c.answer);
        }
        // After all these failures the same engine matches again: no earlier answer may stay
        // behind in it.
        log.answer = 0;
        EXPECT_TRUE(re.Match(u"xab", 1)) << dfa;
    }
}

// Reads group 1 back through the sender while the match is still running.
struct TCaptureReader {
    std::vector<String> seen;
    void Handler(TJclRegExBase* sender, Integer, Integer, Integer, Integer, Integer, Integer, Integer&) {
        seen.push_back(sender->GetCapture(1));
    }
};

// Inside a callout the groups are those of the match in progress on the new subject.
TEST_F(PcreTest, ACalloutReadsTheCapturesOfTheMatchInProgress) {
    TCaptureReader reader;
    TJclWideRegEx re;
    re.OnCallout = TJclRegExCallout(&reader, &TCaptureReader::Handler);
    ASSERT_TRUE(re.Compile(u"(a+)(?C1)b", false));
    ASSERT_TRUE(re.Match(u"xaab", 1));
    // Here "a" lies at position 6, past the end of the four-character subject before it. Reading
    // from the old subject or the old offsets could not give "a".
    ASSERT_TRUE(re.Match(u"yyyyyab", 1));
    EXPECT_EQ(reader.seen, (std::vector<String>{u"aa", u"a"}));
    EXPECT_EQ(re.GetCapture(1), u"a");
}

// Without roExtra a backslash before a letter with no meaning stands for the letter; with it, an error.
TEST_F(PcreTest, AnUnknownEscapeIsTheLetterUnlessExtraIsAsked) {
    TJclWideRegEx re;
    ASSERT_TRUE(re.Compile(u"\\y+", false)) << ToUtf8(re.ErrorMessage());
    ASSERT_TRUE(re.Match(u"xyyz", 1));
    EXPECT_EQ(re.GetCapture(0), u"yy");
    // Takes effect with the next Compile; the pattern compiled before stays as it was.
    re.SetOptions({roExtra});
    EXPECT_FALSE(re.Compile(u"\\y+", false));
    EXPECT_NE(re.ErrorMessage().find(u"unrecognized character follows \\"), String::npos) << ToUtf8(re.ErrorMessage());
    EXPECT_TRUE(QRLRegEx::Match(u"xy", u"\\y"));
}

TEST_F(PcreTest, CalloutsOfOneThreadAreNotTakenByAnother) {
    std::atomic<bool> stop{false};
    // This engine has no handler but runs a pattern with the same callout, all the while the other
    // thread is matching. If the handler were kept in a place shared by threads, these callouts
    // would land in the log.
    std::thread plain([&] {
        TJclWideRegEx re;
        re.Compile(u"a(?C1)b", false);
        while (!stop) re.Match(u"ab", 1);
    });
    TCalloutLog log;
    TJclWideRegEx re;
    re.OnCallout = TJclRegExCallout(&log, &TCalloutLog::Handler);
    ASSERT_TRUE(re.Compile(u"a(?C1)b", false));
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(re.Match(u"ab", 1));
    stop = true;
    // Joined before the log is read, and before stop, which the thread reads by reference, goes
    // out of scope.
    plain.join();
    // One callout for each match, so 2000 matches give exactly 2000 entries; a larger count would
    // mean calls from the other thread.
    EXPECT_EQ(log.calls.size(), 2000u);
}

TEST_F(PcreTest, Utf16ModeWalksSurrogatePairs) {
    TJclWideRegEx re;
    re.SetOptions({roUTF8});
    ASSERT_TRUE(re.Compile(u".", false));
    // The first character takes two UTF-16 units. With roUTF8 the dot takes both; without it,
    // below, the dot takes only the first unit.
    ASSERT_TRUE(re.Match(u"\U0001F600x", 1));
    EXPECT_EQ(re.GetCapture(0), u"\U0001F600");
    // A high surrogate with nothing after it is invalid UTF-16 and raises, rather than counting as
    // a miss.
    EXPECT_EQ(PcreErrorOf([&] { re.Match(u"a\xD800", 1); }).second, -10);
    re.SetOptions({});
    ASSERT_TRUE(re.Compile(u".", false));
    ASSERT_TRUE(re.Match(u"\U0001F600x", 1));
    EXPECT_EQ(re.GetCapture(0).size(), 1u); // code unit by code unit
}

// The start offset is unsigned: one above 2^31 lies beyond any text. In UTF mode it is clamped to the end of
// the text (no match there), never read as negative and clamped to the first character.
TEST_F(PcreTest, StartOffsetsAbove2To31LieBeyondTheText) {
    TJclWideRegEx re;
    re.SetOptions({roUTF8});
    ASSERT_TRUE(re.Compile(u"a", false));
    const String subject = u"xa";
    // 3 is the position just after the two-character text, so "a" at 2 is already behind it. The
    // others have the top bit set and would be negative as signed numbers.
    for (const Cardinal start : {3u, 0x80000000u, 0x80000001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(start);
        EXPECT_FALSE(re.Match(subject, start));
        EXPECT_EQ(re.ErrorCode(), -1);
    }
    ASSERT_TRUE(re.Match(subject, 0)); // below the text: from the first character
    EXPECT_EQ(re.GetCaptureRange(0).FirstPos, 2);
    ASSERT_TRUE(re.Compile(u"$", false));
    ASSERT_TRUE(re.Match(subject, 0x80000001u)); // the end of the text is where the search starts
    EXPECT_EQ(re.GetCaptureRange(0).FirstPos, 3);

    re.SetOptions({});
    ASSERT_TRUE(re.Compile(u"a", false));
    // Without UTF mode nothing is clamped: 0 and 4 lie outside the text and raise, as the huge
    // values do.
    for (const Cardinal start : {0u, 4u, 0x80000000u, 0x80000001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(start);
        EXPECT_EQ(PcreErrorOf([&] { re.Match(subject, start); }), (std::pair<String, Integer>{u"Bad offset", -24}));
    }
}

// A walk over one subject gives it to the engine once; the engine matches its kept copy again.
TEST_F(PcreTest, RegExMatchesTheKeptSubjectWithoutCopyingIt) {
    TJclWideRegEx engine;
    ASSERT_TRUE(engine.Compile(u"\\d", false));
    ASSERT_TRUE(engine.Match(u"a1b2", 1));
    // The version goes up each time a subject is given to the engine, so an unchanged number means
    // that no new copy was made.
    const uint64_t given = engine.SubjectVersion();
    const char16_t* kept = engine.Subject().data();
    // Handing the engine its own Subject() is what avoids the copy; the data pointer must stay the
    // same as well.
    ASSERT_TRUE(engine.Match(engine.Subject(), 3));
    EXPECT_EQ(engine.GetCapture(0), u"2");
    EXPECT_EQ(engine.SubjectVersion(), given);
    EXPECT_EQ(engine.Subject().data(), kept);
    // The same text from another string is taken as new: the contents are not compared.
    ASSERT_TRUE(engine.Match(u"a1b2", 1));
    EXPECT_NE(engine.SubjectVersion(), given);

    TQxRegEx words;
    words.SetRegEx(u"\\w+");
    String subject;
    for (int i = 0; i < 1000; ++i) subject += u"slovo ";
    words.SetSubject(subject);
    int found = 0;
    while (words.MatchAgain()) ++found;
    EXPECT_EQ(found, 1000);
    const uint64_t walked = words.Engine().SubjectVersion();
    EXPECT_EQ(walked, 1u); // given once for the whole walk
    // a new subject, and a subject changed by a replacement, are given again
    words.SetSubject(u"jeden dva");
    ASSERT_TRUE(words.MatchAgain());
    EXPECT_EQ(words.MatchedExpression(), u"jeden");
    EXPECT_EQ(words.Engine().SubjectVersion(), walked + 1);
    words.SetReplacement(u"tri");
    words.Replace();
    ASSERT_TRUE(words.MatchAgain());
    EXPECT_EQ(words.MatchedExpression(), u"dva");
    EXPECT_EQ(words.Subject(), u"tri dva");
    EXPECT_EQ(words.Engine().Subject(), u"tri dva");
    // a new pattern takes a new engine, which is given the subject
    words.SetRegEx(u"\\w");
    // Puts the search back at the first character, so the new pattern "\w" finds the "t" of "tri".
    words.SetStart(1);
    ASSERT_TRUE(words.MatchAgain());
    EXPECT_EQ(words.MatchedExpression(), u"t");
    EXPECT_EQ(words.Engine().Subject(), u"tri dva");
}

TEST_F(PcreTest, ErrorTable) {
    const std::pair<Integer, const char16_t*> cases[] = {
        {-1, u"No match"},    {-10, u"Bad UTF-16"},  {-25, u"Short UTF-16"}, {-30, u"Bad Restart"},
        {-999, u"Study failed"}, {-997, u"No UTF-16 support in this version of PCRE"}, {-31, u"Unknown error"}};
    // The flag picks the wording for UTF-16 or UTF-8, as code -10 shows; a code with no entry
    // gives "Unknown error".
    for (auto [code, text] : cases) EXPECT_EQ(TJclRegExBase::ErrorMessageOf(code, true), text) << code;
    EXPECT_EQ(TJclRegExBase::ErrorMessageOf(-10, false), u"Bad UTF-8");
}

TEST_F(PcreTest, LowLevelEntries) {
    using namespace pcre;
    const char* err = nullptr;
    int off = 0;
    pcre16* code = pcre16_compile(u"(?<w>\\w+) (\\w+)", 0, &err, &off, nullptr);
    ASSERT_NE(code, nullptr);
    // Three numbers for each of the whole match and two groups. The library puts the start and end
    // pairs in the first six and uses the last three as work space.
    int ov[9];
    const String s = u"hello world";
    // The return value is the number of pairs set: the whole match and two groups.
    ASSERT_EQ(pcre16_exec(code, nullptr, s.c_str(), static_cast<int>(s.size()), 0, 0, ov, 9), 3);
    char16_t buf[16];
    EXPECT_EQ(pcre16_copy_substring(s.c_str(), ov, 3, 2, buf, 16), 5);
    EXPECT_EQ(String(buf), u"world");
    // "world" needs six places with its closing zero, so five are too few and the call gives an
    // error instead of a cut text.
    EXPECT_EQ(pcre16_copy_substring(s.c_str(), ov, 3, 2, buf, 5), PCRE_ERROR_NOMEMORY);
    EXPECT_EQ(pcre16_copy_named_substring(code, s.c_str(), ov, 3, u"w", buf, 16), 5);
    EXPECT_EQ(String(buf), u"hello");
    PCRE_SPTR16 sub = nullptr;
    // Unlike the copy calls, this one allocates the text, and the caller must release it with
    // pcre16_free_substring.
    EXPECT_EQ(pcre16_get_named_substring(code, s.c_str(), ov, 3, u"w", &sub), 5);
    EXPECT_EQ(String(sub), u"hello");
    pcre16_free_substring(sub);
    PCRE_SPTR16* list = nullptr;
    ASSERT_EQ(pcre16_get_substring_list(s.c_str(), ov, 3, &list), 0);
    EXPECT_EQ(String(list[0]), u"hello world");
    EXPECT_EQ(String(list[2]), u"world");
    // The list ends with a null pointer after its three entries, and one call releases the list
    // with all its texts.
    EXPECT_EQ(list[3], nullptr);
    pcre16_free_substring_list(list);
    EXPECT_EQ(pcre16_refcount(code, 1), 1);
    // The count is held at 0: 1 - 5 does not go negative.
    EXPECT_EQ(pcre16_refcount(code, -5), 0);
    EXPECT_NE(pcre16_version(), nullptr);
    pcre16_extra* extra = pcre16_study(code, 0, &err);
    ASSERT_NE(extra, nullptr);
    pcre16_jit_stack* stack = pcre16_jit_stack_alloc(32 * 1024, 512 * 1024);
    // The stack is only lent to the study data, so it must stay alive through the pcre16_exec
    // below and is released after it.
    pcre16_assign_jit_stack(extra, nullptr, stack);
    EXPECT_EQ(pcre16_exec(code, extra, s.c_str(), static_cast<int>(s.size()), 0, 0, ov, 9), 3);
    pcre16_jit_stack_free(stack);
    pcre16_free_study(extra);
    const unsigned char* tables = pcre16_maketables();
    ASSERT_NE(tables, nullptr);
    pcre16_free(const_cast<unsigned char*>(tables));
    // A negative length is refused, not taken to mean a text ended by a zero.
    EXPECT_EQ(pcre16_exec(code, nullptr, s.c_str(), -1, 0, 0, ov, 9), PCRE_ERROR_BADCOUNT);
    // PCRE_CASELESS belongs to compiling, so it is a bad option when matching.
    EXPECT_EQ(pcre16_exec(code, nullptr, s.c_str(), static_cast<int>(s.size()), 0, PCRE_CASELESS, ov, 9),
              PCRE_ERROR_BADOPTION);
    pcre16_free(code);
}

// ---- TQxRegEx ----

TEST_F(PcreTest, RegExMatchesAndMovesStart) {
    TQxRegEx re;
    // A pattern of blanks alone counts as none and raises before anything is matched.
    re.SetRegEx(u"  ");
    re.SetSubject(u"x");
    EXPECT_EQ(RegexErrorOf([&] { re.Match(); }), u"Nie je zadaný regulárny výraz");
    re.SetRegEx(u"a*");
    re.SetSubject(u"baaa");
    ASSERT_TRUE(re.Match());
    // "a*" could match nothing in front of "b", but empty matches are not taken, so the first
    // match is "aaa".
    EXPECT_EQ(re.MatchedExpression(), u"aaa");
    EXPECT_EQ(re.MatchedOffset(), 2);
    EXPECT_EQ(re.MatchedLength(), 3);
    // Start moves behind the match: 2 + 3 = 5. Only an empty match is left there, so MatchAgain
    // fails, and asking for the groups then raises.
    EXPECT_EQ(re.Start(), 5);
    EXPECT_FALSE(re.MatchAgain());
    EXPECT_FALSE(re.FoundMatch());
    EXPECT_EQ(RegexErrorOf([&] { re.SubExpressionCount(); }),
              u"Zistenie počtu nájdených skupín je možné po predchádzajúcom nájdení zhody");
    // the tokenizer's walk: one pattern from the current position
    TQxRegEx words;
    words.SetRegEx(u"\\w+");
    words.SetSubject(u"jeden dva  tri");
    std::vector<String> found;
    while (words.MatchAgain()) found.push_back(words.MatchedExpression());
    EXPECT_EQ(found, (std::vector<String>{u"jeden", u"dva", u"tri"}));
}

TEST_F(PcreTest, RegExMatchAgainOnAFreshObjectIsABadOffset) {
    TQxRegEx re;
    re.SetRegEx(u"b");
    EXPECT_EQ(re.Start(), 0);
    // Start is 0 until a subject is set, and 0 is no valid position. The engine's text appears in
    // brackets inside the message.
    EXPECT_EQ(RegexErrorOf([&] { re.MatchAgain(); }), u"Chyba pri uskutočňovaní regulárneho výrazu (Bad offset)");
    TQxRegEx re2;
    re2.SetRegEx(u"\\d");
    re2.SetSubject(u"");
    // Setting a subject puts the start at 1, even for an empty one, so the search is a plain miss
    // and not a bad offset.
    ASSERT_EQ(re2.Start(), 1);
    EXPECT_FALSE(re2.MatchAgain());
    re2.SetSubject(u"a1");
    re2.SetStart(10);
    EXPECT_NE(RegexErrorOf([&] { re2.MatchAgain(); }).find(u"Bad offset"), String::npos);
}

TEST_F(PcreTest, RegExSyntaxErrorRaisesAtOnceWithMessageAndPosition) {
    TQxRegEx re;
    re.SetRegEx(u"ab(c");
    re.SetSubject(u"abc");
    // Study is enough to compile the pattern, so a syntax error shows before any match; Match then
    // raises the same message again.
    const String m = RegexErrorOf([&] { re.Study(); });
    EXPECT_EQ(m.rfind(u"Chyba pri uskutočňovaní regulárneho výrazu (", 0), 0u) << ToUtf8(m);
    EXPECT_NE(m.find(u"missing closing parenthesis"), String::npos) << ToUtf8(m);
    EXPECT_NE(m.find(u"pozícia 5"), String::npos) << ToUtf8(m);
    EXPECT_EQ(RegexErrorOf([&] { re.Match(); }), m);
    EXPECT_THROW(QRLRegEx::Match(u"x", u"[a-"), EQxRegex);
    EXPECT_THROW(QRLRegEx::Match(u"x", u"(?<n>a)(?<n>b)"), EQxRegex);
}

TEST_F(PcreTest, RegExOptions) {
    TQxRegEx re;
    re.SetOptions({TQxRegEx::preCaseLess, TQxRegEx::preUnGreedy});
    EXPECT_EQ(re.Options(), (TQxRegEx::TQxPerlRegExOption{TQxRegEx::preCaseLess, TQxRegEx::preUnGreedy}));
    re.SetRegEx(u"A.+");
    re.SetSubject(u"xabc");
    ASSERT_TRUE(re.Match());
    // Caseless lets "A" take "a", and ungreedy makes ".+" stop after one character, hence "ab" and
    // not "abc".
    EXPECT_EQ(re.MatchedExpression(), u"ab");
    // any newline ends a line; \w knows letters beyond ASCII
    TQxRegEx ml;
    ml.SetOptions({TQxRegEx::preMultiLine});
    ml.SetRegEx(u"^\\w+$");
    ml.SetSubject(u"prvý\r\nkôň");
    ASSERT_TRUE(ml.Match());
    EXPECT_EQ(ml.MatchedExpression(), u"prvý");
    ASSERT_TRUE(ml.MatchAgain());
    EXPECT_EQ(ml.MatchedExpression(), u"kôň");
}

TEST_F(PcreTest, RegExReplaceTemplates) {
    struct Case {
        const char16_t *pattern, *subject, *templ, *expected;
    };
    const Case cases[] = {
        {u"(\\w+)=(\\w+)", u"x=y and p=q", u"$2 is $1", u"y is x and q is p"},
        {u"(\\w+)-(\\w+)", u"abc-dEF", u"\\U1-\\F2", u"ABC-Def"},
        {u"(\\w+)", u"ab", u"$12", u"ab2"},
        {u"(\\w+)", u"ab", u"cost: 5$", u"cost: 5$"},
        {u"(\\w+)", u"ab", u"$$\\$\\\\", u"$$\\"},
        {u"(?<k>\\w+)=(\\w+)", u"a=b", u"${k}|${2}|${zz}|\\g<k>|\\g<none>", u"a|b|${zz}|a|"},
        {u"b(c)", u"abcd", u"[$&][$`][$'][$_][$+]", u"a[bc][a][cd][abcd][c]d"},
        {u"(\\w+) (\\w+)", u"žltý KÔŇ", u"\\l2 \\u1", u"kôň ŽLTÝ"},
        {u"(.+)", u"'jOZEF mak-kovac o'neil", u"\\I1", u"'Jozef Mak-Kovac O'neil"},
        {u"(\\w+)", u"ab", u"\\Ux", u"\\Ux"},
        {u"(\\w+)", u"ab", u"\\g<k", u"\\g<k"},
    };
    for (const Case& c : cases) {
        String s = c.subject;
        EXPECT_TRUE(QRLRegEx::Replace(s, c.pattern, c.templ)) << ToUtf8(c.templ);
        EXPECT_EQ(s, c.expected) << ToUtf8(c.templ);
    }
    String s = u"nothing";
    // The string is changed in place; without a match the answer is false and the text stays as it
    // was.
    EXPECT_FALSE(QRLRegEx::Replace(s, u"\\d", u"x"));
    EXPECT_EQ(s, u"nothing");
    String t = u"AbAb";
    EXPECT_TRUE(QRLRegEx::Replace(t, u"a", u"x", {TQxRegEx::preCaseLess}));
    EXPECT_EQ(t, u"xbxb");
    // a group 1 is needed by the post-match form
    String u = u"ab";
    EXPECT_THROW(QRLRegEx::Replace(u, u"a", u"$'"), EPCREError);
}

TEST_F(PcreTest, RegExReplaceStepByStep) {
    TQxRegEx re;
    re.SetRegEx(u"\\d+");
    re.SetSubject(u"a1b22c333");
    re.SetReplacement(u"<$&>");
    EXPECT_EQ(RegexErrorOf([&] { re.Replace(); }), u"Pre nahradenie je vyžadované predchádzajúce nájdenie zhody");
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.Replace(), u"<1>");
    EXPECT_EQ(re.Subject(), u"a<1>b22c333");
    // The start moves behind the inserted text, 2 + 3 = 5. From position 2 the search would find
    // the "1" inside "<1>" again.
    EXPECT_EQ(re.Start(), 5);
    ASSERT_TRUE(re.MatchAgain());
    EXPECT_EQ(re.MatchedExpression(), u"22");
    re.SetSubject(u"1 2 3");
    EXPECT_TRUE(re.ReplaceAll());
    EXPECT_EQ(re.Subject(), u"<1> <2> <3>");
    // the whole subject and the text before a match are those before the first replacement: the result
    // grows with the matches, not with itself at every match
    re.SetRegEx(u"x");
    re.SetSubject(u"axbxc");
    re.SetReplacement(u"[$_|$`]");
    EXPECT_TRUE(re.ReplaceAll());
    EXPECT_EQ(re.Subject(), u"a[axbxc|a]b[axbxc|axb]c");
    re.SetRegEx(u"q");
    re.SetSubject(String(40, u'q'));
    re.SetReplacement(u"$_$_");
    EXPECT_TRUE(re.ReplaceAll());
    // Each of the 40 matches puts in the 40-character original twice: 40 * 80 = 3200. Taken from
    // the growing subject, the text would become about three times as long at every match.
    EXPECT_EQ(re.Subject().size(), 40u * 80u);
}

// A subject set anew after the match may end before the match did: the replacement deletes what of the
// match lies in it and inserts at the end of the text, as the platform's Delete and Insert do, never raising
// an error of the string class.
TEST_F(PcreTest, RegExReplaceOnASubjectShorterThanTheMatch) {
    struct Case {
        const char16_t* NewSubject;
        const char16_t* Replacement;
        const char16_t* Expected;
    };
    const Case cases[] = {
        {u"ab", u"X", u"abX"},      // ends before the match
        {u"ab", u"", u"ab"},        // ends before the match, nothing inserted
        {u"abc", u"X", u"abcX"},    // ends where the match began
        {u"abcde", u"X", u"abcX"},  // ends inside the match
        {u"uvwxyz", u"X", u"uvwX"}, // as long as the matched subject
    };
    for (const Case& c : cases) {
        TQxRegEx re;
        re.SetRegEx(u"def");
        re.SetSubject(u"abcdef");
        re.SetReplacement(c.Replacement);
        ASSERT_TRUE(re.Match());
        // No new match follows, so Replace still works with the old place, characters 4 to 6. In
        // "abcde" only "de" of it is left to delete, which gives "abcX".
        re.SetSubject(c.NewSubject);
        String inserted;
        EXPECT_NO_THROW(inserted = re.Replace()) << ToUtf8(c.NewSubject);
        EXPECT_EQ(inserted, c.Replacement) << ToUtf8(c.NewSubject);
        EXPECT_EQ(re.Subject(), c.Expected) << ToUtf8(c.NewSubject);
    }
}

TEST_F(PcreTest, RegExHelpers) {
    EXPECT_EQ(TQxRegEx::EscapeRegExChars(u"a.b*c"), u"a\\.b\\*c");
    // The length is given because the literal would otherwise end at its zero character, which is
    // escaped as a backslash and the digit 0.
    EXPECT_EQ(TQxRegEx::EscapeRegExChars(String(u"x\0y", 3)), u"x\\0y");
    const String meta = u"$()*+.?[\\]^{|}";
    EXPECT_TRUE(QRLRegEx::Match(u"<" + meta + u">", TQxRegEx::EscapeRegExChars(meta)));
    // FindFirst gives group 1 and not the whole match, so a pattern without groups gives an empty
    // text even when it matches.
    EXPECT_EQ(QRLRegEx::FindFirst(u"abc", u"b"), u"");
    EXPECT_EQ(QRLRegEx::FindFirst(u"key=val", u"=(\\w+)"), u"val");
    // One match, three entries: the list holds the groups.
    EXPECT_EQ(QRLRegEx::FindAll(u"2024-03-05", u"(\\d+)-(\\d+)-(\\d+)"),
              (TQxRegExFuncFindResult{u"2024", u"03", u"05"}));
    EXPECT_TRUE(QRLRegEx::FindAll(u"abc", u"(\\d)").empty());
    EXPECT_TRUE(QRLRegEx::Match(u"ABC", u"b") == false);
}

TEST_F(PcreTest, RegExNeverCrashesOnOddPatterns) {
    // Each pattern may match, miss or raise EQxRegex; any other exception fails the test. The last
    // one would backtrack enormously on a long run of "a" followed by "b", and its own match limit
    // cuts that short.
    const char16_t* patterns[] = {u"(", u")", u"[", u"\\", u"(?", u"(?<", u"a{99999999}", u"(?R)", u"\\k<x>",
                                  u"(?C", u"\\p{Zz}", u"((((((((((a))))))))))", u"(a)\\2", u"\xD800", u"x{2,1}",
                                  u"(*LIMIT_MATCH=1)(a+)+$"};
    for (const char16_t* p : patterns) {
        try {
            QRLRegEx::Match(u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab\xD800", p);
        } catch (const EQxRegex&) {
        }
    }
    SUCCEED();
}
