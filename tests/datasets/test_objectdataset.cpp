// The business-object datasets over accounts stored in a SQLite database through the backend's host session:
// browsing, editing, inserting, cancelling and deleting objects, data protection hiding a field, recovery after
// a failed save, refreshing stale records, and sorting by business keys.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "../business/ContextStubs.h"
#include "AccountObjects.h"
#include "DataDataSetFixture.h"
#include "db/LaterCloser.h"
#include "datasets/uMonikerDataSet.h"
#include "datasets/uPackageDataSet.h"
#include "datasets/uRowsDataSet.h"
#include "controls/uQCLEdit.h"
#include "platform/vcl/ExtCtrls.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uQRLStringList.h"
#include "business/uBusObjFieldInfo.h"
#include "scripting/uSysEventHook.h"
#include "backend/iReposStorage.h"
#include "system/uAppContext.h"

using namespace account_test;

namespace {

// Handlers of the datasets' events.
struct TObjectEvents : TObject {
    IPtr<IQxObjectSpace> Space;
    int Sorted = 0;
    bool PerformDelete = true;
    void GetSpace(TObject*, IPtr<IQxObjectSpace>& ASpace) { ASpace = Space; }
    void AfterSort(TObject*) { ++Sorted; }
    void ValidateDelete(TQxDataDataSet*, const String&, bool& APerform) { APerform = PerformDelete; }
};

class ObjectDataSet : public ::testing::Test {
protected:
    void SetUp() override {
        TScriptedDialogs::Install();
        CreateAccounts(H, 3);
        Events.Space = IPtr<IQxObjectSpace>(Space.get());
        DS.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TObjectEvents::GetSpace));
        DS.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
        for (const char16_t* id : {u"0000000001", u"0000000002", u"0000000003"})
            DS.AddMoniker(Space->GetBusinessMoniker(CAccount, id, false));
        DS.Open();
    }
    TAccount* Account() { return dynamic_cast<TAccount*>(DS.CurrentObject().get()); }
    // The source of the dataset frees the module that holds it at the given firing of its data change.
    static void FreedBySource(TDataSource& ASource, dbtests::TLaterCloser& ACloser, TDataSet* AData,
                              TComponent* AModule, Integer AAt) {
        ASource.SetDataSet(AData);
        ACloser.Form = AModule;
        ACloser.At = AAt;
        ASource.OnDataChange = TDataChangeEvent(&ACloser, &dbtests::TLaterCloser::Data);
    }
    // A dataset of the three accounts held by a module, open on the first.
    template <class TData = TQxObjectDataSet> TData* AccountsOn(TComponent* AModule) {
        auto* data = new TData(AModule);
        data->SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TObjectEvents::GetSpace));
        data->SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
        for (const char16_t* id : {u"0000000001", u"0000000002", u"0000000003"})
            data->AddMoniker(Space->GetBusinessMoniker(CAccount, id, false));
        data->Open();
        return data;
    }
    String Field(const char16_t* AName) { return DS.FieldByName(AName)->AsString(); }
    String Stored(const String& AID, const char16_t* AColumn) {
        auto v = Column0(H, Format(u"SELECT %s FROM ACCOUNTS WHERE ID = '%s'", {String(AColumn), AID}));
        return v.empty() ? u"<none>" : v[0];
    }

    Host H;
    IPtr<TAccountSpace> Space{new TAccountSpace(H)};
    TObjectEvents Events;
    TQxObjectDataSet DS;
};

TEST_F(ObjectDataSet, BrowsesTheObjectsOfItsMonikers) {
    EXPECT_EQ(DS.RecordCount(), 3);
    EXPECT_EQ(Field(u"NAME"), u"Účet 1");
    EXPECT_EQ(DS.CurrentObjectOID(), u"0000000001");
    DS.Next();
    EXPECT_EQ(Field(u"IBAN"), u"SK2");
    DS.Last();
    EXPECT_EQ(Field(u"BALANCE"), u"3");
    EXPECT_TRUE(DS.SeekID(u"0000000002"));
    EXPECT_EQ(Field(u"NAME"), u"Účet 2");
    EXPECT_EQ(DS.BookmarkToID(DS.GetBookmark()), u"0000000002");
    EXPECT_EQ(DS.GetMonikerById(u"0000000003")->GetOID(), u"0000000003");
    DS.Close();
    EXPECT_EQ(DS.CurrentObjectOID(), u"");
    // a closed dataset takes another class, and its packed identifier follows; an open one refuses
    EXPECT_EQ(DS.BusinessObjectCLSID(), QRLGuid::Pack(CAccount));
    const String other = QRLGuid::CreateNewPacked();
    DS.SetBusinessObjectCLSID(other);
    EXPECT_EQ(DS.BusinessObjectCLSID(), other);
    DS.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
    EXPECT_EQ(DS.BusinessObjectCLSID(), QRLGuid::Pack(CAccount));
    DS.Open();
    EXPECT_THROW(DS.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount)), EDatabaseError);
}

TEST_F(ObjectDataSet, EditsPostAndCancelThroughTheObject) {
    DS.Edit();
    DS.FieldByName(u"NAME")->SetAsString(u"Hlavný účet");
    // without forced updates the object changes only at Post
    EXPECT_EQ(Account()->Name, u"Účet 1");
    DS.Post();
    EXPECT_EQ(Stored(u"0000000001", u"NAME"), u"Hlavný účet");
    DS.Edit();
    DS.FieldByName(u"NAME")->SetAsString(u"Zabudnuté");
    DS.Cancel();
    EXPECT_EQ(Field(u"NAME"), u"Hlavný účet");
    EXPECT_EQ(Account()->Name, u"Hlavný účet");
    // forced updates write each change into the object at once and read the record again
    DS.ForcedFieldUpdates = true;
    DS.Edit();
    DS.FieldByName(u"IBAN")->SetAsString(u"SK99");
    EXPECT_EQ(Account()->Iban, u"SK99");
    Account()->Modified = true;
    DS.Cancel();
    // a cancelled change of an updated object is dropped by refreshing it
    EXPECT_EQ(Account()->Iban, u"SK1");
    EXPECT_EQ(Field(u"IBAN"), u"SK1");
}

TEST_F(ObjectDataSet, InsertsANewObjectAndForgetsItOnCancel) {
    DS.Append();
    ASSERT_TRUE(DS.NewObject());
    EXPECT_EQ(DS.CurrentObject(), DS.NewObject());
    EXPECT_EQ(Field(u"IBAN"), u"SK") << "prefilled";
    DS.FieldByName(u"NAME")->SetAsString(u"Termínovaný vklad");
    DS.Post();
    EXPECT_FALSE(DS.NewObject());
    EXPECT_EQ(DS.RecordCount(), 4);
    EXPECT_EQ(DS.CurrentObjectOID(), u"0000000004");
    EXPECT_EQ(Stored(u"0000000004", u"NAME || IBAN"), u"Termínovaný vkladSK");
    DS.Append();
    DS.FieldByName(u"NAME")->SetAsString(u"Nikdy");
    DS.Cancel();
    EXPECT_FALSE(DS.NewObject());
    EXPECT_EQ(DS.RecordCount(), 4);
    // a record that fails validation is not stored and leaves no record behind
    DS.Append();
    EXPECT_THROW(DS.Post(), EAbort);
    EXPECT_EQ(TScriptedDialogs::Shown.back(), u"Účet |Názov účtu musí byť vyplnený.");
    DS.Cancel();
    EXPECT_EQ(DS.RecordCount(), 4);
    EXPECT_EQ(Column0(H, u"SELECT COUNT(*) FROM ACCOUNTS"), std::vector<String>{u"4"});
}

// A hard refusal of a delete stands even when a handler would allow it.
TEST_F(ObjectDataSet, DeletesOnlyWhatTheObjectAllows) {
    DS.OnValidateDelete = TQxDataDataSetValidateEvent(&Events, &TObjectEvents::ValidateDelete);
    EXPECT_THROW(DS.Delete(), EAbort);
    EXPECT_EQ(DS.RecordCount(), 3);
    EXPECT_EQ(Stored(u"0000000001", u"ID"), u"0000000001");
    // the balance was cleared elsewhere: the refresh before the delete sees it
    H.Exec(u"UPDATE ACCOUNTS SET BALANCE = '0' WHERE ID = '0000000001'");
    DS.Delete();
    EXPECT_EQ(DS.RecordCount(), 2);
    EXPECT_EQ(Stored(u"0000000001", u"ID"), u"<none>");
    EXPECT_EQ(DS.CurrentObjectOID(), u"0000000002");
}

TEST_F(ObjectDataSet, AStaleRecordIsReportedAndLeftAsItWas) {
    Account(); // loaded
    H.Exec(u"DELETE FROM ACCOUNTS WHERE ID = '0000000001'");
    EXPECT_THROW(DS.Delete(), EAbort);
    EXPECT_EQ(TScriptedDialogs::Shown.back(),
              u"Chyba|Záznam nenájdený. Je možné, že ho zmazal iný užívateľ.\r\nOdporúčame občerstviť agendu.");
    EXPECT_EQ(DS.RecordCount(), 3);
    DS.RefreshBeforeEdit = true;
    EXPECT_THROW(DS.Edit(), EAbort);
    EXPECT_EQ(DS.State(), dsBrowse);
    // any failure of the refresh before an edit or a delete is reported so, also a silent abort
    DS.Next();
    struct TAborts : TObject {
        void On(TObject*) { throw EAbort(u"aborted"); }
    } aborts;
    DS.OnAfterUpdateFields = TNotifyEvent(&aborts, &TAborts::On);
    for (bool edit : {true, false}) {
        TScriptedDialogs::Shown.clear();
        EXPECT_THROW(edit ? DS.Edit() : DS.Delete(), EAbort);
        ASSERT_EQ(TScriptedDialogs::Shown.size(), 1u);
        EXPECT_EQ(TScriptedDialogs::Shown[0].substr(0, 6), u"Chyba|");
        EXPECT_EQ(DS.State(), dsBrowse);
        EXPECT_EQ(DS.RecordCount(), 3);
    }
    DS.OnAfterUpdateFields = TNotifyEvent();
}

TEST_F(ObjectDataSet, DataProtectionHidesAField) {
    Account()->HideIban = true;
    DS.Resync(0);
    TField* iban = DS.FieldByName(u"IBAN");
    EXPECT_FALSE(DS.Accessible(u"IBAN", u""));
    EXPECT_TRUE(DS.Accessible(u"IBAN", u"NAME")) << "the link field decides";
    EXPECT_EQ(TFieldHelper::DisplayTextProtected(iban), u"*****");
    EXPECT_EQ(TFieldHelper::DisplayTextProtected(DS.FieldByName(u"NAME")), u"Účet 1");
    EXPECT_THROW(iban->AsString(), EDataProtection_CannotRead);
    try {
        iban->AsString();
    } catch (const EDataProtection_CannotRead& e) {
        EXPECT_EQ(e.Message(), u"Nemáte oprávnenie k hodnote chránenej položky \"IBAN\" z triedy \"Účet\" záznamu \"0000000001\"!");
    }
    DS.Edit();
    EXPECT_THROW(iban->SetAsString(u"SK00 podvrh"), EDataProtection_CannotRead);
    DS.FieldByName(u"NAME")->SetAsString(u"Chránený");
    DS.Post();
    // the hidden value was never written
    EXPECT_EQ(Stored(u"0000000001", u"NAME || '/' || IBAN"), u"Chránený/SK1");
}

TEST_F(ObjectDataSet, AFailedSaveKeepsTheRecordEditableWithTheStoredValues) {
    DS.Edit();
    DS.FieldByName(u"NAME")->SetAsString(u"Neuložené");
    Account()->SaveFails = true;
    Account()->Invalid = true;
    try {
        DS.Post();
        FAIL() << "the save failed";
    } catch (const EQxDatabaseError& e) {
        EXPECT_EQ(e.Message().find(u"Zápis do databázy zlyhal\r\nPrípadné vami vykonané zmeny nebolo možné uložiť."), 0u);
    }
    EXPECT_EQ(DS.State(), dsEdit);
    EXPECT_EQ(Field(u"NAME"), u"Účet 1");
    Account()->SaveFails = false;
    Account()->Invalid = false;
    DS.Cancel();
    // a valid object that cannot be saved says so and keeps the user's values
    DS.Edit();
    DS.FieldByName(u"NAME")->SetAsString(u"Skúsim znova");
    Account()->SaveFails = true;
    try {
        DS.Post();
        FAIL() << "the save failed";
    } catch (const EQxDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"Zápis do databázy zlyhal\r\nZáznam nie je možné uložiť.");
    }
    EXPECT_EQ(Field(u"NAME"), u"Skúsim znova");
    EXPECT_EQ(Stored(u"0000000001", u"NAME"), u"Účet 1");
    // a save given up silently stays silent: no error to show, the record stays in edit
    Account()->SaveFails = false;
    Account()->SaveAborts = true;
    TScriptedDialogs::Shown.clear();
    EXPECT_THROW(DS.Post(), EAbort);
    EXPECT_TRUE(TScriptedDialogs::Shown.empty());
    EXPECT_EQ(DS.State(), dsEdit);
    EXPECT_EQ(Field(u"NAME"), u"Skúsim znova");
    Account()->SaveAborts = false;
    DS.Cancel();
}

TEST_F(ObjectDataSet, SortsByBusinessKeys) {
    DS.SetOnAfterSort(TNotifyEvent(&Events, &TObjectEvents::AfterSort));
    IPtr<IQRLDataSetSort> sort = Supports<IQRLDataSetSort>(IPtr<IInterface>(static_cast<IQRLDataSetSort*>(&DS)));
    ASSERT_TRUE(sort);
    EXPECT_EQ(DS.GetSortingItemsCount(), 0);
    EXPECT_TRUE(DS.SortByField(u"NAME", dssDescending));
    EXPECT_EQ(Field(u"NAME"), u"Účet 1") << "the cursor stays on its record";
    DS.First();
    EXPECT_EQ(Field(u"NAME"), u"Účet 3");
    EXPECT_EQ(DS.GetSortingItemsCount(), 1);
    EXPECT_EQ(DS.GetSortingItems(0)->GetName(), u"NAME");
    EXPECT_EQ(Events.Sorted, 1);
    // reopened, the dataset reports its sort by the key
    DS.Close();
    DS.Open();
    EXPECT_EQ(DS.GetSortingItems(0)->GetName(), u"Nazov");
    EXPECT_EQ(DS.GetSortingItems(0)->GetSortingType(), dssDescending);
    // a mapped name, a key's name and a legacy name find their keys; an internal key is not offered
    TQRLStringList mappings;
    mappings.Add(u"Meno=Nazov");
    DS.SetMappings(&mappings);
    EXPECT_TRUE(DS.CanSortField(u"Meno"));
    EXPECT_TRUE(DS.CanSortField(u"Zostatok"));
    EXPECT_TRUE(DS.CanSortField(u"Iban_ID"));
    EXPECT_FALSE(DS.CanSortField(u"CODE"));
    EXPECT_FALSE(DS.CanSortField(u"MENA"));
    for (const char16_t* id : {u"0000000001", u"0000000002", u"0000000003"})
        DS.AddMoniker(Space->GetBusinessMoniker(CAccount, id, false));
    DS.Resync(0);
    EXPECT_TRUE(DS.SortByField(u"Meno", dssAscending));
    DS.First();
    EXPECT_EQ(Field(u"NAME"), u"Účet 1");
    DS.Close();
    DS.Open();
    EXPECT_EQ(DS.GetSortingItems(0)->GetName(), u"Meno") << "the mapped name";
    EXPECT_FALSE(DS.SortByField(u"MENA", dssAscending));
    // one key at a time
    auto crate = TQRLFieldsSortCrate::New();
    crate->Add(u"NAME", dssAscending, u"");
    crate->Add(u"IBAN", dssAscending, u"");
    EXPECT_THROW(DS.SortData(crate), EQRLDataSetSorterException);
    EXPECT_TRUE(DS.Collection()->GetSorted());
    // the sorter is made once
    EXPECT_EQ(DS.Sorter().get(), DS.Sorter().get());
}

// Forced updates write through at once; a change the object refuses is reported and not made.
TEST_F(ObjectDataSet, ForcedUpdatesReportARefusedChange) {
    DS.ForcedFieldUpdates = true;
    Account()->IbanLocked = true;
    DS.Edit();
    EXPECT_THROW(DS.FieldByName(u"IBAN")->SetAsString(u"SK00"), EAbort);
    ASSERT_FALSE(TScriptedDialogs::Shown.empty());
    EXPECT_EQ(TScriptedDialogs::Shown.back().find(u"Upozornenie|Zmena hodnoty \"IBAN\" nie je povolená"), 0u);
    EXPECT_EQ(Account()->Iban, u"SK1");
    EXPECT_EQ(Field(u"IBAN"), u"SK1") << "the record shows the value the object kept";
    DS.FieldByName(u"NAME")->SetAsString(u"Hneď");
    EXPECT_EQ(Account()->Name, u"Hneď");
    // the rest of the edit saves, without the refused value
    Account()->IbanLocked = false;
    const size_t shown = TScriptedDialogs::Shown.size();
    DS.Post();
    EXPECT_EQ(TScriptedDialogs::Shown.size(), shown);
    EXPECT_EQ(Stored(u"0000000001", u"NAME || IBAN"), u"HneďSK1");
}

struct TRefuseNew : TObject {
    void NewRecord(TDataSet*) { throw EAbort(DBConsts::SOperationAborted); }
};

// An insertion refused while the new record is made leaves no object in insertion.
TEST_F(ObjectDataSet, ARefusedAppendLeavesNoNewObject) {
    TRefuseNew refuse;
    DS.OnNewRecord = TDataSetNotifyEvent(&refuse, &TRefuseNew::NewRecord);
    EXPECT_THROW(DS.Append(), EAbort);
    EXPECT_EQ(DS.State(), dsBrowse);
    EXPECT_FALSE(DS.NewObject());
    EXPECT_EQ(DS.RecordCount(), 3);
    EXPECT_FALSE(DS.CurrentObjectOID().empty()) << "a stored object is current again";
    DS.OnNewRecord = TDataSetNotifyEvent();
}

// Calculated fields named "link.field" read the linked object; other names are left alone.
TEST_F(ObjectDataSet, CalculatedFieldsFollowAnObjectLink) {
    TQxObjectDataSet ds;
    ds.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TObjectEvents::GetSpace));
    ds.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
    auto field = [&](const char16_t* name, TFieldKind kind) {
        auto* f = new TWideStringField(&ds);
        f->SetFieldName(name);
        f->SetSize(60);
        f->SetFieldKind(kind);
        f->SetDataSet(&ds);
        return f;
    };
    field(u"NAME", fkData);
    TField* owner = field(u"OWNER.NAME", fkCalculated);
    TField* twoDots = field(u"OWNER.NAME.X", fkCalculated);
    TField* none = field(u"OWNERNAME", fkCalculated);
    TField* unknown = field(u"OWNER.CITY", fkCalculated);
    ds.AddMoniker(Space->GetBusinessMoniker(CAccount, u"0000000002", false));
    ds.Open();
    EXPECT_EQ(owner->AsString(), u"Majiteľ účtu Účet 2");
    EXPECT_EQ(twoDots->AsString(), u"");
    EXPECT_EQ(none->AsString(), u"");
    EXPECT_EQ(unknown->AsString(), u"") << "a failing field is left as it is";
    // a linked value that the protection denies is not read, and shows masked
    dynamic_cast<TAccount*>(ds.CurrentObject().get())->HiddenField = u"OWNER.NAME";
    EXPECT_THROW(owner->AsString(), EDataProtection_CannotRead);
    EXPECT_EQ(TFieldHelper::DisplayTextProtected(owner), u"*****");
    EXPECT_EQ(ds.FieldByName(u"NAME")->AsString(), u"Účet 2");
    ds.Close();
}

struct TOpenClose : TObject {
    int Opened = 0, Closed = 0;
    void Open(TQxCustomObjectDataSet*) { ++Opened; }
    void Close(TQxCustomObjectDataSet*) { ++Closed; }
};

TEST_F(ObjectDataSet, TakesOverAnotherDatasetsConfiguration) {
    TOpenClose handlers;
    DS.OnOpen = TQxCustomDataSetEvent(&handlers, &TOpenClose::Open);
    DS.OnClose = TQxCustomDataSetEvent(&handlers, &TOpenClose::Close);
    DS.RefreshBeforeEdit = true;
    DS.ForcedFieldUpdates = true;
    ASSERT_TRUE(DS.SortByField(u"NAME", dssDescending));
    DS.Close();
    EXPECT_EQ(handlers.Closed, 1);
    TQxObjectDataSet target;
    const Integer ownOrder = target.Collection()->GetOrder();
    target.QxAssignDataset(&DS);
    DS.OnClose = nullptr;
    EXPECT_EQ(target.BusinessObjectCLSID(), DS.BusinessObjectCLSID());
    EXPECT_TRUE(target.RefreshBeforeEdit);
    EXPECT_TRUE(target.ForcedFieldUpdates);
    EXPECT_TRUE(target.Collection()->GetSorted());
    EXPECT_TRUE(target.Collection()->GetDescendingOrder());
    EXPECT_NE(DS.Collection()->GetOrder(), ownOrder);
    EXPECT_EQ(target.Collection()->GetOrder(), ownOrder) << "the order key is the target's own";
    EXPECT_FALSE(target.OnOpen) << "OnOpen is not taken over";
    EXPECT_TRUE(target.OnClose);
    EXPECT_EQ(target.GetObjectSpace().get(), DS.GetObjectSpace().get());
    target.OnClose = nullptr;
}

// A detail of an object dataset refreshes when the master re-reads its current object, although the values of its
// master fields stay the same.
TEST_F(ObjectDataSet, ADetailRefreshesWhenTheMasterReReadsItsCurrentObject) {
    TDataSource source;
    source.SetDataSet(&DS);
    TTestDataDataSet detail;
    detail.SetMasterFields(u"IBAN");
    detail.SetMasterSource(&source);
    detail.Open();
    int refreshes = 0;
    struct R {
        int* N;
        void On(TDataSet*) { ++*N; }
    } r{&refreshes};
    detail.AfterRefresh = TDataSetNotifyEvent(&r, &R::On);
    DS.First();
    const int seen = refreshes;
    DS.RefreshCurrentItem();
    EXPECT_EQ(refreshes, seen + 1);
    EXPECT_NE(dynamic_cast<IQxRefreshingCurrentItem*>(&DS), nullptr);
}

// What the data dataset asks of its items' monikers reaches the real moniker items: their monikers are listed,
// and a cached delete of a record whose object was never stored deletes nothing when it is applied.
TEST_F(ObjectDataSet, MonikerItemsListTheirMonikersAndANewObjectsCachedDeleteDeletesNothing) {
    const IPtr<IQxListOfMonikers> monikers = DS.GetAllMonikers();
    ASSERT_EQ(monikers->GetCount(), 3);
    EXPECT_EQ(monikers->GetItem(2)->GetOID(), u"0000000003");
    DS.Close();
    DS.SetCachedUpdates(true);
    DS.RefreshBeforeDelete = false;
    TQxDataDataSetOptions options;
    options.Include(doNoValidateDelete);
    DS.SetOptions(options);
    DS.Open();
    const IPtr<IQxBusinessObject> fresh = Space->CreateObject(CAccount);
    fresh->New();
    DS.AddMoniker(fresh->CreateMoniker());
    DS.Last();
    ASSERT_EQ(DS.CurrentObject(), fresh);
    DS.Delete();
    DS.ApplyUpdates();
    EXPECT_FALSE(dynamic_cast<TAccount*>(fresh.get())->Deleted);
    EXPECT_EQ(DS.Updates()->Count(), 0);
    EXPECT_EQ(DS.DeletedCollection()->GetCount(), 0);
}

// Bound controls are read-only where the object refuses changes, all of them without an object.
TEST_F(ObjectDataSet, MarksBoundControlsReadOnlyByTheObjectsRights) {
    TPanel panel(nullptr);
    TQCLEdit name(nullptr), balance(nullptr);
    name.SetDataField(u"NAME");
    balance.SetDataField(u"BALANCE");
    name.SetParent(&panel);
    balance.SetParent(&panel);
    DS.UpdateReadOnlyControlsStateRecursive(&panel);
    EXPECT_FALSE(name.ReadOnly());
    EXPECT_TRUE(balance.ReadOnly());
    DS.Close();
    DS.UpdateReadOnlyControlsState(std::vector<TControl*>{&name, &balance});
    EXPECT_TRUE(name.ReadOnly());
    name.SetParent(nullptr);
    balance.SetParent(nullptr);
}

// A blob written through its stream reaches the object when the stream is freed.
TEST_F(ObjectDataSet, BlobStreamsWriteIntoTheObject) {
    TField* note = DS.FieldByName(u"NOTE");
    const String text = u"Poznámka k účtu";
    EXPECT_THROW(std::unique_ptr<TStream>(DS.CreateBlobStream(note, bmWrite)), EDatabaseError) << "not editing";
    DS.Edit();
    {
        std::unique_ptr<TStream> s(DS.CreateBlobStream(note, bmWrite));
        Char c;
        EXPECT_THROW(s->Read(&c, sizeof(c)), EDatabaseError);
        s->Write(text.data(), static_cast<Int64>(text.size() * sizeof(Char)));
        EXPECT_EQ(Account()->Note, u"") << "written when the stream is freed";
    }
    EXPECT_EQ(Account()->Note, text);
    {
        std::unique_ptr<TStream> s(DS.CreateBlobStream(note, bmRead));
        EXPECT_EQ(s->Seek(0, soEnd), static_cast<Int64>(text.size() * sizeof(Char)));
        EXPECT_THROW(s->Write(text.data(), 2), EDatabaseError);
    }
    // opened for reading and writing and closed unwritten: nothing is written back
    {
        std::unique_ptr<TStream> s(DS.CreateBlobStream(note, bmReadWrite));
        EXPECT_EQ(s->Size(), static_cast<Int64>(text.size() * sizeof(Char)));
        Account()->Note = u"meanwhile";
    }
    EXPECT_EQ(Account()->Note, u"meanwhile");
    // opened for writing and closed with nothing written: the blob is empty, as a write stream starts anew
    { std::unique_ptr<TStream> s(DS.CreateBlobStream(note, bmWrite)); }
    EXPECT_EQ(Account()->Note, u"");
    EXPECT_TRUE(note->AsString().empty());
    DS.Cancel();
}

// A blob stream sought past either end of the counted range stays at that end: it neither wraps round nor
// reads or writes anything there, and the blob keeps its value.
TEST_F(ObjectDataSet, ABlobStreamSoughtPastTheEndsOfTheRangeStaysThere) {
    TField* note = DS.FieldByName(u"NOTE");
    DS.Edit();
    std::unique_ptr<TStream> s(DS.CreateBlobStream(note, bmReadWrite));
    s->WriteBuffer("abcd", 4);
    const Int64 most = std::numeric_limits<Int64>::max(), least = std::numeric_limits<Int64>::min();
    EXPECT_EQ(s->Seek(most, soBeginning), most);
    EXPECT_EQ(s->Seek(most, soCurrent), most);
    EXPECT_EQ(s->Seek(most, soEnd), most);
    EXPECT_EQ(s->Write("Q", 1), 0);
    EXPECT_EQ(s->Seek(least, soBeginning), least);
    EXPECT_EQ(s->Seek(least, soCurrent), least);
    char buf[4] = {};
    EXPECT_EQ(s->Read(buf, 4), 0);
    EXPECT_EQ(s->Write("Q", 1), 0);
    EXPECT_EQ(s->Seek(0, soEnd), 4);
    s.reset();
    DS.Cancel();
}

struct TFieldChanges : TObject {
    int Count = 0;
    void Changed(TField*) { ++Count; }
};

// Only a stream that wrote or cut the blob tells anyone: one opened for reading and writing and freed untouched
// neither fires the field's change nor writes the record's copy over what the object holds meanwhile.
TEST_F(ObjectDataSet, BlobStreamsReportOnlyWhatTheyChanged) {
    auto* note = dynamic_cast<TBlobField*>(DS.FieldByName(u"NOTE"));
    ASSERT_NE(note, nullptr);
    TFieldChanges changes;
    note->OnChange = TFieldNotifyEvent(&changes, &TFieldChanges::Changed);
    struct Case {
        const char* name;
        TBlobStreamMode mode;
        bool cut;
        int events;
        const char16_t* note;
    };
    const Case cases[] = {
        {"read, untouched", bmRead, false, 0, u"set elsewhere"},
        {"read-write, untouched", bmReadWrite, false, 0, u"set elsewhere"},
        {"read-write, cut after two characters", bmReadWrite, true, 1, u"ol"},
        {"write, untouched", bmWrite, false, 1, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DS.Edit();
        {
            std::unique_ptr<TStream> s(DS.CreateBlobStream(note, bmWrite));
            s->WriteBuffer(u"old", 6);
        }
        Account()->Note = u"set elsewhere";
        changes.Count = 0;
        note->SetModified(false);
        {
            std::unique_ptr<TStream> s(DS.CreateBlobStream(note, c.mode));
            auto* blob = dynamic_cast<TQxBlobStream*>(s.get());
            ASSERT_NE(blob, nullptr);
            if (c.mode != bmWrite) {
                EXPECT_EQ(blob->Seek(0, soEnd), 6);
            }
            if (c.cut) {
                blob->Seek(4, soBeginning);
                blob->Truncate();
                EXPECT_EQ(blob->Seek(0, soEnd), 4);
            }
            if (c.mode == bmRead) {
                EXPECT_THROW(blob->Truncate(), EDatabaseError);
            }
        }
        EXPECT_EQ(changes.Count, c.events);
        EXPECT_EQ(note->Modified(), c.events > 0);
        EXPECT_EQ(Account()->Note, String(c.note));
        DS.Cancel();
    }
    note->OnChange = TFieldNotifyEvent();
}

struct TRowFilter : TObject {
    bool Accept = true;
    void Filter(const IPtr<IQxBusinessMoniker>&, bool& AAccept) { AAccept = Accept; }
};

TEST_F(ObjectDataSet, FillsFromAMonikerCollection) {
    IPtr<TAccountRows> rows(new TAccountRows(Space.get()));
    for (const char16_t* id : {u"0000000002", u"0000000003", u"0000000001"})
        rows->Rows.push_back(Space->GetBusinessMoniker(CAccount, id, false));
    static_cast<TAccountMoniker*>(rows->Rows[1].get())->Account()->MarkedForDelete = true;
    DS.SortByField(u"NAME", dssAscending);
    DS.FillFromCollectionMoniker(IPtr<IQxBusinessMonikerCollection>(rows.get()));
    DS.First();
    EXPECT_TRUE(DS.Collection()->GetSorted());
    EXPECT_EQ(DS.RecordCount(), 2);
    EXPECT_EQ(Field(u"NAME"), u"Účet 1") << "sorted again";
    TRowFilter filter;
    filter.Accept = false;
    DS.OnFilterRowEvent = TQxFilterRowEvent(&filter, &TRowFilter::Filter);
    DS.FillFromCollectionMoniker(IPtr<IQxBusinessMonikerCollection>(rows.get()));
    DS.First();
    EXPECT_EQ(DS.RecordCount(), 0);
    EXPECT_FALSE(DS.CurrentObject());
}

// Filling an open dataset anew with cached updates pending applies them first, as closing does: the items they
// hold go with the old records.
TEST_F(ObjectDataSet, FillingFromAMonikerCollectionAppliesThePendingCachedUpdatesFirst) {
    DS.Close();
    DS.SetCachedUpdates(true);
    DS.AddMoniker(Space->GetBusinessMoniker(CAccount, u"0000000001", false));
    DS.Open();
    DS.Edit();
    DS.FieldByName(u"NAME")->SetAsString(u"Zmenený");
    DS.Post();
    ASSERT_EQ(DS.Updates()->Count(), 1);
    EXPECT_EQ(Stored(u"0000000001", u"NAME"), u"Účet 1");
    IPtr<TAccountRows> rows(new TAccountRows(Space.get()));
    rows->Rows.push_back(Space->GetBusinessMoniker(CAccount, u"0000000002", false));
    DS.FillFromCollectionMoniker(IPtr<IQxBusinessMonikerCollection>(rows.get()));
    EXPECT_EQ(DS.Updates()->Count(), 0);
    EXPECT_EQ(Stored(u"0000000001", u"NAME"), u"Zmenený");
    DS.First();
    EXPECT_EQ(DS.RecordCount(), 1);
    EXPECT_EQ(Field(u"NAME"), u"Účet 2");
    DS.ApplyUpdates();
}

// A document and its rows: the header is an account, its rows are accounts kept in a row collection per
// header.
class RowsDataSet : public ObjectDataSet {
protected:
    void SetUp() override {
        ObjectDataSet::SetUp();
        H.Exec(u"INSERT INTO ACCOUNTS SELECT substr('000000000' || (ID + 3), -10), 'Riadok ' || (ID + 3), 'SK' || (ID + 3), "
               u"'0', 1 FROM ACCOUNTS");
        for (const char16_t* h : {u"0000000001", u"0000000002"}) Rows[h] = IPtr<TAccountRows>(new TAccountRows(Space.get()));
        for (const char16_t* id : {u"0000000004", u"0000000005"}) Rows[u"0000000001"]->Rows.push_back(Space->GetBusinessMoniker(CAccount, id, false));
        Rows[u"0000000002"]->Rows.push_back(Space->GetBusinessMoniker(CAccount, u"0000000006", false));
        Source.SetDataSet(&DS);
        R.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TObjectEvents::GetSpace));
        R.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
        R.OnGetRowsCollection = TQxGetRowsCollectionEvent(this, &RowsDataSet::GetRows);
        R.SetHeaderSource(&Source);
        R.Open();
    }
    void TearDown() override { R.Close(); }
    void GetRows(const IPtr<IQxBusinessObject>& AHeader, IPtr<IQxBusinessMonikerCollection>& ARows) {
        auto it = Rows.find(AHeader->GetOID());
        if (it != Rows.end()) ARows = IPtr<IQxBusinessMonikerCollection>(it->second.get());
    }
    TAccount* RowAccount() { return dynamic_cast<TAccount*>(R.CurrentObject().get()); }
    String RowField(const char16_t* AName) { return R.FieldByName(AName)->AsString(); }

    std::map<String, IPtr<TAccountRows>> Rows;
    TDataSource Source;
    TQxNotPositionedRowsObjectDataSet R;
};

TEST_F(RowsDataSet, ShowsTheRowsOfTheHeadersCurrentObject) {
    EXPECT_EQ(R.HeaderDataSet(), &DS);
    EXPECT_EQ(R.RecordCount(), 2);
    EXPECT_EQ(RowField(u"NAME"), u"Riadok 4");
    // the header moves and tells its rows
    DS.Next();
    DS.RefreshLinkedDataSets();
    EXPECT_EQ(R.RecordCount(), 1);
    EXPECT_EQ(RowField(u"NAME"), u"Riadok 6");
    // a header without rows shows none
    DS.Next();
    DS.RefreshLinkedDataSets();
    EXPECT_EQ(R.RecordCount(), 0);
    R.Close();
    R.SetHeaderSource(nullptr);
    R.SetHeaderDataSet(nullptr);
    EXPECT_THROW(R.Open(), QxError);
}

TEST_F(RowsDataSet, AHeaderSourceSwitchedBetweenTwoOpenDatasetsFollowsTheNewOne) {
    TQxObjectDataSet DS2;
    DS2.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TObjectEvents::GetSpace));
    DS2.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
    DS2.AddMoniker(Space->GetBusinessMoniker(CAccount, u"0000000002", false));
    DS2.Open();
    Source.SetDataSet(&DS2);
    EXPECT_EQ(R.HeaderDataSet(), &DS2);
    // the row's edit edits the new header, and its post stores the row
    const String row = R.CurrentObjectOID();
    R.Edit();
    EXPECT_EQ(DS2.State(), dsEdit);
    EXPECT_EQ(DS.State(), dsBrowse);
    R.FieldByName(u"NAME")->SetAsString(u"Riadok druhej hlavičky");
    DS2.Post();
    EXPECT_EQ(R.State(), dsBrowse);
    EXPECT_EQ(Stored(row, u"NAME"), u"Riadok druhej hlavičky");
    Source.SetDataSet(&DS);
    EXPECT_EQ(R.HeaderDataSet(), &DS);
}

// The rows' sorter exists before the first sort: opening reads the order the collection already has, and a
// sort tells the rows dataset's own listeners.
TEST_F(RowsDataSet, OpeningReadsTheSortTheRowsAlreadyHaveAndASortIsTold) {
    R.Close();
    ASSERT_TRUE(R.KeysDefinition());
    IQxCustomDataCollection* c = R.Collection();
    c->SetOrder(1);
    c->SetDescendingOrder(true);
    c->SetSorted(true);
    R.Open();
    ASSERT_EQ(R.GetSortingItemsCount(), 1);
    EXPECT_EQ(R.GetSortingItems(0)->GetName(), u"Nazov");
    EXPECT_EQ(R.GetSortingItems(0)->GetSortingType(), dssDescending);
    EXPECT_EQ(RowField(u"NAME"), u"Riadok 5");
    struct TTold : TObject {
        TObject* Sender = nullptr;
        void After(TObject* ASender) { Sender = ASender; }
    } told;
    R.SetOnAfterSort(TNotifyEvent(&told, &TTold::After));
    EXPECT_TRUE(R.SortByField(u"NAME", dssAscending));
    EXPECT_EQ(told.Sender, &R);
    R.First();
    EXPECT_EQ(RowField(u"NAME"), u"Riadok 4");
    R.SetOnAfterSort(TNotifyEvent());
}

TEST_F(RowsDataSet, EditingARowEditsTheHeaderAndItsPostPostsTheRow) {
    R.Next();
    R.Edit();
    EXPECT_EQ(DS.State(), dsEdit);
    EXPECT_TRUE(DS.Modified());
    R.FieldByName(u"NAME")->SetAsString(u"Opravený riadok");
    // the header's post posts the row first, without the soft questions of the row
    RowAccount()->Balance = u"-1";
    DS.Post();
    EXPECT_EQ(R.State(), dsBrowse);
    EXPECT_EQ(Stored(u"0000000005", u"NAME"), u"Opravený riadok");
    EXPECT_TRUE(TScriptedDialogs::Shown.empty());
    // the header's cancel cancels the row
    R.Edit();
    R.FieldByName(u"NAME")->SetAsString(u"Zrušené");
    DS.Cancel();
    EXPECT_EQ(R.State(), dsBrowse);
    EXPECT_EQ(RowField(u"NAME"), u"Opravený riadok");
    // the header's post leaves the rows' own options as they were
    R.SetOptions(TQxDataDataSetOptions{doNoSoftValidate});
    R.Edit();
    DS.Post();
    EXPECT_TRUE(R.Options().Contains(doNoSoftValidate));
    R.SetOptions({});
    // a header refresh while a row is edited cancels the edit and keeps the selected row
    R.Edit();
    R.FieldByName(u"NAME")->SetAsString(u"Tiež zrušené");
    DS.RefreshLinkedDataSets();
    EXPECT_EQ(R.State(), dsBrowse);
    EXPECT_EQ(R.CurrentObjectOID(), u"0000000005");
}

TEST_F(RowsDataSet, NewRowsLiveInTheHeadersCollectionAndDeletedOnesAreOnlyMarked) {
    TAccountRows* rows = Rows[u"0000000001"].get();
    R.Append();
    EXPECT_EQ(DS.State(), dsEdit);
    EXPECT_EQ(rows->Rows.size(), 3u);
    R.Cancel();
    EXPECT_EQ(rows->Rows.size(), 2u) << "a cancelled row leaves the header's collection";
    DS.Cancel();
    R.First();
    TAccount* first = RowAccount();
    R.Delete();
    EXPECT_TRUE(first->MarkedForDelete);
    EXPECT_FALSE(first->Deleted);
    EXPECT_EQ(R.RecordCount(), 1);
    EXPECT_EQ(Stored(u"0000000004", u"ID"), u"0000000004") << "stored until the header is";
    DS.Cancel();
    // rows that the header marked in consequence leave the dataset too
    first->MarkedForDelete = false;
    DS.RefreshLinkedDataSets();
    ASSERT_EQ(R.RecordCount(), 2);
    R.HideDeletedDependentRows = true;
    R.Last();
    RowAccount()->MarkedForDelete = true; // marked by the header when its other row goes
    R.First();
    R.Delete();
    EXPECT_EQ(R.RecordCount(), 0);
    R.HideDeletedDependentRows = false;
}

// A rows dataset that goes lets go of its header quietly: the header keeps no reference to it, and the
// header-change events, whose handlers may belong to an owner being taken apart, are not fired.
TEST_F(RowsDataSet, AFreedRowsDatasetLeavesItsHeaderWithoutEvents) {
    struct TSets : TObject {
        int Before = 0, After = 0;
        void OnBefore(TDataSet*) { ++Before; }
        void OnAfter(TDataSet*) { ++After; }
    } sets;
    auto* rows = new TQxNotPositionedRowsObjectDataSet();
    rows->HeaderDatasetBeforeSet = TDataSetNotifyEvent(&sets, &TSets::OnBefore);
    rows->HeaderDatasetAfterSet = TDataSetNotifyEvent(&sets, &TSets::OnAfter);
    rows->SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TObjectEvents::GetSpace));
    rows->SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
    using TSelf = std::remove_reference_t<decltype(*this)>;
    rows->OnGetRowsCollection = TQxGetRowsCollectionEvent(this, &TSelf::GetRows);
    rows->SetHeaderSource(&Source);
    rows->Open();
    ASSERT_EQ(sets.After, 1);
    delete rows;
    EXPECT_EQ(sets.Before, 0);
    DS.Next();
    DS.RefreshLinkedDataSets(); // reaches the remaining rows dataset only
    EXPECT_EQ(R.RecordCount(), 1);
}

// Two rows datasets under one header: the first one's handler frees the second while the header tells its
// linked datasets. The freed one is not told any more; the first one still follows the header.
TEST_F(RowsDataSet, ARowsDatasetFreedByAnotherOnesHandlerIsNotToldAnyMore) {
    auto* second = new TQxNotPositionedRowsObjectDataSet();
    second->SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TObjectEvents::GetSpace));
    second->SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
    using TSelf = std::remove_reference_t<decltype(*this)>;
    second->OnGetRowsCollection = TQxGetRowsCollectionEvent(this, &TSelf::GetRows);
    second->SetHeaderSource(&Source);
    second->Open();
    struct TDropper : TObject {
        TQxNotPositionedRowsObjectDataSet* Other = nullptr;
        int Calls = 0;
        void Told(TQxDataDataSet*, Integer) {
            ++Calls;
            delete Other;
            Other = nullptr;
        }
    } dropper;
    dropper.Other = second;
    R.OnLinkedDatasetNotificationEvent = TQxLinkedDatasetNotificationEvent(&dropper, &TDropper::Told);
    DS.Next();
    DS.RefreshLinkedDataSets();
    EXPECT_EQ(dropper.Calls, 1);
    EXPECT_EQ(RowField(u"NAME"), u"Riadok 6");
    R.OnLinkedDatasetNotificationEvent = TQxLinkedDatasetNotificationEvent();
}

// With cached updates, a row edited and posted, then hidden because the header marked it for delete, takes its
// pending update with it: applying the updates afterwards reaches only the rows still there.
TEST_F(RowsDataSet, AHiddenRowTakesItsPendingCachedUpdateWithIt) {
    R.Close();
    R.SetCachedUpdates(true);
    R.Open();
    R.Last();
    R.Edit();
    R.FieldByName(u"NAME")->SetAsString(u"Zmenený druhý");
    R.Post();
    RowAccount()->MarkedForDelete = true; // marked by the header when its other row goes
    R.HideDeletedDependentRows = true;
    R.First();
    TAccount* first = RowAccount();
    R.Delete();
    EXPECT_EQ(R.RecordCount(), 0);
    R.ApplyUpdates();
    EXPECT_TRUE(first->MarkedForDelete);
    R.HideDeletedDependentRows = false;
}

// ---- the context of the object space, scripts told of a replaced dataset, float display formats ----------------

// A scripting engine that keeps what it was told of replaced datasets.
struct TNotedEngine : TInterfacedObject, IQxScriptDataSetNotify {
    QX_INTERFACES(TInterfacedObject, IQxScriptDataSetNotify)
public:
    void DataSetReplaced(const String& AClassName, TObject* AOld, TObject* ANew) override {
        Notes.push_back(AClassName);
        Old = AOld, New = ANew;
    }
    std::vector<String> Notes;
    TObject* Old = nullptr;
    TObject* New = nullptr;
};

struct TScriptCache : StubCentralCache {
    IPtr<IQxContext> CreateContext() override;
    IPtr<IInterface> GetScriptEngine() override { return Engine ? Supports<IInterface>(Engine) : nullptr; }
    IPtr<TNotedEngine> Engine{new TNotedEngine};
};

struct TScriptContext : StubContext {
    explicit TScriptContext(TScriptCache* ACache) : Cache(ACache) {}
    IPtr<IQxCentralCache> GetCentralCache() override { return IPtr<IQxCentralCache>(Cache.get()); }
    IPtr<TScriptCache> Cache;
};

IPtr<IQxContext> TScriptCache::CreateContext() { return IPtr<IQxContext>(new TScriptContext(this)); }

struct TRateInfo : TInterfacedObject, IQxFieldInfo {
    QX_INTERFACES(TInterfacedObject, IQxFieldInfo)
public:
    Integer GetCode() override { return 9; }
    String GetName() override { return u"RATE"; }
    String GetDisplayLabel() override { return u"Úrok"; }
    Integer GetSize() override { return 0; }
    Integer GetPrecision() override { return 3; }
    Integer GetDisplayPrecision() override { return 3; }
    String GetDisplayFormat() override { return u"0.000 %"; }
    bool Validate() override { return true; }
};

// An account whose rate is shown with a display format of its own.
class TRatedAccount : public TAccount, public IQxFieldInfoExtension {
    QX_CLASS(TRatedAccount, TAccount)
    QX_INTERFACES(TAccount, IQxFieldInfoExtension)
public:
    using TAccount::TAccount;
    void NewWithoutIdentity() override { ++MadeWithoutIdentity; }
    void AddField(const IPtr<IQxFieldInfo>&) override {}
    IPtr<IQxFieldInfo> FindField(const String& AName) override {
        return AName == u"RATE" ? MakeIntf<IQxFieldInfo, TRateInfo>() : nullptr;
    }
    IPtr<IQxFieldInfo> GetField(const String& AName) override { return FindField(AName); }
    static inline int MadeWithoutIdentity = 0;
};

// The accounts' space as a central cache (its context and scripting engine) making rated accounts.
class TCachedAccountSpace : public TAccountSpace {
    QX_CLASS(TCachedAccountSpace, TAccountSpace)
public:
    using TAccountSpace::TAccountSpace;
    using TAccountSpace::CreateObject;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override {
        if (iid == IQxCentralCache::IID && Cache) {
            *obj = static_cast<IQxCentralCache*>(Cache.get());
            Cache->_AddRef();
            return S_OK;
        }
        return TAccountSpace::QueryInterface(iid, obj);
    }
    IPtr<IQxBusinessObject> CreateObject(const TGUID&) override {
        return IPtr<IQxBusinessObject>(static_cast<StubBusinessObject*>(new TRatedAccount(this, String())));
    }
    IPtr<TScriptCache> Cache{new TScriptCache};
};

TEST_F(ObjectDataSet, WorksInTheContextOfItsObjectSpacesCache) {
    EXPECT_FALSE(DS.GetContext()) << "a space that is no cache gives no context";
    IPtr<TCachedAccountSpace> cached(new TCachedAccountSpace(H));
    Events.Space = IPtr<IQxObjectSpace>(cached.get());
    IPtr<IQxContextualObject> contextual = Supports<IQxContextualObject>(IPtr<IInterface>(static_cast<IQxCustomObjectDataSet*>(&DS)));
    ASSERT_TRUE(contextual);
    IPtr<IQxContext> context = contextual->GetContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->GetCentralCache().get(), static_cast<IQxCentralCache*>(cached->Cache.get()));

    // the scripts of the replaced dataset's context learn which dataset replaces it
    DS.Close();
    TQxObjectDataSet target;
    target.QxAssignDataset(&DS);
    ASSERT_EQ(cached->Cache->Engine->Notes.size(), 1u);
    EXPECT_EQ(cached->Cache->Engine->Notes[0], u"TQxObjectDataSet");
    EXPECT_EQ(cached->Cache->Engine->Old, static_cast<TObject*>(&DS));
    EXPECT_EQ(cached->Cache->Engine->New, static_cast<TObject*>(&target));
    // without a scripting engine nothing is told and nothing fails
    cached->Cache->Engine = nullptr;
    TQxObjectDataSet third;
    EXPECT_NO_THROW(third.QxAssignDataset(&target));
    Events.Space = IPtr<IQxObjectSpace>(Space.get());
}

TEST_F(ObjectDataSet, FloatFieldsTakeTheDisplayFormatsOfTheClass) {
    IPtr<TCachedAccountSpace> rated(new TCachedAccountSpace(H));
    Events.Space = IPtr<IQxObjectSpace>(rated.get());
    TQxObjectDataSet ds;
    ds.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TObjectEvents::GetSpace));
    ds.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
    auto* name = new TWideStringField(&ds);
    name->SetFieldName(u"NAME");
    name->SetSize(60);
    name->SetDataSet(&ds);
    auto floatField = [&](const char16_t* AName) {
        auto* f = new TFloatField(&ds);
        f->SetFieldName(AName);
        f->SetFieldKind(fkCalculated);
        f->SetDisplayFormat(u"0.0,");
        f->SetDataSet(&ds);
        return f;
    };
    TFloatField* rate = floatField(u"RATE");
    TFloatField* other = floatField(u"OTHER");
    const int before = TRatedAccount::MadeWithoutIdentity;
    ds.AddMoniker(rated->GetBusinessMoniker(CAccount, u"0000000001", false));
    ds.Open();
    EXPECT_EQ(rate->DisplayFormat(), u"0.000 %");
    EXPECT_EQ(other->DisplayFormat(), u"0.0,") << "a field the class does not describe keeps its format";
    EXPECT_GT(TRatedAccount::MadeWithoutIdentity, before) << "the template object is made without identity";
    ds.Close();
    Events.Space = IPtr<IQxObjectSpace>(Space.get());
}

// Descendants' published configuration (key names, index and sort handlers) moves with QxAssignDataset.
struct TIndexHandlers : TObject {
    int Sorted = 0, Added = 0;
    void CanAdd(bool& AAllow) { AAllow = false; }
    void Add(TObject*) { ++Added; }
    void AfterSort(TObject*) { ++Sorted; }
};

TEST(PackageDataSetAssign, TakesOverKeyNamesAndIndexHandlers) {
    TIndexHandlers h;
    TQxCompactDataSet source, target;
    source.KeyNames()->Add(u"Iban");
    source.OnCanAddIndex = TQxCanAddIndexEvent(&h, &TIndexHandlers::CanAdd);
    source.OnAddIndex = TNotifyEvent(&h, &TIndexHandlers::Add);
    source.SetOnAfterSort(TNotifyEvent(&h, &TIndexHandlers::AfterSort));
    target.QxAssignDataset(&source);
    ASSERT_EQ(target.KeyNames()->Count(), 1);
    EXPECT_EQ(target.KeyNames()->Strings(0), u"Iban");
    EXPECT_NE(target.KeyNames(), source.KeyNames()) << "the target keeps its own list";
    bool allow = true;
    ASSERT_TRUE(target.OnCanAddIndex);
    target.OnCanAddIndex(allow);
    EXPECT_FALSE(allow);
    target.OnAddIndex(&target);
    ASSERT_TRUE(target.GetOnAfterSort());
    target.GetOnAfterSort()(&target);
    EXPECT_EQ(h.Added, 1);
    EXPECT_EQ(h.Sorted, 1);
    // an object dataset has no key names or index handlers: only the sort handler moves
    TQxObjectDataSet plain;
    plain.QxAssignDataset(&source);
    ASSERT_TRUE(plain.GetOnAfterSort());
}

} // namespace

namespace {
// The host's factory of components, asked for objects of a business class.
class TAccountFactory : public TQxInterfacedObject, public IQxComponentFactory {
    QX_CLASS(TAccountFactory, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxComponentFactory)
public:
    explicit TAccountFactory(TAccountSpace* ASpace) : fSpace(ASpace) {}
    std::vector<TGUID> Asked;
    void CreateComponent(const TGUID& AClassID, IPtr<IInterface>& AComponent) override {
        Asked.push_back(AClassID);
        if (AClassID == CAccount)
            AComponent = Supports<IInterface>(IPtr<IQxBusinessObject>(new TAccount(fSpace, String())));
    }

private:
    TAccountSpace* fSpace;
};
}  // namespace

// While a form is designed there is no object space: the field definitions come from an object that the host's
// factory makes for the class.
TEST_F(ObjectDataSet, AtDesignTimeTheFieldsComeFromAnObjectTheHostMakes) {
    CreateTopAppContext();
    IPtr<TAccountFactory> factory(QxNew<TAccountFactory>(Space.get()));
    Supports<IQxApplicationContextInternals>(GetTopAppContext())
        ->RegisterExtension(IQxComponentFactory::IID, IPtr<IInterface>(static_cast<IQxComponentFactory*>(factory.get())));
    {
        TQxObjectDataSet designed;
        designed.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
        EXPECT_ANY_THROW(designed.FieldDefs()->Update()) << "at run time the object space is needed";
        designed.SetComponentState(csDesigning, true);
        designed.FieldDefs()->Update();
        ASSERT_FALSE(factory->Asked.empty());
        EXPECT_EQ(factory->Asked.back(), CAccount);
        std::vector<String> names;
        for (Integer i = 0; i < designed.FieldDefs()->Count(); ++i) names.push_back(designed.FieldDefs()->Items(i)->Name());
        EXPECT_EQ(names, (std::vector<String>{u"NAME", u"IBAN", u"BALANCE", u"NOTE"}));
        designed.SetComponentState(csDesigning, false);
    }
    DisposeTopAppContext();
}

namespace {
struct TSpaceContext : StubContext {
    IPtr<IQxObjectSpace> Space;
    IPtr<IQxObjectSpace> GetObjectSpace() override { return Space; }
};
// A form that works in a context.
class TContextualOwner : public TComponent, public IQxContextualObject {
public:
    using TComponent::TComponent;
    IPtr<IQxContext> Context;
    IPtr<IQxContext> GetContext() override { return Context; }
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
};
} // namespace

// Without OnGetObjectSpace the dataset works in the context of its owner, its owner's owner (a frame's form) or
// its owner's parent controls.
TEST(ObjectDataSetSpace, FoundInTheContextOfItsOwners) {
    Host H;
    IPtr<TAccountSpace> space{new TAccountSpace(H)};
    TContextualOwner form(nullptr);
    auto* context = new TSpaceContext();
    context->Space = IPtr<IQxObjectSpace>(space.get());
    form.Context = IPtr<IQxContext>(context);
    auto* frame = new TComponent(&form);
    auto* host = new TPanel(&form);
    TPanel panel(nullptr);
    panel.SetParent(host);
    TComponent nobody(nullptr);
    struct TCase {
        const char* Name;
        TComponent* Owner;
        bool Found;
    };
    for (const TCase& c : {TCase{"the form", &form, true}, TCase{"a frame of the form", frame, true},
                           TCase{"a control on the form", &panel, true}, TCase{"no context", &nobody, false}}) {
        auto* ds = new TQxObjectDataSet(c.Owner);
        EXPECT_EQ(ds->ObjectSpace().get() == static_cast<IQxObjectSpace*>(space.get()), c.Found) << c.Name;
        delete ds;
    }
    panel.SetParent(nullptr);
}

// A refresh that goes back to the selected object hides AfterScroll while it refreshes; the source's data change
// frees the dataset's module at a later firing, in the refresh: the refresh ends there.
TEST_F(ObjectDataSet, ARefreshThatRestoresTheSelectionEndsWhenTheSourceFreesTheDataset) {
    for (const Integer at : {2, 3}) {
        SCOPED_TRACE(at);
        auto* module = new TComponent(nullptr);
        auto* data = AccountsOn(module);
        TDataSource source;
        dbtests::TLaterCloser closer;
        FreedBySource(source, closer, data, module, at);
        data->Next(); // the first firing
        data->RefreshAndRestoreLastSelectedItem();
        ASSERT_EQ(closer.Form, nullptr) << "the handler ran";
        EXPECT_EQ(source.DataSet(), nullptr);
    }
}

namespace {
// A dataset of a host's own that sets its keys definition itself, as a derived dataset may.
class TOwnKeysDataSet : public TQxObjectDataSet {
public:
    using TQxObjectDataSet::TQxObjectDataSet;
    using TQxObjectDataSet::SetKeysDefinition;
};
} // namespace

// A sorted open dataset given its keys definition re-reads its records; the source's data change that frees
// the dataset's module there, at any firing, ends the setting.
TEST_F(ObjectDataSet, KeysSetOnASortedDatasetEndWhenTheSourceFreesTheDataset) {
    for (const Integer at : {1, 2, 3}) {
        SCOPED_TRACE(at);
        auto* module = new TComponent(nullptr);
        auto* data = AccountsOn<TOwnKeysDataSet>(module);
        ASSERT_TRUE(data->SortByField(u"NAME", dssDescending));
        ASSERT_TRUE(data->Collection()->GetSorted());
        TDataSource source;
        dbtests::TLaterCloser closer;
        FreedBySource(source, closer, data, module, at);
        // each setting tells the source once at least: the firing falls in one of the first three
        for (Integer calls = 0; closer.Form && calls < 3; ++calls) data->SetKeysDefinition(data->KeysDefinition());
        ASSERT_EQ(closer.Form, nullptr) << "the handler ran";
        EXPECT_EQ(source.DataSet(), nullptr);
    }
}

// A row filter that frees the dataset's module at its first, second or third row ends the fill there with a
// silent abort; nothing of the freed dataset is touched.
TEST_F(ObjectDataSet, AFillEndsWhenTheRowFilterFreesTheDataset) {
    struct TFreeingFilter : TObject {
        TComponent* Module = nullptr;
        Integer At = 1, Calls = 0;
        void Filter(const IPtr<IQxBusinessMoniker>&, bool&) {
            if (++Calls != At) return;
            TComponent* module = Module;
            Module = nullptr;
            delete module;
        }
    };
    IPtr<TAccountRows> rows(new TAccountRows(Space.get()));
    for (const char16_t* id : {u"0000000001", u"0000000002", u"0000000003"})
        rows->Rows.push_back(Space->GetBusinessMoniker(CAccount, id, false));
    for (const Integer at : {1, 2, 3}) {
        SCOPED_TRACE(at);
        TFreeingFilter filter;
        filter.Module = new TComponent(nullptr);
        filter.At = at;
        auto* data = AccountsOn(filter.Module);
        data->OnFilterRowEvent = TQxFilterRowEvent(&filter, &TFreeingFilter::Filter);
        EXPECT_THROW(data->FillFromCollectionMoniker(IPtr<IQxBusinessMonikerCollection>(rows.get())), EAbort);
        EXPECT_EQ(filter.Module, nullptr) << "the filter ran";
    }
}
