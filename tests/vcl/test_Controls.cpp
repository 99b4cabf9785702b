#include <gtest/gtest.h>

#include "ListIndexErrors.h"

#include <functional>
#include <utility>

#include "FreeingExit.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/GroupCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/SizeConstraints.h"
#include "platform/vcl/Splitter.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/SynEdit.h"
#include "platform/vcl/TreeView.h"
#include "platform/vcl/ToolBar.h"

namespace {

// A control that logs the messages of the chain: the style hook, WndProc, the message method, the
// default handler.
std::vector<std::string>* gLog = nullptr;

class TLogged : public TCustomControl {
    QX_CLASS(TLogged, TCustomControl)
public:
    using TCustomControl::TCustomControl;
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_USER) gLog->push_back("WndProc");
        if (LogPaint && (m.Msg == WM_ERASEBKGND || m.Msg == WM_PAINT || m.Msg == WM_NCPAINT))
            gLog->push_back(ToUtf8(Name()) + (m.Msg == WM_ERASEBKGND ? " erase" : m.Msg == WM_PAINT ? " paint" : " frame"));
        TCustomControl::WndProc(m);
    }
    void Dispatch(TMessage& m) override {
        if (m.Msg == WM_USER) {
            gLog->push_back("message method");
            m.Result = 7;
            TCustomControl::Dispatch(m); // "inherited"
            return;
        }
        TCustomControl::Dispatch(m);
    }
    void DefaultHandler(TMessage& m) override {
        if (m.Msg == WM_USER) gLog->push_back("DefaultHandler");
        TCustomControl::DefaultHandler(m);
    }
    bool LogPaint = false;

protected:
    void Paint() override {
        Canvas()->Brush()->SetColor(clRed);
        Canvas()->FillRect(TRect(0, 0, Width(), Height()));
    }
};

bool StyleHook(TControl* c, TMessage& m) {
    if (m.Msg == WM_USER && gLog) gLog->push_back("style hook " + ToUtf8(c->Name()));
    return m.Msg == WM_USER + 1; // the hook takes this one itself
}

struct ControlsFixture : ::testing::Test {
    std::vector<std::string> log;
    TForm* form = nullptr;
    void SetUp() override {
        gLog = &log;
        form = new TForm();
        form->SetBounds(0, 0, 300, 200);
    }
    void TearDown() override {
        delete form;
        SetStyleEngineHook(nullptr);
        gLog = nullptr;
        EXPECT_EQ(WindowCount(), 0);
    }
};

} // namespace

TEST_F(ControlsFixture, MessagesPassTheChainInOrder) {
    auto* c = new TLogged(form);
    c->SetName(u"Logged");
    c->SetParent(form);
    SetStyleEngineHook(StyleHook);
    EXPECT_EQ(c->Perform(WM_USER, 0, 0), 7);
    EXPECT_EQ(log, (std::vector<std::string>{"style hook Logged", "WndProc", "message method", "DefaultHandler"}));
    // The same chain when the message comes through the window.
    log.clear();
    SendMessage(c->Handle(), WM_USER, 0, 0);
    EXPECT_EQ(log.size(), 4u);
    // A message the hook takes reaches nothing else.
    log.clear();
    c->Perform(WM_USER + 1, 0, 0);
    EXPECT_TRUE(log.empty());
    // A replaced window procedure comes before WndProc.
    SetStyleEngineHook(nullptr);
    log.clear();
    c->SetWindowProc([&](TMessage& m) { log.push_back("subclass " + std::to_string(m.Msg)); });
    c->Perform(WM_USER, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"subclass 1024"}));
}

TEST_F(ControlsFixture, AlignmentAndAnchors) {
    auto mk = [&](TAlign a, Integer w, Integer h) {
        auto* p = new TCustomControl(form);
        p->SetBounds(0, 0, w, h);
        p->SetParent(form);
        p->SetAlign(a);
        return p;
    };
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 300, 200);
    TControl* top = mk(alTop, 10, 20);
    TControl* bottom = mk(alBottom, 10, 30);
    TControl* left = mk(alLeft, 40, 10);
    TControl* right = mk(alRight, 50, 10);
    TControl* client = mk(alClient, 1, 1);
    EXPECT_EQ(top->BoundsRect(), TRect(0, 0, 300, 20));
    EXPECT_EQ(bottom->BoundsRect(), TRect(0, 170, 300, 200));
    EXPECT_EQ(left->BoundsRect(), TRect(0, 20, 40, 170));
    EXPECT_EQ(right->BoundsRect(), TRect(250, 20, 300, 170));
    EXPECT_EQ(client->BoundsRect(), TRect(40, 20, 250, 170));
    // A second top control placed below the first goes below it.
    TControl* top2 = mk(alTop, 10, 5);
    top2->SetTop(100);
    EXPECT_EQ(top2->BoundsRect(), TRect(0, 20, 300, 25));
    EXPECT_EQ(client->BoundsRect(), TRect(40, 25, 250, 170));
    // Hidden controls take no room.
    top2->SetVisible(false);
    EXPECT_EQ(client->BoundsRect(), TRect(40, 20, 250, 170));

    // Anchors keep the distance to the sides they are anchored to.
    auto* anchored = new TButton(form);
    anchored->SetParent(form);
    anchored->SetBounds(100, 100, 50, 20);
    anchored->SetAnchors(TAnchors{akRight, akBottom});
    auto* stretched = new TEdit(form);
    stretched->SetParent(form);
    stretched->SetBounds(10, 10, 100, 20);
    stretched->SetAnchors(TAnchors{akLeft, akTop, akRight});
    form->SetBounds(0, 0, 400, 250);
    EXPECT_EQ(anchored->BoundsRect(), TRect(200, 150, 250, 170));
    EXPECT_EQ(stretched->BoundsRect(), TRect(10, 10, 210, 30));
    EXPECT_EQ(client->BoundsRect(), TRect(40, 20, 350, 220));
}

// The anchored children of a panel follow its new width, each one's OnResize running as it is placed: the last
// one's may free the panel, or the form, and the layout then leaves it alone (it cleared its aligning flag in
// the freed panel).
TEST_F(ControlsFixture, TheLastAnchoredChildsResizeMayFreeWhatIsBeingLaidOut) {
    struct TFreeing : TObject {
        TObject* Victim = nullptr;
        void Resize(TObject*) { delete std::exchange(Victim, nullptr); }
    };
    for (const bool freeForm : {false, true}) {
        SCOPED_TRACE(freeForm ? "the form" : "the panel");
        if (!form) form = new TForm();
        auto* panel = new TPanel(form);
        panel->SetParent(form);
        panel->SetBounds(0, 0, 200, 100);
        const TSurvival panelAlive(panel);
        TPanel* last = nullptr;
        for (Integer i = 0; i < 2; ++i) {
            last = new TPanel(form);
            last->SetParent(panel);
            last->SetBounds(10, 10 + 30 * i, 100, 20);
            last->SetAnchors(TAnchors{akLeft, akTop, akRight});
        }
        TFreeing h;
        h.Victim = freeForm ? static_cast<TObject*>(form) : panel;
        last->OnResize = TNotifyEvent(&h, &TFreeing::Resize);
        panel->SetWidth(260);
        EXPECT_EQ(h.Victim, nullptr) << "the last child was not resized";
        EXPECT_FALSE(panelAlive);
        if (freeForm) form = nullptr;
    }
}

// A tool bar lays its buttons out one by one, each one's OnResize running as it is sized: the first one's may free
// the form, the bar or the button placed after it, and the layout then touches none of them.
TEST_F(ControlsFixture, AToolButtonsResizeMayFreeTheBarOrTheNextButtonWhileTheBarLaysThemOut) {
    struct TFreeing : TObject {
        TObject* Victim = nullptr;
        void Resize(TObject*) { delete std::exchange(Victim, nullptr); }
    };
    for (const char* victim : {"the form", "the bar", "the next button"}) {
        SCOPED_TRACE(victim);
        if (!form) form = new TForm();
        auto* bar = new TToolBar(form);
        bar->SetParent(form);
        bar->SetBounds(0, 0, 300, 30);
        TToolButton* buttons[2] = {};
        for (Integer i = 0; i < 2; ++i) {
            buttons[i] = new TToolButton(form);
            buttons[i]->SetParent(bar);
            buttons[i]->SetBounds(30 * i, 0, 23, 22);
        }
        const TSurvival barAlive(bar), nextAlive(buttons[1]);
        TFreeing h;
        h.Victim = victim == std::string("the form") ? static_cast<TObject*>(form)
                   : victim == std::string("the bar") ? static_cast<TObject*>(bar)
                                                      : static_cast<TObject*>(buttons[1]);
        buttons[0]->OnResize = TNotifyEvent(&h, &TFreeing::Resize);
        bar->SetButtonWidth(40);
        EXPECT_EQ(h.Victim, nullptr) << "the first button was not resized";
        if (victim == std::string("the next button")) {
            EXPECT_FALSE(nextAlive);
            ASSERT_TRUE(barAlive);
            // what lived is laid out as before
            EXPECT_EQ(buttons[0]->Width(), 40);
            EXPECT_FALSE(bar->ControlState().Contains(csAligning));
            buttons[0]->OnResize = TNotifyEvent();
        } else {
            EXPECT_FALSE(barAlive);
        }
        // the bar takes its buttons with it
        if (victim == std::string("the form")) form = nullptr;
    }
}

TEST_F(ControlsFixture, SizeConstraintsHoldForEveryWayOfSizing) {
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 300, 200);
    // constraints set on a smaller form grow it at once
    form->Constraints()->SetMinWidth(400);
    form->Constraints()->SetMinHeight(250);
    EXPECT_EQ(form->BoundsRect(), TRect(0, 0, 400, 250));
    form->SetWidth(100);
    EXPECT_EQ(form->Width(), 400);
    form->Constraints()->SetMaxWidth(500);
    form->SetBounds(10, 20, 900, 300);
    EXPECT_EQ(form->BoundsRect(), TRect(10, 20, 510, 320));
    // children aligned to the client see the constrained size
    auto* client = new TCustomControl(form);
    client->SetParent(form);
    client->SetAlign(alClient);
    form->SetBounds(10, 20, 50, 50);
    EXPECT_EQ(client->BoundsRect(), TRect(0, 0, 400, 250));
    // no limits: any size, none below zero
    form->Constraints()->SetMinWidth(0);
    form->Constraints()->SetMinHeight(0);
    form->Constraints()->SetMaxWidth(0);
    form->SetBounds(0, 0, -5, 40);
    EXPECT_EQ(form->BoundsRect(), TRect(0, 0, 0, 40));
}

TEST_F(ControlsFixture, FocusMovesInTabOrderAndSkipsWhatCannotTakeIt) {
    auto* a = new TEdit(form);
    a->SetName(u"A");
    a->SetParent(form);
    auto* panel = new TCustomControl(form);
    panel->SetParent(form);
    auto* b = new TEdit(form);
    b->SetName(u"B");
    b->SetParent(panel);
    auto* c = new TButton(form);
    c->SetName(u"C");
    c->SetParent(form);
    form->Show();
    a->SetFocus();
    EXPECT_TRUE(a->Focused());
    EXPECT_EQ(form->ActiveControl(), a);
    // Tab goes to the next control that stops the tab, inside containers too.
    SendMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(form->ActiveControl(), b);
    SendMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(form->ActiveControl(), c);
    SendMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(form->ActiveControl(), a);
    // A disabled container takes its children out of the tab order; Shift+Tab goes back.
    panel->SetEnabled(false);
    SetKeyboardShiftState(1 << ssShift);
    SendMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    SetKeyboardShiftState(0);
    EXPECT_EQ(form->ActiveControl(), c);
    EXPECT_FALSE(b->CanFocus());
    EXPECT_THROW(b->SetFocus(), EInvalidOperation);
    // The tab order is changed by TabOrder.
    c->SetTabOrder(0);
    EXPECT_EQ(form->FindNextControl(nullptr, true, true, false), c);
    // Hiding the focused control gives the focus back to the form.
    c->SetVisible(false);
    EXPECT_FALSE(c->Focused());
}

// A window's text is its control's: what typing left in it, and what the window is given from outside, which the
// control then shows and reports as changed.
TEST_F(ControlsFixture, AWindowsTextIsItsControlsText) {
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 250, 21);
    struct TChanges : TObject {
        Integer Count = 0;
        void Changed(TObject*) { ++Count; }
    } changes;
    edit->OnChange = TNotifyEvent(&changes, &TChanges::Changed);
    form->Show();
    edit->SetFocus();
    for (Char c : String(u"abc")) SendMessage(edit->Handle(), WM_CHAR, c, 0);
    SendMessage(edit->Handle(), WM_CHAR, u'\b', 0);
    EXPECT_EQ(GetWindowText(edit->Handle()), u"ab");
    EXPECT_EQ(SendMessage(edit->Handle(), WM_GETTEXTLENGTH, 0, 0), 2);
    Char cut[2] = {u'?', u'?'};
    EXPECT_EQ(SendMessage(edit->Handle(), WM_GETTEXT, 2, LPARAM(cut)), 1);
    EXPECT_EQ(String(cut), u"a");
    changes.Count = 0;
    EXPECT_TRUE(SetWindowText(edit->Handle(), u"from outside"));
    EXPECT_EQ(edit->Text(), u"from outside");
    EXPECT_EQ(changes.Count, 1);
    EXPECT_FALSE(edit->CanUndo());
    EXPECT_TRUE(SetWindowText(form->Handle(), u"Výpisy"));
    EXPECT_EQ(form->Caption(), u"Výpisy");
    EXPECT_EQ(GetWindowText(form->Handle()), u"Výpisy");
    form->SetCaption(u"Iný");
    EXPECT_EQ(GetWindowText(form->Handle()), u"Iný");
}

// The caret of a focused edit stands after the text before it, measured as one, whatever changed the text or
// the font since the last key (each key measures only what follows the text measured before it).
TEST_F(ControlsFixture, TheCaretOfAFocusedEditStandsAfterTheTextBeforeIt) {
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 250, 21);
    form->Show();
    edit->SetFocus();
    SendMessage(edit->Handle(), WM_KEYDOWN, VK_HOME, 0);
    TPoint home;
    ASSERT_TRUE(GetCaretPos(home));
    auto type = [&](const char16_t* text) {
        for (const char16_t* c = text; *c; ++c) SendMessage(edit->Handle(), WM_CHAR, *c, 0);
    };
    struct Step {
        const char* What;
        std::function<void()> Do;
    };
    const Step steps[] = {
        {"typing", [&] { type(u"Platba za január"); }},
        {"more typing", [&] { type(u" 2026, iii WWW"); }},
        {"typing at the start", [&] {
             SendMessage(edit->Handle(), WM_KEYDOWN, VK_HOME, 0);
             type(u"Mm");
         }},
        {"a replaced selection", [&] {
             edit->SetSelStart(2);
             edit->SetSelLength(5);
             type(u"W");
         }},
        {"another text of the same length", [&] {
             edit->SetText(u"iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii");
             edit->SetSelStart(20);
             SendMessage(edit->Handle(), EM_SCROLLCARET, 0, 0);
         }},
        {"a bolder font", [&] {
             edit->Font()->SetStyle(TFontStyles{fsBold});
             type(u"m");
         }},
        {"a larger font", [&] {
             edit->Font()->SetHeight(-16);
             SendMessage(edit->Handle(), WM_KEYDOWN, VK_END, 0);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.What);
        step.Do();
        TPoint at;
        ASSERT_TRUE(GetCaretPos(at));
        const String before = edit->Text().substr(0, size_t(edit->SelStart()));
        EXPECT_EQ(at.X, home.X + TMeasureCanvas(edit->Font()).c.TextWidth(before)) << ToUtf8(edit->Text());
    }
}

TEST_F(ControlsFixture, FontsAndColoursComeFromTheParentUntilSet) {
    form->Font()->SetName(u"Verdana");
    form->SetColor(clYellow);
    auto* label = new TLabel(form);
    label->SetParent(form);
    EXPECT_EQ(label->Font()->Name(), u"Verdana");
    EXPECT_EQ(label->Color(), clYellow);
    form->Font()->SetHeight(-20);
    EXPECT_EQ(label->Font()->Height(), -20);
    EXPECT_TRUE(label->ParentFont());
    label->Font()->SetColor(clRed);
    EXPECT_FALSE(label->ParentFont());
    form->Font()->SetHeight(-30);
    EXPECT_EQ(label->Font()->Height(), -20); // its own font now
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    EXPECT_EQ(edit->Color(), clWindow); // an edit keeps its own colour
    EXPECT_EQ(edit->Font()->Height(), -30);
}

TEST_F(ControlsFixture, EnabledAndVisiblePropagate) {
    auto* panel = new TCustomControl(form);
    panel->SetParent(form);
    auto* b = new TButton(form);
    b->SetParent(panel);
    EXPECT_FALSE(b->Showing()); // the form is hidden
    form->Show();
    EXPECT_TRUE(b->Showing());
    panel->SetVisible(false);
    EXPECT_FALSE(b->Showing());
    EXPECT_FALSE(IsWindowVisible(b->Handle()));
    panel->SetVisible(true);
    panel->SetEnabled(false);
    EXPECT_TRUE(b->Enabled());
    EXPECT_FALSE(b->EnabledAll());
    EXPECT_FALSE(b->CanFocus());
    panel->SetEnabled(true);
    EXPECT_TRUE(b->CanFocus());
}

TEST_F(ControlsFixture, ClicksReachGraphicControlsThroughTheirParent) {
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(10, 10, 50, 20);
    label->SetAutoSize(false);
    Integer clicks = 0;
    struct Counter {
        Integer* n;
        void Hit(TObject*) { ++*n; }
    } counter{&clicks};
    label->OnClick = TNotifyEvent(&counter, &Counter::Hit);
    form->Show();
    LPARAM inside = (15 << 16) | 20, outside = (100 << 16) | 100;
    SendMessage(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, inside);
    SendMessage(form->Handle(), WM_LBUTTONUP, 0, inside);
    EXPECT_EQ(clicks, 1);
    SendMessage(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, outside);
    SendMessage(form->Handle(), WM_LBUTTONUP, 0, outside);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsFixture, PaintToPaintsInThePlatformsOrder) {
    form->SetBorderStyle(bsNone);
    form->SetColor(clWhite);
    form->SetBounds(0, 0, 60, 40);
    auto* painted = new TLogged(form);
    painted->SetParent(form);
    painted->SetBounds(10, 10, 20, 10);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetAutoSize(false);
    label->SetColor(clLime);
    label->SetBounds(40, 0, 10, 10);
    TBitmap b(60, 40);
    form->PaintTo(b.Canvas(), 0, 0);
    EXPECT_EQ(b.PixelValue(0, 0), 0xFFFFFFFFu);    // the form's background
    EXPECT_EQ(b.PixelValue(15, 15), 0xFFFF0000u);  // the custom control's paint
    EXPECT_EQ(b.PixelValue(45, 5), 0xFF00FF00u);   // the graphic child on its parent
    EXPECT_EQ(b.PixelValue(35, 15), 0xFFFFFFFFu);
    // A picture of the control alone.
    auto pic = ControlPicture(painted);
    EXPECT_EQ(pic->Width(), 20);
    EXPECT_EQ(pic->PixelValue(0, 0), 0xFFFF0000u);
}

// A picture of the form whose painting of a panel runs a handler (a splitter in the panel draws itself) that
// frees a window painted later (an edit beside the panel), or the form with the panel: the picture goes on
// with what lives, and nothing freed is read.
TEST_F(ControlsFixture, PaintToGoesOnWithTheWindowsAChildsPaintingLeaves) {
    for (const bool wholeForm : {false, true}) {
        SCOPED_TRACE(wholeForm ? "form" : "edit");
        if (!form) form = new TForm();
        form->SetBounds(0, 0, 300, 200);
        auto* panel = new TPanel(form);
        panel->SetParent(form);
        panel->SetBounds(0, 0, 100, 100);
        auto* splitter = new TSplitter(form);
        splitter->SetParent(panel);
        splitter->SetAlign(alNone);
        splitter->SetBounds(0, 0, 50, 50);
        auto* edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(120, 60, 80, 24);
        form->Show();
        TFreeingExit<TEdit> freeEdit(&edit);
        TFreeingExit<TForm> freeForm(&form);
        splitter->OnPaint = wholeForm ? TNotifyEvent(&freeForm, &TFreeingExit<TForm>::Exit)
                                      : TNotifyEvent(&freeEdit, &TFreeingExit<TEdit>::Exit);
        TBitmap b(300, 200);
        form->PaintTo(b.Canvas()->Handle(), 0, 0);
        EXPECT_EQ(wholeForm ? static_cast<void*>(form) : static_cast<void*>(edit), nullptr);
        if (form) splitter->OnPaint = TNotifyEvent();
    }
}

TEST_F(ControlsFixture, ControlsTravelInTheComponentStream) {
    form->SetName(u"Form1");
    auto* edit = new TEdit(form);
    edit->SetName(u"Edit1");
    edit->SetParent(form);
    edit->SetBounds(5, 6, 70, 21);
    edit->SetText(u"obsah");
    edit->Font()->SetStyle(TFontStyles{fsBold});
    RegisterClass<TEdit>();
    RegisterClass<TForm>();
    TBytesStream s;
    WriteComponentToStream(&s, form);
    s.SetPosition(0);
    TForm copy;
    ReadComponentFromStream(&s, &copy);
    auto* e2 = dynamic_cast<TEdit*>(copy.FindComponent(u"Edit1"));
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(e2->Parent(), &copy);
    EXPECT_EQ(e2->BoundsRect(), TRect(5, 6, 75, 27));
    EXPECT_EQ(e2->Text(), u"obsah");
    EXPECT_TRUE(e2->Font()->Style().Contains(fsBold));
    EXPECT_FALSE(e2->ParentFont());
}

// The form's components without a parent (a timer, a popup menu) travel with it.
TEST_F(ControlsFixture, ComponentsWithoutAParentTravelWithTheForm) {
    form->SetName(u"Form1");
    auto* timer = new TTimer(form);
    timer->SetName(u"Timer1");
    timer->SetInterval(250);
    timer->SetEnabled(false);
    auto* menu = new TPopupMenu(form);
    menu->SetName(u"Menu1");
    auto* edit = new TEdit(form);
    edit->SetName(u"Edit1");
    edit->SetParent(form);
    RegisterClass<TEdit>();
    RegisterClass<TForm>();
    RegisterClass<TTimer>();
    RegisterClass<TPopupMenu>();
    TBytesStream s;
    WriteComponentToStream(&s, form);
    s.SetPosition(0);
    TForm copy;
    ReadComponentFromStream(&s, &copy);
    auto* t2 = dynamic_cast<TTimer*>(copy.FindComponent(u"Timer1"));
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t2->Interval(), 250u);
    EXPECT_FALSE(t2->Enabled());
    auto* m2 = dynamic_cast<TPopupMenu*>(copy.FindComponent(u"Menu1"));
    ASSERT_NE(m2, nullptr);
    EXPECT_NE(dynamic_cast<TEdit*>(copy.FindComponent(u"Edit1")), nullptr);
    EXPECT_EQ(copy.ComponentCount(), 3);
}

// A combo box written as the root of its own file reads back: its edit part is its own making, never written.
TEST_F(ControlsFixture, AComboBoxWrittenAloneReadsBack) {
    auto* combo = new TComboBox(form);
    combo->SetName(u"Combo1");
    combo->SetParent(form);
    combo->Items()->Add(u"jeden");
    combo->Items()->Add(u"dva");
    combo->SetItemIndex(1);
    RegisterClass<TComboBox>();
    TBytesStream s;
    WriteComponentToStream(&s, combo);
    s.SetPosition(0);
    TComboBox copy;
    ReadComponentFromStream(&s, &copy);
    EXPECT_EQ(copy.Items()->Count(), 2);
    EXPECT_EQ(copy.ItemIndex(), 1);
    EXPECT_EQ(copy.ComponentCount(), combo->ComponentCount());
}

// Lines removed from a list box or a combo box's list take their selection with them, as every system list does;
// the selection stays on its line when lines before it go, and a list shown without a selection paints.
TEST_F(ControlsFixture, RemovedLinesTakeTheirSelectionWithThem) {
    struct TList {
        const char* Name;
        TWinControl* Control;
        TStrings* Items;
        std::function<Integer()> Index;
        std::function<void(Integer)> Select;
    };
    auto* list = new TListBox(form);
    auto* combo = new TComboBox(form);
    combo->SetStyle(csDropDownList);
    const TList lists[] = {
        {"list box", list, list->Items(), [=] { return list->ItemIndex(); }, [=](Integer i) { list->SetItemIndex(i); }},
        {"combo box", combo, combo->Items(), [=] { return combo->ItemIndex(); },
         [=](Integer i) { combo->SetItemIndex(i); }},
    };
    struct TCase {
        const char* Name;
        std::function<void(TStrings*)> Remove;
        Integer Index;
    } cases[] = {
        {"all", [](TStrings* s) { s->Clear(); }, -1},
        {"the selected", [](TStrings* s) { s->Delete(4); }, -1},
        {"one before", [](TStrings* s) { s->Delete(1); }, 3},
        {"one after", [](TStrings* s) { s->Delete(5); }, 4},
        {"all for others", [](TStrings* s) { s->SetTextStr(u"x\r\ny\r\n"); }, -1},
    };
    for (const TList& l : lists) {
        l.Control->SetParent(form);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(l.Name) + ", " + c.Name);
            l.Items->SetTextStr(u"a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n");
            l.Select(4);
            c.Remove(l.Items);
            EXPECT_EQ(l.Index(), c.Index);
            if (c.Index >= 0) {
                EXPECT_EQ(l.Items->Strings(c.Index), u"e");
            }
            TBitmap b;
            b.SetSize(200, 100);
            EXPECT_NO_THROW(l.Control->PaintTo(b.Canvas(), 0, 0));
        }
        // an emptied list has nothing selected, also after a line comes
        l.Items->Clear();
        l.Items->Add(u"a");
        EXPECT_EQ(l.Index(), -1) << l.Name;
    }
    EXPECT_EQ(list->SelCount(), 0);
    // a list combo shows its selected line: the line gone, it shows nothing; an edit keeps what it holds
    for (TComboBoxStyle style : {csDropDownList, csOwnerDrawFixed, csDropDown}) {
        SCOPED_TRACE(int(style));
        const bool edit = style == csDropDown;
        combo->SetStyle(style);
        combo->Items()->SetTextStr(u"a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n");
        combo->SetItemIndex(4);
        combo->Items()->Delete(0);
        EXPECT_EQ(combo->Text(), u"e");
        combo->Items()->Delete(3);
        EXPECT_EQ(combo->Text(), edit ? u"e" : u"");
        combo->SetItemIndex(3);
        combo->Items()->Clear();
        EXPECT_EQ(combo->Text(), edit ? u"f" : u"");
    }
    // the marks of a multiple choice go with their lines
    list->SetMultiSelect(true);
    list->Items()->SetTextStr(u"a\r\nb\r\nc\r\nd\r\n");
    list->SetSelected(1, true);
    list->SetSelected(3, true);
    list->Items()->Delete(1);
    EXPECT_EQ(list->SelCount(), 1);
    EXPECT_TRUE(list->Selected(2));
    list->Items()->Clear();
    EXPECT_EQ(list->SelCount(), 0);
}

TEST_F(ControlsFixture, BoundsOfAFormFileBeyondTheLimitsAreClampedAndNothingOverflows) {
    RegisterClass<TForm>();
    RegisterClass<TPanel>();
    TBytesStream s;
    ObjectTextToBinary(u"object Form1: TForm\n  Width = 320\n  Height = 240\n"
                       u"  object Anchored: TPanel\n    Left = 2147483000\n    Top = -2147483647\n"
                       u"    Width = 2000\n    Height = 2147483647\n    Anchors = [akLeft, akTop, akRight, akBottom]\n  end\n"
                       u"  object Top1: TPanel\n    Height = 2147483647\n    Align = alTop\n  end\n"
                       u"  object Top2: TPanel\n    Height = 2147483647\n    Align = alTop\n  end\n"
                       u"  object Rest: TPanel\n    Align = alClient\n  end\nend\n",
                       &s);
    s.SetPosition(0);
    TForm read;
    ReadComponentFromStream(&s, &read);
    auto* anchored = dynamic_cast<TPanel*>(read.FindComponent(u"Anchored"));
    ASSERT_NE(anchored, nullptr);
    EXPECT_EQ(anchored->BoundsRect(), TRect(cMaxControlExtent, -cMaxControlExtent, cMaxControlExtent + 2000, 0));
    // the anchors still follow the form, and the aligned panels share out what is left
    read.SetBounds(0, 0, 400, 300);
    EXPECT_EQ(anchored->Width(), 2080);
    EXPECT_EQ(dynamic_cast<TPanel*>(read.FindComponent(u"Top2"))->Top(), cMaxControlExtent);
    EXPECT_EQ(dynamic_cast<TPanel*>(read.FindComponent(u"Rest"))->Height(), 0);
    // bounds set in code obey the same limits
    anchored->SetBounds(-2147483647 - 1, 0, 2147483647, 5);
    EXPECT_EQ(anchored->BoundsRect(), TRect(-cMaxControlExtent, 0, 0, 5));
}

TEST_F(ControlsFixture, PanelsAlignTheirChildrenInsideTheirBevels) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 100, 50);
    panel->SetBevelOuter(bvRaised);
    panel->SetBevelInner(bvLowered);
    panel->SetBorderWidth(2);
    auto* inner = new TCustomControl(form);
    inner->SetParent(panel);
    inner->SetAlign(alClient);
    EXPECT_EQ(inner->BoundsRect(), TRect(4, 4, 96, 46));
    panel->SetCaption(u"Panel");
    auto pic = ControlPicture(panel);
    EXPECT_EQ(pic->PixelValue(0, 0) & 0xFFFFFF, 0xFFFFFFu);  // the raised bevel's light edge
    EXPECT_EQ(pic->PixelValue(99, 49) & 0xFFFFFF, 0xA0A0A0u); // its shadow
}

TEST_F(ControlsFixture, PaintingGoesThroughTheTreeInThePlatformsOrder) {
    auto* outer = new TLogged(form);
    outer->SetName(u"Outer");
    outer->SetParent(form);
    outer->SetBounds(0, 0, 100, 100);
    outer->LogPaint = true;
    auto* first = new TLogged(form);
    first->SetName(u"First");
    first->SetParent(outer);
    first->SetBounds(0, 0, 10, 10);
    first->LogPaint = true;
    auto* second = new TLogged(form);
    second->SetName(u"Second");
    second->SetParent(outer);
    second->SetBounds(20, 0, 10, 10);
    second->LogPaint = true;
    second->SendToBack(); // the bottom of the z-order paints first
    TBitmap b(120, 120);
    outer->PaintTo(b.Canvas(), 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"Outer erase", "Outer paint", "Outer frame", "Second erase",
                                             "Second paint", "Second frame", "First erase", "First paint",
                                             "First frame"}));
}

// Space held down is one press: the key's repeats click nothing; a button clicks once at the release, a check
// box and a radio button once; a button that loses the focus before the release is not clicked.
TEST_F(ControlsFixture, AHeldSpaceClicksOnce) {
    Integer clicks = 0;
    struct Counter {
        Integer* n;
        void Hit(TObject*) { ++*n; }
    } counter{&clicks};
    auto* button = new TButton(form);
    auto* check = new TCheckBox(form);
    auto* radio = new TRadioButton(form);
    auto* other = new TButton(form);
    Integer top = 0;
    for (TWinControl* c : std::initializer_list<TWinControl*>{button, check, radio, other}) {
        c->SetParent(form);
        c->SetBounds(10, top += 30, 80, 25);
        c->OnClick = TNotifyEvent(&counter, &Counter::Hit);
    }
    form->Show();
    const LPARAM first = 1, repeat = 1 | (LPARAM(1) << 30), up = LPARAM(0xC0000001u);
    const struct {
        TWinControl* Control;
        Integer ClicksBeforeRelease;
    } cases[] = {{button, 0}, {check, 1}, {radio, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Control->ClassName()));
        clicks = 0;
        c.Control->SetFocus();
        SendMessage(c.Control->Handle(), WM_KEYDOWN, VK_SPACE, first);
        for (int i = 0; i < 3; ++i) SendMessage(c.Control->Handle(), WM_KEYDOWN, VK_SPACE, repeat);
        EXPECT_EQ(clicks, c.ClicksBeforeRelease);
        SendMessage(c.Control->Handle(), WM_KEYUP, VK_SPACE, up);
        EXPECT_EQ(clicks, 1);
    }
    EXPECT_TRUE(check->Checked()) << "toggled once";
    // the press goes with the focus
    clicks = 0;
    button->SetFocus();
    SendMessage(button->Handle(), WM_KEYDOWN, VK_SPACE, first);
    other->SetFocus();
    SendMessage(button->Handle(), WM_KEYUP, VK_SPACE, up);
    EXPECT_EQ(clicks, 0);
    // Return clicks at once
    button->SetFocus();
    SendMessage(button->Handle(), WM_KEYDOWN, VK_RETURN, first);
    EXPECT_EQ(clicks, 1);
}

// A click on a radio button that is not checked (and so not a tab stop) focuses it and checks it; the same
// for a radio group's button.
// An AutoSelect edit selects its text when the keyboard brings the focus, not when a click does: the press
// counts before the focus it brings.
TEST_F(ControlsFixture, AClickIntoAnAutoSelectEditSelectsNothingTheKeyboardSelectsAll) {
    auto* other = new TEdit(form);
    auto* edit = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(10, 10, 80, 25);
    edit->SetParent(form);
    edit->SetBounds(10, 50, 80, 25);
    edit->SetText(u"Účet 1234");
    ASSERT_TRUE(edit->AutoSelect());
    form->Show();
    other->SetFocus();
    SendMessage(edit->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((5 << 16) | 5));
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(edit->SelLength(), 0) << "a click selected the text";
    SendMessage(edit->Handle(), WM_LBUTTONUP, 0, LPARAM((5 << 16) | 5));
    other->SetFocus();
    edit->SetFocus();
    EXPECT_EQ(edit->SelLength(), 9) << "the keyboard's focus selects all";
}

TEST_F(ControlsFixture, AClickFocusesAnUncheckedRadioButton) {
    auto* edit = new TEdit(form);
    auto* first = new TRadioButton(form);
    auto* second = new TRadioButton(form);
    auto* group = new TRadioGroup(form);
    Integer top = 0;
    for (TWinControl* c : std::initializer_list<TWinControl*>{edit, first, second}) {
        c->SetParent(form);
        c->SetBounds(10, top += 30, 80, 25);
    }
    group->SetParent(form);
    group->SetBounds(100, 10, 150, 100);
    group->Items()->SetText(u"A\nB\n");
    group->SetItemIndex(0);
    first->SetChecked(true);
    form->Show();
    for (TRadioButton* radio : {second, group->Buttons(1)}) {
        SCOPED_TRACE(radio == second ? "radio button" : "group button");
        edit->SetFocus();
        ASSERT_FALSE(radio->Checked());
        ASSERT_FALSE(radio->TabStop());
        SendMessage(radio->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((5 << 16) | 5));
        EXPECT_TRUE(radio->Focused());
        SendMessage(radio->Handle(), WM_LBUTTONUP, 0, LPARAM((5 << 16) | 5));
        EXPECT_TRUE(radio->Focused());
        EXPECT_TRUE(radio->Checked());
    }
    EXPECT_FALSE(first->Checked());
    EXPECT_EQ(group->ItemIndex(), 1);
}

// The lists of the controls, actions and the code editor raise the list's index error for an index of no item,
// as the string lists and the components do: a bare std::out_of_range passed every `catch (const Exception&)`.
TEST_F(ControlsFixture, ListsRaiseTheListIndexErrorForAnIndexOfNoItem) {
    auto* group = new TRadioGroup(form);
    group->SetParent(form);
    group->Items()->SetText(u"A\nB\nC\n");
    auto* tree = new TTreeView(form);
    tree->SetParent(form);
    TTreeNode* root = tree->Items()->Add(nullptr, u"root");
    tree->Items()->AddChild(root, u"child");
    TActionList list(nullptr);
    auto* action = new TAction(&list);
    action->SetActionList(&list);
    TSynEditSearch search(nullptr);
    search.SetPattern(u"a");
    ASSERT_EQ(search.FindAll(u"a b a"), 2);
    TSynEditKeyStrokes keys;
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"radio group's Buttons(3)", [&] { (void)group->Buttons(3); }},
        {"radio group's Buttons(-1)", [&] { (void)group->Buttons(-1); }},
        {"tree's Root(1)", [&] { (void)tree->Items()->Root(1); }},
        {"tree node's Item(1)", [&] { (void)root->Item(1); }},
        {"tree node's Item(-1)", [&] { (void)root->Item(-1); }},
        {"action list's Actions(1)", [&] { (void)list.Actions(1); }},
        {"action's Clients(0)", [&] { (void)action->Clients(0); }},
        {"search's Results(2)", [&] { (void)search.Results(2); }},
        {"key strokes' Items(Count)", [&] { (void)keys.Items(keys.Count()); }},
    };
    ExpectListIndexErrors(calls);
    // the items that are there are given
    EXPECT_EQ(group->Buttons(2)->Caption(), u"C");
    EXPECT_EQ(root->Item(0)->Text(), u"child");
    EXPECT_EQ(list.Actions(0), action);
    EXPECT_EQ(search.Results(1), 5);
}
