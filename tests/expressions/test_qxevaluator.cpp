// The variable-resolving evaluator: variables through providers, the one-call entry points and their
// conversions, errors and faults.
#include "expressions/EvalFixture.h"

#include "backend/iTCPComm.h"
#include "business/uBusinessDescriptions.h"
#include "expressions/uEvalObj.h"
#include "expressions/uQxQREvaluator.h"
#include "persist/uParamsScalar.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLFloats.h"
#include "runtime/uCoreFunc.h"

namespace {

// Adds an object evaluator and parameters of different types to the common fixture: D is a date
// that can be read as a number or as text, and B has a type the evaluator reports as unknown.
// TCPLOST raises a lost connection while it is evaluated, for checking which exceptions get
// through.
class QxEvalTest : public EvalTest {
protected:
    void SetUp() override {
        // Has to come first, since Channel and Library used below belong to the base fixture.
        EvalTest::SetUp();
        Obj.SetReportChannel(Channel);
        Params.reset(new TQxParameters());
        Params->NewFromDataType(dtInteger, u"N")->SetAsInteger(7);
        Params->NewFromDataType(dtString, u"S")->SetAsString(u"text");
        Params->NewFromDataType(dtDateTime, u"D")->SetAsDateTime(EncodeDate(2024, 3, 5));
        Params->NewFromDataType(dtBytes, u"B");
        Library->RegisterFunction(u"TCPLOST", [] {
            auto f = std::make_unique<TestFunction>();
            f->Body = [](const std::vector<TQREvResult>&) -> TQREvResult { throw ETCPDisconnected(u"spojenie"); };
            return f;
        });
    }
    // Binds the parameters for one call, as the object evaluator's per-call operations do.
    template <class F> auto WithParams(F f) {
        String r, e;
        (void)Obj.TryEvalObjectAsString(nullptr, Params.get(), u"1", r, e);
        return f();
    }
    TQxObjectEvaluator Obj;
    std::unique_ptr<TQxParameters> Params;
};

TEST_F(QxEvalTest, UnknownNamesAreErrorResultsNotExceptions) {
    // No parameters are given to this evaluator, so no name can be resolved.
    TQxQREvaluator ev;
    ev.SetReportChannel(Channel);
    const TQREvResult r = ev.Eval(u"Price * 2");
    EXPECT_EQ(r.Kind, resError);
    EXPECT_EQ(r.strResult, u"Neznáma premenná: PRICE"); // bare names as the parser hands them over
    Int64 n = 5;
    String error;
    EXPECT_FALSE(ev.TryEvalAsInteger(u"[Unit Price] + 1", n, error));
    EXPECT_EQ(error, u"Neznáma premenná: UnitPrice"); // the prepared text has no blanks, in brackets neither
    // Empty brackets hold no name to report, so the general error text comes back instead of the
    // unknown variable one.
    EXPECT_EQ(ev.Eval(u"[]").strResult, u"Chyba");
}

// Integers are rounded half to even, so 2.5 gives 2 and 3.5 gives 4. A number too close to zero is
// false as a Boolean, yet 0.0000004 keeps its value as a float. A blank expression is no error: it
// gives true, 0 or an empty text depending on the form that was called.
TEST_F(QxEvalTest, TypedConversionsOfEveryResultKind) {
    TQxQREvaluator ev;
    ev.SetReportChannel(Channel);
    struct Case {
        const char16_t* Expr;
        bool Ok;
        bool Bool;
        Int64 Int;
        double Float;
        const char16_t* Text;
    };
    // expression, converts?, as Boolean, as Integer, as Float, as String
    const Case cases[] = {
        {u"", true, true, 0, 0, u""},
        {u"   ", true, true, 0, 0, u""},
        {u"12", true, true, 12, 12, u"12"},
        {u"0", true, false, 0, 0, u"0"},
        {u"0.0000004", true, false, 0, 0.0000004, u"4E-7"},
        {u"2.5", true, true, 2, 2.5, u"2.5"},
        {u"3.5", true, true, 4, 3.5, u"3.5"},
        {u"1 = 1", true, true, 1, 1, u"Áno"},
        {u"1 = 2", true, false, 0, 0, u"Nie"},
        {u"'  '", false, false, 0, 0, u"  "},
        {u"'42'", true, true, 42, 42, u"42"},
    };
    for (const Case& c : cases) {
        bool b = false;
        // No row expects -1, so a conversion that reports success without writing its result is
        // noticed; the same goes for the float below.
        Int64 i = -1;
        Extended f = -1;
        String s, e;
        EXPECT_TRUE(ev.TryEvalAsBoolean(c.Expr, b, e)) << Utf8(c.Expr);
        EXPECT_EQ(b, c.Bool) << Utf8(c.Expr);
        EXPECT_EQ(ev.TryEvalAsString(c.Expr, s, e), true) << Utf8(c.Expr);
        EXPECT_EQ(s, c.Text) << Utf8(c.Expr);
        // Only the number forms can fail in this table: a text of blanks holds no number, though
        // it still has a Boolean and a text value.
        if (!c.Ok) continue;
        EXPECT_TRUE(ev.TryEvalAsInteger(c.Expr, i, e)) << Utf8(c.Expr) << Utf8(e);
        EXPECT_EQ(i, c.Int) << Utf8(c.Expr);
        EXPECT_TRUE(ev.TryEvalAsFloat(c.Expr, f, e)) << Utf8(c.Expr);
        EXPECT_DOUBLE_EQ(f, c.Float) << Utf8(c.Expr);
    }
    String s, e;
    EXPECT_TRUE(ev.TryEvalAsString(u"1234.5", s, e, u"#,##0.00"));
    // The expected text comes from FormatFloat itself, so the check does not depend on the
    // separators in use.
    EXPECT_EQ(s, QRLFloat::FormatFloat(u"#,##0.00", 1234.5));
    EXPECT_TRUE(ev.TryEvalAsString(u"1234.5", s, e));
    EXPECT_EQ(s, u"1234.5");
    EXPECT_TRUE(ev.TryEvalAsString(u"12345678901234", s, e)); // 64-bit, whole
    EXPECT_EQ(s, u"12345678901234");
}

TEST_F(QxEvalTest, ConversionFailuresAndTheirTexts) {
    TQxQREvaluator ev;
    ev.SetReportChannel(Channel);
    Int64 i = 0;
    Extended f = 0;
    TDateTime d = 1;
    String e;
    EXPECT_FALSE(ev.TryEvalAsInteger(u"'12a'", i, e));
    EXPECT_EQ(e, u"'12a' is not a valid integer value");
    EXPECT_FALSE(ev.TryEvalAsFloat(u"'x1'", f, e));
    EXPECT_EQ(e, u"'x1' is not a valid floating point value");
    EXPECT_FALSE(ev.TryEvalAsDateTime(u"'32.13.2024'", d, e));
    EXPECT_EQ(e, u"'32.13.2024' is not a valid date and time");
    // A failed date conversion overwrites the preset 1 with the null date, so the caller's earlier
    // value is lost.
    EXPECT_EQ(d, CFxDate::NullDate());
    // a double beyond the 64-bit range is refused, never wrapped
    EXPECT_FALSE(ev.TryEvalAsInteger(u"1E30", i, e));
    // Compares only the fixed part of the message, so the spelling of the number does not matter.
    EXPECT_NE(e.find(u"is not a valid integer value"), String::npos);

    // The raising form wraps the conversion error: the message holds the reason and then the
    // expression. Both the code and the text are examined, hence the explicit catch, with
    // ADD_FAILURE for the case that nothing is raised.
    try {
        (void)ev.EvalAsInteger(u"'abc'");
        ADD_FAILURE();
    } catch (const QxError& x) {
        EXPECT_EQ(x.ErrorCode(), 15600);
        EXPECT_EQ(x.Message(), u"Pri vyhodnocovaní výrazu došlo k chybe:\r\n'abc' is not a valid integer value\r\n\r\n"
                               u"Výraz:\r\n'abc'");
    }
    // The Def forms answer with the default both for a failed conversion and for an unknown name.
    // With a good expression the default is ignored, as 1 = 1 with the default false shows.
    EXPECT_EQ(ev.EvalAsIntegerDef(u"'abc'", -3), -3);
    EXPECT_EQ(ev.EvalAsStringDef(u"Nothing", u"def"), u"def");
    EXPECT_EQ(ev.EvalAsString(u"'a' + 'b'"), u"ab");
    EXPECT_TRUE(ev.EvalAsBooleanDef(u"1 = 1", false));
    EXPECT_DOUBLE_EQ(ev.EvalAsFloat(u"1/4"), 0.25);
}

// Eval turns an exception into an error result carrying its message, but a lost connection and the
// QxError with code 10502 pass through to the caller. Code 15000 does not, so the code decides and
// not the class. EvalExcept lets data protection through as well.
TEST_F(QxEvalTest, ExceptionsBecomeErrorsExceptThosePassedOn) {
    TQxQREvaluator ev;
    ev.SetReportChannel(Channel);
    EXPECT_EQ(ev.Eval(u"PROTECTED()").Kind, resError);
    EXPECT_EQ(ev.Eval(u"PROTECTED()").strResult, u"Nemáte prístup k údaju");
    EXPECT_THROW(ev.EvalExcept(u"PROTECTED()"), EDataProtection);
    EXPECT_EQ(ev.Eval(u"RAISEQX(15000)").strResult, u"Chyba servera");
    EXPECT_THROW(ev.Eval(u"RAISEQX(10502)"), QxError);
    EXPECT_THROW(ev.Eval(u"TCPLOST()"), ETCPDisconnected);
    String s, e;
    // The text form evaluates with DateAsString switched on, so the flag has to be put back even
    // when an exception leaves the call.
    EXPECT_THROW(ev.TryEvalAsString(u"TCPLOST()", s, e), ETCPDisconnected);
    EXPECT_FALSE(ev.DateAsString()); // restored also when the call raised
    // data protection reaches the typed forms as an error text
    bool b = true;
    EXPECT_FALSE(ev.TryEvalAsBoolean(u"PROTECTED()", b, e));
    EXPECT_TRUE(b); // the preset stays
    EXPECT_EQ(e, u"Nemáte prístup k údaju");
}

TEST_F(QxEvalTest, DatesAsTextOnlyWhereAsked) {
    // Taken from the parameter itself, so the test holds whatever the date format is.
    const String dateText = Params->ParamByName(u"D")->AsString();
    String s, e;
    ASSERT_TRUE(Obj.TryEvalObjectAsString(nullptr, Params.get(), u"D", s, e)) << Utf8(e);
    EXPECT_EQ(s, dateText);
    EXPECT_FALSE(Obj.DateAsString());
    // 5 March 2024 is day 45356, so the comparison with 45000 holds when D is read as a number.
    const TQREvResult number = Obj.EvalCondition(Params.get(), u"D > 45000").Data ? TQREvResult::Bool(true)
                                                                                    : TQREvResult::Bool(false);
    EXPECT_TRUE(number.booResult); // a number while DateAsString is off
    // Here the object is null and the variables come from the parameters alone. The result is the
    // date as text, and the flag is off again afterwards.
    EXPECT_EQ(Obj.EvalDisplayWithDateTimeOption(IPtr<IQxBusinessObject>(), Params.get(), u"D", u"").Data, dateText);
    EXPECT_FALSE(Obj.DateAsString());
    // every other kind of parameter: its value or the unknown-type error
    Extended f = 0;
    EXPECT_TRUE(Obj.TryEvalObjectAsFloat(nullptr, Params.get(), u"N * 2", f, e));
    EXPECT_EQ(f, 14);
    EXPECT_FALSE(Obj.TryEvalObjectAsFloat(nullptr, Params.get(), u"B", f, e));
    EXPECT_EQ(e, u"Neznámy dátový typ: dtBytes");
}

TEST_F(QxEvalTest, QRAExecutiveStoresByKindAndNeverCutsIntegers) {
    TQxQREvaluator ev;
    ev.SetReportChannel(Channel);
    // CreateFromDataType returns a new parameter that the caller has to free.
    std::unique_ptr<TQxParameter> i32(TQxParameter::CreateFromDataType(dtInteger, u"I"));
    std::unique_ptr<TQxParameter> i64(TQxParameter::CreateFromDataType(dtInt64, u"L"));
    std::unique_ptr<TQxParameter> str(TQxParameter::CreateFromDataType(dtString, u"T"));
    i32->SetAsInteger(5);
    // 4294967297 is 2 to the power of 32 plus 1. Cut to 32 bits it would become 1, a believable
    // wrong value, so the Int64 parameter stores it whole and the integer one refuses it with an
    // error.
    TQxEvalQRAExecutiveResult r = ev.EvalQRAExecutive(u"4294967297", i64.get());
    EXPECT_EQ(r.ExceptionType, QxEvETNone);
    EXPECT_EQ(i64->GetAsInt64(), 4294967297LL);
    r = ev.EvalQRAExecutive(u"4294967297", i32.get());
    EXPECT_EQ(r.ExceptionType, QxEvETException);
    EXPECT_EQ(r.ExceptionError, u"Hodnota 4294967297 sa nevojde do celého čísla položky I");
    EXPECT_EQ(i32->AsInteger(), 5); // untouched
    r = ev.EvalQRAExecutive(u"-12", i32.get());
    EXPECT_EQ(i32->AsInteger(), -12);
    r = ev.EvalQRAExecutive(u"'a' + 'b'", str.get());
    EXPECT_EQ(str->AsString(), u"ab");
    // A blank expression is neither an error nor a value: the parameter keeps the "ab" of the call
    // before.
    r = ev.EvalQRAExecutive(u"  ", str.get());
    EXPECT_EQ(r.ExceptionType, QxEvETNone);
    EXPECT_EQ(str->AsString(), u"ab");
    r = ev.EvalQRAExecutive(u"Missing", str.get());
    EXPECT_EQ(r.ExceptionType, QxEvETException);
    EXPECT_EQ(r.ExceptionError, u"Neznáma premenná: MISSING");
    r = ev.EvalQRAExecutive(u"PROTECTED()", str.get());
    // Refused access has its own exception type, so a caller can tell it from a faulty expression.
    EXPECT_EQ(r.ExceptionType, QxEvETDataProtection);
    // nothing is passed on here, not even a lost connection
    r = ev.EvalQRAExecutive(u"TCPLOST()", str.get());
    EXPECT_EQ(r.ExceptionType, QxEvETException);
}

TEST_F(QxEvalTest, AmountIsANumberOrAnError) {
    TQxQREvaluator ev;
    ev.SetReportChannel(Channel);
    EXPECT_DOUBLE_EQ(ev.EvalAmount(u"10 / 4").Data, 2.5);
    // 9007199254740993 is 2 to the power of 53 plus 1, which a double cannot hold. The amount is a
    // double, so it becomes the neighbouring 9007199254740992.
    EXPECT_DOUBLE_EQ(ev.EvalAmount(u"9007199254740993").Data, 9007199254740992.0);
    TQxEvalAmountResult r = ev.EvalAmount(u"'12' {a comment}");
    EXPECT_EQ(r.ExceptionType, QxEvETException);
    // The text '12' is not converted to a number here, unlike '42' in the typed forms. The message
    // quotes the expression as it was given, including its brace comment.
    EXPECT_EQ(r.ExceptionError, u"Výsledok výrazu \"'12' {a comment}\" nie je číslo.");
    r = ev.EvalAmount(u"");
    EXPECT_EQ(r.ExceptionType, QxEvETNone);
    // An empty expression is an amount of zero without an error.
    EXPECT_EQ(r.Data, 0);
    EXPECT_EQ(ev.EvalAmount(u"PROTECTED()").ExceptionType, QxEvETDataProtection);
}

TEST_F(QxEvalTest, FieldsMultiChangeWritesOrReports) {
    TQxQREvaluator ev;
    ev.SetReportChannel(Channel);
    struct Case {
        TQxDataType Type;
        const char16_t* Expr;
        const char16_t* Value; // the parameter's text afterwards; nullptr: untouched
        const char16_t* Error; // the error line; nullptr: none
    };
    // The text a date parameter gives for 5 March 2024, worked out by a parameter of the same type
    // so that no date format is written into the table.
    const String dateOf5March = [] {
        std::unique_ptr<TQxParameter> p(TQxParameter::CreateFromDataType(dtDateTime, u"F"));
        p->SetAsDateTime(EncodeDate(2024, 3, 5));
        return p->AsString();
    }();
    // Kinds are matched strictly: 1 does not fill a text and 2.5 does not fill an integer, though
    // the integer 3 fills a float. Dates arrive as text with dots; blanks before a part are
    // accepted, a blank after the day is not, and a text with only dots and blanks leaves an empty
    // date. For dtGuid nothing is written and nothing reported.
    const Case cases[] = {
        {dtString, u"'a' + 'b'", u"ab", nullptr},
        {dtString, u"1", nullptr, u"Chyba vo výraze položky \"F\""},
        {dtInteger, u"6 * 7", u"42", nullptr},
        {dtInteger, u"2.5", nullptr, u"Chyba vo výraze položky \"F\""},
        {dtInteger, u"4294967297", nullptr, u"Chyba vo výraze položky \"F\""},
        {dtBoolean, u"1 = 1", u"A", nullptr},
        {dtFloat, u"3", u"3", nullptr},
        {dtDateTime, u"'5.3.2024'", dateOf5March.c_str(), nullptr},
        {dtDateTime, u"' 5. 3.2024'", dateOf5March.c_str(), nullptr},
        {dtDateTime, u"'05.03.2024'", dateOf5March.c_str(), nullptr},
        {dtDateTime, u"'.  .'", u"", nullptr},
        {dtDateTime, u"'5 .3.2024'", nullptr, u"Neplatný dátum \"5 .3.2024\" vo výraze položky \"F\""},
        {dtDateTime, u"'32.1.2024'", nullptr, u"Neplatný dátum \"32.1.2024\" vo výraze položky \"F\""},
        {dtDateTime, u"'1.13.2024'", nullptr, u"Neplatný dátum \"1.13.2024\" vo výraze položky \"F\""},
        {dtDateTime, u"'5-3-2024'", nullptr, u"Neplatný dátum \"5-3-2024\" vo výraze položky \"F\""},
        {dtGuid, u"1", nullptr, nullptr},
        {dtString, u"Missing", nullptr, u"Chyba vo výraze položky \"F\""},
        {dtString, u"PROTECTED()", nullptr,
         u"Výraz pre naplnenie položky \"F\" sa nepodarilo vyhodnotiť z dôvodu ochrany dát \"Nemáte prístup k údaju\""},
    };
    for (const Case& c : cases) {
        TQxBusinessFieldDescRecord def;
        def.Name = u"F";
        def.DataType = c.Type;
        std::unique_ptr<TQxParameter> par(TQxParameter::CreateFromDataType(c.Type, u"F"));
        // Read before the call, because rows without a Value expect exactly this text afterwards.
        const String before = par->AsString();
        TStringList errors;
        ev.FieldsMultiChange(c.Expr, &def, par.get(), &errors);
        EXPECT_EQ(par->AsString(), c.Value ? String(c.Value) : before) << Utf8(c.Expr);
        if (c.Error) {
            // Stops the test if the line is missing, since the next check reads entry 0.
            ASSERT_EQ(errors.Count(), 1) << Utf8(c.Expr);
            EXPECT_EQ(errors.Strings(0), c.Error) << Utf8(c.Expr);
        } else {
            EXPECT_EQ(errors.Count(), 0) << Utf8(c.Expr) << Utf8(errors.Text());
        }
    }
    // a date that cannot be read writes nothing, so no null date reaches many records
    TQxBusinessFieldDescRecord def;
    def.Name = u"F";
    def.DataType = dtDateTime;
    std::unique_ptr<TQxParameter> par(TQxParameter::CreateFromDataType(dtDateTime, u"F"));
    // A real date is set first so that an unwanted write would show. 30 February has a valid form
    // but does not exist.
    par->SetAsDateTime(EncodeDate(2020, 1, 1));
    TStringList errors;
    ev.FieldsMultiChange(u"'30.2.2024'", &def, par.get(), &errors);
    EXPECT_EQ(par->AsDateTime(), EncodeDate(2020, 1, 1));
    EXPECT_EQ(errors.Count(), 1);
    // another exception is the caller's
    EXPECT_THROW(ev.FieldsMultiChange(u"TCPLOST()", &def, par.get(), &errors), ETCPDisconnected);
}

TEST_F(QxEvalTest, PreparedVariablesSeeTheDataOfTheMoment) {
    // a prepared queue asks again at every evaluation
    Params->ParamByName(u"N")->SetAsInteger(1);
    // The same condition is evaluated before and after N changes from 1 to 2, so a value kept from
    // the first call would wrongly give true again.
    EXPECT_EQ(Obj.EvalCondition(Params.get(), u"N = 1").Data, true);
    Params->ParamByName(u"N")->SetAsInteger(2);
    EXPECT_EQ(Obj.EvalCondition(Params.get(), u"N = 1").Data, false);
    // a clone answers through its own providers
    std::unique_ptr<TQREvaluator> clone = Obj.Clone();
    // Clone returns a pointer to the base class; the cast proves that the copy is still an object
    // evaluator and not just a plain one.
    auto* copy = dynamic_cast<TQxObjectEvaluator*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->EvalCondition(Params.get(), u"N = 2").Data, true);
    // The parameters were passed for a single call, and the clone holds no variables once it is
    // over.
    EXPECT_EQ(copy->Variables(), nullptr);
}

// Assign copies settings such as DateAsString between evaluators of this class. A plain
// TQREvaluator is accepted by the compiler, so the kind is checked at run time and a wrong one
// raises EInvalidCast.
TEST_F(QxEvalTest, AssignFromAnotherKindOfEvaluatorIsRefused) {
    TQxQREvaluator ev;
    ev.SetDateAsString(true);
    TQxQREvaluator other;
    other.Assign(ev);
    EXPECT_TRUE(other.DateAsString());
    TQREvaluator plain;
    EXPECT_THROW(other.Assign(plain), EInvalidCast);
}

} // namespace
