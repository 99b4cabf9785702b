/*
 * Checks how a colour table reads its text files: written values, variants, references and system
 * colours, and what it does with bad input. Each test writes a small file to a temporary
 * directory, loads it into the fixture's table and looks the names up again. Values the table
 * cannot work out alone go to a resolver, which may look back into the same table while the load
 * is still running. Bad values arrive as messages in a list, whereas a missing file or a failing
 * resolver raises an exception. Loads add to what the table holds, so tests call Clear where they
 * need a fresh start.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/rtl/SysUtils.h"
#include "styles/uZclColors.h"

namespace {

struct ZclFile : ::testing::Test {
    // Problems is declared before Table and so outlives it; the callback set in SetUp writes into
    // that list through this.
    std::filesystem::path Dir;
    std::vector<String> Problems;
    TQxZclColorTable Table;
    void SetUp() override {
        // The process number keeps test processes that run at the same time out of each other's
        // files.
        Dir = std::filesystem::temp_directory_path() / ("kbzcl" + std::to_string(getpid()));
        std::filesystem::create_directories(Dir);
        Table.OnProblem = [this](const String& p) { Problems.push_back(p); };
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    String Write(const char* name, const std::string& text) {
        // Binary mode keeps "\r\n" and "\n" exactly as the tests write them. The stream is a
        // temporary, closed at the end of the statement, so the file is complete before its path
        // is returned.
        std::ofstream(Dir / name, std::ios::binary) << text;
        return FromUtf8((Dir / name).string());
    }
    TColor Color(const String& name) {
        // A failed lookup leaves this unlikely colour in place, so the caller's comparison fails
        // as well.
        TColor c = 0x7F7F7F7F;
        EXPECT_TRUE(Table.FindColor(name, c)) << ToUtf8(name);
        return c;
    }
};

struct Resolver : IZclColorResolver {
    TQxZclColorTable* Table = nullptr;
    bool Strict = false;
    // Looks into the table being loaded, so a reference finds just the names stored by earlier
    // lines. Strict decides whether an unknown name ends the load or becomes white.
    TColor NamedColor(const String& name) override {
        TColor c;
        if (Table->FindColor(name, c)) return c;
        if (Strict) throw Exception(u"not defined: " + name);
        return clWhite;
    }
    TColor SystemColor(TColor c) override { return c == clBtnFace ? TColor(0x00C0FFEE) : c; }
    TColor StyleColorByName(const String& name) override { return name == u"panel" ? TColor(0x00123456) : clNone; }
};

} // namespace

TEST_F(ZclFile, ValuesOfEveryForm) {
    Resolver r;
    r.Table = &Table;
    Table.SetResolver(&r);
    // Red is the lowest byte: 0,0,255 gives 255 * 65536 = 16711680, and #FF8000 gives 255 + 128 *
    // 256 = 33023. In zcl_Skip the word is passed over and 128 moves up to green, which gives
    // 33023 again. The lines after [other] are still read.
    String f = Write("a.zcl",
                     "zcl_Before = 1,2,3\r\n"
                     "[Colors]\r\n"
                     "zcl_LabelLink = 0,0,255\r\n"
                     "zcl_Hex = #FF8000\r\n"
                     "zcl_HexLong = #ff8000zz\r\n"
                     "zcl_Skip = 255, abc, 128\r\n"
                     "zcl_Grey = 1,2,3 // grey\r\n"
                     "zcl_Empty =\r\n"
                     "= 5,5,5\r\n"
                     "no equals here\r\n"
                     "[other]\r\n"
                     "zcl_Ref = @zcl_hex trailing\r\n"
                     "zcl_Sys = SystemColor: clBtnFace\r\n"
                     "zcl_Style = stylecolor:  Panel\r\n"
                     "zcl_Grey = 9,9,9\r\n");
    Table.LoadColorFile(f);
    struct { const char16_t* Name; TColor Value; } cases[] = {
        {u"zcl_LabelLink", 16711680}, {u"ZCL_LABELLINK", 16711680}, {u"zcl_hex", 33023}, {u"zcl_HexLong", 33023},
        {u"zcl_Skip", 33023},         {u"zcl_Grey", 0x090909},      {u"zcl_Empty", 0},   {u"zcl_Ref", 33023},
        {u"zcl_Sys", 0x00C0FFEE},     {u"zcl_Style", 0x00123456}};
    for (auto& c : cases) EXPECT_EQ(Color(c.Name), c.Value) << ToUtf8(c.Name);
    TColor none;
    EXPECT_FALSE(Table.FindColor(u"zcl_Before", none));
    // Nine names: zcl_Grey counts once, its second line replacing the first, and the line before
    // [Colors], the one without a name and the one without "=" store nothing.
    EXPECT_EQ(Table.Count(), 9);
    // The names of a file are stored in lower case; a name stored by the program stays as written, also when
    // a file's line gives it another colour later.
    EXPECT_EQ(Table.Colors().begin()->first, u"zcl_empty");
    Table.Clear();
    Table.SetNamedColor(u"zcl_EditButtonNormal", 5);
    Table.ParseColorLine(u"ZCL_EditButtonNormal = 6");
    Table.ParseColorLine(u"zcl_Other = 7");
    ASSERT_EQ(Table.Count(), 2);
    EXPECT_EQ(Table.Colors().begin()->first, u"zcl_EditButtonNormal");
    EXPECT_EQ(Color(u"ZCL_EDITBUTTONNORMAL"), 6);
    EXPECT_EQ(std::next(Table.Colors().begin())->first, u"zcl_other");
}

TEST_F(ZclFile, VariantsAndMissingFiles) {
    // A line with a number and a bar counts for that variant alone, a line without them for both
    // variants tried here. "1 |" with a blank before the bar matches neither.
    String f = Write("v.zcl", "[colors]\n0|zcl_A = 1\n1|zcl_A = 2\nzcl_B = 3\n1 |zcl_C = 4\n");
    Table.LoadColorFile(f);
    EXPECT_EQ(Color(u"zcl_a"), 1);
    EXPECT_EQ(Color(u"zcl_b"), 3);
    TColor c;
    EXPECT_FALSE(Table.FindColor(u"zcl_c", c));
    // Without this, zcl_A = 1 from the first load would still be there, and the next checks could
    // not tell a replaced value from a fresh one.
    Table.Clear();
    Table.SetVariant(1);
    Table.LoadColorFile(f);
    EXPECT_EQ(Color(u"zcl_a"), 2);
    EXPECT_EQ(Color(u"zcl_b"), 3);
    EXPECT_FALSE(Table.FindColor(u"zcl_c", c));
    // blanks after the variant's bar are no part of the name, and a line with a blank name before its "=" stores
    // its colour under the blank name; the text after the bar is not trimmed again, so a blank before
    // "[colors]" opens no section
    {
        // A new table reads variant 0; the fixture's table is at variant 1 by now.
        TQxZclColorTable t;
        t.LoadColorFile(Write("s.zcl", "0| [colors]\nzcl_A = 1\n0|[colors]\nzcl_B = 2\n"));
        TColor none;
        EXPECT_FALSE(t.FindColor(u"zcl_a", none));
        EXPECT_TRUE(t.FindColor(u"zcl_b", none));
    }
    String g = Write("w.zcl", "[colors]\n1| zcl_D = 5\n1| = 6\n = 7\n");
    Table.LoadColorFile(g);
    EXPECT_EQ(Color(u"zcl_d"), 5);
    ASSERT_TRUE(Table.FindColor(u"", c)); // " = 7" is trimmed to "= 7" first: an "=" first is no colour line
    EXPECT_EQ(c, 6);
    // zcl_a and zcl_b come from the first file, zcl_d and the blank name from the second.
    EXPECT_EQ(Table.Count(), 4);
    Table.Clear();
    Table.LoadColorFile(f);
    // A missing file is refused and leaves the table as it was.
    try {
        Table.LoadColorFile(FromUtf8((Dir / "missing.zcl").string()));
        FAIL();
    } catch (const ECannotLoadZCL& e) {
        EXPECT_NE(e.Message().find(u"Nemôžem nahrať ZCL súbor"), String::npos);
    }
    EXPECT_EQ(Table.Count(), 2);
}

TEST_F(ZclFile, BadValuesAreReportedAndTakenAsWritten) {
    String f = Write("bad.zcl",
                     "[colors]\n"
                     "zcl_Over = 300\n"
                     "zcl_Under = 10, -5, 7\n"
                     "zcl_Short = #FF80\n"
                     "zcl_NotHex = #GG0000\n"
                     "zcl_Words = red\n"
                     "zcl_Fine = 1, 2, 3\n"
                     "zcl_Ref = @zcl_later\n");
    Table.LoadColorFile(f);
    // Out of range: not clamped, the overflow reaches the next byte.
    EXPECT_EQ(Color(u"zcl_over"), 300);
    // The negative green borrows from blue: 10 - 1280 + 458752 = 457482.
    EXPECT_EQ(Color(u"zcl_under"), 10 - 5 * 256 + 7 * 65536);
    EXPECT_EQ(Color(u"zcl_short"), 0);
    EXPECT_EQ(Color(u"zcl_nothex"), 0);
    EXPECT_EQ(Color(u"zcl_words"), 0);
    EXPECT_EQ(Color(u"zcl_fine"), 0x030201);
    // No resolver is set in this test, so the reference becomes white and is reported.
    EXPECT_EQ(Color(u"zcl_ref"), clWhite);
    ASSERT_EQ(Problems.size(), 6u);
    EXPECT_NE(Problems[0].find(u"bad.zcl(2)"), String::npos) << ToUtf8(Problems[0]);
    EXPECT_NE(Problems[0].find(u"300"), String::npos);
    EXPECT_NE(Problems[2].find(u"#ff80"), String::npos);
    EXPECT_NE(Problems[5].find(u"zcl_later"), String::npos);
    // The largest components wrap as the 32-bit colour does.
    Table.LoadColorLines(std::unique_ptr<TStringList>([] {
        auto* l = new TStringList();
        l->Add(u"[colors]");
        l->Add(u"zcl_Huge = 2147483647, 2147483647, 2147483647");
        return l;
    }()).get());
    // Unsigned arithmetic wraps by definition, so the expected value 0x7FFEFEFF is reached without
    // signed overflow.
    EXPECT_EQ(uint32_t(Color(u"zcl_huge")), 0x7FFFFFFFu + 0x7FFFFFFFu * 256u + 0x7FFFFFFFu * 65536u);
}

TEST_F(ZclFile, ErrorsOfSystemColoursAndReferencesEndTheLoad) {
    Resolver r;
    r.Table = &Table;
    r.Strict = true;
    Table.SetResolver(&r);
    String f = Write("e.zcl", "[colors]\nzcl_A = 1\nzcl_B = systemcolor: nonsense\nzcl_C = 3\n");
    EXPECT_THROW(Table.LoadColorFile(f), EConvertError);
    // The load stops at the failing line but is not rolled back: zcl_A stays and zcl_C is never
    // reached.
    EXPECT_EQ(Table.Count(), 1);
    String g = Write("g.zcl", "[colors]\nzcl_D = 4\nzcl_E = @zcl_nothing\nzcl_F = 6\n");
    EXPECT_THROW(Table.LoadColorFile(g), Exception);
    TColor c;
    EXPECT_TRUE(Table.FindColor(u"zcl_d", c));
    EXPECT_FALSE(Table.FindColor(u"zcl_f", c));
}
