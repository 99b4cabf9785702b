/*
 * Turns a sort by field name into an order number on the dataset's collection, and reads such an
 * order back into a name. FindKeyIndex leads from the field to a position in the class's key list,
 * KeyNameByIndex from there to the key's name, and that name to a position in the dataset's keys
 * definition. These two positions are different numbers and must not be exchanged. The key lists
 * are built on first use and kept, while the keys definition is fetched again for each sort.
 */
#include "datasets/uKeysSorter.h"

#include "datasets/uObjectDataSet.h"
#include "persist/uKeysDefinition.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

TQxCustomDatasetKeysSorter::TQxCustomDatasetKeysSorter(TQxCustomObjectDataSet* ADataSet)
    : TQRLCustomFieldListDataSetSorter(ADataSet), fDataSet(ADataSet) {}

TQxCustomDatasetKeysSorter::~TQxCustomDatasetKeysSorter() = default;

// Nil when the dataset has no object space or the class's template object offers no business keys.
IPtr<IQxKeysStructure> TQxCustomDatasetKeysSorter::ClassKeys() {
    IPtr<IQxObjectSpace> space = fDataSet->ObjectSpace();
    if (!space) return nullptr;
    IPtr<IQxBusinessKeys> keys = Supports<IQxBusinessKeys>(space->GetDummyObject(fDataSet->GetBusinessObjectCLSID()));
    return keys ? keys->GetKeysStructure(nullptr) : nullptr;
}

void TQxCustomDatasetKeysSorter::BuildKeyLists() {
    if (fBuilt) return;
    IPtr<IQxKeysStructure> keys = ClassKeys();
    if (!keys) return; // asked again once the class is known
    for (Integer i = 0; i < keys->GetCount(); ++i) {
        PQxBusinessKeyDescRecord d = keys->GetDesc(i);
        if (!d || !IsKeyUsable(*d)) continue;
        // Both lists grow together, so the same place in each means the same key. KeyIndex keeps
        // the position in the class's full list: if key 1 of 0 to 2 is unusable, the entries carry
        // 0 and 2.
        fKeyNames.push_back({d->fName, i});
        fKeyExpressions.push_back({d->fExpression, i});
    }
    fBuilt = true;
}

// Answers a place in the given list, not a KeyIndex, and ignores case.
Integer TQxCustomDatasetKeysSorter::IndexOf(const std::vector<TKeyEntry>& AList, const String& AText) {
    for (size_t i = 0; i < AList.size(); ++i)
        if (SameText(AList[i].Text, AText)) return static_cast<Integer>(i);
    return -1;
}

// Each attempt runs only when those before it missed, so a key whose expression is the field wins
// over another key that merely has that name.
Integer TQxCustomDatasetKeysSorter::FindKeyIndex(const String& AFieldName) {
    BuildKeyLists();
    Integer i = IndexOf(fKeyExpressions, AFieldName);
    if (i == -1) i = IndexOf(fKeyNames, AFieldName);
    if (i == -1) {
        const String m = MappedKeyName(AFieldName);
        if (!m.empty()) i = IndexOf(fKeyNames, m);
    }
    if (i == -1)
        for (size_t k = 0; k < fKeyNames.size(); ++k)
            if (CQRLSorterLegacy::CompareField(AFieldName, fKeyNames[k].Text)) {
                i = static_cast<Integer>(k);
                break;
            }
    // The place found may come from either list, which is sound only because they run in parallel.
    return i < 0 ? -1 : fKeyExpressions[i].KeyIndex;
}

String TQxCustomDatasetKeysSorter::KeyNameByIndex(Integer AKeyIndex) {
    BuildKeyLists();
    for (const TKeyEntry& e : fKeyNames)
        if (e.KeyIndex == AKeyIndex) return e.Text;
    return String();
}

String TQxCustomDatasetKeysSorter::KeyNameForField(const String& AFieldName) {
    const Integer k = FindKeyIndex(AFieldName);
    if (k < 0) return String();
    IPtr<IQxKeysStructure> keys = ClassKeys();
    PQxBusinessKeyDescRecord d = keys ? keys->GetDesc(k) : nullptr;
    return d ? d->fName : String();
}

String TQxCustomDatasetKeysSorter::MappedKeyName(const String& AFieldName) {
    TStrings* list = GetFieldList();
    if (!list) return String();
    const Integer i = list->IndexOfName(AFieldName);
    return i >= 0 ? list->ValueFromIndex(i) : String();
}

// In the mappings the name side is the field and the value side the key: MappedKeyName reads them
// forwards, GetCurrentSortCrate backwards.
TStrings* TQxCustomDatasetKeysSorter::GetFieldList() {
    return fDataSet ? fDataSet->Mappings() : nullptr;
}

// Only an active dataset with a sorted collection has its records and cursor brought into line,
// but OnChangeOrder is raised in either case.
void TQxCustomDatasetKeysSorter::ResyncAfterSort() {
    if (fDataSet->Active() && fDataSet->Collection()->GetSorted()) {
        fDataSet->Resync(0);
        fDataSet->UpdateCursorPos();
    }
    fDataSet->OnChangeOrder(fDataSet);
}

// Stricter than DoSortData: a key missing from the keys definition answers false here, without
// AddMissingKey being asked.
bool TQxCustomDatasetKeysSorter::DoCanSortField(const String& AFieldName) {
    const Integer k = FindKeyIndex(AFieldName);
    if (k == -1) return false;
    IPtr<IQxKeysDefinition> def = fDataSet->KeysDefinition();
    return def && def->GetKeyDescriptions()->IndexOfName(KeyNameByIndex(k)) != -1;
}

// Refuses by default. An override that returns true must set AKeyIndex to the key's zero-based
// position in the keys definition, since DoSortData uses it as such.
bool TQxCustomDatasetKeysSorter::AddMissingKey(const String& AKeyName, bool ADescending, Integer& AKeyIndex) {
    (void)AKeyName;
    (void)ADescending;
    (void)AKeyIndex;
    return false;
}

bool TQxCustomDatasetKeysSorter::DoSortData(const IPtr<IQRLFieldsSortCrate>& ADataCrate) {
    if (ADataCrate->GetCount() > 1)
        throw EQRLDataSetSorterException(
            u"Nie je možné triediť prostredníctvom viacerých položiek pomocou kľúča na business objekte");
    // An empty crate and a field without a key are refused before the collection is touched.
    if (ADataCrate->GetCount() == 0) return false;
    IPtr<IQRLFldSortProps> first = ADataCrate->GetItems(0);
    const Integer k = FindKeyIndex(first->GetName());
    if (k == -1) return false;
    const bool descending = first->GetSortingType() == dssDescending;
    const String name = KeyNameByIndex(k);
    IPtr<IQxKeysDefinition> def = fDataSet->KeysDefinition();
    Integer p = def ? def->GetKeyDescriptions()->IndexOfName(name) : -1;
    IQxCustomDataCollection* collection = fDataSet->Collection();
    if (p < 0) {
        // the key is added (or refused) before the collection's state changes, so a refusal or a failure
        // leaves the dataset sorted as it was
        if (!AddMissingKey(name, descending, p)) return false;
    }
    // Switched off and on again even for the sort in force: the collection orders its items anew (key values
    // may have changed beneath it) and the dataset's listeners hear of the sort.
    collection->SetSorted(false);
    // The collection counts its orders from one, so definition position 2 becomes order 3. Order
    // and direction are both set before sorting is switched on again.
    collection->SetOrder(p + 1);
    collection->SetDescendingOrder(descending);
    fDataSet->SetKeyTitle(first->GetTitle());
    collection->SetSorted(true);
    ResyncAfterSort();
    return true;
}

IPtr<IQRLFieldsSortCrate> TQxCustomDatasetKeysSorter::GetCurrentSortCrate() {
    IPtr<IQRLFieldsSortCrate> crate = TQRLFieldsSortCrate::New();
    IQxCustomDataCollection* collection = fDataSet->Collection();
    IPtr<IQxKeysDefinition> def = fDataSet->KeysDefinition();
    // An unsorted collection, a missing definition or an order outside the definition gives an
    // empty crate, which means no sort.
    if (!collection->GetSorted() || collection->GetOrder() - 1 < 0 || !def) return crate;
    if (collection->GetOrder() - 1 >= def->GetKeyDescriptions()->GetCount()) return crate;
    String name = def->GetKeyDescriptions()->GetItem(collection->GetOrder() - 1).fName;
    // Goes back from the key to the field name the dataset knows; the first mapping to that key
    // wins, and without one the key's own name is reported.
    if (TStrings* list = GetFieldList())
        for (Integer i = 0; i < list->Count(); ++i)
            if (SameText(list->ValueFromIndex(i), name)) {
                name = list->Names(i);
                break;
            }
    crate->Add(name, collection->GetDescendingOrder() ? dssDescending : dssAscending, String());
    return crate;
}

void TQxCustomDatasetKeysSorter::DoActualizeSortingInfo() {
    // GetCurrentSortCrate is virtual, so a descendant that keeps its sort elsewhere need only
    // override that.
    UpdateSortingItems(GetCurrentSortCrate());
}

void TQxObjectKeysSorter::DoAfterSort() {
    // A dataset that doesn't implement IQRLDataSetSort is sorted all the same, just without the
    // event.
    if (auto* sort = dynamic_cast<IQRLDataSetSort*>(DataSet())) sort->GetOnAfterSort()(DataSet());
}
