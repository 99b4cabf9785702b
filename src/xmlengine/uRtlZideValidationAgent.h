// The DTD validation agent of a plain document: DTD model, attribute types and values, entity expansion.
#pragma once

#include "xmlengine/uRtlZideDtdModel.h"
#include "xmlengine/uRtlZideNodes.h"

class TDomDocument;
class TDomImplementation;
class TDomEntityReference;
class TDomDocumentFragment;
class TDomDocumentTypeDecl;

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
};
