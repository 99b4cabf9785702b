// The component library's page control: the change protocol (the sheet's veto, OnChanging, leaving and
// entering in their order), hidden tabs, sheet margins, wheel scrolling, the theme helpers of tab sheets,
// and the styled strip by its pixels.
#include <cmath>
#include <functional>
#include <limits>

#include "StyledControls.h"
#include "controls/iQCLFunc.h"
#include "controls/uQCLPageControl.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLPanel.h"
#include "FreeingAtFiring.h"

namespace {

std::vector<String>* gLog = nullptr;

// A sheet that tells what happens to it and may refuse to be left.
class TLoggedSheet : public TQCLTabSheet {
public:
    using TQCLTabSheet::TQCLTabSheet;
    bool Refuse = false;

protected:
    void DoDeactivate() override { gLog->push_back(u"leave " + Caption()); }
    void DoActivate() override { gLog->push_back(u"enter " + Caption()); }
    bool CanLeave() override {
        gLog->push_back(u"may leave " + Caption());
        return !Refuse;
    }
};

// A sheet of another kind behind the interface.
class TForeignSheet : public TPanel, public IQCLTabSheet {
public:
    using TPanel::TPanel;
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    TWinControl* GetParent() override { return ParentWin(); }
    using TPanel::SetParent;
    void SetParent(TWinControl* p) override { TPanel::SetParent(p); }
    TWinControl* GetControl() override { return this; }
    String TabbedParentPath() override { return {}; }
    bool IsOnVisiblePage() override { return false; }
    IQCLPageControl* GetPageControl() override { return nullptr; }
};

LPARAM XY(Integer x, Integer y) { return LPARAM((Cardinal(y & 0xFFFF) << 16) | Cardinal(x & 0xFFFF)); }

class PageControl : public StyledFixture {
protected:
    void SetUp() override {
        StyledFixture::SetUp();
        InitializeQCLPageControl();
        gLog = &Log;
        Form = new TForm();
        Form->SetBounds(0, 0, 600, 400);
        Form->SetColor(clWhite);
        Pages = new TQCLPageControl(Form);
        Pages->SetParent(Form);
        Pages->SetBounds(10, 10, 500, 300);
        Pages->OnChanging = TTabChangingEvent(this, &PageControl::Changing);
        Pages->OnChange = TNotifyEvent(this, &PageControl::Changed);
        for (const char16_t* caption : {u"Doklad", u"Banka", u"Adresa", u"Poznámka"}) {
            auto* sheet = new TLoggedSheet(Form);
            sheet->SetCaption(caption);
            sheet->SetPageControl(Pages);
            Sheets.push_back(sheet);
        }
        Form->Show();
        Log.clear();
    }
    void TearDown() override {
        delete Form;
        gLog = nullptr;
        FinalizeQCLPageControl();
        StyledFixture::TearDown();
    }
    void Changing(TObject*, bool& allow) {
        Log.push_back(u"changing");
        allow = Allow;
    }
    void Changed(TObject*) { Log.push_back(u"changed"); }
    void ClickTab(Integer tab) {
        TRect r = Pages->TabRect(tab);
        Pages->Perform(WM_LBUTTONDOWN, MK_LBUTTON, XY(r.Left + 5, r.Top + 5));
        Pages->Perform(WM_LBUTTONUP, 0, XY(r.Left + 5, r.Top + 5));
    }
    TForm* Form = nullptr;
    TQCLPageControl* Pages = nullptr;
    std::vector<TLoggedSheet*> Sheets;
    std::vector<String> Log;
    bool Allow = true;
};

} // namespace

TEST_F(PageControl, TheChangeProtocol) {
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    // A click: the sheet may refuse, then OnChanging; leave, OnChange, enter.
    ClickTab(1);
    EXPECT_EQ(Log, (std::vector<String>{u"changing", u"may leave Doklad", u"leave Doklad", u"changed", u"enter Banka"}));
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
    EXPECT_TRUE(Sheets[1]->Visible());
    EXPECT_FALSE(Sheets[0]->Visible());

    // The sheet's veto, and OnChanging's.
    Log.clear();
    Sheets[1]->Refuse = true;
    ClickTab(2);
    EXPECT_EQ(Log, (std::vector<String>{u"changing", u"may leave Banka"}));
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
    Sheets[1]->Refuse = false;
    Log.clear();
    Allow = false;
    ClickTab(2);
    EXPECT_EQ(Log, (std::vector<String>{u"changing"}));
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]);

    // QxSetActivePage: OnChanging decides (the sheet is not asked), no entering step.
    Log.clear();
    EXPECT_FALSE(Pages->QxSetActivePage(static_cast<TQCLTabSheet*>(Sheets[2])));
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
    Allow = true;
    Log.clear();
    EXPECT_TRUE(Pages->QxSetActivePage(static_cast<TQCLTabSheet*>(Sheets[2])));
    EXPECT_EQ(Log, (std::vector<String>{u"changing", u"leave Banka", u"changed"}));
    Log.clear();
    EXPECT_TRUE(Pages->QxSetActivePage(static_cast<TQCLTabSheet*>(Sheets[2]))); // already active: nobody asked
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(Pages->TabIndex(), 2);

    // ActivePageIndex: entering runs only when the index changes.
    Pages->SetActivePageIndex(2);
    EXPECT_TRUE(Log.empty());
    Pages->SetActivePageIndex(0);
    EXPECT_EQ(Log, (std::vector<String>{u"leave Adresa", u"enter Doklad"}));

    // Through the interfaces; a sheet of another kind is refused.
    IQCLPageControl* intf = Pages;
    intf->SetActivePage(static_cast<IQCLTabSheet*>(Sheets[3]));
    EXPECT_EQ(intf->GetActivePage(), static_cast<IQCLTabSheet*>(Sheets[3]));
    TForeignSheet foreign(Form);
    EXPECT_THROW(intf->SetActivePage(&foreign), EInvalidCast);
    EXPECT_THROW(intf->QxSetActivePage(&foreign), EInvalidCast);
    intf->SetActivePage(nullptr);
    EXPECT_EQ(Pages->ActivePage(), nullptr);
    EXPECT_EQ(Pages->TabIndex(), -1);
    EXPECT_TRUE(Pages->Uppermost());

    // A sheet being destroyed never refuses.
    Pages->SetActivePageIndex(3);
    Sheets[3]->Refuse = true;
    Log.clear();
    delete Sheets[3];
    Sheets.pop_back();
    EXPECT_EQ(Pages->PageCount(), 3);
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]); // the next page forward takes over, round the end
}

// An edit that may not be left while it holds "zlé".
class TRefusingSheetEdit : public TQCLEdit {
public:
    using TQCLEdit::TQCLEdit;

protected:
    bool CanExitEdit() override { return Text() != u"zlé"; }
};

TEST_F(PageControl, QxSetActivePageTellsWhenTheFocusedEditKeepsThePage) {
    auto* edit = new TRefusingSheetEdit(Form);
    edit->SetParent(Sheets[0]);
    edit->SetBounds(10, 10, 100, 21);
    edit->SetFocus();
    edit->SetText(u"zlé");
    ASSERT_EQ(Form->ActiveControl(), edit);
    Log.clear();
    // the edit keeps the focus, so the page stays: no success and no OnChange for a change that did not happen
    EXPECT_FALSE(Pages->QxSetActivePage(static_cast<TQCLTabSheet*>(Sheets[1])));
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    EXPECT_EQ(Pages->TabIndex(), 0);
    EXPECT_EQ(Form->ActiveControl(), edit);
    EXPECT_EQ(Log, (std::vector<String>{u"changing"}));
    // once it lets go the page changes as before
    edit->SetText(u"dobré");
    Log.clear();
    EXPECT_TRUE(Pages->QxSetActivePage(static_cast<TQCLTabSheet*>(Sheets[1])));
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
    EXPECT_EQ(Log, (std::vector<String>{u"changing", u"leave Doklad", u"changed"}));
}

TEST_F(PageControl, HiddenTabsAndMargins) {
    Sheets[0]->SetTabVisible(false);
    Sheets[2]->SetTabVisible(false);
    EXPECT_EQ(Pages->Tabs()->Count(), 2);
    EXPECT_EQ(Pages->Tabs()->Strings(1), u"Poznámka");
    Pages->SetActivePageIndex(1);
    ClickTab(1); // the second visible tab is page 3
    EXPECT_EQ(Pages->ActivePageIndex(), 3);
    EXPECT_EQ(Pages->TabIndex(), 1);

    // Margins of a sheet by the tab position (10 - 4 at 96 dots per inch), none on a nested control.
    Sheets[0]->SetTabVisible(true);
    Sheets[2]->SetTabVisible(true);
    struct Case {
        TTabPosition Position;
        TRect Margins;
    } cases[] = {{tpTop, {6, 0, 6, 6}}, {tpBottom, {6, 6, 6, 0}}, {tpLeft, {0, 6, 6, 6}}, {tpRight, {6, 6, 0, 6}}};
    for (const Case& c : cases) {
        Pages->SetTabPosition(c.Position);
        Pages->SetActivePageIndex(0);
        Pages->SetActivePageIndex(1);
        EXPECT_TRUE(Sheets[1]->AlignWithMargins());
        EXPECT_EQ(Sheets[1]->Margins(), c.Margins) << int(c.Position);
    }
    auto* nested = new TQCLPageControl(Form);
    nested->SetParent(Sheets[1]);
    auto* inner = dynamic_cast<TQCLTabSheet*>(nested->NewPage(u"Vnútri", Form));
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(nested->IsNested());
    EXPECT_FALSE(Pages->Uppermost());
    nested->NewPage(u"Druhá", Form);
    nested->SetActivePageIndex(1);
    nested->SetActivePageIndex(0);
    EXPECT_FALSE(inner->AlignWithMargins());
    EXPECT_EQ(inner->TabbedParentPath(), u"");
}

TEST_F(PageControl, TheWheelScrollsAnOverflowingStrip) {
    for (Integer i = 0; i < 12; ++i) Pages->NewPage(u"Ďalšia strana " + IntToStr(i), Form);
    const TRect first = Pages->TabRect(0);
    auto wheel = [&](Integer delta, Integer x, Integer y) {
        TPoint p = Pages->ClientToScreen(TPoint(x, y));
        Pages->Perform(CM_MOUSEWHEEL, WPARAM(Cardinal(delta & 0xFFFF) << 16), XY(p.X, p.Y));
    };
    wheel(-120, 100, 200); // below the band: nothing
    EXPECT_EQ(Pages->FirstVisibleTab(), 0);
    wheel(-120, 100, 20);
    EXPECT_EQ(Pages->FirstVisibleTab(), 1);
    EXPECT_LT(Pages->TabRect(0).Left, 0);
    EXPECT_EQ(Pages->TabRect(1).Left, first.Left);
    wheel(120, 100, 20);
    EXPECT_EQ(Pages->FirstVisibleTab(), 0);
    // Tabs that fit do not scroll.
    Pages->SetMultiLine(true);
    wheel(-120, 100, 20);
    EXPECT_EQ(Pages->FirstVisibleTab(), 0);
}

TEST_F(PageControl, TabSheetThemeHelpers) {
    TQCLPanel* onSheet = new TQCLPanel(Form);
    onSheet->SetParent(Sheets[0]);
    TQCLPanel* onForm = new TQCLPanel(Form);
    onForm->SetParent(Form);
    EXPECT_TRUE(CFxTheme::CheckTabSheetParent(onSheet));
    EXPECT_FALSE(CFxTheme::CheckTabSheetParent(onForm));
    Sheets[0]->SetTabVisible(false); // a sheet without a tab is passed by
    EXPECT_FALSE(CFxTheme::CheckTabSheetParent(onSheet));
    EXPECT_THROW(CFxTheme::CheckTabSheetParent(nullptr), EAssertionFailed);

    // The trailing no-break spaces are wanted only under the system style of a recent Windows: here they
    // never are, so captions that carry them lose exactly those two characters, once.
    const String nbsp2 = u"\u00A0\u00A0";
    Styles->Selected = TSelectedStyle::ssSystem;
    Sheets[1]->SetCaption(u"Banka" + nbsp2);
    CFxTheme::UpdateTabsCaption(Styles, Pages);
    CFxTheme::UpdateTabsCaption(Styles, Pages);
    EXPECT_EQ(Sheets[1]->Caption(), u"Banka");
    EXPECT_EQ(Pages->Tabs()->Strings(0), u"Banka");
    EXPECT_EQ(Sheets[2]->Caption(), u"Adresa");
    Sheets[1]->SetCaption(u"\u00A0");
    CFxTheme::UpdateTabsCaption(Styles, Pages);
    EXPECT_EQ(Sheets[1]->Caption(), u"\u00A0"); // one character stays
    EXPECT_THROW(CFxTheme::UpdateTabsCaption(Styles, nullptr), EAssertionFailed);
}

TEST_F(PageControl, StyledTabsByPixels) {
    const TColor marker = 0x000080FF, strip = 0x00F0E0D0, focusDark = 0x00E8C8B0, focusLight = 0x00F8F0E8;
    Pages->Perform(QM_STYLECHANGED, 0, 0);
    EXPECT_EQ(Pages->TabRect(0).Height(), 45);
    Pages->SetActivePageIndex(1);
    auto picture = ControlPicture(Pages);
    // The selected tab's underline: 1.2 times the caption (font size 10), 10 pixels above the page side.
    TRect r = Pages->TabRect(1);
    r.Right += 2;
    TBitmap measure(1, 1);
    measure.Canvas()->Font()->Assign(Pages->Font());
    measure.Canvas()->Font()->SetSize(10);
    const Integer w = measure.Canvas()->TextWidth(u"Banka");
    const Integer uw = std::min(Integer(std::nearbyint(w * 1.2)), r.Width());
    const Integer u = r.Left + Integer(std::nearbyint(r.Width() / 2.0 - uw / 2.0));
    for (Integer y : {r.Bottom - 10, r.Bottom - 11, r.Bottom - 12}) {
        EXPECT_EQ(PixelOf(picture.get(), u, y), marker) << y;
        EXPECT_EQ(PixelOf(picture.get(), u + uw - 1, y), marker) << y;
        EXPECT_NE(PixelOf(picture.get(), u - 1, y), marker) << y;
        EXPECT_NE(PixelOf(picture.get(), u + uw, y), marker) << y;
    }
    EXPECT_NE(PixelOf(picture.get(), u, r.Bottom - 9), marker);
    EXPECT_NE(PixelOf(picture.get(), u, r.Bottom - 13), marker);
    // No focus: no highlight box; the strip colour around, the blank gap under the band.
    EXPECT_EQ(PixelOf(picture.get(), u + 2, r.Bottom - 38), strip);
    EXPECT_EQ(PixelOf(picture.get(), 2, 150), strip);
    EXPECT_EQ(PixelOf(picture.get(), 250, 48), clWhite);

    // With the focus the box is drawn, dark unless the strip is the blank colour.
    Pages->SetFocus();
    picture = ControlPicture(Pages);
    EXPECT_EQ(PixelOf(picture.get(), u + 2, r.Bottom - 38), focusDark);
    Pages->SetTabSpecialColor(0x00FFFFFF);
    picture = ControlPicture(Pages);
    EXPECT_EQ(PixelOf(picture.get(), u + 2, r.Bottom - 38), focusLight);
    EXPECT_EQ(Pages->GetTabColor(), TColor(0x00FFFFFF));
    Pages->SetTabSpecialColor(0);
    SaveControlPicture(Form, FromUtf8((ControlsFixture::TempDir() / "pagecontrol.png").string()));

    // A nested control: its band in the strip colour on a blank ground, no gap strip.
    auto* nested = new TQCLPageControl(Form);
    nested->SetParent(Sheets[1]);
    nested->SetBounds(0, 0, 300, 150);
    nested->NewPage(u"Vnútri", Form);
    nested->Perform(QM_STYLECHANGED, 0, 0);
    auto inner = ControlPicture(nested);
    EXPECT_EQ(PixelOf(inner.get(), 290, 20), strip);
    EXPECT_EQ(PixelOf(inner.get(), 2, 100), clWhite);
    EXPECT_EQ(nested->GetOverlapColor(), clWhite);
}

TEST_F(PageControl, TheFocusHighlightIsRepaintedWhenTheFocusComesAndGoes) {
    // the selected tab's focus box shows only while the control has the keyboard focus: each change repaints the strip
    auto* edit = new TQCLEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, 330, 100, 21);
    Pages->SetFocus();
    ProcessWindowMessages();
    TRect pending;
    ASSERT_FALSE(GetUpdateRect(Pages->Handle(), &pending, false));
    edit->SetFocus();
    ASSERT_FALSE(Pages->Focused());
    EXPECT_TRUE(GetUpdateRect(Pages->Handle(), &pending, false));
    EXPECT_TRUE(pending.Contains(Pages->TabRect(0).TopLeft()));
    ProcessWindowMessages();
    Pages->SetFocus();
    EXPECT_TRUE(GetUpdateRect(Pages->Handle(), &pending, false));
    ProcessWindowMessages();
}

TEST_F(PageControl, ItsBandReachesThePanelAroundIt) {
    auto* panel = new TQCLPanel(Form);
    panel->SetParent(Form);
    panel->SetBounds(0, 320, 400, 70);
    panel->SetBorderStyle(bsSingle);
    panel->SetPaintBorder(true);
    auto* pages = new TQCLPageControl(Form);
    pages->SetParent(panel);
    pages->SetBounds(0, 0, 300, 60);
    pages->NewPage(u"Jedna", Form);
    pages->Perform(QM_STYLECHANGED, 0, 0);
    ControlPicture(pages); // painting applies the band
    TRect held;
    TRect band = pages->GetScreenTabsRect();
    EXPECT_EQ(band.Height(), 45);
    IQCLOverlappedControl* receiver = panel;
    receiver->RemoveOverlap(pages->Handle(), odLeft);
    HDC dc = GetWindowDC(panel->Handle());
    EXPECT_EQ(GetPixel(dc, 1, 10), panel->GetBackgroundColor()); // erased: it was there
    ReleaseDC(panel->Handle(), dc);
    // The panel asks the page control to apply its band again after it repainted.
    pages->Perform(QM_REAPPLYOVERLAP, 0, odLeft);
    dc = GetWindowDC(panel->Handle());
    EXPECT_EQ(GetPixel(dc, 1, 10), TColor(0x00F0E0D0));
    ReleaseDC(panel->Handle(), dc);
    (void)held;
}

TEST_F(PageControl, AHiddenPageControlLeavesNoBandInThePanelAroundIt) {
    auto* panel = new TQCLPanel(Form);
    panel->SetParent(Form);
    panel->SetBounds(0, 320, 400, 70);
    panel->SetBorderStyle(bsSingle);
    panel->SetPaintBorder(true);
    auto* pages = new TQCLPageControl(Form);
    pages->SetParent(panel);
    pages->SetBounds(0, 0, 300, 60);
    pages->NewPage(u"Jedna", Form);
    pages->Perform(QM_STYLECHANGED, 0, 0);
    ProcessWindowMessages();
    auto pixel = [&] {
        HDC dc = GetWindowDC(panel->Handle());
        const TColor c = GetPixel(dc, 1, 10);
        ReleaseDC(panel->Handle(), dc);
        return c;
    };
    const TColor strip = 0x00F0E0D0;
    ASSERT_EQ(pixel(), strip);
    // hidden: its band goes, and the panel's repaint does not bring it back
    pages->SetVisible(false);
    ProcessWindowMessages();
    EXPECT_EQ(pixel(), panel->GetBackgroundColor());
    RedrawWindow(panel->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    ProcessWindowMessages();
    EXPECT_EQ(pixel(), panel->GetBackgroundColor());
    // shown again: the band comes back with its paint
    pages->SetVisible(true);
    ProcessWindowMessages();
    EXPECT_EQ(pixel(), strip);
    // a re-apply request naming no direction is left alone
    for (LPARAM direction : {LPARAM(4), LPARAM(0xFF), LPARAM(0x100 | 7)}) pages->Perform(QM_REAPPLYOVERLAP, 0, direction);
    EXPECT_EQ(pixel(), strip);
}

TEST_F(PageControl, TheUnderlineOnEverySide) {
    const TColor marker = 0x000080FF;
    Pages->Perform(QM_STYLECHANGED, 0, 0);
    Pages->SetActivePageIndex(1);
    TBitmap measure(1, 1);
    measure.Canvas()->Font()->Assign(Pages->Font());
    measure.Canvas()->Font()->SetSize(10);
    const Integer w = measure.Canvas()->TextWidth(u"Banka");
    for (TTabPosition pos : {tpTop, tpBottom, tpLeft, tpRight}) {
        Pages->SetTabPosition(pos);
        auto picture = ControlPicture(Pages);
        if (pos == tpLeft) {
            // Rotated captions of other tabs lie on the strip without a box behind them.
            const TRect other = Pages->TabRect(0);
            for (Integer x = other.Left; x < 40; ++x)
                for (Integer y = other.Top; y < other.Bottom; ++y)
                    ASSERT_NE(PixelOf(picture.get(), x, y), clWhite) << x << "," << y;
        }
        TRect r = Pages->TabRect(1);
        switch (pos) {
        case tpTop: r.Right += 2; break;
        case tpBottom:
            r.Bottom += 3;
            r.Top += 1;
            break;
        case tpLeft:
            r.Left = std::max(r.Left - 2, 0);
            r.Top += 2;
            r.Bottom += 2;
            break;
        case tpRight:
            r.Right += 2;
            r.Left -= 2;
            r.Top += 2;
            r.Bottom += 2;
            break;
        }
        const bool along = pos == tpTop || pos == tpBottom;
        const Integer l = along ? r.Width() : r.Height();
        const Integer uw = std::min(Integer(std::nearbyint(w * 1.2)), l);
        const Integer u = (along ? r.Left : r.Top) + Integer(std::nearbyint(l / 2.0 - uw / 2.0));
        // The three lines of the underline, 10 to 12 pixels from the page side; nothing at 9 or 13.
        auto at = [&](Integer across, Integer alongPos) {
            switch (pos) {
            case tpTop: return PixelOf(picture.get(), alongPos, r.Bottom - across);
            case tpBottom: return PixelOf(picture.get(), alongPos, r.Top + across);
            case tpLeft: return PixelOf(picture.get(), r.Right - across, alongPos);
            default: return PixelOf(picture.get(), r.Left + across, alongPos);
            }
        };
        for (Integer i : {10, 11, 12}) {
            EXPECT_EQ(at(i, u), marker) << int(pos) << " " << i;
            EXPECT_EQ(at(i, u + uw - 1), marker) << int(pos) << " " << i;
            EXPECT_NE(at(i, u + uw), marker) << int(pos) << " " << i;
        }
        EXPECT_NE(at(9, u + uw / 2), marker) << int(pos);
        EXPECT_NE(at(13, u + uw / 2), marker) << int(pos);
    }
    // A tab scrolled out of view is not drawn.
    Pages->SetTabPosition(tpTop);
    Pages->SetMultiLine(false); // side tabs turned it on
    for (Integer i = 0; i < 12; ++i) Pages->NewPage(u"Ďalšia strana " + IntToStr(i), Form);
    Pages->ScrollTabs(2);
    Pages->SetActivePageIndex(0);
    EXPECT_LT(Pages->TabRect(0).Left, 0);
    auto picture = ControlPicture(Pages);
    for (Integer x = 0; x < 100; ++x)
        for (Integer y = 30; y < 45; ++y) ASSERT_NE(PixelOf(picture.get(), x, y), marker) << x << "," << y;
    SaveControlPicture(Pages, FromUtf8((ControlsFixture::TempDir() / "pagecontrol_scrolled.png").string()));
}

namespace {
// A sheet whose leaving frees the form the page control lies on.
class TFreeingWhenLeftSheet : public TQCLTabSheet {
public:
    using TQCLTabSheet::TQCLTabSheet;
    TForm** Form = nullptr;

protected:
    void DoDeactivate() override {
        if (!Form || !*Form) return;
        TForm* form = *Form;
        *Form = nullptr;
        delete form;
    }
};
} // namespace

// A page change whose handlers free the form (the old sheet's leaving, the new sheet's OnShow, the old one's
// OnHide) ends there, however it was asked for: the sanitizer sees nothing touch what was freed.
TEST_F(PageControl, APageChangeWhoseHandlerFreesTheFormEndsThere) {
    enum TWhere { wLeaving, wShowing, wHiding };
    const struct {
        const char* Name;
        std::function<void(TQCLPageControl*, TQCLTabSheet*)> Change;
    } ways[] = {
        {"click", [](TQCLPageControl* p, TQCLTabSheet*) {
             const TRect r = p->TabRect(1);
             p->Perform(WM_LBUTTONDOWN, MK_LBUTTON, XY(r.Left + 5, r.Top + 5));
         }},
        {"Ctrl+Tab", [](TQCLPageControl*, TQCLTabSheet*) {
             SetKeyboardShiftState(TShiftState(1 << ssCtrl));
             SendMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
             SetKeyboardShiftState(TShiftState());
         }},
        {"ActivePageIndex", [](TQCLPageControl* p, TQCLTabSheet*) { p->SetActivePageIndex(1); }},
        {"QxSetActivePage", [](TQCLPageControl* p, TQCLTabSheet*) {
             EXPECT_FALSE(p->QxSetActivePage(static_cast<TQCLTabSheet*>(p->Pages(1))));
         }},
    };
    for (const auto& way : ways)
        for (TWhere where : {wLeaving, wShowing, wHiding}) {
            auto* form = new TForm();
            form->SetBounds(0, 0, 400, 300);
            auto* pages = new TQCLPageControl(form);
            pages->SetParent(form);
            pages->SetBounds(10, 10, 300, 200);
            auto* first = new TFreeingWhenLeftSheet(form);
            first->SetPageControl(pages);
            first->SetCaption(u"Prvá");
            auto* second = new TQCLTabSheet(form);
            second->SetPageControl(pages);
            second->SetCaption(u"Druhá");
            auto* edit = new TQCLEdit(form);
            edit->SetParent(first);
            edit->SetBounds(10, 10, 100, 21);
            form->Show();
            edit->SetFocus();
            TFreeingAtFiring<TForm> freer(&form, 1);
            if (where == wLeaving) first->Form = &form;
            else if (where == wShowing) second->OnShow = freer.Handler<TNotifyEvent>();
            else first->OnHide = freer.Handler<TNotifyEvent>();
            way.Change(pages, first);
            EXPECT_EQ(form, nullptr) << way.Name << " " << int(where);
            delete form;
        }
}

// Metrics at the edges of their type (a form file may hold any number): the strip is painted, in bounded time, and
// an underline wider than its tab is as wide as the tab.
TEST_F(PageControl, StyledMetricsAtTheEdgesOfTheirType) {
    const TColor marker = 0x000080FF;
    const Integer big = std::numeric_limits<Integer>::max(), small = std::numeric_limits<Integer>::min();
    const struct {
        Integer OverLap, Thickness, Offset;
    } cases[] = {{big, 3, 10}, {small, 3, 10}, {20, big, 10}, {20, 3, big}, {20, big, small}};
    Pages->Perform(QM_STYLECHANGED, 0, 0);
    Pages->SetActivePageIndex(1);
    for (const auto& c : cases) {
        Pages->SetStyledTabUnderlineOverLapPct(c.OverLap);
        Pages->SetStyledTabUnderlineThickness(c.Thickness);
        Pages->SetStyledTabUnderlineToClientOffset(c.Offset);
        auto picture = ControlPicture(Pages);
        ASSERT_NE(picture, nullptr);
        if (c.OverLap == big) {
            TRect r = Pages->TabRect(1);
            r.Right += 2;
            EXPECT_EQ(PixelOf(picture.get(), r.Left, r.Bottom - 10), marker);
            EXPECT_EQ(PixelOf(picture.get(), r.Right - 1, r.Bottom - 10), marker);
        }
    }
}

// A sheet that shows takes its margins first: the layout runs its controls' resize handlers, which may free the
// form; the sheet then fires no OnShow and nothing touches what was freed (shown by its index or by a click).
TEST_F(PageControl, ASheetWhoseControlsResizeFreesTheFormAsItShowsEndsThere) {
    for (bool byClick : {false, true}) {
        auto* form = new TForm();
        form->SetBounds(0, 0, 400, 300);
        auto* pages = new TQCLPageControl(form);
        pages->SetParent(form);
        pages->SetBounds(10, 10, 300, 200);
        for (const char16_t* caption : {u"Prvá", u"Druhá"}) {
            auto* sheet = new TQCLTabSheet(form);
            sheet->SetPageControl(pages);
            sheet->SetCaption(caption);
        }
        auto* panel = new TQCLPanel(form);
        panel->SetParent(pages->Pages(1));
        panel->SetAlign(alClient);
        form->Show();
        TFreeingAtFiring<TForm> freer(&form, 1);
        panel->OnResize = freer.Handler<TNotifyEvent>();
        if (byClick) {
            const TRect r = pages->TabRect(1);
            pages->Perform(WM_LBUTTONDOWN, MK_LBUTTON, XY(r.Left + 5, r.Top + 5));
        } else {
            pages->SetActivePageIndex(1);
        }
        EXPECT_EQ(form, nullptr) << byClick;
        delete form;
    }
}
