// The events and parent-following properties every control has: the context menu (right click and menu key),
// the double click, the mouse coming and going, the wheel, the size checks, custom alignment, and ShowHint,
// Ctl3D, DoubleBuffered and BiDiMode following the parent.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "PreviewedChars.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/MonthCal.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/SizeConstraints.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/StyleHooks.h"
#include "platform/vcl/ToolBar.h"
#include "platform/vcl/Touch.h"

namespace {

LPARAM At(Integer x, Integer y) { return LPARAM(((y & 0xFFFF) << 16) | (x & 0xFFFF)); }

// Records what the controls tell.
struct TRecorder {
    std::vector<std::string> Seen;
    bool HandlePopup = false;
    TPoint PopupPos{-100, -100};
    TMouseActivate Activate = maNoActivate;
    bool AllowResize = true;
    void ContextPopup(TObject* sender, TPoint pos, bool& handled) {
        Seen.push_back("popup " + ToUtf8(static_cast<TComponent*>(sender)->Name()));
        PopupPos = pos;
        handled = HandlePopup;
    }
    void Chosen(TObject* sender) { Seen.push_back("chosen " + ToUtf8(static_cast<TMenuItem*>(sender)->Caption())); }
    void KeyDown(TObject*, Word& key, TShiftState) { Seen.push_back("key " + std::to_string(key)); }
    void DblClick(TObject* sender) { Seen.push_back("dblclick " + ToUtf8(static_cast<TComponent*>(sender)->Name())); }
    void MouseDown(TObject*, TMouseButton, TShiftState, Integer, Integer) { Seen.push_back("down"); }
    void Enter(TObject* sender) { Seen.push_back("enter " + ToUtf8(static_cast<TComponent*>(sender)->Name())); }
    void Leave(TObject* sender) { Seen.push_back("leave " + ToUtf8(static_cast<TComponent*>(sender)->Name())); }
    void WheelDown(TObject* sender, TShiftState, TPoint, bool& handled) {
        Seen.push_back("wheel down " + ToUtf8(static_cast<TComponent*>(sender)->Name()));
        handled = true;
    }
    void MouseActivate(TObject*, TMouseButton button, TShiftState, Integer x, Integer y, Integer hit, TMouseActivate& a) {
        Seen.push_back("activate " + std::to_string(int(button)) + " " + std::to_string(x) + "," + std::to_string(y) +
                       " hit " + std::to_string(hit));
        a = Activate;
    }
    void CanResize(TObject*, Integer& w, Integer& h, bool& resize) {
        Seen.push_back("can resize " + std::to_string(w) + "x" + std::to_string(h));
        resize = AllowResize;
    }
    void Constrained(TObject*, Integer&, Integer&, Integer& maxW, Integer& maxH) {
        maxW = 150;
        maxH = 90;
    }
    void InsertBefore(TWinControl*, TControl* c1, TControl* c2, bool& before) { before = c1->Tag < c2->Tag; }
    void Position(TWinControl*, TControl* c, Integer& l, Integer& t, Integer& w, Integer& h, TRect& area,
                  const TAlignInfo& info) {
        // stacked from the top in their order, each 20 high and the area's width
        l = area.Left;
        t = area.Top + info.ControlIndex * 20;
        w = area.Width();
        h = 20;
        Seen.push_back("place " + ToUtf8(c->Name()) + " " + std::to_string(info.ControlIndex));
    }
};

struct ControlEvents : ::testing::Test {
    TForm* form = nullptr;
    TPanel* panel = nullptr;
    TLabel* label = nullptr;
    TEdit* edit = nullptr;
    TRecorder rec;
    std::vector<std::pair<TPopupMenu*, TPoint>> shown;
    void SetUp() override {
        SetPopupMenuHook([this](TPopupMenu* m, const TPoint& at) { shown.push_back({m, at}); });
        form = new TForm();
        form->SetName(u"Form1");
        form->SetBounds(100, 50, 400, 300);
        panel = new TPanel(form);
        panel->SetName(u"Panel1");
        panel->SetParent(form);
        panel->SetBounds(10, 10, 200, 150);
        label = new TLabel(form);
        label->SetName(u"Label1");
        label->SetParent(panel);
        label->SetAutoSize(false);
        label->SetBounds(20, 20, 80, 20);
        edit = new TEdit(form);
        edit->SetName(u"Edit1");
        edit->SetParent(form);
        edit->SetBounds(10, 200, 120, 24);
        form->Show();
    }
    void TearDown() override {
        delete form;
        SetPopupMenuHook(nullptr);
    }
};

} // namespace

TEST_F(ControlEvents, ARightClickAsksOnContextPopupThenPopsTheMenuOrHandsItToTheParent) {
    auto* menu = new TPopupMenu(form);
    auto* labelMenu = new TPopupMenu(form);
    panel->SetPopupMenu(menu);
    panel->OnContextPopup = TContextPopupEvent(&rec, &TRecorder::ContextPopup);
    label->OnContextPopup = TContextPopupEvent(&rec, &TRecorder::ContextPopup);
    const TPoint origin = panel->ClientOrigin();

    // on the panel itself: the event with the client point, then the panel's menu at the screen point
    SendMessage(panel->Handle(), WM_RBUTTONDOWN, 0, At(150, 100));
    SendMessage(panel->Handle(), WM_RBUTTONUP, 0, At(150, 100));
    EXPECT_EQ(rec.Seen, std::vector<std::string>{"popup Panel1"});
    EXPECT_EQ(rec.PopupPos, TPoint(150, 100));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, menu);
    EXPECT_EQ(shown[0].second, origin + TPoint(150, 100));
    EXPECT_EQ(menu->PopupComponent(), panel);

    // on the label without a menu: the label is asked first, then the panel (its window) shows its menu
    rec.Seen.clear();
    shown.clear();
    SendMessage(panel->Handle(), WM_RBUTTONUP, 0, At(30, 25));
    EXPECT_EQ(rec.Seen, (std::vector<std::string>{"popup Label1", "popup Panel1"}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, menu);

    // a label with a menu of its own shows that one
    label->SetPopupMenu(labelMenu);
    shown.clear();
    SendMessage(panel->Handle(), WM_RBUTTONUP, 0, At(30, 25));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, labelMenu);
    EXPECT_EQ(labelMenu->PopupComponent(), label);

    // a handler that takes the request leaves every menu closed
    rec.HandlePopup = true;
    shown.clear();
    SendMessage(panel->Handle(), WM_RBUTTONUP, 0, At(150, 100));
    EXPECT_TRUE(shown.empty());

    // a menu that does not pop up by itself, and a freed menu, are not shown
    rec.HandlePopup = false;
    menu->SetAutoPopup(false);
    SendMessage(panel->Handle(), WM_RBUTTONUP, 0, At(150, 100));
    EXPECT_TRUE(shown.empty());
    delete labelMenu;
    EXPECT_EQ(label->PopupMenu(), nullptr);
    SendMessage(panel->Handle(), WM_RBUTTONUP, 0, At(30, 25));
    EXPECT_TRUE(shown.empty());
}

TEST_F(ControlEvents, TheMenuKeyPopsTheMenuAtTheControlsCorner) {
    auto* menu = new TPopupMenu(form);
    edit->SetPopupMenu(menu);
    edit->OnContextPopup = TContextPopupEvent(&rec, &TRecorder::ContextPopup);
    edit->SetFocus();
    SendMessage(edit->Handle(), WM_KEYDOWN, VK_APPS, 0);
    EXPECT_EQ(rec.PopupPos, TPoint(-1, -1));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second, edit->ClientOrigin());
    // Shift+F10 too, F10 alone not
    SendMessage(edit->Handle(), WM_KEYDOWN, VK_F10, 0);
    EXPECT_EQ(shown.size(), 1u);
    SetKeyboardShiftState(1 << ssShift);
    SendMessage(edit->Handle(), WM_KEYDOWN, VK_F10, 0);
    SetKeyboardShiftState(0);
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(ControlEvents, TheShortcutOfAnItemOfTheFormsMainMenuRunsTheItemNotTheKey) {
    auto* menu = new TMainMenu(form);
    auto* file = new TMenuItem(menu);
    file->SetCaption(u"&File");
    menu->Items()->Add(file);
    auto* open = new TMenuItem(menu);
    open->SetCaption(u"&Open");
    open->SetShortCut(ShortCut(u'O', 1 << ssCtrl));
    open->OnClick = TNotifyEvent(&rec, &TRecorder::Chosen);
    file->Add(open);
    form->SetMenu(menu);
    edit->OnKeyDown = TKeyboardEvent(&rec, &TRecorder::KeyDown);
    edit->SetFocus();
    SetKeyboardShiftState(1 << ssCtrl);
    SendMessage(edit->Handle(), WM_KEYDOWN, u'O', 0);
    // a disabled item leaves the key to the control
    open->SetEnabled(false);
    SendMessage(edit->Handle(), WM_KEYDOWN, u'O', 0);
    SetKeyboardShiftState(0);
    EXPECT_EQ(rec.Seen, (std::vector<std::string>{"chosen &Open", "key 79"}));
}

TEST_F(ControlEvents, ADoubleClickComesBeforeItsMouseDownAndNotOnADisabledControl) {
    panel->OnDblClick = TNotifyEvent(&rec, &TRecorder::DblClick);
    panel->OnMouseDown = TMouseEvent(&rec, &TRecorder::MouseDown);
    label->OnDblClick = TNotifyEvent(&rec, &TRecorder::DblClick);
    SendMessage(panel->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, At(150, 100));
    SendMessage(panel->Handle(), WM_LBUTTONUP, 0, At(150, 100));
    EXPECT_EQ(rec.Seen, (std::vector<std::string>{"dblclick Panel1", "down"}));
    rec.Seen.clear();
    SendMessage(panel->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, At(30, 25));
    SendMessage(panel->Handle(), WM_LBUTTONUP, 0, At(30, 25));
    EXPECT_EQ(rec.Seen, std::vector<std::string>{"dblclick Label1"});
    rec.Seen.clear();
    panel->SetEnabled(false);
    SendMessage(panel->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, At(150, 100));
    EXPECT_EQ(rec.Seen, std::vector<std::string>{"down"});
}

// A double click is down, up, double click, up: a label clicks once (the second press is no press that clicks),
// a button twice (its window takes the second press as a press).
TEST_F(ControlEvents, ADoubleClickClicksALabelOnceAndAButtonTwice) {
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(250, 200, 75, 25);
    Integer clicks = 0;
    struct Counter {
        Integer* n;
        void Hit(TObject*) { ++*n; }
    } counter{&clicks};
    label->OnClick = TNotifyEvent(&counter, &Counter::Hit);
    button->OnClick = TNotifyEvent(&counter, &Counter::Hit);
    const struct {
        TWinControl* Receiver;
        LPARAM Pos;
        Integer Clicks;
    } cases[] = {{panel, At(30, 25), 1}, {button, At(5, 5), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Clicks);
        clicks = 0;
        for (Cardinal msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
            SendMessage(c.Receiver->Handle(), msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, c.Pos);
        EXPECT_EQ(clicks, c.Clicks);
    }
}

// A press of a button that the focus or the mouse leaves before the release (a box popped up) ends there: its
// face is up again and the release that follows over it clicks nothing; a whole press still clicks.
TEST_F(ControlEvents, AButtonsPressEndedByTheFocusOrTheMouseClicksNothing) {
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(250, 200, 75, 25);
    Integer clicks = 0;
    struct Counter {
        Integer* n;
        void Hit(TObject*) { ++*n; }
    } counter{&clicks};
    button->OnClick = TNotifyEvent(&counter, &Counter::Hit);
    const HWND b = button->Handle();
    const struct {
        const char* Name;
        std::function<void()> End;
    } cases[] = {
        {"the focus leaves", [&] { edit->SetFocus(); }},
        {"the mode is cancelled", [&] { SendMessage(b, WM_CANCELMODE, 0, 0); }},
        {"the mouse is taken", [&] { SendMessage(b, WM_CAPTURECHANGED, 0, LPARAM(form->Handle())); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        clicks = 0;
        button->SetFocus();
        SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
        c.End();
        TBitmap ended(75, 25), up(75, 25);
        button->PaintTo(ended.Canvas(), 0, 0);
        SendMessage(b, WM_LBUTTONUP, 0, At(6, 5));
        EXPECT_EQ(clicks, 0);
        // the face: already the one of the button that is up
        button->PaintTo(up.Canvas(), 0, 0);
        Integer differ = 0;
        for (Integer y = 0; y < 25; ++y)
            for (Integer x = 0; x < 75; ++x) differ += ended.PixelValue(x, y) != up.PixelValue(x, y);
        EXPECT_EQ(differ, 0);
        SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
        SendMessage(b, WM_LBUTTONUP, 0, At(5, 5));
        EXPECT_EQ(clicks, 1);
    }
}

TEST_F(ControlEvents, TheMouseEntersAndLeavesTheControlsItMovesOver) {
    for (TControl* c : std::initializer_list<TControl*>{panel, label, edit}) {
        c->OnMouseEnter = TNotifyEvent(&rec, &TRecorder::Enter);
        c->OnMouseLeave = TNotifyEvent(&rec, &TRecorder::Leave);
    }
    SendMessage(panel->Handle(), WM_MOUSEMOVE, 0, At(150, 100));
    SendMessage(panel->Handle(), WM_MOUSEMOVE, 0, At(160, 100)); // still over the panel: nothing new
    SendMessage(panel->Handle(), WM_MOUSEMOVE, 0, At(30, 25));
    SendMessage(edit->Handle(), WM_MOUSEMOVE, 0, At(5, 5));
    SendMessage(edit->Handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(rec.Seen, (std::vector<std::string>{"enter Panel1", "leave Panel1", "enter Label1", "leave Label1",
                                                  "enter Edit1", "leave Edit1"}));
    // a control that goes while the mouse is over it is forgotten
    SendMessage(panel->Handle(), WM_MOUSEMOVE, 0, At(30, 25));
    delete label;
    label = nullptr;
    rec.Seen.clear();
    SendMessage(edit->Handle(), WM_MOUSEMOVE, 0, At(5, 5));
    EXPECT_EQ(rec.Seen, std::vector<std::string>{"enter Edit1"});
}

TEST_F(ControlEvents, TheWheelGoesToTheControlAndWhatItLeavesToItsParent) {
    form->OnMouseWheelDown = TMouseWheelUpDownEvent(&rec, &TRecorder::WheelDown);
    const WPARAM down = WPARAM(Cardinal(SmallInt(-120)) << 16), up = WPARAM(120 << 16);
    EXPECT_EQ(SendMessage(edit->Handle(), WM_MOUSEWHEEL, down, At(120, 260)), 1);
    EXPECT_EQ(rec.Seen, std::vector<std::string>{"wheel down Form1"});
    edit->OnMouseWheelDown = TMouseWheelUpDownEvent(&rec, &TRecorder::WheelDown);
    rec.Seen.clear();
    SendMessage(edit->Handle(), WM_MOUSEWHEEL, down, At(120, 260));
    EXPECT_EQ(rec.Seen, std::vector<std::string>{"wheel down Edit1"});
    // a turn up that no one takes is answered 0
    EXPECT_EQ(SendMessage(edit->Handle(), WM_MOUSEWHEEL, up, At(120, 260)), 0);
}

TEST_F(ControlEvents, OnMouseActivateAnswersTheActivationOfAClick) {
    edit->OnMouseActivate = TMouseActivateEvent(&rec, &TRecorder::MouseActivate);
    SetCursorPos(edit->ClientOrigin().X + 7, edit->ClientOrigin().Y + 4);
    EXPECT_EQ(SendMessage(edit->Handle(), WM_MOUSEACTIVATE, WPARAM(form->Handle()), LPARAM((WM_RBUTTONDOWN << 16) | 1)),
              LRESULT(maNoActivate));
    EXPECT_EQ(rec.Seen, std::vector<std::string>{"activate 1 7,4 hit 1"});
    // the default answer is the system's
    rec.Activate = maDefault;
    EXPECT_EQ(SendMessage(edit->Handle(), WM_MOUSEACTIVATE, WPARAM(form->Handle()), LPARAM((WM_LBUTTONDOWN << 16) | 1)), 1);
}

TEST_F(ControlEvents, ANewSizeIsAskedForAndHeldToTheLimitsTheHandlerGives) {
    panel->OnCanResize = TCanResizeEvent(&rec, &TRecorder::CanResize);
    rec.AllowResize = false;
    panel->SetBounds(20, 30, 300, 200);
    EXPECT_EQ(rec.Seen, std::vector<std::string>{"can resize 300x200"});
    EXPECT_EQ(panel->BoundsRect(), Bounds(20, 30, 200, 150)); // moved, not resized
    rec.Seen.clear();
    panel->SetBounds(10, 10, 200, 150); // a move only asks nothing
    EXPECT_TRUE(rec.Seen.empty());
    rec.AllowResize = true;
    panel->OnConstrainedResize = TConstrainedResizeEvent(&rec, &TRecorder::Constrained);
    panel->SetBounds(10, 10, 300, 200);
    EXPECT_EQ(panel->Width(), 150);
    EXPECT_EQ(panel->Height(), 90);
    // the control's own limits still hold below the handler's
    panel->Constraints()->SetMinWidth(120);
    panel->SetBounds(10, 10, 50, 50);
    EXPECT_EQ(panel->Width(), 120);
}

TEST_F(ControlEvents, CustomAlignedControlsAreOrderedAndPlacedByTheParentsHandlers) {
    TPanel* a = new TPanel(form);
    TPanel* b = new TPanel(form);
    a->SetName(u"A");
    b->SetName(u"B");
    a->Tag = 2;
    b->Tag = 1;
    for (TPanel* p : {a, b}) {
        p->SetParent(form);
        p->SetBounds(300, 250, 30, 30);
    }
    form->OnAlignInsertBefore = TAlignInsertBeforeEvent(&rec, &TRecorder::InsertBefore);
    form->OnAlignPosition = TAlignPositionEvent(&rec, &TRecorder::Position);
    a->SetAlign(alCustom);
    b->SetAlign(alCustom);
    rec.Seen.clear();
    EXPECT_TRUE(form->Realign());
    EXPECT_EQ(rec.Seen, (std::vector<std::string>{"place B 0", "place A 1"}));
    EXPECT_EQ(b->BoundsRect(), Bounds(0, 0, form->ClientWidth(), 20));
    EXPECT_EQ(a->BoundsRect(), Bounds(0, 20, form->ClientWidth(), 20));
    // without a handler they stay where they are
    form->OnAlignPosition = nullptr;
    a->SetBounds(50, 60, 30, 30);
    EXPECT_TRUE(form->Realign());
    EXPECT_EQ(a->BoundsRect(), Bounds(50, 60, 30, 30));
}

TEST_F(ControlEvents, ShowHintCtl3DDoubleBufferedAndBiDiModeFollowTheParentUntilSet) {
    form->SetShowHint(true);
    EXPECT_TRUE(panel->ShowHint());
    EXPECT_TRUE(label->ShowHint());
    label->SetShowHint(false);
    EXPECT_FALSE(label->ParentShowHint());
    form->SetShowHint(false);
    form->SetShowHint(true);
    EXPECT_FALSE(label->ShowHint());
    label->SetParentShowHint(true);
    EXPECT_TRUE(label->ShowHint());

    form->SetCtl3D(false);
    EXPECT_FALSE(panel->Ctl3D());
    EXPECT_FALSE(edit->Ctl3D());
    edit->SetCtl3D(true);
    EXPECT_FALSE(edit->ParentCtl3D());
    form->SetCtl3D(true);
    form->SetCtl3D(false);
    EXPECT_TRUE(edit->Ctl3D());
    EXPECT_FALSE(panel->Ctl3D());

    form->SetDoubleBuffered(true);
    EXPECT_TRUE(panel->DoubleBuffered());
    panel->SetDoubleBuffered(false);
    EXPECT_FALSE(panel->ParentDoubleBuffered());
    panel->SetParentDoubleBuffered(true);
    EXPECT_TRUE(panel->DoubleBuffered());

    form->SetBiDiMode(bdRightToLeft);
    EXPECT_EQ(label->BiDiMode(), bdRightToLeft);
    label->SetBiDiMode(bdLeftToRight);
    form->SetBiDiMode(bdRightToLeftNoAlign);
    EXPECT_EQ(panel->BiDiMode(), bdRightToLeftNoAlign);
    EXPECT_EQ(label->BiDiMode(), bdLeftToRight);

    // a control that joins a parent takes what it follows
    TPanel* late = new TPanel(form);
    late->SetParent(panel);
    EXPECT_TRUE(late->ShowHint());
    EXPECT_FALSE(late->Ctl3D());
    EXPECT_TRUE(late->DoubleBuffered());
    EXPECT_EQ(late->BiDiMode(), bdRightToLeftNoAlign);
}

TEST_F(ControlEvents, AFollowedShowHintIsNotWrittenAndTheTouchSettingsAreStored) {
    form->SetShowHint(true);
    label->Touch()->SetInteractiveGestures(TInteractiveGestures{igZoom});
    label->Touch()->SetTabletOptions(TTabletOptions{toFlicks});
    // the label's published ShowHint is its parent's: not stored; a set one is
    EXPECT_FALSE(IsStoredProp(label, GetPropInfo(label, u"ShowHint")));
    label->SetShowHint(true);
    EXPECT_TRUE(IsStoredProp(label, GetPropInfo(label, u"ShowHint")));
    TTouchManager copy;
    copy.Assign(label->Touch());
    EXPECT_EQ(copy.InteractiveGestures(), TInteractiveGestures{igZoom});
    EXPECT_FALSE(copy.ParentTabletOptions());
    EXPECT_EQ(GetSetProp(&copy, GetPropInfo(&copy, u"TabletOptions")), u"toFlicks");
    EXPECT_TRUE(IsDefaultPropValue(&copy, GetPropInfo(&copy, u"InteractiveGestureOptions")));
}

TEST_F(ControlEvents, ASplitButtonDropsItsMenuAndACommandLinkGivesItsNote) {
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(200, 200, 120, 30);
    auto* menu = new TPopupMenu(form);
    button->SetDropDownMenu(menu);
    Integer dropped = 0, clicked = 0;
    struct TCount {
        Integer* N;
        void Tick(TObject*) { ++*N; }
    } drop{&dropped}, click{&clicked};
    button->OnDropDownClick = TNotifyEvent(&drop, &TCount::Tick);
    button->OnClick = TNotifyEvent(&click, &TCount::Tick);

    // a push button has no split part: the press is a click
    SendMessage(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(110, 10));
    SendMessage(button->Handle(), WM_LBUTTONUP, 0, At(110, 10));
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(dropped, 0);

    button->SetStyle(bsSplitButton);
    EXPECT_EQ(Cardinal(GetWindowLong(button->Handle(), GWL_STYLE)) & 0x0F, BS_SPLITBUTTON);
    BUTTON_SPLITINFO info;
    info.mask = BCSIF_SIZE;
    ASSERT_EQ(SendMessage(button->Handle(), BCM_GETSPLITINFO, 0, reinterpret_cast<LPARAM>(&info)), 1);
    SendMessage(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(120 - info.size.cx + 2, 10));
    EXPECT_EQ(dropped, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, menu);
    EXPECT_EQ(shown[0].second, button->ClientToScreen(TPoint(0, 30)));
    // the face itself still clicks
    SendMessage(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(20, 10));
    SendMessage(button->Handle(), WM_LBUTTONUP, 0, At(20, 10));
    EXPECT_EQ(clicked, 2);
    delete menu;
    EXPECT_EQ(button->DropDownMenu(), nullptr);

    // a command link gives its note to who paints it, through a buffer of the size it asks for
    button->SetStyle(bsCommandLink);
    button->SetCommandLinkHint(u"Uloží zmeny");
    EXPECT_EQ(SendMessage(button->Handle(), BCM_GETNOTELENGTH, 0, 0), 11);
    Cardinal size = 4;
    std::u16string buffer(20, u'x');
    EXPECT_EQ(SendMessage(button->Handle(), BCM_GETNOTE, reinterpret_cast<WPARAM>(&size),
                          reinterpret_cast<LPARAM>(buffer.data())), 0);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(SendMessage(button->Handle(), BCM_GETNOTE, reinterpret_cast<WPARAM>(&size),
                          reinterpret_cast<LPARAM>(buffer.data())), 1);
    EXPECT_EQ(String(buffer.c_str()), u"Uloží zmeny");
}

TEST_F(ControlEvents, PaddingKeepsRoomAroundTheAlignedChildren) {
    auto* top = new TPanel(form);
    top->SetParent(panel);
    top->SetHeight(30);
    top->SetAlign(alTop);
    auto* rest = new TPanel(form);
    rest->SetParent(panel);
    rest->SetAlign(alClient);
    const TRect area = panel->AlignArea();
    panel->Padding()->SetLeft(5);
    panel->Padding()->SetTop(4);
    panel->Padding()->SetRight(3);
    panel->Padding()->SetBottom(-7); // no negative room
    EXPECT_EQ(panel->Padding()->Bottom(), 0);
    EXPECT_EQ(top->BoundsRect(), TRect(area.Left + 5, area.Top + 4, area.Right - 3, area.Top + 34));
    EXPECT_EQ(rest->BoundsRect(), TRect(area.Left + 5, area.Top + 34, area.Right - 3, area.Bottom));
    // more room than the panel has leaves the children nothing, not less than nothing
    panel->Padding()->SetLeft(5000);
    EXPECT_GE(rest->Width(), 0);
}

TEST_F(ControlEvents, AnEditKeepsItsCharCaseAndShowsASelectionUnfocusedOnlyWithoutHideSelection) {
    edit->SetText(u"Účet");
    edit->SetCharCase(ecUpperCase);
    EXPECT_EQ(edit->Text(), u"ÚČET");
    edit->SetSelStart(4);
    edit->SetSelText(u" č. 1");
    EXPECT_EQ(edit->Text(), u"ÚČET Č. 1");
    edit->SetCharCase(ecLowerCase);
    edit->SetText(u"IBAN");
    EXPECT_EQ(edit->Text(), u"iban");

    const auto highlighted = [this] {
        std::unique_ptr<TBitmap> picture = ControlPicture(edit);
        const TColor highlight = ColorToRGB(clHighlight);
        for (Integer y = 0; y < picture->Height(); ++y)
            for (Integer x = 0; x < picture->Width(); ++x)
                if (picture->Canvas()->Pixel(x, y) == highlight) return true;
        return false;
    };
    panel->SetFocus(); // the edit is not focused
    edit->SelectAll();
    EXPECT_FALSE(highlighted());
    edit->SetHideSelection(false);
    EXPECT_TRUE(highlighted());
}

TEST_F(ControlEvents, AnEditsTextSetByTheProgramIsNoUsersModification) {
    edit->SetFocus();
    Char key = u'7';
    edit->Perform(WM_CHAR, WPARAM(key), 0);
    EXPECT_EQ(edit->Text(), u"7");
    EXPECT_TRUE(edit->Modified());
    EXPECT_EQ(edit->Perform(EM_GETMODIFY, 0, 0), 1);
    edit->SetText(u"SK31 1200");
    EXPECT_FALSE(edit->Modified());
    EXPECT_EQ(edit->Perform(EM_GETMODIFY, 0, 0), 0);
    // the same text again changes nothing, the mark neither
    edit->SetModified(true);
    edit->SetText(u"SK31 1200");
    EXPECT_TRUE(edit->Modified());
    // what the user changes after it is modified again
    edit->SetSelStart(9);
    edit->SetSelText(u" 0000");
    EXPECT_TRUE(edit->Modified());
}

// With KeyPreview a typed character reaches the form first, as a key going down does: the form's handler may
// change it or swallow it (0) before the focused control sees it, in an edit and in a combo box's edit part.
TEST_F(ControlEvents, AFormWithKeyPreviewSeesATypedCharacterFirst) {
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    combo->SetBounds(150, 200, 120, 24);
    TPreviewedChars keys;
    form->SetKeyPreview(true);
    form->OnKeyPress = TKeyPressEvent(&keys, &TPreviewedChars::FormKey);
    edit->OnKeyPress = TKeyPressEvent(&keys, &TPreviewedChars::ControlKey);
    combo->OnKeyPress = TKeyPressEvent(&keys, &TPreviewedChars::ControlKey);
    for (TWinControl* control : {static_cast<TWinControl*>(edit), static_cast<TWinControl*>(combo)}) {
        SCOPED_TRACE(ToUtf8(control->ClassName()));
        keys.Seen.clear();
        control->SetFocus();
        for (Char ch : String(u"axc")) SendMessage(GetFocus(), WM_CHAR, ch, 0);
        EXPECT_EQ(keys.Seen, "form a;control b;form x;form c;control c;");
        EXPECT_EQ(control->Perform(WM_GETTEXTLENGTH, 0, 0), 2);
    }
    // without KeyPreview the form hears nothing
    form->SetKeyPreview(false);
    keys.Seen.clear();
    edit->SetFocus();
    SendMessage(GetFocus(), WM_CHAR, u'a', 0);
    EXPECT_EQ(keys.Seen, "control a;");
}

// A caret key the combo box hands on to its edit part is shown to a previewing form once, as any other key.
TEST_F(ControlEvents, AFormWithKeyPreviewSeesAComboBoxsKeyGoingDownOnce) {
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    combo->SetBounds(150, 200, 120, 24);
    combo->SetText(u"abc");
    struct TKeys {
        std::vector<Word> Seen;
        void FormKey(TObject*, Word& key, TShiftState) { Seen.push_back(key); }
    } keys;
    form->SetKeyPreview(true);
    form->OnKeyDown = TKeyboardEvent(&keys, &TKeys::FormKey);
    combo->SetFocus();
    for (Word key : {Word(VK_HOME), Word(VK_RIGHT), Word(VK_DELETE)}) SendMessage(GetFocus(), WM_KEYDOWN, key, 0);
    EXPECT_EQ(keys.Seen, (std::vector<Word>{VK_HOME, VK_RIGHT, VK_DELETE}));
    EXPECT_EQ(combo->Text(), u"ac"); // the edit part moved its caret and deleted
}

// Key handlers that free their victim control.
struct TKeyFreer {
    TWinControl* Victim = nullptr;
    void Down(TObject*, Word&, TShiftState) { Free(); }
    void Press(TObject*, Char&) { Free(); }
    void Free() {
        delete Victim;
        Victim = nullptr;
    }
};

// A previewing form whose handler of a key going down or of a typed character frees the focused control (a
// choice that closes a part of the form): the control then handles nothing of the key.
TEST_F(ControlEvents, AFormWithKeyPreviewMayFreeTheControlItPreviews) {
    TKeyFreer freer;
    form->SetKeyPreview(true);
    for (bool combo : {false, true}) {
        for (bool typed : {false, true}) {
            SCOPED_TRACE(std::to_string(combo) + std::to_string(typed));
            TWinControl* control = combo ? static_cast<TWinControl*>(new TComboBox(form)) : new TEdit(form);
            control->SetParent(form);
            control->SetBounds(150, 200, 120, 24);
            control->SetFocus();
            freer.Victim = control;
            form->OnKeyDown = typed ? TKeyboardEvent() : TKeyboardEvent(&freer, &TKeyFreer::Down);
            form->OnKeyPress = typed ? TKeyPressEvent(&freer, &TKeyFreer::Press) : TKeyPressEvent();
            if (typed) SendMessage(control->Handle(), WM_CHAR, u'a', 0);
            else SendMessage(control->Handle(), WM_KEYDOWN, VK_HOME, 0);
            EXPECT_EQ(freer.Victim, nullptr);
        }
    }
    form->OnKeyDown = {};
    form->OnKeyPress = {};
}

TEST_F(ControlEvents, AnEditMayFreeItselfFromItsOwnKeyHandlers) {
    TKeyFreer freer;
    struct TCase {
        Cardinal msg;
        WPARAM key;
    };
    // a moving key, the context-menu key, a typed letter and a backspace
    for (const TCase c : {TCase{WM_KEYDOWN, VK_HOME}, TCase{WM_KEYDOWN, VK_APPS}, TCase{WM_CHAR, u'a'},
                          TCase{WM_CHAR, u'\b'}}) {
        SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.key));
        auto* edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(150, 200, 120, 24);
        edit->SetText(u"abc");
        edit->SetFocus();
        freer.Victim = edit;
        edit->OnKeyDown = TKeyboardEvent(&freer, &TKeyFreer::Down);
        edit->OnKeyPress = TKeyPressEvent(&freer, &TKeyFreer::Press);
        SendMessage(edit->Handle(), c.msg, c.key, 0);
        EXPECT_EQ(freer.Victim, nullptr);
    }
}

namespace siblingfreeing {

// A panel that tells when it starts or stops showing, as a page does.
class TShowingPanel : public TPanel {
public:
    using TPanel::TPanel;
    std::function<void()> OnShowing;

protected:
    void Dispatch(TMessage& m) override {
        if (m.Msg == CM_SHOWINGCHANGED && OnShowing) OnShowing();
        else TPanel::Dispatch(m);
    }
};

// Handlers that free another child of the same parent (a choice that drops a part of the form).
struct TSiblingFreer {
    TControl* Victim = nullptr;
    void Free() { delete std::exchange(Victim, nullptr); }
    void Resized(TObject*) { Free(); }
    void InsertBefore(TWinControl*, TControl*, TControl*, bool&) { Free(); }
    void Position(TWinControl*, TControl*, Integer&, Integer&, Integer&, Integer&, TRect&, const TAlignInfo&) { Free(); }
};

} // namespace siblingfreeing

// A handler of one child that frees the next child while the parent arranges or shows them: the freed one is
// passed over and the one after it still takes its place.
TEST_F(ControlEvents, AHandlerThatFreesASiblingLeavesTheOthersArranged) {
    using namespace siblingfreeing;
    enum TWay { wResize, wInsertBefore, wPosition, wShowing };
    const struct {
        const char* Name;
        TAlign Align;
        TWay Way;
        TRect Last; // where the third child ends, in its parent
    } cases[] = {
        {"top", alTop, wResize, Bounds(0, 20, 210, 20)},
        {"left", alLeft, wResize, Bounds(20, 0, 20, 160)},
        {"anchored", alNone, wResize, Bounds(0, 60, 30, 20)},
        {"custom order", alCustom, wInsertBefore, Bounds(0, 60, 20, 20)},
        {"custom place", alCustom, wPosition, Bounds(0, 60, 20, 20)},
        {"shown", alNone, wShowing, Bounds(0, 60, 20, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* host = new TPanel(form);
        host->SetParent(form);
        host->SetBevelOuter(bvNone);
        host->SetBounds(0, 0, 200, 150);
        TShowingPanel* kids[3];
        for (int i = 0; i < 3; ++i) {
            kids[i] = new TShowingPanel(form);
            kids[i]->SetParent(host);
            kids[i]->SetBounds(0, 30 * i, 20, 20);
            kids[i]->SetAnchors(TAnchors{akLeft, akTop, akRight});
            kids[i]->SetAlign(c.Align);
            kids[i]->HandleNeeded();
        }
        TSiblingFreer freer{kids[1]};
        switch (c.Way) {
        case wResize:
            kids[0]->OnResize = TNotifyEvent(&freer, &TSiblingFreer::Resized);
            host->SetBounds(0, 0, 210, 160);
            break;
        case wInsertBefore:
            host->OnAlignInsertBefore = TAlignInsertBeforeEvent(&freer, &TSiblingFreer::InsertBefore);
            EXPECT_TRUE(host->Realign());
            break;
        case wPosition:
            host->OnAlignPosition = TAlignPositionEvent(&freer, &TSiblingFreer::Position);
            EXPECT_TRUE(host->Realign());
            break;
        case wShowing:
            kids[0]->OnShowing = [&] { freer.Free(); };
            host->SetVisible(false);
            break;
        }
        EXPECT_EQ(freer.Victim, nullptr);
        EXPECT_EQ(host->ControlCount(), 2);
        EXPECT_EQ(kids[2]->BoundsRect(), c.Last);
        delete host;
    }
}

namespace memokeys {

// Key handlers that give the memo a shorter text, as a handler that takes over a key may.
struct TTextChanger {
    TMemo* Memo = nullptr;
    void Down(TObject*, Word&, TShiftState) { Memo->SetText(u"ab"); }
    void Press(TObject*, Char&) { Memo->SetText(u"ab"); }
};

} // namespace memokeys

// The memo works a key on the text and the caret its key handlers leave, not on those from before them.
TEST_F(ControlEvents, AMemoWorksAKeyOnTheTextItsHandlerLeaves) {
    using namespace memokeys;
    const struct {
        Cardinal Msg;
        WPARAM Key;
        const char16_t* Text;
        Integer Caret;
    } cases[] = {
        // a text set by the program leaves the caret at its end
        {WM_KEYDOWN, VK_END, u"ab", 2},     {WM_KEYDOWN, VK_HOME, u"ab", 0},   {WM_KEYDOWN, VK_LEFT, u"ab", 1},
        {WM_KEYDOWN, VK_RIGHT, u"ab", 2},   {WM_KEYDOWN, VK_UP, u"ab", 0},     {WM_KEYDOWN, VK_DOWN, u"ab", 2},
        {WM_KEYDOWN, VK_DELETE, u"ab", 2},  {WM_CHAR, u'\b', u"a", 1},         {WM_CHAR, u'x', u"abx", 3},
    };
    auto* memo = new TMemo(form);
    memo->SetParent(form);
    memo->SetBounds(150, 150, 200, 100);
    TTextChanger changer{memo};
    memo->OnKeyDown = TKeyboardEvent(&changer, &TTextChanger::Down);
    memo->OnKeyPress = TKeyPressEvent(&changer, &TTextChanger::Press);
    memo->SetFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Msg) + " " + std::to_string(c.Key));
        memo->SetText(u"aaa\r\nbbb\r\nccc\r\nddd");
        // the caret after the first line break of the third line
        memo->SetSelStart(12);
        memo->SetSelLength(0);
        SendMessage(memo->Handle(), c.Msg, c.Key, 0);
        EXPECT_EQ(memo->Text(), String(c.Text));
        EXPECT_EQ(memo->SelStart(), c.Caret);
    }
}

// A combo box's, a list box's or a check box's key handler that frees the part of the form it sits on (and the
// box with it): the box handles nothing more of the key, and the form goes on taking keys.
TEST_F(ControlEvents, AComboOrListBoxWhoseKeyHandlerFreesItsParentStops) {
    const struct {
        const char* Name;
        bool Combo;
        Cardinal Msg;
        WPARAM Key;
        bool Check = false;
    } cases[] = {
        {"combo arrow", true, WM_KEYDOWN, VK_DOWN},  {"combo letter", true, WM_CHAR, u'a'},
        {"list arrow", false, WM_KEYDOWN, VK_DOWN},  {"check box space", false, WM_KEYDOWN, VK_SPACE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* host = new TPanel(form);
        host->SetParent(form);
        host->SetBounds(220, 10, 170, 150);
        TWinControl* box;
        if (c.Check) {
            box = new TCheckBox(form);
        } else if (c.Combo) {
            auto* combo = new TComboBox(form);
            combo->Items()->Add(u"a");
            combo->Items()->Add(u"b");
            combo->SetAutoComplete(true);
            box = combo;
        } else {
            auto* list = new TListBox(form);
            list->Items()->Add(u"a");
            list->Items()->Add(u"b");
            box = list;
        }
        box->SetParent(host);
        box->SetBounds(5, 5, 150, 100);
        box->SetFocus();
        TKeyFreer freer;
        freer.Victim = host;
        box->OnKeyDown = TKeyboardEvent(&freer, &TKeyFreer::Down);
        box->OnKeyPress = TKeyPressEvent(&freer, &TKeyFreer::Press);
        SendMessage(box->Handle(), c.Msg, c.Key, 0);
        EXPECT_EQ(freer.Victim, nullptr);
        edit->SetFocus();
        edit->SetText(u"");
        SendMessage(edit->Handle(), WM_CHAR, u'z', 0);
        EXPECT_EQ(edit->Text(), u"z");
    }
}

namespace parentfreeing {
// Handlers that free the part of the form a control sits on.
struct TParentFreer {
    TControl* Victim = nullptr;
    void Free() { delete std::exchange(Victim, nullptr); }
    void Notify(TObject*) { Free(); }
    void Key(TObject*, Word&, TShiftState) { Free(); }
    void Constrained(TObject*, Integer&, Integer&, Integer&, Integer&) { Free(); }
};
// A child asked for its limits as its parent realigns frees the parent.
void FreeOnRealign(TControl* c, TParentFreer& f) {
    c->SetAlign(alTop);
    c->OnConstrainedResize = TConstrainedResizeEvent(&f, &TParentFreer::Constrained);
}
// A tool button on a bar in the freed parent.
TControl* BarButton(TComponent* o, TPanel* host) {
    auto* bar = new TToolBar(o);
    bar->SetParent(host);
    auto* b = new TToolButton(o);
    b->SetParent(bar);
    return b;
}
} // namespace parentfreeing

// A radio button, a calendar and an aligned child whose handler frees their parent (and them with it) while
// they handle a press, a key or a new size: nothing of them is touched afterwards, and the form goes on.
TEST_F(ControlEvents, AControlWhoseHandlerFreesItsParentStops) {
    using namespace parentfreeing;
    const struct {
        const char* Name;
        std::function<TControl*(TComponent*, TPanel*)> Make;
        std::function<void(TControl*, TParentFreer&)> Set;
        std::function<void(TControl*, TPanel*)> Drive;
    } cases[] = {
        {"radio pressed", [](TComponent* o, TPanel*) { return new TRadioButton(o); },
         [](TControl* c, TParentFreer& f) { static_cast<TWinControl*>(c)->OnEnter = TNotifyEvent(&f, &TParentFreer::Notify); },
         [](TControl* c, TPanel*) { SendMessage(static_cast<TWinControl*>(c)->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5)); }},
        {"radio arrow", [](TComponent* o, TPanel*) { return new TRadioButton(o); },
         [](TControl* c, TParentFreer& f) { static_cast<TWinControl*>(c)->OnExit = TNotifyEvent(&f, &TParentFreer::Notify); },
         [](TControl* c, TPanel* host) {
             auto* next = new TRadioButton(host);
             next->SetParent(host);
             next->SetBounds(5, 170, 100, 20);
             static_cast<TWinControl*>(c)->SetFocus();
             SendMessage(static_cast<TWinControl*>(c)->Handle(), WM_KEYDOWN, VK_DOWN, 0);
         }},
        {"calendar pressed", [](TComponent* o, TPanel*) { return new TMonthCalendar(o); },
         [](TControl* c, TParentFreer& f) {
             static_cast<TMonthCalendar*>(c)->SetDate(EncodeDate(2020, 1, 15));
             static_cast<TMonthCalendar*>(c)->OnChange = TNotifyEvent(&f, &TParentFreer::Notify);
         },
         [](TControl* c, TPanel*) { SendMessage(static_cast<TWinControl*>(c)->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(20, 70)); }},
        {"calendar key", [](TComponent* o, TPanel*) { return new TMonthCalendar(o); },
         [](TControl* c, TParentFreer& f) { static_cast<TWinControl*>(c)->OnKeyDown = TKeyboardEvent(&f, &TParentFreer::Key); },
         [](TControl* c, TPanel*) {
             static_cast<TWinControl*>(c)->SetFocus();
             SendMessage(static_cast<TWinControl*>(c)->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
         }},
        {"aligned child resized", [](TComponent* o, TPanel*) { return new TPanel(o); },
         [](TControl* c, TParentFreer& f) {
             c->SetAlign(alTop);
             c->OnResize = TNotifyEvent(&f, &TParentFreer::Notify);
         },
         [](TControl*, TPanel* host) { host->SetWidth(host->Width() + 10); }},
        // a realign that ran the handler is followed by the parent's own painting
        {"panel's border", [](TComponent* o, TPanel*) { return new TPanel(o); }, FreeOnRealign,
         [](TControl*, TPanel* host) { host->SetBorderWidth(3); }},
        {"panel's bevel", [](TComponent* o, TPanel*) { return new TPanel(o); }, FreeOnRealign,
         [](TControl*, TPanel* host) { host->SetBevelInner(bvLowered); }},
        {"tool button's style", BarButton,
         [](TControl* c, TParentFreer& f) { c->OnConstrainedResize = TConstrainedResizeEvent(&f, &TParentFreer::Constrained); },
         [](TControl* c, TPanel*) { static_cast<TToolButton*>(c)->SetStyle(tbsCheck); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* host = new TPanel(form);
        host->SetParent(form);
        host->SetBounds(220, 10, 170, 200);
        TControl* control = c.Make(form, host);
        if (!control->Parent()) control->SetParent(host);
        control->SetBounds(5, 5, 160, 160);
        TParentFreer freer{host};
        c.Set(control, freer);
        c.Drive(control, host);
        EXPECT_EQ(freer.Victim, nullptr);
        edit->SetFocus();
        edit->SetText(u"");
        SendMessage(edit->Handle(), WM_CHAR, u'z', 0);
        EXPECT_EQ(edit->Text(), u"z");
    }
}

// Scaling a panel resizes and realigns each child in turn; a grandchild asked for its limits there may free a
// later child, its own parent, the scaled panel or the form: nothing freed is scaled or touched afterwards.
TEST_F(ControlEvents, ScalingWhoseGrandchildFreesASiblingOrAParentStops) {
    using namespace parentfreeing;
    enum TVictim { vLater, vFirst, vHost, vForm };
    for (const TVictim v : {vLater, vFirst, vHost, vForm}) {
        SCOPED_TRACE(int(v));
        auto* host = new TPanel(form);
        host->SetParent(form);
        host->SetBounds(0, 0, 120, 140);
        auto* first = new TPanel(form);
        first->SetParent(host);
        first->SetBounds(0, 0, 100, 60);
        auto* inner = new TPanel(form);
        inner->SetParent(first);
        inner->SetAlign(alTop);
        auto* later = new TPanel(form);
        later->SetParent(host);
        later->SetBounds(0, 70, 100, 60);
        TControl* victims[] = {later, first, host, form};
        TParentFreer freer{victims[v]};
        inner->OnConstrainedResize = TConstrainedResizeEvent(&freer, &TParentFreer::Constrained);
        host->ScaleBy(2, 1);
        EXPECT_EQ(freer.Victim, nullptr);
        if (v == vForm) {
            form = nullptr;
            break;
        }
        if (v != vHost) {
            EXPECT_EQ(host->Width(), 240);
            EXPECT_EQ(host->ControlCount(), 1);
            EXPECT_EQ(host->Controls(0)->Width(), 200); // the one left is scaled all the same
            delete host;
        }
    }
}
