/*
 * Checks that a key definition copies its key names and expressions out of a business class. The
 * factory splits the names, asks TTestSpace for the prototype object of a class, and takes the
 * keys that prototype returns; here TTestDummy invents one key per requested name and writes the
 * request into the space's Asked list, where the tests read it. The space must therefore outlive
 * the prototype. Other checks cover the description list, independent copies and failed fills.
 */
#include <gtest/gtest.h>

#include "persist/iKeysDefinitionFactory.h"
#include "platform/rtl/StringList.h"

namespace {

const TGUID kClass = QxGuid("{11111111-2222-3333-4444-555555555555}");

TQxBusinessKeyDescRecord Key(const String& name, const String& expression) {
    TQxBusinessKeyDescRecord r;
    r.fName = name;
    r.fExpression = expression;
    return r;
}

// Backs the prototype's answer with a plain vector. Count, emptiness and access by index are real;
// the other methods do nothing or return fixed results.
class TTestKeys : public TInterfacedObject, public IQxKeysStructure {
    QX_CLASS(TTestKeys, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxKeysStructure)
public:
    std::vector<TQxBusinessKeyDescRecord> Keys;
    Integer GetCount() override { return static_cast<Integer>(Keys.size()); }
    void FillNames(TStrings*, bool) override {}
    bool FindDesc(const String&, PQxBusinessKeyDescRecord&) override { return false; }
    bool GetCloned() override { return false; }
    String GetClsid() override { return String(); }
    IPtr<IQxKeysStructure> Clone() override { return {}; }
    bool IndexOfName(const String&, Integer&) override { return false; }
    bool IsEmpty() override { return Keys.empty(); }
    // The pointer leads into the vector, so it holds only until a key is added or this object
    // goes.
    PQxBusinessKeyDescRecord GetDesc(Integer i) override { return &Keys.at(static_cast<size_t>(i)); }
};

// The prototype object: answers the keys named, and records what it was asked.
class TTestDummy : public TInterfacedObject, public IQxBusinessKeys {
    QX_CLASS(TTestDummy, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxBusinessKeys)
public:
    std::vector<String>* Asked = nullptr;
    // A new structure is returned per call. r takes ownership before the loop, so the object is
    // released if filling it throws.
    IPtr<IQxKeysStructure> GetKeysStructure(TStrings* AKeyNames) override {
        auto* keys = new TTestKeys;
        IPtr<IQxKeysStructure> r(static_cast<IQxKeysStructure*>(keys));
        Asked->clear();
        for (Integer i = 0; i < AKeyNames->Count(); ++i) {
            Asked->push_back(AKeyNames->Strings(i));
            keys->Keys.push_back(Key(AKeyNames->Strings(i), u"expr " + AKeyNames->Strings(i)));
        }
        return r;
    }
};

class TTestSpace : public TInterfacedObject, public IQxDummyObjectSource {
    QX_CLASS(TTestSpace, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDummyObjectSource)
public:
    std::vector<String> Asked;
    bool WithKeys = true;
    IPtr<IInterface> GetDummyObject(const TGUID& AClsid) override {
        if (AClsid != kClass) throw Exception(u"unknown class");
        // This object has no IQxBusinessKeys, which makes SetKeys raise EInvalidCast.
        if (!WithKeys) return IPtr<IInterface>(static_cast<IInterface*>(static_cast<IQxKeysStructure*>(new TTestKeys)));
        auto* d = new TTestDummy;
        d->Asked = &Asked;
        return IPtr<IInterface>(static_cast<IInterface*>(static_cast<IQxBusinessKeys*>(d)));
    }
};

// The stale entry shows that FillKeyNames replaces the list's contents: an empty definition must
// give no names at all.
std::vector<String> Names(const IPtr<IQxKeysDefinition>& def) {
    TStringList list;
    list.Add(u"stale");
    def->FillKeyNames(&list);
    std::vector<String> out;
    for (Integer i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
    return out;
}

} // namespace

TEST(KeyDescriptions, OwnCopiesAndLookups) {
    TQxKeyDescriptions list;
    EXPECT_EQ(list.Add(Key(u"Cislo", u"NUM")), 0);
    EXPECT_EQ(list.Add(Key(u"Nazov", u"NAME")), 1);
    EXPECT_EQ(list.IndexOfName(u"nazov"), 1);
    EXPECT_EQ(list.IndexOfExpression(u"num"), 0);
    EXPECT_EQ(list.IndexOfName(u"x"), -1);
    EXPECT_THROW(list.GetItem(2), EListError);
    TQxKeyDescriptions copy;
    copy.Add(Key(u"old", u""));
    // Assign replaces rather than appends, giving 2 and not 3; a null source empties the list.
    copy.Assign(&list);
    EXPECT_EQ(copy.GetCount(), 2);
    copy.Assign(static_cast<const TQxKeyDescriptions*>(nullptr));
    EXPECT_EQ(copy.GetCount(), 0);
}

TEST(KeysDefinition, FilledFromTheBusinessClassAndCopiedApart) {
    auto* spaceObj = new TTestSpace;
    IPtr<IQxDummyObjectSource> space(static_cast<IQxDummyObjectSource*>(spaceObj));
    IPtr<IQxKeysDefinition> empty = CfxKeysDefinitionFactory::New();
    EXPECT_TRUE(Names(empty).empty());
    // The empty part between the two semicolons is skipped, so two names reach the prototype.
    IPtr<IQxKeysDefinition> def = CfxKeysDefinitionFactory::New(kClass, u"Cislo;;Nazov", space);
    EXPECT_EQ(spaceObj->Asked, (std::vector<String>{u"Cislo", u"Nazov"}));
    EXPECT_EQ(Names(def), (std::vector<String>{u"Cislo", u"Nazov"}));
    EXPECT_EQ(def->GetKeyDescriptions()->GetItem(1).fExpression, u"expr Nazov");
    // A null list arrives at the prototype as an empty one, which clears Asked.
    CfxKeysDefinitionFactory::New(kClass, static_cast<TStrings*>(nullptr), space);
    EXPECT_TRUE(spaceObj->Asked.empty());
    // copies are separate
    IPtr<IQxKeysDefinition> copy = CfxKeysDefinitionFactory::New();
    copy->Assign(def);
    // Clearing the source must not reach the copy.
    def->GetKeyDescriptions()->Clear();
    EXPECT_EQ(Names(copy), (std::vector<String>{u"Cislo", u"Nazov"}));
    // failures leave the definition as it was
    EXPECT_THROW(CfxKeysDefinitionFunc::SetKeys(copy, QxGuid("{00000000-0000-0000-0000-000000000001}"), nullptr, space),
                 Exception);
    spaceObj->WithKeys = false;
    TStringList one;
    one.Add(u"Cislo");
    EXPECT_THROW(CfxKeysDefinitionFunc::SetKeys(copy, kClass, &one, space), EInvalidCast);
    EXPECT_EQ(Names(copy).size(), 2u);
}
