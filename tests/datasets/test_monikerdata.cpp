// Moniker data items over accounts stored in a SQLite database through the backend's host session: field
// values under data protection, refresh, save, delete, validation in and outside a transaction, keys and the
// notifications of changed keys, and a read that fails.
#include <gtest/gtest.h>

#include "AccountObjects.h"
#include "datasets/uDataPkg.h"

using namespace account_test;

namespace {

class MonikerData : public ::testing::Test {
protected:
    void SetUp() override {
        H.Exec(u"CREATE TABLE ACCOUNTS (ID VARCHAR(10) PRIMARY KEY, NAME VARCHAR(60), IBAN VARCHAR(34), "
               u"BALANCE VARCHAR(20), VERSION INTEGER)");
        H.Exec(u"INSERT INTO ACCOUNTS VALUES ('0000000001', 'Bežný účet', 'SK3112000000198742637541', '150', 1), "
               u"('0000000002', 'Sporiaci účet', 'SK0809000000000123123123', '0', 4)");
    }
    IPtr<TAccountMoniker> Moniker(const String& AOID) { return IPtr<TAccountMoniker>(new TAccountMoniker(Space.get(), AOID)); }
    std::unique_ptr<TQxParameters> Params(std::initializer_list<std::pair<const char16_t*, const char16_t*>> AValues) {
        auto p = std::make_unique<TQxParameters>();
        for (const auto& [name, value] : AValues) p->NewFromDataType(dtString, name)->SetAsString(value);
        return p;
    }

    Host H;
    IPtr<TAccountSpace> Space{new TAccountSpace(H)};
};

TEST_F(MonikerData, FieldValuesAreReadAndWrittenUnderDataProtection) {
    auto moniker = Moniker(u"0000000001");
    TQxMonikerStandaloneData item(IPtr<IQxBusinessMoniker>(moniker.get()));
    EXPECT_EQ(item.GetID(), u"0000000001");
    EXPECT_EQ(item.GetDisplayName(), u"Účet Bežný účet");
    auto p = Params({{u"NAME", u"x"}, {u"IBAN", u"x"}, {u"BALANCE", u"x"}});
    item.GetFieldValues(p.get());
    EXPECT_EQ(p->ParamAsString(u"IBAN", u"?"), u"SK3112000000198742637541");
    // a hidden field reads empty and is never written
    moniker->Account()->HideIban = true;
    item.GetFieldValues(p.get());
    EXPECT_EQ(p->ParamAsString(u"NAME", u"?"), u"Bežný účet");
    EXPECT_EQ(p->ParamAsString(u"IBAN", u"?"), u"");
    auto changes = Params({{u"NAME", u"Hlavný účet"}, {u"IBAN", u"SK00 podvrh"}});
    item.SetFieldValues(changes.get());
    item.Save();
    EXPECT_EQ(Column0(H, u"SELECT NAME || '/' || IBAN || '/' || VERSION FROM ACCOUNTS WHERE ID = '0000000001'"),
              std::vector<String>{u"Hlavný účet/SK3112000000198742637541/2"});
    // an object that cannot be shown shows empty fields
    moniker->Account()->Invalid = true;
    item.GetFieldValues(p.get());
    EXPECT_EQ(p->ParamAsString(u"NAME", u"?"), u"");
}

// A read that fails is the caller's error, not a row of blanks.
TEST_F(MonikerData, AFailedReadReachesTheCaller) {
    auto moniker = Moniker(u"0000000002");
    TQxMonikerStandaloneData item(IPtr<IQxBusinessMoniker>(moniker.get()));
    auto p = Params({{u"NAME", u"predošlá hodnota"}});
    moniker->Account()->ReadFails = true;
    EXPECT_THROW(item.GetFieldValues(p.get()), Exception);
    EXPECT_EQ(p->ParamAsString(u"NAME", u"?"), u"predošlá hodnota");
}

TEST_F(MonikerData, RefreshSaveAndDeleteThroughTheObject) {
    auto moniker = Moniker(u"0000000001");
    TQxMonikerStandaloneData item(IPtr<IQxBusinessMoniker>(moniker.get()));
    // never opened: a refresh opens nothing
    item.Refresh();
    EXPECT_FALSE(moniker->IsLoaded());
    moniker->Account();
    H.Exec(u"UPDATE ACCOUNTS SET BALANCE = '99' WHERE ID = '0000000001'");
    item.Refresh();
    EXPECT_EQ(moniker->Account()->Balance, u"99");
    EXPECT_EQ(moniker->Account()->Refreshes, 1);
    // a new object is not refreshed; saved, it has its ID
    auto fresh = Moniker(String());
    TQxMonikerStandaloneData added(IPtr<IQxBusinessMoniker>(fresh.get()));
    fresh->Account()->Name = u"Termínovaný vklad";
    added.Refresh();
    EXPECT_EQ(fresh->Account()->Refreshes, 0);
    added.Save();
    EXPECT_EQ(added.GetID(), u"0000000003");
    added.Delete();
    EXPECT_EQ(Column0(H, u"SELECT ID FROM ACCOUNTS ORDER BY ID"), (std::vector<String>{u"0000000001", u"0000000002"}));
}

TEST_F(MonikerData, ValidationInItsOwnTransactionOrInTheCallers) {
    auto moniker = Moniker(u"0000000001");
    TQxMonikerStandaloneData item(IPtr<IQxBusinessMoniker>(moniker.get()));
    String msg;
    bool canSave = false;
    EXPECT_EQ(item.Validate(msg, canSave), u"");
    EXPECT_TRUE(canSave);
    EXPECT_EQ(msg, u"");
    EXPECT_EQ(Space->Started, 1);
    EXPECT_EQ(Space->Committed, 1);
    // hard and soft failures name the field
    moniker->Account()->Balance = u"-5";
    EXPECT_EQ(item.Validate(msg, canSave), u"BALANCE");
    EXPECT_TRUE(canSave);
    EXPECT_EQ(msg, u"Zostatok účtu je záporný.");
    moniker->Account()->Name.clear();
    EXPECT_EQ(item.Validate(msg, canSave), u"NAME");
    EXPECT_FALSE(canSave);
    // inside the caller's transaction nothing is committed or rolled back
    H.Session->GetConnection()->StartTransaction(taReadCommited);
    item.Validate(msg, canSave);
    EXPECT_TRUE(H.Session->GetConnection()->InTransaction());
    H.Session->GetConnection()->Rollback();
    EXPECT_EQ(Space->Started, 3);
    EXPECT_EQ(Space->Committed, 3);
    // an error rolls back the transaction the item started
    auto broken = Moniker(u"0000000002");
    TQxMonikerStandaloneData other(IPtr<IQxBusinessMoniker>(broken.get()));
    broken->Account()->Balance = u"neplatné";
    EXPECT_ANY_THROW(other.Validate(msg, canSave));
    EXPECT_EQ(Space->RolledBack, 1);
    EXPECT_FALSE(H.Session->GetConnection()->InTransaction());
    // a delete is refused while the account has a balance
    bool canDelete = true;
    EXPECT_FALSE(item.ValidateDelete(msg, canDelete));
    EXPECT_FALSE(canDelete);
    EXPECT_EQ(msg, u"Účet so zostatkom nie je možné zrušiť.");
}

// A collection that records what its items tell it.
class TRecordingCollection : public TQxDataCollection {
    QX_CLASS(TRecordingCollection, TQxDataCollection)
public:
    using TQxDataCollection::TQxDataCollection;
    void NotifyDataItem(TQxDataItem* AItem, TQxDataItemEventType AEvent) override {
        Events.push_back(AEvent);
        TQxDataCollection::NotifyDataItem(AItem, AEvent);
    }
    std::vector<TQxDataItemEventType> Events;
};

TEST_F(MonikerData, KeysComeFromTheMonikersKeyInterface) {
    IPtr<TRecordingCollection> c(QxNew<TRecordingCollection>(nullptr));
    auto* first = new TQxMonikerStandaloneData(IPtr<IQxBusinessMoniker>(Moniker(u"0000000001").get()));
    auto* second = new TQxMonikerStandaloneData(IPtr<IQxBusinessMoniker>(Moniker(u"0000000002").get()));
    EXPECT_EQ(first->GetKey(), u"") << "outside a collection";
    c->AddItem(first);
    c->AddItem(second);
    EXPECT_EQ(first->GetKey(), u"0000000001") << "order 0: the ID";
    auto defs = MakeIntf<IQxKeysDefinition, TQxKeysDefinition>();
    defs->Assign(Supports<IQxBusinessMonikerKeys>(first->GetMoniker())->GetKeysDefinition());
    c->SetKeysDefinition(defs);
    c->SetOrder(2);
    EXPECT_EQ(first->GetKey(), u"SK3112000000198742637541");
    EXPECT_EQ(first->GetAdditionalKeyByName(u"názov"), u"Bežný účet");
    EXPECT_EQ(first->GetAdditionalKeyByName(u"Mena"), u"");
    EXPECT_EQ(first->GetAdditionalKeyByExpression(u"name"), u"Bežný účet");
    EXPECT_EQ(first->GetAdditionalKeyByExpression(u"CURRENCY"), u"");
    c->SetGroupKeyName(u"Názov");
    c->SetGrouped(true);
    EXPECT_EQ(second->GetGroupKey(), u"Sporiaci účet");
    // a changed moniker or changed values tell the collection of both keys
    c->Events.clear();
    auto values = Params({{u"NAME", u"Účet na dane"}});
    second->SetFieldValues(values.get());
    EXPECT_EQ(c->Events, (std::vector<TQxDataItemEventType>{deChangeKey, deChangeGroupKey}));
    c->Events.clear();
    second->SetMoniker(IPtr<IQxBusinessMoniker>(Moniker(u"0000000001").get()));
    EXPECT_EQ(c->Events, (std::vector<TQxDataItemEventType>{deChangeKey, deChangeGroupKey}));
    EXPECT_EQ(second->GetMonikerOID(), u"0000000001");
}

// An item freed by itself leaves its collection as itself: the collection's handler, called once the item no
// longer names the collection, reads what the item answers then (the standalone item's ID is its moniker's; a
// package item outside its collection has neither ID nor key) instead of what a half-destroyed item answers.
TEST_F(MonikerData, AnItemFreedByItselfLeavesItsCollectionAsItself) {
    struct TDeleted : TObject {
        std::vector<String> Seen;
        void OnDelete(TQxDataItem* AItem) { Seen.push_back(AItem->GetID() + u"/" + AItem->GetKey()); }
    };
    TQxMonikerPackage package;
    package.ObjectSpace = IPtr<IQxObjectSpace>(Space.get());
    package.BusinessObjectCLSID = CAccount;
    package.Add(u"0000000002");
    IPtr<TQxCustPackageDataCollection> packaged(QxNew<TQxCustPackageDataCollection>(nullptr));
    packaged->SetDataPointer(&package);
    package.FillCollection(packaged.get());
    auto standalone = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    standalone->AddItem(new TQxMonikerStandaloneData(IPtr<IQxBusinessMoniker>(Moniker(u"0000000001").get())));
    for (IQxCustomDataCollection* c : {static_cast<IQxCustomDataCollection*>(standalone.get()),
                                       static_cast<IQxCustomDataCollection*>(packaged.get())}) {
        TDeleted deleted;
        c->SetOnDeleteDataItem(TQxDataItemNotifyEvent(&deleted, &TDeleted::OnDelete));
        ASSERT_EQ(c->GetCount(), 1);
        delete c->GetItem(0);
        EXPECT_EQ(c->GetCount(), 0);
        EXPECT_EQ(deleted.Seen, std::vector<String>{c == standalone.get() ? u"0000000001/" : u"/"});
    }
}

} // namespace
