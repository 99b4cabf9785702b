/*
 * Evaluates report expressions to a typed result and offers it as a boolean, number, date, text,
 * record or field value. CalculateText prepares the text and runs Calculate; parsing queues an
 * element for a variable, which asks the registered providers when it is evaluated. The TryEvalAs
 * methods go through Eval, which turns exceptions into error results with a few left to pass, and
 * the EvalAs and Def forms turn a failure into a QxError or a default. The record and field
 * methods call CalculateText directly, so they can tell data protection from other failures.
 * fDateAsString is shared state that TryEvalAsString changes during its run.
 */
#include "expressions/uQxQREvaluator.h"

#include <cmath>

#include "backend/iTCPComm.h"
#include "backend/uData.h"
#include "business/iBusinessObjects.h"
#include "business/uBusinessDescriptions.h"
#include "expressions/uQRExprText.h"
#include "persist/uParams.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iDateTime.h"
#include "runtime/iQRLFloats.h"
#include "runtime/uCoreFunc.h"
#include "system/uError.h"

const Char* const SQxEvalUnknownVariable = u"Neznáma premenná: %s";
const Char* const SQxEvalUnknownDataType = u"Neznámy dátový typ: %s";
const Char* const SQxEvalErrorInExpression = u"Pri vyhodnocovaní výrazu došlo k chybe:\r\n%s\r\n\r\nVýraz:\r\n%s";

namespace {

const Char* const SError = u"Chyba";
const Char* const STrue = u"Áno";
const Char* const SFalse = u"Nie";
const Char* const SNotInteger = u"'%s' is not a valid integer value";
const Char* const SNotFloat = u"'%s' is not a valid floating point value";
const Char* const SNotDateTime = u"'%s' is not a valid date and time";
const Char* const SNotNumber = u"Výsledok výrazu \"%s\" nie je číslo.";
const Char* const SFieldError = u"Chyba vo výraze položky %s";
const Char* const SFieldProtected = u"Výraz pre naplnenie položky %0:s sa nepodarilo vyhodnotiť z dôvodu ochrany dát \"%1:s\"";
// a value too wide for the field is refused, never cut to its low 32 bits
const Char* const SIntegerTooWide = u"Hodnota %0:d sa nevojde do celého čísla položky %1:s";
// a date that cannot be read is refused, never written as the null date
const Char* const SFieldBadDate = u"Neplatný dátum \"%0:s\" vo výraze položky %1:s";

constexpr Integer cEvalErrorCode = 15600;
// A QxError with this code passes through EvalCatching instead of becoming an error result.
constexpr Integer cPassedQxErrorCode = 10502;

bool FitsInteger(Int64 AValue) { return AValue >= INT32_MIN && AValue <= INT32_MAX; }

// Day, month and year of a "d.m.yyyy" text; the empty masked date gives the null date. False when the
// text is no date.
bool DottedDate(const String& AText, TDateTime& ADate) {
    const String s = Trim(AText);
    // This is what Trim leaves of an empty masked edit: "  .  .    " becomes ".  .".
    if (s == u".  .") {
        ADate = CFxDate::NullDate();
        return true;
    }
    const size_t first = s.find(u'.');
    if (first == String::npos) return false;
    const size_t second = s.find(u'.', first + 1);
    if (second == String::npos) return false;
    Integer day = 0, month = 0, year = 0;
    // a masked edit leaves blanks before the digits of an unpadded day or month (" 5. 3.2024")
    auto number = [](const String& AText, Integer& AValue) {
        const size_t start = AText.find_first_not_of(u' ');
        if (start == String::npos) return false;
        const String digits = AText.substr(start);
        // Signs and blanks after the digits are refused here, and so is a third dot, which ends up
        // in the year part: "1.2.2024." is no date.
        for (Char c : digits)
            if (c < u'0' || c > u'9') return false;
        // Nine digits reach 999999999 at most, which still fits a 32-bit Integer, so StrToInt
        // cannot overflow.
        if (digits.size() > 9) return false;
        AValue = StrToInt(digits);
        return true;
    };
    if (!number(s.substr(0, first), day) || !number(s.substr(first + 1, second - first - 1), month) ||
        !number(s.substr(second + 1), year))
        return false;
    // Done before the casts: a 16-bit Word would turn the day 65537 into 1. Whether the month has
    // that day is left to TryEncodeDate.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    return TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), ADate);
}

// Runs AWork; an exception it raises becomes the record's error: data protection as such, any other as an
// ordinary error. Objects that are no exceptions leave.
template <class R, class F> void CatchIntoRecord(R& AResult, F AWork) {
    try {
        AWork();
    } catch (const EDataProtection& e) {
        AResult.ExceptionType = QxEvETDataProtection;
        AResult.ExceptionError = e.Message();
    } catch (const Exception& e) {
        AResult.ExceptionType = QxEvETException;
        AResult.ExceptionError = e.Message();
    }
}

} // namespace

// ---- Providers --------------------------------------------------------------------------------------------

TQREvResult TQxQREvaluator::TQxCalculateVariable::ParameterToResult(TQxParameter* AParam) {
    const TQxDataType type = AParam->DataType();
    switch (type) {
    case dtString:
    case dtVarBytes:
    case dtMemo:
    case dtGuid: return TQREvResult::Str(AParam->AsString());
    case dtSmallint:
    case dtInteger:
    case dtWord: return TQREvResult::Int(AParam->AsInteger());
    case dtInt64: return TQREvResult::Int(AParam->GetAsInt64());
    case dtBoolean: return TQREvResult::Bool(AParam->AsBoolean());
    case dtFloat:
    case dtCurrency:
    case dtBCD: return TQREvResult::Double(AParam->AsFloat());
    case dtDate:
    case dtTime:
    case dtDateTime:
        // Dates and times go out as text when the adapter asks for it, else as their day number,
        // which can be compared and calculated with.
        if (fAdapter && fAdapter->GetDateAsString()) return TQREvResult::Str(AParam->AsString());
        return TQREvResult::Double(AParam->AsFloat());
    default: return TQREvResult::Error(Format(SQxEvalUnknownDataType, {QxDataTypeName(type)}));
    }
}

// The name is looked up at evaluation, not at parsing, so running the same queue again can give a
// new value.
TQREvResult TQxQREvaluatorVariable::Value(TQRFiFo&) { return fEvaluator->ResolveVariable(fName); }

// ---- Evaluator ----------------------------------------------------------------------------------------------

TQxQREvaluator::TQxQREvaluator() = default;

TQxQREvaluator::~TQxQREvaluator() {
    // the queue's variables name this evaluator: they go before the providers do
    UnPrepare();
    fVariableEvaluators.clear();
}

std::unique_ptr<TQREvaluator> TQxQREvaluator::NewInstance() const { return std::make_unique<TQxQREvaluator>(); }

// Leaves the variable providers as they are: an evaluator that receives the settings goes on with
// the providers it has itself.
void TQxQREvaluator::Assign(const TQREvaluator& ASource) {
    TQREvaluator::Assign(ASource);
    const auto* source = dynamic_cast<const TQxQREvaluator*>(&ASource);
    if (!source) throw EInvalidCast(u"Invalid class typecast");
    fDateAsString = source->fDateAsString;
}

// The order of registration decides: ResolveVariable asks from the front and takes the first
// answer, so an earlier provider hides a later one that knows the same name.
void TQxQREvaluator::RegisterVariableEvaluator(const IPtr<IQxCalculateVariable>& AProvider) {
    fVariableEvaluators.push_back(AProvider);
}

TQREvResult TQxQREvaluator::ResolveIdentifier(const String& AText) {
    if (AText.empty()) Put(new TQREvElementError(SError));
    else Put(new TQxQREvaluatorVariable(this, AText));
    return TQREvResult::Error(String()); // the type is known only when the variable is evaluated
}

TQREvResult TQxQREvaluator::ResolveVariable(const String& AName) {
    // providers are only ever added, by the constructors, so the list stands still during the walk
    for (const IPtr<IQxCalculateVariable>& provider : fVariableEvaluators) {
        // A fresh result for each provider, so nothing written by one that returned false reaches
        // the next.
        TQREvResult result;
        // An error result counts as an answer too if the provider returns true with it, and no
        // further provider is asked.
        if (provider->CalculateVariable(AName, result)) return result;
    }
    return TQREvResult::Error(Format(SQxEvalUnknownVariable, {AName}));
}

TQREvResult TQxQREvaluator::CalculateText(const String& AExpr) {
    String s = AExpr;
    // Comments go first: in "a{;}+b;c" the semicolon in braces would otherwise end the statement
    // after "a{".
    StripBraceComments(s);
    // NormalizeStatement leaves the text after the first semicolon in s, and the assignment then
    // replaces it with the statement, so "a+b;c" calculates a+b and drops c.
    s = NormalizeStatement(s, u';');
    return Calculate(s);
}

// Turns an Exception into an error result, save for three kinds that are thrown on: a lost
// connection, data protection when ARaiseDataProtection is set, and a QxError with the passed
// code. Handlers are tried in order, so these special cases have to stay ahead of the one for
// Exception.
TQREvResult TQxQREvaluator::EvalCatching(const String& AExpr, bool ARaiseDataProtection) {
    try {
        return CalculateText(AExpr);
    } catch (const ETCPDisconnected&) {
        throw;
    } catch (const EDataProtection& e) {
        if (ARaiseDataProtection) throw;
        return TQREvResult::Error(e.Message());
    } catch (const QxError& e) {
        if (e.ErrorCode() == cPassedQxErrorCode) throw;
        return TQREvResult::Error(e.Message());
    } catch (const Exception& e) {
        return TQREvResult::Error(e.Message());
    }
}

TQREvResult TQxQREvaluator::Eval(const String& AExpr) { return EvalCatching(AExpr, false); }

TQREvResult TQxQREvaluator::EvalExcept(const String& AExpr) { return EvalCatching(AExpr, true); }

bool TQxQREvaluator::TryEvalAsBoolean(const String& AExpr, bool& AResult, String& AError) {
    AError.clear();
    // A blank condition counts as met. On failure AResult stays true as well, so the returned flag
    // has to be checked.
    AResult = true;
    if (StrIsBlank(AExpr)) return true;
    const TQREvResult r = Eval(AExpr);
    switch (r.Kind) {
    case resInt: AResult = r.intResult != 0; return true;
    case resDouble: AResult = !CFxFloat::IsZero6(r.dblResult); return true;
    // Any text that is not blank is true, "0" and "False" included.
    case resString: AResult = !StrIsBlank(r.strResult); return true;
    case resBool: AResult = r.booResult; return true;
    default: AError = r.strResult; return false; // the result keeps its preset
    }
}

bool TQxQREvaluator::TryEvalAsInteger(const String& AExpr, Int64& AResult, String& AError) {
    AError.clear();
    AResult = 0;
    if (StrIsBlank(AExpr)) return true;
    const TQREvResult r = Eval(AExpr);
    switch (r.Kind) {
    case resInt: AResult = r.intResult; return true;
    case resDouble: {
        const double rounded = std::nearbyint(r.dblResult); // ties to even
        // a value beyond the 64-bit range is refused, never wrapped
        if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
            // NaN ends here too, as it fails the comparisons inside the negated test. The upper
            // bound is excluded because 2^63 itself no longer fits an Int64.
            AError = Format(SNotInteger, {FloatToStr(r.dblResult, FormatSettings)});
            return false;
        }
        AResult = static_cast<Int64>(rounded);
        return true;
    }
    case resString:
        if (!TryStrToInt64(r.strResult, AResult)) {
            AResult = 0;
            AError = Format(SNotInteger, {r.strResult});
            return false;
        }
        return true;
    case resBool: AResult = r.booResult ? 1 : 0; return true;
    default: AError = r.strResult; return false;
    }
}

bool TQxQREvaluator::TryEvalAsFloat(const String& AExpr, Extended& AResult, String& AError) {
    AError.clear();
    AResult = 0;
    if (StrIsBlank(AExpr)) return true;
    const TQREvResult r = Eval(AExpr);
    switch (r.Kind) {
    case resInt: AResult = static_cast<Extended>(r.intResult); return true;
    case resDouble: AResult = r.dblResult; return true;
    case resString:
        if (!TryStrToFloat(r.strResult, AResult, FormatSettings)) {
            AResult = 0;
            AError = Format(SNotFloat, {r.strResult});
            return false;
        }
        return true;
    case resBool: AResult = r.booResult ? 1 : 0; return true;
    default: AError = r.strResult; return false;
    }
}

bool TQxQREvaluator::TryEvalAsDateTime(const String& AExpr, TDateTime& AResult, String& AError) {
    AError.clear();
    AResult = CFxDate::NullDate();
    if (StrIsBlank(AExpr)) return true;
    const TQREvResult r = Eval(AExpr);
    switch (r.Kind) {
    case resInt: AResult = static_cast<TDateTime>(r.intResult); return true;
    // A number is taken as a TDateTime, whole days with the time of day as the fraction, so 2.5 is
    // noon of day 2.
    case resDouble: AResult = r.dblResult; return true;
    case resString:
        if (!CFxDateTime::TryStrToDateTime(r.strResult, AResult)) {
            AResult = CFxDate::NullDate();
            AError = Format(SNotDateTime, {r.strResult});
            return false;
        }
        return true;
    case resBool: AResult = r.booResult ? 1 : 0; return true;
    default: AError = r.strResult; return false;
    }
}

bool TQxQREvaluator::TryEvalAsString(const String& AExpr, String& AResult, String& AError, const String& AFloatMask) {
    AError.clear();
    AResult.clear();
    if (StrIsBlank(AExpr)) return true;
    // The flag is put back to what it was, not to false, so a string evaluation nested in another
    // leaves the outer one undisturbed.
    const bool saved = fDateAsString;
    fDateAsString = true;
    TQREvResult r;
    try {
        r = Eval(AExpr);
    } catch (...) {
        // Eval still throws on a lost connection or the passed error code; without this handler
        // the flag would stay set for later evaluations.
        fDateAsString = saved;
        throw;
    }
    fDateAsString = saved;
    switch (r.Kind) {
    case resInt:
        AResult = AFloatMask.empty() ? IntToStr(r.intResult)
                                     : QRLFloat::FormatFloat(AFloatMask, static_cast<double>(r.intResult));
        return true;
    case resDouble:
        AResult = AFloatMask.empty() ? FloatToStr(r.dblResult, FormatSettings) : QRLFloat::FormatFloat(AFloatMask, r.dblResult);
        return true;
    case resString: AResult = r.strResult; return true;
    case resBool: AResult = r.booResult ? STrue : SFalse; return true;
    default: AError = r.strResult; return false;
    }
}

// SQxEvalErrorInExpression takes the error first and the expression second, so the order of the
// two arguments counts. Inside an enclosing Eval this error, with code 15600, is caught and
// becomes an error result.
void TQxQREvaluator::RaiseEvalError(const String& AExpr, const String& AError) {
    throw QxError(cEvalErrorCode, SQxEvalErrorInExpression, esFatal, {AError, AExpr});
}

bool TQxQREvaluator::EvalAsBoolean(const String& AExpr) {
    bool result = false;
    String error;
    if (!TryEvalAsBoolean(AExpr, result, error)) RaiseEvalError(AExpr, error);
    return result;
}

Int64 TQxQREvaluator::EvalAsInteger(const String& AExpr) {
    Int64 result = 0;
    String error;
    if (!TryEvalAsInteger(AExpr, result, error)) RaiseEvalError(AExpr, error);
    return result;
}

Extended TQxQREvaluator::EvalAsFloat(const String& AExpr) {
    Extended result = 0;
    String error;
    if (!TryEvalAsFloat(AExpr, result, error)) RaiseEvalError(AExpr, error);
    return result;
}

TDateTime TQxQREvaluator::EvalAsDateTime(const String& AExpr) {
    TDateTime result = 0;
    String error;
    if (!TryEvalAsDateTime(AExpr, result, error)) RaiseEvalError(AExpr, error);
    return result;
}

String TQxQREvaluator::EvalAsString(const String& AExpr, const String& AFloatMask) {
    String result, error;
    if (!TryEvalAsString(AExpr, result, error, AFloatMask)) RaiseEvalError(AExpr, error);
    return result;
}

// ADefault stands in for a failure, not for a blank expression: a blank text with the default
// false returns true, as TryEvalAsBoolean presets it.
bool TQxQREvaluator::EvalAsBooleanDef(const String& AExpr, bool ADefault) {
    bool result = false;
    String error;
    return TryEvalAsBoolean(AExpr, result, error) ? result : ADefault;
}

Int64 TQxQREvaluator::EvalAsIntegerDef(const String& AExpr, Int64 ADefault) {
    Int64 result = 0;
    String error;
    return TryEvalAsInteger(AExpr, result, error) ? result : ADefault;
}

Extended TQxQREvaluator::EvalAsFloatDef(const String& AExpr, Extended ADefault) {
    Extended result = 0;
    String error;
    return TryEvalAsFloat(AExpr, result, error) ? result : ADefault;
}

TDateTime TQxQREvaluator::EvalAsDateTimeDef(const String& AExpr, TDateTime ADefault) {
    TDateTime result = 0;
    String error;
    return TryEvalAsDateTime(AExpr, result, error) ? result : ADefault;
}

// Exceptions that EvalCatching throws on pass through here too, so the default does not cover a
// lost connection.
String TQxQREvaluator::EvalAsStringDef(const String& AExpr, const String& ADefault, const String& AFloatMask) {
    String result, error;
    return TryEvalAsString(AExpr, result, error, AFloatMask) ? result : ADefault;
}

// Stores the value in AOutParams, which must not be null when there is an expression to run. A
// blank expression leaves the parameter untouched and the record reads as a success.
TQxEvalQRAExecutiveResult TQxQREvaluator::EvalQRAExecutive(const String& AExpression, TQxParameter* AOutParams) {
    TQxEvalQRAExecutiveResult result;
    if (StrIsBlank(AExpression)) return result;
    // Calls CalculateText and not Eval, since Eval would flatten a data protection failure into a
    // plain error text before CatchIntoRecord could tell it apart.
    CatchIntoRecord(result, [&] {
        const TQREvResult r = CalculateText(AExpression);
        switch (r.Kind) {
        case resInt:
            // The parameter's declared type matters for whole numbers alone; other results are
            // stored by their own kind. 3000000000 is stored in a dtInt64 parameter and refused
            // for another type, which keeps its former value.
            if (AOutParams->DataType() == dtInt64) {
                AOutParams->SetAsInt64(r.intResult);
            } else if (FitsInteger(r.intResult)) {
                AOutParams->SetAsInteger(static_cast<Integer>(r.intResult));
            } else {
                result.ExceptionType = QxEvETException;
                result.ExceptionError = Format(SIntegerTooWide, {r.intResult, AOutParams->Name()});
            }
            break;
        case resDouble: AOutParams->SetAsFloat(r.dblResult); break;
        case resString: AOutParams->SetAsString(r.strResult); break;
        case resBool: AOutParams->SetAsBoolean(r.booResult); break;
        default:
            result.ExceptionType = QxEvETException;
            result.ExceptionError = r.strResult;
            break;
        }
    });
    return result;
}

TQxEvalAmountResult TQxQREvaluator::EvalAmount(const String& AExpression) {
    TQxEvalAmountResult result;
    if (StrIsBlank(AExpression)) return result;
    CatchIntoRecord(result, [&] {
        const TQREvResult r = CalculateText(AExpression);
        switch (r.Kind) {
        case resInt: result.Data = static_cast<double>(r.intResult); break;
        case resDouble: result.Data = r.dblResult; break;
        // Texts are not converted, so the text "12" is refused like a boolean, and Data stays 0.
        case resString:
        case resBool:
            result.ExceptionType = QxEvETException;
            result.ExceptionError = Format(SNotNumber, {AExpression});
            break;
        default:
            result.ExceptionType = QxEvETException;
            result.ExceptionError = r.strResult;
            break;
        }
    });
    return result;
}

// Sets a field's parameter from an expression and reports trouble in AErrList rather than by a
// return value. Types are matched strictly, unlike in the TryEvalAs methods: an integer field
// refuses 2.0, while a float field takes both kinds of number. Exceptions other than data
// protection leave the method.
void TQxQREvaluator::FieldsMultiChange(const String& AExpression, const TQxBusinessFieldDescRecord* AFieldDef,
                                       TQxParameter* APar, TStringList* AErrList) {
    if (StrIsBlank(AExpression)) return;
    const String name = u"\"" + AFieldDef->Name + u"\"";
    try {
        const TQREvResult r = CalculateText(AExpression);
        if (r.Kind == resError) {
            AErrList->Add(Format(SFieldError, {name}));
            return;
        }
        bool accepted = true;
        switch (AFieldDef->DataType) {
        case dtString:
        case dtMemo:
            if (r.Kind == resString) APar->SetAsString(r.strResult);
            else accepted = false;
            break;
        case dtInteger:
            // A whole number outside the 32-bit range, such as 2147483648, is refused like a
            // result of the wrong kind.
            if (r.Kind == resInt && FitsInteger(r.intResult)) APar->SetAsInteger(static_cast<Integer>(r.intResult));
            else accepted = false;
            break;
        case dtBoolean:
            if (r.Kind == resBool) APar->SetAsBoolean(r.booResult);
            else accepted = false;
            break;
        case dtFloat:
            if (r.Kind == resInt) APar->SetAsFloat(static_cast<double>(r.intResult));
            else if (r.Kind == resDouble) APar->SetAsFloat(r.dblResult);
            else accepted = false;
            break;
        case dtDateTime:
            // A whole number is refused here, although TryEvalAsDateTime would take it as a day.
            if (r.Kind == resDouble) {
                APar->SetAsDateTime(r.dblResult);
            } else if (r.Kind == resString) {
                TDateTime date = 0;
                // accepted stays true for an unreadable date, so the list gets the one entry about
                // the date and not the general one too.
                if (DottedDate(r.strResult, date)) APar->SetAsDateTime(date);
                else AErrList->Add(Format(SFieldBadDate, {r.strResult, name}));
            } else {
                accepted = false;
            }
            break;
        // The expression has been run all the same, so an error in it is still listed.
        default: break; // other fields stay as they are
        }
        if (!accepted) AErrList->Add(Format(SFieldError, {name}));
    } catch (const EDataProtection& e) {
        AErrList->Add(Format(SFieldProtected, {name, e.Message()}));
    }
}
