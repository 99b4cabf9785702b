/*
 * Checks the serialisable lists, maps and value wrappers together with GlobalMarshal, which
 * creates them by class identifier and saves them to and loads them from data tree nodes. The
 * Containers fixture sets up the marshaller and the container classes for each test. An object
 * saved under a name becomes a child node with a ClassID attribute, which loading reads to pick
 * the class; RoundTrip adds a byte stream between the two. Containers of interfaces are judged by
 * reference counts, as their entries cannot be saved. The last tests use malformed, too deep and
 * self-containing structures, and an interface that changes its map while being released.
 */
#include <gtest/gtest.h>

#include "persist/uContainers.h"
#include "runtime/iQRLGuids.h"

namespace {

class Containers : public ::testing::Test {
protected:
    // The marshaller comes first, since the containers register their factory with it; TearDown
    // runs the other way round, so that they can unregister while it still exists.
    void SetUp() override {
        InitializeMarshal();
        InitializeContainers();
    }
    void TearDown() override {
        FinalizeContainers();
        FinalizeMarshal();
    }
};

IPtr<IQxDataTreeNode> NewTree() { return IPtr<IQxDataTreeNode>(NewBinaryDataTreeNode()); }

// Through the stream too, so that what is saved is what a file would hold.
IPtr<IQxSerializable> RoundTrip(const IPtr<IQxSerializable>& obj) {
    auto root = NewBinaryDataTreeNode();
    GlobalMarshal->Save(IPtr<IQxDataTreeNode>(root), u"Obj", obj);
    TBytesStream s;
    root->SaveToStream(&s);
    auto back = NewBinaryDataTreeNode();
    // Writing has left the position at the end; without going back to the start there would be
    // nothing to read.
    s.SetPosition(0);
    back->LoadFromStream(&s);
    return GlobalMarshal->Load(IPtr<IQxDataTreeNode>(back), u"Obj");
}

// Asks an object for one of its other interfaces. When it has none of that kind the failure is
// recorded here and the empty pointer is returned.
template <class I> IPtr<I> As(const IPtr<IQxSerializable>& p) {
    IPtr<I> r = Supports<I>(p);
    EXPECT_TRUE(r);
    return r;
}

// Copies the list out by index, so that one comparison checks count, order and values.
std::vector<String> Items(const IPtr<IQxStringList>& l) {
    std::vector<String> out;
    for (Integer i = 0; i < l->GetCount(); ++i) out.push_back(l->GetItem(i));
    return out;
}

std::vector<Integer> Items(const IPtr<IQxIntegerList>& l) {
    std::vector<Integer> out;
    for (Integer i = 0; i < l->GetCount(); ++i) out.push_back(l->GetItem(i));
    return out;
}

class TContainersCounted : public TInterfacedObject {
    QX_CLASS(TContainersCounted, TInterfacedObject)
};

// The returned pointer is the only reference, so a count starts at 1 and each container entry adds
// one.
IPtr<IInterface> NewCounted() { return IPtr<IInterface>(static_cast<IInterface*>(new TContainersCounted)); }
// Works only for objects from NewCounted, as the cast is not checked. The pointer comes by
// reference, so that reading the count does not raise it.
Integer Refs(const IPtr<IInterface>& p) { return static_cast<TContainersCounted*>(p.get())->RefCount(); }

// A second factory that knows "Integer" too, making a string wrapper for it.
class TOtherFactory : public TInterfacedObject, public IQxSerializableFactory {
    QX_CLASS(TOtherFactory, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxSerializableFactory)
public:
    IPtr<IQxSerializable> CreateObject(const String& AClassID) override {
        // An empty answer means this factory does not know the class; the marshaller raises only
        // when no factory gives an object.
        if (AClassID != u"Integer") return {};
        return IPtr<IQxSerializable>(TQxString::New(u"other"));
    }
    String GetClassDisplayName(const String& AClassID) override { return AClassID == u"Integer" ? u"Other" : u""; }
};

// A class whose identifier is empty.
class TNoId : public TQxSerializableObject {
    QX_CLASS(TNoId, TQxSerializableObject)
    QX_SERIALIZABLE(TNoId)
public:
    // With no identifier there is nothing to write as ClassID, and nothing to find the class by
    // when loading.
    static String DoGetClassID(TClass) { return String(); }
    static String DoGetClassDisplayName(TClass) { return String(); }

protected:
    void DoLoad(const IPtr<IQxDataTreeNode>&) override {}
    void DoSave(const IPtr<IQxDataTreeNode>&) override {}
    void DoClear() override {}
};

} // namespace

TEST_F(Containers, TheMarshallerCreatesByIdentifierInRegistrationOrder) {
    const char16_t* ids[] = {u"StringList", u"GUIDList", u"PointerList", u"IntegerList", u"InterfaceList",
                             u"PointerMap", u"ClassMap", u"InterfaceMap", u"SerializableMap", u"Integer",
                             u"Int64", u"Boolean", u"String"};
    for (const char16_t* id : ids) {
        IPtr<IQxSerializable> obj = GlobalMarshal->CreateObject(id);
        ASSERT_TRUE(obj) << ToUtf8(id);
        EXPECT_EQ(obj->GetClassID(), id);
        EXPECT_EQ(GlobalMarshal->GetClassDisplayName(id), id);
    }
    EXPECT_TRUE(GlobalMarshal->CreateObject(u"stringlist")); // identifiers ignore case
    try {
        GlobalMarshal->CreateObject(u"Int32");
        FAIL();
    } catch (const EQxMarshal& e) {
        EXPECT_EQ(e.Message(), u"Nepodarilo sa vytvoriť objekt triedy \"Int32\".");
    }
    // the first registered factory wins; after it goes, the next one answers
    IPtr<IQxSerializableFactory> other(static_cast<IQxSerializableFactory*>(new TOtherFactory));
    GlobalMarshal->RegisterFactory(other);
    EXPECT_EQ(GlobalMarshal->CreateObject(u"Integer")->GetClassID(), u"Integer");
    // Takes the containers' own factory out, leaving only the other one, whose Integer is a string
    // wrapper.
    FinalizeContainers();
    EXPECT_EQ(GlobalMarshal->CreateObject(u"Integer")->GetClassID(), u"String");
    EXPECT_EQ(GlobalMarshal->GetClassDisplayName(u"Integer"), u"Other");
    GlobalMarshal->UnregisterFactory(other);
    EXPECT_THROW(GlobalMarshal->CreateObject(u"Integer"), EQxMarshal);
    // Registers the factory again, so that the containers are set up when TearDown finalizes them.
    InitializeContainers();
    // registering a class twice in one factory is a programming error
    TQxSerializableObjectFactory f;
    // The factory is a local variable; this extra reference keeps its count from falling to zero,
    // at which a TInterfacedObject would delete itself.
    f._AddRef();
    f.RegisterClass(QxSerializableClass<TQxInteger>());
    EXPECT_THROW(f.RegisterClass(QxSerializableClass<TQxInteger>()), EAssertionFailed);
    EXPECT_THROW(f.RegisterClass(nullptr), EAssertionFailed);
    f.UnregisterClass(QxSerializableClass<TQxInteger>());
    // Asked directly, a factory answers an unknown class with an empty pointer; it is the
    // marshaller that raises.
    EXPECT_FALSE(f.CreateObject(u"Integer"));
}

TEST_F(Containers, SaveLoadCloneAndSameAs) {
    auto tree = NewTree();
    // Saving none under a name writes no node, and loading a missing node gives none back, so the
    // two agree.
    GlobalMarshal->Save(tree, u"none", IPtr<IQxSerializable>());
    EXPECT_FALSE(tree->GetFirstChild());
    EXPECT_FALSE(GlobalMarshal->Load(tree, u"none"));
    EXPECT_FALSE(GlobalMarshal->Load(IPtr<IQxDataTreeNode>()));
    EXPECT_THROW(GlobalMarshal->Save(IPtr<IQxDataTreeNode>(), u"x", TQxInteger::New(1)), EAssertionFailed);
    // Without a name there is no child node to leave out, and none is refused.
    EXPECT_THROW(GlobalMarshal->Save(tree, IPtr<IQxSerializable>()), EAssertionFailed);
    // a string wrapper: one node with its class and its value
    GlobalMarshal->Save(tree, u"S", TQxString::New(u"Účet"));
    auto node = tree->GetChildren(u"S");
    EXPECT_EQ(node->ReadStringAttribute(u"ClassID", u""), u"String");
    EXPECT_EQ(node->GetAsString(), u"Účet");
    EXPECT_FALSE(node->GetFirstChild());
    EXPECT_EQ(As<IQxString>(GlobalMarshal->Load(tree, u"S"))->GetValue(), u"Účet");
    // an empty identifier is not written, and loading it fails by name
    IPtr<IQxSerializable> noId = QxSerializableClass<TNoId>()->Create();
    GlobalMarshal->Save(tree, u"N", noId);
    EXPECT_FALSE(tree->GetChildren(u"N")->GetAttributes(u"ClassID"));
    try {
        GlobalMarshal->Load(tree, u"N");
        FAIL();
    } catch (const EQxMarshal& e) {
        EXPECT_EQ(e.Message(), u"Nepodarilo sa vytvoriť objekt triedy \"\".");
    }
    // cloning
    IPtr<IQxIntegerList> list = TQxIntegerList::New({3, 1, 2});
    IPtr<IQxSerializable> clone = GlobalMarshal->CloneObject(IPtr<IQxSerializable>(list));
    // Both sides are IQxSerializable pointers, so this compares object identity: the clone must be
    // another object.
    EXPECT_NE(static_cast<IQxSerializable*>(list.get()), clone.get());
    EXPECT_EQ(Items(As<IQxIntegerList>(clone)), (std::vector<Integer>{3, 1, 2}));
    EXPECT_FALSE(GlobalMarshal->CloneObject(IPtr<IQxSerializable>()));
    // SameAs: other classes never, the same class as the class says
    EXPECT_TRUE(list->SameAs(clone));
    // The same numbers in another order are not the same list.
    EXPECT_FALSE(list->SameAs(IPtr<IQxSerializable>(TQxIntegerList::New({1, 2, 3}))));
    EXPECT_FALSE(IPtr<IQxSerializable>(TQxPointerList::New())->SameAs(IPtr<IQxSerializable>(TQxIntegerList::New())));
    EXPECT_TRUE(IPtr<IQxSerializable>(TQxPointerList::New())->SameAs(IPtr<IQxSerializable>(TQxPointerList::New())));
    // Integer wrappers and string lists do not compare content: two separate objects differ even
    // when both hold 1 or both are empty.
    EXPECT_FALSE(TQxInteger::New(1)->SameAs(IPtr<IQxSerializable>(TQxInteger::New(1))));
    EXPECT_FALSE(TQxStringList::New()->SameAs(IPtr<IQxSerializable>(TQxStringList::New())));
    EXPECT_FALSE(list->SameAs(IPtr<IQxSerializable>()));
    // Load(none) empties
    list->Load(IPtr<IQxDataTreeNode>());
    EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(Containers, StringListsSplitJoinAndSetOperations) {
    IPtr<IQxStringList> l = TQxStringList::New();
    l->Split(u",", u" a , b ,, c ,");
    // Items are trimmed. The empty one between two separators is kept, the one after the last
    // separator is dropped.
    EXPECT_EQ(Items(l), (std::vector<String>{u"a", u"b", u"", u"c"}));
    l->Split(u",", u"   ");
    EXPECT_EQ(l->GetCount(), 0);
    // An empty separator leaves the text whole: one item, trimmed at both ends.
    l->Split(u"", u"  x y  ");
    EXPECT_EQ(Items(l), std::vector<String>{u"x y"});
    IPtr<IQxStringList> j = TQxStringList::New({u"a", u"", u" b "});
    // Prefix and suffix go round each item; the empty item is skipped and b loses its blanks.
    EXPECT_EQ(j->Join(u", ", u"[", u"]"), u"[a], [b]");
    // the text is Join and Split at CRLF: trimmed, empty items left out, so one item fewer comes back
    IPtr<IQxStringList> t = TQxStringList::New({u"", u"a", u"", u" b ", u""});
    EXPECT_EQ(t->GetTextStr(), u"a\r\nb");
    IPtr<IQxStringList> back = TQxStringList::New({u"old"});
    back->SetTextStr(t->GetTextStr());
    EXPECT_EQ(Items(back), (std::vector<String>{u"a", u"b"}));
    back->SetTextStr(u" x \r\n\r\ny\r\n");
    // The empty line in the middle stays an item, while the closing CRLF adds none.
    EXPECT_EQ(Items(back), (std::vector<String>{u"x", u"", u"y"}));
    back->SetTextStr(u" \r\n ");
    EXPECT_EQ(back->GetCount(), 0);
    // a text held twice is found, and removed, where the hashed list finds it: the occurrence added last
    IPtr<IQxStringList> twice = TQxStringList::New({u"x", u"y", u"X"});
    EXPECT_EQ(twice->IndexOf(u"x"), 2);
    twice->RemoveValue(u"x");
    EXPECT_EQ(Items(twice), (std::vector<String>{u"x", u"y"}));
    // set operations
    IPtr<IQxStringList> aa = TQxStringList::New({u"a", u"a"});
    // The left list is taken as it is, with its own duplicates; from the right only texts it lacks
    // are added, and A counts as a.
    EXPECT_EQ(Items(aa->Union(TQxStringList::New({u"A", u"b"}))), (std::vector<String>{u"a", u"a", u"b"}));
    IPtr<IQxStringList> abc = TQxStringList::New({u"a", u"b", u"c"});
    EXPECT_EQ(Items(abc->Complement(TQxStringList::New({u"B"}))), (std::vector<String>{u"a", u"c"}));
    EXPECT_EQ(Items(abc->Intersection(TQxStringList::New({u"c", u"a"}))), (std::vector<String>{u"a", u"c"}));
    EXPECT_EQ(abc->Intersection(IPtr<IQxStringList>())->GetCount(), 0);
    EXPECT_EQ(abc->Complement(IPtr<IQxStringList>())->GetCount(), 3);
    abc->MergeWith(TQxStringList::New({u"c", u"d"}));
    EXPECT_EQ(Items(abc), (std::vector<String>{u"a", u"b", u"c", u"d"}));
    abc->CopyFrom(TQxStringList::New({u"a"}));
    // CopyFrom appends without looking for duplicates, unlike MergeWith: four items and one more a
    // make five.
    EXPECT_EQ(abc->GetCount(), 5);
    // policies: sorted refuses Insert and SetItem, duplicates as set
    IPtr<IQxStringList> s = TQxStringList::New();
    s->SetSorted(true);
    s->SetDuplicates(dupIgnore);
    auto tree = NewTree();
    for (const char16_t* v : {u"b", u"a", u"b"}) tree->AddChild(u"Item")->SetAsString(v);
    // Loading adds item by item under the list's present policies: b, a, b becomes a, b.
    s->Load(tree);
    EXPECT_EQ(Items(s), (std::vector<String>{u"a", u"b"}));
    EXPECT_THROW(s->Insert(u"c", 0), EStringListError);
    EXPECT_THROW(s->SetItem(0, u"c"), EStringListError);
    EXPECT_THROW(s->GetItem(5), EStringListError);
    s->SetDuplicates(dupError);
    EXPECT_THROW(s->Add(u"a"), EStringListError);
    IPtr<IQxStringList> u = TQxStringList::New({u"x"});
    u->SetDuplicates(dupIgnore);
    EXPECT_EQ(u->Add(u"X"), 1); // nothing added: the count
    EXPECT_EQ(u->GetCount(), 1);
    u->SetDuplicates(dupError);
    EXPECT_THROW(u->Add(u"x"), EStringListError);
    EXPECT_EQ(u->GetCount(), 1);
    // saving keeps items and order, not the settings
    IPtr<IQxStringList> r = As<IQxStringList>(RoundTrip(IPtr<IQxSerializable>(s)));
    EXPECT_EQ(Items(r), (std::vector<String>{u"a", u"b"}));
    EXPECT_FALSE(r->GetSorted());
    EXPECT_EQ(r->GetDuplicates(), dupAccept);
}

TEST_F(Containers, GUIDListsKeepPackedTexts) {
    const TGUID g = QxGuid("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    IPtr<IQxGUIDList> l = TQxGUIDList::New();
    l->Add(g);
    l->Add(TGUID());
    EXPECT_EQ(l->IndexOf(g), 0);
    IPtr<IQxStringList> asText = Supports<IQxStringList>(l);
    EXPECT_FALSE(asText); // a GUID list is no string list
    auto tree = NewTree();
    GlobalMarshal->Save(tree, u"G", IPtr<IQxSerializable>(l));
    const String packed = tree->GetChildren(u"G")->GetFirstChild()->GetAsString();
    EXPECT_EQ(packed, QRLGuid::Pack(g));
    EXPECT_EQ(packed.size(), 26u);
    IPtr<IQxGUIDList> back = As<IQxGUIDList>(GlobalMarshal->Load(tree, u"G"));
    EXPECT_EQ(back->GetItem(0), g);
    // Remove hands back the value taken out, here the empty GUID added second.
    EXPECT_EQ(back->Remove(1), TGUID());
    // A text that is no packed GUID loads as an empty GUID and raises nothing.
    tree->GetChildren(u"G")->GetFirstChild()->SetAsString(u"short");
    EXPECT_EQ(As<IQxGUIDList>(GlobalMarshal->Load(tree, u"G"))->GetItem(0), TGUID());
}

TEST_F(Containers, MapsLoadWhatTheySave) {
    IPtr<IQxPointerMap> p = TQxPointerMap::New();
    // One value with more than 32 bits and one negative, to catch a value cut to 32 bits or stored
    // without its sign.
    void* big = reinterpret_cast<void*>(static_cast<NativeInt>(0x123456789ABCLL));
    void* negative = reinterpret_cast<void*>(static_cast<NativeInt>(-5));
    p->Add(u"big", big);
    p->Add(u"neg", negative);
    p->Add(u"BIG", nullptr); // present already: nothing added
    EXPECT_EQ(p->GetCount(), 2);
    IPtr<IQxPointerMap> pb = As<IQxPointerMap>(RoundTrip(IPtr<IQxSerializable>(Supports<IQxSerializable>(p))));
    ASSERT_EQ(pb->GetCount(), 2);
    EXPECT_EQ(pb->GetValue(u"big"), big); // 64-bit values whole
    EXPECT_EQ(pb->GetValue(u"neg"), negative);
    // The key keeps the spelling it was first added with, not BIG.
    EXPECT_EQ(pb->GetKey(0), u"big");

    IPtr<IQxClassMap> c = TQxClassMap::New();
    c->Add(u"k", &TQxStringList::StaticClassInfo());
    EXPECT_EQ(As<IQxClassMap>(RoundTrip(Supports<IQxSerializable>(c)))->GetValue(u"K"), &TQxStringList::StaticClassInfo());

    // serialisable values through the marshaller, a none value as an empty value node
    IPtr<IQxSerializableMap> s = As<IQxSerializableMap>(GlobalMarshal->CreateObject(u"SerializableMap"));
    s->Add(u"one", IPtr<IQxSerializable>(TQxInteger::New(1)));
    s->Add(u"list", IPtr<IQxSerializable>(TQxStringList::New({u"x", u"y"})));
    s->Add(u"none", IPtr<IQxSerializable>());
    IPtr<IQxSerializableMap> inner = As<IQxSerializableMap>(GlobalMarshal->CreateObject(u"SerializableMap"));
    inner->Add(u"deep", IPtr<IQxSerializable>(TQxBoolean::New(true)));
    s->Add(u"map", Supports<IQxSerializable>(inner));
    auto tree = NewTree();
    GlobalMarshal->Save(tree, u"M", Supports<IQxSerializable>(s));
    auto m = tree->GetChildren(u"M");
    // An entry is two sibling nodes, the key and then its value.
    EXPECT_EQ(m->GetFirstChild()->GetName(), u"Key");
    EXPECT_EQ(m->GetFirstChild()->GetNext()->GetName(), u"Value");
    IPtr<IQxSerializableMap> sb = As<IQxSerializableMap>(GlobalMarshal->Load(tree, u"M"));
    ASSERT_EQ(sb->GetCount(), 4);
    EXPECT_EQ(As<IQxInteger>(sb->GetValue(u"one"))->GetValue(), 1);
    EXPECT_EQ(Items(As<IQxStringList>(sb->GetValue(u"list"))), (std::vector<String>{u"x", u"y"}));
    // The key is looked up as well, since an empty value alone would not show that the entry was
    // kept.
    EXPECT_TRUE(sb->IndexOfKey(u"none") >= 0);
    EXPECT_FALSE(sb->GetValue(u"none"));
    EXPECT_TRUE(As<IQxBoolean>(As<IQxSerializableMap>(sb->GetValue(u"map"))->GetValue(u"deep"))->GetValue());

    // sorting, keys
    p->Add(u"Alpha", nullptr);
    p->SetSorted(true);
    IPtr<IQxStringList> keys = p->GetAllKeys();
    EXPECT_EQ(Items(keys), (std::vector<String>{u"Alpha", u"big", u"neg"}));
    // Setting a missing key adds it, at its sorted place: after Alpha, big and neg, index 3.
    p->SetValue(u"zeta", big);
    EXPECT_EQ(p->GetKey(3), u"zeta");
    EXPECT_EQ(p->Remove(u"missing"), nullptr);
    EXPECT_EQ(p->RemoveAt(0), nullptr);
    EXPECT_THROW(p->GetValueAt(9), EStringListError);
}

TEST_F(Containers, InterfaceMapsCountTheirReferences) {
    IPtr<IQxInterfaceMap> m = TQxInterfaceMap::New();
    IPtr<IInterface> a = NewCounted(), b = NewCounted();
    m->Add(u"a", a);
    EXPECT_EQ(Refs(a), 2);
    m->Add(u"A", b); // present: no reference taken
    EXPECT_EQ(Refs(b), 1);
    m->SetValue(u"a", b);
    EXPECT_EQ(Refs(a), 1);
    EXPECT_EQ(Refs(b), 2);
    EXPECT_EQ(m->GetValue(u"a"), b);
    {
        // The block ends the life of taken, so that b's count can be seen falling back to 1.
        IPtr<IInterface> taken = m->Remove(u"a");
        EXPECT_EQ(Refs(b), 2); // the map's reference passed to us
    }
    EXPECT_EQ(Refs(b), 1);
    // empty: saves and loads; with an entry: refused
    auto tree = NewTree();
    GlobalMarshal->Save(tree, u"I", Supports<IQxSerializable>(m));
    EXPECT_TRUE(GlobalMarshal->Load(tree, u"I"));
    m->Add(u"c", a);
    try {
        GlobalMarshal->Save(tree, u"J", Supports<IQxSerializable>(m));
        FAIL();
    } catch (const EQxList& e) {
        EXPECT_EQ(e.Message(), u"Interface objekt nepodporuje serializáciu");
    }
    // A key added by hand makes the saved empty map look as if it had an entry, which loading
    // refuses.
    tree->GetChildren(u"I")->AddChild(u"Key")->SetAsString(u"x");
    EXPECT_THROW(GlobalMarshal->Load(tree, u"I"), EQxList);
    m->Clear();
    EXPECT_EQ(Refs(a), 1);
    m->Add(u"d", a);
    m = nullptr; // the map releases what it holds
    EXPECT_EQ(Refs(a), 1);
    // a serialisable map refuses a stored interface without IQxSerializable
    IPtr<IQxSerializableMap> s = As<IQxSerializableMap>(GlobalMarshal->CreateObject(u"SerializableMap"));
    // The serialisable map does not offer IQxInterfaceMap, so a plain interface cannot be added by
    // that way.
    IPtr<IQxInterfaceMap> sameObject = Supports<IQxInterfaceMap>(s);
    EXPECT_FALSE(sameObject);
}

TEST_F(Containers, PointerAndIntegerListsSortSearchAndCompare) {
    IPtr<IQxIntegerList> l = TQxIntegerList::New({2147483647, -1, 5});
    l->SetSorted(true);
    // Comparing by subtraction would overflow for 2147483647 and -1, and put the largest number
    // first.
    EXPECT_EQ(Items(l), (std::vector<Integer>{-1, 5, 2147483647})); // no wrapping
    l->Add(3);
    EXPECT_EQ(Items(l), (std::vector<Integer>{-1, 3, 5, 2147483647}));
    // The order decides the position in a sorted list, so the caller may not choose one; Exchange
    // below is still allowed and leaves the list out of order.
    EXPECT_THROW(l->Insert(1, 0), EQxList);
    EXPECT_THROW(l->SetItem(0, 1), EQxList);
    l->Exchange(0, 3);
    EXPECT_EQ(l->GetItem(0), 2147483647);
    // dupError
    IPtr<IQxIntegerList> e = TQxIntegerList::New({42});
    e->SetSorted(true);
    e->SetDuplicates(dupError);
    try {
        e->Add(42);
        FAIL();
    } catch (const EQxList& x) {
        // The value is shown as eight hexadecimal digits: 42 is 0000002A.
        EXPECT_EQ(x.Message(), u"Zoznam už obsahuje hodnotu 0000002A");
    }
    EXPECT_EQ(e->GetCount(), 1);
    e->Clear(); // policy back to dupAccept, still sorted
    EXPECT_EQ(e->GetDuplicates(), dupAccept);
    EXPECT_TRUE(e->GetSorted());
    // FindFirst / FindLast
    IPtr<IQxPointerList> p = TQxPointerList::New();
    // Makes a pointer out of a number; it serves as a value only and is never followed.
    auto W = [](NativeInt v) { return reinterpret_cast<void*>(v); };
    for (NativeInt v : {1, 2, 2, 2, 3}) p->Add(W(v));
    p->SetSorted(true);
    // A value none of the searches gives, so that the first call is seen to set the index.
    Integer i = -9;
    EXPECT_TRUE(p->FindFirst(W(2), i, nullptr));
    EXPECT_EQ(i, 1);
    EXPECT_TRUE(p->FindLast(W(2), i, nullptr));
    EXPECT_EQ(i, 3);
    // For a missing value FindFirst gives the place where it would go, and FindLast one less: 0
    // and -1 for a value before all others.
    EXPECT_FALSE(p->FindFirst(W(0), i, nullptr));
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(p->FindLast(W(0), i, nullptr));
    EXPECT_EQ(i, -1);
    IPtr<IQxPointerList> u = TQxPointerList::New();
    for (NativeInt v : {2, 1, 2}) u->Add(W(v));
    EXPECT_TRUE(u->FindFirst(W(2), i, nullptr));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(u->FindLast(W(2), i, nullptr));
    EXPECT_EQ(i, 2);
    // a new list answers its built-in comparison
    ASSERT_TRUE(u->GetCompareValues());
    // Values compare as signed numbers; taken as unsigned addresses, -1 would come last.
    EXPECT_LT(u->GetCompareValues()(W(-1), W(5)), 0);
    EXPECT_EQ(u->GetCompareValues()(W(5), W(5)), 0);
    // an unsorted IndexOf ignores the comparison; Exist uses it
    u->SetCompareValues([](void*, void*) { return 0; });
    EXPECT_EQ(u->IndexOf(W(7)), -1);
    EXPECT_TRUE(u->Exist(W(7), nullptr));
    // join, set operations, SameAs
    EXPECT_EQ(TQxIntegerList::New({-1, 0, 7})->Join(u",", u"", u""), u"-1,0,7");
    EXPECT_EQ(TQxIntegerList::New()->Join(u",", u"", u""), u"");
    IPtr<IQxIntegerList> a = TQxIntegerList::New({1, 2, 3});
    EXPECT_EQ(Items(a->Complement(TQxIntegerList::New({2}))), (std::vector<Integer>{1, 3}));
    EXPECT_EQ(Items(a->Intersection(TQxIntegerList::New({3, 1}))), (std::vector<Integer>{1, 3}));
    EXPECT_EQ(Items(a->Union(TQxIntegerList::New({3, 4}))), (std::vector<Integer>{1, 2, 3, 4}));
    // pointers keep all 64 bits through saving
    IPtr<IQxPointerList> big = TQxPointerList::New();
    big->Add(W(NativeInt(0x7FFF12345678LL)));
    big->Add(W(-3));
    IPtr<IQxPointerList> bb = As<IQxPointerList>(RoundTrip(Supports<IQxSerializable>(big)));
    EXPECT_EQ(bb->GetItem(0), W(NativeInt(0x7FFF12345678LL)));
    EXPECT_EQ(bb->GetItem(1), W(-3));
    EXPECT_EQ(Items(As<IQxIntegerList>(RoundTrip(Supports<IQxSerializable>(a)))), (std::vector<Integer>{1, 2, 3}));
    EXPECT_THROW(a->GetItem(3), EListError);
}

// An integer list reads a stored item as an integer, also one a file holds as a wider number: what the list
// shows is what it finds, sorts and saves.
TEST_F(Containers, IntegerListItemsLoadAsIntegers) {
    auto tree = NewTree();
    IPtr<IQxDataTreeNode> n = tree->AddChild(u"L");
    n->WriteStringAttribute(u"ClassID", u"IntegerList", u"");
    // Wider than 32 bits: loading keeps the low 32, and 5000000000 - 4294967296 = 705032704.
    n->AddChild(u"Item")->SetAsInt64(5000000000LL);
    n->AddChild(u"Item")->SetAsInteger(1);
    IPtr<IQxIntegerList> l = As<IQxIntegerList>(GlobalMarshal->Load(tree, u"L"));
    ASSERT_EQ(l->GetCount(), 2);
    EXPECT_EQ(l->GetItem(0), 705032704);
    EXPECT_EQ(l->IndexOf(705032704), 0);
    l->SetSorted(true);
    EXPECT_EQ(Items(l), (std::vector<Integer>{1, 705032704}));
    EXPECT_EQ(l->IndexOf(705032704), 1);
    EXPECT_TRUE(l->SameAs(IPtr<IQxSerializable>(TQxIntegerList::New({1, 705032704}))));
}

TEST_F(Containers, InterfaceListsCountTheirReferences) {
    IPtr<IQxInterfaceList> l = TQxInterfaceList::New();
    IPtr<IInterface> a = NewCounted(), b = NewCounted();
    l->Add(a);
    l->Add(a);
    // One reference is the test's own and two are the list's, as the same interface may be added
    // twice.
    EXPECT_EQ(Refs(a), 3);
    l->Clear();
    EXPECT_EQ(Refs(a), 1);
    l->Add(a);
    l->Insert(b, 0);
    // The list is b, a before this and a, a after it, so b is released and a is held twice.
    l->SetItem(0, a);
    EXPECT_EQ(Refs(b), 1);
    EXPECT_EQ(Refs(a), 3);
    l->RemoveValue(a);
    EXPECT_EQ(Refs(a), 2);
    l->SetSorted(true);
    l->SetDuplicates(dupIgnore);
    l->Add(a); // present: nothing added, no reference
    EXPECT_EQ(Refs(a), 2);
    // The refused call must not leave a reference to b behind.
    EXPECT_THROW(l->SetItem(0, b), EQxList);
    EXPECT_EQ(Refs(b), 1);
    auto tree = NewTree();
    EXPECT_THROW(GlobalMarshal->Save(tree, u"L", Supports<IQxSerializable>(l)), EQxList);
    EXPECT_FALSE(tree->GetChildren(u"L")) << "a refused save left its part in the tree";
    IPtr<IQxDataTreeNode> stored = tree->AddChild(u"L");
    stored->WriteStringAttribute(u"ClassID", u"InterfaceList", u"");
    stored->AddChild(u"Item");
    try {
        GlobalMarshal->Load(tree, u"L");
        FAIL();
    } catch (const EQxList& e) {
        EXPECT_EQ(e.Message(), u"Interface objekt nepodporuje deserializáciu");
    }
    l = nullptr;
    EXPECT_EQ(Refs(a), 1);
}

TEST_F(Containers, ValueWrappers) {
    // NewOrNil gives none when the value equals its second argument. Strings are compared by case,
    // so a and A differ.
    EXPECT_FALSE(TQxInteger::NewOrNil(0, 0));
    EXPECT_EQ(TQxInteger::NewOrNil(5, 0)->GetValue(), 5);
    EXPECT_TRUE(TQxString::NewOrNil(u"a", u"A"));
    EXPECT_FALSE(TQxString::NewOrNil(u"a", u"a"));
    EXPECT_FALSE(TQxBoolean::NewOrNil(true, true));
    EXPECT_TRUE(As<IQxBoolean>(RoundTrip(IPtr<IQxSerializable>(TQxBoolean::New(true))))->GetValue());
    EXPECT_EQ(As<IQxInt64>(RoundTrip(IPtr<IQxSerializable>(TQxInt64::New(Int64(1) << 40))))->GetValue(), Int64(1) << 40);
    EXPECT_EQ(As<IQxInteger>(RoundTrip(IPtr<IQxSerializable>(TQxInteger::New(-9))))->GetValue(), -9);
    IPtr<IQxInteger> i = TQxInteger::New(3);
    i->Clear();
    EXPECT_EQ(i->GetValue(), 0);
}

TEST_F(Containers, HostileTreesEndInErrorsNotCrashes) {
    // serialisable maps nested deeper than any real data: refused, not a stack overflow
    auto tree = NewTree();
    IPtr<IQxDataTreeNode> n = tree->AddChild(u"M");
    // Each pass makes the current node a map with one entry and goes down to the Object node under
    // its value, which becomes the next map.
    for (int i = 0; i < 5000; ++i) {
        n->WriteStringAttribute(u"ClassID", u"SerializableMap", u"");
        n->AddChild(u"Key")->SetAsString(u"k");
        n = n->AddChild(u"Value")->AddChild(u"Object");
    }
    EXPECT_THROW(GlobalMarshal->Load(tree, u"M"), EQxMarshal);
    // every container from a tree of odd shapes and values
    auto odd = NewTree();
    // One tree serves all the classes: a value ahead of its key, a number far beyond Int64, a key
    // of raw bytes, two keys in a row, a GUID item and an object of an unknown class.
    odd->AddChild(u"Value")->SetAsFloat(1e300);
    odd->AddChild(u"Key")->SetAsData(TBytes{1, 2, 3});
    odd->AddChild(u"Key");
    odd->AddChild(u"Item")->SetAsGUID(QxGuid("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));
    odd->AddChild(u"Value")->AddChild(u"Object")->WriteStringAttribute(u"ClassID", u"Nothing", u"");
    for (const char16_t* id : {u"StringList", u"GUIDList", u"PointerList", u"IntegerList", u"PointerMap",
                               u"ClassMap", u"SerializableMap", u"Integer", u"Int64", u"Boolean", u"String"}) {
        odd->WriteStringAttribute(u"ClassID", id, u"");
        // Loading may succeed or raise an Exception; the test fails only on a crash or an
        // exception of another kind.
        try {
            GlobalMarshal->Load(odd);
        } catch (const Exception&) {
        }
    }
}

// A map in a ring of maps (itself, or another that holds it back) is refused when saved, with nothing of it
// left in the tree; once the ring is broken both save again. A chain too deep to be read back is refused too.
TEST_F(Containers, ARingOfSerializableMapsIsRefusedWhenSaved) {
    auto newMap = [] { return As<IQxSerializableMap>(GlobalMarshal->CreateObject(u"SerializableMap")); };
    IPtr<IQxSerializableMap> a = newMap(), b = newMap();
    // An ordinary entry next to the ring, so that a refused save has more than the ring to take
    // back.
    a->Add(u"n", IPtr<IQxSerializable>(TQxInteger::New(1)));
    for (int ring = 0; ring < 2; ++ring) {
        SCOPED_TRACE(ring == 0 ? "a holds itself" : "a holds b holds a");
        if (ring == 0) {
            a->Add(u"self", Supports<IQxSerializable>(a));
        } else {
            a->Add(u"b", Supports<IQxSerializable>(b));
            b->Add(u"a", Supports<IQxSerializable>(a));
        }
        auto tree = NewTree();
        // Stands for what the tree held before; a refused save must leave it as it was.
        tree->AddChild(u"Before");
        try {
            GlobalMarshal->Save(tree, u"M", Supports<IQxSerializable>(a));
            // ADD_FAILURE goes on where FAIL would return, so the ring is broken below in either
            // case.
            ADD_FAILURE() << "saved";
        } catch (const EQxMarshal& e) {
            EXPECT_NE(e.Message().find(u"holds itself"), String::npos) << ToUtf8(e.Message());
        }
        EXPECT_EQ(tree->GetFirstChild()->GetName(), u"Before");
        EXPECT_FALSE(tree->GetFirstChild()->GetNext()) << "a refused save left its part in the tree";
        // the ring broken, each saves and loads as it is
        (void)(ring == 0 ? a->Remove(u"self") : b->Remove(u"a"));
        // Breaking the ring also lets the maps be freed, as counted references in a ring keep each
        // other alive. a is left with n in the first pass, and with n and b in the second.
        auto again = NewTree();
        GlobalMarshal->Save(again, u"M", Supports<IQxSerializable>(a));
        EXPECT_EQ(As<IQxSerializableMap>(GlobalMarshal->Load(again, u"M"))->GetCount(), a->GetCount());
    }
    // a chain of distinct maps deeper than a load reads: refused when saved, not written for nobody to read
    IPtr<IQxSerializableMap> head = newMap(), last = head;
    // Hangs 300 further maps below head, each held by the entry of the one above it.
    for (int i = 0; i < 300; ++i) {
        IPtr<IQxSerializableMap> next = newMap();
        last->Add(u"k", Supports<IQxSerializable>(next));
        last = next;
    }
    EXPECT_THROW(GlobalMarshal->Save(NewTree(), u"M", Supports<IQxSerializable>(head)), EQxMarshal);
}

namespace {
// An interface that takes its own key out of the map when it goes.
class TMapLeaver : public TInterfacedObject {
    QX_CLASS(TMapLeaver, TInterfacedObject)
public:
    TMapLeaver(IQxInterfaceMap* AMap, const String& AKey, int* AAlive) : fMap(AMap), fKey(AKey), fAlive(AAlive) {
        ++*fAlive;
    }
    // Calls back into the map while it is being cleared, which works only if the map has already
    // let go of its entries.
    ~TMapLeaver() override {
        --*fAlive;
        fMap->Remove(fKey);
    }

private:
    // A plain pointer: a counted one would form a ring with the map and neither would be freed.
    // The map must therefore outlive its entries.
    IQxInterfaceMap* fMap;
    String fKey;
    int* fAlive;
};
} // namespace

// Clearing releases every interface once the map is empty: one that takes its own key out skips no other.
TEST_F(Containers, ClearingAnInterfaceMapReleasesEveryInterface) {
    // Declared before the map, so that destructors run at the map's end still have a counter to
    // write to.
    int alive = 0;
    IPtr<IQxInterfaceMap> m = TQxInterfaceMap::New();
    for (const Char* k : {u"a", u"b", u"c", u"d"})
        m->Add(k, MakeIntf<IInterface, TMapLeaver>(m.get(), String(k), &alive));
    // No pointer is kept outside the map, so its references alone keep the four alive.
    EXPECT_EQ(alive, 4);
    m->Clear();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(m->GetCount(), 0);
}
