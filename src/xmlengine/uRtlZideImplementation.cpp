/*
 * Owns DOM documents, reports their events to assigned callbacks, and loads external resources as
 * text. Every callback runs under a TDomDocumentsKept guard, which raises a counter shared by all
 * implementations. While it is above zero, Clear parks documents in a shared list instead of
 * deleting them, because code further up the call stack may still be using their nodes. The parked
 * ones are deleted when an implementation is next created or destroyed with the counter at zero.
 */
#include "xmlengine/uRtlZideImplementation.h"

#include <algorithm>

#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideInputSource.h"
#include "xmlengine/uRtlZideUtils.h"

namespace {
// A handler the implementation runs (a node inserted, an error, a variable asked for) may free the
// implementation, or clear it, while the document that told it, or the reader that reported, goes on with its
// nodes: the documents let go then are kept here and freed when no handler runs any more.
int gDocumentsKept = 0;
std::vector<TDomCustomDocument*>& LetGoDocuments() {
    // never destroyed: those still kept at the end are not freed by a destructor that runs after it
    static auto* documents = new std::vector<TDomCustomDocument*>();
    return *documents;
}
void FreeLetGoDocuments() {
    if (gDocumentsKept > 0) return;
    std::vector<TDomCustomDocument*> documents;
    // The shared list is emptied before the first delete, so a ForgetLetGoDocument call during the
    // loop cannot disturb the vector being walked.
    documents.swap(LetGoDocuments());
    for (TDomCustomDocument* doc : documents) delete doc;
}
} // namespace

// Guards nest: an event raised inside a callback takes the count from 1 to 2, and its return to 1
// still protects the documents.
TDomDocumentsKept::TDomDocumentsKept() { ++gDocumentsKept; }
// Nothing is freed at zero, since the code that raised the event has yet to resume and may go on
// with the document.
TDomDocumentsKept::~TDomDocumentsKept() { --gDocumentsKept; }

// FDocuments is built on the address of FOwnedDocumentsList, so it shows later additions and
// removals without being updated.
TDomImplementation::TDomImplementation(TComponent* aOwner)
    : TDomBaseComponent(aOwner), FDocuments(std::make_unique<TDomNodeList>(&FOwnedDocumentsList)) {
    FreeLetGoDocuments();
}

// When destroyed from within a callback, Clear parks the documents and the last call returns at
// once; a later implementation then frees them.
TDomImplementation::~TDomImplementation() {
    BeginDestroy();
    TDomImplementation::Clear();
    TDomImplementation::SetResourceResolver(nullptr);
    FreeLetGoDocuments();
}

// A parked document that is deleted by other means has to leave the list, or FreeLetGoDocuments
// would delete it a second time.
void TDomImplementation::ForgetLetGoDocument(TDomCustomDocument* doc) {
    std::vector<TDomCustomDocument*>& documents = LetGoDocuments();
    documents.erase(std::remove(documents.begin(), documents.end(), doc), documents.end());
}

void TDomImplementation::AddDocument(TDomCustomDocument* doc) { FOwnedDocumentsList.push_back(doc); }

// A document not in the list is ignored.
void TDomImplementation::RemoveDocument(TDomCustomDocument* doc) {
    auto it = std::find(FOwnedDocumentsList.begin(), FOwnedDocumentsList.end(), doc);
    if (it != FOwnedDocumentsList.end()) FOwnedDocumentsList.erase(it);
}

void TDomImplementation::Clear() {
    while (!FOwnedDocumentsList.empty()) {
        auto* doc = static_cast<TDomCustomDocument*>(FOwnedDocumentsList.back());
        // The link back is cut and the entry removed before the delete, so the document's
        // destructor finds no implementation to report to and the list never holds a dead pointer.
        doc->FDOMImpl = nullptr;
        FOwnedDocumentsList.pop_back();
        if (gDocumentsKept > 0) LetGoDocuments().push_back(doc);
        else delete doc;
    }
}

// This and the other event methods touch no member after the callback, as it may have freed the
// implementation. The guard is a local object, so the count also falls when the callback raises.
void TDomImplementation::DoAttrModified(TDomNode* modifiedNode, TDomAttrChange attrChange, TDomAttr* relatedAttr) {
    if (!OnAttrModified) return;
    const TDomDocumentsKept kept;
    OnAttrModified(this, modifiedNode, attrChange, relatedAttr);
}

void TDomImplementation::DoCharacterDataModified(TDomNode* node) {
    if (!OnCharacterDataModified) return;
    const TDomDocumentsKept kept;
    OnCharacterDataModified(this, node);
}

void TDomImplementation::DoNodeClearing(TDomNode* node) {
    if (!OnNodeClearing) return;
    const TDomDocumentsKept kept;
    OnNodeClearing(this, node);
}

void TDomImplementation::DoNodeInserted(TDomNode* node) {
    if (!OnNodeInserted) return;
    const TDomDocumentsKept kept;
    OnNodeInserted(this, node);
}

void TDomImplementation::DoNodeRemoving(TDomNode* node) {
    if (!OnNodeRemoving) return;
    const TDomDocumentsKept kept;
    OnNodeRemoving(this, node);
}

// The answer is set before the callback is considered: a fatal error stops and a lesser one
// continues, even with events disabled. A callback may overrule either through go.
void TDomImplementation::DoError(TObject* sender, TDomError* error, bool& go) {
    go = error->Severity() != DOM_SEVERITY_FATAL_ERROR;
    if (!OnError || FErrorReportLevel != 0) return;
    const TDomDocumentsKept kept;
    OnError(sender, error, go);
}

// With no callback assigned, value keeps what the caller put in, so the caller can tell that
// nobody answered.
void TDomImplementation::DoRequestXPathFunctionResult(const String& namespaceURI, const String& localName,
                                                      TDomNode* contextNode, Integer contextPosition,
                                                      Integer contextSize,
                                                      std::vector<TDomXPathSyntaxNode*>* arguments,
                                                      TDomXPathCustomResult*& value) {
    if (!OnRequestXPathFunctionResult) return;
    const TDomDocumentsKept kept;
    OnRequestXPathFunctionResult(namespaceURI, localName, contextNode, contextPosition, contextSize, arguments, value);
}

void TDomImplementation::DoRequestXPathVariable(TXPathExpression* sender, const String& namespaceURI,
                                                const String& localName, TDomXPathCustomResult*& value) {
    if (!OnRequestXPathVariable) return;
    const TDomDocumentsKept kept;
    OnRequestXPathVariable(sender, namespaceURI, localName, value);
}

// The resolver is not owned; the notification clears the pointer if it is destroyed first.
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

// Calls nest: after two disables, two enables are needed before OnError is called again.
void TDomImplementation::DisableErrorEvents() { ++FErrorReportLevel; }

void TDomImplementation::EnableErrorEvents() {
    // the level is unsigned: an unmatched enable leaves it at 0 rather than wrapping round
    if (FErrorReportLevel > 0) --FErrorReportLevel;
}

bool TDomImplementation::HandleError(TObject* sender, TDomError* error) {
    // Must precede DoError, which reads the severity without a check.
    if (!error) throw ENot_Supported_Err(u"Not supported error.");
    bool go = true;
    DoError(sender, error, go);
    return go;
}

// The resolver receives both ids by reference and may change them. The caller has to free the
// returned stream.
TStream* TDomImplementation::ResolveResourceAsStream(const String& aBaseURI, String& publicId, String& systemId) {
    if (!FResourceResolver) throw ENot_Found_Err(u"No resource resolver assigned to DOM implementation.");
    return FResourceResolver->ResolveResource(aBaseURI, publicId, systemId);
}

// The text is gathered in a local string and moved to s at the very end, so s stays empty after
// every failure, a raised exception included.
void TDomImplementation::ResolveResourceAsWideString(const String& aBaseURI, String& publicId, String& systemId,
                                                     String& s, TXmlErrorType& error) {
    s.clear();
    std::unique_ptr<TStream> stream(ResolveResourceAsStream(aBaseURI, publicId, systemId));
    if (!stream) {
        error = ET_EXT_ENTITY_RESOURCE_NOT_FOUND;
        return;
    }
    // Reads from the stream without taking it over; being declared later, the source is destroyed
    // before the stream.
    TXmlInputSource source(stream.get(), publicId, systemId, 4096, u"", false, 0, 0, 0, 0, 1);
    // An external entity may open with a text declaration, but not with the XML declaration of a
    // document.
    if (source.HasMalformedDecl() || source.DeclType() == DT_XML_DECLARATION) {
        error = ET_INVALID_TEXT_DECL;
        return;
    }
    if (!XmlVersionIsOneDot(source.XmlVersion())) {
        error = ET_XML_VERSION_NOT_SUPPORTED;
        return;
    }
    String text;
    // Next has to run once before the first character can be read, hence the call in the loop's
    // start.
    for (source.Next(); !source.Eof(); source.Next()) AppendUCS4Char(text, source.CurrentCharInfo().CodePoint);
    error = ET_NONE;
    s = std::move(text);
}
