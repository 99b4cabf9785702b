// Script classes: the class item that describes a host class to scripts, and the registration of its
// members (constructors, methods, properties, indexed and default properties, events, owned components).
#pragma once

#include "scripting/uFsHelpers.h"

// Makes a constructed instance of a registered class (the class reference's virtual constructor).
using TfsNewInstanceProc = std::function<TObject*()>;

// Describes one host class and is a variable at the same time: its value is what a designator gets
// when the class name stands in an expression. When a constructor follows the class name,
// TfsDesignator::CalcNode turns fDoNewInstance on just before reading the value, and GetValue then
// makes the instance. CalcNode clears the flag ahead of each such read, so it holds for one read
// only.
class TfsClassVariable : public TfsCustomVariable {
    QX_CLASS(TfsClassVariable, TfsCustomVariable)
public:
    TfsClassVariable(TClass AClass, const String& Ancestor);
    ~TfsClassVariable() override;

    // The class item's value: a type cast's argument, a new instance's handle, else Null.
    Variant GetValue() override;

    // The overloads of each registration differ in the handler style; the handler's type decides
    // whether it lands in OnCall or OnCallNew of the helper.
    void AddMethod(const String& Syntax, TfsCallMethodEvent CallEvent, const String& Description = String());
    void AddMethod(const String& Syntax, TfsCallMethodNewEvent CallEvent, const String& Description = String());
    // The attribute objects are handed over with the call: once admitted they go to the helper,
    // and they are freed if the declaration cannot be read.
    void AddMethod(const String& Syntax, TfsCallMethodEvent CallEvent, const TScriptingAttributes& AAtributes,
                   const String& Description = String());
    void AddMethod(const String& Syntax, TfsCallMethodNewEvent CallEvent, const TScriptingAttributes& AAtributes,
                   const String& Description = String());
    void AddClassMethod(const String& Syntax, TfsCallMethodEvent CallEvent, const String& Description = String());
    void AddClassMethod(const String& Syntax, TfsCallMethodNewEvent CallEvent,
                        const String& Description = String());
    void AddClassMethod(const String& Syntax, TfsCallMethodEvent CallEvent, const TScriptingAttributes& AAtributes,
                        const String& Description = String());
    void AddClassMethod(const String& Syntax, TfsCallMethodNewEvent CallEvent,
                        const TScriptingAttributes& AAtributes, const String& Description = String());
    // Syntax begins with its keyword, as in "constructor Create(AOwner: TComponent)"; the first
    // word is replaced to make a function declaration.
    void AddConstructor(const String& Syntax, TfsCallMethodEvent CallEvent, const String& Description = String());
    void AddConstructor(const String& Syntax, TfsCallMethodNewEvent CallEvent,
                        const String& Description = String());
    void AddConstructor(const String& Syntax, TfsCallMethodEvent CallEvent, const TScriptingAttributes& AAtributes,
                        const String& Description = String());
    void AddConstructor(const String& Syntax, TfsCallMethodNewEvent CallEvent,
                        const TScriptingAttributes& AAtributes, const String& Description = String());
    // Typ must not be empty. A null SetEvent makes the property read-only, as does the form
    // without a setter.
    void AddProperty(const String& Name, const String& Typ, TfsGetValueEvent GetEvent, TfsSetValueEvent SetEvent,
                     const String& Description = String());
    void AddProperty(const String& Name, const String& Typ, TfsGetValueEvent GetEvent,
                     const String& Description = String());
    void AddProperty2(const String& Name, const String& Typ, const TScriptingAttributes& AAtributes,
                      TfsGetValueEvent GetEvent, TfsSetValueEvent SetEvent, const String& Description = String());
    void AddProperty2(const String& Name, const String& Typ, const TScriptingAttributes& AAtributes,
                      TfsGetValueEvent GetEvent, const String& Description = String());
    // Takes the accessors in the new handler style; here too a null SetEvent means read-only.
    void AddPropertyEx(const String& Name, const String& Typ, TfsGetValueNewEvent GetEvent,
                       TfsSetValueNewEvent SetEvent, const String& Description = String());
    // Params lists only the index types, separated by commas; the parameter names p0, p1 and so on
    // come from the position. One handler is given for the property, so AReadOnly has to say what
    // a missing setter says in AddProperty.
    void AddIndexProperty(const String& Name, const String& Params, const String& Typ, TfsCallMethodEvent CallEvent,
                          bool AReadOnly = false, const String& Description = String());
    void AddIndexProperty(const String& Name, const String& Params, const String& Typ,
                          TfsCallMethodNewEvent CallEvent, bool AReadOnly = false,
                          const String& Description = String());
    // Registers an indexed property and makes it the default one of the class. A refused
    // registration leaves the earlier default in place.
    void AddDefaultProperty(const String& Name, const String& Params, const String& Typ,
                            TfsCallMethodEvent CallEvent, bool AReadOnly = false,
                            const String& Description = String());
    void AddDefaultProperty(const String& Name, const String& Params, const String& Typ,
                            TfsCallMethodNewEvent CallEvent, bool AReadOnly = false,
                            const String& Description = String());
    void AddDefaultProperty(const String& Name, const String& Params, const String& Typ,
                            TfsCallMethodEvent CallEvent, bool AReadOnly, const TScriptingAttributes& AAtributes,
                            const String& Description = String());
    void AddDefaultProperty(const String& Name, const String& Params, const String& Typ,
                            TfsCallMethodNewEvent CallEvent, bool AReadOnly,
                            const TScriptingAttributes& AAtributes, const String& Description = String());
    void AddEvent(const String& Name, TfsEventClass AEvent, const String& Description = String());
    void AddEvent(const String& Name, TfsEventClass AEvent, const TScriptingAttributes& AAtributes,
                  const String& Description = String());
    void AddEvent(const String& Name, const String& AOriginalName, TfsEventClass AEvent,
                  const TScriptingAttributes& AAtributes, const String& Description = String());
    void AddComponentHelper(TComponent* AComponent, const String& Description = String());

    // Searches this class and its ancestors, while GetMembers and MembersCount see only the
    // members registered on this class. Gives null when nothing matches.
    TfsCustomHelper* Find(const String& Name) const;
    TfsCustomHelper* GetMembers(Integer Index) const { return FMembers.GetItem(Index); }
    Integer MembersCount() const { return FMembers.Count(); }
    // Belongs before the member registrations, which use the program present at that moment. Find
    // also needs it to get from this class to its ancestor.
    void SetProgram(TfsScript* AProgram) { FProgram = AProgram; }

    const String& Ancestor() const { return FAncestor; }
    TClass ClassRef() const { return FClassRef; }
    TfsScript* Prog() const { return FProgram; }
    TfsCustomHelper* DefProperty() const { return FDefProperty; }
    void SetDefProperty(TfsCustomHelper* Value) { FDefProperty = Value; }
    bool DoNewInstance() const { return fDoNewInstance; }
    void SetDoNewInstance(bool Value) { fDoNewInstance = Value; }
    // When off, TfsDesignator::SetDoNewInstance leaves fDoNewInstance cleared, and the class item
    // makes no instance ahead of the constructor call.
    bool NewInstanceBeforeConstructor() const { return fNewInstanceBeforeConstructor; }
    void SetNewInstanceBeforeConstructor(bool Value) { fNewInstanceBeforeConstructor = Value; }
    // The class's virtual constructor; without one the class item makes no instance before a constructor.
    void SetNewInstanceProc(TfsNewInstanceProc AProc) { fNewInstanceProc = std::move(AProc); }

private:
    template <class E> void DoAddMethod(const String& Syntax, E CallEvent, const TScriptingAttributes& AAtributes,
                                        const String& Description, const String& ACategory);
    // Gives the helper already placed in FMembers, so that AddDefaultProperty can add the
    // attributes, or null when the registration was refused.
    template <class E> TfsMethodHelper* DoAddIndexProperty(const String& Name, const String& Params,
                                                           const String& Typ, E CallEvent, bool AReadOnly,
                                                           const String& Description);
    // Expects one pair of accessors, old or new style, with null for the other; the property is
    // read-only when both setters are null.
    void DoAddProperty(const String& Name, const String& Typ, const TScriptingAttributes& AAtributes,
                       TfsGetValueEvent GetEvent, TfsSetValueEvent SetEvent, TfsGetValueNewEvent GetEventNew,
                       TfsSetValueNewEvent SetEventNew, const String& Description);

    // Kept as a name and resolved at each search, so the ancestor may be registered after this
    // class.
    String FAncestor;
    TClass FClassRef;
    // Null until a default property is registered or set; Find's climb through the ancestors does
    // not touch it.
    TfsCustomHelper* FDefProperty = nullptr;
    TfsUniqueItemList FMembers;
    TfsScript* FProgram = nullptr;
    bool fDoNewInstance = false;
    bool fNewInstanceBeforeConstructor = true;
    // Filled by the constructor when the class has a factory of its own, replaced by
    // SetNewInstanceProc. It may stay empty, and GetValue tests for that.
    TfsNewInstanceProc fNewInstanceProc;
};
