/*
 * Checks how TStringList reads and writes bytes through streams and files. On loading, a byte
 * order mark or else the default encoding decides how bytes become text, unless the caller names
 * an encoding. The list remembers the encoding used and whether a mark was there, and a later save
 * without an encoding relies on both. The tests therefore load, save and load again, and compare
 * lines, encodings and raw bytes.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <memory>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/StringList.h"
#include "TestTempFolder.h"

namespace {

TBytes Concat(TBytes a, const TBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const TBytes kUtf8Bom{0xEF, 0xBB, 0xBF};

} // namespace

TEST(StringListStreams, LoadChoosesTheEncodingByTheByteOrderMark) {
    // The rows hold the same two lines, "a" and "č", in different bytes: č is C4 8D in UTF-8, the
    // unit 010D in UTF-16 in either byte order, and E8 in the ANSI row.
    struct Case {
        const char* name;
        TBytes bytes;
        const TEncoding* encoding;
        bool writeBOM;
    } cases[] = {
        {"utf-8", Concat(kUtf8Bom, {'a', '\r', '\n', 0xC4, 0x8D}), TEncoding::UTF8(), true},
        {"utf-16le", {0xFF, 0xFE, 'a', 0, '\n', 0, 0x0D, 0x01}, TEncoding::Unicode(), true},
        {"utf-16be", {0xFE, 0xFF, 0, 'a', 0, '\n', 0x01, 0x0D}, TEncoding::BigEndianUnicode(), true},
        {"ansi", {'a', '\n', 0xE8}, TEncoding::Default(), false},
    };
    for (const auto& c : cases) {
        TStringList l;
        TBytesStream s(c.bytes);
        l.LoadFromStream(&s);
        EXPECT_EQ(l.ToStringArray(), (std::vector<String>{u"a", u"č"})) << c.name;
        // The comparison is by address: a load has to hand out the shared built-in encoding, not a
        // copy.
        EXPECT_EQ(l.Encoding(), c.encoding) << c.name;
        EXPECT_EQ(l.WriteBOM(), c.writeBOM) << c.name;
        // saving back without naming an encoding keeps the encoding and whether it had a mark
        TBytesStream out;
        l.SaveToStream(&out);
        const TBytes mark = c.writeBOM ? c.encoding->GetPreamble() : TBytes();
        EXPECT_TRUE(std::equal(mark.begin(), mark.end(), out.Bytes().begin())) << c.name;
        // The size counts the mark plus both lines with CR LF after each, although three of the
        // inputs used a bare LF and none ended with a break.
        EXPECT_EQ(out.Size(), static_cast<Int64>(mark.size() + c.encoding->GetBytes(u"a\r\nč\r\n").size()));
        TStringList again;
        TBytesStream in(out.Bytes());
        again.LoadFromStream(&in);
        EXPECT_EQ(again.ToStringArray(), l.ToStringArray()) << c.name;
        EXPECT_EQ(again.Encoding(), c.encoding) << c.name;
    }
}

TEST(StringListStreams, DefaultAndGivenEncodings) {
    TStringList l;
    EXPECT_EQ(l.DefaultEncoding(), TEncoding::Default());
    EXPECT_EQ(l.Encoding(), nullptr);
    EXPECT_TRUE(l.WriteBOM());

    // no mark: the default encoding decides
    l.SetDefaultEncoding(TEncoding::UTF8());
    TBytesStream plain(TBytes{0xC4, 0x8D});
    l.LoadFromStream(&plain);
    EXPECT_EQ(l.Strings(0), u"č");
    EXPECT_EQ(l.Encoding(), TEncoding::UTF8());

    // a given encoding skips its own mark and takes the rest as text
    TBytesStream marked(Concat(kUtf8Bom, {'x'}));
    l.LoadFromStream(&marked, TEncoding::UTF8());
    EXPECT_EQ(l.Strings(0), u"x");
    EXPECT_TRUE(l.WriteBOM());
    // A new stream is needed because loading starts at the current position and the previous load
    // has already read the first one.
    TBytesStream other(Concat(kUtf8Bom, {'x'}));
    l.LoadFromStream(&other, TEncoding::ANSI());
    EXPECT_EQ(l.Strings(0), u"ď»żx"); // the mark is text in code page 1250
    EXPECT_FALSE(l.WriteBOM());

    // loading starts at the stream's position
    TBytesStream tail(TBytes{'s', 'k', 'i', 'p', '\n', 'y'});
    tail.SetPosition(5);
    l.LoadFromStream(&tail);
    EXPECT_EQ(l.ToStringArray(), std::vector<String>{u"y"});
}

TEST(StringListStreams, SaveWritesThePreambleOnlyWhenAsked) {
    TStringList l;
    l.Add(u"č");
    struct Case {
        const TEncoding* encoding;
        bool writeBOM;
        TBytes bytes;
    } cases[] = {
        {nullptr, true, {0xE8, '\r', '\n'}}, // the default: code page 1250, which has no mark
        {TEncoding::UTF8(), true, Concat(kUtf8Bom, {0xC4, 0x8D, '\r', '\n'})},
        {TEncoding::UTF8(), false, {0xC4, 0x8D, '\r', '\n'}},
        {TEncoding::Unicode(), true, {0xFF, 0xFE, 0x0D, 0x01, '\r', 0, '\n', 0}},
    };
    for (const auto& c : cases) {
        l.SetWriteBOM(c.writeBOM);
        TBytesStream s;
        l.SaveToStream(&s, c.encoding);
        EXPECT_EQ(s.Bytes(), c.bytes);
    }
}

TEST(StringListStreams, FilesAndOwnedEncodings) {
    // The template must be a writable string, since mkdtemp puts the generated folder name into it
    // in place.
    std::string tmpl = TestTempTemplate("kbslist");
    const String dir = FromUtf8(mkdtemp(tmpl.data()));
    const String name = dir + u"/zoznam.txt";
    {
        TStringList l;
        // a private encoding is copied: the caller may free its own at once
        std::unique_ptr<TEncoding> latin2(TEncoding::GetEncoding(852));
        l.SetDefaultEncoding(latin2.get());
        latin2.reset();
        EXPECT_EQ(l.DefaultEncoding()->CodePage(), 852);
        l.SetText(u"Žltý\nkôň");
        l.SaveToFile(name);
        TStringList m;
        // The same ownership rule holds for an encoding passed to a load: it is freed before the
        // list is asked for its code page, so the list must hold its own copy.
        std::unique_ptr<TEncoding> again(TEncoding::GetEncoding(852));
        m.LoadFromFile(name, again.get());
        again.reset();
        EXPECT_EQ(m.ToStringArray(), (std::vector<String>{u"Žltý", u"kôň"}));
        EXPECT_EQ(m.Encoding()->CodePage(), 852);

        TStringList copy;
        copy.Assign(&m);
        EXPECT_EQ(copy.Encoding()->CodePage(), 852);
        copy.SaveToFile(name, TEncoding::UTF8());
        TStringList u;
        // No encoding is named here and the default is not UTF-8, so this result depends on the
        // saved file starting with the mark.
        u.LoadFromFile(name);
        EXPECT_EQ(u.Encoding(), TEncoding::UTF8());
        EXPECT_EQ(u.ToStringArray(), m.ToStringArray());
    }
    EXPECT_THROW(TStringList().LoadFromFile(dir + u"/missing.txt"), EFOpenError);
    std::system(("rm -rf '" + ToUtf8(dir) + "'").c_str());
}
