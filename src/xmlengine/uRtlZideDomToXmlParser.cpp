#include "xmlengine/uRtlZideDomToXmlParser.h"

#include <memory>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Survival.h"
#include "platform/xmlsupport/WideStringStream.h"
#include "xmlengine/uRtlZideHandlers.h"
#include "xmlengine/uRtlZideInputSource.h"
#include "xmlengine/uRtlZideReaders.h"

TDomToXmlParser::TDomToXmlParser(TComponent* AOwner) : TXmlCustomParser(AOwner) {
    FWFTestHandler = new TXmlWFTestHandler(this);
    MakeBuilder();
    MakeReader();
}

void TDomToXmlParser::MakeReader() {
    FDomReader = new TXmlStandardDomReader(this);
    FDomReader->SetNextHandler(FStrictSetting ? static_cast<TXmlCustomHandler*>(FWFTestHandler) : FStreamBuilder);
    FDomReader->SetIgnoreUnspecified(FIgnoreUnspecifiedSetting);
    FDomReader->SetDOMImpl(DOMImpl());
    FDomReader->SetErrorReportingEnabled(ErrorReportingEnabled());
}

void TDomToXmlParser::MakeBuilder() {
    FStreamBuilder = new TXmlStreamBuilder(this);
    FStreamBuilder->SetIncludeXmlDecl(FIncludeXmlDeclSetting);
    if (FByteOrderMarkSet) FStreamBuilder->SetUseByteOrderMark(FByteOrderMarkSetting);
    FStreamBuilder->OnBeforeWrite = FOnBeforeWriteSetting;
    FStreamBuilder->OnAfterWrite = FOnAfterWriteSetting;
    FWFTestHandler->SetNextHandler(FStreamBuilder);
    // (a reader that tests first keeps its test handler)
    if (FDomReader && FDomReader->NextHandler() != FWFTestHandler) FDomReader->SetNextHandler(FStreamBuilder);
}

TDomToXmlParser::~TDomToXmlParser() {
    // freed by a handler of a write: the reader and the builder still at work are freed when the write returns
    if (!FHelpersOfWrite) return;
    // the parser's events are the builder's: they are heard no more
    FStreamBuilder->OnBeforeWrite = TDomSerializationEvent();
    FStreamBuilder->OnAfterWrite = TDomSerializationEvent();
    TComponent* const helpers[] = {FDomReader, FStreamBuilder, FWFTestHandler};
    // (they leave without being made anew)
    FDomReader = nullptr;
    FStreamBuilder = nullptr;
    FWFTestHandler = nullptr;
    for (TComponent* helper : helpers) {
        RemoveComponent(helper);
        FHelpersOfWrite->push_back(helper);
    }
}

void TDomToXmlParser::Notification(TComponent* AComponent, TOperation Operation) {
    TXmlCustomParser::Notification(AComponent, Operation);
    if (Operation != opRemove || !AComponent) return;
    // a write's handler is handed the builder, an error's the reader, and may free it: the parser goes on with
    // a new one set as the parser is
    if (AComponent == FStreamBuilder) MakeBuilder();
    else if (AComponent == FDomReader) MakeReader();
}

void TDomToXmlParser::SetBufferSize(Integer Value) {
    if (Value < 1024) throw ENot_Supported_Err(u"BufferSize must not be less than 1024.");
    FBufferSize = Value;
}

bool TDomToXmlParser::GetIgnoreUnspecified() { return FDomReader->IgnoreUnspecified(); }
void TDomToXmlParser::SetIgnoreUnspecified(bool Value) {
    FIgnoreUnspecifiedSetting = Value;
    FDomReader->SetIgnoreUnspecified(Value);
}
bool TDomToXmlParser::GetIncludeXmlDecl() { return FStreamBuilder->IncludeXmlDecl(); }
void TDomToXmlParser::SetIncludeXmlDecl(bool Value) {
    FIncludeXmlDeclSetting = Value;
    FStreamBuilder->SetIncludeXmlDecl(Value);
}
TXmlBOMOpt TDomToXmlParser::UseByteOrderMark() const { return FStreamBuilder->UseByteOrderMark(); }
void TDomToXmlParser::SetUseByteOrderMark(TXmlBOMOpt Value) {
    FByteOrderMarkSet = true;
    FByteOrderMarkSetting = Value;
    FStreamBuilder->SetUseByteOrderMark(Value);
}
TDomSerializationEvent TDomToXmlParser::OnAfterWrite() const { return FStreamBuilder->OnAfterWrite; }
void TDomToXmlParser::SetOnAfterWrite(TDomSerializationEvent Value) {
    FOnAfterWriteSetting = Value;
    FStreamBuilder->OnAfterWrite = Value;
}
TDomSerializationEvent TDomToXmlParser::OnBeforeWrite() const { return FStreamBuilder->OnBeforeWrite; }
void TDomToXmlParser::SetOnBeforeWrite(TDomSerializationEvent Value) {
    FOnBeforeWriteSetting = Value;
    FStreamBuilder->OnBeforeWrite = Value;
}

bool TDomToXmlParser::StrictErrorChecking() const { return FDomReader->NextHandler() == FWFTestHandler; }

void TDomToXmlParser::SetStrictErrorChecking(bool Value) {
    FStrictSetting = Value;
    if (Value)
        FDomReader->SetNextHandler(FWFTestHandler);
    else
        FDomReader->SetNextHandler(FStreamBuilder);
}

void TDomToXmlParser::SetDOMImpl(TDomImplementation* Value) {
    TXmlCustomParser::SetDOMImpl(Value);
    FDomReader->SetDOMImpl(Value);
}

void TDomToXmlParser::SetErrorReportingEnabled(bool Value) {
    TXmlCustomParser::SetErrorReportingEnabled(Value);
    FDomReader->SetErrorReportingEnabled(Value);
}

bool TDomToXmlParser::WriteToStream(TDomNode* WNode, const String& Encoding, TStream* Destination) {
    // A write from a handler of a running write would take its reader, builder and output from under it.
    if (FHelpersOfWrite)
        throw EInvalid_State_Err(u"The parser is writing already: a handler of its write cannot start another.");
    if (!DOMImpl()) throw EAccessViolation(u"DOMImplementation not specified.");
    if (!Destination) throw EAccessViolation(u"Destination stream not specified.");
    if (!WNode) throw EAccessViolation(u"Source node not specified.");
    FDomReader->SetDOMImpl(DOMImpl());
    FStreamBuilder->SetDefaultEncoding(FUseActiveCodePage ? String(XmlAnsiCodePage) : Encoding);
    // OnBeforeWrite and OnAfterWrite may free the parser: the write then ends, failed, and the reader and the
    // builder are freed here
    std::vector<TComponent*> helpers;
    struct TFreeHelpers {
        std::vector<TComponent*>& Helpers;
        ~TFreeHelpers() {
            for (TComponent* helper : Helpers) delete helper;
        }
    } freeHelpers{helpers};
    FHelpersOfWrite = &helpers;
    const TSurvival alive(this);
    // (and the document written stays, should they free its implementation)
    const TDomDocumentsKept kept;
    TXmlStreamBuilder* builder = FStreamBuilder;
    const TSurvival builderAlive(builder);
    auto source = std::make_unique<TXmlOutputSource>(Destination, FBufferSize);
    source->SetWriteLFOption(FWriteLFOption);
    bool ok = false;
    try {
        builder->SetOutputSource(source.get());
        ok = FDomReader->Parse(WNode) && alive && builderAlive && !builder->WriteFailed();
    } catch (...) {
        if (builderAlive) builder->SetOutputSource(nullptr);
        if (alive) FHelpersOfWrite = nullptr;
        throw;
    }
    if (builderAlive) builder->SetOutputSource(nullptr);
    if (!alive) return false;
    FHelpersOfWrite = nullptr;
    // What is still buffered must reach the destination; a failure there is a failed write, not a success.
    try {
        source->FlushBuffer();
    } catch (const Exception&) {
        ok = false;
    }
    return ok;
}

bool TDomToXmlParser::WriteToString(TDomNode* WNode, const String& Encoding, String& S) {
    TBytesStream stream;
    bool ok = WriteToStream(WNode, Encoding, &stream);
    std::unique_ptr<TEncoding> ansi(TEncoding::GetEncoding(String(XmlAnsiCodePage)));
    S = ansi->GetString(stream.Bytes());
    return ok;
}

bool TDomToXmlParser::WriteToWideString(TDomNode* WNode, String& S) {
    TUtilsWideStringStream stream;
    // The bytes are read back as UTF-16LE, so the active code page must not apply here.
    bool useActiveCodePage = FUseActiveCodePage;
    FUseActiveCodePage = false;
    bool ok = false;
    const TSurvival alive(this);
    try {
        ok = WriteToStream(WNode, u"UTF-16LE", &stream);
    } catch (...) {
        if (alive) FUseActiveCodePage = useActiveCodePage;
        throw;
    }
    if (alive) FUseActiveCodePage = useActiveCodePage;
    S = stream.DataString();
    return ok;
}
