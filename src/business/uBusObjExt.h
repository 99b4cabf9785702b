// Field extensions of business objects: small objects that a business object carries and asks when it is
// created, gets an identity, connects, is saved, or reads and writes a field. The base class, the date-time,
// text and object-link kinds, the five stamp fields and the factories that add them to a business class.
#pragma once

#include <memory>

#include "business/aClassesCaptions.h"
#include "business/iBusinessObjects.h"
#include "business/uBusinessDescriptions.h"

class TStream;
class TQxCOMObject;
class TQxParameters;
struct TQxBOFieldRollParams;

// ---- what the extensions ask of the host's business objects and monikers

class IQxBusinessObjectExtensionInternals : public IInterface {
public:
    QX_INTERFACE_ID("{3B2485DE-A7C8-4034-A903-0D8967169775}")
    // Marks the object changed.
    virtual void SetUpdated() = 0;
    // A cached moniker that the object owns.
    virtual IPtr<IQxBusinessMoniker> CreateOwnedCachedMoniker(Integer AMonID, const TGUID& ACLSID,
                                                              const String& AName) = 0;
};

class IQxBOExtensionList : public IInterface {
public:
    QX_INTERFACE_ID("{91C37461-6F65-421F-8A7B-D35C22B799B6}")
    // The object's extension that offers the interface AIID, when it has one.
    virtual bool FindExtension(const TGUID& AIID, IPtr<IInterface>& AExtension) = 0;
};

class IQxBOExtensionRegistration : public IInterface {
public:
    QX_INTERFACE_ID("{4CBBA8EB-74AC-447B-8F9D-CD58A874AC03}")
    // The object keeps the extension and calls it from then on.
    virtual void AddExtension(const IPtr<IInterface>& AExtension) = 0;
};

class IQxBODateTimeSource : public IInterface {
public:
    QX_INTERFACE_ID("{BB1D4AA0-547A-11D5-A0BB-001060902721}")
    // The moment a save is stamped with.
    virtual TDateTime CurrentDateTime() = 0;
};

class IQxBODataStream : public IInterface {
public:
    QX_INTERFACE_ID("{F88E73CC-8621-4496-9AA7-D03B831C4645}")
    // A new stream holding the object's data; the caller frees it.
    virtual std::unique_ptr<TStream> GetDataStream() = 0;
};

class IQxBOFieldAccess : public IInterface {
public:
    QX_INTERFACE_ID("{553C11C0-030B-11D3-9916-00E0ED0111A9}")
    virtual bool ValidateLinkField(Integer ACode, bool AValue) = 0;
    // Reading through an object link: the link field's code (-1 when the object has no such link) and the
    // text of a field of the linked object. Objects that offer no such reading keep these answers.
    virtual Integer LinkFieldCode(const String& ALinkName) {
        (void)ALinkName;
        return -1;
    }
    virtual String LinkedFieldText(Integer ACode, const String& AFieldName) {
        (void)ACode;
        (void)AFieldName;
        return String();
    }
    // What the grids' columns ask (one interface under this identity; its users name it
    // IQxBusinessFieldAccess). The object (or, asked of a class, the class) that holds the field of a path
    // ("Firm.Address.Town"); nil when none does.
    virtual IPtr<IInterface> GetFieldHolder(const String&) { return nullptr; }
    // The code of the field in the object that holds it; 0 when unknown.
    virtual Integer GetFieldCodeByName(const String&) { return 0; }
    // The roll of a code-list field: False when the field has none.
    virtual bool GetFieldRollInfo(Integer, TGUID&, Integer&) { return false; }
    // The field must be filled.
    virtual bool IsFieldForced(Integer) { return false; }
    // Offers the field's roll parameters; True when the roll should take their internal parameters.
    virtual bool PrepareFieldRollParams(Integer, TQxBOFieldRollParams&) { return false; }
    // Completes the validation parameters of the field.
    virtual void CompleteFieldRollParams(Integer, TQxValidate, TQxParameters*) {}
    // Tells the object the outcome of a validation of the field.
    virtual void FieldValidated(Integer, TQxValidate, const TQxBOFieldRollParams&, bool) {}
};

class IQxBusinessMonikerBinding : public IInterface {
public:
    QX_INTERFACE_ID("{5B0190E0-BCCA-11D1-950D-0000E8D78F59}")
    virtual void BindToOID(const String& AOID) = 0;
    virtual void AssignMoniker(const IPtr<IQxBusinessMoniker>& AMoniker) = 0;
};

// Found among the services of the object space's application context.
class IQxMonikerFactory : public IInterface {
public:
    QX_INTERFACE_ID("{6E6056A9-E6FB-41FE-AE95-0E92A895FB3C}")
    virtual IPtr<IQxBusinessMoniker> NewMoniker(const TGUID& ACLSID, const String& AOID, bool AConnected) = 0;
};

// ---- the extension protocol

// The host calls these on each of its extensions; a field operation answers whether this extension served
// the field, so that the host can ask its extensions in turn.
class IQxBOStructureExtension : public IInterface {
public:
    QX_INTERFACE_ID("{9C37B849-3E3C-42C9-8FB5-31F748FE8CE2}")
    virtual void Initialize() = 0;
    virtual void InitNewIdentity() = 0;
    virtual void AfterConnect() = 0;
    virtual void BeforeSaveBlock() = 0;
    virtual bool AllowDateValidate(Integer ACode, bool& AValue) = 0;
    virtual bool GetFieldValue(Integer ACode, TQxParameter* AValue) = 0;
    virtual bool SetFieldValue(Integer ACode, TQxParameter* AValue) = 0;
    virtual bool HasField(Integer ACode) = 0;
    virtual IPtr<IQxBusinessMoniker> ResolveReference(Integer ACode) = 0;
    virtual bool GetFieldRollInfo(Integer ACode, TGUID& ARollClassID, Integer& ARollMask) = 0;
};

class IQxBOValidationExtension : public IInterface {
public:
    QX_INTERFACE_ID("{14C237AD-16D5-4B00-9F32-C8853B6BD2EC}")
    virtual bool Validate() = 0;
    virtual bool FieldValidate(Integer ACode) = 0;
};

// What a business class registers: it adds the field to the class's structure and an extension to every
// object of the class.
class IQxBOFactoryExtension : public IInterface {
public:
    QX_INTERFACE_ID("{6FB35B1C-BD61-426C-B657-B77C35108BF4}")
    virtual void InitObject(TQxCOMObject* AObj) = 0;
    virtual void RegisterStructure(const TGUID& AClassID) = 0;
};

// The users' class that the created-by and corrected-by fields link to.
constexpr TGUID UsersClassID = QxGuid("{6DD78C10-363B-11D4-A0B8-001060902721}");

// ---- the extension classes

class TQxFieldExtension;

// A class reference of a field extension: its class record and its virtual constructor.
struct TQxFieldExtensionClass {
    const TClassInfo* Info = nullptr;
    TQxFieldExtension* (*Create)(TQxCOMObject* AObj, Integer AFieldCode) = nullptr;
};
template <class T> TQxFieldExtensionClass FieldExtensionClassOf() {
    return TQxFieldExtensionClass{&T::StaticClassInfo(),
                                  [](TQxCOMObject* AObj, Integer ACode) -> TQxFieldExtension* { return new T(AObj, ACode); }};
}

class TQxFieldExtension : public TInterfacedObject, public IQxBOStructureExtension {
    QX_CLASS(TQxFieldExtension, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxBOStructureExtension)
public:
    // AObj is required; the extension does not count references to it (the object keeps the extension).
    TQxFieldExtension(TQxCOMObject* AObj, Integer AFieldCode);

    void Initialize() override {}
    void InitNewIdentity() override {}
    void AfterConnect() override {}
    void BeforeSaveBlock() override {}
    bool AllowDateValidate(Integer, bool&) override { return false; }
    bool GetFieldValue(Integer, TQxParameter*) override { return false; }
    bool SetFieldValue(Integer, TQxParameter*) override { return false; }
    bool HasField(Integer ACode) override { return ACode == fFieldCode; }
    IPtr<IQxBusinessMoniker> ResolveReference(Integer) override { return {}; }
    bool GetFieldRollInfo(Integer, TGUID&, Integer&) override { return false; }

    Integer FieldCode() const { return fFieldCode; }

protected:
    // The business object asked for one of its interfaces; a missing one raises EIntfCastError.
    template <class I> IPtr<I> ObjAs() const {
        IPtr<I> result = Supports<I>(ObjIntf());
        if (!result) RaiseCastError();
        return result;
    }
    IPtr<IInterface> ObjIntf() const;
    [[noreturn]] static void RaiseCastError();
    bool ObjIsNew() const;
    void SetUpdated() const;
    // GetActingUserID of the object's object space.
    String ActingUserID() const;

    TQxCOMObject* fObj = nullptr;
    Integer fFieldCode = 0;
};

class TQxDateTimeExtension : public TQxFieldExtension {
    QX_CLASS(TQxDateTimeExtension, TQxFieldExtension)
public:
    using TQxFieldExtension::TQxFieldExtension;
    void InitNewIdentity() override { fValue = 0; }
    bool AllowDateValidate(Integer ACode, bool& AValue) override;
    bool GetFieldValue(Integer ACode, TQxParameter* AValue) override;
    bool SetFieldValue(Integer ACode, TQxParameter* AValue) override;
    TDateTime GetValue() const { return fValue; }
    // Stores a different value (or one that does not compare) and marks the object changed.
    void SetValue(TDateTime AValue);

protected:
    TDateTime fValue = 0;
};

class TQxStringExtension : public TQxFieldExtension {
    QX_CLASS(TQxStringExtension, TQxFieldExtension)
public:
    using TQxFieldExtension::TQxFieldExtension;
    void InitNewIdentity() override { SetValue(String()); }
    bool GetFieldValue(Integer ACode, TQxParameter* AValue) override;
    bool SetFieldValue(Integer ACode, TQxParameter* AValue) override;
    const String& GetValue() const { return fValue; }
    void SetValue(const String& AValue);

protected:
    String fValue;
};

// A link to another business object, held as a moniker that the business object owns.
class TQxBusinessMonikerExtension : public TQxFieldExtension, public IQxBOValidationExtension {
    QX_CLASS(TQxBusinessMonikerExtension, TQxFieldExtension)
    QX_INTERFACES(TQxFieldExtension, IQxBOValidationExtension)
public:
    using TQxFieldExtension::TQxFieldExtension;
    void Initialize() override;
    void InitNewIdentity() override;
    void AfterConnect() override;
    bool GetFieldValue(Integer ACode, TQxParameter* AValue) override;
    bool SetFieldValue(Integer ACode, TQxParameter* AValue) override;
    IPtr<IQxBusinessMoniker> ResolveReference(Integer ACode) override;
    bool GetFieldRollInfo(Integer ACode, TGUID& ARollClassID, Integer& ARollMask) override;

    virtual IPtr<IQxBusinessMoniker> GetValue_ID() { return fValue_ID; }
    virtual void SetValue_ID(const IPtr<IQxBusinessMoniker>& AValue);
    // The linked class and its roll; a class that links must supply both (EAbstractError otherwise).
    virtual TGUID GetCLSID();
    virtual TGUID GetRollClassID();
    bool Validate() override { return true; }
    bool FieldValidate(Integer ACode) override;

protected:
    void BindValue(const String& AOID);
    IPtr<IQxBusinessMoniker> fValue_ID;
};

class TQxCreatedAtExtension : public TQxDateTimeExtension, public IQxCreatedAt {
    QX_CLASS(TQxCreatedAtExtension, TQxDateTimeExtension)
    QX_INTERFACES(TQxDateTimeExtension, IQxCreatedAt)
public:
    using TQxDateTimeExtension::TQxDateTimeExtension;
    void BeforeSaveBlock() override;
    TDateTime GetValue() override { return fValue; }
    void SetValue(TDateTime AValue) override { TQxDateTimeExtension::SetValue(AValue); }
};

class TQxCorrectedAtExtension : public TQxDateTimeExtension, public IQxCreatedAt {
    QX_CLASS(TQxCorrectedAtExtension, TQxDateTimeExtension)
    QX_INTERFACES(TQxDateTimeExtension, IQxCreatedAt)
public:
    using TQxDateTimeExtension::TQxDateTimeExtension;
    void BeforeSaveBlock() override;
    TDateTime GetValue() override { return fValue; }
    void SetValue(TDateTime AValue) override { TQxDateTimeExtension::SetValue(AValue); }
};

class TQxCreatedByExtension : public TQxBusinessMonikerExtension {
    QX_CLASS(TQxCreatedByExtension, TQxBusinessMonikerExtension)
public:
    using TQxBusinessMonikerExtension::TQxBusinessMonikerExtension;
    TGUID GetCLSID() override { return UsersClassID; }
    TGUID GetRollClassID() override;
    void InitNewIdentity() override;
};

class TQxCorrectedByExtension : public TQxBusinessMonikerExtension {
    QX_CLASS(TQxCorrectedByExtension, TQxBusinessMonikerExtension)
public:
    using TQxBusinessMonikerExtension::TQxBusinessMonikerExtension;
    TGUID GetCLSID() override { return UsersClassID; }
    TGUID GetRollClassID() override;
    void BeforeSaveBlock() override;
};

class TQxHashSHA1Extension : public TQxStringExtension {
    QX_CLASS(TQxHashSHA1Extension, TQxStringExtension)
public:
    using TQxStringExtension::TQxStringExtension;
    void BeforeSaveBlock() override;
};

class TQxFieldFactoryExtension : public TInterfacedObject, public IQxBOFactoryExtension {
    QX_CLASS(TQxFieldFactoryExtension, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxBOFactoryExtension)
public:
    TQxFieldFactoryExtension(const TQxFieldExtensionClass& AExtensionClass, const TQxBusinessFieldDescRecord& AField);
    void InitObject(TQxCOMObject* AObj) override;
    void RegisterStructure(const TGUID& AClassID) override;
    const TQxBusinessFieldDescRecord& Field() const { return fField; }

private:
    TQxFieldExtensionClass fExtensionClass;
    TQxBusinessFieldDescRecord fField;
};

// The static class of the ready-made extensions (a namespace, so that each kind of extension declares its
// own functions beside its classes).
namespace CFxBOExt {
IPtr<IQxBOFactoryExtension> CreatedAt(Integer AFieldCode);
IPtr<IQxBOFactoryExtension> CorrectedAt(Integer AFieldCode);
IPtr<IQxBOFactoryExtension> CreatedBy(Integer AFieldCode);
IPtr<IQxBOFactoryExtension> CorrectedBy(Integer AFieldCode);
IPtr<IQxBOFactoryExtension> HashSHA1(Integer AFieldCode);
} // namespace CFxBOExt

// ---- indivisible quantities of document rows

// A failure of the data a field extension reads from its business object (not a programming error).
QX_EXCEPTION(EBOExtensionError, Exception)

class IQxBOValidationErrors : public IInterface {
public:
    QX_INTERFACE_ID("{A2284DF5-9307-4565-A85C-CDE5AD35D662}")
    // Records a failure of the field: the text is AFormat formatted with AArgs.
    virtual void AddFieldError(Integer ACode, const String& AFormat, TVarRecs AArgs) = 0;
};

// The row's own say on whether indivisible quantities are checked.
class IQxIndivisibleQuantityCheck : public IInterface {
public:
    QX_INTERFACE_ID("{D71D4CC8-BC1D-459C-B06E-7CF7D2E0C80A}")
    virtual bool GetCheckEnabled() = 0;
};

class IQxStoreCard : public IInterface {
public:
    QX_INTERFACE_ID("{275BF642-297F-11D3-9052-005004746B42}")
    // The indivisible quantity of the card for a quantity unit; 0 when there is none.
    virtual double GetIndivisibleQuantity(const String& AQUnit) = 0;
};

// The company parameter that switches the check off (a value other than 0); its name is the packed GUID.
constexpr TGUID IndivisibleQuantityCheckOffParameter = QxGuid("{687E45B7-F12A-43A5-826D-9D7014C91B25}");

// Checks, when the quantity field of a row is validated, that the quantity is a multiple of the indivisible
// quantity that the row's store card declares for the row's unit, converted by the row's unit rate.
class TQxIndivisibleQuantityValidationExtension : public TInterfacedObject, public IQxBOValidationExtension {
    QX_CLASS(TQxIndivisibleQuantityValidationExtension, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxBOValidationExtension)
public:
    // ARowTypeField may be empty (the row class has none: every row is checked); a blank message takes the
    // standard one.
    TQxIndivisibleQuantityValidationExtension(const IPtr<IQxBusinessObject>& AObj, const String& AQuantityField,
                                              const String& AStoreCardField, const String& AQUnitField,
                                              const String& AUnitRateField, const String& ARowTypeField,
                                              const String& AValidationMessage);
    bool Validate() override { return true; }
    bool FieldValidate(Integer ACode) override;

private:
    IPtr<IInterface> ObjIntf() const;
    IPtr<IQxBusinessObject> Row() const;
    bool CheckEnabled() const;
    IPtr<IQxBusinessMoniker> StoreCard() const;
    double IndivisibleQuantity();

    TQxCOMObject* fObj = nullptr; // the row keeps the extension; no count back
    String fQuantityField;
    Integer fFldQuantity = 0;
    String fStoreCardField;
    String fQUnitField;
    String fUnitRateField;
    String fRowTypeField;
    Integer fFldRowType = 0;
    String fStoreCard_ID = u"0000000000";
    String fQUnit;
    double fUnitRate = 0;
    double fIndivisibleQuantity = 0;
    String fValidationMessage;
};

namespace CFxBOExt {
IPtr<IQxBOValidationExtension> IndivisibleQuantityValidation(const IPtr<IQxBusinessObject>& AObj,
                                                             const String& AQuantityField,
                                                             const String& AStoreCardField, const String& AQUnitField,
                                                             const String& AUnitRateField, const String& ARowTypeField,
                                                             const String& AValidationMessage);
} // namespace CFxBOExt
