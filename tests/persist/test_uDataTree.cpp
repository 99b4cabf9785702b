/*
 * Checks a tree of named, typed values: its stored bytes, the conversions between value kinds,
 * access by name, and the life of node handles. The format tests build a tree, turn it into bytes
 * with SaveTree, compare these with hand-written ones, and pass them through Load to see the same
 * values and bytes come back. The later tests work on trees in memory. Each test builds its own
 * trees, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PersistTestSupport.h"
#include "persist/uDataTree.h"
#include "runtime/iQRLGuids.h"

using persist_test::TempDir;

namespace {

// The bytes all differ, so a swapped order shows up: the group 0A1B2C3D is stored low byte first,
// hence the 0x3D expected in ConversionsFollowTheTable.
const TGUID kGuid = QxGuid("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");

TBytes SaveTree(const IPtr<IQxDataTreeNode>& node) {
    TBytesStream s;
    node->SaveToStream(&s);
    return s.Bytes();
}

// Each call fills a fresh tree, because LoadFromStream appends; errors raised while reading pass
// to the caller.
IPtr<IQxBinaryDataTreeNode> Load(const TBytes& bytes) {
    auto tree = NewBinaryDataTreeNode();
    TBytesStream s(bytes);
    tree->LoadFromStream(&s);
    return tree;
}

void Append(TBytes& b, std::initializer_list<int> bytes) {
    for (int x : bytes) b.push_back(static_cast<uint8_t>(x));
}
void AppendText(TBytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

class IQxTestExtension : public IInterface {
public:
    QX_INTERFACE_ID("{5B2F0E51-0C1D-4F7A-9E55-3C4D2A1B0F99}")
    virtual Integer Answer() = 0;
};
class TTestExtension : public TInterfacedObject, public IQxTestExtension {
    QX_CLASS(TTestExtension, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxTestExtension)
public:
    Integer Answer() override { return 42; }
};

} // namespace

// The thirteen bytes are the empty name (0x12 and a four-byte length of 0), the value marker 2
// with type 0, the integer 0 as 0x02 0, then an empty attribute list and an empty child list, each
// a 1 followed by a 0.
TEST(DataTreeFormat, ANewTreeIsThirteenBytes) {
    EXPECT_EQ(SaveTree(NewBinaryDataTreeNode()), (TBytes{0x12, 0, 0, 0, 0, 2, 0, 2, 0, 1, 0, 1, 0}));
}

TEST(DataTreeFormat, EveryValueKindAttributesNamedValuesByteForByte) {
    auto root = NewBinaryDataTreeNode();
    root->SetName(u"Doc");
    root->SetAsInt64(Int64(1) << 32);
    root->AddAttribute(u"ID")->SetAsString(u"Nákup");
    root->WriteGUIDAttribute(u"G", kGuid);
    root->AddChild(u"n")->SetAsInteger(300);
    root->AddChild(u"f")->SetAsFloat(1.5);
    root->AddChild(u"b")->SetAsBoolean(true);
    root->WriteData(u"d", TBytes{1, 2, 3});
    root->AddChild(u"e")->SetAsData(TBytes());
    auto cs = root->AddChild(u"čš");
    cs->SetAsString(String(u"a\0b", 3)); // text after U+0000 is kept
    cs->WriteInteger(u"x", 5, 0);
    cs->WriteInteger(u"zero", 0, 0); // equal to the default: not stored

    // Expected node layout: tagged name, 0x02, a type number, the tagged value, then 0x01
    // attributes 0x00 and 0x01 children 0x00. Types here are 0 integer, 1 64-bit, 2 float, 3
    // Boolean, 4 string, 5 GUID and 6 bytes. Attribute records stop after the value, since they
    // have no lists of their own.
    TBytes e;
    Append(e, {0x06, 3}), AppendText(e, "Doc");
    Append(e, {0x02, 1, 0x13, 0, 0, 0, 0, 1, 0, 0, 0});
    Append(e, {0x01});
    // The length counts UTF-8 bytes, not characters: á takes two, so five letters give 6.
    Append(e, {0x06, 2}), AppendText(e, "ID"), Append(e, {0x02, 4, 0x14, 6, 0, 0, 0});
    AppendText(e, "N\xC3\xA1kup");
    Append(e, {0x06, 1}), AppendText(e, "G"), Append(e, {0x02, 5, 0x06, 26});
    AppendText(e, ToUtf8(QRLGuid::Pack(kGuid)));
    Append(e, {0x00});
    Append(e, {0x01});
    // 300 does not fit in one signed byte, so it takes tag 0x03 and two bytes, low byte first:
    // 0x2C 0x01.
    Append(e, {0x06, 1, 'n', 0x02, 0, 0x03, 0x2C, 0x01, 1, 0, 1, 0});
    // The float is stored in the ten-byte extended format: 1.5 has mantissa 0xC000000000000000 and
    // exponent word 0x3FFF, both low byte first.
    Append(e, {0x06, 1, 'f', 0x02, 2, 0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F, 1, 0, 1, 0});
    Append(e, {0x06, 1, 'b', 0x02, 3, 0x09, 1, 0, 1, 0});
    Append(e, {0x06, 1, 'd', 0x02, 6, 0x02, 3, 1, 2, 3, 1, 0, 1, 0});
    Append(e, {0x06, 1, 'e', 0x02, 6, 0x02, 0, 1, 0, 1, 0});
    // The name's length counts UTF-16 units, here 2. The value keeps its inner zero because its
    // length is stored too.
    Append(e, {0x12, 2, 0, 0, 0, 0x0D, 0x01, 0x61, 0x01, 0x02, 4, 0x06, 3, 'a', 0, 'b', 1, 0});
    Append(e, {0x01, 0x06, 1, 'x', 0x02, 0, 0x02, 5, 1, 0, 1, 0, 0});
    Append(e, {0x00});
    const TBytes bytes = SaveTree(root);
    EXPECT_EQ(bytes, e);

    // and back: the same values, then the same bytes
    auto copy = Load(bytes);
    EXPECT_EQ(copy->GetName(), u"Doc");
    EXPECT_EQ(copy->GetAsInt64(), Int64(1) << 32);
    EXPECT_EQ(copy->ReadStringAttribute(u"id", u""), u"Nákup");
    EXPECT_EQ(copy->ReadGUIDAttribute(u"G"), kGuid);
    EXPECT_EQ(copy->ReadInteger(u"N", 0), 300);
    EXPECT_EQ(copy->ReadFloat(u"f", 0), 1.5);
    EXPECT_TRUE(copy->ReadBoolean(u"b", false));
    EXPECT_EQ(copy->ReadData(u"d"), (TBytes{1, 2, 3}));
    EXPECT_EQ(copy->GetChildren(u"e")->GetAsData(), TBytes());
    EXPECT_EQ(copy->GetChildren(u"čš")->GetAsString(), String(u"a\0b", 3));
    EXPECT_EQ(copy->GetChildren(u"čš")->ReadInteger(u"x", 0), 5);
    EXPECT_EQ(SaveTree(copy), bytes);
}

// Text is stored by content: ASCII gets a short form with a one-byte length (0x06) or, at 300
// characters, a long form (0x0C). Other text takes UTF-8 or UTF-16, whichever is shorter in these
// cases: Nákup is 6 bytes against 10, so 0x14; €€ is 6 against 4, so 0x12. A tie goes to UTF-16,
// as čš with 4 against 4 shows, and so does the empty text.
TEST(DataTreeFormat, TextsChooseTheirEncodingAndLoadingAppends) {
    struct Case {
        String Text;
        uint8_t Tag;
    } cases[] = {
        {u"Abc", 0x06}, {u"Nákup", 0x14}, {u"čš", 0x12}, {u"€€", 0x12}, {String(300, u'a'), 0x0C}, {u"", 0x12},
    };
    for (const Case& c : cases) {
        auto t = NewBinaryDataTreeNode();
        t->SetName(c.Text);
        const TBytes b = SaveTree(t);
        EXPECT_EQ(b[0], c.Tag);
        EXPECT_EQ(Load(b)->GetName(), c.Text);
    }
    auto src = NewBinaryDataTreeNode();
    src->AddChild(u"new");
    auto dst = NewBinaryDataTreeNode();
    dst->AddChild(u"old");
    TBytesStream s(SaveTree(src));
    dst->LoadFromStream(&s);
    EXPECT_EQ(dst->GetFirstChild()->GetName(), u"old");
    EXPECT_EQ(dst->GetLastChild()->GetName(), u"new");
}

TEST(DataTreeFormat, FilesAndMalformedStreams) {
    TempDir dir;
    auto t = NewBinaryDataTreeNode();
    t->WriteString(u"a", u"text", u"");
    t->AddChild(u"c")->AddAttribute(u"k")->SetAsFloat(-0.25);
    t->WriteData(u"d", TBytes{9, 8, 7});
    t->SaveToFile(dir.File("tree.bin"));
    auto back = NewBinaryDataTreeNode();
    back->LoadFromFile(dir.File("tree.bin"));
    const TBytes good = SaveTree(t);
    EXPECT_EQ(SaveTree(back), good);
    EXPECT_THROW(back->LoadFromFile(dir.File("missing.bin")), EFOpenError);

    // every truncation and many changed bytes end in an error or a tree, never a crash
    for (size_t n = 0; n < good.size(); ++n) EXPECT_THROW(Load(TBytes(good.begin(), good.begin() + n)), Exception);
    for (size_t i = 0; i < good.size(); ++i)
        for (uint8_t v : {0x00, 0x01, 0x07, 0x0C, 0x12, 0x13, 0x7F, 0x80, 0xFF}) {
            TBytes b = good;
            b[i] = v;
            // Both outcomes pass, but the error has to derive from Exception; another type would
            // escape the handler and fail the test.
            try {
                Load(b);
            } catch (const Exception&) {
            }
        }
    // a type outside 0-6, and a byte count far beyond the stream
    EXPECT_THROW(Load(TBytes{0x06, 0, 0x02, 7, 0x02, 0, 1, 0, 1, 0}), EReadError);
    EXPECT_THROW(Load(TBytes{0x06, 0, 0x02, 6, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}), EReadError);
    // deep nesting loads and saves without recursion
    TBytes deep;
    const int depth = 100000;
    // One level is nine bytes: empty name, integer 0, an empty attribute list and an opened child
    // list. The 100000 zeros added afterwards close these lists, so the stream has 1000000 bytes.
    for (int i = 0; i < depth; ++i) Append(deep, {0x06, 0, 0x02, 0, 0x02, 0, 0x01, 0x00, 0x01});
    deep.insert(deep.end(), depth, 0x00);
    const TBytes saved = SaveTree(Load(deep));
    // An empty name was 2 bytes in the input and is saved as 5, so the output grows by 3 per node,
    // to 1300000.
    EXPECT_EQ(saved.size(), deep.size() + depth * 3); // the empty names come back as vaWString
    EXPECT_EQ(SaveTree(Load(saved)), saved);
}

TEST(DataTree, ConversionsFollowTheTable) {
    auto t = NewBinaryDataTreeNode();
    auto v = t->AddChild(u"v");
    // integer
    v->SetAsInteger(-7);
    EXPECT_EQ(v->GetAsInt64(), -7);
    EXPECT_EQ(v->GetAsFloat(), -7);
    EXPECT_TRUE(v->GetAsBoolean());
    EXPECT_EQ(v->GetAsString(), u"-7");
    EXPECT_EQ(v->GetAsGUID(), TGUID());
    EXPECT_EQ(v->GetAsData(), (TBytes{0xF9, 0xFF, 0xFF, 0xFF}));
    // 64-bit
    v->SetAsInt64((Int64(1) << 32) + 5);
    EXPECT_EQ(v->GetAsInteger(), 5);
    EXPECT_EQ(v->GetAsData().size(), 8u);
    // float
    v->SetAsFloat(-2.75);
    // Conversion drops the fraction toward zero; rounding or flooring would give -3.
    EXPECT_EQ(v->GetAsInteger(), -2);
    EXPECT_EQ(v->GetAsString(), u"-2.75");
    EXPECT_EQ(v->GetAsData().size(), 8u);
    v->SetAsFloat(std::nan(""));
    // NaN has no integer value and raises, yet it counts as true because it is not zero.
    EXPECT_THROW(v->GetAsInteger(), EInvalidOp);
    EXPECT_TRUE(v->GetAsBoolean());
    // Boolean
    v->SetAsBoolean(true);
    EXPECT_EQ(v->GetAsString(), u"A");
    EXPECT_EQ(v->GetAsInteger(), 1);
    EXPECT_EQ(v->GetAsFloat(), 1);
    EXPECT_EQ(v->GetAsData(), TBytes{1});
    // string
    v->SetAsString(u"12");
    EXPECT_EQ(v->GetAsInteger(), 12);
    v->SetAsString(u"1.5");
    EXPECT_EQ(v->GetAsFloat(), 1.5);
    EXPECT_EQ(v->GetAsInteger(), 0); // not an integer
    v->SetAsString(u"a");
    EXPECT_TRUE(v->GetAsBoolean());
    EXPECT_EQ(v->GetAsData(), (TBytes{'a', 0}));
    v->SetAsString(QRLGuid::Pack(kGuid));
    EXPECT_EQ(v->GetAsGUID(), kGuid);
    // GUID
    v->SetAsGUID(kGuid);
    EXPECT_EQ(v->GetAsString(), QRLGuid::Pack(kGuid));
    EXPECT_EQ(v->GetAsString().size(), 26u);
    EXPECT_EQ(v->GetAsInteger(), 0);
    EXPECT_TRUE(v->GetAsBoolean());
    EXPECT_EQ(v->GetAsData().size(), 16u);
    EXPECT_EQ(v->GetAsData()[0], 0x3D);
    v->SetAsGUID(TGUID());
    EXPECT_FALSE(v->GetAsBoolean());
    // bytes read as UTF-16 text
    v->SetAsData(TBytes{'4', 0, '2', 0});
    EXPECT_EQ(v->GetAsString(), u"42");
    EXPECT_EQ(v->GetAsInteger(), 42);
    v->SetAsEnum(200);
    EXPECT_EQ(v->GetAsEnum(), 200);
}

TEST(DataTree, NamedValuesKeepDefaultsOut) {
    auto t = NewBinaryDataTreeNode();
    t->WriteInteger(u"Count", 0, 0);
    EXPECT_FALSE(t->GetChildren(u"Count"));
    t->WriteInteger(u"Count", 3, 0);
    EXPECT_EQ(t->ReadInteger(u"count", 7), 3);
    // Writing the default removes the stored 3, so the next read falls back to the default it is
    // given, 7.
    t->WriteInteger(u"Count", 0, 0);
    EXPECT_EQ(t->ReadInteger(u"Count", 7), 7);
    t->WriteString(u"Text", u"abc", u"");
    t->WriteString(u"text", u"", u"");
    EXPECT_FALSE(t->GetFirstChild());
    // NaN is not equal even to itself, so it does not count as the default and is stored; the read
    // returns NaN instead of 0.
    t->WriteFloat(u"F", std::nan(""), std::nan(""));
    EXPECT_TRUE(std::isnan(t->ReadFloat(u"F", 0)));
    t->WriteGUID(u"G", kGuid);
    EXPECT_EQ(t->ReadString(u"G", u""), QRLGuid::Pack(kGuid));
    t->WriteGUID(u"G", TGUID());
    EXPECT_EQ(t->ReadGUID(u"G"), TGUID());
    t->WriteBoolean(u"B", true, false);
    EXPECT_EQ(t->ReadString(u"B", u""), u"A");
    EXPECT_EQ(t->ReadInt64(u"B", 0), 1);
    t->WriteEnum(u"E", 4, u"");
    t->WriteSet(u"S", 6);
    EXPECT_EQ(t->ReadEnum(u"E", u""), 4);
    EXPECT_EQ(t->ReadSet(u"S"), 6);
    EXPECT_EQ(t->ReadData(u"none"), TBytes());
    t->WriteIntegerAttribute(u"a", 5, 0);
    t->WriteBooleanAttribute(u"b", true, false);
    t->WriteStringAttribute(u"c", u"x", u"");
    t->WriteInt64Attribute(u"d", Int64(1) << 40, 0);
    t->WriteFloatAttribute(u"e", 0.5, 0);
    t->WriteEnumAttribute(u"f", 3, u"");
    EXPECT_EQ(t->ReadIntegerAttribute(u"A", 0), 5);
    EXPECT_TRUE(t->ReadBooleanAttribute(u"b", false));
    EXPECT_EQ(t->ReadStringAttribute(u"c", u""), u"x");
    EXPECT_EQ(t->ReadInt64Attribute(u"d", 0), Int64(1) << 40);
    EXPECT_EQ(t->ReadFloatAttribute(u"e", 0), 0.5);
    EXPECT_EQ(t->ReadEnumAttribute(u"f", u""), 3);
    t->WriteIntegerAttribute(u"a", 0, 0);
    EXPECT_FALSE(t->GetAttributes(u"a"));
    // equal names: always appended, the first is found
    t->AddChild(u"dup")->SetAsInteger(1);
    t->AddChild(u"DUP")->SetAsInteger(2);
    EXPECT_EQ(t->ReadInteger(u"dup", 0), 1);
}

TEST(DataTree, NavigationLifetimeAndDeletedHandles) {
    auto root = NewBinaryDataTreeNode();
    auto a = root->AddChild(u"a");
    auto b = a->AddNode(u"b"); // a new last sibling
    auto c = root->AddChild(u"c");
    EXPECT_EQ(b->GetPrev()->GetName(), u"a");
    EXPECT_EQ(b->GetFirst()->GetName(), u"a");
    EXPECT_EQ(a->GetLast()->GetName(), u"c");
    EXPECT_FALSE(c->GetNext());
    EXPECT_FALSE(root->GetParent());
    EXPECT_EQ(c->GetParent()->GetName(), u"");
    EXPECT_EQ(root->GetFirst()->GetName(), u"");
    // The root has no parent to hold a sibling and cannot be removed from its own tree, so both
    // calls raise.
    EXPECT_THROW(root->AddNode(u"x"), EQxDataTree);
    EXPECT_THROW(root->Delete(), EQxDataTree);
    root->SetTreeID(u"T1");
    EXPECT_EQ(c->GetTreeID(), u"T1");
    auto attr = a->AddAttribute(u"k");
    attr->Add(u"l")->SetAsInteger(2);
    EXPECT_EQ(attr->GetNext()->GetAsInteger(), 2);
    EXPECT_EQ(attr->GetLast()->GetName(), u"l");
    EXPECT_EQ(attr->GetNext()->GetFirst()->GetName(), u"k");
    // deleting: handles onto the deleted records raise, the others carry on
    auto grand = b->AddChild(u"g");
    auto gattr = grand->AddAttribute(u"ga");
    // A second handle onto the same record as b. Deleting through it must also invalidate b, the
    // child g and that child's attribute, while a is relinked straight to c.
    auto bAgain = root->GetChildren(u"b");
    bAgain->Delete();
    EXPECT_THROW(bAgain->GetName(), EQxDataTree);
    EXPECT_THROW(b->GetName(), EQxDataTree);
    EXPECT_THROW(grand->SetAsInteger(1), EQxDataTree);
    EXPECT_THROW(gattr->GetAsString(), EQxDataTree);
    EXPECT_EQ(a->GetNext()->GetName(), u"c");
    root->DeleteAttributes();
    a->DeleteAttribute(u"k");
    EXPECT_THROW(attr->GetName(), EQxDataTree);
    EXPECT_EQ(a->GetFirstAttribute()->GetName(), u"l");
    a->GetFirstAttribute()->Delete();
    EXPECT_FALSE(a->GetFirstAttribute());
    root->DeleteChildren();
    EXPECT_THROW(c->GetName(), EQxDataTree);
    EXPECT_FALSE(root->GetFirstChild());
    // the tree lives while any handle does
    IPtr<IQxDataTreeNode> child = root->AddChild(u"kept");
    IPtr<IQxDataTreeAttribute> at = child->AddAttribute(u"at");
    // Both node handles are released before the attribute is used, so its handle has to work
    // without them, even for writing.
    root = nullptr;
    child = nullptr;
    EXPECT_EQ(at->GetName(), u"at");
    at->SetAsString(u"still here");
    EXPECT_EQ(at->GetAsString(), u"still here");
}

TEST(DataTree, ExtensionsAnswerWhatTheNodeDoesNot) {
    auto root = NewBinaryDataTreeNode();
    auto child = root->AddChild(u"c");
    EXPECT_FALSE(Supports<IQxTestExtension>(child));
    // The cast picks the IInterface base that belongs to IQxTestExtension; RemoveExtension later
    // gets the same pointer.
    IPtr<IInterface> ext(static_cast<IQxTestExtension*>(new TTestExtension));
    root->AddExtension(ext);
    // The extension was added to the root, but a query on a child finds it too.
    auto found = Supports<IQxTestExtension>(child);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Answer(), 42);
    EXPECT_TRUE(Supports<IQxDataTreeNode>(child));
    root->RemoveExtension(ext);
    EXPECT_FALSE(Supports<IQxTestExtension>(child));
    EXPECT_THROW(root->GetPreviewString(), Exception);
    EXPECT_THROW(root->Assign(child), EAssertionFailed);
}
