/*
 * Builds the nodes of a validation tree and finds the persistent class behind a business class. A
 * field node carries its failure details; object and collection nodes carry child nodes, so
 * callers build from the leaves upwards. The class lookup goes through an object that needs no
 * stored row.
 */
#include "business/iBusinessObjects.h"

#include "business/uListOfMonikers.h"
#include "runtime/iQRLGuids.h"
#include "runtime/iDisposable.h"

TValidationInfo TValidationInfo::New(Integer AFieldCode, const String& ADescription, const String& ADisplayLabel,
                                     const String& ACLSID) {
    TValidationInfo r;
    r.fFieldCode = AFieldCode;
    r.fDescription = ADescription;
    r.fDisplayLabel = ADisplayLabel;
    r.fCLSID = ACLSID;
    return r;
}

TValidationRec TValidationRec::NewField(Integer AFieldCode, const String& AField, const String& ADescription,
                                        const String& ADisplayLabel, const TGUID& ACLSID) {
    TValidationRec r;
    r.fKind = vkField;
    r.fField = AField;
    // An empty GUID becomes an empty string, so readers can test fCLSID for emptiness instead of
    // comparing it with a packed empty GUID.
    r.fInfo = TValidationInfo::New(AFieldCode, ADescription, ADisplayLabel,
                                   ACLSID.IsEmpty() ? String() : QRLGuid::Pack(ACLSID));
    return r;
}

TValidationRec TValidationRec::NewObjectField(const String& AField, const Core::Types::TVec<TValidationRec>& AItems) {
    // fInfo keeps its defaults here, code 0 and empty texts; the details sit in the children.
    TValidationRec r;
    r.fKind = vkObjectField;
    r.fField = AField;
    r.fItems = AItems;
    return r;
}

TValidationRec TValidationRec::NewCollectionField(const String& AField,
                                                  const Core::Types::TVec<TValidationRec>& AItems) {
    TValidationRec r;
    r.fKind = vkCollectionField;
    r.fField = AField;
    r.fItems = AItems;
    return r;
}

IPtr<IQxListOfMonikers> TQxListOfMonikers::New() { return MakeIntf<IQxListOfMonikers, TQxListOfMonikers>(); }

TGUID GetPersistClassId(const IPtr<IQxObjectSpace>& AObjectSpace, const TGUID& AClassId) {
    QX_ASSERT(AObjectSpace);
    IPtr<IQxBusinessObject> dummy = AObjectSpace->GetDummyObject(AClassId);
    IPtr<IQxPersistClassInfo> info = Supports<IQxPersistClassInfo>(dummy);
    if (!info) throw EIntfCastError(u"Interface not supported");
    return info->GetPersistClsid();
}
