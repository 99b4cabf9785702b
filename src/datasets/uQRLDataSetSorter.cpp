/*
 * Runs sort requests for any dataset class and decides whether two spellings name the same column.
 * SortData checks the crate, leaves the sorting to the subclass through DoSortData and, if that
 * succeeds, keeps copies of the entries as the sort in force before calling DoAfterSort. The
 * field-list sorter translates requested names through a "name=value" list on their way to the
 * dataset. CompareField stands apart from the sorters and keeps no state.
 */
#include "datasets/uQRLDataSetSorter.h"

#include "platform/rtl/StringList.h"
#include "platform/rtl/Survival.h"
#include "runtime/iQRLStrings.h"

namespace {

void CheckIndex(Integer index, size_t count) {
    // The sign is tested before the cast, since a negative number would turn into a huge size_t.
    // An empty list refuses every index.
    if (index < 0 || static_cast<size_t>(index) >= count)
        throw EListError(Format(u"List index out of bounds (%d)", {index}));
}

bool Same(const String& a, const String& b) { return QRLString::Same(a, b, false); }

String Strip(const String& text, const String& suffix) {
    // The text is upper-cased first, so the suffix has to be given in upper case: "Customer_id"
    // without "_ID" becomes "CUSTOMER".
    return QRLString::EnsureNoSuffix(suffix, QRLString::AnsiUpperCase(text));
}

String ReplaceDots(String s) {
    for (Char& c : s)
        if (c == u'.') c = u'_';
    return s;
}

} // namespace

// ---- crate ------------------------------------------------------------------------------------------------

IPtr<IQRLFldSortProps> TQRLFieldsSortCrate::GetItems(Integer AIndex) {
    CheckIndex(AIndex, fList.size());
    return fList[static_cast<size_t>(AIndex)];
}

void TQRLFieldsSortCrate::Add(const String& AName, TQRLDatasetSorting ASortingType, const String& ATitle) {
    // Entries keep the order of the calls, which is the order of the sort keys; a repeated name is
    // not filtered out.
    fList.push_back(MakeIntf<IQRLFldSortProps, TQRLFldSortProps>(AName, ASortingType, ATitle));
}

// ---- sorter -----------------------------------------------------------------------------------------------

IPtr<IQRLFldSortProps> TQRLCustomDataSetSorter::TQxSortingItems::GetItems(Integer AIndex) const {
    CheckIndex(AIndex, fItems.size());
    return fItems[static_cast<size_t>(AIndex)];
}

void TQRLCustomDataSetSorter::TQxSortingItems::Refresh(const IPtr<IQRLFieldsSortCrate>& ADataCrate) {
    // A null crate means that no sort is in force, so the list is emptied before the check. New
    // entries are made from the crate's, which leaves the list independent of the crate.
    fItems.clear();
    if (!ADataCrate) return;
    for (Integer i = 0; i < ADataCrate->GetCount(); ++i) {
        const IPtr<IQRLFldSortProps> item = ADataCrate->GetItems(i);
        fItems.push_back(MakeIntf<IQRLFldSortProps, TQRLFldSortProps>(item->GetName(), item->GetSortingType(),
                                                                       item->GetTitle()));
    }
}

TQRLCustomDataSetSorter::TQRLCustomDataSetSorter(TDataSet* ADataSet)
    : fSortingItems(std::make_unique<TQxSortingItems>()), fServicedDataSet(ADataSet) {}

TQRLCustomDataSetSorter::~TQRLCustomDataSetSorter() = default;

bool TQRLCustomDataSetSorter::SortData(const IPtr<IQRLFieldsSortCrate>& ADataCrate) {
    if (!ADataCrate)
        throw EQRLDataSetSorterException(u"Neboli odovzdané informácie potrebné na zotriedenie datasetu.");
    // An empty crate is no error: it returns false and leaves the items and the order as they
    // were.
    if (ADataCrate->GetCount() == 0) return false;
    // the sort's handlers may free the dataset: nothing more of it is told then
    const TSurvival alive(fServicedDataSet);
    // A sorter made without a dataset has no lifetime to watch; this flag lets DoAfterSort run for
    // it all the same.
    const bool serving = fServicedDataSet != nullptr;
    const bool result = DoSortData(ADataCrate);
    if (result) {
        // Puts back the names and titles that were asked for, in case the sort has already filled
        // the items with real field names. It touches only the sorter, so it runs even when the
        // dataset is gone.
        UpdateSortingItems(ADataCrate);
        if (alive || !serving) DoAfterSort();
    }
    return result;
}

bool TQRLCustomDataSetSorter::SortByField(const String& AFieldName, TQRLDatasetSorting ASortingType) {
    IPtr<IQRLFieldsSortCrate> crate = TQRLFieldsSortCrate::New();
    crate->Add(AFieldName, ASortingType, String());
    return SortData(crate);
}

// ---- field-list sorter ------------------------------------------------------------------------------------

bool TQRLCustomFieldListDataSetSorter::DoCanSortField(const String& AFieldName) {
    TStrings* list = GetFieldList();
    return list && list->IndexOfName(AFieldName) >= 0;
}

String TQRLCustomFieldListDataSetSorter::MapFieldName(const String& AName) {
    TStrings* list = GetFieldList();
    if (!list) return AName;
    const Integer i = list->IndexOfName(AName);
    // A name that is not in the list passes through unchanged, so only names that differ need an
    // entry.
    return i >= 0 ? list->ValueFromIndex(i) : AName;
}

String TQRLCustomFieldListDataSetSorter::GetSortFieldNames(const IPtr<IQRLFieldsSortCrate>& ADataCrate) {
    String result;
    for (Integer i = 0; i < ADataCrate->GetCount(); ++i) result += MapFieldName(ADataCrate->GetItems(i)->GetName()) + u";";
    return result;
}

// ---- legacy equivalences ----------------------------------------------------------------------------------

bool CQRLSorterLegacy::CompareField(const String& ASortingField, const String& AOrderID) {
    // Blank names match nothing, which also makes reading the first character below valid. The
    // rules then run one after another and the first match wins.
    if (QRLString::IsBlank(ASortingField) || QRLString::IsBlank(AOrderID)) return false;
    if (Same(ASortingField, AOrderID)) return true;
    // "Customer_ID" and "Customer" are equal here, whichever side carries the suffix.
    if (Same(Strip(ASortingField, u"_ID"), Strip(AOrderID, u"_ID"))) return true;
    String a = Strip(ASortingField, u"$DATE");
    if (Same(a, Strip(AOrderID, u"$DATE"))) return true;
    if (ASortingField[0] == u'$') {
        // "$Name$..." names the column Name
        const size_t p = a.size() > 1 ? a.find(u'$', 1) : String::npos;
        // "$Name$X" leaves "NAME". The test asks for at least one character between the signs, so
        // "$$X" is not cut.
        if (p != String::npos && p + 1 > 2) a = a.substr(1, p - 1);
        if (Same(a, AOrderID)) return true;
    }
    if ((Same(AOrderID, u"DocumentNumber") || Same(AOrderID, u"DocNumber")) && Same(ASortingField, u"DisplayName"))
        return true;
    if (const size_t p = ASortingField.find(u"_ID.Name"); p != String::npos) {
        // "Customer_ID.Name" matches both "Customer" and "Customer_ID". The search for the marker
        // is case-sensitive, as in the next two rules.
        const String before = ASortingField.substr(0, p);
        if (Same(before, AOrderID) || Same(before + u"_ID", AOrderID)) return true;
    }
    if (const size_t p = ASortingField.find(u"_ID."); p != String::npos) {
        // Drops the four characters of "_ID.", so "Customer_ID.Code" is compared as
        // "CustomerCode".
        if (Same(String(ASortingField).erase(p, 4), AOrderID)) return true;
    }
    if (const size_t p = ASortingField.find(u"ID."); p != String::npos) {
        // "CustomerID.Code" becomes "CustomerCode"; "Customer_ID.Code" comes here too and becomes
        // "Customer_Code".
        if (Same(String(ASortingField).erase(p, 3), AOrderID)) return true;
    }
    const String b = Strip(AOrderID, u"DATETIME");
    if (Same(Strip(ASortingField, u"DATETIME"), b)) return true;
    if (Same(ReplaceDots(ASortingField), AOrderID)) return true;
    // The last rule ignores the first part of a path, so it needs at least two dots:
    // "Doc.Owner.Name" leaves the tail "Owner_Name", which is compared with the last 10 characters
    // of the order identifier.
    if (std::count(ASortingField.begin(), ASortingField.end(), u'.') < 2) return false;
    size_t i = 0;
    while (i < ASortingField.size() && ASortingField[i] == u'.') ++i;
    while (i < ASortingField.size() && ASortingField[i] != u'.') ++i;
    while (i < ASortingField.size() && ASortingField[i] == u'.') ++i;
    const String tail = ReplaceDots(ASortingField.substr(i));
    // Without this the unsigned subtraction below would wrap and substr would throw.
    if (tail.size() > b.size()) return false;
    return Same(b.substr(b.size() - tail.size()), tail);
}
