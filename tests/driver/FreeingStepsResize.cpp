// A windowed object resized and given another parent while it edits or holds a dropped list (FreeingResize.h).
#include "FreeingResize.h"

#include "controls/uQCLStringGrid.h"
#include "gridbase/uVclGrids.h"
#include "grids/uQxMultiGrid.h"
#include "grids/uQxMultiGridColumns.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace freeing {

using setups::TStage;

namespace {

constexpr const char16_t* kResizePanel = u"ResizePanel";
constexpr const char16_t* kResizeForm = u"ResizeOtherForm";

TWinControl* NamedOnForm(TStage& AStage, const char16_t* AName) {
    TCustomForm* f = AStage.Form();
    return f ? dynamic_cast<TWinControl*>(f->FindComponent(AName)) : nullptr;
}

// One of two values, the other than the present one: each step changes the size, whatever the one before did.
Integer Toggled(Integer AValue, Integer AOne, Integer AOther) { return AValue == AOne ? AOther : AOne; }

// The control the steps size and move: the object, or the multi-grid a staged column stands in.
TControl* Sized(TStage& AStage) {
    if (TControl* c = AStage.Control()) return c;
    auto* column = dynamic_cast<TQxMultiGridCustomColumn*>(AStage.Object());
    IQxMultiGridHost* host = column ? column->Grid() : nullptr;
    return host ? dynamic_cast<TQxMultiGrid*>(host->GridControl()) : nullptr;
}

// The window that has the focus, or the object's where none has: the keys a user types go there.
HWND KeyTarget(TStage& AStage) {
    if (const HWND focus = GetFocus()) return focus;
    auto* w = dynamic_cast<TWinControl*>(Sized(AStage));
    return w ? w->Handle() : 0;
}

void PressOn(TStage& AStage, Word AKey) {
    if (const HWND down = KeyTarget(AStage)) SendMessage(down, WM_KEYDOWN, AKey, 0);
    if (!AStage.Object()) return;
    if (const HWND up = KeyTarget(AStage)) SendMessage(up, WM_KEYUP, AKey, 0);
}

enum class TOpened { Nothing, Editor, List };

// A grid's in-place editor (a multi-grid's own too) runs the grid's exit handler as its own, as an application
// hands it on: the editor's exit, which a resize runs as it hides the editor, frees the object or its form at its
// firings too.
void EditorExitsThroughGrid(TStage& AStage) {
    if (auto* g = dynamic_cast<TQVclCustomGrid*>(AStage.Object()); g && g->InplaceEditor())
        g->InplaceEditor()->OnExit = g->OnExit;
    // the multi-grid's editor is a component of the grid's (its header is not this file's)
    if (auto* g = dynamic_cast<TQxMultiGrid*>(AStage.Object()))
        for (Integer i = 0; i < g->ComponentCount(); ++i)
            if (auto* editor = dynamic_cast<TWinControl*>(g->Components(i));
                editor && registered::Inherits(editor->ClassType(), u"TQxInplaceEdit"))
                editor->OnExit = g->OnExit;
}

// The object focused and, as asked, its editor opened with F2 (a multi-grid's with a click on its cell too), and
// its list dropped with F4 after that; false when the object went meanwhile.
bool Open(TStage& AStage, TOpened AOpened) {
    auto* w = dynamic_cast<TWinControl*>(Sized(AStage));
    if (!w) return false;
    if (w->CanFocus()) w->SetFocus();
    if (!AStage.Object() || AOpened == TOpened::Nothing) return AStage.Object() != nullptr;
    PressOn(AStage, VK_F2);
    if (AStage.Object()) EditorExitsThroughGrid(AStage);
    // a multi-grid makes its editor as the cell is clicked
    if (AStage.Object() && OpenMultiGridCell(AStage) && AStage.Object()) EditorExitsThroughGrid(AStage);
    if (!AStage.Object() || AOpened == TOpened::Editor) return AStage.Object() != nullptr;
    PressOn(AStage, VK_F4);
    return AStage.Object() != nullptr;
}

// The object out of its parent into another and back, each move after the one before it stood; with AResized, the
// other parent resized while it holds the object (its anchors size it).
void MovedThereAndBack(TStage& AStage, TWinControl* AThere, bool AResized = false) {
    TControl* c = Sized(AStage);
    if (!c || c->Is<TCustomForm>() || !AThere) return;
    TControl* back = c->Parent();
    const TSurvival thereAlive(AThere), backAlive(back);
    c->SetParent(AThere);
    if (AResized && AStage.Object() && thereAlive)
        AThere->SetBounds(AThere->Left(), AThere->Top(), Toggled(AThere->Width(), 420, 360),
                          Toggled(AThere->Height(), 260, 220));
    if (AStage.Object() && backAlive) c->SetParent(back);
}

} // namespace

bool ResizeWalks(TClass AClass) {
    return AClass->InheritsFrom(TWinControl::StaticClassInfo()) ||
           AClass->InheritsFrom(TQxMultiGridCustomColumn::StaticClassInfo());
}

void GiveResizeOptions(TStage& AStage) {
    TCustomForm* form = AStage.Form();
    TControl* c = Sized(AStage);
    if (!form || !c) return;
    if (!c->Is<TCustomForm>()) {
        for (TControl* a = c; a && a != form; a = a->Parent()) a->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
        if (setups::Publishes(c, u"AutoSize")) SetOrdProp(c, GetPropInfo(c, u"AutoSize"), 1);
    }
    if (auto* g = dynamic_cast<TQCLCustStringGrid*>(c)) {
        g->SetResizeCol(true);
        for (Integer i = 0; i < g->ColCount(); ++i) g->ColumnsOptions()->GetColumnOptions(i)->SetEnableResize(true);
    }
    if (auto* g = dynamic_cast<TQxMultiGrid*>(c))
        for (Integer i = 0; i < g->ColumnCount(); ++i) g->Columns(i)->SetAutoSize(true);
    // the current cell at the far end, as the user left it, where a smaller object no longer shows it
    if (auto* g = dynamic_cast<TQVclCustomGrid*>(c); g && !registered::Inherits(g->ClassType(), u"TQVclCustomDBGrid")) {
        g->SetCol(g->ColCount() - 1);
        g->SetRow(g->RowCount() - 1);
    }
    for (const char16_t* name : {u"Data1", u"GridData"})
        if (auto* d = dynamic_cast<TDataSet*>(form->FindComponent(name)); d && d->Active()) d->Last();
    auto* panel = new TPanel(form);
    panel->SetName(kResizePanel);
    panel->SetParent(form);
    panel->SetBounds(270, 250, 360, 220);
    auto* other = new TForm(form);
    other->SetName(kResizeForm);
    other->SetBounds(660, 120, 400, 300);
    other->Show();
    // the object's form the active one again, as when the user came back to it
    form->Show();
}

TSteps ResizeSteps(bool AReparent) {
    TSteps steps;
    const std::pair<TOpened, const char*> opened[] = {
        {TOpened::Nothing, ""}, {TOpened::Editor, " after F2"}, {TOpened::List, " after F4"}};
    for (const auto& [how, after] : opened) {
        auto add = [&steps, how = how, after = after](const std::string& AName, std::function<void(TStage&, TControl*)> ADo) {
            steps.push_back({AName + after, [how, ADo](TStage& s) {
                                 if (!Open(s, how)) return;
                                 if (TControl* c = Sized(s)) ADo(s, c);
                             }});
        };
        if (AReparent) {
            add("moved into a panel and back", [](TStage& s, TControl*) { MovedThereAndBack(s, NamedOnForm(s, kResizePanel)); });
            add("moved into another form and back", [](TStage& s, TControl*) { MovedThereAndBack(s, NamedOnForm(s, kResizeForm)); });
            add("moved into a panel, the panel resized, and back",
                [](TStage& s, TControl*) { MovedThereAndBack(s, NamedOnForm(s, kResizePanel), true); });
            continue;
        }
        add("the width set", [](TStage&, TControl* c) {
            c->SetBounds(c->Left(), c->Top(), Toggled(c->Width(), 320, 240), c->Height());
        });
        add("the height set", [](TStage&, TControl* c) {
            c->SetBounds(c->Left(), c->Top(), c->Width(), Toggled(c->Height(), 120, 200));
        });
        add("the width and the height set", [](TStage&, TControl* c) {
            c->SetBounds(c->Left(), c->Top(), Toggled(c->Width(), 180, 300), Toggled(c->Height(), 220, 100));
        });
        // the anchors size the object with the form, and with a parent its class stands in
        add("the form resized", [](TStage& s, TControl*) {
            if (TCustomForm* f = s.Form()) f->SetBounds(0, 0, Toggled(f->Width(), 720, 640), Toggled(f->Height(), 540, 480));
        });
        add("its parent resized", [](TStage& s, TControl* c) {
            TControl* p = c->Parent();
            if (!p || p == s.Form()) return;
            p->SetBounds(p->Left(), p->Top(), Toggled(p->Width(), 348, 300), Toggled(p->Height(), 232, 200));
        });
    }
    return steps;
}

} // namespace freeing
