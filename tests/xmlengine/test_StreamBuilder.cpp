// Stream builder fed with signals directly: the text form of every signal, escaping, encodings,
// byte order marks, counters and events.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/rtl/Encoding.h"
#include "xmlengine/uRtlZideSerializer.h"
#include "xmlengine/uRtlZideSignals.h"

namespace {

// Hands ownership to the caller. Both arguments of CreateFromLocator are null, so the tests send
// signals that were made without a locator.
template <class T> std::unique_ptr<T> Sig() {
    return std::unique_ptr<T>(TXmlSignal::CreateFromLocator<T>(nullptr, nullptr));
}

// A stream builder writing into memory with LF line ends; Text() decodes what was written as UTF-8.
class StreamBuilderTest : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    // Serves both SetUp() and tests that write several outputs with the same builder. Those tests
    // empty the memory stream with out.Clear() first, because Open() itself does not touch it, and
    // line ends go back to LF each time.
    void Open() {
        source = std::make_unique<TXmlOutputSource>(&out, 1024);
        source->SetWriteLFOption(lwLF);
        builder.SetOutputSource(source.get());
    }
    // Detaches the builder before destroying the source, so the builder is not left with a pointer
    // to a freed object. Loop tests call it again after Text() has already closed, which does no
    // harm because resetting an empty pointer is a no-op.
    void Close() {
        builder.SetOutputSource(nullptr);
        source.reset();
    }
    // Closes first, so the stream is read when the source can no longer write to it. Afterwards
    // `source` is null, so anything asked of the source itself has to be asked earlier, while the
    // builder's counters are still read after this call in several tests.
    TBytes Bytes() {
        Close();
        const Byte* p = static_cast<const Byte*>(out.Memory());
        return TBytes(p, p + out.Size());
    }
    // Without an argument this reads the result and closes the output; the overload that takes a
    // string sends a text signal instead. Mixing them up compiles in many places, so watch the
    // argument.
    String Text() {
        TBytes b = Bytes();
        return TEncoding::UTF8()->GetString(b);
    }
    // Widens each byte to the code point of the same number, which is how ISO-8859-1 is defined:
    // byte E9 becomes U+00E9. US-ASCII output can be read the same way.
    String Latin1Text() {
        TBytes b = Bytes();
        String s;
        for (Byte c : b) s += static_cast<Char>(c);
        return s;
    }

    void Send(TXmlSignal* s) { builder.ProcessSignal(s); }
    // The signal type cannot be deduced from `fill`, so callers name it, as in
    // Send<TXmlCommentSignal>. Without a `fill` the signal goes out as created, which suits
    // signals that carry no data. The signal lives until the call returns.
    template <class T> void Send(std::function<void(T&)> fill = nullptr) {
        auto s = Sig<T>();
        if (fill) fill(*s);
        Send(s.get());
    }
    // Empty defaults leave the choice to the builder, which then declares version 1.0 and UTF-8
    // and leaves out the standalone part.
    void StartDoc(const String& encoding = String(), const String& version = String(),
                  TDomStandalone sa = STANDALONE_UNSPECIFIED) {
        Send<TXmlStartDocumentSignal>([&](auto& s) {
            s.SetEncodingName(encoding);
            s.SetVersion(version);
            s.SetStandaloneDecl(sa);
        });
    }
    void StartFragment(const String& encoding = String()) {
        Send<TXmlStartDocumentFragmentSignal>([&](auto& s) { s.SetEncodingName(encoding); });
    }
    // Does not finish the tag. Attributes come as separate signals after it, so the builder holds
    // the tag open until something else arrives: an end tag directly after it gives <empty/>,
    // other content gives a closing ">".
    void Start(const String& tag) { Send<TXmlStartElementSignal>([&](auto& s) { s.SetTagName(tag); }); }
    void End(const String& tag) { Send<TXmlEndElementSignal>([&](auto& s) { s.SetTagName(tag); }); }
    // Has to follow Start() or another Attr(), while the start tag is still open.
    void Attr(const String& name, const String& value) {
        Send<TXmlAttributeSignal>([&](auto& s) {
            s.SetName(name);
            s.SetValue(value);
        });
    }
    void Text(const String& data) { Send<TXmlPCDATASignal>([&](auto& s) { s.SetData(data); }); }
    void CData(const String& data) { Send<TXmlCDATASignal>([&](auto& s) { s.SetData(data); }); }
    void Comment(const String& data) { Send<TXmlCommentSignal>([&](auto& s) { s.SetData(data); }); }
    void PI(const String& target, const String& data) {
        Send<TXmlProcessingInstructionSignal>([&](auto& s) {
            s.SetTarget(target);
            s.SetData(data);
        });
    }
    void Completed() { Send<TXmlCompletedSignal>(); }
    // Runs `body` between the start and the completion of a fragment without a declaration, then
    // reads the result. Reading closes the output, so a further use needs Open() if it is to begin
    // with an empty stream and a new source. The builder is left with the declaration switched
    // off.
    String Fragment(std::function<void()> body, const String& encoding = String()) {
        builder.SetIncludeXmlDecl(false);
        StartFragment(encoding);
        body();
        Completed();
        // Encodings other than UTF-8 are decoded byte by byte, so this helper fits those whose
        // bytes equal their code points, here ISO-8859-1 and US-ASCII. UTF-16 output would come
        // back with a zero character beside each letter.
        return encoding == u"UTF-8" || encoding.empty() ? Text() : Latin1Text();
    }

    // The order of these three members matters. Members are destroyed in reverse, so the builder
    // goes first, then the source it points to, and last the stream the source writes into.
    TMemoryStream out;
    std::unique_ptr<TXmlOutputSource> source;
    TXmlStreamBuilder builder;
};

} // namespace

// Line feed and tab stay as they are in text, but a carriage return becomes &#xD;, because an XML
// reader turns a raw CR into a line feed and the character would be lost.
TEST(XmlEscaping, TextContent) {
    EXPECT_EQ(XmlEscapePCDATA(u"a&b<c>d\"e'f\rg\nh\ti"), u"a&amp;b&lt;c&gt;d&quot;e&apos;f&#xD;g\nh\ti");
}

// Differs from text in two ways. A complete predefined or character reference is left alone
// instead of having its ampersand escaped again, and tab and line feed also become references,
// because a reader normalizes raw ones in an attribute value to spaces.
TEST(XmlEscaping, AttributeValues) {
    struct Case {
        const char16_t* value;
        const char16_t* written;
    } cases[] = {
        {u"a & b", u"a &amp; b"},
        {u"&amp;&lt;&gt;&quot;&apos;", u"&amp;&lt;&gt;&quot;&apos;"}, // complete references stay
        {u"&#233;&#x20AC;", u"&#233;&#x20AC;"},
        {u"&AMP;", u"&amp;AMP;"},       // XML names are case-sensitive: no such reference
        {u"&amp", u"&amp;amp"},         // unfinished
        {u"&#xD800;", u"&amp;#xD800;"}, // not a character
        {u"&ent;", u"&amp;ent;"},
        {u"<\"'>", u"&lt;&quot;&apos;&gt;"},
        {u"a\tb\nc\rd", u"a&#x9;b&#xA;c&#xD;d"},
    };
    for (const Case& c : cases) EXPECT_EQ(XmlEscapeAttributeValue(c.value), c.written) << ToUtf8(c.value);
}

// Shows where line feeds come from. The declaration adds none, so the one after it is the text
// signal's. Comments and instructions outside the root get one each, and so does the root's end
// tag; inside the root nothing is added. An instruction with empty data is written without a space
// after its target.
TEST_F(StreamBuilderTest, DocumentFormWithDeclarationAndLineBreaks) {
    StartDoc(u"", u"", STANDALONE_UNSPECIFIED);
    Text(u"\n");
    Comment(u" before ");
    PI(u"app", u"");
    Start(u"root");
    Attr(u"a", u"1");
    Attr(u"b", u"2");
    Start(u"empty");
    End(u"empty");
    Comment(u"inside");
    PI(u"p", u"x y");
    Text(u"t");
    End(u"root");
    Comment(u"after");
    Completed();
    EXPECT_EQ(Text(), u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      u"<!-- before -->\n<?app?>\n"
                      u"<root a=\"1\" b=\"2\"><empty/><!--inside--><?p x y?>t</root>\n"
                      u"<!--after-->\n");
}

TEST_F(StreamBuilderTest, DeclarationParts) {
    StartDoc(u"ISO-8859-2", u"1.1", STANDALONE_YES);
    Completed();
    // The declaration is plain ASCII, so decoding it as UTF-8 works although the output is
    // ISO-8859-2. Reading it also detaches the output, which is why the next line sees UTF-8.
    EXPECT_EQ(Text(), u"<?xml version=\"1.1\" encoding=\"ISO-8859-2\" standalone=\"yes\"?>");
    EXPECT_EQ(builder.CurrentEncoding(), u"UTF-8"); // without an output source
}

// The default encoding wins over the one named by the document, both for the bytes and for the
// name in the declaration. It reaches the attached source at once, before a document is started.
TEST_F(StreamBuilderTest, DefaultEncodingOverridesTheDocument) {
    builder.SetDefaultEncoding(u"windows-1250");
    EXPECT_EQ(source->Encoding(), u"windows-1250");
    StartDoc(u"UTF-8", u"", STANDALONE_NO);
    Start(u"a");
    Text(u"\u010D"); // in windows-1250 as E8
    End(u"a");
    Completed();
    // Compared as bytes, since a single E8 followed by "<" is not valid UTF-8 and Text() could not
    // give the character back.
    TBytes b = Bytes();
    std::string s(b.begin(), b.end());
    EXPECT_EQ(s, "<?xml version=\"1.0\" encoding=\"windows-1250\" standalone=\"no\"?><a>\xE8</a>\n");
}

// A refused name raises and leaves the earlier default in force. An empty name removes the
// default, and the source goes back to UTF-8.
TEST_F(StreamBuilderTest, UnsupportedDefaultEncodingIsRefused) {
    builder.SetDefaultEncoding(u"ISO-8859-1");
    EXPECT_THROW(builder.SetDefaultEncoding(u"no-such"), ENot_Supported_Err);
    EXPECT_EQ(builder.DefaultEncoding(), u"ISO-8859-1");
    builder.SetDefaultEncoding(u"");
    EXPECT_EQ(source->Encoding(), u"UTF-8");
}

TEST_F(StreamBuilderTest, UnsupportedDocumentEncodingIsAFatalReport) {
    // Without a reader the fatal report raises at once, before anything is written.
    EXPECT_THROW(StartDoc(u"no-such-encoding"), EParserException);
    // The failure is remembered after the exception has been caught, so a caller that swallowed it
    // can still find out.
    EXPECT_TRUE(builder.WriteFailed());
    EXPECT_EQ(Text(), u"");
}

TEST_F(StreamBuilderTest, TextEscapingAndCharacterReferences) {
    String t = Fragment(
        [&] {
            Start(u"a");
            Attr(u"v", u"\u20AC & \u00E9\t");
            // U+20AC has no byte in ISO-8859-1 and becomes a reference, while U+00E9 has one and
            // is written as it is. The tab stays raw here but not in the attribute above, and the
            // CR of the CR LF pair becomes &#xD; with the line feed kept.
            Text(u"x\r\n\"'<&>\t\u20AC\u00E9");
            End(u"a");
        },
        u"ISO-8859-1");
    EXPECT_EQ(t, u"<a v=\"&#x20AC; &amp; \u00E9&#x9;\">x&#xD;\n&quot;&apos;&lt;&amp;&gt;\t&#x20AC;\u00E9</a>\n");
}

TEST_F(StreamBuilderTest, SurrogatePairsAreOneCharacter) {
    String t = Fragment(
        [&] {
            Start(u"a");
            Text(u"\U0001F600");
            End(u"a");
        },
        u"US-ASCII");
    EXPECT_EQ(t, u"<a>&#x1F600;</a>\n");
    // "<a>" gives 3, the reference 1, "</a>" 4 and the closing line feed 1, so 9 in all, although
    // the reference alone takes 9 bytes.
    EXPECT_EQ(builder.CharacterCount(), 3 + 1 + 4 + 1); // the reference counts as one
    // a pair inside a name written with the markup around it
    out.Clear();
    Open();
    t = Fragment(
        [&] {
            Start(u"b\U00010000");
            Text(u"x");
            End(u"b\U00010000");
        },
        u"UTF-8");
    EXPECT_EQ(t, u"<b\U00010000>x</b\U00010000>\n");
    // Counted in characters, not UTF-16 units: "<", "b", the pair and ">" make 4, the text 1, the
    // end tag 5 and the line feed 1, together 11.
    EXPECT_EQ(builder.CharacterCount(), 4 + 1 + 5 + 1);
}

TEST_F(StreamBuilderTest, UnwritableCharactersOutsideTextAreFatal) {
    builder.SetIncludeXmlDecl(false);
    StartFragment(u"ISO-8859-1");
    // XML has no character references in names, so a tag name the encoding cannot hold has no
    // written form, unlike the same character in text.
    EXPECT_THROW(Start(u"\u20AC"), EParserException);
    EXPECT_TRUE(builder.WriteFailed());
    StartFragment(u"UTF-8");
    EXPECT_FALSE(builder.WriteFailed()); // a new output starts clean
    // A high surrogate without its partner is not a character in UTF-8 either, so even a Unicode
    // encoding cannot rescue it. The comment on the next line tries the opposite half, a low
    // surrogate with nothing before it.
    EXPECT_THROW(Text(u"a\xD800"), EParserException); // a lone surrogate
    EXPECT_THROW(Comment(u"\xDC00"), EParserException);
}

TEST_F(StreamBuilderTest, CDATASectionsKeepTheirText) {
    String t = Fragment(
        [&] {
            Start(u"a");
            // References are not recognised inside CDATA, so the section is closed around what it
            // cannot hold. "]]>" is split after its brackets, giving "x]]" and ">y"; the euro sign
            // and the CR are written as references between sections, and "z" and "w" each get a
            // new one.
            CData(u"x]]>y\u20ACz\rw");
            End(u"a");
        },
        u"ISO-8859-1");
    EXPECT_EQ(t, u"<a><![CDATA[x]]]]><![CDATA[>y]]>&#x20AC;<![CDATA[z]]>&#xD;<![CDATA[w]]></a>\n");
}

// The option is a set of flags, and a mark is written when the flag for the output's own encoding
// is present. UTF-16BE with only the UCS-2 flag therefore gets none, and ISO-8859-1 gets none even
// with all three flags.
TEST_F(StreamBuilderTest, ByteOrderMarks) {
    struct Case {
        const char16_t* encoding;
        TXmlBOMOpt opt;
        Integer bomLength;
        TBytes start;
    } cases[] = {
        {u"UTF-8", BomOpt(TXmlBOMOptItem::bomUTF16, TXmlBOMOptItem::bomUCS2), 0, {'<'}},
        {u"UTF-8", BomOpt(TXmlBOMOptItem::bomUTF8), 3, {0xEF, 0xBB, 0xBF, '<'}},
        {u"UTF-16LE", BomOpt(TXmlBOMOptItem::bomUTF16, TXmlBOMOptItem::bomUCS2), 2, {0xFF, 0xFE, '<', 0}},
        {u"UTF-16BE", BomOpt(TXmlBOMOptItem::bomUTF16), 2, {0xFE, 0xFF, 0, '<'}},
        {u"UTF-16BE", BomOpt(TXmlBOMOptItem::bomUCS2), 0, {0, '<'}},
        {u"UCS-2LE", BomOpt(TXmlBOMOptItem::bomUCS2), 2, {0xFF, 0xFE, '<', 0}},
        {u"ISO-8859-1", BomOpt(TXmlBOMOptItem::bomUTF8, TXmlBOMOptItem::bomUTF16, TXmlBOMOptItem::bomUCS2), 0, {'<'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.encoding));
        out.Clear();
        Open();
        builder.SetUseByteOrderMark(c.opt);
        builder.SetIncludeXmlDecl(false);
        StartDoc(c.encoding);
        Start(u"a");
        // There is no end tag, so Completed() itself closes the open start tag and exactly "<a>"
        // follows the mark. For UTF-16LE the expected start has 4 bytes with a mark of 2, which
        // makes a character 2 bytes wide and the total 2 + 3 * 2 = 8.
        Completed();
        // "<a>" after the mark, each character as wide as the '<' in the expected start
        EXPECT_EQ(builder.ByteCount(), c.bomLength + 3 * (static_cast<Integer>(c.start.size()) - c.bomLength));
        TBytes b = Bytes();
        // Stops the test on short output, because the next line builds a range of that length from
        // the buffer.
        ASSERT_GE(b.size(), c.start.size());
        EXPECT_EQ(TBytes(b.begin(), b.begin() + static_cast<long>(c.start.size())), c.start);
    }
}

TEST_F(StreamBuilderTest, CountersFollowTheWrittenText) {
    builder.SetIncludeXmlDecl(false);
    builder.SetUseByteOrderMark(BomOpt(TXmlBOMOptItem::bomUTF8));
    StartFragment(u"UTF-8");
    // The mark counts as bytes, here 3, but not as a character, as the character count further
    // down shows.
    EXPECT_EQ(builder.ByteCount(), 3);
    Start(u"a");
    Text(u"\u00E9\t\t\nxy\t");
    // The text has 7 characters but 8 bytes, because U+00E9 takes two in UTF-8. Column and tab
    // counts restart at a line feed: after it come "x", "y" and a tab, so the column is 3 and one
    // tab is counted, not three. A tab moves the column by one.
    EXPECT_EQ(builder.LineFeedCount(), 1);
    EXPECT_EQ(builder.TabCount(), 1);
    EXPECT_EQ(builder.ColumnCount(), 3);
    EXPECT_EQ(builder.CharacterCount(), 3 + 7); // "<a>" and the text
    EXPECT_EQ(builder.ByteCount(), 3 + 3 + 8);
    // without a line feed the counts go on from where they stood
    Text(u"\tz");
    EXPECT_EQ(builder.LineFeedCount(), 1);
    EXPECT_EQ(builder.TabCount(), 2);
    EXPECT_EQ(builder.ColumnCount(), 5);
}

TEST_F(StreamBuilderTest, RunsOfTextCountAndFallBackLikeSingleCharacters) {
    // a character the encoding lacks, in the middle of a run: the run is written one by one
    builder.SetIncludeXmlDecl(false);
    StartFragment(u"ISO-8859-1");
    Start(u"a");
    Text(u"ab\t\u20AC\ncd\U0001F600e");
    End(u"a");
    // the references and the pair count as one character each; the fragment ends with a line feed
    EXPECT_EQ(builder.CharacterCount(), 3 + 9 + 4 + 1);
    // One line feed is in the text and the other comes with the root's end tag, without waiting
    // for a completed signal. Being the last thing written, it also puts the column and tab counts
    // back to zero.
    EXPECT_EQ(builder.LineFeedCount(), 2);
    EXPECT_EQ(builder.ColumnCount(), 0);
    EXPECT_EQ(builder.TabCount(), 0);
    // In order: "<a>", "ab" with the tab, &#x20AC;, the line feed, "cd", &#x1F600;, "e", the end
    // tag and the last line feed, 32 bytes in all.
    EXPECT_EQ(builder.ByteCount(), 3 + 3 + 8 + 1 + 2 + 9 + 1 + 4 + 1);
    EXPECT_EQ(Latin1Text(), u"<a>ab\t&#x20AC;\ncd&#x1F600;e</a>\n");

    // line ends written as CR LF are counted as the bytes they take
    out.Clear();
    Open();
    // Open() has just set LF, so the option is changed after it.
    source->SetWriteLFOption(lwCRLF);
    builder.SetIncludeXmlDecl(false);
    builder.SetUseByteOrderMark(TXmlBOMOpt());
    StartFragment(u"UTF-16LE");
    Text(u"x\ny");
    // Four UTF-16 units of two bytes each: x, CR, LF and y. The character count below stays at 3,
    // because a line end counts once however it is written.
    EXPECT_EQ(builder.ByteCount(), 8);
    EXPECT_EQ(builder.CharacterCount(), 3);
    const TBytes b = Bytes();
    EXPECT_EQ(b, (TBytes{'x', 0, 13, 0, 10, 0, 'y', 0}));
}

// Checks layout only. Three doctypes in a row would not form a valid document, but the builder
// writes each one as it comes. A system id holding a double quote is put between single quotes.
TEST_F(StreamBuilderTest, DoctypeAndDeclarations) {
    builder.SetIncludeXmlDecl(false);
    StartDoc();
    Send<TXmlDoctypeSignal>([](auto& s) {
        s.SetDoctypeName(u"r");
        s.SetPublicId(u"-//P//EN");
        s.SetSystemId(u"a\"b.dtd");
    });
    Send<TXmlDoctypeSignal>([](auto& s) {
        s.SetDoctypeName(u"r");
        s.SetSystemId(u"r.dtd");
        s.SetData(u"<!ENTITY e 'x'>");
    });
    Send<TXmlDoctypeSignal>([](auto& s) {
        s.SetDoctypeName(u"r");
        s.SetPublicId(u"-//P//EN");
    });
    Send<TXmlStartIntDtdSignal>();
    Send<TXmlElementTypeDeclarationSignal>([](auto& s) {
        s.SetElementName(u"r");
        s.SetData(u"(#PCDATA)");
    });
    // Sends one attribute definition. `en` holds the enumerated values and stays empty for types
    // that have none.
    auto def = [&](const String& el, const String& name, TXmlDataType type, TDomAttrValueConstraint c,
                   const String& dflt, std::vector<String> en = {}) {
        Send<TXmlAttributeDefinitionSignal>([&](auto& s) {
            s.SetElementName(el);
            s.SetAttributeName(name);
            s.SetAttributeType(type);
            s.SetConstraint(c);
            s.SetDefaultValue(dflt);
            TUtilsWideStringList l;
            for (auto& e : en) l.Add(e);
            s.SetEnumeration(&l);
        });
    };
    // Definitions for the same element are gathered in one ATTLIST, which stays open until a
    // definition for another element or a different signal arrives. The three for "r" share a
    // list, "s" starts a new one, and the entity after that closes it.
    def(u"r", u"id", AS_ID_DATATYPE, AVC_REQUIRED, u"");
    def(u"r", u"k", AS_STRING_DATATYPE, AVC_DEFAULT, u"say \"hi\"");
    def(u"r", u"n", AS_NOTATION_DATATYPE, AVC_IMPLIED, u"", {u"g", u"j"});
    // With values given, the type is written as the list ( x | y ) and the NMTOKEN keyword does
    // not appear. A notation type keeps its keyword in front of the list.
    def(u"s", u"e", AS_NMTOKEN_DATATYPE, AVC_FIXED, u"x", {u"x", u"y"});
    Send<TXmlEntityDeclarationSignal>([](auto& s) {
        s.SetEntityName(u"e1");
        s.SetEntityValue(u"v");
    });
    // Public and system ids make the entity external, so no value is written, and the notation
    // name is added after NDATA.
    Send<TXmlEntityDeclarationSignal>([](auto& s) {
        s.SetEntityName(u"e2");
        s.SetPublicId(u"-//E//EN");
        s.SetSystemId(u"e.gif");
        s.SetNotationName(u"gif");
    });
    Send<TXmlParameterEntityDeclarationSignal>([](auto& s) {
        s.SetEntityName(u"p");
        s.SetSystemId(u"p.ent");
    });
    Send<TXmlNotationDeclarationSignal>([](auto& s) {
        s.SetNotationName(u"gif");
        s.SetPublicId(u"-//G//EN");
    });
    Send<TXmlNotationDeclarationSignal>([](auto& s) {
        s.SetNotationName(u"jpg");
        s.SetSystemId(u"j.exe");
    });
    Completed();
    // Spacing is compared exactly, including the two spaces before PUBLIC in the notation and the
    // line feed after a default value, so a change of layout fails here even where a reader would
    // see no difference.
    EXPECT_EQ(Text(), u"<!DOCTYPE r PUBLIC \"-//P//EN\" 'a\"b.dtd' >\n"
                      u"<!DOCTYPE r SYSTEM \"r.dtd\" [<!ENTITY e 'x'>] >\n"
                      u"<!DOCTYPE r PUBLIC \"-//P//EN\" >\n"
                      u"\n<!ELEMENT r (#PCDATA) >"
                      u"\n<!ATTLIST r\n"
                      u"          id ID  #REQUIRED"
                      u"          k CDATA  'say \"hi\"'\n"
                      u"          n NOTATION ( g | j )  #IMPLIED>"
                      u"\n<!ATTLIST s\n"
                      u"          e ( x | y )  #FIXED \"x\"\n>"
                      u"\n<!ENTITY e1 \"v\">"
                      u"\n<!ENTITY e2 PUBLIC \"-//E//EN\" \"e.gif\" NDATA gif>"
                      u"\n<!ENTITY % p SYSTEM \"p.ent\">"
                      u"\n<!NOTATION gif  PUBLIC \"-//G//EN\">"
                      u"\n<!NOTATION jpg SYSTEM \"j.exe\">");
}

// A boolean data type has no counterpart among DTD attribute types, so the definition cannot be
// written. A signal kind the builder has no output for raises a parser exception instead of being
// skipped.
TEST_F(StreamBuilderTest, UnknownDatatypeAndSignalsRaise) {
    builder.SetIncludeXmlDecl(false);
    Send<TXmlStartIntDtdSignal>();
    EXPECT_THROW(Send<TXmlAttributeDefinitionSignal>([](auto& s) {
        s.SetElementName(u"r");
        s.SetAttributeType(AS_BOOLEAN_DATATYPE);
    }),
                 EConvertError);
    auto pe = Sig<TXmlPEReferenceFoundSignal>();
    try {
        Send(pe.get());
        // Reached when nothing was thrown; FAIL() ends the test there.
        FAIL();
    } catch (const EParserException& e) {
        EXPECT_EQ(e.Message(), u"Internal Parser Exception");
    }
}

namespace {
// Records the calls in the order they come: the flag is true for the event before a piece and
// false for the one after it.
struct EventLog : TObject {
    std::vector<std::pair<bool, TDomPieceType>> seen;
    void BeforeW(TXmlStreamBuilder*, TDomPieceType p, IDomLocator*) { seen.push_back({true, p}); }
    void AfterW(TXmlStreamBuilder*, TDomPieceType p, IDomLocator*) { seen.push_back({false, p}); }
};
} // namespace

// The events of an attribute lie between those of its start tag, since the tag is still being
// written. "b" has no end tag events, because the empty element is finished with its start tag as
// <b/>; the only end tag pair belongs to "a".
TEST_F(StreamBuilderTest, EventsFrameEveryPiece) {
    EventLog log;
    builder.OnBeforeWrite = TDomSerializationEvent(&log, &EventLog::BeforeW);
    builder.OnAfterWrite = TDomSerializationEvent(&log, &EventLog::AfterW);
    StartDoc();
    Start(u"a");
    Attr(u"x", u"1");
    Start(u"b");
    End(u"b");
    Text(u"t");
    End(u"a");
    Completed();
    using P = std::pair<bool, TDomPieceType>;
    std::vector<P> expected = {
        {true, xmlXmlDeclaration}, {false, xmlXmlDeclaration}, {true, xmlStartTag},  {true, xmlAttribute},
        {false, xmlAttribute},     {false, xmlStartTag},       {true, xmlStartTag},  {false, xmlStartTag},
        {true, xmlPCDATA},         {false, xmlPCDATA},         {true, xmlEndTag},    {false, xmlEndTag},
    };
    EXPECT_EQ(log.seen, expected);
}

namespace {
struct Counts {
    Integer bytes, chars, columns, lineFeeds, tabs;
    bool operator==(const Counts&) const = default;
};
// The handler does nothing on purpose. Its presence alone is what makes the builder write piece by
// piece.
struct NoOpEvents : TObject {
    void Seen(TXmlStreamBuilder*, TDomPieceType, IDomLocator*) {}
};
} // namespace

// Text is handed to a Unicode encoder in long runs, but with handlers on the events every piece is written
// before the handler runs: both ways give the same bytes, and the same counters after every signal.
TEST_F(StreamBuilderTest, TextCollectedInRunsIsWrittenAsPieceByPiece) {
    const String longText(20000, u'x'); // longer than a run
    // One script serves both ways, and `step` records the counters after each signal, so a
    // difference shows at the signal that caused it and not just in the final totals.
    auto script = [&](std::vector<Counts>& counts) {
        auto step = [&](std::function<void()> send) {
            send();
            counts.push_back({builder.ByteCount(), builder.CharacterCount(), builder.ColumnCount(),
                              builder.LineFeedCount(), builder.TabCount()});
        };
        step([&] { StartDoc(); });
        step([&] { Start(u"root"); });
        step([&] { Attr(u"a", u"1 & \u00E9"); });
        step([&] { Start(u"t\u00E9"); });
        step([&] { Text(u"A&B <c> \"q\" 'a'\r\n\tz\u00E9\u20AC"); });
        step([&] { End(u"t\u00E9"); });
        step([&] { Start(u"long"); });
        step([&] { Text(longText); });
        step([&] { Text(u"\t\t"); });
        step([&] { End(u"long"); });
        step([&] { Start(u"pair"); });
        step([&] { Text(u"a\U0001F600b\n"); });
        step([&] { End(u"pair"); });
        step([&] { Start(u"empty"); });
        step([&] { End(u"empty"); });
        step([&] { Comment(u"c"); });
        step([&] { CData(u"d\ne"); });
        step([&] { PI(u"p", u"q"); });
        step([&] { Text(u"\n"); });
        step([&] { End(u"root"); });
        step([&] { Completed(); });
    };
    // ISO-8859-1 is the one encoding here that lacks some of the characters, so it also compares
    // both ways where references have to be written.
    for (const char16_t* encoding : {u"UTF-8", u"UTF-16LE", u"UTF-16BE", u"UCS-4LE", u"ISO-8859-1"}) {
        for (TCodecWriteLFOption lf : {lwLF, lwCRLF}) {
            SCOPED_TRACE(ToUtf8(encoding) + " " + std::to_string(lf));
            // Index 0 holds the pass without handlers, index 1 the pass with them.
            TBytes bytes[2];
            std::vector<Counts> counts[2];
            for (int withEvents = 0; withEvents < 2; ++withEvents) {
                out.Clear();
                Open();
                source->SetWriteLFOption(lf);
                builder.SetDefaultEncoding(encoding);
                NoOpEvents events;
                if (withEvents) {
                    builder.OnBeforeWrite = TDomSerializationEvent(&events, &NoOpEvents::Seen);
                    builder.OnAfterWrite = TDomSerializationEvent(&events, &NoOpEvents::Seen);
                }
                script(counts[withEvents]);
                // `events` is destroyed at the end of this pass while the builder lives on, so the
                // handlers have to be taken off first.
                builder.OnBeforeWrite = nullptr;
                builder.OnAfterWrite = nullptr;
                bytes[withEvents] = Bytes();
            }
            EXPECT_EQ(bytes[0], bytes[1]);
            EXPECT_TRUE(counts[0] == counts[1]);
            // Ties the counter to what really reached the stream: without this, both passes could
            // agree on the same wrong number.
            EXPECT_EQ(counts[0].back().bytes, static_cast<Integer>(bytes[0].size()));
            // The text is spelled out for one combination; the rest rely on the two passes
            // agreeing.
            if (String(encoding) == u"UTF-8" && lf == lwLF) {
                EXPECT_EQ(
                    TEncoding::UTF8()->GetString(bytes[0]),
                    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><root a=\"1 &amp; \u00E9\"><t\u00E9>"
                    u"A&amp;B &lt;c&gt; &quot;q&quot; &apos;a&apos;&#xD;\n\tz\u00E9\u20AC</t\u00E9><long>" +
                        longText +
                        u"\t\t</long><pair>a\U0001F600b\n</pair><empty/><!--c--><![CDATA[d\ne]]>"
                        u"<?p q?>\n</root>\n");
            }
        }
    }
    builder.SetDefaultEncoding(u"");
}

// Text still waiting when the run is aborted reaches the output, as written before the failure.
TEST_F(StreamBuilderTest, AbortedRunKeepsWhatWasWritten) {
    builder.SetIncludeXmlDecl(false);
    StartFragment(u"UTF-8");
    Start(u"a");
    Text(u"t");
    Send<TXmlAbortedSignal>();
    // Three bytes of start tag and one of text. Aborting adds neither an end tag nor a line feed.
    EXPECT_EQ(builder.ByteCount(), 4);
    EXPECT_EQ(Text(), u"<a>t");
}

// A pair at any place of a name or text, in any of the units looked at together, is written as one
// character.
TEST_F(StreamBuilderTest, SurrogatePairsAtEveryPlace) {
    // `at` is the number of units in front of the pair. With 2 the name is "aa", the pair and "b",
    // and the text is "xx", the pair, "y" and "zz", so the pair moves through nine offsets with
    // something on both sides except at 0.
    for (size_t at = 0; at < 9; ++at) {
        SCOPED_TRACE(at);
        const String name = String(at, u'a') + u"\U00010000b";
        const String text = String(at, u'x') + u"\U0001F600y" + String(at, u'z');
        out.Clear();
        Open();
        const String t = Fragment(
            [&] {
                Start(name);
                Text(text);
                End(name);
            },
            u"UTF-8");
        EXPECT_EQ(t, u"<" + name + u">" + text + u"</" + name + u">\n");
    }
}

// Found by fuzzing the statement import: a value holding a control character was written as it was, and
// the document handed to the host did not load. Characters XML cannot carry fail the write.
TEST_F(StreamBuilderTest, CharactersXmlCannotCarryAreFatal) {
    builder.SetIncludeXmlDecl(false);
    // The null character is built with a count, because a literal converted to a string would end
    // at it.
    for (const String& bad : {String(u"a\u0001b"), String(1, u'\0'), String(u"\u001F"), String(u"x\uFFFE")}) {
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(kind);
            // Each round starts a new fragment on the same source, which clears the failure flag
            // of the round before but leaves its bytes in the stream.
            StartFragment(u"UTF-8");
            if (kind < 2) Start(u"r");
            if (kind == 0) {
                EXPECT_THROW(Text(bad), EParserException);
            }
            if (kind == 1) {
                EXPECT_THROW(Attr(u"a", bad), EParserException);
            }
            if (kind == 2) {
                EXPECT_THROW(Comment(bad), EParserException);
            }
            EXPECT_TRUE(builder.WriteFailed());
        }
    }
    // tab, line feed and carriage return are text
    const String t = Fragment([&] {
        Start(u"t");
        Text(u"\t\n\r");
        End(u"t");
    }, u"UTF-8");
    // Searched for instead of compared, because the stream may still begin with what the failed
    // rounds had written.
    EXPECT_NE(t.find(u"<t>\t\n&#xD;</t>\n"), String::npos) << ToUtf8(t);
    EXPECT_FALSE(builder.WriteFailed());
}

// A comment or instruction that no reader could take back fails the write instead of being written:
// "--" or a closing "-" would end the comment early, "?>" the instruction (the rest became text).
TEST_F(StreamBuilderTest, CommentsAndInstructionsAReaderWouldRefuseAreFatal) {
    struct Case {
        bool Pi;
        const char16_t* Data;
        bool Refused;
    } cases[] = {
        {false, u"a--b", true}, {false, u"a-", true},  {false, u"-", true},  {false, u"a-b", false},
        {true, u"a?>b", true},  {true, u"?>", true},   {true, u"a?b>c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Data));
        // In the first round this detaches the source opened by SetUp(); later rounds have already
        // been closed by reading the text.
        Close();
        out.Clear();
        Open();
        const auto send = [&] { c.Pi ? PI(u"t", c.Data) : Comment(c.Data); };
        builder.SetIncludeXmlDecl(false);
        StartFragment(u"UTF-8");
        Start(u"r");
        if (c.Refused)
            EXPECT_THROW(send(), EParserException);
        else
            send();
        EXPECT_EQ(builder.WriteFailed(), c.Refused);
        End(u"r");
        Completed();
        const String written = Text();
        // The case "-" makes this strict: "<!--" contains a hyphen itself, so a refused comment
        // may not even leave its opening behind. With the declaration off, "?>" can likewise come
        // from nowhere but the instruction.
        EXPECT_EQ(written.find(c.Data) != String::npos, !c.Refused) << ToUtf8(written);
    }
}

// A document type declaration whose name or literals no reader could take back fails the write: a system id
// with both quote characters has no delimiter, a public id allows no quotation mark.
TEST_F(StreamBuilderTest, DoctypesAReaderWouldRefuseAreFatal) {
    // A brace is outside the characters XML allows in a public id, and a digit cannot begin a
    // name. A system id with one kind of quote passes, since the other kind can enclose it.
    struct Case {
        const char16_t* Name;
        const char16_t* PublicId;
        const char16_t* SystemId;
        bool Refused;
    } cases[] = {
        {u"r", u"", u"a'b\"c", true}, {u"r", u"a\"b", u"s", true}, {u"r", u"a{b", u"s", true},
        {u"1r", u"", u"", true},      {u"r", u"p", u"a\"c", false}, {u"r", u"", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(String(c.Name) + u" " + c.PublicId + u" " + c.SystemId));
        Close();
        out.Clear();
        Open();
        builder.SetIncludeXmlDecl(false);
        StartDoc(u"UTF-8");
        const auto send = [&] {
            Send<TXmlDoctypeSignal>([&](auto& s) {
                s.SetDoctypeName(c.Name);
                s.SetPublicId(c.PublicId);
                s.SetSystemId(c.SystemId);
            });
        };
        if (c.Refused)
            EXPECT_THROW(send(), EParserException);
        else
            send();
        EXPECT_EQ(builder.WriteFailed(), c.Refused);
        Completed();
        EXPECT_EQ(Text().find(u"<!DOCTYPE") != String::npos, !c.Refused);
    }
}

// The document's version goes into the declaration as it is: one a reader refuses (or one that closes the
// declaration early) fails the write; without a declaration it is not written and does not matter.
TEST_F(StreamBuilderTest, AVersionAReaderWouldRefuseIsFatal) {
    // An empty version passes because the builder then writes 1.0. " 1.0" is refused, so the value
    // is not trimmed before it is checked.
    struct Case {
        const char16_t* Version;
        bool IncludeDecl;
        bool Refused;
    } cases[] = {
        {u"abc", true, true},  {u"1.0\"?><x/><?y ", true, true}, {u"2.0", true, true}, {u" 1.0", true, true},
        {u"1.1", true, false}, {u"", true, false},               {u"abc", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Version) + (c.IncludeDecl ? " with declaration" : " without"));
        Close();
        out.Clear();
        Open();
        builder.SetIncludeXmlDecl(c.IncludeDecl);
        if (c.Refused)
            EXPECT_THROW(StartDoc(u"UTF-8", c.Version), EParserException);
        else
            StartDoc(u"UTF-8", c.Version);
        EXPECT_EQ(builder.WriteFailed(), c.Refused);
        Start(u"r");
        End(u"r");
        Completed();
        const String written = Text();
        if (c.Refused) {
            EXPECT_EQ(written.find(u"<?xml"), String::npos) << ToUtf8(written);
        }
        // Holds for the refused versions too: the builder still accepts the signals that follow,
        // so the presence of content does not prove success and WriteFailed() has to be asked.
        EXPECT_NE(written.find(u"<r/>"), String::npos) << ToUtf8(written);
    }
}
