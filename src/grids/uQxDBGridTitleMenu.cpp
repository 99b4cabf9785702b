/*
 * Sorts the grid by a click on a column title, fills and shows the popup menu of the title row,
 * and keeps the shared list of sort-arrow images. Sorting goes through the sort interface of the
 * grid's dataset: a title click, the menu's sort items and the two sorting dialogs each fill a
 * crate with fields and directions and hand it to SortData. The menu is rebuilt before it shows,
 * for a remembered column that is looked up again before use, and its layout items are found again
 * by their captions when clicked. The images stand apart: a counted InitImages creates them and
 * the matching DoneImages frees them.
 */
#include "grids/uQxDBGridTitleMenu.h"

#include <memory>

#include "backend/uGridFindDialogs.h"
#include "business/uBusinessDescriptions.h"
#include "datasets/uDataset.h"
#include "datasets/uDynSQLCompactDataSet.h"
#include "datasets/uObjectDataSet.h"
#include "frame/iTalmyr.h"
#include "persist/uKeyDescriptions.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Resources.h"
#include "runtime/uCoreUtils.h"
#include "system/iQRLSystem.h"

const Char* const cSortArrowsResource = u"THEME_SORTARROWS";

// Declared by hand instead of through a header, so the parameter list must match the definition in
// uQxDBGridMemorySort.cpp; a difference shows only when linking.
bool QxGridIsMemoryDataset(TDataSet* ADataSet);

namespace {
// Both the submenu's caption and the key by which AddTitleMenuColumnItems finds it again.
const Char* const cColumnsSubmenu = u"Zobrazenie stĺpcov";
// Added to each layout caption when the menu is built and cut off again in the click handlers to
// get back the layout's name.
const Char* const cLayoutSuffix = u" ..";
constexpr Integer cLayoutGroup = 255;

// The caption without its hot-key markers ("&&" stays one "&").
String StripHotkey(const String& ACaption) {
    // A doubled marker gives one "&" and a single one vanishes: "A&&B" becomes "A&B", "&Sklad"
    // becomes "Sklad". The extra step of i skips the second "&" of a pair, which would otherwise
    // be read as a marker of its own.
    String r;
    for (size_t i = 0; i < ACaption.size(); ++i) {
        if (ACaption[i] == u'&') {
            if (i + 1 < ACaption.size() && ACaption[i + 1] == u'&') r += u'&', ++i;
            continue;
        }
        r += ACaption[i];
    }
    return r;
}

// Layouts are equal by name and global flag together, since a global and a non-global one may
// share a name. A null on either side gives false, so without an active layout no item is checked.
bool SameLayout(const IPtr<IQxGridLayout>& A, const IPtr<IQxGridLayout>& B) {
    return A && B && A->GetName() == B->GetName() && A->GetGlobal() == B->GetGlobal();
}
}  // namespace

// ---- sorter manager ------------------------------------------------------------------------------------------------
String TQxDBGrid::TQxSorterManager::GetFieldFromColumn(TColumn* AColumn) {
    // The column's own field name wins; a computed column gives its extender's database meaning,
    // but only while the extender is active. Otherwise the result is empty, which the sorting code
    // must expect.
    if (!AColumn) return {};
    if (!AColumn->FieldName().empty()) return AColumn->FieldName();
    if (auto* c = dynamic_cast<TQxColumn*>(AColumn); c && c->ColExtender()->Active())
        return c->ColExtender()->GetProperDBMeaning();
    return {};
}

// The sort interface is found by a cast from the dataset object itself. Null means no dataset or
// one that does not offer sorting, so callers test the result before use.
IPtr<IQRLDataSetSort> TQxDBGrid::TQxSorterManager::GetDataSetSort() {
    TDataSet* ds = fGrid->GridDataSet();
    auto* sort = ds ? dynamic_cast<IQRLDataSetSort*>(ds) : nullptr;
    return IPtr<IQRLDataSetSort>(sort);
}

// ---- the grid's title sorting ------------------------------------------------------------------------------------
TQxDBGrid::TQxSorterManager* TQxDBGrid::SorterManager() {
    if (!fSorterManager) fSorterManager = std::make_unique<TQxSorterManager>(this);
    return fSorterManager.get();
}

IPtr<IQRLDataSetSort> TQxDBGrid::GetDataSetSort() { return SorterManager()->GetDataSetSort(); }

String TQxDBGrid::GetFieldFromColumn(TColumn* AColumn) { return TQxSorterManager::GetFieldFromColumn(AColumn); }

// Created on first use and owned by the grid, which frees it as its component. The context is set
// here once, because the memory sorting dialog needs it later.
TQxDBGrid::TQxTitleMenu* TQxDBGrid::TitleMenu() {
    if (!fTitleMenu) {
        fTitleMenu = new TQxTitleMenu(this);
        fTitleMenu->InitContext(CreateContextFromCache(IPtr<IInterface>(GetObjectSpace())));
    }
    return fTitleMenu;
}

bool TQxDBGrid::SortFieldMatch(const String& AField, const String& AName) {
    try {
        return SortFieldMatches(AField, AName);
    } catch (const Exception&) {
        // a class whose keys cannot be read matches by name and the legacy rule only
        return CQRLSorterLegacy::CompareField(AField, AName);
    }
}

// Posts a pending edit first, then sorts by the clicked column and finally passes the click to the
// base class. Without a sort interface, with sorting disabled, or when the click ends on another
// column than the one pressed, only the base class handles it.
void TQxDBGrid::TitleClick(TColumn* AColumn) {
    // the post's handlers may free the grid with its form
    const TSurvival self(this);
    TDataSet* ds = GridDataSet();
    if (ds) CFxDataset::PostIfInEditModes(ds);
    if (!self) return;
    if (!AColumn || fPressedColIndex != AColumn->Index() || Options().Contains(dgDisableSorting)) {
        TQCLDBGrid::TitleClick(AColumn);
        return;
    }
    IPtr<IQRLDataSetSort> sort = GetDataSetSort();
    if (!sort) {
        TQCLDBGrid::TitleClick(AColumn);
        return;
    }
    const String field = GetFieldFromColumn(AColumn);
    if (!sort->CanSortField(field)) return;
    // Ascending unless the column is already sorted ascending. So repeated clicks give ascending,
    // descending, ascending again, and a column that is not yet among the sorting items starts
    // ascending. The first matching item decides.
    TQRLDatasetSorting direction = dssAscending;
    for (Integer i = 0; i < sort->GetSortingItemsCount(); ++i) {
        IPtr<IQRLFldSortProps> item = sort->GetSortingItems(i);
        if (!item || !SortFieldMatch(field, item->GetName())) continue;
        if (item->GetSortingType() == dssAscending) direction = dssDescending;
        break;
    }
    // Sorting may scroll the grid sideways, so the left column is put back on success and on error
    // alike. Each path out of the sort must also call EnablePaint once, to balance this
    // DisablePaint; otherwise the grid would stay unpainted.
    const Integer left = LeftCol();
    DisablePaint();
    try {
        IPtr<IQRLFieldsSortCrate> crate = TQRLFieldsSortCrate::New();
        crate->Add(field, direction, AColumn->Title()->Caption());
        if (!sort->SortData(crate))
            ShowMsg(u"Informačný oznam", u"Za \"" + AColumn->Title()->Caption() + u"\" nie je momentálne triediť.",
                    QRLMessageBox::mdInformation, ParentForm(), false, 0);
        if (LeftCol() != left) SetLeftCol(left);
    } catch (...) {
        if (LeftCol() != left) SetLeftCol(left);
        EnablePaint();
        throw;
    }
    EnablePaint();
    // the title's handler may free the grid's form with the dataset: the sort is let go before it runs
    sort = nullptr;
    TQCLDBGrid::TitleClick(AColumn);
}

// The result and Enabled carry the same answer. An index outside the columns gives false before
// any column is touched.
bool TQxDBGrid::CheckTitleButton(Integer ACol, bool& Enabled) {
    Enabled = false;
    if (ACol < 0 || ACol >= Columns()->Count()) return Enabled;
    IPtr<IQRLDataSetSort> sort = GetDataSetSort();
    Enabled = sort && sort->CanSortField(GetFieldFromColumn(Columns()->Items(ACol)));
    return Enabled;
}

void TQxDBGrid::GetBtnParams(TColumn* AColumn, TFont* AFont, TColor& ABackground, TSortMarker& ASortMarker,
                             bool AIsDown) {
    if (!ComponentState().Contains(csDesigning)) {
        const String field = GetFieldFromColumn(AColumn);
        if (IPtr<IQRLDataSetSort> sort = GetDataSetSort()) {
            // A sortable column starts with no marker, which clears whatever the caller passed in;
            // the first sorting item that matches then sets up for ascending or down for
            // descending. The base class runs last and so receives the finished marker.
            if (sort->CanSortField(field)) ASortMarker = smNone;
            for (Integer i = 0; i < sort->GetSortingItemsCount(); ++i) {
                IPtr<IQRLFldSortProps> item = sort->GetSortingItems(i);
                if (!item || !SortFieldMatch(field, item->GetName())) continue;
                ASortMarker = item->GetSortingType() == dssDescending ? smDown : smUp;
                break;
            }
        }
    }
    TQCLDBGrid::GetBtnParams(AColumn, AFont, ABackground, ASortMarker, AIsDown);
}

// The target gets copies of its own: what it held before goes, and the title menu keeps its items.
void TQxDBGrid::AddTitleMenuColumnItems(TMenuItem* ATarget) {
    if (!ATarget) return;
    ATarget->Clear();
    TQxTitleMenu* menu = TitleMenu();
    // Rebuilding first makes the copies reflect the current layouts. The submenu exists only when
    // the grid has a layout manager that allows editing; in the other cases the target stays
    // empty.
    menu->RebuildMenus(false);
    TMenuItem* sub = menu->Items()->Find(cColumnsSubmenu);
    if (!sub) return;
    for (Integer i = 0; i < sub->Count(); ++i) {
        TMenuItem* from = sub->Items(i);
        auto* item = new TMenuItem(ATarget->Owner());
        item->SetCaption(from->Caption());
        item->SetHint(from->Hint());
        // The copied handler is still bound to the title menu object, not to the target, so the
        // copies work only while that menu lives. Layout handlers read the name from the clicked
        // item's caption, which is why caption and handler together are enough.
        item->OnClick = from->OnClick;
        item->SetChecked(from->Checked());
        ATarget->Add(item);
    }
}

// ---- title menu ------------------------------------------------------------------------------------------------------
namespace {
// The remembered column may have gone since the menu opened (a layout put to use rebuilds the columns): it is
// compared by address only, never reached, and forgotten when the grid no longer holds it.
TQxColumn* StillInGrid(TQxDBGrid* AGrid, TQxColumn* AColumn) {
    if (!AColumn) return nullptr;
    for (Integer i = 0; i < AGrid->Columns()->Count(); ++i)
        if (AGrid->Columns()->Items(i) == AColumn) return AColumn;
    return nullptr;
}
}  // namespace

// The owner must be the grid: the menu's methods use fGrid without testing it, so any other owner
// is refused here.
TQxDBGrid::TQxTitleMenu::TQxTitleMenu(TComponent* AOwner) : TQxPopupMenu(AOwner) {
    fGrid = dynamic_cast<TQxDBGrid*>(AOwner);
    if (!fGrid) RaiseAssertion(u"Assertion failure", __FILE__, __LINE__);
}

void TQxDBGrid::TQxTitleMenu::InitContext(const IPtr<IQxContext>& AContext) { fContext = AContext; }

IPtr<IQRLDataSetSort> TQxDBGrid::TQxTitleMenu::GetDataSetSort() { return fGrid->GetDataSetSort(); }

// Takes screen coordinates. The remembered column is cleared first, so a click beside the title
// cells, on the indicator or on a data row builds a menu without column items. The raw grid column
// counts the indicator too and must be converted before it can index Columns.
void TQxDBGrid::TQxTitleMenu::Show(Integer AX, Integer AY, bool AColIsFixed) {
    fCurrentCol = nullptr;
    const TPoint p = fGrid->ScreenToClient(TPoint(AX, AY));
    const TGridCoord cell = fGrid->MouseCoord(p.X, p.Y);
    const Integer offset = fGrid->TQVclCustomDBGrid::IndicatorOffset();
    if (cell.X >= offset && cell.Y >= 0 && cell.Y < fGrid->TitleOffset()) {
        const Integer index = fGrid->RawToDataColumn(cell.X);
        if (index >= 0 && index < fGrid->Columns()->Count()) fCurrentCol = fGrid->Columns()->Items(index);
    }
    RebuildMenus(AColIsFixed);
    Popup(AX, AY);
}

TMenuItem* TQxDBGrid::TQxTitleMenu::AddItem(TMenuItem* AParent, const String& ACaption,
                                            const TNotifyEvent& AOnClick) {
    auto* item = new TMenuItem(this);
    item->SetCaption(ACaption);
    item->OnClick = AOnClick;
    AParent->Add(item);
    return item;
}

// Adds the manager's special layouts: the closing one, the unsaved columns and the factory one,
// each only when the manager returns it. A dummy manager gives neither the first nor the last. The
// unsaved layout appears only in the submenu and is disabled while it holds no columns.
void TQxDBGrid::TQxTitleMenu::AddLayoutItems(TMenuItem* AParent, const IPtr<IQxGridManager>& AMgr,
                                             bool AInSubmenu) {
    IPtr<IQxGridLayout> active = AMgr->GetActiveLayout();
    auto addOne = [&](const IPtr<IQxGridLayout>& ALayout, void (TQxTitleMenu::*AClick)(TObject*)) {
        TMenuItem* item = AddItem(AParent, ALayout->GetName() + cLayoutSuffix, TNotifyEvent(this, AClick));
        item->SetGroupIndex(cLayoutGroup);
        item->SetChecked(SameLayout(active, ALayout));
        return item;
    };
    if (!AMgr->IsDummy())
        if (IPtr<IQxGridLayout> close = AMgr->GetCloseLayout()) addOne(close, &TQxTitleMenu::CloseLayoutClick)->SetRadioItem(true);
    if (AInSubmenu)
        if (IPtr<IQxGridLayout> unsaved = AMgr->GetUnsavedColumnsLayout())
            addOne(unsaved, &TQxTitleMenu::UnsavedLayoutClick)->SetEnabled(unsaved->GetCount() > 0);
    if (!AMgr->IsDummy())
        if (IPtr<IQxGridLayout> factory = AMgr->GetFactoryLayout()) addOne(factory, &TQxTitleMenu::FactoryLayoutClick);
}

// Builds the menu anew from the grid's present state. Without editing rights the special layouts
// stand directly in the menu; with them come the hide item and the submenu of all layouts. The
// sorting items follow only for a movable column with a field, on a dataset that can sort.
void TQxDBGrid::TQxTitleMenu::RebuildMenus(bool AColIsFixed) {
    Items()->Clear();
    fCurrentCol = StillInGrid(fGrid, fCurrentCol);
    IPtr<IQxGridManager> mgr = fGrid->GetColumnsMgr();
    const bool fixed = fCurrentCol && fCurrentCol->GetIsFixed();
    if (mgr && (!mgr->GetSupportsEdit() || fGrid->Options().Contains(dgDisableColumnEditing))) {
        AddLayoutItems(Items(), mgr, false);
    } else if (mgr) {
        if (!AColIsFixed && fCurrentCol && !fixed) {
            // Hiding is offered only while at least two columns that are not fixed really show, so
            // the last one cannot be hidden from here. With one fixed and two other visible
            // columns the count is 2 and the item appears; after hiding one it is 1 and the item
            // is gone. Columns of zero width do not count.
            Integer showing = 0;
            for (Integer i = 0; i < fGrid->Columns()->Count(); ++i) {
                TQxColumn* c = fGrid->Columns()->Items(i);
                if (!c->GetIsFixed() && c->Visible() && c->RealWidth() > 0) ++showing;
            }
            if (showing > 1)
                AddItem(Items(), u"Skryť tento stĺpec", TNotifyEvent(this, &TQxTitleMenu::HideColumnClick));
        }
        TMenuItem* sub = AddItem(Items(), cColumnsSubmenu, TNotifyEvent());
        IPtr<IQxGridLayout> active = mgr->GetActiveLayout();
        if (IPtr<IQxGridLayouts> layouts = mgr->GetLayouts())
            for (Integer i = 0; i < layouts->GetCount(); ++i) {
                IPtr<IQxGridLayout> l = layouts->GetItem(i);
                String caption = l->GetName();
                // The markers must be added in this order and with these words: LayoutItemClick
                // searches for the same texts and removes the default marker before the global
                // one.
                if (l->GetGlobal()) caption += u" (globálna)";
                if (l->GetIsDefault()) caption += u" (východiskové)";
                AddItem(sub, caption + cLayoutSuffix, TNotifyEvent(this, &TQxTitleMenu::LayoutItemClick))
                    ->SetChecked(SameLayout(active, l));
            }
        AddLayoutItems(sub, mgr, true);
        AddItem(sub, u"-", TNotifyEvent());
        AddItem(sub, u"Editor stĺpcov", TNotifyEvent(this, &TQxTitleMenu::EditorClick));
        IPtr<IQxGridLayouts> volatiles = mgr->GetVolatileLayouts();
        if (volatiles && volatiles->GetCount() > 0) {
            AddItem(sub, u"-", TNotifyEvent());
            for (Integer i = 0; i < volatiles->GetCount(); ++i) {
                IPtr<IQxGridLayout> l = volatiles->GetItem(i);
                TMenuItem* item =
                    AddItem(sub, l->GetName() + cLayoutSuffix, TNotifyEvent(this, &TQxTitleMenu::VolatileLayoutClick));
                item->SetGroupIndex(cLayoutGroup);
                // Volatile layouts count as not global, in line with VolatileLayoutClick, which
                // looks them up with the global flag false.
                item->SetChecked(active && active->GetName() == l->GetName() && !active->GetGlobal());
            }
        }
    }
    AddItem(Items(), u"-", TNotifyEvent());
    IPtr<IQRLDataSetSort> sort = GetDataSetSort();
    if (AColIsFixed || !sort || !fCurrentCol || fixed || fGrid->Options().Contains(dgDisableSorting)) return;
    const String field = GetFieldFromColumn(fCurrentCol);
    if (field.empty()) return;
    if (sort->CanSortField(field)) {
        // The direction travels in the item's Tag, and SortItemClick casts it back; the field is
        // taken from the remembered column at the click.
        AddItem(Items(), u"Triediť vzostupne", TNotifyEvent(this, &TQxTitleMenu::SortItemClick))->Tag = dssAscending;
        AddItem(Items(), u"Triediť zostupne", TNotifyEvent(this, &TQxTitleMenu::SortItemClick))->Tag = dssDescending;
    }
    TDataSet* ds = fGrid->GridDataSet();
    auto* dyn = dynamic_cast<TQxDynSQLCompactDataSet*>(ds);
    if (dyn && dyn->DynSQL()) {
        AddItem(Items(), u"-", TNotifyEvent());
        AddItem(Items(), u"Nastaviť triedenie", TNotifyEvent(this, &TQxTitleMenu::DynSQLSortingClick));
    } else if (QxGridIsMemoryDataset(ds) && fGrid->ShowMemorySortingMenu()) {
        AddItem(Items(), u"-", TNotifyEvent());
        AddItem(Items(), u"Nastaviť triedenie", TNotifyEvent(this, &TQxTitleMenu::MemorySortingClick));
    }
}

// The column is checked again because Popup can also be called without a rebuild just before it.
// The grid's handler then gets the finished menu and may change it, so the items are counted only
// afterwards and an empty menu is not opened.
void TQxDBGrid::TQxTitleMenu::Popup(Integer X, Integer Y) {
    fCurrentCol = StillInGrid(fGrid, fCurrentCol);
    // the handler may free the grid, and its menu with it
    const TSurvival alive(this);
    fGrid->AfterRebuildTitleMenu(this, fCurrentCol);
    if (!alive) return;
    if (Items()->Count() > 0) TQxPopupMenu::Popup(X, Y);
}

void TQxDBGrid::TQxTitleMenu::SortBy(const String& AField, TQRLDatasetSorting ADirection) {
    IPtr<IQRLDataSetSort> sort = GetDataSetSort();
    if (!sort) return;
    IPtr<IQRLFieldsSortCrate> crate = TQRLFieldsSortCrate::New();
    crate->Add(AField, ADirection, String());
    sort->SortData(crate);
}

void TQxDBGrid::TQxTitleMenu::SortItemClick(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    fCurrentCol = StillInGrid(fGrid, fCurrentCol);
    if (!item || !fCurrentCol) return;
    SortBy(GetFieldFromColumn(fCurrentCol), TQRLDatasetSorting(item->Tag));
}

void TQxDBGrid::TQxTitleMenu::HideColumnClick(TObject*) {
    fCurrentCol = StillInGrid(fGrid, fCurrentCol);
    if (fCurrentCol) fCurrentCol->SetVisible(false);
}

// Recovers name and global flag from the caption, working from its end. "Sklad (globálna)
// (východiskové) .." is cut to "Sklad (globálna)" and then to "Sklad" with the flag set; the
// suffix goes with the first cut. A plain "Sklad .." loses only its suffix. A layout no longer in
// the list gives a negative index and nothing happens.
void TQxDBGrid::TQxTitleMenu::LayoutItemClick(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    IPtr<IQxGridManager> mgr = fGrid->GetColumnsMgr();
    if (!item || !mgr) return;
    String name = item->Caption();
    bool global = false;
    if (const size_t p = name.find(u"(východiskové)"); p != String::npos) name = TrimRight(name.substr(0, p));
    if (const size_t p = name.find(u"(globálna)"); p != String::npos) {
        name = TrimRight(name.substr(0, p));
        global = true;
    }
    name = StripHotkey(name);
    const String suffix = cLayoutSuffix;
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    IPtr<IQxGridLayouts> layouts = mgr->GetLayouts();
    if (!layouts) return;
    const Integer index = layouts->IndexOf(name, global);
    if (index >= 0) layouts->GetItem(index)->Use();
}

void TQxDBGrid::TQxTitleMenu::CloseLayoutClick(TObject*) {
    if (IPtr<IQxGridManager> mgr = fGrid->GetColumnsMgr())
        if (IPtr<IQxGridLayout> l = mgr->GetCloseLayout()) l->Use();
}

void TQxDBGrid::TQxTitleMenu::FactoryLayoutClick(TObject*) {
    if (IPtr<IQxGridManager> mgr = fGrid->GetColumnsMgr())
        if (IPtr<IQxGridLayout> l = mgr->GetFactoryLayout()) l->Use();
}

void TQxDBGrid::TQxTitleMenu::UnsavedLayoutClick(TObject*) {
    if (IPtr<IQxGridManager> mgr = fGrid->GetColumnsMgr())
        if (IPtr<IQxGridLayout> l = mgr->GetUnsavedColumnsLayout()) l->Use();
}

void TQxDBGrid::TQxTitleMenu::VolatileLayoutClick(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    IPtr<IQxGridManager> mgr = fGrid->GetColumnsMgr();
    IPtr<IQxGridLayouts> volatiles = mgr ? mgr->GetVolatileLayouts() : nullptr;
    if (!item || !volatiles) return;
    // The menu may have put automatic hot-key markers into the caption, so they must go before the
    // name is compared.
    String name = StripHotkey(item->Caption());
    const String suffix = cLayoutSuffix;
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    const Integer index = volatiles->IndexOf(name, false);
    if (index >= 0) volatiles->GetItem(index)->Use();
}

void TQxDBGrid::TQxTitleMenu::EditorClick(TObject*) {
    if (IPtr<IQxGridManager> mgr = fGrid->GetColumnsMgr()) mgr->EditDialog();
}

// Cancelling the dialog leaves the sorting alone. Links marked as unused are skipped, and the
// order of the others becomes the order of the sort fields.
void TQxDBGrid::TQxTitleMenu::DynSQLSortingClick(TObject*) {
    auto* dyn = dynamic_cast<TQxDynSQLCompactDataSet*>(fGrid->GridDataSet());
    IPtr<IQxDynamicSQL> sql = dyn ? dyn->DynSQL() : nullptr;
    if (!sql) return;
    if (!CFxOrderByDialog::Execute(sql.get(), fGrid->ParentForm(), dynamic_cast<TWinControl*>(fGrid->Parent()), nullptr, u"MAIN")) return;
    // The dialog leaves its choice in the query's order links: ascending and descending ones, in order.
    IPtr<IQRLFieldsSortCrate> crate = TQRLFieldsSortCrate::New();
    if (IPtr<IQxDynamicSQLOrders> orders = Supports<IQxDynamicSQLOrders>(sql))
        for (Integer i = 0; i < orders->GetOrderCount(); ++i) {
            IPtr<IQxOrderLink> link = orders->GetOrders(i);
            if (!link || link->GetUsedKind() == okNone) continue;
            crate->Add(link->GetID(), link->GetUsedKind() == okDescending ? dssDescending : dssAscending, String());
        }
    if (IPtr<IQRLDataSetSort> sort = GetDataSetSort()) sort->SortData(crate);
}

void TQxDBGrid::TQxTitleMenu::MemorySortingClick(TObject*) {
    IPtr<IQRLDataSetSort> sort = GetDataSetSort();
    if (!sort) return;
    // The dialog's choices as "field=caption" pairs, limited to columns the dataset can sort. When
    // the grid shows images, its first column holds them and is left out.
    TStringList all;
    const bool imageColumn = !fGrid->ImageFieldName().empty() && fGrid->Images();
    for (Integer i = imageColumn ? 1 : 0; i < fGrid->Columns()->Count(); ++i) {
        TQxColumn* c = fGrid->Columns()->Items(i);
        if (sort->CanSortField(c->FieldName())) all.Add(c->FieldName() + u"=" + c->Title()->Caption());
    }
    // The present sorting as names joined by ";", with one direction for the whole list, taken
    // from the last item. With A ascending and B descending the dialog starts with "A;B" and
    // descending.
    String sorting;
    bool descending = false;
    const Integer n = sort->GetSortingItemsCount();
    for (Integer i = 0; i < n; ++i) {
        IPtr<IQRLFldSortProps> item = sort->GetSortingItems(i);
        if (!sorting.empty() || i > 0) sorting += u";";
        sorting += item->GetName();
        if (i == n - 1) descending = item->GetSortingType() == dssDescending;
    }
    if (!CFxOrderByDialog::ExecuteMemoryDialog(fContext.get(), sorting, descending, &all, fGrid)) return;
    IPtr<IQRLFieldsSortCrate> crate = TQRLFieldsSortCrate::New();
    // Splits the returned list at each ";" and drops empty parts, so "A;;B" gives A and B. Every
    // field gets the one direction the dialog returned.
    String rest = sorting;
    while (!rest.empty()) {
        const size_t p = rest.find(u';');
        const String part = p == String::npos ? rest : rest.substr(0, p);
        rest = p == String::npos ? String() : rest.substr(p + 1);
        if (!part.empty()) crate->Add(part, descending ? dssDescending : dssAscending, String());
    }
    sort->SortData(crate);
}

// ---- typed string list ---------------------------------------------------------------------------------------------
void TQxDBGrid::TQxTypedStringList::Sort() {
    // The type is copied into the comparison, so strings are ordered as business keys of that type
    // and not as plain text.
    const TQxKeyDataType type = fDataType;
    CustomSort([type](TStringList& L, Integer A, Integer B) {
        return CfxBusinessKey::Compare(type, L.Strings(A), L.Strings(B));
    });
}

// ---- sort-arrow images -------------------------------------------------------------------------------------------------
namespace {
TCustomImageList* gSortImages = nullptr;
TCriticalSection* gSortImagesLock = nullptr;
Integer gInitCount = 0;

// Nine 16x16 arrows on magenta: up and down in the normal, hot and pressed shades, then the three neutral marks.
void DrawSortArrows(TBitmap* B) {
    B->SetPixelFormat(pf24bit);
    B->SetSize(144, 16);
    TCanvas* c = B->Canvas();
    c->Brush()->SetColor(TColor(0xFF00FF));
    c->FillRect(TRect(0, 0, 144, 16));
    const TColor shades[3] = {TColor(0x404040), TColor(0xC07000), TColor(0x000000)};
    for (Integer i = 0; i < 9; ++i) {
        const Integer x0 = i * 16;
        const TColor col = shades[i % 3];
        const Integer kind = i / 3;  // 0 up, 1 down, 2 neutral
        for (Integer row = 0; row < 5; ++row) {
            // Each arrow narrows towards its tip in rows of 8, 6, 4 and 2 pixels. A down arrow has
            // its widest row at y 5 and runs down to 8; an up arrow has it at y 10 and runs up to
            // 7.
            const Integer y = kind == 1 ? 5 + row : 10 - row;
            for (Integer x = 8 - (4 - row); x <= 7 + (4 - row); ++x)
                if (kind < 2) c->SetPixel(x0 + x, y, col);
        }
        if (kind == 2) {
            c->Brush()->SetColor(col);
            c->FillRect(TRect(x0 + 6, 7, x0 + 10, 9));
            c->Brush()->SetColor(TColor(0xFF00FF));
        }
    }
}
}  // namespace

void CFxUtilityImages::InitImages() {
    // Only the first call creates anything; later ones just raise the count that DoneImages
    // lowers. The drawn strip is registered only when no bitmap of that name exists. Lock and list
    // must exist before LoadImages, which otherwise returns without loading.
    if (gInitCount++ > 0) return;
    if (!FindBitmapResource(HInstance(), cSortArrowsResource))
        RegisterBitmapResource(HInstance(), cSortArrowsResource, &DrawSortArrows);
    gSortImagesLock = new TCriticalSection();
    gSortImages = new TCustomImageList(16, 16);
    LoadImages();
}

void CFxUtilityImages::LoadImages() {
    if (!gSortImagesLock || !gSortImages) return;
    gSortImagesLock->Enter();
    try {
        TBitmap strip;
        LoadBitmapResource(&strip, HInstance(), cSortArrowsResource);
        // Only palette bitmaps get their white and two greys replaced by the current system
        // colours; the strip drawn above has 24 bits and keeps its own. pfDevice is excluded by
        // name because it sorts before the palette formats.
        if (strip.PixelFormat() != pfDevice && strip.PixelFormat() <= pf8bit) {
            const std::pair<TColor, TColor> map[] = {{TColor(0xFFFFFF), ColorToRGB(clWindow)},
                                                     {TColor(0xC0C0C0), ColorToRGB(clBtnFace)},
                                                     {TColor(0x808080), ColorToRGB(clBtnShadow)}};
            for (Integer y = 0; y < strip.Height(); ++y)
                for (Integer x = 0; x < strip.Width(); ++x)
                    for (const auto& m : map)
                        if (strip.Canvas()->Pixel(x, y) == m.first) strip.Canvas()->SetPixel(x, y, m.second);
        }
        if (strip.Height() < 1)
            RaiseAssertion(String(u"Internal image \"") + cSortArrowsResource + u"\" is missing or corrupt.",
                           __FILE__, __LINE__);
        // The strip is cut into squares as wide as it is high: 144 by 16 gives nine images of 16.
        // The top left pixel names the transparent colour, so it must belong to the background.
        const Integer h = strip.Height();
        gSortImages->Clear();
        gSortImages->SetSize(h, h);
        const TColor transparent = strip.Canvas()->Pixel(0, 0);
        for (Integer i = 0; i < strip.Width() / h; ++i) {
            TBitmap one(h, h);
            one.Canvas()->CopyRect(TRect(0, 0, h, h), strip.Canvas(), TRect(i * h, 0, i * h + h, h));
            gSortImages->AddMasked(&one, transparent);
        }
    } catch (...) {
        gSortImagesLock->Leave();
        throw;
    }
    gSortImagesLock->Leave();
}

void CFxUtilityImages::DoneImages() {
    // The last matching call frees the images; a call without a prior InitImages does nothing. The
    // pointers are reset so that LoadImages returns at once and a later InitImages can start
    // afresh.
    if (gInitCount == 0 || --gInitCount > 0) return;
    delete gSortImages;
    gSortImages = nullptr;
    delete gSortImagesLock;
    gSortImagesLock = nullptr;
}

TCustomImageList* CFxUtilityImages::Images() { return gSortImages; }
