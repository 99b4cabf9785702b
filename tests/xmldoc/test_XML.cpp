// The cursor XML document: loading from the host's bytes, walking, typed reads, building and saving.
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "TestClock.h"
#include "XmlDocTestSupport.h"
#include "platform/LocaleGuard.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/xml/XMLDoc.h"
#include "runtime/iQRLEncodings.h"
#include "system/uQRLMemoryStream.h"
#include "xmldoc/uXML.h"

namespace {

// A payment order as the host sends it: indented, with Slovak letters and escaped delimiters.
const String cPaymentOrder =
    u"<PaymentOrder>\r\n"
    u"  <Header><Account>SK3112000000198742637541</Account><Date>20240131</Date></Header>\r\n"
    u"  <Rows>\r\n"
    u"    <Row><Amount>12.5</Amount><Name>Žltá ľaľia &amp; syn &lt;s.r.o.&gt; \"č\"</Name><Count>3</Count></Row>\r\n"
    u"    <Row><Amount>7</Amount><Name>Ďalší</Name><Count>1x</Count><Flag>a</Flag></Row>\r\n"
    u"  </Rows>\r\n"
    u"</PaymentOrder>\r\n";

String Decl(const String& encoding) {
    return u"<?xml version=\"1.0\" encoding=\"" + encoding + u"\"?>";
}

class CursorXML : public XmlDocFixture {
protected:
    static IPtr<IQxXMLDOMDocument> LoadXml(const String& xml, bool skipWhiteSpace = true) {
        IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
        const std::string u8 = ToUtf8(xml);
        EXPECT_TRUE(doc->LoadFromBytes(TBytes(u8.begin(), u8.end()), skipWhiteSpace));
        return doc;
    }
    static String Utf16Text(const TBytes& b) {
        String s;
        for (size_t i = 0; i + 1 < b.size(); i += 2) s += static_cast<Char>(b[i] | (b[i + 1] << 8));
        return s;
    }
};

struct TRowValues {
    double Amount;
    String Name;
    Integer Count;
    bool Flag;
};

// Reads the rows as the driver does: Clone, FindElement "Rows", OpenFirstChild, NextElement.
std::vector<TRowValues> ReadRows(const IPtr<IQxXMLDOMDocument>& doc) {
    std::vector<TRowValues> rows;
    IPtr<IQxXMLDOMDocument> cursor = doc->Clone();
    if (!cursor->FindElement(u"Rows", false, 1) || !cursor->HasSubElements()) return rows;
    cursor->OpenFirstChild();
    do {
        EXPECT_EQ(cursor->GetElementName(), u"Row");
        rows.push_back({cursor->ReadAsFloat(u"Amount", 0), cursor->ReadAsString(u"Name", u""),
                        cursor->ReadAsInteger(u"Count", 0), cursor->ReadAsBoolean(u"Flag", true)});
    } while (cursor->NextElement());
    return rows;
}

TEST_F(CursorXML, PaymentOrderReadsTheSameFromEveryCodePage) {
    struct TCase {
        const char* Label;
        TBytes Bytes;
    };
    const std::string u8 = ToUtf8(Decl(u"UTF-8") + cPaymentOrder);
    const TCase cases[] = {
        {"UTF-8", TBytes(u8.begin(), u8.end())},
        {"UTF-8 without declaration", Utf8(ToUtf8(cPaymentOrder))},
        {"UTF-16LE with BOM", Utf16le(Decl(u"UTF-16LE") + cPaymentOrder, true)},
        {"UTF-16 with BOM, no declaration", Utf16le(cPaymentOrder, true)},
        {"windows-1250", QRLEncoding::Convert(Decl(u"windows-1250") + cPaymentOrder, 1250)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
        ASSERT_TRUE(doc->LoadFromBytes(c.Bytes, true));
        EXPECT_EQ(doc->GetElementType(), xeRootElement);
        EXPECT_EQ(doc->GetElementName(), u"PaymentOrder");
        EXPECT_EQ(CFxXML::GetStringFromPath(doc, u"Header/Account", u"", false, false, u""),
                  u"SK3112000000198742637541");
        IPtr<IQxXMLDOMDocument> header = CFxXML::GetXMLFromPath(doc, u"Header");
        ASSERT_TRUE(header);
        EXPECT_EQ(header->ReadAsDateTime(u"Date", 1), EncodeDate(2024, 1, 31));
        const std::vector<TRowValues> rows = ReadRows(doc);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_DOUBLE_EQ(rows[0].Amount, 12.5);
        EXPECT_EQ(rows[0].Name, u"Žltá ľaľia & syn <s.r.o.> \"č\"");
        EXPECT_EQ(rows[0].Count, 3);
        EXPECT_TRUE(rows[0].Flag); // missing: the default
        EXPECT_DOUBLE_EQ(rows[1].Amount, 7);
        EXPECT_EQ(rows[1].Name, u"Ďalší");
        EXPECT_EQ(rows[1].Count, 0); // not a number: 0, not the default
        EXPECT_TRUE(rows[1].Flag);   // "a" is yes in either case
        // The cursor of the loaded object stayed on the document element.
        EXPECT_EQ(doc->GetElementName(), u"PaymentOrder");
    }
}

TEST_F(CursorXML, StatementBuiltWithTheCursorSavesToExactBytes) {
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    doc->CreateEmpty(u"ZELVOR-JW-BankStatement", u"");
    EXPECT_EQ(doc->Encoding(), u"UTF-8");
    IPtr<IQxXMLDOMDocument> rows = doc->Clone();
    rows->CreateChildElement(u"Rows");
    for (const String& amount : {String(u"10,50"), String(u"-3")}) {
        IPtr<IQxXMLDOMDocument> row = rows->Clone();
        row->CreateChildElement(u"Row");
        row->AddChildElementWithText(u"Amount", amount);
        row->AddChildElementWithText(u"Text", u"A & B <c> \"d\" 'e'\rf");
        EXPECT_EQ(row->GetElementName(), u"Row"); // the cursor stays
    }
    const String body =
        u"<ZELVOR-JW-BankStatement><Rows>"
        u"<Row><Amount>10,50</Amount><Text>A &amp; B &lt;c&gt; &quot;d&quot; &apos;e&apos;&#xD;f</Text></Row>"
        u"<Row><Amount>-3</Amount><Text>A &amp; B &lt;c&gt; &quot;d&quot; &apos;e&apos;&#xD;f</Text></Row>"
        u"</Rows></ZELVOR-JW-BankStatement>\r\n";

    TBytes bytes;
    doc->SaveToBytes(bytes, 1200);
    EXPECT_EQ(bytes, Utf16le(Decl(u"UTF-16LE") + body, true));
    EXPECT_EQ(doc->Encoding(), u"UTF-16LE"); // stays declared

    TBytes again;
    doc->SaveToBytes(again);
    EXPECT_EQ(again, bytes);

    doc->SaveToBytes(bytes, 65001);
    EXPECT_EQ(bytes, Utf8(ToUtf8(Decl(u"UTF-8") + body)));

    // The saved statement reads back with every character as it was written.
    IPtr<IQxXMLDOMDocument> back = NewXMLDOMDocument();
    doc->SaveToBytes(bytes, 1200);
    back->LoadFromBytes(bytes, true);
    EXPECT_EQ(CFxXML::GetStringFromPath(back, u"Rows/Row/Text", u"", false, false, u""), u"A & B <c> \"d\" 'e'\rf");

    // Control characters in element text survive an edit, a save and a load in every encoding.
    const String controls = u"t\tab\nline\r\nwin\rcr\r\r\n end";
    for (Integer cp : {1200, 65001, 1250}) {
        SCOPED_TRACE(cp);
        IPtr<IQxXMLDOMDocument> edit = NewXMLDOMDocument();
        edit->CreateEmpty(u"R", u"");
        edit->AddChildElementWithText(u"T", u"old");
        edit->WriteAsString(u"T", controls);
        edit->SaveToBytes(bytes, cp);
        IPtr<IQxXMLDOMDocument> read = NewXMLDOMDocument();
        read->LoadFromBytes(bytes, true);
        EXPECT_EQ(read->ReadAsString(u"T", u""), controls);
    }
}

TEST_F(CursorXML, ChildrenWrittenWithTextAreSeenAtOnceAndKeepTheNamespace) {
    // the children of R are counted first, so the written ones must show in what was read before
    IPtr<IQxXMLDOMDocument> doc = LoadXml(u"<R><A>1</A></R>");
    EXPECT_EQ(doc->GetElementCount(), 1);
    doc->AddChildElementWithText(u"B", u"2");
    doc->AddChildElementWithText(u"C", u"");
    EXPECT_EQ(doc->GetElementCount(), 3);
    EXPECT_EQ(doc->ReadAsString(u"B", u""), u"2");
    ASSERT_TRUE(doc->OpenElement(u"C"));
    EXPECT_EQ(doc->GetElementText(), u"");
    EXPECT_TRUE(doc->OpenParent());
    EXPECT_EQ(doc->GetPreviewString(), u"<R><A>1</A><B>2</B><C/></R>");

    // below a default namespace the new child is in it, and a prefix resolves as declared
    IPtr<IQxXMLDOMDocument> ns = LoadXml(u"<R xmlns=\"urn:a\" xmlns:p=\"urn:p\"/>");
    ns->AddChildElementWithText(u"A", u"1");
    ns->AddChildElementWithText(u"p:B", u"2");
    EXPECT_EQ(ns->GetPreviewString(), u"<R xmlns=\"urn:a\" xmlns:p=\"urn:p\"><A>1</A><p:B>2</p:B></R>");
    EXPECT_EQ(ns->ReadAsString(u"A", u""), u"1");
}

TEST_F(CursorXML, ChildWithTextJoinsTheDefaultNamespaceInScopeAtAnyDepth) {
    // the cursor stands on the innermost element; the child joins whatever default namespace is in scope
    // there, however far up it was declared, and one undeclared with xmlns="" no longer counts: a child
    // outside the namespace in scope is written with an undeclaration of its own
    struct Case {
        const char16_t* xml;
        const char16_t* expected;
    } cases[] = {
        {u"<R><S><T/></S></R>", u"<R><S><T><N>v</N></T></S></R>"},
        {u"<R xmlns=\"urn:a\"><S><T/></S></R>", u"<R xmlns=\"urn:a\"><S><T><N>v</N></T></S></R>"},
        {u"<R xmlns=\"urn:a\"><S xmlns=\"\"><T/></S></R>", u"<R xmlns=\"urn:a\"><S xmlns=\"\"><T><N>v</N></T></S></R>"},
        {u"<R xmlns=\"urn:a\"><p:S xmlns:p=\"urn:p\"><p:T/></p:S></R>",
         u"<R xmlns=\"urn:a\"><p:S xmlns:p=\"urn:p\"><p:T><N>v</N></p:T></p:S></R>"},
        {u"<p:R xmlns:p=\"urn:p\"><p:S><p:T/></p:S></p:R>", u"<p:R xmlns:p=\"urn:p\"><p:S><p:T><N>v</N></p:T></p:S></p:R>"},
        // undeclared on a prefixed element: the child still carries an undeclaration of its own
        {u"<R xmlns=\"urn:a\"><p:S xmlns:p=\"urn:p\" xmlns=\"\"><p:T/></p:S></R>",
         u"<R xmlns=\"urn:a\"><p:S xmlns:p=\"urn:p\" xmlns=\"\"><p:T><N xmlns=\"\">v</N></p:T></p:S></R>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.xml));
        IPtr<IQxXMLDOMDocument> doc = LoadXml(c.xml);
        doc->OpenFirstChild();
        doc->OpenFirstChild();
        doc->AddChildElementWithText(u"N", u"v");
        EXPECT_EQ(ToUtf8(doc->GetPreviewString()), ToUtf8(c.expected));
        doc->OpenFirstChild();
        EXPECT_EQ(doc->GetElementText(), u"v");
    }

    // a root created in a namespace passes it on
    IPtr<IQxXMLDOMDocument> created = NewXMLDOMDocument();
    created->CreateEmpty(u"R", u"urn:r");
    created->AddChildElementWithText(u"N", u"v");
    EXPECT_EQ(created->GetPreviewString(), u"<R xmlns=\"urn:r\"><N>v</N></R>");
}

TEST_F(CursorXML, EmptyDocumentSavedAsUtf16AndSingleByte) {
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    doc->CreateEmpty(u"R", u"");
    doc->AddChildElementWithText(u"N", u"čšž");
    TBytes bytes;
    doc->SaveToBytes(bytes, 1250);
    EXPECT_EQ(bytes, QRLEncoding::Convert(Decl(u"windows-1250") + u"<R><N>čšž</N></R>\r\n", 1250));
    doc->ClearChildElements();
    doc->SaveToBytes(bytes, 1200);
    EXPECT_EQ(bytes, Utf16le(Decl(u"UTF-16LE") + u"<R/>\r\n", true));
}

TEST_F(CursorXML, SavingWithACodePageForOneSaveOnly) {
    IPtr<IQxXMLDOMDocument> doc = LoadXml(Decl(u"UTF-8") + u"<R>ľ</R>");
    TQRLMemoryStream stream;
    doc->SaveToStream(&stream, 1250);
    EXPECT_EQ(stream.ToBytes(), QRLEncoding::Convert(Decl(u"windows-1250") + u"<R>ľ</R>\r\n", 1250));
    EXPECT_EQ(doc->Encoding(), u"UTF-8");

    // An unsupported code page raises before anything is written and changes nothing.
    TQRLMemoryStream none;
    EXPECT_EQ(MessageOf<EAssertionFailed>([&] { doc->SaveToStream(&none, 1251); }).substr(0, 54),
              u"Not supported encoding code page by TQxXMLDOMDocument.");
    EXPECT_EQ(none.Size(), 0);
    TBytes bytes{1, 2};
    EXPECT_THROW(doc->SaveToBytes(bytes, 1251), EAssertionFailed);
    EXPECT_EQ(doc->Encoding(), u"UTF-8");

    const auto dir = std::filesystem::temp_directory_path() / ("xmldoc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const String file = ::FromUtf8((dir / "order.xml").string());
    doc->SaveToFile(file, 1200);
    IPtr<IQxXMLDOMDocument> back = NewXMLDOMDocument();
    back->LoadFromFile(file, true);
    EXPECT_EQ(back->GetElementText(), u"ľ");
    EXPECT_EQ(back->Encoding(), u"UTF-16LE");
    std::filesystem::remove_all(dir);
}

TEST_F(CursorXML, EncodingNames) {
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    const std::pair<Integer, String> table[] = {
        {65001, u"UTF-8"}, {1200, u"UTF-16LE"}, {1250, u"windows-1250"}, {1252, u"windows-1252"}};
    for (const auto& [cp, name] : table) {
        EXPECT_EQ(doc->GetXMLEncodingName(cp), name);
        EXPECT_EQ(doc->GetXMLEncodingCodePage(name), cp);
    }
    EXPECT_EQ(doc->GetXMLEncodingCodePage(u"utf-16le"), 1200);
    EXPECT_EQ(doc->GetXMLEncodingCodePage(u"Windows-1252"), 1252);
    EXPECT_EQ(MessageOf<EAssertionFailed>([&] { doc->GetXMLEncodingCodePage(u""); }).substr(0, 58),
              u"Not supported encoding encoding name by TQxXMLDOMDocument.");
    EXPECT_THROW(doc->GetXMLEncodingCodePage(u"UTF-16"), EAssertionFailed);
    EXPECT_THROW(doc->GetXMLEncodingName(1251), EAssertionFailed);
}

// Names of ASCII letters match without regard to case the same way in every locale, a Turkish one too
// ("I" and "i" are no pair there for the locale's case mapping).
TEST_F(CursorXML, NamesMatchTheSameInATurkishLocale) {
    for (const char* locale : {"sk_SK", "tr_TR"}) {
        SCOPED_TRACE(locale);
        LocaleGuard guard(locale);
        IPtr<IQxXMLDOMDocument> doc = LoadXml(u"<R><Row><DESCRIPTION>popis</DESCRIPTION><city>Istanbul</city>"
                                              u"</Row></R>");
        IPtr<IQxXMLDOMDocument> row = doc->Clone();
        ASSERT_TRUE(row->FindElement(u"ROW", false, 1));
        EXPECT_EQ(row->ReadAsString(u"Description", u""), u"popis");
        EXPECT_EQ(row->ReadAsString(u"CITY", u""), u"Istanbul");
        EXPECT_TRUE(row->Clone()->FindElement(u"description", false, 1));
        EXPECT_FALSE(row->Clone()->FindElement(u"descriptio", false, 1));
        EXPECT_FALSE(row->Clone()->FindElement(u"DESCRIPTIÓN", false, 1));
    }
}

TEST_F(CursorXML, MovingTheCursor) {
    IPtr<IQxXMLDOMDocument> doc = LoadXml(u"<R><A><Row n=\"1\"><Row n=\"2\"/></Row></A><Row n=\"3\"/><E/></R>");
    EXPECT_FALSE(doc->OpenParent()); // on the document element
    EXPECT_EQ(doc->GetElementName(), u"R");

    // Depth first, a node before its descendants.
    const std::pair<Integer, const char16_t*> found[] = {{1, u"1"}, {2, u"2"}, {3, u"3"}};
    for (const auto& [position, n] : found) {
        IPtr<IQxXMLDOMDocument> c = doc->Clone();
        ASSERT_TRUE(c->FindElement(u"row", true, position));
        EXPECT_EQ(c->GetAttributeValue(u"n"), n);
    }
    IPtr<IQxXMLDOMDocument> c = doc->Clone();
    ASSERT_TRUE(c->FindElement(u"Row", false, 1));
    EXPECT_EQ(c->GetAttributeValue(u"n"), u"3");
    EXPECT_FALSE(c->FindElement(u"Row", false, 1)); // no child of that name: the cursor stays
    EXPECT_FALSE(doc->FindElement(u"Row", true, 4));
    EXPECT_FALSE(doc->FindElement(u"Row", true, 0));
    {
        // among the children only: names ignore case, positions count the matches
        IPtr<IQxXMLDOMDocument> k = LoadXml(u"<R><X/><row n=\"a\"/><!--c--><Row n=\"b\"/></R>");
        ASSERT_TRUE(k->FindElement(u"ROW", false, 2));
        EXPECT_EQ(k->GetAttributeValue(u"n"), u"b");
        EXPECT_EQ(k->GetPath(), u"\\R[1]\\Row[1]");
        EXPECT_FALSE(k->NextElement());
        EXPECT_TRUE(k->PreviousElement());
        EXPECT_EQ(k->GetElementType(), xeUnknown); // the comment
        EXPECT_TRUE(k->PreviousElement());
        EXPECT_EQ(k->GetAttributeValue(u"n"), u"a");
        EXPECT_TRUE(k->OpenParent());
        EXPECT_FALSE(k->FindElement(u"row", false, 3));
        EXPECT_EQ(k->GetElementName(), u"R");
    }
    EXPECT_EQ(doc->GetElementName(), u"R");

    EXPECT_EQ(c->GetElementType(), xeSubElement);
    EXPECT_TRUE(c->PreviousElement());
    EXPECT_EQ(c->GetElementName(), u"A");
    EXPECT_FALSE(c->PreviousElement());
    EXPECT_TRUE(c->OpenParent());
    EXPECT_EQ(c->GetElementType(), xeRootElement);
    c->OpenLastChild();
    EXPECT_EQ(c->GetElementName(), u"E");
    EXPECT_FALSE(c->NextElement());
    c->OpenFirstChild(); // E has no children: the cursor clears and falls back to the document element
    EXPECT_EQ(c->GetElementName(), u"R");
    EXPECT_EQ(c->GetPath(), u"\\R[1]");

    EXPECT_TRUE(c->OpenElement(1));
    EXPECT_EQ(c->GetAttributeValue(u"n"), u"3");
    EXPECT_EQ(c->GetPath(), u"\\R[1]\\Row[1]");
    c->OpenRoot();
    EXPECT_FALSE(c->OpenElement(3));
    EXPECT_TRUE(c->OpenElement(u"e"));
    EXPECT_FALSE(c->OpenElement(u"missing"));
    EXPECT_EQ(c->GetElementName(), u"E");
    EXPECT_EQ(c->GetElementCount(), 0);
    EXPECT_THROW(c->OpenElement(-1), EListError);
}

TEST_F(CursorXML, WhiteSpaceTextNodesOnlyWhenNotSkipped) {
    const String xml = u"<R>\n  <A>1</A>\n  <B/>\n</R>";
    IPtr<IQxXMLDOMDocument> kept = LoadXml(xml, false);
    EXPECT_EQ(kept->GetElementCount(), 5);
    EXPECT_EQ(kept->GetElement(0), u"\n  ");
    EXPECT_EQ(kept->GetElement(1), u"A");
    EXPECT_EQ(kept->GetElement(9), u"");
    kept->OpenFirstChild();
    EXPECT_EQ(kept->GetElementType(), xeText);
    EXPECT_TRUE(kept->NextElement());
    EXPECT_EQ(kept->GetElementName(), u"A");

    IPtr<IQxXMLDOMDocument> skipped = LoadXml(xml, true);
    EXPECT_EQ(skipped->GetElementCount(), 2);
    skipped->OpenFirstChild();
    EXPECT_EQ(skipped->GetElementType(), xeSubElement);
    EXPECT_EQ(skipped->GetElementName(), u"A");
}

TEST_F(CursorXML, TypedReads) {
    IPtr<IQxXMLDOMDocument> doc = LoadXml(
        u"<R><I>12</I><Bad>12a</Bad><Empty/><F1>12.5</F1><F2>12,5</F2><F3>x</F3><D1>20240131</D1>"
        u"<D2>2024-01-31</D2><D3>20240231</D3><B1>A</B1><B2>true</B2><Mixed>x<Y>y</Y>z<![CDATA[w]]></Mixed></R>");
    EXPECT_EQ(doc->ReadAsInteger(u"I", 5), 12);
    EXPECT_EQ(doc->ReadAsInteger(u"Amount", 5), 5);
    EXPECT_EQ(doc->ReadAsInteger(u"Bad", 5), 0);
    EXPECT_EQ(doc->ReadAsInteger(u"Empty", 5), 0);
    EXPECT_EQ(doc->ReadAsString(u"Empty", u"def"), u"");
    EXPECT_EQ(doc->ReadAsString(u"missing", u"def"), u"def");
    EXPECT_DOUBLE_EQ(doc->ReadAsFloat(u"F1", 1), 12.5);
    EXPECT_DOUBLE_EQ(doc->ReadAsFloat(u"F2", 1), 12.5); // the locale's separator after "."
    EXPECT_DOUBLE_EQ(doc->ReadAsFloat(u"F3", 1), 0);
    EXPECT_DOUBLE_EQ(doc->ReadAsFloat(u"Empty", 1), 0);
    EXPECT_DOUBLE_EQ(doc->ReadAsFloat(u"missing", 1.5), 1.5);
    EXPECT_EQ(doc->ReadAsDateTime(u"D1", 7), EncodeDate(2024, 1, 31));
    EXPECT_EQ(doc->ReadAsDateTime(u"D2", 7), 0);
    EXPECT_EQ(doc->ReadAsDateTime(u"D3", 7), 0);
    EXPECT_EQ(doc->ReadAsDateTime(u"missing", 7), 7);
    EXPECT_TRUE(doc->ReadAsBoolean(u"B1", false));
    EXPECT_FALSE(doc->ReadAsBoolean(u"B2", true));
    EXPECT_TRUE(doc->ReadAsBoolean(u"missing", true));
    String text = u"old";
    EXPECT_TRUE(doc->ReadElement(u"mixed", text));
    EXPECT_EQ(text, u"xzw");
    EXPECT_FALSE(doc->ReadElement(u"missing", text));
    EXPECT_EQ(text, u"");
    ASSERT_TRUE(doc->OpenElement(u"Mixed"));
    EXPECT_EQ(doc->GetElementText(), u"xzw");
    // any child counts by its node name: a text child gives its own value, other nodes their text children's
    EXPECT_TRUE(doc->ReadElement(u"#TEXT", text));
    EXPECT_EQ(text, u"x");
    EXPECT_TRUE(doc->ReadElement(u"#cdata-section", text));
    EXPECT_EQ(text, u"");
    EXPECT_EQ(doc->ReadAsString(u"y", u"def"), u"y");
}

// Several values read at once give what reading them one by one gives: the first child of a name
// (ignoring case), a text child its own value, other nodes their text and CDATA children's joined.
TEST_F(CursorXML, ValuesReadAtOnceAsOneByOne) {
    const String names[] = {u"Amount", u"amount", u"NAME", u"Čiastka", u"Ab1", u"#text", u"#comment",
                            u"Missing", u"Empty", u"Mixed", u"I", u"Group"};
    constexpr size_t count = std::size(names);
    struct Case {
        const char16_t* Xml;
        const char16_t* Path; // child names from the document element to the cursor
    } cases[] = {
        {u"<R><Amount>1</Amount><AMOUNT>2</AMOUNT><name>n</name><ČIASTKA>č</ČIASTKA><Ab2>x</Ab2><aB1>y</aB1>"
         u"<Empty/><Mixed>a<X>b</X><![CDATA[c]]>d</Mixed><i>1</i><I>2</I><Group><Amount>9</Amount></Group></R>",
         u""},
        {u"<R>lead<!--c1--><Ab1/><Missing2>z</Missing2><Group/></R>", u""},
        {u"<R><Mixed>only text</Mixed></R>", u"Mixed"},
        {u"<R/>", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Xml));
        IPtr<IQxXMLDOMDocument> doc = LoadXml(c.Xml);
        if (*c.Path) {
            ASSERT_TRUE(doc->OpenElement(c.Path));
            doc->OpenFirstChild(); // the text node: a cursor that has no element children
        }
        String texts[count];
        bool found[count];
        for (String& t : texts) t = u"old";
        ReadElements(doc, names, count, texts, found);
        for (size_t i = 0; i < count; ++i) {
            String one = u"old";
            EXPECT_EQ(found[i], doc->ReadElement(names[i], one)) << ToUtf8(names[i]);
            EXPECT_EQ(texts[i], one) << ToUtf8(names[i]);
        }
    }
    // the first case by hand
    IPtr<IQxXMLDOMDocument> doc = LoadXml(cases[0].Xml);
    String texts[count];
    bool found[count];
    ReadElements(doc, names, count, texts, found);
    const char16_t* expected[] = {u"1", u"1", u"n", u"č", u"y", nullptr, nullptr, nullptr, u"", u"acd", u"1", u""};
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(found[i], expected[i] != nullptr) << ToUtf8(names[i]);
        EXPECT_EQ(texts[i], expected[i] ? String(expected[i]) : String()) << ToUtf8(names[i]);
    }
}

// Only the document element is the root, wherever the cursor came from and whatever the others are named.
TEST_F(CursorXML, RootOnlyForTheDocumentElement) {
    IPtr<IQxXMLDOMDocument> doc = LoadXml(u"<!--before--><R><R><R/></R>t</R>");
    EXPECT_EQ(doc->GetElementType(), xeRootElement);
    IPtr<IQxXMLDOMDocument> c = doc->Clone();
    c->OpenFirstChild();
    EXPECT_EQ(c->GetElementType(), xeSubElement);
    c->OpenFirstChild();
    EXPECT_EQ(c->GetElementType(), xeSubElement);
    EXPECT_TRUE(c->OpenParent());
    EXPECT_TRUE(c->NextElement());
    EXPECT_EQ(c->GetElementType(), xeText);
    EXPECT_TRUE(c->OpenParent());
    EXPECT_EQ(c->GetElementType(), xeRootElement);
    // a copy of an inner element made the document element of another document
    IPtr<IQxXMLDOMDocument> inner = doc->Clone();
    inner->OpenFirstChild();
    IPtr<IQxXMLDOMDocument> copy = NewXMLDOMDocument();
    copy->LoadFromDocument(inner, true);
    EXPECT_EQ(copy->GetElementType(), xeRootElement);
    copy->OpenFirstChild();
    EXPECT_EQ(copy->GetElementType(), xeSubElement);
}

// Everything a cursor answers about a node, as text. Each answer comes from a clone of its own: the cursor
// given is left as it was, and a cursor that has not yet needed a node object answers each question
// without one made for an earlier question.
String Observed(const IPtr<IQxXMLDOMDocument>& ACursor) {
    const String names[] = {u"Amount", u"name", u"G", u"Missing", u"E", u"#text", u"#comment", u"x"};
    constexpr size_t count = std::size(names);
    auto c = [&] { return ACursor->Clone(); };
    String r = IntToStr(c()->GetElementType()) + u"|" + c()->GetElementName() + u"|" + c()->GetElementText() + u"|" +
               IntToStr(c()->GetElementCount()) + u"|" + (c()->HasSubElements() ? u"sub" : u"leaf") + u"|" +
               c()->GetPath() + u"|" + IntToStr(c()->GetAttributeCount()) + u"|" + c()->GetAttributeValue(u"n") +
               u"|" + c()->GetComment() + u"|" + c()->GetElement(0) + u"|";
    for (const String& name : names) {
        String one;
        r += c()->ReadElement(name, one) ? u"+" + one : u"-";
        r += c()->ReadAsString(name, u"?") + u"," + IntToStr(c()->ReadAsInteger(name, -1));
    }
    String texts[count];
    bool found[count];
    ReadElements(c(), names, count, texts, found);
    for (size_t i = 0; i < count; ++i) r += found[i] ? u"+" + texts[i] : u"-";
    String group[2];
    bool groupFound[2];
    r += ReadGroupElements(c(), u"g", names, 2, group, groupFound) ? u"G" + group[0] + group[1] : u"noG";
    IPtr<IQxXMLDOMDocument> found2 = c();
    r += found2->FindElement(u"name", false, 1) ? u"F" + found2->GetElementText() : u"noF";
    IPtr<IQxXMLDOMDocument> up = c();
    r += up->OpenParent() ? u"P" + up->GetElementName() : u"noP";
    IPtr<IQxXMLDOMDocument> down = c();
    down->OpenFirstChild();
    r += u"D" + IntToStr(down->GetElementType()) + down->GetElementName();
    IPtr<IQxXMLDOMDocument> next = c();
    r += next->NextElement() ? u"N" + IntToStr(next->GetElementType()) + next->GetElementName() : u"noN";
    return r;
}

// A cursor that walks the siblings answers what a cursor put on the same node by its position answers,
// forwards and backwards, on nodes of every kind, and writes through it land on the same node.
TEST_F(CursorXML, WalkedCursorAnswersAsAPositionedOne) {
    const String xml =
        u"<R><Rows>lead<!--c1--><Row n=\"1\"><Amount>1</Amount><AMOUNT>2</AMOUNT><Name>a &amp; b</Name>"
        u"<G><Name>g</Name><x>h</x></G><g/><E/></Row><?pi data?><Row/><Row n=\"3\">t<![CDATA[c]]>"
        u"<name>x<!--in-->y</name><Name>z</Name><Deep><Amount>9</Amount></Deep></Row>tail<Other><x/></Other>"
        u"<Row><G>text</G><Missing2/></Row></Rows></R>";
    IPtr<IQxXMLDOMDocument> doc = LoadXml(xml);
    IPtr<IQxXMLDOMDocument> rows = doc->Clone();
    ASSERT_TRUE(rows->OpenElement(u"Rows"));
    const Integer count = rows->GetElementCount();
    ASSERT_EQ(count, 9);
    IPtr<IQxXMLDOMDocument> walked = rows->Clone();
    walked->OpenFirstChild();
    for (Integer i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        IPtr<IQxXMLDOMDocument> positioned = rows->Clone();
        ASSERT_TRUE(positioned->OpenElement(i));
        EXPECT_EQ(ToUtf8(Observed(walked)), ToUtf8(Observed(positioned)));
        EXPECT_EQ(walked->NextElement(), i + 1 < count);
    }
    for (Integer i = count - 1; i >= 0; --i) {
        SCOPED_TRACE(i);
        IPtr<IQxXMLDOMDocument> positioned = rows->Clone();
        ASSERT_TRUE(positioned->OpenElement(i));
        // a clone taken while walking stands on the same node
        EXPECT_EQ(ToUtf8(Observed(walked->Clone())), ToUtf8(Observed(positioned)));
        EXPECT_EQ(walked->PreviousElement(), i > 0);
    }
    // writes through a walked cursor and through a positioned one give the same document
    IPtr<IQxXMLDOMDocument> other = LoadXml(xml);
    IPtr<IQxXMLDOMDocument> a = doc->Clone(), b = other->Clone();
    ASSERT_TRUE(a->OpenElement(u"Rows"));
    a->OpenFirstChild();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(a->NextElement());
    ASSERT_TRUE(b->OpenElement(u"Rows"));
    ASSERT_TRUE(b->OpenElement(4));
    for (const IPtr<IQxXMLDOMDocument>& c : {a, b}) {
        c->WriteAsString(u"name", u"new");
        c->SetAttributeValue(u"m", u"v");
        c->AddChildElementWithText(u"Added", u"w");
        c->CreateChildElement(u"Made");
        c->CreateChildTextNode(u"text");
    }
    TBytes bytesA, bytesB;
    doc->SaveToBytes(bytesA);
    other->SaveToBytes(bytesB);
    EXPECT_EQ(bytesA, bytesB);
    EXPECT_EQ(a->GetPath(), b->GetPath());
}

// A group's values: those of the first child of its name, none when that child is missing or empty.
TEST_F(CursorXML, GroupValuesFromTheFirstGroup) {
    const String names[] = {u"Name", u"City"};
    struct Case {
        const char16_t* Xml;
        bool Read;
        const char16_t* Name;
        const char16_t* City;
    } cases[] = {
        {u"<R><G><Name>a</Name><City>b</City></G></R>", true, u"a", u"b"},
        {u"<R><g><NAME>a</NAME></g><G><City>b</City></G></R>", true, u"a", u""},
        {u"<R><G/><G><Name>a</Name></G></R>", false, u"", u""},
        {u"<R><G>text</G></R>", true, u"", u""},
        {u"<R><Other><Name>a</Name></Other></R>", false, u"", u""},
        {u"<R><G><!--c--><Name>x<![CDATA[y]]></Name></G></R>", true, u"xy", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Xml));
        IPtr<IQxXMLDOMDocument> doc = LoadXml(c.Xml);
        String texts[2] = {u"old", u"old"};
        bool found[2] = {true, true};
        EXPECT_EQ(ReadGroupElements(doc, u"G", names, 2, texts, found), c.Read);
        if (c.Read) {
            EXPECT_EQ(texts[0], c.Name);
            EXPECT_EQ(texts[1], c.City);
            EXPECT_EQ(found[0], *c.Name != 0);
        }
        // the cursor stays where it was
        EXPECT_EQ(doc->GetElementName(), u"R");
    }
}

TEST_F(CursorXML, TypedWrites) {
    IPtr<IQxXMLDOMDocument> doc = LoadXml(
        u"<R><S>old</S><I/><F>1</F><D>x</D><D0>x</D0><M>a<X/>b</M><E><Y/></E></R>");
    doc->WriteAsString(u"s", u"new & <x>");
    doc->WriteAsInteger(u"I", -42); // an empty element gets the text, not lost
    doc->WriteAsFloat(u"F", 12.5);
    doc->WriteAsDate(u"D", EncodeDate(2024, 1, 31));
    doc->WriteAsDate(u"D0", 0);
    auto* object = dynamic_cast<TQxXMLDOMDocument*>(Supports<IQxInstance>(doc)->GetInstance());
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->WriteElement(u"M", u"c"));
    EXPECT_TRUE(object->WriteElement(u"E", u"e")); // only element children: the text joins them
    EXPECT_EQ(doc->ReadAsString(u"E", u""), u"e");
    EXPECT_FALSE(object->WriteElement(u"missing", u"c"));
    EXPECT_EQ(doc->ReadAsString(u"S", u""), u"new & <x>");
    EXPECT_EQ(doc->ReadAsInteger(u"I", 0), -42);
    EXPECT_EQ(doc->ReadAsString(u"F", u""), u"12,5"); // the locale's decimal separator
    EXPECT_EQ(doc->ReadAsString(u"D", u""), u"20240131");
    EXPECT_EQ(doc->ReadAsString(u"D0", u"def"), u"");
    EXPECT_EQ(doc->ReadAsString(u"M", u""), u"c");
    EXPECT_EQ(doc->GetElementCount(), 7);
}

TEST_F(CursorXML, AttributesAreEscapedAndReadBackAfterSaving) {
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    doc->CreateEmpty(u"R", u"");
    doc->SetAttributeValue(u"a", u"a&b");
    doc->SetAttributeValue(u"q", u"\"<x>'");
    doc->SetAttributeValue(u"A", u"c&d"); // the same attribute, case ignored
    EXPECT_EQ(doc->GetAttributeCount(), 2);
    EXPECT_EQ(doc->GetAttribute(0), u"a");
    EXPECT_EQ(doc->GetAttribute(2), u"");
    // Stored escaped; the engine reads an attribute's value with its references resolved.
    EXPECT_EQ(doc->GetAttributeValue(u"a"), u"c&d");
    TBytes bytes;
    doc->SaveToBytes(bytes, 65001);
    EXPECT_EQ(bytes, Utf8(ToUtf8(Decl(u"UTF-8") + u"<R a=\"c&amp;d\" q=\"&quot;&lt;x&gt;&apos;\"/>\r\n")));
    IPtr<IQxXMLDOMDocument> back = NewXMLDOMDocument();
    back->LoadFromBytes(bytes, true);
    EXPECT_EQ(back->GetAttributeValue(u"a"), u"c&d");
    EXPECT_EQ(back->GetAttributeValue(u"q"), u"\"<x>'");
    EXPECT_EQ(back->GetAttributeValue(u"missing"), u"");

    // Values with delimiters survive a copy into another document too.
    IPtr<IQxXMLDOMDocument> copy = NewXMLDOMDocument();
    copy->LoadFromDocument(back, true);
    EXPECT_EQ(copy->GetAttributeValue(u"a"), u"c&d");
    copy->SaveToBytes(bytes, 65001);
    EXPECT_EQ(bytes, Utf8(ToUtf8(Decl(u"UTF-8") + u"<R a=\"c&amp;d\" q=\"&quot;&lt;x&gt;&apos;\"/>\r\n")));
}

// A value that itself holds the text of a reference reads back as it was set, in the same document, after a
// save and load, and in a copy: the stored form is escaped once more, so nothing is resolved on the way.
TEST_F(CursorXML, AttributeValuesHoldingReferenceTextSurviveSavingAndCopying) {
    const std::vector<String> values = {u"p&amp;q", u"&lt;tag&gt;", u"&#65;", u"a&b", u"&"};
    for (bool skipWhiteSpace : {true, false}) {
        IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
        doc->CreateEmpty(u"R", u"");
        for (size_t i = 0; i < values.size(); ++i) doc->SetAttributeValue(u"a" + IntToStr(Integer(i)), values[i]);
        TBytes bytes;
        doc->SaveToBytes(bytes, 65001);
        IPtr<IQxXMLDOMDocument> back = LoadXml(FromUtf8(std::string(bytes.begin(), bytes.end())), skipWhiteSpace);
        IPtr<IQxXMLDOMDocument> copy = NewXMLDOMDocument();
        copy->LoadFromDocument(back, true);
        for (size_t i = 0; i < values.size(); ++i) {
            const String name = u"a" + IntToStr(Integer(i));
            EXPECT_EQ(doc->GetAttributeValue(name), values[i]) << ToUtf8(values[i]);
            EXPECT_EQ(back->GetAttributeValue(name), values[i]) << ToUtf8(values[i]);
            EXPECT_EQ(copy->GetAttributeValue(name), values[i]) << ToUtf8(values[i]);
        }
    }
}

TEST_F(CursorXML, EscapeDelimiters) {
    EXPECT_EQ(CFxXML::EscapeDelimiters(u"plain text"), u"plain text");
    EXPECT_EQ(CFxXML::EscapeDelimiters(u"\"&'<>"), u"&quot;&amp;&apos;&lt;&gt;");
    EXPECT_EQ(CFxXML::EscapeDelimiters(u""), u"");
}

TEST_F(CursorXML, PathLookups) {
    IPtr<IQxXMLDOMDocument> doc = LoadXml(u"<R><Rows><Row id=\"7\">a</Row><Row> </Row></Rows></R>");
    IPtr<IQxXMLDOMDocument> a = CFxXML::GetXMLFromPath(doc, u"Rows/Row");
    IPtr<IQxXMLDOMDocument> b = CFxXML::GetXMLFromPath(doc, u"/Rows//Row/");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetElementText(), u"a");
    EXPECT_EQ(b->GetAttributeValue(u"id"), u"7");
    EXPECT_FALSE(CFxXML::GetXMLFromPath(doc, u""));
    EXPECT_FALSE(CFxXML::GetXMLFromPath(doc, u"Rows/Missing"));
    EXPECT_EQ(doc->GetElementName(), u"R"); // the walk uses a clone
    EXPECT_EQ(CFxXML::GetStringFromPath(doc, u"Rows/Row", u"d", false, true, u"id"), u"7");
    EXPECT_EQ(CFxXML::GetStringFromPath(doc, u"Rows/Nothing", u"d", false, false, u""), u"d");
    // Blank text gives the default only when asked to.
    IPtr<IQxXMLDOMDocument> kept = LoadXml(u"<R><A> </A></R>", false);
    EXPECT_EQ(CFxXML::GetStringFromPath(kept, u"A", u"d", true, false, u""), u"d");
    EXPECT_EQ(CFxXML::GetStringFromPath(kept, u"A", u"d", false, false, u""), u" ");
}

TEST_F(CursorXML, ClonesShareTheDocumentUntilOneCreatesANewOne) {
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    doc->CreateEmpty(u"R", u"");
    IPtr<IQxXMLDOMDocument> clone = doc->Clone();
    clone->CreateChildElement(u"A");
    EXPECT_EQ(clone->GetElementName(), u"A");
    EXPECT_EQ(doc->GetElementName(), u"R");
    EXPECT_EQ(doc->GetElementCount(), 1); // seen through the other cursor
    doc->CreateEmpty(u"S", u"");
    EXPECT_EQ(clone->GetElementName(), u"A");
    clone->OpenRoot();
    EXPECT_EQ(clone->GetElementName(), u"R");
    EXPECT_EQ(doc->GetElementName(), u"S");
    EXPECT_EQ(doc->GetLastErrors(), u"");
}

TEST_F(CursorXML, ChildNodesOfEveryKind) {
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    doc->CreateEmpty(u"R", u"");
    doc->AddComment(u"one");
    doc->AddCData(u"<raw>");
    doc->AddComment(u"two");
    doc->CreateChildElement(u"T");
    doc->CreateChildTextNode(u"text");
    EXPECT_EQ(doc->GetElementType(), xeText);
    EXPECT_EQ(doc->GetElementText(), u"text");
    EXPECT_THROW(doc->CreateChildTextNode(u"x"), EAssertionFailed); // not on an element
    doc->OpenRoot();
    EXPECT_EQ(doc->GetComment(), u"onetwo");
    EXPECT_EQ(doc->GetElementText(), u"<raw>");
    TBytes bytes;
    doc->SaveToBytes(bytes, 65001);
    EXPECT_EQ(bytes, Utf8(ToUtf8(Decl(u"UTF-8") + u"<R><!--one--><![CDATA[<raw>]]><!--two--><T>text</T></R>\r\n")));
    doc->ClearChildElements();
    EXPECT_FALSE(doc->HasSubElements());
    doc->CreateChildElement(u"E");
    doc->CreateChildTextNode(u""); // still a text node to stand on
    EXPECT_EQ(doc->GetElementType(), xeText);
}

// Found by fuzzing the cursor document: a comment holding "--" was written as it was, and the saved text
// did not load again. It is refused when it is added, and the document stays as it was.
TEST_F(CursorXML, CommentsThatWouldNotLoadAgainAreRefused) {
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    doc->CreateEmpty(u"R", u"");
    for (const String& bad : {String(u"c--c"), String(u"--"), String(u"c-"), String(u"-")})
        EXPECT_THROW(doc->AddComment(bad), EArgumentException) << ToUtf8(bad);
    doc->AddComment(u"-a-b c");
    TBytes bytes;
    doc->SaveToBytes(bytes, 65001);
    EXPECT_EQ(bytes, Utf8(ToUtf8(Decl(u"UTF-8") + u"<R><!---a-b c--></R>\r\n")));
    IPtr<IQxXMLDOMDocument> again = NewXMLDOMDocument();
    EXPECT_TRUE(again->LoadFromBytes(bytes, false));
}

// Found by fuzzing the cursor document: from an instruction beside the root, OpenParent went to the document
// itself, where ClearChildElements took the root away and the saved text did not load again.
TEST_F(CursorXML, TheCursorDoesNotLeaveTheRootForTheDocument) {
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    const std::string xml = "<?pi x?><!--c--><Doc><a>text</a></Doc>";
    ASSERT_TRUE(doc->LoadFromBytes(TBytes(xml.begin(), xml.end()), false));
    doc->OpenRoot();
    ASSERT_TRUE(doc->PreviousElement());
    EXPECT_FALSE(doc->OpenParent());
    ASSERT_TRUE(doc->PreviousElement());
    EXPECT_FALSE(doc->OpenParent());
    doc->ClearChildElements();
    TBytes bytes;
    doc->SaveToBytes(bytes, 65001);
    IPtr<IQxXMLDOMDocument> again = NewXMLDOMDocument();
    ASSERT_TRUE(again->LoadFromBytes(bytes, false));
    again->OpenRoot();
    EXPECT_EQ(again->GetElementName(), u"Doc");
}

TEST_F(CursorXML, ElementData) {
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    doc->LoadFromBytes(QRLEncoding::Convert(Decl(u"windows-1250") + u"<R><A x=\"1\">č</A></R>", 1250), true);
    ASSERT_TRUE(doc->OpenElement(u"A"));
    EXPECT_EQ(doc->GetElementData(), QRLEncoding::Convert(u"<A x=\"1\">č</A>", 1250));
    doc->SetEncoding(u"UTF-16LE");
    EXPECT_EQ(doc->GetElementData(), Utf16le(u"<A x=\"1\">č</A>\r\n", false));
}

TEST_F(CursorXML, Namespaces) {
    IPtr<IQxXMLDOMDocument> doc = LoadXml(u"<R xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:A/></R>");
    EXPECT_TRUE(doc->HasDefaultNamespace(nullptr));
    doc->CreateChildElement(u"B");
    EXPECT_TRUE(doc->HasDefaultNamespace(nullptr)); // inherited from the parent
    doc->OpenRoot();
    doc->CreateChildElement(u"p:C");
    EXPECT_FALSE(doc->HasDefaultNamespace(nullptr)); // prefixed
    doc->OpenRoot();
    EXPECT_EQ(MessageOf<EAssertionFailed>([&] { doc->CreateChildElement(u"q:D"); }).substr(0, 82),
              u"Undeclared namespace prefix \"q\" while creating child element by TQxXMLDOMDocument.");
    EXPECT_EQ(doc->GetElementCount(), 3);
    TBytes bytes;
    doc->SaveToBytes(bytes, 65001);
    EXPECT_EQ(bytes, Utf8(ToUtf8(Decl(u"UTF-8") +
                                 u"<R xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:A/><B/><p:C/></R>\r\n")));
    EXPECT_FALSE(LoadXml(u"<R><A/></R>")->HasDefaultNamespace(nullptr));
}

TEST_F(CursorXML, CopyingDocuments) {
    IPtr<IQxXMLDOMDocument> source =
        LoadXml(u"<S a=\"1\"><Row k=\"v\">t<!--c--><![CDATA[d]]><?pi data?></Row></S>");
    ASSERT_TRUE(source->OpenElement(u"Row"));

    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    doc->LoadFromDocument(source, true);
    EXPECT_EQ(doc->GetElementName(), u"Row");
    EXPECT_EQ(doc->GetElementType(), xeRootElement);
    TBytes bytes;
    doc->SaveToBytes(bytes, 65001);
    EXPECT_EQ(bytes, Utf8(ToUtf8(Decl(u"UTF-8") + u"<Row k=\"v\">t<!--c--><![CDATA[d]]><?pi data?></Row>\r\n")));

    doc->CreateChildElement(u"In");
    doc->LoadFromDocument(source, false);
    EXPECT_EQ(doc->GetElementName(), u"In"); // back on the receiving node
    doc->AppendDocument(source);
    EXPECT_EQ(doc->GetElementName(), u"S");
    EXPECT_EQ(doc->GetAttributeValue(u"a"), u"1");
    doc->OpenRoot();
    doc->SaveToBytes(bytes, 65001);
    EXPECT_EQ(bytes, Utf8(ToUtf8(Decl(u"UTF-8") + u"<Row k=\"v\">t<!--c--><![CDATA[d]]><?pi data?>"
                                                  u"<In><Row k=\"v\">t<!--c--><![CDATA[d]]><?pi data?></Row>"
                                                  u"<S a=\"1\"><Row k=\"v\">t<!--c--><![CDATA[d]]><?pi data?></Row></S>"
                                                  u"</In></Row>\r\n")));
    // A document copied into itself.
    IPtr<IQxXMLDOMDocument> self = LoadXml(u"<R><A/></R>");
    ASSERT_TRUE(self->OpenElement(u"A"));
    self->LoadFromDocument(self, true);
    EXPECT_EQ(self->GetElementName(), u"A");
}

// A document copied into itself, also through a clone, copies the source as it stood before the copy.
TEST_F(CursorXML, ADocumentCopiedIntoItselfCopiesTheSourceAsItStood) {
    struct Case {
        const char* What;
        bool SourceAtRoot; // the clone's cursor on the root instead of A
        std::function<void(const IPtr<IQxXMLDOMDocument>& target, const IPtr<IQxXMLDOMDocument>& source)> Copy;
        const char16_t* Expected;
    } cases[] = {
        {"LoadFromDocument", false, [](auto& t, auto& s) { t->LoadFromDocument(s, false); }, u"<R><A><A/></A></R>"},
        {"AppendDocument", false, [](auto& t, auto& s) { t->AppendDocument(s); }, u"<R><A><R><A/></R></A></R>"},
        {"LoadFromDocument of the root", true, [](auto& t, auto& s) { t->LoadFromDocument(s, false); },
         u"<R><A><R><A/></R></A></R>"},
    };
    for (const Case& c : cases) {
        for (bool clone : {false, true}) {
            if (c.SourceAtRoot && !clone) continue;
            SCOPED_TRACE(std::string(c.What) + (clone ? " from a clone" : ""));
            IPtr<IQxXMLDOMDocument> d = LoadXml(u"<R><A/></R>");
            ASSERT_TRUE(d->OpenElement(u"A"));
            IPtr<IQxXMLDOMDocument> source = clone ? d->Clone() : d;
            if (c.SourceAtRoot) source->OpenRoot();
            c.Copy(d, source);
            d->OpenRoot();
            TBytes bytes;
            d->SaveToBytes(bytes, 65001);
            EXPECT_EQ(bytes, Utf8(ToUtf8(Decl(u"UTF-8") + c.Expected + u"\r\n")));
        }
    }
}

TEST_F(CursorXML, DeclarationStandAloneAndFileName) {
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    doc->CreateEmpty(u"R", u"");
    EXPECT_EQ(doc->GetStandAlone(), xsaUnspecified);
    doc->SetStandAlone(xsaYes);
    EXPECT_EQ(doc->GetStandAlone(), xsaYes);
    TBytes bytes;
    doc->SaveToBytes(bytes);
    EXPECT_EQ(bytes, Utf8("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><R/>\r\n"));
    doc->SetStandAlone(xsaNo);
    EXPECT_EQ(doc->GetStandAlone(), xsaNo);
    doc->SetStandAlone(xsaUnspecified);
    EXPECT_EQ(doc->GetStandAlone(), xsaUnspecified);

    EXPECT_EQ(doc->GetFileName(), u"");
    IPtr<IQxXMLDOMDocument> typed = LoadXml(u"<!DOCTYPE R SYSTEM \"file:///C:/data/order.dtd\"><R/>");
    EXPECT_EQ(typed->GetFileName(), u"C:/data/order.dtd");
    EXPECT_EQ(LoadXml(u"<!DOCTYPE R SYSTEM \"order.dtd\"><R/>")->GetFileName(), u"");
}

TEST_F(CursorXML, FailuresAreRaisedAndNothingIsPretended) {
    IPtr<IQxXMLDOMDocument> fresh = NewXMLDOMDocument();
    EXPECT_THROW(fresh->GetElementName(), EAssertionFailed);
    TBytes bytes;
    EXPECT_THROW(fresh->SaveToBytes(bytes), EAssertionFailed);

    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    EXPECT_THROW(doc->LoadFromBytes(Utf8("<R><A></R>"), true), EDOMParseError);
    EXPECT_THROW(doc->GetElementName(), EAssertionFailed); // no document element after the failed load
    EXPECT_THROW(doc->LoadFromBytes(TBytes(), true), EDOMParseError);
    EXPECT_THROW(doc->LoadFromFile(u"/nonexistent/dir/order.xml", true), EStreamError);
    EXPECT_EQ(doc->GetLastErrors(), u"");
}

// A document nested as deep as the host may send: the recursive search walks it without recursion and
// makes no node object for each level it passes (their release went as deep as the document).
TEST_F(CursorXML, RecursiveSearchOfADeepDocument) {
    constexpr int cDepth = 20000;
    std::string xml;
    for (int i = 0; i < cDepth; ++i) xml += "<a n=\"" + std::to_string(i) + "\">";
    xml += "<b/>";
    for (int i = 0; i < cDepth; ++i) xml += "</a>";
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    ASSERT_TRUE(doc->LoadFromBytes(TBytes(xml.begin(), xml.end()), true));
    IPtr<IQxXMLDOMDocument> c = doc->Clone();
    ASSERT_TRUE(c->FindElement(u"B", true, 1));
    EXPECT_EQ(c->GetElementName(), u"b");
    ASSERT_TRUE(c->OpenParent());
    EXPECT_EQ(c->GetAttributeValue(u"n"), IntToStr(cDepth - 1));
    IPtr<IQxXMLDOMDocument> d = doc->Clone();
    ASSERT_TRUE(d->FindElement(u"a", true, 3));
    EXPECT_EQ(d->GetAttributeValue(u"n"), u"3"); // the root itself is not among the matches
    EXPECT_FALSE(doc->Clone()->FindElement(u"a", true, cDepth));
    c = nullptr;
    d = nullptr;
    doc = nullptr;
}

// Walking the same depth down one level at a time makes a node object for every level: the document is
// released without going as deep as it. Kept white space loads the document without the compact view, so
// the walk goes through the DOM's node objects.
TEST_F(CursorXML, WalkingDownADeepDocumentAndReleasingIt) {
    constexpr int cDepth = 20000;
    for (bool skipWhiteSpace : {false, true}) {
        SCOPED_TRACE(skipWhiteSpace ? "white space skipped" : "white space kept");
        std::string xml;
        for (int i = 0; i < cDepth; ++i) xml += "<a>";
        xml += "<b/>";
        for (int i = 0; i < cDepth; ++i) xml += "</a>";
        IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
        ASSERT_TRUE(doc->LoadFromBytes(TBytes(xml.begin(), xml.end()), skipWhiteSpace));
        int levels = 0;
        while (doc->OpenElement(0)) ++levels;
        EXPECT_EQ(levels, cDepth);
        EXPECT_EQ(doc->GetElementName(), u"b");
        ASSERT_TRUE(doc->OpenParent());
        EXPECT_EQ(doc->GetElementName(), u"a");
        doc = nullptr;
    }
}

} // namespace

// Writing a value over an element of many text and CDATA children, and clearing an element of many children, cost
// in step with the children: each child taken from the front moved every child behind it (a value over 40,000
// children took 0.9 s and over 160,000 42 s; clearing 40,000 children 5.7 s). A value keeps the first text child
// and the elements among them.
TEST_F(CursorXML, ManyChildrenWrittenOverOrClearedCostInStepWithThem) {
    struct Work {
        const char* name;
        const char* piece;
        std::function<void(const IPtr<IQxXMLDOMDocument>&)> run;
        const char* left;
    } works[] = {
        {"a value written", "a<![CDATA[b]]>", [](const IPtr<IQxXMLDOMDocument>& d) { d->WriteAsString(u"M", u"new"); },
         "<M>new<X/><X/>"},
        {"the children cleared", "<Y/>", [](const IPtr<IQxXMLDOMDocument>& d) {
             ASSERT_TRUE(d->OpenElement(u"M"));
             d->ClearChildElements();
         }, "<M/>"},
    };
    for (const Work& w : works) {
        SCOPED_TRACE(w.name);
        auto timed = [&](long n) {
            std::string xml = "<R><M>";
            for (long i = 0; i < n; ++i) xml += i % 1000 == 500 ? "<X/>" : w.piece;
            xml += "</M></R>";
            IPtr<IQxXMLDOMDocument> doc = LoadXml(FromUtf8(xml), false);
            const auto start = ThreadCpuTime();
            w.run(doc);
            const auto took = ThreadCpuTime() - start;
            TBytes saved;
            doc->SaveToBytes(saved, 65001);
            const std::string text(saved.begin(), saved.end());
            EXPECT_NE(text.find(w.left), std::string::npos) << text.substr(0, 200);
            EXPECT_EQ(text.find("CDATA"), std::string::npos);
            return took;
        };
        EXPECT_LT(GrowthForFourTimesTheInput(timed, 10000), 8.0);
    }
}
