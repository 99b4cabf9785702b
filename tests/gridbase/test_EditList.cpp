#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <utility>

#include "FreeingAtFiring.h"
#include "gridbase/uVclGrids.h"
#include "gridbase/uVclStringGrid.h"
#include "platform/rtl/SysInfo.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// A string grid whose cells choose their edit style and that edits with the edit list.
class TListGrid : public TQVclStringGrid {
    QX_CLASS(TListGrid, TQVclStringGrid)
public:
    using TQVclStringGrid::TQVclStringGrid;
    std::map<std::pair<Integer, Integer>, TEditStyle> Styles;
    TEditStyle EditStyleOfCell(Integer ACol, Integer ARow) override {
        auto it = Styles.find({ACol, ARow});
        return it == Styles.end() ? esSimple : it->second;
    }
    TQVclInplaceEditList* Editor() { return static_cast<TQVclInplaceEditList*>(InplaceEditor()); }

protected:
    TQVclInplaceEdit* NewInplaceEditor() override { return new TQVclInplaceEditList(this); }
};

String TempPngInEditList(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return FromUtf8(std::string(dir ? dir : "/tmp") + "/" + name);
}

LPARAM AtInEditList(Integer x, Integer y) { return LPARAM(((y & 0xFFFF) << 16) | (x & 0xFFFF)); }

struct EditListFixture : ::testing::Test {
    TForm* form = nullptr;
    TListGrid* grid = nullptr;
    std::vector<String> items{u"A", u"B", u"C"};
    std::vector<TObject*> buttonSenders;
    void SetUp() override {
        form = new TForm();
        form->SetBounds(0, 0, 600, 400);
        grid = new TListGrid(form);
        grid->SetParent(form);
        grid->SetOptions(grid->Options() + TGridOptions{goEditing});
        grid->Styles[{1, 1}] = esPickList;
        grid->Styles[{2, 1}] = esEllipsis;
        form->Show();
        grid->SetFocus();
    }
    void OnItems(Integer, Integer, TStrings* list) {
        for (const String& s : items) list->Add(s);
    }
    void OnButton(TObject* sender) { buttonSenders.push_back(sender); }
    // Opens the editor on the cell and hooks its events.
    TQVclInplaceEditList* Edit(Integer col, Integer row) {
        grid->SetCol(col);
        grid->SetRow(row);
        grid->SetEditorMode(true);
        auto* e = grid->Editor();
        e->OnGetPickListitems = TOnGetPickListItems(this, &EditListFixture::OnItems);
        e->OnEditButtonClick = TNotifyEvent(this, &EditListFixture::OnButton);
        return e;
    }
    void Key(HWND wnd, Word key, TShiftState shift = 0) {
        SetKeyboardShiftState(shift);
        SendMessage(wnd, WM_KEYDOWN, key, 0);
        SetKeyboardShiftState(0);
    }
    void TearDown() override {
        delete form;
        EXPECT_EQ(WindowCount(), 0);
    }
};

} // namespace

TEST_F(EditListFixture, TheListDropsDownSizedToItsRowsAndUpwardsAtTheScreenBottom) {
    auto* e = Edit(1, 1);
    ASSERT_EQ(e->EditStyle(), esPickList);
    ASSERT_EQ(e->ActiveList(), e->PickList());
    items.clear();
    for (int i = 0; i < 20; ++i) items.push_back(u"item " + IntToStr(i));
    e->SetDropDownRows(7);
    e->OpenDropDownList();
    auto* list = e->PickList();
    const Integer ih = list->ItemHeight();
    EXPECT_TRUE(e->ListVisible());
    EXPECT_TRUE(IsWindowVisible(list->Handle()));
    EXPECT_EQ(list->Height(), 7 * ih + 4);
    const TPoint below = grid->ClientToScreen(TPoint(e->Left(), e->Top() + e->Height()));
    EXPECT_EQ(list->BoundsRect().TopLeft(), below);
    EXPECT_GE(list->Width(), e->Width());
    e->CloseDropDownList(false);
    EXPECT_FALSE(IsWindowVisible(list->Handle()));

    // Five items: the list is as high as they are; the list is asked again for a new cell.
    items.resize(5);
    grid->SetEditorMode(false);
    e = Edit(1, 1);
    e->OpenDropDownList();
    EXPECT_EQ(list->Height(), 5 * ih + 4);
    e->CloseDropDownList(false);

    // Near the bottom of the screen it opens above the editor.
    grid->SetEditorMode(false);
    form->SetTop(GetSystemMetrics(SM_CYSCREEN) - 120);
    e = Edit(1, 1);
    e->OpenDropDownList();
    const TPoint top = grid->ClientToScreen(TPoint(e->Left(), e->Top()));
    EXPECT_EQ(list->Top(), top.Y - list->Height());
    e->CloseDropDownList(false);

    // An empty result drops down an empty list and is asked for again next time.
    items.clear();
    e->SetPickListLoaded(false);
    e->OpenDropDownList();
    EXPECT_EQ(list->Height(), 4);
    EXPECT_FALSE(e->PickListLoaded());
}

TEST_F(EditListFixture, ItemsPutIntoTheListKeepWithoutAHandlerAndAHandlerFillsItAfresh) {
    auto* e = Edit(1, 1);
    e->OnGetPickListitems = nullptr;
    auto* list = e->PickList();
    list->Items()->Add(u"one");
    list->Items()->Add(u"two");
    e->OpenDropDownList();
    EXPECT_EQ(list->Items()->Count(), 2);
    EXPECT_EQ(list->Height(), 2 * list->ItemHeight() + 4);
    EXPECT_TRUE(e->PickListLoaded());
    e->CloseDropDownList(false);

    // A handler fills the list of a new cell afresh, never on top of what stood there.
    grid->SetEditorMode(false);
    e = Edit(1, 1);
    e->OpenDropDownList();
    ASSERT_EQ(list->Items()->Count(), 3);
    EXPECT_EQ(list->Items()->Strings(0), u"A");
    e->CloseDropDownList(false);
}

TEST_F(EditListFixture, KeysPickFromTheListAndEscapeLeavesTheTextAlone) {
    grid->SetCells(1, 1, u"A");
    auto* e = Edit(1, 1);
    Key(e->Handle(), VK_DOWN, 1 << ssAlt);
    ASSERT_TRUE(e->ListVisible());
    EXPECT_EQ(e->PickList()->ItemIndex(), 0); // the editor's text is selected
    Key(e->Handle(), VK_DOWN);                // goes to the list
    EXPECT_EQ(e->PickList()->ItemIndex(), 1);
    EXPECT_EQ(grid->Row(), 1);
    Key(e->Handle(), VK_RETURN);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(e->Text(), u"B");
    EXPECT_EQ(grid->GetCells(1, 1), u"B");
    EXPECT_TRUE(e->Modified());

    // Escape closes without taking the item and does not reach the grid (the editor stays).
    Key(e->Handle(), VK_DOWN, 1 << ssAlt);
    Key(e->Handle(), VK_DOWN);
    Key(e->Handle(), VK_ESCAPE);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(grid->GetCells(1, 1), u"B");
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_TRUE(e->Visible());

    // Alt+Up on the open list accepts; focus loss closes without accepting.
    Key(e->Handle(), VK_UP, 1 << ssAlt);
    Key(e->Handle(), VK_DOWN);
    Key(e->Handle(), VK_UP, 1 << ssAlt);
    EXPECT_EQ(grid->GetCells(1, 1), u"C");
    Key(e->Handle(), VK_DOWN, 1 << ssAlt);
    Key(e->Handle(), VK_UP);
    SendMessage(e->Handle(), WM_KILLFOCUS, WPARAM(grid->Handle()), 0); // to the grid: it stays in editing
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(grid->GetCells(1, 1), u"C");

    // RestoreContents brings back the text from before editing.
    e->RestoreContents();
    EXPECT_EQ(grid->GetCells(1, 1), u"A");
}

TEST_F(EditListFixture, TypingInTheOpenListSearchesByPrefix) {
    items = {u"xa", u"abc", u"abd", u"cd"};
    auto* e = Edit(1, 1);
    e->OpenDropDownList();
    auto* list = e->PickList();
    SendMessage(e->Handle(), WM_CHAR, u'a', 0);
    SendMessage(e->Handle(), WM_CHAR, u'B', 0);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(e->Text(), String()); // the characters went to the list
    SendMessage(e->Handle(), WM_CHAR, 8, 0); // Backspace starts again
    SendMessage(e->Handle(), WM_CHAR, u'x', 0);
    EXPECT_EQ(list->ItemIndex(), 0);
    Sleep(2100);
    SendMessage(e->Handle(), WM_CHAR, u'c', 0);
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_EQ(SendMessage(list->Handle(), LB_SELECTSTRING, 65535, LPARAM(u"zz")), LB_ERR);
}

TEST_F(EditListFixture, DoubleClickCyclesThePickListAndTheButtonsRaiseTheirEvents) {
    grid->SetCells(1, 1, u"B");
    auto* e = Edit(1, 1);
    e->SetClickTime(0);
    SendMessage(e->Handle(), WM_LBUTTONDBLCLK, 0, AtInEditList(5, 5));
    EXPECT_EQ(grid->GetCells(1, 1), u"C"); // the item after the cell's value
    EXPECT_EQ(e->PickList()->Items()->Count(), 3);
    SendMessage(e->Handle(), WM_LBUTTONDBLCLK, 0, AtInEditList(5, 5));
    EXPECT_EQ(grid->GetCells(1, 1), u"A"); // wraps
    // A double click on the button is swallowed.
    const TRect b = e->DropButtonRect();
    SendMessage(e->Handle(), WM_LBUTTONDBLCLK, 0, AtInEditList(b.Left + 2, 5));
    EXPECT_EQ(grid->GetCells(1, 1), u"A");

    // An empty pick list: a double click does nothing.
    items.clear();
    grid->SetEditorMode(false);
    e = Edit(1, 1);
    SendMessage(e->Handle(), WM_LBUTTONDBLCLK, 0, AtInEditList(5, 5));
    EXPECT_EQ(grid->GetCells(1, 1), u"A");

    // The ellipsis: Alt+Down, Ctrl+Enter, a double click and a click on the button.
    grid->SetEditorMode(false);
    e = Edit(2, 1);
    ASSERT_EQ(e->EditStyle(), esEllipsis);
    EXPECT_EQ(e->ActiveList(), nullptr);
    Key(e->Handle(), VK_DOWN, 1 << ssAlt);
    Key(e->Handle(), VK_RETURN, 1 << ssCtrl);
    SendMessage(e->Handle(), WM_LBUTTONDBLCLK, 0, AtInEditList(5, 5));
    const TRect eb = e->DropButtonRect();
    SendMessage(e->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInEditList(eb.Left + 3, 4));
    EXPECT_TRUE(e->Pressed());
    SendMessage(e->Handle(), WM_LBUTTONUP, 0, AtInEditList(eb.Left + 3, 4));
    EXPECT_FALSE(e->Pressed());
    ASSERT_EQ(buttonSenders.size(), 4u);
    for (TObject* s : buttonSenders) EXPECT_EQ(s, grid);
    EXPECT_EQ(grid->Col(), 2); // Alt+Down did not move the grid
}

TEST_F(EditListFixture, TheMouseOpensTheListAndPicksAnItemOnRelease) {
    auto* e = Edit(1, 1);
    const TRect b = e->DropButtonRect();
    SendMessage(e->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInEditList(b.Left + 3, 4));
    ASSERT_TRUE(e->ListVisible());
    auto* list = e->PickList();
    const Integer ih = list->ItemHeight();
    // Dragging into the list hands the press over to it.
    const TPoint inList = e->ScreenToClient(list->ClientToScreen(TPoint(5, 2 * ih + 2)));
    SendMessage(e->Handle(), WM_MOUSEMOVE, MK_LBUTTON, AtInEditList(inList.X, inList.Y));
    EXPECT_FALSE(e->Pressed());
    EXPECT_EQ(list->ItemIndex(), 2);
    SendMessage(list->Handle(), WM_LBUTTONUP, 0, AtInEditList(5, 2 * ih + 2));
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(grid->GetCells(1, 1), u"C");

    // A release outside the list closes it without taking the item.
    SendMessage(e->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInEditList(b.Left + 3, 4));
    SendMessage(e->Handle(), WM_LBUTTONUP, 0, AtInEditList(b.Left + 3, 4));
    ASSERT_TRUE(e->ListVisible());
    SendMessage(list->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInEditList(5, 2));
    SendMessage(list->Handle(), WM_LBUTTONUP, 0, AtInEditList(-10, -10));
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(grid->GetCells(1, 1), u"C");
    // A press on the button of an open list closes it.
    SendMessage(e->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInEditList(b.Left + 3, 4));
    SendMessage(e->Handle(), WM_LBUTTONUP, 0, AtInEditList(b.Left + 3, 4));
    SendMessage(e->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInEditList(b.Left + 3, 4));
    EXPECT_FALSE(e->ListVisible());
}

TEST_F(EditListFixture, TheButtonSideFollowsTheReadingOrderAndNarrowButtonsStillDrawDots) {
    auto* e = Edit(2, 1);
    EXPECT_EQ(e->DropButtonRect(), TRect(e->Width() - e->ButtonWidth(), 0, e->Width(), e->Height()));
    EXPECT_EQ(e->FormatRect().Right, e->Width() - 2 - e->ButtonWidth() - 2);
    grid->SetEditorMode(false);
    SetSysLocaleMiddleEast(true);
    grid->SetBiDiMode(bdRightToLeft);
    e = Edit(2, 1);
    EXPECT_EQ(e->DropButtonRect(), TRect(0, 0, e->ButtonWidth(), e->Height()));
    EXPECT_EQ(e->FormatRect().Left, 2 + e->ButtonWidth() - 2);
    SetSysLocaleMiddleEast(false);
    grid->SetBiDiMode(bdLeftToRight);
    grid->SetEditorMode(false);
    e = Edit(2, 1);

    // A 6-pixel button: dots of one pixel, two apart, black.
    e->SetButtonWidth(6);
    TBitmap bmp(e->Width(), e->Height());
    e->PaintTo(bmp.Canvas()->Handle(), 0, 0);
    const TRect r = e->DropButtonRect();
    const Integer x = r.Left + r.Width() / 2 - 1, y = r.Top + r.Height() / 2 - 1;
    HDC dc = bmp.Canvas()->Handle();
    for (Integer dx : {-2, 0, 2}) EXPECT_EQ(GetPixel(dc, x + dx, y), clBlack) << dx;
    EXPECT_NE(GetPixel(dc, x + 1, y), clBlack);
    EXPECT_NE(GetPixel(dc, x, y + 1), clBlack);

    // The two buttons and an open list, looked at once.
    e->SetButtonWidth(17);
    SaveControlPicture(grid, TempPngInEditList("edit_list_ellipsis.png"));
    grid->SetEditorMode(false);
    e = Edit(1, 1);
    e->OpenDropDownList();
    SaveControlPicture(grid, TempPngInEditList("edit_list_picklist.png"));
    SaveControlPicture(e->PickList(), TempPngInEditList("edit_list_popup.png"));
    // Without a style that draws the grid's buttons the classic one shows: its face is not the edit's colour.
    auto face = ControlPicture(e);
    const TRect db = e->DropButtonRect();
    EXPECT_NE(GetPixel(face->Canvas()->Handle(), db.Left + 3, db.Top + 3), ColorToRGB(e->Color()));
}

TEST_F(EditListFixture, AClickIsADoubleClickOnlyWithinTheTimeWhateverTheClockShows) {
    grid->SetCells(1, 1, u"B");
    auto* e = Edit(1, 1);
    const struct {
        UInt64 Clock;
        Cardinal ClickTime; // of the grid's click that opened the editor; 0: none
        bool Double;
    } cases[] = {
        {0x80000000ull + 5000, 0, false},                   // the top bit set, no click waiting
        {0x80000000ull + 5000, 0x80000000u + 4900, true},   // 100 ms after the grid's click
        {0x80000000ull + 5000, 0x80000000u + 4000, false},  // a second later
        {0x7FFFFFFFull + 100, 0x7FFFFF00u, true},           // across the sign of 32 bits
        {0x100000050ull, 0xFFFFFFF0u, true},                // across the wrap of the counter: 96 ms
        {0x100000050ull + 1000, 0xFFFFFFF0u, false},
        {0xFFFFFFFFull, 0x7FFFFFFFu, false},                // half the counter away, either sign
    };
    for (const auto& c : cases) {
        SetMessageClock(c.Clock);
        e->SetClickTime(Integer(c.ClickTime));
        const String before = grid->GetCells(1, 1);
        SendMessage(e->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInEditList(5, 5));
        SendMessage(e->Handle(), WM_LBUTTONUP, 0, AtInEditList(5, 5));
        EXPECT_EQ(grid->GetCells(1, 1) != before, c.Double) << std::hex << c.Clock << " " << c.ClickTime;
        EXPECT_EQ(e->ClickTime(), 0); // taken by this click
    }
    UseSystemMessageClock();
}

TEST_F(EditListFixture, TheButtonShowsTheArrowCursorAndTheTextKeepsItsOwn) {
    const auto cursorAt = [](TQVclInplaceEdit* e, Integer x, Integer y) {
        const TPoint p = e->ClientToScreen(TPoint(x, y));
        SetCursorPos(p.X, p.Y);
        return MouseCursorOf(e->Handle(), HTCLIENT);
    };
    auto* e = Edit(2, 1);
    const TRect b = e->DropButtonRect();
    const Integer textCursor = cursorAt(e, 3, 3);
    EXPECT_NE(textCursor, crArrow);
    EXPECT_EQ(cursorAt(e, b.Left + 2, b.Top + 2), crArrow);
    grid->SetEditorMode(false);
    e = Edit(1, 1);
    EXPECT_EQ(cursorAt(e, e->DropButtonRect().Left + 2, 2), crArrow);
    grid->SetEditorMode(false);
    // A cell without a button: its whole width is text.
    e = Edit(3, 1);
    EXPECT_EQ(cursorAt(e, e->Width() - 3, 3), textCursor);
}

// With the editors always shown, a click in the text of the shown editor while another control of the form
// has the focus gives the editor the focus (it is no tab stop, yet a press on an edit focuses it).
TEST_F(EditListFixture, AClickInTheTextOfAnUnfocusedAlwaysShownEditorFocusesIt) {
    grid->SetOptions(grid->Options() + TGridOptions{goAlwaysShowEditor});
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(10, 350, 120, 22);
    for (TEditStyle style : {esSimple, esPickList}) {
        SCOPED_TRACE(int(style));
        auto* e = Edit(style == esPickList ? 1 : 3, 1);
        ASSERT_EQ(e->EditStyle(), style);
        other->SetFocus();
        ASSERT_EQ(GetFocus(), other->Handle());
        ASSERT_TRUE(e->Visible());
        SendMessage(e->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInEditList(3, 4));
        SendMessage(e->Handle(), WM_LBUTTONUP, 0, AtInEditList(3, 4));
        EXPECT_EQ(GetFocus(), e->Handle());
        EXPECT_EQ(form->ActiveControl(), grid);
        EXPECT_FALSE(e->ListVisible());
    }
}

// The open list closes by Enter, Alt+Up or a click on an item: the cell's handler that takes the picked text
// frees the grid (with the editor and the list) or the form, and what closed the list touches none of them.
TEST_F(EditListFixture, AListClosedByAKeyOrAClickWhosePickFreesTheGridGoesNoFurther) {
    enum TRoad { rdEnter, rdAltUp, rdClick };
    const std::pair<TRoad, const char*> roads[] = {{rdEnter, "Enter"}, {rdAltUp, "Alt+Up"}, {rdClick, "a click"}};
    for (const auto& [road, roadName] : roads)
        for (const bool freesForm : {false, true}) {
            SCOPED_TRACE(testing::Message() << roadName << (freesForm ? ", the form" : ", the grid"));
            if (!form) SetUp();
            auto* e = Edit(1, 1);
            Key(e->Handle(), VK_DOWN, 1 << ssAlt);
            ASSERT_TRUE(e->ListVisible());
            auto* list = e->PickList();
            list->SetItemIndex(1);
            TObject* victim = freesForm ? static_cast<TObject*>(form) : grid;
            TFreeingAtFiring<TObject> freer(&victim, 1);
            grid->OnSetEditText = freer.Handler<TSetEditEvent>();
            switch (road) {
            case rdEnter: Key(e->Handle(), VK_RETURN); break;
            case rdAltUp: Key(e->Handle(), VK_UP, 1 << ssAlt); break;
            case rdClick: {
                const LPARAM second = AtInEditList(5, list->ItemHeight() + 2);
                SendMessage(list->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, second);
                if (victim) SendMessage(list->Handle(), WM_LBUTTONUP, 0, second);
                break;
            }
            }
            EXPECT_EQ(victim, nullptr) << "the pick fired the handler " << freer.Fired << " times";
            if (victim) grid->OnSetEditText = TSetEditEvent();
            if (!victim && freesForm) form = nullptr;
            delete form;
            form = nullptr;
            grid = nullptr;
        }
}
