#include <mutex>

#include "PersistTestSupport.h"
#include "PersistentNodes.h"
#include "persist/uHierarchicalPersistent.h"

using namespace persist_test;
using namespace persistent_nodes;

namespace {

constexpr Integer kNodeID = 990001, kOtherID = 990002, kPlainID = 990003, kPartID = 990004;

class PersistentTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::once_flag once;
        std::call_once(once, [] {
            RegisterPersistentClass(kNodeID, TTestNode::StaticPersistentClass());
            RegisterPersistentClass(kOtherID, TOtherNode::StaticPersistentClass());
            RegisterPersistentClass(kPlainID, TPlain::StaticPersistentClass());
            RegisterPersistentClass(kPartID, TPartNode::StaticPersistentClass());
        });
        gLoadedLog.clear();
        gLiveNodes = 0;
    }
    void TearDown() override { EXPECT_EQ(gLiveNodes, 0) << "nodes leaked or freed twice"; }

    // root(a(a1, a2), b)
    static std::unique_ptr<TTestNode> SampleTree() {
        auto root = std::make_unique<TTestNode>(u"root", 1);
        TTestNode* a = root->Add(new TTestNode(u"a", 2));
        a->Add(new TTestNode(u"a1", 3));
        a->Add(new TOtherNode());
        a->At(1)->Label = u"a2";
        root->Add(new TTestNode(u"b", 5000000000LL));
        return root;
    }
    static String Shape(const TTestNode* n) {
        String s = n->Label + u"[" + n->ClassName() + u"]";
        if (n->Count()) {
            s += u"(";
            for (Integer i = 0; i < n->Count(); ++i) s += (i ? u"," : u"") + Shape(n->At(i));
            s += u")";
        }
        return s;
    }
};

} // namespace

TEST_F(PersistentTest, TreeRoundTripsAndLoadedRunsParentsFirst) {
    const auto root = SampleTree();
    const TBytes bytes = root->SaveToBytes();
    // the class identifier, then the object's own data
    ASSERT_GE(bytes.size(), 11u);
    EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + 11),
              (TBytes{0x04, 0x31, 0x1B, 0x0F, 0x00, 0x06, 0x04, 'r', 'o', 'o', 't'}));

    TTestNode copy(u"old");
    copy.Add(new TTestNode(u"dropped"));
    TQRLMemoryStream s(bytes);
    copy.LoadFromStream(&s);
    EXPECT_EQ(s.Position(), static_cast<Int64>(bytes.size()));
    EXPECT_EQ(Shape(&copy), u"root[TTestNode](a[TTestNode](a1[TTestNode],a2[TOtherNode]),b[TTestNode])");
    EXPECT_EQ(copy.At(1)->Num, 5000000000LL);
    EXPECT_EQ(copy.At(0)->At(1)->Owner(), copy.At(0));
    EXPECT_EQ(gLoadedLog, (std::vector<String>{u"root", u"a", u"a1", u"a2", u"b"}));
    EXPECT_TRUE(copy.SawLoading && copy.At(0)->At(1)->SawLoading);
    EXPECT_FALSE(copy.IsLoading() || copy.At(0)->IsLoading() || copy.At(0)->At(1)->IsLoading());
    EXPECT_EQ(copy.SaveToBytes(), bytes);
}

TEST_F(PersistentTest, LoadReadsOnlyWithTwoBytesLeftAndStopsBehindTheObject) {
    TTestNode leaf(u"x", 7);
    TBytes bytes = leaf.SaveToBytes();
    const size_t objLen = bytes.size();
    bytes.push_back(0xEE); // something that follows the object
    for (const TBytes& tooShort : {TBytes{}, TBytes{0x02}}) {
        TTestNode n(u"keep", 1);
        TQRLMemoryStream s(tooShort);
        s.Seek(0, soEnd);
        const Int64 pos = s.Position();
        n.LoadFromStream(&s);
        EXPECT_EQ(n.Label, u"keep");
        EXPECT_EQ(s.Position(), pos);
    }
    // one byte left at the end of a longer stream
    TQRLMemoryStream s(bytes);
    s.SetPosition(static_cast<Int64>(objLen));
    TTestNode n(u"keep");
    n.LoadFromStream(&s);
    EXPECT_EQ(n.Label, u"keep");
    // from the start: read, and the position ends right behind the object
    s.SetPosition(0);
    n.LoadFromStream(&s);
    EXPECT_EQ(n.Label, u"x");
    EXPECT_EQ(n.Num, 7);
    EXPECT_EQ(s.Position(), static_cast<Int64>(objLen));
    // LoadFromBytes / SaveToBytes
    TTestNode m;
    m.LoadFromBytes(bytes);
    EXPECT_EQ(m.Label, u"x");
}

TEST_F(PersistentTest, ClassErrors) {
    // an object of another class than the one read
    TTestNode node(u"n");
    const TBytes nodeBytes = node.SaveToBytes();
    TOtherNode other;
    const auto wrong = QxErrorOf([&] { other.LoadFromBytes(nodeBytes); });
    EXPECT_EQ(wrong.first, 1751);
    EXPECT_EQ(wrong.second, u"Nesprávny dátový stream. Očakávaná trieda: TOtherNode, načítaná trieda: TTestNode");
    // a descendant is not the class either way
    TTestNode base;
    EXPECT_EQ(QxErrorOf([&] { base.LoadFromBytes(other.SaveToBytes()); }).first, 1751);

    // an identifier nobody registered
    const auto unknown = QxErrorOf([&] { node.LoadFromBytes({0x04, 0x39, 0x30, 0x00, 0x00, 0x00}); });
    EXPECT_EQ(unknown.first, 1750);
    EXPECT_EQ(unknown.second, u"Perzistentná trieda nie je registrovaná");
    EXPECT_EQ(QxErrorOf([] { FindPersistentClass(12345); }).first, 1750);
    EXPECT_EQ(QxErrorOf([] { PersistentClassID(TUnregisteredNode::StaticPersistentClass()); }).first, 1750);
    EXPECT_EQ(FindPersistentClass(kOtherID), TOtherNode::StaticPersistentClass());
    EXPECT_EQ(PersistentClassID(TOtherNode::StaticPersistentClass()), kOtherID);

    // Assign is not implemented in the base
    EXPECT_EQ(QxErrorOf([&] { node.Assign(&other); }).second, u"Priradenie perzistentného objektu nie je implementované");
}

TEST_F(PersistentTest, UnregisteredMemberFailsBeforeItsBytesButKeepsEarlierOnes) {
    TTestNode root(u"r");
    root.Add(new TTestNode(u"ok"));
    root.Add(new TUnregisteredNode());
    TQRLMemoryStream s;
    const auto err = QxErrorOf([&] { root.SaveToStream(&s); });
    EXPECT_EQ(err.first, 1750);
    // root id, "r", count 2, first member complete; nothing of the unregistered one
    TTestNode ok(u"ok");
    TBytes expected = {0x04, 0x31, 0x1B, 0x0F, 0x00, 0x06, 0x01, 'r', 0x02, 0x02};
    const TBytes okBytes = ok.SaveToBytes();
    expected.insert(expected.end(), okBytes.begin(), okBytes.end());
    EXPECT_EQ(s.ToBytes(), expected);
}

TEST_F(PersistentTest, MemberOfANonHierarchicalClassIsRefusedWithoutLeaking) {
    TTestNode root(u"r");
    root.Add(new TTestNode(u"m1"));
    root.Add(new TTestNode(u"m2"));
    TBytes bytes = root.SaveToBytes();
    // turn the second member's identifier into the plain class
    const TBytes m2 = {0x04, 0x31, 0x1B, 0x0F, 0x00, 0x06, 0x02, 'm', '2'};
    auto at = std::search(bytes.begin(), bytes.end(), m2.begin(), m2.end());
    ASSERT_NE(at, bytes.end());
    at[1] = 0x33; // 990003
    TTestNode target;
    EXPECT_THROW(target.LoadFromBytes(bytes), EInvalidCast);
    ASSERT_EQ(target.Count(), 1); // members read before the error stay
    EXPECT_EQ(target.At(0)->Label, u"m1");
    EXPECT_FALSE(target.IsLoading() || target.At(0)->IsLoading());
    EXPECT_TRUE(gLoadedLog.empty());
}

TEST_F(PersistentTest, DamagedStreamsRaiseAndNeverLeak) {
    const auto root = SampleTree();
    const TBytes bytes = root->SaveToBytes();
    // every truncation
    for (size_t len = 2; len < bytes.size(); ++len) {
        SCOPED_TRACE(len);
        TTestNode n;
        EXPECT_THROW(n.LoadFromBytes(TBytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(len))), EReadError);
    }
    // byte flips: every outcome is a clean result or one of the specified errors
    std::mt19937 rnd(1234);
    for (int round = 0; round < 2000; ++round) {
        TBytes damaged = bytes;
        for (int k = 0; k < 3; ++k) damaged[rnd() % damaged.size()] = static_cast<uint8_t>(rnd());
        TTestNode n;
        try {
            n.LoadFromBytes(damaged);
        } catch (const EReadError&) {
        } catch (const QxError& e) {
            EXPECT_TRUE(e.ErrorCode() == 1750 || e.ErrorCode() == 1751) << e.ErrorCode();
        } catch (const EInvalidCast&) {
        }
    }
}

// A refused read ends the root read for every object that outlives it: the target, the members read before
// the error and the parts they hold are no longer marked as loading, and none is told that it was loaded.
TEST_F(PersistentTest, ARefusedReadLeavesNoObjectLoading) {
    TTestNode root(u"root");
    root.Add(new TTestNode(u"m1", 1));
    TPartNode* part = new TPartNode();
    part->Label = u"p";
    root.Add(part);
    root.Add(new TTestNode(u"m2", 2))->Add(new TTestNode(u"g", 3));
    const TBytes bytes = root.SaveToBytes();
    std::function<void(const TTestNode*, String)> noneLoading = [&](const TTestNode* n, String path) {
        EXPECT_FALSE(n->IsLoading()) << ToUtf8(path);
        if (const auto* p = dynamic_cast<const TPartNode*>(n)) EXPECT_FALSE(p->Part.IsLoading()) << ToUtf8(path);
        for (Integer i = 0; i < n->Count(); ++i) noneLoading(n->At(i), path + u"/" + IntToStr(i));
    };
    for (size_t cut = 1; cut + 2 <= bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        TTestNode target(u"old");
        EXPECT_THROW(target.LoadFromBytes(TBytes(bytes.begin(), bytes.end() - static_cast<ptrdiff_t>(cut))), EReadError);
        noneLoading(&target, u"root");
        EXPECT_TRUE(gLoadedLog.empty());
    }
    // the case of the report: cut by three bytes, m1 and the part stay, m2 goes
    TTestNode target;
    EXPECT_THROW(target.LoadFromBytes(TBytes(bytes.begin(), bytes.end() - 3)), EReadError);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.At(0)->Label, u"m1");
    noneLoading(&target, u"root");
}

// No writer makes a negative member count; read as "no members" it let the next bytes pass for the rest of
// the object, and a damaged block loaded as an empty one.
TEST_F(PersistentTest, NegativeMemberCountIsRefused) {
    TTestNode root(u"r");
    root.Add(new TTestNode(u"m"));
    TBytes bytes = root.SaveToBytes();
    // identifier (5 bytes), the label "r" (3 bytes), then the member count 02 01
    ASSERT_EQ(bytes[8], 0x02);
    ASSERT_EQ(bytes[9], 0x01);
    for (const TBytes& count : {TBytes{0x02, 0xFF}, TBytes{0x03, 0x00, 0x80}}) {
        TBytes damaged(bytes.begin(), bytes.begin() + 8);
        damaged.insert(damaged.end(), count.begin(), count.end());
        damaged.insert(damaged.end(), bytes.begin() + 10, bytes.end());
        TTestNode n;
        EXPECT_THROW(n.LoadFromBytes(damaged), EReadError);
    }
}

TEST_F(PersistentTest, NestingBeyondTheLimitIsRefused) {
    // a chain of nodes, each holding the next: id, empty label, count 1 ... then count 0 and the numbers
    auto chain = [](Integer depth) {
        TBytes b;
        for (Integer i = 0; i < depth; ++i) b.insert(b.end(), {0x04, 0x31, 0x1B, 0x0F, 0x00, 0x06, 0x00, 0x02, 0x01});
        b.back() = 0x00; // the innermost has no members
        for (Integer i = 0; i < depth; ++i) b.insert(b.end(), {0x02, 0x00});
        return b;
    };
    TTestNode ok;
    ok.LoadFromBytes(chain(TQxReader::MaxObjectDepth));
    Integer depth = 0;
    for (const TTestNode* p = &ok; p->Count(); p = p->At(0)) ++depth;
    EXPECT_EQ(depth, TQxReader::MaxObjectDepth - 1);
    ok.ClearMembers();
    TTestNode deep;
    EXPECT_THROW(deep.LoadFromBytes(chain(100000)), EReadError);
}

TEST_F(PersistentTest, OwnershipFollowsEveryMove) {
    TTestNode a(u"A"), b(u"B");
    TTestNode* m = a.Add(new TTestNode(u"m"));
    a.Add(new TTestNode(u"n"));
    b.AddAny(m);
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(b.Count(), 1);
    EXPECT_EQ(m->Owner(), &b);
    EXPECT_EQ(a.At(0)->Label, u"n");

    // out-of-range deletes do nothing; also without members
    TTestNode empty;
    for (Integer i : {-1, 0, 1}) empty.Delete(i);
    a.Delete(-1);
    a.Delete(a.Count());
    EXPECT_EQ(a.Count(), 1);

    // freeing a member directly takes it out; the following ones move up
    TTestNode* x = b.Add(new TTestNode(u"x"));
    b.Add(new TTestNode(u"y"));
    delete x;
    ASSERT_EQ(b.Count(), 2);
    EXPECT_EQ(b.At(1)->Label, u"y");

    // Remove does not free
    TTestNode* y = b.At(1);
    b.Remove(y);
    EXPECT_EQ(b.Count(), 1);
    EXPECT_EQ(y->Owner(), nullptr);
    delete y;
    // removing an object of another owner leaves it alone
    b.Remove(a.At(0));
    EXPECT_EQ(a.At(0)->Owner(), &a);

    // an object cannot become its own member, nor its ancestor's
    EXPECT_THROW(b.AddAny(&b), EAssertionFailed);
    TTestNode* child = b.At(0);
    EXPECT_THROW(child->AddAny(&b), EAssertionFailed);
    EXPECT_EQ(b.Owner(), nullptr);
    EXPECT_THROW(child->AddAny(nullptr), EAssertionFailed);
}

TEST_F(PersistentTest, ClearMembersFreesTheWholeTreeOnce) {
    {
        auto root = SampleTree();
        EXPECT_EQ(gLiveNodes, 5);
        root->ClearMembers();
        EXPECT_EQ(gLiveNodes, 1);
        EXPECT_EQ(root->Count(), 0);
        root->ClearMembers();
        root->Add(new TTestNode(u"again"));
        root->Clear();
        EXPECT_EQ(root->Count(), 0);
        root->Add(SampleTree().release());
    }
    EXPECT_EQ(gLiveNodes, 0);
}

TEST_F(PersistentTest, MoveAndSortMembers) {
    TTestNode r;
    for (const char16_t* l : {u"c", u"a", u"b"}) r.Add(new TTestNode(l));
    r.MoveMember(0, 2);
    EXPECT_EQ(r.At(0)->Label + r.At(1)->Label + r.At(2)->Label, u"abc");
    EXPECT_THROW(r.MoveMember(0, 3), EAssertionFailed);
    EXPECT_THROW(r.MoveMember(-1, 0), EAssertionFailed);
    TTestNode none;
    EXPECT_THROW(none.MoveMember(0, 0), EAssertionFailed);
    auto byLabelDesc = TComparer<TQxHierarchicalPersistent*>::Construct(
        [](TQxHierarchicalPersistent* const& x, TQxHierarchicalPersistent* const& y) {
            const String& lx = static_cast<TTestNode*>(x)->Label;
            const String& ly = static_cast<TTestNode*>(y)->Label;
            return lx == ly ? 0 : (lx < ly ? 1 : -1);
        });
    r.SortMembers(byLabelDesc);
    EXPECT_EQ(r.At(0)->Label + r.At(1)->Label + r.At(2)->Label, u"cba");
    none.SortMembers(byLabelDesc);
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(PersistentTest, EmptyMemberListIsTwoBytes) {
    TTestNode n;
    const TBytes b = n.SaveToBytes();
    // id, empty label, 0x02 0x00 for no members, number 0
    EXPECT_EQ(b, (TBytes{0x04, 0x31, 0x1B, 0x0F, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00}));
}

TEST_F(PersistentTest, VariantStreamFilesAndCopies) {
    TempDir dir;
    const auto root = SampleTree();
    TQxVariantStream vs;
    vs.WriteObject(root.get());
    const String file = dir.File("tree.bin");
    vs.SaveToFile(file);

    TQxVariantStream in;
    in.LoadFromFile(file);
    in.SetPosition(0);
    std::unique_ptr<TQxPersistent> read(in.ReadObject(nullptr));
    ASSERT_TRUE(read->Is<TTestNode>());
    EXPECT_EQ(Shape(static_cast<TTestNode*>(read.get())), Shape(root.get()));

    // loading appends at the current position; SaveToStream copies everything from 0
    TQxVariantStream twice;
    twice.LoadFromStream(&in);
    twice.LoadFromStream(&in);
    EXPECT_EQ(twice.Size(), 2 * in.Size());
    TQRLMemoryStream out;
    out.WriteBuffer("X", 1);
    twice.SaveToStream(&out);
    EXPECT_EQ(out.Size(), 1 + twice.Size());
    twice.Clear();
    EXPECT_EQ(twice.Size(), 0);
    EXPECT_THROW(in.LoadFromFile(dir.File("missing.bin")), EFOpenError);
}

TEST_F(PersistentTest, VariantByteArrays) {
    TQxVariantStream empty;
    Variant v = 5;
    empty.WriteToVariant(v);
    EXPECT_TRUE(VarIsEmpty(v));

    const auto root = SampleTree();
    const Variant saved = root->SaveToVariant();
    ASSERT_EQ(VarType(saved), varArray | varByte);
    EXPECT_EQ(VarArrayLowBound(saved, 1), 0);
    EXPECT_EQ(VarArrayHighBound(saved, 1) + 1, static_cast<Integer>(root->SaveToBytes().size()));
    TTestNode back;
    back.LoadFromVariant(saved);
    EXPECT_EQ(Shape(&back), Shape(root.get()));

    // unassigned, scalar and empty values read nothing
    TTestNode keep(u"keep");
    keep.LoadFromVariant(Variant());
    keep.LoadFromVariant(Variant(u"text"));
    TQxVariantStream s;
    EXPECT_EQ(s.ReadFromVariant(Variant(42)), 0);
    EXPECT_EQ(keep.Label, u"keep");
    // an array of other elements is not taken as bytes
    EXPECT_THROW(keep.LoadFromVariant(VarArrayOf({1, 2, 3})), EVariantTypeCastError);

    // an existing byte array is resized; another array is replaced
    Variant big = VarArrayCreate({0, 999}, varByte);
    TQxVariantStream three;
    three.WriteBuffer("abc", 3);
    three.WriteToVariant(big);
    EXPECT_EQ(VarArrayHighBound(big, 1), 2);
    Variant other = VarArrayOf({1});
    three.WriteToVariant(other);
    EXPECT_EQ(VarType(other), varArray | varByte);
    EXPECT_EQ(VarArrayGet(other, {1}).AsInteger(), 'b');
    // a byte array that does not start at 0 gives all its bytes and no more
    Variant shifted = VarArrayCreate({5, 7}, varByte);
    for (Integer i = 5; i <= 7; ++i) VarArrayPut(shifted, Variant(static_cast<Byte>('x' + i - 5)), {i});
    EXPECT_EQ(s.ReadFromVariant(shifted), 3);
    EXPECT_EQ(s.ToBytes(), (TBytes{'x', 'y', 'z'}));
    EXPECT_EQ(s.Position(), 0);
}
