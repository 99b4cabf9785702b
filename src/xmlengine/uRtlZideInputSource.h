// Input sources: a byte stream or a string as code points with positions; TXmlInputSource also
// evaluates the XML or text declaration at the start of an entity.
#pragma once

#include <memory>

#include "platform/xmlsupport/Ucs4Reader.h"
#include "platform/xmlsupport/WideStringStream.h"
#include "xmlengine/uRtlZideTypes.h"

enum TDomXMLDeclType : uint8_t {
    DT_XML_DECLARATION,
    DT_TEXT_DECLARATION,
    DT_XML_OR_TEXT_DECLARATION,
    DT_UNSPECIFIED
};

// Name of the code page that stands for the system's ANSI code page in the ANSI-string constructors.
extern const char16_t* const XmlAnsiCodePage;

// The streams that the string constructors make; built before the reader part, freed after it.
struct TXmlInputSourceStreams {
    std::unique_ptr<TBytesStream> FStrStream;
    std::unique_ptr<TUtilsWideStringStream> FWStrStream;
    TStream* Stream() const {
        return FStrStream ? static_cast<TStream*>(FStrStream.get()) : FWStrStream.get();
    }
};

class TXmlSimpleInputSource : protected TXmlInputSourceStreams, public TUtilsUCS4Reader {
    QX_CLASS(TXmlSimpleInputSource, TUtilsUCS4Reader)
public:
    // The stream's bytes from its current position on; the stream stays the caller's.
    TXmlSimpleInputSource(TStream* Stream, const String& APublicId, const String& ASystemId, Integer ABufSize,
                          const String& AEncoding, Int64 InitialByteCount, Int64 InitialCharCount,
                          Int64 InitialCharsInLine, Int64 InitialTabsInLine, Int64 InitialLine);
    // S converted to the ANSI code page, then decoded as AEncoding says.
    TXmlSimpleInputSource(const String& S, const String& APublicId, const String& ASystemId, Integer ABufSize,
                          const String& AEncoding, Int64 InitialByteCount, Int64 InitialCharCount,
                          Int64 InitialCharsInLine, Int64 InitialTabsInLine, Int64 InitialLine);
    // S's UTF-16 code units, always read as UTF-16LE.
    TXmlSimpleInputSource(const String& S, const String& APublicId, const String& ASystemId, Integer ABufSize,
                          Int64 InitialByteCount, Int64 InitialCharCount, Int64 InitialCharsInLine,
                          Int64 InitialTabsInLine, Int64 InitialLine);
    ~TXmlSimpleInputSource() override;

    virtual String InputEncoding() const;
    const String& PublicId() const { return FPublicId; }
    const String& SystemId() const { return FSystemId; }

protected:
    // For the derived constructors that choose the stream themselves.
    TXmlSimpleInputSource(TXmlInputSourceStreams&& Streams, TStream* Stream, const String& APublicId,
                          const String& ASystemId, Integer ABufSize, const String& AEncoding,
                          Int64 InitialByteCount, Int64 InitialCharCount, Int64 InitialCharsInLine,
                          Int64 InitialTabsInLine, Int64 InitialLine);

    static TXmlInputSourceStreams AnsiStreams(const String& S);
    static TXmlInputSourceStreams WideStreams(const String& S);

private:
    String FPublicId;
    String FSystemId;
};

class TXmlInputSource : public TXmlSimpleInputSource {
    QX_CLASS(TXmlInputSource, TXmlSimpleInputSource)
public:
    TXmlInputSource(TStream* Stream, const String& APublicId, const String& ASystemId, Integer ABufSize,
                    const String& AEncoding, bool InclDecl, Int64 InitialByteCount, Int64 InitialCharCount,
                    Int64 InitialCharsInLine, Int64 InitialTabsInLine, Int64 InitialLine);
    TXmlInputSource(const String& S, const String& APublicId, const String& ASystemId, Integer ABufSize,
                    const String& AEncoding, bool InclDecl, Int64 InitialByteCount, Int64 InitialCharCount,
                    Int64 InitialCharsInLine, Int64 InitialTabsInLine, Int64 InitialLine);
    // The declared encoding is recorded but never switched to.
    TXmlInputSource(const String& S, const String& APublicId, const String& ASystemId, Integer ABufSize,
                    bool InclDecl, Int64 InitialByteCount, Int64 InitialCharCount, Int64 InitialCharsInLine,
                    Int64 InitialTabsInLine, Int64 InitialLine);

    TDomXMLDeclType DeclType() const { return FDeclType; }
    bool HasMalformedDecl() const { return FHasMalformedDecl; }
    const String& XmlEncoding() const { return FXmlEncoding; }
    TDomStandalone XmlStandalone() const { return FXmlStandalone; }
    const String& XmlVersion() const { return FXmlVersion; }

private:
    void Initialize(bool SwitchEncoding, bool InclDecl);
    bool EvaluateXmlOrTextDecl();
    void SwitchToDeclaredEncoding();

    TDomXMLDeclType FDeclType = DT_UNSPECIFIED;
    bool FHasMalformedDecl = false;
    String FXmlEncoding;
    TDomStandalone FXmlStandalone = STANDALONE_UNSPECIFIED;
    String FXmlVersion;
};
