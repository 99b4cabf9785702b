// The DTD validation agent of a plain document: DTD model, attribute types and values, entity expansion.
#pragma once

#include "xmlengine/uRtlZideDtdModel.h"
#include <unordered_map>

#include "xmlengine/uRtlZideNodes.h"

class TDomDocument;
class TDomImplementation;
class TDomEntityReference;
class TDomDocumentFragment;
class TDomDocumentTypeDecl;

// What validation does with entity references: replace the reference nodes by their content and the
// attribute values by their normal form, or keep both and give the references fresh read-only content.
enum TDomEntityResolveOption : uint8_t { erReplace, erExpand };

class TDtdValidationAgent : public TObject {
    QX_CLASS(TDtdValidationAgent, TObject)
public:
    explicit TDtdValidationAgent(TDomDocument* aOwner);
    ~TDtdValidationAgent() override;
    TDtdValidationAgent(const TDtdValidationAgent&) = delete;
    TDtdValidationAgent& operator=(const TDtdValidationAgent&) = delete;

    virtual bool AddDefaultAttributes(TDomElement* element);
    virtual void ClearModel();
    virtual TXmlErrorType ExpandEntityReference(TDomEntityReference* entRef);
    virtual TDtdAttributeDecl* FindAttributeDecl(const String& elementName, const String& attributeName) const;
    virtual TDtdElementDecl* FindElementDecl(const String& name) const;
    virtual TDtdEntityDecl* FindEntityDecl(const String& name) const;
    virtual TXmlErrorType GetReplacementText(const String& entityName, String& text, bool& external, Int64& key);
    virtual TDtdNotationDecl* FindNotationDecl(const String& name) const;
    virtual TXmlDataType GetAttributeDataType(const String& elementName, const String& attributeName) const;
    virtual TDtdContentType GetContentType(const String& elementName) const;
    virtual void NormalizeAttributeValue(const String& value, TXmlDataType dataType, String& normalizedValue,
                                         TXmlErrorType& error);
    virtual void NormalizeDefaultValue(const TDtdAttributeDecl* attrDecl, String& normalizedValue,
                                       TXmlErrorType& error);
    virtual void ResolveEntity(TDtdOrigin origin, const String& baseURI, const String& pubId, const String& sysId,
                               String& replacementText, TXmlErrorType& error);
    virtual bool SendErrorNotification(TXmlErrorType errorType, TDtdObject* relatedDtdObject, TDomNode* relatedNode);
    virtual void SetErrorReportingEnabled(bool value) { FErrorReportingEnabled = value; }
    virtual void BuildDtdModel(bool resolveExtEntities);

    // Validation of the whole document against its DTD: true when no problem of the error or fatal
    // block was found. Every problem is reported once; a report answered false stops the run.
    virtual bool ValidateDocument(TDomEntityResolveOption opt);
    virtual void ValidateDtd(bool& isValid, bool& goOn);
    virtual void ValidateNode(TDomNode* node, TDomEntityResolveOption opt, bool& isValid, bool& goOn);
    virtual void ValidateAttributeDefaults(TDomElement* element, bool& isValid, bool& goOn);
    virtual void ValidateElementContent(TDomElement* element, TDomEntityResolveOption opt, bool& isValid,
                                        bool& goOn);
    virtual void ValidateAttr(TDomAttr* attr, TDomEntityResolveOption opt, bool& isValid, bool& goOn);
    virtual void ValidateEntityRef(TDomEntityReference* entRef, bool& isValid, bool& goOn);

    TDtdModel* DtdModel() const { return FDtdModel.get(); }
    TDomDocument* OwnerDocument() const { return FOwnerDocument; }
    bool ErrorReportingEnabled() const { return FErrorReportingEnabled; }
    TUtilsWideStringList& IDs() { return *FIDs; }
    TUtilsWideStringList& IDREFs() { return *FIDREFs; }

    bool StandaloneRulesApply() const;
    // The model declares an entity of that name that is not parsed (has a notation).
    bool IsUnparsedEntity(const String& entityName) const;
    TDomImplementation* GetDomImplementation() const;
    void AddAttributeNode(TDomElement* element, const String& name, const String& value);
    void ExpandAttrValue(const String& s, Int64 limit, String& result, TXmlErrorType& error);
    void NormalizeValue(const String& value, TXmlDataType dataType, Int64 limit, String& normalizedValue,
                        TXmlErrorType& error);
    TDomDocumentFragment* ParseTextToFragment(const String& text);

    // While a document is loaded: the references of its content and attribute values are replaced by
    // what they stand for. A reference is expanded into Parent (its nodes appended there); one that
    // cannot be read here (an external parsed entity, or an undeclared one that a DTD not read may
    // declare) stays as an empty reference node. The answer is the problem to report, ET_NONE when none.
    TXmlErrorType ExpandReferenceForLoad(TDomNode* parent, const String& name);
    // The literal form of an attribute value with its entity references replaced; the answer as above.
    TXmlErrorType ExpandAttrLiteralForLoad(const String& literal, String& expanded);
    // Replacement texts of this document's load are being expanded (nested parses expand theirs too).
    bool LoadExpansionActive() const { return FLoadDepth > 0; }
    // Characters of replacement text one document may expand in all, and references within references.
    static constexpr Int64 XML_MAX_TOTAL_EXPANSION = 8 * 1024 * 1024;
    static constexpr Integer XML_MAX_ENTITY_NESTING = 32;

    // The parser steps the agent uses, registered by the parser components at start-up:
    // well-balanced content into a fragment, and a document type declaration into a DTD model.
    using TParseIntoFragmentProc = void (*)(TDomImplementation* impl, const String& text,
                                            TDomDocumentFragment* fragment);
    using TParseDocTypeDeclProc = void (*)(TDomImplementation* impl, TDomDocumentTypeDecl* decl, TDtdModel* model,
                                           bool resolveExtEntities);
    static void RegisterParsers(TParseIntoFragmentProc parseIntoFragment, TParseDocTypeDeclProc parseDocTypeDecl);

protected:
    std::unique_ptr<TDtdModel> FDtdModel;
    std::unique_ptr<TUtilsWideStringList> FIDs;
    std::unique_ptr<TUtilsWideStringList> FIDREFs;
    TDomDocument* FOwnerDocument;
    bool FErrorReportingEnabled = true;
    Integer FLoadDepth = 0;
    Int64 FLoadExpanded = 0;
    // Replacement texts parsed once while a reference of the document's content is expanded: the
    // nodes and characters of each, copied for every further reference to it.
    struct TParsedEntity {
        TDomNode* Fragment;
        Int64 Size;
    };
    std::unordered_map<String, TParsedEntity> FLoadFragments;
    std::unordered_map<String, String> FLoadAttrValues;
    bool FLoadAttrMode = false;
    Integer FAttrDepth = 0;
    bool FExpandValidating = false;
    void FreeLoadFragments();
    // References within an expanded reference: how deep, and the characters of replacement text so far.
    Integer FRefDepth = 0;
    Int64 FRefExpanded = 0;
    TXmlErrorType ExpandNestedReferences(TDomNode* node);
    // Reports one validity problem: IsValid cleared unless it is a warning (or a warning answered
    // false), GoOn the answer.
    void Report(TXmlErrorType errorType, TDtdObject* relatedDtdObject, TDomNode* relatedNode, bool& isValid,
                bool& goOn);
    void HandleEntityRefChildren(TDomElement* element, TDomEntityResolveOption opt, bool& isValid, bool& goOn);
};

// The literal form that attribute nodes hold of a value: white space other than the space, quotation
// marks, ampersands and "<" written as references, so that normalising the literal gives the value back.
String XmlAttrValueToLiteral(const String& value);
