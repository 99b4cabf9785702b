// Accounts stored in the table ACCOUNTS of a SQLite database through the backend's host session: the business
// objects, monikers and object space that the moniker data items and the data packages are tested on.
#pragma once

#include <set>

#include "../backend/HostTestSupport.h"
#include "../business/HostObjects.h"
#include "business/uBusObjExt.h"
#include "business/uBusinessStructure.h"
#include "platform/rtl/StrUtils.h"
#include "system/uError.h"
#include "datasets/uMonikerData.h"
#include "datasets/uObjectDataSet.h"
#include "persist/uKeysDefinition.h"
#include "platform/rtl/NumText.h"
#include "runtime/Rc.h"

namespace account_test {

using namespace backend_test;

// Test accounts backed by real rows, so that code working through business-object interfaces can
// be checked against a database. The space creates accounts and monikers and passes transactions
// to the host session's connection. A moniker holds an ID and builds its account when something
// first needs it, which runs the SELECT, while the row collection simply enumerates the monikers
// placed in it. Public flags and counters let a test force failures and see what was called.
// CreateAccounts has to make the table before an account is loaded or saved.
const TGUID CAccount = QxGuid("{3A7C51D2-84E0-4F6B-9D13-5B2E7A90C4F8}");

// Transactions of the host session's connection.
class TAccountSpace : public StubObjectSpace {
    QX_CLASS(TAccountSpace, StubObjectSpace)
public:
    explicit TAccountSpace(Host& AHost) : fHost(AHost) {}
    // The connection itself is asked, so a transaction begun past this space is seen as well,
    // though Started does not count it.
    bool GetInTransaction() override { return fHost.Session->GetConnection()->InTransaction(); }
    void StartTransaction(TQxTransactionType AType) override {
        // Counted before the call, so an attempt that the connection refuses with an exception
        // still shows in the number. Commit and RollBack count in the same way.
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
    IPtr<IQxBusinessMoniker> GetBusinessMoniker(const TGUID&, const String& AOID, bool) override;
    IPtr<IQxBusinessObject> CreateObject(const TGUID&) override;
    // The class name is ignored: whatever name is passed, the result is a new account.
    IPtr<IQxBusinessObject> CreateObject(const String&) override { return CreateObject(CAccount); }
    IPtr<IQxBusinessObject> GetDummyObject(const TGUID&) override;
    Host& H() { return fHost; }
    // Filled by the first GetDummyObject call and returned by the later ones; a test may put its
    // own object here beforehand.
    IPtr<IQxBusinessObject> Dummy;
    TGUID DummyAskedFor{};
    // The host's definition behind the user fields "U_KIND" and "X_KIND" (none: the fields have no description).
    IPtr<IInterface> KindDefinition;
    // MonikersMade grows only in GetBusinessMoniker. Monikers that an account makes for itself
    // through CreateMoniker are not counted.
    int Started = 0, Committed = 0, RolledBack = 0, MonikersMade = 0;

private:
    // Held by reference, so the host must outlive the space.
    Host& fHost;
};

// An account row of the table ACCOUNTS: name, IBAN and balance; the IBAN may be hidden by data protection.
class TAccount : public StubBusinessObject,
                 public StubBusinessData,
                 public IQxPersistClassInfo,
                 public IQxBusinessKeys,
                 public IQxFieldPathAccessCheck,
                 public IQxBOFieldAccess {
    QX_CLASS(TAccount, StubBusinessObject)
    QX_INTERFACES(StubBusinessObject, IQxBusinessData, IQxPersistClassInfo, IQxBusinessKeys, IQxFieldPathAccessCheck,
                  IQxBOFieldAccess)
public:
    // An empty ID gives a new account without touching the database. Any other ID is read at once,
    // so the constructor throws when the row does not exist.
    TAccount(TAccountSpace* ASpace, const String& AOID) : OID(AOID), fSpace(ASpace) {
        if (!OID.empty()) Load();
    }
    // Values are kept as text, as the table keeps them. Balance starts as "0" rather than empty
    // because SoftValidate and CanDelete convert it to a number.
    String OID, Name, Iban, Balance = u"0", Note; // the note is kept with the object only
    String Kind;                                   // the user fields U_KIND and X_KIND: the ID's number
    // Stays 0 until the account is loaded or saved; the first insert makes it 1.
    Integer Version = 0;
    // Switches for the tests. Modified is reported by GetState, but neither SetFieldValues nor
    // Save changes it; here only New resets it.
    bool Invalid = false, ReadFails = false, HideIban = false, Modified = false, SaveFails = false, Deleted = false;
    String HiddenField; // another field that the protection denies
    bool SaveAborts = false; // the save is given up silently (the user cancelled it)
    bool IbanLocked = false; // a change of the IBAN is refused (QxError 1531)
    bool MarkedForDelete = false;
    int Refreshes = 0;
    String ErrorField, ErrorMsg;

    using StubBusinessObject::Load; // the object's own Load(AOID, AData) stays callable beside this one
    // Reads the row of the current OID over the fields. Columns are taken by position, so the
    // order in the SELECT and the indexes below must change together. Note is not in the table and
    // keeps its value.
    void Load() {
        TQxInputRowBuffer p;
        p.NewStrData(u"ID", OID);
        TQxMultiRowsBuffer rows;
        auto cmd = fSpace->H().Sql(u"SELECT NAME, IBAN, BALANCE, VERSION FROM ACCOUNTS WHERE ID = :ID");
        cmd->Execute(&p, &rows);
        // Tested before the fetch, so that a missing row ends in an error naming the ID and the
        // fields keep their old values.
        if (cmd->GetEOF()) throw Exception(u"Účet " + OID + u" neexistuje");
        rows.NewRow();
        cmd->Fetch(&rows);
        Name = rows.GetDataAsString(0);
        Iban = rows.GetDataAsString(1);
        Balance = rows.GetDataAsString(2);
        Version = StrToInt(rows.GetDataAsString(3));
        // Derived from the ID, not read from a column: "0000000007" becomes 7 and then "7". The ID
        // must therefore be numeric. An account just inserted by Save gets its Kind only at the
        // next Load.
        Kind = IntToStr(StrToInt(OID));
        cmd->Close();
    }

    TQxBusinessObjectStates GetState() override {
        // Stands for a lost connection at the moment the state is asked for; other methods do not
        // look at this flag.
        if (ReadFails) throw Exception(u"Spojenie so serverom bolo prerušené");
        // The states are bits and may combine: an account with an empty OID and Modified set
        // reports both osNew and osUpdated.
        return (OID.empty() ? QxState(osNew) : 0) | (Invalid ? QxState(osInvalid) : 0) |
               (Modified ? QxState(osUpdated) : 0) | (MarkedForDelete ? QxState(osMarkForDelete) : 0);
    }
    // Clearing the OID is what turns the next Save into an INSERT. Version may keep its old
    // number, since that Save sets it to 1.
    void New() override { OID.clear(), Name.clear(), Iban.clear(), Balance = u"0", Modified = false; }
    void Prefill() override { Iban = u"SK"; }
    void Assign(const IPtr<IQxBusinessObject>& ASource) override {
        // The source must be a TAccount, because the result of the cast is used directly. OID and
        // Version are not copied, so the target keeps its own identity and a later Save writes to
        // its own row.
        auto* a = dynamic_cast<TAccount*>(ASource.get());
        Name = a->Name, Iban = a->Iban, Balance = a->Balance;
    }
    void MarkForDelete() override { MarkedForDelete = true; }
    String GetDisplayTypeName() override { return u"Účet"; }
    // This only answers the question: SetFieldValues does not consult it and writes a BALANCE it
    // is given.
    bool CanUpdateField(const String& AName) override { return AName != u"BALANCE"; }
    // IQxBusinessKeys: the name (default), the IBAN, the balance and the internal ID key
    IPtr<IQxKeysStructure> GetKeysStructure(TStrings* ANames) override {
        auto* s = QxNew<TQxNewStructure>();
        // Keeps a counted reference to the structure while its other interfaces are obtained from
        // it.
        IPtr<IQxStructure> keep = s->AsStructure();
        IPtr<IQxStructureDefinition> def = Supports<IQxStructureDefinition>(keep);
        auto key = [&](const char16_t* name, const char16_t* expr, TQxKeyDataType type, TQxBusinessKeyFlags flags) {
            // No list or an empty list means all keys; otherwise only the listed names are
            // registered, so a list holding just "Iban" yields one key.
            if (ANames && ANames->Count() > 0 && ANames->IndexOf(name) < 0) return;
            TQxBusinessKeyDescRecord k;
            k.fName = name;
            k.fDisplayName = String(u"Kľúč ") + name;
            k.fExpression = expr;
            k.DataType = type;
            k.Flags = flags;
            def->RegisterKey(&k);
        };
        key(u"Nazov", u"NAME", ktString, QxKeyFlag(kfDefault) | QxKeyFlag(kfForSearch));
        key(u"Iban", u"IBAN", ktString, QxKeyFlag(kfForSearch));
        // No flags: this key is neither the default nor offered for searching, which gives the
        // tests a plain key beside the others.
        key(u"Zostatok", u"BALANCE", ktFloat, 0);
        key(u"Kod", u"CODE", ktString, QxKeyFlag(kfInternal));
        return Supports<IQxKeysStructure>(keep);
    }
    // IQxBOFieldAccess: the link OWNER leads to the account's owner, whose NAME is known
    bool ValidateLinkField(Integer, bool AValue) override { return AValue; }
    // The code 7 is the one LinkedFieldText accepts, so the two must change together; -1 answers
    // for an unknown link.
    Integer LinkFieldCode(const String& ALinkName) override { return ALinkName == u"OWNER" ? 7 : -1; }
    String LinkedFieldText(Integer ACode, const String& AFieldName) override {
        if (ACode != 7 || AFieldName != u"NAME") throw Exception(u"Neznáme pole prepojenia " + AFieldName);
        return u"Majiteľ účtu " + Name;
    }
    // IQxFieldPathAccessCheck
    bool CanAccessFieldPath(const String& AName) override { return !(HideIban && AName == u"IBAN") && AName != HiddenField; }
    void ReevaluateProtection() override {}
    IPtr<IQxFieldsStructure> GetFieldDescriptions(TStrings* ANames, TQxFieldsSource) override {
        auto* s = QxNew<TQxNewStructure>();
        IPtr<IQxStructure> keep = s->AsStructure();
        IPtr<IQxStructureDefinition> def = Supports<IQxStructureDefinition>(keep);
        // Counts every field, registered or not, so a field's code does not depend on the filter:
        // BALANCE has code 3 even when it is the only one asked for.
        Integer code = 0;
        for (const char16_t* name : {u"NAME", u"IBAN", u"BALANCE", u"NOTE"}) {
            TQxBusinessFieldDescRecord d;
            d.Code = ++code;
            d.Name = name;
            d.DataType = String(name) == u"NOTE" ? dtMemo : dtString;
            // The memo has no fixed length and gets size 0; the text fields share the size 60.
            d.Size = String(name) == u"NOTE" ? 0 : 60;
            d.Kind = QxFieldKind(fkPersistent);
            if (!ANames || ANames->Count() == 0 || ANames->IndexOf(d.Name) >= 0) def->RegisterField(&d);
        }
        return Supports<IQxFieldsStructure>(keep);
    }
    void GetFields(TStrings* ANames, TQxParameters* ARow) override {
        // The row is rebuilt from nothing. Here only a null list means all fields, while an empty
        // list gives an empty row, unlike in GetFieldDescriptions.
        ARow->Clear();
        for (const char16_t* name : {u"NAME", u"IBAN", u"BALANCE", u"NOTE"})
            if (!ANames || ANames->IndexOf(name) >= 0)
                ARow->NewFromDataType(String(name) == u"NOTE" ? dtMemo : dtString, name);
    }
    String GetOID() override { return OID; }
    Integer GetVersion() override { return Version; }
    void Refresh() override {
        // Counted before reading, so a refresh that fails because the row is gone is counted too.
        ++Refreshes;
        Load();
    }
    void Save() override {
        // Both forced failures come before an ID is assigned, so a new account is still new
        // afterwards and can be saved again. With both flags set, SaveFails wins.
        if (SaveFails) throw Exception(u"Zápis do databázy zlyhal");
        if (SaveAborts) throw EAbort(u"zrušené");
        TQxInputRowBuffer p;
        const bool isNew = OID.empty();
        // The new ID is the number of rows plus one, padded to ten digits: with 4 accounts in the
        // table it is "0000000005". This relies on the IDs running from 1 without gaps.
        if (isNew) OID = Format(u"%.10d", {static_cast<Integer>(Column0(fSpace->H(), u"SELECT ID FROM ACCOUNTS").size()) + 1});
        // One set of parameters serves both statements; the version is left to the SQL text.
        p.NewStrData(u"ID", OID);
        p.NewStrData(u"NAME", Name);
        p.NewStrData(u"IBAN", Iban);
        p.NewStrData(u"BALANCE", Balance);
        fSpace->H()
            .Sql(isNew ? String(u"INSERT INTO ACCOUNTS (ID, NAME, IBAN, BALANCE, VERSION) VALUES (:ID, :NAME, :IBAN, :BALANCE, 1)")
                       : String(u"UPDATE ACCOUNTS SET NAME = :NAME, IBAN = :IBAN, BALANCE = :BALANCE, "
                                u"VERSION = VERSION + 1 WHERE ID = :ID"))
            ->Insert(&p);
        // Mirrors what the statement did to the VERSION column without reading it back: an account
        // loaded with version 3 holds 4 after the update.
        Version = isNew ? 1 : Version + 1;
    }
    void Delete() override {
        // The flag tells a test that Delete was reached, even if the statement then fails. The OID
        // is kept, so the object can still say which account it was.
        Deleted = true;
        TQxInputRowBuffer p;
        p.NewStrData(u"ID", OID);
        fSpace->H().Sql(u"DELETE FROM ACCOUNTS WHERE ID = :ID")->Insert(&p);
    }
    void Invalidate() override {}
    bool Validate() override { return Check(!Name.empty(), u"NAME", u"Názov účtu musí byť vyplnený."); }
    // A balance of zero passes; "-5" fails and leaves BALANCE and the message for GetErrorMsg.
    bool SoftValidate() override { return Check(StrToFloat(Balance) >= 0, u"BALANCE", u"Zostatok účtu je záporný."); }
    // A check that succeeds does not erase an earlier error, so this must be called before
    // validating again if GetErrorMsg is to speak of the new run.
    void ClearValidateErrors() override { ErrorField.clear(), ErrorMsg.clear(); }
    // Only a balance of exactly zero allows the deletion; "10" and "-5" are both refused.
    bool CanDelete() override { return Check(StrToFloat(Balance) == 0, u"BALANCE", u"Účet so zostatkom nie je možné zrušiť."); }
    bool SoftDelete() override { return true; }
    void PopulateKeys(TStrings* AKeys, const IPtr<IQxKeysDefinition>& ADefinition) override {
        // The list gets one entry for each key description, in the same order, so a caller can
        // match values to keys by index.
        AKeys->Clear();
        TQxKeyDescriptions* descs = ADefinition->GetKeyDescriptions();
        for (Integer i = 0; i < descs->GetCount(); ++i) {
            const String expr = descs->GetItem(i).fExpression;
            // Expressions outside the three columns give an empty string and keep their place in
            // the list. Without this test Field would throw, for example on CODE, the expression
            // of the internal key.
            AKeys->Add(expr == u"NAME" || expr == u"IBAN" || expr == u"BALANCE" ? *Field(expr) : String());
        }
    }
    IPtr<IQxBusinessMoniker> CreateMoniker() override;
    String GetErrorMsg(String& AField) override {
        AField = ErrorField;
        return ErrorMsg;
    }

    // the fields by name; single fields as expressions ask for them
    TQxParameter* CreateFieldParamRec(const String& AName) override {
        // Called only for its exception: an unknown name is refused before a parameter is created
        // for it.
        Field(AName);
        return TQxParameter::CreateFromDataType(dtString, AName);
    }
    void GetFieldValueRec(TQxParameter* AParam, TQxDataTypes, bool) override { AParam->SetAsString(*Field(AParam->Name())); }
    bool FindFieldDesc(const String& AName, PQxBusinessFieldDescRecord& ADesc) override {
        // Only the two user fields are described here, in upper or lower case, and only once the
        // space has a KindDefinition; otherwise ADesc is left as it was.
        if ((!SameText(AName, u"U_KIND") && !SameText(AName, u"X_KIND")) || !fSpace->KindDefinition) return false;
        fKindDesc.Name = AName;
        fKindDesc.DataType = dtInteger;
        fKindDesc.UserFieldDef2 = fSpace->KindDefinition;
        // The caller gets a pointer to this object's own record, so it is valid only while the
        // account lives and the next successful call overwrites its contents.
        ADesc = &fKindDesc;
        return true;
    }
    void GetFieldValues(TQxParameters* AParams, bool) override {
        for (Integer i = 0; i < AParams->Count(); ++i) AParams->GetParam(i)->SetAsString(*Field(AParams->GetParam(i)->Name()));
    }
    void SetFieldValues(TQxParameters* AParams) override {
        // Checked before the loop, so a refused change leaves all fields as they were, including
        // the others in the same list.
        if (IbanLocked && AParams->IndexOfName(u"IBAN") >= 0) throw QxError(1531, u"IBAN je uzamknutý", esSerious);
        for (Integer i = 0; i < AParams->Count(); ++i) *Field(AParams->GetParam(i)->Name()) = AParams->GetParam(i)->GetAsString();
    }
    bool ExcludeDisabledFields(TQxParameters* AAll, IPtr<IRc<TQxParameters>>& AEnabled, bool, bool) override {
        // False means nothing was excluded and AEnabled is untouched. Only HideIban matters here;
        // HiddenField affects CanAccessFieldPath alone.
        if (!HideIban || AAll->IndexOfName(u"IBAN") < 0) return false;
        // The caller's list stays whole and the allowed fields are copied: from NAME, IBAN and
        // BALANCE the new list gets NAME and BALANCE with their values.
        auto* enabled = new TQxParameters();
        for (Integer i = 0; i < AAll->Count(); ++i)
            if (AAll->GetParam(i)->Name() != u"IBAN")
                enabled->NewFromDataType(dtString, AAll->GetParam(i)->Name())->SetAsString(AAll->GetParam(i)->GetAsString());
        AEnabled = TRc<TQxParameters>::New(enabled);
        return true;
    }
    void FillValuesFromEnabledFields(TQxParameters* AAll, TQxParameters* AEnabled,
                                     TQxDataProtectionDisabledFieldsFillMode AMode) override {
        // The reverse of ExcludeDisabledFields: values return to the full list by name. A field
        // missing from AEnabled, such as a hidden IBAN, is emptied under dpfmClear and keeps its
        // present value under the other modes.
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
        // The error is stored only on failure, and a later failure replaces an earlier one.
        if (!AOk) ErrorField = AField, ErrorMsg = AMsg;
        return AOk;
    }
    // Returns the address of the member, so callers both read and assign through it. It throws for
    // an unknown name and never returns null. The table fields need exact upper case, while the
    // two kind fields match in any case and share one value.
    String* Field(const String& AName) {
        if (AName == u"NAME") return &Name;
        if (AName == u"IBAN") return &Iban;
        if (AName == u"BALANCE") return &Balance;
        if (AName == u"NOTE") return &Note;
        if (SameText(AName, u"U_KIND") || SameText(AName, u"X_KIND")) return &Kind;
        throw Exception(u"Neznáme pole " + AName);
    }
    // A plain pointer that holds no reference, so the space has to outlive its accounts; monikers
    // and row collections depend on it in the same way.
    TAccountSpace* fSpace;
    TQxBusinessFieldDescRecord fKindDesc;
};

// Opens its account on first use; its keys are the name and the IBAN.
class TAccountMoniker : public TInterfacedObject, public IQxBusinessMoniker, public IQxBusinessMonikerKeys {
    QX_CLASS(TAccountMoniker, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxBusinessMoniker, IQxBusinessMonikerKeys)
public:
    // A moniker given an object is bound from the start and never needs the table for it; one
    // given only an ID makes no query here.
    TAccountMoniker(TAccountSpace* ASpace, const String& AOID, IPtr<IQxBusinessObject> AObject = nullptr)
        : fSpace(ASpace), fOID(AOID), fObject(std::move(AObject)) {
        // The default keys are NAME at index 0 and IBAN at index 1, which is the order GetKey
        // answers in.
        TQxBusinessKeyDescRecord k;
        k.fName = u"Názov";
        k.fExpression = u"NAME";
        fKeys->GetKeyDescriptions()->Add(k);
        k.fName = u"IBAN";
        k.fExpression = u"IBAN";
        fKeys->GetKeyDescriptions()->Add(k);
    }
    TAccount* Account() {
        // Building the account runs its Load, so a missing row raises its error here, at first
        // use, and not when the moniker is made. An empty ID opens a new account.
        if (!fObject) fObject = IPtr<IQxBusinessObject>(new TAccount(fSpace, fOID));
        // The cast is unchecked, so the object passed to the constructor must be a TAccount.
        return static_cast<TAccount*>(fObject.get());
    }
    bool GetConnected() override { return true; }
    void ConnectToObjectSpace(const IPtr<IInterface>&) override {}
    // Looks without opening, so a test can tell whether something has already loaded the account.
    bool GetBinded() override { return static_cast<bool>(fObject); }
    // A bound account answers for itself, because Save may have given it an ID while fOID is still
    // empty.
    String GetOID() override { return fObject ? Account()->OID : fOID; }
    IPtr<IQxBusinessObject> GetBusinessObject() override {
        // Called for its effect of filling fObject.
        Account();
        return fObject;
    }
    TGUID GetCLSID() override { return CAccount; }
    // The moniker of a new account counts as null until Save assigns an ID.
    bool GetIsNull() override { return GetOID().empty(); }
    String GetDisplayName() override { return u"Účet " + Account()->Name; }
    // An unbound moniker reports no state bits and does not load the account to find out.
    TQxBusinessObjectStates GetState() override { return fObject ? Account()->GetState() : 0; }
    String GetName() override { return String(); }
    void SetName(const String&) override {}
    // Releases this moniker's reference only. The next access opens fOID afresh, so changes not
    // saved are no longer seen through the moniker.
    void Unbind() override { fObject = nullptr; }
    void Save() override { Account()->Save(); }
    IPtr<IEntityValues> GetEntityValues() override { return nullptr; }
    void SetEntityValues(const IPtr<IEntityValues>&) override {}
    bool IsLoaded() override { return static_cast<bool>(fObject); }
    // the values of the keys definition's expressions (the given ones while they last)
    String GetKey(Integer AIndex) override {
        if (AIndex < 0 || AIndex >= fKeys->GetKeyDescriptions()->GetCount()) return String();
        // Given values answer without opening the account. With two keys and one given value,
        // index 0 returns that value and index 1 reads the account. They do not follow later
        // changes of the account.
        if (AIndex < static_cast<Integer>(fValues.size())) return fValues[AIndex];
        const String expr = fKeys->GetKeyDescriptions()->GetItem(AIndex).fExpression;
        TAccount* a = Account();
        return expr == u"NAME" ? a->Name : expr == u"IBAN" ? a->Iban : expr == u"BALANCE" ? a->Balance : String();
    }
    IPtr<IQxKeysDefinition> GetKeysDefinition() override { return fKeys; }
    // A null definition keeps the current keys. The given values are dropped in any case, so a
    // null AValues makes GetKey read from the account again.
    void SetKeysDefinition(const IPtr<IQxKeysDefinition>& ADefinition, TStrings* AValues) override {
        if (ADefinition) fKeys = ADefinition;
        fValues.clear();
        if (AValues)
            for (Integer i = 0; i < AValues->Count(); ++i) fValues.push_back(AValues->Strings(i));
    }

private:
    TAccountSpace* fSpace;
    String fOID;
    IPtr<IQxBusinessObject> fObject;
    // Created before the constructor body runs, which already adds the default keys to it.
    IPtr<IQxKeysDefinition> fKeys = MakeIntf<IQxKeysDefinition, TQxKeysDefinition>();
    std::vector<String> fValues;
};


// A moniker collection of accounts: the rows it is given, enumerated as they are.
class TAccountRows : public TInterfacedObject, public IQxBusinessMonikerCollection, public IQxBusinessMonikerEnumerator {
    QX_CLASS(TAccountRows, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxBusinessMonikerCollection, IQxBusinessMonikerEnumerator)
public:
    explicit TAccountRows(TAccountSpace* ASpace) : fSpace(ASpace) {}
    std::vector<IPtr<IQxBusinessMoniker>> Rows;
    IPtr<IQxBusinessMonikerEnumerator> GetEnumerator(const TQxBusinessMonikerFilter&) override {
        // The collection is its own enumerator and has a single position, so asking for an
        // enumerator restarts one already in progress. The filter is not applied.
        fAt = -1;
        return IPtr<IQxBusinessMonikerEnumerator>(static_cast<IQxBusinessMonikerEnumerator*>(this));
    }
    // The position starts at -1, so the first call moves to row 0; with two rows the answers are
    // true, true, false.
    bool MoveNext() override { return ++fAt < static_cast<Integer>(Rows.size()); }
    // Valid only after MoveNext has returned true, as the index is not checked.
    IPtr<IQxBusinessMoniker> GetCurrent() override { return Rows[fAt]; }
    IPtr<IQxObjectSpace> GetObjectSpace() override { return IPtr<IQxObjectSpace>(fSpace); }
    TGUID GetCLSID() override { return CAccount; }
// Gives a method a body that throws, so a test whose code begins to need one of these stops at
// once instead of going on with an invented result.
#define NO_ROWS(...) { throw ENotImplemented(u"not used"); }
    bool GetConnected() override NO_ROWS()
    void ConnectToObjectSpace(const IPtr<IInterface>&) override NO_ROWS()
    void Unbind(Integer) override NO_ROWS()
    void UnbindAll() override NO_ROWS()
    void Save(Integer) override NO_ROWS()
    void SaveAll() override NO_ROWS()
    void DeleteAll() override NO_ROWS()
    void MarkForDeleteAll() override NO_ROWS()
    Integer GetCount() override { return static_cast<Integer>(Rows.size()); }
    Integer GetCountOfNotDeleted() override NO_ROWS()
    bool GetExistsNotDeleted() override NO_ROWS()
    Integer AddOID(const String&) override NO_ROWS()
    Integer AddObject(const IPtr<IQxBusinessObject>&) override NO_ROWS()
    Integer AddMoniker(const IPtr<IQxBusinessMoniker>&) override NO_ROWS()
    IPtr<IQxBusinessObject> AddNewObject() override {
        IPtr<IQxBusinessObject> o = fSpace->CreateObject(CAccount);
        // The row's moniker holds the very object that is returned, so the caller's edits show
        // through the row and IndexOfObject finds it.
        Rows.push_back(o->CreateMoniker());
        return o;
    }
    IPtr<IQxBusinessObject> AddNewObjectWithoutIdentity() override NO_ROWS()
    Integer AddRecord(TQxCustomRowBuffer*) override NO_ROWS()
    Integer AddEntityValues(const IPtr<IEntityValues>&) override NO_ROWS()
    Integer AddParams(TQxParameters*) override NO_ROWS()
    Integer AddInstance(TQxCOMObject*) override NO_ROWS()
    Integer IndexOfOID(const String&) override NO_ROWS()
    Integer IndexOfObject(const IPtr<IQxBusinessObject>& AObject) override {
        // Comparing objects opens the account of each unbound row up to the match, which costs a
        // query apiece and leaves those rows bound.
        for (size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i]->GetBusinessObject() == AObject) return static_cast<Integer>(i);
        return -1;
    }
    Integer IndexOfMoniker(const IPtr<IQxBusinessMoniker>&) override NO_ROWS()
    void Remove(Integer Index) override { Rows.erase(Rows.begin() + Index); }
    void RemoveAll() override NO_ROWS()
    Integer GetLastSender() override NO_ROWS()
    IPtr<IQxBusinessObject> GetBusinessObjectByOID(const String&) override NO_ROWS()
    IPtr<IQxBusinessMoniker> GetFirstBusinessMoniker() override NO_ROWS()
    IPtr<IQxBusinessMoniker> GetLastBusinessMoniker() override NO_ROWS()
    IPtr<IQxBusinessObject> GetFirstBusinessObject() override NO_ROWS()
    IPtr<IQxBusinessObject> GetLastBusinessObject() override NO_ROWS()
    bool ValidateAll(bool, TStrings*, Integer&, Core::Types::TVec<TValidationRec>&) override NO_ROWS()
    void Clear() override NO_ROWS()
    void SetKeysDefinition(const IPtr<IQxKeysDefinition>&) override NO_ROWS()
    IPtr<IQxKeysDefinition> GetKeysDefinition() override NO_ROWS()
    bool GetHasAnyNotDeletedRow() override NO_ROWS()
    void DisableUnique() override NO_ROWS()
    void FillBusinesObjectList(const IPtr<IQxInterfaceList>&) override NO_ROWS()
    void FillBusinesObjectListByPosition(TInterfaceList*, bool) override NO_ROWS()
    void FillBusinesMonikerListByKey(const String&, TInterfaceList*, bool) override NO_ROWS()
    IPtr<IQxList<IPtr<IQxBusinessMoniker>>> GetBusinesMonikerList(bool) override NO_ROWS()
    IPtr<IQxList<IPtr<IQxBusinessObject>>> GetBusinesObjectList(bool) override NO_ROWS()
    IPtr<IQxList<IPtr<IQxBusinessObject>>> GetBusinesObjectList(const String&, bool) override NO_ROWS()
    IPtr<IQxList<IPtr<IQxDataRow>>> GetBusinesObjectListByPosition(bool) override NO_ROWS()
    IPtr<IQxList<IPtr<IQxBusinessMoniker>>> GetBusinessMonikerListByPosition(bool) override NO_ROWS()
    IPtr<IQxDataRow> GetFirstPositionedRow(bool) override NO_ROWS()
    String GetOID(Integer Index) override { return Rows[Index]->GetOID(); }
    bool GetBinded(Integer) override NO_ROWS()
    IPtr<IQxBusinessObject> GetBusinessObject(Integer Index) override { return Rows[Index]->GetBusinessObject(); }
    bool GetIsNull(Integer) override NO_ROWS()
    String GetDisplayName(Integer) override NO_ROWS()
    IPtr<IQxBusinessMoniker> GetBusinessMoniker(Integer AIndex) override { return Rows[AIndex]; }
    Core::Types::TMaybe<IPtr<IEntityQuery>> GetEntityQuery() override NO_ROWS()
    void SetEntityQuery(const Core::Types::TMaybe<IPtr<IEntityQuery>>&) override NO_ROWS()
    bool IsChange() override NO_ROWS()
    bool IsAnyBinded() override NO_ROWS()
#undef NO_ROWS

private:
    TAccountSpace* fSpace;
    Integer fAt = -1;
};

inline IPtr<IQxBusinessMoniker> TAccountSpace::GetBusinessMoniker(const TGUID&, const String& AOID, bool) {
    // The ID is not checked against the table; a wrong one shows only when the moniker opens its
    // account.
    ++MonikersMade;
    return IPtr<IQxBusinessMoniker>(new TAccountMoniker(this, AOID));
}

inline IPtr<IQxBusinessObject> TAccountSpace::CreateObject(const TGUID&) {
    return IPtr<IQxBusinessObject>(new TAccount(this, String()));
}

inline IPtr<IQxBusinessObject> TAccountSpace::GetDummyObject(const TGUID& AClsid) {
    DummyAskedFor = AClsid;
    // The same object is returned each time, so what one caller changes on it the next one sees.
    if (!Dummy) Dummy = CreateObject(CAccount);
    return Dummy;
}

inline IPtr<IQxBusinessMoniker> TAccount::CreateMoniker() {
    // The moniker shares ownership of this account. The account keeps no reference back, so the
    // two do not hold each other alive.
    return IPtr<IQxBusinessMoniker>(new TAccountMoniker(fSpace, OID, IPtr<IQxBusinessObject>(this)));
}

// A table of accounts "Účet n" with the IBAN "SK..n" and the balance n, IDs "0000000001"...
inline void CreateAccounts(Host& H, Integer ACount) {
    H.Exec(u"CREATE TABLE ACCOUNTS (ID VARCHAR(10) PRIMARY KEY, NAME VARCHAR(60), IBAN VARCHAR(34), "
           u"BALANCE VARCHAR(20), VERSION INTEGER)");
    // The recursive query yields 1 before its limit is tested, so a count of 0 would still insert
    // a row without this condition. The IDs have the form Save uses: for 12, nine zeros and "12"
    // are cut to the last ten characters, "0000000012".
    if (ACount > 0)
        H.Exec(Format(u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %d) "
                      u"INSERT INTO ACCOUNTS SELECT substr('000000000' || I, -10), 'Účet ' || I, 'SK' || I, I, 1 FROM N",
                      {ACount}));
}

} // namespace account_test
