// The script object: one program with its registry of named items, the statements that compiling built and
// the state of a run. Scripts nest: a procedure's local script has the enclosing script as Parent, and every
// lookup walks up that chain.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/StringList.h"
#include "scripting/uFsEvents.h"
#include "scripting/uFsHelpers.h"
#include "scripting/uFsVariables.h"
#include "system/iAppContext.h"

class TfsClassVariable;
class TfsDesignator;

// A name or class registered twice.
QX_EXCEPTION(ERegistrationDuplicityError, Exception)
// A constant registered twice.
QX_EXCEPTION(ERegistrationDuplicityConstantError, ERegistrationDuplicityError)
// Registrations whose types were never registered (CheckUnRegisteredTypes).
QX_EXCEPTION(ETypeRegistrationError, Exception)
class TfsScript;
class TfsProcVariable;
class TQxTempVariables;

// The scripting service of the application context: which attributed registrations stay hidden.
class IQxTalmyrScriptingACe : public IInterface {
public:
    QX_INTERFACE_ID("{661979DB-C38D-4348-A617-59DD28D3327B}")
    virtual bool GetHideDeprecated() = 0;
    virtual bool GetHideMalfunction() = 0;
    virtual bool GetHideExperimental() = 0;
};

// A statement of a compiled program; a statement runs its child statements in order (the compound
// statement). The statement kinds derive from it.
class TfsStatement : public TfsItemList {
    QX_CLASS(TfsStatement, TfsItemList)
public:
    TfsStatement(TfsScript* AProgram, const String& UnitName, const String& ASourcePos)
        : FProgram(AProgram), FSourcePos(ASourcePos), FUnitName(UnitName) {}
    virtual void Execute();
    TfsScript* Prog() const { return FProgram; }
    const String& SourcePos() const { return FSourcePos; }
    const String& UnitName() const { return FUnitName; }
    TfsStatement* GetItem(Integer Index) const { return static_cast<TfsStatement*>(RawItem(Index)); }
    TfsStatement* Items(Integer Index) const { return GetItem(Index); }
    // The step before a statement's own work: call-stack position, run-line notification, pending exception.
    void RunLine();
    // Tells the script's error handler, unless this thread has already reported the exception in flight.
    void ReportError(const String& Message);

protected:
    TfsScript* FProgram;
    String FSourcePos;
    String FUnitName;
};

// The objects of run-time type registration modules that the registry keeps beside the variable items.
class TfsRTTIModule : public TObject {
    QX_CLASS(TfsRTTIModule, TObject)
public:
    explicit TfsRTTIModule(TfsScript* AScript) : FScript(AScript) {}
    TfsScript* Script() const { return FScript; }

protected:
    TfsScript* FScript;
};

// The platform compiler that turns source text into the script's items and statements through an
// intermediate code. Registered by the unit that provides it.
class TfsCustomCompiler : public TObject {
    QX_CLASS(TfsCustomCompiler, TObject)
public:
    explicit TfsCustomCompiler(TfsScript* AProgram) : FProgram(AProgram) {}
    // False for a language the compiler does not know.
    virtual bool SelectLanguage(const String& ALanguage) = 0;
    // Source text to intermediate code; false on an error, which the compiler wrote into the script.
    virtual bool MakeILScript(const String& Text) = 0;
    // Intermediate code to the script's items and statements; errors are written into the script.
    virtual void ParseILScript() = 0;
    virtual void SaveILScript(TStream* AStream, bool AAutoIndent) = 0;
    // False (with the error written into the script) when the stream holds no intermediate code.
    virtual bool LoadILScript(TStream* AStream) = 0;
    // A designator kept for late binding, from its intermediate source; the caller owns the result.
    virtual TfsDesignator* CompileDesignator(const String& AILSource);

protected:
    TfsScript* FProgram;
};
using TfsCompilerFactory = std::function<TfsCustomCompiler*(TfsScript* AProgram)>;
// Installs the compiler; an empty factory removes it. Compiling without one fails with an error message.
void RegisterScriptCompiler(TfsCompilerFactory AFactory);
// A compiler for AProgram from the registered factory; nil when none is registered.
std::unique_ptr<TfsCustomCompiler> CreateScriptCompiler(TfsScript* AProgram);

// (Sender, UnitName, SourcePos)
using TfsRunLineEvent = TMethodEvent<TfsScript*, const String&, const String&>;
// (Sender, UnitName, var UnitText)
using TfsGetUnitEvent = TMethodEvent<TfsScript*, const String&, String&>;
// (Sender, UnitName, SourcePos, ErrorMessage)
using TfsErrorEvent = TMethodEvent<TfsScript*, const String&, const String&, const String&>;
// (Sender, CallStack)
using TfsCallStackEvent = TMethodEvent<TfsScript*, const String&>;

class TfsScript : public TComponent, public TQxObjectHolder {
    QX_CLASS(TfsScript, TComponent)
    QX_PUBLISHED
public:
    // The AddedBy stamp of items registered as run-time type information: Clear keeps them.
    static TObject* RTTIAddedBy();

    explicit TfsScript(TComponent* AOwner = nullptr);
    ~TfsScript() override;

    // Registry.
    // Refuses an item that is the script itself or holds it: the script frees its items.
    void Add(const String& Name, TObject* Item);
    void EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const override;
    void Remove(TObject* Item);
    void RemoveItems(TObject* Owner);
    void ClearItems(TObject* Owner);
    void Clear();
    void ClearRTTI();
    Integer Count() const { return static_cast<Integer>(FItems.size()); }
    TObject* GetItem(Integer Index) const;
    TObject* Items(Integer Index) const { return GetItem(Index); }
    const String& ItemName(Integer Index) const;
    TfsCustomVariable* FindLocal(const String& Name) const;
    TfsCustomVariable* Find(const String& Name) const;
    TfsClassVariable* FindClass(const String& Name) const;
    TfsClassVariable* FindAliasClassLocal(const String& Name) const;
    TfsClassVariable* FindAliasClass(const String& Name) const;
    void AddRegisteredClass(const String& AClassName, TfsClassVariable* AClassVariable);
    void RemoveRegisteredClass(TfsClassVariable* AClassVariable);
    bool IsRegisteredClassName(const String& AClassName) const;
    // The custom-event class registered for an event type, here or in a parent; nil when none.
    TfsEventClass FindEventClass(const String& ATypeName) const;
    // Registers a custom-event class under its event type; a second class for one type is an assertion
    // failure.
    void AddEventClass(TfsEventClass AEventClass);
    Variant GetVariable(const String& Index);
    void SetVariable(const String& Index, const Variant& Value);

    class TfsScriptEnumerator {
    public:
        explicit TfsScriptEnumerator(const TfsScript* AScript) : fScript(AScript) {}
        bool MoveNext() { return ++fIndex < fScript->Count(); }
        TObject* GetCurrent() const { return fScript->GetItem(fIndex); }
        TObject* Current() const { return GetCurrent(); }

    private:
        const TfsScript* fScript;
        Integer fIndex = -1;
    };
    TfsScriptEnumerator* GetEnumerator() const { return new TfsScriptEnumerator(this); }

    // Registrations used by the member registration of classes.
    // Whether attributes admit an item; refused attributes are freed.
    bool CheckAttributes(const TScriptingAttributes& AAtributes);
    void AddUnRegisteredType(const String& AItemName, const String& ATypeName);
    const std::vector<std::pair<String, String>>& UnRegisteredTypes() const { return fUnRegisteredTypes; }
    // A global variable (the compiler, Variables and the host's registrations).
    TfsCustomVariable* AddVariable(const String& Name, const String& Typ, const Variant& Value,
                                   const String& Description = String());
    // The host's registrations (uFsRegistration.cpp). Attributes are taken over: attached to the new item or
    // freed when the scripting service hides them.
    void AddType(const String& TypeName, TfsVarType ParentType, const String& Description = String());
    void AddType(const String& TypeName, const String& ASubTypeName, TfsVarType ParentType,
                 const String& Description = String());
    TfsClassVariable* AddClass(TClass AClass, const String& Ancestor, const String& Description = String(),
                               bool ANewInstanceBeforeConstructor = true);
    TfsClassVariable* AddClass(TClass AClass, const String& Ancestor, const TScriptingAttributes& AAtributes,
                               const String& Description = String(), bool ANewInstanceBeforeConstructor = true);
    TfsClassVariable* AddClass(TClass AClass, const String& ATypeName, const String& Ancestor,
                               const TScriptingAttributes& AAtributes, const String& Description = String(),
                               bool ANewInstanceBeforeConstructor = true);
    void ConnectKormitToScriptigClass(TClass AClass, TfsClassVariable* AClassVariable);
    void AddConst(const String& Name, const String& Typ, const Variant& Value,
                  const String& Description = String());
    void AddConst(const String& Name, const String& Typ, const Variant& Value,
                  const TScriptingAttributes& AAtributes, const String& Description = String());
    void AddEnum(const String& Typ, const String& Names, const String& Description = String());
    void AddEnumType(PTypeInfo TypeInfo, const String& Description, const std::vector<String>& ANames);
    void AddEnumSet(const String& Typ, const String& Names, const String& Description = String());
    void AddEnumSet(const String& Typ, const String& Names, const TScriptingAttributes& AAtributes,
                    const String& Description = String());
    void AddEnumSetEx(const String& Typ, const String& EnumName, const String& Description = String());
    void AddMethod(const String& Syntax, TfsCallMethodEvent CallEvent, const String& Category = String(),
                   const String& Description = String());
    void AddMethod(const String& Syntax, TfsCallMethodNewEvent CallEvent, const String& Category = String(),
                   const String& Description = String());
    void AddMethod(const String& Syntax, TfsCallMethodEvent CallEvent, const TScriptingAttributes& AAtributes,
                   const String& Category = String(), const String& Description = String());
    void AddMethod(const String& Syntax, TfsCallMethodNewEvent CallEvent, const TScriptingAttributes& AAtributes,
                   const String& Category = String(), const String& Description = String());
    TfsCustomVariable* AddObject(const String& Name, TObject* Obj, const String& Description = String());
    void AddForm(TComponent* Form, const String& Description = String());
    void AddComponent(TComponent* Form, const String& Description = String());
    // Gives the items registered with a type not yet known their type; raises ETypeRegistrationError
    // listing every item that still fails.
    void CheckUnRegisteredTypes();

    // A type name's kind: the kind of the visible item of that name, fvtUnknown when there is none.
    TfsVarType TypeOfName(const String& ATypeName) const;

    // Compiling.
    bool Compile() { return Compile(nullptr); }
    bool Compile(TStream* AILCode);
    bool GetILCode(TStream* Stream);
    bool SetILCode(TStream* Stream);
    bool Run();
    void AddCodeLine(const String& UnitName, const String& APos);
    bool IsExecutableLine(Integer LineN, const String& UnitName = String()) const;
    void SetError(const String& AMessage, const String& APos, const String& AUnit);

    // Running.
    void Execute();
    void Terminate();
    void SetCreateExceptionBeforeNextStatementExecute(const String& AMessage);
    void RaisePendingException();
    void DoRunLine(const String& UnitName, const String& SourcePos);
    void DoError(const String& UnitName, const String& SourcePos, const String& ErrorMessage);
    // Whether a script up the parent chain listens to the call-stack lines (OnCallStackChange).
    bool CallStackListened();
    void PushCallStack(const String& Text, const String& Pos);
    // The line of a call of AName (unit AUnit), made only when somebody listens.
    void PushCallStackOf(const String& AName, const String& AUnit, const String& Pos);
    void UpdateCallStackPos(const String& Pos);
    void PopCallStack();
    String GetCallStackText() const;
    // Releases the ARC values that the script's variables and value parameters still hold.
    void ClearLocalARCVariables();

    // Calling into scripts.
    Variant CallFunction(const String& Name, const Variant& Params, bool sGlobal = false);
    Variant CallFunction1(const String& Name, Variant& Params, bool sGlobal = false);
    Variant CallFunction2(TfsProcVariable* Func, const Variant& Params);
    Variant Evaluate(const String& Expression);
    Variant Modify(const String& Expression, const String& Value);
    void SaveProcVariables(TfsProcVariable* AProc, TQxTempVariables* ATemp);
    void RestoreProcVariables(TfsProcVariable* AProc, TQxTempVariables* ATemp);

    // Application context.
    void ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext);
    virtual IPtr<IQxApplicationContext> GetAppContext();
    virtual IPtr<IQxTalmyrScriptingACe> GetScriptingACe();

    // Properties.
    TObject* AddedBy() const { return FAddedBy; }
    void SetAddedBy(TObject* Value) { FAddedBy = Value; }
    bool BreakCalled() const { return FBreakCalled; }
    void SetBreakCalled(bool Value) { FBreakCalled = Value; }
    bool ContinueCalled() const { return FContinueCalled; }
    void SetContinueCalled(bool Value) { FContinueCalled = Value; }
    bool ExitCalled() const { return FExitCalled; }
    void SetExitCalled(bool Value) { FExitCalled = Value; }
    const String& ErrorMsg() const { return FErrorMsg; }
    void SetErrorMsg(const String& Value) { FErrorMsg = Value; }
    const String& ErrorPos() const { return FErrorPos; }
    void SetErrorPos(const String& Value) { FErrorPos = Value; }
    const String& ErrorUnit() const { return FErrorUnit; }
    void SetErrorUnit(const String& Value) { FErrorUnit = Value; }
    bool ExtendedCharset() const { return FExtendedCharset; }
    void SetExtendedCharset(bool Value) { FExtendedCharset = Value; }
    bool IsRunning() const { return FIsRunning; }
    void SetIsRunning(bool Value) { FIsRunning = Value; }
    // The source, streamed with the component; writing copies the given lines.
    TStrings* Lines() const { return FLines.get(); }
    void SetLines(TStrings* Value) { FLines->Assign(Value); }
    // The source as one text, lines ended by CR LF; setting it splits at line breaks.
    String Text() const;
    void SetText(const String& AText);
    std::vector<String>& Macros() { return FMacros; }
    bool MainProg() const { return FMainProg; }
    void SetMainProg(bool Value) { FMainProg = Value; }
    TfsScript* Parent() const { return FParent; }
    // A script whose parent chain leads back to it is refused: every look-up walks the chain.
    void SetParent(TfsScript* Value);
    TfsScript* ProgRunning() const { return FProgRunning; }
    void SetProgRunning(TfsScript* Value) { FProgRunning = Value; }
    TfsStatement* Statement() const { return FStatement.get(); }
    const String& SyntaxType() const { return FSyntaxType; }
    void SetSyntaxType(const String& Value) { FSyntaxType = Value; }
    bool Terminated() const { return FTerminated; }
    void SetTerminated(bool Value) { FTerminated = Value; }
    std::vector<String>& IncludePath() { return FIncludePath; }
    bool UseClassLateBinding() const { return FUseClassLateBinding; }
    void SetUseClassLateBinding(bool Value) { FUseClassLateBinding = Value; }
    bool EvaluteRiseError() const { return FEvaluteRiseError; }
    void SetEvaluteRiseError(bool Value) { FEvaluteRiseError = Value; }
    const String& ScriptID() const { return fScriptID; }
    void SetScriptID(const String& Value) { fScriptID = Value; }
    const std::vector<String>& CallStackLines() const { return FCallStack; }

    TfsRunLineEvent OnRunLine;
    TfsGetUnitEvent OnGetUnit;
    TfsGetUnitEvent OnGetILUnit;
    TfsGetVariableValueEvent OnGetVarValue;
    TfsErrorEvent OnError;
    TfsCallStackEvent OnCallStackChange;

    // Placeholder class items of hidden registrations, freed with the script.
    void KeepUnregisteredClass(TfsClassVariable* AClass);
    bool IsUnregisteredClass(const TfsClassVariable* AClass) const;

private:
    struct TItem {
        String Name;
        TObject* Object;
    };
    // The variables and value parameters whose ARC values a run's end releases, found once per change of
    // the items.
    struct TReleasable {
        TfsCustomVariable* Variable;
        bool IsVariable;
    };
    const std::vector<TReleasable>& Releasables();
    std::vector<TReleasable> fReleasables;
    bool fReleasablesValid = false;
    Integer IndexOfName(const String& Name) const; // first of equal names, -1 when none
    void FreeItemAt(size_t Index);
    void ClearStatementAndLines();
    TfsScript* CallStackOwner();
    void NotifyCallStack(TfsScript* AOwner);

    TObject* FAddedBy = nullptr;
    bool FBreakCalled = false;
    bool FContinueCalled = false;
    bool FExitCalled = false;
    String FErrorMsg;
    String FErrorPos;
    String FErrorUnit;
    bool FExtendedCharset = false;
    std::vector<TItem> FItems; // sorted by name, letter case ignored; the last added first among equals
    bool FIsRunning = false;
    std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
    std::vector<String> FMacros;
    bool FMainProg = false;
    TfsScript* FParent = nullptr;
    TfsScript* FProgRunning = nullptr;
    std::unique_ptr<TfsStatement> FStatement;
    String FSyntaxType = u"PascalScript";
    bool FTerminated = false;
    std::vector<std::pair<String, std::vector<String>>> FUnitLines;
    std::vector<String> FIncludePath{String()};
    bool FUseClassLateBinding = false;
    bool FEvaluteRiseError = false;
    String fScriptID;
    std::vector<String> FCallStack;
    bool fCreateExceptionBeforeNextStatementExecute = false;
    String fCreateExceptionBeforeNextStatementExecuteMessage;
    IPtr<IQxApplicationContext> fAppContext;
    IPtr<IQxTalmyrScriptingACe> fScriptingACe;
    std::vector<std::pair<String, TfsClassVariable*>> fRegisteredClasses; // sorted, letter case ignored
    std::vector<TfsClassVariable*> fUnregisteredClasses;                  // owned
    std::vector<std::pair<String, String>> fUnRegisteredTypes;
    std::vector<std::pair<String, TfsEventClass>> fEventClasses; // sorted, letter case ignored
};

// Registers the script class with the component classes that streams create; Finalize takes it back.
void InitializeFsScript();
void FinalizeFsScript();
