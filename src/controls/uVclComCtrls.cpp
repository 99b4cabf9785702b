/*
 * Ties tab sheets to a page control and keeps the page list, the tabs and the visible page in
 * step. A sheet joins through SetPageControl or SetParent, which both end in InsertPage, and
 * leaves through RemovePage. Tabs are rebuilt from the page list by UpdateTabs, which skips sheets
 * with a hidden tab, so a page's index and its tab's index can differ. Switching pages runs
 * through ChangeActivePage, which also carries the focus over. Destruction on either side first
 * marks the object as going, so that the other side does not touch it halfway.
 */
#include "controls/uVclComCtrls.h"

#include <algorithm>

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Themes.h"

namespace {
// Packs two 16-bit values into one message parameter: 100 and 24 give 0x00180064. The masks keep a
// negative low value from spilling into the high word.
LPARAM MakeLParam(Integer lo, Integer hi) { return LPARAM((Cardinal(hi & 0xFFFF) << 16) | Cardinal(lo & 0xFFFF)); }

// Climbs the parent chain; a control counts as containing itself, and a nil control is in nothing.
bool Contains(TWinControl* AParent, TControl* AControl) {
    for (TControl* c = AControl; c; c = c->Parent())
        if (c == AParent) return true;
    return false;
}
} // namespace

// ---- Tab control ---------------------------------------------------------------------------------------------------
TQVclCustomTabControl::TQVclCustomTabControl(TComponent* AOwner) : TCustomTabControl(AOwner) {}

void TQVclCustomTabControl::UpdateTabSize() {
    Perform(TCM_SETITEMSIZE, 0, MakeLParam(TabWidth(), DetermineTabHeight()));
    // The padding is the room a tab has besides its caption, half of it on each side.
    Perform(TCM_SETPADDING, 0, MakeLParam(DetermineTabPadding() / 2, 3));
    // The tab height limits the room left for the pages, so they are laid out anew.
    Realign();
}

// ---- Page control --------------------------------------------------------------------------------------------------
TQVclPageControl::TQVclPageControl(TComponent* AOwner) : TQVclCustomTabControl(AOwner) {
    RegisterClass<TQvclTabSheet>();
}

TQVclPageControl::~TQVclPageControl() {
    // From here on UpdateTabs and LayoutPages return at once.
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
    // The caption is set before the sheet joins, so the tabs are built once with the right text.
    page->SetCaption(ACaption);
    page->SetPageControl(this);
    return page;
}

Integer TQVclPageControl::TabIndexOfPage(const TQvclTabSheet* APage) const {
    Integer tab = 0;
    for (TQvclTabSheet* p : FPages) {
        // With pages A, B and C and B's tab hidden, A gives 0, B gives -1 and C gives 1.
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
        if (p->TabVisible()) tabs->Add(p->Caption());
    tabs->EndUpdate();
    // Rebuilding the list loses the selection, so it is set again. An active page with a hidden
    // tab leaves no tab selected.
    TCustomTabControl::SetTabIndex(FActivePage ? TabIndexOfPage(FActivePage) : -1);
    LayoutPages();
}

void TQVclPageControl::InsertPage(TQvclTabSheet* APage) {
    FPages.push_back(APage);
    APage->FPageControl = this;
    // Pages start hidden; ChangeActivePage shows the one that becomes active.
    APage->TWinControl::SetVisible(false);
    // The base method is called by name. The sheet's own SetParent would go to SetPageControl,
    // which returns at once because the control is already set, and the parent would stay unset.
    APage->TWinControl::SetParent(this);
    UpdateTabs();
    if (!FActivePage) SetActivePage(APage);
}

void TQVclPageControl::RemovePage(TQvclTabSheet* APage) {
    auto it = std::find(FPages.begin(), FPages.end(), APage);
    if (it == FPages.end()) return;
    if (APage == FActivePage) {
        // The next page with a tab takes over, else the one before.
        TQvclTabSheet* next = nullptr;
        // With A, B and C, removing the active B activates C, and removing an active C activates
        // B. If no other page has a tab, no page is active.
        for (auto j = it + 1; j != FPages.end() && !next; ++j)
            if ((*j)->TabVisible()) next = *j;
        for (auto j = it; j != FPages.begin() && !next;)
            if ((*--j)->TabVisible()) next = *j;
        // Forgetting a sheet that is being destroyed keeps ChangeActivePage from deactivating or
        // hiding it.
        if (APage->Destroying()) FActivePage = nullptr;
        SetActivePage(next);
    }
    // Searched again, since the switch above calls into page code that may have changed the list.
    FPages.erase(std::find(FPages.begin(), FPages.end(), APage));
    APage->FPageControl = nullptr;
    // The tab index set during the switch still counted the removed page; rebuilding corrects it,
    // as from 2 to 1 for C after B has gone.
    UpdateTabs();
}

void TQVclPageControl::SetActivePage(TQvclTabSheet* APage) {
    // A sheet of another page control is refused, while nil means that no page is active.
    if (APage && APage->FPageControl != this) return;
    FInSetActivePage = true;
    try {
        ChangeActivePage(APage);
    } catch (...) {
        // The flag is lowered on failure too, or it would stay set after an error in page code.
        FInSetActivePage = false;
        throw;
    }
    FInSetActivePage = false;
    SetTabIndex(APage ? TabIndexOfPage(APage) : -1);
}

Integer TQVclPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TQVclPageControl::SetActivePageIndex(Integer AValue) {
    SetActivePage(AValue >= 0 && AValue < PageCount() ? FPages[size_t(AValue)] : nullptr);
}

void TQVclPageControl::SetTabIndex(Integer AValue) {
    if (AValue != -1) {
        const Integer page = TabIndexToPageIndex(AValue);
        if (page < 0 || page >= PageCount()) return;
    }
    TCustomTabControl::SetTabIndex(AValue);
}

Integer TQVclPageControl::TabIndexToPageIndex(Integer ATabIndex) {
    return ATabIndex >= 0 && ATabIndex < PageCount() ? ATabIndex : -1;
}

void TQVclPageControl::ChangeActivePage(TQvclTabSheet* APage) {
    if (APage == FActivePage) return;
    TQvclTabSheet* old = FActivePage;
    if (old)
        if (auto* f = dynamic_cast<IQxFrameControllerTabSheet*>(old)) f->DeactivatePage();
    TCustomForm* form = ParentForm();
    // Found out before anything is hidden, because hiding the old page would move the focus.
    const bool hadFocus = old && form && form->ActiveControl() && Contains(old, form->ActiveControl());
    if (APage) {
        APage->BringToFront();
        // The new page appears before the old one is hidden, so the area is not left bare in
        // between.
        APage->SetVisible(true);
        if (hadFocus) form->FocusControl(nullptr);
        if (TStyleManager::IsCustomStyleActive()) APage->Invalidate();
    }
    if (old) old->SetVisible(false);
    FActivePage = APage;
    LayoutPages();
    // The focus was on the page that went: the new page's first control takes it.
    if (APage && hadFocus)
        if (TWinControl* first = APage->FindNextControl(nullptr, true, true, false))
            if (first->CanFocus()) first->SetFocus();
}

// The counterpart of DeactivatePage in ChangeActivePage: the page that is active by now is told
// so.
void TQVclPageControl::PageActivated() {
    TQVclCustomTabControl::PageActivated();
    if (FActivePage)
        if (auto* f = dynamic_cast<IQxFrameControllerTabSheet*>(FActivePage)) f->ActivatePage();
}

bool TQVclPageControl::CanChange() {
    // The control's own refusal comes first; the page is asked only after that has passed.
    if (!TQVclCustomTabControl::CanChange()) return false;
    if (FActivePage)
        if (auto* f = dynamic_cast<IQxFrameControllerTabSheet*>(FActivePage)) return f->CanChange();
    return true;
}

void TQVclPageControl::Change() {
    const Integer page = TabIndexToPageIndex(TabIndex());
    if (page >= 0 && page < PageCount()) ChangeActivePage(FPages[size_t(page)]);
    // Called after the switch, so that change handlers find the new page active.
    TQVclCustomTabControl::Change();
    DoPageActivated();
}

void TQVclPageControl::TabsChanged() {
    TQVclCustomTabControl::TabsChanged();
    LayoutPages();
}

TRect TQVclPageControl::DisplayRect() { return TQVclCustomTabControl::DisplayRect(); }

void TQVclPageControl::LayoutPages() {
    if (Destroying()) return;
    const TRect area = DisplayRect();
    // Hidden pages are sized too, so a page already fits when it is shown.
    for (TQvclTabSheet* p : FPages) {
        TRect r = area;
        if (p->AlignWithMargins()) {
            r.Left += p->Margins().Left;
            r.Top += p->Margins().Top;
            r.Right -= p->Margins().Right;
            r.Bottom -= p->Margins().Bottom;
        }
        // Margins wider than the area give 0 instead of a negative size: 10 less 8 on both sides
        // would be -6.
        p->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
    }
}

Integer TQVclPageControl::GetImageIndex(Integer ATabIndex) {
    const Integer page = TabIndexToPageIndex(ATabIndex);
    return page >= 0 && page < PageCount() ? FPages[size_t(page)]->ImageIndex() : -1;
}

// ---- Tab sheet -----------------------------------------------------------------------------------------------------
const TPublishedInfo* TQvclTabSheet::QxPublishedInfo() {
    return QxPublish<TQvclTabSheet>([](TPublisher<TQvclTabSheet>& p) {
        p.Property(u"Caption", &TQvclTabSheet::Caption, &TQvclTabSheet::SetCaption);
        p.Property(u"TabVisible", &TQvclTabSheet::TabVisible, &TQvclTabSheet::SetTabVisible).Default(true);
        p.Property(u"ImageIndex", &TQvclTabSheet::ImageIndex, &TQvclTabSheet::SetImageIndex).Default(-1);
    });
}

TQvclTabSheet::TQvclTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    TControlStyle style = ControlStyle();
    style.Include(csAcceptsControls);
    SetControlStyle(style);
    TWinControl::SetVisible(false);
}

TQvclTabSheet::~TQvclTabSheet() {
    // Must come before RemovePage, which asks Destroying to decide whether the sheet may still be
    // touched.
    BeginDestroy();
    if (FPageControl) FPageControl->RemovePage(this);
}

void TQvclTabSheet::SetPageControl(TQVclPageControl* AValue) {
    if (AValue == FPageControl) return;
    // Leaving the old control first clears FPageControl, so a sheet is in one page list at a time.
    // With nil it just leaves.
    if (FPageControl) FPageControl->RemovePage(this);
    if (AValue) AValue->InsertPage(this);
}

void TQvclTabSheet::SetParent(TControl* AValue) {
    // A page control as parent means joining its pages, so setting the parent has the same effect
    // as setting the page control.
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
    // Hiding the active page's tab does not switch pages; the page stays, with no tab selected.
    if (FPageControl) FPageControl->UpdateTabs();
}

void TQvclTabSheet::SetImageIndex(Integer AValue) {
    FImageIndex = AValue;
    if (FPageControl) FPageControl->Invalidate();
}

// Counts pages with hidden tabs as well, unlike TabIndexOfPage; -1 without a page control.
Integer TQvclTabSheet::PageIndex() const {
    if (!FPageControl) return -1;
    const auto& pages = FPageControl->FPages;
    auto it = std::find(pages.begin(), pages.end(), this);
    return it == pages.end() ? -1 : Integer(it - pages.begin());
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
    // DoShow runs on the step from hidden to visible, not when a visible sheet is shown again.
    if (AValue && !was) DoShow();
}

void TQvclTabSheet::SetText(const String& AValue) {
    TWinControl::SetText(AValue);
    // The tabs hold copies of the captions, so a new text needs a rebuild.
    if (FPageControl) FPageControl->UpdateTabs();
}
