// The compact view of a loaded document against the DOM: every document loads, fails and reads alike
// whichever of the two takes it, and a cursor that needs more than reading goes over to the DOM where it
// stood, with every other cursor on the document.
#include <random>
#include <string>
#include <vector>

#include "XmlDocTestSupport.h"
#include "xmldoc/uXML.h"
#include "xmldoc/uXMLView.h"

namespace {

class XMLView : public XmlDocFixture {
protected:
    void TearDown() override {
        SetXMLViewEnabled(true);
        XmlDocFixture::TearDown();
    }

    // What a load gives: the cursor, or the failure's message.
    static IPtr<IQxXMLDOMDocument> Load(const std::string& AXml, bool AView, String& AFailure) {
        SetXMLViewEnabled(AView);
        IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
        AFailure.clear();
        try {
            doc->LoadFromBytes(TBytes(AXml.begin(), AXml.end()), true);
        } catch (const Exception& E) {
            AFailure = u"failed: " + E.Message();
            doc = nullptr;
        }
        SetXMLViewEnabled(true);
        return doc;
    }

    // Everything the reading side of a cursor tells, the subtree walked through clones.
    static void Dump(const IPtr<IQxXMLDOMDocument>& ACursor, String& AOut, int ADepth = 0) {
        const Integer count = ACursor->GetElementCount();
        AOut += IntToStr(static_cast<Integer>(ACursor->GetElementType())) + u"|" + ACursor->GetElementName() + u"|" +
                ACursor->GetElementText() + u"|" + IntToStr(count) + u"|" + IntToStr(ACursor->GetAttributeCount()) +
                u"|" + (ACursor->HasSubElements() ? u"+" : u"-") + u"|" + ACursor->GetElement(0) + u"|" +
                ACursor->GetElement(1) + u"\n";
        static const String names[] = {u"a", u"B", u"#text", u"row", u"missing"};
        String texts[5];
        bool found[5] = {};
        ReadElements(ACursor, names, 5, texts, found);
        for (int i = 0; i < 5; ++i) AOut += (found[i] ? u"1:" : u"0:") + texts[i] + u";";
        for (int i = 0; i < 5; ++i) texts[i] = u"kept";
        AOut += ReadGroupElements(ACursor, u"a", names, 5, texts, found) ? u"G" : u"g";
        for (int i = 0; i < 5; ++i) AOut += texts[i] + u";";
        for (const String& name : names) {
            for (bool recursive : {false, true}) {
                IPtr<IQxXMLDOMDocument> c = ACursor->Clone();
                const bool hit = c->FindElement(name, recursive, 2);
                AOut += hit ? u"F" + c->GetElementName() + c->GetElementText() : String(u"f");
            }
            AOut += ACursor->ReadAsString(name, u"none") + u",";
        }
        AOut += u"\n";
        if (ADepth > 40) return;
        // children through OpenElement, siblings through NextElement and PreviousElement
        IPtr<IQxXMLDOMDocument> sibling = ACursor->Clone();
        if (ACursor->HasSubElements()) {
            sibling->OpenFirstChild();
            while (sibling->NextElement()) AOut += u">" + sibling->GetElementName();
            while (sibling->PreviousElement()) AOut += u"<" + sibling->GetElementName();
            AOut += u"\n";
        }
        for (Integer i = 0; i < count; ++i) {
            IPtr<IQxXMLDOMDocument> child = ACursor->Clone();
            ASSERT_TRUE(child->OpenElement(i));
            Dump(child, AOut, ADepth + 1);
            ASSERT_TRUE(child->OpenParent());
        }
    }

    // Both ways: the same failure, or the same reading.
    static void ExpectSame(const std::string& AXml) {
        SCOPED_TRACE(AXml);
        String viewFailure, domFailure;
        IPtr<IQxXMLDOMDocument> view = Load(AXml, true, viewFailure);
        IPtr<IQxXMLDOMDocument> dom = Load(AXml, false, domFailure);
        ASSERT_EQ(ToUtf8(viewFailure), ToUtf8(domFailure));
        if (!view) return;
        String viewDump, domDump;
        Dump(view, viewDump);
        Dump(dom, domDump);
        ASSERT_EQ(ToUtf8(viewDump), ToUtf8(domDump));
        // the path leaves the view: the cursor is where it was
        IPtr<IQxXMLDOMDocument> v = view->Clone(), d = dom->Clone();
        for (IPtr<IQxXMLDOMDocument> c : {v, d}) {
            if (c->HasSubElements()) {
                c->OpenFirstChild();
                c->NextElement();
                if (c->HasSubElements()) c->OpenFirstChild();
            }
        }
        EXPECT_EQ(ToUtf8(v->GetPath()), ToUtf8(d->GetPath()));
        TBytes savedView, savedDom;
        view->SaveToBytes(savedView);
        dom->SaveToBytes(savedDom);
        EXPECT_EQ(savedView, savedDom);
    }
};

TEST_F(XMLView, DocumentsReadAndFailAsInTheDOM) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::vector<std::string> cases = {
        // read by the view
        "<a/>",
        "<a></a>",
        decl + "\n<Order>\r\n  <Rows>\r\n    <Row><a>1</a><B>x</B></Row>\r\n    <row><A>2</A></row>\r\n  </Rows>\r\n</Order>\r\n",
        "\xEF\xBB\xBF<a><b>Žltá ľaľia &amp; syn &lt;s.r.o.&gt; &quot;č&quot; &apos;</b></a>",
        "<a>text<b>in</b>tail<b/>more</a>",
        "<a>  <b>   </b>\t<c>&lt;</c>x y </a>",
        "<a><a><a>deep</a></a>two<a/></a>",
        "<?xml version='1.0'?><a>\xF0\x9F\x98\x80 \xE2\x82\xAC</a>",
        "<?xml version=\"1.0\" standalone=\"yes\" ?><a><b >1</b ></a >",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>]]</a>",
        "<Row><Amount>1.5</Amount><TargetCompany><Name>N</Name></TargetCompany><TargetCompany/></Row>",
        // left to the DOM, which reads or refuses them
        "<a x=\"1\"><b y='2'/></a>",
        "<a><!-- c --><b/></a>",
        "<a><![CDATA[<x>]]></a>",
        "<a><?pi data?></a>",
        "<!DOCTYPE a [<!ENTITY e \"v\">]><a>&e;</a>",
        "<a>&#65;&#x42;</a>",
        "<a>line\r\nend\rx</a>",
        "<p:a xmlns:p=\"u\"><p:b/></p:a>",
        "<xmlthing/>",
        "<a>\xC2\x85</a>",
        "<?xml version=\"1.0\" encoding=\"windows-1250\"?><a>\x9Ei</a>",
        "<?xml version=\"1.1\"?><a/>",
        // refused, with the DOM's own messages
        "",
        "   ",
        "<a>",
        "<a></b>",
        "<a><b></a></b>",
        "<a/><b/>",
        "<a/>text",
        "text<a/>",
        "<a>]]></a>",
        "<a>&bogus;</a>",
        "<a>&amp</a>",
        "<a>\x01</a>",
        "<a>\xC3</a>",
        "<a>\xED\xA0\x80</a>",
        "<a>\xC0\xAF</a>",
        "<1a/>",
        "<a b/>",
        "<a>x</a >junk",
        "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>",
        "<a></a\n>",
        "</a>",
        "<a><</a>",
    };
    for (const std::string& xml : cases) ExpectSame(xml);
}

// Documents put together at random from well-formed and broken pieces.
TEST_F(XMLView, RandomDocumentsReadAndFailAsInTheDOM) {
    std::mt19937 random(20261213);
    const std::vector<std::string> names = {"a", "B", "row", "Row", "x-y", "_z", "a.b"};
    const std::vector<std::string> texts = {"x",      " ",     "\n",   "\r\n", "\t", "&amp;", "&lt;&gt;",
                                            "\xC5\xBD", "1.5", "&#65;", "]]>",  "]]", "<!--c-->", "&quot;"};
    auto pick = [&](const std::vector<std::string>& AFrom) { return AFrom[random() % AFrom.size()]; };
    for (int round = 0; round < 300; ++round) {
        std::string xml = random() % 3 == 0 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" : "";
        std::vector<std::string> open;
        const std::string root = pick(names);
        xml += "<" + root + ">";
        open.push_back(root);
        for (int step = 0; step < 30 && !open.empty(); ++step) {
            switch (random() % 5) {
            case 0:
            case 1: {
                const std::string name = pick(names);
                if (random() % 4 == 0) {
                    xml += "<" + name + "/>";
                } else {
                    xml += "<" + name + ">";
                    open.push_back(name);
                }
                break;
            }
            case 2: xml += pick(texts); break;
            default:
                xml += "</" + open.back() + ">";
                open.pop_back();
            }
        }
        while (!open.empty()) {
            xml += "</" + open.back() + ">";
            open.pop_back();
        }
        if (random() % 4 == 0) xml += "\r\n";
        // now and then broken: a byte changed or the end cut off
        if (random() % 5 == 0 && xml.size() > 2) {
            const size_t at = random() % xml.size();
            if (random() % 2)
                xml[at] = "<>/&;x \x01\xC3"[random() % 9];
            else
                xml.resize(at);
        }
        ExpectSame(xml);
        if (HasFatalFailure()) return;
    }
}

// A cursor that writes takes the document to the DOM; the cursors still on the view follow, each where it
// stood, and see the change.
TEST_F(XMLView, CursorsFollowTheDocumentIntoTheDOM) {
    const std::string xml = "<Order><Rows><Row><a>1</a></Row><Row><a>2</a><b>x</b></Row></Rows></Order>";
    String failure;
    IPtr<IQxXMLDOMDocument> doc = Load(xml, true, failure);
    ASSERT_TRUE(doc) << ToUtf8(failure);
    IPtr<IQxXMLDOMDocument> second = doc->Clone();
    ASSERT_TRUE(second->FindElement(u"Row", true, 2));
    IPtr<IQxXMLDOMDocument> first = doc->Clone();
    ASSERT_TRUE(first->FindElement(u"Row", true, 1));
    first->WriteAsString(u"a", u"changed");
    EXPECT_EQ(first->ReadAsString(u"a", u""), u"changed");
    // the second cursor was made on the view and stays on its row
    EXPECT_EQ(second->ReadAsString(u"a", u""), u"2");
    EXPECT_EQ(second->GetPath(), u"\\Order[1]\\Rows[1]\\Row[2]");
    ASSERT_TRUE(second->PreviousElement());
    EXPECT_EQ(second->ReadAsString(u"a", u""), u"changed");
    TBytes saved;
    doc->SaveToBytes(saved);
    const std::string text(saved.begin(), saved.end());
    EXPECT_NE(text.find("<a>changed</a>"), std::string::npos) << text;
    // a new load replaces the document of this cursor alone
    ASSERT_TRUE(doc->LoadFromBytes(TBytes(xml.begin(), xml.end()), true));
    EXPECT_EQ(doc->GetElementName(), u"Order");
    ASSERT_TRUE(second->NextElement());
    EXPECT_EQ(second->ReadAsString(u"b", u""), u"x");
}


// A cursor's place is a node: another cursor that changes the children around it does not move it to another
// node, whether the document was read through the view or by the DOM.
TEST_F(XMLView, ACursorStaysOnItsNodeWhenAnotherRearrangesItsSiblings) {
    const std::string xml = "<O><Rows><Row><A>1</A></Row><Row><A>2</A></Row></Rows></O>";
    for (bool view : {false, true}) {
        String failure;
        IPtr<IQxXMLDOMDocument> doc = Load(xml, view, failure);
        ASSERT_TRUE(doc) << ToUtf8(failure);
        IPtr<IQxXMLDOMDocument> b = doc->Clone();
        ASSERT_TRUE(b->FindElement(u"Row", true, 2));
        IPtr<IQxXMLDOMDocument> a = doc->Clone();
        ASSERT_TRUE(a->FindElement(u"Rows", false, 1));
        a->ClearChildElements();
        a->CreateChildElement(u"X1");
        ASSERT_TRUE(a->OpenParent());
        a->CreateChildElement(u"X2");
        EXPECT_EQ(b->GetElementName(), u"Row") << "view " << view;
        EXPECT_EQ(b->ReadAsString(u"A", u"none"), u"2") << "view " << view;
        EXPECT_EQ(a->GetElementName(), u"X2") << "view " << view;
    }
}

} // namespace

namespace {

// Bytes read where they are: a cursor still held when they go reads on through the DOM, and the document
// held by nobody else is left empty; a document the view does not take is loaded by the DOM as before.
TEST_F(XMLView, BorrowedBytesAreNotReadAfterTheyGo) {
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    auto* own = dynamic_cast<TQxXMLDOMDocument*>(doc.get());
    ASSERT_TRUE(own);
    IPtr<IQxXMLDOMDocument> kept;
    {
        auto bytes = std::make_unique<std::string>("<Order><Rows><Row><a>1</a></Row><Row><a>2</a></Row></Rows></Order>");
        ASSERT_TRUE(own->LoadFromBorrowedBytes(reinterpret_cast<const Byte*>(bytes->data()), bytes->size(), true));
        kept = doc->Clone();
        ASSERT_TRUE(kept->FindElement(u"Row", true, 2));
        own->ForgetBorrowedBytes();
        bytes.reset(); // the sanitizer build sees any later read of them
    }
    EXPECT_EQ(kept->ReadAsString(u"a", u""), u"2");
    ASSERT_TRUE(kept->PreviousElement());
    EXPECT_EQ(kept->ReadAsString(u"a", u""), u"1");
    EXPECT_EQ(doc->ReadAsString(u"Rows", u"none"), u"");

    // alone on the document: emptied
    IPtr<IQxXMLDOMDocument> alone = NewXMLDOMDocument();
    auto* lonely = dynamic_cast<TQxXMLDOMDocument*>(alone.get());
    const std::string text = "<a><b>x</b></a>";
    ASSERT_TRUE(lonely->LoadFromBorrowedBytes(reinterpret_cast<const Byte*>(text.data()), text.size(), true));
    EXPECT_EQ(alone->ReadAsString(u"b", u""), u"x");
    lonely->ForgetBorrowedBytes();

    // the DOM's documents and failures as LoadFromBytes gives them
    for (const std::string& xml : {std::string("<a x=\"1\"><!--c--><b>y</b></a>"), std::string("<a><b></a>")}) {
        String expected;
        IPtr<IQxXMLDOMDocument> reference = Load(xml, false, expected);
        IPtr<IQxXMLDOMDocument> other = NewXMLDOMDocument();
        String failure;
        try {
            dynamic_cast<TQxXMLDOMDocument*>(other.get())
                ->LoadFromBorrowedBytes(reinterpret_cast<const Byte*>(xml.data()), xml.size(), true);
            EXPECT_EQ(other->ReadAsString(u"b", u""), reference->ReadAsString(u"b", u""));
            EXPECT_EQ(other->GetAttributeValue(u"x"), u"1");
        } catch (const Exception& E) {
            failure = u"failed: " + E.Message();
        }
        EXPECT_EQ(ToUtf8(failure), ToUtf8(expected));
    }
}

} // namespace
