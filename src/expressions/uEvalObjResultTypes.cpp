/*
 * Turns the stored outcome of an expression evaluation into what a caller asks for: a status, a
 * text, a number, a date, a percentage, a colour or an exception. ExceptionType decides each
 * answer: with QxEvETNone the data counts, and otherwise a substitute, an error text or a failure
 * status takes its place. The getters write to an out parameter and return a result object, so
 * several can be chained on one evaluation. Nothing is evaluated here, and the file-local helpers
 * keep error texts and statuses alike across the result types.
 */
#include "expressions/uEvalObjResultTypes.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"
#include "system/uError.h"

const Char* const QxEvalProtectedText = u"*****";

namespace {

String ErrorText(TQxEvalErrorType AType, const String& AError) {
    return AType == QxEvETNone ? String() : AError;
}

// Unlike ErrorText, a data protection outcome gives an empty text here, so an empty message does
// not prove that the evaluation succeeded.
String ErrorTextPassDataProtection(TQxEvalErrorType AType, const String& AError) {
    return AType == QxEvETException ? AError : String();
}

// QxECRTrue here means only "no failure". QxECRFalse never comes from this function; the condition
// result derives it from its own Data.
TQxEvaluationConditionResult StatusOf(TQxEvalErrorType AType) {
    switch (AType) {
    case QxEvETDataProtection: return QxECRDataProtection;
    case QxEvETException: return QxECRError;
    default: return QxECRTrue;
    }
}

} // namespace

TQxEvalConditionResult& TQxEvalConditionResult::Result(TQxEvaluationConditionResult& AValue) {
    AValue = ExceptionType == QxEvETNone ? (Data ? QxECRTrue : QxECRFalse) : StatusOf(ExceptionType);
    return *this;
}

TQxEvalConditionResult& TQxEvalConditionResult::ErrorMessage(String& AErrorMessage) {
    AErrorMessage = ErrorText(ExceptionType, ExceptionError);
    return *this;
}

TQxEvalConditionResult& TQxEvalConditionResult::ErrorMessagePassDataProtection(String& AErrorMessage) {
    AErrorMessage = ErrorTextPassDataProtection(ExceptionType, ExceptionError);
    return *this;
}

// On failure only Data is replaced; ExceptionType and DataExt are copied unchanged. The returned
// object is a copy of AValue, so chained calls read the substituted text but still see the
// failure.
TQxEvalDisplayResult TQxEvalDisplayResult::Result(TQxEvalDisplayResult& AValue) const {
    AValue = *this;
    if (ExceptionType == QxEvETDataProtection) AValue.Data = QxEvalProtectedText;
    else if (ExceptionType == QxEvETException) AValue.Data = ExceptionError;
    return AValue;
}

const TQxEvalDisplayResult& TQxEvalDisplayResult::ResultString(String& AValue) const {
    if (ExceptionType == QxEvETDataProtection) AValue = QxEvalProtectedText;
    else if (ExceptionType == QxEvETException) AValue = ExceptionError;
    else AValue = Data;
    return *this;
}

// A failure yields 0, which looks the same as a real 0; EvaluateResult tells them apart.
const TQxEvalDisplayResult& TQxEvalDisplayResult::ResultExtend(double& AValue) const {
    AValue = ExceptionType == QxEvETNone ? DataExt : 0;
    return *this;
}

// DataExt is read as a date-time value and stays in AValue beside the formatted text. On failure
// it is zeroed, which Result does not do.
TQxEvalDisplayResult TQxEvalDisplayResult::ResultDateTime(TQxEvalDisplayResult& AValue,
                                                          const String& ADisplayMask) const {
    AValue = *this;
    if (ExceptionType == QxEvETNone) {
        AValue.Data = FormatDateTime(ADisplayMask, DataExt, FormatSettings);
    } else {
        AValue.DataExt = 0;
        AValue.Data = ExceptionType == QxEvETDataProtection ? String(QxEvalProtectedText) : ExceptionError;
    }
    return AValue;
}

TQxEvalDisplayResult TQxEvalDisplayResult::ResultPercent(TQxEvalDisplayResult& AValue) const {
    AValue = *this;
    if (ExceptionType == QxEvETNone) {
        // DataExt is a fraction: 0.256 becomes 25.6, is padded to ten characters as "26", and Trim
        // leaves "26%". AValue.DataExt stays 0.256.
        AValue.Data = Trim(Format(u"%10.0f%%", {DataExt * 100}));
    } else {
        AValue.DataExt = 0;
        AValue.Data = ExceptionType == QxEvETDataProtection ? String(QxEvalProtectedText) : ExceptionError;
    }
    return AValue;
}

const TQxEvalDisplayResult& TQxEvalDisplayResult::ResultBackColor(Integer& AValue) const {
    if (ExceptionType != QxEvETNone) {
        AValue = QxEvalNoColor;
        return *this;
    }
    // Out-of-range or NaN values cannot be a colour; truncating them would be undefined.
    double v = DataExt;
    // The negated test also catches NaN, for which both comparisons are false. The bounds are
    // exclusive because the cast drops the fraction: -2147483648.5 still fits as -2147483648.
    if (!(v > -2147483649.0 && v < 2147483648.0)) AValue = QxEvalNoColor;
    else AValue = static_cast<Integer>(v);
    return *this;
}

const TQxEvalDisplayResult& TQxEvalDisplayResult::ErrorMessage(String& AErrorMessage) const {
    AErrorMessage = ErrorText(ExceptionType, ExceptionError);
    return *this;
}

const TQxEvalDisplayResult& TQxEvalDisplayResult::ErrorMessagePassDataProtection(String& AErrorMessage) const {
    AErrorMessage = ErrorTextPassDataProtection(ExceptionType, ExceptionError);
    return *this;
}

const TQxEvalDisplayResult& TQxEvalDisplayResult::EvaluateResult(TQxEvaluationConditionResult& AValue) const {
    AValue = StatusOf(ExceptionType);
    return *this;
}

void TQxEvalDisplayResult::RaiseError() const {
    if (ExceptionType != QxEvETNone) throw QxError(0, ExceptionError, esFatal);
}

// Data protection passes silently, so a caller that must notice it has to check the status as
// well.
void TQxEvalDisplayResult::RaiseErrorExceptDataProtection() const {
    if (ExceptionType == QxEvETException) throw QxError(0, ExceptionError, esFatal);
}

TQxEvaluationConditionResult TQxEvalQRAExecutiveResult::Status() const { return StatusOf(ExceptionType); }

const TQxEvalQRAExecutiveResult& TQxEvalQRAExecutiveResult::ErrorMessage(String& AErrorMessage) const {
    AErrorMessage = ErrorText(ExceptionType, ExceptionError);
    return *this;
}

const TQxEvalQRAExecutiveResult& TQxEvalQRAExecutiveResult::ErrorMessagePassDataProtection(
    String& AErrorMessage) const {
    AErrorMessage = ErrorTextPassDataProtection(ExceptionType, ExceptionError);
    return *this;
}

TQxEvaluationConditionResult TQxEvalAmountResult::Status() const { return StatusOf(ExceptionType); }

// As 0 is also a valid amount, check Status before relying on it.
const TQxEvalAmountResult& TQxEvalAmountResult::Result(double& AValue) const {
    AValue = ExceptionType == QxEvETNone ? Data : 0;
    return *this;
}

const TQxEvalAmountResult& TQxEvalAmountResult::ErrorMessage(String& AErrorMessage) const {
    AErrorMessage = ErrorText(ExceptionType, ExceptionError);
    return *this;
}

const TQxEvalAmountResult& TQxEvalAmountResult::ErrorMessagePassDataProtection(String& AErrorMessage) const {
    AErrorMessage = ErrorTextPassDataProtection(ExceptionType, ExceptionError);
    return *this;
}
