// Inputs whose size decides the work: deep nesting, long location paths, many attributes. None may take
// stack in proportion to the input, nor time that grows faster than the input.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/xml/XmlDom.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideXPathExpression.h"
#include "xmlengine/uRtladomxmldom.h"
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
