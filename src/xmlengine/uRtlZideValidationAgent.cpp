/*
 * Checks a DOM document against its DTD and expands entity references and attribute defaults on
 * its behalf. BuildDtdModel fills the model through a registered parser, ValidateDtd checks the
 * declarations on their own, ValidateNode walks the tree, and ValidateDocument then matches the
 * collected ID references to the collected IDs. Findings of that run go through Report to the
 * error handler, whose answer decides whether the walk goes on. References are expanded either in
 * place, under the reference node, or into copies of a cached fragment, with nesting limits and
 * character budgets kept in fields of the agent. RegisterParsers has to run before a DTD or an
 * entity text can be parsed.
 */
#include "xmlengine/uRtlZideValidationAgent.h"

#include "platform/xmlsupport/UriUtils.h"
#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideImplementation.h"
#include "xmlengine/uRtlZideUtils.h"

#include <unordered_set>

namespace {
// Both pointers are shared by all agents and stay null until RegisterParsers runs.
// ParseTextToFragment and BuildDtdModel test them and throw ENot_Supported_Err rather than call
// through null.
TDtdValidationAgent::TParseIntoFragmentProc gParseIntoFragment = nullptr;
TDtdValidationAgent::TParseDocTypeDeclProc gParseDocTypeDecl = nullptr;
// An attribute value expands to at most this many characters: nested entities that would grow
// beyond it are refused instead of filling the memory.
constexpr Integer XML_MAX_ATTR_EXPANSION = 256 * 1024;
} // namespace

// A later call replaces both parsers for every existing agent too, because the agents read the
// globals at each use and keep no copy.
void TDtdValidationAgent::RegisterParsers(TParseIntoFragmentProc parseIntoFragment,
                                          TParseDocTypeDeclProc parseDocTypeDecl) {
    gParseIntoFragment = parseIntoFragment;
    gParseDocTypeDecl = parseDocTypeDecl;
}

// The owner is required because GetDomImplementation and the validation methods dereference it
// without a test. The agent keeps only a plain pointer to it and does not free it.
TDtdValidationAgent::TDtdValidationAgent(TDomDocument* aOwner) : FOwnerDocument(aOwner) {
    if (!aOwner) throw ENot_Supported_Err(u"Not supported error.");
    FDtdModel = std::make_unique<TDtdModel>();
    FIDs = std::make_unique<TUtilsWideStringList>();
    // IDs are looked up for every ID attribute and every ID reference, so this list is sorted.
    // FIDREFs stays unsorted: many attributes may name the same ID, and unresolved ones are
    // reported in the order they were met.
    FIDs->SetSorted(true);
    // ValidateAttr looks a value up before it adds it, so a repeated ID becomes a validation
    // report and does not reach this setting.
    FIDs->SetDuplicates(TDuplicates::dupError);
    FIDREFs = std::make_unique<TUtilsWideStringList>();
}

TDtdValidationAgent::~TDtdValidationAgent() { FreeLoadFragments(); }

TDomImplementation* TDtdValidationAgent::GetDomImplementation() const { return FOwnerDocument->DomImplementation(); }

// The two lists carry pointers to elements and attributes of the last validation, so they are
// emptied together with the declarations.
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

// An undeclared attribute counts as a plain string, which means that NormalizeValue leaves its
// spaces as they are.
TXmlDataType TDtdValidationAgent::GetAttributeDataType(const String& elementName,
                                                       const String& attributeName) const {
    TDtdAttributeDecl* d = FindAttributeDecl(elementName, attributeName);
    return d ? d->AttrType() : AS_STRING_DATATYPE;
}

// An undeclared element counts as ANY here. ValidateElementContent does not use this fallback: it
// looks for the declaration itself and reports a missing one.
TDtdContentType TDtdValidationAgent::GetContentType(const String& elementName) const {
    TDtdElementDecl* d = FindElementDecl(elementName);
    return d ? d->ContentType() : DTD_ANY_CONTENTTYPE;
}

// Returns true when work may go on. With reporting switched off, or without an implementation,
// nobody is asked and only a fatal error type stops the work. The error object belongs to this
// method and is freed on return, so a handler can use it only during the call.
bool TDtdValidationAgent::SendErrorNotification(TXmlErrorType errorType, TDtdObject* relatedDtdObject,
                                                TDomNode* relatedNode) {
    if (!FErrorReportingEnabled) return !IsFatalErrorType(errorType);
    std::unique_ptr<TDomError> error(new TDomError(errorType, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, String(),
                                                   relatedDtdObject, relatedNode, String(), String()));
    if (TDomImplementation* impl = GetDomImplementation()) return impl->HandleError(this, error.get());
    return !IsFatalErrorType(errorType);
}

// Decides whether a missing or externally made declaration breaks a stricter rule. Without a
// DOCTYPE the answer is true. With an external subset it is true only for standalone "yes". With
// an internal subset alone it is true unless the model saw parameter entities there. So a document
// with a system identifier and no standalone declaration gets ET_UNDEFINED_ENTITY_VC for an
// unknown entity, not the WFC variant.
bool TDtdValidationAgent::StandaloneRulesApply() const {
    TDomDocumentTypeDecl* d = FOwnerDocument->DoctypeDecl();
    if (!d) return true;
    if (!d->PublicId().empty() || !d->SystemId().empty()) return FOwnerDocument->XmlStandalone() == STANDALONE_YES;
    return !FDtdModel->PEsInIntSubset();
}

// False for an undeclared name as well as for a parsed entity, so a caller cannot tell the two
// apart.
bool TDtdValidationAgent::IsUnparsedEntity(const String& entityName) const {
    TDtdEntityDecl* d = FindEntityDecl(entityName);
    return d && !d->IsParsedEntity();
}

// Callback handed to ResolveReplacementText, which calls it when an entity's text has to be
// fetched. The text is cleared first, so a return without a resolver leaves it empty.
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
    // A relative identifier is resolved against the base given for the declaration. The subset's
    // own identifier, chosen below by origin, is passed to the resolver separately.
    String systemId = UriUtils::ResolveRelativeUri(baseURI, sysId);
    String base = origin != DTD_INTERNALLY_DECLARED ? FDtdModel->ExtSubsetSysId() : FDtdModel->IntSubsetSysId();
    impl->ResolveResourceAsWideString(base, publicId, systemId, replacementText, error);
}

// Finds, resolves and checks an entity before its text is handed out. The outputs external and key
// are set as soon as the declaration is found, so callers may read them even when an error is
// returned. The text stays empty on every error except the last one,
// ET_EXT_DECL_ENTITY_REFERENCED_IN_STANDALONE_DOC, where it is already filled.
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
    // Must come before the text is handed out, because the callers descend into the references
    // inside it.
    if (!d->CheckNoRecursion()) return ET_RECURSIVE_REFERENCE;
    text = d->ReplacementText();
    if (d->Origin() == DTD_EXTERNALLY_DECLARED && StandaloneRulesApply())
        return ET_EXT_DECL_ENTITY_REFERENCED_IN_STANDALONE_DOC;
    return ET_NONE;
}

// Replaces the references in an attribute value, calling itself for the text of each entity. A
// limit of 0 means no order check. Otherwise it is the key of the attribute declaration, and an
// entity with a greater key is refused: limit 5 accepts key 3 and refuses key 7. The result is
// assigned only at the end, so every early return leaves it empty.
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
            // Tested before the error code, so an external entity gets this answer even when
            // fetching its text failed.
            if (external) {
                error = ET_ATTRIBUTE_VALUE_REFERS_TO_EXTERNAL_ENTITY;
                return;
            }
            if (!IsWarningType(error)) return;
            // Looks at the raw replacement text, before the references in it are expanded. A "<"
            // written there as a character reference therefore passes.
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
            auto memo = FLoadAttrMode && limit == 0 ? FLoadAttrValues.find(t.Value) : FLoadAttrValues.end();
            // Only values expanded without a limit are remembered, since a limit ties the check of
            // the nested references to one declaration's key.
            if (memo != FLoadAttrValues.end()) {
                expanded = memo->second;
            } else {
                // references within references: as deep as in content, no deeper
                if (FAttrDepth >= XML_MAX_ENTITY_NESTING) {
                    error = ET_RECURSIVE_REFERENCE;
                    return;
                }
                ++FAttrDepth;
                ExpandAttrValue(text, limit, expanded, error);
                --FAttrDepth;
                if (!IsWarningType(error)) return;
                if (FLoadAttrMode && limit == 0) FLoadAttrValues[t.Value] = expanded;
            }
            // Counted for remembered values too, because each copy still makes the result longer.
            // If b is "&a;&a;" and a has 1000 characters, the first use of b adds 1000 + 1000 +
            // 2000 = 4000 and the next use in the same value adds 2000.
            if (FLoadAttrMode) {
                FLoadExpanded += static_cast<Int64>(expanded.size());
                if (FLoadExpanded > XML_MAX_TOTAL_EXPANSION) {
                    error = ET_RECURSIVE_REFERENCE;
                    return;
                }
            }
            buf.AddWideString(expanded);
            // Each level of the recursion has its own buffer, so the cap of 262144 characters
            // holds for nested texts as well as for the whole value. It is tested only after an
            // entity was added: a long value without entity references is not cut off.
            if (buf.Length() > XML_MAX_ATTR_EXPANSION) {
                error = ET_RECURSIVE_REFERENCE;
                return;
            }
            break;
        }
        case TXmlAttrValueToken::Text:
            // A literal tab or line break becomes a space. One written as a character reference
            // goes through the CharRef branch and is kept, and XmlAttrValueToLiteral relies on
            // that difference.
            buf.AddWideString(t.Value.size() == 1 && XmlRules::IsXmlWhiteSpace(t.Value[0]) ? String(u" ") : t.Value);
            break;
        }
    }
    result = buf.Value();
}

void TDtdValidationAgent::NormalizeValue(const String& value, TXmlDataType dataType, Int64 limit,
                                         String& normalizedValue, TXmlErrorType& error) {
    ExpandAttrValue(value, limit, normalizedValue, error);
    // Done after the expansion, so that spaces coming from entities are treated too.
    // IsXmlNamesList and SplitAtSpaces accept exactly one space between names and need this step
    // first.
    if (dataType != AS_STRING_DATATYPE) normalizedValue = XmlNormalizeSpaces(normalizedValue);
}

// Passes limit 0: in document content the order of the declarations no longer matters.
void TDtdValidationAgent::NormalizeAttributeValue(const String& value, TXmlDataType dataType,
                                                  String& normalizedValue, TXmlErrorType& error) {
    NormalizeValue(value, dataType, 0, normalizedValue, error);
}

// The declaration's own key is the limit, so a default value can use only entities whose key is
// not greater than that of the attribute.
void TDtdValidationAgent::NormalizeDefaultValue(const TDtdAttributeDecl* attrDecl, String& normalizedValue,
                                                TXmlErrorType& error) {
    NormalizeValue(attrDecl->DefaultValue(), attrDecl->AttrType(), attrDecl->Key(), normalizedValue, error);
}

// Writes a value so that ExpandAttrValue reads it back unchanged. A tab becomes "&#x9;" because a
// bare one would come back as a space, and a bare "&" would start a reference. The apostrophe is
// left alone, so the literal fits between double quotes.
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

// Stores the value as a literal, since node values are expanded again when they are validated. The
// read-only state is lifted for the insertion and put back on success and on failure, which lets
// defaults reach elements inside read-only expansions.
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
    // The element has taken the attribute by now. Until this point the pointer here owns it, so a
    // throwing insertion frees it.
    attr.release();
    element->SetReadOnly(ro);
}

// Adds the default and fixed values that the element lacks. A value that cannot be normalized is
// skipped and turns the result false, but the remaining declarations are still handled. Nothing is
// reported here, in contrast to ValidateAttributeDefaults.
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

// The caller owns the returned fragment. If the parser throws, the partly filled fragment is freed
// and the exception passes on.
TDomDocumentFragment* TDtdValidationAgent::ParseTextToFragment(const String& text) {
    std::unique_ptr<TDomDocumentFragment> frag(TDomDocumentFragment::Create(FOwnerDocument));
    TDomImplementation* impl = GetDomImplementation();
    // Without an implementation (or parser) the text cannot be parsed: the caller reports it.
    if (!impl || !gParseIntoFragment) throw ENot_Supported_Err(u"Not supported error.");
    gParseIntoFragment(impl, text, frag.get());
    return frag.release();
}

// Rebuilds the children of a reference node from the entity's text and then expands the references
// inside them. The old children are dropped first, so repeated calls do not pile up content. On an
// error the reference stays in the tree, empty or partly filled.
TXmlErrorType TDtdValidationAgent::ExpandEntityReference(TDomEntityReference* entRef) {
    entRef->SetReadOnly(false);
    // Locks the node and its new children again on every way out, exceptions included. As it runs
    // last, the nested expansion below still finds the children writable.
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
    // Depth 0 means a call that did not come from ExpandNestedReferences, so each outermost
    // reference starts with a full budget and the nested ones share it.
    if (FRefDepth == 0) FRefExpanded = 0;
    // each parse also costs as much as 2048 characters: a few thousand nested references at most
    FRefExpanded += static_cast<Int64>(text.size()) + 2048;
    if (IsWarningType(r) && FRefExpanded > XML_MAX_TOTAL_EXPANSION) r = ET_RECURSIVE_REFERENCE;
    if (IsWarningType(r)) {
        bool parsed = false;
        try {
            std::unique_ptr<TDomDocumentFragment> frag(ParseTextToFragment(text));
            // Appending a fragment moves its children over, so what the pointer frees afterwards
            // is only the empty fragment.
            entRef->AppendChild(frag.get());
            parsed = true;
        } catch (const std::exception&) {
            r = ET_NO_PROPER_MARKUP_REFERENCED;
        }
        // the parse leaves the references inside the text empty ("&amp;" included): they are expanded in turn
        if (parsed) {
            const TXmlErrorType inner = ExpandNestedReferences(entRef);
            if (!IsWarningType(inner)) r = inner;
        }
    }
    return r;
}

// Expands every reference below the node, however deep in elements it lies. A failure does not
// stop the walk; the first code that is not a warning is returned at the end. Only steps into a
// reference count as nesting, steps into elements do not.
TXmlErrorType TDtdValidationAgent::ExpandNestedReferences(TDomNode* node) {
    TXmlErrorType result = ET_NONE;
    for (TDomNode* c = node->FirstChild(); c; c = c->NextSibling()) {
        TXmlErrorType r = ET_NONE;
        if (c->NodeType() == ntEntity_Reference_Node) {
            if (FRefDepth >= XML_MAX_ENTITY_NESTING) {
                r = ET_RECURSIVE_REFERENCE;
            } else {
                ++FRefDepth;
                try {
                    r = ExpandEntityReference(static_cast<TDomEntityReference*>(c));
                } catch (...) {
                    --FRefDepth;
                    throw;
                }
                --FRefDepth;
            }
        } else if (c->HasChildNodes()) {
            r = ExpandNestedReferences(c);
        }
        if (!IsWarningType(r) && IsWarningType(result)) result = r;
    }
    return result;
}

// Starts from an empty model, so a second build does not mix with the first. A document without a
// DOCTYPE gets PS_INEXISTANT, which ValidateDocument uses to skip the checks of the declarations.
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
// Raises the counter for the life of a scope, so that it falls again on each early return and
// exception. It refers to the agent's own field and must not outlive the agent.
struct TLoadDepth {
    Integer& Depth;
    explicit TLoadDepth(Integer& d) : Depth(d) { ++Depth; }
    ~TLoadDepth() { --Depth; }
};
} // namespace

// The map holds plain pointers that the agent owns, so the fragments have to be deleted before the
// entries are dropped.
void TDtdValidationAgent::FreeLoadFragments() {
    for (auto& [name, parsed] : FLoadFragments) delete parsed.Fragment;
    FLoadFragments.clear();
}

namespace {
// Characters and nodes of a parsed replacement text: what each copy of it costs.
Int64 ExpansionSize(TDomNode* node) {
    // Each node counts 1 and each character of text 1 more. A fragment holding an element with the
    // text "abc" gives 1 + 1 + (1 + 3) = 6. Attributes are not counted.
    Int64 size = 1;
    if (node->NodeType() == ntText_Node || node->NodeType() == ntCDATA_Section_Node)
        size += static_cast<Int64>(node->NodeValue().size());
    for (TDomNode* c = node->FirstChild(); c; c = c->NextSibling()) size += ExpansionSize(c);
    return size;
}
} // namespace

// Appends the content of an entity to the parent instead of a reference node. The text is parsed
// once and then cloned for each use as long as the outermost call lasts. In some cases a plain
// reference is appended and ET_NONE returned; on an error before the cloning the parent is left
// unchanged.
TXmlErrorType TDtdValidationAgent::ExpandReferenceForLoad(TDomNode* parent, const String& name) {
    auto keepReference = [&] {
        parent->AppendChild(TDomEntityReference::Create(FOwnerDocument, name));
    };
    TDtdEntityDecl* decl = FindEntityDecl(name);
    if (decl && decl->EntityType() == DTD_EXTERNAL_ENTITY) {
        // an unparsed entity is no content; a parsed one is not read while loading
        if (!decl->IsParsedEntity()) return ET_REFERS_TO_UNPARSED_ENTITY;
        // An external entity that is already resolved is expanded like an internal one. While
        // validating, an unresolved one is fetched too, because its content has to be checked.
        if (!decl->IsResolved() && !FExpandValidating) {
            keepReference();
            return ET_NONE;
        }
    }
    if (FLoadDepth >= XML_MAX_ENTITY_NESTING) return ET_RECURSIVE_REFERENCE;
    const bool outermost = FLoadDepth == 0;
    // The outermost call frees the cached fragments when it ends. Inner calls must leave them,
    // since an outer expansion may use the same entity again.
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
        // During validation an undeclared entity does not stay as a silent reference: the code
        // falls through to the next test.
        if (r == ET_UNDEFINED_ENTITY_VC && !FExpandValidating) {
            // a DTD that was not read may declare it
            keepReference();
            return ET_NONE;
        }
        // The standalone code is let through because the text is already filled in that case. The
        // expansion is completed and the code returned at the end for the caller to report.
        if (!IsWarningType(r) && r != ET_EXT_DECL_ENTITY_REFERENCED_IN_STANDALONE_DOC) return r;
        // The text is charged once, when it is parsed, and the copies are charged further down on
        // every use. A text of 100 characters with a fragment of size 90, used three times, costs
        // 100 + 3 * 90 = 370.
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
    // The cached fragment must stay whole for later uses, so a deep copy is appended. Its children
    // move to the parent and the emptied copy is freed.
    std::unique_ptr<TDomNode> copy(cached->second.Fragment->CloneNode(true));
    // Remembered before the append, as it marks the seam where old and new content meet. It is
    // null for an empty parent, and then there is nothing to join.
    TDomNode* before = parent->LastChild();
    parent->AppendChild(copy.get());
    // text that meets text becomes one node, as the builder makes it
    TDomNode* first = before ? before->NextSibling() : nullptr;
    if (first && before->NodeType() == ntText_Node && first->NodeType() == ntText_Node) {
        auto* t = static_cast<TDomText*>(before);
        auto* f = static_cast<TDomText*>(first);
        t->AppendData(f->Data());
        // The mark is kept for the joined node if either part had it. With "ab" before the seam
        // and "cd" after it, one node "abcd" remains and the second one is detached before it is
        // deleted.
        if (f->CharRefGenerated()) t->SetCharRefGenerated(true);
        parent->RemoveChild(f);
        delete f;
    }
    return r;
}

// Expands an attribute literal during a load and gives it back as a literal again. It shares the
// depth counter with ExpandReferenceForLoad, so values inside entity content count towards the
// same nesting limit. The output is left untouched on errors such as an undefined entity.
TXmlErrorType TDtdValidationAgent::ExpandAttrLiteralForLoad(const String& literal, String& expanded) {
    if (FLoadDepth >= XML_MAX_ENTITY_NESTING) return ET_RECURSIVE_REFERENCE;
    TLoadDepth depth(FLoadDepth);
    // each entity expanded once for the value, and counted against the document's budget
    FLoadAttrMode = true;
    // Forgets the remembered values and leaves the load mode on every way out. Otherwise later
    // calls of ExpandAttrValue from the validation would be charged to the load budget.
    struct TForget {
        TDtdValidationAgent* Agent;
        ~TForget() {
            Agent->FLoadAttrValues.clear();
            Agent->FLoadAttrMode = false;
        }
    } forget{this};
    String value;
    TXmlErrorType r;
    ExpandAttrValue(literal, 0, value, r);
    if (IsWarningType(r) || r == ET_EXT_DECL_ENTITY_REFERENCED_IN_STANDALONE_DOC)
        expanded = XmlAttrValueToLiteral(value);
    return r;
}

// ---- validation of a whole document ----

void TDtdValidationAgent::Report(TXmlErrorType errorType, TDtdObject* relatedDtdObject, TDomNode* relatedNode,
                                 bool& isValid, bool& goOn) {
    // Both flags are only ever lowered here, so a caller has to set them to true first. A warning
    // leaves the document valid unless the handler refuses to go on, and a refusal always makes it
    // invalid.
    const bool answer = SendErrorNotification(errorType, relatedDtdObject, relatedNode);
    if (!IsWarningType(errorType) || !answer) isValid = false;
    if (!answer) goOn = false;
}

// Validates declarations, then the tree, then the ID references. Missing defaults are added and
// entity references expanded or replaced on the way, so the document itself changes. The load
// budget starts at 0 here because HandleEntityRefChildren draws on it for the whole run.
bool TDtdValidationAgent::ValidateDocument(TDomEntityResolveOption opt) {
    bool result = true;
    FIDs->Clear();
    FIDREFs->Clear();
    FLoadExpanded = 0;
    // Used for every return, so the collected IDs and references stay available only after a run
    // that found the document valid.
    auto finish = [&] {
        if (!result) {
            FIDs->Clear();
            FIDREFs->Clear();
        }
        return result;
    };
    // A completed model is used again. After an aborted build the result is already false, but the
    // checks still run with what the model holds.
    if (FDtdModel->PreparationStatus() != PS_COMPLETED) {
        BuildDtdModel(true);
        if (FDtdModel->PreparationStatus() == PS_INCOMPLETE_ABORTED) result = false;
    }
    bool isValid = true, goOn = true;
    if (FDtdModel->PreparationStatus() != PS_INEXISTANT) {
        ValidateDtd(isValid, goOn);
        result = result && isValid;
        // The result is false here, as Report clears isValid whenever it clears goOn.
        if (!goOn) return finish();
    } else if (!SendErrorNotification(ET_DOCTYPE_NOT_FOUND, nullptr, FOwnerDocument)) {
        return finish();
    }
    TDomElement* root = FOwnerDocument->DocumentElement();
    if (!root) {
        result = false;
        SendErrorNotification(ET_ROOT_ELEMENT_NOT_FOUND, nullptr, FOwnerDocument);
        return finish();
    }
    TDomDocumentTypeDecl* decl = FOwnerDocument->DoctypeDecl();
    if (decl && decl->NodeName() != root->NodeName()) {
        result = false;
        if (!SendErrorNotification(ET_WRONG_ROOT_ELEMENT_TYPE, nullptr, root)) return finish();
    }
    isValid = true;
    ValidateNode(root, opt, isValid, goOn);
    result = result && isValid;
    // Has to wait for the end of the walk, because a reference may come before its target, as in
    // an IDREF "x" on the first element and the ID "x" on the last. After a stopped walk the ID
    // list is incomplete and would give false reports.
    if (goOn)
        for (Integer i = 0; i < FIDREFs->Count(); ++i) {
            if (FIDs->IndexOf(FIDREFs->Strings(i)) >= 0) continue;
            result = false;
            if (!SendErrorNotification(ET_TARGET_ID_VALUE_NOT_FOUND, nullptr,
                                       static_cast<TDomNode*>(static_cast<TObject*>(FIDREFs->Objects(i)))))
                break;
        }
    return finish();
}

namespace {
// Checks a list with exactly one space between its parts. For "a b" the parts are taken from
// positions 0 and 2. An empty string is refused at once.
bool IsXmlNamesList(const String& s, bool nmtokens) {
    if (s.empty()) return false;
    size_t b = 0;
    for (;;) {
        size_t e = s.find(u' ', b);
        StringView part = StringView(s).substr(b, e == String::npos ? String::npos : e - b);
        if (!(nmtokens ? XmlRules::IsXmlNmtoken(part) : XmlRules::IsXmlName(part))) return false;
        if (e == String::npos) return true;
        b = e + 1;
    }
}
// Does no checking of its own: an empty string gives one empty part, not an empty list.
std::vector<String> SplitAtSpaces(const String& s) {
    std::vector<String> parts;
    size_t b = 0;
    for (;;) {
        size_t e = s.find(u' ', b);
        parts.push_back(s.substr(b, e == String::npos ? String::npos : e - b));
        if (e == String::npos) return parts;
        b = e + 1;
    }
}
bool InList(const TUtilsWideStringList& l, const String& s) { return l.IndexOf(s) >= 0; }
} // namespace

// Checks the declarations without looking at any document node. Every loop tests goOn, so a
// refusal by the handler ends all of them, while accepted errors let the remaining declarations be
// checked.
void TDtdValidationAgent::ValidateDtd(bool& isValid, bool& goOn) {
    isValid = true;
    goOn = true;
    // mixed content: a choice of element names, each named once
    const TDtdNamedObjectMap& elements = FDtdModel->ElementDecls();
    for (Integer i = 0; i < elements.Length() && goOn; ++i) {
        auto* d = static_cast<TDtdElementDecl*>(elements.Item(i));
        if (d->ContentType() != DTD_MIXED_CONTENTTYPE) continue;
        TDtdContentModel* cm = d->ContentModel();
        // A choice without any sub-models passes this test. ValidateElementContent reads that form
        // as text only, with no child elements allowed.
        bool wellMade = cm && cm->ContentModelType() == DTD_CHOICE_CM;
        for (Integer k = 0; wellMade && k < cm->SubModels().Length(); ++k)
            wellMade = static_cast<TDtdContentModel*>(cm->SubModels().Item(k))->ContentModelType() == DTD_ELEMENT_CM;
        if (!wellMade) {
            Report(ET_INVALID_ELEMENT_DECL, d, nullptr, isValid, goOn);
            // Needed because the model may be null at this point, and the search for duplicates
            // below would dereference it.
            continue;
        }
        std::unordered_set<String> names;
        for (Integer k = 0; k < cm->SubModels().Length() && goOn; ++k)
            if (!names.insert(cm->SubModels().Item(k)->Name()).second)
                Report(ET_DUPLICATE_NAME_IN_MIXED_CONTENT, d, nullptr, isValid, goOn);
    }
    // entities
    const TDtdNamedObjectMap& entities = FDtdModel->EntityDecls();
    for (Integer i = 0; i < entities.Length() && goOn; ++i) {
        auto* d = static_cast<TDtdEntityDecl*>(entities.Item(i));
        if (!d->SystemId().empty()) {
            if (!UriUtils::IsUriReference(d->SystemId()))
                Report(ET_SYSTEM_IDENTIFIER_IS_NOT_URI_REFERENCE, d, nullptr, isValid, goOn);
            else if (d->SystemId().find(u'#') != String::npos)
                Report(ET_FRAGMENT_IDENTIFIER_IN_SYSTEM_IDENTIFIER, d, nullptr, isValid, goOn);
        }
        for (Integer k = 0; k < d->EntityRefs().Count() && goOn; ++k)
            if (IsUnparsedEntity(d->EntityRefs().Strings(k))) {
                Report(ET_UNPARSED_ENTITY_REFERENCED_IN_ENTITY_DECLARATION, d, nullptr, isValid, goOn);
                // One report for each entity declaration is enough, however many unparsed entities
                // it refers to.
                break;
            }
        if (goOn && !d->IsParsedEntity() && !FindNotationDecl(d->NotationName()))
            Report(ET_UNDEFINED_NOTATION, d, nullptr, isValid, goOn);
    }
    // attribute lists
    std::unordered_set<String> withId, withNotation;
    const TDtdNamedObjectMap& lists = FDtdModel->AttDeclCollections();
    for (Integer i = 0; i < lists.Length() && goOn; ++i) {
        auto* c = static_cast<TDtdAttDeclCollection*>(lists.Item(i));
        for (Integer k = 0; k < c->AttributeDecls().Length() && goOn; ++k) {
            auto* a = static_cast<TDtdAttributeDecl*>(c->AttributeDecls().Item(k));
            const bool hasDefault = a->ConstraintType() == AVC_DEFAULT || a->ConstraintType() == AVC_FIXED;
            String v;
            if (hasDefault) {
                TXmlErrorType err;
                // Normalizing with the declaration's key also reveals entities that are declared
                // later than the attribute. The value is kept for the checks by type below.
                NormalizeDefaultValue(a, v, err);
                if (err != ET_NONE) Report(err, a, nullptr, isValid, goOn);
                if (!goOn) break;
            }
            const TUtilsWideStringList& en = a->Enumeration();
            auto mismatch = [&] { Report(ET_ATTRIBUTE_DEFAULT_TYPE_MISMATCH, a, nullptr, isValid, goOn); };
            switch (a->AttrType()) {
            case AS_NOTATION_DATATYPE: {
                std::unordered_set<String> seen;
                for (Integer n = 0; n < en.Count() && goOn; ++n) {
                    if (!FindNotationDecl(en.Strings(n))) Report(ET_UNDEFINED_NOTATION, a, nullptr, isValid, goOn);
                    if (goOn && !seen.insert(en.Strings(n)).second)
                        Report(ET_DUPLICATE_NOTATION_TOKEN, a, nullptr, isValid, goOn);
                }
                if (goOn && hasDefault && !InList(en, v)) mismatch();
                if (goOn && !withNotation.insert(c->Name()).second)
                    Report(ET_DUPLICATE_NOTATION_ON_ELEMENT_TYPE, a, nullptr, isValid, goOn);
                TDtdElementDecl* ed = FindElementDecl(c->Name());
                if (goOn && ed && ed->ContentType() == DTD_EMPTY_CONTENTTYPE)
                    Report(ET_NOTATION_ON_EMPTY_ELEMENT, a, nullptr, isValid, goOn);
                break;
            }
            case AS_ID_DATATYPE:
                if (!withId.insert(c->Name()).second) Report(ET_DUPLICATE_ID_ON_ELEMENT_TYPE, a, nullptr, isValid, goOn);
                // An ID has to be unique in the document, so a default value shared by several
                // elements makes no sense for it.
                if (goOn && a->ConstraintType() != AVC_IMPLIED && a->ConstraintType() != AVC_REQUIRED)
                    Report(ET_ID_NEITHER_IMPLIED_NOR_REQUIRED, a, nullptr, isValid, goOn);
                break;
            case AS_IDREF_DATATYPE:
            // Only the form of the name is checked here. Whether the entity exists is tested by
            // ValidateAttr once the default has been added to an element.
            case AS_ENTITY_DATATYPE:
                if (hasDefault && !XmlRules::IsXmlName(v)) mismatch();
                break;
            case AS_IDREFS_DATATYPE:
            case AS_ENTITIES_DATATYPE:
                if (hasDefault && !IsXmlNamesList(v, false)) mismatch();
                break;
            case AS_NMTOKENS_DATATYPE:
                if (hasDefault && !IsXmlNamesList(v, true)) mismatch();
                break;
            // Covers enumerated types as well: a filled enumeration restricts the value to its
            // tokens, and an empty one means a plain name token.
            case AS_NMTOKEN_DATATYPE: {
                std::unordered_set<String> seen;
                for (Integer n = 0; n < en.Count() && goOn; ++n)
                    if (!seen.insert(en.Strings(n)).second)
                        Report(ET_DUPLICATE_ENUMERATION_TOKEN, a, nullptr, isValid, goOn);
                if (goOn && hasDefault && (!XmlRules::IsXmlNmtoken(v) || (en.Count() > 0 && !InList(en, v))))
                    mismatch();
                break;
            }
            default: break;
            }
            if (goOn && a->Name() == u"xml:space") {
                if (a->AttrType() != AS_NMTOKEN_DATATYPE || en.Count() == 0) {
                    Report(ET_XML_SPACE_ATTRIBUTE_NOT_ENUMERATED_TYPE, a, nullptr, isValid, goOn);
                } else {
                    // Accepts either token alone or both in any order. (preserve) and
                    // (default|preserve) pass; (default|keep) and (default|default) are reported.
                    const bool ok = (en.Count() == 1 && (en.Strings(0) == u"default" || en.Strings(0) == u"preserve")) ||
                                    (en.Count() == 2 && InList(en, u"default") && InList(en, u"preserve"));
                    if (!ok) Report(ET_XML_SPACE_ATTRIBUTE_ERRONEOUS_VALUE_DECLARED, a, nullptr, isValid, goOn);
                }
            }
        }
    }
}

// Sets both flags itself, so callers merge the result into their own flag instead of passing that
// flag on. Text and CDATA nodes need no case here, since the parent element judges them as part of
// its content.
void TDtdValidationAgent::ValidateNode(TDomNode* node, TDomEntityResolveOption opt, bool& isValid, bool& goOn) {
    isValid = true;
    goOn = true;
    bool v = true;
    switch (node->NodeType()) {
    case ntElement_Node: {
        auto* e = static_cast<TDomElement*>(node);
        // Comes first so that the attributes added from defaults are validated in the loop below
        // like the ones written in the document.
        ValidateAttributeDefaults(e, v, goOn);
        isValid = isValid && v;
        if (goOn) {
            // Must run before the children are visited: it expands or replaces the entity
            // references, and the loop over the children then reads the changed list.
            ValidateElementContent(e, opt, v, goOn);
            isValid = isValid && v;
        }
        if (goOn && e->HasAttributes()) {
            TDomNamedNodeMap* attrs = e->Attributes();
            for (Integer i = 0; i < attrs->Length() && goOn; ++i) {
                ValidateNode(attrs->Item(i), opt, v, goOn);
                isValid = isValid && v;
            }
        }
        for (TDomNode* c = node->FirstChild(); c && goOn; c = c->NextSibling()) {
            ValidateNode(c, opt, v, goOn);
            isValid = isValid && v;
        }
        break;
    }
    case ntAttribute_Node: ValidateAttr(static_cast<TDomAttr*>(node), opt, isValid, goOn); break;
    case ntEntity_Reference_Node:
        ValidateEntityRef(static_cast<TDomEntityReference*>(node), isValid, goOn);
        // With erExpand the content of the reference sits below it, so the elements in there are
        // validated one by one like any others.
        for (TDomNode* c = node->FirstChild(); c && goOn; c = c->NextSibling()) {
            ValidateNode(c, opt, v, goOn);
            isValid = isValid && v;
        }
        break;
    default: break;
    }
}

// Adds missing default and fixed values, compares given fixed values and reports missing required
// ones. A default value gives way to whatever the element already has.
void TDtdValidationAgent::ValidateAttributeDefaults(TDomElement* element, bool& isValid, bool& goOn) {
    isValid = true;
    goOn = true;
    TDtdAttDeclCollection* c = FDtdModel->FindAttDeclCollection(element->NodeName());
    if (!c) return;
    for (Integer i = 0; i < c->AttributeDecls().Length() && goOn; ++i) {
        auto* d = static_cast<TDtdAttributeDecl*>(c->AttributeDecls().Item(i));
        String v;
        TXmlErrorType err;
        switch (d->ConstraintType()) {
        case AVC_DEFAULT:
            if (element->HasAttribute(d->Name())) break;
            NormalizeDefaultValue(d, v, err);
            if (IsWarningType(err))
                AddAttributeNode(element, d->Name(), v);
            else
                Report(err, d, element, isValid, goOn);
            break;
        case AVC_FIXED: {
            NormalizeDefaultValue(d, v, err);
            if (!IsWarningType(err)) {
                Report(err, d, element, isValid, goOn);
                break;
            }
            TDomAttr* a = element->GetAttributeNode(d->Name());
            if (!a) {
                AddAttributeNode(element, d->Name(), v);
                break;
            }
            String given;
            TXmlErrorType e2;
            // Both sides are normalized before they are compared, so a given "&#x78;" equals a
            // fixed "x". A value that cannot be expanded counts as a mismatch here, and its own
            // error is reported later by ValidateAttr.
            NormalizeAttributeValue(a->NodeValue(), d->AttrType(), given, e2);
            if (!IsWarningType(e2) || given != v) Report(ET_FIXED_ATTRIBUTE_MISMATCH, d, element, isValid, goOn);
            break;
        }
        case AVC_REQUIRED:
            if (!element->HasAttribute(d->Name()))
                Report(ET_REQUIRED_ATTRIBUTE_NOT_SPECIFIED, d, element, isValid, goOn);
            break;
        case AVC_IMPLIED: break;
        }
    }
}

// Handles only direct children, as deeper elements get their turn when ValidateNode reaches them.
// With erExpand the reference nodes stay and receive content; with other options they are replaced
// by it. The flags are lowered but not set to true here, so the caller has to do that.
void TDtdValidationAgent::HandleEntityRefChildren(TDomElement* element, TDomEntityResolveOption opt, bool& isValid,
                                                  bool& goOn) {
    if (opt == erExpand) {
        for (TDomNode* c = element->FirstChild(); c && goOn; c = c->NextSibling()) {
            if (c->NodeType() != ntEntity_Reference_Node) continue;
            TXmlErrorType r = ExpandEntityReference(static_cast<TDomEntityReference*>(c));
            if (r != ET_NONE) Report(r, nullptr, c, isValid, goOn);
        }
        return;
    }
    // each reference is replaced by its content with the references inside it replaced in turn, each
    // entity parsed once per reference of the element and counted against the budget of a load
    bool met = false;
    const bool saved = FExpandValidating;
    // Makes ExpandReferenceForLoad fetch external entities and treat undeclared ones as errors
    // instead of keeping the reference. The former value returns even if an exception leaves the
    // loop.
    FExpandValidating = true;
    struct TRestore {
        bool& Flag;
        bool Value;
        ~TRestore() { Flag = Value; }
    } restore{FExpandValidating, saved};
    for (TDomNode* c = element->FirstChild(); c && goOn;) {
        // Taken before the replacement, because the current node is deleted below. The inserted
        // nodes come before it and so are not visited again.
        TDomNode* next = c->NextSibling();
        if (c->NodeType() == ntEntity_Reference_Node) {
            met = true;
            std::unique_ptr<TDomNode> frag(TDomDocumentFragment::Create(FOwnerDocument));
            const TXmlErrorType r = ExpandReferenceForLoad(frag.get(), c->NodeName());
            // Has to come before the delete, since the handler receives the reference node. The
            // reference leaves the tree even when its expansion failed.
            if (r != ET_NONE) Report(r, nullptr, c, isValid, goOn);
            c->SetReadOnly(false);
            element->ReplaceChild(frag.get(), c);
            delete c;
        }
        c = next;
    }
    // Joins the text nodes that became neighbours when the references between them disappeared.
    if (met) element->Normalize();
}

namespace {
// The child element names of an element, entity references looked through; stops at the first text (or
// CDATA section) that element content does not allow, with Offender the node: any text but white space,
// and white space too where blankIsOffence (external declaration in a standalone document).
void CollectChildNames(TDomNode* parent, bool elementContent, bool blankIsOffence, TUtilsWideStringList& names,
                       TDomNode*& offender, TXmlErrorType& offence) {
    // The names are collected in document order through all levels of references, as the content
    // model is matched against one flat sequence. An element a followed by a reference holding b
    // and c gives a, b, c. The offender must be null on entry, or nothing is collected.
    for (TDomNode* c = parent->FirstChild(); c && !offender; c = c->NextSibling()) {
        switch (c->NodeType()) {
        case ntElement_Node: names.Add(c->NodeName()); break;
        case ntEntity_Reference_Node:
            CollectChildNames(c, elementContent, blankIsOffence, names, offender, offence);
            break;
        case ntText_Node:
            // In mixed content text is allowed anywhere, and only the names of the elements
            // matter.
            if (!elementContent) break;
            if (!static_cast<TDomText*>(c)->IsElementContentWhitespace()) {
                offender = c;
                offence = ET_ELEMENT_CONTENT_MODEL_MISMATCH_WITH_PCDATA_WHERE_ELEMENT_ONLY;
            } else if (blankIsOffence) {
                offender = c;
                offence = ET_WHITESPACE_IN_EXT_ELEMENT_CONTENT_IN_STANDALONE_DOC;
            }
            break;
        case ntCDATA_Section_Node:
            if (elementContent) {
                offender = c;
                offence = ET_ELEMENT_CONTENT_MODEL_MISMATCH_WITH_CDATA_SECTION_WHERE_ELEMENT_ONLY;
            }
            break;
        default: break;
        }
    }
}
} // namespace

// Expands the references first and then compares the children with the declared content type. Text
// at a wrong place is reported before the order of the elements is looked at, and at most one of
// the two is reported.
void TDtdValidationAgent::ValidateElementContent(TDomElement* element, TDomEntityResolveOption opt, bool& isValid,
                                                 bool& goOn) {
    isValid = true;
    goOn = true;
    TDtdElementDecl* d = FindElementDecl(element->NodeName());
    if (!d) {
        Report(ET_UNDEFINED_ELEMENT_TYPE, nullptr, element, isValid, goOn);
        // The references are still expanded, so that the elements inside them can be validated
        // although their parent is undeclared.
        if (goOn) {
            bool v = true;
            HandleEntityRefChildren(element, opt, v, goOn);
        }
        return;
    }
    switch (d->ContentType()) {
    case DTD_ANY_CONTENTTYPE: HandleEntityRefChildren(element, opt, isValid, goOn); return;
    case DTD_EMPTY_CONTENTTYPE:
        // Runs before the expansion, so a reference counts as content even if its entity is empty.
        // Comments count too; only empty text nodes are let through. Each offending child gives
        // its own report.
        for (TDomNode* c = element->FirstChild(); c && goOn; c = c->NextSibling())
            if (c->NodeType() != ntText_Node || !c->NodeValue().empty())
                Report(ET_ELEMENT_DECLARED_EMPTY_HAS_CONTENT, d, element, isValid, goOn);
        if (goOn) HandleEntityRefChildren(element, opt, isValid, goOn);
        return;
    case DTD_STRICT_MIXED_CONTENTTYPE:
        throw EParserException(u"DTD_STRICT_MIXED_CONTENTTYPE is currently not supported.");
    case DTD_ELEMENT_CONTENTTYPE:
    case DTD_MIXED_CONTENTTYPE: break;
    }
    HandleEntityRefChildren(element, opt, isValid, goOn);
    if (!goOn) return;
    const bool elementContent = d->ContentType() == DTD_ELEMENT_CONTENTTYPE;
    TUtilsWideStringList names;
    TDomNode* offender = nullptr;
    TXmlErrorType offence = ET_NONE;
    // the first offending text in document order is the one reported
    const bool blankIsOffence = elementContent && d->Origin() == DTD_EXTERNALLY_DECLARED && StandaloneRulesApply();
    CollectChildNames(element, elementContent, blankIsOffence, names, offender, offence);
    if (offender) {
        Report(offence, d, element, isValid, goOn);
        return;
    }
    TDtdContentModel* cm = d->ContentModel();
    if (!cm) throw EParserException(u"Internal Parser error.");
    if (!elementContent && cm->SubModels().Length() == 0) {
        if (names.Count() > 0) Report(ET_ELEMENT_CONTENT_MODEL_MISMATCH_WITH_ELEMENT_WHERE_PCDATA_ONLY, d, element, isValid, goOn);
        return;
    }
    // Match moves p past the names it used, so a match alone is not enough. For a model (a, b) and
    // the children a, b, c it stops with p = 2 while Count is 3, and the extra child is reported.
    Integer p = 0;
    bool nd = false;
    const bool matched = cm->Match(names, p, nd);
    // Tested first, so that an ambiguous model is reported as such and not as wrong children.
    if (nd)
        Report(ET_NONDETERMINISTIC_ELEMENT_CONTENT_MODEL, d, element, isValid, goOn);
    else if (!matched || p != names.Count())
        Report(ET_ELEMENT_CONTENT_MODEL_MISMATCH_WITH_CHILD_ELEMENT_TYPE, d, element, isValid, goOn);
}

// Normalizes the value, then checks it against the declared type. IDs and ID references are only
// collected here, and ValidateDocument compares them after the walk.
void TDtdValidationAgent::ValidateAttr(TDomAttr* attr, TDomEntityResolveOption opt, bool& isValid, bool& goOn) {
    isValid = true;
    goOn = true;
    String v;
    TXmlErrorType err;
    NormalizeAttributeValue(attr->NodeValue(), attr->DataType(), v, err);
    if (err != ET_NONE) {
        Report(err, nullptr, attr, isValid, goOn);
        if (!goOn) return;
    }
    TDomElement* owner = attr->OwnerElement();
    TDtdAttributeDecl* d = owner ? FindAttributeDecl(owner->NodeName(), attr->NodeName()) : nullptr;
    if (!d) {
        Report(ET_UNDEFINED_ATTRIBUTE, nullptr, attr, isValid, goOn);
        return;
    }
    if (d->Origin() == DTD_EXTERNALLY_DECLARED && StandaloneRulesApply()) {
        if (!attr->Specified()) Report(ET_UNSPECIFIED_EXT_ATTR_IN_STANDALONE_DOC, d, attr, isValid, goOn);
        String plain;
        TXmlErrorType e2;
        // Expands the value again without collapsing spaces. If the two results differ, the
        // externally declared type has changed the value, as when " a" becomes "a" for a name
        // token.
        ExpandAttrValue(attr->NodeValue(), 0, plain, e2);
        if (goOn && IsWarningType(e2) && plain != v)
            Report(ET_UNNORMALIZED_EXT_ATTR_IN_STANDALONE_DOC, d, attr, isValid, goOn);
        if (!goOn) return;
    }
    // Only a value that could be expanded is written back, otherwise an empty one would overwrite
    // the attribute. It is written as a literal, so the entity references are gone but reading it
    // again gives the same text.
    if (opt == erReplace && IsWarningType(err)) {
        const bool ro = attr->IsReadonly();
        attr->SetReadOnly(false);
        attr->SetNodeValue(XmlAttrValueToLiteral(v));
        attr->SetReadOnly(ro);
    }
    auto mismatch = [&] { Report(ET_ATTRIBUTE_TYPE_MISMATCH, d, attr, isValid, goOn); };
    switch (d->AttrType()) {
    case AS_STRING_DATATYPE:
        if (!XmlRules::IsXmlChars(v)) mismatch();
        break;
    case AS_NOTATION_DATATYPE:
        if (!InList(d->Enumeration(), v)) mismatch();
        break;
    case AS_ID_DATATYPE:
        if (!XmlRules::IsXmlName(v)) mismatch();
        // If the handler accepts a malformed ID, it is still recorded, so that references to it do
        // not cause further reports.
        if (!goOn) break;
        if (FIDs->IndexOf(v) >= 0)
            Report(ET_DUPLICATE_ID_VALUE, d, attr, isValid, goOn);
        else
            FIDs->AddObject(v, owner);
        break;
    case AS_IDREF_DATATYPE:
        if (!XmlRules::IsXmlName(v)) mismatch();
        if (goOn) FIDREFs->AddObject(v, attr);
        break;
    case AS_IDREFS_DATATYPE:
        if (!IsXmlNamesList(v, false)) mismatch();
        // The parts are recorded one by one with the same attribute, so each missing target is
        // reported on its own.
        if (goOn)
            for (const String& part : SplitAtSpaces(v)) FIDREFs->AddObject(part, attr);
        break;
    case AS_ENTITY_DATATYPE:
        if (!XmlRules::IsXmlName(v))
            mismatch();
        else if (!IsUnparsedEntity(v))
            Report(ET_UNDEFINED_TARGET_UNPARSED_ENTITY, d, attr, isValid, goOn);
        break;
    case AS_ENTITIES_DATATYPE:
        if (!IsXmlNamesList(v, false)) {
            mismatch();
            break;
        }
        for (const String& part : SplitAtSpaces(v))
            if (goOn && !IsUnparsedEntity(part)) Report(ET_UNDEFINED_TARGET_UNPARSED_ENTITY, d, attr, isValid, goOn);
        break;
    case AS_NMTOKEN_DATATYPE:
        if (!XmlRules::IsXmlNmtoken(v) || (d->Enumeration().Count() > 0 && !InList(d->Enumeration(), v))) mismatch();
        break;
    case AS_NMTOKENS_DATATYPE:
        if (!IsXmlNamesList(v, true)) mismatch();
        break;
    default: break;
    }
}

// Reached for references that are still in the tree, as with erExpand; with other options
// HandleEntityRefChildren has already replaced the ones below the elements. The checks run in
// order and stop as soon as the handler refuses.
void TDtdValidationAgent::ValidateEntityRef(TDomEntityReference* entRef, bool& isValid, bool& goOn) {
    isValid = true;
    goOn = true;
    TDtdEntityDecl* d = FindEntityDecl(entRef->NodeName());
    if (!d) {
        Report(StandaloneRulesApply() ? ET_UNDEFINED_ENTITY_WFC : ET_UNDEFINED_ENTITY_VC, nullptr, entRef, isValid,
               goOn);
        return;
    }
    TXmlErrorType r = d->ResolveReplacementText(TDomResolveEntityProc(this, &TDtdValidationAgent::ResolveEntity));
    if (r != ET_NONE) Report(r, d, entRef, isValid, goOn);
    if (goOn && !d->CheckNoRecursion()) Report(ET_RECURSIVE_REFERENCE, d, entRef, isValid, goOn);
    if (goOn && d->Origin() == DTD_EXTERNALLY_DECLARED && StandaloneRulesApply())
        Report(ET_EXT_DECL_ENTITY_REFERENCED_IN_STANDALONE_DOC, d, entRef, isValid, goOn);
}
