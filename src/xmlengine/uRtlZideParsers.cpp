/*
 * Drives chains of reader, well-formedness handler and builder that turn XML text into DOM nodes
 * and a document type declaration into a DTD model. The input is wrapped in an input source, the
 * target is given to the builder, and then the reader is started at the head of the chain. A DOM
 * implementation must be set before any parse, since it receives the errors and resolves external
 * resources. The document parser fails by exception, whereas ParseDocTypeDecl records most
 * failures as the model's preparation status. Two adapters at the end lend both parsers to the DTD
 * validation agent.
 */
#include "xmlengine/uRtlZideParsers.h"

#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/xmlsupport/UriUtils.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideElements.h"
#include "xmlengine/uRtlZideUtils.h"
#include "xmlengine/uRtlZideValidationAgent.h"

namespace {
// The text is the same for every failure; callers here that know the error type send it through
// SendErrorNotification first.
[[noreturn]] void ParserError() { throw EParserException(u"Parser error."); }
void RequireImpl(TDomImplementation* impl) {
    if (!impl) throw EAccessViolation(u"DOM implementation not specified.");
}
} // namespace

// ---- TXmlCustomParser ----

void TXmlCustomParser::SetDOMImpl(TDomImplementation* Value) {
    if (Value == FDOMImpl) return;
    // The free notification moves with the pointer: the old implementation must stop reporting to
    // this parser, and the new one must report its end so that Notification can clear FDOMImpl.
    if (FDOMImpl) FDOMImpl->RemoveFreeNotification(this);
    FDOMImpl = Value;
    if (FDOMImpl) FDOMImpl->FreeNotification(this);
}

void TXmlCustomParser::Notification(TComponent* AComponent, TOperation Operation) {
    TDomBaseComponent::Notification(AComponent, Operation);
    // With the pointer cleared, a later parse stops in RequireImpl instead of reaching a destroyed
    // object.
    if (Operation == opRemove && AComponent == FDOMImpl) FDOMImpl = nullptr;
}

bool TXmlCustomParser::NotifyError(TXmlErrorType ErrorType) {
    // With reporting off nobody is told, and the type alone decides: a fatal error answers false,
    // a lesser one true.
    if (!FErrorReportingEnabled) return !IsFatalErrorType(ErrorType);
    std::unique_ptr<TDomError> error(TDomError::CreateFromLocator(ErrorType, nullptr, String(), String()));
    // The implementation's handler has the last word; without an implementation only a fatal
    // severity stops the parse.
    return FDOMImpl ? FDOMImpl->HandleError(this, error.get()) : error->Severity() != DOM_SEVERITY_FATAL_ERROR;
}

// ---- TXmlToDomParser ----

TXmlToDomParser::TXmlToDomParser(TComponent* AOwner) : TXmlCustomParser(AOwner) {
    FDocReader = new TXmlStandardDocReader(this);
    FWFTestHandler = new TXmlWFTestHandler(this);
    FDocBuilder = new TXmlDomBuilder(this);
    // Virtual calls do not reach a derived class during construction, so the class is named to
    // show which chain gets built. A derived class that overrides the method has to call it from
    // its own constructor.
    TXmlToDomParser::BuildHandlerChain();
}

void TXmlToDomParser::BuildHandlerChain() {
    // The order is reader, well-formedness handler, builder. Calling this again also puts the
    // builder's options back to the values below, undoing Keep settings changed since. During
    // construction FDOMImpl is still null; SetDOMImpl passes the real one on later.
    FDocReader->SetNextHandler(FWFTestHandler);
    FWFTestHandler->SetNextHandler(FDocBuilder);
    FDocBuilder->SetDocTypeDeclTreatment(dtCheckWellformedness);
    FDocBuilder->SetKeepCDATASections(true);
    FDocBuilder->SetKeepComments(true);
    FDocBuilder->SetKeepEntityRefs(true);
    FDocReader->SetDOMImpl(FDOMImpl);
}

void TXmlToDomParser::Notification(TComponent* AComponent, TOperation Operation) {
    TXmlCustomParser::Notification(AComponent, Operation);
    // an error's handler is handed the reader and may free it: the parser goes on with a new one
    if (Operation != opRemove || !AComponent || AComponent != FDocReader) return;
    // Only the reader is replaced; handler and builder stay. The new one knows nothing of the old
    // one's settings, so its link into the chain, the implementation and the error flag are all
    // set again.
    FDocReader = new TXmlStandardDocReader(this);
    FDocReader->SetNextHandler(FWFTestHandler);
    FDocReader->SetDOMImpl(FDOMImpl);
    FDocReader->SetErrorReportingEnabled(FErrorReportingEnabled);
}

void TXmlToDomParser::SetDOMImpl(TDomImplementation* Value) {
    TXmlCustomParser::SetDOMImpl(Value);
    // The reader holds its own implementation setting, which has to follow the parser's.
    FDocReader->SetDOMImpl(Value);
}

void TXmlToDomParser::SetErrorReportingEnabled(bool Value) {
    TXmlCustomParser::SetErrorReportingEnabled(Value);
    FDocReader->SetErrorReportingEnabled(Value);
}

void TXmlToDomParser::SetBufferSize(Integer Value) {
    // 1024 is accepted and 1023 raises. The size counts for input sources created afterwards;
    // ParseResource does not use it.
    if (Value < 1024) throw ENot_Supported_Err(u"BufferSize must not be less than 1024.");
    FBufferSize = Value;
}

TDomDocument* TXmlToDomParser::Parse(TXmlInputSource* InputSource) {
    if (!InputSource) throw EAccessViolation(u"Input source not specified.");
    RequireImpl(FDOMImpl);
    // By the XML standard a text declaration opens an external parsed entity, not a document, so
    // it is refused here along with a malformed one. The handler's answer is not asked for: these
    // errors end the parse in any case.
    if (InputSource->HasMalformedDecl() || InputSource->DeclType() == DT_TEXT_DECLARATION) {
        SendErrorNotification(ET_INVALID_XML_DECL);
        ParserError();
    }
    if (!XmlVersionIsOneDot(InputSource->XmlVersion())) {
        SendErrorNotification(ET_XML_VERSION_NOT_SUPPORTED);
        ParserError();
    }
    TDomDocument* doc = TDomDocument::Create(FDOMImpl);
    try {
        doc->SetDocumentUri(InputSource->SystemId());
        // The builder needs its target before the reader starts, because the nodes are built while
        // the input is read.
        FDocBuilder->SetReferenceNode(doc);
        if (!FDocReader->Parse(InputSource)) ParserError();
    } catch (...) {
        // The builder has to let go of the document before it is deleted, or it would keep a
        // dangling pointer for the next parse. A false answer from the reader also comes this way,
        // as ParserError throws inside the try block.
        FDocBuilder->SetReferenceNode(nullptr);
        delete doc;
        throw;
    }
    FDocBuilder->SetReferenceNode(nullptr);
    return doc;
}

TDomDocument* TXmlToDomParser::ParseInputSourceOf(TStream* Stream, const String& PublicId, const String& SystemId,
                                                  Integer BufSize, const String& Encoding, bool InclDecl) {
    // Declared outside the try block so that only the construction is guarded. An
    // ENot_Supported_Err or EConvertError raised later, inside Parse, is passed on as it is and
    // not reported as an encoding problem.
    std::unique_ptr<TXmlInputSource> source;
    try {
        source = std::make_unique<TXmlInputSource>(Stream, PublicId, SystemId, BufSize, Encoding, InclDecl, 0, 0, 0,
                                                   0, 1);
    } catch (const ENot_Supported_Err&) {
        SendErrorNotification(ET_ENCODING_NOT_SUPPORTED);
        ParserError();
    } catch (const EConvertError&) {
        SendErrorNotification(ET_BYTE_ORDER_MARK_ENCODING_MISMATCH);
        ParserError();
    }
    return Parse(source.get());
}

TDomDocument* TXmlToDomParser::ParseFile(const String& Filename, bool InclDecl) {
    if (Filename.empty()) throw EAccessViolation(u"Filename not specified.");
    // Others may read the file during the parse but not write to it. The stream is a local and
    // outlives the input source made from it.
    TFileStream stream(Filename, fmOpenRead | fmShareDenyWrite);
    // The file name becomes a URI and serves as system identifier, from which Parse takes the
    // document URI.
    return ParseInputSourceOf(&stream, String(), UriUtils::FilenameToUri(Filename), FBufferSize, String(), InclDecl);
}

TDomDocument* TXmlToDomParser::ParseResource(const String& BaseUri, String PublicId, String SystemId,
                                             const String& Encoding, bool InclDecl) {
    RequireImpl(FDOMImpl);
    std::unique_ptr<TStream> stream(FDOMImpl->ResolveResourceAsStream(BaseUri, PublicId, SystemId));
    if (!stream) throw EParserException(u"No input specified.");
    // The resolved system identifier becomes the document URI, so relative references inside the
    // resource start from the resource and not from BaseUri.
    return ParseInputSourceOf(stream.get(), PublicId, UriUtils::ResolveRelativeUri(BaseUri, SystemId), 4096,
                              Encoding, InclDecl);
}

// Answers true or raises; false is never returned. What was built before a failure is not removed
// from RefNode here, so that is left to the caller.
bool TXmlToDomParser::ParseIntoFragment(TXmlSimpleInputSource* InputSource, TDomNode* RefNode) {
    if (!RefNode) throw EAccessViolation(u"Reference document fragment not specified.");
    RequireImpl(FDOMImpl);
    FDocBuilder->SetReferenceNode(RefNode);
    bool ok = FDocReader->ParseFragment(InputSource);
    // Cleared before the result is looked at, so that a parse answering false does not leave the
    // builder pointing at the caller's node.
    FDocBuilder->SetReferenceNode(nullptr);
    if (!ok) ParserError();
    return true;
}

// The input is parsed into a temporary fragment first and moved to its place afterwards, so input
// that fails to parse leaves the context node untouched. Checks that depend on the action, such as
// the type of the parent, come after the parse.
TDomNode* TXmlToDomParser::ParseWithContext(TXmlInputSource* InputSource, TDomNode* ContextNode,
                                            TXmlParserAction Action) {
    if (!InputSource) throw EAccessViolation(u"Input source not specified.");
    RequireImpl(FDOMImpl);
    if (!ContextNode) throw EAccessViolation(u"Context node not specified.");
    auto hierarchyError = []() { throw EHierarchy_Request_Err(u"Hierarchy request error."); };
    auto* contextDoc = dynamic_cast<TDomCustomDocument*>(ContextNode);
    // a declaration is let through only where it replaces the content of a plain document
    if (InputSource->DeclType() != DT_UNSPECIFIED && !dynamic_cast<TDomDocument*>(ContextNode)) {
        SendErrorNotification(ET_INVALID_XML_DECL);
        throw EParserException(u"XML declaration not allowed here.");
    }
    // A document as context takes only its whole content replaced; the fragment is then its own.
    if (contextDoc && Action != ACTION_REPLACE_CHILDREN) hierarchyError();
    // In the DOM a document has no owner document, so a document given as context acts as the
    // owner itself.
    TDomCustomDocument* owner = contextDoc ? contextDoc : ContextNode->OwnerDocument();
    std::unique_ptr<TDomDocumentFragment> frag(TDomDocumentFragment::Create(owner));
    ParseIntoFragment(InputSource, frag.get());
    // Taken before the move, because inserting a fragment empties it. It stays null when the input
    // held no node.
    TDomNode* result = frag->FirstChild();
    auto parentChecked = [&]() {
        TDomNode* p = ContextNode->ParentNode();
        // A sibling needs an element or a fragment as parent. With the root element as context the
        // parent is the document, so inserting beside it or replacing it raises the hierarchy
        // error.
        if (!p || (p->NodeType() != ntElement_Node && p->NodeType() != ntDocument_Fragment_Node)) hierarchyError();
        return p;
    };
    switch (Action) {
    case ACTION_APPEND_AS_CHILDREN: ContextNode->AppendChild(frag.get()); break;
    case ACTION_INSERT_AFTER: {
        TDomNode* p = parentChecked();
        // There is no insert-after call, so the next sibling is the anchor: with children a, b and
        // context a, the new nodes go before b. With context b there is no next sibling and they
        // are appended.
        if (TDomNode* next = ContextNode->NextSibling())
            p->InsertBefore(frag.get(), next);
        else
            p->AppendChild(frag.get());
        break;
    }
    case ACTION_INSERT_BEFORE: parentChecked()->InsertBefore(frag.get(), ContextNode); break;
    case ACTION_REPLACE:
        parentChecked()->ReplaceChild(frag.get(), ContextNode);
        // The replaced node is freed here once it is detached, so the caller must not use
        // ContextNode after this action.
        if (!ContextNode->ParentNode()) delete ContextNode;
        break;
    case ACTION_REPLACE_CHILDREN: {
        TDomNodeType t = ContextNode->NodeType();
        if (t != ntElement_Node && t != ntDocument_Fragment_Node && t != ntDocument_Node) hierarchyError();
        // the old children are freed only once the new ones are in: content the node refuses (a second
        // element or text under a document) leaves it as it was
        std::vector<TDomNode*> old;
        // Taken from the end, so the list is in reverse: children a, b, c are stored as c, b, a.
        while (TDomNode* c = ContextNode->LastChild()) {
            ContextNode->RemoveChild(c);
            old.push_back(c);
        }
        try {
            ContextNode->AppendChild(frag.get());
        } catch (...) {
            // Part of the new content may already be in when a later node is refused; it is
            // removed and freed before the old children return.
            while (TDomNode* c = ContextNode->LastChild()) {
                ContextNode->RemoveChild(c);
                delete c;
            }
            // Walking the reversed list backwards restores the order: c, b, a is appended as a, b,
            // c.
            for (auto it = old.rbegin(); it != old.rend(); ++it) ContextNode->AppendChild(*it);
            throw;
        }
        for (TDomNode* c : old) delete c;
        // A document also takes over the URI, encodings, version and standalone setting of its new
        // source, but only after the content was accepted. Other context nodes have no such data
        // of their own.
        if (contextDoc) {
            contextDoc->SetDocumentUri(InputSource->SystemId());
            contextDoc->SetInputEncoding(InputSource->InputEncoding());
            contextDoc->SetXmlVersion(InputSource->XmlVersion());
            contextDoc->SetXmlEncoding(InputSource->XmlEncoding());
            contextDoc->SetXmlStandalone(InputSource->XmlStandalone());
        }
        break;
    }
    }
    return result;
}

// ---- TDtdToDtdModelParser ----

TDtdToDtdModelParser::TDtdToDtdModelParser(TComponent* AOwner) : TXmlCustomParser(AOwner) {
    FDtdReader = new TXmlStandardDtdReader(this);
    FWFTestHandler = new TXmlWFTestHandler(this);
    FDtdModelBuilder = new TXmlDtdModelBuilder(this);
    // Named with its class for the same reason as in TXmlToDomParser: no override is reached from
    // a constructor.
    TDtdToDtdModelParser::BuildHandlerChain();
}

void TDtdToDtdModelParser::BuildHandlerChain() {
    // The same order as for documents, with a model builder at the end. The target model is not
    // part of the chain set-up and has to be given through SetTargetDtdModel.
    FDtdReader->SetNextHandler(FWFTestHandler);
    FWFTestHandler->SetNextHandler(FDtdModelBuilder);
    FDtdReader->SetDOMImpl(FDOMImpl);
}

void TDtdToDtdModelParser::SetDOMImpl(TDomImplementation* Value) {
    TXmlCustomParser::SetDOMImpl(Value);
    FDtdReader->SetDOMImpl(Value);
}

void TDtdToDtdModelParser::SetErrorReportingEnabled(bool Value) {
    TXmlCustomParser::SetErrorReportingEnabled(Value);
    FDtdReader->SetErrorReportingEnabled(Value);
}

void TDtdToDtdModelParser::SetBufferSize(Integer Value) {
    if (Value < 1024) throw ENot_Supported_Err(u"BufferSize must not be less than 1024.");
    FBufferSize = Value;
}

void TDtdToDtdModelParser::SetTargetDtdModel(TDtdModel* Value) {
    if (Value != FDtdModelBuilder->DtdModel()) FDtdModelBuilder->SetDtdModel(Value);
}

// Has to run before each new pair of subsets. ParseDocTypeDecl does so itself; ParseIntSubset and
// ParseExtSubset do not, so whoever calls them directly prepares first. It must not run between
// the two, since it empties the model.
void TDtdToDtdModelParser::Prepare() {
    FDtdReader->Prepare();
    // a new pair of subsets starts recording afresh, whatever the previous pair left ignored
    FDtdModelBuilder->Reset();
    if (TDtdModel* m = TargetDtdModel()) m->Clear();
}

void TDtdToDtdModelParser::ParseExtSubset(TXmlInputSource* InputSource) {
    if (!InputSource) throw EAccessViolation(u"Input source not specified.");
    RequireImpl(FDOMImpl);
    if (!FDtdReader->ParseExtSubset(InputSource)) ParserError();
}

void TDtdToDtdModelParser::ParseIntSubset(TXmlSimpleInputSource* InputSource, TDomStandalone Standalone,
                                          bool ResolveExtPEs) {
    if (!InputSource) throw EAccessViolation(u"Input source not specified.");
    RequireImpl(FDOMImpl);
    if (!FDtdReader->ParseIntSubset(InputSource, Standalone, ResolveExtPEs)) ParserError();
}

// Missing arguments and a foreign DOM implementation raise before the model is touched. From the
// try block on, standard exceptions are turned into a preparation status, so the caller has to
// read that status to learn the outcome. The internal subset is read first because XML gives its
// declarations precedence over those of the external one.
void TDtdToDtdModelParser::ParseDocTypeDecl(TDomDocumentTypeDecl* DocTypeDecl, bool ResolveExtEntities,
                                            bool InclDecl) {
    if (!DocTypeDecl) throw EAccessViolation(u"Document type declaration not specified.");
    RequireImpl(FDOMImpl);
    TDtdModel* model = TargetDtdModel();
    if (!model) throw EAccessViolation(u"Target DTD model not specified.");
    TDomCustomDocument* root = DocTypeDecl->RootDocument();
    if (!root || root->DomImplementation() != FDOMImpl)
        throw EWrong_DOM_Implementation_Err(u"Wrong DOM implementation error.");
    const String baseUri = root->DocumentUri();
    Prepare();
    TDomCustomDocument* ownerDoc = DocTypeDecl->OwnerDocument();
    const TDomStandalone standalone = ownerDoc ? ownerDoc->XmlStandalone() : STANDALONE_UNSPECIFIED;
    try {
        const String subset = DocTypeDecl->InternalSubset();
        if (!subset.empty()) {
            // read as UTF-16 bytes: a leading U+FEFF would be taken for a byte-order mark and swallowed, where
            // it must be refused as anywhere else in the subset. A real mark in front keeps it.
            const bool leadingMarkChar = subset[0] == 0xFEFF || subset[0] == 0xFFFE;
            // U+FFFE needs the extra mark too, since its bytes are the mark of the opposite byte
            // order. A subset beginning U+FEFF, "<" is passed as U+FEFF, U+FEFF, "<": the first is
            // consumed, the second stays as a character. The start positions make error positions
            // count from the document, not from the subset.
            TXmlSimpleInputSource source(leadingMarkChar ? Char(0xFEFF) + subset : subset, String(), baseUri,
                                         FBufferSize,
                                         DocTypeDecl->IntSubsetStartByteNumber(),
                                         DocTypeDecl->IntSubsetStartCharNumber(), DocTypeDecl->IntSubsetStartColumn(),
                                         0, DocTypeDecl->IntSubsetStartLine());
            ParseIntSubset(&source, standalone, ResolveExtEntities);
        } else {
            // Not an error: this status lets the external subset be tried below, and it remains if
            // there is none.
            model->SetPreparationStatus(PS_INEXISTANT);
        }
        const TDomPreparationStatus st = model->PreparationStatus();
        // Any other status means the internal subset did not complete; it is kept and the external
        // subset is not read.
        if (st != PS_INT_SUBSET_COMPLETED && st != PS_INEXISTANT) return;
        String publicId = DocTypeDecl->PublicId();
        String systemId = DocTypeDecl->SystemId();
        if (publicId.empty() && systemId.empty()) {
            // No external identifier at all: a completed internal subset is then the whole DTD.
            if (st == PS_INT_SUBSET_COMPLETED) model->SetPreparationStatus(PS_COMPLETED);
        } else if (ResolveExtEntities) {
            // These two only report. The answer is ignored and the resolver is still asked for the
            // resource.
            if (!UriUtils::IsUriReference(systemId))
                SendErrorNotification(ET_SYSTEM_IDENTIFIER_IS_NOT_URI_REFERENCE);
            else if (systemId.find(u'#') != String::npos)
                SendErrorNotification(ET_FRAGMENT_IDENTIFIER_IN_SYSTEM_IDENTIFIER);
            std::unique_ptr<TStream> stream(FDOMImpl->ResolveResourceAsStream(baseUri, publicId, systemId));
            if (stream) {
                TXmlInputSource source(stream.get(), publicId, UriUtils::ResolveRelativeUri(baseUri, systemId),
                                       FBufferSize, String(), InclDecl, 0, 0, 0, 0, 1);
                // A failure raises and is recorded as aborted by the handler below.
                ParseExtSubset(&source);
            } else {
                SendErrorNotification(ET_UNRESOLVABLE_EXTERNAL_SUBSET);
                model->SetPreparationStatus(PS_INCOMPLETE_ABORTED);
            }
        } else if (st == PS_INT_SUBSET_COMPLETED) {
            // An external subset is named but was not wanted, so the model is marked as
            // incomplete. Without an internal subset the status stays PS_INEXISTANT.
            model->SetPreparationStatus(PS_INCOMPLETE_STANDALONE);
        }
    } catch (const std::exception&) {
        model->SetPreparationStatus(PS_INCOMPLETE_ABORTED);
    }
}

// ---- start-up: the parser steps of the validation agent ----

namespace {
// The parser is a local without owner and lasts for this one text; the nodes go into the caller's
// fragment. A parse failure is raised to the caller.
void ParseTextIntoFragment(TDomImplementation* impl, const String& text, TDomDocumentFragment* fragment) {
    TXmlToDomParser parser(nullptr);
    parser.SetDOMImpl(impl);
    // The text is read as UTF-16 bytes: a leading U+FEFF (a character of the entity, from "&#xFEFF;") would
    // be taken for a byte-order mark and dropped. A real mark in front keeps it.
    const bool leadingMarkChar = !text.empty() && (text[0] == 0xFEFF || text[0] == 0xFFFE);
    // There is no base URI for such text. Positions start at 0 and the line at 1, in the same
    // argument order as in ParseDocTypeDecl.
    TXmlSimpleInputSource source(leadingMarkChar ? Char(0xFEFF) + text : text, String(), String(), 4096, 0, 0, 0, 0,
                                 1);
    parser.ParseIntoFragment(&source, fragment);
}

void ParseDocTypeDeclIntoModel(TDomImplementation* impl, TDomDocumentTypeDecl* decl, TDtdModel* model,
                               bool resolveExtEntities) {
    TDtdToDtdModelParser parser(nullptr);
    parser.SetDOMImpl(impl);
    parser.SetTargetDtdModel(model);
    // The result is read from the model's preparation status, as nothing is returned.
    parser.ParseDocTypeDecl(decl, resolveExtEntities, true);
}
} // namespace

// Has to run before the agent needs to parse entity text or a declaration.
void InitializeRtlZideParsers() { TDtdValidationAgent::RegisterParsers(&ParseTextIntoFragment, &ParseDocTypeDeclIntoModel); }

// Takes both steps back together, so the agent keeps no pointer to them.
void FinalizeRtlZideParsers() { TDtdValidationAgent::RegisterParsers(nullptr, nullptr); }
