/*
 * Turns script source into an XML tree in one pass. The lexer takes characters from a stack of
 * text buffers, follows comment directives and includes on the way, and hands over one token at a
 * time. The recursive parsing methods look at the current token, write elements and attributes as
 * they recognise them, and stop at the first error by throwing EParse. Run catches that, keeps
 * message, position and unit, and empties the tree. Start must come before a parsing method,
 * because it loads the first token. The encoder and decoder at the end let attribute values hold
 * characters that XML cannot.
 */
#include "platform/fastscript/uFsPascalParser.h"

#include <charconv>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <string>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "xmldoc/uXMLTree.h"

namespace {

// Deeper nesting (statements, expressions, brackets, unary operators) is refused before the recursion can
// exhaust the stack.
constexpr int cMaxDepth = 1000;
// Includes nested deeper than this, or more of them in one text, are taken for an include loop.
constexpr size_t cMaxIncludeDepth = 32;
constexpr int cMaxIncludes = 1000;
// Counts the elements CloneChildren copies over a whole parse, not per declaration.
constexpr int cMaxCloned = 1000000;

// kwNone marks a token that is not a reserved word. Words with a meaning in just some places, such
// as SET, FORWARD, TRUE, BREAK and EXIT, are left out on purpose of this list: they stay usable as
// names and are recognised by their upper-case text where they matter.
enum TKey : uint8_t {
    kwNone, kwAnd, kwArray, kwBegin, kwCase, kwConst, kwDiv, kwDo, kwDownto, kwElse, kwEnd, kwExcept, kwFinally,
    kwFor, kwFunction, kwIf, kwIn, kwIs, kwMod, kwNil, kwNot, kwOf, kwOr, kwProcedure, kwProgram, kwRepeat, kwShl,
    kwShr, kwThen, kwTo, kwTry, kwType, kwUntil, kwUses, kwVar, kwWhile, kwWith, kwXor
};

struct TKeyword {
    const char16_t* Word;
    TKey Key;
};

// The words must be in upper case, since KeyOf compares them with text that AsciiUpper has already
// folded.
const TKeyword cKeywords[] = {
    {u"AND", kwAnd},         {u"ARRAY", kwArray},     {u"BEGIN", kwBegin},     {u"CASE", kwCase},
    {u"CONST", kwConst},     {u"DIV", kwDiv},         {u"DO", kwDo},           {u"DOWNTO", kwDownto},
    {u"ELSE", kwElse},       {u"END", kwEnd},         {u"EXCEPT", kwExcept},   {u"FINALLY", kwFinally},
    {u"FOR", kwFor},         {u"FUNCTION", kwFunction}, {u"IF", kwIf},         {u"IN", kwIn},
    {u"IS", kwIs},           {u"MOD", kwMod},         {u"NIL", kwNil},         {u"NOT", kwNot},
    {u"OF", kwOf},           {u"OR", kwOr},           {u"PROCEDURE", kwProcedure}, {u"PROGRAM", kwProgram},
    {u"REPEAT", kwRepeat},   {u"SHL", kwShl},         {u"SHR", kwShr},         {u"THEN", kwThen},
    {u"TO", kwTo},           {u"TRY", kwTry},         {u"TYPE", kwType},       {u"UNTIL", kwUntil},
    {u"USES", kwUses},       {u"VAR", kwVar},         {u"WHILE", kwWhile},     {u"WITH", kwWith},
    {u"XOR", kwXor},
};

// The length test spares most identifiers the table scan. Its bounds are the shortest and longest
// words in the table (DO has 2 letters, PROCEDURE has 9), so a longer keyword would never be found
// unless the upper bound grows with it.
TKey KeyOf(const String& AUpper) {
    if (AUpper.size() < 2 || AUpper.size() > 9) return kwNone;
    for (const TKeyword& k : cKeywords)
        if (AUpper == k.Word) return k.Key;
    return kwNone;
}

// Folds a to z and nothing else. With the extended character set, two identifiers that differ in
// the case of a non-ASCII letter therefore stay different.
String AsciiUpper(const String& S) {
    String r = S;
    for (Char& c : r)
        if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
    return r;
}

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }
bool IsHexDigit(Char c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
// The caller must have checked IsHexDigit first; other characters give a meaningless number.
// Example: F gives 'F' - 'A' + 10 = 15.
int HexValue(Char c) {
    if (IsDigit(c)) return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return c - u'A' + 10;
}
bool IsLetter(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }

// Cuts each character to one byte, which loses nothing here because LexNumber passes just digits,
// a point, an exponent letter and signs.
std::string Ascii(const String& S) {
    std::string r;
    r.reserve(S.size());
    for (Char c : S) r.push_back(static_cast<char>(c));
    return r;
}

// Carries the unit along with row and column, since the position may lie in an included text with
// its own line count.
struct EParse {
    String Msg;
    int Row;
    int Col;
    String Unit;
};

// Bad is a character that starts no token. The lexer does not raise for it; as IsSym, IsKey and
// IsName all refuse it, the parser reports it as whatever it expected at that place.
enum class TTok : uint8_t { Eof, Ident, Int, Int64, Float, Str, Sym, Bad };

// Start and End are offsets into the text of buffer number Buf, End being one past the last
// character. ParseExpr uses them to cut out the source of an expression.
struct TToken {
    TTok Kind = TTok::Eof;
    TKey Key = kwNone;
    String Text;  // identifier as written, symbol, string value, number value
    String Upper; // identifiers: ASCII upper case
    int Row = 1;
    int Col = 1;
    size_t Buf = 0;
    size_t Start = 0;
    size_t End = 0;
};

// One text being read, either the main source or an include, with its own position. A finished
// buffer is kept, because tokens and error messages still refer to it by index.
struct TBuffer {
    String Text;
    String Unit;
    String Dir;
    size_t Pos = 0;
    int Row = 1;
    int Col = 1;
    size_t CondDepth = 0; // conditionals open when the buffer started
    size_t LeftAt = 0;    // where an include interrupted it
};

// One open {$IFDEF} or {$IFNDEF}. Taken tells whether the first branch's condition held, Active
// whether text is being compiled now. In a skipped outer block ParentActive is false, so neither
// branch of an inner conditional becomes active, whatever its own condition says.
struct TCond {
    bool ParentActive;
    bool Taken;
    bool Active;
    bool SeenElse;
};

class TParser {
public:
    TParser(TQxXMLTree* AIL, const std::vector<String>& AMacros, const std::vector<String>& AIncludePath,
            bool AExtended, const String& AUnit)
        : fIL(AIL), fIncludePath(AIncludePath), fExtended(AExtended) {
        // Kept in upper case, as Directive folds the names it looks up. This is the parser's own
        // set, so a {$DEFINE} in the script does not reach the caller's list.
        for (const String& m : AMacros) fMacros.insert(AsciiUpper(m));
        (void)AUnit;
    }

    // Call once, before any parsing. Dir stays empty for the main text, so a relative include
    // named there is searched on the include path alone. Skipping the byte-order mark moves Pos
    // but not Col, so the first real character is still reported at 1:1.
    void Start(const String& ASource, const String& AUnit) {
        TBuffer b;
        b.Text = ASource;
        b.Unit = AUnit;
        // A byte-order mark left at the front of a text read by the caller is not part of the script.
        if (!b.Text.empty() && b.Text[0] == 0xFEFF) b.Pos = 1;
        fAll.push_back(std::move(b));
        fStack.push_back(0);
        Next();
    }

    void ParseProgram();
    // The expression becomes the root element, as Open makes a root while the tree is empty.
    // Anything left after it, as in "a b", is an error.
    void ParseLoneExpression() {
        ParseExpr();
        if (fTok.Kind != TTok::Eof) Fail(u"Expression expected");
    }
    void ParseLoneDesignator() {
        ParseDesignator();
        if (fTok.Kind != TTok::Eof) Fail(u"';' expected");
    }
    // Where an error in the lexer or parser stands when it is not a token's position.
    String UnitOfBuffer(size_t ABuf) const { return fAll[ABuf].Unit; }

private:
    // ---- lexer ----
    TBuffer& Cur() { return fAll[fStack.back()]; }
    // Answers zero past the end, so lookahead needs no bounds check. A zero character in the text
    // looks the same, which is why the scanning loops ask AtEnd as well.
    Char Peek(size_t AOffset = 0) {
        TBuffer& b = Cur();
        return b.Pos + AOffset < b.Text.size() ? b.Text[b.Pos + AOffset] : Char(0);
    }
    bool AtEnd() { return Cur().Pos >= Cur().Text.size(); }
    // Must not be called at the end of the buffer. Moves one UTF-16 unit and keeps row and column
    // in step. In a CR LF pair the CR just moves the column and the LF starts the new row, so the
    // pair counts as one line; a lone CR counts as a line too.
    void Adv() {
        TBuffer& b = Cur();
        const Char c = b.Text[b.Pos++];
        if (c == u'\n' || (c == u'\r' && (b.Pos >= b.Text.size() || b.Text[b.Pos] != u'\n'))) {
            ++b.Row;
            b.Col = 1;
        } else {
            ++b.Col;
        }
    }
    [[noreturn]] void FailAt(const String& AMsg, int ARow, int ACol, const String& AUnit) {
        throw EParse{AMsg, ARow, ACol, AUnit};
    }
    // Reports at the current token, so call it before Next has moved past the offending one; for
    // an earlier position use FailAt.
    [[noreturn]] void Fail(const String& AMsg) { FailAt(AMsg, fTok.Row, fTok.Col, fAll[fTok.Buf].Unit); }
    [[noreturn]] void Expected(const String& AWhat) { Fail(u"'" + AWhat + u"' expected"); }

    // Looking at the innermost conditional is enough, since Directive folds the state of the
    // enclosing ones into it.
    bool Active() const { return fConds.empty() || fConds.back().Active; }
    bool Defined(const String& AName) const { return fMacros.count(AName) != 0; }

    // Leaves the position just past the closing mark. Comments do not nest: the first closing mark
    // ends them. An unclosed comment is reported where it opens, not at the end of the text, which
    // would tell the user little.
    void SkipComment(const String& AClose, int ARow, int ACol) {
        while (!AtEnd()) {
            if (Peek() == AClose[0] && (AClose.size() == 1 || Peek(1) == AClose[1])) {
                for (size_t i = 0; i < AClose.size(); ++i) Adv();
                return;
            }
            Adv();
        }
        FailAt(u"'" + AClose + u"' expected", ARow, ACol, Cur().Unit);
    }

    void Directive(const String& AText, int ARow, int ACol);
    void Include(const String& AName, int ARow, int ACol);
    void Lex(TToken& T);
    void LexString(TToken& T);
    void LexNumber(TToken& T);

    // The end of the token being left is saved before it is overwritten; ParseExpr needs it to
    // know where its last token stopped. A token already read by PeekToken is used up before the
    // lexer is asked again.
    void Next() {
        fPrevBuf = fTok.Buf;
        fPrevEnd = fTok.End;
        if (fHasNext) {
            fTok = std::move(fNext);
            fHasNext = false;
        } else {
            Lex(fTok);
        }
    }
    // Looks one token ahead without touching fTok. Directives standing between the two tokens take
    // effect at this moment. The reference is good until the next call of Next, which moves the
    // token out.
    const TToken& PeekToken() {
        if (!fHasNext) {
            Lex(fNext);
            fHasNext = true;
        }
        return fNext;
    }

    // ---- parser ----
    bool IsSym(const char16_t* S) const { return fTok.Kind == TTok::Sym && fTok.Text == S; }
    bool IsKey(TKey K) const { return fTok.Kind == TTok::Ident && fTok.Key == K; }
    // A reserved word is not a name, although its token kind is Ident too.
    bool IsName() const { return fTok.Kind == TTok::Ident && fTok.Key == kwNone; }
    void ExpectSym(const char16_t* S) {
        if (!IsSym(S)) Expected(S);
        Next();
    }
    void ExpectKey(TKey K, const char16_t* AWord) {
        if (!IsKey(K)) Expected(AWord);
        Next();
    }
    String TakeName() {
        if (!IsName()) Fail(u"Identifier expected");
        String r = fTok.Text;
        Next();
        return r;
    }
    static String PosOf(const TToken& T) { return IntToStr(T.Row) + u":" + IntToStr(T.Col); }
    String Pos() const { return PosOf(fTok); }

    // The new element becomes the current one, so each Open needs its Close; a missing one would
    // put all that follows inside the wrong element.
    void Open(const char16_t* AName) {
        if (fIL->IsEmpty())
            fIL->NewRootElement(AName);
        else
            fIL->NewChildElement(AName);
    }
    void OpenAt(const char16_t* AName, const String& APos) {
        Open(AName);
        fIL->AddAttribute(u"pos", APos);
    }
    // Attribute values from the script go through the encoder, because string constants may hold
    // characters XML forbids. OpenAt writes its position directly, being just digits and a colon.
    void Attr(const char16_t* AName, const String& AValue) { fIL->AddAttribute(AName, fsILEncodeText(AValue)); }
    void Close() { fIL->GoToParentElement(1); }
    PQxXMLElement Current() const { return fIL->GetBookmark().Element; }
    void CloneChildren(PQxXMLElement ASource);

    // Counts one level of recursion for as long as it lives; procedures, statements, expressions
    // and unary operators share the counter. The constructor takes its increment back before
    // failing, as the destructor does not run for an object whose constructor threw.
    struct TDepth {
        explicit TDepth(TParser* P) : fP(P) {
            if (++P->fDepth > cMaxDepth) {
                --P->fDepth;
                P->Fail(u"Nesting too deep");
            }
        }
        ~TDepth() { --fP->fDepth; }
        TDepth(const TDepth&) = delete;
        TDepth& operator=(const TDepth&) = delete;
        TParser* fP;
    };

    void ParseDecls();
    void ParseVarSection();
    void ParseConstSection();
    void ParseTypeSection();
    void ParseProcedure();
    void ParseArrayType();
    bool ParseStatement();
    void ParseStatements(TKey AEnd, TKey AEnd2, const char16_t* AWord);
    void ParseDesignator();
    void ParseExpr();
    void ParseRelation();
    void ParseSimple();
    void ParseTerm();
    void ParseFactor();
    void ParseSet();
    // Writes an operator as an empty element beside its operands. An expression is thus a flat
    // list in source order: a + b * c becomes dsgn, op +, dsgn, op *, dsgn. The tree holds no
    // precedence, so whoever reads it has to apply it.
    void Op(const char16_t* AName, const TToken& T) {
        Open(u"op");
        Attr(u"name", AName);
        Attr(u"pos", PosOf(T));
        Close();
    }
    void ConstValue(const char16_t* AType, const String& AValue) {
        Open(u"const");
        Attr(u"type", AType);
        Attr(u"value", AValue);
        Close();
    }

    TQxXMLTree* fIL;
    std::set<String> fMacros;
    std::vector<String> fIncludePath;
    bool fExtended;
    // A deque, because an include appends to it while Lex still holds a reference to the current
    // buffer; appending to a deque leaves references to its elements valid.
    std::deque<TBuffer> fAll;
    // Indexes into fAll, the buffer being read last. The main text at the bottom is never popped.
    std::vector<size_t> fStack;
    std::vector<TCond> fConds;
    int fIncludes = 0;
    TToken fTok;
    TToken fNext;
    bool fHasNext = false;
    size_t fPrevBuf = 0;
    size_t fPrevEnd = 0;
    int fDepth = 0;
    int fCloned = 0;
    // A procedure declared forward: its header waits in the intermediate code until its body comes.
    struct TForward {
        String Upper;
        TToken Name;
        PQxXMLElement Header;
        bool Function;
    };
    // One list per declaration part being read; a body belongs to the part of its header.
    std::vector<std::vector<TForward>> fForwards;
    // Searches just the innermost declaration part, so a nested procedure does not complete a
    // forward header of the enclosing one. The pointer goes into the list itself and is void once
    // that list is added to or erased from.
    TForward* FindForward(const String& AUpper) {
        if (fForwards.empty()) return nullptr;
        for (TForward& f : fForwards.back())
            if (f.Upper == AUpper) return &f;
        return nullptr;
    }
    bool SameParams(PQxXMLElement AHeader, PQxXMLElement ABody) const;
    void TakeForwardHeader(const TForward& AForward, const TToken& AName, bool AFunction, bool AHasParams,
                           bool AHasResult);
};

// ---------------------------------------------------------------------------------------------------------
// Lexer

void TParser::Lex(TToken& T) {
    // Each round drops blanks, then a finished include, a comment or one piece of skipped text,
    // and starts again; the loop is left only with a token or at the end of the main text. The
    // buffer is fetched anew each round since a directive may have switched it.
    for (;;) {
        TBuffer& b = Cur();
        while (b.Pos < b.Text.size() && b.Text[b.Pos] <= u' ') Adv();
        if (b.Pos >= b.Text.size()) {
            // Each text must close the conditionals it opened. If an include starts with 2 open
            // and ends with 3, it fails here instead of swallowing part of the text that included
            // it.
            if (fConds.size() > b.CondDepth) FailAt(u"'{$ENDIF}' expected", b.Row, b.Col, b.Unit);
            // Reading goes on in the including text, right behind the directive. A token cannot
            // run across this border.
            if (fStack.size() > 1) {
                fStack.pop_back();
                continue;
            }
            // Nothing is popped here, so further calls keep answering Eof at the same place.
            T = TToken();
            T.Kind = TTok::Eof;
            T.Row = b.Row;
            T.Col = b.Col;
            T.Buf = fStack.back();
            T.Start = T.End = b.Pos;
            return;
        }
        const Char c = b.Text[b.Pos];
        const int row = b.Row, col = b.Col;
        if (c == u'{' || (c == u'(' && Peek(1) == u'*')) {
            const bool brace = c == u'{';
            const size_t open = brace ? 1 : 2;
            const bool directive = Peek(open) == u'$';
            for (size_t i = 0; i < open; ++i) Adv();
            // From here to the closing mark lies the comment's text, starting with the dollar sign
            // of a directive. For {$IFDEF X}, from is 1 and the position afterwards 10, so the
            // text passed on starts at 2 and has 10 - 1 - 1 - 1 = 7 characters: IFDEF X. Opening
            // and closing marks have the same length, hence the one variable for both.
            const size_t from = b.Pos;
            SkipComment(brace ? String(u"}") : String(u"*)"), row, col);
            if (directive) Directive(b.Text.substr(from + 1, b.Pos - open - from - 1), row, col);
            continue;
        }
        // Tested after the bracketed comments and never examined for directives. The line break is
        // left for the blank skipping.
        if (c == u'/' && Peek(1) == u'/') {
            while (!AtEnd() && Peek() != u'\n' && Peek() != u'\r') Adv();
            continue;
        }
        if (!Active()) {
            // Skipped text: only comments count, so that a directive inside one is not taken; a quote
            // ends at its line.
            if (c == u'\'') {
                Adv();
                while (!AtEnd() && Peek() != u'\'' && Peek() != u'\n' && Peek() != u'\r') Adv();
                if (!AtEnd() && Peek() == u'\'') Adv();
            } else {
                Adv();
            }
            continue;
        }
        // The token object is reused, or was moved from by Next, so its old contents must go
        // before the text is built up again.
        T.Key = kwNone;
        T.Text.clear();
        T.Upper.clear();
        T.Row = row;
        T.Col = col;
        T.Buf = fStack.back();
        T.Start = b.Pos;
        if (IsLetter(c) || (fExtended && c >= 128)) {
            while (!AtEnd() && (IsLetter(Peek()) || IsDigit(Peek()) || (fExtended && Peek() >= 128))) Adv();
            T.Kind = TTok::Ident;
            T.Text = b.Text.substr(T.Start, b.Pos - T.Start);
            T.Upper = AsciiUpper(T.Text);
            T.Key = KeyOf(T.Upper);
        } else if (IsDigit(c) || (c == u'$' && IsHexDigit(Peek(1)))) {
            LexNumber(T);
        } else if (c == u'\'' || (c == u'#' && (IsDigit(Peek(1)) || (Peek(1) == u'$' && IsHexDigit(Peek(2)))))) {
            LexString(T);
        } else {
            // Pairs are tried first, otherwise := would come out as a colon and an equals sign.
            static const char16_t* const cTwo[] = {u":=", u"..", u"<=", u">=", u"<>"};
            T.Kind = TTok::Sym;
            for (const char16_t* s : cTwo)
                if (c == s[0] && Peek(1) == s[1]) {
                    T.Text = s;
                    break;
                }
            if (T.Text.empty()) {
                static const String cOne = u"()[],;:.=<>+-*/@";
                T.Text = String(1, c);
                if (cOne.find(c) == String::npos) T.Kind = TTok::Bad;
            }
            for (size_t i = 0; i < T.Text.size(); ++i) Adv();
        }
        T.End = Cur().Pos;
        return;
    }
}

// Reads a hexadecimal or decimal constant and picks the smallest kind that holds it: Int up to
// 2147483647, then Int64, then Float. The sign is not part of it; ParseFactor writes a minus as an
// operator.
void TParser::LexNumber(TToken& T) {
    TBuffer& b = Cur();
    if (Peek() == u'$') {
        Adv();
        uint64_t v = 0;
        while (!AtEnd() && IsHexDigit(Peek())) {
            // If any of the top four bits is in use, one more digit would push it out. Sixteen
            // significant digits are therefore allowed, and $FFFFFFFFFFFFFFFF turns into -1 when
            // it is read as a signed number below.
            if (v >> 60) FailAt(u"Constant out of range", T.Row, T.Col, b.Unit);
            v = v * 16 + static_cast<uint64_t>(HexValue(Peek()));
            Adv();
        }
        const Int64 s = static_cast<Int64>(v);
        T.Kind = v <= 0x7FFFFFFF ? TTok::Int : TTok::Int64;
        T.Text = IntToStr(s);
        return;
    }
    while (!AtEnd() && IsDigit(Peek())) Adv();
    bool real = false;
    // The point belongs to the number just when a digit follows. That keeps the range 1..5 as
    // three tokens: 1, .. and 5.
    if (Peek() == u'.' && IsDigit(Peek(1))) {
        real = true;
        Adv();
        while (!AtEnd() && IsDigit(Peek())) Adv();
    }
    // An e with no digit behind it, or behind its sign, is not an exponent and is left to start
    // the next token.
    if ((Peek() == u'e' || Peek() == u'E') &&
        (IsDigit(Peek(1)) || ((Peek(1) == u'+' || Peek(1) == u'-') && IsDigit(Peek(2))))) {
        real = true;
        Adv();
        if (Peek() == u'+' || Peek() == u'-') Adv();
        while (!AtEnd() && IsDigit(Peek())) Adv();
    }
    const std::string text = Ascii(b.Text.substr(T.Start, b.Pos - T.Start));
    if (!real) {
        uint64_t v = 0;
        bool fits = true;
        for (char d : text) {
            // Tests before multiplying, so v cannot overflow. With v = 922337203685477580 a last
            // digit 7 gives the limit 922337203685477580 and fits; a last digit 8 gives
            // 922337203685477579, which v exceeds, so the constant becomes a Float.
            if (v > (static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(d - '0')) / 10) {
                fits = false;
                break;
            }
            v = v * 10 + static_cast<uint64_t>(d - '0');
        }
        if (fits) {
            T.Kind = v <= 0x7FFFFFFF ? TTok::Int : TTok::Int64;
            T.Text = IntToStr(static_cast<Int64>(v));
            return;
        }
    }
    // Reals, and integers too large for 64 bits, as in the platform's compiler.
    double d = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    // Reached by a constant outside the range of a double, such as 1e400.
    if (r.ec != std::errc()) FailAt(u"Constant out of range", T.Row, T.Col, b.Unit);
    char out[64];
    // Writes the shortest text that reads back as the same double, with a point whatever the
    // locale: 1.50 is stored as 1.5.
    const auto w = std::to_chars(out, out + sizeof(out), d);
    T.Kind = TTok::Float;
    T.Text = AsciiToString(std::string_view(out, static_cast<size_t>(w.ptr - out)));
}

// Joins quoted pieces and character codes that touch into one token: 'ab'#13#10'c' is a single
// string of five characters. A blank between the pieces ends the token.
void TParser::LexString(TToken& T) {
    TBuffer& b = Cur();
    T.Kind = TTok::Str;
    for (;;) {
        if (Peek() == u'\'') {
            Adv();
            for (;;) {
                if (AtEnd() || Peek() == u'\n' || Peek() == u'\r')
                    FailAt(u"Unterminated string", T.Row, T.Col, b.Unit);
                // Two quotes stand for one: the first is stepped over and the second is added, so
                // 'it''s' gives it's. A single quote closes the piece.
                if (Peek() == u'\'') {
                    if (Peek(1) != u'\'') break;
                    Adv();
                }
                T.Text.push_back(Peek());
                Adv();
            }
            Adv();
        } else if (Peek() == u'#' && (IsDigit(Peek(1)) || (Peek(1) == u'$' && IsHexDigit(Peek(2))))) {
            Adv();
            uint32_t v = 0;
            const bool hex = Peek() == u'$';
            if (hex) Adv();
            while (!AtEnd() && (hex ? IsHexDigit(Peek()) : IsDigit(Peek()))) {
                v = v * (hex ? 16 : 10) + static_cast<uint32_t>(hex ? HexValue(Peek()) : Peek() - u'0');
                // Checked after each digit, so the value stays small enough that the next
                // multiplication cannot overflow 32 bits.
                if (v > 0x10FFFF) FailAt(u"Constant out of range", T.Row, T.Col, b.Unit);
                Adv();
            }
            // Codes above $FFFF become a surrogate pair. #$1F600 leaves $F600, whose upper bits
            // $3D give $D83D and whose lower ten bits $200 give $DE00. Smaller codes go in as they
            // are, even one half of a pair.
            if (v > 0xFFFF) {
                v -= 0x10000;
                T.Text.push_back(static_cast<Char>(0xD800 + (v >> 10)));
                T.Text.push_back(static_cast<Char>(0xDC00 + (v & 0x3FF)));
            } else {
                T.Text.push_back(static_cast<Char>(v));
            }
        } else {
            return;
        }
    }
}

// AText is the comment's text behind the dollar sign. The name ends at the first character that is
// neither a letter nor an underscore, arg is the rest without outer blanks, and word is the first
// word of arg in upper case, so {$IFDEF DEBUG note} tests DEBUG.
void TParser::Directive(const String& AText, int ARow, int ACol) {
    size_t i = 0;
    while (i < AText.size() && IsLetter(AText[i])) ++i;
    const String name = AsciiUpper(AText.substr(0, i));
    size_t from = i;
    while (from < AText.size() && AText[from] <= u' ') ++from;
    String arg = AText.substr(from);
    while (!arg.empty() && arg.back() <= u' ') arg.pop_back();
    String word;
    for (Char c : arg) {
        if (c <= u' ') break;
        word.push_back(c);
    }
    word = AsciiUpper(word);
    const String unit = Cur().Unit;
    // Conditionals are handled before the test for skipped text below, because a nested one inside
    // a skipped block must still be counted; otherwise its {$ENDIF} would close the outer block.
    if (name == u"IFDEF" || name == u"IFNDEF") {
        const bool parent = Active();
        // True when the condition holds: IFDEF wants the name defined, IFNDEF wants it undefined.
        const bool taken = Defined(word) == (name == u"IFDEF");
        fConds.push_back(TCond{parent, taken, parent && taken, false});
    } else if (name == u"ELSE") {
        // Conditionals at or below CondDepth were opened by an including text, so this one may not
        // touch them. A second {$ELSE} for the same conditional is refused too.
        if (fConds.size() <= Cur().CondDepth || fConds.back().SeenElse) FailAt(u"Misplaced {$ELSE}", ARow, ACol, unit);
        TCond& c = fConds.back();
        c.SeenElse = true;
        c.Active = c.ParentActive && !c.Taken;
    } else if (name == u"ENDIF") {
        if (fConds.size() <= Cur().CondDepth) FailAt(u"Misplaced {$ENDIF}", ARow, ACol, unit);
        fConds.pop_back();
    } else if (!Active()) {
        // Definitions and includes in skipped text have no effect.
        return;
    } else if (name == u"DEFINE") {
        if (word.empty()) FailAt(u"Identifier expected", ARow, ACol, unit);
        fMacros.insert(word);
    } else if (name == u"UNDEF") {
        // Removing a name that was not defined does nothing.
        fMacros.erase(word);
    } else if (name == u"INCLUDE" || (name == u"I" && !arg.empty() && arg[0] != u'+' && arg[0] != u'-')) {
        // Quotes allow a file name with blanks at its ends; without them arg is already trimmed.
        if (arg.size() >= 2 && arg.front() == u'\'' && arg.back() == u'\'') arg = arg.substr(1, arg.size() - 2);
        Include(arg, ARow, ACol);
    }
}

// Pushes the file's text so that the next token comes from it; the directive itself yields none.
void TParser::Include(const String& AName, int ARow, int ACol) {
    const String unit = Cur().Unit;
    // The stack also holds the main text, so a size of 33 means 32 includes are open and one more
    // is refused. The total catches a text that includes many files side by side.
    if (fStack.size() > cMaxIncludeDepth || ++fIncludes > cMaxIncludes) FailAt(u"Nesting too deep", ARow, ACol, unit);
    std::vector<String> candidates;
    if (!AName.empty() && AName[0] == PathDelim) {
        candidates.push_back(AName);
    } else if (!AName.empty()) {
        // The including file's own directory comes first, then the include path in its order. Dir
        // is joined without a delimiter, as ExtractFilePath keeps the trailing one.
        if (!Cur().Dir.empty()) candidates.push_back(Cur().Dir + AName);
        for (const String& dir : fIncludePath)
            candidates.push_back(dir.empty() ? AName : IncludeTrailingPathDelimiter(dir) + AName);
    }
    for (const String& file : candidates) {
        if (!FileExists(file)) continue;
        std::ifstream in(ToUtf8(file), std::ios::binary);
        // A file that exists but cannot be opened is passed over and the next candidate is tried.
        if (!in) continue;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string_view view(bytes);
        if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
        // Must happen before the push, after which Cur() is the new buffer. The position is
        // already behind the directive, so an expression running into the include has its source
        // text cut there.
        Cur().LeftAt = Cur().Pos;
        TBuffer b;
        b.Text = FromUtf8(view);
        b.Unit = AName;
        b.Dir = ExtractFilePath(file);
        // Remembers how many conditionals are open now, so that the included text can neither
        // close them nor add an {$ELSE} to them.
        b.CondDepth = fConds.size();
        fAll.push_back(std::move(b));
        fStack.push_back(fAll.size() - 1);
        return;
    }
    FailAt(u"Unit '" + AName + u"' not found", ARow, ACol, unit);
}

// ---------------------------------------------------------------------------------------------------------
// Parser

void TParser::CloneChildren(PQxXMLElement ASource) {
    // Copies the subtrees below ASource into the current element and leaves that element current.
    // ASource itself is not copied, so the caller decides on name and attributes of the new
    // parent.
    for (PQxXMLElement e = ASource->FirstChild; e; e = e->NextSibling) {
        // Many names sharing a large array type must not multiply the document without bound.
        if (++fCloned > cMaxCloned) Fail(u"Expression too complex");
        fIL->NewChildElement(e->Name ? String(e->Name) : String());
        // Copied without Attr, since these values are already encoded; encoding again would escape
        // the escape marks.
        for (PQxXMLAttribute a = e->AttribsHead; a; a = a->Next)
            fIL->AddAttribute(a->Name ? String(a->Name) : String(), a->Value ? String(a->Value) : String());
        CloneChildren(e);
        Close();
    }
}

void TParser::ParseProgram() {
    Open(u"program");
    if (IsKey(kwProgram)) {
        Next();
        Attr(u"name", TakeName());
        ExpectSym(u";");
    }
    if (IsKey(kwUses)) {
        OpenAt(u"uses", Pos());
        Next();
        for (;;) {
            // A unit may be given as a name or as a quoted string.
            if (!IsName() && fTok.Kind != TTok::Str) Fail(u"Identifier expected");
            Open(u"unit");
            Attr(u"name", fTok.Text);
            Attr(u"pos", Pos());
            Close();
            Next();
            if (!IsSym(u",")) break;
            Next();
        }
        ExpectSym(u";");
        Close();
    }
    ParseDecls();
    // The main block may be missing if the text ends after the declarations, so a text of nothing
    // but procedures is accepted.
    if (IsKey(kwBegin)) {
        OpenAt(u"compound", Pos());
        Next();
        ParseStatements(kwEnd, kwNone, u"end");
        ExpectKey(kwEnd, u"end");
        Close();
        // The text after "end." is not read, as in the platform's compiler.
        if (fTok.Kind != TTok::Eof && !IsSym(u".")) Expected(u".");
    } else if (fTok.Kind != TTok::Eof) {
        Expected(u"begin");
    }
}

void TParser::ParseDecls() {
    // A fresh list for this part, removed by TPop on leaving, also by an exception. Nested
    // procedures call this method again and get a list of their own.
    fForwards.emplace_back();
    struct TPop {
        std::vector<std::vector<TForward>>& Stack;
        ~TPop() { Stack.pop_back(); }
    } pop{fForwards};
    for (;;) {
        if (IsKey(kwVar))
            ParseVarSection();
        else if (IsKey(kwConst))
            ParseConstSection();
        else if (IsKey(kwType))
            ParseTypeSection();
        else if (IsKey(kwProcedure) || IsKey(kwFunction))
            ParseProcedure();
        else
            break;
    }
    // Any header still waiting has had no body in this part. The first one is reported, at its own
    // name.
    if (!fForwards.back().empty()) {
        const TToken& name = fForwards.back().front().Name;
        FailAt(u"Unsatisfied forward or external declaration: '" + name.Text + u"'", name.Row, name.Col,
               fAll[name.Buf].Unit);
    }
}

// The parameters of a body that repeats its forward header: the same names, types and kinds, in order.
bool TParser::SameParams(PQxXMLElement AHeader, PQxXMLElement ABody) const {
    // A missing attribute reads as empty, so a plain parameter and a var parameter, whose
    // attribute is 1, compare as different. Letter case does not count.
    auto attr = [](PQxXMLElement E, const char16_t* AName) {
        for (PQxXMLAttribute a = E->AttribsHead; a; a = a->Next)
            if (a->Name && String(a->Name) == AName) return AsciiUpper(a->Value ? String(a->Value) : String());
        return String();
    };
    auto isParam = [](PQxXMLElement E) { return E && E->Name && String(E->Name) == u"param"; };
    PQxXMLElement h = AHeader->FirstChild, b = ABody->FirstChild;
    // Default values are not compared; the header's are the ones kept. Both lists must also end
    // together, which the return below checks.
    for (; isParam(h) && isParam(b); h = h->NextSibling, b = b->NextSibling)
        for (const char16_t* a : {u"name", u"type", u"var", u"const"})
            if (attr(h, a) != attr(b, a)) return false;
    return !isParam(h) && !isParam(b);
}

// The body of a forward declared procedure (the current element) takes the header's parameters, with their
// default values, and its result; a body that repeats them must repeat them unchanged.
void TParser::TakeForwardHeader(const TForward& AForward, const TToken& AName, bool AFunction, bool AHasParams,
                                bool AHasResult) {
    PQxXMLElement body = Current();
    String forwardResult, bodyResult;
    for (PQxXMLAttribute a = AForward.Header->AttribsHead; a; a = a->Next)
        if (a->Name && String(a->Name) == u"result") forwardResult = a->Value ? String(a->Value) : String();
    for (PQxXMLAttribute a = body->AttribsHead; a; a = a->Next)
        if (a->Name && String(a->Name) == u"result") bodyResult = a->Value ? String(a->Value) : String();
    if (AFunction != AForward.Function || (AHasParams && !SameParams(AForward.Header, body)) ||
        (AHasResult && AsciiUpper(bodyResult) != AsciiUpper(forwardResult)))
        FailAt(u"Declaration of '" + AName.Text + u"' differs from previous declaration", AName.Row, AName.Col,
               fAll[AName.Buf].Unit);
    // The body's own parameters have been compared by now and would stand twice next to the copied
    // ones.
    while (fIL->DeleteFirstChild()) {
    }
    CloneChildren(AForward.Header);
    // The result comes from the header's attribute and is already encoded, so it is added as it
    // is.
    if (AFunction && !AHasResult) fIL->AddAttribute(u"result", forwardResult);
    // the header leaves the code: the body's element declares the procedure once
    const TQxXMLTreeBookmark here = fIL->GetBookmark();
    // Removing an element works on the current position, so that is moved to the header and then
    // put back on the body. It comes last because the copying above still reads the header.
    fIL->SetBookmark({AForward.Header, nullptr});
    fIL->DeleteElement();
    fIL->SetBookmark(here);
}

void TParser::ParseVarSection() {
    Next();
    // A section needs at least one declaration and runs on while a name follows; a reserved word
    // ends it.
    do {
        // The names are collected first, as their type comes after the last one.
        std::vector<TToken> names;
        for (;;) {
            if (!IsName()) Fail(u"Identifier expected");
            names.push_back(fTok);
            Next();
            if (!IsSym(u",")) break;
            Next();
        }
        if (!IsSym(u":")) Expected(u":");
        Next();
        String type;
        const bool array = IsKey(kwArray);
        if (!array) type = TakeName();
        Open(u"var");
        Attr(u"name", names[0].Text);
        if (!array) Attr(u"type", type);
        Attr(u"pos", PosOf(names[0]));
        if (array) ParseArrayType();
        // Only a lone name takes an initial value, as in the platform's compiler.
        if (IsSym(u"=") && names.size() == 1) {
            Next();
            ParseExpr();
        }
        ExpectSym(u";");
        // Taken before Close makes the parent current. The other names copy its children: in a, b:
        // array[0..3] of Integer the array is parsed once, for a, and b gets a copy. With a plain
        // type there is nothing to copy.
        PQxXMLElement first = Current();
        Close();
        for (size_t i = 1; i < names.size(); ++i) {
            Open(u"var");
            Attr(u"name", names[i].Text);
            if (!array) Attr(u"type", type);
            Attr(u"pos", PosOf(names[i]));
            CloneChildren(first);
            Close();
        }
    } while (IsName());
}

void TParser::ParseConstSection() {
    Next();
    do {
        if (!IsName()) Fail(u"Identifier expected");
        // A copy, because Next overwrites the current token and the name is still needed below.
        const TToken name = fTok;
        Next();
        Open(u"const");
        Attr(u"name", name.Text);
        Attr(u"pos", PosOf(name));
        if (IsSym(u":")) {
            Next();
            Attr(u"type", TakeName());
        }
        ExpectSym(u"=");
        ParseExpr();
        ExpectSym(u";");
        Close();
    } while (IsName());
}

void TParser::ParseTypeSection() {
    Next();
    do {
        if (!IsName()) Fail(u"Identifier expected");
        const TToken name = fTok;
        Next();
        ExpectSym(u"=");
        Open(u"type");
        Attr(u"name", name.Text);
        Attr(u"pos", PosOf(name));
        if (IsKey(kwArray)) {
            ParseArrayType();
        } else if (IsSym(u"(")) {
            Next();
            Open(u"enum");
            for (;;) {
                Open(u"item");
                Attr(u"name", TakeName());
                Close();
                if (!IsSym(u",")) break;
                Next();
            }
            ExpectSym(u")");
            Close();
        } else if (IsName() && fTok.Upper == u"SET") {
            // "set" stays an identifier elsewhere: scripts may name things so
            OpenAt(u"setof", Pos());
            Next();
            ExpectKey(kwOf, u"of");
            Attr(u"ofpos", Pos());
            Attr(u"of", TakeName());
            Close();
        } else {
            // Arrays, enumerations and sets are the types that can be declared; an alias such as T
            // = Integer ends here.
            Expected(u"array");
        }
        ExpectSym(u";");
        Close();
    } while (IsName());
}

void TParser::ParseArrayType() {
    OpenAt(u"array", Pos());
    Next();
    if (IsSym(u"[")) {
        Next();
        // Each dimension holds two expressions, the low and the high bound. The first stops at ..
        // by itself, since that is no operator. An array without brackets gets no dim element.
        for (;;) {
            Open(u"dim");
            ParseExpr();
            ExpectSym(u"..");
            ParseExpr();
            Close();
            if (!IsSym(u",")) break;
            Next();
        }
        ExpectSym(u"]");
    }
    ExpectKey(kwOf, u"of");
    // Added after the children; closing the last dim has made the array current again.
    Attr(u"of", TakeName());
    Close();
}

void TParser::ParseProcedure() {
    TDepth depth(this);
    const bool function = IsKey(kwFunction);
    // The element's position is that of the word procedure or function; errors about the name use
    // the name's own token.
    const String pos = Pos();
    Next();
    Open(u"procedure");
    const TToken name = fTok;
    Attr(u"name", TakeName());
    Attr(u"pos", pos);
    const bool hasParams = IsSym(u"(");
    if (hasParams) {
        Next();
        // Accepts empty brackets, and a semicolon before the closing one.
        while (!IsSym(u")")) {
            const bool byVar = IsKey(kwVar), byConst = IsKey(kwConst);
            if (byVar || byConst) Next();
            std::vector<TToken> names;
            for (;;) {
                if (!IsName()) Fail(u"Identifier expected");
                names.push_back(fTok);
                Next();
                if (!IsSym(u",")) break;
                Next();
            }
            ExpectSym(u":");
            const String type = TakeName();
            // One param element per name, each with the type and kind of its group: var a, b:
            // Integer gives two var parameters.
            for (size_t i = 0; i < names.size(); ++i) {
                Open(u"param");
                Attr(u"name", names[i].Text);
                Attr(u"type", type);
                Attr(u"pos", PosOf(names[i]));
                if (byVar) Attr(u"var", u"1");
                if (byConst) Attr(u"const", u"1");
                // A default value is taken for a lone name only; in a group the equals sign fails
                // at the closing bracket.
                if (names.size() == 1 && IsSym(u"=")) {
                    Next();
                    ParseExpr();
                }
                Close();
            }
            if (!IsSym(u";")) break;
            Next();
        }
        ExpectSym(u")");
    }
    TForward* forward = FindForward(name.Upper);
    // the body of a forward declared function may leave its result type out
    const bool hasResult = function && (IsSym(u":") || !forward);
    // For a function with no forward header hasResult is set even when no colon stands here, so
    // that the missing result type is reported.
    if (hasResult) {
        ExpectSym(u":");
        Attr(u"result", TakeName());
    }
    ExpectSym(u";");
    if (fTok.Kind == TTok::Ident && fTok.Upper == u"FORWARD") {
        // the header now, the body later in the same declarations (mutual recursion reads so)
        if (forward) FailAt(u"Identifier redeclared: " + name.Text, name.Row, name.Col, fAll[name.Buf].Unit);
        Next();
        ExpectSym(u";");
        // The header's element is noted before Close, while it is still the current one.
        fForwards.back().push_back({name.Upper, name, Current(), function});
        Close();
        return;
    }
    if (forward) {
        TakeForwardHeader(*forward, name, function, hasParams, hasResult);
        // The entry goes only now, as the call above still reads it through the reference. Once
        // erased, it no longer counts as unsatisfied.
        fForwards.back().erase(fForwards.back().begin() + (forward - fForwards.back().data()));
    }
    ParseDecls();
    if (!IsKey(kwBegin)) Expected(u"begin");
    OpenAt(u"compound", Pos());
    Next();
    ParseStatements(kwEnd, kwNone, u"end");
    ExpectKey(kwEnd, u"end");
    Close();
    ExpectSym(u";");
    Close();
}

// Reads statements up to AEnd or AEnd2 and leaves that word for the caller, who may need to see
// which it was. Empty statements are fine, so a semicolon before the end does no harm.
void TParser::ParseStatements(TKey AEnd, TKey AEnd2, const char16_t* AWord) {
    for (;;) {
        const bool had = ParseStatement();
        if (IsSym(u";")) {
            Next();
            continue;
        }
        if (IsKey(AEnd) || (AEnd2 != kwNone && IsKey(AEnd2))) return;
        // A word that closes some other block means that this block's own end is missing, so the
        // message names AWord.
        if (fTok.Kind == TTok::Eof || IsKey(kwEnd) || IsKey(kwUntil) || IsKey(kwExcept) || IsKey(kwFinally) ||
            IsKey(kwElse))
            Expected(AWord);
        // After a complete statement the separator is missing; with no statement read, the token
        // cannot start one.
        if (had) Expected(u";");
        Fail(u"Statement expected");
    }
}

// Answers false when no statement starts here. Nothing is read or written then, so callers may
// treat it as an empty statement, as in "if a then else b".
bool TParser::ParseStatement() {
    TDepth depth(this);
    const String pos = Pos();
    if (fTok.Kind != TTok::Ident) return false;
    switch (fTok.Key) {
    case kwBegin:
        OpenAt(u"compound", pos);
        Next();
        ParseStatements(kwEnd, kwNone, u"end");
        ExpectKey(kwEnd, u"end");
        Close();
        return true;
    case kwIf:
        OpenAt(u"if", pos);
        Next();
        ParseExpr();
        ExpectKey(kwThen, u"then");
        Open(u"then");
        ParseStatement();
        Close();
        // An inner if has already taken its else inside the call above, so an else belongs to the
        // nearest if.
        if (IsKey(kwElse)) {
            Next();
            Open(u"else");
            ParseStatement();
            Close();
        }
        Close();
        return true;
    case kwCase:
        OpenAt(u"case", pos);
        Next();
        ParseExpr();
        ExpectKey(kwOf, u"of");
        while (!IsKey(kwElse) && !IsKey(kwEnd)) {
            OpenAt(u"selector", Pos());
            OpenAt(u"set", Pos());
            // Labels have the layout ParseSet writes: a range is an empty element between its two
            // bounds, so 1..3, 7 gives expr, range, expr, expr.
            for (;;) {
                ParseExpr();
                if (IsSym(u"..")) {
                    Open(u"range");
                    Close();
                    Next();
                    ParseExpr();
                }
                if (!IsSym(u",")) break;
                Next();
            }
            Close();
            ExpectSym(u":");
            ParseStatement();
            Close();
            if (IsSym(u";")) {
                Next();
                continue;
            }
            if (!IsKey(kwElse) && !IsKey(kwEnd)) Expected(u";");
        }
        if (IsKey(kwElse)) {
            Next();
            // Here a whole list of statements may stand without begin, unlike the else of an if.
            Open(u"else");
            ParseStatements(kwEnd, kwNone, u"end");
            Close();
        }
        ExpectKey(kwEnd, u"end");
        Close();
        return true;
    case kwRepeat:
        OpenAt(u"repeat", pos);
        Next();
        ParseStatements(kwUntil, kwNone, u"until");
        // No check is needed: ParseStatements returns just at until and raises otherwise.
        Next();
        Open(u"until");
        ParseExpr();
        Close();
        Close();
        return true;
    case kwWhile:
        OpenAt(u"while", pos);
        Next();
        ParseExpr();
        ExpectKey(kwDo, u"do");
        ParseStatement();
        Close();
        return true;
    case kwFor: {
        Next();
        if (!IsName()) Fail(u"Identifier expected");
        OpenAt(u"for", pos);
        Attr(u"var", fTok.Text);
        Attr(u"varpos", Pos());
        Next();
        ExpectSym(u":=");
        ParseExpr();
        if (IsKey(kwDownto))
            Attr(u"down", u"1");
        else if (!IsKey(kwTo))
            Expected(u"to");
        Next();
        ParseExpr();
        ExpectKey(kwDo, u"do");
        ParseStatement();
        Close();
        return true;
    }
    case kwTry:
        OpenAt(u"try", pos);
        Next();
        Open(u"body");
        ParseStatements(kwExcept, kwFinally, u"except");
        Close();
        // Known only once the body has been read, and written after the body's Close, so it lands
        // on the try element.
        Attr(u"kind", IsKey(kwExcept) ? u"except" : u"finally");
        Next();
        Open(u"handler");
        ParseStatements(kwEnd, kwNone, u"end");
        Close();
        ExpectKey(kwEnd, u"end");
        Close();
        return true;
    // Several objects become nested elements: "with a, b do" reads like "with a do with b do". The
    // count makes sure that all of them are closed after the one statement.
    case kwWith: {
        Next();
        int count = 0;
        String at = pos;
        for (;;) {
            OpenAt(u"with", at);
            ++count;
            ParseDesignator();
            if (!IsSym(u",")) break;
            Next();
            at = Pos();
        }
        ExpectKey(kwDo, u"do");
        ParseStatement();
        for (int i = 0; i < count; ++i) Close();
        return true;
    }
    case kwNone: {
        const String& u = fTok.Upper;
        // These three are ordinary names, so the next token decides. Before := . [ or ( the word
        // starts a designator, which makes exit(1) a call; otherwise it is the jump statement.
        if (u == u"BREAK" || u == u"CONTINUE" || u == u"EXIT") {
            const TToken& n = PeekToken();
            if (!(n.Kind == TTok::Sym &&
                  (n.Text == u":=" || n.Text == u"." || n.Text == u"[" || n.Text == u"("))) {
                // Written before Next, since u refers to the current token's text.
                OpenAt(u == u"BREAK" ? u"break" : u == u"CONTINUE" ? u"continue" : u"exit", pos);
                Close();
                Next();
                return true;
            }
        }
        OpenAt(u"call", pos);
        ParseDesignator();
        if (IsSym(u":=")) {
            // Whether it is a call or an assignment shows only after the left side, so the element
            // starts as a call and is renamed. An assign then holds the target and the value, in
            // that order.
            fIL->SetElementName(u"assign");
            Next();
            ParseExpr();
        }
        Close();
        return true;
    }
    default:
        return false;
    }
}

// Writes one node per dotted name. Each node carries at most one bracket group, with the arguments
// as its children and the kind of bracket in br; a node without br had no brackets.
void TParser::ParseDesignator() {
    if (!IsName()) Fail(u"Identifier expected");
    OpenAt(u"dsgn", Pos());
    for (;;) {
        Open(u"node");
        Attr(u"name", fTok.Text);
        Attr(u"pos", Pos());
        Next();
        bool bracketed = false;
        while (IsSym(u"[") || IsSym(u"(")) {
            const bool square = IsSym(u"[");
            // A further group gets a node with an empty name. a[1](2).b gives four parts in three
            // nodes: a with [, a nameless one with (, and b.
            if (bracketed) {
                Close();
                Open(u"node");
                Attr(u"name", String());
                Attr(u"pos", Pos());
            }
            Attr(u"br", square ? u"[" : u"(");
            Next();
            // Empty round brackets are a call without arguments; empty square ones go on to
            // ParseExpr, which refuses them.
            if (square || !IsSym(u")")) {
                for (;;) {
                    ParseExpr();
                    if (!IsSym(u",")) break;
                    Next();
                }
            }
            ExpectSym(square ? u"]" : u")");
            bracketed = true;
        }
        Close();
        if (!IsSym(u".")) break;
        Next();
        // Any word may name a member, keywords too.
        if (fTok.Kind != TTok::Ident) Fail(u"Identifier expected");
    }
    Close();
}

// Wraps an expression in an element that also records its source text. Brackets inside an
// expression do not come through here, so they get no element of their own.
void TParser::ParseExpr() {
    TDepth depth(this);
    const TToken start = fTok;
    OpenAt(u"expr", PosOf(start));
    ParseRelation();
    const TBuffer& b = fAll[start.Buf];
    // The text runs to the end of the last token read, without trailing blanks or comments. If
    // that token came from another buffer, the text is cut where an include last interrupted the
    // starting one; if that lies before the start, src is empty.
    const size_t end = fPrevBuf == start.Buf ? fPrevEnd : b.LeftAt;
    Attr(u"src", end > start.Start ? b.Text.substr(start.Start, end - start.Start) : String());
    Close();
}

// The loosest level: comparisons, IN and IS. The levels below handle adding and then multiplying
// operators, each reading its operands one level down. AND sits with the multiplying ones, so
// comparisons joined by AND need brackets in the script.
void TParser::ParseRelation() {
    ParseSimple();
    for (;;) {
        const char16_t* op = nullptr;
        if (fTok.Kind == TTok::Sym) {
            static const char16_t* const cRel[] = {u"=", u"<>", u"<", u">", u"<=", u">="};
            for (const char16_t* s : cRel)
                if (fTok.Text == s) op = s;
        } else if (IsKey(kwIn)) {
            op = u"IN";
        } else if (IsKey(kwIs)) {
            op = u"IS";
        }
        if (!op) return;
        Op(op, fTok);
        Next();
        ParseSimple();
    }
}

void TParser::ParseSimple() {
    ParseTerm();
    for (;;) {
        const char16_t* op = IsSym(u"+") ? u"+" : IsSym(u"-") ? u"-" : IsKey(kwOr) ? u"OR" : IsKey(kwXor) ? u"XOR"
                                                                                                       : nullptr;
        if (!op) return;
        Op(op, fTok);
        Next();
        ParseTerm();
    }
}

void TParser::ParseTerm() {
    ParseFactor();
    for (;;) {
        const char16_t* op = IsSym(u"*")     ? u"*"
                             : IsSym(u"/")   ? u"/"
                             : IsKey(kwDiv) ? u"DIV"
                             : IsKey(kwMod) ? u"MOD"
                             : IsKey(kwAnd) ? u"AND"
                             : IsKey(kwShl) ? u"SHL"
                             : IsKey(kwShr) ? u"SHR"
                                            : nullptr;
        if (!op) return;
        Op(op, fTok);
        Next();
        ParseFactor();
    }
}

void TParser::ParseFactor() {
    switch (fTok.Kind) {
    case TTok::Int: ConstValue(u"int", fTok.Text); Next(); return;
    case TTok::Int64: ConstValue(u"int64", fTok.Text); Next(); return;
    case TTok::Float: ConstValue(u"float", fTok.Text); Next(); return;
    case TTok::Str: ConstValue(u"string", fTok.Text); Next(); return;
    case TTok::Sym:
        if (IsSym(u"-") || IsSym(u"+")) {
            // Needed because ParseFactor calls itself directly here; a long row of signs would
            // otherwise recurse unchecked.
            TDepth depth(this);
            // The operator stands before its operand: -2 is UNMINUS followed by the constant 2. A
            // plus sign leaves no trace.
            if (IsSym(u"-")) Op(u"UNMINUS", fTok);
            Next();
            ParseFactor();
            return;
        }
        if (IsSym(u"(")) {
            TDepth depth(this);
            Op(u"(", fTok);
            Next();
            // Calls ParseRelation so that the contents stay in the same flat list; the two bracket
            // operators keep the grouping.
            ParseRelation();
            if (!IsSym(u")")) Expected(u")");
            Op(u")", fTok);
            Next();
            return;
        }
        if (IsSym(u"[")) {
            TDepth depth(this);
            ParseSet();
            return;
        }
        // @Name is written as a string constant holding the name; whether such a name exists is
        // not checked here.
        if (IsSym(u"@")) {
            Next();
            if (!IsName()) Fail(u"Identifier expected");
            ConstValue(u"string", fTok.Text);
            Next();
            return;
        }
        break;
    case TTok::Ident:
        if (fTok.Key == kwNot) {
            TDepth depth(this);
            // Applies to the one factor that follows, so "not a = b" negates a before comparing.
            Op(u"NOT", fTok);
            Next();
            ParseFactor();
            return;
        }
        if (fTok.Key == kwNil) {
            ConstValue(u"null", String());
            Next();
            return;
        }
        // Not reserved words, but in an expression they are taken as constants before a designator
        // is tried.
        if (fTok.Key == kwNone && (fTok.Upper == u"TRUE" || fTok.Upper == u"FALSE")) {
            ConstValue(u"bool", fTok.Upper == u"TRUE" ? u"1" : u"0");
            Next();
            return;
        }
        if (fTok.Key == kwNone) {
            ParseDesignator();
            return;
        }
        break;
    default: break;
    }
    Fail(u"Expression expected");
}

void TParser::ParseSet() {
    OpenAt(u"set", Pos());
    Next();
    // An empty set is allowed and gives an element without children.
    if (!IsSym(u"]")) {
        for (;;) {
            ParseExpr();
            if (IsSym(u"..")) {
                Open(u"range");
                Close();
                Next();
                ParseExpr();
            }
            if (!IsSym(u",")) break;
            Next();
        }
    }
    ExpectSym(u"]");
    Close();
}

} // namespace

TfsPascalParser::TfsPascalParser(TQxXMLTree* AIL, const std::vector<String>& AMacros,
                                 const std::vector<String>& AIncludePath, bool AExtendedCharset)
    : fIL(AIL), fMacros(AMacros), fIncludePath(AIncludePath), fExtendedCharset(AExtendedCharset) {}

bool TfsPascalParser::Parse(const String& ASource, const String& AUnitName) { return Run(ASource, AUnitName, 0); }
bool TfsPascalParser::ParseExpression(const String& ASource) { return Run(ASource, String(), 1); }
bool TfsPascalParser::ParseDesignator(const String& ASource) { return Run(ASource, String(), 2); }

// AWhat selects what the text must be: 0 a program, 1 an expression, 2 a designator. Exceptions do
// not leave this method; they become false plus the error fields. Each run has a new TParser, so
// definitions and open conditionals do not carry over.
bool TfsPascalParser::Run(const String& ASource, const String& AUnitName, int AWhat) {
    fErrorMsg.clear();
    fErrorPos.clear();
    fErrorUnit.clear();
    try {
        // Open makes a root only in an empty tree, so leftovers of an earlier run would end up as
        // its parent.
        fIL->Clear();
        TParser p(fIL, fMacros, fIncludePath, fExtendedCharset, AUnitName);
        p.Start(ASource, AUnitName);
        if (AWhat == 1)
            p.ParseLoneExpression();
        else if (AWhat == 2)
            p.ParseLoneDesignator();
        else
            p.ParseProgram();
        return true;
    } catch (const EParse& e) {
        fErrorMsg = e.Msg;
        fErrorPos = IntToStr(e.Row) + u":" + IntToStr(e.Col);
        fErrorUnit = e.Unit;
    } catch (const std::bad_alloc&) {
        // The position stays empty here and in the handlers below, because these errors do not
        // come with one.
        fErrorMsg = u"Out of memory";
        fErrorUnit = AUnitName;
    } catch (const Exception& e) {
        fErrorMsg = e.Message();
        fErrorUnit = AUnitName;
    } catch (...) {
        fErrorMsg = u"Invalid intermediate code";
        fErrorUnit = AUnitName;
    }
    try {
        // Drops the half-built tree, so a failed run does not leave it for the caller to use. An
        // exception from this cleanup is swallowed to keep the error already recorded.
        fIL->Clear();
    } catch (...) {
    }
    return false;
}

namespace {

// Starts an escape: this private-use character followed by exactly four hexadecimal digits.
constexpr Char cILMark = 0xE000;

// True for characters XML cannot carry: control characters except tab, LF and CR, $FFFE, $FFFF and
// surrogates without their partner. The mark itself is escaped too, or text that happens to
// contain it would be decoded wrongly.
bool NeedsILEscape(const String& AText, size_t I) {
    const Char c = AText[I];
    if (c < 0x20) return c != u'\t' && c != u'\n' && c != u'\r';
    if (c == cILMark || c == 0xFFFE || c == 0xFFFF) return true;
    // A high half passes when a low half follows, and the next line asks the same backwards, so a
    // proper pair is stored unchanged.
    if (c >= 0xD800 && c <= 0xDBFF) return !(I + 1 < AText.size() && AText[I + 1] >= 0xDC00 && AText[I + 1] <= 0xDFFF);
    if (c >= 0xDC00 && c <= 0xDFFF) return !(I > 0 && AText[I - 1] >= 0xD800 && AText[I - 1] <= 0xDBFF);
    return false;
}

} // namespace

String fsILEncodeText(const String& AText) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    String r;
    r.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (!NeedsILEscape(AText, i)) {
            r += AText[i];
            continue;
        }
        const Char c = AText[i];
        r += cILMark;
        // Highest digit first: a character with code 1 becomes the mark and 0001.
        for (int shift = 12; shift >= 0; shift -= 4) r += digits[(c >> shift) & 0xF];
    }
    return r;
}

// Undoes fsILEncodeText. Text without the mark, the usual case, is returned at once. A mark not
// followed by four hexadecimal digits is kept as an ordinary character, so malformed input does
// not fail.
String fsILDecodeText(const String& AText) {
    if (AText.find(cILMark) == String::npos) return AText;
    String r;
    r.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        // The last digit sits at i + 4, which must still lie inside the text.
        if (AText[i] == cILMark && i + 4 < AText.size()) {
            int code = 0;
            bool ok = true;
            for (size_t k = 1; k <= 4 && ok; ++k) {
                ok = IsHexDigit(AText[i + k]);
                if (ok) code = code * 16 + HexValue(AText[i + k]);
            }
            if (ok) {
                r += static_cast<Char>(code);
                // Skips the digits; the loop's own step then passes the mark.
                i += 4;
                continue;
            }
        }
        r += AText[i];
    }
    return r;
}
