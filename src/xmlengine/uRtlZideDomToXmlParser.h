// The engine's ready-made serializer: a DOM reader feeding a stream builder, writing a node or a whole
// document as XML text to a stream, a string or a wide string.
#pragma once

#include <vector>

#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideSerializer.h"

class TXmlStandardDomReader;
class TXmlWFTestHandler;

class TDomToXmlParser : public TXmlCustomParser {
    QX_CLASS(TDomToXmlParser, TXmlCustomParser)
    QX_PUBLISHED
public:
    explicit TDomToXmlParser(TComponent* AOwner = nullptr);
    ~TDomToXmlParser() override;

    Integer BufferSize() const { return FBufferSize; }
    // Raises ENot_Supported_Err below 1024.
    virtual void SetBufferSize(Integer Value);
    virtual bool GetIgnoreUnspecified();
    virtual void SetIgnoreUnspecified(bool Value);
    virtual bool GetIncludeXmlDecl();
    virtual void SetIncludeXmlDecl(bool Value);
    bool UseActiveCodePage() const { return FUseActiveCodePage; }
    virtual void SetUseActiveCodePage(bool Value) { FUseActiveCodePage = Value; }
    TCodecWriteLFOption WriteLFOption() const { return FWriteLFOption; }
    virtual void SetWriteLFOption(TCodecWriteLFOption Value) { FWriteLFOption = Value; }
    TXmlBOMOpt UseByteOrderMark() const;
    void SetUseByteOrderMark(TXmlBOMOpt Value);
    // the same choice as a set, as forms and property access by name give it
    TSet<TXmlBOMOptItem> ByteOrderMarks() const { return TSet<TXmlBOMOptItem>::FromBits(UseByteOrderMark()); }
    void SetByteOrderMarks(TSet<TXmlBOMOptItem> Value) { SetUseByteOrderMark(static_cast<TXmlBOMOpt>(Value.Bits())); }
    TDomSerializationEvent OnAfterWrite() const;
    void SetOnAfterWrite(TDomSerializationEvent Value);
    TDomSerializationEvent OnBeforeWrite() const;
    void SetOnBeforeWrite(TDomSerializationEvent Value);
    // True exactly when every signal passes the well-formedness test handler before it is written.
    bool StrictErrorChecking() const;
    void SetStrictErrorChecking(bool Value);

    void SetDOMImpl(TDomImplementation* Value) override;
    void SetErrorReportingEnabled(bool Value) override;

    // True when the whole node was written; false when the writing was aborted or something could not be
    // written faithfully (the details went to the DOM implementation's error event). A handler of a running
    // write that starts another write of this parser gets EInvalid_State_Err.
    virtual bool WriteToStream(TDomNode* WNode, const String& Encoding, TStream* Destination);
    // The text decoded with the system's ANSI code page.
    virtual bool WriteToString(TDomNode* WNode, const String& Encoding, String& S);
    // Written as "UTF-16LE".
    virtual bool WriteToWideString(TDomNode* WNode, String& S);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // The reader and the builder, linked into the chain with the parser's defaults.
    void MakeReader();
    void MakeBuilder();

    TXmlStandardDomReader* FDomReader = nullptr;
    Integer FBufferSize = 4096;
    TXmlStreamBuilder* FStreamBuilder = nullptr;
    bool FUseActiveCodePage = false;
    TXmlWFTestHandler* FWFTestHandler = nullptr;
    TCodecWriteLFOption FWriteLFOption = lwCRLF;
    // What the reader and the builder are set to: one made anew, after a handler freed the one in use, takes it.
    bool FStrictSetting = false;
    bool FIgnoreUnspecifiedSetting = true;
    bool FIncludeXmlDeclSetting = true;
    bool FByteOrderMarkSet = false;
    TXmlBOMOpt FByteOrderMarkSetting{};
    TDomSerializationEvent FOnBeforeWriteSetting;
    TDomSerializationEvent FOnAfterWriteSetting;
    // While a write runs: where the reader and the builder go when a handler of the write frees the parser.
    std::vector<TComponent*>* FHelpersOfWrite = nullptr;
};
