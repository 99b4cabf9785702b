/*
 * Turns the SQL fragment of a condition into finished text, with its "##CASE" constructs resolved
 * and its value names replaced by SQL literals. ProcessValues copies the condition's values,
 * adjusts them, renders those the fragment names through ConditionValueLiteral, and then follows
 * the full-text path or the plain one. On the full-text path a wrapper around the registered word
 * service fills the per-word template, and the text around the words is completed separately. Both
 * paths resolve constructs before any literal goes in. InitializeuFinalSQL has to run before
 * FinalSQLIOC can hand out the container.
 */
#include "backend/uFinalSQL.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "backend/iDBTypes.h"
#include "backend/uFullTextCondition.h"
#include "backend/uNameValues.h"
#include "frame/uSimpleIOC.h"
#include "persist/uParams.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "system/uError.h"

namespace {

constexpr Integer cNationalValueKind = 11;
const String cValueName = u"{:VALUE}";
const String cHighName = u"{:HIGH}";
const String cOptionName = u"{OPTION}";
const String cFullTextOnName = u"{FULLTEXTON}";
const String cFullTextMarker = u"/*FULLTEXT*/";

// The pointer is a function-local static, so it exists from the first call on, whatever the order
// of static initialization. It holds no container until InitializeuFinalSQL assigns one.
IPtr<IQxSimpleIOC>& Container() {
    static IPtr<IQxSimpleIOC> gContainer;
    return gContainer;
}

// Folds only a to z and keeps the length, so positions found without regard to case are valid in
// the unchanged text.
Char AsciiUpper(Char c) { return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c; }

bool MatchesAt(const String& AText, size_t APos, const String& ASub) {
    if (APos + ASub.size() > AText.size()) return false;
    for (size_t i = 0; i < ASub.size(); ++i)
        if (AsciiUpper(AText[APos + i]) != AsciiUpper(ASub[i])) return false;
    return true;
}

// The first occurrence at or after AFrom, letters compared without regard to case.
size_t FindText(const String& AText, const String& ASub, size_t AFrom) {
    for (size_t i = AFrom; i + ASub.size() <= AText.size(); ++i)
        if (MatchesAt(AText, i, ASub)) return i;
    return String::npos;
}

// The last occurrence that lies wholly before ALimit.
size_t FindLastTextBefore(const String& AText, const String& ASub, size_t ALimit) {
    if (ALimit > AText.size()) ALimit = AText.size();
    // Without this test the unsigned subtraction below would wrap around for a limit shorter than
    // the searched text.
    if (ALimit < ASub.size()) return String::npos;
    // Starts one above the last possible position because the test also decrements: with limit 10
    // and a text of 6 characters, the first position tried is 4. This form lets an unsigned index
    // reach 0 and stop.
    for (size_t i = ALimit - ASub.size() + 1; i-- > 0;)
        if (MatchesAt(AText, i, ASub)) return i;
    return String::npos;
}

bool Blank(const String& AText) { return Trim(AText).empty(); }

String SqlQuoted(const String& AText) {
    String r = u"'";
    for (Char c : AText) {
        if (c == u'\'') r.push_back(u'\'');
        r.push_back(c);
    }
    r.push_back(u'\'');
    return r;
}

String Pad2(Word AValue) { return (AValue < 10 ? u"0" : u"") + IntToStr(AValue); }

// A search word with the user's wild characters turned into LIKE's; its quotes are left for the word
// service, which doubles them when it quotes the word.
String WildSearchWord(const String& AWord) {
    // Cuts the word at its quotes and converts only the pieces between them, so
    // ConvertWildCharsBody never sees a quote. A word such as O'B* is converted as O and B*, with
    // the quote put back between them.
    String r;
    size_t from = 0;
    for (;;) {
        const size_t quote = AWord.find(u'\'', from);
        r += ConvertWildCharsBody(AWord.substr(from, quote == String::npos ? String::npos : quote - from));
        if (quote == String::npos) return r;
        r.push_back(u'\'');
        from = quote + 1;
    }
}

// Passes the search words of a full-text condition through the registered word service and puts the
// condition's other values into the same per-word text in the same single pass, so that neither a word
// nor a value is read again as a name or a mark.
class TWordWithValues : public TQxInterfacedObject, public IQxFullTextConditionOnWord {
    QX_CLASS(TWordWithValues, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxFullTextConditionOnWord)
public:
    TWordWithValues(const IPtr<IQxFullTextConditionOnWord>& AInner, TQxParameters* ALiterals, bool AWild)
        : fInner(AInner), fLiterals(ALiterals), fWild(AWild) {}
    String Complete(const String& AWord) override {
        // The inner service gets the bare mark as its template, so it returns just the completed
        // word. The real template is kept in this object and is filled below.
        const String mark = fInner->GetReplaceMark();
        fInner->SetTemplate(mark);
        const String word = fInner->Complete(fWild ? WildSearchWord(AWord) : AWord);
        TQxParameters pairs;
        pairs.NewFromDataType(dtString, mark)->SetAsString(word);
        for (Integer i = 0; i < fLiterals->Count(); ++i) {
            TQxParameter* p = fLiterals->GetParam(i);
            // A literal with the mark's own name is left out, because the completed word already
            // stands for that name.
            if (p && !SameText(p->Name(), mark)) pairs.NewFromDataType(dtString, p->Name())->SetAsString(p->AsString());
        }
        return ReplaceParamNamesByValues(fTemplate, &pairs, false);
    }
    String GetTemplate() override { return fTemplate; }
    void SetTemplate(const String& AValue) override { fTemplate = AValue; }
    String GetReplaceMark() override { return fInner->GetReplaceMark(); }
    void SetReplaceMark(const String& AValue) override { fInner->SetReplaceMark(AValue); }

private:
    IPtr<IQxFullTextConditionOnWord> fInner;
    // Not owned: the literals must outlive this object. In ProcessValues they are a local declared
    // before it.
    TQxParameters* fLiterals;
    bool fWild;
    String fTemplate;
};

} // namespace

String ConditionValueLiteral(TQxParameter* AParam, bool AWild, bool ANational) {
    QX_ASSERT(AParam);
    switch (AParam->GetDataType()) {
    case dtString:
    case dtMemo:
    case dtFmtMemo:
    case dtGuid: {
        String text = AParam->AsString();
        // One surrounding pair of quotes is taken as already added and is removed before quoting,
        // so 'O'Brien' becomes O'Brien and then 'O''Brien'. The length test keeps a lone quote
        // from counting as a pair.
        if (text.size() >= 2 && text.front() == u'\'' && text.back() == u'\'') text = text.substr(1, text.size() - 2);
        const String prefix = ANational ? NationalStringPrefix(cNationalValueKind) : String();
        if (AWild) return prefix + u"'" + ConvertWildCharsBody(text) + u"'";
        return prefix + SqlQuoted(text);
    }
    case dtSmallint:
    case dtInteger:
    case dtWord:
    case dtAutoInc:
    case dtInt64: return IntToStr(AParam->AsInt64());
    case dtBoolean: return AParam->AsBoolean() ? u"1" : u"0";
    case dtFloat:
    case dtCurrency:
    // Invariant settings keep the user's decimal separator out of the SQL text.
    case dtBCD: return FloatToStr(AParam->AsFloat(), TFormatSettings::Invariant());
    case dtDate:
    case dtTime:
    case dtDateTime: {
        const TDateTime v = AParam->AsDateTime();
        Word y, m, d, hh, nn, ss, ms;
        DecodeDate(v, y, m, d);
        DecodeTime(v, hh, nn, ss, ms);
        String text = IntToStr(y) + u"-" + Pad2(m) + u"-" + Pad2(d);
        // The time is added only when hours, minutes or seconds are not zero, so midnight gives
        // the date alone. Milliseconds are dropped.
        if (hh || nn || ss) text += u" " + Pad2(hh) + u":" + Pad2(nn) + u":" + Pad2(ss);
        return u"'" + text + u"'";
    }
    default:
        throw QxError(2922, u"Hodnotu typu %d nie je možné použiť v podmienke (%s).", esFatal,
                      {static_cast<Integer>(AParam->GetDataType()), AParam->Name()});
    }
}

// Replaces each "##CASE" construct by the branch whose label equals the named value, or by the
// "##ELSE#" branch. With {X} = 2, "##CASE{X} ##1#A=1 ##2#A=2 ##ELSE# A=0 ##END# " leaves "A=2 ";
// with {X} = 9 it leaves "A=0 ". "##CASEOR" takes a list separated by ";" and joins the branches
// found with OR. A null AValues returns the text with its constructs untouched.
String TQxFinalSQL::ExpandCaseOrMacro(const String& AText, TQxParameters* AValues, bool AnUpperCase) {
    if (!AValues) return AText;
    String r = AText;
    // From the last construct to the first: a construct inside another one is resolved before it, and
    // the text that a construct leaves behind is never searched again.
    size_t limit = r.size();
    for (;;) {
        const size_t p = FindLastTextBefore(r, u"##CASE", limit);
        if (p == String::npos) break;
        // The limit also applies to the longer mark: otherwise a "##CASE" ending at the limit
        // could join with an "OR" that starts the text inserted there.
        const bool orMode = p + 8 <= limit && MatchesAt(r, p, u"##CASEOR");
        r.erase(p, orMode ? 8 : 6);

        String name;
        size_t bodyStart, e, endLen = 0;
        const size_t s = r.find(u'#', p);
        if (s == String::npos) {
            name = r.substr(p);
            bodyStart = e = r.size();
        } else {
            // the character before the first "#" separates the name from the branches
            const size_t sep = s > p ? s - 1 : p;
            name = r.substr(p, sep - p);
            bodyStart = sep;
            e = FindText(r, u"##END#", s);
            // Without "##END#" the construct runs to the end of the text, and all of that is
            // removed.
            if (e == String::npos) e = r.size();
            else endLen = 6;
        }

        String value;
        // Names are compared trimmed and without regard to case, and the first match wins. An
        // unknown name leaves the value empty, which in the plain form normally leads to the
        // "##ELSE#" branch.
        const String key = AnsiUpperCase(Trim(name));
        for (Integer i = 0; i < AValues->Count(); ++i) {
            TQxParameter* prm = AValues->GetParam(i);
            if (prm && AnsiUpperCase(Trim(prm->Name())) == key) {
                // Only the value is upper-cased, not the labels, and labels are matched exactly.
                // With AnUpperCase the value ab therefore needs the label "##AB#".
                value = AnUpperCase ? AnsiUpperCase(prm->AsString()) : prm->AsString();
                break;
            }
        }

        String body = e > bodyStart ? r.substr(bodyStart, e - bodyStart) : String();
        const size_t firstMark = body.find(u"##");
        if (firstMark != String::npos && firstMark > 0) body.erase(0, firstMark - 1);

        std::vector<String> tried;
        if (orMode) {
            size_t from = 0;
            // Empty pieces are skipped, so "1;;2" tries 1 and 2. An empty value tries nothing, and
            // the whole construct disappears without using "##ELSE#".
            while (from <= value.size()) {
                const size_t semi = value.find(u';', from);
                const String piece = value.substr(from, semi == String::npos ? String::npos : semi - from);
                if (!piece.empty()) tried.push_back(piece);
                if (semi == String::npos) break;
                from = semi + 1;
            }
        } else {
            tried.push_back(value);
        }
        const String separator = orMode ? u" OR " : u"";
        String result;
        for (const String& v : tried) {
            String branch;
            const size_t k = body.find(u"##" + v + u"#");
            if (k != String::npos) {
                branch = body.substr(k + v.size() + 3);
            } else {
                const size_t k2 = FindText(body, u"##ELSE#", 0);
                // The mark has 7 characters and the branch starts after 8, so the one character
                // following "##ELSE#" is not part of it. A labelled branch starts directly after
                // its label.
                if (k2 != String::npos) branch = body.substr(std::min(body.size(), k2 + 8));
            }
            const size_t next = branch.find(u"##");
            if (next != String::npos) branch.erase(next);
            if (!Blank(branch)) result += separator + branch;
        }

        // the construct with "##END#" and the one character after it
        if (endLen) r.erase(p, std::min(r.size(), e + endLen + 1) - p);
        else r.erase(p);
        if (orMode) {
            // Drops the leading " OR" but keeps its last space: " OR A=1 OR A=2" becomes " A=1 OR
            // A=2", then " ( A=1 OR A=2) ". The parentheses keep the alternatives together when
            // the fragment is combined with AND.
            result = result.size() > 3 ? result.substr(3) : String();
            if (!Blank(result)) result = u" (" + result + u") ";
        }
        r.insert(p, result);
        limit = p;
    }
    if (r == u"\n") r.clear();
    return r;
}

// Rewrites AResult in place. AIgnoreCase can only add upper-casing to what the condition asks for
// itself. The changes below go to a copy of the values, so the condition's own parameters stay as
// they were.
void TQxFinalSQL::ProcessValues(String& AResult, bool AIgnoreCase) {
    QX_ASSERT(ConditionLink);
    auto values = std::make_unique<TQxParameters>();
    if (TQxParameters* given = ConditionLink->GetValuesParams()) values->Assign(given);
    TQxParameters* bag = ConditionLink->GetValueBag();

    const TQxDynamicConditionDataType dataType = ConditionLink->GetDataType();
    const Integer subtype = ConditionLink->GetSpecialSubtype();
    // These subtypes get an option value even when the bag is missing or lacks it; "0" is then
    // used, so a construct on {OPTION} has a value to compare.
    if (dataType == ctSpecial && (subtype == 17 || subtype == 18 || subtype == 22))
        values->GetOrCreateParam(dtString, cOptionName)
            ->SetAsString(bag ? bag->ParamAsString(cOptionName, u"0") : String(u"0"));

    const bool wild = ConditionLink->GetConvertWildChars();
    const bool upper = AIgnoreCase || ConditionLink->GetDoUpper();
    const bool fullText = ConditionLink->SupportFulltext() && bag && bag->ParamAsBoolean(cFullTextOnName, false);
    const bool national = !fullText && ConditionLink->IsNeedNationalConstPrefix();

    if (dataType == ctDateTime && ConditionLink->GetUsedKind() == ckRange && values->ParamExist(cHighName)) {
        // The upper bound of a date range is exchanged for the condition's increased one before
        // the literals are made. A parameter of another type is first replaced by a date-time one.
        TQxParameter* high = values->ParamByName(cHighName);
        const TQxDataType t = high->GetDataType();
        if (t != dtDate && t != dtDateTime) {
            delete high;
            high = values->NewFromDataType(dtDateTime, cHighName);
        }
        high->SetAsDateTime(ConditionLink->GetDateToValueHighIncreased());
    }

    // Every value as the literal that the text will hold; put in once, at the end.
    TQxParameters literals;
    for (Integer i = 0; i < values->Count(); ++i) {
        TQxParameter* p = values->GetParam(i);
        // a value whose name the fragment does not hold is not rendered (nor refused for its type)
        if (p && !p->Name().empty() && FindText(AResult, p->Name(), 0) != String::npos)
            literals.NewFromDataType(dtString, p->Name())->SetAsString(ConditionValueLiteral(p, wild, national));
    }

    String text = AResult;
    if (fullText) {
        // the words are upper-cased as they are read, so the template keeps its mark as it is
        text = ExpandCaseOrMacro(text, values.get(), upper);
        String prefix, suffix, wordTemplate = text;
        const Integer p1 = Pos(cFullTextMarker, text);
        const Integer p2 = p1 > 0 ? Pos(cFullTextMarker, text, p1 + 1) : 0;
        if (p1 > 0 && p2 > 0) {
            const Integer mlen = static_cast<Integer>(cFullTextMarker.size());
            prefix = Copy(text, 1, p1 - 1);
            suffix = Copy(text, p2 + mlen);
            // The lower bound of 0 covers two markers that share one slash, where the computed
            // length would be -1.
            wordTemplate = Copy(text, p1 + mlen, std::max(0, p2 - p1 - mlen));
        }
        QX_ASSERT(FullTextConditionIOC());
        auto finalSQL = IOCNew<IQxFullTextConditionFinalSQL>(*FullTextConditionIOC(), u"FullTextConditionFinalSQL");
        auto onWord = IOCNew<IQxFullTextConditionOnWord>(*FullTextConditionIOC(), u"FullTextConditionOnWord");
        // the host may have exchanged either part for a factory that answers nil
        if (!finalSQL || !onWord) throw EIntfCastError(u"Interface not supported");
        onWord->SetReplaceMark(cValueName);
        IPtr<IQxFullTextConditionOnWord> withValues(QxNew<TWordWithValues>(onWord, &literals, wild));
        finalSQL->SetOnWord(withValues);
        String parsed, error;
        const String search = values->ParamAsString(cValueName, String());
        const Char esc = ConditionLink->GetFulltextEscapeChar();
        const Char phrase = ConditionLink->GetFulltextPhraseChar();
        if (!finalSQL->Process(wordTemplate, search, esc ? String(1, esc) : String(), phrase ? String(1, phrase) : String(),
                               parsed, error, upper))
            throw QxError(2921, u"Chyba v rozšírenej syntaxi hľadania (%s)", esFatal, {error});
        // an empty search gives no condition: the text around the words goes with it
        if (parsed.empty()) {
            AResult.clear();
            return;
        }
        // the text around the words is upper-cased as any other fragment is
        if (upper) {
            prefix = StringReplace(prefix, cValueName, u"UPPER(" + cValueName + u")", rfReplaceAll | rfIgnoreCase);
            suffix = StringReplace(suffix, cValueName, u"UPPER(" + cValueName + u")", rfReplaceAll | rfIgnoreCase);
        }
        // The parsed part already holds its words and values, so it is joined without another
        // replacement; a searched word that looks like a value name stays as typed.
        AResult = ReplaceParamNamesByValues(prefix, &literals, false) + parsed +
                  ReplaceParamNamesByValues(suffix, &literals, false);
        return;
    }

    if (upper) text = StringReplace(text, cValueName, u"UPPER(" + cValueName + u")", rfReplaceAll | rfIgnoreCase);
    text = ExpandCaseOrMacro(text, values.get(), upper);
    // Constructs are chosen by the raw values, while the text receives the quoted literals. Since
    // replacement comes last, a value containing "##CASE" is not expanded.
    AResult = ReplaceParamNamesByValues(text, &literals, false);
}

// Lends the pointer without passing ownership; it is null before initialization and after
// finalization.
IQxSimpleIOC* FinalSQLIOC() { return Container().get(); }

// A repeated call installs a fresh container, and registrations made in the previous one are not
// carried over.
void InitializeuFinalSQL() {
    Container() = NewSimpleIOC();
    Container()->RegisterType(u"FinalSQL", [] { return IPtr<IInterface>(MakeIntf<IQxFinalSQL, TQxFinalSQL>()); });
}

void FinalizeuFinalSQL() { Container() = nullptr; }
