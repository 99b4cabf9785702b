// Whom the freeing check's handlers free besides the object and its form.
#include "FreeingSteps.h"

#include "platform/db/DB.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace freeing {

namespace {

// The one that holds the object: its parent control, a field's dataset, an item's parent item or menu, an
// action's list; nil where that is the form.
TComponent* Holder(setups::TStage& AStage) {
    TComponent* o = AStage.Object();
    TComponent* holder = nullptr;
    if (!o) return nullptr;
    if (auto* c = dynamic_cast<TControl*>(o)) holder = c->Parent();
    else if (auto* f = dynamic_cast<TField*>(o)) holder = f->DataSet();
    else if (auto* m = dynamic_cast<TMenuItem*>(o)) holder = m->Parent() && m->Parent()->Parent() ? m->Parent() : nullptr;
    else if (auto* a = dynamic_cast<TContainedAction*>(o)) holder = a->ActionList();
    return holder == AStage.Form() ? nullptr : holder;
}

// A control the user placed inside the object, where the object holds controls (a panel, a group box, a page):
// an edit of the form, made here. The parts a control makes of itself are its own, never a user's to free.
TComponent* Held(setups::TStage& AStage) {
    auto* w = dynamic_cast<TWinControl*>(AStage.Object());
    if (!w || w == AStage.Form() || !w->ControlStyle().Contains(csAcceptsControls)) return nullptr;
    auto* child = new TEdit(AStage.Form());
    child->SetParent(w);
    child->SetBounds(4, 4, 60, 21);
    return child;
}

// A control a placing made on the stage's form, by its name.
TComponent* Placed(setups::TStage& AStage, const char16_t* AName) {
    TCustomForm* f = AStage.Form();
    return f ? f->FindComponent(AName) : nullptr;
}

} // namespace

const std::vector<TLeftOut> kHandedKept = {
    {u"TQCLCustPopupMenu", u"OnGetControlClass",
     "hands the bar it is making, from the bar's constructor: nothing may free an object that is not made yet"},
    {u"TApplicationEvents", u"OnDeactivate (unpublished)", "hands the application, which lives as long as the program"},
};

const std::vector<TVictim>& Victims() {
    static const std::vector<TVictim> victims = {
        {"object", false, false, [](setups::TStage& s) { return s.Object(); }},
        {"form", false, false, [](setups::TStage& s) -> TComponent* { return s.Form(); }},
        {"neighbour", true, false, [](setups::TStage& s) -> TComponent* { return s.Neighbour(); }},
        {"parent", true, false, Holder},
        {"child", true, false, Held},
        {"handed", true, true, [](setups::TStage&) -> TComponent* { return nullptr; }},
        {"container", true, false, [](setups::TStage& s) { return Placed(s, u"PlacedPanel"); }},
        {"beside", true, false,
         [](setups::TStage& s) {
             TComponent* c = Placed(s, u"PlacedSplitter");
             return c ? c : Placed(s, u"PlacedSized");
         }},
    };
    return victims;
}

const std::vector<TVictim>& ObjectAndFormVictims() {
    static const std::vector<TVictim> victims = [] {
        std::vector<TVictim> list;
        for (const TVictim& v : Victims())
            if (v.Name == std::string("object") || v.Name == std::string("form")) list.push_back(v);
        return list;
    }();
    return victims;
}

} // namespace freeing
