/*
 * Turns a user's search expression into SQL text. Process cuts the per-word template out of the
 * whole one, splits the expression with a word parser and feeds each token with its word to an
 * automaton. The automaton checks the order of the tokens, adds an implied AND between neighbours
 * and has OnWord write the SQL of each word. Result comes last, because an open parenthesis or a
 * missing operand shows only at the end. Syntax errors are raised inside and leave Process as
 * false with a message.
 */
#include "backend/uFullTextCondition.h"

#include "backend/iDBTypes.h"
#include "backend/uWordParser.h"
#include "frame/uSimpleIOC.h"
#include "platform/rtl/StrUtils.h"
#include "system/uError.h"

namespace {

constexpr Integer cFullTextConditionNationalValueKind = 11;
const String cFullTextConditionFullTextMarker = u"/*FULLTEXT*/";

IPtr<IQxSimpleIOC>& ContainerInFullTextCondition() {
    static IPtr<IQxSimpleIOC> gContainer;
    return gContainer;
}

// Wraps the text in quotes and doubles those inside it, so O'Neil becomes 'O''Neil' and the
// literal cannot end early.
String SqlQuotedInFullTextCondition(const String& AText) {
    String r = u"'";
    for (Char c : AText) {
        if (c == u'\'') r.push_back(u'\'');
        r.push_back(c);
    }
    r.push_back(u'\'');
    return r;
}

} // namespace

String TQxFullTextConditionOnWord::Complete(const String& AWord) {
    // Without a mark there is no place for the word: the template goes out unchanged.
    if (ReplaceMark.empty()) return Template;
    return StringReplace(Template, ReplaceMark, NationalStringPrefix(cFullTextConditionNationalValueKind) + SqlQuotedInFullTextCondition(AWord),
                         rfReplaceAll);
}

// Enters ANew and rewrites Token into the SQL that Step then emits. The rewriting depends on the
// state being left, so that is kept in old. Step decides which moves are possible; the one refusal
// here is a closing parenthesis without an open one.
bool TFulltextAutomat::Move(TfaState ANew) {
    // A ")" that closes no "(" would close the parenthesis put around the whole expression: a later "(" would
    // balance the count again and the user's text would reach out of the condition into the statement.
    if (ANew == asBlockOut && BlockLevel <= 0) return false;
    const TfaState old = State;
    if (ANew == asUnModif) {
        if (old == asBegin || old == asEmptyWaitingExpress) {
            if (Token == u"-") Token = u"NOT ";
            else if (Token == u"+") Token.clear();
        } else if (old == asBlockIn || old == asBinOper) {
            // The leading blank is needed because the sign may follow the operator directly: "AND"
            // and then "-" with a word gives "AND NOT ", not "ANDNOT ".
            if (Token == u"-") Token = u" NOT ";
            else if (Token == u"+") Token.clear();
        }
    }
    // A blank after a finished operand may turn out to be an implied AND, which is known only now.
    // For "a -b" the blank is already in the result and the sign becomes "AND NOT ".
    if (old == asEmpty) {
        switch (ANew) {
        case asUnOper:
        case asBlockIn: Token = u"AND " + Token; break;
        case asUnModif:
            if (Token == u"-") Token = u"AND NOT ";
            else if (Token == u"+") Token = u"AND ";
            break;
        // The blank that led here was emitted with the step before only when it had no word of its own;
        // a blank before AND keeps the words apart in every case.
        case asWord: Token = u" AND "; break;
        default: break;
        }
    }
    if (ANew == asBlockIn) ++BlockLevel;
    if (ANew == asBlockOut) --BlockLevel;
    State = ANew;
    return true;
}

// A step with a word makes two moves: first the token's own, then one to asWord. A plain first
// word stays in asBegin and then enters asWord.
void TFulltextAutomat::Step(const String& AToken, const String& ATokenText) {
    // The symbols are mapped before the tests below, so "&&" obeys the rules of AND. AToken keeps
    // the typed form for the error texts.
    if (AToken == u"&&") Token = u"AND";
    else if (AToken == u"||" || AToken == u"|") Token = u"OR";
    else Token = AToken;
    TokenText = ATokenText;

    const bool binOper = Token == u"AND" || Token == u"OR";
    const bool blockIn = Token == u"(";
    const bool blockOut = Token == u")";
    const bool unOper = Token == u"NOT";
    // A sign counts only when its word comes in the same step; a lone "-" matches no move and is
    // refused.
    const bool unModif = !TokenText.empty() && (Token == u"+" || Token == u"-");
    const bool empty = Token.empty() || Token == u" ";
    const bool hasWord = !TokenText.empty();

    bool ok = false;
    // At most one of the conditions holds for a token, so the order of the calls within a state
    // does not matter.
    auto tryMove = [&](bool ACond, TfaState ANew) {
        if (!ok && ACond) ok = Move(ANew);
    };
    switch (State) {
    case asBegin:
        tryMove(unOper, asUnOper);
        tryMove(unModif, asUnModif);
        tryMove(blockIn, asBlockIn);
        tryMove(empty, asBegin);
        break;
    case asEnd:
    case asUnModif: break;
    case asWord:
        tryMove(binOper, asBinOper);
        tryMove(blockOut, asBlockOut);
        tryMove(empty, asEmpty);
        break;
    case asBlockIn:
    case asBinOper:
    case asEmptyWaitingExpress:
        tryMove(unOper, asUnOper);
        tryMove(unModif, asUnModif);
        tryMove(blockIn, asBlockIn);
        tryMove(empty, asEmptyWaitingExpress);
        break;
    case asBlockOut:
        tryMove(blockOut, asBlockOut);
        tryMove(binOper, asBinOper);
        tryMove(empty, asEmpty);
        break;
    // Directly after NOT a sign is refused, but a blank leads to asEmptyWaitingExpress, which
    // accepts one.
    case asUnOper:
        tryMove(blockIn, asBlockIn);
        tryMove(empty, asEmptyWaitingExpress);
        break;
    case asEmpty:
        tryMove(binOper, asBinOper);
        tryMove(unOper, asUnOper);
        tryMove(unModif, asUnModif);
        tryMove(blockIn, asBlockIn);
        tryMove(blockOut, asBlockOut);
        tryMove(empty, asEmpty);
        break;
    }
    if (ok && hasWord) {
        // A word right behind a closing parenthesis, as in "(a)b", has no separator and is
        // refused; "(a) b" passes through asEmpty and gets its AND.
        if (State == asEnd || State == asWord || State == asBlockOut) ok = false;
        else Move(asWord);
    }
    if (!ok) {
        if (AToken == u"+" || AToken == u"-")
            throw QxError(2918, u"Chyba vo výraze, za %s musí nasledovať slovo bez medzier.", esFatal, {AToken});
        throw QxError(2918, u"Chyba vo výraze, %s nemôže nasledovať za %s.", esFatal,
                      {AToken + ATokenText, fConsumed});
    }
    fResult += Token;
    if (State == asWord) {
        // An operator word whose word follows after a tab or a line break (not a blank, which is a point of
        // its own) would be glued to the word's SQL ("ANDF LIKE ...").
        if (!Token.empty() && Token.back() >= u'A' && Token.back() <= u'Z') fResult += u' ';
        QX_ASSERT(OnWord);
        fResult += OnWord->Complete(TokenText);
    } else {
        // A step with a word has ended in asWord, so TokenText is empty here and no raw word gets
        // into the SQL.
        fResult += TokenText;
    }
    fConsumed += AToken + ATokenText;
}

String TFulltextAutomat::Result() const {
    // asEmpty is accepted for a trailing blank. "a AND" ends in asBinOper and blanks alone stay in
    // asBegin, so both are refused.
    const bool complete =
        BlockLevel == 0 && (State == asEnd || State == asWord || State == asBlockOut || State == asEmpty);
    if (!complete) throw QxError(2917, u"Výraz je neúplný alebo nesúhlasí počet zátvoriek", esFatal);
    // The outer parentheses keep an OR inside from binding with conditions placed around the
    // expression.
    return u" ( " + fResult + u" ) ";
}

bool TQxFullTextConditionFinalSQL::Process(const String& ATemplate, const String& AFullTextCond,
                                           const String& AEscape, const String& APhrase, String& AParsed,
                                           String& AError, bool ADoUpper) {
    AParsed.clear();
    AError.clear();
    try {
        TFulltextAutomat automat;
        String prefix, suffix, wordTemplate = ATemplate;
        const Integer p1 = Pos(cFullTextConditionFullTextMarker, ATemplate);
        const Integer p2 = p1 > 0 ? Pos(cFullTextConditionFullTextMarker, ATemplate, p1 + 1) : 0;
        // With both markers only the text between them is repeated per word. For "A", marker, "B",
        // marker, "C" the 12-character marker gives p1 = 2 and p2 = 15, so the prefix is "A", the
        // word template "B" and the suffix "C". With fewer markers the whole template serves each
        // word.
        if (p1 > 0 && p2 > 0) {
            const Integer mlen = static_cast<Integer>(cFullTextConditionFullTextMarker.size());
            prefix = Copy(ATemplate, 1, p1 - 1);
            suffix = Copy(ATemplate, p2 + mlen);
            wordTemplate = Copy(ATemplate, p1 + mlen, p2 - p1 - mlen);
        }
        QX_ASSERT(OnWord);
        // This overwrites the template of the caller's OnWord object, while its replace mark stays
        // as the caller set it.
        OnWord->SetTemplate(wordTemplate);
        automat.OnWord = OnWord;

        TQxWordParser parser;
        parser.ClearDelimWords();
        for (const char16_t* w : {u"AND", u"OR", u"NOT"}) parser.AddDelimWord(w, true);
        parser.AddDelimWord(u"(", false);
        parser.AddDelimWord(u")", false);
        for (const char16_t* w : {u"&&", u"||", u"|", u"-", u"+"}) parser.AddDelimWord(w, true);
        parser.AddDelimWord(u" ", false);
        if (!AEscape.empty()) parser.EscapeChar = AEscape[0];
        if (!APhrase.empty()) parser.PhraseChar = APhrase[0];

        String cond = AFullTextCond;
        if (cond.size() >= 2 && cond.front() == u'\'' && cond.back() == u'\'') cond = cond.substr(1, cond.size() - 2);
        // An empty condition, or just two quotes, succeeds with AParsed empty; prefix and suffix
        // are not added either.
        if (cond.empty()) return true;

        parser.Parse(cond);
        for (parser.First(); !parser.Eof(); parser.Next()) {
            String text = parser.TokenText();
            // Only the word is upper-cased, the token is passed on as the parser gave it.
            if (ADoUpper) text = AnsiUpperCase(text);
            automat.Step(parser.Token(), text);
        }
        AParsed = prefix + automat.Result() + suffix;
        return true;
    } catch (const Exception& E) {
        // A failed call hands back no partial SQL, only the message.
        AParsed.clear();
        AError = E.Message();
        return false;
    }
}

// The pointer is borrowed from the static holder and must not be kept past
// FinalizeuFullTextCondition.
IQxSimpleIOC* FullTextConditionIOC() { return ContainerInFullTextCondition().get(); }

void InitializeuFullTextCondition() {
    ContainerInFullTextCondition() = NewSimpleIOC();
    // The object is made without an OnWord, so SetOnWord must be called before Process.
    ContainerInFullTextCondition()->RegisterType(u"FullTextConditionFinalSQL", [] {
        return IPtr<IInterface>(MakeIntf<IQxFullTextConditionFinalSQL, TQxFullTextConditionFinalSQL>());
    });
    ContainerInFullTextCondition()->RegisterType(u"FullTextConditionOnWord", [] {
        return IPtr<IInterface>(MakeIntf<IQxFullTextConditionOnWord, TQxFullTextConditionOnWord>());
    });
}

void FinalizeuFullTextCondition() { ContainerInFullTextCondition() = nullptr; }
