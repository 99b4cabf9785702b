/*
 * Keeps a detail dataset in step with its master. Events of the link read the master's current
 * field values into a list and compare it with fMasterFields, the snapshot of the last known
 * values, and the detail is refreshed when the two differ. While the detail is closed, the
 * handlers leave it alone.
 */
#include "datasets/uMasterDataLink.h"

#include "datasets/uDataSetUtils.h"
#include "datasets/uDataset.h"
#include "persist/uParams.h"
#include "runtime/iQRLStrings.h"
#include "runtime/iQRLTokenReader.h"

TQxMasterDataLink::TQxMasterDataLink(TQxCustomDataSet* ADataSet)
    : fDataSet(ADataSet), fMasterFields(std::make_unique<TQxParameters>()) {}

TQxMasterDataLink::~TQxMasterDataLink() = default;

void TQxMasterDataLink::FillMasterFieldValues(TQxParameters* AParams) {
    AParams->Clear();
    TDataSet* master = DataSource() ? DataSource()->DataSet() : nullptr;
    // Without an open master AParams stays empty rather than keeping values of an earlier fill.
    if (!master || !master->Active()) return;
    TQRLTokenReader rest(fDataSet->MasterFields());
    while (!rest.AtEnd()) {
        const String token = rest.Next(u";, \r\n");
        if (token.empty()) continue;
        TField* field = master->FieldByName(token);
        TQxParameter* p = FieldToParameter(field);
        if (!p) {
            // a field type without a parameter type (a GUID) is compared by its text
            p = TQxParameter::CreateFromDataType(dtString, field->FieldName());
            p->SetAsString(field->AsString());
        }
        AParams->Add(p);
    }
}

TDataSet* TQxMasterDataLink::DetailOfLink() const {
    return fDataSet;
}

void TQxMasterDataLink::ActiveChanged() {
    if (!fDataSet->MasterFields().empty() && fDataSet->Active()) FillMasterFieldValues(fMasterFields.get());
    if (fDataSet->Active() && Active()) fDataSet->Refresh();
}

void TQxMasterDataLink::CheckBrowseMode() {
    if (fDataSet->Active()) fDataSet->CheckBrowseMode();
}

void TQxMasterDataLink::RecordChanged(TField*) {
    if (fDataSet->MasterFields().empty() || !fDataSet->Active()) return;
    std::unique_ptr<TQxParameters> current(new TQxParameters());
    FillMasterFieldValues(current.get());
    // An empty snapshot, as a fill from a closed master leaves it, counts as changed because there
    // is nothing to compare with.
    bool changed = fMasterFields->Count() == 0 || !fMasterFields->IsSameParams(current.get());
    if (changed) fMasterFields->Assign(current.get());
    if (!changed) {
        // Equal values still lead to a refresh of the detail while the master is re-reading its
        // current item.
        TDataSet* master = DataSource() ? DataSource()->DataSet() : nullptr;
        auto* refreshing = dynamic_cast<IQxRefreshingCurrentItem*>(master);
        changed = refreshing && refreshing->RefreshCurrentItemRunning();
    }
    if (changed && !Eof()) fDataSet->Refresh();
}
