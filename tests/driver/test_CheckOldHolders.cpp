// An old holder kept past what it pointed at. Every published reference of every registered class to another
// component is given one component and then another, the first kept by a second holder (the test); then either the
// object is freed and the first is used (its published values changed, which its holders hear of, and freed), or
// the first is freed and the object is used (repainted, changed, freed). The site-container forms swap their
// container as they take another site: the old one, kept by a second holder, is used after the form went, and the
// form after the old one went. Nothing reaches what was freed (the sanitizers end the case's process: the watchdog
// of CheckGuard.h tells it).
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
#include "platform/db/DB.h"
#include "platform/db/DBCtrls.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Forms.h"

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
    {"published objects the class owns (Font, Constraints, lists)", "a value given is copied, nothing is held"},
    {"published references that refuse both made values or copy them", "nothing of the values is kept"},
    {"forms as values", "a form is a root of its own, never a reference of another's property here"},
    {"members that put an object into one of a class that is not registered (data links, pins, field links)",
     "no factory makes their holder alone: reached through the registered classes' references (DataSource, "
     "DataField...), the data link's own by a row of its own"},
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
    if (auto* control = dynamic_cast<TControl*>(AObject)) {
        try {
            control->Invalidate();
            control->Update();
        } catch (const Exception&) {
        }
    }
}

// A published reference of a class, and the class its two values are made of.
struct TReference {
    TClass Class;
    PPropInfo Prop;
    TClass ValueClass;
};

// The registered class the values of a reference are made of: the first that can be made alone, no form.
TClass ValueClassOf(TClass ATarget, std::map<TClass, TClass>& ACache) {
    if (const auto it = ACache.find(ATarget); it != ACache.end()) return it->second;
    TClass found = nullptr;
    for (TClass c : GetRegisteredClasses())
        if (c->InheritsFrom(*ATarget) && !c->InheritsFrom(TCustomForm::StaticClassInfo()) && Creatable(c)) {
            found = c;
            break;
        }
    ACache[ATarget] = found;
    return found;
}

// What a case answers when the reference does not hold its values (an object it owns, a copy, a refusal): it is
// counted as not walked, not as a finding.
constexpr const char* kNotHeld = "~not held";

// The reference given A, then B; then "object freed": the object goes and A is used, or "old freed": A goes and the
// object is used. Answers "" (what it finds ends the process) or kNotHeld.
std::string RunReference(const TReference& ARef, bool AObjectFreed) {
    auto made = std::make_unique<TMade>(ARef.Class);
    TObject* o = made->Object();
    if (GetObjectProp(o, ARef.Prop)) return kNotHeld;
    auto* a = CreateComponent(ARef.ValueClass, nullptr);
    auto* b = CreateComponent(ARef.ValueClass, nullptr);
    a->SetName(u"OldValue");
    b->SetName(u"NewValue");
    const TSurvival aAlive(a), bAlive(b);
    bool held = false;
    try {
        SetObjectProp(o, ARef.Prop, a);
        held = GetObjectProp(o, ARef.Prop) == a;
        SetObjectProp(o, ARef.Prop, b);
        held = held && GetObjectProp(o, ARef.Prop) == b;
    } catch (const Exception&) {
        held = false;
    }
    if (AObjectFreed) {
        made.reset();
        if (aAlive) Use(a);
        if (aAlive) delete a;
    } else {
        delete a;
        const TSurvival oAlive(o);
        if (oAlive) Use(o);
        made.reset();
    }
    if (bAlive) delete b;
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
    std::map<TClass, TClass> valueClasses;
    std::vector<TReference> references;
    std::set<std::string> noValue;
    std::vector<TClass> siteForms;
    for (TClass cls : CreatableClasses(ownerMade)) {
        if (cls->InheritsFrom(TSiteContainerForm::StaticClassInfo())) siteForms.push_back(cls);
        for (PPropInfo p : GetPropList(cls)) {
            if (!p->HasGetter || !p->HasSetter || p->PropType->Kind != tkClass || !p->PropType->ClassType) continue;
            const TClass target = p->PropType->ClassType;
            if (!target->InheritsFrom(TComponent::StaticClassInfo())) continue;
            const std::string name = ToUtf8(cls->Name) + "." + ToUtf8(p->Name);
            const TClass value = ValueClassOf(target, valueClasses);
            if (!value) {
                noValue.insert(name + " (" + ToUtf8(target->Name) + ")");
                continue;
            }
            references.push_back({cls, p, value});
        }
    }
    std::vector<guarded::TCase> cases;
    for (const TReference& r : references) {
        const std::string name = ToUtf8(r.Class->Name) + "." + ToUtf8(r.Prop->Name) + " (" + ToUtf8(r.ValueClass->Name) + ")";
        cases.push_back({name + ": the old value freed, the object used", [r] { return RunReference(r, false); }});
        cases.push_back({name + ": the object freed, its old value used", [r] { return RunReference(r, true); }});
    }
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
    EXPECT_FALSE(siteForms.empty());
    std::string leftOut;
    for (const std::string& n : noValue) leftOut += " " + n;
    std::cout << "published references: " << references.size() << ", site forms: " << siteForms.size()
              << ", cases: " << cases.size() << "; not walked: " << notHeld
              << " cases whose reference owns, copies or refuses its values, " << noValue.size() << " without a value to make:" << leftOut << "\n";
    for (const TNotWalked& n : kNotWalked) std::cout << "  not walked: " << n.What << ": " << n.Reason << "\n";
    std::cout << "processor time of the parent: " << (std::clock() - cpu0) * 1000 / CLOCKS_PER_SEC
              << " ms (the cases run in a child process)\n";
}

} // namespace old_holders
