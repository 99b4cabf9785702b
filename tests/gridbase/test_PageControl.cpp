#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <utility>

#include "FreeingAtFiring.h"
#include "gridbase/uVclComCtrls.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/MessageBox.h"
#include "platform/vcl/Docking.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Themes.h"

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
    using TQVclPageControl::ChangeScale;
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
        sheets.clear();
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

TEST_F(PageFixture, ASheetsParentFollowsItsPageControl) {
    auto* other = new TTestPages(form);
    other->SetParent(form);
    sheets[2]->SetPageControl(other);
    EXPECT_EQ(sheets[2]->Parent(), other);
    EXPECT_EQ(other->PageCount(), 1);
    sheets[2]->SetPageControl(nullptr);
    EXPECT_EQ(sheets[2]->PageControl(), nullptr);
    EXPECT_EQ(sheets[2]->Parent(), nullptr);
    EXPECT_EQ(other->PageCount(), 0);
    EXPECT_EQ(other->ControlCount(), 0);
    sheets[2]->SetPageControl(pages);
    EXPECT_EQ(sheets[2]->Parent(), pages);
    EXPECT_EQ(pages->PageCount(), 3);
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

TEST_F(PageFixture, TheActivePageLosingItsTabOrGoingHandsOverToTheNextPage) {
    // the last page goes: the next one forward is the first one
    pages->SetActivePage(sheets[2]);
    auto* last = sheets[2];
    sheets.pop_back();
    delete last;
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    EXPECT_EQ(pages->TabIndex(), 0);
    // a hidden tab: the selection stays at its place and its page shows
    auto* third = new TFrameSheet(form);
    third->SetCaption(u"Tretia");
    third->SetPageControl(pages);
    sheets.push_back(third);
    pages->SetActivePage(sheets[1]);
    sheets[1]->SetTabVisible(false);
    EXPECT_EQ(pages->TabIndex(), 1);
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_TRUE(sheets[2]->Visible());
    EXPECT_FALSE(sheets[1]->Visible());
    // the last tab hidden: the selection goes to the tab before it
    sheets[2]->SetTabVisible(false);
    EXPECT_EQ(pages->TabIndex(), 0);
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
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
    // the tab list names the tab a refused call was about
    TStrings* tabs = pages->Tabs();
    struct {
        std::function<void()> Call;
        const char16_t* Message;
    } refused[] = {{[&] { tabs->Strings(7); }, u"Failed to retrieve tab at index 7"},
                   {[&] { tabs->Objects(7); }, u"Failed to get object at index 7"},
                   {[&] { tabs->SetStrings(7, u"X"); }, u"Failed to set tab \"X\" at index 7"},
                   {[&] { tabs->SetObjects(7, nullptr); }, u"Failed to set object at index 7"},
                   {[&] { tabs->Insert(-1, u"Y"); }, u"Failed to set tab \"Y\" at index -1"},
                   {[&] { tabs->Delete(7); }, u"Failed to delete tab at index 7"}};
    for (const auto& r : refused) {
        try {
            r.Call();
            ADD_FAILURE() << ToUtf8(r.Message);
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), r.Message);
        }
    }
    EXPECT_EQ(tabs->Count(), 3);
}

TEST_F(PageFixture, TabSizesBeyondSixteenBitsAreRefusedAndChangeNothing) {
    pages->SetTabHeight(30);
    pages->SetTabWidth(80);
    for (Integer size : {32768, 70000}) {
        SCOPED_TRACE(size);
        try {
            pages->SetTabHeight(size);
            ADD_FAILURE();
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(e.Message(), u"TQVclPageControl property out of range");
        }
        EXPECT_THROW(pages->SetTabWidth(size), EInvalidOperation);
        EXPECT_EQ(pages->TabHeight(), 30);
        EXPECT_EQ(pages->TabWidth(), 80);
        EXPECT_EQ(pages->TabRect(0).Height(), 30); // the tabs keep the size the properties read
    }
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

// A resize handler of the docked control that raises at its first, second or third firing while it moves between
// the page control, a panel and the screen, or that of the panel's filler as the panel realigns once the control
// left it: the error reaches the caller, the control lives on where it stands (a floating form shows it), its host
// is the site it stands in (none when it stands nowhere), no empty page or floating form is left, and it docks and
// floats again afterwards.
namespace {
enum class TPageMove { IntoPages, PagesToFloat, PagesToPanel, PanelToPages, PanelToFloat };
struct TRaisingDockCase {
    const char* Name;
    bool Form; // the docked form, else the panel
    TAlign Align;
    TPageMove Move;
    int Firing;
    bool Filler = false; // the panel's filler raises, else the control
};
const TRaisingDockCase kRaisingDockCases[] = {
    {"into the pages 1", false, alNone, TPageMove::IntoPages, 1},
    {"into the pages 2", false, alNone, TPageMove::IntoPages, 2},
    {"aligned into the pages 1", false, alTop, TPageMove::IntoPages, 1},
    {"aligned into the pages 2", false, alTop, TPageMove::IntoPages, 2},
    {"aligned into the pages 3", false, alTop, TPageMove::IntoPages, 3},
    {"from a panel aligned into the pages 1", false, alTop, TPageMove::PanelToPages, 1},
    {"from a panel aligned into the pages 2", false, alTop, TPageMove::PanelToPages, 2},
    {"from the pages into a panel 1", false, alTop, TPageMove::PagesToPanel, 1},
    {"floated from the pages 1", false, alNone, TPageMove::PagesToFloat, 1},
    {"floated from the pages 2", false, alNone, TPageMove::PagesToFloat, 2},
    {"floated from the pages 3", false, alNone, TPageMove::PagesToFloat, 3},
    {"a form floated from the pages 1", true, alNone, TPageMove::PagesToFloat, 1},
    {"a form floated from the pages 2", true, alNone, TPageMove::PagesToFloat, 2},
    {"from a panel whose filler raises into the pages", false, alTop, TPageMove::PanelToPages, 1, true},
    {"floated from a panel whose filler raises", false, alTop, TPageMove::PanelToFloat, 1, true},
};
void PrintTo(const TRaisingDockCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }
struct TResizeRaiser {
    int Left = 0;
    void Resized(TObject*) {
        if (Left > 0 && --Left == 0) throw EInvalidOperation(u"refused");
    }
};
struct DockPagesRaising : DockPages, ::testing::WithParamInterface<TRaisingDockCase> {};
} // namespace

TEST_P(DockPagesRaising, AResizeHandlersErrorLeavesTheControlDockedWhereItStands) {
    const TRaisingDockCase& k = GetParam();
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(420, 80, 70, 150);
    panel->SetDockSite(true);
    TControl* c = k.Form ? static_cast<TControl*>(docked) : tools;
    if (k.Form) docked->Show();
    TResizeRaiser raiser;
    c->SetUndockWidth(c->Width() + 30);
    c->SetAlign(k.Align);
    TControl* raising = c;
    if (k.Filler) {
        raising = new TPanel(form);
        raising->SetParent(panel);
        raising->SetAlign(alClient);
    }
    raising->OnResize = TNotifyEvent(&raiser, &TResizeRaiser::Resized);
    if (k.Move == TPageMove::PagesToFloat || k.Move == TPageMove::PagesToPanel) ASSERT_TRUE(c->ManualDock(pages));
    if (k.Move == TPageMove::PanelToPages || k.Move == TPageMove::PanelToFloat) ASSERT_TRUE(c->ManualDock(panel));
    const TSurvival alive(c);
    raiser.Left = k.Firing;
    try {
        c->ManualDock(k.Move == TPageMove::PagesToFloat || k.Move == TPageMove::PanelToFloat ? nullptr
                      : k.Move == TPageMove::PagesToPanel ? static_cast<TWinControl*>(panel)
                                                          : pages);
    } catch (const EInvalidOperation&) {
    }
    raiser.Left = 0;
    ASSERT_TRUE(alive);
    TControl* standsIn = c->Parent();
    if (auto* page = dynamic_cast<TQvclTabSheet*>(standsIn)) standsIn = page->PageControl();
    if (standsIn == form) standsIn = nullptr;
    EXPECT_EQ(c->HostDockSite(), standsIn);
    if (auto* floating = dynamic_cast<TCustomDockForm*>(standsIn)) EXPECT_TRUE(floating->Visible());
    for (Integer i = 0; i < Screen()->FormCount(); ++i)
        if (auto* floating = dynamic_cast<TCustomDockForm*>(Screen()->Forms(i)); floating && floating->Visible())
            EXPECT_GT(floating->ControlCount(), 0) << "an empty floating form is shown";
    EXPECT_EQ(pages->PageCount(), 3 + (standsIn == pages ? 1 : 0));
    for (Integer i = 3; i < pages->PageCount(); ++i) EXPECT_EQ(pages->Pages(i)->ControlCount(), 1);
    // it docks and floats again, and its page goes with it
    ASSERT_TRUE(c->ManualDock(panel));
    EXPECT_EQ(c->HostDockSite(), panel);
    EXPECT_EQ(pages->PageCount(), 3);
    ASSERT_TRUE(c->ManualDock(pages));
    EXPECT_EQ(c->Parent(), Last());
    EXPECT_EQ(pages->PageCount(), 4);
    ASSERT_TRUE(c->ManualDock(nullptr));
    EXPECT_TRUE(c->Floating());
    EXPECT_EQ(pages->PageCount(), 3);
    c->ManualDock(panel);
    if (k.Form) docked->Hide();
    ProcessWindowMessages();
}

INSTANTIATE_TEST_SUITE_P(Handlers, DockPagesRaising, ::testing::ValuesIn(kRaisingDockCases),
                         [](const ::testing::TestParamInfo<TRaisingDockCase>& AInfo) {
                             std::string name;
                             for (const char* c = AInfo.param.Name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                                 else if (*c == ' ') name += '_';
                             return name;
                         });

// A move of a control docked on a page that fails before the control leaves its page (the new site refuses it,
// the floating form cannot be made or its resize handler raises, the new page's resize handler raises; by a call
// or by a drag): the error reaches the caller, the control stays on its page filling it as before, and it moves on
// afterwards with its page going.
namespace {
// A floating form and a page whose resize handler raises.
class TRaisingDockForm : public TCustomDockForm {
    QX_CLASS(TRaisingDockForm, TCustomDockForm)
public:
    explicit TRaisingDockForm(TComponent* AOwner = nullptr) : TCustomDockForm(AOwner) {
        OnResize = TNotifyEvent(this, &TRaisingDockForm::Resized);
    }
    void Resized(TObject*) { throw EInvalidOperation(u"refused"); }
};
class TRaisingSheet : public TQvclTabSheet {
    QX_CLASS(TRaisingSheet, TQvclTabSheet)
public:
    explicit TRaisingSheet(TComponent* AOwner = nullptr) : TQvclTabSheet(AOwner) {
        OnResize = TNotifyEvent(this, &TRaisingSheet::Resized);
    }
    void Resized(TObject*) { throw EInvalidOperation(u"refused"); }
};
class TRaisingPages : public TQVclPageControl {
public:
    using TQVclPageControl::TQVclPageControl;
    TClass GetTabSheetClass() override { return &TRaisingSheet::StaticClassInfo(); }
};
} // namespace

TEST_F(DockPages, AMoveThatFailsBeforeTheControlLeavesItsPageLeavesItFillingThePage) {
    RegisterClass<TRaisingDockForm>();
    RegisterClass<TRaisingSheet>();
    auto* plain = new TPanel(form);
    plain->SetParent(form);
    plain->SetBounds(420, 80, 70, 60);
    auto* inner = new TPanel(form);
    inner->SetParent(tools);
    inner->SetBounds(0, 0, 20, 20);
    inner->SetDockSite(true);
    auto* other = new TRaisingPages(form);
    other->SetParent(form);
    other->SetBounds(420, 150, 70, 100);
    other->SetDockSite(true);
    const struct {
        const char* Name;
        std::function<void()> Move;
    } cases[] = {
        {"into a panel that is no dock site", [&] { tools->ManualDock(plain); }},
        {"into a panel on itself", [&] { tools->ManualDock(inner); }},
        {"floated on a class that is no form",
         [&] {
             tools->SetFloatingDockSiteClass(&TPanel::StaticClassInfo());
             tools->ManualDock(nullptr);
         }},
        {"floated on a form whose resize handler raises",
         [&] {
             tools->SetFloatingDockSiteClass(&TRaisingDockForm::StaticClassInfo());
             tools->ManualDock(nullptr);
         }},
        {"into pages whose new page's resize handler raises", [&] { tools->ManualDock(other); }},
        {"dragged onto pages whose new page's resize handler raises",
         [&] {
             tools->BeginDrag(true);
             const TPoint over = other->ClientToScreen(TPoint(30, 50));
             SendMessage(GetCapture(), WM_MOUSEMOVE, 0, AtInPageControl(over.X, over.Y));
             SendMessage(GetCapture(), WM_LBUTTONUP, 0, AtInPageControl(over.X, over.Y));
         }},
    };
    ASSERT_TRUE(tools->ManualDock(pages));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TQvclTabSheet* page = Last();
        ASSERT_EQ(tools->Align(), alClient);
        EXPECT_THROW(c.Move(), Exception);
        tools->SetFloatingDockSiteClass(nullptr);
        EXPECT_EQ(tools->Parent(), page);
        EXPECT_EQ(tools->HostDockSite(), pages);
        EXPECT_EQ(tools->Align(), alClient);
        EXPECT_EQ(tools->BoundsRect(), page->ClientRect());
        EXPECT_EQ(pages->PageCount(), 4);
        EXPECT_EQ(other->PageCount(), 0);
        // it moves on, and its page goes with it
        ASSERT_TRUE(tools->ManualDock(nullptr));
        EXPECT_TRUE(tools->Floating());
        EXPECT_EQ(tools->Align(), alNone);
        EXPECT_EQ(pages->PageCount(), 3);
        ASSERT_TRUE(tools->ManualDock(pages));
        ProcessWindowMessages();
    }
}

// A move of a control docked on a page whose new site's handler frees the control or that site instead of raising
// (the floating form's resize as it is sized, the new page's resize as it comes in): the move ends there without
// touching what is gone; a control that did not leave stays on its page filling it, and moves on afterwards.
namespace {
// A floating form and a page whose resize handler runs the given action once.
std::function<void()> gResizeAction;
void RunResizeAction(TObject*) {
    if (auto action = std::exchange(gResizeAction, nullptr)) action();
}
class TFreeingDockForm : public TCustomDockForm {
    QX_CLASS(TFreeingDockForm, TCustomDockForm)
public:
    explicit TFreeingDockForm(TComponent* AOwner = nullptr) : TCustomDockForm(AOwner) {
        OnResize = TNotifyEvent(this, &TFreeingDockForm::Resized);
    }
    void Resized(TObject* ASender) { RunResizeAction(ASender); }
};
class TFreeingSheet : public TQvclTabSheet {
    QX_CLASS(TFreeingSheet, TQvclTabSheet)
public:
    explicit TFreeingSheet(TComponent* AOwner = nullptr) : TQvclTabSheet(AOwner) {
        OnResize = TNotifyEvent(this, &TFreeingSheet::Resized);
    }
    void Resized(TObject* ASender) { RunResizeAction(ASender); }
};
class TFreeingPages : public TQVclPageControl {
public:
    using TQVclPageControl::TQVclPageControl;
    TClass GetTabSheetClass() override { return &TFreeingSheet::StaticClassInfo(); }
};
} // namespace

TEST_F(DockPages, AMoveWhoseNewSitesHandlerFreesTheControlOrThatSiteEndsThere) {
    RegisterClass<TFreeingDockForm>();
    RegisterClass<TFreeingSheet>();
    auto* other = new TFreeingPages(form);
    other->SetParent(form);
    other->SetBounds(420, 150, 70, 100);
    other->SetDockSite(true);
    enum TTo { toFloat, toOther };
    enum TFrees { frClient, frNewSite };
    const struct {
        const char* Name;
        TTo To;
        TFrees Frees;
    } cases[] = {
        {"floated, the form's resize frees the control", toFloat, frClient},
        {"floated, the form's resize frees the form", toFloat, frNewSite},
        {"into pages, the new page's resize frees the control", toOther, frClient},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* client = new TPanel(form);
        client->SetParent(form);
        client->SetDragKind(dkDock);
        client->SetFloatingDockSiteClass(&TFreeingDockForm::StaticClassInfo());
        ASSERT_TRUE(client->ManualDock(pages));
        TQvclTabSheet* page = Last();
        const TSurvival alive(client);
        gResizeAction = [&, c] {
            if (c.Frees == frClient) delete client;
            else delete Screen()->Forms(Screen()->FormCount() - 1);
        };
        if (c.To == toFloat) client->ManualDock(nullptr);
        else client->ManualDock(other);
        gResizeAction = nullptr;
        EXPECT_EQ(other->PageCount(), 0);
        if (c.Frees == frClient) {
            EXPECT_FALSE(alive);
            delete page;
        } else {
            ASSERT_TRUE(alive);
            EXPECT_EQ(client->Parent(), page);
            EXPECT_EQ(client->HostDockSite(), pages);
            EXPECT_EQ(client->Align(), alClient);
            EXPECT_EQ(client->BoundsRect(), page->ClientRect());
            ASSERT_TRUE(client->ManualDock(nullptr));
            EXPECT_TRUE(client->Floating());
            delete client->HostDockSite(); // and the control on it
        }
        EXPECT_EQ(pages->PageCount(), 3);
        ProcessWindowMessages();
    }
}

// Two controls docked on one page control, the second moved out by a handler while the first moves (the first's
// floating form as it is sized), the first's move going on or raising: each page goes with its own control, and a
// first control that stays keeps filling its page.
TEST_F(DockPages, AMoveInsideAnotherOfTheSamePagesLeavesEachPageToItsControl) {
    RegisterClass<TFreeingDockForm>();
    for (const bool raising : {false, true}) {
        SCOPED_TRACE(raising ? "raising" : "going on");
        auto* first = new TPanel(form);
        first->SetParent(form);
        first->SetDragKind(dkDock);
        first->SetFloatingDockSiteClass(&TFreeingDockForm::StaticClassInfo());
        ASSERT_TRUE(first->ManualDock(pages));
        TQvclTabSheet* firstPage = Last();
        ASSERT_TRUE(tools->ManualDock(pages));
        const TSurvival firstPageAlive(firstPage);
        gResizeAction = [&] {
            ASSERT_TRUE(tools->ManualDock(nullptr));
            if (raising) throw EInvalidOperation(u"refused");
        };
        if (raising) EXPECT_THROW(first->ManualDock(nullptr), EInvalidOperation);
        else EXPECT_TRUE(first->ManualDock(nullptr));
        gResizeAction = nullptr;
        EXPECT_TRUE(tools->Floating());
        EXPECT_EQ(first->Floating(), !raising);
        EXPECT_EQ(bool(firstPageAlive), raising);
        EXPECT_EQ(pages->PageCount(), raising ? 4 : 3);
        if (raising) {
            EXPECT_EQ(first->Parent(), firstPage);
            EXPECT_EQ(first->Align(), alClient);
            EXPECT_EQ(first->BoundsRect(), firstPage->ClientRect());
            delete firstPage; // and the control on it
        } else {
            delete first->HostDockSite();
        }
        ASSERT_TRUE(tools->ManualDock(pages));
        ProcessWindowMessages();
    }
}

// A double click on a docked control's tab floats it; the page change as it leaves runs the page control's
// handlers, which may free the control, the page control or the form: the float ends there.
TEST_F(DockPages, ATabsDoubleClickEndsWhereThePageChangeFreesTheClientThePagesOrTheForm) {
    const struct {
        const char* Name;
        bool Changing; // OnChanging, else OnChange
        int Victim;    // the control, the page control, the form
    } cases[] = {{"OnChanging frees the control", true, 0}, {"OnChange frees the control", false, 0},
                 {"OnChanging frees the pages", true, 1},   {"OnChange frees the pages", false, 1},
                 {"OnChanging frees the form", true, 2},    {"OnChange frees the form", false, 2}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!first) TearDown(), SetUp();
        first = false;
        ASSERT_TRUE(tools->ManualDock(pages));
        TComponent* const victims[] = {tools, pages, form};
        TComponent* victim = victims[c.Victim];
        const TSurvival toolsAlive(tools);
        TFreeingAtFiring<TComponent> freer(&victim, 1);
        if (c.Changing) pages->OnChanging = freer.Handler<TTabChangingEvent>();
        else pages->OnChange = freer.Handler<TNotifyEvent>();
        const TRect tab = TabOf(Last());
        pages->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, AtInPageControl(tab.Left + 5, tab.Top + 5));
        EXPECT_EQ(victim, nullptr);
        if (c.Victim == 2) form = nullptr;
        else if (c.Victim == 0) EXPECT_EQ(pages->PageCount(), 3);
        // what floats goes with its floating form
        if (toolsAlive && tools->Floating()) delete tools->HostDockSite();
        ProcessWindowMessages();
    }
}

// The pages laid out anew, or a sheet's new border, realign their children, whose limits asked for may free the
// page control, the sheet or the form: the layout ends there.
TEST_F(PageFixture, ARealignWhoseHandlerFreesThePagesTheSheetOrTheFormEndsThere) {
    enum TWay { wTabs, wBorder };
    const struct {
        const char* Name;
        TWay Way;
        bool FreesForm;
    } cases[] = {{"tabs, the pages", wTabs, false},
                 {"tabs, the form", wTabs, true},
                 {"border, the sheet", wBorder, false},
                 {"border, the form", wBorder, true}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!first) TearDown(), SetUp();
        first = false;
        TControl* asker = sheets[0];
        TComponent* victim = pages;
        if (c.Way == wBorder) {
            auto* child = new TPanel(form);
            child->SetParent(sheets[0]);
            child->SetAlign(alClient);
            asker = child;
            victim = sheets[0];
        }
        if (c.FreesForm) victim = form;
        TFreeingAtFiring<TComponent> freer(&victim, 1);
        asker->OnConstrainedResize = freer.Handler<TConstrainedResizeEvent>();
        if (c.Way == wTabs) pages->Perform(WM_SIZE, 0, 0);
        else sheets[0]->SetBorderWidth(4);
        EXPECT_EQ(victim, nullptr);
        if (c.FreesForm) form = nullptr;
    }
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

// ---- Leaving a page, pages after streaming, names of images, shown controls --------------------------------------
TEST_F(PageFixture, AFocusedControlThatWillNotLeaveKeepsItsPage) {
    auto* edit = new TEdit(form);
    edit->SetParent(sheets[0]);
    edit->SetFocus();
    // The exit takes the focus back (a value it cannot accept), or raises.
    struct Keeper {
        TEdit* e;
        bool raise = false;
        void Exit(TObject*) {
            if (raise) throw EConvertError(u"'31.02.' nie je platný dátum");
            e->SetFocus();
        }
    } keeper{edit};
    edit->OnExit = TNotifyEvent(&keeper, &Keeper::Exit);
    auto onePageShown = [&](TQvclTabSheet* page) {
        EXPECT_EQ(pages->ActivePage(), page);
        EXPECT_EQ(pages->TabIndex(), page->TabIndex());
        for (TFrameSheet* s : sheets) EXPECT_EQ(s->Visible(), s == page) << ToUtf8(s->Caption());
    };
    ClickTab(1);
    onePageShown(sheets[0]);
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(std::count(log.begin(), log.end(), u"deactivate &Doklad"), 0);
    keeper.raise = true;
    EXPECT_THROW(ClickTab(2), EConvertError);
    onePageShown(sheets[0]);
    EXPECT_THROW(pages->SetActivePage(sheets[2]), EConvertError);
    onePageShown(sheets[0]);
    // Once it lets go, the switch goes ahead and the focus stays on the page control's side.
    edit->OnExit = TNotifyEvent();
    ClickTab(1);
    onePageShown(sheets[1]);
    EXPECT_FALSE(edit->Focused());
    EXPECT_EQ(log.back(), u"activate &Banka");
}

TEST_F(PageFixture, ASwitchThatStopsAtAControlThatWillNotLeaveReportsNoChange) {
    auto* edit = new TEdit(form);
    edit->SetParent(sheets[0]);
    edit->SetFocus();
    struct Keeper {
        TEdit* e;
        void Exit(TObject*) { e->SetFocus(); }
    } keeper{edit};
    edit->OnExit = TNotifyEvent(&keeper, &Keeper::Exit);
    struct TRoad {
        const char* Name;
        std::function<void()> Go;
    };
    const TRoad roads[] = {
        {"tab clicked", [&] { ClickTab(1); }},
        {"Ctrl+Tab",
         [&] {
             SetKeyboardShiftState(1 << ssCtrl);
             SendMessage(edit->Handle(), WM_KEYDOWN, VK_TAB, 0);
             SetKeyboardShiftState(0);
         }},
        {"accelerator", [&] { EXPECT_EQ(pages->Perform(CM_DIALOGCHAR, u'b', 0), 1); }},
    };
    for (const TRoad& road : roads) {
        SCOPED_TRACE(road.Name);
        log.clear();
        road.Go();
        EXPECT_EQ(pages->ActivePage(), sheets[0]);
        EXPECT_EQ(pages->TabIndex(), 0);
        EXPECT_TRUE(edit->Focused());
        EXPECT_EQ(log, (std::vector<String>{u"changing"})); // neither changed nor entered again
    }
    // once the control lets go, every road reports its change and enters the new page
    edit->OnExit = TNotifyEvent();
    log.clear();
    ClickTab(1);
    EXPECT_EQ(log, (std::vector<String>{u"changing", u"deactivate &Doklad", u"changed", u"activate &Banka"}));
}

TEST_F(PageFixture, ShowAndHideFollowTheShowingAndAFailingHandlerDoesNotStopTheSwitch) {
    std::vector<String> seen;
    struct Watch {
        std::vector<String>* seen;
        bool raise = false;
        void Show(TObject* s) {
            seen->push_back(u"show " + static_cast<TControl*>(s)->Caption());
            if (raise) throw Exception(u"Stránku nemožno zobraziť");
        }
        void Hide(TObject* s) { seen->push_back(u"hide " + static_cast<TControl*>(s)->Caption()); }
    } watch{&seen};
    for (TFrameSheet* s : sheets) {
        s->OnShow = TNotifyEvent(&watch, &Watch::Show);
        s->OnHide = TNotifyEvent(&watch, &Watch::Hide);
    }
    ClickTab(1);
    EXPECT_EQ(seen, (std::vector<String>{u"show &Banka", u"hide &Doklad"}));
    seen.clear();
    watch.raise = true;
    ClearMessageBoxCalls();
    EXPECT_NO_THROW(ClickTab(2));
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_FALSE(sheets[1]->Visible());
    EXPECT_TRUE(sheets[2]->Visible());
    EXPECT_EQ(seen, (std::vector<String>{u"show &Adresa", u"hide &Banka"}));
    ASSERT_FALSE(MessageBoxCalls().empty());
    // shown as the application shows an error
    EXPECT_EQ(MessageBoxCalls().back().Text, u"Stránku nemožno zobraziť.");
    // the form going away hides the shown page
    seen.clear();
    watch.raise = false;
    form->Hide();
    EXPECT_EQ(seen, (std::vector<String>{u"hide &Adresa"}));
}

TEST_F(PageFixture, AControlShownOnAPageBringsItsPageForwardAndTheDesignerMayClickOtherTabs) {
    auto* edit = new TEdit(form);
    edit->SetVisible(false);
    edit->SetParent(sheets[2]);
    edit->Show();
    EXPECT_TRUE(edit->Visible());
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_EQ(pages->TabIndex(), 2);
    const TRect other = pages->TabRect(0), selected = pages->TabRect(2);
    EXPECT_EQ(pages->Perform(CM_DESIGNHITTEST, 0, AtInPageControl(other.Left + 5, other.Top + 5)), 1);
    EXPECT_EQ(pages->Perform(CM_DESIGNHITTEST, 0, AtInPageControl(selected.Left + 5, selected.Top + 5)), 0);
    EXPECT_EQ(pages->Perform(CM_DESIGNHITTEST, 0, AtInPageControl(5, 150)), 0);
}

namespace {
// An image list that names its images.
class TNamedImages : public TCustomImageList {
public:
    using TCustomImageList::TCustomImageList;
    std::vector<String> names{u"doklad", u"banka", u"adresa"};
    bool IsImageNameAvailable() const override { return true; }
    Integer GetIndexByName(const String& n) const override {
        auto it = std::find(names.begin(), names.end(), n);
        return it == names.end() ? -1 : Integer(it - names.begin());
    }
    String GetNameByIndex(Integer i) const override {
        return i >= 0 && i < Integer(names.size()) ? names[size_t(i)] : String();
    }
};
} // namespace

TEST_F(PageFixture, ImageNamesAndIndexesAgreeThroughAListThatNamesItsImages) {
    TQvclTabSheet fresh(form);
    EXPECT_EQ(fresh.ImageIndex(), 0);
    EXPECT_EQ(fresh.ImageName(), u"");
    // without a naming list the name is only kept
    sheets[0]->SetImageName(u"adresa");
    EXPECT_EQ(sheets[0]->ImageIndex(), 0);
    TNamedImages images(form);
    pages->SetImages(&images); // the pages are checked against the new list
    EXPECT_EQ(sheets[0]->ImageIndex(), 2);
    EXPECT_EQ(sheets[1]->ImageName(), u"doklad");
    sheets[1]->SetImageName(u"banka");
    EXPECT_EQ(sheets[1]->ImageIndex(), 1);
    EXPECT_EQ(pages->GetImageIndex(1), 1);
    sheets[2]->SetImageIndex(1);
    EXPECT_EQ(sheets[2]->ImageName(), u"banka");
    // the list changes: the names hold, the indexes follow them
    images.names = {u"banka", u"adresa", u"doklad"};
    TBitmap picture(16, 16);
    images.Add(&picture); // a change of the list reaches the page control
    EXPECT_EQ(sheets[0]->ImageIndex(), 1);
    EXPECT_EQ(sheets[1]->ImageIndex(), 0);
    pages->SetImages(nullptr);
}

TEST(PageStream, AStoredPageControlComesBackWithItsActivePageHighlightAndPageOrder) {
    RegisterClass<TQVclPageControl>();
    TMemoryStream text;
    ObjectTextToBinary(u"object Form1: TForm\n"
                       u"  object Pages: TQVclPageControl\n"
                       u"    ActivePage = Second\n"
                       u"    object First: TQvclTabSheet\n      Caption = 'Prvá'\n    end\n"
                       u"    object Second: TQvclTabSheet\n      Caption = 'Druhá'\n      ImageIndex = 4\n    end\n"
                       u"    object Third: TQvclTabSheet\n      Caption = 'Tretia'\n      Highlighted = True\n"
                       u"      BorderWidth = 6\n    end\n"
                       u"  end\nend\n",
                       &text);
    TForm form;
    text.SetPosition(0);
    ReadComponentFromStream(&text, &form);
    auto* pages = dynamic_cast<TQVclPageControl*>(form.FindComponent(u"Pages"));
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->PageCount(), 3);
    auto* second = dynamic_cast<TQvclTabSheet*>(form.FindComponent(u"Second"));
    auto* third = dynamic_cast<TQvclTabSheet*>(form.FindComponent(u"Third"));
    EXPECT_EQ(pages->ActivePage(), second);
    EXPECT_EQ(pages->TabIndex(), 1);
    EXPECT_TRUE(second->Visible());
    EXPECT_FALSE(third->Visible());
    EXPECT_TRUE(third->Highlighted());
    EXPECT_TRUE(pages->TabHighlighted(2));
    EXPECT_FALSE(pages->TabHighlighted(1));
    EXPECT_EQ(pages->Pages(0)->ImageIndex(), 0);
    EXPECT_EQ(second->ImageIndex(), 4);
    EXPECT_EQ(third->BorderWidth(), 6);
    EXPECT_EQ(third->AlignArea(), TRect(6, 6, third->ClientWidth() - 6, third->ClientHeight() - 6));
    // written in page order after a move, read back in that order
    third->SetPageIndex(0);
    EXPECT_TRUE(pages->TabHighlighted(0)); // the highlight goes with its page's tab
    TMemoryStream written;
    WriteComponentToStream(&written, &form);
    TForm again;
    written.SetPosition(0);
    ReadComponentFromStream(&written, &again);
    auto* pages2 = dynamic_cast<TQVclPageControl*>(again.FindComponent(u"Pages"));
    ASSERT_NE(pages2, nullptr);
    ASSERT_EQ(pages2->PageCount(), 3);
    EXPECT_EQ(pages2->Pages(0)->Name(), u"Third");
    EXPECT_EQ(pages2->Pages(1)->Name(), u"First");
    EXPECT_EQ(pages2->ActivePage(), again.FindComponent(u"Second"));
    EXPECT_TRUE(pages2->TabHighlighted(0));
    // a stream's child order is the page order
    pages2->SetChildOrder(pages2->Pages(2), 0);
    EXPECT_EQ(pages2->Pages(0)->Name(), u"Second");
}

// A highlight belongs to its tab, as the tab window keeps it: tabs put in or taken out before it, or all of
// them cleared, do not leave it on the position.
TEST_F(PageFixture, AHighlightStaysWithItsTabWhenTabsComeAndGo) {
    auto* tabs = new TQVclCustomTabControl(form);
    tabs->SetParent(form);
    const struct {
        const char* Change;
        std::function<void(TStrings*)> Do;
        std::vector<bool> Marks;
    } cases[] = {
        {"a tab before it deleted", [](TStrings* t) { t->Delete(0); }, {true, false}},
        {"a tab after it deleted", [](TStrings* t) { t->Delete(2); }, {false, true}},
        {"a tab inserted before it", [](TStrings* t) { t->Insert(0, u"Nová"); }, {false, false, true, false}},
        {"a tab added", [](TStrings* t) { t->Add(u"Nová"); }, {false, true, false, false}},
        {"its tab deleted", [](TStrings* t) { t->Delete(1); }, {false, false}},
        {"all cleared and added anew", [](TStrings* t) { t->Clear(); t->Add(u"a"); t->Add(u"b"); }, {false, false}},
        {"exchanged with the first", [](TStrings* t) { t->Exchange(0, 1); }, {true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        TStrings* t = tabs->GetTabs();
        t->Clear();
        for (const char16_t* caption : {u"Doklad", u"Banka", u"Adresa"}) t->Add(caption);
        tabs->Perform(TCM_HIGHLIGHTITEM, 1, 1);
        c.Do(t);
        ASSERT_EQ(t->Count(), Integer(c.Marks.size()));
        for (Integer i = 0; i < t->Count(); ++i) EXPECT_EQ(tabs->TabHighlighted(i), c.Marks[size_t(i)]) << i;
    }
}

TEST_F(PageFixture, AHighlightedTabIsPaintedInTheHighlightColour) {
    auto countHighlight = [&](Integer tab) {
        auto picture = ControlPicture(pages);
        const TRect r = pages->TabRect(tab);
        Integer n = 0;
        for (Integer y = r.Top + 2; y < r.Bottom - 2; ++y)
            for (Integer x = r.Left + 2; x < r.Right - 2; ++x)
                if (ColorToRGB(TColor(picture->Canvas()->Pixel(x, y))) == ColorToRGB(clHighlight)) ++n;
        return n;
    };
    EXPECT_EQ(countHighlight(1), 0);
    // a page erases itself in its own colour under the platform's style (nothing paints a pane behind it)
    {
        TBitmap surface(60, 40);
        surface.Canvas()->Brush()->SetColor(clBlack);
        surface.Canvas()->FillRect(TRect(0, 0, 60, 40));
        sheets[0]->Perform(WM_ERASEBKGND, WPARAM(surface.Canvas()->Handle()), 0);
        EXPECT_EQ(ColorToRGB(TColor(surface.Canvas()->Pixel(30, 20))), ColorToRGB(sheets[0]->Color()));
    }
    sheets[1]->SetHighlighted(true);
    EXPECT_GT(countHighlight(1), 50);
    sheets[1]->SetHighlighted(false);
    EXPECT_EQ(countHighlight(1), 0);
}

TEST_F(PageFixture, TabsTakeTheStylesPaddingOnlyUnderACustomStyle) {
    struct TPlainCustomStyle : TCustomStyleServices {
        String GetName() override { return u"Plain custom"; }
    } custom;
    const Integer plain = pages->TabRect(1).Width();
    pages->SetTabHeight(22); // sends the tab size again: the system style keeps the control's own padding
    EXPECT_EQ(pages->TabRect(1).Width(), plain);
    TStyleManager::SetStyle(&custom);
    pages->UpdateTabSize(); // 30 pixels on each side of the caption
    EXPECT_EQ(pages->TabRect(1).Width(), plain - 2 * TCustomTabControl::DefaultTabPadding + 60);
    // a control whose window is made under the custom style has the padding at once
    auto* other = new TTestPages(form);
    other->SetParent(form);
    other->SetBounds(10, 10, 400, 220);
    other->Tabs()->Add(sheets[1]->Caption());
    other->HandleNeeded();
    EXPECT_EQ(other->TabRect(0).Width(), plain - 2 * TCustomTabControl::DefaultTabPadding + 60);
    TStyleManager::SetStyle(nullptr);
    pages->UpdateTabSize();
    EXPECT_EQ(pages->TabRect(1).Width(), plain);
}

TEST_F(PageFixture, RowsFillTheWidthUnlessRagged) {
    pages->SetMultiLine(true);
    for (Integer i = 0; i < 6; ++i) (new TFrameSheet(form))->SetPageControl(pages);
    for (Integer i = 3; i < 9; ++i) pages->Pages(i)->SetCaption(u"Strana s dlhym nazvom");
    ASSERT_GT(pages->RowCount(), 1);
    const Integer right = pages->ClientWidth() - 2;
    auto rowEnd = [&] {
        Integer end = 0;
        for (Integer i = 0; i < pages->Tabs()->Count(); ++i)
            if (pages->TabRect(i).Top == pages->TabRect(0).Top) end = std::max(end, pages->TabRect(i).Right);
        return end;
    };
    EXPECT_EQ(rowEnd(), right);
    pages->SetRaggedRight(true);
    EXPECT_LT(rowEnd(), right);
    // a new window keeps it
    pages->RecreateWnd();
    EXPECT_LT(rowEnd(), right);
    pages->SetRaggedRight(false);
    EXPECT_EQ(rowEnd(), right);
}

TEST_F(PageFixture, HitTestsTellThePictureFromTheCaption) {
    TImageList images;
    images.SetSize(16, 16);
    pages->SetImages(&images);
    const TRect tab = pages->TabRect(1);
    const Integer pad = TCustomTabControl::DefaultTabPadding;
    struct {
        Integer X;
        THitTests Expected;
    } cases[] = {{tab.Left + 2, THitTests{htOnItem}},
                 {tab.Left + pad + 4, THitTests{htOnItem, htOnIcon}},
                 {tab.Left + pad + 16 + 3 + 4, THitTests{htOnItem, htOnLabel}},
                 {tab.Right - 2, THitTests{htOnItem}},
                 {pages->TabRect(2).Right + 20, THitTests{htNowhere}}};
    for (const auto& c : cases) EXPECT_EQ(pages->GetHitTestInfoAt(c.X, tab.Top + 4), c.Expected) << c.X - tab.Left;
    pages->SetImages(nullptr);
}

// A descendant decides the tab height: the property answers it.
TEST(PageTabHeight, ThePropertyReadsTheHeightADescendantDecides) {
    struct TTallTabs : TQVclPageControl {
        Integer DetermineTabHeight() override { return 40; }
    } tall;
    EXPECT_EQ(tall.TabHeight(), 40);
    EXPECT_EQ(GetPropValue(&tall, u"TabHeight").AsInteger(), 40);
    // a form keeps a height set under the system style only
    TQVclPageControl plain;
    const PPropInfo height = GetPropInfo(&plain, u"TabHeight");
    EXPECT_FALSE(IsStoredProp(&plain, height));
    plain.SetTabHeight(25);
    EXPECT_TRUE(IsStoredProp(&plain, height));
    struct TPlainCustomStyle : TCustomStyleServices {
        String GetName() override { return u"Plain custom"; }
    } custom;
    TStyleManager::SetStyle(&custom);
    EXPECT_FALSE(IsStoredProp(&plain, height));
    TStyleManager::SetStyle(nullptr);
}

TEST_F(PageFixture, AFixedTabSizeScalesWithTheControl) {
    const Integer automatic = pages->TabRect(1).Width();
    pages->ChangeScale(3, 2); // automatic widths stay the caption's
    EXPECT_EQ(pages->TabWidth(), 0);
    EXPECT_EQ(pages->TabHeight(), 0);
    pages->ChangeScale(2, 3);
    EXPECT_EQ(pages->TabRect(1).Width(), automatic);
    pages->SetTabWidth(80);
    pages->SetTabHeight(20);
    pages->ChangeScale(3, 2);
    EXPECT_EQ(pages->TabWidth(), 120);
    EXPECT_EQ(pages->TabHeight(), 30);
    EXPECT_EQ(pages->TabRect(1).Width(), 120);
    EXPECT_EQ(pages->TabRect(1).Height(), 30);
}

// A page with a border under a custom style paints its border over the page control behind it; a handler run as
// the page control is painted there (an owner-drawn tab) frees the form. The border's painting stops there: it
// asked the freed page for its window.
TEST_F(PageFixture, ABorderWhosePaintingBehindFreesTheFormStops) {
    struct TSeeThroughStyle : TCustomStyleServices {
        String GetName() override { return u"See-through"; }
        void DrawParentBackground(TControl* control, HDC dc, const TThemedElementDetails*, bool, const TRect*) override {
            if (control->Parent()) control->Parent()->Perform(WM_PAINT, WPARAM(dc), 0);
        }
    } style;
    struct TFreeing {
        TForm** Form;
        void Draw(TObject*, Integer, const TRect&, bool) { delete std::exchange(*Form, nullptr); }
    } freeing{&form};
    sheets[0]->SetBorderWidth(4);
    TStyleManager::SetStyle(&style);
    pages->OnDrawTab = TDrawTabEvent(&freeing, &TFreeing::Draw);
    pages->SetOwnerDraw(true);
    sheets[0]->Perform(WM_NCPAINT, 0, 0);
    TStyleManager::SetStyle(nullptr);
    EXPECT_EQ(form, nullptr);
}

// A tab control's setter that makes its window anew: its showing in the new window frees the form (and the
// control with it); the setter must end there.
TEST(PageControl, AFormFreedAsATabSetterMakesTheWindowAnewEndsThere) {
    for (int setter : {1, 0}) {
        SCOPED_TRACE(setter == 0 ? "owner draw" : "a fixed tab width");
        auto* form = new TForm();
        form->SetBounds(0, 0, 500, 300);
        auto* tabs = new TQVclPageControl(form);
        tabs->SetParent(form);
        tabs->SetBounds(10, 10, 400, 220);
        form->Show();
        ASSERT_TRUE(tabs->HandleAllocated());
        tabs->SetWindowProc([tabs, &form](TMessage& m) {
            tabs->WndProc(m);
            if (m.Msg == CM_SHOWINGCHANGED && form) delete std::exchange(form, nullptr);
        });
        if (setter == 0) tabs->SetOwnerDraw(true);
        else tabs->SetTabWidth(40);
        EXPECT_EQ(form, nullptr) << "nothing freed the form";
        delete form;
    }
}

// A page put on a page control whose resize handler, run by the realign of the new tabs, frees the page control,
// the page or the form: the insertion ends there.
TEST_F(DockPages, APageWhoseResizeFreesItsPageControlOrItselfAsItIsPutOnEndsThere) {
    enum TFrees { frPages, frPage, frForm };
    for (const TFrees frees : {frPages, frPage, frForm}) {
        SCOPED_TRACE(frees == frPages ? "the page control" : frees == frPage ? "the page" : "the form");
        auto* host = new TForm();
        host->SetBounds(0, 0, 300, 200);
        auto* target = new TQVclPageControl(host);
        target->SetParent(host);
        target->SetBounds(5, 5, 250, 150);
        host->Show();
        auto* sheet = new TFreeingSheet(host);
        const TSurvival hostAlive(host), targetAlive(target), sheetAlive(sheet);
        bool fired = false;
        gResizeAction = [&] {
            fired = true;
            if (frees == frPages) delete target;
            else if (frees == frPage) delete sheet;
            else delete host;
        };
        sheet->SetPageControl(target);
        gResizeAction = nullptr;
        EXPECT_TRUE(fired);
        if (frees == frPage && targetAlive) EXPECT_EQ(target->PageCount(), 0);
        if (hostAlive) delete host;
        ProcessWindowMessages();
    }
}

// The pages' OnResize, OnShow and OnHide run inside every change of the pages (one put on or taken off, its tab
// hidden, moved, renamed, the control resized, a switch); at any firing one may free the page control, the form,
// or a page: the change ends there, touching nothing freed.
namespace {
enum TPageEvent { peResize, peShow, peHide };
void SetPageHandler(TQvclTabSheet* ASheet, TPageEvent AEvent, TNotifyEvent AHandler) {
    if (AEvent == peResize) ASheet->OnResize = AHandler;
    else if (AEvent == peShow) ASheet->OnShow = AHandler;
    else ASheet->OnHide = AHandler;
}
} // namespace

// The form sized for the page-control tables, with an empty page control on it.
static TQVclPageControl* PageControlOn(TForm* AForm) {
    AForm->SetBounds(0, 0, 500, 300);
    auto* pc = new TQVclPageControl(AForm);
    pc->SetParent(AForm);
    pc->SetBounds(10, 10, 400, 220);
    return pc;
}

TEST(PageControl, APagesHandlerThatFreesThePagesTheFormOrAPageAtAnyFiringEndsTheChange) {
    using TSheets = std::vector<TQvclTabSheet*>;
    const struct {
        const char* Name;
        std::function<void(TQVclPageControl*, TSheets&)> Run;
    } works[] = {
        {"a page put on", [](TQVclPageControl* pc, TSheets& s) { s[3]->SetPageControl(pc); }},
        {"the active page taken off", [](TQVclPageControl*, TSheets& s) { s[0]->SetPageControl(nullptr); }},
        {"another page taken off", [](TQVclPageControl*, TSheets& s) { s[1]->SetPageControl(nullptr); }},
        {"the active page's tab hidden", [](TQVclPageControl*, TSheets& s) { s[0]->SetTabVisible(false); }},
        {"the active page's tab hidden, one row of tabs less",
         [](TQVclPageControl* pc, TSheets& s) {
             const TSurvival alive(pc), page(s[0]);
             pc->SetMultiLine(true);
             if (alive) pc->SetTabWidth(150);
             if (alive && page) s[0]->SetTabVisible(false);
         }},
        {"a page moved", [](TQVclPageControl*, TSheets& s) { s[2]->SetPageIndex(0); }},
        {"a page renamed", [](TQVclPageControl*, TSheets& s) { s[1]->SetCaption(u"Nový"); }},
        {"the control resized", [](TQVclPageControl* pc, TSheets&) { pc->SetBounds(10, 10, 300, 150); }},
        {"the tabs moved down", [](TQVclPageControl* pc, TSheets&) { pc->SetTabPosition(tpBottom); }},
        {"the tabs made higher", [](TQVclPageControl* pc, TSheets&) { pc->SetTabHeight(40); }},
        {"the tabs made wider, in rows", [](TQVclPageControl* pc, TSheets&) {
             const TSurvival alive(pc);
             pc->SetMultiLine(true);
             if (alive) pc->SetTabWidth(100);
             if (alive) pc->SetTabWidth(150);
         }},
        {"another page made active", [](TQVclPageControl* pc, TSheets& s) { pc->SetActivePage(s[2]); }},
    };
    const char* const victimNames[] = {"the page control", "the form", "the active page", "the third page"};
    for (const TPageEvent event : {peResize, peShow, peHide})
        for (const auto& w : works)
            for (int victimKind = 0; victimKind < 4; ++victimKind)
                for (Integer at = 1; at <= 4; ++at) {
                    SCOPED_TRACE(testing::Message() << (event == peResize ? "OnResize" : event == peShow ? "OnShow" : "OnHide")
                                                    << ", " << w.Name << ", frees " << victimNames[victimKind] << " at " << at);
                    auto* form = new TForm();
                    auto* pc = PageControlOn(form);
                    TSheets s;
                    for (int i = 0; i < 4; ++i) {
                        auto* sheet = new TQvclTabSheet(form);
                        sheet->SetCaption(u"Strana " + IntToStr(i));
                        if (i < 3) sheet->SetPageControl(pc);
                        s.push_back(sheet);
                    }
                    form->Show();
                    TObject* const victims[] = {pc, form, s[0], s[2]};
                    TObject* victim = victims[victimKind];
                    const TSurvival formAlive(form);
                    TFreeingAtFiring<TObject> freer(&victim, at);
                    for (TQvclTabSheet* sheet : s) SetPageHandler(sheet, event, freer.Handler<TNotifyEvent>());
                    w.Run(pc, s);
                    if (!formAlive) continue;
                    freer.Firing = 0; // frees nothing more as the form goes
                    delete form;
                    ProcessWindowMessages();
                }
}

// A page control whose docked control floats: the page after it is made active, and an OnChanging that frees that
// page (or the page control) ends the change there; the control still floats.
TEST_F(DockPages, AnOnChangingThatFreesThePageToComeAsADockedControlLeavesEndsTheChange) {
    for (const bool freesPages : {false, true}) {
        SCOPED_TRACE(freesPages ? "the page control" : "the next page");
        TPanel* panels[2];
        for (TPanel*& p : panels) {
            p = new TPanel(form);
            p->SetParent(form);
            p->SetDragKind(dkDock);
            ASSERT_TRUE(p->ManualDock(pages));
        }
        TPanel* const first = panels[0];
        TQvclTabSheet* next = Last();
        pages->SetActivePage(pages->Pages(3));
        TObject* victim = freesPages ? static_cast<TObject*>(pages) : next;
        TFreeingAtFiring<TObject> freer(&victim, 1);
        pages->OnChanging = freer.Handler<TTabChangingEvent>();
        EXPECT_TRUE(first->ManualDock(nullptr));
        EXPECT_EQ(victim, nullptr);
        EXPECT_TRUE(first->Floating());
        delete first->HostDockSite(); // and the control on it
        if (freesPages) {
            pages = nullptr;
            continue;
        }
        pages->OnChanging = TTabChangingEvent();
        EXPECT_EQ(pages->PageCount(), 3);
        ProcessWindowMessages();
    }
}

// A switch of pages that a page's OnShow or OnHide cuts short by freeing the old page or the page to come: the
// page asked for becomes active if it lives, else the old one stays; only the active page shows, its tab
// selected, and no page that left stays active.
namespace {
std::string PagesOutOfStep(TQVclPageControl* pc) {
    std::ostringstream o;
    TQvclTabSheet* a = pc->ActivePage();
    for (Integer i = 0; i < pc->PageCount(); ++i)
        if (pc->Pages(i)->Visible() != (pc->Pages(i) == a)) o << "page " << i << (a == pc->Pages(i) ? " hidden; " : " shown; ");
    if (a && a->PageIndex() < 0) o << "the active page left; ";
    if (pc->TabIndex() != (a ? pc->TabIndexOfPage(a) : -1)) o << "tab " << pc->TabIndex() << " selected; ";
    return o.str();
}
} // namespace

TEST(PageControl, ASwitchThatAPagesHandlerCutsShortShowsTheActivePageOnly) {
    using TSheets = std::vector<TQvclTabSheet*>;
    const struct {
        const char* Name;
        Integer On;        // the page whose handler frees
        TPageEvent Event;
        Integer Frees;     // the page it frees
        std::function<void(TQVclPageControl*, TSheets&)> Run;
        Integer Active;    // the page then active
    } cases[] = {
        {"switch, the new page's OnShow frees the old", 2, peShow, 0, [](TQVclPageControl* pc, TSheets& s) { pc->SetActivePage(s[2]); }, 2},
        {"switch, the old page's OnHide frees the new", 0, peHide, 2, [](TQVclPageControl* pc, TSheets& s) { pc->SetActivePage(s[2]); }, 0},
        {"switch, the old page's OnHide frees itself", 0, peHide, 0, [](TQVclPageControl* pc, TSheets& s) { pc->SetActivePage(s[2]); }, 2},
        {"active page taken off, the next one's OnShow frees it", 1, peShow, 1, [](TQVclPageControl*, TSheets& s) { s[0]->SetPageControl(nullptr); }, 2},
        {"active page freed, the next one's OnShow frees it", 1, peShow, 1, [](TQVclPageControl*, TSheets& s) { delete s[0]; s[0] = nullptr; }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* form = new TForm();
        auto* pc = PageControlOn(form);
        TSheets s;
        for (int i = 0; i < 3; ++i) {
            s.push_back(new TQvclTabSheet(form));
            s.back()->SetCaption(u"Strana " + IntToStr(i));
            s.back()->SetPageControl(pc);
        }
        form->Show();
        TObject* victim = s[size_t(c.Frees)];
        TQvclTabSheet* const active = s[size_t(c.Active)];
        TFreeingAtFiring<TObject> freer(&victim, 1);
        SetPageHandler(s[size_t(c.On)], c.Event, freer.Handler<TNotifyEvent>());
        c.Run(pc, s);
        EXPECT_EQ(victim, nullptr);
        EXPECT_EQ(pc->ActivePage(), active);
        EXPECT_EQ(PagesOutOfStep(pc), "");
        delete form;
        ProcessWindowMessages();
    }
}
