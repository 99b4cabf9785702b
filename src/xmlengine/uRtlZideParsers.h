// Parser components: ready-made chains of reader, well-formedness handler and builder. XML text into a
// document or next to a node; a document type declaration into a DTD model.
#pragma once

#include "xmlengine/uRtlZideBuilders.h"
#include "xmlengine/uRtlZideDtdReader.h"
#include "xmlengine/uRtlZideReaders.h"

class TDomDocument;
class TDomDocumentTypeDecl;

// Says where ParseWithContext puts the parsed nodes relative to the context node. The insert
// actions and ACTION_REPLACE need a parent that is an element or a fragment;
// ACTION_REPLACE_CHILDREN is the only one a document accepts as context.
enum TXmlParserAction : uint8_t {
    ACTION_APPEND_AS_CHILDREN,
    ACTION_INSERT_AFTER,
    ACTION_INSERT_BEFORE,
    ACTION_REPLACE,
    ACTION_REPLACE_CHILDREN
};

// Common base of the parsers: holds the DOM implementation and the error switch and decides
// whether an error stops the work. It has no parse method of its own.
class TXmlCustomParser : public TDomBaseComponent {
    QX_CLASS(TXmlCustomParser, TDomBaseComponent)
    QX_PUBLISHED
public:
    explicit TXmlCustomParser(TComponent* AOwner = nullptr) : TDomBaseComponent(AOwner) {}
    // Virtual because a derived parser must hand the value on to its reader as well.
    virtual void SetDOMImpl(TDomImplementation* Value);
    virtual void SetErrorReportingEnabled(bool Value) { FErrorReportingEnabled = Value; }
    TDomImplementation* DOMImpl() const { return FDOMImpl; }
    bool ErrorReportingEnabled() const { return FErrorReportingEnabled; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // A parser-level report without position; true when the parse may go on.
    bool NotifyError(TXmlErrorType ErrorType);

    // Not owned. A free notification resets it to null when the implementation is destroyed first.
    TDomImplementation* FDOMImpl = nullptr;
    bool FErrorReportingEnabled = true;
};

// Builds DOM nodes from XML text. One instance can parse repeatedly, but not in a nested way: all
// parses share a single builder and its one reference node.
class TXmlToDomParser : public TXmlCustomParser {
    QX_CLASS(TXmlToDomParser, TXmlCustomParser)
    QX_PUBLISHED
public:
    explicit TXmlToDomParser(TComponent* AOwner = nullptr);

    virtual void BuildHandlerChain();
    // Adds the parsed nodes to RefNode, which must exist; raises EParserException when the reader
    // reports failure.
    virtual bool ParseIntoFragment(TXmlSimpleInputSource* InputSource, TDomNode* RefNode);
    virtual bool SendErrorNotification(TXmlErrorType ErrorType) { return NotifyError(ErrorType); }
    virtual void SetBufferSize(Integer Value);
    // The new document belongs to the caller.
    virtual TDomDocument* Parse(TXmlInputSource* InputSource);
    // Raises EAccessViolation for an empty name. The buffer size set on the parser applies here.
    virtual TDomDocument* ParseFile(const String& Filename, bool InclDecl);
    // Asks the DOM implementation for the stream; raises EParserException when it gives none.
    virtual TDomDocument* ParseResource(const String& BaseUri, String PublicId, String SystemId,
                                        const String& Encoding, bool InclDecl);
    // The first node parsed, nil when the input held none.
    virtual TDomNode* ParseWithContext(TXmlInputSource* InputSource, TDomNode* ContextNode, TXmlParserAction Action);
    void SetDOMImpl(TDomImplementation* Value) override;
    void SetErrorReportingEnabled(bool Value) override;

    Integer BufferSize() const { return FBufferSize; }
    bool KeepCDATASections() const { return FDocBuilder->KeepCDATASections(); }
    void SetKeepCDATASections(bool Value) { FDocBuilder->SetKeepCDATASections(Value); }
    bool KeepComments() const { return FDocBuilder->KeepComments(); }
    void SetKeepComments(bool Value) { FDocBuilder->SetKeepComments(Value); }
    bool KeepEntityRefs() const { return FDocBuilder->KeepEntityRefs(); }
    void SetKeepEntityRefs(bool Value) { FDocBuilder->SetKeepEntityRefs(Value); }
    bool ExpandEntityRefs() const { return FDocBuilder->ExpandEntityRefs(); }
    void SetExpandEntityRefs(bool Value) { FDocBuilder->SetExpandEntityRefs(Value); }
    TXmlDomBuilder* DocBuilder() const { return FDocBuilder; }
    // Do not keep this pointer across a parse: an error handler may free the reader, and
    // Notification then puts a new one in its place.
    TXmlStandardDocReader* DocReader() const { return FDocReader; }

protected:
    // Shared end of ParseFile and ParseResource. It turns encoding failures found while the source
    // is opened into error reports, followed by EParserException.
    TDomDocument* ParseInputSourceOf(TStream* Stream, const String& PublicId, const String& SystemId,
                                     Integer BufSize, const String& Encoding, bool InclDecl);
    void Notification(TComponent* AComponent, TOperation Operation) override;

    Integer FBufferSize = 4096;
    // The three parts are created in the constructor with this parser as their owner.
    TXmlDomBuilder* FDocBuilder;
    TXmlStandardDocReader* FDocReader;
    TXmlWFTestHandler* FWFTestHandler;
};

// Fills a DTD model from a document type declaration or from separate subsets. The caller supplies
// the model through SetTargetDtdModel before parsing.
class TDtdToDtdModelParser : public TXmlCustomParser {
    QX_CLASS(TDtdToDtdModelParser, TXmlCustomParser)
    QX_PUBLISHED
public:
    explicit TDtdToDtdModelParser(TComponent* AOwner = nullptr);

    virtual void BuildHandlerChain();
    // Virtual, and TargetDtdModel goes through it, so an override changes the model used
    // throughout the class.
    virtual TDtdModel* GetTargetDtdModel() const { return FDtdModelBuilder->DtdModel(); }
    virtual bool SendErrorNotification(TXmlErrorType ErrorType) { return NotifyError(ErrorType); }
    virtual void SetBufferSize(Integer Value);
    virtual void SetTargetDtdModel(TDtdModel* Value);
    // Reads both subsets in order and reports the outcome in the model's preparation status.
    // ResolveExtEntities set to false leaves the external subset unread.
    virtual void ParseDocTypeDecl(TDomDocumentTypeDecl* DocTypeDecl, bool ResolveExtEntities, bool InclDecl);
    virtual void ParseExtSubset(TXmlInputSource* InputSource);
    // Raises EParserException on failure, as ParseExtSubset does, and leaves the preparation
    // status to the caller. Call Prepare before the first subset.
    virtual void ParseIntSubset(TXmlSimpleInputSource* InputSource, TDomStandalone Standalone, bool ResolveExtPEs);
    virtual void Prepare();
    void SetDOMImpl(TDomImplementation* Value) override;
    void SetErrorReportingEnabled(bool Value) override;

    Integer BufferSize() const { return FBufferSize; }
    TDtdModel* TargetDtdModel() const { return GetTargetDtdModel(); }
    // Both flags come straight from the DTD reader; errors that the parser itself reports through
    // SendErrorNotification do not pass through it.
    bool XmlErrorDetected() const { return FDtdReader->XmlErrorDetected(); }
    bool XmlFatalErrorDetected() const { return FDtdReader->XmlFatalErrorDetected(); }
    TXmlStandardDtdReader* DtdReader() const { return FDtdReader; }

protected:
    Integer FBufferSize = 4096;
    TXmlDtdModelBuilder* FDtdModelBuilder;
    TXmlStandardDtdReader* FDtdReader;
    TXmlWFTestHandler* FWFTestHandler;
};

// Registers the parser steps that the DTD validation agent uses (entity text into a fragment,
// a document type declaration into a DTD model). Part of the engine's start-up.
void InitializeRtlZideParsers();
// The counterpart for shutdown: clears the registration.
void FinalizeRtlZideParsers();
