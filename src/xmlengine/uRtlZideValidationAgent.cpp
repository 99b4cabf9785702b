#include "xmlengine/uRtlZideValidationAgent.h"

#include "platform/xmlsupport/UriUtils.h"
#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideImplementation.h"
#include "xmlengine/uRtlZideUtils.h"

namespace {
TDtdValidationAgent::TParseIntoFragmentProc gParseIntoFragment = nullptr;
TDtdValidationAgent::TParseDocTypeDeclProc gParseDocTypeDecl = nullptr;
// An attribute value expands to at most this many characters: nested entities that would grow
// beyond it are refused instead of filling the memory.
constexpr Integer XML_MAX_ATTR_EXPANSION = 256 * 1024;
} // namespace

void TDtdValidationAgent::RegisterParsers(TParseIntoFragmentProc parseIntoFragment,
                                          TParseDocTypeDeclProc parseDocTypeDecl) {
    gParseIntoFragment = parseIntoFragment;
    gParseDocTypeDecl = parseDocTypeDecl;
}

TDtdValidationAgent::TDtdValidationAgent(TDomDocument* aOwner) : FOwnerDocument(aOwner) {
    if (!aOwner) throw ENot_Supported_Err(u"Not supported error.");
    FDtdModel = std::make_unique<TDtdModel>();
    FIDs = std::make_unique<TUtilsWideStringList>();
    FIDs->SetSorted(true);
    FIDs->SetDuplicates(TDuplicates::dupError);
    FIDREFs = std::make_unique<TUtilsWideStringList>();
}

TDtdValidationAgent::~TDtdValidationAgent() = default;

TDomImplementation* TDtdValidationAgent::GetDomImplementation() const { return FOwnerDocument->DomImplementation(); }

void TDtdValidationAgent::ClearModel() {
    FDtdModel->Clear();
    FIDs->Clear();
    FIDREFs->Clear();
}

TDtdAttributeDecl* TDtdValidationAgent::FindAttributeDecl(const String& elementName,
                                                          const String& attributeName) const {
    return FDtdModel->FindAttributeDecl(elementName, attributeName);
}
TDtdElementDecl* TDtdValidationAgent::FindElementDecl(const String& name) const {
    return FDtdModel->FindElementDecl(name);
}
TDtdEntityDecl* TDtdValidationAgent::FindEntityDecl(const String& name) const {
    return FDtdModel->FindEntityDecl(name);
}
TDtdNotationDecl* TDtdValidationAgent::FindNotationDecl(const String& name) const {
    return FDtdModel->FindNotationDecl(name);
}

TXmlDataType TDtdValidationAgent::GetAttributeDataType(const String& elementName,
                                                       const String& attributeName) const {
    TDtdAttributeDecl* d = FindAttributeDecl(elementName, attributeName);
    return d ? d->AttrType() : AS_STRING_DATATYPE;
}

TDtdContentType TDtdValidationAgent::GetContentType(const String& elementName) const {
    TDtdElementDecl* d = FindElementDecl(elementName);
    return d ? d->ContentType() : DTD_ANY_CONTENTTYPE;
}

bool TDtdValidationAgent::SendErrorNotification(TXmlErrorType errorType, TDtdObject* relatedDtdObject,
                                                TDomNode* relatedNode) {
    if (!FErrorReportingEnabled) return !IsFatalErrorType(errorType);
    std::unique_ptr<TDomError> error(new TDomError(errorType, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, String(),
                                                   relatedDtdObject, relatedNode, String(), String()));
    if (TDomImplementation* impl = GetDomImplementation()) return impl->HandleError(this, error.get());
    return !IsFatalErrorType(errorType);
}

bool TDtdValidationAgent::StandaloneRulesApply() const {
    TDomDocumentTypeDecl* d = FOwnerDocument->DoctypeDecl();
    if (!d) return true;
    if (!d->PublicId().empty() || !d->SystemId().empty()) return FOwnerDocument->XmlStandalone() == STANDALONE_YES;
    return !FDtdModel->PEsInIntSubset();
}

bool TDtdValidationAgent::IsUnparsedEntity(const String& entityName) const {
    TDtdEntityDecl* d = FindEntityDecl(entityName);
    return d && !d->IsParsedEntity();
}

void TDtdValidationAgent::ResolveEntity(TDtdOrigin origin, const String& baseURI, const String& pubId,
                                        const String& sysId, String& replacementText, TXmlErrorType& error) {
    replacementText.clear();
    TDomImplementation* impl = GetDomImplementation();
    // Without a resolver nothing can be read: reported like a missing implementation, not raised.
    if (!impl || !impl->ResourceResolver()) {
        error = ET_EXT_ENTITY_RESOURCE_NOT_FOUND;
        return;
    }
    String publicId = pubId;
    String systemId = UriUtils::ResolveRelativeUri(baseURI, sysId);
    String base = origin != DTD_INTERNALLY_DECLARED ? FDtdModel->ExtSubsetSysId() : FDtdModel->IntSubsetSysId();
    impl->ResolveResourceAsWideString(base, publicId, systemId, replacementText, error);
}

TXmlErrorType TDtdValidationAgent::GetReplacementText(const String& entityName, String& text, bool& external,
                                                      Int64& key) {
    text.clear();
    external = false;
    key = 0;
    TDtdEntityDecl* d = FindEntityDecl(entityName);
    if (!d) return StandaloneRulesApply() ? ET_UNDEFINED_ENTITY_WFC : ET_UNDEFINED_ENTITY_VC;
    external = d->EntityType() == DTD_EXTERNAL_ENTITY;
    key = d->Key();
    TXmlErrorType r =
        d->ResolveReplacementText(TDomResolveEntityProc(this, &TDtdValidationAgent::ResolveEntity));
    if (!IsWarningType(r)) return r;
    if (!d->CheckNoRecursion()) return ET_RECURSIVE_REFERENCE;
    text = d->ReplacementText();
    if (d->Origin() == DTD_EXTERNALLY_DECLARED && StandaloneRulesApply())
        return ET_EXT_DECL_ENTITY_REFERENCED_IN_STANDALONE_DOC;
    return ET_NONE;
}

void TDtdValidationAgent::ExpandAttrValue(const String& s, Int64 limit, String& result, TXmlErrorType& error) {
    error = ET_NONE;
    result.clear();
    TUtilsCustomWideStr buf;
    for (const TXmlAttrValueToken& t : XmlTokenizeAttrValue(s)) {
        if (t.Error != ET_NONE) {
            if (IsFatalErrorType(t.Error)) {
                error = t.Error;
                return;
            }
            if (!IsErrorType(error)) error = t.Error;
        }
        switch (t.TokenKind) {
        case TXmlAttrValueToken::CharRef:
            try {
                buf.AddWideString(XmlCharRefToStr(u"&#" + t.Value + u";"));
            } catch (const EConvertError&) {
                error = ET_INVALID_CHAR_REF;
                return;
            }
            break;
        case TXmlAttrValueToken::EntityRef: {
            String text;
            bool external;
            Int64 key;
            error = GetReplacementText(t.Value, text, external, key);
            if (external) {
                error = ET_ATTRIBUTE_VALUE_REFERS_TO_EXTERNAL_ENTITY;
                return;
            }
            if (!IsWarningType(error)) return;
            if (text.find(u'<') != String::npos) {
                error = ET_LT_IN_ATTRIBUTE_VALUE;
                return;
            }
            if (limit > 0 && limit < key) {
                error = StandaloneRulesApply() ? ET_ENTITY_REFERENCED_BEFORE_DECLARED_WFC
                                               : ET_ENTITY_REFERENCED_BEFORE_DECLARED_VC;
                return;
            }
            String expanded;
            ExpandAttrValue(text, limit, expanded, error);
            if (!IsWarningType(error)) return;
            buf.AddWideString(expanded);
            if (buf.Length() > XML_MAX_ATTR_EXPANSION) {
                error = ET_RECURSIVE_REFERENCE;
                return;
            }
            break;
        }
        case TXmlAttrValueToken::Text:
            buf.AddWideString(t.Value.size() == 1 && XmlRules::IsXmlWhiteSpace(t.Value[0]) ? String(u" ") : t.Value);
            break;
        }
    }
    result = buf.Value();
}

void TDtdValidationAgent::NormalizeValue(const String& value, TXmlDataType dataType, Int64 limit,
                                         String& normalizedValue, TXmlErrorType& error) {
    ExpandAttrValue(value, limit, normalizedValue, error);
    if (dataType != AS_STRING_DATATYPE) normalizedValue = XmlNormalizeSpaces(normalizedValue);
}

void TDtdValidationAgent::NormalizeAttributeValue(const String& value, TXmlDataType dataType,
                                                  String& normalizedValue, TXmlErrorType& error) {
    NormalizeValue(value, dataType, 0, normalizedValue, error);
}

void TDtdValidationAgent::NormalizeDefaultValue(const TDtdAttributeDecl* attrDecl, String& normalizedValue,
                                                TXmlErrorType& error) {
    NormalizeValue(attrDecl->DefaultValue(), attrDecl->AttrType(), attrDecl->Key(), normalizedValue, error);
}

void TDtdValidationAgent::AddAttributeNode(TDomElement* element, const String& name, const String& value) {
    String literal;
    for (Char c : value) {
        switch (c) {
        case u'\t': literal += u"&#x9;"; break;
        case u'\n': literal += u"&#xA;"; break;
        case u'\r': literal += u"&#xD;"; break;
        case u'"': literal += u"&quot;"; break;
        case u'&': literal += u"&amp;"; break;
        case u'<': literal += u"&lt;"; break;
        default: literal += c;
        }
    }
    auto* doc = dynamic_cast<TDomDocument*>(element->OwnerDocument());
    if (!doc) throw EInvalidCast(u"Invalid class typecast");
    std::unique_ptr<TDomAttr> attr(TDomAttr::Create(doc, name, false));
    attr->SetNodeValue(literal);
    bool ro = element->IsReadonly();
    element->SetReadOnly(false);
    try {
        element->SetAttributeNode(attr.get());
    } catch (...) {
        element->SetReadOnly(ro);
        throw;
    }
    attr.release();
    element->SetReadOnly(ro);
}

bool TDtdValidationAgent::AddDefaultAttributes(TDomElement* element) {
    bool result = true;
    TDtdAttDeclCollection* c = FDtdModel->FindAttDeclCollection(element->NodeName());
    if (!c) return true;
    for (Integer i = 0; i < c->AttributeDecls().Length(); ++i) {
        auto* d = static_cast<TDtdAttributeDecl*>(c->AttributeDecls().Item(i));
        if (d->ConstraintType() != AVC_DEFAULT && d->ConstraintType() != AVC_FIXED) continue;
        if (element->HasAttribute(d->Name())) continue;
        String v;
        TXmlErrorType err;
        NormalizeDefaultValue(d, v, err);
        if (IsWarningType(err))
            AddAttributeNode(element, d->Name(), v);
        else
            result = false;
    }
    return result;
}

TDomDocumentFragment* TDtdValidationAgent::ParseTextToFragment(const String& text) {
    std::unique_ptr<TDomDocumentFragment> frag(TDomDocumentFragment::Create(FOwnerDocument));
    TDomImplementation* impl = GetDomImplementation();
    // Without an implementation (or parser) the text cannot be parsed: the caller reports it.
    if (!impl || !gParseIntoFragment) throw ENot_Supported_Err(u"Not supported error.");
    gParseIntoFragment(impl, text, frag.get());
    return frag.release();
}

TXmlErrorType TDtdValidationAgent::ExpandEntityReference(TDomEntityReference* entRef) {
    entRef->SetReadOnly(false);
    struct ReadOnlyAgain {
        TDomEntityReference* n;
        ~ReadOnlyAgain() {
            n->MakeChildrenReadonly();
            n->SetReadOnly(true);
        }
    } guard{entRef};
    // the expansion made earlier may be read-only: free it node by node
    while (TDomNode* c = entRef->LastChild()) {
        c->SetReadOnly(false);
        entRef->RemoveChild(c);
        delete c;
    }
    String text;
    bool external;
    Int64 key;
    TXmlErrorType r = GetReplacementText(entRef->NodeName(), text, external, key);
    if (IsWarningType(r)) {
        try {
            std::unique_ptr<TDomDocumentFragment> frag(ParseTextToFragment(text));
            entRef->AppendChild(frag.get());
        } catch (const std::exception&) {
            r = ET_NO_PROPER_MARKUP_REFERENCED;
        }
    }
    return r;
}

void TDtdValidationAgent::BuildDtdModel(bool resolveExtEntities) {
    ClearModel();
    TDomDocumentTypeDecl* decl = FOwnerDocument->DoctypeDecl();
    if (!decl) {
        FDtdModel->SetPreparationStatus(PS_INEXISTANT);
        return;
    }
    if (!gParseDocTypeDecl) throw ENot_Supported_Err(u"Not supported error.");
    gParseDocTypeDecl(GetDomImplementation(), decl, FDtdModel.get(), resolveExtEntities);
}
