#include "gridbase/uVclComCtrls.h"

#include <algorithm>

#include "platform/rtl/Survival.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Accelerators.h"
#include "platform/vcl/AppExceptions.h"
#include "platform/vcl/Docking.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/MessageBox.h"
#include "platform/vcl/Themes.h"

QX_DEFINE_ENUM_TYPEINFO(TTabStyle, tsTabs, tsButtons, tsFlatButtons)

namespace {
LPARAM MakeLParam(Integer lo, Integer hi) { return LPARAM((Cardinal(hi & 0xFFFF) << 16) | Cardinal(lo & 0xFFFF)); }

bool Contains(TWinControl* AParent, TControl* AControl) {
    for (TControl* c = AControl; c; c = c->Parent())
        if (c == AParent) return true;
    return false;
}

// An error of an event handler that has nobody to return to is shown as the application shows errors.
} // namespace

// ---- Tab control ---------------------------------------------------------------------------------------------------
TQVclCustomTabControl::TQVclCustomTabControl(TComponent* AOwner)
    : TCustomTabControl(AOwner), FImageChangeLink(std::make_unique<TChangeLink>()) {
    FImageChangeLink->OnChange = TNotifyEvent(this, &TQVclCustomTabControl::ImageListChange);
}

TQVclCustomTabControl::~TQVclCustomTabControl() {
    BeginDestroy();
    FImageChangeLink.reset(); // leaves the list's links
}

void TQVclCustomTabControl::SetImages(TCustomImageList* AValue) {
    if (AValue == Images()) return;
    if (Images()) Images()->UnRegisterChanges(FImageChangeLink.get());
    TCustomTabControl::SetImages(AValue);
    if (AValue) {
        UpdateImageNames();
        AValue->RegisterChanges(FImageChangeLink.get());
    }
    Invalidate();
}

void TQVclCustomTabControl::ImageListChange(TObject*) {
    UpdateImageNames();
    Invalidate();
}

void TQVclCustomTabControl::UpdateTabSize() {
    // each new size lays the pages out again, whose resize handlers may free this control
    const TSurvival alive(this);
    Perform(TCM_SETITEMSIZE, 0, MakeLParam(TabWidth(), DetermineTabHeight()));
    if (!alive) return;
    // Under a custom style the padding is the room a tab has on each side of its caption; the system style
    // keeps the tab control's own.
    if (TStyleManager::IsCustomStyleActive())
        Perform(TCM_SETPADDING, 0, MakeLParam(DetermineTabPadding(), 7));
    else
        Perform(TCM_SETPADDING, 0, MakeLParam(TCustomTabControl::DefaultTabPadding, 0));
    if (alive) static_cast<void>(Realign()); // the last thing done
}

void TQVclCustomTabControl::CreateWnd() {
    TCustomTabControl::CreateWnd();
    if (!HandleAllocated()) return;
    const TSurvival alive(this);
    if (TStyleManager::IsCustomStyleActive()) Perform(TCM_SETPADDING, 0, MakeLParam(DetermineTabPadding(), 7));
    if (alive && (TabWidth() != 0 || TabHeight() != 0)) UpdateTabSize();
}

void TQVclCustomTabControl::SetRaggedRight(bool AValue) {
    if (AValue == FRaggedRight) return;
    FRaggedRight = AValue;
    if (!HandleAllocated()) return;
    const NativeInt style = GetWindowLong(Handle(), GWL_STYLE);
    SetWindowLong(Handle(), GWL_STYLE, AValue ? style | NativeInt(TCS_RAGGEDRIGHT) : style & ~NativeInt(TCS_RAGGEDRIGHT));
    RelayTabs();
}

void TQVclCustomTabControl::SetHotTrack(bool AValue) {
    if (AValue == FHotTrack) return;
    FHotTrack = AValue;
    RecreateWnd();
}

void TQVclCustomTabControl::SetOwnerDraw(bool AValue) {
    if (AValue == FOwnerDraw) return;
    FOwnerDraw = AValue;
    // the new window's showing runs handlers that may free the control
    if (RecreateWndSurvived()) Invalidate();
}

void TQVclCustomTabControl::SetScrollOpposite(bool AValue) {
    if (AValue == FScrollOpposite) return;
    FScrollOpposite = AValue;
    if (AValue) TCustomTabControl::SetMultiLine(true);
    RecreateWnd();
}

void TQVclCustomTabControl::SetStyle(TTabStyle AValue) {
    if (AValue == FStyle) return;
    if (AValue != tsTabs && TabPosition() != tpTop)
        throw EInvalidOperation(u"Tab style incompatible with current tab position");
    SetParentBackground(AValue == tsTabs);
    FStyle = AValue;
    RecreateWnd();
}

void TQVclCustomTabControl::SetTabPosition(TTabPosition AValue) {
    if (AValue == TabPosition()) return;
    if (AValue != tpTop && FStyle != tsTabs)
        throw EInvalidOperation(u"Tab position incompatible with current tab style");
    TCustomTabControl::SetTabPosition(AValue);
    if (AValue == tpLeft || AValue == tpRight) TCustomTabControl::SetMultiLine(true);
}

void TQVclCustomTabControl::SetMultiLine(bool AValue) {
    if (AValue == MultiLine()) return;
    if (!AValue && (TabPosition() == tpLeft || TabPosition() == tpRight))
        throw EListError(u"MultiLine must be True when TabPosition is tpLeft or tpRight");
    if (!AValue) FScrollOpposite = false;
    TCustomTabControl::SetMultiLine(AValue);
}

// Tab sizes are 16-bit: the tab window takes them as the two halves of one message parameter.
constexpr Integer cMaxTabSize = 32767;

void TQVclCustomTabControl::SetTabHeight(Integer AValue) {
    if (AValue < 0 || AValue > cMaxTabSize) throw EInvalidOperation(Format(u"%s property out of range", {ClassName()}));
    // the pages laid out again may run resize handlers that free this control
    const TSurvival alive(this);
    TCustomTabControl::SetTabHeight(AValue);
    if (alive) UpdateTabSize();
}

// A custom style decides its own tab height: a form keeps only the one set under the system style.
bool TQVclCustomTabControl::IsTabHeightStored() const {
    return !TStyleManager::IsCustomStyleActive() && TabHeight() != 0;
}

void TQVclCustomTabControl::SetTabWidth(Integer AValue) {
    if (AValue < 0 || AValue > cMaxTabSize) throw EInvalidOperation(Format(u"%s property out of range", {ClassName()}));
    const Integer old = TabWidth();
    const TSurvival alive(this);
    TCustomTabControl::SetTabWidth(AValue);
    if (!alive) return;
    // From or to automatic widths the tabs change their style: the window is made again.
    if (old != 0 && AValue != 0) UpdateTabSize();
    else if (RecreateWndSurvived()) UpdateTabSize();
}

void TQVclCustomTabControl::ChangeScale(Integer M, Integer D) {
    // the scaled sizes lay the pages out again, whose resize handlers may free this control
    const TSurvival alive(this);
    TCustomTabControl::ChangeScale(M, D);
    if (!alive || M == D || D == 0) return;
    const Integer width = TabWidth(), height = DetermineTabHeight();
    if (width == 0 && height == 0) return;
    TCustomTabControl::SetTabWidth(MulDiv(width, M, D));
    if (alive) TCustomTabControl::SetTabHeight(MulDiv(height, M, D));
    if (alive) UpdateTabSize();
}

Integer TQVclCustomTabControl::GetImageIndex(Integer ATabIndex) {
    Integer result = ATabIndex;
    OnGetImageIndex(this, ATabIndex, result);
    return result;
}

void TQVclCustomTabControl::ApplyTabIndex(Integer AValue) {
    if (!Destroying()) Perform(TCM_SETCURSEL, WPARAM(AValue), 0);
}

void TQVclCustomTabControl::ChangeAndActivate() {
    // the OnChange may free the control
    const TSurvival alive(this);
    Change();
    if (alive) DoPageActivated();
}

THitTests TQVclCustomTabControl::GetHitTestInfoAt(Integer X, Integer Y) {
    if (!ClientRect().Contains(TPoint(X, Y))) return THitTests{};
    TTCHitTestInfo info;
    info.pt = TPoint(X, Y);
    if (Perform(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)) < 0) return THitTests{htNowhere};
    if (info.flags & TCHT_NOWHERE) return THitTests{htNowhere};
    if ((info.flags & TCHT_ONITEM) == TCHT_ONITEM) return THitTests{htOnItem};
    THitTests result{htOnItem};
    if (info.flags & TCHT_ONITEMICON) result.Include(htOnIcon);
    if (info.flags & TCHT_ONITEMLABEL) result.Include(htOnLabel);
    return result;
}

void TQVclCustomTabControl::PaintTab(Integer ATabIndex, const TRect& ARect, bool AActive) {
    if (OnDrawTab) OnDrawTab(this, ATabIndex, ARect, AActive);
    else FCanvas.FillRect(ARect);
}

void TQVclCustomTabControl::PaintWindow(HDC dc) {
    TCustomTabControl::PaintWindow(dc);
    // Highlighted tabs: the highlight colour behind their caption.
    for (Integer i = 0; i < Tabs()->Count(); ++i) {
        if (!TabHighlighted(i)) continue;
        TRect r = TabRect(i);
        if (r.Left < 0 || r.Right > ClientWidth() || r.IsEmpty()) continue;
        if (i == TabIndex()) r.Inflate(2, 2);
        FillRectColor(dc, r, clHighlight);
        DrawEdge(dc, r, EDGE_RAISED, BF_RECT);
        TCanvas canvas;
        canvas.SetHandle(dc);
        canvas.Font()->Assign(Font());
        canvas.Font()->SetColor(clHighlightText);
        canvas.Brush()->SetStyle(bsClear);
        canvas.TextRect(r, Tabs()->Strings(i), DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        canvas.SetHandle(nullptr);
    }
    if (!FOwnerDraw || ComponentState().Contains(csDesigning)) return;
    // Owner drawing: every tab once more through PaintTab, on the canvas bound to the item's context.
    const Integer saved = SaveDC(dc);
    FCanvas.SetHandle(dc);
    FCanvas.Font()->Assign(Font());
    FCanvas.Brush()->SetColor(Color());
    FCanvas.Brush()->SetStyle(bsSolid);
    // a drawing handler may free the control
    const TSurvival alive(this);
    try {
        for (Integer i = 0; i < Tabs()->Count(); ++i) {
            const TRect r = TabRect(i);
            if (r.Left >= 0 && !r.IsEmpty()) PaintTab(i, r, i == TabIndex());
            if (!alive) {
                RestoreDC(dc, saved);
                return;
            }
        }
    } catch (...) {
        if (alive) FCanvas.SetHandle(nullptr);
        RestoreDC(dc, saved);
        throw;
    }
    FCanvas.SetHandle(nullptr);
    RestoreDC(dc, saved);
}

void TQVclCustomTabControl::CreateParams(TCreateParams& Params) {
    TCustomTabControl::CreateParams(Params);
    if (UseRightToLeftAlignment()) Params.ExStyle |= WS_EX_LAYOUTRTL;
    if (FRaggedRight) Params.Style |= TCS_RAGGEDRIGHT;
}

void TQVclCustomTabControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case TCM_HIGHLIGHTITEM: {
        m.Result = SetTabHighlighted(Integer(m.WParam), (m.LParam & 0xFFFF) != 0) ? 1 : 0;
        if (m.Result) Invalidate();
        return;
    }
    case WM_LBUTTONDOWN: {
        // The window's own selection: the change is asked first, then made and reported.
        const Integer hit = IndexOfTabAt(static_cast<SmallInt>(m.LParam & 0xFFFF),
                                         static_cast<SmallInt>((m.LParam >> 16) & 0xFFFF));
        const TSurvival alive(this);
        if (hit >= 0 && hit != TabIndex() && CanChange() && alive) {
            TCustomTabControl::SetTabIndex(hit);
            ChangeAndActivate();
        }
        if (alive) TWinControl::Dispatch(m);
        return;
    }
    case CM_DIALOGCHAR: {
        const Char key = Char(m.WParam);
        if (CanFocus())
            for (Integer i = 0; i < Tabs()->Count(); ++i) {
                if (IsAccel(key, Tabs()->Strings(i)) && CanSelectTab(i)) {
                    m.Result = 1;
                    if (CanChange()) {
                        ApplyTabIndex(i);
                        ChangeAndActivate();
                    }
                    return;
                }
            }
        break;
    }
    default: break;
    }
    TCustomTabControl::Dispatch(m);
}

// ---- Page control --------------------------------------------------------------------------------------------------
TQVclPageControl::TQVclPageControl(TComponent* AOwner) : TQVclCustomTabControl(AOwner) {
    RegisterClass<TQvclTabSheet>();
}

TQVclPageControl::~TQVclPageControl() {
    BeginDestroy();
    // The sheets go with their parent; they no longer report to this control.
    for (TQvclTabSheet* page : FPages) page->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

TClass TQVclPageControl::GetTabSheetClass() { return &TQvclTabSheet::StaticClassInfo(); }

TQvclTabSheet* TQVclPageControl::NewPage(const String& ACaption, TComponent* AOwner) {
    TClass cls = GetTabSheetClass();
    auto* page = dynamic_cast<TQvclTabSheet*>(CreateComponent(cls, AOwner));
    if (!page) throw EInvalidOperation(u"Cannot create a tab sheet of " + String(cls->Name));
    page->SetCaption(ACaption);
    page->SetPageControl(this);
    return page;
}

Integer TQVclPageControl::TabIndexOfPage(const TQvclTabSheet* APage) const {
    Integer tab = 0;
    for (TQvclTabSheet* p : FPages) {
        if (p == APage) return p->TabVisible() ? tab : -1;
        if (p->TabVisible()) ++tab;
    }
    return -1;
}

void TQVclPageControl::UpdateTabs() {
    if (Destroying()) return;
    TStrings* tabs = Tabs();
    tabs->BeginUpdate();
    tabs->Clear();
    for (TQvclTabSheet* p : FPages)
        if (p->TabVisible()) tabs->AddObject(p->Caption(), p);
    // the tabs' change realigns the pages, whose resize handlers may free this control
    const TSurvival alive(this);
    tabs->EndUpdate();
    if (!alive) return;
    TCustomTabControl::SetTabIndex(FActivePage ? TabIndexOfPage(FActivePage) : -1);
    // The tabs were made anew: their highlight comes from the pages again.
    for (TQvclTabSheet* p : FPages)
        if (const Integer tab = TabIndexOfPage(p); tab >= 0) Perform(TCM_HIGHLIGHTITEM, WPARAM(tab), p->FHighlighted ? 1 : 0);
    LayoutPages();
}

void TQVclPageControl::InsertPage(TQvclTabSheet* APage) {
    FPages.push_back(APage);
    APage->FPageControl = this;
    APage->TWinControl::SetVisible(false);
    APage->TWinControl::SetParent(this);
    if (APage->TabVisible()) fLastInsertedPage = APage;
    // a page's resize handler may free this control or the new page
    const TSurvival alive(this), page(APage);
    UpdateTabs();
    if (!alive || !page) return;
    if (!FActivePage) SetActivePage(APage);
}

void TQVclPageControl::RemovePage(TQvclTabSheet* APage) {
    // a sheet a handler freed in the middle of a dock move is no longer the one to make or delete
    std::erase_if(FUndockings, [APage](const TUndocking& u) { return u.Page == APage; });
    if (APage == FNewDockSheet) FNewDockSheet = nullptr;
    auto it = std::find(FPages.begin(), FPages.end(), APage);
    if (it == FPages.end()) return;
    if (APage == FActivePage) {
        // The next page forward takes over, round the end; the designer sees hidden tabs too.
        TQvclTabSheet* next = FindNextPage(APage, true, !ComponentState().Contains(csDesigning), false);
        if (next == APage) next = nullptr;
        if (APage->Destroying()) FActivePage = nullptr;
        // the pages' OnShow or OnHide may free this control
        const TSurvival alive(this);
        SetActivePage(next);
        if (!alive) return;
        // the page to come went on the way (a handler freed it): the next one that lives takes over
        for (Integer tries = PageCount(); tries > 0 && (!FActivePage || FActivePage == APage) && !FSwitchRefused; --tries) {
            next = FindNextPage(APage, true, !ComponentState().Contains(csDesigning), false);
            if (!next || next == APage) break;
            SetActivePage(next);
            if (!alive) return;
        }
    }
    // the page switch's handlers may have freed the page, or taken it off already
    it = std::find(FPages.begin(), FPages.end(), APage);
    if (it == FPages.end()) return;
    FPages.erase(it);
    APage->FPageControl = nullptr;
    if (fLastInsertedPage == APage) fLastInsertedPage = nullptr;
    UpdateTabs();
}

void TQVclPageControl::MovePage(TQvclTabSheet* APage, Integer ANewIndex) {
    auto it = std::find(FPages.begin(), FPages.end(), APage);
    if (it == FPages.end()) return;
    FPages.erase(it);
    FPages.insert(FPages.begin() + ANewIndex, APage);
    UpdateTabs();
}

void TQVclPageControl::SetActivePage(TQvclTabSheet* APage) {
    if (APage && APage->FPageControl != this) return;
    if (APage != FActivePage) FSwitchRefused = false;
    FInSetActivePage = true;
    // the switch's handlers may free this control, or either page (the switch ends there)
    TQvclTabSheet* const old = FActivePage;
    const TSurvival alive(this), page(APage), oldAlive(old);
    const auto cut = [&] { return (APage && !page) || (old && !oldAlive); };
    try {
        SwitchActivePage(APage);
        // the old page went on the way and its removal chose a page of its own: the page asked for still comes
        if (alive && cut() && (!APage || page) && APage != FActivePage && !FSwitchRefused) SwitchActivePage(APage);
    } catch (...) {
        if (alive) FInSetActivePage = false;
        throw;
    }
    if (!alive) return;
    FInSetActivePage = false;
    // a switch cut short may have left the page asked for, or the old one, shown beside the active one
    if (cut()) {
        ShowActivePageOnly();
        if (!alive) return;
    }
    if (!APage) SetTabIndex(-1);
    else if (page && APage == FActivePage) SetTabIndex(TabIndexOfPage(APage));
}

void TQVclPageControl::ShowActivePageOnly() {
    // each page's OnShow or OnHide may free this control or a page
    const TSurvival alive(this);
    for (const TKept<TQvclTabSheet>& k : Kept<TQvclTabSheet>(FPages)) {
        if (!alive) return;
        if (k.Alive && k.Object != FActivePage && k.Object->FPageControl == this && !k.Object->Destroying() &&
            k.Object->Visible())
            k.Object->SetVisible(false);
    }
    if (alive && FActivePage && !FActivePage->Visible()) FActivePage->SetVisible(true);
}

Integer TQVclPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TQVclPageControl::SetActivePageIndex(Integer AValue) {
    SetActivePage(AValue >= 0 && AValue < PageCount() ? FPages[size_t(AValue)] : nullptr);
}

void TQVclPageControl::SetTabIndex(Integer AValue) {
    if (AValue != -1) {
        const Integer page = PageIndexOfTab(AValue);
        if (page < 0 || page >= PageCount()) return;
    }
    TCustomTabControl::SetTabIndex(AValue);
}

Integer TQVclPageControl::PageIndexOfTab(Integer ATabIndex) {
    if (ATabIndex < 0 || ATabIndex >= PageCount()) return -1;
    Integer seen = -1;
    for (Integer i = 0; i < PageCount(); ++i)
        if (FPages[size_t(i)]->TabVisible() && ++seen == ATabIndex) return i;
    return -1;
}

void TQVclPageControl::SyncActivePage() {
    const Integer tab = TabIndex();
    TQvclTabSheet* page = nullptr;
    if (tab >= 0 && tab < Tabs()->Count()) page = dynamic_cast<TQvclTabSheet*>(Tabs()->Objects(tab));
    SetActivePage(page);
}

TQvclTabSheet* TQVclPageControl::FindNextPage(TQvclTabSheet* CurPage, bool GoForward, bool CheckTabVisible,
                                              bool CheckTabEnabled) {
    if (FPages.empty()) return nullptr;
    const Integer n = PageCount();
    auto it = std::find(FPages.begin(), FPages.end(), CurPage);
    const Integer start = it == FPages.end() ? (GoForward ? n - 1 : 0) : Integer(it - FPages.begin());
    Integer i = start;
    do {
        i = GoForward ? (i + 1) % n : (i - 1 + n) % n;
        TQvclTabSheet* p = FPages[size_t(i)];
        if ((!CheckTabVisible || p->TabVisible()) && (!CheckTabEnabled || p->Enabled())) return p;
    } while (i != start);
    return nullptr;
}

void TQVclPageControl::SelectNextPage(bool GoForward, bool CheckTabVisible) {
    TQvclTabSheet* p = FindNextPage(FActivePage, GoForward, CheckTabVisible, false);
    if (!p || p == FActivePage) return;
    // OnChanging may free the page it is to go to, or this control; the switch's handlers may free this control
    const TSurvival alive(this), page(p);
    if (!CanChange() || !alive || !page) return;
    SetActivePage(p);
    if (alive) ChangeAndActivate();
}

bool TQVclPageControl::CanSelectTab(Integer ATabIndex) {
    const Integer page = PageIndexOfTab(ATabIndex);
    return page >= 0 && FPages[size_t(page)]->Enabled();
}

void TQVclPageControl::ApplyTabIndex(Integer AValue) {
    TQVclCustomTabControl::ApplyTabIndex(AValue);
    if (FInSetActivePage || AValue < 0 || AValue >= PageCount()) return;
    const Integer page = PageIndexOfTab(AValue);
    if (page >= 0 && page < PageCount()) SetActivePage(FPages[size_t(page)]);
}

void TQVclPageControl::SwitchActivePage(TQvclTabSheet* APage) {
    if (APage == FActivePage) return;
    TQvclTabSheet* old = FActivePage;
    TCustomForm* form = ParentForm();
    // The tab goes back to the page that stays.
    auto backToOld = [&]() {
        if (!Destroying()) TCustomTabControl::SetTabIndex(old ? TabIndexOfPage(old) : -1);
    };
    // The focused control leaves the old page first, and may refuse to (its exit keeps the focus).
    if (form && old && form->ActiveControl() && Contains(old, form->ActiveControl())) {
        try {
            if (old->CanFocus()) form->SetActiveControl(old);
            else form->SetFocusedControl(old);
        } catch (...) {
            backToOld();
            throw;
        }
        if (form->ActiveControl() != old) {
            backToOld();
            FSwitchRefused = true;
            return;
        }
    }
    // the old page's leaving, the pages' OnShow and OnHide, their resize and the focus moves may free this control,
    // either page or the form: the switch ends there (a page freed leaves the list, and the control picks its
    // active page anew)
    const TSurvival alive(this), pageAlive(APage), oldAlive(old), formAlive(form);
    const auto gone = [&] { return !alive || (APage && !pageAlive) || (old && !oldAlive) || (form && !formAlive); };
    if (old)
        if (auto* f = dynamic_cast<IQxFrameControllerTabSheet*>(old)) f->DeactivatePage();
    if (gone()) return;
    bool shown = false;
    try {
        if (APage) {
            APage->BringToFront();
            shown = !APage->Visible();
            APage->SetVisible(true);
            if (gone()) return;
            if (form && old && form->ActiveControl() == old) {
                if (APage->CanFocus()) form->SetActiveControl(APage);
                else if (CanFocus()) form->SetActiveControl(this);
                if (gone()) return;
            }
            if (!APage->TabVisible() && !ComponentState().Contains(csDesigning) &&
                TStyleManager::IsCustomStyleActive()) {
                APage->Invalidate();
                APage->Update();
                if (gone()) return;
            }
        }
        if (old) old->SetVisible(false);
        if (gone()) return;
    } catch (...) {
        if (!alive) throw;
        // One page stays shown, the old one, as if the switch had not begun.
        if (APage && pageAlive && APage != old && shown) APage->SetVisible(false);
        if (alive && old && oldAlive && !old->Visible()) old->SetVisible(true);
        if (alive) backToOld();
        throw;
    }
    FActivePage = APage;
    LayoutPages();
    if (gone()) return;
    // The focus came with the page: its first control takes it.
    if (form && APage && form->ActiveControl() == APage)
        if (TWinControl* first = APage->FindNextControl(nullptr, true, true, false))
            if (first->CanFocus()) first->SetFocus();
}

void TQVclPageControl::PageActivated() {
    if (FSwitchRefused) {
        FSwitchRefused = false;
        return;
    }
    // OnPageActivated may free the control
    const TSurvival alive(this);
    TQVclCustomTabControl::PageActivated();
    if (alive && FActivePage)
        if (auto* f = dynamic_cast<IQxFrameControllerTabSheet*>(FActivePage)) f->ActivatePage();
}

bool TQVclPageControl::CanChangeActivePage() {
    if (FActivePage)
        if (auto* f = dynamic_cast<IQxFrameControllerTabSheet*>(FActivePage)) return f->CanChange();
    return true;
}

// OnChanging first, then the active sheet may refuse to be left (the framework's page controls rely on it).
// (the base refuses when OnChanging freed the control)
bool TQVclPageControl::CanChange() { return TQVclCustomTabControl::CanChange() && CanChangeActivePage(); }

void TQVclPageControl::Change() {
    // the switch's handlers may free the control
    const TSurvival alive(this);
    if (TabIndex() >= 0) SyncActivePage();
    else FSwitchRefused = false;
    if (!alive) return;
    // The old page kept the focus and stays active: nothing changed, so nobody hears of a change.
    if (FSwitchRefused) return;
    TQVclCustomTabControl::Change();
}

void TQVclPageControl::UpdateImageNames() {
    if (!Images() || !Images()->IsImageNameAvailable()) return;
    for (TQvclTabSheet* p : FPages) p->CheckImageIndexAndName();
}

void TQVclPageControl::Loaded() {
    TQVclCustomTabControl::Loaded();
    // The stored page is applied once the last inserted page was: the tab selection follows the page.
    TQvclTabSheet* stored = FActivePage;
    if (stored != fLastInsertedPage) {
        if (fLastInsertedPage) SetActivePage(fLastInsertedPage);
        SetActivePage(stored);
    }
    for (TQvclTabSheet* p : FPages)
        if (const Integer tab = TabIndexOfPage(p); tab >= 0) Perform(TCM_HIGHLIGHTITEM, WPARAM(tab), p->FHighlighted ? 1 : 0);
}

void TQVclPageControl::ShowControl(TControl* AControl) {
    if (auto* page = dynamic_cast<TQvclTabSheet*>(AControl); page && page->FPageControl == this) SetActivePage(page);
    TQVclCustomTabControl::ShowControl(AControl);
}

void TQVclPageControl::GetChildren(const TGetChildProc& AProc, TComponent*) {
    for (TQvclTabSheet* p : std::vector<TQvclTabSheet*>(FPages)) AProc(p);
}

void TQVclPageControl::SetChildOrder(TComponent* AChild, Integer AOrder) {
    if (auto* page = dynamic_cast<TQvclTabSheet*>(AChild); page && page->FPageControl == this) page->SetPageIndex(AOrder);
}

bool TQVclPageControl::TabsChanged() {
    if (!TQVclCustomTabControl::TabsChanged()) return false;
    const TSurvival alive(this);
    LayoutPages();
    return static_cast<bool>(alive);
}

void TQVclPageControl::Resize() {
    // the OnResize may free the control
    const TSurvival alive(this);
    TQVclCustomTabControl::Resize();
    if (alive) LayoutPages();
}

TRect TQVclPageControl::DisplayRect() { return TQVclCustomTabControl::DisplayRect(); }

void TQVclPageControl::LayoutPages() {
    if (Destroying()) return;
    const TRect area = DisplayRect();
    // a page's resize handler may free this control, the form, or another page (which leaves the list)
    const TSurvival alive(this);
    for (const TKept<TQvclTabSheet>& k : Kept<TQvclTabSheet>(FPages)) {
        if (!alive) return;
        TQvclTabSheet* p = k.Object;
        if (!k.Alive || p->FPageControl != this) continue;
        TRect r = area;
        if (p->AlignWithMargins()) {
            r.Left += p->Margins().Left;
            r.Top += p->Margins().Top;
            r.Right -= p->Margins().Right;
            r.Bottom -= p->Margins().Bottom;
        }
        p->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
    }
}

Integer TQVclPageControl::GetImageIndex(Integer ATabIndex) {
    if (OnGetImageIndex) return TQVclCustomTabControl::GetImageIndex(ATabIndex);
    const Integer page = PageIndexOfTab(ATabIndex);
    return page >= 0 && page < PageCount() ? FPages[size_t(page)]->ImageIndex() : -1;
}

// ---- Page control as a dock site ----------------------------------------------------------------------------------
namespace {
// A caption shows on a tab up to its first line break.
String FirstLine(const String& AText) { return AText.substr(0, AText.find_first_of(u"\r\n")); }
}  // namespace

TQvclTabSheet* TQVclPageControl::PageOfDockClient(const TControl* AClient) const {
    for (TQvclTabSheet* page : FPages)
        if (AClient->Parent() == page) return page;
    return nullptr;
}

void TQVclPageControl::GetSiteInfo(TControl* AClient, TRect& AInfluenceRect, const TPoint& AMousePos,
                                   bool& ACanDock) {
    ACanDock = !PageOfDockClient(AClient);
    TQVclCustomTabControl::GetSiteInfo(AClient, AInfluenceRect, AMousePos, ACanDock);
}

void TQVclPageControl::DockOver(TDragDockObject* ASource, Integer X, Integer Y, TDragState AState, bool& AAccept) {
    TRect r;
    GetWindowRect(Handle(), r);
    ASource->DockRect = r;
    OnDockOver(this, ASource, X, Y, AState, AAccept);
}

void TQVclPageControl::DoAddDockClient(TControl* AClient, const TRect& ARect) {
    if (FNewDockSheet) AClient->SetParent(FNewDockSheet);
    else TQVclCustomTabControl::DoAddDockClient(AClient, ARect);
}

TQVclPageControl::TUndocking TQVclPageControl::TakeUndocking(const TControl* AClient) {
    auto it = std::find_if(FUndockings.begin(), FUndockings.end(), [AClient](const TUndocking& u) { return u.Client == AClient; });
    if (it == FUndockings.end()) return TUndocking{nullptr, nullptr, alNone};
    const TUndocking u = *it;
    FUndockings.erase(it);
    return u;
}

void TQVclPageControl::DoRemoveDockClient(TControl* AClient) {
    TQVclCustomTabControl::DoRemoveDockClient(AClient);
    TQvclTabSheet* page = TakeUndocking(AClient).Page;
    if (page && !Destroying()) {
        const TSurvival pageAlive(page);
        // the page change's handlers may free the page, or this control and the page with it
        SelectNextPage(true, true);
        if (pageAlive) delete page;
    }
}

void TQVclPageControl::UnDockCancelled(TControl* AClient) {
    TQVclCustomTabControl::UnDockCancelled(AClient);
    const TUndocking u = TakeUndocking(AClient);
    if (!u.Page || u.Page != PageOfDockClient(AClient)) return;
    AClient->SetAlign(u.Align);
}

TControl* TQVclPageControl::DockClientOfTabAt(LPARAM APoint) {
    if (!DockSite()) return nullptr;
    const Integer tab = IndexOfTabAt(static_cast<SmallInt>(APoint & 0xFFFF), static_cast<SmallInt>((APoint >> 16) & 0xFFFF));
    const Integer index = PageIndexOfTab(tab);
    if (index < 0) return nullptr;
    TQvclTabSheet* page = FPages[size_t(index)];
    if (page->ControlCount() == 0) return nullptr;
    TControl* client = page->Controls(0);
    return client->HostDockSite() == this ? client : nullptr;
}

void TQVclPageControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DOCKCLIENT: {
        m.Result = 0;
        auto* source = reinterpret_cast<TDragDockObject*>(m.WParam);
        TControl* client = source->Control();
        if (TQvclTabSheet* page = PageOfDockClient(client)) {
            page->SetPageIndex(PageCount() - 1);
            return;
        }
        TQvclTabSheet* page = dynamic_cast<TQvclTabSheet*>(CreateComponent(GetTabSheetClass(), this));
        if (!page) throw EInvalidOperation(u"Cannot create a tab sheet of " + String(GetTabSheetClass()->Name));
        FNewDockSheet = page;
        const TSurvival alive(this), pageAlive(page), clientAlive(client);
        try {
            if (dynamic_cast<TCustomForm*>(client)) page->SetCaption(FirstLine(client->Caption()));
            page->SetPageControl(this);
            // the new page's handlers (its resize as it comes in) may free it, this control or the client
            if (alive && pageAlive && clientAlive) {
                TRect r = source->DockRect;
                const TPoint o = ClientOrigin();
                OffsetRect(r, -o.X, -o.Y);
                client->Dock(this, r);
            }
        } catch (...) {
            if (alive) FNewDockSheet = nullptr;
            // an error after the client was placed on the page: the page stays with it (freed, it would take the
            // client along)
            if (pageAlive && !(clientAlive && client->Parent() == page)) delete page;
            throw;
        }
        // placing the client runs handlers (its resize, the page's and the control's) that may free any of them
        if (!alive) return;
        FNewDockSheet = nullptr;
        if (!pageAlive) return;
        if (!clientAlive) {
            delete page;
            return;
        }
        page->SetTabVisible(client->Visible());
        if (client->Visible()) SetActivePage(page);
        if (alive && clientAlive) client->SetAlign(alClient);
        return;
    }
    case CM_UNDOCKCLIENT: {
        m.Result = 0;
        auto* client = reinterpret_cast<TControl*>(m.LParam);
        if (TQvclTabSheet* page = PageOfDockClient(client)) {
            TakeUndocking(client);
            FUndockings.push_back(TUndocking{client, page, client->Align()});
            client->SetAlign(alNone);
        }
        return;
    }
    case CM_DOCKNOTIFICATION: {
        auto* client = reinterpret_cast<TControl*>(m.WParam);
        const auto* rec = reinterpret_cast<const TDockNotifyRec*>(m.LParam);
        if (TQvclTabSheet* page = PageOfDockClient(client)) {
            if (rec->ClientMsg == WM_SETTEXT && rec->MsgLParam)
                page->SetCaption(FirstLine(String(reinterpret_cast<const Char*>(rec->MsgLParam))));
            else if (rec->ClientMsg == CM_VISIBLECHANGED)
                page->SetTabVisible(rec->MsgWParam != 0);
        }
        break;
    }
    case WM_LBUTTONDOWN: {
        // the OnMouseDown or OnChange may free the control
        const TSurvival alive(this);
        TQVclCustomTabControl::Dispatch(m);
        if (!alive) return;
        if (TControl* client = DockClientOfTabAt(m.LParam); client && Style() == tsTabs) client->BeginDrag(false);
        return;
    }
    case WM_LBUTTONDBLCLK: {
        const TSurvival alive(this);
        TQVclCustomTabControl::Dispatch(m);
        if (!alive) return;
        if (TControl* client = DockClientOfTabAt(m.LParam)) {
            // the page change as the client leaves, and the floating form's handlers, may free it
            const TSurvival clientAlive(client);
            client->ManualDock(nullptr, nullptr, alNone);
            if (clientAlive) client->SetAlign(alNone);
        }
        return;
    }
    case CM_DESIGNHITTEST: {
        // The designer lets a click on another tab through to the control.
        const Integer hit = IndexOfTabAt(static_cast<SmallInt>(m.LParam & 0xFFFF),
                                         static_cast<SmallInt>((m.LParam >> 16) & 0xFFFF));
        m.Result = hit >= 0 && hit != TabIndex() ? 1 : 0;
        return;
    }
    case WM_ERASEBKGND:
        if (StyleServices()->Enabled() && ParentBackground()) {
            m.Result = 1;
            return;
        }
        break;
    default: break;
    }
    if (m.Msg == CM_DIALOGKEY && Word(m.WParam) == VK_TAB && (KeyboardShiftState() & (1 << ssCtrl))) {
        const HWND focus = GetFocus();
        TWinControl* focused = FindControl(focus);
        if (HandleAllocated() && focused && Contains(this, focused)) {
            SelectNextPage(!(KeyboardShiftState() & (1 << ssShift)), true);
            m.Result = 1;
            return;
        }
    }
    TQVclCustomTabControl::Dispatch(m);
}

// ---- Tab sheet -----------------------------------------------------------------------------------------------------
const TPublishedInfo* TQvclTabSheet::QxPublishedInfo() {
    return QxPublish<TQvclTabSheet>([](TPublisher<TQvclTabSheet>& p) {
        p.Property(u"Caption", &TQvclTabSheet::Caption, &TQvclTabSheet::SetCaption);
        p.Property(u"TabVisible", &TQvclTabSheet::TabVisible, &TQvclTabSheet::SetTabVisible).Default(true);
        // a sheet is made hidden; its page control shows the active one
        p.Property(u"Visible", &TQvclTabSheet::Visible, &TQvclTabSheet::SetVisible).Default(false);
        p.Property(u"ImageIndex", &TQvclTabSheet::ImageIndex, &TQvclTabSheet::SetImageIndex).Default(0);
        p.Property(u"ImageName", &TQvclTabSheet::ImageName, &TQvclTabSheet::SetImageName);
        p.Property(u"BorderWidth", &TQvclTabSheet::BorderWidth, &TQvclTabSheet::SetBorderWidth).Default(0);
        p.Property(u"Highlighted", &TQvclTabSheet::Highlighted, &TQvclTabSheet::SetHighlighted).Default(false);
        p.Property(u"DoNotAutoResize", &TQvclTabSheet::DoNotAutoResize, &TQvclTabSheet::SetDoNotAutoResize)
            .Default(false);
        // the order of the page control's children keeps the page order in a form
        p.Property(u"PageIndex", &TQvclTabSheet::PageIndex, &TQvclTabSheet::SetPageIndex).Stored(false);
        p.Property(u"OnHide", &TQvclTabSheet::OnHide, &TQvclTabSheet::OnHide);
        p.Property(u"OnShow", &TQvclTabSheet::OnShow, &TQvclTabSheet::OnShow);
    });
}

const TPublishedInfo* TQVclPageControl::QxPublishedInfo() {
    return QxPublish<TQVclPageControl>([](TPublisher<TQVclPageControl>& p) {
        using T = TQVclPageControl;
        p.Property(u"ActivePage", &T::ActivePage, &T::SetActivePage);
        p.Property(u"HotTrack", &T::HotTrack, &T::SetHotTrack).Default(false);
        p.Property(u"Images", &T::Images, &T::SetImages);
        p.Property(u"OwnerDraw", &T::OwnerDraw, &T::SetOwnerDraw).Default(false);
        p.Property(u"RaggedRight", &T::RaggedRight, &T::SetRaggedRight).Default(false);
        p.Property(u"ScrollOpposite", &T::ScrollOpposite, &T::SetScrollOpposite).Default(false);
        p.Property(u"Style", &T::Style, &T::SetStyle).Default(tsTabs);
        p.Property(u"TabIndex", &T::TabIndex, &T::SetTabIndex).Stored(false);
        p.Property(u"TabHeight", &T::TabHeight, &T::SetTabHeight).Stored(&T::IsTabHeightStored);
        p.Property(u"StyleElements", &T::StyleElements, &T::SetStyleElements)
            .Default(TStyleElements{seFont, seClient, seBorder});
        p.Property(u"OnChange", &T::OnChange, &T::OnChange);
        p.Property(u"OnChanging", &T::OnChanging, &T::OnChanging);
        p.Property(u"OnDrawTab", &T::OnDrawTab, &T::OnDrawTab);
        p.Property(u"OnGetImageIndex", &T::OnGetImageIndex, &T::OnGetImageIndex);
    });
}

TQvclTabSheet::TQvclTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    TControlStyle style = ControlStyle();
    style.Include(csAcceptsControls);
    SetControlStyle(style);
    SetParentBackground(true);
    TWinControl::SetVisible(false);
}

TQvclTabSheet::~TQvclTabSheet() {
    BeginDestroy();
    if (FPageControl) FPageControl->RemovePage(this);
}

void TQvclTabSheet::SetPageControl(TQVclPageControl* AValue) {
    if (AValue == FPageControl) return;
    // the page switch as it leaves runs the pages' handlers, which may free this page or the new page control
    const TSurvival self(this), to(AValue);
    if (FPageControl) FPageControl->RemovePage(this);
    if (!self || (AValue && !to)) return;
    // the parent follows: a sheet taken off its page control does not stay in its window
    if (AValue) AValue->InsertPage(this);
    else TWinControl::SetParent(nullptr);
}

void TQvclTabSheet::SetParent(TControl* AValue) {
    if (auto* pc = dynamic_cast<TQVclPageControl*>(AValue)) {
        SetPageControl(pc);
        return;
    }
    const TSurvival self(this), to(AValue);
    if (FPageControl) FPageControl->RemovePage(this);
    if (!self || (AValue && !to)) return;
    TWinControl::SetParent(AValue);
}

void TQvclTabSheet::SetTabVisible(bool AValue) {
    if (AValue == FTabVisible) return;
    TQVclPageControl* pc = FPageControl;
    const Integer oldTab = pc ? pc->TabIndexOfPage(this) : -1;
    FTabVisible = AValue;
    if (!pc) return;
    if (AValue) pc->fLastInsertedPage = this;
    // the pages' resize handlers may free the page control or this page
    const TSurvival pcAlive(pc), self(this);
    pc->UpdateTabs();
    if (!pcAlive || !self) return;
    // The active page lost its tab: the selection stays at its place (or the last tab) and its page shows.
    if (!AValue && pc->FActivePage == this && !pc->Destroying()) {
        const Integer tab = std::min(oldTab, pc->Tabs()->Count() - 1);
        if (tab >= 0) pc->TCustomTabControl::SetTabIndex(tab);
        pc->SyncActivePage();
    }
}

namespace {
TCustomImageList* NamingImages(TQVclPageControl* APageControl) {
    TCustomImageList* list = APageControl ? APageControl->Images() : nullptr;
    return list && list->IsImageNameAvailable() ? list : nullptr;
}
} // namespace

void TQvclTabSheet::SetImageIndex(Integer AValue) {
    FImageIndex = AValue;
    if (TCustomImageList* list = NamingImages(FPageControl)) FImageName = list->GetNameByIndex(AValue);
    if (FPageControl && TabIndex() >= 0) FPageControl->Invalidate();
}

void TQvclTabSheet::SetImageName(const String& AValue) {
    FImageName = AValue;
    if (TCustomImageList* list = NamingImages(FPageControl)) FImageIndex = list->GetIndexByName(AValue);
    if (FPageControl && TabIndex() >= 0) FPageControl->Invalidate();
}

void TQvclTabSheet::CheckImageIndexAndName() {
    TCustomImageList* list = NamingImages(FPageControl);
    if (!list) return;
    const Integer old = FImageIndex;
    // A name that the list knows wins; else the index names the image.
    if (!FImageName.empty() && list->GetIndexByName(FImageName) >= 0) FImageIndex = list->GetIndexByName(FImageName);
    else FImageName = list->GetNameByIndex(FImageIndex);
    if (FImageIndex != old && !ComponentState().Contains(csLoading) && TabIndex() >= 0) FPageControl->Invalidate();
}

void TQvclTabSheet::SetHighlighted(bool AValue) {
    if (!ComponentState().Contains(csReading) && !FPageControl)
        throw EInvalidOperation(u"PageControl must first be assigned");
    if (FPageControl)
        if (const Integer tab = TabIndex(); tab >= 0) FPageControl->Perform(TCM_HIGHLIGHTITEM, WPARAM(tab), AValue ? 1 : 0);
    FHighlighted = AValue;
}

Integer TQvclTabSheet::PageIndex() const {
    if (!FPageControl) return -1;
    const auto& pages = FPageControl->FPages;
    auto it = std::find(pages.begin(), pages.end(), this);
    return it == pages.end() ? -1 : Integer(it - pages.begin());
}

void TQvclTabSheet::SetPageIndex(Integer AValue) {
    if (!FPageControl) return;
    const Integer last = FPageControl->PageCount() - 1;
    if (AValue > last)
        throw EListError(Format(u"%d is an invalid PageIndex value.  PageIndex must be between 0 and %d", {AValue, last}));
    if (AValue < 0) throw EListError(Format(u"List index out of bounds (%d)", {AValue}));
    FPageControl->MovePage(this, AValue);
}

void TQvclTabSheet::SetAlignWithMargins(bool AValue) {
    if (AValue == FAlignWithMargins) return;
    FAlignWithMargins = AValue;
    if (FPageControl) FPageControl->LayoutPages();
}

void TQvclTabSheet::SetMargins(const TRect& AValue) {
    FMargins = AValue;
    if (FPageControl) FPageControl->LayoutPages();
}

void TQvclTabSheet::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_SHOWINGCHANGED:
        TWinControl::Dispatch(m);
        // A handler's error must not stop the page switch that showed or hid the page.
        try {
            if (Showing()) NotifyShow();
            else NotifyHide();
        } catch (...) {
            // The application's handling, as for any handler: the switch that showed or hid the page goes on.
            try {
                ApplicationHandleException(this);
            } catch (...) {
                // nobody to show it to: the error stays with the handler
            }
        }
        return;
    case WM_ERASEBKGND:
        // The platform's own flat style draws no pane: the page then erases itself in its colour.
        if (FPageControl && StyleServices()->Enabled() && TStyleManager::IsCustomStyleActive() &&
            FPageControl->StyleElements().Contains(seClient)) {
            // The pane of the tab control behind the page, as if the page were not there.
            TRect r(0, 0, Width(), Height());
            r.Inflate(Left(), Left());
            StyleServices()->DrawElement(HDC(m.WParam), StyleServices()->GetElementDetails(ttPane), r, nullptr,
                                         ScreenPixelsPerInch());
            m.Result = 1;
            return;
        }
        break;
    case WM_NCPAINT:
        if (StyleServices()->Enabled() && FBorderWidth > 0 && HandleAllocated()) {
            // The border takes the tab body's background; the inside is left to the page. The page control's
            // painting behind it may reach a handler that frees the form with this page.
            const HWND wnd = Handle();
            HDC given = reinterpret_cast<HDC>(m.LParam);
            HDC dc = given ? given : GetWindowDC(wnd);
            try {
                const Integer saved = SaveDC(dc);
                TRect inner = ClientRect();
                inner.Inflate(-FBorderWidth, -FBorderWidth);
                const TRect nc = NonClientMargins();
                OffsetRect(inner, nc.Left, nc.Top);
                ExcludeClipRect(dc, inner.Left, inner.Top, inner.Right, inner.Bottom);
                const TThemedElementDetails body = StyleServices()->GetElementDetails(ttBody);
                StyleServices()->DrawParentBackground(this, dc, &body, false, nullptr);
                RestoreDC(dc, saved);
            } catch (...) {
                if (!given) ReleaseDC(wnd, dc);
                throw;
            }
            if (!given) ReleaseDC(wnd, dc);
            m.Result = 0;
            return;
        }
        break;
    default: break;
    }
    TWinControl::Dispatch(m);
}

void TQvclTabSheet::SetBorderWidth(Integer AValue) {
    AValue = std::max(0, AValue);
    if (AValue == FBorderWidth) return;
    FBorderWidth = AValue;
    // the realign's handlers (a child's constrained resize) may free the sheet
    if (Realign()) Invalidate();
}

TRect TQvclTabSheet::AlignArea() const {
    TRect r = ClientRect();
    r.Inflate(-FBorderWidth, -FBorderWidth);
    return r;
}

void TQvclTabSheet::SetText(const String& AValue) {
    TWinControl::SetText(AValue);
    if (FPageControl) FPageControl->UpdateTabs();
}
