// DOM-to-XML parser: documents and nodes written to streams and strings, settings, failures, and
// values that must survive a write and a new parse.
#include <gtest/gtest.h>

#include <memory>

#include "ZideTestSupport.h"
#include "platform/rtl/Encoding.h"
#include "xmlengine/uRtlZideDomToXmlParser.h"
#include "xmlengine/uRtlZideOtherNodes.h"
#include "xmlengine/uRtlZideParsers.h"

namespace {

// Records the type of each error in order of arrival and answers with go: false asks for a stop,
// true lets the error pass.
struct ErrorLog : TObject {
    std::vector<TXmlErrorType> types;
    bool go = false;
    void OnError(TObject*, TDomError* e, bool& Go) {
        types.push_back(e->RelatedException());
        Go = go;
    }
};

// Refuses every byte.
class TFullStream : public TStream {
public:
    Int64 Read(void*, Int64) override { return 0; }
    // Reports that nothing was taken, whatever the count asked for, which the writer has to notice
    // as a failure.
    Int64 Write(const void*, Int64) override { return 0; }
    Int64 Seek(Int64, TSeekOrigin) override { return 0; }
};

// Copies by size and not up to a zero byte, because 16-bit output contains zero bytes.
std::string Raw(TMemoryStream& s) {
    const char* p = static_cast<const char*>(s.Memory());
    return std::string(p, p + s.Size());
}

class DomToXmlTest : public ZideDomTest {
protected:
    void SetUp() override {
        ZideDomTest::SetUp();
        // Errors are reported through the implementation and not through the parser, so a test
        // that swaps this handler has to put it back.
        impl->OnError = TDomErrorEvent(&errors, &ErrorLog::OnError);
        parser = std::make_unique<TDomToXmlParser>(nullptr);
        parser->SetDOMImpl(impl);
        // Each test starts from a document with one empty root element.
        root = El(u"root");
        doc->AppendChild(root);
    }
    void TearDown() override {
        // The parser refers to impl, so it goes before the base class deletes impl.
        parser.reset();
        ZideDomTest::TearDown();
    }
    // A failed write is recorded but does not stop the test; the string is returned as the write
    // left it.
    String Wide(TDomNode* n) {
        String s;
        EXPECT_TRUE(parser->WriteToWideString(n, s));
        return s;
    }

    ErrorLog errors;
    std::unique_ptr<TDomToXmlParser> parser;
    TDomElement* root = nullptr;
};

} // namespace

TEST_F(DomToXmlTest, Defaults) {
    EXPECT_EQ(parser->BufferSize(), 4096);
    EXPECT_TRUE(parser->GetIgnoreUnspecified());
    EXPECT_TRUE(parser->GetIncludeXmlDecl());
    EXPECT_FALSE(parser->UseActiveCodePage());
    EXPECT_EQ(parser->WriteLFOption(), lwCRLF);
    // By default the mark is on for the 16-bit encodings only, which is why the UTF-8 output in
    // these tests starts directly with the declaration.
    EXPECT_EQ(parser->UseByteOrderMark(), BomOpt(TXmlBOMOptItem::bomUTF16, TXmlBOMOptItem::bomUCS2));
    EXPECT_FALSE(parser->StrictErrorChecking());
    parser->SetStrictErrorChecking(true);
    EXPECT_TRUE(parser->StrictErrorChecking());
}

TEST_F(DomToXmlTest, BufferSizeHasALowerBound) {
    // The bound is inclusive: 1023 is refused and 1024 accepted.
    EXPECT_EQ(ZideMessageOf<ENot_Supported_Err>([&] { parser->SetBufferSize(1023); }),
              u"ENot_Supported_Err: BufferSize must not be less than 1024.");
    parser->SetBufferSize(1024);
    EXPECT_EQ(parser->BufferSize(), 1024);
}

TEST_F(DomToXmlTest, MissingArgumentsInOrder) {
    TMemoryStream s;
    // Each call supplies one more argument than the last, so the messages show the order of the
    // checks: stream, node, then implementation.
    EXPECT_EQ(ZideMessageOf<EAccessViolation>([&] { parser->WriteToStream(nullptr, u"", nullptr); }),
              u"EAccessViolation: Destination stream not specified.");
    EXPECT_EQ(ZideMessageOf<EAccessViolation>([&] { parser->WriteToStream(nullptr, u"", &s); }),
              u"EAccessViolation: Source node not specified.");
    parser->SetDOMImpl(nullptr);
    EXPECT_EQ(ZideMessageOf<EAccessViolation>([&] { parser->WriteToStream(doc, u"", &s); }),
              u"EAccessViolation: DOMImplementation not specified.");
    // All the checks come before the first byte is written.
    EXPECT_EQ(s.Size(), 0);
}

TEST_F(DomToXmlTest, EncodingFromArgumentDocumentOrDefault) {
    // This letter tells the encodings apart: it is C4 8D in UTF-8, the single byte E8 in
    // ISO-8859-2 and windows-1250, and has no code in US-ASCII.
    TDomText* t = Txt(u"\u010D");
    root->AppendChild(t);
    {
        TMemoryStream s;
        // Neither the argument nor the document names an encoding, so UTF-8 is used and declared.
        EXPECT_TRUE(parser->WriteToStream(doc, u"", &s));
        EXPECT_EQ(Raw(s), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>\xC4\x8D</root>\r\n");
    }
    doc->SetXmlEncoding(u"ISO-8859-2");
    {
        TMemoryStream s;
        EXPECT_TRUE(parser->WriteToStream(doc, u"", &s));
        EXPECT_EQ(Raw(s), "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\r\n<root>\xE8</root>\r\n");
    }
    {
        TMemoryStream s;
        // The argument wins over the ISO-8859-2 set on the document. The letter cannot be written
        // in US-ASCII, so it becomes the reference &#x10D;.
        EXPECT_TRUE(parser->WriteToStream(doc, u"US-ASCII", &s));
        EXPECT_EQ(Raw(s), "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\r\n<root>&#x10D;</root>\r\n");
    }
    {
        TMemoryStream s;
        // An unknown name in the argument raises before anything is written, unlike one declared
        // by the document, which is reported as an error and makes the write return false.
        EXPECT_EQ(ZideMessageOf<ENot_Supported_Err>([&] { parser->WriteToStream(doc, u"no-such", &s); }),
                  u"ENot_Supported_Err: Encoding not supported error.");
        EXPECT_EQ(s.Size(), 0);
    }
    // The active code page overrides even an explicit argument: UTF-8 is asked for below, yet
    // windows-1250 is written and declared. The expected bytes hold only where 1250 is the active
    // code page.
    parser->SetUseActiveCodePage(true);
    parser->SetWriteLFOption(lwLF);
    {
        TMemoryStream s;
        EXPECT_TRUE(parser->WriteToStream(doc, u"UTF-8", &s));
        EXPECT_EQ(Raw(s), "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<root>\xE8</root>\n");
    }
}

TEST_F(DomToXmlTest, WideStringOfDocumentAndElement) {
    TDomElement* b = El(u"b");
    b->SetAttribute(u"x", u"1");
    root->AppendChild(b);
    // An empty text node writes nothing, so the expected output has only b inside root.
    root->AppendChild(Txt(u""));
    doc->InsertBefore(TDomComment::Create(doc), root);
    EXPECT_EQ(Wide(doc), u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>\r\n<!---->\r\n<root><b x=\"1\"/></root>\r\n");
    // A single element gets the mark and the closing line break but no XML declaration, although
    // declarations are switched on.
    EXPECT_EQ(Wide(b), u"\uFEFF<b x=\"1\"/>\r\n");
    parser->SetUseByteOrderMark(BomOpt());
    parser->SetIncludeXmlDecl(false);
    // Only the declaration and the mark disappear; the line break that followed the declaration
    // stays and now opens the output.
    EXPECT_EQ(Wide(doc), u"\r\n<!---->\r\n<root><b x=\"1\"/></root>\r\n");
    parser->SetUseActiveCodePage(true); // the wide string is UTF-16 whatever the setting
    EXPECT_EQ(Wide(b), u"<b x=\"1\"/>\r\n");
}

TEST_F(DomToXmlTest, AnsiStringUsesTheCodePage) {
    root->AppendChild(Txt(u"\u0161"));
    String s;
    EXPECT_TRUE(parser->WriteToString(doc, u"windows-1250", s));
    // The result is a string of 16-bit characters, so the letter appears as itself and not as its
    // windows-1250 byte, 9A.
    EXPECT_EQ(s, u"<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<root>\u0161</root>\r\n");
}

TEST_F(DomToXmlTest, UnwritableNameFailsTheWrite) {
    // In text this letter could become a character reference, but XML allows no references in
    // names, so ISO-8859-1 has no way to write the element.
    root->AppendChild(El(u"\u010D"));
    for (bool go : {false, true}) {
        SCOPED_TRACE(go);
        errors.types.clear();
        errors.go = go;
        TMemoryStream s;
        // Even when the application lets the fatal error pass, the output is not what was asked for.
        EXPECT_FALSE(parser->WriteToStream(doc, u"ISO-8859-1", &s));
        // Only the first error is fixed by the test; others may follow it when the handler lets
        // the write go on.
        ASSERT_FALSE(errors.types.empty());
        EXPECT_EQ(errors.types[0], ET_INVALID_CHARACTER);
    }
}

TEST_F(DomToXmlTest, UnsupportedDeclaredEncodingFailsTheWrite) {
    doc->SetXmlEncoding(u"x-unknown");
    for (bool go : {false, true}) {
        SCOPED_TRACE(go);
        errors.types.clear();
        errors.go = go;
        TMemoryStream s;
        // The argument is empty so that the encoding declared by the document is the one looked
        // up.
        EXPECT_FALSE(parser->WriteToStream(doc, u"", &s));
        // Exactly one error is expected whether or not the handler lets it pass: without an
        // encoder there is nothing to go on with.
        ASSERT_EQ(errors.types.size(), 1u);
        EXPECT_EQ(errors.types[0], ET_ENCODING_NOT_SUPPORTED);
    }
}

TEST_F(DomToXmlTest, StreamThatRefusesBytesFailsTheWrite) {
    TFullStream full;
    // A stream that takes no bytes makes the write return false; no exception reaches the caller.
    EXPECT_FALSE(parser->WriteToStream(doc, u"", &full));
}

TEST_F(DomToXmlTest, StrictErrorCheckingTestsBeforeWriting) {
    // a bad xml:space value is written as it is unless the test handler runs first
    root->SetAttribute(u"xml:space", u"bogus");
    String s;
    EXPECT_TRUE(parser->WriteToWideString(doc, s));
    EXPECT_TRUE(errors.types.empty());
    parser->SetStrictErrorChecking(true);
    EXPECT_FALSE(parser->WriteToWideString(doc, s));
    ASSERT_FALSE(errors.types.empty());
    EXPECT_EQ(errors.types[0], ET_XML_SPACE_ATTRIBUTE_ERRONEOUS_VALUE_SPECIFIED);
    // a comment that would end early fails the write either way: the writer refuses it too
    root->RemoveAttribute(u"xml:space");
    TDomComment* c = TDomComment::Create(doc);
    // XML forbids two hyphens in a row inside a comment.
    c->SetData(u"a--b");
    root->AppendChild(c);
    for (bool strict : {true, false}) {
        errors.types.clear();
        parser->SetStrictErrorChecking(strict);
        EXPECT_FALSE(parser->WriteToWideString(doc, s)) << strict;
        ASSERT_FALSE(errors.types.empty()) << strict;
        EXPECT_EQ(errors.types[0], ET_DOUBLE_HYPHEN_IN_COMMENT) << strict;
    }
}

namespace {

// On its second call, starts another write on the parser whose write called it; lets the refusal out or not.
struct NestedWrite : TObject {
    TDomToXmlParser* parser = nullptr;
    TDomNode* node = nullptr;
    bool toStream = false;
    bool letOut = false;
    int calls = 0;
    String refusal;
    void OnBefore(TXmlStreamBuilder*, TDomPieceType, IDomLocator*) {
        // Waits for the second call so that the outer write is already under way. Were the inner
        // write accepted, its own notifications would come here as calls 3 and up and return at
        // once, so there is no endless nesting.
        if (++calls != 2) return;
        try {
            // The inner write has its own targets, so the output of the outer write can change
            // only through state shared inside the parser.
            String s;
            TMemoryStream m;
            if (toStream) parser->WriteToStream(node, u"UTF-8", &m);
            else parser->WriteToWideString(node, s);
        } catch (const Exception& e) {
            // Stored before the exception is let out, so the test can check the refusal in both
            // variants.
            refusal = e.ClassName() + u": " + e.Message();
            if (letOut) throw;
        }
    }
};

} // namespace

// A handler is handed a part of the parser, a write's handler the builder and an error's the reader, and may free
// it: the write ends, failed, and the parser writes the next one whole with a new part.
TEST_F(DomToXmlTest, AHandlerMayFreeThePartOfTheParserItIsHanded) {
    struct TFreer : TObject {
        int Freed = 0;
        void Free(TObject* ASender) {
            // The counter goes up on every call but only the first one deletes. A count of 1
            // afterwards therefore also shows that the handler was not called again once the part
            // was gone.
            if (!Freed++) delete ASender;
        }
        void OnWrite(TXmlStreamBuilder* ASender, TDomPieceType, IDomLocator*) { Free(ASender); }
        void OnError(TObject* ASender, TDomError*, bool& AGo) {
            // Lets the error pass, so the handler itself does not ask for the write to stop.
            AGo = true;
            Free(ASender);
        }
    };
    using TSet = void (*)(TDomToXmlParser*, TDomImplementation*, TFreer*);
    // Each case pairs a handler with an encoding. The two write handlers get UTF-8, where no error
    // occurs; the error handler gets ISO-8859-1, which cannot hold the element name added below.
    const struct {
        const char* Handler;
        TSet Set;
        const char* Encoding; // one that the element's name cannot be written in makes an error
    } cases[] = {
        {"OnBeforeWrite", [](TDomToXmlParser* p, TDomImplementation*, TFreer* f) {
             p->SetOnBeforeWrite(TDomSerializationEvent(f, &TFreer::OnWrite));
         }, "UTF-8"},
        {"OnAfterWrite", [](TDomToXmlParser* p, TDomImplementation*, TFreer* f) {
             p->SetOnAfterWrite(TDomSerializationEvent(f, &TFreer::OnWrite));
         }, "UTF-8"},
        {"OnError", [](TDomToXmlParser*, TDomImplementation* i, TFreer* f) {
             i->OnError = TDomErrorEvent(f, &TFreer::OnError);
         }, "ISO-8859-1"},
    };
    root->AppendChild(El(u"\u010D"));
    // The reference output, taken before any handler is set, to compare with the write made after
    // a part was freed.
    const String whole = Wide(doc);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Handler);
        TFreer freer;
        c.Set(parser.get(), impl, &freer);
        TMemoryStream s;
        EXPECT_FALSE(parser->WriteToStream(doc, FromUtf8(c.Encoding), &s));
        EXPECT_EQ(freer.Freed, 1);
        // The three handlers are put back before the next write, since freer is local to this pass
        // and would be called again.
        impl->OnError = TDomErrorEvent(&errors, &ErrorLog::OnError);
        parser->SetOnBeforeWrite(TDomSerializationEvent());
        parser->SetOnAfterWrite(TDomSerializationEvent());
        EXPECT_EQ(Wide(doc), whole);
    }
}

// A write started by a handler of a write on the same parser would share its reader and builder: it is
// refused, and the outer write is then whole, or fails when the handler lets the refusal out.
TEST_F(DomToXmlTest, AWriteInsideAHandlerOfAWriteIsRefused) {
    // The inner write starts from b, a node inside the tree being written, and its text has a
    // letter that takes two bytes in UTF-8.
    TDomElement* b = El(u"b");
    root->AppendChild(b);
    b->AppendChild(Txt(u"text \u010D"));
    root->AppendChild(El(u"c"));
    // Hides the two kinds of target behind one call. Stream output is decoded from UTF-8, so both
    // kinds can be compared as strings.
    const auto write = [&](bool toStream, String& out) {
        if (!toStream) return parser->WriteToWideString(doc, out);
        TMemoryStream s;
        const bool ok = parser->WriteToStream(doc, u"UTF-8", &s);
        out = FromUtf8(Raw(s));
        return ok;
    };
    for (bool toStream : {false, true})
        for (bool letOut : {false, true}) {
            SCOPED_TRACE(testing::Message() << "stream " << toStream << ", let out " << letOut);
            String whole;
            // Drops the handler of the pass before, whose NestedWrite object no longer exists, and
            // so gives an undisturbed output to compare with.
            parser->SetOnBeforeWrite(TDomSerializationEvent());
            ASSERT_TRUE(write(toStream, whole));
            NestedWrite nested;
            nested.parser = parser.get();
            nested.node = b;
            nested.toStream = toStream;
            nested.letOut = letOut;
            parser->SetOnBeforeWrite(TDomSerializationEvent(&nested, &NestedWrite::OnBefore));
            String out;
            const bool ok = write(toStream, out);
            EXPECT_EQ(nested.refusal,
                      u"EInvalid_State_Err: The parser is writing already: a handler of its write cannot start another.");
            if (letOut) {
                // The exception let out by the handler does not reach the caller of the outer
                // write; it shows only as false.
                EXPECT_FALSE(ok);
            } else {
                EXPECT_TRUE(ok);
                EXPECT_EQ(out, whole);
            }
            // the parser writes again afterwards
            parser->SetOnBeforeWrite(TDomSerializationEvent());
            String again;
            // A refusal must not leave the parser marked as writing, or this write would be
            // refused as well.
            EXPECT_TRUE(write(toStream, again));
            EXPECT_EQ(again, whole);
        }
}

// ---- values that must come back from a write and a new parse ----

namespace {

class RoundTripTest : public DomToXmlTest {
protected:
    void SetUp() override {
        // The parsers are set up before the base fixture and finalized after it, so they are
        // available for as long as its objects exist.
        InitializeRtlZideParsers();
        DomToXmlTest::SetUp();
    }
    void TearDown() override {
        // The parsed document was made with impl, so it is deleted before the base class deletes
        // impl.
        reread.reset();
        DomToXmlTest::TearDown();
        FinalizeRtlZideParsers();
    }
    // Writes the document in Encoding and parses the bytes again.
    TDomDocument* WriteAndParse(const String& encoding) {
        TMemoryStream s;
        EXPECT_TRUE(parser->WriteToStream(doc, encoding, &s));
        // The write leaves the position at the end of the stream; without the rewind the parser
        // would find no input.
        s.SetPosition(0);
        TXmlToDomParser reader(nullptr);
        reader.SetDOMImpl(impl);
        reader.SetKeepEntityRefs(false); // as the DOM vendor loads documents: references become text
        TXmlInputSource source(&s, String(), String(), 4096, String(), true, 0, 0, 0, 0, 1);
        // Frees the document of the call before, so a returned pointer is good only until the next
        // call. The fixture keeps the ownership, and the result may be null.
        reread.reset(reader.Parse(&source));
        return reread.get();
    }
    std::unique_ptr<TDomDocument> reread;
};

// Each value breaks if written as it stands: markup characters and quotes end a value early, a
// parser turns a bare \r into \n and, in attributes, tabs and line breaks into spaces, and "]]>"
// is not allowed in text. The last value only looks like references and must come back letter for
// letter. U+1F600 takes two 16-bit units, which must become one character.
const char16_t* const kHardValues[] = {
    u"plain",
    u"a & b",
    u"<tag attr=\"x\">",
    u"it's \"quoted\"",
    u"line1\r\nline2\rline3\nend",
    u"\ttab\t and  spaces ",
    u"]]> and --> and ?>",
    u"\u010D\u0161\u017E \u20AC \U0001F600",
    u"&#65 & &; &x",
};

} // namespace

TEST_F(RoundTripTest, AttributeAndTextValuesComeBack) {
    Integer i = 0;
    for (const char16_t* v : kHardValues) {
        // The elements are named e0, e1 and so on in the order of the table, so a failing one can
        // be found in the output.
        TDomElement* e = El(u"e" + IntToStr(i++));
        e->SetAttribute(u"v", v);
        e->AppendChild(Txt(v));
        root->AppendChild(e);
    }
    // The first two encodings can hold every character; the last two lack letters such as U+010D,
    // which then have to travel as references.
    for (const char16_t* enc : {u"UTF-8", u"UTF-16BE", u"ISO-8859-1", u"US-ASCII"}) {
        SCOPED_TRACE(ToUtf8(enc));
        TDomDocument* back = WriteAndParse(enc);
        ASSERT_NE(back, nullptr);
        // The elements were appended with no text between them, so the first child and each next
        // sibling is an element and the casts hold. The walk below relies on the table's order.
        TDomElement* e = static_cast<TDomElement*>(back->DocumentElement()->FirstChild());
        for (const char16_t* v : kHardValues) {
            ASSERT_NE(e, nullptr);
            SCOPED_TRACE(ToUtf8(v));
            // The literal value is the one with references resolved, so it must equal the string
            // that was set.
            EXPECT_EQ(e->GetAttributeLiteralValue(u"v"), v);
            EXPECT_EQ(e->TextContent(), v);
            e = static_cast<TDomElement*>(e->NextSibling());
        }
    }
}

TEST_F(RoundTripTest, ParsedReferencesAreWrittenBackAsTheyCame) {
    // Attribute values are held with their references; writing must not escape them a second time.
    root->SetAttribute(u"v", u"&amp;&lt;&#233;&#x20AC;");
    TDomDocument* back = WriteAndParse(u"ISO-8859-1");
    ASSERT_NE(back, nullptr);
    // 233 is E9 in hexadecimal, so &#233; comes back as U+00E9.
    EXPECT_EQ(back->DocumentElement()->GetAttributeLiteralValue(u"v"), u"&<\u00E9\u20AC");
    // and a second generation is the same as the first
    TMemoryStream first, second;
    ASSERT_TRUE(parser->WriteToStream(doc, u"UTF-8", &first));
    // Both documents are written with the same explicit encoding, so a difference in the bytes can
    // come only from their content.
    ASSERT_TRUE(parser->WriteToStream(back, u"UTF-8", &second));
    EXPECT_EQ(Raw(first), Raw(second));
}

// Every 16-bit encoding the writer marks is read back under the name it was written with.
TEST_F(RoundTripTest, MarkedSixteenBitEncodingsComeBack) {
    root->SetAttribute(u"v", u"\u010D\u20AC");
    root->AppendChild(Txt(u"\u0161 text"));
    // FF FE marks little-endian and FE FF big-endian output. The names that state no byte order
    // are expected to give little-endian.
    const std::pair<const char16_t*, std::string> cases[] = {
        {u"UCS-2", "\xFF\xFE"},     {u"ISO-10646-UCS-2", "\xFF\xFE"}, {u"csUnicode", "\xFF\xFE"},
        {u"UCS-2LE", "\xFF\xFE"},   {u"UCS-2BE", "\xFE\xFF"},         {u"UTF-16", "\xFF\xFE"},
        {u"UTF-16LE", "\xFF\xFE"},  {u"csUTF16LE", "\xFF\xFE"},       {u"UTF-16BE", "\xFE\xFF"},
    };
    for (const auto& [enc, mark] : cases) {
        SCOPED_TRACE(ToUtf8(enc));
        TMemoryStream s;
        // This write is only for looking at the mark; WriteAndParse below writes the document
        // again into a stream of its own.
        ASSERT_TRUE(parser->WriteToStream(doc, enc, &s));
        EXPECT_EQ(Raw(s).substr(0, 2), mark);
        TDomDocument* back = nullptr;
        EXPECT_NO_THROW(back = WriteAndParse(enc));
        // A name that cannot be read back is already recorded as a failure, so the loop goes on to
        // the other encodings instead of ending the test.
        if (!back) continue;
        EXPECT_EQ(back->DocumentElement()->GetAttributeLiteralValue(u"v"), u"\u010D\u20AC");
        EXPECT_EQ(back->DocumentElement()->TextContent(), u"\u0161 text");
    }
}

TEST_F(RoundTripTest, CDATASectionTextComesBack) {
    TDomCDATASection* c = TDomCDATASection::Create(doc);
    // Three things a single CDATA section cannot carry here: "]]>" would end it, U+20AC has no
    // code in ISO-8859-1 and references are not recognised inside a section, and a bare \r would
    // be read as \n.
    c->SetData(u"a]]>b\u20ACc\rd");
    root->AppendChild(c);
    TDomDocument* back = WriteAndParse(u"ISO-8859-1");
    ASSERT_NE(back, nullptr);
    // TextContent joins all the character data under the element, so the test holds however the
    // writer divides the section.
    EXPECT_EQ(back->DocumentElement()->TextContent(), u"a]]>b\u20ACc\rd");
}

// The parser's settings outlive a part a handler freed: the one made anew is set as the parser is (strict
// checking lost let an ill-formed document be written as a success).
TEST_F(DomToXmlTest, TheSettingsOutliveAPartAHandlerFreed) {
    struct TFreer : TObject {
        int Freed = 0;
        void OnWrite(TXmlStreamBuilder* ASender, TDomPieceType, IDomLocator*) {
            // Counts every call but deletes on the first only, so the part made anew for a later
            // write would not be freed too.
            if (!Freed++) delete ASender;
        }
        void OnError(TObject* ASender, TDomError*, bool& AGo) {
            AGo = true;
            if (!Freed++) delete ASender;
        }
    };
    {
        // Both settings are moved away from their defaults, true and false, so a new part left at
        // its defaults would show up below.
        parser->SetIncludeXmlDecl(false);
        parser->SetStrictErrorChecking(true);
        TFreer f;
        parser->SetOnBeforeWrite(TDomSerializationEvent(&f, &TFreer::OnWrite));
        TMemoryStream s;
        // The result is not checked, because this test is about the settings that remain after the
        // write.
        parser->WriteToStream(doc, u"UTF-8", &s);
        // Detached while f still exists; the parser would otherwise keep a handler that points to
        // a dead object.
        parser->SetOnBeforeWrite(TDomSerializationEvent());
        EXPECT_EQ(f.Freed, 1);
        EXPECT_FALSE(parser->GetIncludeXmlDecl()) << "IncludeXmlDecl back to its default after the builder was freed";
        EXPECT_TRUE(parser->StrictErrorChecking()) << "strict checking lost after the builder was freed";
    }
    {
        // The same check for the reader, with IgnoreUnspecified moved from its default of true.
        parser->SetIgnoreUnspecified(false);
        parser->SetStrictErrorChecking(true);
        // The name cannot be written in ISO-8859-1, which is what brings the error handler into
        // play.
        root->AppendChild(El(u"\u010D"));
        TFreer f;
        impl->OnError = TDomErrorEvent(&f, &TFreer::OnError);
        TMemoryStream s;
        parser->WriteToStream(doc, u"ISO-8859-1", &s);
        // Gives the errors back to the log of the fixture before f goes out of scope.
        impl->OnError = TDomErrorEvent(&errors, &ErrorLog::OnError);
        EXPECT_EQ(f.Freed, 1);
        EXPECT_FALSE(parser->GetIgnoreUnspecified()) << "IgnoreUnspecified back to its default after the reader was freed";
        EXPECT_TRUE(parser->StrictErrorChecking()) << "strict checking lost after the reader was freed";
    }
}
