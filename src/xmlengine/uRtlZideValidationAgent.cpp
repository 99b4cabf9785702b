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

TDtdValidationAgent::~TDtdValidationAgent() { FreeLoadFragments(); }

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
            // while loading, each entity is expanded once per value and counted against the budget
            auto memo = FLoadDepth > 0 && limit == 0 ? FLoadAttrValues.find(t.Value) : FLoadAttrValues.end();
            if (memo != FLoadAttrValues.end()) {
                expanded = memo->second;
            } else {
                if (FLoadDepth >= XML_MAX_ENTITY_NESTING + 1) {
                    error = ET_RECURSIVE_REFERENCE;
                    return;
                }
                ++FLoadDepth;
                ExpandAttrValue(text, limit, expanded, error);
                --FLoadDepth;
                if (!IsWarningType(error)) return;
                if (FLoadDepth > 0 && limit == 0) FLoadAttrValues[t.Value] = expanded;
            }
            if (FLoadDepth > 0) {
                FLoadExpanded += static_cast<Int64>(expanded.size());
                if (FLoadExpanded > XML_MAX_TOTAL_EXPANSION) {
                    error = ET_RECURSIVE_REFERENCE;
                    return;
                }
            }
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

String XmlAttrValueToLiteral(const String& value) {
    String literal;
    literal.reserve(value.size());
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
    return literal;
}

void TDtdValidationAgent::AddAttributeNode(TDomElement* element, const String& name, const String& value) {
    const String literal = XmlAttrValueToLiteral(value);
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

namespace {
struct TLoadDepth {
    Integer& Depth;
    explicit TLoadDepth(Integer& d) : Depth(d) { ++Depth; }
    ~TLoadDepth() { --Depth; }
};
} // namespace

void TDtdValidationAgent::FreeLoadFragments() {
    for (auto& [name, parsed] : FLoadFragments) delete parsed.Fragment;
    FLoadFragments.clear();
}

namespace {
// Characters and nodes of a parsed replacement text: what each copy of it costs.
Int64 ExpansionSize(TDomNode* node) {
    Int64 size = 1;
    if (node->NodeType() == ntText_Node || node->NodeType() == ntCDATA_Section_Node)
        size += static_cast<Int64>(node->NodeValue().size());
    for (TDomNode* c = node->FirstChild(); c; c = c->NextSibling()) size += ExpansionSize(c);
    return size;
}
} // namespace

TXmlErrorType TDtdValidationAgent::ExpandReferenceForLoad(TDomNode* parent, const String& name) {
    auto keepReference = [&] {
        parent->AppendChild(TDomEntityReference::Create(FOwnerDocument, name));
    };
    TDtdEntityDecl* decl = FindEntityDecl(name);
    if (decl && decl->EntityType() == DTD_EXTERNAL_ENTITY) {
        // an unparsed entity is no content; a parsed one is not read while loading
        if (!decl->IsParsedEntity()) return ET_REFERS_TO_UNPARSED_ENTITY;
        if (!decl->IsResolved()) {
            keepReference();
            return ET_NONE;
        }
    }
    if (FLoadDepth >= XML_MAX_ENTITY_NESTING) return ET_RECURSIVE_REFERENCE;
    const bool outermost = FLoadDepth == 0;
    struct TScope {
        TDtdValidationAgent* Agent;
        bool Outermost;
        ~TScope() {
            --Agent->FLoadDepth;
            if (Outermost) Agent->FreeLoadFragments();
        }
    } scope{this, outermost};
    ++FLoadDepth;
    TXmlErrorType r = ET_NONE;
    auto cached = FLoadFragments.find(name);
    if (cached == FLoadFragments.end()) {
        String text;
        bool external;
        Int64 key;
        r = GetReplacementText(name, text, external, key);
        if (r == ET_UNDEFINED_ENTITY_VC) {
            // a DTD that was not read may declare it
            keepReference();
            return ET_NONE;
        }
        if (!IsWarningType(r) && r != ET_EXT_DECL_ENTITY_REFERENCED_IN_STANDALONE_DOC) return r;
        FLoadExpanded += static_cast<Int64>(text.size());
        if (FLoadExpanded > XML_MAX_TOTAL_EXPANSION) return ET_RECURSIVE_REFERENCE;
        TDomNode* frag;
        try {
            frag = ParseTextToFragment(text);
        } catch (const std::exception&) {
            return ET_NO_PROPER_MARKUP_REFERENCED;
        }
        cached = FLoadFragments.emplace(name, TParsedEntity{frag, ExpansionSize(frag)}).first;
    }
    FLoadExpanded += cached->second.Size;
    if (FLoadExpanded > XML_MAX_TOTAL_EXPANSION) return ET_RECURSIVE_REFERENCE;
    std::unique_ptr<TDomNode> copy(cached->second.Fragment->CloneNode(true));
    TDomNode* before = parent->LastChild();
    parent->AppendChild(copy.get());
    // text that meets text becomes one node, as the builder makes it
    TDomNode* first = before ? before->NextSibling() : nullptr;
    if (first && before->NodeType() == ntText_Node && first->NodeType() == ntText_Node) {
        auto* t = static_cast<TDomText*>(before);
        auto* f = static_cast<TDomText*>(first);
        t->AppendData(f->Data());
        if (f->CharRefGenerated()) t->SetCharRefGenerated(true);
        parent->RemoveChild(f);
        delete f;
    }
    return r;
}

TXmlErrorType TDtdValidationAgent::ExpandAttrLiteralForLoad(const String& literal, String& expanded) {
    if (FLoadDepth >= XML_MAX_ENTITY_NESTING) return ET_RECURSIVE_REFERENCE;
    TLoadDepth depth(FLoadDepth);
    struct TForget {
        std::unordered_map<String, String>& Values;
        ~TForget() { Values.clear(); }
    } forget{FLoadAttrValues};
    String value;
    TXmlErrorType r;
    ExpandAttrValue(literal, 0, value, r);
    if (IsWarningType(r) || r == ET_EXT_DECL_ENTITY_REFERENCED_IN_STANDALONE_DOC)
        expanded = XmlAttrValueToLiteral(value);
    return r;
}
