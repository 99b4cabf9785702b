#include "xmlengine/uRtlZideImplementation.h"

#include <algorithm>

#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideInputSource.h"
#include "xmlengine/uRtlZideUtils.h"

TDomImplementation::TDomImplementation(TComponent* aOwner)
    : TDomBaseComponent(aOwner), FDocuments(std::make_unique<TDomNodeList>(&FOwnedDocumentsList)) {}

TDomImplementation::~TDomImplementation() {
    BeginDestroy();
    TDomImplementation::Clear();
    TDomImplementation::SetResourceResolver(nullptr);
}

void TDomImplementation::AddDocument(TDomCustomDocument* doc) { FOwnedDocumentsList.push_back(doc); }

void TDomImplementation::RemoveDocument(TDomCustomDocument* doc) {
    auto it = std::find(FOwnedDocumentsList.begin(), FOwnedDocumentsList.end(), doc);
    if (it != FOwnedDocumentsList.end()) FOwnedDocumentsList.erase(it);
}

void TDomImplementation::Clear() {
    while (!FOwnedDocumentsList.empty()) {
        auto* doc = static_cast<TDomCustomDocument*>(FOwnedDocumentsList.back());
        doc->FDOMImpl = nullptr;
        FOwnedDocumentsList.pop_back();
        delete doc;
    }
}

void TDomImplementation::DoAttrModified(TDomNode* modifiedNode, TDomAttrChange attrChange, TDomAttr* relatedAttr) {
    if (OnAttrModified) OnAttrModified(this, modifiedNode, attrChange, relatedAttr);
}

void TDomImplementation::DoCharacterDataModified(TDomNode* node) {
    if (OnCharacterDataModified) OnCharacterDataModified(this, node);
}

void TDomImplementation::DoNodeClearing(TDomNode* node) {
    if (OnNodeClearing) OnNodeClearing(this, node);
}

void TDomImplementation::DoNodeInserted(TDomNode* node) {
    if (OnNodeInserted) OnNodeInserted(this, node);
}

void TDomImplementation::DoNodeRemoving(TDomNode* node) {
    if (OnNodeRemoving) OnNodeRemoving(this, node);
}

void TDomImplementation::DoError(TObject* sender, TDomError* error, bool& go) {
    go = error->Severity() != DOM_SEVERITY_FATAL_ERROR;
    if (OnError && FErrorReportLevel == 0) OnError(sender, error, go);
}

void TDomImplementation::DoRequestXPathFunctionResult(const String& namespaceURI, const String& localName,
                                                      TDomNode* contextNode, Integer contextPosition,
                                                      Integer contextSize,
                                                      std::vector<TDomXPathSyntaxNode*>* arguments,
                                                      TDomXPathCustomResult*& value) {
    if (OnRequestXPathFunctionResult)
        OnRequestXPathFunctionResult(namespaceURI, localName, contextNode, contextPosition, contextSize, arguments,
                                     value);
}

void TDomImplementation::DoRequestXPathVariable(TXPathExpression* sender, const String& namespaceURI,
                                                const String& localName, TDomXPathCustomResult*& value) {
    if (OnRequestXPathVariable) OnRequestXPathVariable(sender, namespaceURI, localName, value);
}

void TDomImplementation::SetResourceResolver(TCustomResourceResolver* value) {
    if (value == FResourceResolver) return;
    if (FResourceResolver) FResourceResolver->RemoveFreeNotification(this);
    FResourceResolver = value;
    if (FResourceResolver) FResourceResolver->FreeNotification(this);
}

void TDomImplementation::Notification(TComponent* component, TOperation operation) {
    TDomBaseComponent::Notification(component, operation);
    if (operation == opRemove && component == FResourceResolver) FResourceResolver = nullptr;
}

void TDomImplementation::DisableErrorEvents() { ++FErrorReportLevel; }

void TDomImplementation::EnableErrorEvents() {
    // the level is unsigned: an unmatched enable leaves it at 0 rather than wrapping round
    if (FErrorReportLevel > 0) --FErrorReportLevel;
}

bool TDomImplementation::HandleError(TObject* sender, TDomError* error) {
    if (!error) throw ENot_Supported_Err(u"Not supported error.");
    bool go = true;
    DoError(sender, error, go);
    return go;
}

TStream* TDomImplementation::ResolveResourceAsStream(const String& aBaseURI, String& publicId, String& systemId) {
    if (!FResourceResolver) throw ENot_Found_Err(u"No resource resolver assigned to DOM implementation.");
    return FResourceResolver->ResolveResource(aBaseURI, publicId, systemId);
}

void TDomImplementation::ResolveResourceAsWideString(const String& aBaseURI, String& publicId, String& systemId,
                                                     String& s, TXmlErrorType& error) {
    s.clear();
    std::unique_ptr<TStream> stream(ResolveResourceAsStream(aBaseURI, publicId, systemId));
    if (!stream) {
        error = ET_EXT_ENTITY_RESOURCE_NOT_FOUND;
        return;
    }
    TXmlInputSource source(stream.get(), publicId, systemId, 4096, u"", false, 0, 0, 0, 0, 1);
    if (source.HasMalformedDecl() || source.DeclType() == DT_XML_DECLARATION) {
        error = ET_INVALID_TEXT_DECL;
        return;
    }
    if (!XmlVersionIsOneDot(source.XmlVersion())) {
        error = ET_XML_VERSION_NOT_SUPPORTED;
        return;
    }
    String text;
    for (source.Next(); !source.Eof(); source.Next()) AppendUCS4Char(text, source.CurrentCharInfo().CodePoint);
    error = ET_NONE;
    s = std::move(text);
}
