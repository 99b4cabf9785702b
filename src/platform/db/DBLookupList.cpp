/*
 * Fills a list box from a lookup dataset and maps each line to a key value. A new source, key
 * field or list field goes through LoadLines, which rebuilds the lines and fKeys in step, so that
 * the index of a line is also the index of its key. LoadLines ends by selecting the line of
 * fKeyValue again, which is how a selection outlasts a reload.
 */
#include "platform/db/DBLookupList.h"

#include "platform/rtl/Survival.h"

TDBLookupListBox::TDBLookupListBox(TComponent* owner) : TCustomListBox(owner) { fKeyValue = Null(); }

TDBLookupListBox::~TDBLookupListBox() {
    if (fListSource) fListSource->RemoveFreeNotification(this);
}

void TDBLookupListBox::Notification(TComponent* component, TOperation operation) {
    TCustomListBox::Notification(component, operation);
    if (operation == opRemove && component == fListSource) {
        fListSource = nullptr;
        LoadLines();
    }
}

void TDBLookupListBox::SetListSource(TDataSource* value) {
    if (value == fListSource) return;
    if (fListSource) fListSource->RemoveFreeNotification(this);
    fListSource = value;
    if (fListSource) fListSource->FreeNotification(this);
    LoadLines();
}

void TDBLookupListBox::SetKeyField(const String& value) {
    fKeyField = value;
    LoadLines();
}

void TDBLookupListBox::SetListField(const String& value) {
    fListField = value;
    LoadLines();
}

void TDBLookupListBox::SetRowCount(Integer value) { fRowCount = value < 1 ? 1 : value; }

// Reads every record of the lookup dataset once, keeping its position.
void TDBLookupListBox::LoadLines() {
    Items()->Clear();
    fKeys.clear();
    TDataSet* ds = fListSource ? fListSource->DataSet() : nullptr;
    TField* key = ds && ds->Active() ? ds->FindField(fKeyField) : nullptr;
    TField* list = ds && ds->Active() ? ds->FindField(fListField.empty() ? fKeyField : fListField) : nullptr;
    // Without an active dataset that has both fields the list stays empty; fKeyValue is kept all
    // the same and finds its line at a later load.
    if (key && list) {
        // the dataset's handlers may free it, or the list with its form
        const TSurvival self(this), data(ds);
        const TBookmark here = ds->Bookmark();
        ds->DisableControls();
        try {
            for (ds->First(); self && data && !ds->Eof(); ds->Next()) {
                Items()->Add(list->DisplayText());
                fKeys.push_back(key->Value());
            }
            if (self && data && !here.empty() && ds->BookmarkValid(here)) ds->GotoBookmark(here);
        } catch (...) {
            if (data) ds->EnableControls();
            throw;
        }
        if (data) ds->EnableControls();
        if (!self) return;
        // a list read halfway is read again from what is left of its source
        if (!data) return LoadLines();
    }
    SetKeyValue(fKeyValue);
}

// A selected line decides. Without one the key last set is returned, so a key whose line is not
// loaded yet reads back as it was given.
Variant TDBLookupListBox::KeyValue() const {
    const Integer i = ItemIndex();
    if (i >= 0 && i < Integer(fKeys.size())) return fKeys[size_t(i)];
    return fKeyValue;
}

void TDBLookupListBox::SetKeyValue(const Variant& value) {
    fKeyValue = value;
    Integer found = -1;
    // Keys are compared as text, so the integer 5 finds the line whose key is the string '5'. Of
    // lines with equal keys the first is selected; a Null or empty value selects none.
    if (!value.IsNull() && !value.IsEmpty())
        for (size_t i = 0; i < fKeys.size(); ++i)
            if (!fKeys[i].IsNull() && VarToStr(fKeys[i]) == VarToStr(value)) {
                found = Integer(i);
                break;
            }
    SetItemIndex(found);
}
