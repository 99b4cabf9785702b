/*
 * Fills result objects by hand, without an evaluator, and reads them back through getters that
 * write into out parameters and can be chained. The error type decides what comes out: a stored
 * value stays in the object, but a failed or protected result hands out a mask, the error text or
 * a neutral number instead. The raising methods turn the same state into a QxError.
 */
#include <gtest/gtest.h>

#include "expressions/uEvalObjResultTypes.h"
#include "system/uError.h"

namespace {

TEST(EvalResults, ConditionResult) {
    struct Case {
        bool Data;
        TQxEvalErrorType Type;
        TQxEvaluationConditionResult Status;
        const char16_t* Message;
        const char16_t* MessagePass;
    };
    const Case cases[] = {
        {true, QxEvETNone, QxECRTrue, u"", u""},
        {false, QxEvETNone, QxECRFalse, u"", u""},
        {true, QxEvETDataProtection, QxECRDataProtection, u"err", u""},
        {true, QxEvETException, QxECRError, u"err", u"err"},
    };
    for (const auto& c : cases) {
        // Every row passes the text "err", so the empty messages of the first two rows show that
        // the type, not the text, decides what is reported.
        TQxEvalConditionResult r{c.Data, c.Type, u"err"};
        TQxEvaluationConditionResult status;
        String msg, pass;
        r.Result(status).ErrorMessage(msg).ErrorMessagePassDataProtection(pass);
        EXPECT_EQ(status, c.Status);
        EXPECT_EQ(msg, String(c.Message));
        EXPECT_EQ(pass, String(c.MessagePass));
    }
}

TEST(EvalResults, DisplayResultMasksProtectedValue) {
    TQxEvalDisplayResult r;
    r.Data = u"secret";
    r.DataExt = 12;
    r.ExceptionType = QxEvETDataProtection;
    r.ExceptionError = u"chránené";
    String s;
    // The start values differ from the expected 0 and 0xFFFFFF, so a getter that left its
    // parameter untouched would fail here.
    double d = -1;
    Integer color = 0;
    TQxEvaluationConditionResult status;
    r.ResultString(s).ResultExtend(d).ResultBackColor(color).EvaluateResult(status);
    EXPECT_EQ(s, u"*****");
    EXPECT_EQ(d, 0);
    EXPECT_EQ(color, 0xFFFFFF);
    EXPECT_EQ(status, QxECRDataProtection);
    EXPECT_TRUE(r.IsError());
    EXPECT_THROW(r.RaiseError(), QxError);
    EXPECT_NO_THROW(r.RaiseErrorExceptDataProtection());
    TQxEvalDisplayResult copy;
    EXPECT_EQ(r.Result(copy).Data, u"*****");
    EXPECT_EQ(copy.Data, u"*****");
}

TEST(EvalResults, DisplayResultSuccessAndError) {
    TQxEvalDisplayResult r;
    r.Data = u"x";
    // 0.256 is 25.6 percent and is rounded to 26.
    r.DataExt = 0.256;
    TQxEvalDisplayResult p;
    EXPECT_EQ(r.ResultPercent(p).Data, u"26%");
    Integer color = 0;
    // The fraction is cut, not rounded: 255.9 gives 255.
    r.DataExt = 255.9;
    r.ResultBackColor(color);
    EXPECT_EQ(color, 255);
    r.DataExt = 1e300; // not a colour
    r.ResultBackColor(color);
    EXPECT_EQ(color, 0xFFFFFF);
    // Day zero of a TDateTime is 1899-12-30.
    r.DataExt = 0;
    TQxEvalDisplayResult dt;
    EXPECT_EQ(r.ResultDateTime(dt, u"yyyy-mm-dd").Data, u"1899-12-30");
    EXPECT_NO_THROW(r.RaiseError());

    r.ExceptionType = QxEvETException;
    r.ExceptionError = u"zlý výraz";
    r.DataExt = 5;
    String s;
    r.ResultString(s);
    EXPECT_EQ(s, u"zlý výraz");
    EXPECT_EQ(r.ResultPercent(p).Data, u"zlý výraz");
    EXPECT_EQ(p.DataExt, 0);
    try {
        r.RaiseErrorExceptDataProtection();
        FAIL();
    } catch (const QxError& e) {
        EXPECT_EQ(e.ErrorCode(), 0);
    }
}

TEST(EvalResults, AmountAndExecutiveResults) {
    TQxEvalAmountResult a{2.5, QxEvETNone, u""};
    double d = 0;
    a.Result(d);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(a.Status(), QxECRTrue);
    // Data still holds 2.5; the changed type alone makes Result give 0.
    a.ExceptionType = QxEvETException;
    a.Result(d);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(a.Status(), QxECRError);
    TQxEvalQRAExecutiveResult e{QxEvETDataProtection, u"dp"};
    String m, mp;
    e.ErrorMessage(m).ErrorMessagePassDataProtection(mp);
    EXPECT_EQ(e.Status(), QxECRDataProtection);
    EXPECT_EQ(m, u"dp");
    EXPECT_EQ(mp, u"");
}

} // namespace
