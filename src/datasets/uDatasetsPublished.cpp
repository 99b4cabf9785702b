// The published properties of the framework datasets (component streams, property access by name).
#include "datasets/uDataDataSet.h"
#include "platform/rtl/TypInfo.h"

const TPublishedInfo* TQxCommonDataSet::QxPublishedInfo() {
    return QxPublish<TQxCommonDataSet>([](TPublisher<TQxCommonDataSet>& p) {
        p.Property(u"LoadCache", &TQxCommonDataSet::GetLoadCache, &TQxCommonDataSet::SetLoadCache).Default(false);
    });
}

const TPublishedInfo* TQxCustomDataSet::QxPublishedInfo() {
    return QxPublish<TQxCustomDataSet>([](TPublisher<TQxCustomDataSet>& p) {
        p.Property(u"MasterSource", &TQxCustomDataSet::MasterSource, &TQxCustomDataSet::SetMasterSource);
        p.Property(u"MasterFields", &TQxCustomDataSet::MasterFields, &TQxCustomDataSet::SetMasterFields);
        p.Property(u"DirectFieldReading", &TQxCustomDataSet::DirectFieldReading,
                   &TQxCustomDataSet::SetDirectFieldReading)
            .Default(false);
    });
}

const TPublishedInfo* TQxDataDataSet::QxPublishedInfo() {
    return QxPublish<TQxDataDataSet>([](TPublisher<TQxDataDataSet>& p) {
        p.Property(u"CachedUpdates", &TQxDataDataSet::CachedUpdates, &TQxDataDataSet::SetCachedUpdates)
            .Default(false);
        p.Property(u"ReadOnly", &TQxDataDataSet::ReadOnly, &TQxDataDataSet::SetReadOnly).Default(false);
        p.Property(u"GroupFieldName", &TQxDataDataSet::GroupFieldName, &TQxDataDataSet::SetGroupFieldName);
        p.Property(u"GroupKeyName", &TQxDataDataSet::GroupKeyName, &TQxDataDataSet::SetGroupKeyName);
        p.Property(u"Grouped", &TQxDataDataSet::Grouped, &TQxDataDataSet::SetGrouped).Default(false);
        p.Property(u"SelectFieldName", &TQxDataDataSet::SelectFieldName, &TQxDataDataSet::SetSelectFieldName);
        p.Property(u"InteractiveErrorMessages", &TQxDataDataSet::InteractiveErrorMessages,
                   &TQxDataDataSet::SetInteractiveErrorMessages)
            .Default(true);
        p.Property(u"OnChangeOrder", &TQxDataDataSet::OnChangeOrder, &TQxDataDataSet::OnChangeOrder);
    });
}
