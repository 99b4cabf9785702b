/*
 * Fills a TfsScript with the items a host offers to scripts: types, classes, constants,
 * enumerations, sets, methods and objects. The public overloads mostly narrow down to one worker
 * per kind, which tests for a name clash, builds the item, fills it in and then adds it under its
 * name. Where attributes are given, CheckAttributes decides first whether the item is admitted;
 * once admitted, the attributes belong to the new item, or are freed on a path that throws before
 * it exists. Ancestors have to be registered before their descendants. Constants may name a type
 * that is not known yet: the pair is noted and CheckUnRegisteredTypes settles it, so that call
 * belongs after the registrations.
 */
#include "scripting/uFsRegistration.h"

#include <memory>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "scripting/uFsClasses.h"
#include "scripting/uFsScript.h"

namespace {

const char16_t* const cClassDuplicity = u"Skriptingová trieda %s(%s) je už zaregistrovaná.";
const char16_t* const cSelfAncestor = u"Skriptingová trieda %s je definovaná ako potomok samého seba.";

// Walks from the class itself up through its parents and compares names, so a class called AName
// counts as its own descendant. A nil class gives false.
bool InheritsFromName(TClass AClass, const char16_t* AName) {
    for (TClass c = AClass; c; c = c->Parent)
        if (String(c->Name) == AName) return true;
    return false;
}

// Deletes the attribute objects but leaves the caller's list as it was, full of dangling pointers.
// Call it only before AddAttributes has handed them to an item, and throw or return right after.
void FreeAttributes(const TScriptingAttributes& AAtributes) {
    for (TScriptingAttribute* a : AAtributes) delete a;
}

// Names of an enumeration or a set: comma text, each name trimmed.
std::vector<String> SplitNames(const String& ANames) {
    // For example "Red, Green" gives "Red" and "Green"; the order matters, because AddElements
    // numbers the constants by position.
    TStringList list;
    list.SetCommaText(ANames);
    std::vector<String> result;
    for (Integer i = 0; i < list.Count(); ++i) result.push_back(Trim(list.Strings(i)));
    return result;
}

} // namespace

void TfsScript::AddType(const String& TypeName, TfsVarType ParentType, const String& Description) {
    AddType(TypeName, String(), ParentType, Description);
}

void TfsScript::AddType(const String& TypeName, const String& ASubTypeName, TfsVarType ParentType,
                        const String& Description) {
    // A second registration of the same name is dropped silently and the first item stays, unlike
    // classes, constants and enumerations, which raise an error.
    if (Find(TypeName)) return;
    auto* t = new TfsTypeVariable(TypeName, ParentType, ASubTypeName);
    t->SetDescription(Description);
    Add(TypeName, t);
}

namespace {
// The ancestor's default property passes to the class; an ancestor that is not visible at all is a fault of
// the registration order (the class stays registered).
void TakeOverAncestor(TfsScript* AScript, TfsClassVariable* AClass, const String& Ancestor) {
    // The default property is taken as it stands at this moment; one set on the ancestor later is
    // not passed on by this code. That is why the ancestor has to be complete before its
    // descendants are added.
    if (TfsClassVariable* anc = AScript->FindClass(Ancestor)) {
        AClass->SetDefProperty(anc->DefProperty());
        return;
    }
    // Reached only when no class was found. An empty ancestor is fine, and so is a name that the
    // script knows as some other kind of item; then the class simply takes over no default
    // property.
    QX_ASSERT(Ancestor.empty() || AScript->Find(Ancestor));
}
} // namespace

namespace {
// What a hidden class registration answers: a class item of the root class that no script sees, kept until
// the script goes, so that the host can go on adding members to it.
TfsClassVariable* KeepPlaceholder(TfsScript* AScript) {
    auto* c = new TfsClassVariable(&TObject::StaticClassInfo(), String());
    c->SetProgram(AScript);
    AScript->KeepUnregisteredClass(c);
    return c;
}

// A class under its own name; the attributes are attached before anything can fail after the item exists.
TfsClassVariable* NewClassItem(TfsScript* AScript, TClass AClass, const String& Ancestor,
                               const TScriptingAttributes& AAtributes, const String& Description,
                               bool ANewInstanceBeforeConstructor) {
    // Both checks come before the item is created, so a rejected registration leaves the script
    // unchanged and only the attributes have to be released.
    const String name(AClass->Name);
    if (AScript->Find(name)) {
        FreeAttributes(AAtributes);
        throw ERegistrationDuplicityError(Format(cClassDuplicity, {name, Ancestor}));
    }
    // The comparison ignores case: class TItem with ancestor "titem" is refused too. Accepting it
    // would make the class its own parent, and a walk up the ancestors by name would not end.
    if (AnsiSameText(name, Ancestor)) {
        FreeAttributes(AAtributes);
        throw ERegistrationDuplicityError(Format(cSelfAncestor, {name}));
    }
    auto* c = new TfsClassVariable(AClass, Ancestor);
    c->AddAttributes(AAtributes);
    c->SetProgram(AScript);
    c->SetDescription(Description);
    c->SetNewInstanceBeforeConstructor(ANewInstanceBeforeConstructor);
    // Two entries lead to the same item: one under the item's name for scripts, one under the host
    // class's name. The ancestor comes last, so the class is already registered if the assertion
    // there fails.
    AScript->Add(c->Name(), c);
    AScript->AddRegisteredClass(name, c);
    TakeOverAncestor(AScript, c, Ancestor);
    return c;
}
} // namespace

TfsClassVariable* TfsScript::AddClass(TClass AClass, const String& Ancestor, const String& Description,
                                      bool ANewInstanceBeforeConstructor) {
    return NewClassItem(this, AClass, Ancestor, TScriptingAttributes{}, Description, ANewInstanceBeforeConstructor);
}

TfsClassVariable* TfsScript::AddClass(TClass AClass, const String& Ancestor, const TScriptingAttributes& AAtributes,
                                      const String& Description, bool ANewInstanceBeforeConstructor) {
    // A refused class still yields a usable item instead of nil, so the host's registration code
    // can continue without a test.
    if (!CheckAttributes(AAtributes)) {
        TfsClassVariable* c = KeepPlaceholder(this);
        c->SetNewInstanceBeforeConstructor(ANewInstanceBeforeConstructor);
        return c;
    }
    return NewClassItem(this, AClass, Ancestor, AAtributes, Description, ANewInstanceBeforeConstructor);
}

// Registers a host class under a different scripting name. Two names therefore have to be free:
// ATypeName among the script's items, and the class's own name among the registered host classes.
TfsClassVariable* TfsScript::AddClass(TClass AClass, const String& ATypeName, const String& Ancestor,
                                      const TScriptingAttributes& AAtributes, const String& Description,
                                      bool ANewInstanceBeforeConstructor) {
    const String name(AClass->Name);
    if (AnsiSameText(name, Ancestor)) {
        FreeAttributes(AAtributes);
        throw ERegistrationDuplicityError(Format(cSelfAncestor, {name}));
    }
    if (!CheckAttributes(AAtributes)) return KeepPlaceholder(this);
    if (Find(ATypeName)) {
        FreeAttributes(AAtributes);
        throw ERegistrationDuplicityError(Format(cClassDuplicity, {ATypeName, Ancestor}));
    }
    // The host class's own name must lead to a single class item. Without this test the same class
    // could be registered under two scripting names, and a lookup by class could not tell which
    // one is meant.
    if (FindAliasClass(name)) {
        FreeAttributes(AAtributes);
        throw ERegistrationDuplicityError(Format(
            u"Kormit trieda %s je už v skriptingu zaregistrovaná a pod skriptingovým názvom %s(%s) ju nie je "
            u"možné znova pridať.",
            {name, ATypeName, Ancestor}));
    }
    auto* c = new TfsClassVariable(AClass, Ancestor);
    c->AddAttributes(AAtributes);
    c->SetTypeName(ATypeName);
    c->SetNewInstanceBeforeConstructor(ANewInstanceBeforeConstructor);
    c->SetProgram(this);
    c->SetDescription(Description);
    // Scripts find the class by ATypeName, while the second entry finds it by the host class's
    // name. Both hold the same item.
    Add(ATypeName, c);
    AddRegisteredClass(name, c);
    TakeOverAncestor(this, c, Ancestor);
    return c;
}

// Makes a further host class lead to a class item that already exists. No new item is made and no
// scripting name is added; a host class that is already registered raises the duplicity error.
void TfsScript::ConnectKormitToScriptigClass(TClass AClass, TfsClassVariable* AClassVariable) {
    const String name(AClass->Name);
    if (FindAliasClass(name))
        throw ERegistrationDuplicityError(Format(u"Kormit trieda %s je už v skriptingu zaregistrovaná.", {name}));
    AddRegisteredClass(name, AClassVariable);
}

namespace {
// A read-only item; the attributes (already admitted) go with it or are freed when it cannot be made.
void AddConstItem(TfsScript* AScript, const String& Name, const String& Typ, const Variant& Value,
                  const TScriptingAttributes& AAtributes, const String& Description) {
    if (AScript->Find(Name)) {
        FreeAttributes(AAtributes);
        throw ERegistrationDuplicityConstantError(Format(u"Konštanta %s je už zaregistrovaná.", {Name}));
    }
    if (Typ.empty()) {
        FreeAttributes(AAtributes);
        RaiseAssertion(Format(u"Konštanta \"%s\" nemá definovaný typ.", {Name}), __FILE__, __LINE__);
    }
    // An unregistered type is not an error at this point: the kind is fvtUnknown and the constant
    // is added all the same.
    const TfsVarType kind = AScript->TypeOfName(Typ);
    // The unique_ptr owns the constant until Add takes it, so an exception while it is being
    // filled in frees it. The value is stored before the item is marked read-only.
    auto v = std::make_unique<TfsVariable>(Name, kind, Typ);
    v->AddAttributes(AAtributes);
    v->SetValue(Value);
    v->SetIsReadOnly(true);
    v->SetDescription(Description);
    // Notes the constant's name with the missing type's name, so that CheckUnRegisteredTypes can
    // set the kind once the type has been registered.
    if (kind == fvtUnknown) AScript->AddUnRegisteredType(Name, Typ);
    AScript->Add(Name, v.release());
}
} // namespace

// Without attributes there is nothing the scripting service could hide: it is not asked.
void TfsScript::AddConst(const String& Name, const String& Typ, const Variant& Value, const String& Description) {
    AddConstItem(this, Name, Typ, Value, TScriptingAttributes{}, Description);
}

void TfsScript::AddConst(const String& Name, const String& Typ, const Variant& Value,
                         const TScriptingAttributes& AAtributes, const String& Description) {
    if (!CheckAttributes(AAtributes)) return;
    AddConstItem(this, Name, Typ, Value, AAtributes, Description);
}

namespace {
// The enumeration's or set's elements as read-only constants numbered from 0.
void AddElements(TfsScript* AScript, const String& Typ, const String& Names, const char16_t* ADuplicity) {
    // The position in the list becomes the value: "Red, Green, Blue" gives Red = 0, Green = 1 and
    // Blue = 2. Element names share one namespace with the script's other items, so a name already
    // used by another enumeration raises the error, worded by the caller through ADuplicity.
    const std::vector<String> names = SplitNames(Names);
    for (size_t i = 0; i < names.size(); ++i) {
        if (AScript->Find(names[i])) throw ERegistrationDuplicityError(Format(ADuplicity, {names[i], Typ}));
        auto* v = new TfsVariable(names[i], fvtEnum, Typ);
        *v->PValue() = Variant(static_cast<Integer>(i));
        v->SetIsReadOnly(true);
        AScript->Add(names[i], v);
    }
}
} // namespace

void TfsScript::AddEnum(const String& Typ, const String& Names, const String& Description) {
    if (Find(Typ))
        throw ERegistrationDuplicityError(Format(u"Enumeračný typ %s je už zaregistrovaný.", {Typ}));
    auto* e = new TfsEnumVariable(Typ, Names);
    e->SetDescription(Description);
    Add(Typ, e);
    Add(Typ, new TfsVariable(Typ, fvtEnum, Typ));
    AddElements(this, Typ, Names,
                u"Identifikátor %s je už zaregistrovaný a do enumeračného typu %s ho už nie je možné pridať.");
}

// Builds the comma text for AddEnum from the type information and appends a line per value to the
// description. ANames holds the descriptive texts, not the identifiers, and needs exactly one for
// each value: a range of 0 to 2 needs three.
void TfsScript::AddEnumType(PTypeInfo TypeInfo, const String& Description, const std::vector<String>& ANames) {
    const Int64 lo = TypeInfo->MinValue, hi = TypeInfo->MaxValue;
    // A type with a single value is refused here.
    QX_ASSERT(lo != hi);
    QX_ASSERT(static_cast<Int64>(ANames.size()) == hi - lo + 1);
    String names, block;
    // Counting in Int64 lets v pass hi even when hi is the largest Integer, so the loop ends.
    for (Int64 v = lo; v <= hi; ++v) {
        const String id = GetEnumName(TypeInfo, static_cast<Integer>(v));
        if (!names.empty()) names += u", ";
        names += id;
        // Subtracting lo turns the value into an index into ANames, which starts at 0. For value 1
        // of a type starting at 0, identifier Green and text "go", the line reads "Green - go(1)".
        block += id + u" - " + ANames[static_cast<size_t>(v - lo)] + u"(" + IntToStr(v) + u")" + sLineBreak;
    }
    AddEnum(TypeInfo->Name, names, Description + sLineBreak + block);
}

void TfsScript::AddEnumSet(const String& Typ, const String& Names, const String& Description) {
    AddEnumSet(Typ, Names, TScriptingAttributes{}, Description);
}

void TfsScript::AddEnumSet(const String& Typ, const String& Names, const TScriptingAttributes& AAtributes,
                           const String& Description) {
    if (!CheckAttributes(AAtributes)) return;
    if (Find(Typ)) {
        FreeAttributes(AAtributes);
        throw ERegistrationDuplicityError(Format(u"Množina %s je už zaregistrovaná.", {Typ}));
    }
    auto* e = new TfsEnumSetVariable(Typ, Names);
    e->AddAttributes(AAtributes);
    e->SetDescription(Description);
    Add(Typ, e);
    Add(Typ, new TfsVariable(Typ, fvtEnum, Typ));
    AddElements(this, Typ, Names,
                u"Identifikátor %s je už zaregistrovaný a do množiny %s ho už nie je možné pridať.");
}

// Adds only the set type itself. Its elements are not registered here, because the enumeration
// named by EnumName has already brought them in as constants and adding them again would clash.
void TfsScript::AddEnumSetEx(const String& Typ, const String& EnumName, const String& Description) {
    if (Find(Typ)) throw ERegistrationDuplicityError(Format(u"Množina %s je už zaregistrovaná.", {Typ}));
    auto* e = new TfsEnumSetExVariable(Typ, EnumName);
    e->SetDescription(Description);
    Add(Typ, e);
}

namespace {
// One body serves both kinds of handler; E is deduced from the event passed in by the overload. A
// method that CheckAttributes refuses is skipped without an error.
template <class E> void DoAddMethod(TfsScript* AScript, const String& Syntax, E CallEvent,
                                    const TScriptingAttributes& AAtributes, const String& Category,
                                    const String& Description) {
    if (!AScript->CheckAttributes(AAtributes)) return;
    std::unique_ptr<TfsMethodHelper> m;
    try {
        // The constructor reads the declaration and raises EConvertError when it cannot. No item
        // owns the attributes yet, so they are freed before the exception goes on.
        m = std::make_unique<TfsMethodHelper>(Syntax, AScript);
    } catch (...) {
        FreeAttributes(AAtributes);
        throw;
    }
    m->AddAttributes(AAtributes);
    // Exactly one of the two handlers is set, chosen at compile time by the event's type.
    if constexpr (std::is_same_v<E, TfsCallMethodEvent>)
        m->OnCall = std::move(CallEvent);
    else
        m->OnCallNew = std::move(CallEvent);
    m->SetDescription(Description.empty() ? m->Name() : Description);
    m->SetCategory(Category);
    // The name is copied first because the arguments of one call have no fixed order: release()
    // could empty m before Name() is read through it.
    const String name = m->Name();
    AScript->Add(name, m.release());
}
} // namespace

void TfsScript::AddMethod(const String& Syntax, TfsCallMethodEvent CallEvent, const String& Category,
                          const String& Description) {
    DoAddMethod(this, Syntax, std::move(CallEvent), TScriptingAttributes{}, Category, Description);
}
void TfsScript::AddMethod(const String& Syntax, TfsCallMethodNewEvent CallEvent, const String& Category,
                          const String& Description) {
    DoAddMethod(this, Syntax, std::move(CallEvent), TScriptingAttributes{}, Category, Description);
}
void TfsScript::AddMethod(const String& Syntax, TfsCallMethodEvent CallEvent, const TScriptingAttributes& AAtributes,
                          const String& Category, const String& Description) {
    DoAddMethod(this, Syntax, std::move(CallEvent), AAtributes, Category, Description);
}
void TfsScript::AddMethod(const String& Syntax, TfsCallMethodNewEvent CallEvent,
                          const TScriptingAttributes& AAtributes, const String& Category,
                          const String& Description) {
    DoAddMethod(this, Syntax, std::move(CallEvent), AAtributes, Category, Description);
}

TfsCustomVariable* TfsScript::AddObject(const String& Name, TObject* Obj, const String& Description) {
    // scripts reach objects by handle, checked against the live objects, never by address
    return AddVariable(Name, String(Obj->ClassName()), Variant(Obj->QxHandle()), Description);
}

void TfsScript::AddForm(TComponent* Form, const String& Description) { AddComponent(Form, Description); }

// Makes a form, data module or frame reachable from scripts with the components it owns. Its class
// is registered on demand; a component of another unregistered class is ignored entirely, so no
// object is added for it either.
void TfsScript::AddComponent(TComponent* Form, const String& Description) {
    const TClass cls = Form->ClassType();
    TfsClassVariable* c = FindClass(String(cls->Name));
    if (!c) {
        // The first match wins and becomes the scripting ancestor, which should already be
        // registered: TakeOverAncestor asserts that its name is known.
        const char16_t* ancestor = InheritsFromName(cls, u"TForm")         ? u"TForm"
                                   : InheritsFromName(cls, u"TDataModule") ? u"TDataModule"
                                   : InheritsFromName(cls, u"TFrame")      ? u"TFrame"
                                                                           : nullptr;
        if (!ancestor) return;
        AddClass(cls, ancestor, String(), true);
        c = FindClass(String(cls->Name));
    }
    if (!c) return;
    // The helpers are attached to the class item, and only for components owned at this moment;
    // one created later is not reachable through them.
    for (Integer i = 0; i < Form->ComponentCount(); ++i) c->AddComponentHelper(Form->Components(i));
    AddObject(Form->Name(), Form, Description);
}

// Second pass over the constants and members whose type was unknown when they were registered. It
// gives them the kind of the type found by now, and collects the failures so that one exception
// lists them together.
void TfsScript::CheckUnRegisteredTypes() {
    if (fUnRegisteredTypes.empty()) return;
    String lines;
    auto report = [&](const String& N, const String& T, const char16_t* AMessage) {
        lines += Format(u"%s [type=%s] %s", {N, T, String(AMessage)}) + sLineBreak;
    };
    for (const auto& [N, T] : fUnRegisteredTypes) {
        TfsCustomVariable* t = Find(T);
        if (!t) {
            report(N, T, u" - chýba registrácia typu");
            continue;
        }
        // The type's name is known, but its own kind is still unknown, so copying it would settle
        // nothing.
        if (t->Typ() == fvtUnknown) {
            report(N, T, u"  - typ je zaregistrovaný, ale nemá správne nastavené vlastnosti");
            continue;
        }
        TfsCustomVariable* item = nullptr;
        // A dot marks a class member: "TItem.Count" has its dot at 5, so the class is "TItem" and
        // the member is "Count". A name without a dot is looked up among the script's own items.
        const size_t dot = N.find(u'.');
        if (dot != String::npos) {
            if (TfsClassVariable* c = FindClass(N.substr(0, dot))) item = c->Find(N.substr(dot + 1));
        } else {
            item = Find(N);
        }
        // The item stays empty when the class, the member or the plain name is not found, and the
        // pair is then reported instead of being skipped.
        if (item)
            item->SetTyp(t->Typ());
        else
            report(N, T, u"  - typ je zaregistrovaný, ale nepodarilo sa spätne dohľadať položku");
    }
    if (!lines.empty())
        throw ETypeRegistrationError(Format(u"Zlyhala registrácia týchto položiek skriptovania: %s", {lines}));
}
