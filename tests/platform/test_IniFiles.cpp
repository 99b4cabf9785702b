/*
 * Reads small INI texts back through TMemIniFile and checks what each lookup returns. A test
 * writes its bytes to a file in a temporary folder of its own, then constructs the reader on that
 * path, so the text must be complete before the reader is made. The cases cover name matching,
 * fallback to the caller's default, listing of sections and entries, a missing file and UTF-8
 * text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "TestTempFolder.h"

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // mkdtemp replaces the tail of the template in place, so the real folder name is in tmpl only
    // after the call.
    void SetUp() override {
        std::string tmpl = TestTempTemplate("kb_ini_");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        fDir = tmpl;
    }
    // The file goes first, because std::remove takes away a folder only when it is empty.
    void TearDown() override {
        std::remove(Path().c_str());
        std::remove(fDir.c_str());
    }
    std::string Path() const { return fDir + "/test.ini"; }
    String UPath() const { return FromUtf8(Path()); }
    // Binary mode keeps "\n" and the raw UTF-8 bytes as given. The stream closes on return, which
    // flushes the text before a reader opens the file.
    void Write(const std::string& text) {
        std::ofstream f(Path(), std::ios::binary);
        f << text;
    }

    std::string fDir;
};

TEST_F(IniFileTest, SectionsAndKeysIgnoreCaseAndValuesAreTrimmed) {
    Write("; leading comment\n"
          "orphan=1\n"
          "[Logs]\n"
          "  Enabled = 1 \n"
          "; Level=6\n"
          "Level=3\n"
          "Level=5\n"
          "Path=a=b\n"
          "[ PC7:Log.X ]\n"
          "Target=file\n"
          "[logs]\n"
          "Extra=yes\n");
    TMemIniFile ini(UPath());
    EXPECT_EQ(ini.ReadString(u"LOGS", u"enabled", u"?"), u"1");
    // the first of two equal keys wins, and a commented key is not read
    EXPECT_EQ(ini.ReadInteger(u"Logs", u"Level", 0), 3);
    // only the first "=" separates
    EXPECT_EQ(ini.ReadString(u"Logs", u"Path", u""), u"a=b");
    EXPECT_EQ(ini.ReadString(u"pc7:log.x", u"TARGET", u""), u"file");
    // a repeated header continues its section
    EXPECT_EQ(ini.ReadString(u"Logs", u"Extra", u""), u"yes");
    // lines before the first header belong to no section
    EXPECT_FALSE(ini.ValueExists(u"", u"orphan"));
    EXPECT_EQ(ini.ReadString(u"Logs", u"Missing", u"def"), u"def");
    EXPECT_EQ(ini.ReadString(u"Nowhere", u"Level", u"def"), u"def");
}

TEST_F(IniFileTest, IntegersAndBooleans) {
    Write("[S]\nDec=-42\nHex1=0x1F\nHex2=$10\nBad=12abc\nEmpty=\nZero=0\nTwo=2\nWord=yes\n");
    TMemIniFile ini(UPath());
    struct Case {
        const char16_t* key;
        Integer expected;
    } cases[] = {{u"Dec", -42}, {u"Hex1", 31}, {u"Hex2", 16}, {u"Bad", 7}, {u"Empty", 7}, {u"Missing", 7}};
    // The default 7 is no key's real value, so a 7 shows the fallback: "12abc" gives 7, not 12.
    for (const Case& c : cases) EXPECT_EQ(ini.ReadInteger(u"S", c.key, 7), c.expected) << ToUtf8(c.key);
    EXPECT_FALSE(ini.ReadBool(u"S", u"Zero", true));
    EXPECT_TRUE(ini.ReadBool(u"S", u"Two", false));
    // a Boolean is an integer: a word keeps the default
    EXPECT_TRUE(ini.ReadBool(u"S", u"Word", true));
    EXPECT_FALSE(ini.ReadBool(u"S", u"Word", false));
}

TEST_F(IniFileTest, SectionListsAndExistence) {
    Write("[Client]\nA=1\n[Empty]\n; only a comment\n[Server]\nB=2\nC = 3\nloose line\n");
    TMemIniFile ini(UPath());
    TStringList sections;
    ini.ReadSections(&sections);
    ASSERT_EQ(sections.Count(), 3);
    EXPECT_EQ(sections.Get(0), u"Client");
    EXPECT_EQ(sections.Get(1), u"Empty");
    EXPECT_EQ(sections.Get(2), u"Server");

    // as on the platform, a section exists only with an entry in it
    EXPECT_TRUE(ini.SectionExists(u"client"));
    EXPECT_FALSE(ini.SectionExists(u"Empty"));
    EXPECT_FALSE(ini.SectionExists(u"Missing"));

    TStringList keys;
    // ReadSection must drop this entry: the count below is 3, not 4.
    keys.Add(u"stale");
    ini.ReadSection(u"Server", &keys);
    ASSERT_EQ(keys.Count(), 3);
    EXPECT_EQ(keys.Get(0), u"B");
    EXPECT_EQ(keys.Get(1), u"C");
    // "loose line" has no "=", so it is listed with an empty key name but keeps its place.
    EXPECT_EQ(keys.Get(2), u"");

    TStringList values;
    ini.ReadSectionValues(u"server", &values);
    ASSERT_EQ(values.Count(), 3);
    // The entry is rebuilt from its trimmed parts: "C = 3" comes back as "C=3".
    EXPECT_EQ(values.Get(1), u"C=3");
    EXPECT_EQ(values.Get(2), u"loose line");
    EXPECT_TRUE(ini.ValueExists(u"Server", u"c"));
    EXPECT_FALSE(ini.ValueExists(u"Server", u"loose line"));
}

TEST_F(IniFileTest, MissingFileIsEmptyAndTextIsUtf8) {
    TMemIniFile missing(FromUtf8(fDir + "/none.ini"));
    EXPECT_FALSE(missing.SectionExists(u"Logs"));
    EXPECT_EQ(missing.ReadString(u"Logs", u"A", u"d"), u"d");

    // The byte order mark must not hide the first header. The literal is split because "\xBD"
    // followed directly by "e" would read as one longer hex escape.
    Write("\xEF\xBB\xBF" "[Sekcia]\nN\xC3\xA1" "zov=\xC5\xBD" "elva\n");
    TMemIniFile ini(UPath());
    EXPECT_EQ(ini.ReadString(u"Sekcia", u"Názov", u""), u"Želva");
}

} // namespace
