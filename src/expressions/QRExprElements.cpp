/*
 * Evaluates a prepared report expression by letting each element pull its operands from one shared
 * queue, so asking the first element for its value computes the whole expression. An operator
 * calls NextOperandValue twice, brings both values to one kind and passes them to the operation
 * for that kind; leaf elements return a stored value or read a dataset field or business object.
 * The read position of the queue is the state they share: an element has to take exactly its own
 * operands, or the elements after it are misread, and Start rewinds the queue for another pass.
 */
#include "expressions/QRExprElements.h"

#include <cmath>

#include "platform/db/DB.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumText.h"
#include "business/iBusinessObjects.h"
#include "business/uBusinessDescriptions.h"
#include "expressions/iQRReportChannels.h"
#include "expressions/uQRExprText.h"
#include "persist/uParams.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iDateTime.h"
#include "runtime/iQRLGuids.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "runtime/uCoreFunc.h"

const Char* const SQREvIncomplete =
    u"Neúplný príkaz. (Vo funkcii alebo vo výraze chýba nejaký parameter (položka) alebo ho nie je možné "
    u"dohľadať.)";
const Char* const SQREvIntegerOverflow = u"Výsledok celočíselnej operácie je mimo rozsahu";

namespace {

const Char* const SBoolOperator = u"Operátor %s nie je kompatibilný s boolovským výrazom";
const Char* const SNumericOperator = u"Operátor %s nie je kompatibilný s numerickým výrazom";
const Char* const SStringOperator = u"Operátor %s nie je kompatibilný so znakovým výrazom";
const Char* const SDivideByZero = u"Nie je možné deliť nulou";
const Char* const SUnknownFieldType = u"Neznámy typ položky: %s";

// Gives the text used when operands of different kinds meet in one operation. A true value takes
// entry 0 of the yes/no pair and a false one entry 1, so the index runs opposite to the usual 0
// for false.
String TextOf(const TQREvResult& R) {
    switch (R.Kind) {
    case resInt: return IntToStr(R.intResult);
    case resDouble: return FloatToStr(R.dblResult, FormatSettings);
    case resBool: return YesNoTexts()[R.booResult ? 0 : 1];
    default: return R.strResult;
    }
}

// Covers just the operators that the numeric, string and boolean operations can refuse by symbol;
// the others have messages of their own, so the empty text does not reach a message.
const Char* SymbolOf(TQREvOperator Op) {
    switch (Op) {
    case TQREvOperator::opLess: return u"<";
    case TQREvOperator::opLessOrEqual: return u"<=";
    case TQREvOperator::opGreater: return u">";
    case TQREvOperator::opGreaterOrEqual: return u">=";
    case TQREvOperator::opOr: return u"OR";
    case TQREvOperator::opAnd: return u"AND";
    default: return u"";
    }
}

// Expects an operator that IsComparison accepts. The default branch stands for opUnequal and is
// written with ==, so T needs no != operator.
template <class T> TQREvResult Compare(TQREvOperator Op, const T& L, const T& R) {
    switch (Op) {
    case TQREvOperator::opLess: return TQREvResult::Bool(L < R);
    case TQREvOperator::opLessOrEqual: return TQREvResult::Bool(L <= R);
    case TQREvOperator::opGreater: return TQREvResult::Bool(L > R);
    case TQREvOperator::opGreaterOrEqual: return TQREvResult::Bool(L >= R);
    case TQREvOperator::opEqual: return TQREvResult::Bool(L == R);
    default: return TQREvResult::Bool(!(L == R));
    }
}

// Relies on the order of the enumerators: the six comparisons come first and opUnequal is the last
// of them. A new operator placed before opUnequal would be taken for a comparison.
bool IsComparison(TQREvOperator Op) { return Op <= TQREvOperator::opUnequal; }

// Keeps the result an integer except for comparisons and division. OR and AND work on bits here,
// not on truth: 6 AND 3 gives 2, and 4 AND 1 gives 0 although both sides are nonzero.
TQREvResult IntOperation(TQREvOperator Op, Int64 L, Int64 R) {
    if (IsComparison(Op)) return Compare(Op, L, R);
    Int64 v = 0;
    bool overflow = false;
    switch (Op) {
    case TQREvOperator::opPlus: overflow = __builtin_add_overflow(L, R, &v); break;
    case TQREvOperator::opMinus: overflow = __builtin_sub_overflow(L, R, &v); break;
    case TQREvOperator::opMul: overflow = __builtin_mul_overflow(L, R, &v); break;
    case TQREvOperator::opDiv:
        if (R == 0) return TQREvResult::Error(SDivideByZero);
        // Division yields a double even when it comes out even: 7 / 2 is 3.5 and 6 / 3 is 2.0.
        // Operands beyond 2^53 may be rounded by the conversion.
        return TQREvResult::Double(static_cast<double>(L) / static_cast<double>(R));
    case TQREvOperator::opOr: v = L | R; break;
    case TQREvOperator::opAnd: v = L & R; break;
    // A default-constructed result has the kind resError, so an operator with no meaning here ends
    // as an error with an empty message.
    default: return TQREvResult();
    }
    // Wrapping silently would hand a plausible but wrong number to the report.
    if (overflow) return TQREvResult::Error(SQREvIntegerOverflow);
    return TQREvResult::Int(v);
}

// Comparisons are exact, without a tolerance, so 0.1 + 0.2 = 0.3 is false. OR and AND have no
// meaning on doubles and give an error, unlike the bitwise result on integers; a mixed pair such
// as 6 AND 3.0 ends here as well.
TQREvResult DoubleOperation(TQREvOperator Op, double L, double R) {
    if (IsComparison(Op)) return Compare(Op, L, R);
    switch (Op) {
    case TQREvOperator::opPlus: return TQREvResult::Double(L + R);
    case TQREvOperator::opMinus: return TQREvResult::Double(L - R);
    case TQREvOperator::opMul: return TQREvResult::Double(L * R);
    case TQREvOperator::opDiv:
        // Negative zero equals 0.0 and is refused too. Without this test the division would give
        // an infinity or NaN instead of a message.
        if (R == 0.0) return TQREvResult::Error(SDivideByZero);
        return TQREvResult::Double(L / R);
    case TQREvOperator::opOr:
    case TQREvOperator::opAnd: return TQREvResult::Error(Format(SNumericOperator, {SymbolOf(Op)}));
    default: return TQREvResult();
    }
}

TQREvResult StringOperation(TQREvOperator Op, const String& L, const String& R) {
    if (IsComparison(Op)) return Compare(Op, L, R); // char16_t code units, case-sensitive
    switch (Op) {
    case TQREvOperator::opPlus: return TQREvResult::Str(L + R);
    case TQREvOperator::opMinus: return TQREvResult::Error(u"Nie je možné odčítať znakový výraz");
    case TQREvOperator::opMul: return TQREvResult::Error(u"Nie je možné násobiť znakový výraz");
    case TQREvOperator::opDiv: return TQREvResult::Error(u"Nie je možné deliť znakový výraz");
    case TQREvOperator::opOr:
    case TQREvOperator::opAnd: return TQREvResult::Error(Format(SStringOperator, {SymbolOf(Op)}));
    default: return TQREvResult();
    }
}

// Lists the comparisons itself instead of calling Compare, because booleans have equality here but
// no order: < and its relatives are errors, while = and <> work.
TQREvResult BoolOperation(TQREvOperator Op, bool L, bool R) {
    switch (Op) {
    case TQREvOperator::opLess:
    case TQREvOperator::opLessOrEqual:
    case TQREvOperator::opGreater:
    case TQREvOperator::opGreaterOrEqual: return TQREvResult::Error(Format(SBoolOperator, {SymbolOf(Op)}));
    case TQREvOperator::opEqual: return TQREvResult::Bool(L == R);
    case TQREvOperator::opUnequal: return TQREvResult::Bool(L != R);
    case TQREvOperator::opPlus: return TQREvResult::Error(u"Nie je možné pričítať boolovský výraz");
    case TQREvOperator::opMinus: return TQREvResult::Error(u"Nie je možné odčítať boolovský výraz");
    case TQREvOperator::opMul: return TQREvResult::Error(u"Nie je možné násobiť boolovský výraz");
    case TQREvOperator::opDiv: return TQREvResult::Error(u"Nie je možné deliť boolovský výraz");
    case TQREvOperator::opOr: return TQREvResult::Bool(L || R);
    case TQREvOperator::opAnd: return TQREvResult::Bool(L && R);
    default: return TQREvResult();
    }
}

} // namespace

TQREvResult TQREvResult::Int(Int64 AValue) {
    TQREvResult r;
    r.Kind = resInt;
    r.intResult = AValue;
    return r;
}

TQREvResult TQREvResult::Double(double AValue) {
    TQREvResult r;
    r.Kind = resDouble;
    r.dblResult = AValue;
    return r;
}

TQREvResult TQREvResult::Str(const String& AValue) {
    TQREvResult r;
    r.Kind = resString;
    r.strResult = AValue;
    return r;
}

TQREvResult TQREvResult::Bool(bool AValue) {
    TQREvResult r;
    r.Kind = resBool;
    r.booResult = AValue;
    return r;
}

// The message shares strResult with ordinary texts, so a caller must look at Kind before it uses
// the text as a value.
TQREvResult TQREvResult::Error(const String& AMessage) {
    TQREvResult r;
    r.Kind = resError;
    r.strResult = AMessage;
    return r;
}

IPtr<IQxList<TQREvResultClass*>> TQREvArgList::New() { return CFxCollectionsFactory<TQREvResultClass*>::NewList(); }

TQRFiFo::TQRFiFo() = default;

// Frees the elements already read as well, since Get moves the read position without removing
// anything.
TQRFiFo::~TQRFiFo() {
    for (TObject* e : FiFo) delete e;
}

// Ownership passes to the queue once the element is stored. The check comes first because a queue
// that held itself, directly or through another holder, would be deleted again from its own
// destructor.
void TQRFiFo::Put(TObject* AElement) {
    if (QxHoldsItselfBy(this, AElement)) QxRaiseHoldsItself();
    FiFo.push_back(AElement);
}

void TQRFiFo::EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const {
    for (TObject* e : FiFo)
        if (const TQxObjectHolder* h = QxHolderOf(e)) AVisit(h);
}

// Leaves the element in the queue, which still owns it, so the pointer must not be deleted. The
// same elements can be evaluated again after Start.
TObject* TQRFiFo::Get() {
    if (FNextItem < 0 || FNextItem >= Count()) return nullptr;
    return FiFo[static_cast<size_t>(FNextItem++)];
}

// Despite the name nothing is deleted: the element leaves the queue and the caller has to free it.
// The read index is not adjusted while the remaining elements move down by one, so call Start
// before walking them.
TObject* TQRFiFo::GetAndFree() {
    if (FiFo.empty()) return nullptr;
    TObject* e = FiFo.front();
    FiFo.erase(FiFo.begin());
    return e;
}

// The element found reads its own operands from the same queue, which makes the evaluation
// recursive. For 2 + 3 * 4 the queue holds + 2 * 3 4: the plus takes 2, then the multiplication,
// which takes 3 and 4 and returns 12, giving 14. The cast also turns an object that is not an
// expression element into the incomplete error.
TQREvResult NextOperandValue(TQRFiFo& FiFo) {
    auto* e = dynamic_cast<TQREvElement*>(FiFo.Get());
    if (!e) return TQREvResult::Error(SQREvIncomplete);
    return e->Value(FiFo);
}

// The base value is an error with an empty message, which tells a caller that there is no value
// but gives no reason.
TQREvResult TQREvElement::Value(TQRFiFo&) { return TQREvResult::Error(String()); }

TQREvResult TQREvElementConstant::Value(TQRFiFo&) { return FValue; }

TQREvResult TQREvElementString::Value(TQRFiFo&) { return TQREvResult::Str(FValue); }

TQREvResult TQREvElementError::Value(TQRFiFo&) { return TQREvResult::Error(FErrorMessage); }

TQREvResult TQREvElementOperator::Value(TQRFiFo& FiFo) {
    // Both sides are always evaluated, left first: AND and OR do not short-circuit.
    TQREvResult L = NextOperandValue(FiFo);
    // The right side is read even if the left one failed. Otherwise its elements would stay in the
    // queue and be taken for the next argument of an enclosing function.
    TQREvResult R = NextOperandValue(FiFo);
    if (L.Kind == resError) return L;
    if (R.Kind == resError) return R;
    // An integer beside a double is widened, so 1 + 0.5 is 1.5. In any other mix both sides become
    // texts: 1 + 'a' gives "1a", while 5 * '2' ends in the string error for multiplication.
    if (L.Kind != R.Kind) {
        if (L.Kind == resInt && R.Kind == resDouble) {
            L = TQREvResult::Double(static_cast<double>(L.intResult));
        } else if (L.Kind == resDouble && R.Kind == resInt) {
            R = TQREvResult::Double(static_cast<double>(R.intResult));
        } else {
            L = TQREvResult::Str(TextOf(L));
            R = TQREvResult::Str(TextOf(R));
        }
    }
    switch (L.Kind) {
    case resInt: return IntOperation(FOpCode, L.intResult, R.intResult);
    case resDouble: return DoubleOperation(FOpCode, L.dblResult, R.dblResult);
    case resString: return StringOperation(FOpCode, L.strResult, R.strResult);
    // Just resBool can arrive here, because errors were returned above and both kinds are equal by
    // now.
    default: return BoolOperation(FOpCode, L.booResult, R.booResult);
    }
}

// Serves as minus for numbers and as NOT for booleans. A string turns into an error that keeps its
// text as the message, and an operand that is already an error passes through unchanged.
TQREvResult TQREvElementNegate::Value(TQRFiFo& FiFo) {
    auto* e = dynamic_cast<TQREvElement*>(FiFo.Get());
    if (!e) return TQREvResult::Error(String());
    TQREvResult r = e->Value(FiFo);
    switch (r.Kind) {
    case resInt:
        // The smallest 64-bit integer has no positive counterpart, so negating it would overflow.
        if (r.intResult == INT64_MIN) return TQREvResult::Error(SQREvIntegerOverflow);
        r.intResult = -r.intResult;
        break;
    case resDouble: r.dblResult = -r.dblResult; break;
    case resBool: r.booResult = !r.booResult; break;
    case resString: r.Kind = resError; break;
    default: break;
    }
    return r;
}

// AField must not be null, as it is dereferenced at once. The index is recorded beside the pointer
// so that the field can be found again after its object has been replaced.
TQREvElementDataField::TQREvElementDataField(TField* AField)
    : FDataSet(AField->DataSet()), FFieldNo(AField->Index()), FField(AField) {}

// Picks the result kind by the class of the field. The order of the tests matters: the excluded
// classes have to be sorted out before the tests for their base classes, which would accept them.
TQREvResult TQREvElementDataField::Value(TQRFiFo&) {
    // Default fields are rebuilt when the dataset reopens; the recorded one may be gone.
    if (FDataSet && FDataSet->DefaultFields()) FField = FDataSet->Fields()->Fields(FFieldNo);
    TField* f = FField;
    if (dynamic_cast<TWideStringField*>(f)) return TQREvResult::Str(f->AsString());
    // Long-word, single, extended and FMT-BCD fields descend from the covered classes here but are not
    // among the kinds an expression reads.
    bool excluded = dynamic_cast<TLongWordField*>(f) || dynamic_cast<TSingleField*>(f) ||
                    dynamic_cast<TExtendedField*>(f) || dynamic_cast<TFMTBCDField*>(f);
    if (!excluded) {
        if (dynamic_cast<TIntegerField*>(f)) return TQREvResult::Int(f->AsLargeInt());
        if (dynamic_cast<TFloatField*>(f) || dynamic_cast<TBCDField*>(f)) return TQREvResult::Double(f->AsFloat());
        if (dynamic_cast<TBooleanField*>(f)) return TQREvResult::Bool(f->AsBoolean());
        if (dynamic_cast<TDateTimeField*>(f)) {
            double v = f->AsDateTime();
            // A date-time that is zero counts as no date and shows as an empty text instead of a
            // formatted zero day.
            if (CFxFloat::IsZero6(v)) return TQREvResult::Str(String());
            return TQREvResult::Str(CFxDateTime::FormatDateTime(String(), v));
        }
        if (dynamic_cast<TBlobField*>(f)) return TQREvResult::Str(f->AsString());
    }
    // Also reached when the field pointer is null, since each cast then fails; the message carries
    // an empty name in that case.
    return TQREvResult::Error(Format(SUnknownFieldType, {f ? f->FieldName() : String()}));
}

// Passes the caller's queue on, so an embedded element that takes operands reads them from the
// place where the wrapper stands. A followed element that is gone gives the prepared message, a
// wrapper built on a null pointer an empty one.
TQREvResult TQREvElementWrapper::Value(TQRFiFo& FiFo) {
    TQREvElement* function = EmbeddedFunction();
    if (!function) return TQREvResult::Error(FLife ? FGoneError : String());
    return function->Value(FiFo);
}

namespace {

// The row's own object stands behind DATASET.FIELD: the path is read through the row's ID instead.
const Char* const SRowObjectClass = u"{E2C77501-1802-11D3-A0FC-006008ABDC8E}";

} // namespace

TQREvElementMultiPointField::TQREvElementMultiPointField(const String& AExpression, const String& ADataSetName,
                                                         const String& AFieldName,
                                                         const IPtr<IQxList<TDataSet*>>& ADataSets,
                                                         const String& AReportChannel)
    : fDataSets(ADataSets), fDataSetName(ADataSetName), FFieldName(AFieldName), fExpression(AExpression) {
    // The channel name is a member of the base class, so it cannot be set in the initializer list.
    fReportChannel = AReportChannel;
}

// Resolves the dataset by name on each evaluation, so closing or reopening one is noticed. The
// stored dataset name must already be in upper case, because just the other side of the comparison
// is converted.
TQREvResult TQREvElementMultiPointField::Value(TQRFiFo&) {
    TDataSet* dataSet = nullptr;
    if (fDataSets)
        for (Integer i = 0; i < fDataSets->GetCount(); ++i) {
            TDataSet* ds = fDataSets->GetItem(i);
            if (ds && ds->Active() && AnsiUpperCase(ds->Name()) == fDataSetName) {
                dataSet = ds;
                break;
            }
        }
    // The position counts from 1. In ORD.CUST.NAME the second dot is at 9, so the prefix is the
    // first 8 characters, ORD.CUST. Without a second dot the whole expression is the prefix.
    Integer dot = SecondDotPos(fExpression);
    String prefix = dot > 0 ? fExpression.substr(0, static_cast<size_t>(dot - 1)) : fExpression;
    IPtr<IQxReportChannel> channel = FindReportChannel(fReportChannel);
    String classText = channel ? LookupChannelClass(channel->GetClassMap(), prefix, true) : String();
    // Packed from the GUID and put in upper case, so that the comparison with the class map text
    // does not depend on letter case; computed once for all elements.
    static const String rowObjectClass = AnsiUpperCase(QRLGuid::Pack(StringToGUID(SRowObjectClass)));
    if (!classText.empty() && AnsiUpperCase(classText) == rowObjectClass) {
        size_t at = AnsiUpperCase(fExpression).find(AnsiUpperCase(prefix));
        // Turns ORD.CUST.NAME into ORD.ID.CUST.NAME, so the object is found by the row's ID and
        // CUST.NAME becomes the path inside it. The old field name goes into the text before it is
        // replaced by ID. Both changes stay in the element, and later evaluations start from the
        // rewritten form.
        if (at != String::npos)
            fExpression.replace(at, prefix.size(), fDataSetName + u".ID." + FFieldName);
        FFieldName = u"ID";
    }
    TField* field = dataSet ? dataSet->FindField(FFieldName) : nullptr;
    if (!field)
        return TQREvResult::Error(Format(u"Pre vyhodnotenie výrazu musí byť na tlačovej zostave použitý výraz "
                                         u"\"%s.%s\".",
                                         {fDataSetName, FFieldName}));
    return EvaluateObjectPath(channel, String(), fExpression, field->AsString());
}

// Two outcomes must be told apart: an object that cannot be reached gives an empty text, so the
// report shows a blank, while a field whose type has no value here gives an error. A loaded object
// without the business data interface raises an exception.
TQREvResult EvaluateObjectPath(const IPtr<IQxReportChannel>& AChannel, const String& ADateFormat,
                               const String& AExpression, const String& AOID) {
    TQREvResult result = TQREvResult::Str(String());
    if (IsEmptyOID(AOID) || !AChannel) return result;
    Integer dot = SecondDotPos(AExpression);
    String prefix = dot > 0 ? AExpression.substr(0, static_cast<size_t>(dot - 1)) : AExpression;
    String path = dot > 0 ? AExpression.substr(static_cast<size_t>(dot)) : String();
    String classText = LookupChannelClass(AChannel->GetClassMap(), prefix, true);
    if (classText.empty()) return result;
    IPtr<IQxBusinessObject> object;
    // An all-zero class identifier in the map means that nothing is loaded, so the object stays
    // null and the result is the empty text.
    if (classText != QRLGuid::Pack(TGUID{})) {
        try {
            IPtr<IQxObjectSpace> space = AChannel->GetObjectSpace();
            if (space) object = space->Load(QRLGuid::Unpack(classText), AOID, false, sbocEnable);
        } catch (...) {
            // an object that cannot be loaded shows as an empty text
            object = nullptr;
        }
    }
    if (!object || (object->GetState() & QxState(osInvalid)) || path.empty()) return result;
    IPtr<IQxBusinessData> data = Supports<IQxBusinessData>(object);
    if (!data) throw Exception(u"Interface not supported");
    TQxBusinessFieldDescRecord desc = data->GetFieldDescription(path);
    // The parameter list has no class for BCD: its value is read as a float, the double the result is. Any
    // other type without a class (auto-increment, unknown) is no value a path gives, as a type the switch
    // below does not take.
    const TQxDataType paramType = desc.DataType == dtBCD ? dtFloat : desc.DataType;
    if (!TQxParameter::DataTypeClass(paramType)) return TQREvResult::Error(String());
    auto params = std::make_unique<TQxParameters>();
    // The list gets a single parameter of the field's type, named by the path; GetFieldValues
    // fills it and the value is then read from position 0.
    params->NewFromDataType(paramType, path);
    data->GetFieldValues(params.get(), false);
    TQxParameter* p = params->Params(0);
    if (!p) return TQREvResult::Error(String());
    // Switches on the field's own type, not on paramType, which is why BCD has a label here
    // although its parameter was created as a float.
    switch (desc.DataType) {
    case dtString:
    case dtWord:
    case dtBlob:
    case dtMemo:
    case dtGuid: return TQREvResult::Str(p->AsString());
    case dtSmallint:
    case dtInteger: return TQREvResult::Int(p->AsInteger());
    case dtInt64: return TQREvResult::Int(p->AsInt64());
    case dtBoolean: return TQREvResult::Bool(p->AsBoolean());
    case dtFloat:
    case dtCurrency:
    case dtBCD: return TQREvResult::Double(p->AsFloat());
    case dtDate:
    case dtTime:
    case dtDateTime: {
        double v = p->AsDateTime();
        if (v == 0) return TQREvResult::Str(String());
        return TQREvResult::Str(CFxDateTime::FormatDateTime(ADateFormat, v));
    }
    default: return TQREvResult::Error(String());
    }
}
