/*
 * Turns the host's registration calls into the member helpers through which scripts see a host
 * class, and finds those members again by name. The registrations, apart from that of an owned
 * component, follow one path: ask the program for admission, build a helper, give it its class
 * reference, handlers and description, and put it into the member list. The program has to be set
 * before that, since admission and type lookup go through it. Lookup reads the same list and then
 * climbs the ancestors by name. Reading the class item itself gives a cast's argument or a new
 * instance.
 */
#include "scripting/uFsClasses.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"
#include "scripting/uFsScript.h"

namespace {

// Without a program there is nobody to ask, so a class item not yet attached to one lets the
// registration through. With a program its CheckAttributes decides, and the callers register
// nothing when the answer is no.
bool Admitted(TfsScript* AProgram, const TScriptingAttributes& AAtributes) {
    if (AProgram) return AProgram->CheckAttributes(AAtributes);
    return true;
}

// The helper of a declaration; when the declaration cannot be read, the attributes handed over are freed.
TfsMethodHelper* NewMethodHelper(const String& Syntax, TfsScript* AProgram, const TScriptingAttributes& AAtributes) {
    try {
        return new TfsMethodHelper(Syntax, AProgram);
    } catch (...) {
        for (TScriptingAttribute* a : AAtributes) delete a;
        throw;
    }
}

// The handler's type picks the slot: DoAddMethod and DoAddIndexProperty are templates over the
// event type, and this pair lets them store either handler style without knowing which one they
// hold.
void SetHandler(TfsMethodHelper* AHelper, TfsCallMethodEvent AEvent) { AHelper->OnCall = std::move(AEvent); }
void SetHandler(TfsMethodHelper* AHelper, TfsCallMethodNewEvent AEvent) { AHelper->OnCallNew = std::move(AEvent); }

// Ancestor chains are the host's data: a loop among them must end the search, not the process.
constexpr int cMaxAncestorDepth = 256;

} // namespace

// A null class gives an item with an empty name and type name. The cast parameter added here has
// to stay at index 0, because GetValue reads and clears exactly that one.
TfsClassVariable::TfsClassVariable(TClass AClass, const String& Ancestor)
    : TfsCustomVariable(AClass ? String(AClass->Name) : String(), fvtClass,
                        AClass ? String(AClass->Name) : String()),
      FAncestor(Ancestor), FClassRef(AClass) {
    // the argument of a type cast written as the class name applied to a value
    Add(new TfsParamItem(String(), fvtVariant, String(), true, false));
    // a component class with a virtual constructor of its own is made by it
    const TPublishedInfo* published = AClass && AClass->Published ? AClass->Published() : nullptr;
    // The ClassType test turns down a record that describes another class; without it the item
    // could build an instance of that other class. A class that fails the test, or whose record
    // has no factory, gets no instance procedure here.
    if (published && published->ClassType == AClass && published->Factory) {
        // Copied out so that the lambda holds the factory itself and needs neither the record nor
        // this item when it is called.
        const TComponentFactory factory = published->Factory;
        fNewInstanceProc = [factory]() -> TObject* { return factory(nullptr); };
    }
}

TfsClassVariable::~TfsClassVariable() = default;

// A cast argument wins over a new instance, even while fDoNewInstance is on. An instance is made
// only when both the flag and a procedure are present, so a plain mention of the class name gives
// Null.
Variant TfsClassVariable::GetValue() {
    TfsParamItem* cast = GetParam(0);
    Variant arg = cast->GetValue();
    // The argument serves one read. Left in place, it would come back as the value of the next
    // plain read of the class name.
    cast->SetValue(Null());
    if (!arg.IsNull()) return arg;
    if (fDoNewInstance && fNewInstanceProc) {
        TObject* obj = fNewInstanceProc();
        // The script gets a handle, not the raw pointer; a procedure that returns null falls
        // through to Null.
        if (obj) return Variant(obj->QxHandle());
    }
    return Null();
}

// Common end of AddMethod and AddClassMethod, which differ only in the category: empty or "class".
// Admission comes first, so no helper is built for a refused member. If the declaration cannot be
// read, the exception leaves before the member list is touched.
template <class E>
void TfsClassVariable::DoAddMethod(const String& Syntax, E CallEvent, const TScriptingAttributes& AAtributes,
                                   const String& Description, const String& ACategory) {
    if (!Admitted(FProgram, AAtributes)) return;
    auto* m = NewMethodHelper(Syntax, FProgram, AAtributes);
    m->AddAttributes(AAtributes);
    m->SetClassRef(FClassRef);
    m->SetCategory(ACategory);
    SetHandler(m, std::move(CallEvent));
    m->SetDescription(Description);
    FMembers.Add(m);
}

void TfsClassVariable::AddMethod(const String& Syntax, TfsCallMethodEvent CallEvent, const String& Description) {
    DoAddMethod(Syntax, std::move(CallEvent), {}, Description, String());
}
void TfsClassVariable::AddMethod(const String& Syntax, TfsCallMethodNewEvent CallEvent, const String& Description) {
    DoAddMethod(Syntax, std::move(CallEvent), {}, Description, String());
}
void TfsClassVariable::AddMethod(const String& Syntax, TfsCallMethodEvent CallEvent,
                                 const TScriptingAttributes& AAtributes, const String& Description) {
    DoAddMethod(Syntax, std::move(CallEvent), AAtributes, Description, String());
}
void TfsClassVariable::AddMethod(const String& Syntax, TfsCallMethodNewEvent CallEvent,
                                 const TScriptingAttributes& AAtributes, const String& Description) {
    DoAddMethod(Syntax, std::move(CallEvent), AAtributes, Description, String());
}

void TfsClassVariable::AddClassMethod(const String& Syntax, TfsCallMethodEvent CallEvent,
                                      const String& Description) {
    DoAddMethod(Syntax, std::move(CallEvent), {}, Description, u"class");
}
void TfsClassVariable::AddClassMethod(const String& Syntax, TfsCallMethodNewEvent CallEvent,
                                      const String& Description) {
    DoAddMethod(Syntax, std::move(CallEvent), {}, Description, u"class");
}
void TfsClassVariable::AddClassMethod(const String& Syntax, TfsCallMethodEvent CallEvent,
                                      const TScriptingAttributes& AAtributes, const String& Description) {
    DoAddMethod(Syntax, std::move(CallEvent), AAtributes, Description, u"class");
}
void TfsClassVariable::AddClassMethod(const String& Syntax, TfsCallMethodNewEvent CallEvent,
                                      const TScriptingAttributes& AAtributes, const String& Description) {
    DoAddMethod(Syntax, std::move(CallEvent), AAtributes, Description, u"class");
}

namespace {
// "constructor Create(AOwner: TComponent)" becomes "function Create(AOwner: TComponent): Constructor".
String ConstructorSyntax(const String& Syntax) {
    // Cuts at the first blank and keeps that blank: in "constructor Create" it is at index 11, so
    // rest is " Create" and the result is "function Create: Constructor". The first word is
    // dropped whatever it says. Syntax must not start with a blank, or the cut would fall there
    // and leave the keyword in the declaration.
    const size_t blank = Syntax.find(u' ');
    const String rest = blank == String::npos ? String() : Syntax.substr(blank);
    return u"function" + rest + u": " + u"Constructor";
}
} // namespace

void TfsClassVariable::AddConstructor(const String& Syntax, TfsCallMethodEvent CallEvent,
                                      const String& Description) {
    AddConstructor(Syntax, std::move(CallEvent), TScriptingAttributes{}, Description);
}
void TfsClassVariable::AddConstructor(const String& Syntax, TfsCallMethodNewEvent CallEvent,
                                      const String& Description) {
    AddConstructor(Syntax, std::move(CallEvent), TScriptingAttributes{}, Description);
}
// Fills the helper itself instead of going through DoAddMethod, and sets no category. The handler
// goes to OnCall here and to OnCallNew in the twin below, so a change to these steps has to be
// made in both.
void TfsClassVariable::AddConstructor(const String& Syntax, TfsCallMethodEvent CallEvent,
                                      const TScriptingAttributes& AAtributes, const String& Description) {
    if (!Admitted(FProgram, AAtributes)) return;
    // the attributes were admitted once; the method registration must not ask again
    auto* m = NewMethodHelper(ConstructorSyntax(Syntax), FProgram, AAtributes);
    m->AddAttributes(AAtributes);
    m->SetClassRef(FClassRef);
    m->OnCall = std::move(CallEvent);
    m->SetDescription(Description);
    FMembers.Add(m);
}
void TfsClassVariable::AddConstructor(const String& Syntax, TfsCallMethodNewEvent CallEvent,
                                      const TScriptingAttributes& AAtributes, const String& Description) {
    if (!Admitted(FProgram, AAtributes)) return;
    auto* m = NewMethodHelper(ConstructorSyntax(Syntax), FProgram, AAtributes);
    m->AddAttributes(AAtributes);
    m->SetClassRef(FClassRef);
    m->OnCallNew = std::move(CallEvent);
    m->SetDescription(Description);
    FMembers.Add(m);
}

// Common end of the property registrations. A caller fills one pair of accessors and passes null
// for the other. A type that the program cannot find does not stop the registration: the property
// is added with the kind fvtUnknown, and the program notes the type name under a key such as
// "TFoo.Size".
void TfsClassVariable::DoAddProperty(const String& Name, const String& Typ, const TScriptingAttributes& AAtributes,
                                     TfsGetValueEvent GetEvent, TfsSetValueEvent SetEvent,
                                     TfsGetValueNewEvent GetEventNew, TfsSetValueNewEvent SetEventNew,
                                     const String& Description) {
    if (Typ.empty()) {
        // No helper exists yet to take the attributes, so they are freed before the error is
        // raised.
        for (TScriptingAttribute* a : AAtributes) delete a;
        RaiseAssertion(Format(u"Premenná \"%s\" nemá definovaný typ.", {Name}), __FILE__, __LINE__);
    }
    if (!Admitted(FProgram, AAtributes)) return;
    // A missing program and a type that is not found both end as fvtUnknown, but only the second
    // can be noted below, since that needs a program.
    TfsCustomVariable* type = FProgram ? FProgram->Find(Typ) : nullptr;
    const TfsVarType kind = type ? type->Typ() : fvtUnknown;
    // what a hidden registration's placeholder holds is seen by no script: its types need no check
    if (kind == fvtUnknown && FProgram && !FProgram->IsUnregisteredClass(this))
        FProgram->AddUnRegisteredType(FTypeName + u"." + Name, Typ);
    auto* p = new TfsPropertyHelper(Name, kind, Typ, FProgram);
    p->AddAttributes(AAtributes);
    p->SetClassRef(FClassRef);
    // Has to be read before the setters are moved into the helper: a moved-from handler no longer
    // tells whether one was given.
    p->SetIsReadOnly(!SetEvent && !SetEventNew);
    p->OnGetValue = std::move(GetEvent);
    p->OnSetValue = std::move(SetEvent);
    p->OnGetValueNew = std::move(GetEventNew);
    p->OnSetValueNew = std::move(SetEventNew);
    p->SetDescription(Description);
    FMembers.Add(p);
}

void TfsClassVariable::AddProperty(const String& Name, const String& Typ, TfsGetValueEvent GetEvent,
                                   TfsSetValueEvent SetEvent, const String& Description) {
    AddProperty2(Name, Typ, {}, std::move(GetEvent), std::move(SetEvent), Description);
}
void TfsClassVariable::AddProperty(const String& Name, const String& Typ, TfsGetValueEvent GetEvent,
                                   const String& Description) {
    AddProperty2(Name, Typ, {}, std::move(GetEvent), Description);
}
void TfsClassVariable::AddProperty2(const String& Name, const String& Typ, const TScriptingAttributes& AAtributes,
                                    TfsGetValueEvent GetEvent, TfsSetValueEvent SetEvent,
                                    const String& Description) {
    DoAddProperty(Name, Typ, AAtributes, std::move(GetEvent), std::move(SetEvent), nullptr, nullptr, Description);
}
void TfsClassVariable::AddProperty2(const String& Name, const String& Typ, const TScriptingAttributes& AAtributes,
                                    TfsGetValueEvent GetEvent, const String& Description) {
    DoAddProperty(Name, Typ, AAtributes, std::move(GetEvent), nullptr, nullptr, nullptr, Description);
}
void TfsClassVariable::AddPropertyEx(const String& Name, const String& Typ, TfsGetValueNewEvent GetEvent,
                                     TfsSetValueNewEvent SetEvent, const String& Description) {
    DoAddProperty(Name, Typ, {}, nullptr, nullptr, std::move(GetEvent), std::move(SetEvent), Description);
}

// Builds an indexed property as a method whose parameters are the indices. Name "Cells", Params
// "Integer, String" and Typ "Variant" give the declaration "function Cells(p0: Integer; p1:
// String): Variant". The result is null when the registration is refused, so a caller that goes on
// with the helper has to test it.
template <class E>
TfsMethodHelper* TfsClassVariable::DoAddIndexProperty(const String& Name, const String& Params, const String& Typ,
                                                      E CallEvent, bool AReadOnly, const String& Description) {
    // registered as a method without attributes: the scripting service is asked all the same
    if (!Admitted(FProgram, TScriptingAttributes{})) return nullptr;
    String decl = u"function " + Name + u"(";
    Integer i = 0;
    // Blank Params must skip the loop, which appends at least one parameter; the declaration then
    // has empty parentheses.
    if (!Trim(Params).empty()) {
        size_t start = 0;
        for (;;) {
            const size_t comma = Params.find(u',', start);
            // For "Integer, String" the first pass finds the comma at 7 and takes "Integer"; the
            // second starts at 8, finds no comma, takes the rest " String" and trims it.
            const String t = Trim(StringView(Params).substr(start, comma == String::npos ? String::npos : comma - start));
            if (i > 0) decl += u"; ";
            decl += u"p" + IntToStr(i) + u": " + t;
            ++i;
            if (comma == String::npos) break;
            start = comma + 1;
        }
    }
    decl += u"): " + Typ;
    auto* m = new TfsMethodHelper(decl, FProgram);
    m->SetClassRef(FClassRef);
    SetHandler(m, std::move(CallEvent));
    m->SetDescription(Description);
    m->SetIsReadOnly(AReadOnly);
    m->SetIndexMethod(true);
    FMembers.Add(m);
    return m;
}

void TfsClassVariable::AddIndexProperty(const String& Name, const String& Params, const String& Typ,
                                        TfsCallMethodEvent CallEvent, bool AReadOnly, const String& Description) {
    DoAddIndexProperty(Name, Params, Typ, std::move(CallEvent), AReadOnly, Description);
}
void TfsClassVariable::AddIndexProperty(const String& Name, const String& Params, const String& Typ,
                                        TfsCallMethodNewEvent CallEvent, bool AReadOnly,
                                        const String& Description) {
    DoAddIndexProperty(Name, Params, Typ, std::move(CallEvent), AReadOnly, Description);
}

void TfsClassVariable::AddDefaultProperty(const String& Name, const String& Params, const String& Typ,
                                          TfsCallMethodEvent CallEvent, bool AReadOnly, const String& Description) {
    AddDefaultProperty(Name, Params, Typ, std::move(CallEvent), AReadOnly, TScriptingAttributes{}, Description);
}
void TfsClassVariable::AddDefaultProperty(const String& Name, const String& Params, const String& Typ,
                                          TfsCallMethodNewEvent CallEvent, bool AReadOnly,
                                          const String& Description) {
    AddDefaultProperty(Name, Params, Typ, std::move(CallEvent), AReadOnly, TScriptingAttributes{}, Description);
}
// Admission is asked twice, here with the attributes and in DoAddIndexProperty with an empty list;
// the property becomes the default one only if both agree. FDefProperty then points to the latest
// default registered.
void TfsClassVariable::AddDefaultProperty(const String& Name, const String& Params, const String& Typ,
                                          TfsCallMethodEvent CallEvent, bool AReadOnly,
                                          const TScriptingAttributes& AAtributes, const String& Description) {
    if (Typ.empty()) {
        for (TScriptingAttribute* a : AAtributes) delete a;
        RaiseAssertion(Format(u"Premenná \"%s\" nemá definovaný typ.", {Name}), __FILE__, __LINE__);
    }
    if (!Admitted(FProgram, AAtributes)) return;
    TfsMethodHelper* m = DoAddIndexProperty(Name, Params, Typ, std::move(CallEvent), AReadOnly, Description);
    // The attributes passed the first check, but no helper came back to take them, so they are
    // freed here.
    if (!m) {
        for (TScriptingAttribute* a : AAtributes) delete a;
        return;
    }
    m->AddAttributes(AAtributes);
    FDefProperty = m;
}
void TfsClassVariable::AddDefaultProperty(const String& Name, const String& Params, const String& Typ,
                                          TfsCallMethodNewEvent CallEvent, bool AReadOnly,
                                          const TScriptingAttributes& AAtributes, const String& Description) {
    if (!Admitted(FProgram, AAtributes)) return;
    TfsMethodHelper* m = DoAddIndexProperty(Name, Params, Typ, std::move(CallEvent), AReadOnly, Description);
    if (!m) {
        for (TScriptingAttribute* a : AAtributes) delete a;
        return;
    }
    // DoAddIndexProperty takes no attributes, so they are added to the helper when it is already
    // in the member list.
    m->AddAttributes(AAtributes);
    FDefProperty = m;
}

void TfsClassVariable::AddEvent(const String& Name, TfsEventClass AEvent, const String& Description) {
    AddEvent(Name, String(), AEvent, TScriptingAttributes{}, Description);
}
void TfsClassVariable::AddEvent(const String& Name, TfsEventClass AEvent, const TScriptingAttributes& AAtributes,
                                const String& Description) {
    AddEvent(Name, String(), AEvent, AAtributes, Description);
}
// The two shorter forms come here with an empty original name. No handler is passed at
// registration: AEvent is the class reference whose Create makes a custom event from an object and
// a script procedure.
void TfsClassVariable::AddEvent(const String& Name, const String& AOriginalName, TfsEventClass AEvent,
                                const TScriptingAttributes& AAtributes, const String& Description) {
    if (!Admitted(FProgram, AAtributes)) return;
    auto* e = new TfsEventHelper(Name, AOriginalName, AEvent);
    e->AddAttributes(AAtributes);
    e->SetClassRef(FClassRef);
    e->SetDescription(Description);
    FMembers.Add(e);
}

// The helper is built from the component alone: there is no declaration to read, no attribute to
// admit and no class reference to set.
void TfsClassVariable::AddComponentHelper(TComponent* AComponent, const String& Description) {
    auto* c = new TfsComponentHelper(AComponent);
    c->SetDescription(Description);
    FMembers.Add(c);
}

// A class's own members come before those of its ancestors, so a member hides an ancestor's member
// of the same name; letter case does not count. The climb resolves each ancestor name through the
// program and ends with null at an empty name, a missing program or an ancestor that is not found.
TfsCustomHelper* TfsClassVariable::Find(const String& Name) const {
    const TfsClassVariable* cls = this;
    for (int depth = 0; cls && depth < cMaxAncestorDepth; ++depth) {
        for (Integer i = 0; i < cls->FMembers.Count(); ++i) {
            TfsCustomHelper* m = cls->FMembers.GetItem(i);
            if (AnsiSameText(m->Name(), Name)) return m;
        }
        if (cls->FAncestor.empty() || !cls->FProgram) return nullptr;
        TfsClassVariable* next = cls->FProgram->FindClass(cls->FAncestor);
        // A class that names itself as its ancestor ends the search at once. A longer loop, such
        // as two classes naming each other, runs until the depth limit has been used up, after 256
        // steps.
        if (next == cls) return nullptr;
        cls = next;
    }
    return nullptr;
}
