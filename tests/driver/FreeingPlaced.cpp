// Controls placed as users place them: inside containers the focus passes through (a panel on a page of a page
// control in a group box, with an edit before and after it at each level), and aligned beside a splitter that
// is dragged. The placings, their steps, and the splitter's own set-up.
#include "FreeingSteps.h"

#include "gridbase/uVclComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/GroupCtrls.h"
#include "platform/vcl/Splitter.h"
#include "platform/vcl/StdCtrls.h"

namespace setups::placed {

bool IsSplitter(TComponent* AObject) { return AObject->Is<TSplitter>(); }

// A panel aligned before the splitter, which its drag sizes.
void GiveSized(TStage& AStage, TComponent* AObject) {
    auto* splitter = static_cast<TSplitter*>(AObject);
    auto* sized = new TPanel(AStage.Form());
    sized->SetName(u"PlacedSized");
    sized->SetParent(splitter->Parent());
    sized->SetAlign(alLeft);
    sized->SetBounds(0, 0, 160, 200);
    // after the panel in the alignment, which goes by the left sides
    splitter->SetAlign(alLeft);
    splitter->SetBounds(sized->Left() + sized->Width() + 10, 0, 5, 200);
}

} // namespace setups::placed

namespace freeing {

using setups::TStage;

namespace {

TControl* Named(TStage& AStage, const char16_t* AName) {
    TCustomForm* f = AStage.Form();
    return f ? dynamic_cast<TControl*>(f->FindComponent(AName)) : nullptr;
}

// A control of the form in a parent, named where the steps look for it.
template <class C> C* Place(TCustomForm* AForm, TWinControl* AParent, const char16_t* AName, const TRect& ABounds) {
    auto* c = new C(AForm);
    if (AName) c->SetName(AName);
    c->SetParent(AParent);
    c->SetBounds(ABounds.Left, ABounds.Top, ABounds.Width(), ABounds.Height());
    return c;
}

TEdit* PlacedEdit(TCustomForm* AForm, TWinControl* AParent, const char16_t* AName, Integer AX, Integer AY) {
    return Place<TEdit>(AForm, AParent, AName, TRect(AX, AY, AX + 60, AY + 21));
}

void FocusOn(TControl* AControl) {
    if (auto* w = dynamic_cast<TWinControl*>(AControl); w && w->CanFocus()) w->SetFocus();
}

// A key pressed and released as the user's keyboard sends it: to the window with the focus; the character
// follows where the key was not taken as a dialog key (the focus stayed), the release goes where the focus is then.
void PressKey(Word AKey, TShiftState AShift) {
    const TShiftHeld held(AShift);
    const HWND down = GetFocus();
    if (!down) return;
    SendMessage(down, WM_KEYDOWN, AKey, 0);
    if (AKey == VK_TAB && GetFocus() == down && IsWindow(down)) SendMessage(down, WM_CHAR, 9, 0);
    if (const HWND focus = GetFocus()) SendMessage(focus, WM_KEYUP, AKey, 0);
}

// The focus given to the staged control, where it takes it, then the container hidden and shown again or
// disabled and enabled again while the focus is inside it.
void WhileFocused(TSteps& ASteps, const char* AWhat, const char16_t* AContainer) {
    ASteps.push_back({std::string("the ") + AWhat + " hidden and shown while it holds the focus", [AContainer](TStage& s) {
                          FocusOn(s.Control());
                          TControl* c = Named(s, AContainer);
                          if (!c) return;
                          const TSurvival kept(c);
                          c->Hide();
                          if (kept) c->Show();
                      }});
    ASteps.push_back({std::string("the ") + AWhat + " disabled and enabled while it holds the focus", [AContainer](TStage& s) {
                          FocusOn(s.Control());
                          TControl* c = Named(s, AContainer);
                          if (!c) return;
                          const TSurvival kept(c);
                          c->SetEnabled(false);
                          if (kept) c->SetEnabled(true);
                      }});
}

// A press on the splitter, moves of the pointer with the button held, and the release, sent to the window
// under it as the user's mouse sends them; the pointer goes on after whatever a handler freed, while the window
// lives.
void Drag(TStage& AStage, Integer ADX) {
    auto* splitter = dynamic_cast<TSplitter*>(AStage.Object());
    if (!splitter) splitter = dynamic_cast<TSplitter*>(Named(AStage, u"PlacedSplitter"));
    TWinControl* w = splitter ? splitter->ParentWin() : nullptr;
    if (!w || !w->HandleAllocated()) return;
    const TSurvival windowAlive(w);
    const HWND h = w->Handle();
    const bool across = splitter->Align() == alLeft || splitter->Align() == alRight;
    const TPoint from(splitter->Left() + splitter->Width() / 2, splitter->Top() + splitter->Height() / 2);
    auto at = [&](Integer ADelta) {
        const TPoint p = across ? TPoint(from.X + ADelta, from.Y) : TPoint(from.X, from.Y + ADelta);
        return (static_cast<LPARAM>(p.Y & 0xFFFF) << 16) | (p.X & 0xFFFF);
    };
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, at(0));
    for (const Integer step : {1, 2, 3}) {
        if (!windowAlive) return;
        SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, at(ADX * step / 3));
    }
    if (windowAlive) SendMessage(h, WM_LBUTTONUP, 0, at(ADX));
}

} // namespace

void AddSplitterSteps(TSteps& ASteps) {
    ASteps.push_back({"the splitter dragged wider", [](TStage& s) { Drag(s, 40); }});
    // past the least size it keeps
    ASteps.push_back({"the splitter dragged narrower", [](TStage& s) { Drag(s, -400); }});
}

const setups::TPlacing& Contained() {
    static const setups::TPlacing placing = {
        [](TCustomForm* AForm) -> TWinControl* {
            PlacedEdit(AForm, AForm, u"PlacedFirst", 4, 4);
            auto* box = Place<TGroupBox>(AForm, AForm, u"PlacedBox", TRect(4, 30, 624, 410));
            PlacedEdit(AForm, AForm, nullptr, 300, 4);
            PlacedEdit(AForm, box, nullptr, 8, 16);
            auto* pages = Place<TQVclPageControl>(AForm, box, u"PlacedPages", TRect(8, 42, 608, 372));
            PlacedEdit(AForm, box, nullptr, 300, 16);
            TQvclTabSheet* first = pages->NewPage(u"First", AForm);
            PlacedEdit(AForm, pages->NewPage(u"Second", AForm), nullptr, 4, 4);
            pages->SetActivePageIndex(0);
            PlacedEdit(AForm, first, nullptr, 4, 4);
            auto* panel = Place<TPanel>(AForm, first, u"PlacedPanel", TRect(4, 30, 524, 280));
            PlacedEdit(AForm, first, nullptr, 530, 30);
            PlacedEdit(AForm, panel, nullptr, 300, 16);
            return panel;
        },
        // the panel's edit after the control, in the tab order too
        [](TStage& s) {
            if (auto* panel = dynamic_cast<TWinControl*>(Named(s, u"PlacedPanel")))
                PlacedEdit(s.Form(), panel, u"PlacedAfter", 300, 200);
        },
    };
    return placing;
}

const setups::TPlacing& BesideSplitter() {
    static const setups::TPlacing placing = {
        [](TCustomForm* AForm) -> TWinControl* { return AForm; },
        // the control (or the parent its class stands in) aligned to the left, the splitter after it; a splitter
        // itself has a panel before it from its own set-up
        [](TStage& s) {
            TControl* c = s.Control();
            if (!c || c->Is<TSplitter>()) return;
            while (c->Parent() && c->Parent() != s.Form()) c = c->Parent();
            c->SetAlign(alLeft);
            c->SetWidth(240);
            const Integer right = c->Left() + c->Width() + 10;
            Place<TSplitter>(s.Form(), s.Form(), u"PlacedSplitter", TRect(right, 0, right + 5, 100))->SetAlign(alLeft);
        },
    };
    return placing;
}

TSteps ContainedSteps() {
    TSteps steps;
    // from the form's first edit, Tab on through the containers into the control and out of it; then back
    steps.push_back({"Tab through the containers into it and out", [](TStage& s) {
                         FocusOn(Named(s, u"PlacedFirst"));
                         for (int i = 0; i < 8 && s.Form(); ++i) PressKey(VK_TAB, 0);
                     }});
    steps.push_back({"Shift+Tab back through it and out of the containers", [](TStage& s) {
                         FocusOn(Named(s, u"PlacedAfter"));
                         for (int i = 0; i < 8 && s.Form(); ++i) PressKey(VK_TAB, 1u << ssShift);
                     }});
    steps.push_back({"clicked into from outside the containers", [](TStage& s) {
                         FocusOn(Named(s, u"PlacedFirst"));
                         TControl* c = s.Control();
                         if (!c) return;
                         const TPoint mid(c->Width() / 2, c->Height() / 2);
                         Mouse(s, WM_LBUTTONDOWN, MK_LBUTTON, mid.X, mid.Y);
                         if (s.Object()) Mouse(s, WM_LBUTTONUP, 0, mid.X, mid.Y);
                     }});
    WhileFocused(steps, "panel", u"PlacedPanel");
    WhileFocused(steps, "group box", u"PlacedBox");
    // Ctrl+Tab turns the page from within it, twice round to the first again
    steps.push_back({"the page switched away and back while it holds the focus", [](TStage& s) {
                         FocusOn(s.Control());
                         for (int i = 0; i < 2 && s.Form(); ++i) PressKey(VK_TAB, 1u << ssCtrl);
                     }});
    return steps;
}

TSteps SplitterSteps() {
    TSteps steps;
    AddSplitterSteps(steps);
    return steps;
}

} // namespace freeing
