// An old holder kept past what it pointed at. Every published reference of every registered class to another
// component (its own, and those of the objects it owns), and the unpublished ones of kUnpublished, is given one
// component and then another, the first kept by a second holder (the test); then either the object is freed and the
// first is used (its published values changed, which its holders hear of, pressed, freed), or the first is freed and
// the object is used, then the second is freed while held and the object used again. The data links are walked
// likewise with their data source, and the site-container forms swap their container as they take another site: the
// old one, kept by a second holder, is used after the form went, and the form after the old one went. Nothing
// reaches what was freed (the sanitizers end the case's process: the watchdog of CheckGuard.h tells it). The items of
// the collections a class owns (a grid's columns) are walked likewise: each reference of an item (published, and the
// unpublished ones of kItemUnpublished) given a value, the item moved into the collection of a second object of the
// class (put there, or copied into an item added there), then the value freed and both objects used.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CheckGuard.h"
#include "CheckHarness.h"
#include "RegisteredClasses.h"
#include "composite/SiteDoubles.h"
#include "composite/fSiteCnt.h"
#include "composite/uQxCustRollComboEdit.h"
#include "composite/uQxDBNavigator.h"
#include "composite/uQxPageControl.h"
#include "controls/uModalDialog.h"
#include "controls/uQCLActionListController.h"
#include "controls/uQCLEdit.h"
#include "controls/uQxActionListController.h"
#include "gridbase/uVclDBGrids.h"
#include "platform/db/DB.h"
#include "platform/db/DBCtrls.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace old_holders {

using namespace registered;

// What is not walked, and why.
struct TNotWalked {
    const char* What;
    const char* Reason;
};
const TNotWalked kNotWalked[] = {
    {"published references whose type no registered class can be made of alone",
     "no second value can be made (the classes only their owners make); counted and named in the output"},
    {"published objects the class owns (Font, Constraints, lists)", "a value given is copied, nothing is held; the "
                                                                    "items of owned collections are walked by a row of "
                                                                    "their own"},
    {"published references that refuse both made values or copy them", "nothing of the values is kept"},
    {"forms as values of published references", "a form is a root of its own; the unpublished parent forms take one"},
    {"members that put an object into one of a class that is not registered (data links, pins, field links)",
     "no factory makes their holder alone: reached through the registered classes' references (DataSource...) and "
     "the site containers (the pins), the data link's own by a row of its own"},
    {"unpublished members of the Puts list not in kUnpublished (a grid's column, a frame's controller...)",
     "their values are made only by their owners, or they are interfaces held by count"},
    {"the release of a press", "a click may open a message box, whose wait for the main thread the watchdog's case "
                               "thread cannot end"},
    {"collections owned by forms", "the second owner of a moved item would be a form of its own; no form class owns one"},
};

// Each simple published value of the object changed once (its holders hear of each change), then a control is
// repainted; what a value refuses is left.
void Use(TObject* AObject) {
    std::vector<TReach> props;
    try {
        Reach(AObject, String(), 0, props);
    } catch (const Exception&) {
    }
    const TSurvival alive(AObject);
    for (const TReach& r : props) {
        if (!alive) return;
        if (!r.Prop->HasSetter || SameText(r.Path, u"Name")) continue;
        try {
            SetOther(AObject, r);
        } catch (const Exception&) {
        }
    }
    if (!alive) return;
    auto* control = dynamic_cast<TControl*>(AObject);
    if (!control) return;
    try {
        control->Invalidate();
        control->Update();
    } catch (const Exception&) {
    }
    // pressed with the mouse, and each control on it (an edit's button drops its menu down); not released: a click
    // may open a message box, whose wait for the main thread the watchdog's case thread cannot end
    std::vector<TControl*> pressed{control};
    if (auto* win = dynamic_cast<TWinControl*>(control))
        for (Integer i = 0; i < win->ControlCount(); ++i) pressed.push_back(win->Controls(i));
    for (const TKept<TControl>& k : Kept<TControl>(pressed)) {
        if (!alive) return;
        if (!k.Alive) continue;
        try {
            k.Object->Perform(WM_LBUTTONDOWN, 0, 0);
        } catch (const Exception&) {
        }
    }
}

// A reference one object of a class holds: where it is (the object itself, or an object it owns), how it is set and
// read, and the class its two values are made of.
struct TReference {
    std::string Name;
    TClass Class;
    TClass ValueClass;
    std::function<TObject*(TObject*)> HolderOf;
    std::function<void(TObject*, TComponent*)> Set;
    std::function<TObject*(TObject*)> Get; // empty: not readable, taken as held
};

// The first registered class of the name or derived from it that can be made alone; a form only where asked.
TClass MadeClassOf(TClass ATarget, bool AForm, std::map<std::pair<TClass, bool>, TClass>& ACache) {
    if (const auto it = ACache.find({ATarget, AForm}); it != ACache.end()) return it->second;
    TClass found = nullptr;
    for (TClass c : GetRegisteredClasses())
        if (c->InheritsFrom(*ATarget) && (AForm || !c->InheritsFrom(TCustomForm::StaticClassInfo())) && Creatable(c)) {
            found = c;
            break;
        }
    ACache[{ATarget, AForm}] = found;
    return found;
}

// What a case answers when the reference does not hold its values (an object it owns, a copy, a refusal): it is
// counted as not walked, not as a finding.
constexpr const char* kNotHeld = "~not held";

// The reference given A, then B; then "object freed": the object goes and A is used, or "old freed": A goes and the
// object is used, then B goes while held and the object is used again. Answers "" (what it finds ends the process)
// or kNotHeld.
std::string RunReference(const TReference& ARef, bool AObjectFreed) {
    auto made = std::make_unique<TMade>(ARef.Class);
    TObject* o = made->Object();
    TObject* holder = ARef.HolderOf(o);
    if (!holder || (ARef.Get && ARef.Get(holder))) return kNotHeld;
    auto* a = CreateComponent(ARef.ValueClass, nullptr);
    auto* b = CreateComponent(ARef.ValueClass, nullptr);
    a->SetName(u"OldValue");
    b->SetName(u"NewValue");
    const TSurvival aAlive(a), bAlive(b), oAlive(o);
    bool held = false;
    try {
        ARef.Set(holder, a);
        held = !ARef.Get || ARef.Get(holder) == a;
        ARef.Set(holder, b);
        held = held && (!ARef.Get || ARef.Get(holder) == b);
    } catch (const Exception&) {
        held = false;
    }
    if (AObjectFreed) {
        made.reset();
        if (aAlive) Use(a);
        if (aAlive) delete a;
    } else {
        delete a;
        if (oAlive) Use(o);
        if (bAlive) delete b;
        if (oAlive) Use(o);
        made.reset();
    }
    if (bAlive) delete b;
    return held ? std::string() : kNotHeld;
}

// The published references of a class to components: its own, and those of the objects it owns (a button of an
// edit), read and set by name. AProbe answers an object of the class, to find the objects it owns.
void PublishedReferences(TClass AClass, const std::function<TObject*()>& AProbe,
                         std::map<std::pair<TClass, bool>, TClass>& ACache, std::vector<TReference>& AOut,
                         std::set<std::string>& ANoValue) {
    const auto add = [&](PPropInfo AOwned, PPropInfo AProp) {
        if (!AProp->HasGetter || !AProp->HasSetter || AProp->PropType->Kind != tkClass || !AProp->PropType->ClassType)
            return;
        const TClass target = AProp->PropType->ClassType;
        if (!target->InheritsFrom(TComponent::StaticClassInfo())) return;
        const std::string name =
            ToUtf8(AClass->Name) + "." + (AOwned ? ToUtf8(AOwned->Name) + "." : "") + ToUtf8(AProp->Name);
        const TClass value = MadeClassOf(target, false, ACache);
        if (!value) {
            ANoValue.insert(name + " (" + ToUtf8(target->Name) + ")");
            return;
        }
        AOut.push_back({name + " (" + ToUtf8(value->Name) + ")", AClass, value,
                        [AOwned](TObject* O) { return AOwned ? GetObjectProp(O, AOwned) : O; },
                        [AProp](TObject* H, TComponent* V) { SetObjectProp(H, AProp, V); },
                        [AProp](TObject* H) { return GetObjectProp(H, AProp); }});
    };
    for (PPropInfo p : GetPropList(AClass)) {
        add(nullptr, p);
        if (!p->HasGetter || p->PropType->Kind != tkClass || !p->PropType->ClassType) continue;
        const TClass owned = p->PropType->ClassType;
        if (owned->InheritsFrom(TComponent::StaticClassInfo()) || !owned->InheritsFrom(TPersistent::StaticClassInfo()) ||
            owned->InheritsFrom(TStrings::StaticClassInfo()) || owned->InheritsFrom(TCollection::StaticClassInfo()))
            continue;
        // an object the class owns: its published references, as it holds them when made
        TObject* sub = GetObjectProp(AProbe(), p);
        if (!sub) continue;
        for (PPropInfo q : GetPropList(sub->ClassType())) add(p, q);
    }
}

// The members that give a registered class a reference without publishing it: the class (or a base, made as its
// first registered descendant), the class of the values, and the call.
struct TUnpublished {
    TClass (*Class)();
    TClass (*ValueClass)(); // nil where the class is not registered
    bool FormValues;
    const char* Member;
    std::function<TObject*(TObject*)> HolderOf;
    std::function<void(TObject*, TComponent*)> Set;
};
template <class T> T* As(TObject* AObject) {
    T* t = dynamic_cast<T*>(AObject);
    if (!t) throw Exception(u"not of the class");
    return t;
}
TObject* Itself(TObject* AObject) { return AObject; }
template <class T> TClass ClassOf() { return &T::StaticClassInfo(); }
const TUnpublished kUnpublished[] = {
    {ClassOf<TField>, ClassOf<TDataSet>, false, "SetDataSet", Itself,
     [](TObject* H, TComponent* V) { As<TField>(H)->SetDataSet(As<TDataSet>(V)); }},
    {ClassOf<TField>, ClassOf<TDataSet>, false, "SetLookupDataSet", Itself,
     [](TObject* H, TComponent* V) { As<TField>(H)->SetLookupDataSet(As<TDataSet>(V)); }},
    {ClassOf<TCustomForm>, ClassOf<TForm>, true, "SetPopupParent", Itself,
     [](TObject* H, TComponent* V) { As<TCustomForm>(H)->SetPopupParent(As<TCustomForm>(V)); }},
    {ClassOf<TButton>, ClassOf<TPopupMenu>, false, "SetDropDownMenu", Itself,
     [](TObject* H, TComponent* V) { As<TButton>(H)->SetDropDownMenu(V); }},
    {ClassOf<TPopupMenu>, ClassOf<TEdit>, false, "SetPopupComponent", Itself,
     [](TObject* H, TComponent* V) { As<TPopupMenu>(H)->SetPopupComponent(V); }},
    {ClassOf<TQCLCustButtonedEdit>, ClassOf<TPopupMenu>, false, "Button.SetDropDownMenu",
     [](TObject* O) -> TObject* { return As<TQCLCustButtonedEdit>(O)->Button(); },
     [](TObject* H, TComponent* V) { As<TQCLEditButton>(H)->SetDropDownMenu(As<TPopupMenu>(V)); }},
    {ClassOf<TQCLCustActionListController>, ClassOf<TMenuItem>, false, "SetMenuItem", Itself,
     [](TObject* H, TComponent* V) { As<TQCLCustActionListController>(H)->SetMenuItem(As<TMenuItem>(V)); }},
    {ClassOf<TQCLCustActionListController>, ClassOf<TQCLControlBox>, false, "SetControlBox", Itself,
     [](TObject* H, TComponent* V) { As<TQCLCustActionListController>(H)->SetControlBox(As<TQCLControlBox>(V)); }},
    {ClassOf<TQxCustomModalDialog>, ClassOf<TForm>, true, "SetParentForm", Itself,
     [](TObject* H, TComponent* V) { As<TQxCustomModalDialog>(H)->SetParentForm(As<TCustomForm>(V)); }},
    {ClassOf<TQxCustomPageControl>, ClassOf<TQxActionListController>, false, "SetActionListController", Itself,
     [](TObject* H, TComponent* V) {
         As<TQxCustomPageControl>(H)->SetActionListController(As<TQxActionListController>(V));
     }},
    {ClassOf<TQxDBNavigator>, +[] { return GetClass(u"TQxDBGrid"); }, false, "SetQxDBGrid", Itself,
     [](TObject* H, TComponent* V) { As<TQxDBNavigator>(H)->SetQxDBGrid(V); }},
    {ClassOf<TQxDBNavigator>, +[] { return GetClass(u"TQxMultiGrid"); }, false, "SetQxMultiGrid", Itself,
     [](TObject* H, TComponent* V) { As<TQxDBNavigator>(H)->SetQxMultiGrid(V); }},
    {ClassOf<TQxCustRollComboEdit>, ClassOf<TLabel>, false, "SetConnectedControl", Itself,
     [](TObject* H, TComponent* V) { As<TQxCustRollComboEdit>(H)->SetConnectedControl(As<TControl>(V)); }},
};

// ---- the items of the collections a class owns

// How an item is added to a collection of the class (or a derived one): a collection no row adds to fails the check.
struct TCollectionAdder {
    TClass (*Class)();
    std::function<TCollectionItem*(TCollection*)> Add;
};
const TCollectionAdder kCollectionAdders[] = {
    {ClassOf<TDBGridColumns>, [](TCollection* C) -> TCollectionItem* { return As<TDBGridColumns>(C)->Add(); }},
};

// The members that give an item a reference without publishing it (the item's class, or a base).
const TUnpublished kItemUnpublished[] = {
    {ClassOf<TColumn>, ClassOf<TField>, false, "SetField", Itself,
     [](TObject* H, TComponent* V) { As<TColumn>(H)->SetField(As<TField>(V)); }},
};

// A reference an item of an owned collection holds: the owner's class and its collection, how an item is added, and
// the reference as the item (or an object it owns) holds it.
struct TItemReference {
    std::string Name;
    TClass Owner;
    PPropInfo Collection;
    std::function<TCollectionItem*(TCollection*)> Add;
    TReference Ref;
};

// The references of the items of each collection the class owns and publishes.
void ItemReferences(TClass AClass, const std::function<TObject*()>& AProbe,
                    std::map<std::pair<TClass, bool>, TClass>& ACache, std::vector<TItemReference>& AOut,
                    std::set<std::string>& ANoValue) {
    if (AClass->InheritsFrom(TCustomForm::StaticClassInfo())) return;
    for (PPropInfo p : GetPropList(AClass)) {
        if (!p->HasGetter || p->PropType->Kind != tkClass || !p->PropType->ClassType ||
            !p->PropType->ClassType->InheritsFrom(TCollection::StaticClassInfo()))
            continue;
        auto* owned = dynamic_cast<TCollection*>(GetObjectProp(AProbe(), p));
        if (!owned) continue;
        const std::string where = ToUtf8(AClass->Name) + "." + ToUtf8(p->Name) + "[]";
        const TCollectionAdder* adder = nullptr;
        for (const TCollectionAdder& a : kCollectionAdders)
            if (owned->ClassType()->InheritsFrom(*a.Class())) adder = &a;
        if (!adder) {
            ADD_FAILURE() << where << ": no row of kCollectionAdders adds an item to a " << ToUtf8(owned->ClassName());
            continue;
        }
        // an item as the collection makes it, for its class and the objects it owns; it stays in the probe's collection
        TCollectionItem* item = adder->Add(owned);
        const TClass itemClass = item->ClassType();
        std::vector<TReference> refs;
        PublishedReferences(itemClass, [item]() -> TObject* { return item; }, ACache, refs, ANoValue);
        for (const TUnpublished& u : kItemUnpublished) {
            if (!itemClass->InheritsFrom(*u.Class())) continue;
            const TClass value = MadeClassOf(u.ValueClass(), u.FormValues, ACache);
            if (!value) {
                ADD_FAILURE() << where << "::" << u.Member << ": no class to make its values of";
                continue;
            }
            refs.push_back({ToUtf8(itemClass->Name) + "::" + u.Member + " (" + ToUtf8(value->Name) + ")", itemClass,
                            value, u.HolderOf, u.Set, {}});
        }
        for (TReference& r : refs) AOut.push_back({where + " " + r.Name, AClass, p, adder->Add, std::move(r)});
    }
}

// How the item goes into the second owner's collection.
struct TItemMove {
    const char* Name;
    std::function<void(TCollectionItem*&, TCollection*, const TItemReference&)> Run;
};
const TItemMove kItemMoves[] = {
    {"put into the second owner's collection",
     [](TCollectionItem*& AItem, TCollection* ATo, const TItemReference&) { AItem->SetCollection(ATo); }},
    {"copied into an item added to the second owner's collection",
     [](TCollectionItem*& AItem, TCollection* ATo, const TItemReference& R) {
         TCollectionItem* copy = R.Add(ATo);
         copy->Assign(AItem);
         AItem = copy;
     }},
};

// An owner used: the published values of its collection's items read, then changed (Use), its own changed and pressed,
// then painted, its collection given the other's, an item added to it given the moved one, and the other's given its.
void UseOwner(TComponent* AOwner, const TSurvival& alive, TComponent* AOther, const TSurvival& other,
              const TItemReference& R, TCollectionItem* AItem, const TSurvival& item) {
    if (!alive) return;
    // each item of its collection first: its values read before any layout of the owner runs
    if (auto* own = dynamic_cast<TCollection*>(GetObjectProp(AOwner, R.Collection)))
        for (Integer i = 0; i < own->Count(); ++i) {
            std::vector<TReach> props;
            try {
                Reach(own->Items(i), String(), 0, props);
                for (const TReach& p : props) static_cast<void>(Value(own->Items(i), p));
            } catch (const Exception&) {
            }
        }
    // then each changed: a change may lay the owner out, which frees a made-up item (Use stops at its going)
    if (auto* own = alive ? dynamic_cast<TCollection*>(GetObjectProp(AOwner, R.Collection)) : nullptr)
        for (Integer i = 0; alive && i < own->Count(); ++i) Use(own->Items(i));
    if (!alive) return;
    Use(AOwner);
    if (auto* control = alive ? dynamic_cast<TControl*>(AOwner) : nullptr; control && control->Width() > 0 &&
                                                                         control->Height() > 0)
        if (auto* win = dynamic_cast<TWinControl*>(control)) {
            try {
                TBitmap picture(win->Width(), win->Height());
                win->PaintTo(picture.Canvas(), 0, 0);
            } catch (const Exception&) {
            }
        }
    const auto collection = [&R](TComponent* O) {
        auto* c = dynamic_cast<TCollection*>(GetObjectProp(O, R.Collection));
        if (!c) throw Exception(u"no collection");
        return c;
    };
    try {
        if (alive && item) R.Add(collection(AOwner))->Assign(AItem);
    } catch (const Exception&) {
    }
    try {
        if (alive && other) collection(AOwner)->Assign(collection(AOther));
    } catch (const Exception&) {
    }
    try {
        if (alive && other) collection(AOther)->Assign(collection(AOwner));
    } catch (const Exception&) {
    }
}

// The item of the first owner given a value, then moved to the second owner; then the value freed and both owners
// used, or the first owner freed, then the value, and the second used. Answers "" (what it finds ends the process) or
// kNotHeld.
std::string RunItemReference(const TItemReference& R, const TItemMove& AMove, bool AFirstFreed) {
    auto made = std::make_unique<TMade>(R.Owner);
    TComponent* a = made->Object();
    auto* b = CreateComponent(R.Owner, made->Root());
    b->SetName(u"O2");
    if (TComponent* parent = a->GetParentComponent()) b->SetParentComponent(parent);
    auto* ca = dynamic_cast<TCollection*>(GetObjectProp(a, R.Collection));
    auto* cb = dynamic_cast<TCollection*>(GetObjectProp(b, R.Collection));
    if (!ca || !cb) return kNotHeld;
    TCollectionItem* item = R.Add(ca);
    TObject* holder = R.Ref.HolderOf(item);
    if (!holder) return kNotHeld;
    auto* value = CreateComponent(R.Ref.ValueClass, nullptr);
    value->SetName(u"OldValue");
    const TSurvival valueAlive(value), aAlive(a), bAlive(b);
    bool held = false;
    try {
        R.Ref.Set(holder, value);
        held = !R.Ref.Get || R.Ref.Get(holder) == value;
        AMove.Run(item, cb, R);
    } catch (const Exception&) {
        held = false;
    }
    const TSurvival itemAlive(item);
    if (AFirstFreed && aAlive) delete a;
    if (valueAlive) delete value;
    UseOwner(a, aAlive, b, bAlive, R, item, itemAlive);
    UseOwner(b, bAlive, a, aAlive, R, item, itemAlive);
    made.reset();
    return held ? std::string() : kNotHeld;
}

// The data links, which no factory makes alone: the link given a data source, then another; then the link is freed and
// the old source used and freed, or the old source is freed and the link's source changed.
std::string RunDataLink(bool AFieldLink, bool ALinkFreed) {
    std::unique_ptr<TDataLink> link(AFieldLink ? new TFieldDataLink() : new TDataLink());
    auto* a = new TDataSource(nullptr);
    auto* b = new TDataSource(nullptr);
    link->SetDataSource(a);
    link->SetDataSource(b);
    if (ALinkFreed) {
        link.reset();
        Use(a);
        delete a;
    } else {
        delete a;
        Use(b);
        link->SetDataSource(nullptr);
        link.reset();
    }
    delete b;
    return {};
}

// ---- the site-container forms: the container a form replaced as it took another site

class TFailingCompanyCache : public sitetest::TMemoryCompanyCache {
public:
    bool FailLoad = false;
    void LoadProperties(const String& ASubKey, TQxParameters* AParams) override {
        if (FailLoad) throw Exception(u"the company's properties cannot be read");
        TMemoryCompanyCache::LoadProperties(ASubKey, AParams);
    }
};

class TFailingContext : public sitetest::TMemoryContext {
public:
    TFailingContext() { Cache = IPtr<IQxCompanyCache>(new TFailingCompanyCache); }
    TFailingCompanyCache* Failing() { return static_cast<TFailingCompanyCache*>(Cache.get()); }
};

// The container's own focus helpers, reached as its base calls them.
struct TOpenContainer : TQxFormSiteContainer {
    using TQxFormSiteContainer::FindControl;
    using TQxFormSiteContainer::GetFocusedControl;
};

// What is done with the old container once its form went.
struct TContainerUse {
    const char* Name;
    std::function<void(TQxFormSiteContainer*, const IPtr<IQxSite>&, sitetest::TFakeSite*)> Run;
};
const TContainerUse kContainerUses[] = {
    {"MenuItemByName", [](TQxFormSiteContainer* C, const IPtr<IQxSite>&, sitetest::TFakeSite*) {
         static_cast<void>(C->MenuItemByName(u"mSiteAgenda"));
     }},
    {"Freeze, UnFreeze", [](TQxFormSiteContainer* C, const IPtr<IQxSite>&, sitetest::TFakeSite*) {
         C->Freeze(u"", TNotifyEvent());
         C->UnFreeze();
     }},
    {"FindControl, GetFocusedControl", [](TQxFormSiteContainer* C, const IPtr<IQxSite>&, sitetest::TFakeSite*) {
         static_cast<void>((C->*(&TOpenContainer::FindControl))(u"pnPanel", nullptr));
         static_cast<void>((C->*(&TOpenContainer::GetFocusedControl))());
     }},
    {"PostNotify, UpdateContainer", [](TQxFormSiteContainer* C, const IPtr<IQxSite>&, sitetest::TFakeSite*) {
         C->PostNotify(2);
         C->UpdateContainer();
     }},
    {"a site again, shown, let go", [](TQxFormSiteContainer* C, const IPtr<IQxSite>& ASite, sitetest::TFakeSite*) {
         C->SetSite(ASite);
         static_cast<void>(C->SetVisible(true));
         static_cast<void>(C->SetFocused(true));
         C->SetSite(nullptr);
     }},
    {"a site again, then released", [](TQxFormSiteContainer* C, const IPtr<IQxSite>& ASite, sitetest::TFakeSite* S) {
         C->SetSite(ASite);
         S->Container = nullptr; // the release below is the last
     }},
};

// The form of the class takes a site, then another; the old container is kept by the case. AFormGoes: the form is
// freed and the old container used (AUse); else the old container is given a site whose settings cannot be read,
// let go, and the form is shown, asked to close and freed.
std::string RunSiteSwap(TClass AClass, const TContainerUse* AUse) {
    sitetest::TLog log;
    IPtr<IQxContext> context(new TFailingContext);
    auto* first = new sitetest::TFakeSite(log);
    auto* second = new sitetest::TFakeSite(log, u"other");
    const IPtr<IQxSite> firstRef = sitetest::AsSite(first), secondRef = sitetest::AsSite(second);
    first->Context = second->Context = context;
    auto* form = dynamic_cast<TSiteContainerForm*>(CreateComponent(AClass, nullptr));
    if (!form) return "not a site-container form";
    const TSurvival formAlive(form);
    form->InitSite(firstRef, u"");
    IPtr<IQxSiteContainer> old = first->Container; // the second holder
    auto* container = dynamic_cast<TQxFormSiteContainer*>(old.get());
    if (!container) {
        delete form;
        return "the form's container is no form site container";
    }
    form->InitSite(secondRef, u"");
    if (AUse) {
        delete form;
        try {
            AUse->Run(container, firstRef, first);
        } catch (const Exception&) {
        }
        old = nullptr;
    } else {
        static_cast<TFailingContext*>(context.get())->Failing()->FailLoad = true;
        try {
            container->SetSite(firstRef);
        } catch (const Exception&) {
        }
        static_cast<TFailingContext*>(context.get())->Failing()->FailLoad = false;
        first->Container = nullptr;
        old = nullptr;
        if (formAlive) form->Show();
        if (formAlive) static_cast<void>(form->CloseQuery());
        if (formAlive) delete form;
    }
    first->Container = nullptr;
    second->Container = nullptr;
    return {};
}

// The module started with the platform's classes the checks walk, in a working folder of the test's own (a file name
// set by a changed value stays there).
class CheckOldHolders : public TCheckHarness {
protected:
    void Started() override {
        char* old = getcwd(nullptr, 0);
        fOldDir = old ? old : "";
        free(old);
        ASSERT_EQ(chdir(fDir.c_str()), 0);
    }
    void Stopping() override {
        if (!fOldDir.empty()) EXPECT_EQ(chdir(fOldDir.c_str()), 0);
    }
    std::string fOldDir;
};

TEST_F(CheckOldHolders, AnOldHolderDoesNotReachWhatItPointedAtOnceFreed) {
    const std::clock_t cpu0 = std::clock();
    std::string ownerMade;
    std::map<std::pair<TClass, bool>, TClass> madeClasses;
    std::vector<TReference> references;
    std::vector<TItemReference> itemReferences;
    std::set<std::string> noValue;
    std::vector<TClass> siteForms;
    for (TClass cls : CreatableClasses(ownerMade)) {
        if (cls->InheritsFrom(TSiteContainerForm::StaticClassInfo())) siteForms.push_back(cls);
        try {
            std::unique_ptr<TMade> probe;
            const auto made = [&]() -> TObject* {
                if (!probe) probe = std::make_unique<TMade>(cls);
                return probe->Object();
            };
            PublishedReferences(cls, made, madeClasses, references, noValue);
            ItemReferences(cls, made, madeClasses, itemReferences, noValue);
        } catch (const Exception& e) {
            ADD_FAILURE() << ToUtf8(cls->Name) << ": " << ToUtf8(e.Message());
        }
    }
    const size_t published = references.size();
    for (const TUnpublished& u : kUnpublished) {
        const TClass cls = MadeClassOf(u.Class(), true, madeClasses);
        const TClass valueBase = u.ValueClass(), value = valueBase ? MadeClassOf(valueBase, u.FormValues, madeClasses) : nullptr;
        if (!cls || !value) {
            ADD_FAILURE() << ToUtf8(u.Class()->Name) << "::" << u.Member << ": no class to make it, or its values, of";
            continue;
        }
        references.push_back(
            {ToUtf8(cls->Name) + "::" + u.Member + " (" + ToUtf8(value->Name) + ")", cls, value, u.HolderOf, u.Set, {}});
    }
    std::vector<guarded::TCase> cases;
    for (const TReference& r : references) {
        cases.push_back({r.Name + ": the old value freed, the object used", [r] { return RunReference(r, false); }});
        cases.push_back({r.Name + ": the object freed, its old value used", [r] { return RunReference(r, true); }});
    }
    for (const TItemReference& r : itemReferences)
        for (const TItemMove& move : kItemMoves)
            for (const bool firstFreed : {false, true})
                cases.push_back({r.Name + ", the item " + move.Name +
                                     (firstFreed ? ": the first owner freed, then the value, the second used"
                                                 : ": the value freed, both owners used"),
                                 [r, &move, firstFreed] { return RunItemReference(r, move, firstFreed); }});
    for (const bool field : {false, true}) {
        const std::string name = field ? "TFieldDataLink.DataSource: " : "TDataLink.DataSource: ";
        cases.push_back({name + "the link freed, its old source used", [field] { return RunDataLink(field, true); }});
        cases.push_back({name + "the old source freed, the link used", [field] { return RunDataLink(field, false); }});
    }
    for (TClass cls : siteForms) {
        const std::string name = ToUtf8(cls->Name) + ": the replaced container, ";
        for (const TContainerUse& use : kContainerUses)
            cases.push_back({name + use.Name + " after the form went", [cls, &use] { return RunSiteSwap(cls, &use); }});
        cases.push_back({name + "failed to link and let go, then the form used",
                         [cls] { return RunSiteSwap(cls, nullptr); }});
    }
    // KB_CHECK_ONLY names the cases to run (a part of their names)
    if (const char* only = std::getenv("KB_CHECK_ONLY"))
        std::erase_if(cases, [only](const guarded::TCase& C) { return C.Name.find(only) == std::string::npos; });
    const guarded::TOutcome out = guarded::RunGuarded(cases, 30);
    std::string findings;
    size_t notHeld = 0, found = 0;
    const std::string notHeldEnd = std::string(": ") + kNotHeld;
    for (const std::string& f : out.Findings) {
        if (f.ends_with(notHeldEnd)) {
            ++notHeld;
            continue;
        }
        ++found;
        findings += "\n  " + f;
    }
    EXPECT_TRUE(findings.empty()) << found << " findings:" << findings;
    EXPECT_EQ(out.Run, cases.size());
    EXPECT_FALSE(references.empty());
    EXPECT_FALSE(itemReferences.empty());
    EXPECT_FALSE(siteForms.empty());
    std::string leftOut;
    for (const std::string& n : noValue) leftOut += " " + n;
    std::cout << "published references: " << published << ", unpublished: " << references.size() - published
              << ", collection items' references: " << itemReferences.size() << ", site forms: " << siteForms.size()
              << ", cases: " << cases.size() << "; not walked: " << notHeld
              << " cases whose reference owns, copies or refuses its values, " << noValue.size() << " without a value to make:" << leftOut << "\n";
    for (const TNotWalked& n : kNotWalked) std::cout << "  not walked: " << n.What << ": " << n.Reason << "\n";
    std::cout << "processor time of the parent: " << (std::clock() - cpu0) * 1000 / CLOCKS_PER_SEC
              << " ms (the cases run in a child process)\n";
}

} // namespace old_holders
