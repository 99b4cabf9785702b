// Where node objects live, and what a node keeps of its value.
#include "ZideTestSupport.h"

#include "platform/rtl/NodePool.h"
#include "xmlengine/uRtlZideOtherNodes.h"

TEST_F(ZideDomTest, NodesComeFromThePoolAndGoBackWithTheirDocument) {
    const NodePool::TStats before = NodePool::Stats();
    TDomElement* root = El(u"root");
    doc->AppendChild(root);
    const int rows = 20000;
    for (int i = 0; i < rows; ++i) {
        TDomElement* row = El(u"row");
        root->AppendChild(row);
        row->SetAttribute(u"n", u"1");
        row->AppendChild(Txt(u"x"));
    }
    const std::size_t made = NodePool::Stats().BlocksInUse - before.BlocksInUse;
#ifdef QX_NODE_POOL_PLAIN
    // the sanitizer build gives each node a heap block of its own
    EXPECT_EQ(made, 0u);
#else
    // the root, and per row the element, its attribute and the attribute's text, and the text
    EXPECT_GE(made, static_cast<std::size_t>(1 + 3 * rows));
#endif
    delete impl; // frees the documents and every node
    impl = nullptr;
    const NodePool::TStats after = NodePool::Stats();
    EXPECT_EQ(after.BlocksInUse, before.BlocksInUse);
    EXPECT_LE(after.Chunks, before.Chunks + NodePool::MaxReserveChunks);
}

// Only the kinds that have a value keep one; the rest ignore a value set, as before, and a plain node
// keeps what it is given.
TEST_F(ZideDomTest, EachNodeKindKeepsOrIgnoresItsValue) {
    struct TCase {
        const char* Kind;
        TDomNode* Node;
        bool HasValue;
    };
    TDomElement* owner = El(u"owner");
    TDomAttr* attr = owner->SetAttribute(u"a", u"old");
    const TCase cases[] = {
        {"text", Txt(u"old"), true},
        {"cdata", TDomCDATASection::Create(doc), true},
        {"comment", TDomComment::Create(doc), true},
        {"attribute", attr, true},
        {"processing instruction", TDomProcessingInstruction::Create(doc, u"pi"), true},
        {"plain node", TDomNode::Create(doc), true},
        {"element", El(u"e"), false},
        {"entity reference", TDomEntityReference::Create(doc, u"ent"), false},
        {"fragment", TDomDocumentFragment::Create(doc), false},
        {"doctype", TDomDocumentTypeDecl::Create(doc, u"d", u"", u"", u""), false},
        {"document", doc, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        c.Node->SetNodeValue(u"v1");
        EXPECT_EQ(c.Node->NodeValue(), c.HasValue ? u"v1" : u"");
        c.Node->AppendNodeValue(u"+a");
        c.Node->AppendNodeValue(u"+b");
        EXPECT_EQ(c.Node->NodeValue(), c.HasValue ? u"v1+a+b" : u"+a+b");
        EXPECT_EQ(c.Node->NodeValue(), c.HasValue ? u"v1+a+b" : u"+a+b"); // joined once, read again
        c.Node->SetNodeValue(u"v2");
        EXPECT_EQ(c.Node->NodeValue(), c.HasValue ? u"v2" : u"+a+b");
    }
    // a copy takes the value along
    TDomText* t = Txt(u"x");
    t->AppendData(u"y");
    auto* copy = static_cast<TDomText*>(t->CloneNode(false));
    EXPECT_EQ(copy->Data(), u"xy");
    EXPECT_EQ(static_cast<TDomAttr*>(attr->CloneNode(true))->NodeValue(), u"v2");
}
