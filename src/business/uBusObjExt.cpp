/*
 * Supplies ready-made record-keeping fields for business objects: creation and correction times,
 * the users behind them, and a hash of the object's data. A factory holds one field description;
 * it registers that description in a class's structure and attaches a matching extension to each
 * object it is given. The extension then holds the value and answers reads and writes that carry
 * its own field code, declining other codes. Values set from outside mark the object as updated,
 * while the values filled in by the new-identity and before-save steps are stored without that
 * mark. Link fields hold a moniker, which Initialize has to create before the field is used.
 */
#include "business/uBusObjExt.h"

#include "backend/uActingUser.h"
#include "business/uStructureManager.h"
#include "persist/uParams.h"
#include "platform/rtl/Classes.h"
#include "runtime/iDisposable.h"
#include "runtime/iQRLStringsBytes.h"
#include "system/iAppContext.h"
#include "system/iQALCrypt.h"
#include "system/uQxCOMObjects.h"

namespace {

// The hard cast of the host's interfaces: a missing one raises the platform's cast error.
template <class I, class T> IPtr<I> Require(const IPtr<T>& AIntf) {
    IPtr<I> result = Supports<I>(AIntf);
    if (!result) throw EIntfCastError(u"Interface not supported");
    return result;
}

// The OID a link field is bound to on a new object, unless its class binds something else.
const String cEmptyOID = u"0000000000";

} // namespace

// ---- TQxFieldExtension

TQxFieldExtension::TQxFieldExtension(TQxCOMObject* AObj, Integer AFieldCode) {
    QX_ASSERT(AObj != nullptr);
    fObj = AObj;
    fFieldCode = AFieldCode;
}

IPtr<IInterface> TQxFieldExtension::ObjIntf() const { return IPtr<IInterface>(static_cast<IQxCOMObject*>(fObj)); }

void TQxFieldExtension::RaiseCastError() { throw EIntfCastError(u"Interface not supported"); }

// The state is a set of flags, so the osNew bit is tested on its own and other bits may be set
// beside it.
bool TQxFieldExtension::ObjIsNew() const { return (ObjAs<IQxBusinessObject>()->GetState() & QxState(osNew)) != 0; }

void TQxFieldExtension::SetUpdated() const { ObjAs<IQxBusinessObjectExtensionInternals>()->SetUpdated(); }

// The user is looked up through the object's own object space, not through a global context.
String TQxFieldExtension::ActingUserID() const {
    return GetActingUserID(ObjAs<IQxObtainObjectSpace>()->GetObjectSpace());
}

// ---- TQxDateTimeExtension

bool TQxDateTimeExtension::AllowDateValidate(Integer ACode, bool& AValue) {
    // The result tells whether the code is this field's; the answer itself goes into AValue, which
    // stays untouched for another code.
    if (ACode != fFieldCode) return false;
    AValue = false; // the host never validates a stamp's date
    return true;
}

bool TQxDateTimeExtension::GetFieldValue(Integer ACode, TQxParameter* AValue) {
    if (ACode != fFieldCode) return false;
    QX_ASSERT(AValue != nullptr);
    AValue->SetAsDateTime(fValue);
    return true;
}

bool TQxDateTimeExtension::SetFieldValue(Integer ACode, TQxParameter* AValue) {
    if (ACode != fFieldCode) return false;
    QX_ASSERT(AValue != nullptr);
    SetValue(AValue->AsDateTime());
    return true;
}

// Outside writes come through here, so writing the value already held does not mark the object as
// updated.
void TQxDateTimeExtension::SetValue(TDateTime AValue) {
    if (AValue == fValue) return; // a value that does not compare (NaN) is taken as different
    fValue = AValue;
    SetUpdated();
}

// Overwrites whatever was set on a new object before its save. An object that is not new keeps its
// creation time. fValue is assigned directly, so saving does not call SetUpdated.
void TQxCreatedAtExtension::BeforeSaveBlock() {
    if (ObjIsNew()) fValue = ObjAs<IQxBODateTimeSource>()->CurrentDateTime();
}

// The opposite condition to the creation time: the first save of a new object leaves this value
// alone, and each later save replaces it.
void TQxCorrectedAtExtension::BeforeSaveBlock() {
    if (!ObjIsNew()) fValue = ObjAs<IQxBODateTimeSource>()->CurrentDateTime();
}

// ---- TQxStringExtension

bool TQxStringExtension::GetFieldValue(Integer ACode, TQxParameter* AValue) {
    if (ACode != fFieldCode) return false;
    QX_ASSERT(AValue != nullptr);
    AValue->SetAsString(fValue);
    return true;
}

bool TQxStringExtension::SetFieldValue(Integer ACode, TQxParameter* AValue) {
    if (ACode != fFieldCode) return false;
    QX_ASSERT(AValue != nullptr);
    SetValue(AValue->AsString());
    return true;
}

void TQxStringExtension::SetValue(const String& AValue) {
    if (AValue == fValue) return;
    fValue = AValue;
    SetUpdated();
}

// Computed again at each save, new object or not, so a value set by hand does not survive. SHA-1
// gives 20 bytes, which Base64 turns into 28 characters (7 groups of 4, the last one padded); the
// size in cHash matches this.
void TQxHashSHA1Extension::BeforeSaveBlock() {
    std::unique_ptr<TStream> data = ObjAs<IQxBODataStream>()->GetDataStream();
    QX_ASSERT_MSG(data != nullptr, u"The business object gave no data stream to hash");
    fValue = QRLBase64::EncodeBase64(QALShaHash::HashOfStream(data.get(), aSHA1));
}

// ---- TQxBusinessMonikerExtension

TGUID TQxBusinessMonikerExtension::GetCLSID() {
    throw EAbstractError(Format(u"Abstract error: %s.GetCLSID", {ClassName()}));
}

TGUID TQxBusinessMonikerExtension::GetRollClassID() {
    throw EAbstractError(Format(u"Abstract error: %s.GetRollClassID", {ClassName()}));
}

// Creates the moniker that the other link methods assert on. It is a separate step from
// construction because GetCLSID is virtual, and a base constructor would not reach the derived
// class's override.
void TQxBusinessMonikerExtension::Initialize() {
    fValue_ID = ObjAs<IQxBusinessObjectExtensionInternals>()->CreateOwnedCachedMoniker(1, GetCLSID(), String());
    QX_ASSERT_MSG(fValue_ID, u"The business object gave no moniker for a link field");
}

// Rebinds the existing moniker without calling SetUpdated, which suits values the extension fills
// in itself; SetValue_ID is the path that marks the object.
void TQxBusinessMonikerExtension::BindValue(const String& AOID) {
    QX_ASSERT_MSG(fValue_ID, u"The link field extension is not initialized");
    Require<IQxBusinessMonikerBinding>(fValue_ID)->BindToOID(AOID);
}

void TQxBusinessMonikerExtension::InitNewIdentity() { BindValue(cEmptyOID); }

void TQxBusinessMonikerExtension::AfterConnect() {
    QX_ASSERT_MSG(fValue_ID, u"The link field extension is not initialized");
    fValue_ID->ConnectToObjectSpace(ObjAs<IQxObtainObjectSpace>()->GetObjectSpace());
}

bool TQxBusinessMonikerExtension::GetFieldValue(Integer ACode, TQxParameter* AValue) {
    if (ACode != fFieldCode) return false;
    QX_ASSERT(AValue != nullptr);
    QX_ASSERT_MSG(fValue_ID, u"The link field extension is not initialized");
    AValue->SetAsString(fValue_ID->GetOID());
    return true;
}

// The incoming value is an OID string. It is turned into a temporary moniker of the link's class
// by the factory found in the object space's application context, then passed to SetValue_ID, so
// the object needs an object space by this point.
bool TQxBusinessMonikerExtension::SetFieldValue(Integer ACode, TQxParameter* AValue) {
    if (ACode != fFieldCode) return false;
    QX_ASSERT(AValue != nullptr);
    const IPtr<IQxObjectSpace> space = ObjAs<IQxObtainObjectSpace>()->GetObjectSpace();
    QX_ASSERT_MSG(space, u"The business object has no object space");
    const IPtr<IQxApplicationContext> context = space->GetAppContext();
    QX_ASSERT_MSG(context, u"The object space has no application context");
    void* found = nullptr;
    context->GetExtension(IQxMonikerFactory::IID, &found);
    const auto factory = IPtr<IQxMonikerFactory>::Attach(static_cast<IQxMonikerFactory*>(found));
    if (!factory) throw EIntfCastError(u"Interface not supported");
    SetValue_ID(factory->NewMoniker(GetCLSID(), AValue->AsString(), false));
    return true;
}

void TQxBusinessMonikerExtension::SetValue_ID(const IPtr<IQxBusinessMoniker>& AValue) {
    QX_ASSERT(AValue);
    QX_ASSERT_MSG(fValue_ID, u"The link field extension is not initialized");
    // Monikers are compared by OID, so a different moniker for the same target changes nothing.
    if (AValue->GetOID() == fValue_ID->GetOID()) return;
    // Assigns into the existing moniker instead of replacing the pointer, so a reference handed
    // out earlier by ResolveReference still refers to this field's moniker.
    Require<IQxBusinessMonikerBinding>(fValue_ID)->AssignMoniker(AValue);
    SetUpdated();
}

IPtr<IQxBusinessMoniker> TQxBusinessMonikerExtension::ResolveReference(Integer ACode) {
    if (ACode != fFieldCode) return {};
    return fValue_ID;
}

bool TQxBusinessMonikerExtension::GetFieldRollInfo(Integer ACode, TGUID& ARollClassID, Integer& ARollMask) {
    if (ACode != fFieldCode) return false;
    ARollClassID = GetRollClassID();
    ARollMask = 0;
    return true;
}

bool TQxBusinessMonikerExtension::FieldValidate(Integer ACode) {
    // Unlike the other methods, another field's code gives true here: the result is a verdict on
    // validity, and this extension has no objection to a field it does not own.
    if (ACode != fFieldCode) return true;
    return ObjAs<IQxBOFieldAccess>()->ValidateLinkField(ACode, true);
}

TGUID TQxCreatedByExtension::GetRollClassID() { return CreatedByRollClassID; }

// Replaces the empty OID of the base class with the acting user when the object gets its identity,
// not at save.
void TQxCreatedByExtension::InitNewIdentity() { BindValue(ActingUserID()); }

TGUID TQxCorrectedByExtension::GetRollClassID() { return CreatedByRollClassID; }

// A new object keeps the empty OID from InitNewIdentity; the acting user is bound at each save
// after the object stops being new.
void TQxCorrectedByExtension::BeforeSaveBlock() {
    if (!ObjIsNew()) BindValue(ActingUserID());
}

// ---- TQxFieldFactoryExtension

TQxFieldFactoryExtension::TQxFieldFactoryExtension(const TQxFieldExtensionClass& AExtensionClass,
                                                   const TQxBusinessFieldDescRecord& AField)
    : fExtensionClass(AExtensionClass), fField(AField) {
    // InitObject calls Create without a further check, so a missing one is caught here.
    QX_ASSERT(fExtensionClass.Create != nullptr);
}

void TQxFieldFactoryExtension::InitObject(TQxCOMObject* AObj) {
    QX_ASSERT(AObj != nullptr);
    // The extension gets the same code that RegisterStructure publishes in fField, which is how
    // the object's calls find their field.
    const IPtr<IQxBOStructureExtension> extension(fExtensionClass.Create(AObj, fField.Code));
    Require<IQxBOExtensionRegistration>(IPtr<IInterface>(static_cast<IQxCOMObject*>(AObj)))
        ->AddExtension(IPtr<IInterface>(extension));
    // Runs after the extension has been added to the object; for link fields this is where the
    // object is asked for the moniker.
    extension->Initialize();
}

void TQxFieldFactoryExtension::RegisterStructure(const TGUID& AClassID) {
    StructureManager::Write([&](const IPtr<IQxStructureManager>& AManager) {
        QX_ASSERT_MSG(AManager, u"No structure manager exists");
        AManager->GetStructure<IQxStructureDefinition>(AClassID)->RegisterField(&fField);
    });
}

// ---- CFxBOExt

namespace {

// Constant part of a field's description; the field code comes from the caller. A DataType of
// dtUnknown or a negative Size means that NewFactory leaves that member as Clear set it.
struct TStampField {
    const char16_t* Name;
    TQxDataType DataType;
    Integer Size;
    TQxBusinessFieldKinds Kind;
    bool UsersLink;
    bool ShowTime;
    const char16_t* Label;
    const char16_t* Hint;
};

constexpr TQxBusinessFieldKinds cStampKinds = QxFieldKind(fkPersistent) | QxFieldKind(fkDataProtectionUnable);
// User links take both stamp flags and add the link and not-user-edit flags, so a change to
// cStampKinds reaches them too.
constexpr TQxBusinessFieldKinds cUserKinds = cStampKinds | QxFieldKind(fkObjectLink) | QxFieldKind(fkNotUserEdit);

const TStampField cCreatedAt{u"CreatedAt$DATE", dtDateTime, -1, cStampKinds, false, true, u"Vytvorené",
                             u"Dátum a čas vytvorenia"};
const TStampField cCorrectedAt{u"CorrectedAt$DATE", dtDateTime, -1, cStampKinds, false, true, u"Opravené",
                               u"Dátum a čas poslednej opravy"};
const TStampField cCreatedBy{u"CreatedBy_ID", dtUnknown, -1, cUserKinds, true, false, u"Vytvoril",
                             u"Užívateľ, ktorý záznam vytvoril"};
const TStampField cCorrectedBy{u"CorrectedBy_ID", dtUnknown, -1, cUserKinds, true, false, u"Opravil",
                               u"Užívateľ, ktorý záznam naposledy opravil"};
const TStampField cHash{u"Hash", dtString, 28,
                        QxFieldKind(fkPersistent) | QxFieldKind(fkNotUserEdit) | QxFieldKind(fkAnsiCaseSensitive),
                        false, false, u"Hash", u"Hash (odtlačok) vypočítaný z dát objektu"};

IPtr<IQxBOFactoryExtension> NewFactory(const TStampField& AStamp, Integer AFieldCode,
                                       const TQxFieldExtensionClass& AClass) {
    // For cCreatedBy, DataType, Size and ShowTime stay as cleared and CLSID becomes UsersClassID.
    // For cCreatedAt, DataType becomes dtDateTime and ShowTime true, while Size and CLSID stay as
    // cleared.
    TQxBusinessFieldDescRecord field;
    field.Clear();
    field.Name = AStamp.Name;
    field.Code = AFieldCode;
    if (AStamp.DataType != dtUnknown) field.DataType = AStamp.DataType;
    if (AStamp.Size >= 0) field.Size = AStamp.Size;
    field.Kind = AStamp.Kind;
    if (AStamp.UsersLink) field.CLSID = UsersClassID;
    if (AStamp.ShowTime) field.ShowTime = true;
    field.SetDisplayLabel(AStamp.Label);
    field.SetDisplayHint(AStamp.Hint);
    return MakeIntf<IQxBOFactoryExtension, TQxFieldFactoryExtension>(AClass, field);
}

} // namespace

namespace CFxBOExt {

// Each call builds a separate factory; the description and the extension class are paired here and
// have to fit each other, here a date-time field with a date-time extension.
IPtr<IQxBOFactoryExtension> CreatedAt(Integer AFieldCode) {
    return NewFactory(cCreatedAt, AFieldCode, FieldExtensionClassOf<TQxCreatedAtExtension>());
}

IPtr<IQxBOFactoryExtension> CorrectedAt(Integer AFieldCode) {
    return NewFactory(cCorrectedAt, AFieldCode, FieldExtensionClassOf<TQxCorrectedAtExtension>());
}

IPtr<IQxBOFactoryExtension> CreatedBy(Integer AFieldCode) {
    return NewFactory(cCreatedBy, AFieldCode, FieldExtensionClassOf<TQxCreatedByExtension>());
}

IPtr<IQxBOFactoryExtension> CorrectedBy(Integer AFieldCode) {
    return NewFactory(cCorrectedBy, AFieldCode, FieldExtensionClassOf<TQxCorrectedByExtension>());
}

IPtr<IQxBOFactoryExtension> HashSHA1(Integer AFieldCode) {
    return NewFactory(cHash, AFieldCode, FieldExtensionClassOf<TQxHashSHA1Extension>());
}

} // namespace CFxBOExt
