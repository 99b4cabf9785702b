// The published properties of the business-object datasets.
#include "datasets/uMonikerDataSet.h"
#include "datasets/uPackageDataSet.h"
#include "datasets/uRowsDataSet.h"
#include "datasets/uDatasetsStartup.h"
#include "platform/rtl/TypInfo.h"

// only the table gives the fields source its names
QX_TYPEINFO_ENUM(TQxFieldsSource, fsFixed, fsUser, fsBoth)

const TPublishedInfo* TQxCustomObjectDataSet::QxPublishedInfo() {
    // The defaults repeat the member initialisers of the class declaration and the two must stay
    // equal: by the VCL streaming convention a value equal to its default is not written out, so
    // on loading the constructor has to supply it.
    return QxPublish<TQxCustomObjectDataSet>([](TPublisher<TQxCustomObjectDataSet>& p) {
        using T = TQxCustomObjectDataSet;
        p.Property(u"ForcedFieldUpdates", &T::ForcedFieldUpdates, &T::ForcedFieldUpdates).Default(false);
        p.Property(u"ForcedRefresh", &T::ForcedRefresh, &T::ForcedRefresh).Default(false);
        p.Property(u"RefreshBeforeEdit", &T::RefreshBeforeEdit, &T::RefreshBeforeEdit).Default(false);
        // RefreshBeforeDelete, AutomaticRecover and InteractiveMode start as true, so for these
        // three it is false that has to be stored.
        p.Property(u"RefreshBeforeDelete", &T::RefreshBeforeDelete, &T::RefreshBeforeDelete).Default(true);
        p.Property(u"AutomaticRecover", &T::AutomaticRecover, &T::AutomaticRecover).Default(true);
        p.Property(u"InteractiveMode", &T::InteractiveMode, &T::InteractiveMode).Default(true);
        p.Property(u"OnAfterUpdateFields", &T::OnAfterUpdateFields, &T::OnAfterUpdateFields);
        p.Property(u"OnOpen", &T::OnOpen, &T::OnOpen);
        p.Property(u"OnClose", &T::OnClose, &T::OnClose);
        p.Property(u"OnInsertObject", &T::OnInsertObject, &T::OnInsertObject);
        p.Property(u"OnBeforePrefillObject", &T::OnBeforePrefillObject, &T::OnBeforePrefillObject);
        p.Property(u"OnFinalPrefillObject", &T::OnFinalPrefillObject, &T::OnFinalPrefillObject);
        p.Property(u"OnDeleteObject", &T::OnDeleteObject, &T::OnDeleteObject);
        p.Property(u"FieldsSource", &T::FieldsSource, &T::FieldsSource).Default(fsFixed);
        p.Property(u"OnValidateHide", &T::OnValidateHide, &T::OnValidateHide);
    });
}

// The base class already has accessors for BusinessObjectCLSID and Mappings but does not publish
// them, so a descendant that wants them in its published set has to list them itself.
const TPublishedInfo* TQxObjectDataSet::QxPublishedInfo() {
    return QxPublish<TQxObjectDataSet>([](TPublisher<TQxObjectDataSet>& p) {
        p.Property(u"BusinessObjectCLSID", &TQxObjectDataSet::BusinessObjectCLSID,
                   &TQxObjectDataSet::SetBusinessObjectCLSID);
        p.Property(u"Mappings", &TQxObjectDataSet::Mappings, &TQxObjectDataSet::SetMappings);
        p.Property(u"OnAfterSort", &TQxObjectDataSet::GetOnAfterSort, &TQxObjectDataSet::SetOnAfterSort);
    });
}

// BusinessObjectCLSID is not in this list: its accessors go through Package(), which raises while
// no package is set, so reading it on a fresh dataset would fail.
const TPublishedInfo* TQxPackageDataSet::QxPublishedInfo() {
    return QxPublish<TQxPackageDataSet>([](TPublisher<TQxPackageDataSet>& p) {
        p.Property(u"Mappings", &TQxPackageDataSet::Mappings, &TQxPackageDataSet::SetMappings);
        p.Property(u"OnAddIndex", &TQxPackageDataSet::OnAddIndex, &TQxPackageDataSet::OnAddIndex);
        p.Property(u"OnCanAddIndex", &TQxPackageDataSet::OnCanAddIndex, &TQxPackageDataSet::OnCanAddIndex);
        p.Property(u"OnAfterSort", &TQxPackageDataSet::GetOnAfterSort, &TQxPackageDataSet::SetOnAfterSort);
    });
}

// These properties can be read right after construction, because the constructor installs the
// dataset's own package first.
const TPublishedInfo* TQxCompactDataSet::QxPublishedInfo() {
    return QxPublish<TQxCompactDataSet>([](TPublisher<TQxCompactDataSet>& p) {
        p.Property(u"AutoFill", &TQxCompactDataSet::AutoFill, &TQxCompactDataSet::AutoFill).Default(false);
        // The setter calls CheckInactive, so the class can be assigned only while the dataset is
        // closed; KeyNames follows the same rule.
        p.Property(u"BusinessObjectCLSID", &TQxCompactDataSet::BusinessObjectCLSID,
                   &TQxCompactDataSet::SetBusinessObjectCLSID);
        // Both limits live in the package and are reached through accessors, so 200 and 100 have
        // to match what a new package starts with, not an initialiser in the dataset.
        p.Property(u"MaxMonikers", &TQxCompactDataSet::MaxMonikers, &TQxCompactDataSet::SetMaxMonikers).Default(200);
        p.Property(u"MinMonikers", &TQxCompactDataSet::MinMonikers, &TQxCompactDataSet::SetMinMonikers).Default(100);
        p.Property(u"KeyNames", &TQxCompactDataSet::KeyNames, &TQxCompactDataSet::SetKeyNames);
        // The package keeps this event too: the getter returns it by value and the setter writes
        // it through to the package.
        p.Property(u"OnGetBusinessObject", &TQxCompactDataSet::OnGetBusinessObject,
                   &TQxCompactDataSet::SetOnGetBusinessObject);
    });
}

const TPublishedInfo* TQxNotPositionedRowsObjectDataSet::QxPublishedInfo() {
    return QxPublish<TQxNotPositionedRowsObjectDataSet>([](TPublisher<TQxNotPositionedRowsObjectDataSet>& p) {
        using T = TQxNotPositionedRowsObjectDataSet;
        // HeaderSource is the one property here with a separate setter; the others name the same
        // member for reading and writing.
        p.Property(u"HeaderSource", &T::HeaderSource, &T::SetHeaderSource);
        p.Property(u"OnGetRowsCollection", &T::OnGetRowsCollection, &T::OnGetRowsCollection);
        p.Property(u"OnFilterRowEvent", &T::OnFilterRowEvent, &T::OnFilterRowEvent);
        p.Property(u"HeaderDatasetBeforeSet", &T::HeaderDatasetBeforeSet, &T::HeaderDatasetBeforeSet);
        p.Property(u"HeaderDatasetAfterSet", &T::HeaderDatasetAfterSet, &T::HeaderDatasetAfterSet);
        p.Property(u"OnLinkedDatasetNotificationEvent", &T::OnLinkedDatasetNotificationEvent,
                   &T::OnLinkedDatasetNotificationEvent);
        p.Property(u"HideDeletedDependentRows", &T::HideDeletedDependentRows, &T::HideDeletedDependentRows)
            .Default(false);
    });
}

// Registration makes the classes findable by name, which streaming needs to create a component
// from stored data, so this has to run before the first such load. TQxCustomObjectDataSet has a
// pure virtual GetBusinessObjectCLSID, so its entry names a type that cannot be instantiated
// itself.
void RegisterDatasetClasses() {
    RegisterClass<TQxCommonDataSet>();
    RegisterClass<TQxCustomDataSet>();
    RegisterClass<TQxDataDataSet>();
    RegisterClass<TQxCustomObjectDataSet>();
    RegisterClass<TQxObjectDataSet>();
    RegisterClass<TQxPackageDataSet>();
    RegisterClass<TQxCompactDataSet>();
    RegisterClass<TQxNotPositionedRowsObjectDataSet>();
}
