/*
 * Answers presentation questions about business-object fields and registers the answering objects
 * on the business object itself. The factory functions at the end build an info, AddFieldInfo puts
 * it into the object's field-info extension, creating that on first use, and FindFieldInfo or
 * GetFieldInfo fetch it by name. A unit-quantity info copies code, size and precisions from the
 * field descriptions when built, but reads unit rate and quantity from the row at each question.
 * An info must therefore not be used after its object is gone.
 */
#include "business/uBusObjFieldInfo.h"

#include <algorithm>

#include "business/uIndivisibleQuantity.h"
#include "runtime/iDisposable.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "runtime/uCoreFunc.h"
#include "system/uQxCOMObjects.h"

namespace {

// Turns a missing interface into EIntfCastError at the point of the request, so callers can use
// the result without a nil test.
template <class I, class T> IPtr<I> RequireInBusObjFieldInfo(const IPtr<T>& AIntf) {
    IPtr<I> result = Supports<I>(AIntf);
    if (!result) throw EIntfCastError(u"Interface not supported");
    return result;
}

PQxBusinessFieldDescRecord FieldDesc(const IPtr<IQxBusinessObject>& AObj, const String& AName) {
    PQxBusinessFieldDescRecord desc = RequireInBusObjFieldInfo<IQxBusinessData>(AObj)->GetFieldDesc(AName);
    QX_ASSERT_MSG(desc != nullptr, Format(u"Field \"%s\" has no description", {AName}));
    return desc;
}

} // namespace

// ---- TQxUnitQuantityFieldInfo

TQxUnitQuantityFieldInfo::TQxUnitQuantityFieldInfo(const IPtr<IQxBusinessObject>& AObj, const String& AName,
                                                   const String& AUnitRateField, const String& AQuantityField) {
    QX_ASSERT(AObj);
    // Kept as a plain instance pointer: a counted reference here would form a cycle with the
    // object that owns the info, and neither would be freed.
    fObj = CFxCOMObjects::Interface2Instance(AObj);
    const PQxBusinessFieldDescRecord desc = FieldDesc(AObj, AName);
    fCode = desc->Code;
    fSize = desc->Size;
    fPrecision = desc->Precision;
    fName = AName;
    fUnitRateField = AUnitRateField;
    fQuantityField = AQuantityField;
    // The quantity field must have a description too, otherwise construction fails here. Its
    // precision is the starting point for the editing decimals.
    fQuantityPrecision = FieldDesc(AObj, AQuantityField)->Precision;
}

IPtr<IQxBusinessObject> TQxUnitQuantityFieldInfo::Obj() const {
    return RequireInBusObjFieldInfo<IQxBusinessObject>(IPtr<IInterface>(static_cast<IQxCOMObject*>(fObj)));
}

String TQxUnitQuantityFieldInfo::GetDisplayLabel() {
    // A separate flag marks the label as read, because an empty label is a valid result. Once
    // read, later changes to the description's label are not seen.
    if (!fDisplayLabelRead) {
        fDisplayLabel = FieldDesc(Obj(), GetName())->fDisplayLabel;
        fDisplayLabelRead = true;
    }
    return fDisplayLabel;
}

// Computed at each call because the rate may change with the row. With a quantity precision of 6
// and a rate with two decimals the result is 4; with a whole rate it stays 6.
Integer TQxUnitQuantityFieldInfo::GetPrecision() {
    // a whole unit rate takes no decimals away (and gives none)
    const Integer rateDecimals = CFxFloat::DecimalPlacesCount(Obj()->GetFieldValueAsFloat(fUnitRateField));
    return fQuantityPrecision - (rateDecimals > 0 ? rateDecimals : 0);
}

String TQxUnitQuantityFieldInfo::GetDisplayFormat() {
    // decimals always shown are shown even where the quantity allows fewer (the format refuses fewer)
    return MakeNumericDisplayFormatEx(GetSize(), std::max(fQuantityPrecision, fPrecision), fPrecision, true);
}

bool TQxUnitQuantityFieldInfo::TestForIndivisibleQuantity(double AIndivisibleQuantity) {
    const IPtr<IQxBusinessObject> obj = Obj();
    return CFxIndivisibleQuantity::TestForIndivisibleQuantity(obj->GetFieldValueAsFloat(fQuantityField),
                                                             AIndivisibleQuantity,
                                                             obj->GetFieldValueAsFloat(fUnitRateField));
}

TQxUnitQuantityWithoutQuantityFieldInfo::TQxUnitQuantityWithoutQuantityFieldInfo(const IPtr<IQxBusinessObject>& AObj,
                                                                                 const String& AName,
                                                                                 const String& AUnitRateField)
    : TQxUnitQuantityFieldInfo(AObj, AName, AUnitRateField, AName) {
    // The base constructor has just stored the field's own precision here, so this must come after
    // it.
    fQuantityPrecision = 6;
}

// ---- TQxFieldInfoExtension

TQxFieldInfoExtension::TQxFieldInfoExtension() : fNames(CFxCollectionsFactory<Integer>::NewStrings()) {}

void TQxFieldInfoExtension::AddField(const IPtr<IQxFieldInfo>& AField) {
    QX_ASSERT(AField);
    const String name = AField->GetName();
    // Tested before anything is stored, so a refused duplicate leaves both the list and the name
    // index unchanged.
    if (FindField(name)) RaiseAssertion(Format(u"Field info \"%s\" already registered", {name}), __FILE__, __LINE__);
    fFields.push_back(AField);
    // The index is taken after the push, hence the minus one. It stays valid because fields are
    // only ever appended.
    fNames->AddData(name, static_cast<Integer>(fFields.size()) - 1);
}

IPtr<IQxFieldInfo> TQxFieldInfoExtension::FindField(const String& AName) {
    const Integer index = fNames->IndexOf(AName);
    if (index < 0) return {};
    // The position in fNames only leads to the stored data value; that value is the index into
    // fFields.
    return fFields[static_cast<size_t>(fNames->GetDataValue(index))];
}

IPtr<IQxFieldInfo> TQxFieldInfoExtension::GetField(const String& AName) {
    IPtr<IQxFieldInfo> result = FindField(AName);
    QX_ASSERT(result);
    return result;
}

bool TQxFieldInfoExtension::FieldValidate(Integer ACode) {
    // Names are unique but codes are not checked on adding, so the loop goes on after a match that
    // validates. A code without any info counts as valid.
    for (const auto& field : fFields)
        if (field->GetCode() == ACode && !field->Validate()) return false;
    return true;
}

// ---- CFxBOExt

namespace CFxBOExt {

void AddFieldInfo(const IPtr<IQxBusinessObject>& AObject, const IPtr<IQxFieldInfo>& AField) {
    QX_ASSERT(AObject);
    IPtr<IInterface> found;
    IPtr<IQxFieldInfoExtension> extension;
    if (RequireInBusObjFieldInfo<IQxBOExtensionList>(AObject)->FindExtension(IQxFieldInfoExtension::IID, found))
        extension = RequireInBusObjFieldInfo<IQxFieldInfoExtension>(found);
    else {
        extension = MakeIntf<IQxFieldInfoExtension, TQxFieldInfoExtension>();
        // Registered before the field is added, so the next AddFieldInfo for this object finds the
        // same extension and its duplicate test covers all infos.
        RequireInBusObjFieldInfo<IQxBOExtensionRegistration>(AObject)->AddExtension(IPtr<IInterface>(extension));
    }
    extension->AddField(AField);
}

IPtr<IQxFieldInfo> FindFieldInfo(const IPtr<IQxBusinessObject>& AObject, const String& AFieldName) {
    const IPtr<IQxFieldInfoExtension> extension = Supports<IQxFieldInfoExtension>(AObject);
    if (!extension) return {};
    return extension->FindField(AFieldName);
}

IPtr<IQxFieldInfo> GetFieldInfo(const IPtr<IQxBusinessObject>& AObject, const String& AFieldName) {
    IPtr<IQxFieldInfo> result = FindFieldInfo(AObject, AFieldName);
    if (!result) RaiseAssertion(Format(u"Field info \"%s\" not found", {AFieldName}), __FILE__, __LINE__);
    return result;
}

IPtr<IQxFieldInfo> UnitQuantityField(const IPtr<IQxBusinessObject>& AObj, const String& AName,
                                     const String& AUnitRateField, const String& AQuantityField) {
    return MakeIntf<IQxFieldInfo, TQxUnitQuantityFieldInfo>(AObj, AName, AUnitRateField, AQuantityField);
}

IPtr<IQxFieldInfo> UnitQuantityWithOutQuantityField(const IPtr<IQxBusinessObject>& AObj, const String& AName,
                                                    const String& AUnitRateField) {
    return MakeIntf<IQxFieldInfo, TQxUnitQuantityWithoutQuantityFieldInfo>(AObj, AName, AUnitRateField);
}

} // namespace CFxBOExt
