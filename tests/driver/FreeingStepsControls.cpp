// Steps and unreached events of buttons, edits, combo boxes, panels, labels, actions and forms.
#include "FreeingSteps.h"

#include "composite/uQxCustRollComboEdit.h"
#include "composite/uQxPageControl.h"
#include "controls/uQCLActionListController.h"
#include "controls/uQCLFileIterator.h"
#include "controls/uQCLFileNameEdit.h"
#include "controls/uQCLMultiAction.h"
#include "controls/uQCLPopupWindow.h"
#include "platform/rtl/Interaction.h"
#include <unistd.h>

#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/DragDrop.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/MonthCal.h"
#include "platform/vcl/SynEdit.h"
#include "platform/vcl/TreeView.h"
#include "persist/uParams.h"

namespace freeing {
namespace controls {

using setups::TStage;

// The window a user's pointer acts on for the object: its own, or its parent's for a control without one.
TWinControl* PointerWindow(TStage& AStage) {
    TControl* c = AStage.Control();
    if (!c) return nullptr;
    TWinControl* w = c->Is<TWinControl>() ? static_cast<TWinControl*>(c) : c->ParentWin();
    return w && w->HandleAllocated() ? w : nullptr;
}

// The middle of the object on the screen.
TPoint BodyOnScreen(TControl* AControl) {
    const TPoint mid(AControl->Width() / 2, AControl->Height() / 2);
    return AControl->ClientToScreen(mid);
}

LPARAM PointParam(const TPoint& APoint) { return (static_cast<LPARAM>(APoint.Y & 0xFFFF) << 16) | (APoint.X & 0xFFFF); }

// The controllers of the object's form (the object itself, when it is one).
std::vector<TQCLCustActionListController*> Controllers(TStage& AStage) {
    std::vector<TQCLCustActionListController*> list;
    if (TCustomForm* f = AStage.Form())
        for (Integer i = 0; i < f->ComponentCount(); ++i)
            if (auto* c = dynamic_cast<TQCLCustActionListController*>(f->Components(i))) list.push_back(c);
    return list;
}

// The steps of actions and their controllers.
void AddActionSteps(TSteps& ASteps) {
    // a controller builds its box of buttons again from its list: each action is prepared
    ASteps.push_back({"the actions' controllers rebuilt", [](TStage& s) {
                          if (!s.Object() ||
                              (!dynamic_cast<TBasicAction*>(s.Object()) &&
                               !dynamic_cast<TQCLCustActionListController*>(s.Object())))
                              return;
                          for (TQCLCustActionListController* c : Controllers(s)) {
                              if (!s.Object()) return;
                              c->RefreshActions();
                          }
                      }});
    // the button the controller made for the action: a press on its arrow part drops its items down (the menu
    // hook chooses them), a press on its main part runs it
    ASteps.push_back({"the controller's button of the action pressed on each part", [](TStage& s) {
                          if (!s.Object() || !s.Object()->Is<TBasicAction>()) return;
                          for (TQCLCustActionListController* c : Controllers(s)) {
                              TWinControl* box = s.Object() ? c->ControlBox() : nullptr;
                              if (!box) continue;
                              TControl* button = nullptr;
                              for (Integer i = 0; i < box->ControlCount() && !button; ++i)
                                  if (box->Controls(i)->Action() == s.Object() && box->Controls(i)->Is<TWinControl>())
                                      button = box->Controls(i);
                              if (!button) continue;
                              auto* w = static_cast<TWinControl*>(button);
                              const TSurvival kept(w);
                              for (const bool arrow : {true, false}) {
                                  if (!s.Object() || !kept || !w->HandleAllocated()) return;
                                  const LPARAM at = PointParam(TPoint(arrow ? w->Width() - 4 : 8, w->Height() / 2));
                                  SendMessage(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
                                  if (s.Object() && kept) SendMessage(w->Handle(), WM_LBUTTONUP, 0, at);
                                  // a multi action runs the chosen item from a message of its own
                                  if (s.Object()) Application()->ProcessMessages();
                              }
                              return;
                          }
                      }});
    // the pointer comes to rest on a control linked to the action: its hint asks the action
    ASteps.push_back({"the pointer on a control of the action", [](TStage& s) {
                          if (!s.Object() || !s.Object()->Is<TBasicAction>() || !s.Form()) return;
                          auto* button = dynamic_cast<TWinControl*>(s.Form()->FindComponent(u"ActionButton"));
                          if (!button || !button->HandleAllocated()) return;
                          if (TWinControl* n = s.Neighbour(); n && n->HandleAllocated()) SendMessage(n->Handle(), WM_MOUSEMOVE, 0, 0);
                          if (s.Form()) SendMessage(button->Handle(), WM_MOUSEMOVE, 0, PointParam(TPoint(4, 4)));
                      }});
}

// Takes every drag over the control it is given to (a control whose OnDragOver is not set takes none), so that
// the drop is made.
struct TDropTaker {
    void Over(TObject*, TObject*, Integer, Integer, TDragState, bool& AAccept) { AAccept = true; }
};
TDropTaker gDropTaker;

void TakeDrops(TControl* AControl) {
    if (AControl && !AControl->OnDragOver) AControl->OnDragOver = TDragOverEvent(&gDropTaker, &TDropTaker::Over);
}

// The control a drag finds at a point of the screen: the deepest enabled, visible one there.
TControl* DragTargetAt(const TPoint& APoint) {
    TWinControl* w = FindControl(WindowFromPoint(APoint));
    while (w && !(w->Enabled() && w->Visible())) w = w->ParentWin();
    if (!w) return nullptr;
    if (TControl* c = w->ControlAtPos(w->ScreenToClient(APoint), false, false)) return c;
    return w;
}

// A point of the screen where a drag finds the control itself (not a child over it); false where it has none.
bool OwnPoint(TControl* AControl, TPoint& APoint) {
    const Integer w = AControl->Width(), h = AControl->Height();
    for (const TPoint& p : {TPoint(w / 2, h / 2), TPoint(3, 3), TPoint(w - 4, 3), TPoint(3, h - 4), TPoint(w - 4, h - 4)}) {
        APoint = AControl->ClientToScreen(p);
        if (DragTargetAt(APoint) == AControl) return true;
    }
    return false;
}

// A drag of the control as its user's code starts one (BeginDrag from a press), past the start through the
// points and let go at the last.
void DragBy(TControl* AControl, const TPoint& AFrom, std::vector<TPoint> APath) {
    if (DragControl() || AControl->DragKind() != dkDrag) return;
    SetCursorPos(AFrom.X, AFrom.Y);
    AControl->BeginDrag(false);
    DragThrough(APath);
}

// The object dragged over itself, over its neighbour and let go there, then once more let go on itself; a form,
// which cannot be dragged, has the neighbour dragged onto it.
void DragObject(TStage& AStage) {
    TControl* c = AStage.Control();
    TWinControl* n = AStage.Neighbour();
    if (!c || !c->Visible() || !PointerWindow(AStage) || !n || !n->HandleAllocated()) return;
    TakeDrops(c);
    TakeDrops(n);
    TPoint own;
    const bool found = OwnPoint(c, own);
    const TPoint beside = BodyOnScreen(n), before(own.X - 6, own.Y);
    if (c->Is<TCustomForm>()) {
        if (found) DragBy(n, beside, {TPoint(beside.X + 6, beside.Y), own});
        return;
    }
    if (!found) own = BodyOnScreen(c);
    DragBy(c, before, {own, beside});
    if ((c = AStage.Control())) DragBy(c, before, {own});
}

} // namespace controls

namespace controls {
void AddPlatformSteps(TSteps& ASteps);
void AddLaterControlSteps(TSteps& ASteps);
}

void AddControlSteps(TSteps& ASteps) {
    using namespace controls;
    AddPlatformSteps(ASteps);
    AddSplitterSteps(ASteps);
    // a roll edit's display set as its dialog sets it (its extra properties read and written), then its form's
    // settings stored and loaded as a dialog stores them at closing and loads them at showing
    ASteps.push_back({"a roll edit's display set, its form's settings stored and loaded", [](TStage& s) {
                          auto* edit = dynamic_cast<TQxCustRollComboEdit*>(s.Object());
                          if (!edit) return;
                          (void)edit->GetPackedExtraProperties();
                          if (!s.Object()) return;
                          edit->SetPackedExtraProperties(u"Name;;120;0;0");
                          TCustomForm* f = s.Form();
                          if (!f) return;
                          TQxParameters stored;
                          SaveRollComboEditsExtraProperties(&stored, f, String());
                          if (s.Form()) LoadRollComboEditsExtraProperties(&stored, f, String());
                      }});
    // a read-only roll edit's button opens the agenda of its item instead of the list; the edit is writable
    // again afterwards, also when the agenda's refusal ends the click (else the later steps would drive a
    // read-only edit, which leaves without its exit)
    ASteps.push_back({"a read-only roll edit's button clicked", [](TStage& s) {
                          auto* edit = dynamic_cast<TQxCustRollComboEdit*>(s.Object());
                          if (!edit) return;
                          struct TWritable {
                              TStage& Stage;
                              TQxCustRollComboEdit* Edit;
                              ~TWritable() {
                                  if (Stage.Object()) Edit->SetReadOnly(false);
                              }
                          } writable{s, edit};
                          edit->SetReadOnly(true);
                          edit->ButtonClick();
                      }});
    ASteps.push_back({"the object dragged onto its neighbour, and onto itself", DragObject});
    // the wheel goes to the window with the focus, with the pointer over the body, a notch each way
    ASteps.push_back({"the wheel turned over the body", [](TStage& s) {
                          TControl* c = s.Control();
                          if (!c || !c->Is<TWinControl>()) return;
                          auto* w = static_cast<TWinControl*>(c);
                          // the focused window of the active form hears the wheel
                          if (TCustomForm* f = s.Form(); f && f->HandleAllocated()) SetActiveWindow(f->Handle());
                          if (!s.Object()) return;
                          if (w->CanFocus()) w->SetFocus();
                          if (!s.Object()) return;
                          for (const SmallInt notch : {SmallInt(-120), SmallInt(120)}) {
                              c = s.Control();
                              if (!c || !w->HandleAllocated()) return;
                              const TPoint p = BodyOnScreen(c);
                              SetCursorPos(p.X, p.Y);
                              SendMessage(w->Handle(), WM_MOUSEWHEEL, WPARAM(Word(notch)) << 16, PointParam(p));
                          }
                      }});
    // the pointer comes over the body, then leaves for the neighbour: the window it left hears the leave
    // first, as the display sends it, then the neighbour hears the move
    ASteps.push_back({"the pointer left for the neighbour", [](TStage& s) {
                          TControl* c = s.Control();
                          if (!c) return;
                          Mouse(s, WM_MOUSEMOVE, 0, c->Width() / 2, c->Height() / 2);
                          TWinControl* w = PointerWindow(s);
                          if (!w) return;
                          SendMessage(w->Handle(), WM_MOUSELEAVE, 0, 0);
                          TWinControl* n = s.Neighbour();
                          if (s.Object() && n && n->HandleAllocated())
                              SendMessage(n->Handle(), WM_MOUSEMOVE, 0, PointParam(TPoint(n->Width() / 2, n->Height() / 2)));
                      }});
    // another form is active; a press on the body asks the window under the pointer whether it activates
    // its form and whether the press goes on
    ASteps.push_back({"a press on an inactive form", [](TStage& s) {
                          if (!s.Control()) return;
                          TStage::KeyReachesAnotherForm();
                          TControl* c = s.Control();
                          TWinControl* w = PointerWindow(s);
                          TCustomForm* f = s.Form();
                          if (!c || !w || !f || !f->HandleAllocated()) return;
                          const TPoint p = BodyOnScreen(c);
                          SetCursorPos(p.X, p.Y);
                          const LRESULT answer = SendMessage(w->Handle(), WM_MOUSEACTIVATE, WPARAM(f->Handle()),
                                                             (LPARAM(WM_LBUTTONDOWN) << 16) | HTCLIENT);
                          if (!s.Object()) return;
                          constexpr LRESULT kActivate = 1, kActivateAndEat = 2, kNoActivate = 3;
                          if ((answer == kActivate || answer == kActivateAndEat) && s.Form()) SetActiveWindow(f->Handle());
                          if (answer != kActivate && answer != kNoActivate) return;
                          c = s.Control();
                          if (!c) return;
                          const TPoint at(c->Width() / 2, c->Height() / 2);
                          Mouse(s, WM_LBUTTONDOWN, MK_LBUTTON, at.X, at.Y);
                          if (s.Object()) Mouse(s, WM_LBUTTONUP, 0, at.X, at.Y);
                      }});
    AddActionSteps(ASteps);
    // a combo box's list dropped down and painted, as the message loop paints it, then closed
    ASteps.push_back({"the list dropped down and painted", [](TStage& s) {
                          TControl* c = s.Control();
                          if (!c || !c->Is<TCustomComboBox>()) return;
                          auto* box = static_cast<TCustomComboBox*>(c);
                          if (!box->HandleAllocated()) return;
                          SendMessage(box->Handle(), CB_SHOWDROPDOWN, 1, 0);
                          if (s.Object()) Application()->ProcessMessages();
                          if (s.Object() && box->HandleAllocated()) SendMessage(box->Handle(), CB_SHOWDROPDOWN, 0, 0);
                      }});
    // the folder edit's button opens its modal dialog, which the user closes with OK
    ASteps.push_back({"the folder chosen in its dialog", [](TStage& s) {
                          auto* edit = dynamic_cast<TQCLCustFileNameEdit*>(s.Object());
                          if (!edit) return;
                          TInteractionScript script;
                          for (int i = 0; i < 4; ++i) script.Answer(mrOk);
                          SetInteractionScript(&script);
                          struct TOff {
                              ~TOff() { SetInteractionScript(nullptr); }
                          } off;
                          edit->GlyphClick(nullptr);
                      }});
    // a file search run over its folder
    ASteps.push_back({"the files searched", [](TStage& s) {
                          auto* it = dynamic_cast<TQCLCustFileIterator*>(s.Object());
                          if (!it) return;
                          // a search without a receiver of its files does not start: a receiver that takes them all
                          static struct TTakeAll : TObject {
                              void Query(TObject*, const String&, const TQCLFileInfo&, bool& AAdd) { AAdd = true; }
                          } takeAll;
                          if (!it->OnAddFile && !it->OnAddFileQuery)
                              it->OnAddFileQuery = TQCLAddFileQueryEvent(&takeAll, &TTakeAll::Query);
                          it->Iterate();
                      }});
    // a row of buttons (a navigator's): each visible one pressed and released in turn
    ASteps.push_back({"each of its buttons pressed", [](TStage& s) {
                          TControl* c = s.Control();
                          if (!c || !c->Is<TWinControl>() || !setups::Publishes(c, u"VisibleButtons")) return;
                          auto* row = static_cast<TWinControl*>(c);
                          // on a record in the middle, so that every move is open (the records steps may have
                          // emptied the dataset)
                          if (TDataSet* d = s.Data(); d && d->Active()) {
                              const TSurvival kept(d);
                              for (Integer i = d->RecordCount(); i < 3 && kept && s.Object(); ++i)
                                  d->AppendRecord({IntToStr(i + 1), u"Name", i});
                              if (!kept || !s.Object()) return;
                              d->First();
                              if (kept && s.Object()) d->Next();
                          }
                          if (!s.Object()) return;
                          for (Integer i = 0; s.Object() && i < row->ControlCount(); ++i) {
                              TControl* b = row->Controls(i);
                              if (!b->Visible()) continue;
                              const TPoint mid(b->Width() / 2, b->Height() / 2);
                              if (b->Is<TWinControl>()) {
                                  auto* w = static_cast<TWinControl*>(b);
                                  const TSurvival kept(w);
                                  SendMessage(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, PointParam(mid));
                                  if (s.Object() && kept) SendMessage(w->Handle(), WM_LBUTTONUP, 0, PointParam(mid));
                              } else {
                                  const TPoint at = mid + b->BoundsRect().TopLeft();
                                  Mouse(s, WM_LBUTTONDOWN, MK_LBUTTON, at.X, at.Y);
                                  if (s.Object()) Mouse(s, WM_LBUTTONUP, 0, at.X, at.Y);
                              }
                          }
                      }});
    // as the form reader ends the reading of a form file, for the controls that lay themselves out or load their
    // field there
    ASteps.push_back({"the object's form file read whole: its loading ended", [](TStage& s) {
                          TComponent* o = s.Object();
                          if (!o) return;
                          for (TClass c = o->ClassType(); c; c = c->Parent)
                              if (SameText(c->Name, u"TQxDBNavigator") || SameText(c->Name, u"TQxMultiGrid") ||
                                  SameText(c->Name, u"TQALSynEdit")) {
                                  o->Loaded();
                                  return;
                              }
                      }});
    AddLaterControlSteps(ASteps);
}

namespace controls {

// The steps of the platform's own classes, which the module makes and drives in code: what it does to them
// and what a user does.
void AddPlatformSteps(TSteps& ASteps) {
    ASteps.push_back({"an action's caption changed", [](TStage& s) {
                          if (auto* a = dynamic_cast<TContainedAction*>(s.Object())) a->SetCaption(a->Caption() + u".");
                      }});
    // an action list is told of its actions' runs and updates; one is made for a list without
    ASteps.push_back({"the list's actions run and updated", [](TStage& s) {
                          auto* list = dynamic_cast<TCustomActionList*>(s.Object());
                          if (!list || !s.Form()) return;
                          if (list->ActionCount() == 0) {
                              auto* a = new TAction(s.Form());
                              a->SetActionList(list);
                              if (!s.Object()) return;
                          }
                          for (Integer i = 0; s.Object() && i < list->ActionCount(); ++i) {
                              TContainedAction* a = list->Actions(i);
                              const TSurvival kept(a);
                              a->Execute();
                              if (s.Object() && kept) a->Update();
                          }
                          // the list's images given
                          if (s.Object() && s.Form()) list->SetImages(new TImageList(s.Form()));
                      }});
    // an action of no list goes to the application, whose event objects hear it; then the application
    // loses the focus to another program
    ASteps.push_back({"an action of no list run and updated, the application deactivated", [](TStage& s) {
                          if (!s.Object() || !s.Object()->Is<TApplicationEvents>() || !s.Form()) return;
                          auto* a = new TAction(s.Form());
                          const TSurvival kept(a);
                          a->Execute();
                          if (s.Object() && kept) a->Update();
                          if (s.Object()) Application()->Deactivate();
                      }});
    ASteps.push_back({"the tabs' second chosen", [](TStage& s) {
                          auto* tabs = dynamic_cast<TCustomTabControl*>(s.Object());
                          if (!tabs) return;
                          if (tabs->Tabs()->Count() == 0)
                              for (const char16_t* t : {u"One", u"Two", u"Three"}) tabs->Tabs()->Add(t);
                          // a press on the second tab, as the user chooses it
                          if (!s.Object() || !tabs->HandleAllocated()) return;
                          const TRect r = tabs->TabRect(1);
                          const LPARAM at = PointParam(TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
                          SendMessage(tabs->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
                          if (s.Object()) SendMessage(tabs->Handle(), WM_LBUTTONUP, 0, at);
                      }});
    // a list box the module fills in code: an item chosen
    ASteps.push_back({"an item of its own chosen", [](TStage& s) {
                          auto* list = dynamic_cast<TCustomListBox*>(s.Object());
                          if (!list) return;
                          if (list->Items()->Count() == 0)
                              for (const char16_t* t : {u"one", u"two", u"three"}) list->Items()->Add(t);
                          if (s.Object()) list->SetItemIndex(list->ItemIndex() == 1 ? 2 : 1);
                      }});
    ASteps.push_back({"an image added", [](TStage& s) {
                          auto* images = dynamic_cast<TCustomImageList*>(s.Object());
                          if (!images) return;
                          TBitmap b(images->Width(), images->Height());
                          images->Add(&b);
                      }});
    ASteps.push_back({"a node of its own chosen", [](TStage& s) {
                          auto* tree = dynamic_cast<TCustomTreeView*>(s.Object());
                          if (!tree) return;
                          if (tree->Items()->RootCount() == 0)
                              for (const char16_t* t : {u"one", u"two"}) tree->Items()->Add(nullptr, t);
                          if (s.Object() && tree->Items()->RootCount() > 1) tree->SetSelected(tree->Items()->Root(1));
                      }});
    // the split part of a button drops its menu down
    ASteps.push_back({"the split part of the button pressed", [](TStage& s) {
                          TControl* c = s.Control();
                          if (!c || c->ClassType() != &TButton::StaticClassInfo()) return;
                          auto* b = static_cast<TButton*>(c);
                          b->SetStyle(bsSplitButton);
                          if (!b->HandleAllocated()) return;
                          const LPARAM at = PointParam(TPoint(b->Width() - 4, b->Height() / 2));
                          SendMessage(b->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
                          if (s.Object()) SendMessage(b->Handle(), WM_LBUTTONUP, 0, at);
                      }});
    // a timer ticks while the messages are handled
    ASteps.push_back({"a timer's tick", [](TStage& s) {
                          auto* timer = dynamic_cast<TTimer*>(s.Object());
                          if (!timer) return;
                          timer->SetInterval(1);
                          timer->SetEnabled(false);
                          if (s.Object()) timer->SetEnabled(true);
                          for (int i = 0; i < 50 && s.Object(); ++i) {
                              Application()->ProcessMessages();
                              usleep(2000);
                          }
                          if (s.Object()) timer->SetEnabled(false);
                      }});
}

// The steps of what a user or the module does to a form, an action and a control beyond their plain input: a
// form shown modally, a key of an item, properties the host sets in code.
void AddLaterControlSteps(TSteps& ASteps) {
    // the form shown as a dialog and ended as its user ends one: Escape, then its caption's close button; three
    // times, so that its handlers run inside the modal loop at each of their first firings
    ASteps.push_back({"the form shown modally and closed", [](TStage& s) {
                          auto* f = dynamic_cast<TCustomForm*>(s.Object());
                          if (!f || f->Modal()) return;
                          std::vector<TFormScript> scripts(3);
                          struct TBack {
                              TFormScript* Script;
                              ~TBack() { SetFormScript(Script); }
                          } back{FormScript()};
                          for (TFormScript& script : scripts) {
                              if (!s.Object()) return;
                              script.Key(VK_ESCAPE).CloseWith(mrCancel);
                              SetFormScript(&script);
                              if (f->Visible()) f->Hide();
                              if (s.Object()) f->ShowModal();
                          }
                          if (s.Object()) f->Show();
                      }});
    // a multi action's item given a key of its own, pressed on the form: the form asks the actions for the key
    ASteps.push_back({"a multi action's item run by its key", [](TStage& s) {
                          auto* multi = dynamic_cast<TQCLCustMultiAction*>(s.Object());
                          TWinControl* n = s.Neighbour();
                          if (!multi || !n || !n->HandleAllocated()) return;
                          if (multi->ExtendedShortCuts()->Count() == 0) multi->ExtendedShortCuts()->Add(u"F5");
                          SendMessage(n->Handle(), WM_KEYDOWN, VK_F5, 0);
                          // the item runs from a message of its own
                          if (s.Object()) Application()->ProcessMessages();
                          if (s.Object() && (n = s.Neighbour()) && n->HandleAllocated()) SendMessage(n->Handle(), WM_KEYUP, VK_F5, 0);
                      }});
    ASteps.push_back({"properties set in code", [](TStage& s) {
                          // actions made a radio group, as a host makes the choices of a view: checking one
                          // unchecks the other; then a command disabled and enabled again
                          if (auto* a = dynamic_cast<TContainedAction*>(s.Object()); a && a->ActionList() && s.Form()) {
                              auto* other = new TAction(s.Form());
                              other->SetActionList(a->ActionList());
                              const TSurvival kept(other);
                              const std::vector<std::function<void()>> sets = {
                                  // whether the action lived is asked of the stage after each
                                  [a] { a->SetAutoCheck(true); },
                                  [a] { static_cast<void>(a->SetGroupIndex(1)); },
                                  [&] { if (kept) static_cast<void>(other->SetGroupIndex(1)); },
                                  [a] { static_cast<void>(a->SetChecked(true)); },
                                  [&] { if (kept) static_cast<void>(other->SetChecked(true)); },
                                  [a] { a->SetEnabled(false); },
                                  [a] { a->SetEnabled(true); },
                                  [a] { static_cast<void>(a->SetGroupIndex(0)); },
                                  [a] { a->SetAutoCheck(false); },
                              };
                              for (const auto& set : sets)
                                  if (s.Object()) set();
                          }
                          // the editor's scroll range set as the script editor sets it
                          if (auto* e = dynamic_cast<TCustomSynEdit*>(s.Object()))
                              e->SetMaxScrollWidth(e->MaxScrollWidth() == 200 ? 300 : 200);
                          // a page shown by code: its second revealed, as the focus sent to a control on it does;
                          // then its third shown, as a host shows it
                          if (auto* pages = dynamic_cast<TQCLPageControl*>(s.Object()); pages && pages->PageCount() > 2) {
                              if (auto* second = dynamic_cast<TQCLTabSheet*>(pages->Pages(1))) pages->QxSetActivePage(second);
                              auto* qx = dynamic_cast<TQxCustomPageControl*>(s.Object());
                              if (qx && qx->PageCount() > 2)
                                  if (auto* third = dynamic_cast<TQxTabSheet*>(qx->Pages(2))) qx->ShowPage(third);
                          }
                      }});
    // a drop-down window shown under the neighbour as its edit shows it: the pointer over it, a press and a
    // release in it (a choice, which closes it up), a right click, the keys its edit hands on; then hidden
    ASteps.push_back({"the drop-down window shown, chosen in and given keys", [](TStage& s) {
                          auto* popup = dynamic_cast<TQCLPopupWindow*>(s.Object());
                          TWinControl* n = s.Neighbour();
                          if (!popup || !n || !n->HandleAllocated()) return;
                          // its edit keeps it out of the controls it holds: a window of its own on the screen
                          if (popup->Parent()) popup->SetParent(nullptr);
                          if (!s.Object()) return;
                          popup->Show(n->ClientToScreen(TPoint(0, n->Height())));
                          const struct {
                              Cardinal Msg;
                              WPARAM Param;
                          } kInput[] = {{WM_MOUSEMOVE, 0},         {WM_MOUSEACTIVATE, 0},        {WM_LBUTTONDOWN, MK_LBUTTON},
                                        {WM_LBUTTONUP, 0},         {WM_RBUTTONDOWN, MK_RBUTTON}, {WM_RBUTTONUP, 0},
                                        {WM_MOUSELEAVE, 0},        {WM_KEYDOWN, VK_DOWN},        {WM_KEYUP, VK_DOWN},
                                        {WM_CHAR, u'a'}};
                          for (const auto& in : kInput) {
                              if (!s.Object() || !popup->HandleAllocated()) return;
                              const bool key = in.Msg == WM_KEYDOWN || in.Msg == WM_KEYUP || in.Msg == WM_CHAR;
                              const LPARAM at = in.Msg == WM_MOUSEACTIVATE ? (LPARAM(WM_LBUTTONDOWN) << 16) | HTCLIENT
                                                : key ? 0
                                                      : PointParam(TPoint(popup->Width() / 2, popup->Height() / 2));
                              SendMessage(popup->Handle(), in.Msg, in.Param, at);
                          }
                          // the calendar's day chosen closes it up
                          auto* days = dynamic_cast<TQCLPopupCalendar*>(s.Object());
                          TWinControl* calendar = days ? days->Calendar() : nullptr;
                          if (calendar && calendar->HandleAllocated()) {
                              const LPARAM day = PointParam(TPoint(calendar->Width() / 2, calendar->Height() / 2));
                              SendMessage(calendar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, day);
                              if (s.Object() && calendar->HandleAllocated()) SendMessage(calendar->Handle(), WM_LBUTTONUP, 0, day);
                          }
                          if (s.Object()) popup->Hide();
                      }});
}

} // namespace controls

void AddControlNotReached(TLeftOuts& AList) {
#define KB_WHEEL_GRAPHIC "the wheel goes to the window with the focus and on to its parents: a control without a window never hears it"
#define KB_GESTURE "no sequence sends a touch gesture: the platform layer has no gesture messages"
    AList.insert(AList.end(), {
                                  {u"TGraphicControl", u"OnMouseWheel", KB_WHEEL_GRAPHIC},
                                  {u"TGraphicControl", u"OnMouseWheelUp", KB_WHEEL_GRAPHIC},
                                  {u"TGraphicControl", u"OnMouseWheelDown", KB_WHEEL_GRAPHIC},
                                  {u"TGraphicControl", u"OnMouseWheel (unpublished)", KB_WHEEL_GRAPHIC},
                                  {u"TGraphicControl", u"OnMouseWheelUp (unpublished)", KB_WHEEL_GRAPHIC},
                                  {u"TGraphicControl", u"OnMouseWheelDown (unpublished)", KB_WHEEL_GRAPHIC},
                                  {u"", u"OnGesture", KB_GESTURE},
                                  {u"TCustomForm", u"OnExit (unpublished)",
                                   "a form stands on no parent: the focus leaving it deactivates it (OnDeactivate); only the "
                                   "controls inside a form hear their exit"},
                                  {u"TQxLabel", u"OnGetObjectSpace",
                                   "asked only when the label evaluates its expression over the current business object of "
                                   "an object dataset; the staged dataset holds records, not objects"},
                                  {u"TQxPopupRollListBox", u"OnEnter (unpublished)",
                                   "the list drops down under its edit and refuses the focus, which its edit keeps"},
                                  {u"TSynCompletionProposal", u"OnExecute (unpublished)",
                                   "runs only from the shortcut of the editor it is attached to; the staged one has no editor"},
                                  {u"TSynCompletionProposal", u"OnCodeCompletion (unpublished)",
                                   "runs only when an item of its shown list is taken into its editor; the staged one has no editor"},
                                  {u"TCustomSynEdit", u"OnProcessUserCommand (unpublished)",
                                   "runs only for a command numbered from the first user command, which no key of the editor's own keystrokes gives"},
                                  {u"TBaseVirtualTree", u"OnColumnVisibilityChanged (unpublished)",
                                   "runs when the user hides a column from the header's menu, which the staged tree has not"},
                              });
#undef KB_WHEEL_GRAPHIC
#undef KB_GESTURE
}

} // namespace freeing
