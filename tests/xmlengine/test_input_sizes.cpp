// Inputs whose size decides the work: deep nesting, long location paths, many attributes. None may take
// stack in proportion to the input, nor time that grows faster than the input.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/xml/XmlDom.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideTraversal.h"
#include "xmlengine/uRtlZideXPathExpression.h"
#include "xmlengine/uRtladomxmldom.h"
#include "TestClock.h"
#include "ZideTestSupport.h"

namespace {

class InputSizes : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeRtlZideParsers();
        InitializeRtlZideXPath();
        InitializeRtladomxmldom();
        impl = GetDOMVendor(SQxZideDOMVendor)->DOMImplementation();
    }
    void TearDown() override {
        impl = nullptr;
        FinalizeRtladomxmldom();
    }

    // Loads the text (one pass where it applies, or the two passes), answers the saved text or "" on failure.
    std::string LoadAndSave(const std::string& AXml, bool ASinglePass) {
        dynamic_cast<Tox4DOMImplementation&>(*impl).SetSinglePassLoad(ASinglePass);
        IPtr<IDOMDocument> doc = impl->createDocument(u"", u"", nullptr);
        TBytesStream in(TBytes(AXml.begin(), AXml.end()));
        if (!Supports<IDOMPersist>(doc)->loadFromStream(&in)) return std::string();
        TBytesStream out;
        Supports<IDOMPersist>(doc)->saveToStream(&out);
        const TBytes saved = out.Bytes();
        return std::string(saved.begin(), saved.end());
    }

    IPtr<IDOMImplementation> impl;
};

std::string Nested(size_t ADepth, const std::string& APrologue = std::string()) {
    std::string s = APrologue;
    s.reserve(APrologue.size() + ADepth * 7);
    for (size_t i = 0; i < ADepth; ++i) s += "<a>";
    s += "x";
    for (size_t i = 0; i < ADepth; ++i) s += "</a>";
    return s;
}

size_t Count(const std::string& AText, const std::string& APiece) {
    size_t n = 0;
    for (size_t at = AText.find(APiece); at != std::string::npos; at = AText.find(APiece, at + APiece.size())) ++n;
    return n;
}

} // namespace

// Reached through SendPaymentOrder by any host: the walk over the tree must not recurse per level.
TEST_F(InputSizes, DeepNestingLoadsAndSavesBothWays) {
    const size_t depth = 10000;
    for (bool singlePass : {true, false}) {
        const std::string plain = LoadAndSave(Nested(depth), singlePass);
        ASSERT_FALSE(plain.empty());
        EXPECT_EQ(Count(plain, "<a>"), depth);
        EXPECT_EQ(Count(plain, "</a>"), depth);
        // a DOCTYPE makes the load take the two passes
        const std::string withDtd = LoadAndSave(Nested(depth, "<!DOCTYPE a>"), singlePass);
        ASSERT_FALSE(withDtd.empty());
        EXPECT_NE(withDtd.find("DOCTYPE"), std::string::npos);
        EXPECT_EQ(Count(withDtd, "</a>"), depth);
    }
}

// One element with many attributes or namespace declarations: each one is checked against the others
// through a hashed lookup, not a search of all before it.
TEST_F(InputSizes, ManyAttributesAndNamespaceDeclarationsLoadInLinearTime) {
    const size_t count = 10000;
    std::string attrs = "<r", decls = "<r";
    for (size_t i = 0; i < count; ++i) {
        attrs += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        decls += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
    }
    attrs += "/>";
    decls += "><p7:x p9999:y=\"1\"/></r>";
    for (bool singlePass : {true, false}) {
        const std::string a = LoadAndSave(attrs, singlePass);
        EXPECT_NE(a.find(" a9999=\"9999\""), std::string::npos);
        const std::string d = LoadAndSave(decls, singlePass);
        EXPECT_NE(d.find("<p7:x p9999:y=\"1\"/>"), std::string::npos);
        EXPECT_NE(d.find(" xmlns:p9999=\"urn:9999\""), std::string::npos);
    }
    // a repeated name is still found, wherever it is
    EXPECT_TRUE(LoadAndSave(attrs.substr(0, attrs.size() - 2) + " a5=\"x\"/>", true).empty());
    EXPECT_TRUE(LoadAndSave(attrs.substr(0, attrs.size() - 2) + " a5=\"x\"/>", false).empty());
}

// An attribute-list declaration is delivered one definition at a time: each took a copy of all the definitions
// after it, so 40,000 definitions took 10 s.
TEST_F(InputSizes, AttributeListWithManyDefinitionsLoadsInLinearTime) {
    auto timed = [&](long n) {
        std::string xml = "<!DOCTYPE r [<!ATTLIST r";
        for (long i = 0; i < n; ++i) xml += " a" + std::to_string(i) + " CDATA #IMPLIED";
        xml += ">]><r/>";
        const auto start = ThreadCpuTime();
        const std::string saved = LoadAndSave(xml, false);
        const auto took = ThreadCpuTime() - start;
        EXPECT_NE(saved.find(" a" + std::to_string(n - 1) + " CDATA"), std::string::npos);
        return took;
    };
    EXPECT_LT(GrowthForFourTimesTheInput(timed, 10000), 8.0);
}

namespace {
// A chain of Depth elements under the document element, each holding the text "xy" before its child.
TDomElement* Chain(TDomDocument* ADoc, long ADepth, bool ATextAtEachLevel) {
    TDomElement* top = TDomElement::Create(ADoc, u"top");
    ADoc->AppendChild(top);
    TDomElement* e = top;
    for (long i = 0; i < ADepth; ++i) {
        if (ATextAtEachLevel) {
            TDomText* t = TDomText::Create(ADoc);
            t->SetData(u"xy");
            e->AppendChild(t);
        }
        TDomElement* c = TDomElement::Create(ADoc, u"a");
        e->AppendChild(c);
        e = c;
    }
    return e;
}
} // namespace

// Walks over deep or long trees cost in step with the nodes they pass: a node iterator asked, for every node,
// whether it still lay under its root by climbing to it (40,000 levels took 11 s), and went on past the end of
// its root's subtree to the end of the document; the text of an element copied the text of each level again.
TEST_F(ZideDomTest, IteratorsAndTextContentCostInStepWithTheTree) {
    const TDomWhatToShow all = 0xFFFF;
    struct Work {
        const char* name;
        std::function<long(TDomDocument*, long)> run;  // answers what it counted, compared with expected(n)
        std::function<long(long)> expected;
    } works[] = {
        {"an iterator forwards and back over a deep chain",
         [&](TDomDocument* d, long n) {
             Chain(d, n, false);
             TDomNodeIterator* it = d->CreateNodeIterator(d, all, nullptr, true);
             long count = 0;
             while (it->NextNode()) ++count;
             while (it->PreviousNode()) ++count;
             return count;
         },
         [](long n) { return 2 * (n + 2); }},
        {"an iterator over each of many subtrees, to its end",
         [&](TDomDocument* d, long n) {
             TDomElement* top = Chain(d, 0, false);
             for (long i = 0; i < n; ++i) {
                 TDomElement* a = TDomElement::Create(d, u"a");
                 top->AppendChild(a);
                 a->AppendChild(TDomElement::Create(d, u"b"));
             }
             long count = 0;
             for (TDomNode* a = top->FirstChild(); a; a = a->NextSibling()) {
                 TDomNodeIterator* it = d->CreateNodeIterator(a, 1u << ntText_Node, nullptr, true);
                 while (it->NextNode()) ++count;
                 it->Detach();
             }
             d->ClearInvalidNodeIterators();
             return count;
         },
         [](long) { return 0L; }},
        {"the text of a deep chain with text at each level",
         [&](TDomDocument* d, long n) {
             Chain(d, n, true);
             return static_cast<long>(d->DocumentElement()->TextContent().size());
         },
         [](long n) { return 2 * n; }},
    };
    for (const Work& w : works) {
        SCOPED_TRACE(w.name);
        auto timed = [&](long n) {
            TDomDocument* d = TDomDocument::Create(impl);
            auto start = ThreadCpuTime();
            EXPECT_EQ(w.run(d, n), w.expected(n));
            const auto took = ThreadCpuTime() - start;
            delete d;
            return took;
        };
        EXPECT_LT(GrowthForFourTimesTheInput(timed, 5000), 8.0);
    }
}

// A tree walker that skips a deep run of elements, the text of such a run and its normalisation go down it in a
// loop: each took stack for every level and ended the program at a few hundred thousand levels.
TEST_F(ZideDomTest, DeepRunsAreWalkedWithoutStackPerLevel) {
    TDomElement* bottom = Chain(doc, 300000, false);
    bottom->AppendChild(Txt(u"x"));
    TDomTreeWalker* w = doc->CreateTreeWalker(doc, 1u << ntText_Node, nullptr, true);
    ASSERT_NE(w->FirstChild(), nullptr);
    EXPECT_EQ(w->CurrentNode()->NodeValue(), u"x");
    w->SetCurrentNode(doc);
    ASSERT_NE(w->LastChild(), nullptr);
    EXPECT_EQ(w->CurrentNode()->NodeValue(), u"x");
    w->SetCurrentNode(doc);
    TDomNode* next = w->NextNode();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->NodeValue(), u"x");
    EXPECT_EQ(doc->DocumentElement()->TextContent(), u"x");
    // Normalize goes down the run too, and still merges the texts at its bottom
    bottom->AppendChild(Txt(u"y"));
    doc->Normalize();
    EXPECT_EQ(bottom->ChildCount(), 1);
    EXPECT_EQ(bottom->FirstChild()->NodeValue(), u"xy");
}

// A prefix is looked up through the ancestors in a loop, however deep the element.
TEST_F(ZideDomTest, NamespaceLookupThroughDeepAncestors) {
    TDomElement* top = ElNS(u"urn:t", u"t:top");
    top->SetAttributeNS(XMLNS_NAMESPACE_URI, u"xmlns:t", u"urn:t");
    nsdoc->AppendChild(top);
    TDomElement* e = top;
    for (int i = 0; i < 50000; ++i) {
        TDomElement* c = ElNS(u"", u"a");
        e->AppendChild(c);
        e = c;
    }
    EXPECT_EQ(e->LookupNamespaceURI(u"t"), u"urn:t");
    EXPECT_TRUE(e->HasNamespaceURI(u"t"));
    EXPECT_EQ(e->LookupNamespaceURI(u"none"), u"");
}

// Normalize merges runs of adjacent text nodes in time that grows with the runs: each merge copied the whole
// merged tail again (40,000 one-character nodes took 2 s, 80,000 49 s), and each merged node that went shifted
// the child list where it had been asked for by index (as the DOM vendor's lists ask).
TEST_F(ZideDomTest, NormalizeMergesLongRunsOfTextInLinearTime) {
    struct Shape {
        const char* name;
        bool indexed;
        bool betweenElements;
    } shapes[] = {{"one run", false, false},
                  {"one run, the child list indexed", true, false},
                  {"runs of two between elements, the child list indexed", true, true}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        auto timed = [&](long n) {
            TDomElement* p = El(u"p");
            for (long i = 0; i < n; ++i) {
                p->AppendChild(Txt(u"x"));
                if (!shape.betweenElements) continue;
                p->AppendChild(Txt(u"y"));
                p->AppendChild(El(u"e"));
            }
            if (shape.indexed) EXPECT_EQ(p->ChildNodes()->Length(), shape.betweenElements ? 3 * n : n);
            const auto start = ThreadCpuTime();
            p->Normalize();
            const auto took = ThreadCpuTime() - start;
            EXPECT_EQ(p->ChildCount(), shape.betweenElements ? 2 * n : 1);
            EXPECT_EQ(static_cast<TDomText*>(p->FirstChild())->Data(), shape.betweenElements ? u"xy" : String(n, u'x'));
            if (shape.indexed) EXPECT_EQ(p->ChildNodes()->Length(), shape.betweenElements ? 2 * n : 1);
            if (shape.betweenElements) EXPECT_EQ(p->ChildNodes()->Item(2 * n - 1)->NodeName(), u"e");
            delete p;
            return took;
        };
        EXPECT_LT(GrowthForFourTimesTheInput(timed, 10000), 8.0);
    }
}

// A text grown at its end by InsertData or ReplaceData, or read unit by unit through Length and SubstringData,
// costs in step with its length: each call copied the whole text (80,000 insertions at the end took 2.1 s).
TEST_F(ZideDomTest, CharacterDataGrownAtItsEndOrReadInPiecesCostsInStepWithItsLength) {
    struct Work {
        const char* name;
        void (*run)(TDomText*, long);
        long length;  // of the text afterwards, for n calls
    } works[] = {
        {"InsertData at the end", [](TDomText* t, long n) { for (long i = 0; i < n; ++i) t->InsertData(t->Length(), u"y"); }, 1},
        {"ReplaceData of the last unit",
         [](TDomText* t, long n) { for (long i = 0; i < n; ++i) t->ReplaceData(t->Length() - 1, 1, u"yz"); }, 1},
        {"AppendData", [](TDomText* t, long n) { for (long i = 0; i < n; ++i) t->AppendData(u"y"); }, 1},
        {"SubstringData unit by unit", [](TDomText* t, long n) {
             t->SetData(String(static_cast<size_t>(n), u'y'));
             String read;
             for (Integer i = 0; i < t->Length(); ++i) read += t->SubstringData(i, 1);
             EXPECT_EQ(read, t->Data());
         }, 0},
    };
    for (const Work& w : works) {
        SCOPED_TRACE(w.name);
        auto timed = [&](long n) {
            TDomText* t = Txt(u"x");
            const auto start = ThreadCpuTime();
            w.run(t, n);
            const auto took = ThreadCpuTime() - start;
            EXPECT_EQ(t->Data().size(), static_cast<size_t>(n + w.length));
            delete t;
            return took;
        };
        EXPECT_LT(GrowthForFourTimesTheInput(timed, 10000), 8.0);
    }
}
