/*
 * Builds expression queues by hand and checks the values they evaluate to, without a parser in
 * between. A test describes an expression as a tree of nodes, PutPrefix flattens the tree into a
 * TQRFiFo with each operator ahead of its operands, and Eval starts the queue and takes one value
 * from it. Check compares the kind of the result first and then only the member that belongs to
 * that kind. Table rows carry their own __LINE__, so a failure points to the row and not to the
 * shared loop. Elements without a node form, such as errors, argument gaps, negation, wrappers and
 * dataset fields, are put into the queue directly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <variant>

#include "datasets/RxMemDS.h"
#include "expressions/QRExprElements.h"
#include "platform/db/DB.h"

namespace {

// An operand: an integer, a double, a text, a Boolean, or an operator over two operands.
struct Node;
using NodePtr = std::shared_ptr<Node>;
// IsOp decides which half of the node counts. A leaf uses Leaf alone; an operator uses Op, L and
// R, and its Leaf stays at the variant's first alternative, an integer 0 that nobody reads.
struct Node {
    Node() = default;
    // The static type of the argument picks the alternative, so the helpers below pass exactly an
    // Int64, a double, a String or a bool.
    explicit Node(std::variant<Int64, double, String, bool> ALeaf) : Leaf(std::move(ALeaf)) {}
    std::variant<Int64, double, String, bool> Leaf;
    bool IsOp = false;
    TQREvOperator Op = TQREvOperator::opErr;
    // Both must be set for an operator, because PutPrefix follows them without a null check.
    // Shared pointers let a subtree be used in more than one expression.
    NodePtr L, R;
};
// The Int64 parameter widens a plain literal, so I(1) and I(INT64_MAX) end up in the same
// alternative.
NodePtr I(Int64 v) { return std::make_shared<Node>(v); }
NodePtr D(double v) { return std::make_shared<Node>(v); }
NodePtr S(const char16_t* v) { return std::make_shared<Node>(String(v)); }
NodePtr B(bool v) { return std::make_shared<Node>(v); }
// The operands keep their order, which matters for the operators that are not symmetric: the left
// one is the minuend or the dividend.
NodePtr Op(TQREvOperator op, NodePtr l, NodePtr r) {
    auto n = std::make_shared<Node>();
    n->IsOp = true;
    n->Op = op;
    n->L = std::move(l);
    n->R = std::move(r);
    return n;
}

// Writes the tree in prefix order. For 2 + 3 * 4 the queue receives +, 2, *, 3, 4. Priority is
// thus already settled by the shape of the tree, and the queue needs no brackets.
void PutPrefix(TQRFiFo& q, const NodePtr& n) {
    if (n->IsOp) {
        // The operator goes in before its operands because the evaluation meets it first and then
        // takes the two values that follow. The left subtree is written completely before the
        // right one starts; swapped, 10 - 4 would give -6.
        q.Put(new TQREvElementOperator(n->Op));
        PutPrefix(q, n->L);
        PutPrefix(q, n->R);
        return;
    }
    // Tries the alternatives in turn, and what is left at the end can only be the Boolean. Texts
    // have an element class of their own, while numbers and Booleans share the constant element.
    if (auto* i = std::get_if<Int64>(&n->Leaf)) q.Put(new TQREvElementConstant(TQREvResult::Int(*i)));
    else if (auto* d = std::get_if<double>(&n->Leaf)) q.Put(new TQREvElementConstant(TQREvResult::Double(*d)));
    else if (auto* s = std::get_if<String>(&n->Leaf)) q.Put(new TQREvElementString(*s));
    else q.Put(new TQREvElementConstant(TQREvResult::Bool(std::get<bool>(n->Leaf))));
}

// Takes a single value, which may use up many elements when it begins with an operator. The caller
// keeps the queue and can look afterwards at what is left in it.
TQREvResult Eval(TQRFiFo& q) {
    q.Start();
    return NextOperandValue(q);
}

// The queue lives only for this call; the result is returned by value and does not depend on it.
TQREvResult Eval(const NodePtr& n) {
    TQRFiFo q;
    PutPrefix(q, n);
    return Eval(q);
}

// The expected outcome in the layout of a result. Only the member that matches Kind is compared,
// so the others can stay at their zero or empty defaults.
struct Expect {
    TQREvResultType Kind;
    Int64 Int = 0;
    double Dbl = 0;
    String Str;
    bool Bool = false;
};
// These helpers fill the structure by position: kind, integer, double, text, Boolean. A member
// inserted in the middle would shift the values in each of them.
Expect EI(Int64 v) { return {resInt, v, 0, String(), false}; }
Expect ED(double v) { return {resDouble, 0, v, String(), false}; }
Expect ES(const char16_t* v) { return {resString, 0, 0, v, false}; }
Expect EB(bool v) { return {resBool, 0, 0, String(), v}; }
// Takes a String so that both a literal and the prepared message constants below can be passed.
Expect EE(const String& v) { return {resError, 0, 0, v, false}; }

void Check(const TQREvResult& r, const Expect& e, int line) {
    SCOPED_TRACE(line);
    // With the wrong kind the remaining comparison would mean nothing, so the check stops here.
    // ASSERT leaves only this function, and the loop that called it goes on with its next row.
    ASSERT_EQ(r.Kind, e.Kind) << "message: " << std::string(r.strResult.begin(), r.strResult.end());
    switch (e.Kind) {
    case resInt: EXPECT_EQ(r.intResult, e.Int); break;
    // Allows for the last few bits of rounding, which an exact comparison would report as a
    // difference.
    case resDouble: EXPECT_DOUBLE_EQ(r.dblResult, e.Dbl); break;
    case resBool: EXPECT_EQ(r.booResult, e.Bool); break;
    // Texts and errors both carry their content in strResult, so the kind compared above is what
    // tells them apart.
    default: EXPECT_EQ(r.strResult, e.Str); break;
    }
}

struct OpCase {
    int Line;
    NodePtr Expr;
    Expect Result;
};

const String kIncomplete = SQREvIncomplete;
const String kOverflow = SQREvIntegerOverflow;

// Comparisons (the lowest priority of the parser).
TEST(Operators, Comparisons) {
    // Numbers of different types compare by value, so 2 equals 2.0, and NaN is unequal even to
    // itself. Texts compare by character code: "Z" (90) comes before "a" (97), and "a" differs
    // from "A". Beside a text the other operand is compared as text, which makes 1 equal to "1"
    // and true equal to "Áno". Two Booleans can only be equal or unequal; an ordering operator
    // gives an error that names the operator.
    const OpCase cases[] = {
        {__LINE__, Op(TQREvOperator::opLess, I(1), I(2)), EB(true)},
        {__LINE__, Op(TQREvOperator::opLessOrEqual, I(2), I(2)), EB(true)},
        {__LINE__, Op(TQREvOperator::opGreater, I(-1), I(2)), EB(false)},
        {__LINE__, Op(TQREvOperator::opGreaterOrEqual, D(2.5), I(2)), EB(true)},
        {__LINE__, Op(TQREvOperator::opEqual, I(2), D(2.0)), EB(true)},
        {__LINE__, Op(TQREvOperator::opUnequal, D(NAN), D(NAN)), EB(true)},
        {__LINE__, Op(TQREvOperator::opEqual, D(NAN), D(NAN)), EB(false)},
        {__LINE__, Op(TQREvOperator::opLess, S(u"abc"), S(u"abd")), EB(true)},
        {__LINE__, Op(TQREvOperator::opEqual, S(u"a"), S(u"A")), EB(false)},
        {__LINE__, Op(TQREvOperator::opLess, S(u"Z"), S(u"a")), EB(true)},
        {__LINE__, Op(TQREvOperator::opEqual, I(1), S(u"1")), EB(true)},
        {__LINE__, Op(TQREvOperator::opEqual, B(true), B(true)), EB(true)},
        {__LINE__, Op(TQREvOperator::opUnequal, B(true), B(false)), EB(true)},
        {__LINE__, Op(TQREvOperator::opEqual, B(true), S(u"Áno")), EB(true)},
        {__LINE__, Op(TQREvOperator::opLess, Op(TQREvOperator::opEqual, I(1), I(1)), Op(TQREvOperator::opEqual, I(2), I(2))),
         EE(u"Operátor < nie je kompatibilný s boolovským výrazom")},
        {__LINE__, Op(TQREvOperator::opGreaterOrEqual, B(true), B(false)), EE(u"Operátor >= nie je kompatibilný s boolovským výrazom")},
        {__LINE__, Op(TQREvOperator::opLess, I(INT64_MAX), I(INT64_MAX - 1)), EB(false)},
    };
    for (const auto& c : cases) Check(Eval(c.Expr), c.Result, c.Line);
}

// Additive operators and OR.
TEST(Operators, Additive) {
    // With plus, a text on either side turns the other operand into text: 1 + "a" gives "1a". OR
    // on integers works bit by bit, so 3 (011) and 4 (100) give 7 (111), while on Booleans it is
    // logical. The nested minus fixes the grouping: (10 - 4) - 3 is 3, whereas 10 - (4 - 3) would
    // be 9.
    const OpCase cases[] = {
        {__LINE__, Op(TQREvOperator::opPlus, I(1), D(2.5)), ED(3.5)},
        {__LINE__, Op(TQREvOperator::opPlus, I(1), S(u"a")), ES(u"1a")},
        {__LINE__, Op(TQREvOperator::opPlus, S(u"x"), Op(TQREvOperator::opEqual, I(1), I(1))), ES(u"xÁno")},
        {__LINE__, Op(TQREvOperator::opPlus, S(u"x"), B(false)), ES(u"xNie")},
        {__LINE__, Op(TQREvOperator::opMinus, Op(TQREvOperator::opMinus, I(10), I(4)), I(3)), EI(3)},
        {__LINE__, Op(TQREvOperator::opMinus, S(u"a"), S(u"b")), EE(u"Nie je možné odčítať znakový výraz")},
        {__LINE__, Op(TQREvOperator::opPlus, B(true), B(true)), EE(u"Nie je možné pričítať boolovský výraz")},
        {__LINE__, Op(TQREvOperator::opMinus, B(true), B(true)), EE(u"Nie je možné odčítať boolovský výraz")},
        {__LINE__, Op(TQREvOperator::opOr, I(3), I(4)), EI(7)},
        {__LINE__, Op(TQREvOperator::opOr, D(1.5), I(1)), EE(u"Operátor OR nie je kompatibilný s numerickým výrazom")},
        {__LINE__, Op(TQREvOperator::opOr, S(u"a"), S(u"b")), EE(u"Operátor OR nie je kompatibilný so znakovým výrazom")},
        {__LINE__, Op(TQREvOperator::opOr, B(false), B(true)), EB(true)},
        // 64-bit values stay whole and an overflow is an error, not a wrapped number
        {__LINE__, Op(TQREvOperator::opPlus, I(4000000000LL), I(4000000000LL)), EI(8000000000LL)},
        {__LINE__, Op(TQREvOperator::opPlus, I(INT64_MAX), I(1)), EE(kOverflow)},
        {__LINE__, Op(TQREvOperator::opMinus, I(INT64_MIN), I(1)), EE(kOverflow)},
        {__LINE__, Op(TQREvOperator::opPlus, S(u"n"), I(8000000000LL)), ES(u"n8000000000")},
    };
    for (const auto& c : cases) Check(Eval(c.Expr), c.Result, c.Line);
}

// Multiplicative operators and AND (the highest priority of the binary operators).
TEST(Operators, Multiplicative) {
    // Division gives a double even when it comes out whole, and that also covers INT64_MIN / -1,
    // whose result 2^63 has no place in Int64. A divisor of -0.0 counts as zero. AND on integers
    // works bit by bit: 6 (110) and 3 (011) give 2 (010). The square of 3037000500 is
    // 9223372037000250000, just above INT64_MAX, so it has to be reported as an overflow.
    const OpCase cases[] = {
        {__LINE__, Op(TQREvOperator::opPlus, I(2), Op(TQREvOperator::opMul, I(3), I(4))), EI(14)},
        {__LINE__, Op(TQREvOperator::opDiv, I(7), I(2)), ED(3.5)},
        {__LINE__, Op(TQREvOperator::opDiv, I(7), I(0)), EE(u"Nie je možné deliť nulou")},
        {__LINE__, Op(TQREvOperator::opDiv, D(7.0), D(0.0)), EE(u"Nie je možné deliť nulou")},
        {__LINE__, Op(TQREvOperator::opDiv, D(7.0), D(-0.0)), EE(u"Nie je možné deliť nulou")},
        {__LINE__, Op(TQREvOperator::opDiv, Op(TQREvOperator::opDiv, I(8), I(4)), I(2)), ED(1.0)},
        {__LINE__, Op(TQREvOperator::opMul, Op(TQREvOperator::opDiv, I(8), I(4)), I(2)), ED(4.0)},
        {__LINE__, Op(TQREvOperator::opMul, S(u"a"), I(2)), EE(u"Nie je možné násobiť znakový výraz")},
        {__LINE__, Op(TQREvOperator::opDiv, S(u"a"), S(u"b")), EE(u"Nie je možné deliť znakový výraz")},
        {__LINE__, Op(TQREvOperator::opMul, B(true), B(true)), EE(u"Nie je možné násobiť boolovský výraz")},
        {__LINE__, Op(TQREvOperator::opDiv, B(true), B(true)), EE(u"Nie je možné deliť boolovský výraz")},
        {__LINE__, Op(TQREvOperator::opAnd, I(6), I(3)), EI(2)},
        {__LINE__, Op(TQREvOperator::opAnd, D(1.0), D(1.0)), EE(u"Operátor AND nie je kompatibilný s numerickým výrazom")},
        {__LINE__, Op(TQREvOperator::opAnd, S(u"a"), S(u"b")), EE(u"Operátor AND nie je kompatibilný so znakovým výrazom")},
        {__LINE__, Op(TQREvOperator::opAnd, Op(TQREvOperator::opEqual, I(1), I(1)), Op(TQREvOperator::opEqual, I(1), I(2))), EB(false)},
        {__LINE__, Op(TQREvOperator::opMul, I(3037000500LL), I(3037000500LL)), EE(kOverflow)},
        {__LINE__, Op(TQREvOperator::opMul, I(100000), I(100000)), EI(10000000000LL)},
        {__LINE__, Op(TQREvOperator::opDiv, I(INT64_MIN), I(-1)), ED(9223372036854775808.0)},
    };
    for (const auto& c : cases) Check(Eval(c.Expr), c.Result, c.Line);
}

// Each block builds a queue that the tree helpers cannot express: operands that are errors, an
// operand that is absent, and one that is an argument gap.
TEST(Operators, ErrorsAndMissingOperands) {
    {
        // the left error wins; both sides are still taken from the queue
        TQRFiFo q;
        q.Put(new TQREvElementOperator(TQREvOperator::opPlus));
        q.Put(new TQREvElementError(u"ľavá"));
        q.Put(new TQREvElementError(u"pravá"));
        Check(Eval(q), EE(u"ľavá"), __LINE__);
        // An empty queue proves that the right operand was consumed too. If it stayed behind, an
        // enclosing expression would take it for its own next operand.
        EXPECT_EQ(q.Get(), nullptr);
    }
    {
        TQRFiFo q;
        q.Put(new TQREvElementOperator(TQREvOperator::opPlus));
        q.Put(new TQREvElementConstant(TQREvResult::Int(1)));
        Check(Eval(q), EE(kIncomplete), __LINE__);
    }
    {
        // an argument gap has the base value: an error without text
        TQRFiFo q;
        // The gap is an element that is present, so the outcome differs from the block above:
        // there the queue runs out and the incomplete message appears, here the error has an empty
        // text.
        q.Put(new TQREvElementOperator(TQREvOperator::opPlus));
        q.Put(new TQREvElementConstant(TQREvResult::Int(1)));
        q.Put(new TQREvElementArgumentEnd());
        Check(Eval(q), EE(u""), __LINE__);
    }
}

// Negation takes one operand and depends on its kind: numbers change sign, Booleans are inverted,
// and a text comes back as an error that carries the same text. INT64_MIN has no positive
// counterpart in 64 bits and therefore overflows.
TEST(Operators, Negation) {
    struct Case {
        int Line;
        TQREvResult In;
        Expect Out;
    };
    const Case cases[] = {
        {__LINE__, TQREvResult::Int(5), EI(-5)},
        {__LINE__, TQREvResult::Int(8000000000LL), EI(-8000000000LL)},
        {__LINE__, TQREvResult::Int(INT64_MIN), EE(kOverflow)},
        {__LINE__, TQREvResult::Double(2.5), ED(-2.5)},
        {__LINE__, TQREvResult::Bool(true), EB(false)},
        {__LINE__, TQREvResult::Str(u"text"), EE(u"text")},
        {__LINE__, TQREvResult::Error(u"chyba"), EE(u"chyba")},
    };
    for (const auto& c : cases) {
        // A new queue for each row, so nothing left by one case can be read by the next.
        TQRFiFo q;
        q.Put(new TQREvElementNegate());
        q.Put(new TQREvElementConstant(c.In));
        Check(Eval(q), c.Out, c.Line);
    }
    // With nothing to negate, the answer is an error without text, unlike a binary operator that
    // lacks its operand.
    TQRFiFo empty;
    empty.Put(new TQREvElementNegate());
    Check(Eval(empty), EE(u""), __LINE__);
}

TEST(Elements, QueueAndWrapper) {
    TQRFiFo q;
    EXPECT_FALSE(q.Aggreg());
    // The same element is reachable twice, through the wrapper and as an entry of its own.
    // Evaluation has to pass through the wrapper to the inner text.
    auto* inner = new TQREvElementString(u"vnútri");
    q.Put(new TQREvElementWrapper(inner));
    q.Put(inner);
    Check(Eval(q), ES(u"vnútri"), __LINE__);
    // Takes the first entry out and deletes it at the end of the test. Only the wrapper leaves the
    // queue, hence the count of 1 below.
    std::unique_ptr<TObject> first(q.GetAndFree());
    EXPECT_NE(dynamic_cast<TQREvElementWrapper*>(first.get()), nullptr);
    EXPECT_EQ(q.Count(), 1);
    auto list = TQREvArgList::New();
    EXPECT_EQ(list->GetCount(), 0);
}

// The element decides by the type of the dataset field which kind of result it gives. A wide text
// is accepted, while ftString ends in an error that names the field.
TEST(Elements, DataFieldsByClass) {
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"Name", ftWideString, 20);
    ds.FieldDefs()->Add(u"Big", ftLargeint);
    ds.FieldDefs()->Add(u"Small", ftInteger);
    ds.FieldDefs()->Add(u"Amount", ftFloat);
    ds.FieldDefs()->Add(u"Flag", ftBoolean);
    ds.FieldDefs()->Add(u"Day", ftDate);
    ds.FieldDefs()->Add(u"Note", ftString, 10);
    ds.Open();
    // The values are given in the order in which the field definitions were added above. The zero
    // for Day stands for a date that is not filled in.
    ds.AppendRecord({String(u"Ján"), 8000000000LL, 7, 2.5, true, 0.0, String(u"x")});
    ds.First();
    // Builds a new element for each call and so reads the current record at that moment; the
    // change made further down is seen by the same helper.
    auto value = [&](const char16_t* name) {
        TQRFiFo q;
        q.Put(new TQREvElementDataField(ds.FieldByName(name)));
        return Eval(q);
    };
    Check(value(u"Name"), ES(u"Ján"), __LINE__);
    Check(value(u"Big"), EI(8000000000LL), __LINE__); // not cut to 32 bits
    Check(value(u"Small"), EI(7), __LINE__);
    Check(value(u"Amount"), ED(2.5), __LINE__);
    Check(value(u"Flag"), EB(true), __LINE__);
    Check(value(u"Day"), ES(u""), __LINE__); // a zero date is empty
    Check(value(u"Note"), EE(u"Neznámy typ položky: Note"), __LINE__);

    ds.Edit();
    ds.FieldByName(u"Day")->SetAsDateTime(45000.0);
    ds.Post();
    // The filled date arrives as text. Its format is left open: it only has to be non-empty and
    // must not contain the bare day number 45000.
    TQREvResult day = value(u"Day");
    ASSERT_EQ(day.Kind, resString);
    EXPECT_FALSE(day.strResult.empty());
    EXPECT_EQ(day.strResult.find(u"45000"), String::npos);
}

} // namespace
