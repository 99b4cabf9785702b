/*
 * Implements the script object: a name-sorted registry of items that the script frees, compilation
 * through a replaceable compiler factory, and the run of the resulting statement tree. Compiling
 * passes the source text through intermediate code into items and statements, and success is
 * judged by whether an error message was left behind. A run starts at the root statement, and
 * break, continue, exit and terminate travel as flags on the script that statement lists test
 * around each child. Name look-ups, event handlers, call-stack lines and the application context
 * are resolved by walking from a script up its parents, the nearest match winning. A compiler must
 * be registered before anything can be compiled.
 */
#include "scripting/uFsScript.h"

#include <algorithm>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"
#include "scripting/uARCVariants.h"
#include "scripting/uFsClasses.h"
#include "scripting/uScriptingContext.h"
#include "system/uLogs.h"

namespace {

// A function-local static is built on first use, so a unit may register its compiler during static
// initialisation whatever the order of the units. Until then the factory is empty, which callers
// test for.
TfsCompilerFactory& CompilerFactory() {
    static TfsCompilerFactory factory;
    return factory;
}


} // namespace

void RegisterScriptCompiler(TfsCompilerFactory AFactory) { CompilerFactory() = std::move(AFactory); }

// The result is also nil when the factory itself returns nil, so callers have to test it even with
// a compiler registered.
std::unique_ptr<TfsCustomCompiler> CreateScriptCompiler(TfsScript* AProgram) {
    if (!CompilerFactory()) return nullptr;
    return std::unique_ptr<TfsCustomCompiler>(CompilerFactory()(AProgram));
}

// This is the fallback for compilers that do not override it.
TfsDesignator* TfsCustomCompiler::CompileDesignator(const String&) {
    throw Exception(u"The script compiler cannot compile late-bound designators");
}

// ---- TfsStatement

void TfsStatement::Execute() {
    // Each statement list that starts clears the flag, so an error raised from here on is reported
    // again even if an earlier one already was.
    CurrentScriptingContext()->SetErrorReported(false);
    for (size_t i = 0; i < FItems.size(); ++i) {
        // Termination is tested before a child and the jump flags after it. If the second of three
        // children sets the break flag, the third does not run. The flag is left set, so the lists
        // around this one stop as well, until something resets it.
        if (FProgram && FProgram->Terminated()) break;
        static_cast<TfsStatement*>(FItems[i])->Execute();
        if (FProgram && (FProgram->BreakCalled() || FProgram->ContinueCalled() || FProgram->ExitCalled())) break;
    }
}

void TfsStatement::RunLine() {
    // one walk up the scripts tells whether anybody listens to positions or lines
    for (TfsScript* s = FProgram; s; s = s->Parent())
        if (s->OnCallStackChange || s->OnRunLine) {
            // The position is updated before the line event, so a handler that reads the call
            // stack sees the line about to run.
            FProgram->UpdateCallStackPos(FSourcePos);
            FProgram->DoRunLine(FUnitName, FSourcePos);
            break;
        }
    try {
        // Raised inside the try, so that an exception requested from outside is reported with this
        // statement's unit and position before it unwinds the run.
        FProgram->RaisePendingException();
    } catch (const Exception& e) {
        ReportError(e.Message());
        throw;
    }
}

void TfsStatement::ReportError(const String& Message) {
    TScriptingContext* ctx = CurrentScriptingContext();
    if (ctx->ErrorReported()) return;
    // Set before the handler is called: a second report for the same exception on its way up
    // returns early, and the handler gets the position of the statement that reported first.
    ctx->SetErrorReported(true);
    FProgram->DoError(FUnitName, FSourcePos, Message);
}

// ---- TfsScript

const TPublishedInfo* TfsScript::QxPublishedInfo() {
    // The events are public fields, so one member pointer serves as both getter and setter. The
    // other properties go through their setters; for Lines that means copying the strings.
    return QxPublish<TfsScript>([](TPublisher<TfsScript>& p) {
        p.Property(u"Lines", &TfsScript::Lines, &TfsScript::SetLines);
        p.Property(u"SyntaxType", &TfsScript::SyntaxType, &TfsScript::SetSyntaxType);
        p.Property(u"OnGetILUnit", &TfsScript::OnGetILUnit, &TfsScript::OnGetILUnit);
        p.Property(u"OnGetUnit", &TfsScript::OnGetUnit, &TfsScript::OnGetUnit);
        p.Property(u"OnRunLine", &TfsScript::OnRunLine, &TfsScript::OnRunLine);
        p.Property(u"OnGetVarValue", &TfsScript::OnGetVarValue, &TfsScript::OnGetVarValue);
        p.Property(u"ScriptID", &TfsScript::ScriptID, &TfsScript::SetScriptID);
        p.Property(u"OnError", &TfsScript::OnError, &TfsScript::OnError);
        p.Property(u"OnCallStackChange", &TfsScript::OnCallStackChange, &TfsScript::OnCallStackChange);
    });
}

// Only the address of this object matters: AddedBy is compared with it by pointer.
TObject* TfsScript::RTTIAddedBy() {
    static TObject stamp;
    return &stamp;
}

TfsScript::TfsScript(TComponent* AOwner)
    : TComponent(AOwner), FStatement(std::make_unique<TfsStatement>(this, String(), String())) {}

void TfsScript::SetParent(TfsScript* Value) {
    // The walk starts at Value itself, so a script given as its own parent is refused too. With B
    // already the parent of A, B.SetParent(A) visits A, then B, and throws, leaving the old parent
    // in place. Nil detaches the script.
    for (const TfsScript* s = Value; s; s = s->FParent)
        if (s == this) throw Exception(u"A script cannot be its own parent");
    FParent = Value;
}

// Clear skips the run-time type items, so ClearRTTI has to follow to free the rest. The
// placeholder classes are in neither pass and are deleted last.
TfsScript::~TfsScript() {
    Clear();
    ClearRTTI();
    for (TfsClassVariable* c : fUnregisteredClasses) delete c;
    fUnregisteredClasses.clear();
}

// Binary search that relies on FItems being sorted with the same comparison. Among equal names it
// returns the first, which is the one added last.
Integer TfsScript::IndexOfName(const String& Name) const {
    auto it = std::lower_bound(FItems.begin(), FItems.end(), Name,
                               [](const TItem& a, const String& n) { return AnsiCompareText(a.Name, n) < 0; });
    if (it != FItems.end() && AnsiCompareText(it->Name, Name) == 0) return static_cast<Integer>(it - FItems.begin());
    return -1;
}

void TfsScript::EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const {
    for (const TItem& item : FItems)
        if (const TQxObjectHolder* h = QxHolderOf(item.Object)) AVisit(h);
}

void TfsScript::Add(const String& Name, TObject* Item) {
    // Checked before anything changes, so after this exception the item is not in the list and
    // still belongs to the caller.
    if (QxHoldsItselfBy(this, Item)) throw EStringListError(SListHoldsItself);
    // in front of the entries of the same name, so that the one added last is found
    auto it = std::lower_bound(FItems.begin(), FItems.end(), Name,
                               [](const TItem& a, const String& n) { return AnsiCompareText(a.Name, n) < 0; });
    FItems.insert(it, TItem{Name, Item});
    // The cached list of releasable variables is built from the items, so every change of FItems
    // has to invalidate it.
    fReleasablesValid = false;
    // The stamp current at the time of adding replaces the one the item had. RemoveItems, Clear
    // and ClearRTTI later select by it.
    if (auto* v = fsAs<TfsCustomVariable>(Item)) v->SetAddedBy(FAddedBy);
}

// Unlinks the item without deleting it, so ownership goes back to the caller. The search is by
// pointer because several items may share a name.
void TfsScript::Remove(TObject* Item) {
    auto it = std::find_if(FItems.begin(), FItems.end(), [&](const TItem& e) { return e.Object == Item; });
    if (it == FItems.end()) throw EStringListError(u"List index out of bounds (-1)");
    FItems.erase(it);
    fReleasablesValid = false;
    if (auto* c = fsAs<TfsClassVariable>(Item)) RemoveRegisteredClass(c);
}

TObject* TfsScript::GetItem(Integer Index) const {
    if (Index < 0 || Index >= Count()) throw EStringListError(Format(u"List index out of bounds (%d)", {Index}));
    return FItems[static_cast<size_t>(Index)].Object;
}

const String& TfsScript::ItemName(Integer Index) const {
    if (Index < 0 || Index >= Count()) throw EStringListError(Format(u"List index out of bounds (%d)", {Index}));
    return FItems[static_cast<size_t>(Index)].Name;
}

// Takes the item out of the list, the cache and the class aliases before deleting it, so that
// nothing running during the destructor can find it by name. Index must be valid.
void TfsScript::FreeItemAt(size_t Index) {
    TObject* obj = FItems[Index].Object;
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(Index));
    fReleasablesValid = false;
    if (auto* c = fsAs<TfsClassVariable>(obj)) RemoveRegisteredClass(c);
    delete obj;
}

void TfsScript::ClearStatementAndLines() {
    FStatement->Clear();
    FUnitLines.clear();
}

void TfsScript::Clear() {
    size_t i = 0;
    while (i < FItems.size()) {
        TObject* obj = FItems[i].Object;
        auto* v = fsAs<TfsCustomVariable>(obj);
        // Type registrations survive, so a script can be cleared and compiled again without
        // registering them anew. The index advances only past kept items, since erasing moves the
        // next item into the current place.
        if (obj->Is<TfsRTTIModule>() || (v && v->AddedBy() == RTTIAddedBy())) {
            ++i;
            continue;
        }
        FreeItemAt(i);
    }
    ClearStatementAndLines();
    FErrorPos.clear();
    FErrorMsg.clear();
    FErrorUnit.clear();
}

void TfsScript::ClearRTTI() {
    size_t i = 0;
    while (i < FItems.size()) {
        TObject* obj = FItems[i].Object;
        auto* v = fsAs<TfsCustomVariable>(obj);
        // The same test as in Clear with the outcome reversed, so the two together empty the list.
        // A change to one condition belongs in the other as well.
        if (obj->Is<TfsRTTIModule>() || (v && v->AddedBy() == RTTIAddedBy()))
            FreeItemAt(i);
        else
            ++i;
    }
}

void TfsScript::RemoveItems(TObject* Owner) {
    // Runs backwards so that erasing an item does not shift those still to be visited. Items that
    // are not variables carry no stamp and stay.
    for (size_t i = FItems.size(); i-- > 0;) {
        auto* v = fsAs<TfsCustomVariable>(FItems[i].Object);
        if (v && v->AddedBy() == Owner) FreeItemAt(i);
    }
}

// RemoveItems alone leaves the compiled statements and the line table in place. After this call
// the root statement is empty, so the script must be compiled again before Execute does anything.
void TfsScript::ClearItems(TObject* Owner) {
    RemoveItems(Owner);
    ClearStatementAndLines();
}

TfsCustomVariable* TfsScript::FindLocal(const String& Name) const {
    const Integer i = IndexOfName(Name);
    if (i < 0) return nullptr;
    // Only the first item of the name is looked at. If it is not a variable item the result is
    // nil, even when an older item of the same name is one.
    return fsAs<TfsCustomVariable>(FItems[static_cast<size_t>(i)].Object);
}

TfsCustomVariable* TfsScript::Find(const String& Name) const {
    for (const TfsScript* s = this; s; s = s->FParent)
        if (TfsCustomVariable* v = s->FindLocal(Name)) return v;
    return nullptr;
}

TfsClassVariable* TfsScript::FindClass(const String& Name) const {
    // The nearest item of the name decides: a plain variable in a local script hides a class of
    // that name in a parent, and the result is nil.
    return fsAs<TfsClassVariable>(Find(Name));
}

TfsClassVariable* TfsScript::FindAliasClassLocal(const String& Name) const {
    auto it = std::lower_bound(fRegisteredClasses.begin(), fRegisteredClasses.end(), Name,
                               [](const auto& a, const String& n) { return AnsiCompareText(a.first, n) < 0; });
    if (it != fRegisteredClasses.end() && AnsiCompareText(it->first, Name) == 0) return it->second;
    return nullptr;
}

// Looks in the separate list of registered class names, not among the items, so it can find a
// class under a name other than its item name.
TfsClassVariable* TfsScript::FindAliasClass(const String& Name) const {
    for (const TfsScript* s = this; s; s = s->FParent)
        if (TfsClassVariable* c = s->FindAliasClassLocal(Name)) return c;
    return nullptr;
}

void TfsScript::AddRegisteredClass(const String& AClassName, TfsClassVariable* AClassVariable) {
    auto it = std::lower_bound(fRegisteredClasses.begin(), fRegisteredClasses.end(), AClassName,
                               [](const auto& a, const String& n) { return AnsiCompareText(a.first, n) < 0; });
    // Inserted in front of equal names, so the class registered last is found. The list does not
    // own the class.
    fRegisteredClasses.insert(it, {AClassName, AClassVariable});
}

void TfsScript::RemoveRegisteredClass(TfsClassVariable* AClassVariable) {
    // One class may be listed under several names, so every entry that points to it is dropped; a
    // remaining one would outlive the class that FreeItemAt deletes next.
    std::erase_if(fRegisteredClasses, [&](const auto& e) { return e.second == AClassVariable; });
}

bool TfsScript::IsRegisteredClassName(const String& AClassName) const {
    return FindAliasClassLocal(AClassName) != nullptr;
}

TfsEventClass TfsScript::FindEventClass(const String& ATypeName) const {
    for (const TfsScript* s = this; s; s = s->FParent) {
        auto it = std::lower_bound(s->fEventClasses.begin(), s->fEventClasses.end(), ATypeName,
                                   [](const auto& a, const String& n) { return AnsiCompareText(a.first, n) < 0; });
        if (it != s->fEventClasses.end() && AnsiCompareText(it->first, ATypeName) == 0) return it->second;
    }
    return nullptr;
}

void TfsScript::AddEventClass(TfsEventClass AEventClass) {
    const String key = AEventClass->GetTypeName();
    auto it = std::lower_bound(fEventClasses.begin(), fEventClasses.end(), key,
                               [](const auto& a, const String& n) { return AnsiCompareText(a.first, n) < 0; });
    // Only this script's list is checked. A child may register its own class for a type its parent
    // already has, and FindEventClass then prefers the child's.
    QX_ASSERT_MSG(it == fEventClasses.end() || AnsiCompareText(it->first, key) != 0,
                  Format(u"Skriptingová trieda %s (%s) je už zaregistrovaná.",
                         {String(AEventClass->ClassInfo->Name), key}));
    fEventClasses.insert(it, {key, AEventClass});
}

// Takes ownership until the destructor; Clear does not free these. A class must be handed over
// once and must not also be added as an item, or it would be deleted twice.
void TfsScript::KeepUnregisteredClass(TfsClassVariable* AClass) { fUnregisteredClasses.push_back(AClass); }

bool TfsScript::IsUnregisteredClass(const TfsClassVariable* AClass) const {
    return std::find(fUnregisteredClasses.begin(), fUnregisteredClasses.end(), AClass) != fUnregisteredClasses.end();
}

Variant TfsScript::GetVariable(const String& Index) {
    if (TfsCustomVariable* v = Find(Index)) return v->GetValue();
    // An unknown name is not an error, so the caller cannot tell it from a variable that holds
    // Null.
    return Null();
}

void TfsScript::SetVariable(const String& Index, const Variant& Value) {
    TfsLentParent::KeepAll(); // the host may set a variable whose object a running member has lent
    // An existing variable is set wherever it is found up the parent chain; only a name unknown in
    // the whole chain creates a new one, in this script.
    if (TfsCustomVariable* v = Find(Index))
        v->SetValue(Value);
    else
        AddVariable(Index, u"Variant", Value, String());
}

TfsVarType TfsScript::TypeOfName(const String& ATypeName) const {
    TfsCustomVariable* t = Find(ATypeName);
    return t ? t->Typ() : fvtUnknown;
}

void TfsScript::AddUnRegisteredType(const String& AItemName, const String& ATypeName) {
    fUnRegisteredTypes.emplace_back(AItemName, ATypeName);
}

TfsCustomVariable* TfsScript::AddVariable(const String& Name, const String& Typ, const Variant& Value,
                                          const String& Description) {
    // Find walks the parents too, so a name visible from an enclosing script is refused here and
    // not shadowed.
    if (Find(Name))
        throw ERegistrationDuplicityError(Format(u"Globálna premenná %s je už zaregistrovaná.", {Name}));
    QX_ASSERT_MSG(!Typ.empty(), Format(u"Premenná \"%s\" nemá definovaný typ.", {Name}));
    const TfsVarType kind = TypeOfName(Typ);
    // An unknown type does not stop the registration. The name is noted, so that
    // CheckUnRegisteredTypes can settle the type once it has been registered.
    if (kind == fvtUnknown) AddUnRegisteredType(Name, Typ);
    // Held by the smart pointer while the value is set, so an exception there frees the variable.
    auto v = std::make_unique<TfsVariable>(Name, kind, Typ);
    v->SetValue(Value);
    v->SetDescription(Description);
    v->SetOnGetVarValue(OnGetVarValue);
    TfsVariable* result = v.release();
    Add(Name, result);
    return result;
}

bool TfsScript::CheckAttributes(const TScriptingAttributes& AAtributes) {
    IPtr<IQxTalmyrScriptingACe> ace = GetScriptingACe();
    // Without the scripting service nothing is hidden, and the caller keeps the attributes.
    if (!ace) return true;
    bool result = true;
    for (TScriptingAttribute* a : AAtributes) {
        if (!a) continue;
        if ((dynamic_cast<TDeprecatedSA*>(a) && ace->GetHideDeprecated()) ||
            (dynamic_cast<TMalfunctionSA*>(a) && ace->GetHideMalfunction()) ||
            (dynamic_cast<TExperimentalSA*>(a) && ace->GetHideExperimental())) {
            result = false;
            break;
        }
    }
    // On refusal all attributes are freed, not just the one that decided, so the caller must not
    // touch them after a false result.
    if (!result)
        for (TScriptingAttribute* a : AAtributes) delete a;
    return result;
}

// ---- compiling

void TfsScript::SetError(const String& AMessage, const String& APos, const String& AUnit) {
    FErrorMsg = AMessage;
    FErrorPos = APos;
    FErrorUnit = AUnit;
}

String TfsScript::Text() const {
    String text;
    // Every line gets a break, the last one too. SetText adds no empty line for a break at the
    // very end, so setting this text again gives the same number of lines.
    for (Integer i = 0; i < FLines->Count(); ++i) text += FLines->Strings(i) + u"\r\n";
    return text;
}

void TfsScript::SetText(const String& AText) {
    FLines->Clear();
    size_t start = 0;
    while (start < AText.size()) {
        size_t end = AText.find_first_of(u"\r\n", start);
        if (end == String::npos) end = AText.size();
        FLines->Add(AText.substr(start, end - start));
        // CR LF counts as one break, a lone CR or LF also as one. For "a", CR LF, "b", LF, LF, "c"
        // the lines are a, b, an empty one and c.
        if (end < AText.size() && AText[end] == u'\r' && end + 1 < AText.size() && AText[end + 1] == u'\n') ++end;
        start = end + 1;
    }
}

namespace {
// The compiler for a script, or nil with the script's error set.
std::unique_ptr<TfsCustomCompiler> NewCompiler(TfsScript* AScript) {
    if (!CompilerFactory()) {
        AScript->SetError(u"No script compiler is registered", String(), String());
        return nullptr;
    }
    std::unique_ptr<TfsCustomCompiler> c(CompilerFactory()(AScript));
    // A factory may return nil. Setting the error here matters because the callers report success
    // from an empty message.
    if (!c) AScript->SetError(u"No script compiler is registered", String(), String());
    return c;
}
} // namespace

bool TfsScript::Compile(TStream* AILCode) {
    // Cleared first because the message is the result: the compiler and NewCompiler write into it,
    // and the last line only looks at whether it is empty.
    FErrorMsg.clear();
    std::unique_ptr<TfsCustomCompiler> compiler = NewCompiler(this);
    if (compiler) {
        compiler->SelectLanguage(FSyntaxType);
        if (compiler->MakeILScript(Text())) compiler->ParseILScript();
        // The intermediate code is written even when an error was found, unlike in GetILCode, so
        // the stream's content says nothing about success.
        if (AILCode) compiler->SaveILScript(AILCode, true);
    }
    // Removes the position left by an earlier failed compile.
    if (FErrorMsg.empty()) FErrorPos.clear();
    return FErrorMsg.empty();
}

bool TfsScript::GetILCode(TStream* Stream) {
    FErrorMsg.clear();
    std::unique_ptr<TfsCustomCompiler> compiler = NewCompiler(this);
    if (compiler) {
        compiler->SelectLanguage(FSyntaxType);
        // Stops before ParseILScript, the step that turns the code into items and statements.
        if (compiler->MakeILScript(Text()) && FErrorMsg.empty()) compiler->SaveILScript(Stream, false);
    }
    if (FErrorMsg.empty()) FErrorPos.clear();
    return FErrorMsg.empty();
}

bool TfsScript::SetILCode(TStream* Stream) {
    FErrorMsg.clear();
    std::unique_ptr<TfsCustomCompiler> compiler = NewCompiler(this);
    if (compiler) {
        compiler->SelectLanguage(FSyntaxType);
        // Starts from stored intermediate code, so the source lines are neither read nor changed.
        if (compiler->LoadILScript(Stream)) compiler->ParseILScript();
    }
    if (FErrorMsg.empty()) FErrorPos.clear();
    return FErrorMsg.empty();
}

// The result tells only whether compiling succeeded. An exception during the run passes through to
// the caller.
bool TfsScript::Run() {
    const bool ok = Compile();
    if (ok) Execute();
    return ok;
}

void TfsScript::AddCodeLine(const String& UnitName, const String& APos) {
    auto it = std::find_if(FUnitLines.begin(), FUnitLines.end(),
                           [&](const auto& e) { return AnsiSameText(e.first, UnitName); });
    if (it == FUnitLines.end()) {
        FUnitLines.emplace_back(UnitName, std::vector<String>());
        // Adding may move the vector's storage and invalidates the end iterator, so it is taken
        // again.
        it = FUnitLines.end() - 1;
    }
    const size_t colon = APos.find(u':');
    // Only the part before the colon is kept: "12:5" is stored as "12". A second position on the
    // same line finds it present and adds nothing.
    const String line = colon == String::npos ? APos : APos.substr(0, colon);
    auto pos = std::lower_bound(it->second.begin(), it->second.end(), line);
    if (pos == it->second.end() || *pos != line) it->second.insert(pos, line);
}

bool TfsScript::IsExecutableLine(Integer LineN, const String& UnitName) const {
    auto it = std::find_if(FUnitLines.begin(), FUnitLines.end(),
                           [&](const auto& e) { return AnsiSameText(e.first, UnitName); });
    if (it == FUnitLines.end()) return false;
    // The lines are sorted as text, so "10" comes before "9". The search must therefore compare
    // text as well; comparing numbers would not match the order.
    return std::binary_search(it->second.begin(), it->second.end(), IntToStr(LineN));
}

// ---- running

void TfsScript::Execute() {
    TfsLentParent::KeepAll(); // script code starts: an object lent to a running member is counted
    // a break or continue outside any loop ends with the run, or the next run would stop after one statement
    FBreakCalled = false;
    FContinueCalled = false;
    FExitCalled = false;
    FTerminated = false;
    FIsRunning = true;
    FMainProg = true;
    TScriptingContext* ctx = CurrentScriptingContext();
    try {
        // Has its own handler because, if the push fails, there is no frame to pop and finish must
        // not run.
        ctx->PushFrame(fScriptID, String(), String(ClassName()) + u".Execute");
    } catch (...) {
        FIsRunning = false;
        throw;
    }
    // Runs after both a normal end and an exception. Variables are released while FIsRunning is
    // still set, and the flags are reset only afterwards, so a Terminate issued during the release
    // does not carry over into the next run.
    auto finish = [&] {
        ctx->PopFrame();
        if (cScriptARCVariants) {
            if (TQxCustomLog* log = ARCScriptingLog()) CFxLog::Log(log, llDebug, String(u"clear script execute"));
            ClearLocalARCVariables();
        }
        FBreakCalled = false;
        FContinueCalled = false;
        FExitCalled = false;
        FTerminated = false;
        FIsRunning = false;
    };
    try {
        FStatement->Execute();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// Only sets flags; the statement in progress finishes, and the lists stop at their next test. Each
// procedure has a local script with flags of its own, so the call descends into them, or a running
// procedure body would go on.
void TfsScript::Terminate() {
    FExitCalled = true;
    FTerminated = true;
    for (const TItem& e : FItems)
        if (auto* p = fsAs<TfsProcVariable>(e.Object)) p->Prog()->Terminate();
}

// Holds one message, and a later call replaces it. RunLine asks only the script its statement
// belongs to, so it must be set on that script; setting it on a parent does not reach a
// procedure's statements.
void TfsScript::SetCreateExceptionBeforeNextStatementExecute(const String& AMessage) {
    fCreateExceptionBeforeNextStatementExecute = true;
    fCreateExceptionBeforeNextStatementExecuteMessage = AMessage;
}

void TfsScript::RaisePendingException() {
    if (!fCreateExceptionBeforeNextStatementExecute) return;
    // Cleared before the throw so that the exception is raised once and not again at the next
    // statement.
    fCreateExceptionBeforeNextStatementExecute = false;
    throw Exception(fCreateExceptionBeforeNextStatementExecuteMessage);
}

void TfsScript::DoRunLine(const String& UnitName, const String& SourcePos) {
    for (TfsScript* s = this; s; s = s->FParent)
        if (s->OnRunLine) {
            // The sender is the script whose line runs, not the one that owns the handler. Only
            // the nearest handler is called.
            s->OnRunLine(this, UnitName, SourcePos);
            return;
        }
}

// Without a handler up the chain nothing happens here; RunLine still rethrows, so the error is not
// lost.
void TfsScript::DoError(const String& UnitName, const String& SourcePos, const String& ErrorMessage) {
    for (TfsScript* s = this; s; s = s->FParent)
        if (s->OnError) {
            s->OnError(this, UnitName, SourcePos, ErrorMessage);
            return;
        }
}

// The nearest script with a listener keeps the lines for all scripts nested in it, so calls across
// local scripts form one stack.
TfsScript* TfsScript::CallStackOwner() {
    for (TfsScript* s = this; s; s = s->FParent)
        if (s->OnCallStackChange) return s;
    return nullptr;
}

void TfsScript::NotifyCallStack(TfsScript* AOwner) {
    if (AOwner && AOwner->OnCallStackChange) AOwner->OnCallStackChange(this, GetCallStackText());
}

bool TfsScript::CallStackListened() { return CallStackOwner() != nullptr; }

void TfsScript::PushCallStack(const String& Text, const String& Pos) {
    TfsScript* owner = CallStackOwner();
    // without a listener the lines stay on this script, so that pushes and pops still pair; nobody reads
    // their text then, so it is not made
    if (owner)
        owner->FCallStack.push_back(Text + u"\t" + Pos);
    else
        FCallStack.emplace_back();
    NotifyCallStack(owner);
}

void TfsScript::PushCallStackOf(const String& AName, const String& AUnit, const String& Pos) {
    TfsScript* owner = CallStackOwner();
    if (!owner) {
        FCallStack.emplace_back();
        return;
    }
    // For name f, unit Unit1 and position 3:5 the line is "f Unit1", a tab, "3:5".
    // UpdateCallStackPos relies on the tab.
    owner->FCallStack.push_back(AName + u" " + AUnit + u"\t" + Pos);
    NotifyCallStack(owner);
}

void TfsScript::UpdateCallStackPos(const String& Pos) {
    TfsScript* owner = CallStackOwner();
    if (!owner) return;
    std::vector<String>& lines = owner->FCallStack;
    if (lines.empty()) return;
    String& last = lines.back();
    // Everything up to the first tab is kept and the rest replaced: "f Unit1", tab, "3:5" becomes
    // "f Unit1", tab, "4:1". The text before the position must not contain a tab itself. A line
    // pushed without a listener is empty and is left alone.
    const size_t tab = last.find(u'\t');
    if (tab == String::npos) return;
    last = last.substr(0, tab + 1) + Pos;
    NotifyCallStack(owner);
}

void TfsScript::PopCallStack() {
    // Push and pop each look up the owner afresh, so they pair only if OnCallStackChange and the
    // parent chain stay the same in between.
    TfsScript* owner = CallStackOwner();
    std::vector<String>& lines = (owner ? owner : this)->FCallStack;
    if (lines.empty()) return;
    lines.pop_back();
    NotifyCallStack(owner);
}

String TfsScript::GetCallStackText() const {
    for (const TfsScript* s = this; s; s = s->FParent)
        if (s->OnCallStackChange) {
            String text;
            for (const String& l : s->FCallStack) text += l + u"\r\n";
            return text;
        }
    return String();
}

const std::vector<TfsScript::TReleasable>& TfsScript::Releasables() {
    if (!fReleasablesValid) {
        fReleasables.clear();
        for (const TItem& e : FItems) {
            auto* v = fsAs<TfsCustomVariable>(e.Object);
            if (!v) continue;
            auto* param = fsAs<TfsParamItem>(v);
            const bool isVariable = v->Is<TfsVariable>();
            // Var parameters are left out, so a run's end does not release values through them.
            if (isVariable || (param && !param->IsVarParam())) fReleasables.push_back({v, isVariable});
        }
        fReleasablesValid = true;
    }
    return fReleasables;
}

void TfsScript::ClearLocalARCVariables() {
    // the log is asked for only when there is something to release
    TQxCustomLog* log = nullptr;
    // Kept apart from the pointer, because nil is also a valid answer and must not lead to asking
    // again.
    bool logAsked = false;
    const auto logOf = [&] {
        if (!logAsked) {
            log = ARCScriptingLog();
            logAsked = true;
        }
        return log;
    };
    // by index: a released object's destructor may change the items (the list is made anew then)
    Releasables();
    for (size_t i = 0; i < fReleasables.size(); ++i) {
        TfsCustomVariable* v = fReleasables[i].Variable;
        // most variables hold nothing to release: only a look at the value's code
        if (!VarIsARC(*v->PValue()) && v->Typ() != fvtArray) continue;
        const bool isVariable = fReleasables[i].IsVariable;
        const Char* prefix = isVariable ? u"  var " : u"  par ";
        try {
            Variant* value = v->PValue();
            // An ARC value is released first, whatever the declared type. An array variable
            // holding anything else gets its initial value back and does not become unassigned.
            if (VarIsARC(*value)) {
                if (logOf())
                    CFxLog::Log(log, llDebug, [&] {
                        return prefix + Format(u"%0:s: %1:s, rc %2:d",
                                               {v->Name(), v->TypeName(), VarARCRefCount(*value)});
                    });
                *value = Unassigned();
            } else if (v->Typ() == fvtArray) {
                if (logOf())
                    CFxLog::Log(log, llDebug, [&] {
                        return (isVariable ? u"  var(array) " : u"  par(array) ") +
                               Format(u"%0:s: %1:s", {v->Name(), v->TypeName()});
                    });
                *value = v->InitValue();
            }
        } catch (...) {
            // releasing must not hide how the run ended
        }
        // If the release changed the items, the list is rebuilt before the loop reads it again;
        // the old one could point to deleted variables.
        Releasables();
    }
}

// ---- application context

void TfsScript::ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) { fAppContext = AAppContext; }

// The nearest connected script decides, so a local script uses its parent's context unless it has
// one of its own.
IPtr<IQxApplicationContext> TfsScript::GetAppContext() {
    for (TfsScript* s = this; s; s = s->FParent)
        if (s->fAppContext) return s->fAppContext;
    return {};
}

IPtr<IQxTalmyrScriptingACe> TfsScript::GetScriptingACe() {
    // Only a service that was found is kept. While there is none, each call asks again, so
    // connecting a context later still works; once found, it stays even if another context is
    // connected.
    if (!fScriptingACe) {
        IPtr<IQxApplicationContext> ctx = GetAppContext();
        if (ctx) fScriptingACe = AppContextGet<IQxTalmyrScriptingACe>(ctx);
    }
    return fScriptingACe;
}

void InitializeFsScript() { RegisterClass<TfsScript>(); }

void FinalizeFsScript() { UnRegisterClass(&TfsScript::StaticClassInfo()); }
