// Moniker data items over accounts stored in a SQLite database through the backend's host session: field
// values under data protection, refresh, save, delete, validation in and outside a transaction, keys and the
// notifications of changed keys, and a read that fails.
#include <gtest/gtest.h>

#include <set>

#include "../backend/HostTestSupport.h"
#include "../business/HostObjects.h"
#include "datasets/uMonikerData.h"
#include "persist/uKeysDefinition.h"
#include "platform/rtl/NumText.h"
#include "runtime/Rc.h"

using namespace backend_test;

namespace {

const TGUID CAccount = QxGuid("{3A7C51D2-84E0-4F6B-9D13-5B2E7A90C4F8}");

// Transactions of the host session's connection.
class TAccountSpace : public StubObjectSpace {
    QX_CLASS(TAccountSpace, StubObjectSpace)
public:
    explicit TAccountSpace(Host& AHost) : fHost(AHost) {}
    bool GetInTransaction() override { return fHost.Session->GetConnection()->InTransaction(); }
    void StartTransaction(TQxTransactionType AType) override {
        ++Started;
        fHost.Session->GetConnection()->StartTransaction(AType);
    }
    void Commit() override {
        ++Committed;
        fHost.Session->GetConnection()->Commit();
    }
    void RollBack() override {
        ++RolledBack;
        fHost.Session->GetConnection()->Rollback();
    }
    Host& H() { return fHost; }
    int Started = 0, Committed = 0, RolledBack = 0;

private:
    Host& fHost;
};

// An account row of the table ACCOUNTS: name, IBAN and balance; the IBAN may be hidden by data protection.
class TAccount : public StubBusinessObject, public StubBusinessData, public IQxPersistClassInfo {
    QX_CLASS(TAccount, StubBusinessObject)
    QX_INTERFACES(StubBusinessObject, IQxBusinessData, IQxPersistClassInfo)
public:
    TAccount(TAccountSpace* ASpace, const String& AOID) : OID(AOID), fSpace(ASpace) {
        if (!OID.empty()) Load();
    }
    String OID, Name, Iban, Balance = u"0";
    Integer Version = 0;
    bool Invalid = false, ReadFails = false, HideIban = false;
    int Refreshes = 0;
    String ErrorField, ErrorMsg;

    void Load() {
        TQxInputRowBuffer p;
        p.NewStrData(u"ID", OID);
        TQxMultiRowsBuffer rows;
        auto cmd = fSpace->H().Sql(u"SELECT NAME, IBAN, BALANCE, VERSION FROM ACCOUNTS WHERE ID = :ID");
        cmd->Execute(&p, &rows);
        if (cmd->GetEOF()) throw Exception(u"Účet " + OID + u" neexistuje");
        rows.NewRow();
        cmd->Fetch(&rows);
        Name = rows.GetDataAsString(0);
        Iban = rows.GetDataAsString(1);
        Balance = rows.GetDataAsString(2);
        Version = StrToInt(rows.GetDataAsString(3));
        cmd->Close();
    }

    TQxBusinessObjectStates GetState() override {
        if (ReadFails) throw Exception(u"Spojenie so serverom bolo prerušené");
        return (OID.empty() ? QxState(osNew) : 0) | (Invalid ? QxState(osInvalid) : 0);
    }
    String GetOID() override { return OID; }
    Integer GetVersion() override { return Version; }
    void Refresh() override {
        ++Refreshes;
        Load();
    }
    void Save() override {
        TQxInputRowBuffer p;
        const bool isNew = OID.empty();
        if (isNew) OID = Format(u"%.10d", {static_cast<Integer>(Column0(fSpace->H(), u"SELECT ID FROM ACCOUNTS").size()) + 1});
        p.NewStrData(u"ID", OID);
        p.NewStrData(u"NAME", Name);
        p.NewStrData(u"IBAN", Iban);
        p.NewStrData(u"BALANCE", Balance);
        fSpace->H()
            .Sql(isNew ? String(u"INSERT INTO ACCOUNTS (ID, NAME, IBAN, BALANCE, VERSION) VALUES (:ID, :NAME, :IBAN, :BALANCE, 1)")
                       : String(u"UPDATE ACCOUNTS SET NAME = :NAME, IBAN = :IBAN, BALANCE = :BALANCE, "
                                u"VERSION = VERSION + 1 WHERE ID = :ID"))
            ->Insert(&p);
        Version = isNew ? 1 : Version + 1;
    }
    void Delete() override {
        TQxInputRowBuffer p;
        p.NewStrData(u"ID", OID);
        fSpace->H().Sql(u"DELETE FROM ACCOUNTS WHERE ID = :ID")->Insert(&p);
    }
    void Invalidate() override {}
    bool Validate() override { return Check(!Name.empty(), u"NAME", u"Názov účtu musí byť vyplnený."); }
    bool SoftValidate() override { return Check(StrToFloat(Balance) >= 0, u"BALANCE", u"Zostatok účtu je záporný."); }
    void ClearValidateErrors() override { ErrorField.clear(), ErrorMsg.clear(); }
    bool CanDelete() override { return Check(StrToFloat(Balance) == 0, u"BALANCE", u"Účet so zostatkom nie je možné zrušiť."); }
    bool SoftDelete() override { return true; }
    String GetErrorMsg(String& AField) override {
        AField = ErrorField;
        return ErrorMsg;
    }

    // the fields by name
    void GetFieldValues(TQxParameters* AParams, bool) override {
        for (Integer i = 0; i < AParams->Count(); ++i) AParams->GetParam(i)->SetAsString(*Field(AParams->GetParam(i)->Name()));
    }
    void SetFieldValues(TQxParameters* AParams) override {
        for (Integer i = 0; i < AParams->Count(); ++i) *Field(AParams->GetParam(i)->Name()) = AParams->GetParam(i)->GetAsString();
    }
    bool ExcludeDisabledFields(TQxParameters* AAll, IPtr<IRc<TQxParameters>>& AEnabled, bool, bool) override {
        if (!HideIban || AAll->IndexOfName(u"IBAN") < 0) return false;
        auto* enabled = new TQxParameters();
        for (Integer i = 0; i < AAll->Count(); ++i)
            if (AAll->GetParam(i)->Name() != u"IBAN")
                enabled->NewFromDataType(dtString, AAll->GetParam(i)->Name())->SetAsString(AAll->GetParam(i)->GetAsString());
        AEnabled = TRc<TQxParameters>::New(enabled);
        return true;
    }
    void FillValuesFromEnabledFields(TQxParameters* AAll, TQxParameters* AEnabled,
                                     TQxDataProtectionDisabledFieldsFillMode AMode) override {
        for (Integer i = 0; i < AAll->Count(); ++i) {
            TQxParameter* p = AAll->GetParam(i);
            const Integer at = AEnabled->IndexOfName(p->Name());
            if (at >= 0) p->SetAsString(AEnabled->GetParam(at)->GetAsString());
            else if (AMode == dpfmClear) p->ClearData();
        }
    }

    String GetPersistClassName() override { return u"Účet"; }
    IPtr<IInterface> GetObjectSpaceIntf() override { return IPtr<IInterface>(static_cast<IQxObjectSpace*>(fSpace)); }
    TGUID GetPersistClsid() override { return CAccount; }

private:
    bool Check(bool AOk, const String& AField, const String& AMsg) {
        if (!AOk) ErrorField = AField, ErrorMsg = AMsg;
        return AOk;
    }
    String* Field(const String& AName) {
        if (AName == u"NAME") return &Name;
        if (AName == u"IBAN") return &Iban;
        if (AName == u"BALANCE") return &Balance;
        throw Exception(u"Neznáme pole " + AName);
    }
    TAccountSpace* fSpace;
};

// Opens its account on first use; its keys are the name and the IBAN.
class TAccountMoniker : public TInterfacedObject, public IQxBusinessMoniker, public IQxBusinessMonikerKeys {
    QX_CLASS(TAccountMoniker, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxBusinessMoniker, IQxBusinessMonikerKeys)
public:
    TAccountMoniker(TAccountSpace* ASpace, const String& AOID) : fSpace(ASpace), fOID(AOID) {
        TQxBusinessKeyDescRecord k;
        k.fName = u"Názov";
        k.fExpression = u"NAME";
        fKeys->GetKeyDescriptions()->Add(k);
        k.fName = u"IBAN";
        k.fExpression = u"IBAN";
        fKeys->GetKeyDescriptions()->Add(k);
    }
    TAccount* Account() {
        if (!fObject) fObject = IPtr<IQxBusinessObject>(new TAccount(fSpace, fOID));
        return static_cast<TAccount*>(fObject.get());
    }
    bool GetConnected() override { return true; }
    void ConnectToObjectSpace(const IPtr<IInterface>&) override {}
    bool GetBinded() override { return true; }
    String GetOID() override { return fObject ? Account()->OID : fOID; }
    IPtr<IQxBusinessObject> GetBusinessObject() override {
        Account();
        return fObject;
    }
    TGUID GetCLSID() override { return CAccount; }
    bool GetIsNull() override { return GetOID().empty(); }
    String GetDisplayName() override { return u"Účet " + Account()->Name; }
    TQxBusinessObjectStates GetState() override { return fObject ? Account()->GetState() : 0; }
    String GetName() override { return String(); }
    void SetName(const String&) override {}
    void Unbind() override { fObject = nullptr; }
    void Save() override { Account()->Save(); }
    IPtr<IEntityValues> GetEntityValues() override { return nullptr; }
    void SetEntityValues(const IPtr<IEntityValues>&) override {}
    bool IsLoaded() override { return static_cast<bool>(fObject); }
    String GetKey(Integer AIndex) override { return AIndex == 0 ? Account()->Name : Account()->Iban; }
    IPtr<IQxKeysDefinition> GetKeysDefinition() override { return fKeys; }

private:
    TAccountSpace* fSpace;
    String fOID;
    IPtr<IQxBusinessObject> fObject;
    IPtr<IQxKeysDefinition> fKeys = MakeIntf<IQxKeysDefinition, TQxKeysDefinition>();
};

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
    IPtr<TRecordingCollection> c(new TRecordingCollection(nullptr));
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

} // namespace
