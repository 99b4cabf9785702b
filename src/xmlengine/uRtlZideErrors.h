// Error types, severities, locators and error reports of the XML engine.
#pragma once

#include <bitset>

#include "xmlengine/uRtlZideTypes.h"

// Defines the vocabulary for reporting XML errors: the list of error types, their division into
// three severities, the locator interface and the error object. One macro list generates the enum
// here and the name table in the implementation, and severity follows from where a type stands in
// that list. A TDomError is built from a locator or from explicit positions, and it implements the
// locator interface itself, so that one report can supply the position of another. The order of
// the list is therefore part of the behaviour, not just layout.
class TDtdObject;
class TDomNode;

// The 158 error types in their fixed order (severity is decided by ordinal blocks).
#define QX_XML_ERROR_TYPES(X) \
    X(ET_NONE) /* 0 */ \
    X(ET_DOCTYPE_NOT_FOUND) /* 1 */ \
    X(ET_DOUBLE_ATTLISTDECL) /* 2 */ \
    X(ET_DOUBLE_ATTDEF) /* 3 */ \
    X(ET_DOUBLE_ENTITY_DECL) /* 4 */ \
    X(ET_DOUBLE_PARAMETER_ENTITY_DECL) /* 5 */ \
    X(ET_FRAGMENT_IDENTIFIER_IN_SYSTEM_IDENTIFIER) /* 6 */ \
    X(ET_SYSTEM_IDENTIFIER_IS_NOT_URI_REFERENCE) /* 7 */ \
    X(ET_UNPARSED_ENTITY_REFERENCED_IN_ENTITY_DECLARATION) /* 8 */ \
    X(ET_XML_SPACE_ATTRIBUTE_ERRONEOUS_VALUE_DECLARED) /* 9 */ \
    X(ET_XML_SPACE_ATTRIBUTE_ERRONEOUS_VALUE_SPECIFIED) /* 10 */ \
    X(ET_XML_SPACE_ATTRIBUTE_NOT_ENUMERATED_TYPE) /* 11 */ \
    X(ET_ATTRIBUTE_DEFAULT_TYPE_MISMATCH) /* 12 */ \
    X(ET_ATTRIBUTE_TYPE_MISMATCH) /* 13 */ \
    X(ET_DUPLICATE_ELEMENT_TYPE_DECL) /* 14 */ \
    X(ET_DUPLICATE_ENUMERATION_TOKEN) /* 15 */ \
    X(ET_DUPLICATE_ID_ON_ELEMENT_TYPE) /* 16 */ \
    X(ET_DUPLICATE_ID_VALUE) /* 17 */ \
    X(ET_DUPLICATE_NAME_IN_MIXED_CONTENT) /* 18 */ \
    X(ET_DUPLICATE_NOTATION_DECL) /* 19 */ \
    X(ET_DUPLICATE_NOTATION_ON_ELEMENT_TYPE) /* 20 */ \
    X(ET_DUPLICATE_NOTATION_TOKEN) /* 21 */ \
    X(ET_DUPLICATE_TOKENS) /* 22 */ \
    X(ET_ELEMENT_CONTENT_MODEL_MISMATCH_WITH_CDATA_SECTION_WHERE_ELEMENT_ONLY) /* 23 */ \
    X(ET_ELEMENT_CONTENT_MODEL_MISMATCH_WITH_CHILD_ELEMENT_TYPE) /* 24 */ \
    X(ET_ELEMENT_CONTENT_MODEL_MISMATCH_WITH_ELEMENT_WHERE_PCDATA_ONLY) /* 25 */ \
    X(ET_ELEMENT_CONTENT_MODEL_MISMATCH_WITH_PCDATA_WHERE_ELEMENT_ONLY) /* 26 */ \
    X(ET_ELEMENT_DECLARED_EMPTY_HAS_CONTENT) /* 27 */ \
    X(ET_ENTITY_REFERENCED_BEFORE_DECLARED_VC) /* 28 */ \
    X(ET_FIXED_ATTRIBUTE_MISMATCH) /* 29 */ \
    X(ET_ID_NEITHER_IMPLIED_NOR_REQUIRED) /* 30 */ \
    X(ET_NONDETERMINISTIC_ELEMENT_CONTENT_MODEL) /* 31 */ \
    X(ET_NOTATION_ON_EMPTY_ELEMENT) /* 32 */ \
    X(ET_PE_NOT_PROPERLY_NESTED_WITH_CONDITIONAL_SECTION) /* 33 */ \
    X(ET_PE_NOT_PROPERLY_NESTED_WITH_DECL) /* 34 */ \
    X(ET_PE_NOT_PROPERLY_NESTED_WITH_PARENTHESIZED_GROUP) /* 35 */ \
    X(ET_PREDEFINED_ENTITY_INCORRECTLY_REDECLARED) /* 36 */ \
    X(ET_REQUIRED_ATTRIBUTE_NOT_SPECIFIED) /* 37 */ \
    X(ET_TARGET_ID_VALUE_NOT_FOUND) /* 38 */ \
    X(ET_UNDEFINED_ATTRIBUTE) /* 39 */ \
    X(ET_UNDEFINED_ELEMENT_TYPE) /* 40 */ \
    X(ET_UNDEFINED_ENTITY_VC) /* 41 */ \
    X(ET_UNDEFINED_NOTATION) /* 42 */ \
    X(ET_UNDEFINED_PARAMETER_ENTITY) /* 43 */ \
    X(ET_UNDEFINED_TARGET_UNPARSED_ENTITY) /* 44 */ \
    X(ET_UNNORMALIZED_EXT_ATTR_IN_STANDALONE_DOC) /* 45 */ \
    X(ET_UNRESOLVABLE_EXTERNAL_SUBSET) /* 46 */ \
    X(ET_UNSPECIFIED_EXT_ATTR_IN_STANDALONE_DOC) /* 47 */ \
    X(ET_WHITESPACE_IN_EXT_ELEMENT_CONTENT_IN_STANDALONE_DOC) /* 48 */ \
    X(ET_WRONG_ROOT_ELEMENT_TYPE) /* 49 */ \
    X(ET_ATTRIBUTE_VALUE_REFERS_TO_EXTERNAL_ENTITY) /* 50 */ \
    X(ET_BYTE_ORDER_MARK_ENCODING_MISMATCH) /* 51 */ \
    X(ET_CDATA_START_EXPECTED) /* 52 */ \
    X(ET_COMMENT_START_EXPECTED) /* 53 */ \
    X(ET_DOCTYPE_START_EXPECTED) /* 54 */ \
    X(ET_DOUBLE_ATTRIBUTE_NAME) /* 55 */ \
    X(ET_DOUBLE_EQUALITY_SIGN) /* 56 */ \
    X(ET_DOUBLE_HYPHEN_IN_COMMENT) /* 57 */ \
    X(ET_DOUBLE_ROOT_ELEMENT) /* 58 */ \
    X(ET_ENTITY_REFERENCED_BEFORE_DECLARED_WFC) /* 59 */ \
    X(ET_EXT_DECL_ENTITY_REFERENCED_IN_STANDALONE_DOC) /* 60 */ \
    X(ET_HYPHEN_AT_COMMENT_END) /* 61 */ \
    X(ET_INVALID_ATTRIBUTE_NAME) /* 62 */ \
    X(ET_INVALID_ATTRIBUTE_VALUE) /* 63 */ \
    X(ET_INVALID_CDATA_SECTION) /* 64 */ \
    X(ET_INVALID_CHARACTER) /* 65 */ \
    X(ET_INVALID_CHAR_REF) /* 66 */ \
    X(ET_INVALID_COMMENT) /* 67 */ \
    X(ET_INVALID_ELEMENT_NAME) /* 68 */ \
    X(ET_INVALID_ENCODING_NAME) /* 69 */ \
    X(ET_INVALID_ENTITY_NAME) /* 70 */ \
    X(ET_INVALID_PARAMETER_ENTITY_NAME) /* 71 */ \
    X(ET_INVALID_PROCESSING_INSTRUCTION) /* 72 */ \
    X(ET_INVALID_PUBID_LITERAL) /* 73 */ \
    X(ET_INVALID_SYSTEM_LITERAL) /* 74 */ \
    X(ET_INVALID_TEXT_DECL) /* 75 */ \
    X(ET_INVALID_VERSION_NUMBER) /* 76 */ \
    X(ET_INVALID_XML_DECL) /* 77 */ \
    X(ET_LEFT_SQUARE_BRACKET_EXPECTED) /* 78 */ \
    X(ET_LT_IN_ATTRIBUTE_VALUE) /* 79 */ \
    X(ET_MISSING_ELEMENT_NAME) /* 80 */ \
    X(ET_MISSING_END_TAG) /* 81 */ \
    X(ET_MISSING_ENTITY_NAME) /* 82 */ \
    X(ET_MISSING_EQUALITY_SIGN) /* 83 */ \
    X(ET_MISSING_QUOTATION_MARK) /* 84 */ \
    X(ET_MISSING_START_TAG) /* 85 */ \
    X(ET_MISSING_WHITE_SPACE) /* 86 */ \
    X(ET_NOT_IN_ROOT_ELEMENT) /* 87 */ \
    X(ET_NO_PROPER_MARKUP_REFERENCED) /* 88 */ \
    X(ET_PE_BETWEEN_DECLARATIONS) /* 89 */ \
    X(ET_PUBLIC_KEYWORD_EXPECTED) /* 90 */ \
    X(ET_QUOTATION_MARK_EXPECTED) /* 91 */ \
    X(ET_RECURSIVE_REFERENCE) /* 92 */ \
    X(ET_REFERS_TO_UNPARSED_ENTITY) /* 93 */ \
    X(ET_RIGHT_SQUARE_BRACKET_EXPECTED) /* 94 */ \
    X(ET_ROOT_ELEMENT_NOT_FOUND) /* 95 */ \
    X(ET_SYSTEM_KEYWORD_EXPECTED) /* 96 */ \
    X(ET_UNCLOSED_CDATA_SECTION) /* 97 */ \
    X(ET_UNCLOSED_CHAR_REF) /* 98 */ \
    X(ET_UNCLOSED_COMMENT) /* 99 */ \
    X(ET_UNCLOSED_DOCTYPE) /* 100 */ \
    X(ET_UNCLOSED_ELEMENT) /* 101 */ \
    X(ET_UNCLOSED_ENTITY_REF) /* 102 */ \
    X(ET_UNCLOSED_PROCESSING_INSTRUCTION) /* 103 */ \
    X(ET_UNDEFINED_ENTITY_WFC) /* 104 */ \
    X(ET_WRONG_ORDER) /* 105 */ \
    X(ET_ATTLIST_DECL_START_EXPECTED) /* 106 */ \
    X(ET_CONDITIONAL_SECTION_NOT_ALLOWED) /* 107 */ \
    X(ET_DOUBLE_DOCTYPE) /* 108 */ \
    X(ET_ELEMENT_DECL_START_EXPECTED) /* 109 */ \
    X(ET_ENTITY_DECL_START_EXPECTED) /* 110 */ \
    X(ET_INVALID_ATTLIST_DECL_NAME) /* 111 */ \
    X(ET_INVALID_ATTRIBUTE_DECL) /* 112 */ \
    X(ET_INVALID_ATTRIBUTE_NAME_IN_ATTRIBUTE_DECL) /* 113 */ \
    X(ET_INVALID_CONDITIONAL_SECTION) /* 114 */ \
    X(ET_INVALID_CONTENT_MODEL_TOKEN_IN_ELEMENT_DECL) /* 115 */ \
    X(ET_INVALID_ELEMENT_DECL) /* 116 */ \
    X(ET_INVALID_ELEMENT_NAME_IN_ATTRIBUTE_DECL) /* 117 */ \
    X(ET_INVALID_ELEMENT_NAME_IN_ELEMENT_DECL) /* 118 */ \
    X(ET_INVALID_ENTITY_DECL) /* 119 */ \
    X(ET_INVALID_ENTITY_NAME_IN_ENTITY_DECL) /* 120 */ \
    X(ET_INVALID_ENTITY_NAME_IN_PARAMETER_ENTITY_DECL) /* 121 */ \
    X(ET_INVALID_ENTITY_VALUE_IN_ENTITY_DECL) /* 122 */ \
    X(ET_INVALID_ENTITY_VALUE_IN_PARAMETER_ENTITY_DECL) /* 123 */ \
    X(ET_INVALID_ENUMERATION_TOKEN_IN_ATTRIBUTE_DECL) /* 124 */ \
    X(ET_INVALID_MARKUP_DECL) /* 125 */ \
    X(ET_INVALID_NOTATION_DECL) /* 126 */ \
    X(ET_INVALID_NOTATION_NAME_IN_ENTITY_DECL) /* 127 */ \
    X(ET_INVALID_NOTATION_NAME_IN_NOTATION_DECL) /* 128 */ \
    X(ET_INVALID_NOTATION_TOKEN_IN_ATTRIBUTE_DECL) /* 129 */ \
    X(ET_INVALID_PARAMETER_ENTITY_DECL) /* 130 */ \
    X(ET_INVALID_ROOT_ELEMENT_NAME_IN_DOCTYPE_DECL) /* 131 */ \
    X(ET_KEYWORD_ANY_NOT_ALLOWED) /* 132 */ \
    X(ET_KEYWORD_EMPTY_NOT_ALLOWED) /* 133 */ \
    X(ET_KEYWORD_PCDATA_NOT_ALLOWED) /* 134 */ \
    X(ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL) /* 135 */ \
    X(ET_MISSING_ENTITY_VALUE_IN_ENTITY_DECL) /* 136 */ \
    X(ET_MISSING_ENTITY_VALUE_IN_PARAMETER_ENTITY_DECL) /* 137 */ \
    X(ET_NOTATION_DECL_START_EXPECTED) /* 138 */ \
    X(ET_PARAMETER_ENTITY_REF_NOT_ALLOWED) /* 139 */ \
    X(ET_UNCLOSED_ATTLIST_DECL) /* 140 */ \
    X(ET_UNCLOSED_CONDITIONAL_SECTION) /* 141 */ \
    X(ET_UNCLOSED_ELEMENT_DECL) /* 142 */ \
    X(ET_UNCLOSED_ENTITY_DECL) /* 143 */ \
    X(ET_UNCLOSED_NOTATION_DECL) /* 144 */ \
    X(ET_UNCLOSED_PARAMETER_ENTITY_REF) /* 145 */ \
    X(ET_UNKNOWN_DECL_TYPE) /* 146 */ \
    X(ET_WHITESPACE_EXPECTED) /* 147 */ \
    X(ET_INVALID_NAMESPACE_URI) /* 148 */ \
    X(ET_INVALID_PREFIX) /* 149 */ \
    X(ET_INVALID_QUALIFIED_NAME) /* 150 */ \
    X(ET_NAMESPACE_URI_NOT_FOUND) /* 151 */ \
    X(ET_WRONG_PREFIX_MAPPING_NESTING) /* 152 */ \
    X(ET_ENCODING_NOT_SUPPORTED) /* 153 */ \
    X(ET_EXT_ENTITY_RESOURCE_NOT_FOUND) /* 154 */ \
    X(ET_EXT_PARAMETER_ENTITY_RESOURCE_NOT_FOUND) /* 155 */ \
    X(ET_INVALID_CHARACTER_IN_EXT_ENTITY) /* 156 */ \
    X(ET_XML_VERSION_NOT_SUPPORTED) /* 157 */ \

// Each ordinal is the entry's place in the list, so inserting a name shifts those after it. The
// block limits are names and shift along, but a new entry must stand between the first and last
// name of its block. Put right after ET_XML_SPACE_ATTRIBUTE_NOT_ENUMERATED_TYPE, it would get 12
// while the errors start at 13: no Is...Type test would accept it, and XmlErrorSeverity would
// report a warning.
enum TXmlErrorType : uint8_t {
#define QX_XML_ERROR_ENUM(name) name,
    // Expands to the names separated by commas; the comma left after the last one is legal in an
    // enum.
    QX_XML_ERROR_TYPES(QX_XML_ERROR_ENUM)
#undef QX_XML_ERROR_ENUM
};
// Kept by hand and raised with each new entry. It sets the width of TXmlErrorTypes and the upper
// limit in XmlErrorTypeName.
constexpr Integer XML_ERROR_TYPE_COUNT = 158;
// Catches an entry inserted before the last one without raising the count. An entry appended after
// the last name passes here, since 157 still equals 158 - 1, but then the size check on the name
// table fails with 159 against 158.
static_assert(ET_XML_VERSION_NOT_SUPPORTED == XML_ERROR_TYPE_COUNT - 1);

// The name of an error type exactly as declared ("ET_NONE", ...): the text shown for a parse error.
String XmlErrorTypeName(TXmlErrorType e);

// Runs from mildest to gravest with values 0, 1 and 2, so severities can be compared with < and >.
enum TDomSeverity : uint8_t { DOM_SEVERITY_WARNING, DOM_SEVERITY_ERROR, DOM_SEVERITY_FATAL_ERROR };

// The three blocks of error types, one bit per ordinal.
using TXmlErrorTypes = std::bitset<XML_ERROR_TYPE_COUNT>;
// The sets use the same boundary names as the inline tests below, so a moved boundary has to be
// changed in both places. Together they cover the 158 ordinals without overlap: 12 warnings, 38
// errors and 108 fatal errors.
const TXmlErrorTypes& ET_WARNINGS();
const TXmlErrorTypes& ET_ERRORS();
const TXmlErrorTypes& ET_FATAL_ERRORS();
// Needs no lower limit because the underlying type is unsigned. ET_NONE, ordinal 0, therefore
// counts as a warning, so this test cannot tell whether an error occurred at all.
inline bool IsWarningType(TXmlErrorType e) { return e <= ET_XML_SPACE_ATTRIBUTE_NOT_ENUMERATED_TYPE; }
inline bool IsErrorType(TXmlErrorType e) {
    // Both limits belong to the block: 12 and 49 are errors, 11 is a warning and 50 is fatal.
    return e >= ET_ATTRIBUTE_DEFAULT_TYPE_MISMATCH && e <= ET_WRONG_ROOT_ELEMENT_TYPE;
}
// Has no upper limit, so a value cast from a number above 157 is treated as fatal, although it has
// no name and no bit in the sets.
inline bool IsFatalErrorType(TXmlErrorType e) { return e >= ET_ATTRIBUTE_VALUE_REFERS_TO_EXTERNAL_ENTITY; }
// Defined for every value of the enum type: what is neither fatal nor an error comes out as a
// warning.
TDomSeverity XmlErrorSeverity(TXmlErrorType e);

// Where an item of XML text lies. Not reference counted: the creator frees the implementing object.
class IDomLocator : public IInterface {
public:
    QX_INTERFACE_ID("{8F5C2A61-3B0E-4D2C-9A57-6E1D0B4C7F21}")
    virtual Int64 EndByteNumber() = 0;
    // Positions are signed because -1 is in use: a TDomError made without a locator returns it for
    // its start and end values alike. Test for it before using a position as an offset or showing
    // it to a user.
    virtual Int64 EndCharNumber() = 0;
    virtual Int64 EndColumnNumber() = 0;
    virtual Int64 EndLineNumber() = 0;
    virtual Int64 EndTabsInLine() = 0;
    // Null in a report made without a locator, and so is RelatedNode(); check both before use.
    virtual TDtdObject* RelatedDtdObject() = 0;
    virtual TDomNode* RelatedNode() = 0;
    virtual Int64 StartByteNumber() = 0;
    virtual Int64 StartCharNumber() = 0;
    virtual Int64 StartColumnNumber() = 0;
    virtual Int64 StartLineNumber() = 0;
    virtual Int64 StartTabsInLine() = 0;
    virtual String Uri() = 0;

protected:
    // Protected and not virtual, so deleting through an IDomLocator pointer does not compile. The
    // object must be freed through its concrete type, by whoever created it.
    ~IDomLocator() = default;
};

// One error report: error type, position, offending text and hint. Never changed after creation.
class TDomError : public TUtilsNoRefCount, public IDomLocator {
    QX_CLASS(TDomError, TUtilsNoRefCount)
    QX_INTERFACES(TUtilsNoRefCount, IDomLocator)
public:
    // Takes the five start values first, then the five end values, each group in the order byte,
    // character, column, line, tabs. Column comes before line, and as the ten share one type the
    // compiler will not notice a swap.
    TDomError(TXmlErrorType aRelatedException, Int64 aStartByteNumber, Int64 aStartCharNumber,
              Int64 aStartColumnNumber, Int64 aStartLineNumber, Int64 aStartTabsInLine, Int64 aEndByteNumber,
              Int64 aEndCharNumber, Int64 aEndColumnNumber, Int64 aEndLineNumber, Int64 aEndTabsInLine,
              const String& aUri, TDtdObject* aRelatedDtdObject, TDomNode* aRelatedNode, const String& aCode,
              const String& aClue);
    // Copies the locator's values; without a locator all positions are -1.
    static TDomError* CreateFromLocator(TXmlErrorType aRelatedException, IDomLocator* aLocation,
                                        const String& aCode, const String& aClue);

    // Clue() and Code() return references into the report, so copy the string if it must outlive
    // the report. Uri() returns by value, as the locator interface demands.
    const String& Clue() const { return FClue; }
    const String& Code() const { return FCode; }
    TXmlErrorType RelatedException() const { return FRelatedException; }
    // Worked out from the error type on each call. Being virtual, it lets a subclass grade an
    // error differently from XmlErrorSeverity.
    virtual TDomSeverity Severity();

    // These overrides make the report a locator, which is what allows CloneError to pass the
    // report itself to CreateFromLocator.
    Int64 EndByteNumber() override { return FEndByteNumber; }
    Int64 EndCharNumber() override { return FEndCharNumber; }
    Int64 EndColumnNumber() override { return FEndColumnNumber; }
    Int64 EndLineNumber() override { return FEndLineNumber; }
    Int64 EndTabsInLine() override { return FEndTabsInLine; }
    // Returned just as it was given to the constructor; the caller does not receive ownership.
    TDtdObject* RelatedDtdObject() override { return FRelatedDtdObject; }
    TDomNode* RelatedNode() override { return FRelatedNode; }
    Int64 StartByteNumber() override { return FStartByteNumber; }
    Int64 StartCharNumber() override { return FStartCharNumber; }
    Int64 StartColumnNumber() override { return FStartColumnNumber; }
    Int64 StartLineNumber() override { return FStartLineNumber; }
    Int64 StartTabsInLine() override { return FStartTabsInLine; }
    String Uri() override { return FUri; }

    // A copy the caller owns.
    virtual TDomError* CloneError();

private:
    // There are no setters, so a report keeps the values given to its constructor. A new field has
    // to be added to the constructor and to CreateFromLocator as well, because CloneError copies
    // through that function and would otherwise lose it.
    String FClue;
    String FCode;
    // The number fields have no defaults here, so the constructor's initialiser list must cover
    // them.
    Int64 FEndByteNumber;
    Int64 FEndCharNumber;
    Int64 FEndColumnNumber;
    Int64 FEndLineNumber;
    Int64 FEndTabsInLine;
    // Not owned, and shared with clones, since copying a report copies just the pointer. The DTD
    // object must live as long as anyone may follow it; the same goes for FRelatedNode.
    TDtdObject* FRelatedDtdObject;
    // The one field that severity depends on, which is why no severity is stored beside it.
    TXmlErrorType FRelatedException;
    TDomNode* FRelatedNode;
    // Fields are initialised in the order declared here, end values before start values, whatever
    // the order of the constructor's parameters. Keep the initialiser list in this order when
    // adding one.
    Int64 FStartByteNumber;
    Int64 FStartCharNumber;
    Int64 FStartColumnNumber;
    Int64 FStartLineNumber;
    Int64 FStartTabsInLine;
    // The report's own string, so it remains readable after the locator it came from has been
    // freed.
    String FUri;
};

// OnError of the DOM implementation: (Sender, Error, var Go).
using TDomErrorEvent = TMethodEvent<TObject*, TDomError*, bool&>;
