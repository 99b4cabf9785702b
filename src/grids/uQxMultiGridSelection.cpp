// The multi-grid's marked rows: marking all, inverted or by IDs, the lists of marked records, the clipboard text of
// the marked rows, deleting the current or the marked records, and the find dialog.
#include <algorithm>
#include <unordered_set>

#include "backend/uGridFindDialogs.h"
#include "business/uBusinessDescriptions.h"
#include "business/uSecurityPoints.h"
#include "persist/uParams.h"
#include "controls/uDataSetLinks.h"
#include "controls/uQxAutoConfirmation.h"
#include "controls/uQxWaitWin.h"
#include "datasets/uDataCol.h"
#include "datasets/uDataDataSet.h"
#include "datasets/uDataSetUtils.h"
#include "datasets/uObjectDataSet.h"
#include "grids/uQxMultiGrid.h"
#include "grids/uQxMultiGridCodeList.h"
#include "grids/uQxMultiGridDataLink.h"
#include "grids/uQxMultiGridRowCache.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "runtime/iGenericsSpecializedCollections.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"
#include "system/Core.System.h"
#include "runtime/iQRLTokenReader.h"

namespace {
// Runs the work and then the finish, also when the work raises.
template <class Work, class Finish> void RunThenFinish(Work&& AWork, Finish&& AFinish) {
    try {
        AWork();
    } catch (...) {
        AFinish();
        throw;
    }
    AFinish();
}

const char16_t* const SMarkCaption = u"Označovanie záznamov";
const char16_t* const SUnmarkCaption = u"Odznačovanie záznamov";
const char16_t* const SMarkText = u"Označovanie záznamov v gride";
const char16_t* const SMarkProgress = u"Označovanie záznamov v gride: %s";
const char16_t* const SClipboardText = u"Doplňujem dáta do clipboardu";
const char16_t* const SNoRight = u"Neoprávnený prístup";
const char16_t* const SNoRightText = u"Nemáte oprávnenie %s";
const char16_t* const SNoLicence = u"Prípadne nemáte licenciu pre príslušný modul/funkčnosť.";
const char16_t* const SDeleteCaption = u"Mazanie";
const char16_t* const SDeleteWait = u"Okamih, prosím";
const char16_t* const SDeleteCurrent = u"Naozaj chcete vymazať aktuálny záznam?";
const char16_t* const SDeleteAnyway = u"Chcete záznam napriek tomu zmazať?";
const char16_t* const SDeleteResultCaption = u"Upozornenie";
const char16_t* const SDeleteResult = u"Počet zmazaných záznamov: %0:s";
constexpr TGUID cClipboardPoint = QxGuid("{D0305A86-0353-4D63-ADC5-B7A639142C04}");
constexpr TGUID cClipboardOperation = QxGuid("{C514B726-C989-444B-92BF-7F56C291AE8F}");
constexpr Integer cYes = 6, cCancel = 2;

String DeleteRecordsQuestion(Integer N) {
    if (N == 1) return u"Naozaj chcete vymazať 1 označený záznam?";
    if (N >= 2 && N <= 4) return Format(u"Naozaj chcete vymazať %d označené záznamy?", {N});
    return Format(u"Naozaj chcete vymazať %d označených záznamov?", {N});
}

String DeletedRecordsText(Integer N) {
    if (N == 0) return u"Neboli vymazané žiadne záznamy.";
    if (N == 1) return u"Bol vymazaný 1 záznam.";
    if (N >= 2 && N <= 4) return Format(u"Boli vymazané %d záznamy.", {N});
    return Format(u"Bolo vymazaných %d záznamov.", {N});
}

String TrimTrailingTabs(String AText) {
    while (!AText.empty() && AText.back() == u'\t') AText.pop_back();
    return AText;
}

const char16_t* const SUnmarkText = u"Odznačovanie záznamov v gride";
const char16_t* const SUnmarkProgress = u"Odznačovanie záznamov v gride: %s";

// Positions the dataset on a marked record; a record the dataset cannot show (its filter hides it) is
// reported as not reached instead of ending the whole operation.
template <class Go> bool ReachRecord(Go&& AGo) {
    try {
        return AGo();
    } catch (const EDatabaseError&) {
        return false;
    }
}

bool HoldsParams(TQxParameters* AParams) { return !AParams || AParams->Count() > 0; }

// The item IDs of a data dataset's collection, sorted for search by bisection (case ignored).
struct TIDIndex {
    std::vector<std::pair<String, TQxDataItem*>> Items;
    explicit TIDIndex(IQxCustomDataCollection* C) {
        const Integer n = C->GetCount();
        Items.reserve(size_t(n));
        for (Integer i = 0; i < n; ++i)
            if (TQxDataItem* item = C->GetItem(i)) Items.emplace_back(item->ID(), item);
        std::sort(Items.begin(), Items.end(),
                  [](const auto& a, const auto& b) { return AnsiCompareText(a.first, b.first) < 0; });
    }
    // By the parameter's typed comparison (numbers as numbers), as the business keys compare.
    TQxDataItem* Find(TQxParameter* AParam) const {
        Integer low = 0, high = Integer(Items.size()) - 1;
        while (low <= high) {
            const Integer mid = (low + high) / 2;
            const Integer c = -CfxBusinessKeyTyped::CompareParameterWithString(AParam, Items[size_t(mid)].first);
            if (c < 0) low = mid + 1;
            else if (c > 0) high = mid - 1;
            else return Items[size_t(mid)].second;
        }
        return Find(AParam->AsString());
    }
    TQxDataItem* Find(const String& AID) const {
        auto it = std::lower_bound(Items.begin(), Items.end(), AID,
                                   [](const auto& a, const String& id) { return AnsiCompareText(a.first, id) < 0; });
        return it != Items.end() && AnsiCompareText(it->first, AID) == 0 ? it->second : nullptr;
    }
};
} // namespace

TQxDataDataSet* TQxMultiGrid::DataDataSet() const {
    return dynamic_cast<TQxDataDataSet*>(FGridLink->DataSet());
}

// ---- marking -------------------------------------------------------------------------------------------------------
bool TQxMultiGrid::IsCurrentRowSelected() {
    TDataSet* ds = FGridLink->DataSet();
    if (!MultiSelect() || !FGridLink->Active() || !ds || FBookmarks->Count() == 0) return false;
    Integer i;
    return FBookmarks->Find(ds->Bookmark(), i);
}

void TQxMultiGrid::BeginSelectedRowsChange() { ++fBeginEndSelectedRowsChangeCounter; }

void TQxMultiGrid::EndSelectedRowsChange() {
    QX_ASSERT(fBeginEndSelectedRowsChangeCounter > 0);
    if (--fBeginEndSelectedRowsChangeCounter == 0) {
        fSelectedRowsChangeCounter = 0;
        if (HandleAllocated()) UpdateWindow(Handle());
    }
}

Integer TQxMultiGrid::SelectRows(const String& ARows) {
    TQxDataDataSet* ds = DataDataSet();
    if (!ds || !ds->Active()) return 0;
    // the end of the change paints the grid at once, and a handler of the paint may free it
    const TSurvival self(this);
    BeginSelectedRowsChange();
    StartWaitWin(SMarkCaption, SMarkText, 0);
    try {
        const TIDIndex index(ds->Collection());
        TQRLTokenReader rest(ARows);
        while (!rest.AtEnd()) {
            const String token = rest.Next(u";");
            if (token.empty()) continue;
            if (Trim(token).empty()) break;  // a blank piece ends the list
            if (TQxDataItem* item = index.Find(token)) FBookmarks->AddItem(item->AsDataBookmark());
        }
    } catch (...) {
        StopWaitWin(100);
        RepaintGrid();
        EndSelectedRowsChange();
        throw;
    }
    StopWaitWin(100);
    RepaintGrid();
    EndSelectedRowsChange();
    return self ? FBookmarks->Count() : 0;
}

Integer TQxMultiGrid::SelectAllItems() {
    TQxDataDataSet* ds = DataDataSet();
    IQxCustomDataCollection* c = ds->Collection();
    const Integer n = c->GetCount();
    for (Integer i = 0; i < n; ++i) {
        if (TQxDataItem* item = c->GetItem(i)) FBookmarks->AddItem(item->AsDataBookmark());
        if (i % 100 == 0) SetWaitWinText(Format(SMarkProgress, {IntToStr(FBookmarks->Count())}));
    }
    return FBookmarks->Count();
}

void TQxMultiGrid::WalkRecords(const std::function<void(const TBookmark&)>& AVisit) {
    TDataSet* ds = FGridLink->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    // the moves' handlers may free the grid, its form or the dataset: the walk ends there, and a dataset left
    // gets its handler and its controls back
    const TSurvival self(this), data(ds);
    const TDataSetNotifyEvent afterScroll = ds->AfterScroll;
    ds->DisableControls();
    ds->AfterScroll = TDataSetNotifyEvent();
    const TBookmark here = ds->Bookmark();
    const auto restore = [&] {
        if (!data) return;
        ds->AfterScroll = afterScroll;
        ds->EnableControls();
    };
    try {
        ds->First();
        while (self && data && !ds->Eof()) {
            AVisit(ds->Bookmark());
            if (self && data) ds->Next();
        }
        if (data && !here.empty() && ds->BookmarkValid(here)) ds->SetBookmark(here);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TQxMultiGrid::SelectAll() {
    if (!MultiSelect()) return;
    // A data dataset marks through SelectRows, which walks only the records its filter shows.
    if (TQxDataDataSet* dds = DataDataSet()) {
        if (dds->Active()) SelectRows(static_cast<TQxParameters*>(nullptr));
        return;
    }
    const TSurvival self(this);  // the walk may free the grid: its wait window still goes
    BeginSelectedRowsChange();
    StartWaitWin(SMarkCaption, SMarkText, 0);
    RunThenFinish([&] { WalkRecords([&](const TBookmark& b) { FBookmarks->AddItem(b); }); },
                  [&] { self ? FinishMarking() : StopWaitWin(100); });
}

void TQxMultiGrid::UnselectAll() {
    if (!MultiSelect()) return;
    BeginSelectedRowsChange();
    // a plain dataset is unmarked under the wait window its marking shows; a data dataset as UnSelectRows does
    const bool wait = !DataDataSet();
    if (wait) StartWaitWin(SUnmarkCaption, SMarkText, 0);
    RunThenFinish([&] { FBookmarks->Clear(); }, [&] {
        if (wait) StopWaitWin(100);
        RepaintGrid();
        EndSelectedRowsChange();
    });
}

// The end of a marking run: its wait window goes, the grid shows the marks, one change is told.
void TQxMultiGrid::FinishMarking() {
    StopWaitWin(100);
    RepaintGrid();
    EndSelectedRowsChange();
}

void TQxMultiGrid::InvertSelectedRows() {
    if (!MultiSelect()) return;
    const TSurvival self(this);  // the walk may free the grid: its wait window still goes
    if (TQxDataDataSet* dds = DataDataSet()) {
        if (!dds->Active()) return;
        // All that the filter shows, less what was marked: the marks are taken back by their IDs; a mark whose
        // item left the collection is only dropped (its bookmark refers to nothing that could be read).
        TQxParameters marked;
        for (TQxDataItem* item : ReachableMarkedItems())
            marked.NewFromDataType(dtString, String())->SetAsString(item->ID());
        BeginSelectedRowsChange();
        RunThenFinish([&] {
            SelectAll();
            if (self && marked.Count() > 0) UnSelectRows(&marked);
        }, [&] {
            if (self) EndSelectedRowsChange();
        });
        return;
    }
    BeginSelectedRowsChange();
    StartWaitWin(SMarkCaption, SMarkText, 0);
    RunThenFinish([&] {
        std::vector<TBookmark> marked;
        for (Integer i = 0; i < FBookmarks->Count(); ++i) marked.push_back(FBookmarks->GetItem(i));
        WalkRecords([&](const TBookmark& b) { FBookmarks->AddItem(b); });
        if (!self) return;
        for (const TBookmark& b : marked) FBookmarks->DeleteItem(b);
    }, [&] { self ? FinishMarking() : StopWaitWin(100); });
}

Integer TQxMultiGrid::SelectRows(TQxParameters* AParams) {
    TQxDataDataSet* ds = DataDataSet();
    if (!ds || !ds->Active() || !HoldsParams(AParams)) return 0;
    const TSurvival self(this);  // the walk, and the paint at the end, may free the grid
    if (ds->OnFilterRecord()) {
        BeginSelectedRowsChange();
        Integer n = 0;
        // the repaint also brings the information panel up to date
        RunThenFinish([&] { n = SelectRowsInCommonDataSet(hsAll, AParams); }, [&] {
            if (!self) return;
            RepaintGrid();
            EndSelectedRowsChange();
        });
        return n;
    }
    BeginSelectedRowsChange();
    StartWaitWin(SMarkCaption, SMarkText, 0);
    RunThenFinish([&] {
        if (!AParams) {
            SelectAllItems();
        } else {
            const TIDIndex index(ds->Collection());
            for (Integer i = 0; i < AParams->Count(); ++i) {
                if (TQxDataItem* item = index.Find(AParams->Params(i))) FBookmarks->AddItem(item->AsDataBookmark());
                if (i % 100 == 0) SetWaitWinText(Format(SMarkProgress, {IntToStr(FBookmarks->Count())}));
            }
        }
    }, [&] { FinishMarking(); });
    return self ? FBookmarks->Count() : 0;
}

Integer TQxMultiGrid::SelectRowsInCommonDataSet(TQxHowToSelectCommonDataSet AHow, TQxParameters* AParams) {
    TQxDataDataSet* dds = DataDataSet();
    const TSurvival self(this);  // the walk may free the grid
    StartWaitWin(SMarkCaption, SMarkText, 0);
    Integer n = 0;
    try {
        WalkRecords([&](const TBookmark& b) {
            if (AHow == hsInverse) {
                FBookmarks->InvertItem(b);
            } else if (dds && AParams && AParams->Count() > 0) {
                TQxDataItem* item = dds->CurrentItem();
                const String id = item ? item->ID() : String();
                for (Integer i = 0; i < AParams->Count(); ++i)
                    if (AParams->Params(i)->AsString() == id) {
                        FBookmarks->AddItem(b);
                        break;
                    }
            } else {
                FBookmarks->AddItem(b);
            }
            if (++n % 100 == 0) SetWaitWinText(Format(SMarkProgress, {IntToStr(FBookmarks->Count())}));
        });
    } catch (...) {
        StopWaitWin(100);
        throw;
    }
    StopWaitWin(100);
    return self ? FBookmarks->Count() : 0;
}

Integer TQxMultiGrid::UnSelectRows(TQxParameters* AParams) {
    TQxDataDataSet* ds = DataDataSet();
    if (!ds || !ds->Active() || !HoldsParams(AParams)) return 0;
    if (!AParams) {
        FBookmarks->Clear();
        RepaintGrid();
        return FBookmarks->Count();
    }
    const TSurvival self(this);  // the paint at the end may free the grid
    BeginSelectedRowsChange();
    StartWaitWin(SUnmarkCaption, SUnmarkText, 0);
    RunThenFinish([&] {
        const TIDIndex index(ds->Collection());
        for (Integer i = 0; i < AParams->Count(); ++i) {
            if (TQxDataItem* item = index.Find(AParams->Params(i))) FBookmarks->DeleteItem(item->AsDataBookmark());
            if (i % 100 == 0) SetWaitWinText(Format(SUnmarkProgress, {IntToStr(FBookmarks->Count())}));
        }
    }, [&] { FinishMarking(); });
    return self ? FBookmarks->Count() : 0;
}

// ---- lists of marked records -----------------------------------------------------------------------------------
TQxDataItem* TQxMultiGrid::GetSelectedDataItem(Integer Index) {
    TQxDataDataSet* ds = DataDataSet();
    if (Index < 0 || Index >= FBookmarks->Count() || !ds) return nullptr;
    // The bookmark holds only the item's handle: it is read only while the item is still in the collection.
    const TBookmark& mark = FBookmarks->GetItem(Index);
    IQxCustomDataCollection* c = ds->Collection();
    if (!c || mark.size() != 8 || !c->Exists(mark)) return nullptr;
    TQxDataItem* item = nullptr;
    c->GetDataItemByBookmark(mark, item);
    return item;
}

std::vector<TQxDataItem*> TQxMultiGrid::ReachableMarkedItems() {
    std::vector<TQxDataItem*> result;
    TQxDataDataSet* ds = DataDataSet();
    if (!ds || FBookmarks->Count() == 0) return result;
    std::unordered_set<TQxDataItem*> items;
    if (IQxCustomDataCollection* c = ds->Collection())
        for (Integer i = 0; i < c->GetCount(); ++i) items.insert(c->GetItem(i));
    std::vector<TBookmark> unreachable;
    for (Integer i = 0; i < FBookmarks->Count(); ++i) {
        const TBookmark& b = FBookmarks->GetItem(i);
        // Resolved without a typecast: a freed item's handle resolves to nothing.
        TQxDataItem* item = TQxDataItem::BookmarkReference(b);
        if (item && items.count(item)) result.push_back(item);
        else unreachable.push_back(b);
    }
    if (!unreachable.empty()) {
        for (const TBookmark& b : unreachable) FBookmarks->DeleteItem(b);
        RepaintGrid();
    }
    return result;
}

void TQxMultiGrid::FillListFromSelectedRows(const IPtr<IQxList<TQxDataItem*>>& AList, bool AUseRowSelect) {
    if (!AList) return;
    AList->Clear();
    TQxDataDataSet* ds = DataDataSet();
    if (!ds || !ds->Active()) return;
    for (TQxDataItem* item : ReachableMarkedItems()) AList->Add(item);
    if (FBookmarks->Count() == 0 && AUseRowSelect)
        if (TQxDataItem* current = ds->CurrentItem()) AList->Add(current);
}

void TQxMultiGrid::FillListFromSelectedRows(TStrings* AList, bool AUseRowSelect) {
    QX_ASSERT(AList != nullptr);
    AList->Clear();
    TList<void*> items;
    FillListFromSelectedRows(&items, AUseRowSelect);
    for (Integer i = 0; i < items.Count(); ++i) AList->Add(static_cast<TQxDataItem*>(items.Items(i))->ID());
}

void TQxMultiGrid::FillListFromSelectedRows(TList<void*>* AList, bool AUseRowSelect) {
    if (!AList) return;
    IPtr<IQxList<TQxDataItem*>> items = CFxDataItemListFactory::New();
    FillListFromSelectedRows(items, AUseRowSelect);
    AList->Clear();
    for (Integer i = 0; i < items->GetCount(); ++i) AList->Add(items->GetItem(i));
}

void TQxMultiGrid::FillListFromSelectedRows(const IPtr<IQxBookmarkList>& AList, bool AUseRowSelect) {
    if (!AList) return;
    AList->Clear();
    TDataSet* ds = FGridLink->DataSet();
    if (!ds || !ds->Active()) return;
    // A data dataset's caller turns the copies into items: the marks of items no longer there are dropped first.
    TQxDataDataSet* dds = DataDataSet();
    if (dds) ReachableMarkedItems();
    for (Integer i = 0; i < FBookmarks->Count(); ++i) AList->Add(FBookmarks->GetItem(i));
    if (FBookmarks->Count() > 0 || !AUseRowSelect) return;
    // A data dataset has a current row only with a current item; any other dataset whenever it holds a record.
    if (dds ? dds->CurrentItem() != nullptr : !ds->IsEmpty()) AList->Add(ds->Bookmark());
}

void TQxMultiGrid::FillSortedListFromSelectedRows(const IPtr<IQxList<TQxDataItem*>>& AList) {
    if (!AList) return;
    AList->Clear();
    TQxDataDataSet* ds = DataDataSet();
    if (!ds || !ds->Active()) return;
    ReachableMarkedItems();
    if (FBookmarks->Count() == 0) {
        if (TQxDataItem* current = ds->CurrentItem()) AList->Add(current);
        return;
    }
    // Collection order; the walk ends with the collection, so a mark whose item is gone is skipped.
    IQxCustomDataCollection* c = ds->Collection();
    const Integer n = c->GetCount();
    for (Integer i = 0; i < n && AList->GetCount() < FBookmarks->Count(); ++i) {
        TQxDataItem* item = c->GetItem(i);
        if (item && FBookmarks->IndexOf(item->AsDataBookmark()) >= 0) AList->Add(item);
    }
}

void TQxMultiGrid::FillSortedListFromSelectedRows(TList<void*>* AList) {
    QX_ASSERT(AList != nullptr);
    IPtr<IQxList<TQxDataItem*>> items = CFxDataItemListFactory::New();
    FillSortedListFromSelectedRows(items);
    AList->Clear();
    for (Integer i = 0; i < items->GetCount(); ++i) AList->Add(items->GetItem(i));
}

void TQxMultiGrid::FillStringsFromSelectedRows(TStrings* AList) {
    QX_ASSERT(AList != nullptr);
    AList->Clear();
    TQxDataDataSet* ds = DataDataSet();
    if (!ds || !ds->Active()) return;
    const std::vector<TQxDataItem*> marked = ReachableMarkedItems();
    if (FBookmarks->Count() == 0) {
        if (TQxDataItem* current = ds->CurrentItem()) AList->Add(current->ID());
        return;
    }
    for (TQxDataItem* item : marked) AList->Add(item->ID());
}

void TQxMultiGrid::FillSortedStringsFromSelectedRows(TStrings* AList) {
    QX_ASSERT(AList != nullptr);
    AList->Clear();
    TQxDataDataSet* ds = DataDataSet();
    if (!ds || !ds->Active()) return;
    ReachableMarkedItems();
    if (FBookmarks->Count() == 0) {
        if (TQxDataItem* current = ds->CurrentItem()) AList->Add(current->ID());
        return;
    }
    // Collection order; the walk ends with the collection, so a mark whose item is gone is skipped.
    IQxCustomDataCollection* c = ds->Collection();
    const Integer n = c->GetCount();
    for (Integer i = 0; i < n && AList->Count() < FBookmarks->Count(); ++i) {
        TQxDataItem* item = c->GetItem(i);
        if (item && FBookmarks->IndexOf(item->AsDataBookmark()) >= 0) AList->Add(item->ID());
    }
}

// ---- clipboard -------------------------------------------------------------------------------------------------------
String TQxMultiGrid::GetTitleForClipboard(std::vector<TQxMultiGridCustomColumn*>& AColumns) {
    String title;
    std::vector<String> keys;
    for (TQxMultiGridCustomColumn* c : FColumns->ToArray()) {
        if (!c->Visible() || !c->Field() || Trim(c->FieldName()).empty()) continue;
        String key = c->FieldName();
        if (auto* roll = dynamic_cast<TQxMultiGridCustomRollColumn*>(c))
            if (!roll->TextField().empty()) key += u"." + roll->TextField();
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        AColumns.push_back(c);
        title += c->Caption() + u"\t";
    }
    return TrimTrailingTabs(title);
}

String TQxMultiGrid::GetCellClipboardText(const String& AText, TField* AField) {
    if (!AField) return u"\"" + AText + u"\"\t";
    // An empty date is left out only where the user may see the field: a hidden one keeps its mark, or the
    // clipboard would tell which hidden dates are empty.
    if (AField->DataType() == ftDateTime &&
        TComponentHelper::DataProtectionAccessibleByField(nullptr, AField->DataSet(), AField) &&
        (AField->IsNull() || AField->AsDateTime() == CFxDate::NullDate()))
        return u"\t";
    if (AField->DataType() == ftString || AField->DataType() == ftWideString)
        return u"\"" + StringReplace(AText, u"\"", u"\"\"", rfReplaceAll) + u"\"\t";
    if (AField->Is<TNumericField>()) return AText + u"\t";
    return u"\"" + AText + u"\"\t";
}

String TQxMultiGrid::GetRowClipboardText(const std::vector<TQxMultiGridCustomColumn*>& AColumns, TDataSet* ADataSet) {
    String row;
    // a field's or a column's text handler may free the grid with its columns, or the dataset: the row ends there
    const TSurvival self(this), data(ADataSet);
    for (TQxMultiGridCustomColumn* c : AColumns) {
        TField* f = c->Is<TQxMultiGridLookupColumn>() ? nullptr : ADataSet->FindField(c->FieldName());
        String text;
        try {
            text = c->DisplayText();
        } catch (const Exception&) {
            text = u"Chyba!";
        }
        if (!self || !data) break;
        row += GetCellClipboardText(text, f);
    }
    return TrimTrailingTabs(row);
}

void TQxMultiGrid::SaveSelectedRowsToClipboard() {
    // Without a business context (a grid over plain data) there is no security point to ask.
    IPtr<IQxContext> context = Context();
    if (context && !CanPerformOperation(context, cClipboardPoint, cClipboardOperation)) {
        ShowMsg(SNoRight,
                Format(SNoRightText, {FormatSecurityPointOperation(context, QRLGuid::Pack(cClipboardPoint),
                                                                   cClipboardOperation)}) +
                    u"\r\n" + SNoLicence,
                QRLMessageBox::mdExclamation, ParentForm(), false, 0);
        return;
    }
    TDataSet* ds = FGridLink->DataSet();
    if (!ds || !ds->Active()) return;
    std::vector<TQxMultiGridCustomColumn*> columns;
    const String title = GetTitleForClipboard(columns);
    StartWaitWinProgress(String(), SClipboardText, FBookmarks->Count(), 0);
    const TBookmark here = ds->Bookmark();
    String data;
    // the moves' handlers may free the grid, its form or the dataset: the copy ends there and copies nothing
    const TSurvival self(this), dataSet(ds);
    const auto gone = [&] { return !self || !dataSet; };
    const auto restore = [&] {
        if (!gone() && !here.empty() && ds->BookmarkValid(here)) ds->SetBookmark(here);
        StopWaitWin(100);
    };
    try {
        if (FBookmarks->Count() == 0) {
            data = GetRowClipboardText(columns, ds) + u"\r\n";
        } else if (TQxDataDataSet* dds = DataDataSet()) {
            TStringList ids;
            FillSortedStringsFromSelectedRows(&ids);
            for (Integer i = 0; i < ids.Count() && !gone(); ++i) {
                if (ReachRecord([&] { return dds->SeekID(ids.Strings(i)); }) && !gone())
                    data += GetRowClipboardText(columns, ds) + u"\r\n";
                StepWaitWin();
            }
        } else {
            for (Integer i = 0; !gone() && i < FBookmarks->Count(); ++i) {
                const TBookmark b = FBookmarks->GetItem(i);
                // a stale mark, or one the filter hides, is no row to copy
                if (ds->BookmarkValid(b) && ReachRecord([&] {
                        ds->SetBookmark(b);
                        return true;
                    }) && !gone())
                    data += GetRowClipboardText(columns, ds) + u"\r\n";
                StepWaitWin();
            }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (gone()) return;
    const String text = title + u"\r\n" + data;
    Utils::DoClipboard([&] { Clipboard()->SetAsText(text); });
}

// ---- delete and find ----------------------------------------------------------------------------------------------
bool TQxMultiGrid::CanDelete() {
    TDataSet* ds = FGridLink->DataSet();
    return FGridLink->Active() && !FReadOnly && ds && ds->CanModify() && !Designing();
}

void TQxMultiGrid::ConfirmRowDelete(TQxDataDataSet*, const String& AMessage, bool& APerform) {
    const String caption = Application()->Title() + u" " + fActualConfirmationObjectName;
    const Integer answer = fDeleteAutoConfirmation->ShowDialog(ParentForm(), caption,
                                                               AMessage + u"\r\n" + SDeleteAnyway, 2, fDeleteDlgIdent,
                                                               TNotifyEvent());
    if (answer == cCancel) {
        APerform = false;
        fCancelDeleteSelected = true;
    } else {
        APerform = answer == cYes;
    }
}

Integer TQxMultiGrid::DeleteMarked() {
    TDataSet* ds = FGridLink->DataSet();
    std::vector<TBookmark> marks;
    for (Integer i = 0; i < FBookmarks->Count(); ++i) marks.push_back(FBookmarks->GetItem(i));
    TQxDataDataSet* dds = DataDataSet();
    const TQxDataDataSetValidateEvent savedValidate = dds ? dds->OnValidateDelete : TQxDataDataSetValidateEvent();
    ds->DisableControls();
    if (dds) dds->OnValidateDelete = TQxDataDataSetValidateEvent(this, &TQxMultiGrid::ConfirmRowDelete);
    fDeleteAutoConfirmation->Start(SDeleteCaption, SDeleteWait);
    fDeleteDlgIdent = QRLGuid::CreateNew();
    fCancelDeleteSelected = false;
    Integer deleted = 0;
    // the moves' and the deletes' handlers may free the grid, its form or the dataset: the delete ends there, and
    // a dataset left gets its own check and its controls back
    const TSurvival self(this), data(ds);
    const auto gone = [&] { return !self || !data; };
    const auto finish = [&] {
        if (self) {
            fDeleteDlgIdent = TGUID();
            fDeleteAutoConfirmation->Stop();
        }
        if (!data) return;
        if (dds) dds->OnValidateDelete = savedValidate;
        ds->EnableControls();
    };
    try {
        for (const TBookmark& mark : marks) {
            if (gone()) break;
            fDeleteAutoConfirmation->Update();
            // Only the marked record is deleted: a mark whose record is gone or cannot be reached (filtered
            // out) is dropped without deleting whatever record the cursor happens to stand on.
            if (!ds->BookmarkValid(mark)) {
                FBookmarks->DeleteItem(mark);
                continue;
            }
            try {
                ds->SetBookmark(mark);
            } catch (const EDatabaseError& E) {
                if (gone()) break;
                // A record gone meanwhile counts as deleted; one the filter hides is left alone. Either way the
                // mark goes and the delete goes on with the next one.
                const auto* qx = dynamic_cast<const EQxDatabaseError*>(&E);
                if (qx && qx->ErrorCode() == QxDataColErrors::BookmarkNotFound) ++deleted;
                FBookmarks->DeleteItem(mark);
                continue;
            }
            if (gone()) break;
            if (ds->CompareBookmarks(ds->Bookmark(), mark) != 0) {
                FBookmarks->DeleteItem(mark);
                continue;
            }
            fActualConfirmationObjectName.clear();
            // The name only captions the questions: an object that cannot tell it is deleted all the same.
            try {
                if (auto* objects = dynamic_cast<TQxCustomObjectDataSet*>(ds))
                    if (IPtr<IQxBusinessObject> o = objects->CurrentObject())
                        fActualConfirmationObjectName = o->GetDisplayName();
            } catch (const Exception&) {
                fActualConfirmationObjectName.clear();
            }
            const Integer before = ds->RecordCount();
            try {
                ds->Delete();
            } catch (const EAbort&) {
                if (gone() || fCancelDeleteSelected) break;
                continue;
            } catch (const Exception& E) {
                if (gone()) break;
                fDeleteAutoConfirmation->AddConvertedError(E, fActualConfirmationObjectName);
                if (fCancelDeleteSelected) break;
                continue;
            }
            if (gone()) break;
            // A delete refused by the dataset's validation leaves the record: it is neither counted nor unmarked.
            if (ds->RecordCount() < before || !ds->BookmarkValid(mark)) {
                FBookmarks->DeleteItem(mark);
                ++deleted;
            }
            if (fCancelDeleteSelected) break;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return deleted;
}

void TQxMultiGrid::DoDelete() {
    if (!FOptions.Contains(goAllowDelete) || !CanDelete() || FReadOnly) return;
    TDataSet* ds = FGridLink->DataSet();
    const bool editing = ds->State() == dsEdit || ds->State() == dsInsert || ds->State() == dsSetKey;
    // the questions and reports take the focus, and the deletion runs the record's handlers: the grid's exit and
    // those handlers may free it
    const TSurvival self(this);
    if (MultiSelect() && FBookmarks->Count() > 0) {
        if (editing) throw EAbort(String());
        const bool yes = ShowMsgBox(Application()->Title(), DeleteRecordsQuestion(FBookmarks->Count()),
                                    QRLMessageBox::mdWarning, QRLMessageBox::mdbYesNo, 2, 0, ParentForm(), false,
                                    0) == cYes;
        if (!self || !yes) return;
        const Integer deleted = DeleteMarked();
        if (!self) return;
        // The result dialog lists what failed; a delete without errors only shows the count below.
        if (!fDeleteAutoConfirmation->ErrorMessages().empty())
            fDeleteAutoConfirmation->ShowResultDialog(ParentForm(), SDeleteResultCaption,
                                                      Format(SDeleteResult, {IntToStr(deleted)}));
        if (!self) return;
        ShowMsg(u"Informačný oznam", DeletedRecordsText(deleted), QRLMessageBox::mdInformation, ParentForm(), false, 0);
        if (!self) return;
        RepaintGrid();
        DoAfterDelete();
        return;
    }
    if ((ds->Bof() && ds->Eof()) && !editing) return;
    const bool yes = ShowMsgBox(Application()->Title(), SDeleteCurrent, QRLMessageBox::mdWarning,
                                QRLMessageBox::mdbYesNo, 2, 0, ParentForm(), false, 0) == cYes;
    if (!self || !yes) return;
    StartWaitWin(SDeleteCaption, SDeleteWait, 0);
    try {
        ds->Delete();
    } catch (...) {
        StopWaitWin(100);
        throw;
    }
    StopWaitWin(100);
    if (self) DoAfterDelete();
}

void TQxMultiGrid::FindValueInGrid() {
    TDataSet* ds = FGridLink->DataSet();
    // the post's handlers may free the grid with its form: no dialog then
    const TSurvival self(this);
    if (ds && (ds->State() == dsEdit || ds->State() == dsInsert)) PostDataSet(ds, ParentForm(), 0, false);
    if (self) CFxGridFindDialog::ExecuteMultiGridFindDialog(this);
}

// ---- marking by keyboard ---------------------------------------------------------------------------------------
void TQxMultiGrid::TreatRangeRow(const TBookmark& ABookmark, bool ABeyondAnchor, bool AIsNewCurrent, Integer AMode) {
    if (AMode == 1) {
        FBookmarks->InvertItem(ABookmark);
        return;
    }
    if (ABeyondAnchor) {
        if (fLastSelection) FBookmarks->AddItem(ABookmark);
        else FBookmarks->DeleteItem(ABookmark);
    } else if (!AIsNewCurrent) {
        if (fLastSelection) FBookmarks->DeleteItem(ABookmark);
        else FBookmarks->AddItem(ABookmark);
    }
}

void TQxMultiGrid::SelectByKey(Integer ASelect, Integer ADelta, Integer AMode, bool AExtend, Integer AKind) {
    // the moves' handlers may free the grid with its form, or the dataset
    const TSurvival self(this);
    BeginSelectedRowsChange();
    const auto finish = [&] {
        if (!self) return;
        fLastShift = AKind;
        Invalidate();  // the information panel follows
        EndSelectedRowsChange();
    };
    try {
        TDataSet* ds = FGridLink->DataSet();
        const TSurvival data(ds);
        const Integer recNo = ds && ds->Active() ? ds->RecNo() : -1;
        const Integer count = ds && ds->Active() ? ds->RecordCount() : 0;
        if (recNo >= 0 && count > 0) {
            Integer delta = ADelta;
            // Only a move is cut at the ends: a new record beyond the last one stays where it is.
            if (delta < 0 && recNo + delta < 1) delta = 1 - recNo;
            if (delta > 0 && recNo + delta > count) delta = count - recNo;
            if (fAnchorRecNo == 0) fAnchorRecNo = 1;
            if (!(fLastShift == 1 && AKind == 1)) {
                fAnchorRecNo = recNo;
                fAnchorBookmark = ds->Bookmark();
                if (MultiSelect() && FGridLink->Active() && ASelect != 0) FBookmarks->InvertItem(fAnchorBookmark);
                fLastSelection = IsCurrentRowSelected();
            }
            if (delta == 0) {
                RepaintCurrentRow();
            } else {
                const bool markRange = MultiSelect() && ASelect != 0 && AExtend;
                TQxDataDataSet* dds = DataDataSet();
                if (dds || !markRange) {
                    IQxCustomDataCollection* c = dds ? dds->Collection() : nullptr;
                    const Integer start = c && dds->CurrentItem() ? c->IndexOf(dds->CurrentItem()) : -1;
                    MoveRows(delta, false);
                    if (!self || !data) return finish();
                    if (markRange && c && start >= 0) {
                        const Integer current = dds->CurrentItem() ? c->IndexOf(dds->CurrentItem()) : start;
                        Integer anchor = current;
                        if (TQxDataItem* a = TQxDataItem::BookmarkReference(fAnchorBookmark))
                            if (c->IndexOf(a) >= 0) anchor = c->IndexOf(a);
                        const Integer step = current > start ? 1 : -1;
                        for (Integer i = start;; i += step) {
                            if (i != anchor) {
                                const bool beyond = step > 0 ? i > anchor : i < anchor;
                                if (TQxDataItem* item = c->GetItem(i))
                                    TreatRangeRow(item->AsDataBookmark(), beyond, i == current, AMode);
                            }
                            if (i == current) break;
                        }
                    }
                } else {
                    const Integer step = delta > 0 ? 1 : -1;
                    for (Integer left = delta; left != 0; left -= step) {
                        const Integer here = ds->RecNo();
                        if (here != fAnchorRecNo) {
                            const bool beyond = step > 0 ? here > fAnchorRecNo : here < fAnchorRecNo;
                            TreatRangeRow(ds->Bookmark(), beyond, false, AMode);
                        }
                        MoveRows(step, false);
                        if (!self || !data) return finish();
                    }
                    const Integer last = ds->RecNo();
                    if (last != fAnchorRecNo && (step > 0 ? last > fAnchorRecNo : last < fAnchorRecNo))
                        TreatRangeRow(ds->Bookmark(), true, true, AMode);
                }
                RepaintSelectedRows();
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TQxMultiGrid::AfterMoveSelection() { SelectByKey(0, 0, 0, false, 0); }

void TQxMultiGrid::DoSelectionAction(TQxGridAction AAction) {
    const Integer page = FGridLink->BufferCount();
    switch (AAction) {
    case gaDelete: DoDelete(); break;
    case gaExtendUp: SelectByKey(1, -1, 2, true, 1); break;
    case gaExtendDown: SelectByKey(1, 1, 2, true, 1); break;
    case gaExtendPageUp: SelectByKey(1, -page, 2, true, 1); Invalidate(); break;
    case gaExtendPageDown: SelectByKey(1, page, 2, true, 1); Invalidate(); break;
    case gaToggleAndUp: SelectByKey(1, -1, 1, false, 5); break;
    case gaToggleAndDown: SelectByKey(1, 1, 1, false, 5); break;
    case gaInvertPageUp: SelectByKey(1, -page, 1, true, 5); Invalidate(); break;
    case gaInvertPageDown: SelectByKey(1, page, 1, true, 5); Invalidate(); break;
    case gaToggleAndNext: SelectByKey(1, 1, 1, false, 0); break;
    case gaSelectAll: SelectAll(); break;
    case gaUnselectAll: UnselectAll(); break;
    case gaCopy: SaveSelectedRowsToClipboard(); break;
    default: break;
    }
}
