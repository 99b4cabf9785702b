// Data packages over accounts stored through the backend's SQLite host session: cookies with holes, the
// bounded number of open monikers, keys and indexes, filters, copies and the package data collection.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <unistd.h>

#include "AccountObjects.h"
#include "TestTempFolder.h"
#include "backend/Backend.Db.Types.h"
#include "backend/uHostStorage.h"
#include "backend/uPersistDescriptors.h"
#include "backend/uRepos.h"
#include "WaitLog.h"
#include "controls/uQxWaitWin.h"
#include "datasets/uDataPkg.h"
#include "system/iAppContext.h"
#include "system/uError.h"

using namespace account_test;

namespace {

Integer CodeOfInDatapackage(const std::function<void()>& AProc) {
    try {
        AProc();
    } catch (const QxError& E) {
        return E.ErrorCode();
    }
    return 0;
}

class DataPackage : public ::testing::Test {
protected:
    void SetUp() override {
        CreateAccounts(H, 250);
        Package.ObjectSpace = IPtr<IQxObjectSpace>(Space.get());
        Package.BusinessObjectCLSID = CAccount;
    }
    // Keys by the accounts' name and IBAN (unique), and the balance as an amount.
    void DefineKeys() {
        TQxKeyDescriptions* descs = Package.KeysDefinition()->GetKeyDescriptions();
        TQxBusinessKeyDescRecord k;
        k.fName = u"Názov";
        k.fDisplayName = u"Názov účtu";
        k.fExpression = u"NAME";
        k.DataType = ktString;
        descs->Add(k);
        k.fName = u"IBAN";
        k.fDisplayName = u"IBAN";
        k.fExpression = u"IBAN";
        k.Flags = QxKeyFlag(kfUnique);
        descs->Add(k);
        k.fName = u"Zostatok";
        k.fDisplayName = u"Zostatok";
        k.fExpression = u"BALANCE";
        k.Flags = 0;
        k.DataType = ktCurrency;
        descs->Add(k);
    }
    std::vector<NativeInt> Seek(Integer AIndex, const String& AKey, TQxSeekFlags AFlags = {}) {
        std::vector<NativeInt> refs;
        String found;
        NativeInt ref = 0;
        TQxPackageIndex* index = Package.GetIndex(AIndex);
        for (bool ok = index->SeekKeyEx(AKey, found, ref, AFlags); ok; ok = index->SeekNextKey(AKey, found, ref, AFlags))
            refs.push_back(ref);
        return refs;
    }

    Host H;
    IPtr<TAccountSpace> Space{new TAccountSpace(H)};
    TQxMonikerPackage Package;
};

TEST_F(DataPackage, CookiesKeepTheirHolesUntilCleared) {
    for (const char16_t* oid : {u"0000000001", u"0000000002", u"0000000003"}) Package.Add(oid);
    Package.Delete(1);
    EXPECT_EQ(Package.GetFirstCookie(), 0);
    EXPECT_EQ(Package.GetNextCookie(0), 2);
    EXPECT_EQ(Package.GetNextCookie(2), -1);
    EXPECT_EQ(Package.Count(), 3);
    EXPECT_EQ(Package.UsedItemCount(), 2);
    EXPECT_EQ(CodeOfInDatapackage([&] { Package.GetOID(1); }), 3301);
    EXPECT_EQ(CodeOfInDatapackage([&] { Package.Delete(1); }), 3301);
    EXPECT_EQ(CodeOfInDatapackage([&] { Package.HasMoniker(7); }), 3301);
    EXPECT_EQ(Package.Add(u"0000000004"), 3) << "a cookie is never handed out again";
    // a copy has no holes
    std::unique_ptr<TQxMonikerPackage> copy = Package.Clone();
    EXPECT_EQ(copy->Count(), 3);
    EXPECT_EQ(copy->GetOID(1), u"0000000003");
    EXPECT_EQ(copy->GetOID(2), u"0000000004");
    Package.Clear();
    EXPECT_EQ(Package.Add(u"0000000005"), 0);
}

// The walk over the cookies ends with -1 from any cookie beyond the entries, the largest one included.
TEST_F(DataPackage, TheCookieAfterOneBeyondTheEntriesIsNone) {
    for (const char16_t* oid : {u"0000000001", u"0000000002"}) Package.Add(oid);
    for (const Integer c : {2, 3, 1000, std::numeric_limits<Integer>::max(), -1, std::numeric_limits<Integer>::min()})
        EXPECT_EQ(Package.GetNextCookie(c), -1) << c;
    EXPECT_EQ(Package.GetNextCookie(0), 1);
}

// With the defaults, the 201st open moniker releases the oldest free ones until 100 are open; one held by a
// caller and one with unsaved changes stay.
TEST_F(DataPackage, OpenMonikersAreBoundedAndFreeOnesReleased) {
    for (Integer i = 1; i <= 201; ++i) Package.Add(Format(u"%.10d", {i}));
    IPtr<IQxBusinessMoniker> held = Package.GetMoniker(0);
    static_cast<TAccountMoniker*>(Package.GetMoniker(1).get())->Account()->Modified = true;
    for (Integer c = 2; c < 200; ++c) Package.GetMoniker(c);
    EXPECT_EQ(Package.Opened().size(), 200u);
    Package.GetMoniker(200);
    EXPECT_EQ(Package.Opened().size(), 100u);
    EXPECT_TRUE(Package.HasMoniker(0));
    EXPECT_TRUE(Package.HasMoniker(1));
    EXPECT_FALSE(Package.HasMoniker(2));
    EXPECT_TRUE(Package.HasMoniker(200));
    EXPECT_EQ(Package.Opened().front(), 0);
    // a released entry opens a new moniker when asked again
    const int made = Space->MonikersMade;
    EXPECT_EQ(Package.GetMoniker(2)->GetOID(), u"0000000003");
    EXPECT_EQ(Space->MonikersMade, made + 1);
    // the ID of an entry changes: its moniker goes with the old one
    Package.SetOID(200, u"0000000250");
    EXPECT_FALSE(Package.HasMoniker(200));
    EXPECT_EQ(Package.GetMoniker(200)->GetDisplayName(), u"Účet Účet 250");
}

TEST_F(DataPackage, KeysAndIndexes) {
    DefineKeys();
    const Integer a = Package.Add(IPtr<IQxBusinessMoniker>(new TAccountMoniker(Space.get(), u"0000000012")));
    EXPECT_EQ(Package.GetKey(a, 0), u"Účet 12");
    EXPECT_EQ(Package.GetKeyByName(u"IBAN", a), u"SK12");
    EXPECT_EQ(Package.GetKeyByExpression(u"balance", a), u"12");
    EXPECT_EQ(CodeOfInDatapackage([&] { Package.GetKeyByName(u"Mena", a); }), 3305);
    EXPECT_EQ(CodeOfInDatapackage([&] { Package.GetKeyByExpression(u"CURRENCY", a); }), 3305);
    try {
        Package.GetKeyByName(u"mena = 'EUR'", u"Mena", a);
        ADD_FAILURE();
    } catch (const QxError& E) {
        EXPECT_EQ(E.ErrorCode(), 3305);
        EXPECT_NE(E.Message().find(u"Nie je možné filtrovať za \"mena = 'EUR'\""), String::npos);
        EXPECT_NE(E.Message().find(u"V package není klíč Mena"), String::npos);
    }
    // rows whose ID is not first: each value goes to the index of its own key
    const Integer b = Package.Add(std::vector<String>{u"Účet 100", u"0000000100", u"SK100", u"100"}, 1);
    const Integer c = Package.Add(std::vector<String>{u"0000000009", u"Účet 9", u"SK9", u"9"}, 0);
    EXPECT_EQ(Package.GetOID(b), u"0000000100");
    EXPECT_EQ(Package.GetKeyByName(u"IBAN", b), u"SK100");
    EXPECT_EQ(CodeOfInDatapackage([&] { Package.GetIndex(0); }), 3303);
    Package.RebuildIndexes();
    EXPECT_EQ(Package.IndexCount(), 4);
    EXPECT_EQ(CodeOfInDatapackage([&] { Package.GetIndex(4); }), 3304);
    EXPECT_EQ(Seek(0, u"0000000100"), std::vector<NativeInt>{b});
    EXPECT_EQ(Seek(2, u"SK1", {sfPartial}), (std::vector<NativeInt>{b, a}));
    // amounts sort as numbers
    std::vector<NativeInt> byBalance;
    Package.GetIndex(3)->Iterate([&](String&, NativeInt& ARef, const void*, Integer) { byBalance.push_back(ARef); }, false,
                                 nullptr);
    EXPECT_EQ(byBalance, (std::vector<NativeInt>{c, a, b}));
    // active indexes follow additions in the right key's index, also with the ID not first
    const Integer d = Package.Add(std::vector<String>{u"Účet 7", u"SK7", u"0000000007", u"7"}, 2);
    EXPECT_EQ(Seek(2, u"SK7"), std::vector<NativeInt>{d});
    EXPECT_EQ(Seek(1, u"Účet 7"), std::vector<NativeInt>{d});
    EXPECT_EQ(Package.IndexByName(u"Názov")->IndexName(), u"Primárny kľúč") << "a package without a description";
    // a second entry with the same ID, or the same unique key, is refused and removed again
    const Integer count = Package.Count(), used = Package.UsedItemCount();
    EXPECT_EQ(CodeOfInDatapackage([&] { Package.Add(u"0000000012"); }), 3306);
    EXPECT_EQ(CodeOfInDatapackage([&] { Package.Add(std::vector<String>{u"0000000077", u"Účet 77", u"SK12", u"0"}, 0); }), 3306);
    EXPECT_EQ(Package.UsedItemCount(), used);
    EXPECT_FALSE(Package.IsValidCookie(count));
    EXPECT_TRUE(Seek(0, u"0000000077").empty());
    // changes of keys reach the indexes
    Package.SetKey(a, 1, u"SK12X");
    EXPECT_EQ(Seek(2, u"SK12X"), std::vector<NativeInt>{a});
    Package.Delete(b);
    EXPECT_TRUE(Seek(2, u"SK100").empty());
    EXPECT_TRUE(Seek(0, u"0000000100").empty());
}

TEST_F(DataPackage, AFilterDecidesWhetherAnEntryStays) {
    DefineKeys();
    Package.RebuildIndexes();
    Package.OnFilterItem = [](TQxPackageItem* AItem, bool& Accept) { Accept = AItem->GetKey(1) != u"SK13"; };
    const Integer kept = Package.Add(IPtr<IQxBusinessMoniker>(new TAccountMoniker(Space.get(), u"0000000012")));
    const Integer dropped = Package.Add(IPtr<IQxBusinessMoniker>(new TAccountMoniker(Space.get(), u"0000000013")));
    EXPECT_TRUE(Package.IsValidCookie(kept));
    EXPECT_FALSE(Package.IsValidCookie(dropped));
    EXPECT_TRUE(Seek(0, u"0000000013").empty());
    EXPECT_EQ(Package.Opened(), std::vector<Integer>{kept});
}

// A package shown through its data collection: keys by the collection's order, a new object saved gets its ID
// in the package, changed values move the item.
TEST_F(DataPackage, ItsCollectionShowsTheEntries) {
    DefineKeys();
    for (Integer i : {3, 1, 2}) Package.Add(IPtr<IQxBusinessMoniker>(new TAccountMoniker(Space.get(), Format(u"%.10d", {i}))));
    Package.RebuildIndexes();
    IPtr<TQxCustPackageDataCollection> c(QxNew<TQxCustPackageDataCollection>(nullptr));
    c->SetDataPointer(&Package);
    Package.FillCollection(c.get());
    ASSERT_EQ(c->GetCount(), 3);
    EXPECT_EQ(c->GetPackageItem(0)->GetKey(), u"0000000003");
    auto defs = MakeIntf<IQxKeysDefinition, TQxKeysDefinition>();
    defs->Assign(Package.KeysDefinition());
    c->SetKeysDefinition(defs);
    c->SetOrder(3);
    c->SetSorted(true);
    EXPECT_EQ(c->GetPackageItem(0)->GetID(), u"0000000001");
    auto* item = dynamic_cast<TQxMonikerPackageData*>(c->FindDataItem(0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetAdditionalKeyByName(u"IBAN"), u"SK3");
    // edited through the item: the package's keys and indexes follow
    auto params = std::make_unique<TQxParameters>();
    params->NewFromDataType(dtString, u"BALANCE")->SetAsString(u"0.5");
    item->SetFieldValues(params.get());
    EXPECT_EQ(Package.GetKey(0, 2), u"0.5");
    EXPECT_EQ(c->GetPackageItem(0), item) << "re-sorted by the new balance";
    // a new object gets its ID on its first save
    auto fresh = IPtr<TAccountMoniker>(new TAccountMoniker(Space.get(), String()));
    fresh->Account()->Name = u"Nový účet";
    const Integer cookie = Package.Add(IPtr<IQxBusinessMoniker>(fresh.get()));
    c->AddCookie(cookie);
    auto* added = dynamic_cast<TQxMonikerPackageData*>(c->FindDataItem(cookie));
    added->Save();
    EXPECT_EQ(Package.GetOID(cookie), u"0000000251");
    EXPECT_EQ(Seek(0, u"0000000251"), std::vector<NativeInt>{cookie});
}

} // namespace

// A key that an index refuses (a second equal IBAN in the unique index) takes back everything the entry had
// put into the indexes: no index finds a removed entry, and a refused refresh keeps the old values everywhere.
TEST_F(DataPackage, IndexesAndEntriesChangeTogetherOrNotAtAll) {
    DefineKeys();
    const Integer a = Package.Add(IPtr<IQxBusinessMoniker>(new TAccountMoniker(Space.get(), u"0000000012")));
    Package.RebuildIndexes();
    for (Integer i = 1; i <= 3; ++i) Package.GetIndex(i);  // every key index active
    // A new entry whose IBAN collides: its name went into the name index first.
    IPtr<IQxBusinessMoniker> twin(new TAccountMoniker(Space.get(), u"0000000013"));
    static_cast<TAccountMoniker*>(twin.get())->Account()->Iban = u"SK12";
    const Integer used = Package.UsedItemCount();
    EXPECT_EQ(CodeOfInDatapackage([&] { Package.Add(twin); }), 3306);
    EXPECT_EQ(Package.UsedItemCount(), used);
    EXPECT_TRUE(Seek(0, u"0000000013").empty());
    EXPECT_TRUE(Seek(1, u"Účet 13").empty()) << "the name index lost the refused entry";
    EXPECT_EQ(Seek(2, u"SK12"), std::vector<NativeInt>{a});
    // The same by values: the first key went in, the second was refused.
    EXPECT_EQ(CodeOfInDatapackage([&] { Package.Add(std::vector<String>{u"0000000077", u"Účet 77", u"SK12", u"77"}, 0); }), 3306);
    EXPECT_TRUE(Seek(1, u"Účet 77").empty());
    EXPECT_EQ(Seek(2, u"SK12"), std::vector<NativeInt>{a}) << "the owner of the value keeps it";
    // A refresh of keys whose new IBAN collides: the name change is taken back as well.
    const Integer b = Package.Add(IPtr<IQxBusinessMoniker>(new TAccountMoniker(Space.get(), u"0000000014")));
    TAccount* account = static_cast<TAccountMoniker*>(Package.GetMoniker(b).get())->Account();
    account->Name = u"Premenovaný";
    account->Iban = u"SK12";
    EXPECT_EQ(CodeOfInDatapackage([&] { Package.PopulateKeys(b, false); }), 3306);
    EXPECT_EQ(Package.GetKey(b, 0), u"Účet 14");
    EXPECT_EQ(Seek(1, u"Účet 14"), std::vector<NativeInt>{b});
    EXPECT_TRUE(Seek(1, u"Premenovaný").empty());
    EXPECT_EQ(Seek(2, u"SK14"), std::vector<NativeInt>{b});
    EXPECT_EQ(Seek(2, u"SK12"), std::vector<NativeInt>{a});
    // A single key changed to a refused value keeps its old entry.
    EXPECT_EQ(CodeOfInDatapackage([&] { Package.SetKey(b, 1, u"SK12"); }), 3306);
    EXPECT_EQ(Seek(2, u"SK14"), std::vector<NativeInt>{b});
    EXPECT_EQ(Package.GetKey(b, 1), u"SK14");
    // Removing the entries leaves every index empty of them.
    Package.Delete(b);
    Package.Delete(a);
    for (Integer i = 0; i <= 3; ++i) EXPECT_EQ(Package.GetIndex(i)->Count(), 0) << "index " << i;
}


// A row of loaded entity values is an entry whose ID sits at the values' own ID position; the wait texts
// take format arguments.
TEST_F(DataPackage, LoadedValuesBecomeAnEntryAndWaitTextsTakeArguments) {
    DefineKeys();
    auto row = TRc<TQxRowBuffer>::New(new TQxRowBuffer());
    TQxInputRowBuffer shape;
    shape.NewStrData(u"NAME", u"Účet 7");
    shape.NewStrData(u"ID", u"0000000007");
    shape.NewStrData(u"IBAN", u"SK7");
    shape.NewStrData(u"BALANCE", u"7");
    row->Get()->AssignFrom(&shape);
    const Integer c = Package.Add(IPtr<IEntityValues>(new TEntityValues(row, nullptr, Core::Types::TVec<TEntityValuesField>())));
    EXPECT_EQ(Package.GetOID(c), u"0000000007");
    EXPECT_EQ(Package.GetKey(c, 0), u"Účet 7");
    EXPECT_EQ(Package.GetKey(c, 2), u"7");

    IPtr<wait_log_test::TWaitLog> wait(new wait_log_test::TWaitLog);
    TQxMonikerPackage p;
    p.Description = u"Účty";
    p.SetWaitWin(IPtr<IQxWaitWinObject>(wait.get()));
    p.WaitWinStart(u"Krok %d z %d", {1, 3});
    p.WaitWinChangeText(u"Krok %d z %d", {2, 3});
    EXPECT_EQ(wait->Log, (std::vector<String>{u"Balíček - Účty | Krok 1 z 3", u"Krok 2 z 3"}));
}

// A key the package does not hold is reported with the class's description from the repository's class
// descriptor; without a descriptor the package's own description stands in.
TEST_F(DataPackage, AnUnknownKeyNamesTheClassAsTheRepositoryDescribesIt) {
    DefineKeys();
    const Integer a = Package.Add(std::vector<String>{u"0000000001", u"Účet 1", u"SK1", u"1"}, 0);
    std::string dir = TestTempTemplate("kb_pkgdesc_");
    dir = mkdtemp(dir.data());
    CreateTopAppContext();
    RegisterHostStorageServices(GetTopAppContext(), FromUtf8(dir + "/local.db"), FromUtf8(dir + "/server.db"));
    Package.Description = u"Balík účtov";
    auto message = [&](const std::function<void()>& AProc) {
        try {
            AProc();
        } catch (const QxError& E) {
            EXPECT_EQ(E.ErrorCode(), 3305);
            return E.Message();
        }
        ADD_FAILURE() << "no error";
        return String();
    };
    EXPECT_EQ(message([&] { Package.GetKeyByName(u"Mena", a); }), u"V package není klíč Mena (Balík účtov)");
    {
        TQxClassDescriptor desc(GetTopAppContext());
        ASSERT_TRUE(desc.Open(CAccount, toWriteOnly));
        desc.SetName(u"Account");
        desc.SetDescription(u"Bankový účet");
        desc.Flush();
    }
    EXPECT_EQ(message([&] { Package.GetKeyByName(u"Mena", a); }), u"V package není klíč Mena (Bankový účet)");
    EXPECT_EQ(message([&] { Package.GetKeyByExpression(u"CURRENCY", a); }),
              u"V package není klíč Expression=CURRENCY (Bankový účet)");
    DisposeTopAppContext();
    std::filesystem::remove_all(dir);
}
