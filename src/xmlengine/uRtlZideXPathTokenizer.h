// Splits XPath 1.0 expression text into tokens (with the disambiguation rules and "//" expanded).
#pragma once

#include "xmlengine/uRtlZideTypes.h"

// The order carries meaning: NameExpected tests the operators as one range.
enum TDomXPathTokenType : uint8_t {
    XPATH_LEFT_PARENTHESIS_TOKEN,
    XPATH_RIGHT_PARENTHESIS_TOKEN,
    XPATH_LEFT_SQUARE_BRACKET_TOKEN,
    XPATH_RIGHT_SQUARE_BRACKET_TOKEN,
    XPATH_SINGLE_DOT_TOKEN,
    XPATH_DOUBLE_DOT_TOKEN,
    XPATH_COMMERCIAL_AT_TOKEN,
    XPATH_COMMA_TOKEN,
    XPATH_DOUBLE_COLON_TOKEN,
    XPATH_NAME_TEST_TOKEN,
    XPATH_NODE_TYPE_COMMENT_TOKEN,
    XPATH_NODE_TYPE_TEXT_TOKEN,
    XPATH_NODE_TYPE_PI_TOKEN,
    XPATH_NODE_TYPE_NODE_TOKEN,
    // First of the operator range. A new operator belongs between here and
    // XPATH_GREATER_THAN_OR_EQUAL_OPERATOR_TOKEN, and nothing else may be placed there.
    XPATH_AND_OPERATOR_TOKEN,
    XPATH_OR_OPERATOR_TOKEN,
    XPATH_MOD_OPERATOR_TOKEN,
    XPATH_DIV_OPERATOR_TOKEN,
    XPATH_MULTIPLY_OPERATOR_TOKEN,
    XPATH_SLASH_OPERATOR_TOKEN,
    XPATH_SHEFFER_STROKE_OPERATOR_TOKEN,
    XPATH_PLUS_OPERATOR_TOKEN,
    XPATH_MINUS_OPERATOR_TOKEN,
    XPATH_IS_EQUAL_OPERATOR_TOKEN,
    XPATH_IS_NOT_EQUAL_OPERATOR_TOKEN,
    XPATH_LESS_THAN_OPERATOR_TOKEN,
    XPATH_LESS_THAN_OR_EQUAL_OPERATOR_TOKEN,
    XPATH_GREATER_THAN_OPERATOR_TOKEN,
    XPATH_GREATER_THAN_OR_EQUAL_OPERATOR_TOKEN,
    XPATH_FUNCTION_NAME_TOKEN,
    XPATH_AXIS_NAME_ANCESTOR_TOKEN,
    XPATH_AXIS_NAME_ANCESTOR_OR_SELF_TOKEN,
    XPATH_AXIS_NAME_ATTRIBUTE_TOKEN,
    XPATH_AXIS_NAME_CHILD_TOKEN,
    XPATH_AXIS_NAME_DESCENDANT_TOKEN,
    XPATH_AXIS_NAME_DESCENDANT_OR_SELF_TOKEN,
    XPATH_AXIS_NAME_FOLLOWING_TOKEN,
    XPATH_AXIS_NAME_FOLLOWING_SIBLING_TOKEN,
    XPATH_AXIS_NAME_NAMESPACE_TOKEN,
    XPATH_AXIS_NAME_PARENT_TOKEN,
    XPATH_AXIS_NAME_PRECEDING_TOKEN,
    XPATH_AXIS_NAME_PRECEDING_SIBLING_TOKEN,
    XPATH_AXIS_NAME_SELF_TOKEN,
    XPATH_LITERAL_TOKEN,
    XPATH_NUMBER_TOKEN,
    XPATH_VARIABLE_REFERENCE_TOKEN,
    XPATH_END_OF_TEXT_TOKEN,
    // Marks malformed text and also serves as "no token read yet" in FLastSymbol.
    XPATH_INVALID_TOKEN
};

// Names the token that the next ReadToken call must deliver while a "//" is being expanded. Each
// state leads to the one below it, and the last returns to SL_NO_DOUBLE_SLASH.
enum TDomXPathSlashStatus : uint8_t {
    SL_NO_DOUBLE_SLASH,
    SL_XPATH_AXIS_NAME_DESCENDANT_OR_SELF_TOKEN_FOLLOWS,
    SL_XPATH_DOUBLE_COLON_TOKEN_FOLLOWS,
    SL_XPATH_NODE_TYPE_NODE_TOKEN_FOLLOWS,
    SL_XPATH_LEFT_PARENTHESIS_FOLLOWS,
    SL_XPATH_RIGHT_PARENTHESIS_FOLLOWS,
    SL_XPATH_SLASH_OPERATOR_TOKEN_FOLLLOWS
};

// A forward reader with one token of look-ahead. It holds its own read state, so interleaved
// readers of one expression need separate objects.
class TDomXPathTokenizer : public TObject {
    QX_CLASS(TDomXPathTokenizer, TObject)
public:
    // Raises ENot_Supported_Err for any version but "1.0".
    TDomXPathTokenizer(const String& expression, const String& xpathVersion);

    virtual bool DoubleColonFollows();
    virtual bool GetChar(Char& c);
    virtual bool LeftParenthesisFollows();
    virtual bool LookAheadChar(Char& c);
    // Tests the next token without taking it away from Read.
    virtual bool IsFollowing(TDomXPathTokenType symbol);
    // The value is empty for tokens fully described by their symbol. The position is the index
    // after the token, or -1 at the end.
    virtual void Read(TDomXPathTokenType& symbol, String& value, Integer& position);
    virtual void Reset();

private:
    void ReadToken(TDomXPathTokenType& symbol, String& value, Integer& position);
    void ReadName(Char first, TDomXPathTokenType& symbol, String& value);
    void ReadVariable(TDomXPathTokenType& symbol, String& value);
    bool NameExpected() const;

    // While true, the three cache fields hold a token that was read but not yet handed out.
    bool FCacheIsActive = false;
    TDomXPathSlashStatus FDoubleSlashStatus = SL_NO_DOUBLE_SLASH;
    String FExpression;
    // The preceding token, on which the meaning of "*" and of operator words depends.
    TDomXPathTokenType FLastSymbol = XPATH_INVALID_TOKEN;
    // Index of the next unread character, between 0 and the length of the expression.
    Integer FPosition = 0;
    Integer FPositionCache = 0;
    TDomXPathTokenType FSymbolCache = XPATH_INVALID_TOKEN;
    String FValueCache;
};
