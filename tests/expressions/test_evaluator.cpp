// The report-expression evaluator: parsing by priority, literals, names through channels and datasets,
// conversions, the condition and display entry points, aggregation and the nesting limit.
#include "expressions/EvalFixture.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include "datasets/RxMemDS.h"
#include "frame/iCfgReaderACe.h"
#include "platform/db/DB.h"
#include "platform/rtl/Variants.h"
#include "runtime/EnvPins.h"
#include "runtime/iGenericsCollectionsFactory.h"

namespace {

// Kind selects the one payload that counts; the others keep neutral values and are not compared.
// Str serves both strings and error texts.
struct Expected {
    TQREvResultType Kind;
    Int64 Int = 0;
    double Dbl = 0;
    String Str;
    bool Bool = false;
};
Expected EI(Int64 v) { return {resInt, v, 0, String(), false}; }
Expected ED(double v) { return {resDouble, 0, v, String(), false}; }
Expected ES(const String& v) { return {resString, 0, 0, v, false}; }
Expected EB(bool v) { return {resBool, 0, 0, String(), v}; }
Expected EE(const String& v) { return {resError, 0, 0, v, false}; }

// A wrong kind ends this helper at once, since the payload would mean nothing, and prints
// strResult, which holds the error text if the evaluation failed. The calling test goes on with
// its next row.
void ExpectResult(const TQREvResult& r, const Expected& e) {
    ASSERT_EQ(r.Kind, e.Kind) << Utf8(r.strResult);
    switch (e.Kind) {
    case resInt: EXPECT_EQ(r.intResult, e.Int); break;
    case resDouble: EXPECT_DOUBLE_EQ(r.dblResult, e.Dbl); break;
    case resBool: EXPECT_EQ(r.booResult, e.Bool); break;
    default: EXPECT_EQ(Utf8(r.strResult), Utf8(e.Str)); break;
    }
}

// The error text for an operator that finds no operand, as opposed to the empty text of a lone
// name that nothing resolves.
const String kIncomplete = SQREvIncomplete;

TEST_F(EvalTest, ExpressionsByPriorityAndTheirLiterals) {
    struct Case {
        // Holds the source line of the row. All rows share the assertions in the loop, so the
        // trace built from it is what tells which row failed.
        int Line;
        const char16_t* Text;
        Expected Result;
    };
    // Operators of one level group from the left: 10-4-3 is (10-4)-3 = 3. Division gives a double
    // even when it comes out even, so 8 / 4 * 2 is 4.0. A literal too large for 64 bits becomes a
    // double, but integer arithmetic that leaves the range is an error. AND and OR work on the
    // bits of integers, 6 AND 3 being 2, and logically on booleans. Faults come back as error
    // results, not as exceptions.
    const Case cases[] = {
        {__LINE__, u"2 + 3 * 4", EI(14)},
        {__LINE__, u"10-4-3", EI(3)},
        {__LINE__, u"10-4+3", EI(9)},
        {__LINE__, u"8/4/2", ED(1.0)},
        {__LINE__, u"8 / 4 * 2", ED(4.0)},
        {__LINE__, u"2-(3-1)", EI(0)},
        {__LINE__, u"5\u00963", EI(2)}, // the dash of the Windows code page is a minus
        {__LINE__, u"-2 * 3", EI(-6)},
        {__LINE__, u"2*(-3)", EI(-6)},
        {__LINE__, u"+7", EI(7)},
        // the language reads it so: the minus splits first and leaves "2 * " without its right operand
        {__LINE__, u"2 * -3", EE(u"Chyba vo výraze: ")},
        // the language reads it so: one comparison per level, the rest reaches a factor whole
        {__LINE__, u"1 = 1 = 1", EE(u"Nedovolený znak v numerickej konštante \"1 = 1\"")},
        {__LINE__, u"(1 = 1) = (1 = 1)", EB(true)},
        {__LINE__, u"1 <> 2", EB(true)},
        {__LINE__, u"2 <= 2", EB(true)},
        {__LINE__, u"3 >= 4", EB(false)},
        {__LINE__, u"3 > 2", EB(true)},
        {__LINE__, u"'abc' < 'abd'", EB(true)},
        {__LINE__, u"'a' = 'A'", EB(false)},
        {__LINE__, u"'a' + 'b'", ES(u"ab")},
        {__LINE__, u"'it''s'", ES(u"it''s")},
        {__LINE__, u"'a+b' + '(c'", ES(u"a+b(c")},
        {__LINE__, u"'", ES(u"")},
        {__LINE__, u"'abc", EE(u"Chýbajúci '")},
        {__LINE__, u"(1+2", EE(u"Chýbajúci )")},
        {__LINE__, u"[abc", EE(u"Chýbajúci ]")},
        {__LINE__, u"1e3", ED(1000.0)},
        {__LINE__, u"1.5", ED(1.5)},
        {__LINE__, u"12a", EE(u"Nedovolený znak v numerickej konštante \"12a\"")},
        {__LINE__, u"1.2.3", EE(u"Nedovolený znak v numerickej konštante \"1.2.3\"")},
        {__LINE__, u"99999999999999999999", ED(1e20)},
        {__LINE__, u"9223372036854775807", EI(INT64_MAX)},
        {__LINE__, u"4000000000 * 3", EI(12000000000LL)},
        {__LINE__, u"9223372036854775807 + 1", EE(SQREvIntegerOverflow)},
        {__LINE__, u"0 - 9223372036854775807 - 2", EE(SQREvIntegerOverflow)},
        {__LINE__, u"not 1", EI(-1)},
        {__LINE__, u"not(1=2)", EB(true)},
        {__LINE__, u"NOT (1=1)", EB(false)},
        {__LINE__, u"3 or 4", EI(7)},
        {__LINE__, u"6 AND 3", EI(2)},
        {__LINE__, u"(1=1) and (1=2)", EB(false)},
        {__LINE__, u"(1=2) or (1=1)", EB(true)},
        {__LINE__, u"1.5 or 1", EE(u"Operátor OR nie je kompatibilný s numerickým výrazom")},
        {__LINE__, u"7 / 0", EE(u"Nie je možné deliť nulou")},
        {__LINE__, u"7 / 2", ED(3.5)},
        {__LINE__, u"'x' - 1", EE(u"Nie je možné odčítať znakový výraz")},
        {__LINE__, u"1 + 'a'", ES(u"1a")},
        {__LINE__, u"'x' + (1 = 1)", ES(u"xÁno")},
        {__LINE__, u"", ES(u" ")},
        {__LINE__, u"#1", EE(u"Chyba vo výraze: #1")},
        {__LINE__, u"_x", EE(u"Chyba vo výraze: _x")},
        {__LINE__, u"1 +", EE(u"Nedovolený znak v numerickej konštante \"1 +\"")},
        {__LINE__, u"()", EE(u"Chyba vo výraze: ")},
        // a name that nothing resolves leaves a gap: the operator finds no operand
        {__LINE__, u"notes", EE(u"")},
        {__LINE__, u"1 + nothing", EE(kIncomplete)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        ExpectResult(Ev.Calculate(c.Text), c.Result);
    }
}

TEST_F(EvalTest, DecimalCommaOfTheUserLocale) {
    UserLocalePin locale("sk_SK");
    // The separator applies to output alone: the literal 1.5 is still read with a point, while the
    // displayed 1.25 comes out as "1,25".
    FormatSettings.DecimalSeparator = u',';
    ExpectResult(Ev.Calculate(u"1.5"), ED(1.5));
    ExpectResult(Ev.Calculate(u"1.5 + 1"), ED(2.5));
    EXPECT_EQ(Ev.EvalDisplay(u"1.25", u"").Data, u"1,25");
    // the thread and the process disagree on the separator: a literal still reads the same
    FormatSettings.DecimalSeparator = u'.';
    ExpectResult(Ev.Calculate(u"1.5"), ED(1.5));
}

// Three datasets share the field Amount, so each row shows which one served the name: 12 comes
// from Orders, 5 from Items, and the closed one has no record to give.
TEST_F(EvalTest, NamesGoToTheLibraryFirstAndThenToTheFields) {
    TRxMemoryData orders;
    orders.SetName(u"Orders");
    orders.FieldDefs()->Add(u"Amount", ftInteger);
    orders.FieldDefs()->Add(u"Unit Price", ftFloat);
    orders.FieldDefs()->Add(u"Note", ftWideString, 20);
    // The bare word IF calls the function, as other tests do; [IF] skips the functions and reads
    // this field, hence the 99 below.
    orders.FieldDefs()->Add(u"IF", ftInteger); // a field named like a function
    orders.Open();
    // Values follow the order in which the fields were added: Amount 12, Unit Price 2.5, Note
    // "first", IF 99.
    orders.AppendRecord({12, 2.5, String(u"first"), 99});
    TRxMemoryData items;
    items.SetName(u"Items");
    items.FieldDefs()->Add(u"Amount", ftInteger);
    items.Open();
    items.AppendRecord({5});
    TRxMemoryData closed;
    closed.SetName(u"Closed");
    closed.FieldDefs()->Add(u"Amount", ftInteger);
    // The order of the list matters: a bare name is served by the first active dataset that has
    // the field. The list holds plain pointers to the datasets declared above.
    auto sets = CFxCollectionsFactory<TDataSet*>::NewList();
    sets->Add(&closed); // inactive: skipped
    sets->Add(&orders);
    sets->Add(&items);
    Ev.SetDataSetsList(sets);
    struct Case {
        int Line;
        const char16_t* Text;
        Expected Result;
    };
    const Case cases[] = {
        {__LINE__, u"Amount * 2", EI(24)},         // the first active dataset with the field
        {__LINE__, u"amount()", EI(12)},           // F() and F resolve alike
        {__LINE__, u"Items.Amount", EI(5)},        // qualified by the dataset's name
        {__LINE__, u"[items.amount] + 1", EI(6)},
        {__LINE__, u"[Unit Price] * 2", ED(5.0)},  // the bracket keeps its blank
        {__LINE__, u"Note + '!'", ES(u"first!")},
        {__LINE__, u"[IF]", EI(99)},               // brackets go to the fields directly
        {__LINE__, u"Closed.Amount", EE(u"")},
        {__LINE__, u"Missing + 1", EE(kIncomplete)},
        {__LINE__, u"Amount(1)", EE(u"Neznáma funkcia: AMOUNT")}, // with arguments the library's error stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        ExpectResult(Ev.Calculate(c.Text), c.Result);
    }
    // the condition entry point prepares the text: the blank inside the brackets goes too, so the
    // name read is UNITPRICE, which this dataset lacks
    EXPECT_TRUE(Ev.EvalCondition(u"([Amount] > 2) AND (Amount = 12)").Data);
    // With the name unresolved the comparison lacks its left operand, so the condition ends in the
    // incomplete error and not in a plain false.
    const TQxEvalConditionResult spaced = Ev.EvalCondition(u"[Unit Price] > 2");
    EXPECT_EQ(spaced.ExceptionType, QxEvETException);
    EXPECT_EQ(Utf8(spaced.ExceptionError), Utf8(kIncomplete));

    // without a registered channel a bare name is not looked up at all; a bracketed one still is
    Ev.SetReportChannel(u"NoSuchChannel");
    ExpectResult(Ev.Calculate(u"Amount"), EE(u""));
    ExpectResult(Ev.Calculate(u"[Amount]"), EI(12));

    // a clone has the channel and the datasets
    Ev.SetReportChannel(Channel);
    // The sum needs both settings: the bare Amount resolves only with a registered channel, and
    // the values 12 and 5 come from the datasets.
    std::unique_ptr<TQREvaluator> clone = Ev.Clone();
    EXPECT_EQ(clone->ReportChannel(), Channel);
    ExpectResult(clone->Calculate(u"Amount + Items.Amount"), EI(17));
    // Without a list even a bracketed name finds nothing, which gives an error result with an
    // empty text, not an exception.
    Ev.SetDataSetsList(nullptr);
    ExpectResult(Ev.Calculate(u"[Amount]"), EE(u""));
}

TEST_F(EvalTest, TheChannelRegistryMustBeThere) {
    IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(GetTopAppContext());
    // An unknown channel name merely leaves names unresolved, but without the registry itself
    // Prepare already raises as soon as the text contains a name.
    internals->UnregisterExtension(IQxReportChannels::IID, false);
    EXPECT_THROW(Ev.Prepare(u"Name"), EIntfCastError);
    // literals need no functions
    ExpectResult(Ev.Calculate(u"1 + 1"), EI(2));
}

TEST_F(EvalTest, Conversions) {
    // The text is prepared once and then read through several conversions. 4000000000 is above the
    // 32-bit maximum of 2147483647, so it fits the string, the float and the 64-bit variant but
    // not AsInteger.
    Ev.Prepare(u"4000000000");
    EXPECT_EQ(Ev.AsString(), u"4000000000");
    EXPECT_EQ(Ev.AsFloat(), 4000000000.0);
    // never cut to the low 32 bits
    EXPECT_THROW(Ev.AsInteger(), EIntOverflow);
    EXPECT_EQ(Ev.AsVariant().AsInt64(), 4000000000LL);
    EXPECT_THROW(Ev.AsBoolean(), Exception);

    struct Case {
        int Line;
        const char16_t* Text;
        // INT_MIN is the marker for a row that must raise, so it can't serve as an ordinary
        // expected value in this table.
        Integer Int; // INT_MIN: raises
    };
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Strings and booleans are not
    // converted, not even '7', and a failed expression such as 1/0 is reported here as not
    // numeric, without its own error text.
    const Case ints[] = {
        {__LINE__, u"-7", -7}, {__LINE__, u"2.5", 2}, {__LINE__, u"3.5", 4}, {__LINE__, u"2147483647", INT_MAX},
        {__LINE__, u"'7'", INT_MIN}, {__LINE__, u"(1=1)", INT_MIN}, {__LINE__, u"1/0", INT_MIN},
    };
    for (const Case& c : ints) {
        SCOPED_TRACE(c.Line);
        Ev.Prepare(c.Text);
        if (c.Int == INT_MIN) {
            try {
                Ev.AsInteger();
                ADD_FAILURE();
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), u"Nie je numerická hodnota");
            }
        } else {
            EXPECT_EQ(Ev.AsInteger(), c.Int);
        }
    }
    // A string converts to a boolean if it spells true or false, in upper or lower case; 'yes'
    // raises, as the number did above.
    Ev.Prepare(u"'TrUe'");
    EXPECT_TRUE(Ev.AsBoolean());
    Ev.Prepare(u"'false'");
    EXPECT_FALSE(Ev.AsBoolean());
    Ev.Prepare(u"'yes'");
    try {
        Ev.AsBoolean();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Nie je boolovská hodnota");
    }
    // The boolean turns into the word "Áno" only as a string; the variant keeps it as a boolean.
    Ev.Prepare(u"1 = 1");
    EXPECT_EQ(Ev.AsString(), u"Áno");
    EXPECT_TRUE(Ev.AsVariant().AsBoolean());
    Ev.Prepare(u"'abc'");
    EXPECT_THROW(Ev.AsFloat(), Exception);
    EXPECT_EQ(Ev.AsVariant().AsString(), u"abc");
    Ev.Prepare(u"1.25");
    EXPECT_EQ(Ev.AsString(), u"1.25");
    // Unlike AsInteger, AsString passes on the evaluator's own text, with a general prefix in
    // front of it.
    Ev.Prepare(u"1/0");
    try {
        Ev.AsString();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Chyba vo výraze: Nie je možné deliť nulou");
    }
    EXPECT_THROW(Ev.AsVariant(), Exception);

    // After UnPrepare there is nothing to evaluate, and Value raises instead of returning an error
    // result.
    Ev.UnPrepare();
    EXPECT_FALSE(Ev.Prepared());
    try {
        Ev.Value();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Evaluátor nie je pripravený");
    }
}

TEST_F(EvalTest, Conditions) {
    struct Case {
        int Line;
        const char16_t* Text;
        bool Data;
        TQxEvalErrorType Error;
        const char16_t* Message;
    };
    // A condition with no content, or with just a comment in braces, counts as true, whereas a
    // string literal of blanks is false. Numbers are true unless zero. A failure always leaves
    // Data false, so the error type must be read to tell it from a condition that was simply not
    // met; denied access has a type of its own.
    const Case cases[] = {
        {__LINE__, u"", true, QxEvETNone, u""},
        {__LINE__, u"  {only a comment}  ", true, QxEvETNone, u""},
        {__LINE__, u"'  '", false, QxEvETNone, u""},
        {__LINE__, u"'x'", true, QxEvETNone, u""},
        {__LINE__, u"0.0", false, QxEvETNone, u""},
        {__LINE__, u"0", false, QxEvETNone, u""},
        {__LINE__, u"2", true, QxEvETNone, u""},
        {__LINE__, u"1 = 2", false, QxEvETNone, u""},
        {__LINE__, u"1 = 1; 1 = 2", true, QxEvETNone, u""}, // the first statement only
        {__LINE__, u"(1=1)AND(2=2)", true, QxEvETNone, u""},
        {__LINE__, u"{x} 1 {y} = 1", true, QxEvETNone, u""},
        {__LINE__, u"not (1 = 1) or (2 = 2)", true, QxEvETNone, u""},
        {__LINE__, u"1 / 0", false, QxEvETException, u"Nie je možné deliť nulou"},
        {__LINE__, u"PROTECTED() = 1", false, QxEvETDataProtection, u"Nemáte prístup k údaju"},
        {__LINE__, u"RAISEQX(7)", false, QxEvETException, u"Chyba servera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        TQxEvalConditionResult r = Ev.EvalCondition(c.Text);
        EXPECT_EQ(r.Data, c.Data);
        EXPECT_EQ(r.ExceptionType, c.Error);
        EXPECT_EQ(Utf8(r.ExceptionError), Utf8(c.Message));
    }
    // the server's own codes go on to the caller
    for (Integer code : {15000, 15001}) {
        try {
            Ev.EvalCondition(u"RAISEQX(" + IntToStr(code) + u")");
            ADD_FAILURE();
        } catch (const QxError& e) {
            EXPECT_EQ(e.ErrorCode(), code);
        }
    }
}

TEST_F(EvalTest, DisplayTexts) {
    // The expected texts contain a decimal point, so the locale is fixed before anything is
    // formatted.
    UserLocalePin locale(kInvariantLocale);
    struct Case {
        int Line;
        const char16_t* Text;
        const char16_t* Format;
        const char16_t* Data;
        double DataExt;
        bool DataBool;
        bool DataIsString;
        TQxEvalErrorType Error;
        Integer Code;
    };
    // 9007199254740993 is 2^53 + 1, which a double can't hold: the text is made from the integer
    // and stays exact, while DataExt is rounded to 9007199254740992. A numeric format is ignored
    // for strings. Failures leave Data empty and are told apart by type and code.
    const Case cases[] = {
        {__LINE__, u"2 + 3", u"", u"5", 5, false, false, QxEvETNone, 0},
        {__LINE__, u"2 + 3", u"0.00", u"5.00", 5, false, false, QxEvETNone, 0},
        {__LINE__, u"9007199254740993", u"", u"9007199254740993", 9007199254740992.0, false, false, QxEvETNone, 0},
        {__LINE__, u"7 / 2", u"", u"3.5", 3.5, false, false, QxEvETNone, 0},
        {__LINE__, u"7 / 2", u"#,##0.000", u"3.500", 3.5, false, false, QxEvETNone, 0},
        {__LINE__, u"'a' + 'b'", u"0.00", u"ab", 0, false, true, QxEvETNone, 0},
        {__LINE__, u"1 < 2", u"", u"Áno", 0, true, false, QxEvETNone, 0},
        {__LINE__, u"   ", u"", u"", 0, false, false, QxEvETNone, 0},
        {__LINE__, u"1 / 0", u"", u"", 0, false, false, QxEvETException, 0},
        {__LINE__, u"PROTECTED()", u"", u"", 0, false, false, QxEvETDataProtection, 0},
        {__LINE__, u"RAISEQX(15001)", u"", u"", 0, false, false, QxEvETException, 15001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        TQxEvalDisplayResult r = Ev.EvalDisplay(c.Text, c.Format);
        EXPECT_EQ(Utf8(r.Data), Utf8(c.Data));
        EXPECT_EQ(r.DataExt, c.DataExt);
        EXPECT_EQ(r.DataBool, c.DataBool);
        EXPECT_EQ(r.DataIsString, c.DataIsString);
        EXPECT_EQ(r.ExceptionType, c.Error);
        EXPECT_EQ(r.ExceptionCode, c.Code);
    }
    String shown;
    // EvalDisplay itself leaves the text of a protected value empty; the asterisks appear when
    // ResultString reads the result.
    Ev.EvalDisplay(u"PROTECTED()", u"").ResultString(shown);
    EXPECT_EQ(shown, u"*****");
}

TEST_F(EvalTest, FunctionArgumentsAreSplitAtTopLevelCommas) {
    struct Case {
        int Line;
        const char16_t* Text;
        const char16_t* Result;
    };
    // ARGS returns the number of its arguments and then each value, separated by bars, with "E:"
    // before an error text. So ARGS(1) + ARGS(2, 3) joins "1|1" and "2|2|3" into "1|12|2|3".
    // Commas inside quotes or inner parentheses don't split.
    const Case cases[] = {
        {__LINE__, u"ARGS(1, 'a', 2+3)", u"3|1|a|5"},
        {__LINE__, u"args()", u"0"},
        {__LINE__, u"ARGS", u"0"},
        // the last character is never a delimiter: "1," is one argument, and a faulty one
        {__LINE__, u"ARGS(1,)", u"1|E:Nedovolený znak v numerickej konštante \"1,\""},
        {__LINE__, u"ARGS('a,b', ARGS(1,2))", u"2|a,b|2|1|2"},
        {__LINE__, u"ARGS((1), (2))", u"2|1|2"},
        {__LINE__, u"ARGS(1/0)", u"1|E:Nie je možné deliť nulou"},
        {__LINE__, u"ARGS(1) + ARGS(2, 3)", u"1|12|2|3"},
        {__LINE__, u"ARGS(IF(1=1, 'y', 'n'), 4)", u"2|y|4"},
        // an operand missing inside the arguments takes the argument end: an error without text
        {__LINE__, u"ARGS(Missing + 1)", u"1|E:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        // The result is a string in every row: a faulty argument reaches the function as a value
        // and does not make the whole call fail.
        ExpectResult(Ev.Calculate(c.Text), ES(c.Result));
    }
    // the call misses its closing parenthesis: an empty name, which nothing serves
    ExpectResult(Ev.Calculate(u"ARGS(1"), EE(u""));
}

// Arguments are split in time linear in the text: cutting each one off the front of the rest made a call
// of many arguments cost the square of its length.
TEST_F(EvalTest, ACallOfManyArgumentsIsSplitInLinearTime) {
    constexpr Integer cArguments = 200000;
    String text = u"ARGS(";
    // The loop adds 200000 arguments and the closing 8 one more, 200001 in all.
    for (Integer i = 0; i < cArguments; ++i) text += u"7,";
    text += u"8)";
    const auto start = std::chrono::steady_clock::now();
    // Only the preparation is timed, as the splitting happens there; the call is never evaluated.
    Ev.Prepare(text);
    const auto took = std::chrono::steady_clock::now() - start;
    // 200001 arguments plus two more entries make cArguments + 3. The count is checked before the
    // time, since a split that stopped early would also be fast.
    ASSERT_EQ(Ev.GetFifo()->Count(), cArguments + 3); // the function, its arguments, the argument end
    EXPECT_LT(took, std::chrono::seconds(6)); // about a second in the sanitized build
    Ev.UnPrepare();
}

// The order of calls is Prepare, DoAggregate once for each row, then Value for the total; Reset
// clears the total but keeps the expression prepared.
TEST_F(EvalTest, AggregationOverRows) {
    TRxMemoryData rows;
    rows.SetName(u"Rows");
    rows.FieldDefs()->Add(u"N", ftInteger);
    rows.Open();
    for (int n : {3, 4, 5}) rows.AppendRecord({n});
    auto sets = CFxCollectionsFactory<TDataSet*>::NewList();
    sets->Add(&rows);
    Ev.SetDataSetsList(sets);
    EXPECT_FALSE(Ev.IsAggreg()); // unprepared
    Ev.Prepare(u"SUMX(N)");
    EXPECT_TRUE(Ev.IsAggreg());
    // N is read from the current record, so moving the cursor feeds the sum: 3 + 4 + 5 = 12.
    for (rows.First(); !rows.Eof(); rows.Next()) Ev.DoAggregate();
    // Aggregate mode is on only while DoAggregate runs. If it stayed on, each later Value would
    // add the current row again.
    EXPECT_FALSE(Ev.Aggregate());
    ExpectResult(Ev.Value(), EI(12));
    ExpectResult(Ev.Value(), EI(12)); // plain evaluations add nothing
    Ev.Reset();
    ExpectResult(Ev.Value(), EI(0));

    // a protected row adds nothing; any other failure passes through and still ends aggregate mode
    Ev.Prepare(u"SUMX(PROTECTED())");
    EXPECT_NO_THROW(Ev.DoAggregate());
    Ev.Prepare(u"SUMX(RAISEQX(1))");
    EXPECT_THROW(Ev.DoAggregate(), QxError);
    EXPECT_FALSE(Ev.Aggregate());
    Ev.Prepare(u"1 + 1");
    EXPECT_FALSE(Ev.IsAggreg());
}

TEST_F(EvalTest, DeepNestingIsRefusedNotOverflowed) {
    // Repeats the opening and closing parts around the inner text: a depth of 2 with "(" and ")"
    // around 1 gives ((1)). An empty closing part makes a chain of prefixes such as --1.
    auto nested = [](int depth, const String& open, const String& inner, const String& close) {
        String s;
        for (int i = 0; i < depth; ++i) s += open;
        s += inner;
        for (int i = 0; i < depth; ++i) s += close;
        return s;
    };
    // Each form is refused with an error result well before the call stack could run out, and
    // moderate depths must still work, so both sides of the limit are tried.
    ExpectResult(Ev.Calculate(nested(50, u"(", u"1", u")")), EI(1));
    ExpectResult(Ev.Calculate(nested(5000, u"(", u"1", u")")), EE(SQREvTooDeep));
    ExpectResult(Ev.Calculate(nested(5000, u"-", u"1", u"")), EE(SQREvTooDeep));
    ExpectResult(Ev.Calculate(nested(5000, u"not ", u"1", u"")), EE(SQREvTooDeep));
    UseClientSettings(false);
    ExpectResult(Ev.Calculate(nested(30, u"IF(1=1,", u"7", u",0)")), EI(7));
    ExpectResult(Ev.Calculate(nested(2000, u"IF(1=1,", u"7", u",0)")), EE(SQREvTooDeep));
    ExpectResult(Ev.Calculate(nested(2000, u"ARGS(", u"7", u")")), EE(SQREvTooDeep));
    // A long chain counts towards the limit too, although it has no parentheses: 5000 additions
    // are refused.
    String chain = u"1";
    for (int i = 0; i < 5000; ++i) chain += u"+1";
    ExpectResult(Ev.Calculate(chain), EE(SQREvTooDeep));
    chain = u"1";
    // The 100 subtractions stay below the limit and check the grouping as well: from the left, 1 -
    // 100 gives -99, while grouping from the right would give 1.
    for (int i = 0; i < 100; ++i) chain += u"-1";
    ExpectResult(Ev.Calculate(chain), EI(-99));
}

} // namespace
