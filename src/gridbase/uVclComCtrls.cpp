#include "gridbase/uVclComCtrls.h"

#include <algorithm>
#include <exception>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Docking.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/Themes.h"

QX_DEFINE_ENUM_TYPEINFO(TTabStyle, tsTabs, tsButtons, tsFlatButtons)

namespace {
LPARAM MakeLParam(Integer lo, Integer hi) { return LPARAM((Cardinal(hi & 0xFFFF) << 16) | Cardinal(lo & 0xFFFF)); }

bool Contains(TWinControl* AParent, TControl* AControl) {
    for (TControl* c = AControl; c; c = c->Parent())
        if (c == AParent) return true;
    return false;
}

// The accelerator of a caption: the character after a single "&".
Char AcceleratorOf(const String& ACaption) {
    for (size_t i = 0; i + 1 < ACaption.size(); ++i) {
        if (ACaption[i] != u'&') continue;
        if (ACaption[i + 1] == u'&') {
            ++i;
            continue;
        }
        return ACaption[i + 1];
    }
    return 0;
}

Char Upper(Char c) { return c >= u'a' && c <= u'z' ? Char(c - 32) : c; }
} // namespace

// ---- Tab control ---------------------------------------------------------------------------------------------------
TQVclCustomTabControl::TQVclCustomTabControl(TComponent* AOwner) : TCustomTabControl(AOwner) {}

void TQVclCustomTabControl::UpdateTabSize() {
    Perform(TCM_SETITEMSIZE, 0, MakeLParam(TabWidth(), DetermineTabHeight()));
    // The padding is the room a tab has besides its caption, half of it on each side.
    Perform(TCM_SETPADDING, 0, MakeLParam(DetermineTabPadding() / 2, 3));
    Realign();
}

void TQVclCustomTabControl::SetHotTrack(bool AValue) {
    if (AValue == FHotTrack) return;
    FHotTrack = AValue;
    RecreateWnd();
}

void TQVclCustomTabControl::SetOwnerDraw(bool AValue) {
    if (AValue == FOwnerDraw) return;
    FOwnerDraw = AValue;
    RecreateWnd();
    Invalidate();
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

void TQVclCustomTabControl::SetTabHeight(Integer AValue) {
    if (AValue < 0) throw EInvalidOperation(Format(u"%s property out of range", {ClassName()}));
    TCustomTabControl::SetTabHeight(AValue);
    UpdateTabSize();
}

void TQVclCustomTabControl::SetTabWidth(Integer AValue) {
    if (AValue < 0) throw EInvalidOperation(Format(u"%s property out of range", {ClassName()}));
    const Integer old = TabWidth();
    TCustomTabControl::SetTabWidth(AValue);
    // From or to automatic widths the tabs change their style: the window is made again.
    if (old != 0 && AValue != 0) UpdateTabSize();
    else {
        RecreateWnd();
        UpdateTabSize();
    }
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
    Change();
    DoPageActivated();
}

THitTests TQVclCustomTabControl::GetHitTestInfoAt(Integer X, Integer Y) {
    if (!ClientRect().Contains(TPoint(X, Y))) return THitTests{};
    if (IndexOfTabAt(X, Y) < 0) return THitTests{htNowhere};
    return THitTests{htOnItem};
}

void TQVclCustomTabControl::PaintTab(Integer ATabIndex, const TRect& ARect, bool AActive) {
    if (OnDrawTab) OnDrawTab(this, ATabIndex, ARect, AActive);
    else FCanvas.FillRect(ARect);
}

void TQVclCustomTabControl::PaintWindow(HDC dc) {
    TCustomTabControl::PaintWindow(dc);
    if (!FOwnerDraw || ComponentState().Contains(csDesigning)) return;
    // Owner drawing: every tab once more through PaintTab, on the canvas bound to the item's context.
    const Integer saved = SaveDC(dc);
    FCanvas.SetHandle(dc);
    FCanvas.Font()->Assign(Font());
    FCanvas.Brush()->SetColor(Color());
    FCanvas.Brush()->SetStyle(bsSolid);
    try {
        for (Integer i = 0; i < Tabs()->Count(); ++i) {
            const TRect r = TabRect(i);
            if (r.Left >= 0 && !r.IsEmpty()) PaintTab(i, r, i == TabIndex());
        }
    } catch (...) {
        FCanvas.SetHandle(nullptr);
        RestoreDC(dc, saved);
        throw;
    }
    FCanvas.SetHandle(nullptr);
    RestoreDC(dc, saved);
}

void TQVclCustomTabControl::CreateParams(TCreateParams& Params) {
    TCustomTabControl::CreateParams(Params);
    if (UseRightToLeftAlignment()) Params.ExStyle |= WS_EX_LAYOUTRTL;
}

void TQVclCustomTabControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_LBUTTONDOWN: {
        // The window's own selection: the change is asked first, then made and reported.
        const Integer hit = IndexOfTabAt(static_cast<SmallInt>(m.LParam & 0xFFFF),
                                         static_cast<SmallInt>((m.LParam >> 16) & 0xFFFF));
        if (hit >= 0 && hit != TabIndex() && CanChange()) {
            TCustomTabControl::SetTabIndex(hit);
            ChangeAndActivate();
        }
        TWinControl::Dispatch(m);
        return;
    }
    case CM_DIALOGCHAR: {
        const Char key = Upper(Char(m.WParam));
        if (CanFocus())
            for (Integer i = 0; i < Tabs()->Count(); ++i) {
                const Char accel = AcceleratorOf(Tabs()->Strings(i));
                if (accel && Upper(accel) == key && CanSelectTab(i)) {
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
    tabs->EndUpdate();
    TCustomTabControl::SetTabIndex(FActivePage ? TabIndexOfPage(FActivePage) : -1);
    LayoutPages();
}

void TQVclPageControl::InsertPage(TQvclTabSheet* APage) {
    FPages.push_back(APage);
    APage->FPageControl = this;
    APage->TWinControl::SetVisible(false);
    APage->TWinControl::SetParent(this);
    if (APage->TabVisible()) fLastInsertedPage = APage;
    UpdateTabs();
    if (!FActivePage) SetActivePage(APage);
}

void TQVclPageControl::RemovePage(TQvclTabSheet* APage) {
    auto it = std::find(FPages.begin(), FPages.end(), APage);
    if (it == FPages.end()) return;
    if (APage == FActivePage) {
        // The next page with a tab takes over, else the one before.
        TQvclTabSheet* next = nullptr;
        for (auto j = it + 1; j != FPages.end() && !next; ++j)
            if ((*j)->TabVisible()) next = *j;
        for (auto j = it; j != FPages.begin() && !next;)
            if ((*--j)->TabVisible()) next = *j;
        if (APage->Destroying()) FActivePage = nullptr;
        SetActivePage(next);
    }
    FPages.erase(std::find(FPages.begin(), FPages.end(), APage));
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
    FInSetActivePage = true;
    // an error of the page's OnShow comes after the tabs follow the page that is shown
    std::exception_ptr error;
    try {
        SwitchActivePage(APage);
    } catch (...) {
        error = std::current_exception();
    }
    FInSetActivePage = false;
    if (!APage) SetTabIndex(-1);
    else if (APage == FActivePage) SetTabIndex(TabIndexOfPage(APage));
    if (error) std::rethrow_exception(error);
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
    if (p && p != FActivePage && CanChange()) {
        SetActivePage(p);
        ChangeAndActivate();
    }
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
    const bool hadFocus = old && form && form->ActiveControl() && Contains(old, form->ActiveControl());
    if (old)
        if (auto* f = dynamic_cast<IQxFrameControllerTabSheet*>(old)) f->DeactivatePage();
    // The new page's OnShow may raise: the switch is made all the same (one page visible), then the
    // error goes on.
    std::exception_ptr shown;
    if (APage) {
        APage->BringToFront();
        try {
            APage->SetVisible(true);
        } catch (...) {
            shown = std::current_exception();
        }
        if (hadFocus) form->FocusControl(nullptr);
        if (!APage->TabVisible() && TStyleManager::IsCustomStyleActive()) {
            APage->Invalidate();
            APage->Update();
        }
    }
    if (old) old->SetVisible(false);
    FActivePage = APage;
    LayoutPages();
    // The focus was on the page that went: the new page's first control takes it.
    if (APage && hadFocus)
        if (TWinControl* first = APage->FindNextControl(nullptr, true, true, false))
            if (first->CanFocus()) first->SetFocus();
    if (shown) std::rethrow_exception(shown);
}

void TQVclPageControl::PageActivated() {
    TQVclCustomTabControl::PageActivated();
    if (FActivePage)
        if (auto* f = dynamic_cast<IQxFrameControllerTabSheet*>(FActivePage)) f->ActivatePage();
}

bool TQVclPageControl::CanChangeActivePage() {
    if (FActivePage)
        if (auto* f = dynamic_cast<IQxFrameControllerTabSheet*>(FActivePage)) return f->CanChange();
    return true;
}

// OnChanging first, then the active sheet may refuse to be left (the framework's page controls rely on it).
bool TQVclPageControl::CanChange() { return TQVclCustomTabControl::CanChange() && CanChangeActivePage(); }

void TQVclPageControl::Change() {
    if (TabIndex() >= 0) {
        const Integer page = PageIndexOfTab(TabIndex());
        if (page >= 0 && page < PageCount()) SwitchActivePage(FPages[size_t(page)]);
    }
    TQVclCustomTabControl::Change();
}

void TQVclPageControl::TabsChanged() {
    TQVclCustomTabControl::TabsChanged();
    LayoutPages();
}

void TQVclPageControl::Resize() {
    TQVclCustomTabControl::Resize();
    LayoutPages();
}

TRect TQVclPageControl::DisplayRect() { return TQVclCustomTabControl::DisplayRect(); }

void TQVclPageControl::LayoutPages() {
    if (Destroying()) return;
    const TRect area = DisplayRect();
    for (TQvclTabSheet* p : FPages) {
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

void TQVclPageControl::DoRemoveDockClient(TControl* AClient) {
    TQVclCustomTabControl::DoRemoveDockClient(AClient);
    if (FUndockingPage && !Destroying()) {
        TQvclTabSheet* page = FUndockingPage;
        FUndockingPage = nullptr;
        SelectNextPage(true, true);
        delete page;
    }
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
        try {
            if (dynamic_cast<TCustomForm*>(client)) page->SetCaption(FirstLine(client->Caption()));
            page->SetPageControl(this);
            TRect r = source->DockRect;
            const TPoint o = ClientOrigin();
            OffsetRect(r, -o.X, -o.Y);
            client->Dock(this, r);
        } catch (...) {
            FNewDockSheet = nullptr;
            delete page;
            throw;
        }
        FNewDockSheet = nullptr;
        page->SetTabVisible(client->Visible());
        if (client->Visible()) SetActivePage(page);
        client->SetAlign(alClient);
        return;
    }
    case CM_UNDOCKCLIENT: {
        m.Result = 0;
        auto* client = reinterpret_cast<TControl*>(m.LParam);
        if (TQvclTabSheet* page = PageOfDockClient(client)) {
            FUndockingPage = page;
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
        TQVclCustomTabControl::Dispatch(m);
        if (TControl* client = DockClientOfTabAt(m.LParam); client && Style() == tsTabs) client->BeginDrag(false);
        return;
    }
    case WM_LBUTTONDBLCLK: {
        TQVclCustomTabControl::Dispatch(m);
        if (TControl* client = DockClientOfTabAt(m.LParam)) {
            client->ManualDock(nullptr, nullptr, alNone);
            client->SetAlign(alNone);
        }
        return;
    }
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
        p.Property(u"ImageIndex", &TQvclTabSheet::ImageIndex, &TQvclTabSheet::SetImageIndex).Default(-1);
        p.Property(u"Highlighted", &TQvclTabSheet::Highlighted, &TQvclTabSheet::SetHighlighted).Default(false);
        p.Property(u"DoNotAutoResize", &TQvclTabSheet::DoNotAutoResize, &TQvclTabSheet::SetDoNotAutoResize)
            .Default(false);
    });
}

TQvclTabSheet::TQvclTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    TControlStyle style = ControlStyle();
    style.Include(csAcceptsControls);
    SetControlStyle(style);
    TWinControl::SetVisible(false);
}

TQvclTabSheet::~TQvclTabSheet() {
    BeginDestroy();
    if (FPageControl) FPageControl->RemovePage(this);
}

void TQvclTabSheet::SetPageControl(TQVclPageControl* AValue) {
    if (AValue == FPageControl) return;
    if (FPageControl) FPageControl->RemovePage(this);
    if (AValue) AValue->InsertPage(this);
}

void TQvclTabSheet::SetParent(TControl* AValue) {
    if (auto* pc = dynamic_cast<TQVclPageControl*>(AValue)) {
        SetPageControl(pc);
        return;
    }
    if (FPageControl) FPageControl->RemovePage(this);
    TWinControl::SetParent(AValue);
}

void TQvclTabSheet::SetTabVisible(bool AValue) {
    if (AValue == FTabVisible) return;
    FTabVisible = AValue;
    if (!FPageControl) return;
    if (AValue) FPageControl->fLastInsertedPage = this;
    FPageControl->UpdateTabs();
}

void TQvclTabSheet::SetImageIndex(Integer AValue) {
    FImageIndex = AValue;
    if (FPageControl) FPageControl->Invalidate();
}

void TQvclTabSheet::SetHighlighted(bool AValue) {
    if (!ComponentState().Contains(csReading) && !FPageControl)
        throw EInvalidOperation(u"PageControl must first be assigned");
    FHighlighted = AValue;
    if (FPageControl) FPageControl->Invalidate();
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

void TQvclTabSheet::SetVisible(bool AValue) {
    const bool was = Visible();
    TWinControl::SetVisible(AValue);
    if (AValue && !was) DoShow();
    else if (!AValue && was) DoHide();
}

void TQvclTabSheet::SetText(const String& AValue) {
    TWinControl::SetText(AValue);
    if (FPageControl) FPageControl->UpdateTabs();
}
