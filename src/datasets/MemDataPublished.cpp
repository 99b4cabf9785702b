// The published properties of the memory datasets (component streams, property access by name, scripts).
#include "datasets/uQALMemoryData.h"
#include "controls/uQxFileSelectionDialog.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"

// The builder names each property together with how it is read and written; giving the same member
// twice means that there is no separate setter. Properties are found by these names, so renaming
// one breaks stored forms and scripts that use it.
const TPublishedInfo* TRxMemoryData::QxPublishedInfo() {
    return QxPublish<TRxMemoryData>([](TPublisher<TRxMemoryData>& p) {
        p.Property(u"Capacity", &TRxMemoryData::Capacity, &TRxMemoryData::SetCapacity).Default(0);
        p.Property(u"OnGetFieldFormatDecimalPlaces", &TRxMemoryData::OnGetFieldFormatDecimalPlaces,
                   &TRxMemoryData::OnGetFieldFormatDecimalPlaces);
        p.Property(u"OnGetFieldPrecision", &TRxMemoryData::OnGetFieldPrecision, &TRxMemoryData::OnGetFieldPrecision);
        // the definitions themselves are made in code: by name only, never written to a form
        p.Property(u"FieldDefs", &TRxMemoryData::FieldDefs).Stored(false);
    });
}

const TPublishedInfo* TQALMemoryDataset::QxPublishedInfo() {
    return QxPublish<TQALMemoryDataset>([](TPublisher<TQALMemoryDataset>& p) {
        p.Property(u"DisableRequiredFields", &TQALMemoryDataset::DisableRequiredFields,
                   &TQALMemoryDataset::SetDisableRequiredFields)
            .Default(false);
        p.Property(u"Mappings", &TQALMemoryDataset::Mappings, &TQALMemoryDataset::SetMappings);
        // OnAfterSort is written through a setter, unlike the other events here, which name the
        // same member for both directions.
        p.Property(u"OnAfterSort", &TQALMemoryDataset::OnAfterSort, &TQALMemoryDataset::SetOnAfterSort);
        p.Property(u"OnBeforeSort", &TQALMemoryDataset::OnBeforeSort, &TQALMemoryDataset::OnBeforeSort);
        p.Property(u"OnDatasetSorted", &TQALMemoryDataset::OnDatasetSorted, &TQALMemoryDataset::OnDatasetSorted);
        p.Property(u"OnGetHasUnicodeData", &TQALMemoryDataset::OnGetHasUnicodeData,
                   &TQALMemoryDataset::OnGetHasUnicodeData);
    });
}

const TPublishedInfo* TQxMemoryDataset::QxPublishedInfo() {
    return QxPublish<TQxMemoryDataset>([](TPublisher<TQxMemoryDataset>& p) {
        p.Property(u"OnGetCLSIDForField", &TQxMemoryDataset::OnGetCLSIDForField,
                   &TQxMemoryDataset::OnGetCLSIDForField);
    });
}

// Streams create components by class name, so a class must be registered before a form that holds
// it is read.
void RegisterMemoryDataClasses() {
    RegisterClass<TRxMemoryData>();
    RegisterClass<TQALMemoryDataset>();
    RegisterClass<TQxMemoryDataset>();
}

void InitializeMemoryDataClasses() {
    RegisterMemoryDataClasses();
    // Lets code that knows only a TDataSet ask for a sort. The order is always ascending, and a
    // null or a dataset of another kind fails the cast and raises the error.
    SetMemoryDataSetSortProc([](TDataSet* ADataSet, const String& AFieldNames, bool ACaseInsensitive) {
        auto* data = dynamic_cast<TRxMemoryData*>(ADataSet);
        if (!data) throw EQxSelectionDialog(u"Triediť sa dá len pamäťový dataset.");
        data->SortOnFields(AFieldNames, ACaseInsensitive, false);
    });
}

// Only the callback is withdrawn; the three classes stay registered.
void FinalizeMemoryDataClasses() { SetMemoryDataSetSortProc(nullptr); }
