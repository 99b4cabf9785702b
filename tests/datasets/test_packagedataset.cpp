// Package datasets over accounts stored through the backend's SQLite host session: a package with holes shown
// as a dataset with a bounded number of open monikers, records inserted as entries and deleted from the
// package, IDs sought through the primary index, keys added to the package when a sort asks for them, and
// the dynamic-SQL compact dataset sorting by a key or through its order links.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "AccountObjects.h"
#include "DataDataSetFixture.h"
#include "WaitLog.h"
#include "controls/uQxWaitWin.h"
#include "OrderedSQL.h"
#include "datasets/uDynSQLCompactDataSet.h"
#include "platform/rtl/TypInfo.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uQRLStringList.h"

using namespace account_test;
using namespace ordered_sql_test;

namespace {

struct TPackageEvents : TObject {
    IPtr<IQxObjectSpace> Space;
    bool CanAdd = true;
    int Added = 0, Sorted = 0;
    std::function<void()> OnAdded;
    void GetSpace(TObject*, IPtr<IQxObjectSpace>& ASpace) { ASpace = Space; }
    void CanAddIndex(bool& ACan) { ACan = CanAdd; }
    void AddIndex(TObject*) {
        ++Added;
        if (OnAdded) OnAdded();
    }
    void AfterSort(TObject*) { ++Sorted; }
};

class PackageDataSet : public ::testing::Test {
protected:
    void SetUp() override {
        TScriptedDialogs::Install();
        CreateAccounts(H, 300);
        Events.Space = IPtr<IQxObjectSpace>(Space.get());
        DS.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TPackageEvents::GetSpace));
        DS.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
        TQRLStringList keys;
        keys.Add(u"Nazov");
        DS.SetKeyNames(&keys);
        DS.AutoFill = true;
        DS.OnCanAddIndex = TQxCanAddIndexEvent(&Events, &TPackageEvents::CanAddIndex);
        DS.OnAddIndex = TNotifyEvent(&Events, &TPackageEvents::AddIndex);
        DS.SetOnAfterSort(TNotifyEvent(&Events, &TPackageEvents::AfterSort));
        // entries as a query would give them: the ID first, then the key values
        const auto ids = Column0(H, u"SELECT ID FROM ACCOUNTS ORDER BY ID");
        const auto names = Column0(H, u"SELECT NAME FROM ACCOUNTS ORDER BY ID");
        for (size_t i = 0; i < ids.size(); ++i) DS.Package()->Add(std::vector<String>{ids[i], names[i]}, 0);
    }
    String Field(const char16_t* AName) { return DS.FieldByName(AName)->AsString(); }

    Host H;
    IPtr<TAccountSpace> Space{new TAccountSpace(H)};
    TPackageEvents Events;
    TQxCompactDataSet DS;
};

TEST_F(PackageDataSet, ShowsAPackageWithHolesKeepingFewMonikersOpen) {
    DS.Package()->Delete(1);
    DS.Open();
    EXPECT_EQ(DS.RecordCount(), 299);
    EXPECT_EQ(Field(u"NAME"), u"Účet 1");
    DS.Next();
    EXPECT_EQ(Field(u"NAME"), u"Účet 3") << "the hole is skipped";
    Integer seen = 2;
    size_t mostOpen = 0;
    for (DS.Next(); !DS.Eof(); DS.Next()) {
        EXPECT_EQ(DS.CurrentObjectOID(), DS.Package()->GetOID(seen + 1));
        mostOpen = std::max(mostOpen, DS.Package()->Opened().size());
        ++seen;
    }
    EXPECT_EQ(seen, 299);
    EXPECT_LE(mostOpen, 201u);
    EXPECT_GE(DS.Package()->Opened().size(), 100u);
    EXPECT_LE(DS.Package()->Opened().size(), 200u);
    // the package keeps the data items' keys: sorting needs no objects
    const int made = Space->MonikersMade;
    EXPECT_TRUE(DS.SortByField(u"NAME", dssDescending));
    DS.First();
    EXPECT_EQ(Field(u"NAME"), u"Účet 99");
    EXPECT_LE(Space->MonikersMade - made, 3) << "only the shown records";
}

// The owner supplies the objects through a method event that a form binds by name.
struct TPackageObjectSupplier : TObject {
    TAccountSpace* Space = nullptr;
    int Asked = 0;
    void Supply(const String& AOID, IPtr<IQxBusinessObject>& AObject) {
        ++Asked;
        AObject = Space->GetBusinessMoniker(CAccount, AOID, false)->GetBusinessObject();
    }
};

TEST_F(PackageDataSet, TheOwnerSuppliesTheObjectsThroughItsPublishedEvent) {
    EXPECT_NE(GetPropInfo(&DS, u"OnGetBusinessObject"), nullptr);
    TPackageObjectSupplier supplier;
    supplier.Space = Space.get();
    DS.SetOnGetBusinessObject(TQxGetBusinessObjectEvent(&supplier, &TPackageObjectSupplier::Supply));
    DS.Open();
    EXPECT_EQ(Field(u"NAME"), u"Účet 1");
    EXPECT_GT(supplier.Asked, 0);
    EXPECT_TRUE(DS.OnGetBusinessObject() == TQxGetBusinessObjectEvent(&supplier, &TPackageObjectSupplier::Supply));
}

TEST_F(PackageDataSet, RecordsBecomeAndLeaveEntries) {
    DS.Open();
    const Integer used = DS.Package()->UsedItemCount();
    DS.Append();
    DS.FieldByName(u"NAME")->SetAsString(u"Nový účet");
    DS.Post();
    EXPECT_EQ(DS.Package()->UsedItemCount(), used + 1);
    EXPECT_EQ(DS.Package()->GetOID(300), u"0000000301") << "the entry takes the ID of the first save";
    EXPECT_EQ(DS.CurrentObjectOID(), u"0000000301");
    // a failed insert leaves no entry behind
    DS.Append();
    EXPECT_THROW(DS.Post(), EAbort);
    DS.Cancel();
    EXPECT_EQ(DS.Package()->UsedItemCount(), used + 1);
    EXPECT_FALSE(DS.Package()->IsValidCookie(301));
    // a deleted record leaves the package
    DS.Last();
    ASSERT_EQ(DS.CurrentObjectOID(), u"0000000301");
    DS.Delete();
    EXPECT_EQ(DS.Package()->UsedItemCount(), used);
    EXPECT_FALSE(DS.Package()->IsValidCookie(300));
    EXPECT_EQ(Column0(H, u"SELECT COUNT(*) FROM ACCOUNTS"), std::vector<String>{u"300"});
}

TEST_F(PackageDataSet, SeeksIDsThroughThePrimaryIndex) {
    DS.Package()->RebuildIndexes();
    DS.Open();
    EXPECT_TRUE(DS.SeekID(u"0000000150"));
    EXPECT_EQ(Field(u"NAME"), u"Účet 150");
    EXPECT_FALSE(DS.SeekID(u"0000009999"));
    // the index knows the ID, the dataset no longer shows its entry
    DS.DeleteCookie(199);
    EXPECT_FALSE(DS.SeekID(u"0000000200"));
    EXPECT_EQ(Field(u"NAME"), u"Účet 150") << "the cursor stays";
    EXPECT_EQ(DS.RecordCount(), 299);
}

// A key that a sort asks for is added to the package; a refusal (or a failure) changes nothing.
TEST_F(PackageDataSet, AddsAMissingKeyOrLeavesTheSortAsItWas) {
    DS.Package()->RebuildIndexes();
    DS.Open();
    ASSERT_TRUE(DS.SortByField(u"NAME", dssAscending));
    EXPECT_EQ(DS.Collection()->GetOrder(), 1);
    Events.CanAdd = false;
    EXPECT_FALSE(DS.SortByField(u"IBAN", dssAscending));
    EXPECT_TRUE(DS.Collection()->GetSorted()) << "refused before the collection's state changed";
    EXPECT_EQ(DS.Collection()->GetOrder(), 1);
    EXPECT_EQ(Events.Added, 0);
    Events.CanAdd = true;
    // The new key's values come from the owner, as a query gives them; no object is opened for them.
    Integer padded = -1;
    Events.OnAdded = [&] {
        TQxMonikerPackage* package = DS.Package();
        padded = package->GetKey(0, 0) == u"Účet 1" && package->GetKey(0, 1).empty() ? 1 : 0;
        const auto ids = Column0(H, u"SELECT ID FROM ACCOUNTS ORDER BY ID");
        const auto ibans = Column0(H, u"SELECT IBAN FROM ACCOUNTS ORDER BY ID");
        for (Integer c = package->GetFirstCookie(); c >= 0; c = package->GetNextCookie(c))
            for (size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == package->GetOID(c)) package->SetKey(c, 1, ibans[i]);
    };
    const int made = Space->MonikersMade;
    EXPECT_TRUE(DS.SortByField(u"IBAN", dssDescending));
    EXPECT_EQ(padded, 1) << "every entry holds an empty value of the new key before the owner fills it";
    EXPECT_LE(Space->MonikersMade - made, 3) << "only the shown records are opened";
    EXPECT_EQ(Events.Added, 1);
    EXPECT_EQ(DS.Package()->KeysDefinition()->GetKeyDescriptions()->GetCount(), 2);
    EXPECT_EQ(DS.Collection()->GetOrder(), 2);
    EXPECT_TRUE(DS.Collection()->GetDescendingOrder());
    DS.First();
    EXPECT_EQ(Field(u"IBAN"), u"SK99");
    // the entries have values of the new key and its index finds them
    EXPECT_EQ(DS.Package()->GetKey(0, 1), u"SK1");
    NativeInt cookie = -1;
    EXPECT_TRUE(DS.Package()->GetIndex(2)->SeekKey(u"SK250", cookie));
    EXPECT_EQ(cookie, 249);
    // Without an owner that supplies values the sort still works: every value is empty.
    Events.OnAdded = nullptr;
    EXPECT_TRUE(DS.SortByField(u"BALANCE", dssAscending));
    EXPECT_EQ(DS.Package()->GetKey(5, 2), u"");
    EXPECT_FALSE(DS.CanSortField(u"CODE"));
    TQxCompactDataSet none;
    EXPECT_FALSE(none.CanSortField(u"NAME")) << "no class yet";
}

// Sorting again by the key in force orders the records anew by the values the entries hold now, and the
// dataset's listeners hear of it like of any other sort.
TEST_F(PackageDataSet, TheSortInForceIsAppliedAgainAndTold) {
    TPackageEvents changes;
    DS.OnChangeOrder = TNotifyEvent(&changes, &TPackageEvents::AfterSort);
    DS.Open();
    ASSERT_TRUE(DS.SortByField(u"NAME", dssAscending));
    EXPECT_EQ(changes.Sorted, 1);
    DS.First();
    ASSERT_EQ(Field(u"NAME"), u"Účet 1");
    DS.Package()->SetKey(1, 0, u"A"); // the owner changed the entry of "Účet 2"
    EXPECT_TRUE(DS.SortByField(u"NAME", dssAscending));
    EXPECT_EQ(changes.Sorted, 2);
    DS.First();
    EXPECT_EQ(Field(u"NAME"), u"Účet 2");
}

// A key added for a sort is indexed with the others: the package rebuilds its indexes also when it had none.
TEST_F(PackageDataSet, AKeyAddedForASortIsIndexed) {
    DS.Open();
    ASSERT_FALSE(DS.Package()->Indexed());
    Events.OnAdded = [&] {
        for (Integer c = DS.Package()->GetFirstCookie(); c >= 0; c = DS.Package()->GetNextCookie(c))
            DS.Package()->SetKey(c, 1, Format(u"SK%d", {c + 1}));
    };
    ASSERT_TRUE(DS.SortByField(u"IBAN", dssAscending));
    EXPECT_TRUE(DS.Package()->Indexed());
    EXPECT_EQ(DS.Package()->IndexCount(), 3);
    NativeInt cookie = -1;
    EXPECT_TRUE(DS.Package()->GetIndex(2)->SeekKey(u"SK42", cookie));
    EXPECT_EQ(cookie, 41);
}

struct TCustomKeys : public TInterfacedObject, public IQxMonikerPackageCustomKeys {
    QX_CLASS(TCustomKeys, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxMonikerPackageCustomKeys)
    void Add(TStrings* ANames) override { ANames->Add(u"Iban"); }
};

TEST_F(PackageDataSet, TheClassGivesTheDefaultKeysAndIndexesReportTheirProgress) {
    TQxMonikerPackage p;
    p.ObjectSpace = IPtr<IQxObjectSpace>(Space.get());
    p.BusinessObjectCLSID = CAccount;
    TQRLStringList defaults;
    defaults.Add(u"Zostatok");
    defaults.Add(u"Neznamy");
    String defaultKey = u"Kod";
    p.SetDefaultKeysDefinition(CAccount, &defaults, defaultKey, IPtr<IQxMonikerPackageCustomKeys>(new TCustomKeys));
    TQRLStringList names;
    p.KeysDefinition()->FillKeyNames(&names);
    EXPECT_EQ(names.Text(), u"Zostatok\r\nNazov\r\nKod\r\nIban\r\n");
    EXPECT_EQ(defaultKey, u"Kod");
    defaultKey = u"Nic";
    p.SetDefaultKeysDefinition(CAccount, nullptr, defaultKey, nullptr);
    EXPECT_EQ(defaultKey, u"Nazov") << "the first key that is not internal";
    // an entry's moniker answers the package's key values without loading its object
    DS.Open();
    IPtr<IQxBusinessMoniker> m = DS.Package()->GetMonikerWithKeys(4);
    DS.Package()->SetKey(4, 0, u"Známa hodnota");
    EXPECT_EQ(Supports<IQxBusinessMonikerKeys>(DS.Package()->GetMonikerWithKeys(4))->GetKey(0), u"Známa hodnota");
    EXPECT_FALSE(m->IsLoaded());
    // building an index reports on the package's wait window
    IPtr<wait_log_test::TWaitLog> wait(new wait_log_test::TWaitLog);
    TQxMonikerPackage q;
    q.Description = u"Účty";
    q.SetWaitWin(IPtr<IQxWaitWinObject>(wait.get()));
    TQxBusinessKeyDescRecord k;
    k.fName = u"Nazov";
    k.fDisplayName = u"Názov účtu";
    k.DataType = ktString;
    q.KeysDefinition()->GetKeyDescriptions()->Add(k);
    q.Add(std::vector<String>{u"0000000001", u"b"}, 0);
    q.Add(std::vector<String>{u"0000000002", u"a"}, 0);
    q.RebuildIndexes();
    wait->Log.clear();
    q.GetIndex(1);
    EXPECT_EQ(wait->Log, (std::vector<String>{u"Balíček - Účty | Načítanie dát kľúča - Názov účtu...",
                                              u"Načítanie dát kľúča - Názov účtu - 2",
                                              u"Balíček - Účty | Triedim kľúč - Názov účtu", u"stop", u"stop"}));
}

TEST_F(PackageDataSet, DynamicSQLSortsByAKeyOrThroughItsOrderLinks) {
    TOrderedFactory factory;
    for (const char16_t* id : {u"ORDER_A", u"NAME", u"IBAN", u"ČÍSLO_ÚČTU"}) factory.SQL->Links.push_back(IPtr<TOrderLink>(new TOrderLink(id)));
    TQxDynSQLCompactDataSet ds(nullptr, &factory);
    ds.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TPackageEvents::GetSpace));
    ds.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
    TQRLStringList keys;
    keys.Add(u"Nazov");
    keys.Add(u"Iban");
    ds.SetKeyNames(&keys);
    ds.Open();
    for (Integer i = 1; i <= 3; ++i) ds.AddCookie(ds.Package()->Add(Format(u"%.10d", {i})));
    // one field with a usable key: in memory, the links stay unused
    EXPECT_TRUE(ds.SortByField(u"Nazov", dssDescending));
    EXPECT_TRUE(factory.SQL->ByKey);
    EXPECT_EQ(factory.SQL->KeyName, u"Nazov");
    for (auto& l : factory.SQL->Links) EXPECT_EQ(l->Kind, okNone);
    // two fields go through the links, listed in the links' order
    auto crate = TQRLFieldsSortCrate::New();
    crate->Add(u"IBAN", dssDescending, u"");
    crate->Add(u"NAME", dssAscending, u"");
    EXPECT_TRUE(ds.SortData(crate));
    EXPECT_FALSE(factory.SQL->ByKey);
    EXPECT_EQ(factory.SQL->Links[2]->Kind, okDescending);
    EXPECT_EQ(factory.SQL->Links[2]->Order, 0);
    EXPECT_EQ(factory.SQL->Links[1]->Order, 1);
    ds.Sorter()->ActualizeSortingInfo();
    ASSERT_EQ(ds.GetSortingItemsCount(), 2);
    EXPECT_EQ(ds.GetSortingItems(0)->GetName(), u"NAME");
    EXPECT_EQ(ds.GetSortingItems(1)->GetName(), u"IBAN");
    EXPECT_EQ(ds.GetSortingItems(1)->GetSortingType(), dssDescending);
    // a mapping names a link by its ID, without regard to case
    TQRLStringList mappings;
    mappings.Add(u"Meno=order_a");
    ds.SetMappings(&mappings);
    factory.SQL->PreferByKey = false;
    EXPECT_TRUE(ds.SortByField(u"Meno", dssAscending));
    EXPECT_EQ(factory.SQL->Links[0]->Kind, okAscending);
    EXPECT_EQ(factory.SQL->Links[2]->Kind, okNone);
    // letters beyond ASCII too
    mappings.Add(u"Číslo=číslo_účtu");
    ds.SetMappings(&mappings);
    EXPECT_TRUE(ds.SortByField(u"Číslo", dssDescending));
    EXPECT_EQ(factory.SQL->Links[3]->Kind, okDescending);
    // a field without a link ends the sort after the earlier ones were applied
    crate = TQRLFieldsSortCrate::New();
    crate->Add(u"NAME", dssAscending, u"");
    crate->Add(u"MENA", dssAscending, u"");
    EXPECT_FALSE(ds.SortData(crate));
    EXPECT_EQ(factory.SQL->Links[1]->Kind, okAscending);
    EXPECT_TRUE(ds.CanSortField(u"Iban"));
    EXPECT_FALSE(ds.CanSortField(u"MENA"));
}

} // namespace

// A record whose entry left the dataset (DeleteCookie) is reported on Delete and on Post; its neighbour, on which
// the cursor then stands, is neither deleted nor given the record's values.
TEST_F(PackageDataSet, ARecordWhoseEntryLeftTouchesNoOtherObject) {
    DS.Open();
    DS.Next();
    ASSERT_EQ(Field(u"NAME"), u"Účet 2");
    DS.DeleteCookie(1);
    EXPECT_THROW(DS.Delete(), EAbort);
    EXPECT_EQ(TScriptedDialogs::Shown.back(),
              u"Chyba|Záznam nenájdený. Je možné, že ho zmazal iný užívateľ.\r\nOdporúčame občerstviť agendu.");
    EXPECT_TRUE(DS.Package()->IsValidCookie(2));
    EXPECT_EQ(Column0(H, u"SELECT COUNT(*) FROM ACCOUNTS"), std::vector<String>{u"300"});
    DS.Refresh();
    DS.SetRecNo(3);
    ASSERT_EQ(Field(u"NAME"), u"Účet 3");
    DS.Edit();
    DS.FieldByName(u"NAME")->SetAsString(u"Zmenený");
    DS.DeleteCookie(2);
    EXPECT_THROW(DS.Post(), EDatabaseError);
    DS.Cancel();
    EXPECT_EQ(Column0(H, u"SELECT NAME FROM ACCOUNTS WHERE ID = '0000000004'"), std::vector<String>{u"Účet 4"});
    EXPECT_EQ(Column0(H, u"SELECT COUNT(*) FROM ACCOUNTS WHERE NAME = 'Zmenený'"), std::vector<String>{u"0"});
    // nor does a forced field update reach the neighbour's object
    DS.ForcedFieldUpdates = true;
    DS.Refresh();
    DS.SetRecNo(4);
    ASSERT_EQ(Field(u"NAME"), u"Účet 4");
    DS.Edit();
    DS.DeleteCookie(3);
    EXPECT_THROW(DS.FieldByName(u"NAME")->SetAsString(u"Zmenený"), EDatabaseError);
    const IPtr<IQxBusinessObject> neighbour = DS.CurrentObject();
    ASSERT_TRUE(neighbour);
    EXPECT_EQ(neighbour->GetOID(), u"0000000005");
    EXPECT_EQ(dynamic_cast<TAccount*>(neighbour.get())->Name, u"Účet 5");
    DS.Cancel();
}

// An entry taken out of the dataset takes its pending cached update with it: a pending insert is discarded, and
// applying the updates afterwards reaches no freed record.
TEST_F(PackageDataSet, AnEntryTakenOutTakesItsCachedUpdateWithIt) {
    DS.SetCachedUpdates(true);
    DS.Open();
    DS.Next();
    DS.Edit();
    DS.FieldByName(u"NAME")->SetAsString(u"Neuložený");
    DS.Post();
    DS.Append();
    DS.FieldByName(u"NAME")->SetAsString(u"Nový neuložený");
    DS.Post();
    ASSERT_EQ(DS.Updates()->Count(), 2);
    ASSERT_TRUE(DS.Package()->IsValidCookie(300));
    DS.DeleteCookie(1);
    DS.DeleteCookie(300);
    EXPECT_EQ(DS.Updates()->Count(), 0);
    EXPECT_FALSE(DS.Package()->IsValidCookie(300)) << "the pending insert is discarded";
    DS.ApplyUpdates();
    DS.Close();
    EXPECT_EQ(Column0(H, u"SELECT COUNT(*) FROM ACCOUNTS"), std::vector<String>{u"300"});
    EXPECT_EQ(Column0(H, u"SELECT NAME FROM ACCOUNTS WHERE ID = '0000000002'"), std::vector<String>{u"Účet 2"});
}

namespace {
// Asks for each object once per opening of its moniker; refuses the calculation of one record once.
struct TAskedOnce : TObject {
    TAccountSpace* Space = nullptr;
    std::map<String, int> Asked;
    String Refuse;
    void Supply(const String& AOID, IPtr<IQxBusinessObject>& AObject) {
        ++Asked[AOID];
        AObject = Space->GetBusinessMoniker(CAccount, AOID, false)->GetBusinessObject();
    }
    void Calc(TDataSet* ADataSet) {
        if (!Refuse.empty() && ADataSet->FieldByName(u"NAME")->AsString() == Refuse) {
            Refuse.clear();
            throw Exception(u"refused");
        }
    }
};
} // namespace

// A record whose calculation is refused is not given: Last shows the one before it, and the moves after it start
// there. The package keeps every moniker it opened, so each object is asked for once, whichever record a refused
// calculation made the moves reach first, and every record is given afterwards.
TEST_F(PackageDataSet, ARefusedCalculationPassesItsRecordOverAndEachObjectIsAskedForOnce) {
    TAskedOnce owner;
    owner.Space = Space.get();
    DS.SetOnGetBusinessObject(TQxGetBusinessObjectEvent(&owner, &TAskedOnce::Supply));
    DS.SetMaxMonikers(1000);
    DS.SetSelectFieldName(u"SELECTED");
    DS.OnCalcFields = {&owner, &TAskedOnce::Calc};
    DS.Open();
    owner.Refuse = u"Účet 300";
    DS.Last();
    EXPECT_EQ(Field(u"NAME"), u"Účet 299");
    EXPECT_TRUE(DS.Eof());
    DS.Prior();
    EXPECT_EQ(Field(u"NAME"), u"Účet 298");
    Integer seen = 0;
    for (DS.First(); !DS.Eof(); DS.Next()) EXPECT_EQ(Field(u"NAME"), u"Účet " + IntToStr(++seen));
    EXPECT_EQ(seen, 300);
    EXPECT_EQ(owner.Asked.size(), 300u);
    for (const auto& [oid, times] : owner.Asked) EXPECT_EQ(times, 1) << ToUtf8(oid);
}
