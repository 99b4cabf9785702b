// The published properties of the framework datasets (component streams, property access by name).
#include "datasets/uDataDataSet.h"
#include "platform/rtl/TypInfo.h"

// only the table gives the options their names
QX_TYPEINFO_ENUM(TQxDataDataSetOption, doNoDelete, doNoSave, doNoRefresh, doNoUpdate, doAutoSelectOnPost, doNoValidate,
                 doNoValidateDelete, doNoSoftValidate, doNoSoftDelete)

const TPublishedInfo* TQxCommonDataSet::QxPublishedInfo() {
    // The lambda captures nothing and receives only the publisher, so what it registers describes
    // the class and cannot depend on one dataset's state.
    return QxPublish<TQxCommonDataSet>([](TPublisher<TQxCommonDataSet>& p) {
        // The quoted name is the key that streams and lookups by name use, independent of the C++
        // accessor names. Changing it would orphan values already stored under it.
        p.Property(u"LoadCache", &TQxCommonDataSet::GetLoadCache, &TQxCommonDataSet::SetLoadCache).Default(false);
    });
}

const TPublishedInfo* TQxCustomDataSet::QxPublishedInfo() {
    // Only what this class adds is registered here; LoadCache stays with the base class's own
    // function.
    return QxPublish<TQxCustomDataSet>([](TPublisher<TQxCustomDataSet>& p) {
        p.Property(u"MasterSource", &TQxCustomDataSet::MasterSource, &TQxCustomDataSet::SetMasterSource);
        // Writing goes through SetMasterFields, so a value set by name takes the same path as one
        // assigned in code.
        p.Property(u"MasterFields", &TQxCustomDataSet::MasterFields, &TQxCustomDataSet::SetMasterFields);
        // Default states which value a stream may leave out; it does not set the property. It must
        // match the initialiser of fDirectFieldReading, which is false. Were that true, a saved
        // false would be omitted and load back as true.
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
        // Here true is the default, so false is the value that has to be stored.
        p.Property(u"InteractiveErrorMessages", &TQxDataDataSet::InteractiveErrorMessages,
                   &TQxDataDataSet::SetInteractiveErrorMessages)
            .Default(true);
        // Reader and writer share one name here, unlike the Set pairs above.
        p.Property(u"OnChangeOrder", &TQxDataDataSet::OnChangeOrder, &TQxDataDataSet::OnChangeOrder);
        using T = TQxDataDataSet;
        p.Property(u"OnFocusControl", &T::OnFocusControl, &T::OnFocusControl);
        p.Property(u"OnBeforeFocusControl", &T::OnBeforeFocusControl, &T::OnBeforeFocusControl);
        // The default is the empty set, so a set holding just doNoSave differs from it and is
        // stored.
        p.Property(u"Options", &T::Options, &T::SetOptions).Default(TQxDataDataSetOptions{});
        p.Property(u"OnValidate", &T::OnValidate, &T::OnValidate);
        p.Property(u"OnValidateDelete", &T::OnValidateDelete, &T::OnValidateDelete);
        p.Property(u"OnGetFakeFields", &T::OnGetFakeFields, &T::OnGetFakeFields);
        p.Property(u"OnSetFakeFields", &T::OnSetFakeFields, &T::OnSetFakeFields);
        p.Property(u"OnCorrectField", &T::OnCorrectField, &T::OnCorrectField);
        p.Property(u"OnSoftValidateAbort", &T::OnSoftValidateAbort, &T::OnSoftValidateAbort);
        p.Property(u"OnItemValidateCannotDeleteMessage", &T::OnItemValidateCannotDeleteMessage,
                   &T::OnItemValidateCannotDeleteMessage);
        p.Property(u"OnParentForm", &T::OnParentForm, &T::OnParentForm);
    });
}
