// Records that carry an evaluation's value together with how it failed, so that grids and labels can show
// a masked value or the error text without handling exceptions themselves.
#pragma once

#include "platform/rtl/SysUtils.h"

// QxEvETNone is the preset in the records below, so a record left untouched, as after a blank
// expression, reads as a success.
enum TQxEvalErrorType : uint8_t { QxEvETNone, QxEvETDataProtection, QxEvETException };

// Folds the truth value and the kind of failure into one value, so a caller that switches on it
// has to handle four outcomes, not two.
enum TQxEvaluationConditionResult : uint8_t { QxECRFalse, QxECRTrue, QxECRError, QxECRDataProtection };

// Shown in place of a value that data protection hid.
extern const Char* const QxEvalProtectedText;
// The colour used when an evaluation yields none (white).
constexpr Integer QxEvalNoColor = 0xFFFFFF;

struct TQxEvalConditionResult {
    bool Data = false;
    TQxEvalErrorType ExceptionType = QxEvETNone;
    String ExceptionError;

    TQxEvalConditionResult& Result(TQxEvaluationConditionResult& AValue);
    TQxEvalConditionResult& ErrorMessage(String& AErrorMessage);
    TQxEvalConditionResult& ErrorMessagePassDataProtection(String& AErrorMessage);
};

struct TQxEvalDisplayResult {
    String Data;
    bool DataBool = false;
    double DataExt = 0;
    TQxEvalErrorType ExceptionType = QxEvETNone;
    String ExceptionError;
    Integer ExceptionCode = 0;
    bool DataIsString = false;

    // AValue is a non-const reference, so the caller must pass a variable of its own; a temporary
    // does not compile.
    TQxEvalDisplayResult Result(TQxEvalDisplayResult& AValue) const;
    const TQxEvalDisplayResult& ResultString(String& AValue) const;
    const TQxEvalDisplayResult& ResultExtend(double& AValue) const;
    TQxEvalDisplayResult ResultDateTime(TQxEvalDisplayResult& AValue, const String& ADisplayMask) const;
    TQxEvalDisplayResult ResultPercent(TQxEvalDisplayResult& AValue) const;
    const TQxEvalDisplayResult& ResultBackColor(Integer& AValue) const;
    const TQxEvalDisplayResult& ErrorMessage(String& AErrorMessage) const;
    const TQxEvalDisplayResult& ErrorMessagePassDataProtection(String& AErrorMessage) const;
    const TQxEvalDisplayResult& EvaluateResult(TQxEvaluationConditionResult& AValue) const;
    // Counts a value hidden by data protection as an error too, not just an ordinary exception.
    bool IsError() const { return ExceptionType != QxEvETNone; }
    void RaiseError() const;
    void RaiseErrorExceptDataProtection() const;
};

// Has no Data member: EvalQRAExecutive writes the value into the output parameter it was given,
// and this record tells whether that worked.
struct TQxEvalQRAExecutiveResult {
    TQxEvalErrorType ExceptionType = QxEvETNone;
    String ExceptionError;

    TQxEvaluationConditionResult Status() const;
    const TQxEvalQRAExecutiveResult& ErrorMessage(String& AErrorMessage) const;
    const TQxEvalQRAExecutiveResult& ErrorMessagePassDataProtection(String& AErrorMessage) const;
};

struct TQxEvalAmountResult {
    // Stays 0 for a blank expression and for a failed one alike, so ExceptionType has to be read
    // before a 0 is taken as an amount.
    double Data = 0;
    TQxEvalErrorType ExceptionType = QxEvETNone;
    String ExceptionError;

    TQxEvaluationConditionResult Status() const;
    const TQxEvalAmountResult& Result(double& AValue) const;
    const TQxEvalAmountResult& ErrorMessage(String& AErrorMessage) const;
    const TQxEvalAmountResult& ErrorMessagePassDataProtection(String& AErrorMessage) const;
};
