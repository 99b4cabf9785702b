// Data sources and data links: how controls follow a dataset.
#include <algorithm>

#include "platform/db/DB.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TellListed.h"

using namespace DBConsts;

// ---- TDataSource ------------------------------------------------------------------------------------------

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    BeginDestroy();
    OnStateChange = nullptr;
    OnDataChange = nullptr;
    SetDataSet(nullptr);
    while (!fDataLinks.empty()) fDataLinks.back()->SetDataSource(nullptr);
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == fDataSet) SetDataSet(nullptr);
}

TDataLink* TDataSource::DataLinks(Integer index) const {
    if (index < 0 || index >= DataLinkCount()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    return fDataLinks[static_cast<size_t>(index)];
}

bool TDataSource::IsLinkedTo(TDataSet* dataSet) const {
    // the dataset's master chain leads back to this source
    while (dataSet) {
        TDataSource* source = dataSet->DataSource();
        if (!source) break;
        if (source == this) return true;
        dataSet = source->DataSet();
    }
    return false;
}

void TDataSource::SetDataSet(TDataSet* value) {
    if (value == fDataSet) return;
    // a dataset whose master chain leads back here would notify itself for ever
    if (value && IsLinkedTo(value)) DatabaseError(SCircularDataLink, this);
    if (fDataSet) {
        fDataSet->RemoveFreeNotification(this);
        fDataSet->RemoveDataSource(this);
        // the links see the old dataset go before the new one comes, so that a link that looks at its
        // dataset when it becomes active sees the new one
        fDataSet = nullptr;
        if (value) UpdateState();
    }
    fDataSet = value;
    if (value) {
        value->FreeNotification(this);
        value->AddDataSource(this);
    }
    UpdateState();
}

void TDataSource::SetEnabled(bool value) {
    fEnabled = value;
    UpdateState();
}

void TDataSource::Edit() {
    if (fAutoEdit && fState == dsBrowse && fDataSet) fDataSet->Edit();
}

void TDataSource::AddDataLink(TDataLink* link) {
    fDataLinks.push_back(link);
    link->fDataSource = this;
    if (fDataSet) fDataSet->UpdateBufferCount();
    link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
    link->fDataSource = nullptr;
    auto it = std::find(fDataLinks.begin(), fDataLinks.end(), link);
    if (it != fDataLinks.end()) fDataLinks.erase(it);
    link->UpdateState();
    if (fDataSet && !fDataSet->Destroying()) fDataSet->UpdateBufferCount();
}

void TDataSource::NotifyDataLinks(TDataEvent event, NativeInt info) {
    // links may leave while they are told, the last come first; a link's control may free the source or the form
    // with it. Every link hears of a change, also after one refused it.
    const std::vector<TDataLink*> links = fDataLinks;
    TellListed(this, links.rbegin(), links.rend(), fDataLinks, IsToldToAll(event),
               [event, info](TDataLink* l) { l->DataEvent(event, info); });
}

void TDataSource::DataEvent(TDataEvent event, NativeInt info) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (fState == dsInactive) return;
    // a link's control may free the form, and the source with it
    const TSurvival self(this);
    NotifyDataLinks(event, info);
    if (!self) return;
    switch (event) {
    case deFieldChange:
        OnDataChange(this, reinterpret_cast<TField*>(info));
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        OnUpdateData(this);
        break;
    default:
        break;
    }
}

void TDataSource::UpdateState() {
    SetState(fEnabled && fDataSet ? fDataSet->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState value) {
    if (fState == value) {
        // the links follow the dataset's editing state also when the source's state is unchanged
        NotifyDataLinks(deUpdateState, 0);
        return;
    }
    const TDataSetState prior = fState;
    fState = value;
    // a link's control, or OnStateChange, may free the source
    const TSurvival self(this);
    NotifyDataLinks(deUpdateState, 0);
    if (!self) return;
    OnStateChange(this);
    if (self && prior == dsInactive) OnDataChange(this, nullptr);
}

// ---- TDataLink --------------------------------------------------------------------------------------------

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
    // a link going away tells its owner nothing: the owner is usually going away too
    fActive = false;
    fEditing = false;
    if (fDataSource) fDataSource->RemoveDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
    return fDataSource ? fDataSource->DataSet() : nullptr;
}

void TDataLink::SetDataSource(TDataSource* value) {
    if (value == fDataSource) return;
    if (fDataSourceFixed) DatabaseError(SDataSourceChange, dynamic_cast<TComponent*>(value));
    // a detail whose master is itself or its own detail would refresh itself without end
    if (TDataSet* detail = DetailOfLink(); detail && value && detail->IsLinkedTo(value))
        DatabaseError(SCircularDataLink, detail);
    if (fDataSource) {
        // leaving the old source tells the link's control, whose handlers may free it with the link
        const TSurvival self(this);
        fDataSource->RemoveDataLink(this);
        if (!self) return;
    }
    if (value) value->AddDataLink(this);
}

void TDataLink::SetReadOnly(bool value) {
    if (fReadOnly == value) return;
    fReadOnly = value;
    UpdateState();
}

void TDataLink::UpdateState() {
    // the link goes with its control, which the control's handlers may free
    const TSurvival self(this);
    SetActive(fDataSource && fDataSource->State() != dsInactive);
    if (!self) return;
    SetEditing(fDataSource && IsEditMode(fDataSource->State()) && !fReadOnly);
}

void TDataLink::SetActive(bool value) {
    if (fActive == value) return;
    fActive = value;
    if (value)
        UpdateRange();
    else
        fFirstRecord = 0;
    // the destructor clears both flags before it leaves its source, so no state change reaches here then
    ActiveChanged();  // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall)
}

void TDataLink::SetEditing(bool value) {
    if (fEditing == value) return;
    fEditing = value;
    EditingChanged();  // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall): as in SetActive
}

void TDataLink::UpdateRange() {
    TDataSet* ds = DataSet();
    if (!ds) return;
    Integer lo = ds->fActiveRecord - fBufferCount + 1;
    if (lo < 0) lo = 0;
    Integer hi = ds->fBufferCount - fBufferCount;
    if (hi < 0) hi = 0;
    if (hi > ds->fActiveRecord) hi = ds->fActiveRecord;
    if (fFirstRecord < lo) fFirstRecord = lo;
    if (fFirstRecord > hi) fFirstRecord = hi;
}

Integer TDataLink::ActiveRecord() const {
    return GetActiveRecord();
}
void TDataLink::SetActiveRecord(Integer value) {
    SetActiveRecordValue(value);
}

Integer TDataLink::GetActiveRecord() const {
    if (!fDataSource || !DataSet()) return 0;
    if (fDataSource->State() == dsSetKey) return 0;
    return DataSet()->fActiveRecord - fFirstRecord;
}

void TDataLink::SetActiveRecordValue(Integer value) {
    if (!fDataSource || !DataSet()) return;
    if (fDataSource->State() != dsSetKey) DataSet()->fActiveRecord = value + fFirstRecord;
}

void TDataLink::SetBufferCount(Integer value) {
    if (value < 1) value = 1;
    if (fBufferCount == value) return;
    fBufferCount = value;
    if (fActive) {
        UpdateRange();
        DataSet()->UpdateBufferCount();
        UpdateRange();
    }
}

Integer TDataLink::RecordCount() const {
    return GetRecordCount();
}

Integer TDataLink::GetRecordCount() const {
    if (!fActive || !fDataSource) return 0;
    if (fDataSource->State() == dsSetKey) return 1;
    Integer n = DataSet()->fRecordCount - fFirstRecord;
    if (n > fBufferCount) n = fBufferCount;
    return n < 0 ? 0 : n;
}

bool TDataLink::Eof() const {
    return fActive && DataSet()->Eof();
}
bool TDataLink::Bof() const {
    return fActive && DataSet()->Bof();
}

bool TDataLink::Edit() {
    // the edit's handlers may free the link's control, and the link with it
    const TSurvival self(this);
    if (!fReadOnly && fDataSource) fDataSource->Edit();
    return self && fEditing;
}

Integer TDataLink::MoveBy(Integer distance) {
    return DataSet()->MoveBy(distance);
}

void TDataLink::UpdateRecord() {
    // the update may free the link with its control
    const TSurvival self(this);
    fUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        if (self) fUpdating = false;
        throw;
    }
    if (self) fUpdating = false;
}

void TDataLink::DataEvent(TDataEvent event, NativeInt info) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!fActive) return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!fUpdating) RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        Integer count = 0;
        if (fDataSource->State() != dsSetKey) {
            TDataSet* ds = DataSet();
            const Integer active = ds->fActiveRecord;
            // the dataset's window moved by Info buffers: keep showing the same records where it can
            const Integer first = fFirstRecord + (event == deDataSetScroll ? static_cast<Integer>(info) : 0);
            const Integer last = first + fBufferCount - 1;
            if (active > last)
                count = active - last;
            else if (active < first)
                count = active - first;
            fFirstRecord = first + count;
            if (event != deDataSetScroll) UpdateRange();
        }
        if (event == deDataSetChange)
            DataSetChanged();
        else if (event == deDataSetScroll)
            DataSetScrolled(count);
        else
            LayoutChanged();
        break;
    }
    case deFieldListChange:
        FieldListChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(reinterpret_cast<TField**>(info));
        break;
    default:
        break;
    }
}
