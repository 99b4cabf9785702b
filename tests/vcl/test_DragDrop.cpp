// Dragging objects between controls with the mouse: the events in their order, the coordinates the controls
// get, the cursor, refused and cancelled drops, how a drag starts, and controls freed while a drag runs.
#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/DragDrop.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {


LPARAM MAKELPARAMInDragDrop(Integer x, Integer y) { return LPARAM((Cardinal(Word(y)) << 16) | Word(x)); }

std::string NameOf(TObject* o) {
    if (!o) return "nil";
    if (auto* c = dynamic_cast<TComponent*>(o)) return ToUtf8(c->Name());
    return "object";
}

std::string At(TPoint p) { return std::to_string(p.X) + "," + std::to_string(p.Y); }

// Writes down every drag event of the controls it is hooked to.
struct TDragDropRecorder {
    std::vector<std::string> Log;
    // Decides the accept of a drag over (default: accepted); may free controls.
    std::function<void(TObject* sender, TDragState state, bool& accept)> OnOver;
    std::function<void(TObject* sender)> OnDropped;
    TDragObject* MadeObject = nullptr;

    void Hook(TControl* c) {
        c->OnStartDrag = TStartDragEvent(this, &TDragDropRecorder::Start);
        c->OnDragOver = TDragOverEvent(this, &TDragDropRecorder::Over);
        c->OnDragDrop = TDragDropEvent(this, &TDragDropRecorder::Drop);
        c->OnEndDrag = TEndDragEvent(this, &TDragDropRecorder::End);
    }
    void Start(TObject* sender, TDragObject*& object) {
        Log.push_back("start " + NameOf(sender));
        if (MadeObject) object = MadeObject;
    }
    void Over(TObject* sender, TObject* source, Integer x, Integer y, TDragState state, bool& accept) {
        static const char* const names[] = {"enter", "leave", "move"};
        Log.push_back("over " + NameOf(sender) + " " + names[state] + " " + At(TPoint(x, y)) + " from " +
                      NameOf(source));
        if (OnOver) OnOver(sender, state, accept);
    }
    void Drop(TObject* sender, TObject* source, Integer x, Integer y) {
        Log.push_back("drop " + NameOf(sender) + " " + At(TPoint(x, y)) + " from " + NameOf(source));
        if (OnDropped) OnDropped(sender);
    }
    void End(TObject* sender, TObject* target, Integer x, Integer y) {
        Log.push_back("end " + NameOf(sender) + " on " + NameOf(target) + " " + At(TPoint(x, y)));
    }
    void Clicked(TObject* sender) { Log.push_back("click " + NameOf(sender)); }
    std::function<void()> OnPressed;
    void Pressed(TObject* sender, TMouseButton, TShiftState, Integer, Integer) {
        Log.push_back("mousedown " + NameOf(sender));
        if (OnPressed) OnPressed();
    }
    void Released(TObject* sender, TMouseButton, TShiftState, Integer, Integer) {
        Log.push_back("mouseup " + NameOf(sender));
    }
};

// A form with a list box (the source) and an edit (a target) side by side, and a label under the edit.
struct DragDrop : ::testing::Test {
    std::unique_ptr<TForm> form = std::make_unique<TForm>();
    TListBox* list = nullptr;
    TEdit* edit = nullptr;
    TLabel* label = nullptr;
    TDragDropRecorder rec;
    using Log = std::vector<std::string>;

    void SetUp() override {
        form->SetName(u"form");
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 400, 200);
        list = new TListBox(form.get());
        list->SetName(u"list");
        list->SetParent(form.get());
        list->SetBounds(10, 10, 150, 150);
        for (const char16_t* item : {u"Účet 1", u"Účet 2", u"Účet 3"}) list->Items()->Add(item);
        edit = new TEdit(form.get());
        edit->SetName(u"edit");
        edit->SetParent(form.get());
        edit->SetBounds(200, 10, 150, 30);
        label = new TLabel(form.get());
        label->SetName(u"label");
        label->SetParent(form.get());
        label->SetAutoSize(false);
        label->SetBounds(200, 100, 150, 30);
        for (TControl* c : std::initializer_list<TControl*>{list, edit, label}) rec.Hook(c);
        form->Show();
    }
    void TearDown() override {
        CancelDrag();
        EXPECT_EQ(GetCapture(), HWND(0));
    }
    // A point on the screen, and the same point in a control's client coordinates.
    static TPoint Screen(TControl* c, TPoint p) { return c->ClientToScreen(p); }
    // The left button goes down on a windowed control at a client point.
    void Press(TWinControl* w, TPoint p, WPARAM keys = MK_LBUTTON) {
        const TPoint s = w->ClientToScreen(p);
        SetCursorPos(s.X, s.Y);
        SendMessage(w->Handle(), WM_LBUTTONDOWN, keys, MAKELPARAMInDragDrop(p.X, p.Y));
    }
    // The mouse moves (the drag has it) to a screen point.
    void MoveTo(TPoint s) {
        SetCursorPos(s.X, s.Y);
        const HWND capture = GetCapture();
        ASSERT_NE(capture, HWND(0));
        SendMessage(capture, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAMInDragDrop(s.X, s.Y));
    }
    void Release(TPoint s) {
        SetCursorPos(s.X, s.Y);
        const HWND capture = GetCapture();
        ASSERT_NE(capture, HWND(0));
        SendMessage(capture, WM_LBUTTONUP, 0, MAKELPARAMInDragDrop(s.X, s.Y));
    }
    Integer CursorNow() { return MouseCursorOf(GetCapture(), HTCLIENT); }
};

TEST_F(DragDrop, AListBoxItemIsDraggedOntoAnEditAndDropped) {
    list->SetDragMode(dmAutomatic);
    edit->SetDragCursor(crHandPoint);
    const Integer line = list->ItemHeight();
    list->OnClick = TNotifyEvent(&rec, &TDragDropRecorder::Clicked);
    Press(list, TPoint(20, line + 3));
    // the press chose the item and ended as a click (the release will reach the drag); the drag waits for the
    // mouse to move
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_FALSE(list->ControlState().Contains(csLButtonDown));
    EXPECT_EQ(rec.Log.front(), "click list");
    rec.Log.erase(rec.Log.begin());
    EXPECT_TRUE(list->Dragging());
    EXPECT_EQ(DragControl(), list);
    EXPECT_EQ(rec.Log, (Log{"start list"}));
    MoveTo(Screen(list, TPoint(22, line + 5)));
    EXPECT_EQ(rec.Log.size(), 1u) << "within the threshold nothing happens";

    // over the edit: it hears the enter and the move in its client coordinates
    rec.Log.clear();
    MoveTo(Screen(edit, TPoint(7, 4)));
    EXPECT_EQ(rec.Log, (Log{"over edit enter 7,4 from list", "over edit move 7,4 from list"}));
    // accepted: the cursor is the source's drag cursor
    EXPECT_EQ(CursorNow(), crDrag);
    list->SetDragCursor(crHandPoint);
    EXPECT_EQ(CursorNow(), crHandPoint);

    // over the form, which takes nothing: the edit hears the leave, the cursor says no
    rec.Log.clear();
    const TPoint offEdit = Screen(form.get(), TPoint(180, 180));
    MoveTo(offEdit);
    EXPECT_EQ(rec.Log, (Log{"over edit leave " + At(edit->ScreenToClient(offEdit)) + " from list"}));
    EXPECT_EQ(CursorNow(), crNoDrop);

    // over the label (no window of its own) and back to the edit, where the button comes up
    rec.Log.clear();
    MoveTo(Screen(label, TPoint(3, 2)));
    MoveTo(Screen(edit, TPoint(30, 9)));
    Release(Screen(edit, TPoint(31, 10)));
    // the leave comes with the mouse where it is now
    const TPoint left = label->ScreenToClient(Screen(edit, TPoint(30, 9)));
    EXPECT_EQ(rec.Log, (Log{"over label enter 3,2 from list", "over label move 3,2 from list",
                            "over label leave " + At(left) + " from list", "over edit enter 30,9 from list",
                            "over edit move 30,9 from list", "over edit move 31,10 from list",
                            "over edit leave 31,10 from list", "drop edit 31,10 from list", "end list on edit 31,10"}));
    EXPECT_FALSE(list->Dragging());
    EXPECT_EQ(DragControl(), nullptr);
    EXPECT_EQ(GetCapture(), HWND(0));
}

TEST_F(DragDrop, ARefusedDropAndEscapeEndWithoutATarget) {
    list->SetDragMode(dmAutomatic);
    rec.OnOver = [](TObject*, TDragState, bool& accept) { accept = false; };
    Press(list, TPoint(20, 3));
    MoveTo(Screen(edit, TPoint(5, 5)));
    EXPECT_EQ(CursorNow(), crNoDrop);
    rec.Log.clear();
    Release(Screen(edit, TPoint(5, 5)));
    EXPECT_EQ(rec.Log, (Log{"over edit leave 5,5 from list", "end list on nil 0,0"}));

    // Esc while over an accepting edit: no drop
    rec.OnOver = nullptr;
    Press(list, TPoint(20, 3));
    MoveTo(Screen(edit, TPoint(5, 5)));
    rec.Log.clear();
    SendMessage(GetCapture(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(rec.Log, (Log{"over edit leave 5,5 from list", "end list on nil 0,0"}));
    EXPECT_FALSE(list->Dragging());
    EXPECT_EQ(GetCapture(), HWND(0));

    // a control that answers without OnDragOver takes nothing
    edit->OnDragOver = TDragOverEvent();
    Press(list, TPoint(20, 3));
    MoveTo(Screen(edit, TPoint(5, 5)));
    rec.Log.clear();
    Release(Screen(edit, TPoint(5, 5)));
    EXPECT_EQ(rec.Log, (Log{"end list on nil 0,0"}));
}

TEST_F(DragDrop, ADragLosesTheMouseOrIsEndedFromCode) {
    list->SetDragMode(dmAutomatic);
    struct TCase {
        const char* How;
        std::function<void(DragDrop&)> End;
        Log Expected;
    };
    const TCase cases[] = {
        {"another window takes the mouse", [](DragDrop& t) { SetCapture(t.edit->Handle()); },
         {"over edit leave 5,5 from list", "end list on nil 0,0"}},
        {"the system cancels", [](DragDrop&) { SendMessage(DragCaptureWindow(), WM_CANCELMODE, 0, 0); },
         {"over edit leave 5,5 from list", "end list on nil 0,0"}},
        {"CancelDrag", [](DragDrop&) { CancelDrag(); }, {"over edit leave 5,5 from list", "end list on nil 0,0"}},
        {"EndDrag dropping", [](DragDrop& t) { t.list->EndDrag(true); },
         {"over edit leave 5,5 from list", "drop edit 5,5 from list", "end list on edit 5,5"}},
        {"EndDrag of a control that does not drag", [](DragDrop& t) { t.edit->EndDrag(true); }, {}},
    };
    for (const TCase& c : cases) {
        Press(list, TPoint(20, 3));
        MoveTo(Screen(edit, TPoint(5, 5)));
        rec.Log.clear();
        c.End(*this);
        EXPECT_EQ(rec.Log, c.Expected) << c.How;
        if (!c.Expected.empty()) {
            EXPECT_FALSE(list->Dragging()) << c.How;
            EXPECT_EQ(DragCaptureWindow(), HWND(0)) << c.How;
        }
        CancelDrag();
        ReleaseCapture();
    }
}

TEST_F(DragDrop, ManualDragsStartFromCodeAfterTheirThreshold) {
    // manual (the default): a press is an ordinary press
    list->OnMouseDown = TMouseEvent(&rec, &TDragDropRecorder::Pressed);
    Press(list, TPoint(20, 3));
    EXPECT_FALSE(list->Dragging());
    EXPECT_EQ(rec.Log, (Log{"mousedown list"}));
    SendMessage(list->Handle(), WM_LBUTTONUP, 0, MAKELPARAMInDragDrop(20, 3));

    // started in OnMouseDown with a threshold of 10: the press ends there
    rec.Log.clear();
    rec.OnPressed = [this] { list->BeginDrag(false, 10); };
    list->OnMouseUp = TMouseEvent(&rec, &TDragDropRecorder::Released);
    Press(list, TPoint(20, 3));
    rec.OnPressed = nullptr;
    EXPECT_TRUE(list->Dragging());
    EXPECT_EQ(rec.Log, (Log{"mousedown list", "mouseup list", "start list"}));
    EXPECT_FALSE(list->ControlState().Contains(csLButtonDown));
    const TPoint from = Screen(list, TPoint(20, 3));
    MoveTo(from + TPoint(9, 9));
    EXPECT_EQ(rec.Log.size(), 3u);
    MoveTo(from + TPoint(10, 0));
    ASSERT_EQ(rec.Log.size(), 5u);
    EXPECT_EQ(rec.Log[3], "over list enter " + At(TPoint(30, 3)) + " from list");
    list->EndDrag(false);

    // a drag that never started ends without a target when the button comes up
    rec.Log.clear();
    SetCursorPos(from.X, from.Y);
    list->BeginDrag(false);
    Release(from + TPoint(4, 4));
    EXPECT_EQ(rec.Log, (Log{"start list", "end list on nil 0,0"}));

    // immediate: the control under the mouse hears it at once
    rec.Log.clear();
    SetCursorPos(Screen(edit, TPoint(4, 4)).X, Screen(edit, TPoint(4, 4)).Y);
    list->BeginDrag(true);
    EXPECT_EQ(rec.Log, (Log{"start list", "over edit enter 4,4 from list", "over edit move 4,4 from list"}));
    // one drag at a time
    edit->BeginDrag(true);
    EXPECT_EQ(DragControl(), list);
    list->EndDrag(false);

    // an automatic drag of a plain control starts on the press and takes it
    auto* panel = new TPanel(form.get());
    panel->SetName(u"panel");
    panel->SetParent(form.get());
    panel->SetBounds(200, 150, 100, 40);
    rec.Hook(panel);
    panel->OnMouseDown = TMouseEvent(&rec, &TDragDropRecorder::Pressed);
    panel->SetDragMode(dmAutomatic);
    rec.Log.clear();
    Press(panel, TPoint(5, 5));
    EXPECT_TRUE(panel->Dragging());
    EXPECT_EQ(rec.Log, (Log{"start panel", "over panel enter 5,5 from panel", "over panel move 5,5 from panel"}));
    Release(Screen(edit, TPoint(2, 2)));
    EXPECT_EQ(rec.Log.back(), "end panel on edit 2,2");

    // a form is no thing to drag
    EXPECT_THROW(form->BeginDrag(true), EInvalidOperation);
    EXPECT_EQ(DragControl(), nullptr);
}

TEST_F(DragDrop, ADragObjectOfTheSourcesOwnTravelsInsteadOfTheControl) {
    TDragObject object;
    rec.MadeObject = &object;
    list->SetDragMode(dmAutomatic);
    Press(list, TPoint(20, 3));
    MoveTo(Screen(edit, TPoint(5, 6)));
    EXPECT_EQ(object.DragTarget, edit);
    EXPECT_EQ(object.DragTargetPos, TPoint(5, 6));
    EXPECT_EQ(object.DragPos, Screen(edit, TPoint(5, 6)));
    EXPECT_EQ(CursorNow(), crDrag);
    Release(Screen(edit, TPoint(5, 6)));
    EXPECT_EQ(rec.Log.back(), "end list on edit 5,6");
    EXPECT_EQ(rec.Log[rec.Log.size() - 2], "drop edit 5,6 from object");
    EXPECT_TRUE(object.Dropped());
    EXPECT_TRUE(object.Cancelling);
}

TEST_F(DragDrop, ControlsFreedDuringTheDragDropOutOfIt) {
    list->SetDragMode(dmAutomatic);
    // the target frees itself when the drag enters it
    rec.OnOver = [this](TObject* sender, TDragState state, bool&) {
        if (sender == edit && state == dsDragEnter) {
            delete edit;
            edit = nullptr;
        }
    };
    const TPoint onEdit = Screen(edit, TPoint(5, 5));
    Press(list, TPoint(20, 3));
    MoveTo(onEdit);
    EXPECT_TRUE(list->Dragging());
    MoveTo(onEdit + TPoint(1, 0)); // the form under the mouse now
    Release(onEdit + TPoint(1, 0));
    EXPECT_EQ(rec.Log.back(), "end list on nil 0,0");

    // the target frees the source as it comes over it: the drag goes, without further events
    rec.Log.clear();
    rec.OnOver = [this](TObject* sender, TDragState, bool&) {
        if (sender == label && list) {
            delete list;
            list = nullptr;
        }
    };
    Press(list, TPoint(20, 3));
    MoveTo(Screen(label, TPoint(2, 2)));
    EXPECT_EQ(DragControl(), nullptr);
    EXPECT_EQ(GetCapture(), HWND(0));
    EXPECT_EQ(rec.Log.back(), "over label enter 2,2 from list");

    // the target frees itself in its OnDragDrop, the source then hears no target
    auto* source = new TPanel(form.get());
    source->SetName(u"source");
    source->SetParent(form.get());
    source->SetBounds(10, 10, 50, 50);
    rec.Hook(source);
    rec.OnOver = nullptr;
    rec.OnDropped = [this](TObject*) {
        delete label;
        label = nullptr;
    };
    rec.Log.clear();
    SetCursorPos(Screen(source, TPoint(1, 1)).X, Screen(source, TPoint(1, 1)).Y);
    source->BeginDrag(false);
    MoveTo(Screen(label, TPoint(4, 4)));
    Release(Screen(label, TPoint(4, 4)));
    EXPECT_EQ(rec.Log.back(), "end source on nil 4,4");

    // the source frees itself in its own OnStartDrag
    rec.Log.clear();
    source->OnStartDrag = TStartDragEvent();
    struct TFreer {
        void Start(TObject* sender, TDragObject*&) { delete static_cast<TControl*>(sender); }
    } freer;
    source->OnStartDrag = TStartDragEvent(&freer, &TFreer::Start);
    source->BeginDrag(true);
    EXPECT_EQ(DragControl(), nullptr);
    EXPECT_EQ(GetCapture(), HWND(0));
}

// The control the pointer leaves frees the one it comes to: the drag has no target until the next move finds one.
TEST_F(DragDrop, TheControlLeftMayFreeTheOneThePointerComesTo) {
    list->SetDragMode(dmAutomatic);
    rec.OnOver = [this](TObject* sender, TDragState state, bool&) {
        if (sender == edit && state == dsDragLeave && label) {
            delete label;
            label = nullptr;
        }
    };
    Press(list, TPoint(20, 3));
    MoveTo(Screen(edit, TPoint(5, 5)));
    const TPoint onLabel = Screen(label, TPoint(4, 4));
    MoveTo(onLabel);
    EXPECT_EQ(label, nullptr);
    EXPECT_TRUE(list->Dragging());
    MoveTo(onLabel + TPoint(1, 0)); // the form under the mouse now
    Release(onLabel + TPoint(1, 0));
    EXPECT_EQ(rec.Log.back(), "end list on nil 0,0");
}

TEST_F(DragDrop, APressOnAChosenItemOfAMultipleChoiceDragsTheChoice) {
    list->SetMultiSelect(true);
    list->SetDragMode(dmAutomatic);
    list->SetSelected(0, true);
    list->SetSelected(2, true);
    const Integer line = list->ItemHeight();
    struct TCase {
        const char* What;
        Integer Item;
        WPARAM Keys;
        bool Drags;
        std::vector<bool> Chosen;
    } cases[] = {
        {"a chosen item", 2, MK_LBUTTON, true, {true, false, true}},
        {"a chosen item with Ctrl", 0, MK_LBUTTON | MK_CONTROL, true, {true, false, true}},
        {"another item with Ctrl adds it", 1, MK_LBUTTON | MK_CONTROL, false, {true, true, true}},
        {"a chosen item with Shift chooses as the list does", 0, MK_LBUTTON | MK_SHIFT, false, {true, false, false}},
        {"another item alone", 1, MK_LBUTTON, true, {false, true, false}},
    };
    for (const TCase& c : cases) {
        Press(list, TPoint(20, line * c.Item + 3), c.Keys);
        EXPECT_EQ(list->Dragging(), c.Drags) << c.What;
        std::vector<bool> chosen;
        for (Integer i = 0; i < 3; ++i) chosen.push_back(list->Selected(i));
        EXPECT_EQ(chosen, c.Chosen) << c.What;
        CancelDrag();
        SendMessage(list->Handle(), WM_LBUTTONUP, 0, MAKELPARAMInDragDrop(20, line * c.Item + 3));
    }
}

TEST_F(DragDrop, ADisabledControlIsNoTargetItsParentIs) {
    auto* panel = new TPanel(form.get());
    panel->SetName(u"panel");
    panel->SetParent(form.get());
    panel->SetBounds(200, 150, 150, 40);
    auto* inner = new TEdit(form.get());
    inner->SetName(u"inner");
    inner->SetParent(panel);
    inner->SetBounds(10, 10, 50, 20);
    inner->SetEnabled(false);
    rec.Hook(panel);
    rec.Hook(inner);
    list->SetDragMode(dmAutomatic);
    Press(list, TPoint(20, 3));
    rec.Log.clear();
    MoveTo(Screen(inner, TPoint(1, 1)));
    const TPoint onPanel = panel->ScreenToClient(Screen(inner, TPoint(1, 1)));
    EXPECT_EQ(rec.Log, (Log{"over panel enter " + At(onPanel) + " from list", "over panel move " + At(onPanel) + " from list"}));
    list->EndDrag(false);
}

}  // namespace
