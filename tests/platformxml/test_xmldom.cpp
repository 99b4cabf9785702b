// The platform's DOM unit and document class without a real vendor: registry, errors, helpers.
#include <gtest/gtest.h>

#include "platform/xml/XMLDoc.h"

namespace {

// A vendor that can be registered and found by name but returns no implementation, which is what
// keeps a document from becoming active.
class TFakeVendor : public TDOMVendor {
public:
    explicit TFakeVendor(String name) : fName(std::move(name)) {}
    String Description() override { return fName; }
    IPtr<IDOMImplementation> DOMImplementation() override { return {}; }

private:
    String fName;
};

// Returns the message of an exception of type E, or a marker text when f throws nothing. An
// exception of another type passes through and fails the test.
template <class E, class F> String MessageOf(F f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return u"<no exception>";
}

// Registers vendors for one test and takes them out again whatever happens.
class VendorRegistry : public ::testing::Test {
protected:
    void TearDown() override {
        // Taking out a vendor that is not registered does nothing, so both are removed whatever
        // the test did. The registry holds the addresses of members of this fixture, which must
        // not stay there after it is gone.
        for (auto* v : {&a, &b}) UnRegisterDOMVendor(v);
        DefaultDOMVendor.clear();
    }
    TFakeVendor a{u"Vendor A"};
    TFakeVendor b{u"Vendor B"};
};

} // namespace

TEST_F(VendorRegistry, FindsByNameDefaultAndFirst) {
    // Other vendors may be registered in the same program, so the count is compared with this
    // start, and the first-vendor rule is checked only when the registry was empty.
    const Integer before = DOMVendors().Count();
    RegisterDOMVendor(&a);
    RegisterDOMVendor(&b);
    EXPECT_EQ(DOMVendors().Count(), before + 2);
    EXPECT_EQ(GetDOMVendor(u"Vendor B"), &b);
    EXPECT_EQ(DOMVendors().Find(u"vendor b"), nullptr) << "names compare exactly";
    if (before == 0) {
        EXPECT_EQ(GetDOMVendor(u""), &a);
    }
    DefaultDOMVendor = u"Vendor B";
    EXPECT_EQ(GetDOMVendor(u""), &b);
    EXPECT_EQ(MessageOf<DOMException>([] { GetDOMVendor(u"Nobody"); }), u"No matching DOM Vendor: \"Nobody\"");
}

TEST_F(VendorRegistry, DuplicateNameIsRefusedAndUnregisterIsIdempotent) {
    RegisterDOMVendor(&a);
    // twin is a local object with a's name; since it is refused, the registry holds no pointer to
    // it when it goes out of scope.
    TFakeVendor twin(u"Vendor A");
    EXPECT_THROW(RegisterDOMVendor(&twin), DOMException);
    UnRegisterDOMVendor(&a);
    UnRegisterDOMVendor(&a);
    EXPECT_EQ(DOMVendors().Find(u"Vendor A"), nullptr);
    EXPECT_THROW(GetDOMVendor(u"Vendor A"), DOMException);
}

TEST_F(VendorRegistry, DocumentWithoutImplementationFailsClearlyAndStaysInactive) {
    RegisterDOMVendor(&a);
    IPtr<IXMLDocument> doc(static_cast<IXMLDocument*>(new TXMLDocument()));
    doc->SetDOMVendor(&a);
    // The fake vendor has no DOM implementation, so activation raises; Active must stay false, and
    // later access reports the missing document and not a vendor error.
    EXPECT_THROW(doc->SetActive(true), EXMLDocError);
    EXPECT_FALSE(doc->Active());
    EXPECT_EQ(MessageOf<EXMLDocError>([&] { doc->Node(); }), u"No active document");
    String xml;
    EXPECT_EQ(MessageOf<EXMLDocError>([&] { doc->SaveToXML(xml); }), u"No active document");
}

TEST(XmlDom, NotSupportedMessageAndCode) {
    try {
        DOMVendorNotSupported(u"set_async(True)", u"QxZIDE XML v4");
        FAIL();
    } catch (const DOMException& e) {
        EXPECT_EQ(e.Message(), u"Property or Method \"set_async(True)\" is not supported by DOM Vendor \"QxZIDE XML v4\"");
        EXPECT_EQ(e.code, NOT_SUPPORTED_ERR);
        EXPECT_EQ(e.ClassName(), u"DOMException");
    }
}

TEST(XmlDom, QualifiedNameHelpers) {
    struct Case {
        String name, prefix, local;
        bool prefixed;
    };
    for (const Case& c : {Case{u"a:b", u"a", u"b", true}, Case{u"b", u"", u"b", false},
                          Case{u"xmlns:p", u"xmlns", u"p", true}, Case{u"", u"", u"", false}}) {
        EXPECT_EQ(IsPrefixed(c.name), c.prefixed) << ToUtf8(c.name);
        EXPECT_EQ(ExtractPrefix(c.name), c.prefix) << ToUtf8(c.name);
        EXPECT_EQ(ExtractLocalName(c.name), c.local) << ToUtf8(c.name);
    }
    EXPECT_EQ(MakeNodeName(u"p", u"x"), u"p:x");
    EXPECT_EQ(MakeNodeName(u"", u"x"), u"x");
}

TEST(XmlDom, OptionSets) {
    TParseOptions po;
    EXPECT_TRUE(po.Empty());
    po.Include(poPreserveWhiteSpace);
    EXPECT_TRUE(po.Contains(poPreserveWhiteSpace));
    EXPECT_FALSE(po.Contains(poAsyncLoad));
    po.Exclude(poPreserveWhiteSpace);
    EXPECT_TRUE(po.Empty());
    TNodeOptions no{doNodeAutoCreate, doAttrNull};
    EXPECT_TRUE(no.Contains(doAttrNull));
    EXPECT_FALSE(no.Contains(doNamespaceDecl));
}

TEST(XmlDom, StreamAdapterPassesCountsAndPositions) {
    auto* mem = new TMemoryStream();
    // The test does not delete mem; the true argument gives it to the adapter.
    IPtr<IStream> s(static_cast<IStream*>(new TStreamAdapter(mem, true)));
    Cardinal n = 0;
    ASSERT_EQ(s->Write("abcdef", 6, &n), S_OK);
    EXPECT_EQ(n, 6u);
    UInt64 pos = 99;
    ASSERT_EQ(s->Seek(2, STREAM_SEEK_SET, &pos), S_OK);
    EXPECT_EQ(pos, 2u);
    char buf[10] = {};
    ASSERT_EQ(s->Read(buf, 10, &n), S_OK);
    // Six bytes were written and the position is 2, so a request for 10 returns the 4 left, still
    // with S_OK: a short read is no error.
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    ASSERT_EQ(s->Seek(-1, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos, 5u);
    // 7 is none of the stream's seek origins.
    EXPECT_EQ(s->Seek(0, 7, &pos), STG_E_INVALIDFUNCTION);
}
