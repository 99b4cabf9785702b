// What the checks over every registered class share: the simple published properties of an object (and of
// the persistent objects it owns), their values as text, and one object of a class made as a form file
// makes it, on a form of its own.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ModuleStartupFixture.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"

namespace registered {

// A property reached from the component: its own, or one of an object it owns ("Font.Style").
struct TReach {
    String Path;
    PPropInfo Prop;
};

// The object a path's last step belongs to.
inline TObject* Holder(TObject* AObject, const String& APath) {
    TObject* o = AObject;
    for (size_t start = 0;;) {
        const size_t dot = APath.find(u'.', start);
        if (dot == String::npos) return o;
        const PPropInfo p = GetPropInfo(o, APath.substr(start, dot - start));
        if (!p || p->PropType->Kind != tkClass) return nullptr;
        o = GetObjectProp(o, p);
        if (!o) return nullptr;
        start = dot + 1;
    }
}

// The kinds a form file holds as plain values: ordinals (Booleans, enumerations, sets, colours) and texts.
inline bool Simple(PPropInfo AProp) {
    switch (AProp->PropType->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet:
    case tkInt64:
    case tkUString:
        return true;
    default:
        return false;
    }
}

// The simple properties of the object and of the persistent objects it owns (lists and collections are
// written by their own means and are not walked).
inline void Reach(TObject* AObject, const String& APrefix, int ADepth, std::vector<TReach>& AOut) {
    for (PPropInfo p : GetPropList(AObject->ClassType())) {
        if (!p->HasGetter) continue;
        if (Simple(p)) {
            AOut.push_back({APrefix + p->Name, p});
            continue;
        }
        if (p->PropType->Kind != tkClass || ADepth > 0) continue;
        TObject* owned = GetObjectProp(AObject, p);
        if (!owned || owned->Is<TComponent>() || !owned->Is<TPersistent>()) continue;
        if (owned->Is<TStrings>() || owned->Is<TCollection>()) continue;
        Reach(owned, APrefix + p->Name + u".", ADepth + 1, AOut);
    }
}

// A property's value as text, for comparing and for messages.
inline String Value(TObject* AObject, const TReach& AReach) {
    TObject* h = Holder(AObject, AReach.Path);
    if (!h) return u"<no holder>";
    if (AReach.Prop->PropType->Kind == tkUString) return u"'" + GetStrProp(h, AReach.Prop) + u"'";
    const Int64 v = GetOrdProp(h, AReach.Prop);
    if (AReach.Prop->PropType->Kind == tkEnumeration)
        return GetEnumName(AReach.Prop->PropType, static_cast<Integer>(v));
    if (AReach.Prop->PropType->Kind == tkSet)
        return SetToString(AReach.Prop->PropType, static_cast<uint32_t>(v), true);
    return IntToStr(v);
}

// Classes that only a parent of another class takes as a child, as its form file holds them: the class
// (or a base) and the parent's class, made on the form first.
struct TChildOf {
    const char16_t* ClassName;
    const char16_t* ParentClassName;
};
inline const TChildOf kChildrenOf[] = {{u"TQxMultiGridCustomColumn", u"TQxMultiGrid"},
                                 // a menu item lives in a menu (the component library's, known by name)
                                 {u"TMenuItem", u"TQCLPopupMenu"}};

inline bool Inherits(TClass AClass, const char16_t* AName) {
    for (TClass c = AClass; c; c = c->Parent)
        if (SameText(c->Name, AName)) return true;
    return false;
}

// One object of the class made as a form file makes it: a form is a root of its own, anything else is owned
// by the form and placed on it.
class TMade {
public:
    explicit TMade(TClass AClass) {
        fIsForm = AClass->InheritsFrom(TCustomForm::StaticClassInfo());
        if (fIsForm) {
            fObject.reset(CreateComponent(AClass, nullptr));
            fObject->SetName(u"F1");
            return;
        }
        fForm = std::make_unique<TFormFileRoot>(nullptr);
        fForm->SetName(u"Form1");
        TComponent* parent = fForm.get();
        for (const TChildOf& k : kChildrenOf)
            if (Inherits(AClass, k.ClassName)) {
                parent = CreateComponent(GetClass(k.ParentClassName), fForm.get());
                parent->SetName(u"P1");
                parent->SetParentComponent(fForm.get());
            }
        TComponent* c = CreateComponent(AClass, fForm.get());
        c->SetName(u"O1");
        c->SetParentComponent(parent);
    }
    TComponent* Object() const { return fIsForm ? fObject.get() : fForm->FindComponent(u"O1"); }
    TComponent* Root() const { return fIsForm ? fObject.get() : fForm.get(); }

    // Writes the root and reads it into a new one of its class; raises what reading raises.
    std::unique_ptr<TMade> Again() const {
        TMemoryStream stream;
        WriteComponentToStream(&stream, Root());
        stream.SetPosition(0);
        auto again = std::unique_ptr<TMade>(new TMade());
        again->fIsForm = fIsForm;
        if (fIsForm) {
            again->fObject.reset(CreateComponent(Object()->ClassType(), nullptr));
            ReadComponentFromStream(&stream, again->fObject.get());
        } else {
            again->fForm = std::make_unique<TFormFileRoot>(nullptr);
            ReadComponentFromStream(&stream, again->fForm.get());
        }
        return again;
    }

private:
    TMade() = default;
    bool fIsForm = false;
    std::unique_ptr<TComponent> fObject;
    std::unique_ptr<TFormFileRoot> fForm;
};

inline bool Creatable(TClass AClass) {
    if (!AClass->InheritsFrom(TComponent::StaticClassInfo())) return false;
    try {
        std::unique_ptr<TComponent> c(CreateComponent(AClass, nullptr));
        return c != nullptr;
    } catch (const Exception&) {
        return false;
    }
}

// Whether a form file holds the property: the property itself and every owned object on its path are stored
// (a control that takes its parent's font writes none of its font's properties).
inline bool Stored(TObject* AObject, const TReach& AReach) {
    TObject* o = AObject;
    for (size_t start = 0;;) {
        const size_t dot = AReach.Path.find(u'.', start);
        if (dot == String::npos) break;
        const PPropInfo p = GetPropInfo(o, AReach.Path.substr(start, dot - start));
        if (!p || p->PropType->Kind != tkClass || !IsStoredProp(o, p)) return false;
        o = GetObjectProp(o, p);
        if (!o) return false;
        start = dot + 1;
    }
    return AReach.Prop->HasSetter && IsStoredProp(o, AReach.Prop);
}

// Sets the property to some other value it takes; false when it takes none of those tried.
inline bool SetOther(TObject* AObject, const TReach& AReach) {
    TObject* h = Holder(AObject, AReach.Path);
    if (!h || !AReach.Prop->HasSetter) return false;
    const PPropInfo p = AReach.Prop;
    const String before = Value(AObject, AReach);
    // a setter may free its own object (a grid's made-up column goes with the layout it runs): that took
    const TSurvival alive(AObject);
    auto took = [&] { return !alive || Value(AObject, AReach) != before; };
    auto tryOrd = [&](Int64 AValue) {
        try {
            SetOrdProp(h, p, AValue);
        } catch (const Exception&) {
            return false;
        }
        return took();
    };
    const PTypeInfo type = p->PropType;
    switch (type->Kind) {
    case tkUString:
        try {
            SetStrProp(h, p, u"v" + p->Name);
        } catch (const Exception&) {
            return false;
        }
        return took();
    case tkChar:
    case tkWChar:
        return tryOrd(u'x') || tryOrd(u'y');
    case tkEnumeration: {
        const Int64 v = GetOrdProp(h, p);
        for (Int64 n = 1; n <= type->MaxValue - type->MinValue; ++n)
            if (tryOrd(type->MinValue + (v - type->MinValue + n) % (type->MaxValue - type->MinValue + 1)))
                return true;
        return false;
    }
    case tkSet: {
        const Int64 v = GetOrdProp(h, p);
        const Int64 count = type->CompType ? type->CompType->MaxValue + 1 : 0;
        for (Int64 bit = 0; bit < count && bit < 32; ++bit)
            if (tryOrd(v ^ (Int64(1) << bit))) return true;
        return false;
    }
    default: {
        const Int64 v = GetOrdProp(h, p);
        for (Int64 d : {1, -1, 2, 8, -8, 100})
            if (tryOrd(v + d)) return true;
        return false;
    }
    }
}

// The registered classes that can be made alone, in the order of registration; the names of the others (made
// only by their owners) are added to AOwnerMade, for the checks to say what they leave out.
inline std::vector<TClass> CreatableClasses(std::string& AOwnerMade) {
    std::vector<TClass> out;
    for (TClass cls : GetRegisteredClasses()) {
        if (Creatable(cls)) out.push_back(cls);
        else AOwnerMade += " " + ToUtf8(cls->Name);
    }
    return out;
}

// The registered classes of one of AParts parts of a check: every n-th by name, so that a class falls in the same
// part whatever registered it first in the process.
inline std::vector<TClass> ClassesOfPart(size_t APart, size_t AParts) {
    std::vector<TClass> all = GetRegisteredClasses(), out;
    std::sort(all.begin(), all.end(), [](TClass A, TClass B) { return A->Name < B->Name; });
    for (size_t i = APart; i < all.size(); i += AParts) out.push_back(all[i]);
    return out;
}

// The module's units started, and the working folder the test's own: whatever a property set by name makes
// there (a FileName) stays in the test's temporary folder.
class TInTestFolder : public ModuleStartupTest {
protected:
    void SetUp() override {
        ModuleStartupTest::SetUp();
        char* old = getcwd(nullptr, 0);
        fOldDir = old ? old : "";
        free(old);
        ASSERT_EQ(chdir(fDir.c_str()), 0);
    }
    void TearDown() override {
        if (!fOldDir.empty()) {
            EXPECT_EQ(chdir(fOldDir.c_str()), 0);
        }
        ModuleStartupTest::TearDown();
    }
    std::string fOldDir;
};

} // namespace registered
