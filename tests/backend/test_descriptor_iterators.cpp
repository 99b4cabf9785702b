// The descriptor iterator over a repository key on a temporary database: names, the one-entry cache,
// descriptors held by callers across later calls, creating and deleting items and the whole key.
#include <gtest/gtest.h>

#include "ReposTestSupport.h"
#include "backend/uDataProtectionClassDescriptors.h"
#include "backend/uDescriptorIterators.h"
#include "platform/rtl/StringList.h"

using namespace backend_test;

namespace {

const String CKey = u"\\TEST\\ITEMS";

// Items are the subkeys of the iterator's key; descriptors are made blank, not opened.
class TTestIterator : public TQxCustomDescriptorIterator {
public:
    TTestIterator(const IPtr<IQxApplicationContext>& AContext, TQxDescriptorClass AClass, const String& AKey = CKey)
        : TQxCustomDescriptorIterator(AContext, AClass, AKey) {}
    using TQxCustomDescriptorIterator::CreateDescriptor;
    using TQxCustomDescriptorIterator::GetDescriptor;
    Integer LoadCount = 0;

protected:
    void LoadNames(TStringList* ANames) override {
        ++LoadCount;
        TQxRepository* r = GetRepository();
        if (r->OpenKey(Key(), false)) r->GetKeyNames(ANames);
    }
};

// An iterator without a class of its own makes its descriptors through the default.
class TDefaultIterator : public TTestIterator {
public:
    explicit TDefaultIterator(const IPtr<IQxApplicationContext>& AContext) : TTestIterator(AContext, nullptr) {}
    bool MakeDefault = false;

protected:
    TQxCustomDescriptor* NewDefaultDescriptor() override {
        return MakeDefault ? new TQxDataProtectionClassDescriptor(AppContext()) : nullptr;
    }
};

class DescriptorIterator : public ::testing::Test {
protected:
    void MakeItems(std::initializer_list<const char16_t*> ANames, const String& AKey = CKey) {
        TQxRepository r(Host.Context, true);
        r.SetRootKey(ROOT);
        for (const char16_t* n : ANames) ASSERT_TRUE(r.CreateKey(AKey + u"\\" + n));
    }
    bool KeyExists(const String& AKey) {
        TQxRepository r(Host.Context, true);
        r.SetRootKey(ROOT);
        return r.KeyExists(AKey);
    }
    static TQxDescriptorClass Class() { return TQxDataProtectionClassDescriptor::StaticDescriptorClass(); }

    ReposHost Host;
};

TEST_F(DescriptorIterator, NamesAreTheSubkeysLoadedOnceUntilRefreshed) {
    MakeItems({u"A", u"B", u"C"});
    TTestIterator it(Host.Context, Class());
    ASSERT_EQ(it.GetCount(), 3);
    EXPECT_EQ(it.Names()->Strings(0), u"A");
    EXPECT_EQ(it.GetCount(), 3);
    EXPECT_EQ(it.LoadCount, 1);
    MakeItems({u"D"});
    EXPECT_EQ(it.GetCount(), 3);
    it.Refresh();
    EXPECT_EQ(it.GetCount(), 4);
    EXPECT_EQ(it.LoadCount, 2);
    EXPECT_THROW(it.GetItems(4), EStringListError);
    EXPECT_THROW(it.GetItems(-1), EStringListError);
}

TEST_F(DescriptorIterator, DescriptorsStayValidWhileTheCacheMovesOn) {
    MakeItems({u"A", u"B"});
    TTestIterator it(Host.Context, Class());
    auto* a = dynamic_cast<TQxDataProtectionClassDescriptor*>(it.GetItems(0));
    ASSERT_NE(a, nullptr);
    a->SetName(u"prvý");
    TQxCustomDescriptor* b = it.GetItems(1);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    // the first descriptor is still the caller's to use (the sanitizer sees any use after free)
    EXPECT_EQ(a->Name(), u"prvý");
    a->SetName(u"druhý");
    EXPECT_EQ(a->Name(), u"druhý");
    // the cache holds one entry: asking A again makes a new descriptor
    TQxCustomDescriptor* a2 = it.GetItems(0);
    EXPECT_NE(a2, a);
    EXPECT_EQ(it.GetItems(0), a2);
    // a refresh forgets the cache but not what callers hold
    it.Refresh();
    EXPECT_EQ(a->Name(), u"druhý");
    EXPECT_NE(it.GetItems(0), a2);
    EXPECT_EQ(b->ClassName(), String(u"TQxDataProtectionClassDescriptor"));
}

TEST_F(DescriptorIterator, CacheComparesExactlyWhileDeleteIgnoresCase) {
    MakeItems({u"Item"});
    TTestIterator it(Host.Context, Class());
    TQxCustomDescriptor* d = it.ItemByName(u"Item");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(it.ItemByName(u"Item"), d);
    // the storage finds the key without regard to case, the cache does not
    TQxCustomDescriptor* other = it.ItemByName(u"ITEM");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, d);
    EXPECT_EQ(it.ItemByName(u"Missing"), nullptr);
    EXPECT_EQ(it.ItemByName(u""), nullptr);
    // a missing name leaves the cache as it was
    EXPECT_EQ(it.ItemByName(u"ITEM"), other);

    EXPECT_FALSE(it.DeleteItem(u"Missing"));
    EXPECT_TRUE(it.DeleteItem(u"item"));
    EXPECT_EQ(it.GetCount(), 0);
    EXPECT_FALSE(KeyExists(CKey + u"\\Item"));
    // the name still cached answers its descriptor; any other spelling finds no key
    EXPECT_EQ(it.ItemByName(u"ITEM"), other);
    EXPECT_EQ(it.ItemByName(u"Item"), nullptr);
    EXPECT_FALSE(it.DeleteItem(u"Item"));
}

TEST_F(DescriptorIterator, NewItemCreatesTheKeyAndListsItOnce) {
    TTestIterator it(Host.Context, Class(), u"\\TEST\\NEW");
    EXPECT_EQ(it.GetCount(), 0);
    // the first use of the repository makes the iterator's key
    EXPECT_TRUE(KeyExists(u"\\TEST\\NEW"));
    TQxCustomDescriptor* d = it.NewItem(u"X");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(KeyExists(u"\\TEST\\NEW\\X"));
    EXPECT_EQ(it.GetCount(), 1);
    EXPECT_EQ(it.NewItem(u"X"), d);
    EXPECT_EQ(it.GetCount(), 1);
    EXPECT_EQ(it.NewItem(u""), nullptr);
    EXPECT_EQ(it.GetCount(), 1);
    it.Refresh();
    EXPECT_EQ(it.GetCount(), 1);
}

// An item is a subkey of the iterator's key: a path, from the root or below an item, names no item.
TEST_F(DescriptorIterator, PathsAreNoItemNames) {
    MakeItems({u"A"});
    MakeItems({u"KEEP"}, u"\\TEST\\OTHER");
    MakeItems({u"Sub"}, CKey + u"\\A");
    TTestIterator it(Host.Context, Class());
    for (const String& path : {String(u"\\TEST\\OTHER"), String(u"A\\Sub")}) {
        EXPECT_EQ(it.ItemByName(path), nullptr);
        EXPECT_EQ(it.CreateDescriptor(path), nullptr);
        EXPECT_EQ(it.NewItem(path), nullptr);
        EXPECT_EQ(it.GetCount(), 1);
        EXPECT_FALSE(it.DeleteItem(path));
    }
    EXPECT_TRUE(KeyExists(u"\\TEST\\OTHER\\KEEP"));
    EXPECT_TRUE(KeyExists(CKey + u"\\A\\Sub"));
    EXPECT_FALSE(KeyExists(CKey + u"\\TEST"));
}

TEST_F(DescriptorIterator, CreateDescriptorBelongsToTheCaller) {
    MakeItems({u"A"});
    TTestIterator it(Host.Context, Class());
    std::unique_ptr<TQxCustomDescriptor> own = it.CreateDescriptor(u"A");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(it.GetDescriptor(u"A"), own.get());
    EXPECT_NE(it.CreateDescriptor(u"A"), nullptr);
    EXPECT_EQ(it.CreateDescriptor(u"B"), nullptr);
}

TEST_F(DescriptorIterator, DefaultDescriptorWithoutAClass) {
    MakeItems({u"A"});
    TDefaultIterator it(Host.Context);
    EXPECT_EQ(it.ItemByName(u"A"), nullptr);
    it.MakeDefault = true;
    TQxCustomDescriptor* d = it.ItemByName(u"A");
    ASSERT_NE(d, nullptr);
    EXPECT_NE(dynamic_cast<TQxDataProtectionClassDescriptor*>(d), nullptr);
}

TEST_F(DescriptorIterator, RepositoryIsMadeOnceAndTheWholeKeyCanGo) {
    MakeItems({u"A", u"B"});
    MakeItems({u"Sub"}, CKey + u"\\A");
    TTestIterator it(Host.Context, Class());
    EXPECT_EQ(it.GetCount(), 2);
    EXPECT_THROW(it.CreateRepository(), ERepositoryAlreadyAssigned);
    TQxCustomDescriptor* held = it.GetItems(0);
    EXPECT_TRUE(it.DeleteAllKey());
    EXPECT_EQ(it.GetCount(), 0);
    EXPECT_FALSE(KeyExists(CKey + u"\\A\\Sub"));
    EXPECT_FALSE(KeyExists(CKey + u"\\A"));
    EXPECT_NE(held->ClassName(), String());

    // an iterator that never used its repository deletes its key all the same
    MakeItems({u"C"});
    TTestIterator fresh(Host.Context, Class());
    EXPECT_TRUE(fresh.DeleteAllKey());
    EXPECT_FALSE(KeyExists(CKey + u"\\C"));
    EXPECT_EQ(fresh.GetCount(), 0);
}

} // namespace
