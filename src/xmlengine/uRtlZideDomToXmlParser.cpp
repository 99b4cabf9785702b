#include "xmlengine/uRtlZideDomToXmlParser.h"

#include <memory>

#include "platform/rtl/Encoding.h"
#include "platform/xmlsupport/WideStringStream.h"
#include "xmlengine/uRtlZideHandlers.h"
#include "xmlengine/uRtlZideInputSource.h"
#include "xmlengine/uRtlZideReaders.h"

TDomToXmlParser::TDomToXmlParser(TComponent* AOwner) : TXmlCustomParser(AOwner) {
    FDomReader = new TXmlStandardDomReader(this);
    FStreamBuilder = new TXmlStreamBuilder(this);
    FWFTestHandler = new TXmlWFTestHandler(this);
    FWFTestHandler->SetNextHandler(FStreamBuilder);
    FDomReader->SetNextHandler(FStreamBuilder);
    FStreamBuilder->SetIncludeXmlDecl(true);
    FDomReader->SetIgnoreUnspecified(true);
}

void TDomToXmlParser::SetBufferSize(Integer Value) {
    if (Value < 1024) throw ENot_Supported_Err(u"BufferSize must not be less than 1024.");
    FBufferSize = Value;
}

bool TDomToXmlParser::GetIgnoreUnspecified() { return FDomReader->IgnoreUnspecified(); }
void TDomToXmlParser::SetIgnoreUnspecified(bool Value) { FDomReader->SetIgnoreUnspecified(Value); }
bool TDomToXmlParser::GetIncludeXmlDecl() { return FStreamBuilder->IncludeXmlDecl(); }
void TDomToXmlParser::SetIncludeXmlDecl(bool Value) { FStreamBuilder->SetIncludeXmlDecl(Value); }
TXmlBOMOpt TDomToXmlParser::UseByteOrderMark() const { return FStreamBuilder->UseByteOrderMark(); }
void TDomToXmlParser::SetUseByteOrderMark(TXmlBOMOpt Value) { FStreamBuilder->SetUseByteOrderMark(Value); }
TDomSerializationEvent TDomToXmlParser::OnAfterWrite() const { return FStreamBuilder->OnAfterWrite; }
void TDomToXmlParser::SetOnAfterWrite(TDomSerializationEvent Value) { FStreamBuilder->OnAfterWrite = Value; }
TDomSerializationEvent TDomToXmlParser::OnBeforeWrite() const { return FStreamBuilder->OnBeforeWrite; }
void TDomToXmlParser::SetOnBeforeWrite(TDomSerializationEvent Value) { FStreamBuilder->OnBeforeWrite = Value; }

bool TDomToXmlParser::StrictErrorChecking() const { return FDomReader->NextHandler() == FWFTestHandler; }

void TDomToXmlParser::SetStrictErrorChecking(bool Value) {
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
    if (!DOMImpl()) throw EAccessViolation(u"DOMImplementation not specified.");
    if (!Destination) throw EAccessViolation(u"Destination stream not specified.");
    if (!WNode) throw EAccessViolation(u"Source node not specified.");
    FDomReader->SetDOMImpl(DOMImpl());
    FStreamBuilder->SetDefaultEncoding(FUseActiveCodePage ? String(XmlAnsiCodePage) : Encoding);
    auto source = std::make_unique<TXmlOutputSource>(Destination, FBufferSize);
    source->SetWriteLFOption(FWriteLFOption);
    bool ok = false;
    try {
        FStreamBuilder->SetOutputSource(source.get());
        ok = FDomReader->Parse(WNode) && !FStreamBuilder->WriteFailed();
    } catch (...) {
        FStreamBuilder->SetOutputSource(nullptr);
        throw;
    }
    FStreamBuilder->SetOutputSource(nullptr);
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
    try {
        ok = WriteToStream(WNode, u"UTF-16LE", &stream);
    } catch (...) {
        FUseActiveCodePage = useActiveCodePage;
        throw;
    }
    FUseActiveCodePage = useActiveCodePage;
    S = stream.DataString();
    return ok;
}
