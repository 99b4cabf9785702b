// The published properties of the business-object datasets.
#include "datasets/uMonikerDataSet.h"
#include "datasets/uPackageDataSet.h"
#include "platform/rtl/TypInfo.h"

const TPublishedInfo* TQxCustomObjectDataSet::QxPublishedInfo() {
    return QxPublish<TQxCustomObjectDataSet>([](TPublisher<TQxCustomObjectDataSet>& p) {
        using T = TQxCustomObjectDataSet;
        p.Property(u"ForcedFieldUpdates", &T::ForcedFieldUpdates, &T::ForcedFieldUpdates).Default(false);
        p.Property(u"ForcedRefresh", &T::ForcedRefresh, &T::ForcedRefresh).Default(false);
        p.Property(u"RefreshBeforeEdit", &T::RefreshBeforeEdit, &T::RefreshBeforeEdit).Default(false);
        p.Property(u"RefreshBeforeDelete", &T::RefreshBeforeDelete, &T::RefreshBeforeDelete).Default(true);
        p.Property(u"AutomaticRecover", &T::AutomaticRecover, &T::AutomaticRecover).Default(true);
        p.Property(u"InteractiveMode", &T::InteractiveMode, &T::InteractiveMode).Default(true);
        p.Property(u"OnAfterUpdateFields", &T::OnAfterUpdateFields, &T::OnAfterUpdateFields);
    });
}

const TPublishedInfo* TQxObjectDataSet::QxPublishedInfo() {
    return QxPublish<TQxObjectDataSet>([](TPublisher<TQxObjectDataSet>& p) {
        p.Property(u"BusinessObjectCLSID", &TQxObjectDataSet::BusinessObjectCLSID,
                   &TQxObjectDataSet::SetBusinessObjectCLSID);
        p.Property(u"Mappings", &TQxObjectDataSet::Mappings, &TQxObjectDataSet::SetMappings);
    });
}

const TPublishedInfo* TQxPackageDataSet::QxPublishedInfo() {
    return QxPublish<TQxPackageDataSet>([](TPublisher<TQxPackageDataSet>& p) {
        p.Property(u"Mappings", &TQxPackageDataSet::Mappings, &TQxPackageDataSet::SetMappings);
        p.Property(u"OnAddIndex", &TQxPackageDataSet::OnAddIndex, &TQxPackageDataSet::OnAddIndex);
    });
}

const TPublishedInfo* TQxCompactDataSet::QxPublishedInfo() {
    return QxPublish<TQxCompactDataSet>([](TPublisher<TQxCompactDataSet>& p) {
        p.Property(u"AutoFill", &TQxCompactDataSet::AutoFill, &TQxCompactDataSet::AutoFill).Default(false);
        p.Property(u"BusinessObjectCLSID", &TQxCompactDataSet::BusinessObjectCLSID,
                   &TQxCompactDataSet::SetBusinessObjectCLSID);
        p.Property(u"MaxMonikers", &TQxCompactDataSet::MaxMonikers, &TQxCompactDataSet::SetMaxMonikers).Default(200);
        p.Property(u"MinMonikers", &TQxCompactDataSet::MinMonikers, &TQxCompactDataSet::SetMinMonikers).Default(100);
        p.Property(u"KeyNames", &TQxCompactDataSet::KeyNames, &TQxCompactDataSet::SetKeyNames);
    });
}
