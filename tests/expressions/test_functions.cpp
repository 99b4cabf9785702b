// The evaluator's own functions (IF, IFCASE, the data-protection catch) and the environment of named
// expressions: counted preparation, recursion, constants and the names they resolve.
#include "expressions/EvalFixture.h"

#include <atomic>
#include <functional>
#include <thread>

#include "datasets/RxMemDS.h"
#include "expressions/PathObjects.h"
#include "platform/db/DB.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "runtime/iQRLGuids.h"

namespace {

void ExpectText(const TQREvResult& r, const String& AText) {
    EXPECT_EQ(r.Kind, resString) << Utf8(r.strResult);
    EXPECT_EQ(Utf8(r.strResult), Utf8(AText));
}

void ExpectError(const TQREvResult& r, const String& AText) {
    EXPECT_EQ(r.Kind, resError);
    EXPECT_EQ(Utf8(r.strResult), Utf8(AText));
}

void ExpectInt(const TQREvResult& r, Int64 AValue) {
    ASSERT_EQ(r.Kind, resInt) << Utf8(r.strResult);
    EXPECT_EQ(r.intResult, AValue);
}

class FunctionsTest : public EvalTest {
protected:
    void SetUp() override {
        EvalTest::SetUp();
        Orders.SetName(u"Orders");
        Orders.FieldDefs()->Add(u"Amount", ftInteger);
        Orders.FieldDefs()->Add(u"Customer", ftString, 10);
        Orders.Open();
        Orders.AppendRecord({12, String(u"0000000001")});
        Sets->Add(&Orders);
        Ev.SetDataSetsList(Sets);
    }
    TRxMemoryData Orders;
    IPtr<IQxList<TDataSet*>> Sets = CFxCollectionsFactory<TDataSet*>::NewList();
};

TEST_F(FunctionsTest, IfEvaluatesOnlyTheChosenBranch) {
    UseClientSettings(false);
    struct Case {
        int Line;
        const char16_t* Text;
        TQREvResultType Kind;
        const char16_t* Result; // the text or the error; numbers as text
    };
    const Case cases[] = {
        {__LINE__, u"IF(1=1, 'a', 1/0)", resString, u"a"},
        {__LINE__, u"if(1=2, 1/0, 'b')", resString, u"b"},
        {__LINE__, u"IF(Amount > 10, 'big', 'small')", resString, u"big"}, // the clone has the datasets
        {__LINE__, u"IF(1=1, ARGS(1, 2), 0)", resString, u"2|1|2"},       // and the channel
        {__LINE__, u"IF(2, 'nonzero', 'zero')", resString, u"nonzero"},
        {__LINE__, u"IF(0.0, 'nonzero', 'zero')", resString, u"zero"},
        {__LINE__, u"IF('', 'text', 'blank')", resString, u"blank"},
        {__LINE__, u"IF(1=1, 'a')", resError, u"Zlé parametre pre IF"},
        {__LINE__, u"IF(1=1, 'a', 'b', 'c')", resError, u"Zlé parametre pre IF"},
        {__LINE__, u"IF()", resError, u"Zlé parametre pre IF"},
        {__LINE__, u"IF(1/0 = 1, 'a', 'b')", resError, u"Nie je možné deliť nulou"},
        {__LINE__, u"IF(1=1, 'it, too', 'b')", resString, u"it, too"},
        {__LINE__, u"IF(1=1, (1, 'b')", resError, u"Zlé parametre pre IF"},
        {__LINE__, u"'x' + IF(1=2, 'a', 'b') + 'y'", resString, u"xby"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        TQREvResult r = Ev.Calculate(c.Text);
        ASSERT_EQ(r.Kind, c.Kind) << Utf8(r.strResult);
        EXPECT_EQ(Utf8(r.strResult), Utf8(c.Result));
    }
    // evaluated again from the same prepared queue
    Ev.Prepare(u"IF(Amount = 12, 1, 2)");
    ExpectInt(Ev.Value(), 1);
    ExpectInt(Ev.Value(), 1);
    EXPECT_THROW(Ev.Calculate(u"IF(PROTECTED() = 1, 1, 2)"), EDataProtection);
}

TEST_F(FunctionsTest, IfWithAFaultyConditionFollowsTheClientSetting) {
    // without the client settings on the top context the setting cannot be read
    EXPECT_THROW(Ev.Calculate(u"IF(1/0 = 1, 'a', 'b')"), EIntfCastError);
    ExpectText(Ev.Calculate(u"IF(1 = 1, 'a', 'b')"), u"a");
    UseClientSettings(true);
    ExpectText(Ev.Calculate(u"IF(1/0 = 1, 'a', 'b')"), u"b");
    ExpectError(Ev.Calculate(u"IF(1/0 = 1, 'a', 1/0)"), u"Nie je možné deliť nulou");
}

TEST_F(FunctionsTest, IfCaseComparesKindsWithoutConversion) {
    struct Case {
        int Line;
        const char16_t* Text;
        TQREvResultType Kind;
        const char16_t* Result;
    };
    const Case cases[] = {
        {__LINE__, u"IFCASE(2, 1, 'a', 'z')", resString, u"z"},
        {__LINE__, u"IFCASE(1, 1, 'a', 'z')", resString, u"a"},
        {__LINE__, u"IFCASE(3, 1, 'a', 3, 'c', 'z')", resString, u"c"},
        {__LINE__, u"IFCASE(1.0000001, 1.0, 'a', 'z')", resString, u"a"}, // six decimal places
        {__LINE__, u"IFCASE(1.00001, 1.0, 'a', 'z')", resString, u"z"},
        {__LINE__, u"IFCASE(1, 1.0, 'a', 'z')", resString, u"z"},        // 1 and 1.0 never match
        {__LINE__, u"IFCASE('A', 'a', 'lower', 'A', 'upper', 'z')", resString, u"upper"},
        {__LINE__, u"IFCASE(1=1, 1=2, 'no', 2=2, 'yes', 'z')", resString, u"yes"},
        {__LINE__, u"IFCASE(Amount, 12, 'twelve', 'z')", resString, u"twelve"},
        {__LINE__, u"IFCASE(1, 1, 'a', 'z', 'q')", resError, u"Zlé parametre pre IfCase"},
        {__LINE__, u"IFCASE(1, 1, 'a')", resError, u"Zlé parametre pre IfCase"},
        {__LINE__, u"IFCASE(1/0, 1, 'a', 'z')", resError, u"Nie je možné deliť nulou"},
        {__LINE__, u"IFCASE(3, 'x' - 1, 'a', 'z')", resError, u"Nie je možné odčítať znakový výraz"},
        {__LINE__, u"IFCASE(3, 3, 1/0, 'z')", resError, u"Nie je možné deliť nulou"},
        {__LINE__, u"IFCASE(3, 1, 1/0, 'z')", resString, u"z"}, // results that are not chosen are not evaluated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        TQREvResult r = Ev.Calculate(c.Text);
        ASSERT_EQ(r.Kind, c.Kind) << Utf8(r.strResult);
        EXPECT_EQ(Utf8(r.strResult), Utf8(c.Result));
    }
    ExpectInt(Ev.Calculate(u"IFCASE(7, 1, 10, 2, 20, 4000000000 * 2)"), 8000000000LL);
}

// An object space whose context is the top one and whose objects answer one field.
class ProtectedSpace : public PathObjectSpace {
    QX_CLASS(ProtectedSpace, PathObjectSpace)
public:
    IPtr<IQxApplicationContext> GetAppContext() override { return GetTopAppContext(); }
};

TEST_F(FunctionsTest, TheCatchReplacesWhatDataProtectionRefuses) {
    // a channel whose class map leads Orders.Customer to an object with a protected field
    IPtr<IQxObjectSpace> space = MakeIntf<IQxObjectSpace, ProtectedSpace>();
    IPtr<IQxBusinessObject> object = MakeIntf<IQxBusinessObject, PathObject>(u"0000000001");
    auto& raw = *static_cast<PathObject*>(object.get());
    raw.Path = u"NAME";
    raw.Fill = [](TQxParameter*) { throw EDataProtection_CannotRead(u"Chránený údaj"); };
    static_cast<ProtectedSpace*>(space.get())->Object = object;
    IPtr<IQxReportChannels> channels = AppContextGet<IQxReportChannels>(GetTopAppContext());
    const String channel = channels->CreateChannel(space);
    channels->FindChannel(channel)->GetClassMap()->Add(
        u"ORDERS.CUSTOMER=" + QRLGuid::Pack(QxGuid("{C8AE0624-B1B5-11D1-950D-0000E8D78F59}")));
    Ev.SetReportChannel(channel);

    EXPECT_THROW(Ev.Calculate(u"Orders.Customer.Name"), EDataProtection);
    ExpectText(Ev.Calculate(u"QXDATAPROTECTIONCATCH(Orders.Customer.Name, '*')"), u"*");
    ExpectText(Ev.Calculate(u"QxDataProtectionCatch(PROTECTED(), 'hidden')"), u"hidden");
    ExpectInt(Ev.Calculate(u"QXDATAPROTECTIONCATCH(Amount + 1, 0)"), 13);
    ExpectError(Ev.Calculate(u"QXDATAPROTECTIONCATCH(1)"), u"Zlé parametre pre QxDataProtectionCatch");
    ExpectError(Ev.Calculate(u"QXDATAPROTECTIONCATCH(1, 2, 3)"), u"Zlé parametre pre QxDataProtectionCatch");
    // only data protection is caught
    EXPECT_THROW(Ev.Calculate(u"QXDATAPROTECTIONCATCH(RAISEQX(3), 0)"), QxError);
    TQxEvalDisplayResult shown = Ev.EvalDisplay(u"QXDATAPROTECTIONCATCH(Orders.Customer.Name, '*')", u"");
    EXPECT_EQ(shown.ExceptionType, QxEvETNone);
    EXPECT_EQ(shown.Data, u"*");

    channels->DropChannel(channel);
    EXPECT_FALSE(channels->FindChannel(channel));
}

TEST_F(FunctionsTest, NamedExpressionsResolveThroughTheEnvironment) {
    TQREvEnvironment env;
    env.SetDataSetsList(Sets);
    env.AddFunction(u"Net", u"[Amount] * 2"); // fields in brackets: a bare name needs a channel
    env.AddFunction(u"Gross", u"[Net] + 1");   // brackets reach the environment directly
    env.AddFunction(u"Bare", u"Net + 1");      // named expressions have no channel: a bare name is not found
    env.AddFunction(u"NET", u"0");             // present already: ignored
    EXPECT_EQ(env.Count(), 3);
    EXPECT_FALSE(env.Prepared());
    env.Prepare();
    Ev.SetEnvironment(&env);
    ExpectInt(Ev.Calculate(u"Net"), 24);      // the library declines, the fields lack it, the environment has it
    ExpectInt(Ev.Calculate(u"net() + 1"), 25);
    ExpectInt(Ev.Calculate(u"[GROSS] * 2"), 50);
    ExpectError(Ev.Calculate(u"[Bare]"), SQREvIncomplete);
    ExpectError(Ev.Calculate(u"Missing + 1"), SQREvIncomplete);
    ExpectInt(env.Value(u"gross"), 25);
    ExpectError(env.Value(u"Missing"), u"");
    std::unique_ptr<TQREvElement> unknown = env.Element(u"Missing");
    ASSERT_TRUE(dynamic_cast<TQREvElementError*>(unknown.get()));
    TQRFiFo none;
    ExpectError(unknown->Value(none), u"Neznáma funkcia: Missing");
    // a clone resolves through the library and the datasets only
    ExpectError(Ev.Clone()->Calculate(u"[Net]"), u"");

    // added while prepared: prepared at once; deleted: gone
    env.AddFunction(u"Late", u"[Gross] - 5");
    ExpectInt(Ev.Calculate(u"Late"), 20);
    env.DeleteFunction(u"late");
    env.DeleteFunction(u"never there");
    EXPECT_EQ(env.Count(), 3);
    ExpectError(Ev.Calculate(u"[Late]"), u"");

    // preparing again hands the functions the environment's datasets anew instead of adding them once more
    for (int i = 0; i < 3; ++i) {
        env.Unprepare();
        env.Prepare();
    }
    EXPECT_EQ(env.Function(u"Net")->GetEvaluator()->DataSets()->GetCount(), Sets->GetCount());
    ExpectInt(Ev.Calculate(u"[Gross]"), 25);
}

// A prepared expression outlives the function it names: a function deleted or cleared away answers as an
// absent name, and one added again under that name is not the one the expression took.
TEST_F(FunctionsTest, APreparedExpressionOutlivesTheFunctionItNames) {
    const std::pair<const char*, std::function<void(TQREvEnvironment&)>> removals[] = {
        {"DeleteFunction", [](TQREvEnvironment& env) { env.DeleteFunction(u"f"); }},
        {"Clear", [](TQREvEnvironment& env) { env.Clear(); }},
    };
    for (const auto& [what, remove] : removals) {
        SCOPED_TRACE(what);
        TQREvEnvironment env;
        env.SetDataSetsList(Sets);
        env.AddFunction(u"F", u"10");
        env.Prepare();
        TQREvaluator ev;
        ev.SetEnvironment(&env);
        ev.Prepare(u"[F] + 1");
        ExpectInt(ev.Value(), 11);
        remove(env);
        ExpectError(ev.Value(), u"Neznáma funkcia: F");
        env.AddFunction(u"F", u"40");
        ExpectError(ev.Value(), u"Neznáma funkcia: F");
        ev.UnPrepare();
        ev.Prepare(u"[F] + 1"); // prepared again it finds the new one
        ExpectInt(ev.Value(), 41);
    }
}

// An evaluator whose environment is freed first prepares as one without an environment.
TEST_F(FunctionsTest, AnEvaluatorOutlivesItsEnvironment) {
    TQREvaluator ev;
    {
        TQREvEnvironment env;
        env.AddFunction(u"F", u"10");
        env.Prepare();
        ev.SetEnvironment(&env);
        EXPECT_EQ(ev.Environment(), &env);
        ev.Prepare(u"[F] + 1");
        ExpectInt(ev.Value(), 11);
        ev.UnPrepare();
    }
    EXPECT_EQ(ev.Environment(), nullptr);
    ev.Prepare(u"[F] + 1");
    EXPECT_EQ(ev.Value().Kind, resError);
}

TEST_F(FunctionsTest, RecursionIsReportedAndAFailedEvaluationDoesNotLockTheName) {
    TQREvEnvironment env;
    env.SetDataSetsList(Sets);
    env.AddFunction(u"F", u"[F] + 1");
    env.AddFunction(u"A", u"[B] * 2");
    env.AddFunction(u"B", u"[A] * 2");
    env.AddFunction(u"Amt", u"[Amount]");
    env.Prepare();
    ExpectError(env.Value(u"F"), SQREvRecursiveCall);
    ExpectError(env.Value(u"A"), SQREvRecursiveCall);
    ExpectError(env.Value(u"F"), SQREvRecursiveCall); // the same once more: the flag was cleared
    ExpectInt(env.Value(u"Amt"), 12);
    // reading the field of a closed dataset raises in the middle of the evaluation
    Orders.Close();
    EXPECT_ANY_THROW(env.Value(u"Amt"));
    Orders.Open();
    Orders.AppendRecord({7, String()});
    ExpectInt(env.Value(u"Amt"), 7);
}

TEST_F(FunctionsTest, ArgumentsOfAFailedEvaluationAreNotKept) {
    Ev.Prepare(u"ARGS(1, [Amount])");
    ExpectText(Ev.Value(), u"2|1|12");
    Orders.Close(); // the second argument raises while the arguments are collected
    EXPECT_ANY_THROW(Ev.Value());
    Orders.Open();
    const TQREvResult r = Ev.Value();
    ASSERT_EQ(r.Kind, resString);
    EXPECT_EQ(Utf8(r.strResult.substr(0, 4)), "2|1|");
}

TEST_F(FunctionsTest, PreparationIsCounted) {
    TQREvEnvironment env;
    env.AddFunction(u"One", u"1");
    // unprepared: the embedded evaluator refuses
    try {
        env.Value(u"One");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Evaluátor nie je pripravený");
    }
    env.Prepare();
    env.Prepare();
    env.Unprepare();
    EXPECT_TRUE(env.Prepared());
    ExpectInt(env.Value(u"One"), 1);
    env.Unprepare();
    EXPECT_FALSE(env.Prepared());
    env.Unprepare(); // more than were prepared: stays at zero
    EXPECT_EQ(env.GetPrepareCount(), 0);
    env.Prepare();
    ExpectInt(env.Value(u"One"), 1);
    EXPECT_NE(env.Function(u"one")->Peek(0), nullptr);
    EXPECT_EQ(env.Function(u"one")->Peek(1), nullptr);
    env.Unprepare();
    EXPECT_EQ(env.Function(u"one")->Peek(0), nullptr);
}

// A preparation or an addition that raises (a bare name needs the channel registry) leaves the environment
// as it was: nothing counted, nothing prepared, no name added; once the registry is back it prepares whole.
TEST_F(FunctionsTest, ARefusedPreparationLeavesTheEnvironmentAsItWas) {
    TQREvEnvironment env;
    env.AddFunction(u"A", u"1");
    env.AddFunction(u"B", u"Name + 1");
    env.AddFunction(u"C", u"2");
    IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(GetTopAppContext());
    IPtr<IQxReportChannels> registry = AppContextGet<IQxReportChannels>(GetTopAppContext());
    internals->UnregisterExtension(IQxReportChannels::IID, false);
    EXPECT_THROW(env.Prepare(), EIntfCastError);
    EXPECT_FALSE(env.Prepared());
    EXPECT_EQ(env.GetPrepareCount(), 0);
    EXPECT_EQ(env.Function(u"A")->Peek(0), nullptr);
    EXPECT_THROW(env.Value(u"A"), Exception);

    env.DeleteFunction(u"B");
    env.Prepare();
    EXPECT_THROW(env.AddFunction(u"D", u"Other"), EIntfCastError);
    EXPECT_EQ(env.Function(u"D"), nullptr);
    EXPECT_EQ(env.Count(), 2);
    env.Unprepare();
    EXPECT_FALSE(env.Prepared());

    internals->RegisterExtension(IQxReportChannels::IID, IPtr<IInterface>(registry));
    env.AddFunction(u"B", u"Name + 1");
    env.Prepare();
    ExpectInt(env.Value(u"A"), 1);
    ExpectInt(env.Value(u"C"), 2);
    ExpectError(env.Value(u"B"), SQREvIncomplete); // prepared: the bare name finds nothing
}

TEST_F(FunctionsTest, EnvironmentsOnTwoThreadsCountTheirOwnPreparations) {
    // One environment per thread, as evaluators are used; an Unprepare on one thread must never make the
    // other's be skipped.
    auto run = [](std::atomic<int>& failures) {
        TQREvEnvironment env;
        for (int i = 0; i < 40; ++i) env.AddFunction(u"F" + IntToStr(i), u"(1 + 2) * 3 - 4 / 5");
        for (int round = 0; round < 300; ++round) {
            env.Prepare();
            env.Unprepare();
            if (env.Prepared()) ++failures;
        }
    };
    std::atomic<int> failures{0};
    std::thread a(run, std::ref(failures)), b(run, std::ref(failures));
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(FunctionsTest, ConstantsChangeWithoutPreparingAgain) {
    TQREvEnvironment env;
    env.AddFunction(u"Rate", u"5");
    env.AddFunction(u"Label", u"'x'");
    env.AddFunction(u"Sum", u"1 + 2");
    EXPECT_EQ(env.GetConstant(u"Rate"), nullptr); // unprepared
    env.Prepare();
    Ev.SetEnvironment(&env);
    Ev.Prepare(u"[Rate] * 2");
    ExpectInt(Ev.Value(), 10);
    TQREvElement* rate = env.GetConstant(u"rate");
    ASSERT_NE(rate, nullptr);
    TQREvEnvironment::SetIntegerConstant(rate, 7);
    ExpectInt(Ev.Value(), 14);
    env.UpdateConstant(u"Rate", TQREvResult::Double(1.5));
    EXPECT_EQ(Ev.Value().dblResult, 3.0);
    TQREvEnvironment::SetBooleanConstant(rate, true);
    EXPECT_TRUE(env.Value(u"Rate").booResult);
    TQREvEnvironment::SetFloatConstant(rate, 2.25);
    EXPECT_EQ(env.Value(u"Rate").dblResult, 2.25);

    TQREvElement* label = env.GetConstant(u"Label");
    TQREvEnvironment::SetStringConstant(label, u"y");
    ExpectText(env.Value(u"Label"), u"y");
    env.UpdateConstant(u"Label", TQREvResult::Int(3)); // not a text: left alone
    ExpectText(env.Value(u"Label"), u"y");
    env.UpdateConstant(u"Label", TQREvResult::Str(u"z"));
    ExpectText(env.Value(u"Label"), u"z");
    TQREvEnvironment::SetIntegerConstant(label, 1); // not a number element: left alone
    ExpectText(env.Value(u"Label"), u"z");

    // the first element of "1 + 2" is its operator: nothing changes
    env.UpdateConstant(u"Sum", TQREvResult::Int(9));
    ExpectInt(env.Value(u"Sum"), 3);
    env.UpdateConstant(u"Missing", TQREvResult::Int(9));
    EXPECT_EQ(env.GetConstant(u"Missing"), nullptr);
}

} // namespace
