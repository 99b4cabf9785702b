/*
 * Decides whether the contents of XML signals obey XML syntax, and copies signals together with
 * their source positions. The rule functions at the top judge plain strings; the
 * CheckWellformedness overrides apply them to their own fields and stop at the first problem,
 * handing back an error type, the offending text and sometimes a clue. A caller has to look at the
 * error type, where ET_NONE means that no problem was found. Cloning runs from the base down: the
 * base makes the object and sets reader, positions and related objects, then the override copies
 * its own fields. A field added to a signal therefore has to be added to its clone too.
 */
#include "xmlengine/uRtlZideSignals.h"

#include <vector>

#include "platform/xmlsupport/UriUtils.h"
#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideTokenizers.h"
#include "xmlengine/uRtlZideUtils.h"

using namespace XmlRules;

// ---- rules ----

namespace XmlSignalRules {

namespace {
bool IsAsciiLetter(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiDigit(Char c) { return c >= u'0' && c <= u'9'; }
} // namespace

// Checks the form of the name only, not whether a codec exists for it. "UTF-8" passes; "8859-1"
// fails because the first character must be a letter. Empty fails as well, so callers that allow a
// missing encoding test for that first.
bool IsEncName(const String& s) {
    if (s.empty() || !IsAsciiLetter(s[0])) return false;
    for (size_t i = 1; i < s.size(); ++i) {
        Char c = s[i];
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'.' && c != u'_' && c != u'-') return false;
    }
    return true;
}

// Takes "1." followed by at least one digit: "1.0" and "1.10" pass, "1." is too short and "2.0"
// has the wrong first digit.
bool IsVersionNum(const String& s) {
    if (s.size() < 3 || s[0] != u'1' || s[1] != u'.') return false;
    for (size_t i = 2; i < s.size(); ++i)
        if (!IsAsciiDigit(s[i])) return false;
    return true;
}

bool IsSystemLiteral(const String& s) {
    if (!IsXmlChars(s)) return false;
    // A literal is written between one kind of quotation mark and has no escapes, so it may
    // contain either kind but not both.
    return s.find(u'"') == String::npos || s.find(u'\'') == String::npos;
}

// An empty identifier passes, which lets callers hand over an absent public identifier without a
// test of their own.
bool IsPubidLiteral(const String& s) {
    for (Char c : s)
        if (!IsXmlPubidChar(c)) return false;
    return true;
}

bool IsEntityValue(const String& s) {
    // A bare percent sign is refused wherever it stands, since in an entity value it would begin a
    // parameter entity reference. Written as "&#37;" it passes, because only the literal text is
    // searched.
    if (!IsXmlChars(s) || s.find(u'%') != String::npos) return false;
    if (s.find(u'"') != String::npos && s.find(u'\'') != String::npos) return false;
    size_t i = 0;
    // Each ampersand must open a complete reference. For "&lt;x" the ampersand is at 0 and the
    // semicolon at 3, so the four units "&lt;" are checked and the search goes on at 4. Whether
    // the entity is declared plays no part.
    while ((i = s.find(u'&', i)) != String::npos) {
        size_t e = s.find(u';', i);
        if (e == String::npos) return false;
        String ref = s.substr(i, e - i + 1);
        if (!IsXmlCharRef(ref) && !IsXmlEntityRef(ref)) return false;
        // a character reference must name an XML character: "&#0;" is as bad as no reference
        if (IsXmlCharRef(ref)) {
            // The form of the reference was accepted above; the conversion is run only to learn
            // whether its number is a legal character, and its result is dropped.
            try {
                XmlCharRefToCodePoint(ref);
            } catch (const EConvertError&) {
                return false;
            }
        }
        i = e + 1;
    }
    return true;
}

// Markup characters such as & and < are accepted, because this judges the text itself and not its
// escaped form. Both text and CDATA signals rely on it.
bool IsCharacterData(const String& s) {
    // one pass over the code units: XML characters (a surrogate pair as one) and no "]]>"
    const Char* const p = s.data();
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        const Char c = p[i];
        if (c < 0x20) {
            if (c != 0x09 && c != 0x0A && c != 0x0D) return false;
        } else if (c == u'>') {
            // Looks back instead of ahead, so "]]>" is found at its last character; the test on i
            // keeps the two look-backs inside the string.
            if (i >= 2 && p[i - 1] == u']' && p[i - 2] == u']') return false;
        } else if (c >= 0xD800) {
            if (c <= 0xDBFF) {
                // A high surrogate needs a low one right after it. One at the very end of the
                // string fails on the length test, before the next unit would be read.
                if (i + 1 >= n || p[i + 1] < 0xDC00 || p[i + 1] > 0xDFFF) return false;
                ++i; // a pair: U+10000..U+10FFFF, all characters
            } else if (c <= 0xDFFF || c > 0xFFFD) {
                // Reached by a low surrogate with no high one before it, as paired ones are
                // skipped above, and by U+FFFE and U+FFFF, which are not XML characters.
                return false;
            }
        }
    }
    return true;
}

bool IsPITarget(const String& s) {
    if (!IsXmlName(s)) return false;
    // "xml" is reserved in any mix of cases. Setting bit 0x20 turns an ASCII capital into its
    // small letter, so X (0x58) becomes x (0x78). Longer names such as "xml-stylesheet" stay
    // allowed.
    return !(s.size() == 3 && (s[0] | 0x20) == u'x' && (s[1] | 0x20) == u'm' && (s[2] | 0x20) == u'l');
}

// Walks the value as a machine with two states, outside and inside a reference, and stops at the
// first flaw. In "a&#65;b" the ampersand starts a reference, "#65" gathers in buf, and the
// semicolon has "&#65;" checked. An empty value passes. Entity names are checked for form only,
// not for being declared.
void ScanAttributeValue(const String& value, TXmlErrorType& XmlErrorType, String& Flaw) {
    XmlErrorType = ET_NONE;
    Flaw.clear();
    bool inRef = false;
    String buf;
    size_t i = 0;
    while (i < value.size()) {
        Char c = value[i];
        // a surrogate pair is one character
        size_t len = (c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 &&
                      value[i + 1] <= 0xDFFF)
                         ? 2
                         : 1;
        // Whole characters are taken, so that a surrogate pair reaches the character check
        // together; each half alone would be judged invalid.
        String ch = value.substr(i, len);
        i += len;
        if (!inRef) {
            if (c == u'&') {
                inRef = true;
                buf.clear();
            } else if (c == u'<') {
                XmlErrorType = ET_LT_IN_ATTRIBUTE_VALUE;
                Flaw = u"<";
                return;
            } else if (!IsXmlChars(ch)) {
                XmlErrorType = ET_INVALID_ATTRIBUTE_VALUE;
                Flaw = ch;
                return;
            }
            continue;
        }
        if (c != u';') {
            // Everything up to the semicolon belongs to the reference, even < or another
            // ampersand. Such characters are not tested here; they make the name or number check
            // fail once the reference closes.
            buf += ch;
            continue;
        }
        if (!buf.empty() && buf[0] == u'#') {
            String ref = u"&" + buf + u";";
            try {
                // Run for its exception alone: it tells a malformed or illegal character number
                // from a good one, and the converted text is not used.
                XmlCharRefToStr(ref);
            } catch (const Exception&) {
                XmlErrorType = ET_INVALID_CHAR_REF;
                Flaw = ref;
                return;
            }
        } else if (!IsXmlName(buf)) {
            XmlErrorType = ET_INVALID_ENTITY_NAME;
            Flaw = buf;
            return;
        }
        inRef = false;
    }
    if (inRef) {
        // The value ended before a semicolon came. The first gathered character tells a character
        // reference from an entity reference, and the whole value is given as the flaw because the
        // reference has no end.
        XmlErrorType = !buf.empty() && buf[0] == u'#' ? ET_UNCLOSED_CHAR_REF : ET_UNCLOSED_ENTITY_REF;
        Flaw = value;
    }
}

namespace {
// What the content model check has read so far. An entry holds both the item and its setting: a
// name after "|" is a different entry from a name after ",", so the next token can be judged from
// the top of the stack alone, without looking further down.
enum TXmlParsedElementCMTokenType : uint8_t {
    DTD_PECM_CHOICE_TOKEN,
    DTD_PECM_CHOICE_NAME_TOKEN,
    DTD_PECM_CLOSING_BRACKET_TOKEN,
    DTD_PECM_END_TOKEN,
    DTD_PECM_FREQUENCY_TOKEN,
    DTD_PECM_NAME_TOKEN,
    DTD_PECM_OPENING_BRACKET_TOKEN,
    DTD_PECM_PCDATA_TOKEN,
    DTD_PECM_PCDATA_CHOICE_TOKEN,
    DTD_PECM_PCDATA_NAME_BRACKET_TOKEN,
    DTD_PECM_PCDATA_NAME_TOKEN,
    DTD_PECM_PCDATA_ONLY_BRACKET_TOKEN,
    DTD_PECM_START_TOKEN,
    DTD_PECM_SEQUENCE_TOKEN,
    DTD_PECM_SEQUENCE_NAME_TOKEN
};

// The stack behind CheckContentSpec. Open groups stay on it until they close, and a closed group
// is folded into one entry as soon as the following token needs to know what it counts as. Testing
// or popping an empty stack does no harm: TopIs answers false and Pop does nothing.
class TCMStack {
public:
    bool Empty() const { return FItems.empty(); }
    TXmlParsedElementCMTokenType Top() const { return FItems.empty() ? DTD_PECM_START_TOKEN : FItems.back(); }
    bool TopIs(std::initializer_list<TXmlParsedElementCMTokenType> l) const {
        if (FItems.empty()) return false;
        for (auto t : l)
            if (FItems.back() == t) return true;
        return false;
    }
    void Push(TXmlParsedElementCMTokenType t) { FItems.push_back(t); }
    void Pop() {
        if (!FItems.empty()) FItems.pop_back();
    }
    void PopFrequency() {
        // An occurrence mark such as "?" has no bearing on what may follow, so it is taken off to
        // bring the item it belongs to back to the top.
        if (TopIs({DTD_PECM_FREQUENCY_TOKEN})) Pop();
    }
    // Replaces a closed group by one name-like item of its context; false on failure.
    bool Reduce() {
        // With no closed group on top there is nothing to fold, and that counts as success. This
        // lets callers run it after plain names too.
        if (!TopIs({DTD_PECM_CLOSING_BRACKET_TOKEN})) return true;
        while (!FItems.empty() && FItems.back() != DTD_PECM_OPENING_BRACKET_TOKEN) FItems.pop_back();
        // The opening bracket goes as well, which uncovers what stood before the group. That entry
        // decides what the group becomes: after "(" a first name, after "|" a choice name, after
        // "," a sequence name. At the outermost level only the start entry is left, so "(a),(b)"
        // fails at the comma.
        if (FItems.empty()) return false;
        FItems.pop_back();
        if (TopIs({DTD_PECM_CHOICE_TOKEN}))
            Push(DTD_PECM_CHOICE_NAME_TOKEN);
        else if (TopIs({DTD_PECM_OPENING_BRACKET_TOKEN}))
            Push(DTD_PECM_NAME_TOKEN);
        else if (TopIs({DTD_PECM_SEQUENCE_TOKEN}))
            Push(DTD_PECM_SEQUENCE_NAME_TOKEN);
        else
            return false;
        return true;
    }

private:
    std::vector<TXmlParsedElementCMTokenType> FItems;
};
} // namespace

// Checks an element's content model by pushing one entry per token and judging each token by the
// entry on top. For "((a,b),c)" the inner group is on the stack when the second comma comes; it is
// folded into a single name, a sequence entry goes on it, and c becomes a sequence name. The last
// bracket closes the outer group, and at the end only the start entry may lie below it.
void CheckContentSpec(const String& data, TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) {
    XmlErrorType = ET_NONE;
    Flaw.clear();
    Clue.clear();
    TXmlElementCMTokenizer tok(data);
    TCMStack st;
    // The flaw is the token at which the model broke; the clue stays empty, as only tokenizer
    // errors bring one.
    auto fail = [&](TXmlErrorType e) {
        XmlErrorType = e;
        Flaw = tok.TokenValue();
    };
    for (;;) {
        switch (tok.TokenType()) {
        case DTD_ECM_START_OF_SOURCE_TOKEN: st.Push(DTD_PECM_START_TOKEN); break;
        case DTD_ECM_ANY_KEYWORD_TOKEN:
            // The keyword must be the whole model. The end entry pushed next is accepted by no
            // later token except the end of the source, so "ANY x" fails at x.
            if (!st.TopIs({DTD_PECM_START_TOKEN})) return fail(ET_KEYWORD_ANY_NOT_ALLOWED);
            st.Push(DTD_PECM_END_TOKEN);
            break;
        case DTD_ECM_EMPTY_KEYWORD_TOKEN:
            if (!st.TopIs({DTD_PECM_START_TOKEN})) return fail(ET_KEYWORD_EMPTY_NOT_ALLOWED);
            st.Push(DTD_PECM_END_TOKEN);
            break;
        case DTD_ECM_OPENING_BRACKET_TOKEN:
            if (!st.TopIs({DTD_PECM_CHOICE_TOKEN, DTD_PECM_OPENING_BRACKET_TOKEN, DTD_PECM_START_TOKEN,
                           DTD_PECM_SEQUENCE_TOKEN}))
                return fail(ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL);
            st.Push(DTD_PECM_OPENING_BRACKET_TOKEN);
            break;
        case DTD_ECM_PCDATA_KEYWORD_TOKEN:
            // Allowed only straight after an opening bracket, so "(a|#PCDATA)" fails here. Nested
            // use is stopped later: "((#PCDATA),a)" fails at the comma, because a closed text
            // group is never folded into a name.
            if (!st.TopIs({DTD_PECM_OPENING_BRACKET_TOKEN})) return fail(ET_KEYWORD_PCDATA_NOT_ALLOWED);
            st.Push(DTD_PECM_PCDATA_TOKEN);
            break;
        case DTD_ECM_NAME_TOKEN:
            if (st.TopIs({DTD_PECM_CHOICE_TOKEN}))
                st.Push(DTD_PECM_CHOICE_NAME_TOKEN);
            else if (st.TopIs({DTD_PECM_OPENING_BRACKET_TOKEN}))
                st.Push(DTD_PECM_NAME_TOKEN);
            else if (st.TopIs({DTD_PECM_PCDATA_CHOICE_TOKEN}))
                st.Push(DTD_PECM_PCDATA_NAME_TOKEN);
            else if (st.TopIs({DTD_PECM_SEQUENCE_TOKEN}))
                st.Push(DTD_PECM_SEQUENCE_NAME_TOKEN);
            else
                return fail(ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL);
            break;
        case DTD_ECM_FREQUENCY_TOKEN:
            if (st.TopIs({DTD_PECM_CHOICE_NAME_TOKEN, DTD_PECM_CLOSING_BRACKET_TOKEN, DTD_PECM_NAME_TOKEN,
                          DTD_PECM_SEQUENCE_NAME_TOKEN}))
                st.Push(DTD_PECM_FREQUENCY_TOKEN);
            else if (st.TopIs({DTD_PECM_PCDATA_NAME_BRACKET_TOKEN, DTD_PECM_PCDATA_ONLY_BRACKET_TOKEN}) &&
                     tok.TokenValue() == u"*")
                st.Push(DTD_PECM_END_TOKEN);
            else
                return fail(ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL);
            break;
        case DTD_ECM_SEPARATOR_TOKEN: {
            // The order matters: a mark lies above the closing bracket it belongs to, and Reduce
            // looks at the top entry only. For "(a)?," the mark has to go before the group can be
            // folded.
            st.PopFrequency();
            if (!st.Reduce()) return fail(ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL);
            String v = tok.TokenValue();
            if (v == u"|") {
                // The first separator settles the kind of the group, since later names take their
                // entry from it. A choice name is not accepted by the comma branch below, so
                // "(a|b,c)" fails at the comma, and "(a,b|c)" fails here in the same way.
                if (st.TopIs({DTD_PECM_CHOICE_NAME_TOKEN, DTD_PECM_NAME_TOKEN}))
                    st.Push(DTD_PECM_CHOICE_TOKEN);
                else if (st.TopIs({DTD_PECM_PCDATA_TOKEN, DTD_PECM_PCDATA_CHOICE_TOKEN, DTD_PECM_PCDATA_NAME_TOKEN}))
                    st.Push(DTD_PECM_PCDATA_CHOICE_TOKEN);
                else
                    return fail(ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL);
            } else {
                if (st.TopIs({DTD_PECM_NAME_TOKEN, DTD_PECM_SEQUENCE_NAME_TOKEN}))
                    st.Push(DTD_PECM_SEQUENCE_TOKEN);
                else
                    return fail(ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL);
            }
            break;
        }
        case DTD_ECM_CLOSING_BRACKET_TOKEN:
            st.PopFrequency();
            // Refuses a bracket with no item before it: "()" has the opening bracket on top,
            // "(a,)" the separator.
            if (st.Empty() ||
                st.TopIs({DTD_PECM_CHOICE_TOKEN, DTD_PECM_END_TOKEN, DTD_PECM_OPENING_BRACKET_TOKEN,
                          DTD_PECM_PCDATA_CHOICE_TOKEN, DTD_PECM_PCDATA_NAME_BRACKET_TOKEN,
                          DTD_PECM_PCDATA_ONLY_BRACKET_TOKEN, DTD_PECM_START_TOKEN, DTD_PECM_SEQUENCE_TOKEN}))
                return fail(ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL);
            // A group directly inside another, as in "((a))", is folded before the outer bracket
            // is pushed, so that one closed group at most is waiting at the top.
            if (!st.Reduce()) return fail(ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL);
            // Groups with #PCDATA get closing entries of their own because other rules follow
            // them: "(#PCDATA)" may end the model as it is, while "(#PCDATA|a)" still needs its
            // "*".
            if (st.TopIs({DTD_PECM_PCDATA_TOKEN}))
                st.Push(DTD_PECM_PCDATA_ONLY_BRACKET_TOKEN);
            else if (st.TopIs({DTD_PECM_PCDATA_NAME_TOKEN}))
                st.Push(DTD_PECM_PCDATA_NAME_BRACKET_TOKEN);
            else
                st.Push(DTD_PECM_CLOSING_BRACKET_TOKEN);
            break;
        case DTD_ECM_END_OF_SOURCE_TOKEN:
            // A mixed group with names but no "*" is not in this list, so "(#PCDATA|a)" goes on to
            // the test for a closing bracket below and fails there.
            if (st.TopIs({DTD_PECM_END_TOKEN, DTD_PECM_PCDATA_ONLY_BRACKET_TOKEN})) return;
            st.PopFrequency();
            if (!st.TopIs({DTD_PECM_CLOSING_BRACKET_TOKEN})) return fail(ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL);
            while (!st.Empty() && !st.TopIs({DTD_PECM_OPENING_BRACKET_TOKEN})) st.Pop();
            // The loop stops at the opening bracket of the last closed group and this removes it.
            // Only the start entry may then be on top; in "((a)" another opening bracket shows up
            // and the model fails.
            st.Pop();
            if (!st.TopIs({DTD_PECM_START_TOKEN})) return fail(ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL);
            return;
        case DTD_ECM_INVALID_MARKUP_TOKEN: break;
        }
        tok.Next();
        // Tested before the new token is judged, so an error of the tokenizer is passed on with
        // its own type and clue instead of being reported as a malformed model.
        if (IsFatalErrorType(tok.ErrorType())) {
            XmlErrorType = tok.ErrorType();
            Flaw = tok.TokenValue();
            Clue = tok.Clue();
            return;
        }
    }
}

} // namespace XmlSignalRules

using namespace XmlSignalRules;

// ---- TXmlSignal ----

TXmlSignalKind TXmlSignal::KindOfClass(const TClassInfo& Class) {
    // Pairs a class with its kind. Classes are compared by the address of their class info, not by
    // name.
    struct Entry {
        const TClassInfo* Class;
        TXmlSignalKind Kind;
    };
#define QX_KIND_ENTRY(T) {&T::StaticClassInfo(), TXmlSignalKindOf<T>::Value}
    static const Entry kEntries[] = {
        QX_KIND_ENTRY(TXmlStartDocumentSignal),
        QX_KIND_ENTRY(TXmlStartDocumentFragmentSignal),
        QX_KIND_ENTRY(TXmlDoctypeSignal),
        QX_KIND_ENTRY(TXmlStartElementSignal),
        QX_KIND_ENTRY(TXmlAttributeSignal),
        QX_KIND_ENTRY(TXmlEndElementSignal),
        QX_KIND_ENTRY(TXmlStartPrefixMappingSignal),
        QX_KIND_ENTRY(TXmlEndPrefixMappingSignal),
        QX_KIND_ENTRY(TXmlPCDATASignal),
        QX_KIND_ENTRY(TXmlCDATASignal),
        QX_KIND_ENTRY(TXmlEntityRefSignal),
        QX_KIND_ENTRY(TXmlSkippedEntitySignal),
        QX_KIND_ENTRY(TXmlCommentSignal),
        QX_KIND_ENTRY(TXmlProcessingInstructionSignal),
        QX_KIND_ENTRY(TXmlCompletedSignal),
        QX_KIND_ENTRY(TXmlAbortedSignal),
    };
#undef QX_KIND_ENTRY
    const TClassInfo* root = &TXmlSignal::StaticClassInfo();
    // Climbs from the class itself towards the root, so the nearest listed ancestor decides and a
    // class derived from a listed signal gets that signal's kind. A class with no listed ancestor
    // ends as Other.
    for (const TClassInfo* c = &Class; c && c != root; c = c->Parent)
        for (const Entry& e : kEntries)
            if (e.Class == c) return e.Kind;
    return TXmlSignalKind::Other;
}

// The related DTD object and node are kept as the pointers given, so signals initialized from one
// another refer to the same objects.
void TXmlSignal::Init(TXmlCustomReader* AReader, Int64 AStartByteNumber, Int64 AStartCharNumber,
                      Int64 AStartColumnNumber, Int64 AStartLineNumber, Int64 AStartTabsInLine, Int64 AEndByteNumber,
                      Int64 AEndCharNumber, Int64 AEndColumnNumber, Int64 AEndLineNumber, Int64 AEndTabsInLine,
                      const String& AUri, TDtdObject* ARelatedDtdObject, TDomNode* ARelatedNode) {
    SetPositions(AReader, AStartByteNumber, AStartCharNumber, AStartColumnNumber, AStartLineNumber, AStartTabsInLine,
                 AEndByteNumber, AEndCharNumber, AEndColumnNumber, AEndLineNumber, AEndTabsInLine, AUri);
    FRelatedDtdObject = ARelatedDtdObject;
    FRelatedNode = ARelatedNode;
}

void TXmlSignal::InitFromLocator(TXmlCustomReader* AReader, IDomLocator* L) {
    if (L)
        Init(AReader, L->StartByteNumber(), L->StartCharNumber(), L->StartColumnNumber(), L->StartLineNumber(),
             L->StartTabsInLine(), L->EndByteNumber(), L->EndCharNumber(), L->EndColumnNumber(), L->EndLineNumber(),
             L->EndTabsInLine(), L->Uri(), L->RelatedDtdObject(), L->RelatedNode());
    else
        Init(AReader, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, String(), nullptr, nullptr);
}

// The reader is the one passed in, not the one the other signal came from; only positions, URI and
// related objects are taken over.
void TXmlSignal::InitFromSignal(TXmlCustomReader* AReader, const TXmlSignal& O) {
    Init(AReader, O.FStartByteNumber, O.FStartCharNumber, O.FStartColumnNumber, O.FStartLineNumber,
         O.FStartTabsInLine, O.FEndByteNumber, O.FEndCharNumber, O.FEndColumnNumber, O.FEndLineNumber,
         O.FEndTabsInLine, O.FUri, O.FRelatedDtdObject, O.FRelatedNode);
}

// The check for signals without rules of their own. It clears all three results, so values left in
// the caller's variables by an earlier check do not look like a new problem.
void TXmlSignal::CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) {
    XmlErrorType = ET_NONE;
    Flaw.clear();
    Clue.clear();
}

// The overrides cast the result to their own class, which holds only as long as NewInstance makes
// an object of the class it is called on.
TXmlSignal* TXmlSignal::CloneSignal(TXmlCustomReader* AReader) {
    TXmlSignal* s = NewInstance();
    s->InitFromSignal(AReader, *this);
    return s;
}

// Every clone copies the inherited part first, then the fields of its own class.
#define QX_CLONE_BEGIN(T) \
    TXmlSignal* T::CloneSignal(TXmlCustomReader* AReader) { \
        auto* s = static_cast<T*>(TXmlSignal::CloneSignal(AReader));
// Closes the function that QX_CLONE_BEGIN opened, so the two must stand as a pair. The lines
// between them see the new signal as s.
#define QX_CLONE_END \
    return s; \
    }

namespace {
// Starts a check: no problem found yet.
void NoFlaw(TXmlErrorType& e, String& flaw, String& clue) {
    e = ET_NONE;
    flaw.clear();
    clue.clear();
}
// Returns true in every case, so that a helper can record the problem and leave in one statement.
// The clue is not touched; a check that has one sets it afterwards.
bool Fail(TXmlErrorType& e, String& flaw, TXmlErrorType type, const String& f) {
    e = type;
    flaw = f;
    return true;
}
// Empty means not stated and passes for either value. The encoding is checked first, so with both
// wrong only the encoding is reported. The flaw text stays empty, and the error type alone tells
// which value is meant.
bool CheckEncodingAndVersion(const String& enc, const String& ver, TXmlErrorType& e, String& flaw) {
    if (!enc.empty() && !IsEncName(enc)) return Fail(e, flaw, ET_INVALID_ENCODING_NAME, String());
    if (!ver.empty() && !IsVersionNum(ver)) return Fail(e, flaw, ET_INVALID_VERSION_NUMBER, String());
    return false;
}
// True means a problem was recorded, and a caller with more checks to make must then stop, or a
// later one could overwrite it. The system identifier is judged first.
bool CheckIds(const String& pubId, const String& sysId, TXmlErrorType& e, String& flaw) {
    if (!IsSystemLiteral(sysId)) return Fail(e, flaw, ET_INVALID_SYSTEM_LITERAL, sysId);
    if (!IsPubidLiteral(pubId)) return Fail(e, flaw, ET_INVALID_PUBID_LITERAL, pubId);
    return false;
}
} // namespace

void TXmlStartDocumentSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    CheckEncodingAndVersion(FEncodingName, FVersion, E, F);
}
QX_CLONE_BEGIN(TXmlStartDocumentSignal)
s->FEncodingName = FEncodingName;
s->FInputEncoding = FInputEncoding;
s->FStandaloneDecl = FStandaloneDecl;
s->FVersion = FVersion;
QX_CLONE_END

void TXmlStartDocumentFragmentSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    // Only the encoding is checked for a fragment; the empty version passes as not stated.
    CheckEncodingAndVersion(FEncodingName, String(), E, F);
}
QX_CLONE_BEGIN(TXmlStartDocumentFragmentSignal)
s->FEncodingName = FEncodingName;
QX_CLONE_END

void TXmlDoctypeSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    // Name, public and system identifier are judged in that order. The text in FData is not
    // examined here.
    if (!IsXmlName(FDoctypeName)) {
        Fail(E, F, ET_INVALID_ROOT_ELEMENT_NAME_IN_DOCTYPE_DECL, FDoctypeName);
        return;
    }
    if (!IsPubidLiteral(FPublicId)) {
        Fail(E, F, ET_INVALID_PUBID_LITERAL, FPublicId);
        return;
    }
    if (!IsSystemLiteral(FSystemId)) Fail(E, F, ET_INVALID_SYSTEM_LITERAL, FSystemId);
}
QX_CLONE_BEGIN(TXmlDoctypeSignal)
s->FData = FData;
s->FDoctypeName = FDoctypeName;
// The start of the internal subset is separate from the signal's own positions, which the
// inherited part has already copied.
s->FIntSubsetStartByteNumber = FIntSubsetStartByteNumber;
s->FIntSubsetStartCharNumber = FIntSubsetStartCharNumber;
s->FIntSubsetStartColumn = FIntSubsetStartColumn;
s->FIntSubsetStartLine = FIntSubsetStartLine;
s->FPublicId = FPublicId;
s->FSystemId = FSystemId;
QX_CLONE_END

void TXmlStartElementSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    if (!IsXmlName(FTagName)) Fail(E, F, ET_INVALID_ELEMENT_NAME, FTagName);
}
QX_CLONE_BEGIN(TXmlStartElementSignal)
s->FTagName = FTagName;
QX_CLONE_END

void TXmlAttributeSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    if (!IsXmlName(FName)) {
        Fail(E, F, ET_INVALID_ATTRIBUTE_NAME, FName);
        return;
    }
    ScanAttributeValue(FValue, E, F);
    // The scan has filled in its own error and flaw, which the xml:space test below must not
    // replace.
    if (E != ET_NONE) return;
    if (FName == u"xml:space" && FValue != u"default" && FValue != u"preserve")
        Fail(E, F, ET_XML_SPACE_ATTRIBUTE_ERRONEOUS_VALUE_SPECIFIED, FValue);
}
QX_CLONE_BEGIN(TXmlAttributeSignal)
s->FDataType = FDataType;
s->FName = FName;
s->FValue = FValue;
QX_CLONE_END

void TXmlEndElementSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    if (!IsXmlName(FTagName)) Fail(E, F, ET_INVALID_ELEMENT_NAME, FTagName);
}
QX_CLONE_BEGIN(TXmlEndElementSignal)
s->FTagName = FTagName;
QX_CLONE_END

void TXmlStartPrefixMappingSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    // The prefix "xmlns" is accepted only with the namespace name reserved for it. An empty prefix
    // stands for the default namespace and skips the name check; any other must be a name without
    // a colon.
    if ((FPrefix == u"xmlns" && FNamespaceUri != XMLNS_NAMESPACE_URI) || (!FPrefix.empty() && !IsXmlNCName(FPrefix))) {
        Fail(E, F, ET_INVALID_PREFIX, FPrefix);
        return;
    }
    if (!UriUtils::IsUriReference(FNamespaceUri)) Fail(E, F, ET_INVALID_NAMESPACE_URI, FNamespaceUri);
}
QX_CLONE_BEGIN(TXmlStartPrefixMappingSignal)
s->FPrefix = FPrefix;
s->FNamespaceUri = FNamespaceUri;
QX_CLONE_END

void TXmlEndPrefixMappingSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    if (!FPrefix.empty() && !IsXmlNCName(FPrefix)) Fail(E, F, ET_INVALID_PREFIX, FPrefix);
}
QX_CLONE_BEGIN(TXmlEndPrefixMappingSignal)
s->FPrefix = FPrefix;
QX_CLONE_END

void TXmlPCDATASignal::Init(TXmlCustomReader* AReader, Int64 a1, Int64 a2, Int64 a3, Int64 a4, Int64 a5, Int64 a6,
                            Int64 a7, Int64 a8, Int64 a9, Int64 a10, const String& AUri, TDtdObject* ARelatedDtdObject,
                            TDomNode* ARelatedNode) {
    TXmlSignal::Init(AReader, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, AUri, ARelatedDtdObject, ARelatedNode);
    // Clears the flag on each initialization, so a signal set up again for other text does not
    // keep it. Clones lose nothing by this, as they copy the flag after the inherited part.
    FCharRefGenerated = false;
}
void TXmlPCDATASignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    if (!IsCharacterData(FData)) Fail(E, F, ET_INVALID_CHARACTER, FData);
}
QX_CLONE_BEGIN(TXmlPCDATASignal)
s->FCharRefGenerated = FCharRefGenerated;
s->FData = FData;
QX_CLONE_END

void TXmlCDATASignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    // Uses the same rule as plain text, since "]]>" inside the data would end the section early.
    // Unlike there, the data is not handed back as the flaw.
    if (!IsCharacterData(FData)) Fail(E, F, ET_INVALID_CDATA_SECTION, String());
}
QX_CLONE_BEGIN(TXmlCDATASignal)
s->FData = FData;
QX_CLONE_END

void TXmlEntityRefSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    if (!IsXmlName(FEntityName)) Fail(E, F, ET_INVALID_ENTITY_NAME, FEntityName);
}
QX_CLONE_BEGIN(TXmlEntityRefSignal)
s->FEntityName = FEntityName;
QX_CLONE_END

QX_CLONE_BEGIN(TXmlSkippedEntitySignal)
s->FEntityName = FEntityName;
QX_CLONE_END

void TXmlCommentSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    // An empty comment is fine, and leaving here also keeps back() below from being called on an
    // empty string.
    if (FData.empty()) return;
    if (FData.find(u"--") != String::npos) {
        Fail(E, F, ET_DOUBLE_HYPHEN_IN_COMMENT, u"--");
        C = u"-";
        return;
    }
    // A hyphen at the end would run into the closing mark and give "--->", which XML forbids.
    if (FData.back() == u'-') {
        Fail(E, F, ET_HYPHEN_AT_COMMENT_END, u"-");
        return;
    }
    if (!IsXmlChars(FData)) Fail(E, F, ET_INVALID_CHARACTER, FData);
}
QX_CLONE_BEGIN(TXmlCommentSignal)
s->FData = FData;
QX_CLONE_END

void TXmlProcessingInstructionSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    if (!IsPITarget(FTarget)) {
        Fail(E, F, ET_INVALID_PROCESSING_INSTRUCTION, FTarget);
        return;
    }
    // The first "?>" ends an instruction, so data containing it would be cut off there and the
    // rest read as something else.
    if (FData.find(u"?>") != String::npos) {
        Fail(E, F, ET_INVALID_PROCESSING_INSTRUCTION, u"?>");
        return;
    }
    if (!IsXmlChars(FData)) Fail(E, F, ET_INVALID_CHARACTER, FData);
}
QX_CLONE_BEGIN(TXmlProcessingInstructionSignal)
s->FData = FData;
s->FTarget = FTarget;
QX_CLONE_END

void TXmlStartExtDtdSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    CheckEncodingAndVersion(FEncodingName, FVersion, E, F);
}
QX_CLONE_BEGIN(TXmlStartExtDtdSignal)
s->FEncodingName = FEncodingName;
s->FInputEncoding = FInputEncoding;
s->FPublicId = FPublicId;
s->FSystemId = FSystemId;
s->FVersion = FVersion;
QX_CLONE_END

QX_CLONE_BEGIN(TXmlStartIntDtdSignal)
s->FSystemId = FSystemId;
s->FXmlStandalone = FXmlStandalone;
QX_CLONE_END

void TXmlElementTypeDeclarationSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    if (!IsXmlName(FElementName)) {
        Fail(E, F, ET_INVALID_ELEMENT_NAME_IN_ELEMENT_DECL, FElementName);
        return;
    }
    // The clue is passed along too, because the content model check can fill it from the
    // tokenizer.
    CheckContentSpec(FData, E, F, C);
}
QX_CLONE_BEGIN(TXmlElementTypeDeclarationSignal)
s->FData = FData;
s->FElementName = FElementName;
s->FIsDeclaredInPE = FIsDeclaredInPE;
QX_CLONE_END

TXmlAttributeDefinitionSignal::~TXmlAttributeDefinitionSignal() = default;

void TXmlAttributeDefinitionSignal::Init(TXmlCustomReader* AReader, Int64 a1, Int64 a2, Int64 a3, Int64 a4, Int64 a5,
                                         Int64 a6, Int64 a7, Int64 a8, Int64 a9, Int64 a10, const String& AUri,
                                         TDtdObject* ARelatedDtdObject, TDomNode* ARelatedNode) {
    TXmlSignal::Init(AReader, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, AUri, ARelatedDtdObject, ARelatedNode);
    // Makes the list on the first call only; a later call keeps the one already there.
    if (!FEnumeration) FEnumeration = std::make_unique<TUtilsWideStringList>();
}

void TXmlAttributeDefinitionSignal::SetEnumeration(const TUtilsWideStringList* value) {
    if (!FEnumeration) FEnumeration = std::make_unique<TUtilsWideStringList>();
    // Assigning the signal's own list must change nothing: the Clear below would empty the source
    // before it is copied.
    if (value == FEnumeration.get()) return;
    FEnumeration->Clear();
    // Null leaves an empty list. Otherwise each string is copied along with the object attached to
    // it, and the caller's list stays separate from this one.
    if (value)
        for (Integer i = 0; i < value->Count(); ++i) FEnumeration->AddObject(value->Strings(i), value->Objects(i));
}

void TXmlAttributeDefinitionSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    if (!IsXmlName(FAttributeName)) {
        Fail(E, F, ET_INVALID_ATTRIBUTE_NAME_IN_ATTRIBUTE_DECL, FAttributeName);
        return;
    }
    if (!IsXmlName(FElementName)) {
        Fail(E, F, ET_INVALID_ELEMENT_NAME_IN_ATTRIBUTE_DECL, FElementName);
        return;
    }
    if (FEnumeration)
        for (Integer i = 0; i < FEnumeration->Count(); ++i) {
            const String& t = FEnumeration->Strings(i);
            // Notation types list names, other types list name tokens, which are less strict:
            // "1st" is a valid token but not a valid name, as it begins with a digit.
            if (FAttributeType == AS_NOTATION_DATATYPE) {
                if (!IsXmlName(t)) {
                    Fail(E, F, ET_INVALID_NOTATION_TOKEN_IN_ATTRIBUTE_DECL, t);
                    return;
                }
            } else if (!IsXmlNmtoken(t)) {
                Fail(E, F, ET_INVALID_ENUMERATION_TOKEN_IN_ATTRIBUTE_DECL, t);
                return;
            }
        }
    // The default value follows the same rules as an attribute in a document. An empty one passes,
    // so a definition without a default needs no special case.
    ScanAttributeValue(FDefaultValue, E, F);
}

TXmlSignal* TXmlAttributeDefinitionSignal::CloneSignal(TXmlCustomReader* AReader) {
    auto* s = static_cast<TXmlAttributeDefinitionSignal*>(TXmlSignal::CloneSignal(AReader));
    s->FAttributeName = FAttributeName;
    s->FAttributeType = FAttributeType;
    s->FConstraint = FConstraint;
    s->FDefaultValue = FDefaultValue;
    // The list is owned by its signal, so the clone has to fill one of its own instead of taking
    // over the pointer.
    s->SetEnumeration(FEnumeration.get());
    s->FElementName = FElementName;
    s->FIsDeclaredInPE = FIsDeclaredInPE;
    return s;
}

void TXmlEntityDeclarationSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    if (!IsXmlName(FEntityName)) {
        Fail(E, F, ET_INVALID_ENTITY_NAME_IN_ENTITY_DECL, FEntityName);
        return;
    }
    // A value makes the entity internal, so it excludes a public or system identifier and a
    // notation. With an empty value this block is skipped and the identifiers are judged below.
    if (!FEntityValue.empty()) {
        if (!IsEntityValue(FEntityValue)) {
            Fail(E, F, ET_INVALID_ENTITY_VALUE_IN_ENTITY_DECL, FEntityValue);
            return;
        }
        if (!FPublicId.empty() || !FSystemId.empty() || !FNotationName.empty()) {
            Fail(E, F, ET_MISSING_ENTITY_VALUE_IN_ENTITY_DECL, String());
            return;
        }
    }
    // Stops when an identifier was at fault, so that the notation check cannot replace that error
    // with its own.
    if (CheckIds(FPublicId, FSystemId, E, F)) return;
    if (!FNotationName.empty() && !IsXmlName(FNotationName))
        Fail(E, F, ET_INVALID_NOTATION_NAME_IN_ENTITY_DECL, FNotationName);
}
QX_CLONE_BEGIN(TXmlEntityDeclarationSignal)
s->FBaseUri = FBaseUri;
s->FEntityValue = FEntityValue;
s->FPublicId = FPublicId;
s->FNotationName = FNotationName;
s->FEntityName = FEntityName;
s->FSystemId = FSystemId;
s->FIsDeclaredInPE = FIsDeclaredInPE;
QX_CLONE_END

void TXmlParameterEntityDeclarationSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    if (!IsXmlName(FEntityName)) {
        Fail(E, F, ET_INVALID_ENTITY_NAME_IN_PARAMETER_ENTITY_DECL, FEntityName);
        return;
    }
    if (!FEntityValue.empty()) {
        if (!IsEntityValue(FEntityValue)) {
            Fail(E, F, ET_INVALID_ENTITY_VALUE_IN_PARAMETER_ENTITY_DECL, FEntityValue);
            return;
        }
        // As for general entities, a value and external identifiers exclude each other; there is
        // no notation to test, because parameter entities cannot have one.
        if (!FPublicId.empty() || !FSystemId.empty()) {
            Fail(E, F, ET_MISSING_ENTITY_VALUE_IN_PARAMETER_ENTITY_DECL, String());
            return;
        }
    }
    CheckIds(FPublicId, FSystemId, E, F);
}
QX_CLONE_BEGIN(TXmlParameterEntityDeclarationSignal)
s->FBaseUri = FBaseUri;
s->FEntityName = FEntityName;
s->FEntityValue = FEntityValue;
s->FPublicId = FPublicId;
s->FSystemId = FSystemId;
QX_CLONE_END

void TXmlNotationDeclarationSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    if (!IsXmlName(FNotationName)) {
        Fail(E, F, ET_INVALID_NOTATION_NAME_IN_NOTATION_DECL, FNotationName);
        return;
    }
    CheckIds(FPublicId, FSystemId, E, F);
}
QX_CLONE_BEGIN(TXmlNotationDeclarationSignal)
s->FNotationName = FNotationName;
s->FPublicId = FPublicId;
s->FSystemId = FSystemId;
s->FIsDeclaredInPE = FIsDeclaredInPE;
QX_CLONE_END

void TXmlExternalPEReferenceSignal::CheckWellformedness(TXmlErrorType& E, String& F, String& C) {
    NoFlaw(E, F, C);
    // The name is expected bare, without the percent sign and semicolon of the reference, as
    // neither may occur in an XML name.
    if (!IsXmlName(FParameterEntityName)) Fail(E, F, ET_INVALID_PARAMETER_ENTITY_NAME, FParameterEntityName);
}
QX_CLONE_BEGIN(TXmlExternalPEReferenceSignal)
s->FParameterEntityName = FParameterEntityName;
QX_CLONE_END
