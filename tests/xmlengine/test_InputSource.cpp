/*
 * Checks how an XML input source works out its encoding, reads the XML declaration and delivers
 * what follows. Small helpers turn text into byte streams, build a source on a stream and drain
 * that source into a string. The constructor does the decisive work: it has already dealt with the
 * byte order mark and the declaration when it returns, so conflicts and unknown encodings surface
 * as exceptions from construction. After that the tests look at the recorded fields and position
 * counters, then read the remaining text. The stream stays owned by the test, which declares it
 * before the source so that it outlives it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "xmlengine/uRtlZideInputSource.h"

namespace {

// The stream is rewound explicitly so that the source starts at the first byte. The caller keeps
// the returned pointer, because SourceOn is given only the raw one.
std::unique_ptr<TBytesStream> BytesOf(const std::vector<Byte>& bytes) {
    auto s = std::make_unique<TBytesStream>(TBytes(bytes.begin(), bytes.end()));
    s->SetPosition(0);
    return s;
}

std::unique_ptr<TBytesStream> Utf8Of(const std::string& text) {
    return BytesOf(std::vector<Byte>(text.begin(), text.end()));
}

std::vector<Byte> Utf8Bytes(const String& s) {
    const std::string u = ToUtf8(s);
    return std::vector<Byte>(u.begin(), u.end());
}

// Works on code units, not code points, so a surrogate pair would pass through as two units, each
// with its own bytes ordered.
std::vector<Byte> Utf16(const String& s, bool bigEndian, bool mark) {
    std::vector<Byte> out;
    auto put = [&](Char c) {
        if (bigEndian) {
            out.push_back(static_cast<Byte>(c >> 8));
            out.push_back(static_cast<Byte>(c & 0xFF));
        } else {
            out.push_back(static_cast<Byte>(c & 0xFF));
            out.push_back(static_cast<Byte>(c >> 8));
        }
    };
    // The mark goes through the same lambda as the text, so its bytes follow the chosen order: FF
    // FE for little-endian, FE FF for big-endian.
    if (mark) put(0xFEFF);
    for (Char c : s) put(c);
    return out;
}

// Takes a raw stream pointer that the source must not delete, since the tests hold it in a
// unique_ptr. Exceptions from the constructor pass straight through, which the mismatch tests rely
// on.
std::unique_ptr<TXmlInputSource> SourceOn(TStream* s, const String& encoding = String(), bool inclDecl = false) {
    return std::make_unique<TXmlInputSource>(s, u"pub", u"file:///doc.xml", 4096, encoding, inclDecl, 0, 0, 0, 0,
                                             1);
}

// Calls Next before each read, so the character that is current on entry is not included. A source
// still at Bof therefore yields its whole text, and one standing on the closing '>' of a
// declaration yields only what follows.
String Rest(TUtilsUCS4Reader& r) {
    String out;
    // The bound keeps a reader that never reports Eof from hanging the test run. Text longer than
    // 10000 characters would be cut off here without a failure.
    for (int guard = 0; guard < 10000; ++guard) {
        r.Next();
        if (r.Eof()) break;
        AppendUCS4Char(out, r.CurrentCharInfo().CodePoint);
    }
    return out;
}

} // namespace

TEST(InputSource, WithoutDeclaration) {
    // A declaration counts only at the very first character and only in lower case: one leading
    // space or "XML" is enough to make it ordinary text. The empty input shows that the defaults
    // hold with nothing to read.
    for (const char* text : {"<a/>", " <?xml version='1.0'?><a/>", "<?XML version='1.0'?>", ""}) {
        auto s = Utf8Of(text);
        auto src = SourceOn(s.get());
        EXPECT_EQ(src->DeclType(), DT_UNSPECIFIED) << text;
        EXPECT_EQ(src->XmlVersion(), u"1.0");
        EXPECT_EQ(src->XmlEncoding(), u"");
        EXPECT_EQ(src->XmlStandalone(), STANDALONE_UNSPECIFIED);
        EXPECT_FALSE(src->HasMalformedDecl());
        EXPECT_TRUE(src->Bof());
        // Draining moves the reader, so the Bof check has to stand before this line. The text must
        // come back unchanged, including the parts that merely resemble a declaration.
        EXPECT_EQ(ToUtf8(Rest(*src)), text);
        EXPECT_EQ(src->PublicId(), u"pub");
        EXPECT_EQ(src->SystemId(), u"file:///doc.xml");
        EXPECT_EQ(src->InputEncoding(), u"UTF-8");
    }
}

TEST(InputSource, DeclarationKinds) {
    // One declaration and the state expected after construction. For malformed rows Type, Version,
    // Encoding and Standalone are what was gathered before the error, or the defaults.
    struct Case {
        const char* Text;
        bool Malformed;
        TDomXMLDeclType Type;
        const char16_t* Version;
        const char16_t* Encoding;
        TDomStandalone Standalone;
    };
    // The type narrows as attributes are seen: version alone gives an XML declaration, encoding
    // alone a text declaration, both together leave it open, and a valid standalone after them
    // settles on XML. A value that breaks the syntax is not recorded: with no space before
    // encoding, the encoding stays empty and the type stays open. An encoding followed by
    // standalone but lacking a version is malformed, yet both values are kept.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>", false, DT_XML_DECLARATION, u"1.0", u"", STANDALONE_UNSPECIFIED},
        {"<?xml encoding='UTF-8'?>", false, DT_TEXT_DECLARATION, u"1.0", u"UTF-8", STANDALONE_UNSPECIFIED},
        {"<?xml version='1.0' encoding='UTF-8'?>", false, DT_XML_OR_TEXT_DECLARATION, u"1.0", u"UTF-8",
         STANDALONE_UNSPECIFIED},
        {"<?xml version='1.0' standalone='yes'?>", false, DT_XML_DECLARATION, u"1.0", u"", STANDALONE_YES},
        {"<?xml version='1.1' encoding='utf-8' standalone='no' ?>", false, DT_XML_DECLARATION, u"1.1", u"utf-8",
         STANDALONE_NO},
        {"<?xml  version = '2.0'\t?>", false, DT_XML_DECLARATION, u"2.0", u"", STANDALONE_UNSPECIFIED},
        {"<?xml version='1.0.0'?>", false, DT_XML_DECLARATION, u"1.0.0", u"", STANDALONE_UNSPECIFIED},
        // malformed ones
        {"<?xml?>", true, DT_TEXT_DECLARATION, u"1.0", u"", STANDALONE_UNSPECIFIED},
        {"<?xml-stylesheet href='a'?>", true, DT_TEXT_DECLARATION, u"1.0", u"", STANDALONE_UNSPECIFIED},
        {"<?xml standalone='yes'?>", true, DT_TEXT_DECLARATION, u"1.0", u"", STANDALONE_UNSPECIFIED},
        {"<?xml encoding='UTF-8' standalone='yes'?>", true, DT_TEXT_DECLARATION, u"1.0", u"UTF-8",
         STANDALONE_YES},
        {"<?xml version='1.0\"?>", true, DT_XML_OR_TEXT_DECLARATION, u"1.0", u"", STANDALONE_UNSPECIFIED},
        {"<?xml version=''?>", true, DT_XML_OR_TEXT_DECLARATION, u"1.0", u"", STANDALONE_UNSPECIFIED},
        {"<?xml version='1.0'encoding='UTF-8'?>", true, DT_XML_OR_TEXT_DECLARATION, u"1.0", u"", STANDALONE_UNSPECIFIED},
        {"<?xml version='1.0' encoding='8bit'?>", true, DT_XML_OR_TEXT_DECLARATION, u"1.0", u"",
         STANDALONE_UNSPECIFIED},
        {"<?xml version='1.0' standalone='Yes'?>", true, DT_XML_DECLARATION, u"1.0", u"", STANDALONE_UNSPECIFIED},
        {"<?xml version='1.0' ?", true, DT_XML_DECLARATION, u"1.0", u"", STANDALONE_UNSPECIFIED},
        {"<?xml version='1.0'", true, DT_XML_DECLARATION, u"1.0", u"", STANDALONE_UNSPECIFIED},
    };
    for (const Case& c : cases) {
        // The root element gives every row something after the declaration, so the final check can
        // tell a consumed declaration from a redelivered one. In the rows lacking "?>" it also
        // supplies the '<' that shows the declaration is not closed.
        const std::string text = std::string(c.Text) + "<r/>";
        auto s = Utf8Of(text);
        auto src = SourceOn(s.get());
        EXPECT_EQ(src->HasMalformedDecl(), c.Malformed) << c.Text;
        EXPECT_EQ(src->DeclType(), c.Type) << c.Text;
        EXPECT_EQ(src->XmlVersion(), c.Version) << c.Text;
        EXPECT_EQ(src->XmlEncoding(), c.Encoding) << c.Text;
        EXPECT_EQ(src->XmlStandalone(), c.Standalone) << c.Text;
        // a good declaration is never delivered; after a bad one everything is
        EXPECT_EQ(ToUtf8(Rest(*src)), c.Malformed ? text : "<r/>") << c.Text;
    }
}

// The declaration is 21 characters long, so 'x' is character 22 when the declaration counts and
// character 1 when it does not.
TEST(InputSource, PositionsAfterTheDeclaration) {
    const std::string text = "<?xml version='1.0'?>x";
    {
        auto s = Utf8Of(text);
        auto src = SourceOn(s.get(), String(), false);
        // The source is left on the last character of the declaration instead of at Bof, so the
        // first Next moves to the 'x'.
        EXPECT_EQ(src->CurrentCharInfo().CodePoint, static_cast<UCS4Char>('>'));
        src->Next();
        EXPECT_EQ(src->CurrentCharInfo().CodePoint, static_cast<UCS4Char>('x'));
        EXPECT_EQ(src->CurrentCharInfo().CharsInLine, 22);
        EXPECT_EQ(src->CurrentCharInfo().CharCount, 22);
        EXPECT_EQ(src->CurrentCharInfo().ByteCount, 22);
    }
    {
        auto s = Utf8Of(text);
        // With the last flag true the source reports Bof after the declaration and all counters
        // begin again there.
        auto src = SourceOn(s.get(), String(), true);
        EXPECT_TRUE(src->Bof());
        src->Next();
        EXPECT_EQ(src->CurrentCharInfo().CodePoint, static_cast<UCS4Char>('x'));
        EXPECT_EQ(src->CurrentCharInfo().CharsInLine, 1);
        EXPECT_EQ(src->CurrentCharInfo().ByteCount, 1);
        EXPECT_EQ(src->CurrentCharInfo().Line, 1);
    }
}

// The value 'maybe' is neither yes nor no. Even with the flag false, which otherwise keeps
// counting past a declaration, the source returns to Bof and delivers the '<' as character 1 and
// byte 1.
TEST(InputSource, PositionsAfterAMalformedDeclarationStartAgain) {
    auto s = Utf8Of("<?xml version='1.0' standalone='maybe'?><a/>");
    auto src = SourceOn(s.get(), String(), false);
    ASSERT_TRUE(src->HasMalformedDecl());
    EXPECT_TRUE(src->Bof());
    src->Next();
    EXPECT_EQ(src->CurrentCharInfo().CodePoint, static_cast<UCS4Char>('<'));
    EXPECT_EQ(src->CurrentCharInfo().CharCount, 1);
    EXPECT_EQ(src->CurrentCharInfo().CharsInLine, 1);
    EXPECT_EQ(src->CurrentCharInfo().ByteCount, 1);
}

TEST(InputSource, DeclaredEncodingAgainstTheMark) {
    const String decl = u"<?xml version='1.0' encoding='ISO-8859-1'?>";
    {   // UTF-8 mark contradicted
        std::vector<Byte> bytes = {0xEF, 0xBB, 0xBF};
        const std::string d = ToUtf8(decl);
        bytes.insert(bytes.end(), d.begin(), d.end());
        auto s = BytesOf(bytes);
        try {
            // The source is a discarded temporary, as only the constructor matters here. If it
            // returns normally, the next line records the failure.
            SourceOn(s.get());
            ADD_FAILURE();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), u"Declared encoding does not match byte order mark.");
        }
    }
    {   // UTF-16 big-endian mark: switches to ISO-8859-1 without complaint
        std::vector<Byte> bytes = Utf16(decl, true, true);
        // A single byte after two-byte text: it can only decode to U+00E9 if the source changes to
        // ISO-8859-1 exactly at the end of the declaration. Read as UTF-16 it would be half a code
        // unit.
        bytes.push_back(0xE9);
        auto s = BytesOf(bytes);
        auto src = SourceOn(s.get());
        EXPECT_EQ(src->InputEncoding(), u"ISO-8859-1");
        EXPECT_EQ(Rest(*src), u"\u00E9");
    }
    struct Case {
        std::vector<Byte> Bytes;
        const char16_t* Expected; // InputEncoding, or nullptr for the mismatch error
    };
    const String decl16 = u"<?xml version='1.0' encoding='UTF-16'?>";
    // A name without a byte order takes it from the mark, so UTF-16 becomes UTF-16LE or UTF-16BE.
    // A name with an order must agree with the mark, and aliases are reported under the resolved
    // name, such as csUnicode as UCS-2LE.
    const Case cases[] = {
        {Utf16(decl16, false, true), u"UTF-16LE"},
        {Utf16(decl16, true, true), u"UTF-16BE"},
        {Utf16(u"<?xml version='1.0' encoding='utf-16le'?>", false, true), u"UTF-16LE"},
        {Utf16(u"<?xml version='1.0' encoding='windows-1250'?>", false, true), nullptr},
        // the little-endian mark the writer gives these names
        {Utf16(u"<?xml version='1.0' encoding='UCS-2'?>", false, true), u"UCS-2LE"},
        {Utf16(u"<?xml version='1.0' encoding='ISO-10646-UCS-2'?>", false, true), u"UCS-2LE"},
        {Utf16(u"<?xml version='1.0' encoding='csUnicode'?>", false, true), u"UCS-2LE"},
        {Utf16(u"<?xml version='1.0' encoding='UCS-2LE'?>", false, true), u"UCS-2LE"},
        {Utf16(u"<?xml version='1.0' encoding='csUTF16LE'?>", false, true), u"UTF-16LE"},
        {Utf16(u"<?xml version='1.0' encoding='UCS-2'?>", true, true), u"UCS-2BE"},
        // a mark of another encoding form stays a contradiction
        {Utf16(u"<?xml version='1.0' encoding='UCS-2BE'?>", false, true), nullptr},
        {Utf16(u"<?xml version='1.0' encoding='UTF-16BE'?>", false, true), nullptr},
        {Utf8Bytes(u"\uFEFF<?xml version='1.0' encoding='UTF-16'?>"), nullptr},
        {Utf8Bytes(u"\uFEFF<?xml version='1.0' encoding='UCS-2'?>"), nullptr},
    };
    for (const Case& c : cases) {
        // The row index identifies a failing case, since the raw bytes would be hard to recognise
        // in the output.
        SCOPED_TRACE(&c - cases);
        auto s = BytesOf(c.Bytes);
        if (!c.Expected) {
            EXPECT_THROW(SourceOn(s.get()), EConvertError);
            continue;
        }
        auto src = SourceOn(s.get());
        EXPECT_EQ(src->InputEncoding(), c.Expected);
    }
}

TEST(InputSource, DeclaredEncodingWithoutMark) {
    {   // "UTF-16" without a mark reads the rest big-endian
        std::string text = "<?xml version='1.0' encoding='UTF-16'?>";
        // The explicit length is needed because the string begins with a zero byte, where a plain
        // literal would end. The bytes 00 41 are 'A' in big-endian order; little-endian would give
        // U+4100.
        text += std::string("\0A", 2);
        auto s = Utf8Of(text);
        auto src = SourceOn(s.get());
        EXPECT_EQ(src->InputEncoding(), u"UTF-16BE");
        EXPECT_EQ(Rest(*src), u"A");
    }
    {   // a single-byte code page
        // In windows-1250 the bytes 8A and 9D are U+0160 and U+0165, and neither is valid alone in
        // UTF-8, so the text proves the switch took place.
        std::string text = "<?xml version='1.0' encoding='windows-1250'?>\x8A\x9D";
        auto s = Utf8Of(text);
        auto src = SourceOn(s.get());
        EXPECT_EQ(src->InputEncoding(), u"windows-1250");
        EXPECT_EQ(Rest(*src), u"\u0160\u0165");
    }
    {   // no codec of that name
        auto s = Utf8Of("<?xml version='1.0' encoding='x-klingon'?><a/>");
        try {
            SourceOn(s.get());
            ADD_FAILURE();
        } catch (const ENot_Supported_Err& e) {
            EXPECT_EQ(e.Message(), u"Encoding not supported error.");
        }
    }
    {   // the caller's encoding wins; the declared one is only recorded
        // C5 A0 is U+0160 in UTF-8 but would be two characters in ISO-8859-1, so the text shows
        // which encoding was really used.
        auto s = Utf8Of("<?xml version='1.0' encoding='ISO-8859-1'?>\xC5\xA0");
        auto src = SourceOn(s.get(), u"UTF-8");
        EXPECT_EQ(src->XmlEncoding(), u"ISO-8859-1");
        EXPECT_EQ(src->InputEncoding(), u"UTF-8");
        EXPECT_EQ(Rest(*src), u"\u0160");
    }
    {   // a UCS-4 document that names its own encoding keeps the order of its mark
        std::vector<Byte> bytes = {0x00, 0x00, 0xFE, 0xFF};
        for (Char c : String(u"<?xml version='1.0' encoding='ISO-10646-UCS-4'?>A")) {
            // Writes four bytes per character, highest first to match the mark. The upper two can
            // be fixed at zero because all characters used here lie below U+10000.
            bytes.insert(bytes.end(), {0, 0, static_cast<Byte>(c >> 8), static_cast<Byte>(c & 0xFF)});
        }
        auto s = BytesOf(bytes);
        auto src = SourceOn(s.get());
        EXPECT_EQ(src->InputEncoding(), u"UCS-4BE");
        EXPECT_EQ(Rest(*src), u"A");
    }
}

TEST(InputSource, StringConstructors) {
    {   // UTF-16 string: the declared encoding is never switched to; a leading U+FEFF is a mark
        TXmlInputSource src(u"\uFEFF<?xml version='1.0' encoding='ISO-8859-1'?>\u0160", u"", u"", 4096, false, 0, 0,
                            0, 0, 1);
        EXPECT_EQ(src.XmlEncoding(), u"ISO-8859-1");
        EXPECT_EQ(src.InputEncoding(), u"UTF-16LE");
        EXPECT_FALSE(src.HasMalformedDecl());
        EXPECT_EQ(Rest(src), u"\u0160");
    }
    {   // ANSI string: converted to the ANSI code page, then the declaration decides
        // The expected text only comes back if the ANSI code page gives these two letters the same
        // bytes as windows-1250, namely 8A and E8. The result therefore depends on the system's
        // ANSI code page.
        TXmlInputSource src(u"<?xml version='1.0' encoding='windows-1250'?>\u0160\u010D", u"", u"", 4096, u"", false,
                            0, 0, 0, 0, 1);
        EXPECT_EQ(src.InputEncoding(), u"windows-1250");
        EXPECT_EQ(Rest(src), u"\u0160\u010D");
    }
    {
        // U+1F600 is stored as the surrogate pair D83D DE00. The reader must join it into one code
        // point, which Rest then splits again when appending.
        TXmlSimpleInputSource src(u"a\U0001F600", u"", u"sys", 0, 0, 0, 0, 0, 1);
        EXPECT_EQ(src.InputEncoding(), u"UTF-16LE");
        EXPECT_EQ(Rest(src), u"a\U0001F600");
    }
    try {
        // The cast selects the stream constructor, as a bare nullptr could also fit a string
        // parameter.
        TXmlSimpleInputSource src(static_cast<TStream*>(nullptr), u"", u"", 4096, u"", 0, 0, 0, 0, 1);
        ADD_FAILURE();
    } catch (const EUtilsUCS4ReaderException& e) {
        EXPECT_EQ(e.Message(), u"Stream not specified.");
    }
}

// The byte FF never occurs in valid UTF-8, so decoding fails inside the version value. The
// constructor must absorb that error and go back to the start. Only the first character is read
// afterwards, because the bad byte still lies ahead.
TEST(InputSource, UndecodableDeclarationIsMalformedNotAnException) {
    auto s = Utf8Of("<?xml version='1\xFF'?><a/>");
    auto src = SourceOn(s.get());
    EXPECT_TRUE(src->HasMalformedDecl());
    src->Next();
    EXPECT_EQ(src->CurrentCharInfo().CodePoint, static_cast<UCS4Char>('<'));
}
