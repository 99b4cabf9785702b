/*
 * Turns the text of an XPath expression into a stream of tokens, handed out one by one by Read.
 * ReadToken skips white space, decides by the first character and leaves names to ReadName and
 * variables to ReadVariable. The last token returned decides whether "*" or a word such as "and"
 * is an operator or a name, so tokens must be read in order from the start. A "//" is delivered as
 * the tokens of its long form through a small state machine. Malformed text raises no exception
 * here: it comes out as XPATH_INVALID_TOKEN.
 */
#include "xmlengine/uRtlZideXPathTokenizer.h"

#include "platform/xmlsupport/XmlRules.h"

namespace {
// XML names may contain a colon. It is excluded here so that ReadName and ReadVariable can treat
// it as the separator between prefix and local part, or as the start of "::".
bool IsNCNameStart(Char c) { return c != u':' && XmlRules::IsXmlNameStartCodePoint(c); }
bool IsNCNameChar(Char c) { return c != u':' && XmlRules::IsXmlNameCodePoint(c); }
bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }

struct TAxisName {
    const char16_t* Name;
    TDomXPathTokenType Token;
};
// ReadName compares the whole word with each entry, so the order is free and "ancestor" cannot
// match "ancestor-or-self".
const TAxisName AXIS_NAMES[] = {
    {u"ancestor", XPATH_AXIS_NAME_ANCESTOR_TOKEN},
    {u"ancestor-or-self", XPATH_AXIS_NAME_ANCESTOR_OR_SELF_TOKEN},
    {u"attribute", XPATH_AXIS_NAME_ATTRIBUTE_TOKEN},
    {u"child", XPATH_AXIS_NAME_CHILD_TOKEN},
    {u"descendant", XPATH_AXIS_NAME_DESCENDANT_TOKEN},
    {u"descendant-or-self", XPATH_AXIS_NAME_DESCENDANT_OR_SELF_TOKEN},
    {u"following", XPATH_AXIS_NAME_FOLLOWING_TOKEN},
    {u"following-sibling", XPATH_AXIS_NAME_FOLLOWING_SIBLING_TOKEN},
    {u"namespace", XPATH_AXIS_NAME_NAMESPACE_TOKEN},
    {u"parent", XPATH_AXIS_NAME_PARENT_TOKEN},
    {u"preceding", XPATH_AXIS_NAME_PRECEDING_TOKEN},
    {u"preceding-sibling", XPATH_AXIS_NAME_PRECEDING_SIBLING_TOKEN},
    {u"self", XPATH_AXIS_NAME_SELF_TOKEN},
};
} // namespace

TDomXPathTokenizer::TDomXPathTokenizer(const String& expression, const String& xpathVersion) {
    // The version is compared as text, so "1" is refused as well.
    if (xpathVersion != u"1.0")
        throw ENot_Supported_Err(u"XPath version \"" + xpathVersion + u"\" not supproted.");
    FExpression = expression;
}

// Consumes one character. At the end of the text it yields 0 and leaves FPosition alone, so
// further calls keep returning false.
bool TDomXPathTokenizer::GetChar(Char& c) {
    if (FPosition < static_cast<Integer>(FExpression.size())) {
        c = FExpression[FPosition++];
        return true;
    }
    c = 0;
    return false;
}

bool TDomXPathTokenizer::LookAheadChar(Char& c) {
    if (FPosition < static_cast<Integer>(FExpression.size())) {
        c = FExpression[FPosition];
        return true;
    }
    c = 0;
    return false;
}

// Peeks past white space without moving FPosition, so "child ::a" is recognized as an axis too and
// the "::" still comes out as a token of its own.
bool TDomXPathTokenizer::DoubleColonFollows() {
    size_t i = FPosition;
    while (i < FExpression.size() && XmlRules::IsXmlWhiteSpace(FExpression[i])) ++i;
    return i + 1 < FExpression.size() && FExpression[i] == u':' && FExpression[i + 1] == u':';
}

// Tells "text()" from an element called "text". White space before the parenthesis is allowed and
// nothing is consumed.
bool TDomXPathTokenizer::LeftParenthesisFollows() {
    size_t i = FPosition;
    while (i < FExpression.size() && XmlRules::IsXmlWhiteSpace(FExpression[i])) ++i;
    return i < FExpression.size() && FExpression[i] == u'(';
}

// Peeks by really reading the next token into the cache, where the next Read picks it up. Repeated
// calls test the same cached token. Meanwhile FPosition and FLastSymbol already stand after that
// token, so the character-level look-aheads start behind it.
bool TDomXPathTokenizer::IsFollowing(TDomXPathTokenType symbol) {
    if (!FCacheIsActive) {
        ReadToken(FSymbolCache, FValueCache, FPositionCache);
        FCacheIsActive = true;
    }
    return FSymbolCache == symbol;
}

void TDomXPathTokenizer::Read(TDomXPathTokenType& symbol, String& value, Integer& position) {
    if (FCacheIsActive) {
        FCacheIsActive = false;
        symbol = FSymbolCache;
        value = FValueCache;
        position = FPositionCache;
        return;
    }
    ReadToken(symbol, value, position);
}

// Starts the same expression over. The slash status must be cleared as well, or a reset in the
// middle of an expanded "//" would first deliver the rest of the expansion.
void TDomXPathTokenizer::Reset() {
    FCacheIsActive = false;
    FLastSymbol = XPATH_INVALID_TOKEN;
    FPosition = 0;
    FDoubleSlashStatus = SL_NO_DOUBLE_SLASH;
}

// True where an operand or step must begin, so that "*" is a wildcard and "and", "or", "mod" and
// "div" are plain names. XPATH_INVALID_TOKEN counts because it is also the state before the first
// token.
bool TDomXPathTokenizer::NameExpected() const {
    switch (FLastSymbol) {
    case XPATH_LEFT_PARENTHESIS_TOKEN:
    case XPATH_LEFT_SQUARE_BRACKET_TOKEN:
    case XPATH_COMMERCIAL_AT_TOKEN:
    case XPATH_COMMA_TOKEN:
    case XPATH_DOUBLE_COLON_TOKEN:
    case XPATH_INVALID_TOKEN: return true;
    default: return FLastSymbol >= XPATH_AND_OPERATOR_TOKEN && FLastSymbol <= XPATH_GREATER_THAN_OR_EQUAL_OPERATOR_TOKEN;
    }
}

void TDomXPathTokenizer::ReadToken(TDomXPathTokenType& symbol, String& value, Integer& position) {
    value.clear();
    // Pending tokens of a "//" go out before more text is read. They consume nothing, so each
    // reports the same position, the one just after the two slashes.
    if (FDoubleSlashStatus != SL_NO_DOUBLE_SLASH) {
        position = FPosition;
        switch (FDoubleSlashStatus) {
        case SL_XPATH_AXIS_NAME_DESCENDANT_OR_SELF_TOKEN_FOLLOWS:
            symbol = XPATH_AXIS_NAME_DESCENDANT_OR_SELF_TOKEN;
            FDoubleSlashStatus = SL_XPATH_DOUBLE_COLON_TOKEN_FOLLOWS;
            break;
        case SL_XPATH_DOUBLE_COLON_TOKEN_FOLLOWS:
            symbol = XPATH_DOUBLE_COLON_TOKEN;
            FDoubleSlashStatus = SL_XPATH_NODE_TYPE_NODE_TOKEN_FOLLOWS;
            break;
        case SL_XPATH_NODE_TYPE_NODE_TOKEN_FOLLOWS:
            symbol = XPATH_NODE_TYPE_NODE_TOKEN;
            FDoubleSlashStatus = SL_XPATH_LEFT_PARENTHESIS_FOLLOWS;
            break;
        case SL_XPATH_LEFT_PARENTHESIS_FOLLOWS:
            symbol = XPATH_LEFT_PARENTHESIS_TOKEN;
            FDoubleSlashStatus = SL_XPATH_RIGHT_PARENTHESIS_FOLLOWS;
            break;
        case SL_XPATH_RIGHT_PARENTHESIS_FOLLOWS:
            symbol = XPATH_RIGHT_PARENTHESIS_TOKEN;
            FDoubleSlashStatus = SL_XPATH_SLASH_OPERATOR_TOKEN_FOLLLOWS;
            break;
        default:
            symbol = XPATH_SLASH_OPERATOR_TOKEN;
            // Of the pending tokens only this closing slash is recorded as last symbol. It makes a
            // name expected next, so "div" in "//div" is a name test.
            FLastSymbol = symbol;
            FDoubleSlashStatus = SL_NO_DOUBLE_SLASH;
            break;
        }
        return;
    }

    Char c = 0;
    do {
        if (!GetChar(c)) {
            symbol = XPATH_END_OF_TEXT_TOKEN;
            // The end has no text position and is marked by -1. Reading on gives the same result
            // again.
            position = -1;
            return;
        }
    } while (XmlRules::IsXmlWhiteSpace(c));

    Char n = 0;
    switch (c) {
    case u'(': symbol = XPATH_LEFT_PARENTHESIS_TOKEN; break;
    case u')': symbol = XPATH_RIGHT_PARENTHESIS_TOKEN; break;
    case u'[': symbol = XPATH_LEFT_SQUARE_BRACKET_TOKEN; break;
    case u']': symbol = XPATH_RIGHT_SQUARE_BRACKET_TOKEN; break;
    case u'@': symbol = XPATH_COMMERCIAL_AT_TOKEN; break;
    case u',': symbol = XPATH_COMMA_TOKEN; break;
    case u'+': symbol = XPATH_PLUS_OPERATOR_TOKEN; break;
    case u'-': symbol = XPATH_MINUS_OPERATOR_TOKEN; break;
    case u'=': symbol = XPATH_IS_EQUAL_OPERATOR_TOKEN; break;
    case u'|': symbol = XPATH_SHEFFER_STROKE_OPERATOR_TOKEN; break;
    case u'!':
        if (LookAheadChar(n) && n == u'=') {
            GetChar(n);
            symbol = XPATH_IS_NOT_EQUAL_OPERATOR_TOKEN;
        } else {
            symbol = XPATH_INVALID_TOKEN;
            value = u"!";
        }
        break;
    case u'<':
    case u'>': {
        // Only the directly adjacent character counts: "<=" is one token, "< =" is two.
        const bool orEqual = LookAheadChar(n) && n == u'=';
        if (orEqual) GetChar(n);
        if (c == u'<')
            symbol = orEqual ? XPATH_LESS_THAN_OR_EQUAL_OPERATOR_TOKEN : XPATH_LESS_THAN_OPERATOR_TOKEN;
        else
            symbol = orEqual ? XPATH_GREATER_THAN_OR_EQUAL_OPERATOR_TOKEN : XPATH_GREATER_THAN_OPERATOR_TOKEN;
        break;
    }
    case u':':
        if (LookAheadChar(n) && n == u':') {
            GetChar(n);
            symbol = XPATH_DOUBLE_COLON_TOKEN;
        } else {
            symbol = XPATH_INVALID_TOKEN;
            value = u":";
        }
        break;
    case u'/':
        if (LookAheadChar(n) && n == u'/') {
            GetChar(n);
            // This call returns the first slash. The following six yield descendant-or-self, "::",
            // node, "(", ")" and "/", so "a//b" reads like "a/descendant-or-self::node()/b".
            FDoubleSlashStatus = SL_XPATH_AXIS_NAME_DESCENDANT_OR_SELF_TOKEN_FOLLOWS;
        }
        symbol = XPATH_SLASH_OPERATOR_TOKEN;
        break;
    case u'.':
        if (LookAheadChar(n) && n == u'.') {
            GetChar(n);
            // The digit test below separates ".5", a number with the value ".5", from a lone dot.
            symbol = XPATH_DOUBLE_DOT_TOKEN;
        } else if (LookAheadChar(n) && IsDigit(n)) {
            value = u".";
            while (LookAheadChar(n) && IsDigit(n)) {
                GetChar(n);
                value.push_back(n);
            }
            symbol = XPATH_NUMBER_TOKEN;
        } else {
            symbol = XPATH_SINGLE_DOT_TOKEN;
        }
        break;
    case u'"':
    case u'\'': {
        bool closed = false;
        // Only the quote that opened the literal closes it, so "it's" in double quotes keeps its
        // apostrophe. The quotes are not part of the value. Without a closing quote, the rest of
        // the expression is consumed and returned as the value of an invalid token.
        while (GetChar(n)) {
            if (n == c) {
                closed = true;
                break;
            }
            value.push_back(n);
        }
        symbol = closed ? XPATH_LITERAL_TOKEN : XPATH_INVALID_TOKEN;
        break;
    }
    case u'$': ReadVariable(symbol, value); break;
    case u'*':
        if (NameExpected()) {
            symbol = XPATH_NAME_TEST_TOKEN;
            value = u"*";
        } else {
            symbol = XPATH_MULTIPLY_OPERATOR_TOKEN;
        }
        break;
    default:
        if (IsDigit(c)) {
            value.push_back(c);
            bool point = false;
            // Accepts one decimal point at most: "1." is a number, and "1.2.3" gives "1.2"
            // followed by ".3".
            while (LookAheadChar(n) && (IsDigit(n) || (n == u'.' && !point))) {
                if (n == u'.') point = true;
                GetChar(n);
                value.push_back(n);
            }
            symbol = XPATH_NUMBER_TOKEN;
        } else if (IsNCNameStart(c)) {
            ReadName(c, symbol, value);
        } else {
            symbol = XPATH_INVALID_TOKEN;
            value.assign(1, c);
        }
        break;
    }
    // Set only after ReadName has run, since NameExpected must still see the preceding token
    // there.
    FLastSymbol = symbol;
    // The position is the index just past the token: "a = 1" reports 1, 3 and 5.
    position = FPosition;
}

void TDomXPathTokenizer::ReadName(Char first, TDomXPathTokenType& symbol, String& value) {
    Char n = 0;
    value.assign(1, first);
    while (LookAheadChar(n) && IsNCNameChar(n)) {
        GetChar(n);
        value.push_back(n);
    }
    // After an operand only an operator word can stand. In "div div div" the first and third words
    // are name tests and the middle one is the operator.
    if (!NameExpected()) {
        if (value == u"and")
            symbol = XPATH_AND_OPERATOR_TOKEN;
        else if (value == u"or")
            symbol = XPATH_OR_OPERATOR_TOKEN;
        else if (value == u"mod")
            symbol = XPATH_MOD_OPERATOR_TOKEN;
        else if (value == u"div")
            symbol = XPATH_DIV_OPERATOR_TOKEN;
        else {
            // Two operands in a row, as in "a b", make the second invalid, with its text kept in
            // value.
            symbol = XPATH_INVALID_TOKEN;
            return;
        }
        value.clear();
        return;
    }
    // Must come before the test for a single colon, which would take the first colon of "child::a"
    // for a prefix separator. An unknown axis name gives an invalid token with an empty value.
    if (DoubleColonFollows()) {
        symbol = XPATH_INVALID_TOKEN;
        for (const TAxisName& a : AXIS_NAMES)
            if (value == a.Name) {
                symbol = a.Token;
                break;
            }
        value.clear();
        return;
    }
    if (LookAheadChar(n) && n == u':') {
        GetChar(n);
        value.push_back(u':');
        if (!GetChar(n)) {
            symbol = XPATH_INVALID_TOKEN;
            return;
        }
        // "p:*" is a single name test covering the whole prefix, with "p:*" as its value.
        if (n == u'*') {
            value.push_back(n);
            symbol = XPATH_NAME_TEST_TOKEN;
            return;
        }
        value.push_back(n);
        if (!IsNCNameStart(n)) {
            symbol = XPATH_INVALID_TOKEN;
            return;
        }
        while (LookAheadChar(n) && IsNCNameChar(n)) {
            GetChar(n);
            value.push_back(n);
        }
    }
    // Node types count only before a parenthesis and are told by the token alone, so value is
    // cleared. Other names here are functions and keep their text, prefix included.
    if (LeftParenthesisFollows()) {
        if (value == u"comment")
            symbol = XPATH_NODE_TYPE_COMMENT_TOKEN;
        else if (value == u"text")
            symbol = XPATH_NODE_TYPE_TEXT_TOKEN;
        else if (value == u"processing-instruction")
            symbol = XPATH_NODE_TYPE_PI_TOKEN;
        else if (value == u"node")
            symbol = XPATH_NODE_TYPE_NODE_TOKEN;
        else {
            symbol = XPATH_FUNCTION_NAME_TOKEN;
            return;
        }
        value.clear();
        return;
    }
    symbol = XPATH_NAME_TEST_TOKEN;
}

// Called with the "$" already consumed. The value holds the name without it, such as "p:x" for
// "$p:x".
void TDomXPathTokenizer::ReadVariable(TDomXPathTokenType& symbol, String& value) {
    Char n = 0;
    if (!LookAheadChar(n) || !IsNCNameStart(n)) {
        symbol = XPATH_INVALID_TOKEN;
        // No white space may follow the "$". The offending character is reported but not consumed,
        // so the next token starts with it.
        if (FPosition < static_cast<Integer>(FExpression.size())) value.assign(1, n);
        return;
    }
    while (LookAheadChar(n) && IsNCNameChar(n)) {
        GetChar(n);
        value.push_back(n);
    }
    if (LookAheadChar(n) && n == u':') {
        GetChar(n);
        if (!LookAheadChar(n)) {
            value.push_back(u':');
            symbol = XPATH_INVALID_TOKEN;
            return;
        }
        if (n == u':') {
            // One colon was consumed to look behind it. Stepping back lets ReadToken see both.
            --FPosition; // the "::" belongs to the next token
        } else if (IsNCNameStart(n)) {
            value.push_back(u':');
            while (LookAheadChar(n) && IsNCNameChar(n)) {
                GetChar(n);
                value.push_back(n);
            }
        } else {
            value.push_back(u':');
            value.push_back(n);
            symbol = XPATH_INVALID_TOKEN;
            return;
        }
    }
    symbol = XPATH_VARIABLE_REFERENCE_TOKEN;
}
