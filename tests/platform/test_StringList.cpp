/*
 * Exercises TStringList in memory: splitting and joining text, name and value lines, sorted lists,
 * error messages, change events, and objects attached to lines. The fixture sets the Slovak locale
 * for its tests, because sorting and searching go through the collation. Tests usually fill a
 * list, edit it and compare the whole content through Lines, so a misplaced neighbour shows up as
 * well. The last two tests aim at storage, with lines of many lengths and a list long enough to
 * make its arrays grow repeatedly.
 */
#include <gtest/gtest.h>

#include "LocaleGuard.h"
#include "platform/rtl/StringList.h"

namespace {

class StringListTest : public ::testing::Test {
protected:
    LocaleGuard fLocale{"sk_SK"};
};

std::vector<String> Lines(const TStrings& s) { return s.ToStringArray(); }

// Returns the message of the exception E thrown by fn, or a marker text if nothing was thrown. An
// exception of another type is not caught here and fails the test.
template <class E> String MessageOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const E& e) {
        return e.Message();
    }
    return u"<no exception>";
}

struct TCounter : TObject {
    int changing = 0, changed = 0;
    void OnChanging(TObject*) { ++changing; }
    void OnChanged(TObject*) { ++changed; }
};

// Keeps the number of living instances in the caller's counter, so a test can see when a list
// frees its objects. The counter must outlive them.
struct TTracked : TObject {
    explicit TTracked(int* alive) : fAlive(alive) { ++*fAlive; }
    ~TTracked() override { --*fAlive; }
    int* fAlive;
};

} // namespace

TEST_F(StringListTest, TextSplitsAtCrLfOrCrLfAndJoinsWithTrailingBreak) {
    // A break ends a line instead of starting a new one, so "\r" alone is one empty line and a
    // closing break adds nothing. CR LF is a single break but LF CR is two, hence the empty line
    // in "a\n\rb".
    struct Case {
        String text;
        std::vector<String> lines;
    } cases[] = {
        {u"", {}},
        {u"a", {u"a"}},
        {u"a\r\nb", {u"a", u"b"}},
        {u"a\nb\rc\r\n", {u"a", u"b", u"c"}},
        {u"a\r\n\r\nb", {u"a", u"", u"b"}},
        {u"\r", {u""}},
        {u"a\n\rb", {u"a", u"", u"b"}},
        {String(u"a\0b", 3), {String(u"a\0b", 3)}},
    };
    for (const auto& c : cases) {
        TStringList l;
        l.SetText(c.text);
        EXPECT_EQ(Lines(l), c.lines) << ToUtf8(c.text);
    }
    TStringList l;
    l.SetText(u"x\ny");
    EXPECT_EQ(l.Text(), u"x\r\ny\r\n");
    l.SetLineBreak(u"|");
    EXPECT_EQ(l.Text(), u"x|y|");
    l.SetText(u"p|q||r");
    EXPECT_EQ(Lines(l), (std::vector<String>{u"p", u"q", u"", u"r"}));
}

TEST_F(StringListTest, DelimitedAndCommaTextRoundTrip) {
    TStringList l;
    // Blanks separate as commas do, so "f g" becomes two lines, while the blank after the first
    // comma adds no empty line. Two commas in a row do add one, and a doubled quote inside quotes
    // stands for one quote.
    l.SetCommaText(u"a, \"b c\",\"d\"\"e\",,f g");
    EXPECT_EQ(Lines(l), (std::vector<String>{u"a", u"b c", u"d\"e", u"", u"f", u"g"}));
    EXPECT_EQ(l.CommaText(), u"a,\"b c\",\"d\"\"e\",,f,g"); // an empty line in the middle stays bare

    l.SetCommaText(u"a,");
    EXPECT_EQ(Lines(l), (std::vector<String>{u"a", u""}));
    l.Clear();
    l.Add(u"");
    // A lone empty line is written as a pair of quotes, since bare it would leave no trace in the
    // text.
    EXPECT_EQ(l.CommaText(), u"\"\"");

    // Strict: only the delimiter separates; blanks are kept.
    l.SetDelimiter(u';');
    l.SetStrictDelimiter(true);
    l.SetDelimitedText(u" a b ;c");
    EXPECT_EQ(Lines(l), (std::vector<String>{u" a b ", u"c"}));
    EXPECT_EQ(l.DelimitedText(), u" a b ;c");
    l.Clear();
    l.Add(u"x;y");
    EXPECT_EQ(l.DelimitedText(), u"\"x;y\"");
    // CommaText keeps the list's own delimiter and quote.
    (void)l.CommaText();
    EXPECT_EQ(l.Delimiter(), u';');

    // Non-strict text with a NUL does not hang.
    l.SetStrictDelimiter(false);
    // Outside strict mode the NUL separates just as a blank does, so the text gives two lines.
    l.SetDelimitedText(String(u"a\0b", 3));
    EXPECT_EQ(Lines(l), (std::vector<String>{u"a", u"b"}));
    // An unclosed quote runs to the end.
    l.SetCommaText(u"\"ab,c");
    EXPECT_EQ(Lines(l), (std::vector<String>{u"ab,c"}));
}

TEST_F(StringListTest, NamesAndValues) {
    TStringList l;
    l.SetText(u"Name=Jan\nnoSeparator\nCity=Žilina=SK");
    EXPECT_EQ(l.Names(0), u"Name");
    EXPECT_EQ(l.Names(1), u"");
    EXPECT_EQ(l.Values(u"city"), u"Žilina=SK"); // names compare without case
    EXPECT_EQ(l.ValueFromIndex(2), u"Žilina=SK");
    EXPECT_EQ(l.ValueFromIndex(1), u"");
    EXPECT_EQ(l.IndexOfName(u"NAME"), 0);
    EXPECT_EQ(l.IndexOfName(u"noSeparator"), -1);
    // SetValues has three outcomes: it rewrites the line of a known name, appends a line for an
    // unknown one, and deletes the line when the value is empty.
    l.SetValues(u"Name", u"Eva");
    EXPECT_EQ(l.Strings(0), u"Name=Eva");
    l.SetValues(u"Zip", u"01001");
    EXPECT_EQ(l.Strings(3), u"Zip=01001");
    l.SetValues(u"Name", u"");
    EXPECT_EQ(l.IndexOfName(u"Name"), -1);
    EXPECT_EQ(l.Count(), 3);
    // With the Name line gone, index 0 is "noSeparator". It has no name, so the new line starts
    // with the separator.
    l.SetValueFromIndex(0, u"x");
    EXPECT_EQ(l.Strings(0), u"=x");
    l.SetNameValueSeparator(u':');
    l.SetText(u"a:1");
    EXPECT_EQ(l.Values(u"a"), u"1");

    // A sorted list refuses the new line; nothing stays behind.
    TStringList s;
    s.SetSorted(true);
    s.Add(u"b=1");
    EXPECT_THROW(s.SetValues(u"a", u"2"), EStringListError);
    EXPECT_EQ(Lines(s), (std::vector<String>{u"b=1"}));
}

TEST_F(StringListTest, SortedFindAndDuplicates) {
    TStringList l;
    l.SetSorted(true);
    for (const char16_t* s : {u"č", u"b", u"C", u"a", u"d"}) l.Add(s);
    EXPECT_EQ(Lines(l), (std::vector<String>{u"a", u"b", u"C", u"č", u"d"}));
    Integer i = -1;
    EXPECT_TRUE(l.Find(u"c", i));
    EXPECT_EQ(i, 2);
    // On a miss the index tells where the line would be inserted: "bb" belongs between "b" at 1
    // and "C" at 2, so it is 2.
    EXPECT_FALSE(l.Find(u"bb", i));
    EXPECT_EQ(i, 2);
    EXPECT_EQ(l.IndexOf(u"D"), 4);

    // dupIgnore: the existing line's position, nothing added.
    EXPECT_EQ(l.Add(u"B"), 1);
    EXPECT_EQ(l.Count(), 5);
    l.SetDuplicates(dupError);
    EXPECT_EQ(MessageOf<EStringListError>([&] { l.Add(u"b"); }), u"String list does not allow duplicates");
    l.SetDuplicates(dupAccept);
    l.Add(u"b");
    l.Add(u"B");
    EXPECT_TRUE(l.Find(u"b", i));
    EXPECT_EQ(i, 1); // the first of the equal lines

    EXPECT_EQ(MessageOf<EStringListError>([&] { l.Insert(0, u"x"); }), u"Operation not allowed on sorted list");
    EXPECT_THROW(l.SetStrings(0, u"x"), EStringListError);
    EXPECT_THROW(l.Move(0, 1), EStringListError);
    // Five lines plus the two accepted duplicates; none of the refused calls left anything behind.
    EXPECT_EQ(l.Count(), 7);

    TStringList empty;
    empty.SetSorted(true);
    EXPECT_FALSE(empty.Find(u"a", i));
    EXPECT_EQ(i, 0);
}

TEST_F(StringListTest, CaseSensitivityAndLocaleOrder) {
    TStringList l;
    l.SetText(u"b\nB\na");
    EXPECT_EQ(l.IndexOf(u"B"), 0);
    l.SetCaseSensitive(true);
    EXPECT_EQ(l.IndexOf(u"B"), 1);
    l.SetSorted(true);
    EXPECT_EQ(Lines(l), (std::vector<String>{u"a", u"b", u"B"}));
    // Slovak collation: "ch" follows "h".
    TStringList sk;
    sk.SetText(u"chata\nhora\ncesta\nIgor");
    sk.Sort();
    EXPECT_EQ(Lines(sk), (std::vector<String>{u"cesta", u"hora", u"chata", u"Igor"}));
    // The order made under Slovak rules is not enough now: after the switch the list is sorted
    // again and "chata" moves before "hora".
    SetCollationLocale("");
    sk.SetSorted(false);
    sk.Sort();
    EXPECT_EQ(Lines(sk), (std::vector<String>{u"cesta", u"chata", u"hora", u"Igor"}));
    // Texts that differ only in characters the collation ignores are different lines.
    EXPECT_NE(QxListCompareText(u"a\x01", u"a"), 0);
    EXPECT_EQ(QxListCompareText(u"Á", u"á"), 0);
    EXPECT_NE(QxListCompareText(u"a", u"á"), 0);
}

TEST_F(StringListTest, IndexErrorsLeaveTheListUnchanged) {
    TStringList l;
    l.SetText(u"a\nb");
    EXPECT_EQ(MessageOf<EStringListError>([&] { l.Strings(2); }), u"List index out of bounds (2)");
    EXPECT_EQ(MessageOf<EStringListError>([&] { l.Delete(-1); }), u"List index out of bounds (-1)");
    EXPECT_EQ(MessageOf<EStringListError>([&] { l.Insert(3, u"x"); }), u"List index out of bounds (3)");
    EXPECT_EQ(MessageOf<EStringListError>([&] { l.Exchange(0, 5); }), u"List index out of bounds (5)");
    EXPECT_EQ(MessageOf<EStringListError>([&] { l.Move(0, 2); }), u"List index out of bounds (2)");
    // A capacity below the number of lines is refused instead of cutting lines off.
    EXPECT_EQ(MessageOf<EStringListError>([&] { l.SetCapacity(1); }), u"List capacity out of bounds (1)");
    EXPECT_EQ(Lines(l), (std::vector<String>{u"a", u"b"}));
    l.Insert(2, u"c");
    l.Move(2, 0);
    EXPECT_EQ(Lines(l), (std::vector<String>{u"c", u"a", u"b"}));
    l.Exchange(0, 2);
    EXPECT_EQ(Lines(l), (std::vector<String>{u"b", u"a", u"c"}));
}

TEST_F(StringListTest, ChangeEventsAndUpdates) {
    TCounter c;
    TStringList l;
    l.OnChanging = TNotifyEvent(&c, &TCounter::OnChanging);
    l.OnChange = TNotifyEvent(&c, &TCounter::OnChanged);
    l.Add(u"a");
    EXPECT_EQ(c.changing, 1);
    EXPECT_EQ(c.changed, 1);
    l.BeginUpdate();
    l.Add(u"b");
    l.Add(u"c");
    // Updates nest, and the inner EndUpdate raises nothing. The two additions and the deletion
    // together cause one OnChanging and one OnChange, the latter when the outer EndUpdate runs.
    l.BeginUpdate();
    l.Delete(0);
    l.EndUpdate();
    EXPECT_EQ(c.changed, 1);
    l.EndUpdate();
    EXPECT_EQ(c.changing, 2);
    EXPECT_EQ(c.changed, 2);
    l.SetText(u"x\ny\nz"); // one change for the whole text
    EXPECT_EQ(c.changed, 3);
}

TEST_F(StringListTest, ObjectsOwnedAndMovedWithTheirLines) {
    int alive = 0;
    {
        // The argument makes the list the owner of its objects: Delete, Clear and the destructor
        // free them, so the test never deletes one itself.
        TStringList l(true);
        auto* a = new TTracked(&alive);
        l.AddObject(u"a", a);
        l.AddObject(u"b", new TTracked(&alive));
        l.AddObject(u"c", new TTracked(&alive));
        EXPECT_EQ(l.IndexOfObject(a), 0);
        // Moving takes the line out and puts it back elsewhere, and must not free its object on
        // the way.
        l.Move(0, 2);
        EXPECT_EQ(alive, 3);
        EXPECT_EQ(l.Objects(2), a);
        l.Delete(0);
        EXPECT_EQ(alive, 2);
        l.Clear();
        EXPECT_EQ(alive, 0);
        l.AddObject(u"d", new TTracked(&alive));
    }
    EXPECT_EQ(alive, 0);
}

TEST_F(StringListTest, AssignAddStringsAndEquals) {
    TStringList a, b;
    a.SetDelimiter(u';');
    // Neither list owns its objects, so both may hold the address of this local variable without
    // trying to free it.
    TObject o;
    a.AddObject(u"x", &o);
    a.Add(u"y");
    b.Add(u"old");
    b.Assign(&a);
    EXPECT_TRUE(b.Equals(a));
    EXPECT_EQ(b.Objects(0), &o);
    EXPECT_EQ(b.Delimiter(), u';');
    b.AddStrings(b); // adding a list to itself copies it once
    EXPECT_EQ(Lines(b), (std::vector<String>{u"x", u"y", u"x", u"y"}));
    EXPECT_FALSE(b.Equals(a));
    TStringList upper;
    upper.SetText(u"X\nY");
    EXPECT_FALSE(upper.Equals(a)); // exact characters
    TPersistent p;
    EXPECT_THROW(b.Assign(&p), EConvertError);
}

TEST_F(StringListTest, CustomSortKeepsObjectsWithLines) {
    TStringList l;
    TObject o1, o2, o3;
    l.AddObject(u"3", &o3);
    l.AddObject(u"1", &o1);
    l.AddObject(u"2", &o2);
    // The callback receives positions, not texts, and reads the lines from the list. Comparing j
    // with i instead of i with j gives descending order.
    l.CustomSort([](TStringList& s, Integer i, Integer j) { return s.Strings(j).compare(s.Strings(i)); });
    EXPECT_EQ(Lines(l), (std::vector<String>{u"3", u"2", u"1"}));
    EXPECT_EQ(l.Objects(0), &o3);
    EXPECT_EQ(l.Objects(2), &o1);
    // An inconsistent comparison stays inside the list.
    for (int n = 0; n < 50; ++n) l.Add(IntToStr(n));
    // This claims that any line precedes any other, so no order can be expected; what matters is
    // that the 3 + 50 lines survive.
    l.CustomSort([](TStringList&, Integer, Integer) { return -1; });
    EXPECT_EQ(l.Count(), 53);
}

// Short lines live in place and longer ones apart; the objects array appears with the first object. Every
// operation must keep each line with its object whichever way it is stored.
TEST_F(StringListTest, LinesOfEveryLengthKeepTheirObjectsThroughEdits) {
    const std::vector<String> texts{u"", u"a", u"ab", u"abc", u"abcd", u"\U0001F600", u"\u010d\u0161\u017e",
                                    u"\u010d\u0161\u017e\u00e1", String(40, u'x'), String(1, u'\0') + u"z"};
    TObject marks[3];
    TStringList l;
    for (const String& t : texts) l.Add(t);
    EXPECT_EQ(Lines(l), texts);
    // the first object comes late: every earlier line reads nil
    l.SetObjects(5, &marks[0]);
    for (Integer i = 0; i < l.Count(); ++i) EXPECT_EQ(l.Objects(i), i == 5 ? &marks[0] : nullptr) << i;
    l.InsertObject(0, u"xy", &marks[1]);
    l.Insert(3, String(9, u'q'));
    l.Delete(l.Count() - 1);
    // The two insertions pushed the emoji line from 5 to 7. The exchange brings it to 1 together
    // with marks[0] and sends the empty line, which has no object, to 7.
    l.Exchange(1, 7);
    std::vector<String> expect{u"xy", u"\U0001F600", u"a", String(9, u'q'), u"ab", u"abc", u"abcd", u"",
                               u"\u010d\u0161\u017e", u"\u010d\u0161\u017e\u00e1", String(40, u'x')};
    EXPECT_EQ(Lines(l), expect);
    EXPECT_EQ(l.Objects(0), &marks[1]);
    EXPECT_EQ(l.Objects(1), &marks[0]);
    EXPECT_EQ(l.Objects(7), nullptr);
    l.SetStrings(2, String(20, u'w'));
    // The two replacements go opposite ways, long text into a short line and short text into a
    // long one, so both lines change their kind of storage.
    l.SetStrings(3, u"q");
    l.SetObjects(10, &marks[2]);
    expect[2] = String(20, u'w');
    expect[3] = u"q";
    // a copy owns its own lines; capacity changes keep everything
    TStringList copy;
    copy.Assign(&l);
    // Growing and then shrinking to the exact count must carry over each line with its object.
    l.SetCapacity(100);
    l.SetCapacity(l.Count());
    EXPECT_EQ(l.Capacity(), l.Count());
    for (TStringList* list : {&l, &copy}) {
        EXPECT_EQ(Lines(*list), expect);
        EXPECT_EQ(list->Objects(0), &marks[1]);
        EXPECT_EQ(list->Objects(1), &marks[0]);
        EXPECT_EQ(list->Objects(10), &marks[2]);
    }
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(copy.Count(), 11);
    // sorted finds read short and long lines alike
    TStringList sorted;
    sorted.SetCaseSensitive(true);
    for (const String& t : texts) sorted.Add(t);
    // The lines were added unsorted, so switching Sorted on has to order them before Find can
    // search.
    sorted.SetSorted(true);
    for (const String& t : texts) {
        Integer index = -1;
        EXPECT_TRUE(sorted.Find(t, index)) << ToUtf8(t);
        EXPECT_EQ(sorted.Strings(index), t);
    }
}

// A list of hundreds of thousands of lines keeps every line and object while its arrays grow.
TEST_F(StringListTest, LongListKeepsItsLinesWhileItGrows) {
    constexpr Integer cLines = 600000;
    TObject mark;
    TStringList l;
    for (Integer i = 0; i < cLines; ++i) l.Add(i % 1000 == 0 ? IntToStr(i) + u"-long line" : String(1, Char(u'a' + i % 26)));
    // The first object arrives when the list is already long, and the insertion shifts each line
    // by one. Line i is then at i + 1: "b", made for i = 1, is read at 2.
    l.InsertObject(0, u"first", &mark);
    ASSERT_EQ(l.Count(), cLines + 1);
    EXPECT_EQ(l.Strings(0), u"first");
    EXPECT_EQ(l.Objects(0), &mark);
    EXPECT_EQ(l.Objects(cLines), nullptr);
    EXPECT_EQ(l.Strings(1), u"0-long line");
    EXPECT_EQ(l.Strings(2), u"b");
    EXPECT_EQ(l.Strings(599001), u"599000-long line");
    EXPECT_EQ(l.Strings(cLines), String(1, Char(u'a' + (cLines - 1) % 26)));
    l.Delete(0);
    EXPECT_EQ(l.Strings(0), u"0-long line");
}
