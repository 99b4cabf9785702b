/*
 * Implements the functions of report expressions and the environment that keeps expressions under
 * names. Ordinary functions collect evaluated arguments from the queue up to the end marker, while
 * the conditional ones hold their parameters as texts and evaluate just those they need on a
 * cloned evaluator. The environment is a string list that owns one function object per name;
 * preparing it hands the datasets and the environment itself to each evaluator before the text is
 * parsed. References given to other expressions go through a shared life pointer, so they may
 * outlast the function they name.
 */
#include "expressions/QRExprFunctions.h"

#include "business/iBusinessObjects.h"
#include "expressions/qrexpr.h"
#include "frame/iTalmyrClientACe.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iDisposable.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "runtime/iQRLFloats.h"
#include "system/iAppContext.h"

const Char* const SQREvBadParameters = u"Zlé parametre pre %s";
const Char* const SQREvUnknownFunction = u"Neznáma funkcia: %s";
const Char* const SQREvRecursiveCall = u"Rekurzívne volanie nie je dovolené";

// ---- function elements ----------------------------------------------------------------------------------

TQREvElementFunction::TQREvElementFunction() : ArgList(TQREvArgList::New()) {}

TQREvElementFunction::~TQREvElementFunction() { ClearArguments(); }

// The list holds plain pointers and does not free them, so each argument is deleted before the
// list is emptied.
void TQREvElementFunction::ClearArguments() {
    for (TQREvResultClass* arg : ArgList->ToArray()) delete arg;
    ArgList->Clear();
}

// Stops at the argument end marker or at the end of the queue. For the arguments 1 + 2 and 5 the
// queue holds + 1 2 5 and the marker: the plus consumes its two operands, so the list gets 3 and
// 5. A nested function consumes its own marker and does not end the outer list.
void TQREvElementFunction::CollectArguments(TQRFiFo& FiFo) {
    for (;;) {
        auto* e = dynamic_cast<TQREvElement*>(FiFo.Get());
        if (!e || dynamic_cast<TQREvElementArgumentEnd*>(e)) return;
        auto* arg = new TQREvResultClass;
        // Added before it is evaluated, so that the list already owns the object and
        // ClearArguments frees it if the evaluation raises.
        ArgList->Add(arg);
        arg->EvResult = e->Value(FiFo);
    }
}

TQREvResult TQREvElementFunction::Value(TQRFiFo& FiFo) {
    // The argument values live for this evaluation only, also when collecting them raises.
    struct TClear {
        TQREvElementFunction* Self;
        ~TClear() { Self->ClearArguments(); }
    } clear{this};
    CollectArguments(FiFo);
    // Accumulate needs the collected arguments and comes before Calculate, so an aggregate's
    // result includes the current row. Without the queue's aggregate flag the value is calculated
    // and nothing is added.
    if (FiFo.Aggreg()) Accumulate();
    return Calculate();
}

TQREvResult TQREvElementFunction::Calculate() { return TQREvResult::Error(String()); }

TQREvUnparsedFunction::TQREvUnparsedFunction() : fParameters(std::make_unique<TStringList>()) {}

// Parameters are evaluated on a copy, which keeps the prepared state of the original evaluator
// untouched. Without an original a fresh evaluator is used.
std::unique_ptr<TQREvaluator> TQREvUnparsedFunction::CloneEvaluator() const {
    if (!fEvaluator) return std::make_unique<TQREvaluator>();
    return fEvaluator->Clone();
}

namespace {

// The truth of a condition that is not an error: a number other than zero, a text that is not blank.
bool IsTrue(const TQREvResult& R) {
    switch (R.Kind) {
    case resInt: return R.intResult != 0;
    case resDouble: return R.dblResult != 0;
    // The text "0" is true, because only blank texts count as false.
    case resString: return !Trim(R.strResult).empty();
    default: return R.booResult;
    }
}

// Kinds are not converted here, unlike in the = operator: integer 1 does not match double 1.0, nor
// the text "1". Errors match nothing, not even each other.
bool SameCase(const TQREvResult& A, const TQREvResult& B) {
    if (A.Kind != B.Kind || A.Kind == resError) return false;
    switch (A.Kind) {
    case resInt: return A.intResult == B.intResult;
    case resDouble: return QRLFloat::Compare6(A.dblResult, B.dblResult) == 0;
    case resString: return A.strResult == B.strResult;
    default: return A.booResult == B.booResult;
    }
}

} // namespace

// The parameters are the condition, the value if true and the value if false, in this order.
TQREvResult TQREvIfFunction::Calculate() {
    std::unique_ptr<TQREvaluator> clone = CloneEvaluator();
    if (fParameters->Count() != 3) return TQREvResult::Error(Format(SQREvBadParameters, {String(u"IF")}));
    const TQREvResult condition = clone->Calculate(fParameters->Strings(0));
    if (condition.Kind == resError) {
        IPtr<IQxTalmyrClientACe> client = AppContextSupports<IQxTalmyrClientACe>(GetTopAppContext());
        if (!client) throw EIntfCastError(u"Interface not supported");
        // With this client setting a condition that fails counts as false and the third parameter
        // is evaluated; otherwise the message of the condition becomes the result.
        if (client->GetQRFuncIfErrorAsFalse()) return clone->Calculate(fParameters->Strings(2));
        return TQREvResult::Error(condition.strResult);
    }
    // only the chosen branch is evaluated
    return clone->Calculate(fParameters->Strings(IsTrue(condition) ? 1 : 2));
}

// Expects a selector, pairs of value and result, and a default, so the count is even and at least
// 4. With 6 parameters the values tried are 1 and 3, their results are 2 and 4, and the default is
// 5.
TQREvResult TQREvIfCaseFunction::Calculate() {
    std::unique_ptr<TQREvaluator> clone = CloneEvaluator();
    const Integer count = fParameters->Count();
    if (count < 4 || count % 2 != 0) return TQREvResult::Error(Format(SQREvBadParameters, {String(u"IfCase")}));
    const TQREvResult selector = clone->Calculate(fParameters->Strings(0));
    if (selector.Kind == resError) return TQREvResult::Error(selector.strResult);
    Integer chosen = count - 1; // the default
    for (Integer i = 1; i <= count - 3; i += 2) {
        const TQREvResult value = clone->Calculate(fParameters->Strings(i));
        // An error in a tried value ends the search, even if a later value would match. Values
        // after the first match are not evaluated, so errors in them go unnoticed.
        if (value.Kind == resError) return TQREvResult::Error(value.strResult);
        if (SameCase(selector, value)) {
            chosen = i + 1;
            break;
        }
    }
    return clone->Calculate(fParameters->Strings(chosen));
}

// The second parameter replaces the first just when a data protection exception is raised. An
// error result of the first is returned as it is, and other exceptions pass through.
TQREvResult TQREvQxDataProtectionCatchFunction::Calculate() {
    std::unique_ptr<TQREvaluator> clone = CloneEvaluator();
    if (fParameters->Count() != 2)
        return TQREvResult::Error(Format(SQREvBadParameters, {String(u"QxDataProtectionCatch")}));
    try {
        return clone->Calculate(fParameters->Strings(0));
    } catch (const EDataProtection&) {
        return clone->Calculate(fParameters->Strings(1));
    }
}

// ---- named expressions ----------------------------------------------------------------------------------

TQREvEmbeddedFunction::TQREvEmbeddedFunction(const String& AExpression)
    : Evaluator(std::make_unique<TQREvaluator>()), FExpression(AExpression) {}

// Wrappers elsewhere share this pointer; setting it to null makes them answer with their error
// instead of calling a freed object.
TQREvEmbeddedFunction::~TQREvEmbeddedFunction() { *FLife = nullptr; }

TQREvResult TQREvEmbeddedFunction::Value(TQRFiFo&) {
    // Stops a name that refers to itself, also through others, as when A uses B and B uses A. The
    // test stands before the guard object, so the refused inner call does not clear the flag of
    // the outer one still running.
    if (FInEvaluate) return TQREvResult::Error(SQREvRecursiveCall);
    // cleared however the evaluation ends, so that a failed evaluation does not lock the name for good
    struct TInEvaluate {
        bool& Flag;
        ~TInEvaluate() { Flag = false; }
    } inEvaluate{FInEvaluate};
    FInEvaluate = true;
    return Evaluator->Value();
}

void TQREvEmbeddedFunction::Reset() { Evaluator->Reset(); }

// Reads by index and leaves the read position alone. There are no elements to look at before the
// expression is prepared, so the result is then null.
TQREvElement* TQREvEmbeddedFunction::Peek(Integer AIndex) const {
    if (!Evaluator->Prepared() || !Evaluator->GetFifo()) return nullptr;
    return dynamic_cast<TQREvElement*>(Evaluator->GetFifo()->Item(AIndex));
}

// The list frees the function objects stored beside its names, which is why deleting a line is
// enough to destroy its function.
TQREvEnvironment::TQREvEnvironment() { SetOwnsObjects(true); }

TQREvEnvironment::~TQREvEnvironment() {
    *fLife = nullptr;
    Clear();
}

// Names are stored in upper case and converted here too, so letter case does not matter. Null
// stands for an unknown name as well as for a line without a function object.
TQREvEmbeddedFunction* TQREvEnvironment::Function(const String& AName) const {
    const Integer i = IndexOf(AnsiUpperCase(AName));
    return i < 0 ? nullptr : dynamic_cast<TQREvEmbeddedFunction*>(Objects(i));
}

void TQREvEnvironment::AddFunction(const String& AName, const String& AExpression) {
    const String name = AnsiUpperCase(AName);
    // A name that already exists keeps its first expression and the new one is ignored without an
    // error.
    if (IndexOf(name) >= 0) return;
    auto* function = new TQREvEmbeddedFunction(AExpression);
    AddObject(name, function);
    // An environment not yet prepared leaves this to Prepare. In a prepared one a further Prepare
    // would merely count, so the new function has to be prepared here.
    if (!Prepared()) return;
    try {
        PrepareFunction(function);
    } catch (...) {
        // refused: the environment stays as it was, without the name
        DeleteFunction(name);
        throw;
    }
}

void TQREvEnvironment::DeleteFunction(const String& AName) {
    const Integer i = IndexOf(AnsiUpperCase(AName));
    if (i >= 0) Delete(i); // frees the function
}

TQREvResult TQREvEnvironment::Value(const String& AName) {
    TQREvEmbeddedFunction* function = Function(AName);
    if (!function) return TQREvResult::Error(String());
    // A named expression runs on its own evaluator's queue, so an empty one satisfies the
    // parameter.
    TQRFiFo none;
    return function->Value(none);
}

std::unique_ptr<TQREvElement> TQREvEnvironment::Element(const String& AName) {
    // a function deleted (or cleared away) later answers as an absent name would have
    if (TQREvEmbeddedFunction* function = Function(AName))
        return std::make_unique<TQREvElementWrapper>(function->Life(), Format(SQREvUnknownFunction, {AName}));
    return std::make_unique<TQREvElementError>(Format(SQREvUnknownFunction, {AName}));
}

// The datasets and the environment are set before Prepare, since the expression may refer to
// fields and to other named expressions.
void TQREvEnvironment::PrepareFunction(TQREvEmbeddedFunction* AFunction) {
    TQREvaluator* evaluator = AFunction->GetEvaluator();
    IPtr<IQxList<TDataSet*>> list = CFxCollectionsFactory<TDataSet*>::NewList();
    FillDataSetsList(list);
    // replaced rather than appended, so that preparing again does not pile up copies
    evaluator->SetDataSetsList(nullptr);
    evaluator->SetDataSetsList(list);
    evaluator->SetEnvironment(this);
    evaluator->Prepare(AFunction->Expression());
}

// Calls nest: the first one prepares the functions and the later ones only count. Each successful
// call needs its own Unprepare.
void TQREvEnvironment::Prepare() {
    if (PrepareCount++ > 0) return;
    try {
        for (Integer i = 0; i < Count(); ++i)
            if (auto* function = dynamic_cast<TQREvEmbeddedFunction*>(Objects(i))) PrepareFunction(function);
    } catch (...) {
        // A refused preparation leaves nothing prepared and nothing counted: counted, the next Prepare would
        // skip the functions that were never prepared.
        PrepareCount = 0;
        for (Integer i = 0; i < Count(); ++i)
            if (auto* function = dynamic_cast<TQREvEmbeddedFunction*>(Objects(i))) function->GetEvaluator()->UnPrepare();
        throw;
    }
}

void TQREvEnvironment::Unprepare() {
    // A call that arrives while this environment unprepares (from a function's clean-up) neither counts nor
    // recurses; other environments are not held up by it.
    if (FUnpreparing || PrepareCount == 0) return;
    // After two calls of Prepare the first Unprepare lowers the count to 1 and returns; the second
    // reaches 0 and releases the functions.
    if (--PrepareCount > 0) return;
    FUnpreparing = true;
    struct TEnd {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } end{FUnpreparing};
    for (Integer i = 0; i < Count(); ++i)
        if (auto* function = dynamic_cast<TQREvEmbeddedFunction*>(Objects(i))) function->GetEvaluator()->UnPrepare();
}

// Null drops the whole list, while a list is appended to what is there: A followed by B leaves
// both. To replace the datasets, pass null first. The pointers are copied into a list of the
// environment's own, so later changes to the caller's list have no effect.
void TQREvEnvironment::SetDataSetsList(const IPtr<IQxList<TDataSet*>>& ADataSets) {
    if (!ADataSets) {
        FDatasets = nullptr;
        return;
    }
    if (!FDatasets) FDatasets = CFxCollectionsFactory<TDataSet*>::NewList();
    const std::vector<TDataSet*> items = ADataSets->ToArray();
    FDatasets->AddRange(items);
}

void TQREvEnvironment::FillDataSetsList(const IPtr<IQxList<TDataSet*>>& ADataSets) {
    QX_ASSERT(ADataSets);
    if (!FDatasets) FDatasets = CFxCollectionsFactory<TDataSet*>::NewList();
    const std::vector<TDataSet*> items = FDatasets->ToArray();
    ADataSets->AddRange(items);
}

// Returns the first element of the prepared expression, which for a lone constant is the whole
// expression. For 1 + 2 it is the operator, which the setters below leave alone. The function
// still owns the element.
TQREvElement* TQREvEnvironment::GetConstant(const String& AName) const {
    TQREvEmbeddedFunction* function = Function(AName);
    return function ? function->Peek(0) : nullptr;
}

void TQREvEnvironment::UpdateConstant(const String& AName, const TQREvResult& AValue) {
    SetConstant(GetConstant(AName), AValue);
}

// A constant element takes a value of any kind, whereas a string element takes just a string.
// Other combinations, and a null element, change nothing and report nothing.
void TQREvEnvironment::SetConstant(TQREvElement* AElement, const TQREvResult& AValue) {
    if (auto* constant = dynamic_cast<TQREvElementConstant*>(AElement)) constant->SetValue(AValue);
    else if (auto* text = dynamic_cast<TQREvElementString*>(AElement); text && AValue.Kind == resString)
        text->SetValue(AValue.strResult);
}

void TQREvEnvironment::SetStringConstant(TQREvElement* AElement, const String& AValue) {
    if (auto* text = dynamic_cast<TQREvElementString*>(AElement)) text->SetValue(AValue);
}

// Replaces the kind together with the value, so a constant that held a double holds an integer
// afterwards. A string element is not changed.
void TQREvEnvironment::SetIntegerConstant(TQREvElement* AElement, Int64 AValue) {
    if (auto* constant = dynamic_cast<TQREvElementConstant*>(AElement)) constant->SetValue(TQREvResult::Int(AValue));
}

void TQREvEnvironment::SetFloatConstant(TQREvElement* AElement, double AValue) {
    if (auto* constant = dynamic_cast<TQREvElementConstant*>(AElement))
        constant->SetValue(TQREvResult::Double(AValue));
}

void TQREvEnvironment::SetBooleanConstant(TQREvElement* AElement, bool AValue) {
    if (auto* constant = dynamic_cast<TQREvElementConstant*>(AElement)) constant->SetValue(TQREvResult::Bool(AValue));
}

void TQREvEnvironment::DefineProperties(TFiler* AFiler) {
    // The inherited properties come first, because the reader below attaches each expression to a
    // line that has to exist already.
    TStringList::DefineProperties(AFiler);
    AFiler->DefineProperty(
        u"DATA",
        [this](TReader& r) {
            r.ReadListBegin();
            for (Integer i = 0; !r.EndOfList(); ++i) {
                const String expression = r.ReadString();
                // an expression without its line is a damaged stream: refused like any line index past the end
                if (i >= Count()) Error(SListIndexError, i);
                // The slot may already hold a function, which is freed before its pointer is
                // overwritten. The new function is not prepared here.
                delete Objects(i);
                SetObjects(i, new TQREvEmbeddedFunction(expression));
            }
            r.ReadListEnd();
        },
        [this](TWriter& w) {
            w.WriteListBegin();
            for (Integer i = 0; i < Count(); ++i) {
                auto* function = dynamic_cast<TQREvEmbeddedFunction*>(Objects(i));
                // A line without a function writes an empty text, because expressions are matched
                // to lines by position when read and a gap would shift those that follow.
                w.WriteString(function ? function->Expression() : String());
            }
            w.WriteListEnd();
        },
        true);
}
