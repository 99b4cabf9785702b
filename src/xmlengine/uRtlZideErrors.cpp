/*
 * Supplies the names, severity blocks and construction of XML error reports. Names and ordinals
 * both come from the macro list in the header, so an ordinal serves as table index, bit number and
 * severity key. A report copies its position from a locator, and since it is a locator itself, it
 * is cloned the same way.
 */
#include "xmlengine/uRtlZideErrors.h"

String XmlErrorTypeName(TXmlErrorType e) {
    static const char16_t* const names[] = {
#define QX_XML_ERROR_NAME(name) u## #name,
        QX_XML_ERROR_TYPES(QX_XML_ERROR_NAME)
#undef QX_XML_ERROR_NAME
    };
    static_assert(sizeof(names) / sizeof(names[0]) == XML_ERROR_TYPE_COUNT);
    // Ordinal 157 gives the last name; 158 and above give an empty string instead of reading past
    // the table.
    return e < XML_ERROR_TYPE_COUNT ? String(names[e]) : String();
}

namespace {
TXmlErrorTypes Block(Integer from, Integer to) {
    TXmlErrorTypes s;
    // Both ends are included: Block(0, 11) sets 12 bits. A reversed range gives an empty set.
    for (Integer i = from; i <= to; ++i) s.set(i);
    return s;
}
} // namespace

const TXmlErrorTypes& ET_WARNINGS() {
    // Built on the first call and then shared, so other static initialisers can use it too.
    static const TXmlErrorTypes s = Block(ET_NONE, ET_XML_SPACE_ATTRIBUTE_NOT_ENUMERATED_TYPE);
    return s;
}
const TXmlErrorTypes& ET_ERRORS() {
    static const TXmlErrorTypes s = Block(ET_ATTRIBUTE_DEFAULT_TYPE_MISMATCH, ET_WRONG_ROOT_ELEMENT_TYPE);
    return s;
}
const TXmlErrorTypes& ET_FATAL_ERRORS() {
    static const TXmlErrorTypes s = Block(ET_ATTRIBUTE_VALUE_REFERS_TO_EXTERNAL_ENTITY, ET_XML_VERSION_NOT_SUPPORTED);
    return s;
}

TDomSeverity XmlErrorSeverity(TXmlErrorType e) {
    // Ordinal 37 fails this test, as it is below 50, and passes the next one for 12 to 49: an
    // error.
    if (IsFatalErrorType(e)) return DOM_SEVERITY_FATAL_ERROR;
    if (IsErrorType(e)) return DOM_SEVERITY_ERROR;
    return DOM_SEVERITY_WARNING;
}

TDomError::TDomError(TXmlErrorType aRelatedException, Int64 aStartByteNumber, Int64 aStartCharNumber,
                     Int64 aStartColumnNumber, Int64 aStartLineNumber, Int64 aStartTabsInLine, Int64 aEndByteNumber,
                     Int64 aEndCharNumber, Int64 aEndColumnNumber, Int64 aEndLineNumber, Int64 aEndTabsInLine,
                     const String& aUri, TDtdObject* aRelatedDtdObject, TDomNode* aRelatedNode, const String& aCode,
                     const String& aClue)
    : FClue(aClue), FCode(aCode), FEndByteNumber(aEndByteNumber), FEndCharNumber(aEndCharNumber),
      FEndColumnNumber(aEndColumnNumber), FEndLineNumber(aEndLineNumber), FEndTabsInLine(aEndTabsInLine),
      FRelatedDtdObject(aRelatedDtdObject), FRelatedException(aRelatedException), FRelatedNode(aRelatedNode),
      FStartByteNumber(aStartByteNumber), FStartCharNumber(aStartCharNumber), FStartColumnNumber(aStartColumnNumber),
      FStartLineNumber(aStartLineNumber), FStartTabsInLine(aStartTabsInLine), FUri(aUri) {}

TDomError* TDomError::CreateFromLocator(TXmlErrorType aRelatedException, IDomLocator* l, const String& aCode,
                                        const String& aClue) {
    // No locator also means an empty URI and null related objects.
    if (!l) return new TDomError(aRelatedException, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, String(), nullptr,
                                 nullptr, aCode, aClue);
    return new TDomError(aRelatedException, l->StartByteNumber(), l->StartCharNumber(), l->StartColumnNumber(),
                         l->StartLineNumber(), l->StartTabsInLine(), l->EndByteNumber(), l->EndCharNumber(),
                         l->EndColumnNumber(), l->EndLineNumber(), l->EndTabsInLine(), l->Uri(),
                         l->RelatedDtdObject(), l->RelatedNode(), aCode, aClue);
}

TDomSeverity TDomError::Severity() { return XmlErrorSeverity(FRelatedException); }

// Builds a plain TDomError, so a subclass must override this to keep its own type.
TDomError* TDomError::CloneError() { return CreateFromLocator(FRelatedException, this, FCode, FClue); }
