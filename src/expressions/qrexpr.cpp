/*
 * Turns an expression text into a queue of elements and computes its value from that queue.
 * Parsing descends from comparison through additive and multiplicative operators to single
 * factors, and puts each operator before its operands, so evaluation starts at the first element
 * and that one draws what it needs from the queue. Names are tried as library functions of the
 * report channel, then as dataset fields, then as named expressions of the environment. Parse
 * errors are queued as elements and surface as error results, which the conversions throw and the
 * Eval entry points report in their result records. Prepare must come before Value, and nesting is
 * counted per thread across all evaluators.
 */
#include "expressions/qrexpr.h"

#include <algorithm>
#include <cstdint>

#include "business/iBusinessObjects.h"
#include "expressions/QRExprFunctions.h"
#include "expressions/iQRReportChannels.h"
#include "expressions/uQRExprText.h"
#include "platform/db/DB.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Variants.h"
#include "runtime/iDisposable.h"
#include "runtime/iFormatSettings.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "runtime/iQRLFloats.h"
#include "runtime/uCoreFunc.h"
#include "system/iAppContext.h"
#include "system/uError.h"

const Char* const SQREvTooDeep = u"Výraz je príliš hlboko vnorený";
const Char* const SQREvNotPrepared = u"Evaluátor nie je pripravený";

namespace {

const Char* const SExpressionError = u"Chyba vo výraze: %s";
const Char* const SMissing = u"Chýbajúci %s";
const Char* const SBadNumber = u"Nedovolený znak v numerickej konštante \"%s\"";
const Char* const SNotNumeric = u"Nie je numerická hodnota";
const Char* const SNotBoolean = u"Nie je boolovská hodnota";
const Char* const SOutOfIntegerRange = u"Hodnota %s je mimo rozsahu celého čísla";

// The argument delimiter of function calls.
const Char cArgumentDelimiter = u',';

// How deep the expressions being parsed and evaluated on this thread are nested, together: an IF parses
// and evaluates its branches while its own expression is being evaluated.
thread_local Integer tNesting = 0;

// Adds to the nesting for as long as it lives.
class TNesting {
public:
    TNesting() = default;
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;
    // Takes back the full amount, including an Add that returned false, so an early return on "too
    // deep" leaves the thread's count as it was.
    ~TNesting() { tNesting -= fAdded; }
    // False when the nesting is past the limit.
    bool Add(Integer AValue = 1) {
        fAdded += AValue;
        tNesting += AValue;
        return tNesting <= cQREvMaxNesting;
    }

private:
    // Sum of this object's Add calls. The operator loops call Add once per pass on one object, and
    // the whole chain is released together when they return.
    Integer fAdded = 0;
};

bool IsLetter(Char c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }
Char Lower(Char c) { return (c >= u'A' && c <= u'Z') ? Char(c + 32) : c; }

// Quotes, brackets and parentheses as the operator scan tracks them.
struct TScanState {
    bool InQuote = false;
    bool InBracket = false;
    Integer Depth = 0;

    // A surplus ")" makes Depth negative, which does not count as outside either: no operator is
    // recognised after it until a "(" balances it.
    bool Outside() const { return Depth == 0 && !InQuote && !InBracket; }
    // A quote inside brackets and a bracket or parenthesis inside quotes are plain text. A doubled
    // quote closes and reopens the literal, which leaves the state unchanged after the pair.
    void Step(Char c) {
        if (c == u'\'' && !InBracket) InQuote = !InQuote;
        else if (c == u'[' && !InQuote && !InBracket) InBracket = true;
        else if (c == u']' && !InQuote) InBracket = false;
        else if (c == u'(' && !InQuote && !InBracket) ++Depth;
        else if (c == u')' && !InQuote && !InBracket) --Depth;
    }
};

struct TMatch {
    // npos means that no operator was found; the other members are then meaningless.
    size_t Pos = String::npos; // 0-based start of what the operator takes
    size_t Len = 0;            // characters the operator takes
    size_t LeftEnd = 0;        // the left-hand text is [0, LeftEnd)
    TQREvOperator Op = TQREvOperator::opErr;
};

// A space followed by AWord and a space, letter case ignored.
bool KeywordAt(const String& s, size_t i, StringView AWord) {
    // AWord must be given in lower case, since the text alone is lowered. The bound guarantees
    // that the closing space can be read: in "a or b" the match starts at i = 1 and the last index
    // read is 4.
    if (s[i] != u' ' || i + AWord.size() + 1 >= s.size()) return false;
    for (size_t k = 0; k < AWord.size(); ++k)
        if (Lower(s[i + 1 + k]) != AWord[k]) return false;
    return s[i + 1 + AWord.size()] == u' ';
}

// The first operator of a level: positions 2 to Length-1 (1-based) at depth 0 outside quotes and brackets.
template <class F> TMatch Scan(const String& s, F AMatchAt) {
    TScanState st;
    // Stopping before the last character lets AMatchAt read s[j + 1], and writing j + 1 < size
    // avoids an unsigned underflow on an empty text. Position 0 is stepped but not matched, so in
    // "-5+3" the leading sign stays with the left operand and the split falls on "+".
    for (size_t j = 0; j + 1 < s.size(); ++j) {
        if (j > 0 && st.Outside()) {
            TMatch m = AMatchAt(s, j);
            if (m.Pos != String::npos) return m;
        }
        st.Step(s[j]);
    }
    return TMatch();
}

TMatch ComparisonAt(const String& s, size_t j) {
    TMatch m;
    const Char c = s[j], next = s[j + 1];
    // The next character decides between "<", "<=" and "<>". Len must cover both characters, or
    // the second would begin the right-hand text: "a<=b" gives Pos 1, Len 2 and the right-hand
    // text "b".
    if (c == u'<') {
        m.Op = next == u'>' ? TQREvOperator::opUnequal : next == u'=' ? TQREvOperator::opLessOrEqual : TQREvOperator::opLess;
        m.Len = (next == u'>' || next == u'=') ? 2 : 1;
    } else if (c == u'=') {
        m.Op = TQREvOperator::opEqual;
        m.Len = 1;
    } else if (c == u'>') {
        m.Op = next == u'=' ? TQREvOperator::opGreaterOrEqual : TQREvOperator::opGreater;
        m.Len = next == u'=' ? 2 : 1;
    } else {
        return m;
    }
    m.Pos = j;
    m.LeftEnd = j;
    return m;
}

TMatch AdditiveAt(const String& s, size_t j) {
    TMatch m;
    const Char c = s[j];
    if (KeywordAt(s, j, u"or")) {
        m.Op = TQREvOperator::opOr;
        // The left-hand text keeps the space before the word and the right-hand text the one after
        // it; ParseFactor trims both. "a or b" gives Pos 2 and Len 2, hence "a " and " b".
        m.Pos = j + 1; // the two letters after the space
        m.Len = 2;
        m.LeftEnd = j + 1;
        return m;
    }
    if (c == u'+') m.Op = TQREvOperator::opPlus;
    else if (c == u'-' || c == u'\u0096') m.Op = TQREvOperator::opMinus;
    else return m;
    m.Pos = j;
    m.Len = 1;
    m.LeftEnd = j;
    return m;
}

TMatch MultiplicativeAt(const String& s, size_t j) {
    TMatch m;
    const Char c = s[j];
    if (KeywordAt(s, j, u"and")) {
        m.Op = TQREvOperator::opAnd;
        m.Pos = j + 1;
        m.Len = 3;
        m.LeftEnd = j + 1;
        return m;
    }
    if (c == u'*') m.Op = TQREvOperator::opMul;
    else if (c == u'/') m.Op = TQREvOperator::opDiv;
    else return m;
    m.Pos = j;
    m.Len = 1;
    m.LeftEnd = j;
    return m;
}

// Exchanges A and B at depth 0 outside quotes and brackets: the right-hand side of "-" and "/" is read with
// the opposite operators, which makes a-b-c read as a-(b+c).
void Exchange(String& s, Char A, Char B) {
    TScanState st;
    for (Char& c : s) {
        // Tested before Step, as in Scan. The exchanged characters are arithmetic signs, which do
        // not affect the state, so stepping with the new character is equivalent.
        if (st.Outside()) {
            if (c == A) c = B;
            else if (c == B) c = A;
        }
        st.Step(c);
    }
}

// The earliest error wins; without one the later result stands. These are results of parsing and
// tell whether it failed, while the value itself comes from the queue.
TQREvResult Merge(const TQREvResult& AFirst, const TQREvResult& ASecond) {
    return AFirst.Kind == resError ? AFirst : ASecond;
}

// Maps a field's type to the kind of result it gives; dates and times count as doubles. A type
// outside the list maps to resError.
TQREvResultType KindOfFieldType(TFieldType AType) {
    switch (AType) {
    case ftString:
    case ftFixedChar:
    case ftWideString: return resString;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint: return resInt;
    case ftBoolean: return resBool;
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime: return resDouble;
    default: return resError;
    }
}

bool IsBlank(const String& s) { return Trim(s).empty(); }

} // namespace

TQREvaluator::TQREvaluator() = default;

TQREvaluator::~TQREvaluator() { UnPrepare(); }

std::unique_ptr<TQREvaluator> TQREvaluator::NewInstance() const { return std::make_unique<TQREvaluator>(); }

// The clone starts unprepared and without an environment, because Assign carries over just the
// channel and the datasets.
std::unique_ptr<TQREvaluator> TQREvaluator::Clone() const {
    std::unique_ptr<TQREvaluator> clone = NewInstance();
    clone->Assign(*this);
    return clone;
}

void TQREvaluator::Assign(const TQREvaluator& ASource) {
    // the datasets are added to the list: a copy of itself would list each twice
    if (&ASource == this) return;
    SetReportChannel(ASource.fReportChannel);
    // The list is a temporary carrier of pointers: both evaluators read the same dataset objects,
    // and neither copies nor owns them here.
    IPtr<IQxList<TDataSet*>> list = CFxCollectionsFactory<TDataSet*>::NewList();
    ASource.FillDataSetsList(list);
    SetDataSetsList(list);
}

void TQREvaluator::SetDataSetsList(const IPtr<IQxList<TDataSet*>>& ADataSets) {
    if (!ADataSets) {
        FDataSets = nullptr;
        return;
    }
    if (!FDataSets) FDataSets = CFxCollectionsFactory<TDataSet*>::NewList();
    // a copy first: the list may be this evaluator's own
    const std::vector<TDataSet*> items = ADataSets->ToArray();
    // Appends instead of replacing: two calls with two datasets each leave four entries. Passing
    // null first drops the list and gives a fresh start.
    FDataSets->AddRange(items);
}

void TQREvaluator::FillDataSetsList(const IPtr<IQxList<TDataSet*>>& ADataSets) const {
    QX_ASSERT(ADataSets);
    if (!FDataSets) return; // no list reads as an empty one
    const std::vector<TDataSet*> items = FDataSets->ToArray();
    ADataSets->AddRange(items);
}

// ---- preparation ----------------------------------------------------------------------------------------

void TQREvaluator::Prepare(const String& AStrExpr) {
    // The old queue goes before DoBeforePrepare is called, and the new one must exist before
    // parsing, because Put throws without it. Should parsing throw, FPrepared is still false and
    // Value refuses the partly filled queue.
    if (FPrepared) UnPrepare();
    FiFo.reset();
    DoBeforePrepare(AStrExpr);
    FiFo = std::make_unique<TQRFiFo>();
    FDepth = 0;
    // The thread may already be nested when an IF parses its branch. FDepth is measured from this
    // base, so it holds the depth of this expression alone: with a base of 6 and a deepest point
    // of 10 it becomes 4.
    FParseBase = tNesting;
    // An empty text is read as a literal holding one space and gives a string. A text of spaces is
    // not empty in this sense and ends as an error element in ParseFactor.
    ParseComparison(AStrExpr.empty() ? String(u"' '") : AStrExpr);
    FPrepared = true;
}

void TQREvaluator::UnPrepare() {
    FiFo.reset();
    FPrepared = false;
    FDepth = 0;
}

void TQREvaluator::Put(TQREvElement* AElement) { RequireFifo().Put(AElement); }

TQRFiFo& TQREvaluator::RequireFifo() const {
    if (!FiFo) throw Exception(SQREvNotPrepared);
    return *FiFo;
}

// The error element takes the place of the operand that failed, so parsing can go on and the
// operators already queued still find something to read there.
TQREvResult TQREvaluator::PutError(const String& AMessage) {
    Put(new TQREvElementError(AMessage));
    return TQREvResult::Error(AMessage);
}

TQREvResult TQREvaluator::ParseComparison(const String& AText) {
    TNesting nesting;
    if (!nesting.Add()) return PutError(SQREvTooDeep);
    FDepth = std::max(FDepth, tNesting - FParseBase);
    // Comparison is the outermost level, so "and" and "or" bind tighter than "=": "a=1 or b=2" is
    // split at the first "=", and two comparisons must be written "(a=1) or (b=2)".
    const TMatch m = Scan(AText, &ComparisonAt);
    if (m.Pos == String::npos) return ParseAdditive(AText);
    // The operator precedes both operands in the queue: "a=b" becomes =, a, b. Both sides go to
    // ParseAdditive, which does not look for comparisons, so a further one needs parentheses.
    Put(new TQREvElementOperator(m.Op));
    TQREvResult left = ParseAdditive(AText.substr(0, m.LeftEnd));
    TQREvResult right = ParseAdditive(AText.substr(m.Pos + m.Len));
    if (left.Kind == resError || right.Kind == resError) return Merge(left, right);
    // Stands for "a boolean, no error"; nothing has been compared yet.
    return TQREvResult::Bool(false);
}

TQREvResult TQREvaluator::ParseAdditive(String AText) {
    // The right-hand side is parsed again at this level: a loop instead of a recursion.
    TNesting nesting;
    // A neutral start: Merge replaces it with the first operand's result.
    TQREvResult result = TQREvResult::Int(0);
    for (;;) {
        // Each pass counts as a level although the parser does not recurse: "a+b+c" is queued as
        // +, a, +, b, c, and evaluating it descends once per operator.
        if (!nesting.Add()) return Merge(result, PutError(SQREvTooDeep));
        FDepth = std::max(FDepth, tNesting - FParseBase);
        const TMatch m = Scan(AText, &AdditiveAt);
        if (m.Pos == String::npos) return Merge(result, ParseMultiplicative(AText));
        Put(new TQREvElementOperator(m.Op));
        // The left operand is parsed before the text is cut, so its elements follow directly after
        // the operator. What remains of AText is the right operand.
        result = Merge(result, ParseMultiplicative(AText.substr(0, m.LeftEnd)));
        AText.erase(0, m.Pos + m.Len);
        // Needed because the chain is grouped to the right. For "10-3+2" the remainder "3+2"
        // becomes "3-2", which evaluates as 10-(3-2) = 9; unexchanged it would give 10-(3+2) = 5.
        if (m.Op == TQREvOperator::opMinus) Exchange(AText, u'+', u'-');
    }
}

TQREvResult TQREvaluator::ParseMultiplicative(String AText) {
    TNesting nesting;
    TQREvResult result = TQREvResult::Int(0);
    for (;;) {
        if (!nesting.Add()) return Merge(result, PutError(SQREvTooDeep));
        FDepth = std::max(FDepth, tNesting - FParseBase);
        const TMatch m = Scan(AText, &MultiplicativeAt);
        if (m.Pos == String::npos) return Merge(result, ParseFactor(AText));
        Put(new TQREvElementOperator(m.Op));
        result = Merge(result, ParseFactor(AText.substr(0, m.LeftEnd)));
        AText.erase(0, m.Pos + m.Len);
        // The same turn for division: "100/5*2" leaves "5*2", which becomes "5/2", so the result
        // is 100/2.5 = 40 and not 100/10 = 10.
        if (m.Op == TQREvOperator::opDiv) Exchange(AText, u'*', u'/');
    }
}

TQREvResult TQREvaluator::ParseFactor(const String& AText) {
    TNesting nesting;
    if (!nesting.Add()) return PutError(SQREvTooDeep);
    FDepth = std::max(FDepth, tNesting - FParseBase);
    // spaces only: what the text preparation leaves
    size_t b = AText.find_first_not_of(u' ');
    size_t e = AText.find_last_not_of(u' ');
    const String s = b == String::npos ? String() : AText.substr(b, e - b + 1);
    // An empty operand, such as the inside of "()", is an error and not an empty string.
    if (s.empty()) return PutError(Format(SExpressionError, {String()}));
    // The character after "not" must be neither a letter nor "$", which keeps a name like NOTE
    // whole, while "not(a)" and "not a" are negations. A bare "not" is too short and is read as a
    // name.
    if (s.size() > 3 && Lower(s[0]) == u'n' && Lower(s[1]) == u'o' && Lower(s[2]) == u't' && s[3] != u'$' &&
        !IsLetter(s[3])) {
        // Operators were split off before this point, so the negation covers a single factor: "not
        // a and b" means (not a) and b.
        Put(new TQREvElementNegate());
        return ParseFactor(s.substr(3));
    }
    const Char c = s[0];
    // Names beginning with any other character have to be written in brackets to be found.
    if (IsLetter(c) || c == u'@' || c == u'!') return ParseCallOrName(s);
    if (IsDigit(c)) return ParseNumber(s);
    switch (c) {
    case u'\'':
        if (s.size() < 2 || s.back() != u'\'') {
            if (s.size() == 1) { // the quote is its own last character: an empty literal
                Put(new TQREvElementString(String()));
                return TQREvResult::Str(String());
            }
            return PutError(Format(SMissing, {String(u"'")}));
        }
        // The text between the outer quotes is taken unchanged; a doubled quote inside it stays
        // doubled.
        Put(new TQREvElementString(s.substr(1, s.size() - 2)));
        return TQREvResult::Str(s.substr(1, s.size() - 2));
    case u'(':
        if (s.size() < 2 || s.back() != u')') return PutError(Format(SMissing, {String(u")")}));
        return ParseComparison(s.substr(1, s.size() - 2));
    case u'+': return ParseFactor(s.substr(1));
    // A sign becomes a subtraction from zero: "-x" is queued as -, 0, x. Since products were split
    // earlier, "-5*2" reads as (0-5)*2.
    case u'-': return ParseAdditive(u"0-" + s.substr(1));
    case u'[':
        if (s.size() < 2 || s.back() != u']') return PutError(Format(SMissing, {String(u"]")}));
        // Brackets bypass the function library: a bracketed name is looked up among fields and in
        // the environment, even when a function has the same name.
        return ResolveIdentifier(s.substr(1, s.size() - 2));
    default: return PutError(Format(SExpressionError, {s}));
    }
}

TQREvResult TQREvaluator::ParseNumber(const String& AText) {
    size_t i = 0;
    while (i < AText.size() && IsDigit(AText[i])) ++i;
    bool isDouble = false;
    // Anything in this second group makes the number a double: "12" stays an integer, "12.0" and
    // "1E3" do not. A character outside both groups, as in "12abc", is an error.
    while (i < AText.size() && (IsDigit(AText[i]) || AText[i] == u'+' || AText[i] == u'-' || AText[i] == u'.' ||
                                AText[i] == u'E' || AText[i] == u'e')) {
        ++i;
        isDouble = true;
    }
    if (i < AText.size()) return PutError(Format(SBadNumber, {AText}));
    if (!isDouble) {
        Int64 v = 0;
        if (TryStrToInt64(AText, v)) {
            Put(new TQREvElementConstant(TQREvResult::Int(v)));
            return TQREvResult::Int(v);
        }
        // beyond the 64-bit range: read as a double
    }
    // A literal is written with "." whatever the locale: read with the process-wide settings but their
    // decimal separator set to "." (the user's thread and the process may not agree on it).
    TFormatSettings settings = FormatSettings;
    settings.DecimalSeparator = u'.';
    // The two separators must differ, or "1.5" could be read with its point as digit grouping.
    if (settings.ThousandSeparator == u'.') settings.ThousandSeparator = u' ';
    Extended d = 0;
    if (!TryStrToFloat(AText, d, settings)) return PutError(Format(SBadNumber, {AText}));
    Put(new TQREvElementConstant(TQREvResult::Double(d)));
    return TQREvResult::Double(d);
}

TQREvResult TQREvaluator::ParseCallOrName(const String& AText) {
    const size_t p = AText.find(u'(');
    // Index at which the next element will be queued. For a call that is the function element
    // itself, so an error inside an argument is not noticed here but shows at evaluation.
    const Integer before = RequireFifo().Count();
    // A text without "(" is a name with no arguments; "F(a,b)" is divided into "F" and "a,b". A
    // text with "(" that does not end in ")" is resolved with an empty name and no arguments.
    if (p == String::npos) ResolveFunctionCall(AText, String());
    else if (AText.back() == u')') ResolveFunctionCall(AText.substr(0, p), AText.substr(p + 1, AText.size() - p - 2));
    else ResolveFunctionCall(String(), String());
    // what was appended tells whether the call failed
    if (auto* err = dynamic_cast<TQREvElementError*>(RequireFifo().Item(before))) return err->Value(RequireFifo());
    return TQREvResult::Str(String());
}

void TQREvaluator::ResolveFunctionCall(const String& AName, const String& AArguments) {
    const String name = AnsiUpperCase(AName);
    IPtr<IQxReportChannels> channels = Supports<IQxReportChannels>(GetTopAppContext());
    // A host without a registry raises an exception, as does a channel whose context offers no
    // function library; neither becomes an error element.
    if (!channels) throw EIntfCastError(u"Interface not supported");
    IPtr<IQxReportChannel> channel = channels->FindChannel(fReportChannel);
    if (!channel) return;
    IPtr<IQxObjectSpace> space = ChannelObjectSpace(channel);
    IPtr<IQxReportFunctionLibrary> library =
        space ? Supports<IQxReportFunctionLibrary>(space->GetAppContext()) : IPtr<IQxReportFunctionLibrary>();
    if (!library) throw EIntfCastError(u"Interface not supported");
    std::unique_ptr<TQREvElement> element = library->CreateFunction(name);
    if (!element) return;
    auto* unparsed = dynamic_cast<TQREvUnparsedFunction*>(element.get());
    if (unparsed) {
        // Parameter 0 must be the first argument of this call, so the list has to start empty.
        unparsed->Parameters()->Clear();
        // A plain pointer back to this evaluator, not owned. The element sits in this evaluator's
        // queue, which the destructor drops through UnPrepare.
        unparsed->SetEvaluator(this);
    }
    element->SetReportChannel(fReportChannel);
    if (dynamic_cast<TQREvElementError*>(element.get())) {
        // The library answers an unknown name with an error element. Without arguments the name
        // may still be a field or a named expression, so it is tried there; "F()" counts as such a
        // name too. With arguments the library's error is kept.
        if (AArguments.empty()) {
            element.reset();
            ResolveIdentifier(name);
        } else {
            Put(element.release());
        }
        return;
    }
    // The function must be queued before its arguments, as evaluation meets it first and it then
    // collects them. The pointer unparsed is still used below, so the queue has to keep the
    // element alive.
    Put(element.release());
    // The arguments: split at the first delimiter at depth 0 outside quotes, again and again. The text read
    // is what follows the last delimiter (cutting it off each time made many arguments cost their square).
    const String& rest = AArguments;
    size_t from = 0;
    for (;;) {
        // Quote and depth can start afresh for each argument, because a delimiter is accepted just
        // where both are clear. "a,G(b,c)" gives "a" and "G(b,c)": the second comma lies at depth
        // 1.
        size_t at = String::npos;
        bool inQuote = false;
        Integer depth = 0;
        for (size_t j = from; j + 1 < rest.size(); ++j) {
            const Char c = rest[j];
            if (c == u'\'') inQuote = !inQuote;
            else if (!inQuote && c == u'(') ++depth;
            else if (!inQuote && c == u')') --depth;
            else if (!inQuote && depth == 0 && c == cArgumentDelimiter) {
                at = j;
                break;
            }
        }
        if (at == String::npos) {
            const String last = rest.substr(from);
            // An unparsed function receives the last text even when it is empty, so it has at
            // least one parameter. A parsed function called as "F()" gets no argument.
            if (unparsed) unparsed->Parameters()->Add(last);
            else if (!last.empty()) ParseComparison(last);
            break;
        }
        if (unparsed) unparsed->Parameters()->Add(rest.substr(from, at - from));
        else ParseComparison(rest.substr(from, at - from));
        from = at + 1;
    }
    // Tells CollectArguments where this call's arguments stop, which nested calls depend on.
    // Unparsed functions take nothing from the queue and must not leave a marker there.
    if (!unparsed) Put(new TQREvElementArgumentEnd());
}

TQREvResult TQREvaluator::ResolveIdentifier(const String& AText) {
    if (FDataSets) {
        // In "DS.FIELD.REST" the field is the part between the first two dots, and the element
        // also receives the complete text. With one dot, everything after it is the field name.
        const bool multiPoint = SecondDotPos(AText) > 0;
        const size_t dot = AText.find(u'.');
        const String dataSetName = dot == String::npos ? String() : AnsiUpperCase(AText.substr(0, dot));
        String fieldName;
        if (multiPoint) {
            const size_t second = AText.find(u'.', dot + 1);
            fieldName = AnsiUpperCase(AText.substr(dot + 1, second - dot - 1));
        } else {
            fieldName = AnsiUpperCase(dot == String::npos ? AText : AText.substr(dot + 1));
        }
        TField* field = nullptr;
        // The search ends at the first hit, so for a name without a dataset the order of the list
        // decides between fields of the same name. Closed datasets are passed over.
        for (Integer i = 0; i < FDataSets->GetCount() && !field; ++i) {
            TDataSet* ds = FDataSets->GetItem(i);
            if (!ds || !ds->Active()) continue;
            if (dataSetName.empty()) {
                field = ds->FindField(fieldName);
            } else if (AnsiUpperCase(ds->Name()) == dataSetName) {
                field = ds->FindField(fieldName);
                // The first active dataset of that name settles the matter, even if it lacks the
                // field; a later one with the same name is not searched.
                break;
            }
        }
        if (field) {
            if (multiPoint)
                Put(new TQREvElementMultiPointField(AText, dataSetName, fieldName, FDataSets, fReportChannel));
            else
                Put(new TQREvElementDataField(field));
            // Carries the kind alone, since no field value is read while parsing. The field
            // element has been queued even when the kind is resError.
            TQREvResult r;
            r.Kind = KindOfFieldType(field->DataType());
            return r;
        }
    }
    TQREvEnvironment* environment = Environment();
    if (!environment) return TQREvResult::Str(String());
    std::unique_ptr<TQREvElement> element = environment->Element(AText);
    if (!element || dynamic_cast<TQREvElementError*>(element.get())) return TQREvResult::Str(String());
    Put(element.release());
    return TQREvResult::Str(String());
}

void TQREvaluator::SetEnvironment(TQREvEnvironment* AValue) {
    // Keeps the environment's life holder and not its address: when the environment is freed the
    // holder reads nullptr, where a raw pointer would dangle.
    FEnvironment = AValue ? AValue->Life() : nullptr;
}

// ---- evaluation -----------------------------------------------------------------------------------------

TQREvResult TQREvaluator::Value() {
    if (!FPrepared || !FiFo) throw Exception(SQREvNotPrepared);
    TQREvResult result;
    DoBeforeValue(result);
    // the elements call one another as deep as the expression was nested
    TNesting nesting;
    // Reserves the whole depth found by Prepare before any element runs, so an expression too deep
    // for the present nesting returns an error instead of exhausting the stack halfway. The
    // reservation is released on return.
    if (!nesting.Add(FDepth + 1)) return TQREvResult::Error(SQREvTooDeep);
    // Sets the queue to its first element, which lets one Prepare serve many calls of Value.
    FiFo->Start();
    auto* first = dynamic_cast<TQREvElement*>(FiFo->Get());
    if (!first) return TQREvResult::Error(String());
    return first->Value(*FiFo);
}

TQREvResult TQREvaluator::Calculate(const String& AStrExpr) {
    // If Value throws, UnPrepare is skipped and the expression stays prepared; the next Prepare or
    // the destructor drops it.
    Prepare(AStrExpr);
    TQREvResult result = Value();
    UnPrepare();
    return result;
}

void TQREvaluator::Reset() {
    // Resets the elements in place; the expression stays prepared and can be evaluated again at
    // once.
    if (!FiFo) return;
    for (Integer i = 0; i < FiFo->Count(); ++i)
        if (auto* e = dynamic_cast<TQREvElement*>(FiFo->Item(i))) e->Reset();
}

bool TQREvaluator::IsAggreg() const {
    if (!FiFo) return false;
    for (Integer i = 0; i < FiFo->Count(); ++i)
        if (auto* e = dynamic_cast<TQREvElement*>(FiFo->Item(i)); e && e->IsAggreg()) return true;
    return false;
}

// The mode is kept in the queue, so it is lost with UnPrepare, and setting it without a queue has
// no effect.
bool TQREvaluator::Aggregate() const { return FiFo && FiFo->Aggreg(); }

void TQREvaluator::SetAggregate(bool AValue) {
    if (FiFo) FiFo->SetAggreg(AValue);
}

void TQREvaluator::DoAggregate() {
    SetAggregate(true);
    // aggregate mode ends however the evaluation ends
    struct TEnd {
        TQREvaluator* Self;
        ~TEnd() { Self->SetAggregate(false); }
    } end{this};
    try {
        // The result is dropped: the evaluation is made for the Accumulate calls of the functions
        // in it. Exceptions other than data protection pass to the caller after the mode has been
        // switched off.
        Value();
    } catch (const EDataProtection&) {
        // a protected row adds nothing
    }
}

// ---- conversions ----------------------------------------------------------------------------------------

String TQREvaluator::AsString() {
    const TQREvResult r = Value();
    switch (r.Kind) {
    case resInt: return IntToStr(r.intResult);
    case resDouble: return FloatToStr(r.dblResult, FormatSettings);
    case resString: return r.strResult;
    // The first of the two texts stands for true.
    case resBool: return YesNoTexts()[r.booResult ? 0 : 1];
    default: throw Exception(Format(SExpressionError, {r.strResult}));
    }
}

Integer TQREvaluator::AsInteger() {
    const TQREvResult r = Value();
    // Held in 64 bits until the range is checked: 2147483647 passes, 3000000000 raises
    // EIntOverflow.
    Int64 v = 0;
    switch (r.Kind) {
    case resInt: v = r.intResult; break;
    case resDouble: v = QRLFloat::RoundToInt(r.dblResult); break;
    // Strings are not converted: the text "12" is refused like any other non-number.
    default: throw Exception(SNotNumeric);
    }
    // a wider value is refused rather than cut to its low 32 bits
    if (v < INT32_MIN || v > INT32_MAX) throw EIntOverflow(Format(SOutOfIntegerRange, {IntToStr(v)}));
    return static_cast<Integer>(v);
}

double TQREvaluator::AsFloat() {
    const TQREvResult r = Value();
    switch (r.Kind) {
    case resInt: return static_cast<double>(r.intResult);
    case resDouble: return r.dblResult;
    default: throw Exception(SNotNumeric);
    }
}

bool TQREvaluator::AsBoolean() {
    const TQREvResult r = Value();
    if (r.Kind == resBool) return r.booResult;
    // The words are accepted in any letter case but without surrounding spaces. Numbers are
    // refused here, whereas EvalCondition takes a non-zero number as true.
    if (r.Kind == resString) {
        const String upper = AnsiUpperCase(r.strResult);
        if (upper == u"TRUE") return true;
        if (upper == u"FALSE") return false;
    }
    throw Exception(SNotBoolean);
}

Variant TQREvaluator::AsVariant() {
    const TQREvResult r = Value();
    switch (r.Kind) {
    case resInt: return Variant(r.intResult);
    case resDouble: return Variant(r.dblResult);
    case resString: return Variant(r.strResult);
    case resBool: return Variant(r.booResult);
    default: throw Exception(Format(SExpressionError, {r.strResult}));
    }
}

// ---- entry points ---------------------------------------------------------------------------------------

TQxEvalConditionResult TQREvaluator::EvalCondition(const String& ACondition) {
    TQxEvalConditionResult result;
    String s = ACondition;
    StripBraceComments(s);
    try {
        s = NormalizeStatement(s, u';');
        if (IsBlank(s)) {
            // A blank condition, including one left blank once its comments are removed, restricts
            // nothing and holds.
            result.Data = true;
            return result;
        }
        const TQREvResult r = Calculate(s);
        switch (r.Kind) {
        case resInt: result.Data = r.intResult != 0; break;
        case resDouble: result.Data = r.dblResult != 0; break; // a NaN counts as true
        // Any visible text counts as true, even the word "FALSE", which AsBoolean would read as
        // false.
        case resString: result.Data = !IsBlank(r.strResult); break;
        case resBool: result.Data = r.booResult; break;
        default:
            result.ExceptionType = QxEvETException;
            result.ExceptionError = r.strResult;
            break;
        }
    } catch (const EDataProtection& e) {
        result.ExceptionType = QxEvETDataProtection;
        result.ExceptionError = e.Message();
    } catch (const QxError& e) {
        result.ExceptionType = QxEvETException;
        result.ExceptionError = e.Message();
        // These two codes go on to the caller as exceptions and the filled result is lost; other
        // errors are reported in the result. This handler must stand before the one for Exception,
        // which would catch QxError as well.
        if (e.ErrorCode() == 15000 || e.ErrorCode() == 15001) throw;
    } catch (const Exception& e) {
        result.ExceptionType = QxEvETException;
        result.ExceptionError = e.Message();
    }
    return result;
}

TQxEvalDisplayResult TQREvaluator::EvalDisplay(const String& AExpression, const String& AFormat) {
    TQxEvalDisplayResult result;
    // Tests the raw text: an expression consisting of just a brace comment passes and is still
    // calculated.
    if (IsBlank(AExpression)) return result;
    try {
        String s = AExpression;
        StripBraceComments(s);
        s = NormalizeStatement(s, u';');
        const TQREvResult r = Calculate(s);
        switch (r.Kind) {
        case resInt:
            // The number is handed over beside its text. Integers beyond 2^53 may be rounded here
            // and when a format is given, while IntToStr keeps all digits.
            result.DataExt = static_cast<double>(r.intResult);
            result.Data = AFormat.empty() ? IntToStr(r.intResult)
                                          : QRLFloat::FormatFloat(AFormat, static_cast<double>(r.intResult));
            break;
        case resDouble:
            result.DataExt = r.dblResult;
            result.Data = AFormat.empty() ? FloatToStr(r.dblResult, FormatSettings)
                                          : QRLFloat::FormatFloat(AFormat, r.dblResult);
            break;
        case resString:
            result.Data = r.strResult;
            // AFormat is not applied to strings, and DataExt is not set for them.
            result.DataIsString = true;
            break;
        case resBool:
            result.DataBool = r.booResult;
            result.Data = YesNoTexts()[r.booResult ? 0 : 1];
            break;
        default:
            result.ExceptionType = QxEvETException;
            result.ExceptionError = r.strResult;
            break;
        }
    } catch (const EDataProtection& e) {
        result.ExceptionType = QxEvETDataProtection;
        result.ExceptionError = e.Message();
    } catch (const Exception& e) {
        result.ExceptionType = QxEvETException;
        result.ExceptionError = e.Message();
        // QxError has no handler of its own here: its code is stored in the result and, unlike in
        // EvalCondition, no code is thrown on.
        if (auto* qx = dynamic_cast<const QxError*>(&e)) result.ExceptionCode = qx->ErrorCode();
    }
    return result;
}
