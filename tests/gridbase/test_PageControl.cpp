#include <gtest/gtest.h>

#include <cstdlib>

#include "gridbase/uVclComCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Docking.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

std::vector<String>* gLog = nullptr;

// A sheet of a frame controller: it tells when it is left and entered, and may refuse to be left.
class TFrameSheet : public TQvclTabSheet, public IQxFrameControllerTabSheet {
public:
    using TQvclTabSheet::TQvclTabSheet;
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    void DeactivatePage() override { gLog->push_back(u"deactivate " + Caption()); }
    void ActivatePage() override { gLog->push_back(u"activate " + Caption()); }
    bool CanChange() override { return !Refuse; }
    bool Refuse = false;
};

// Opens the tab-to-page mapping to the tests.
class TTestPages : public TQVclPageControl {
public:
    using TQVclPageControl::TQVclPageControl;
    using TQVclPageControl::PageIndexOfTab;
};

LPARAM AtInPageControl(Integer x, Integer y) { return LPARAM(((y & 0xFFFF) << 16) | (x & 0xFFFF)); }

struct PageFixture : ::testing::Test {
    std::vector<String> log;
    TForm* form = nullptr;
    TTestPages* pages = nullptr;
    std::vector<TFrameSheet*> sheets;
    bool allow = true;
    void SetUp() override {
        gLog = &log;
        form = new TForm();
        form->SetBounds(0, 0, 500, 300);
        pages = new TTestPages(form);
        pages->SetParent(form);
        pages->SetBounds(10, 10, 400, 220);
        for (const char16_t* caption : {u"&Doklad", u"&Banka", u"&Adresa"}) {
            auto* sheet = new TFrameSheet(form);
            sheet->SetCaption(caption);
            sheet->SetPageControl(pages);
            sheets.push_back(sheet);
        }
        pages->OnChanging = TTabChangingEvent(this, &PageFixture::Changing);
        pages->OnChange = TNotifyEvent(this, &PageFixture::Changed);
        form->Show();
        log.clear();
    }
    void TearDown() override {
        delete form;
        gLog = nullptr;
        EXPECT_EQ(WindowCount(), 0);
    }
    void Changing(TObject*, bool& a) {
        log.push_back(u"changing");
        a = allow;
    }
    void Changed(TObject*) { log.push_back(u"changed"); }
    void ClickTab(Integer tab) {
        const TRect r = pages->TabRect(tab);
        pages->Perform(WM_LBUTTONDOWN, MK_LBUTTON, AtInPageControl(r.Left + 5, r.Top + 5));
        pages->Perform(WM_LBUTTONUP, 0, AtInPageControl(r.Left + 5, r.Top + 5));
    }
};

} // namespace

TEST_F(PageFixture, AUserSwitchAsksLeavesChangesAndEnters) {
    ClickTab(1);
    EXPECT_EQ(log, (std::vector<String>{u"changing", u"deactivate &Doklad", u"changed", u"activate &Banka"}));
    EXPECT_EQ(pages->ActivePage(), sheets[1]);
    EXPECT_TRUE(sheets[1]->Visible());
    EXPECT_FALSE(sheets[0]->Visible());
    log.clear();
    pages->SetActivePage(sheets[2]); // in code: only the old page hears of it
    EXPECT_EQ(log, (std::vector<String>{u"deactivate &Banka"}));
    EXPECT_EQ(pages->TabIndex(), 2);
    log.clear();
    sheets[2]->Refuse = true;
    ClickTab(0);
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_EQ(log, (std::vector<String>{u"changing"}));
}

TEST_F(PageFixture, AcceleratorsSelectTabsUnlessTheChangeIsRefused) {
    EXPECT_EQ(pages->Perform(CM_DIALOGCHAR, u'a', 0), 1);
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_EQ(log, (std::vector<String>{u"changing", u"deactivate &Doklad", u"changed", u"activate &Adresa"}));
    log.clear();
    allow = false;
    EXPECT_EQ(pages->Perform(CM_DIALOGCHAR, u'B', 0), 1); // consumed all the same
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_EQ(pages->Perform(CM_DIALOGCHAR, u'x', 0), 0);
    sheets[1]->SetEnabled(false);
    allow = true;
    EXPECT_EQ(pages->Perform(CM_DIALOGCHAR, u'b', 0), 0); // a disabled page's tab cannot be selected
}

TEST_F(PageFixture, HiddenTabsMapToTheirPages) {
    sheets[0]->SetTabVisible(false);
    sheets[2]->SetImageIndex(7);
    EXPECT_EQ(pages->PageIndexOfTab(0), 1);
    EXPECT_EQ(pages->PageIndexOfTab(2), -1);
    EXPECT_EQ(sheets[2]->TabIndex(), 1);
    EXPECT_EQ(sheets[0]->TabIndex(), -1);
    EXPECT_EQ(pages->GetImageIndex(1), 7);
    EXPECT_EQ(pages->Tabs()->Objects(1), sheets[2]);
    EXPECT_EQ(pages->FindNextPage(sheets[2], true, false, false), sheets[0]);
    EXPECT_EQ(pages->FindNextPage(sheets[2], true, true, false), sheets[1]);
    sheets[1]->SetTabVisible(false);
    EXPECT_EQ(pages->FindNextPage(sheets[2], true, true, false), sheets[2]); // the only one that qualifies
    EXPECT_EQ(pages->FindNextPage(nullptr, false, false, false), sheets[2]);
}

TEST_F(PageFixture, CtrlTabTurnsThePages) {
    auto* edit = new TEdit(form);
    edit->SetParent(sheets[0]);
    edit->SetFocus();
    SetKeyboardShiftState((1 << ssCtrl) | (1 << ssShift));
    SendMessage(edit->Handle(), WM_KEYDOWN, VK_TAB, 0);
    SetKeyboardShiftState(0);
    EXPECT_EQ(pages->ActivePage(), sheets[2]); // backwards from the first page: the last one
    EXPECT_EQ(log.back(), u"activate &Adresa");
    SetKeyboardShiftState(1 << ssCtrl);
    pages->SetFocus();
    SendMessage(pages->Handle(), WM_KEYDOWN, VK_TAB, 0);
    SetKeyboardShiftState(0);
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
}

TEST_F(PageFixture, PagesComeAndGo) {
    sheets[1]->SetPageIndex(0);
    EXPECT_EQ(pages->Pages(0), sheets[1]);
    EXPECT_EQ(pages->Tabs()->Strings(0), u"&Banka");
    try {
        sheets[1]->SetPageIndex(3);
        ADD_FAILURE();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), u"3 is an invalid PageIndex value.  PageIndex must be between 0 and 2");
    }
    TQvclTabSheet loose(form);
    try {
        loose.SetHighlighted(true);
        ADD_FAILURE();
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), u"PageControl must first be assigned");
    }
    pages->SetActivePage(sheets[1]);
    delete sheets[1]; // the active page goes: the next one forward takes over
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    delete sheets[0];
    delete sheets[2];
    EXPECT_EQ(pages->ActivePage(), nullptr);
    EXPECT_EQ(pages->TabIndex(), -1);
    EXPECT_EQ(pages->PageCount(), 0);
}

TEST_F(PageFixture, TabPropertiesKeepTheirRules) {
    pages->SetTabPosition(tpLeft);
    EXPECT_TRUE(pages->MultiLine());
    try {
        pages->SetMultiLine(false);
        ADD_FAILURE();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), u"MultiLine must be True when TabPosition is tpLeft or tpRight");
    }
    EXPECT_THROW(pages->SetStyle(tsButtons), EInvalidOperation);
    pages->SetTabPosition(tpTop);
    pages->SetStyle(tsButtons);
    try {
        pages->SetTabPosition(tpBottom);
        ADD_FAILURE();
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), u"Tab position incompatible with current tab style");
    }
    try {
        pages->SetTabHeight(-1);
        ADD_FAILURE();
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), u"TQVclPageControl property out of range");
    }
    pages->SetScrollOpposite(true);
    EXPECT_TRUE(pages->MultiLine());
    pages->SetMultiLine(false);
    EXPECT_FALSE(pages->ScrollOpposite());
    const TRect last = pages->TabRect(2);
    EXPECT_EQ(pages->GetHitTestInfoAt(last.Right + 20, last.Top + 3), THitTests{htNowhere});
    EXPECT_EQ(pages->GetHitTestInfoAt(last.Left + 3, last.Top + 3), THitTests{htOnItem});
    EXPECT_EQ(pages->GetHitTestInfoAt(-5, 3), THitTests{});
    pages->ScrollTabs(-3); // nothing to scroll: nothing happens
    EXPECT_EQ(pages->FirstVisibleTab(), 0);
}

TEST_F(PageFixture, OwnerDrawnTabsAndThePicture) {
    std::vector<std::pair<Integer, bool>> drawn;
    struct Drawer {
        std::vector<std::pair<Integer, bool>>* d;
        TQVclPageControl* p;
        void Draw(TObject*, Integer index, const TRect& r, bool active) {
            d->emplace_back(index, active);
            p->Canvas()->Brush()->SetColor(active ? clYellow : clSilver);
            p->Canvas()->FillRect(r);
            p->Canvas()->Brush()->SetStyle(bsClear);
            p->Canvas()->TextOut(r.Left + 4, r.Top + 2, p->Tabs()->Strings(index));
        }
    } drawer{&drawn, pages};
    auto* label = new TLabel(form);
    label->SetParent(sheets[1]);
    label->SetCaption(u"Účet a banka");
    label->SetBounds(10, 10, 120, 20);
    pages->SetActivePage(sheets[1]);
    pages->OnDrawTab = TDrawTabEvent(&drawer, &Drawer::Draw);
    pages->SetOwnerDraw(true);
    auto picture = ControlPicture(pages);
    const char* dir = std::getenv("TMPDIR");
    picture->SaveToPNGFile(FromUtf8(std::string(dir ? dir : "/tmp") + "/page_control.png"));
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[1], std::make_pair(1, true));
    const TRect active = pages->TabRect(1);
    EXPECT_EQ(ColorToRGB(TColor(picture->Canvas()->Pixel(active.Left + 1, active.Bottom - 2))), clYellow);
    const TRect other = pages->TabRect(0);
    EXPECT_EQ(ColorToRGB(TColor(picture->Canvas()->Pixel(other.Right - 2, other.Bottom - 2))), clSilver);
}

TEST_F(PageFixture, ANewWindowKeepsTheTabsAndWidthsDecideWhenOneIsNeeded) {
    pages->SetActivePage(sheets[2]);
    const HWND first = pages->Handle();
    pages->SetHotTrack(true);
    EXPECT_NE(pages->Handle(), first);
    EXPECT_EQ(pages->Tabs()->Count(), 3);
    EXPECT_EQ(pages->Tabs()->Objects(2), sheets[2]);
    EXPECT_EQ(pages->TabIndex(), 2);
    const HWND second = pages->Handle();
    pages->SetTabWidth(80); // from automatic widths: a new window
    EXPECT_NE(pages->Handle(), second);
    EXPECT_EQ(pages->TabRect(1).Width(), 80);
    const HWND third = pages->Handle();
    pages->SetTabWidth(100); // between fixed widths: the tabs are only sized again
    EXPECT_EQ(pages->Handle(), third);
    EXPECT_EQ(pages->TabRect(1).Width(), 100);
}

// ---- Docking controls into the page control ----------------------------------------------------------------------
namespace {
struct DockPages : PageFixture {
    TPanel* tools = nullptr;
    TForm* docked = nullptr;
    void SetUp() override {
        PageFixture::SetUp();
        pages->SetDockSite(true);
        tools = new TPanel(form);
        tools->SetName(u"tools");
        tools->SetParent(form);
        tools->SetBounds(420, 10, 60, 60);
        tools->SetDragKind(dkDock);
        docked = new TForm(form);
        docked->SetDragKind(dkDock);
        docked->SetCaption(u"Výpisy\nz účtu");
    }
    TQvclTabSheet* Last() { return pages->Pages(pages->PageCount() - 1); }
    TRect TabOf(TQvclTabSheet* page) { return pages->TabRect(page->TabIndex()); }
};
} // namespace

TEST_F(DockPages, ADockedControlGetsAPageThatGoesWhenItIsUndocked) {
    docked->Show();
    ASSERT_TRUE(docked->ManualDock(pages));
    ASSERT_EQ(pages->PageCount(), 4);
    TQvclTabSheet* page = Last();
    EXPECT_EQ(docked->Parent(), page);
    EXPECT_EQ(docked->HostDockSite(), pages);
    EXPECT_EQ(docked->Align(), alClient);
    EXPECT_EQ(page->Caption(), u"Výpisy"); // the first line of the form's caption
    EXPECT_EQ(pages->ActivePage(), page);
    EXPECT_TRUE(page->TabVisible());
    EXPECT_EQ(pages->DockClientCount(), 1);

    // The client's caption and visibility reach its page.
    docked->SetCaption(u"Platby\r\ndnes");
    EXPECT_EQ(page->Caption(), u"Platby");
    EXPECT_EQ(pages->Tabs()->Strings(3), u"Platby");
    docked->Hide();
    EXPECT_FALSE(page->TabVisible());
    docked->Show();
    EXPECT_TRUE(page->TabVisible());

    // Docked again into the same control: its page moves to the end.
    tools->ManualDock(pages);
    ASSERT_EQ(pages->PageCount(), 5);
    EXPECT_EQ(tools->Parent(), Last());
    EXPECT_EQ(tools->Parent()->Caption(), u""); // not a form: no caption copied
    // A control that sits on a page cannot dock again (by a drag).
    TRect influence;
    bool canDock = true;
    pages->GetSiteInfo(docked, influence, TPoint(0, 0), canDock);
    EXPECT_FALSE(canDock);

    // Undocked: the page is freed and the next page is shown.
    TQvclTabSheet* toolsPage = Last();
    pages->SetActivePage(page);
    ASSERT_TRUE(docked->ManualDock(nullptr));
    EXPECT_EQ(docked->Parent(), nullptr);
    EXPECT_EQ(docked->Align(), alNone);
    EXPECT_EQ(pages->PageCount(), 4);
    EXPECT_EQ(pages->ActivePage(), toolsPage);
    EXPECT_EQ(pages->DockClientCount(), 1);
    docked->Hide();
}

TEST_F(DockPages, AHiddenControlGetsAHiddenTabAndAFailingDockFreesItsPage) {
    tools->Hide();
    tools->ManualDock(pages);
    ASSERT_EQ(pages->PageCount(), 4);
    EXPECT_FALSE(Last()->TabVisible());
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    EXPECT_EQ(pages->Tabs()->Count(), 3);

    // A page control that cannot dock into itself leaves no page behind.
    auto* inner = new TQVclPageControl(form);
    inner->SetParent(sheets[0]);
    inner->SetDockSite(true);
    EXPECT_THROW(pages->ManualDock(inner), EInvalidOperation);
    EXPECT_EQ(inner->PageCount(), 0);
}

TEST_F(DockPages, DraggingATabUndocksItsControlAndADoubleClickFloatsIt) {
    tools->ManualDock(pages);
    TQvclTabSheet* page = Last();
    // Pressing the tab starts the control's drag; dropped outside any site it floats there.
    const TRect tab = TabOf(page);
    const TPoint press = pages->ClientToScreen(TPoint(tab.Left + 5, tab.Top + 5));
    SetCursorPos(press.X, press.Y);
    pages->Perform(WM_LBUTTONDOWN, MK_LBUTTON, AtInPageControl(tab.Left + 5, tab.Top + 5));
    ASSERT_EQ(DockDragControl(), tools);
    const HWND capture = GetCapture();
    SendMessage(capture, WM_MOUSEMOVE, 0, AtInPageControl(700, 500));
    SendMessage(capture, WM_LBUTTONUP, 0, AtInPageControl(700, 500));
    EXPECT_TRUE(tools->Floating());
    EXPECT_EQ(pages->PageCount(), 3);

    // Dragged back onto the page control: a new page.
    tools->BeginDrag(true);
    const TPoint over = pages->ClientToScreen(TPoint(100, 100));
    SendMessage(GetCapture(), WM_MOUSEMOVE, 0, AtInPageControl(over.X, over.Y));
    SendMessage(GetCapture(), WM_LBUTTONUP, 0, AtInPageControl(over.X, over.Y));
    ASSERT_EQ(tools->HostDockSite(), pages);
    EXPECT_EQ(pages->PageCount(), 4);
    ProcessWindowMessages(); // the empty floating form goes

    // A double click on its tab floats it; not a dock site: a click only selects.
    const TRect again = TabOf(Last());
    pages->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, AtInPageControl(again.Left + 5, again.Top + 5));
    EXPECT_TRUE(tools->Floating());
    EXPECT_EQ(tools->Align(), alNone);
    EXPECT_EQ(pages->PageCount(), 3);
    tools->ManualDock(pages);
    ProcessWindowMessages();
    pages->SetDockSite(false);
    const TRect plain = TabOf(Last());
    pages->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, AtInPageControl(plain.Left + 5, plain.Top + 5));
    EXPECT_EQ(tools->HostDockSite(), pages);
}

TEST_F(PageFixture, ARightToLeftPageControlRunsItsTabsFromTheRight) {
    SetSysLocaleMiddleEast(true);
    pages->SetBiDiMode(bdRightToLeft);
    pages->RecreateWnd();
    const Integer w = pages->ClientWidth();
    const TRect first = pages->TabRect(0), second = pages->TabRect(1);
    EXPECT_EQ(first.Right, w - 2);
    EXPECT_LT(second.Right, first.Left + 1);
    // Clicks find the tabs where they show; their captions read normally.
    ClickTab(2);
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_EQ(pages->IndexOfTabAt(first.Right - 3, first.Top + 3), 0);
    auto picture = ControlPicture(pages);
    const char* dir = std::getenv("TMPDIR");
    picture->SaveToPNGFile(FromUtf8(std::string(dir ? dir : "/tmp") + "/page_control_rtl.png"));
    // Tabs on a side stay on that side.
    pages->SetTabPosition(tpLeft);
    EXPECT_LT(pages->TabRect(0).Left, 10);
    SetSysLocaleMiddleEast(false);
}
