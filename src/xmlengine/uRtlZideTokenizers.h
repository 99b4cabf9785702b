// Pull tokenizers: the document tokenizer, the doctype-declaration tokenizer and the
// content-model and attribute-value tokenizers.
#pragma once

#include <memory>

#include "platform/xmlsupport/WideStrUtils.h"
#include "xmlengine/uRtlZideErrors.h"
#include "xmlengine/uRtlZideInputSource.h"

enum TXmlDocTokenType : uint8_t {
    XML_CDATA_TOKEN,
    XML_CHAR_REF_DEC_TOKEN,
    XML_CHAR_REF_HEX_TOKEN,
    XML_COMMENT_TOKEN,
    XML_DOCTYPE_TOKEN,
    XML_EMPTY_ELEMENT_TAG_TOKEN,
    XML_END_OF_SOURCE_TOKEN,
    XML_END_TAG_TOKEN,
    XML_ENTITY_REF_TOKEN,
    XML_PCDATA_TOKEN,
    XML_PI_TOKEN,
    XML_START_OF_SOURCE_TOKEN,
    XML_START_TAG_TOKEN
};

enum TXmlDoctypeDeclTokenType : uint8_t {
    DOCTYPE_END_OF_SOURCE_TOKEN,
    DOCTYPE_INTSUBSET_TOKEN,
    DOCTYPE_NAME_TOKEN,
    DOCTYPE_PUBID_TOKEN,
    DOCTYPE_START_OF_SOURCE_TOKEN,
    DOCTYPE_SYSID_TOKEN
};

enum TXmlElementCMTokenType : uint8_t {
    DTD_ECM_ANY_KEYWORD_TOKEN,
    DTD_ECM_CLOSING_BRACKET_TOKEN,
    DTD_ECM_EMPTY_KEYWORD_TOKEN,
    DTD_ECM_END_OF_SOURCE_TOKEN,
    DTD_ECM_FREQUENCY_TOKEN,
    DTD_ECM_INVALID_MARKUP_TOKEN,
    DTD_ECM_NAME_TOKEN,
    DTD_ECM_OPENING_BRACKET_TOKEN,
    DTD_ECM_PCDATA_KEYWORD_TOKEN,
    DTD_ECM_SEPARATOR_TOKEN,
    DTD_ECM_START_OF_SOURCE_TOKEN
};

enum TXmlAttrValueTokenType : uint8_t {
    ATTR_CHAR_REF,
    ATTR_END_OF_SOURCE_TOKEN,
    ATTR_ENTITY_REF,
    ATTR_START_OF_SOURCE_TOKEN,
    ATTR_TEXT
};

// Locator of the current token, computed from the records of its first and last character.
class TXmlTokenLocator : public TUtilsNoRefCount, public IDomLocator {
    QX_CLASS(TXmlTokenLocator, TUtilsNoRefCount)
    QX_INTERFACES(TUtilsNoRefCount, IDomLocator)
public:
    Int64 EndByteNumber() override { return FTokenEnd.ByteCount; }
    Int64 EndCharNumber() override { return FTokenEnd.CharCount; }
    Int64 EndColumnNumber() override { return FTokenEnd.CharsInLine; }
    Int64 EndLineNumber() override { return FTokenEnd.Line; }
    Int64 EndTabsInLine() override { return FTokenEnd.TabsInLine; }
    TDtdObject* RelatedDtdObject() override { return nullptr; }
    TDomNode* RelatedNode() override { return nullptr; }
    Int64 StartByteNumber() override { return FTokenStart.ByteCount - FTokenStart.Size; }
    Int64 StartCharNumber() override { return FTokenStart.CharCount; }
    Int64 StartColumnNumber() override { return FTokenStart.CharsInLine; }
    Int64 StartLineNumber() override { return FTokenStart.Line; }
    Int64 StartTabsInLine() override { return FTokenStart.TabsInLine; }
    String Uri() override;

    virtual String TokenValue() const { return FTokenValue->Value(); }
    // The token's text without a copy; valid until the next call of Next.
    const String& TokenText() const { return FTokenValue->Value(); }
    // The records of the token's first and last character, which the positions above are read from.
    const TUtilsUCS4CharData& TokenStart() const { return FTokenStart; }
    const TUtilsUCS4CharData& TokenEnd() const { return FTokenEnd; }
    const String& SourceUri() const { return Source()->SystemId(); }
    TXmlErrorType ErrorType() const { return FErrorType; }
    const String& Clue() const { return FClue; }
    virtual void Next() = 0;

protected:
    TXmlTokenLocator();
    // The source the locator's records and Uri come from.
    virtual TXmlSimpleInputSource* Source() const = 0;

    // Reading helpers over the source, which the derived constructors hand over with SetReadSource:
    // a character costs no virtual call for Source().
    void SetReadSource(TXmlSimpleInputSource* S) { FReadSource = S; }
    UCS4Char Current() const { return FReadSource->CurrentCharInfo().CodePoint; }
    UCS4Char Lookahead() const { return FReadSource->NextCharInfo().CodePoint; }
    void Advance() { FReadSource->Next(); }
    void Append() { FTokenValue->AddUCS4Char(Current()); }
    // Advance and Append while the look-ahead is neither the end nor one of Stops.
    void AppendWhileNot(const TUtilsAsciiSet& Stops) { FReadSource->NextWhileNot(Stops, FTokenValue->Buffer()); }
    void StartAtLookahead() { FTokenStart = FReadSource->NextCharInfo(); }
    void StartAtCurrent() { FTokenStart = FReadSource->CurrentCharInfo(); }
    void EndAtCurrent() { FTokenEnd = FReadSource->CurrentCharInfo(); }
    void EndAtPrevious() { FTokenEnd = FReadSource->PreviousCharInfo(); }
    void SetError(TXmlErrorType E, const String& AClue) {
        FErrorType = E;
        FClue = AClue;
    }
    void BeginToken() {
        FTokenValue->Clear();
        FErrorType = ET_NONE;
        FClue.clear();
    }

    String FClue;
    TXmlErrorType FErrorType = ET_NONE;
    TUtilsUCS4CharData FTokenEnd;
    TUtilsUCS4CharData FTokenStart;
    std::unique_ptr<TUtilsCustomWideStr> FTokenValue;

private:
    TXmlSimpleInputSource* FReadSource = nullptr; // what Source() answers
};

// Base of the tokenizers that read an input source they do not own.
class TXmlCustomTokenizer : public TXmlTokenLocator {
    QX_CLASS(TXmlCustomTokenizer, TXmlTokenLocator)
public:
    // Raises ENot_Supported_Err "Input source not specified." without a source.
    explicit TXmlCustomTokenizer(TXmlSimpleInputSource* InputSource);

protected:
    TXmlSimpleInputSource* Source() const override { return FInputSource; }
    TXmlSimpleInputSource* FInputSource;
};

// The pull lexer of a document entity.
class TXmlDocTokenizer : public TXmlCustomTokenizer {
    QX_CLASS(TXmlDocTokenizer, TXmlCustomTokenizer)
public:
    explicit TXmlDocTokenizer(TXmlSimpleInputSource* InputSource);
    void Next() override;
    TXmlDocTokenType TokenType() const { return FTokenType; }

private:
    void ReadReference();
    void ReadPCData();
    void ReadMarkup();
    void ReadComment();
    void ReadCDataSection();
    void ReadDoctype();
    void ReadEndTag();
    void ReadProcessingInstruction();
    void ReadStartTag();
    // Compares the lookahead with each character of S in turn, advancing after each match.
    bool MatchLookahead(const char16_t* S);

    TXmlDocTokenType FTokenType = XML_START_OF_SOURCE_TOKEN;
};

// Splits the value of a document type declaration into name, identifiers and internal subset.
class TXmlDoctypeDeclTokenizer : public TXmlTokenLocator {
    QX_CLASS(TXmlDoctypeDeclTokenizer, TXmlTokenLocator)
public:
    TXmlDoctypeDeclTokenizer(const String& S, const String& DocumentUri, Int64 InitialByteCount,
                             Int64 InitialCharCount, Int64 InitialCharsInLine, Int64 InitialTabsInLine,
                             Int64 InitialLine);
    ~TXmlDoctypeDeclTokenizer() override;
    void Next() override;
    TXmlDoctypeDeclTokenType TokenType() const { return FTokenType; }

protected:
    TXmlSimpleInputSource* Source() const override { return FInputSource.get(); }

private:
    void SkipWhiteSpace();
    bool MatchLookahead(const char16_t* S);
    void ReadLiteral(UCS4Char Quote);
    void ScanInternalSubset();

    std::unique_ptr<TUtilsWideStringStream> FStringStream;
    std::unique_ptr<TXmlSimpleInputSource> FInputSource;
    TXmlDoctypeDeclTokenType FTokenType = DOCTYPE_START_OF_SOURCE_TOKEN;
};

// Tokens of an element declaration's content model (contentspec).
class TXmlElementCMTokenizer : public TObject {
    QX_CLASS(TXmlElementCMTokenizer, TObject)
public:
    explicit TXmlElementCMTokenizer(const String& S);
    ~TXmlElementCMTokenizer() override;
    virtual String TokenValue() const { return FTokenValue->Value(); }
    virtual void Next();
    TXmlElementCMTokenType TokenType() const { return FTokenType; }
    TXmlErrorType ErrorType() const { return FErrorType; }
    const String& Clue() const { return FClue; }

private:
    String FClue;
    bool FBracketFound = false;
    TXmlErrorType FErrorType = ET_NONE;
    std::unique_ptr<TUtilsWideStringStream> FStringStream;
    std::unique_ptr<TUtilsUCS4Reader> FUCS4Reader;
    TXmlElementCMTokenType FTokenType = DTD_ECM_START_OF_SOURCE_TOKEN;
    std::unique_ptr<TUtilsCustomWideStr> FTokenValue;
};

// Single characters and references of an attribute value or entity literal.
class TXmlAttrValueTokenizer : public TObject {
    QX_CLASS(TXmlAttrValueTokenizer, TObject)
public:
    explicit TXmlAttrValueTokenizer(const String& S);
    ~TXmlAttrValueTokenizer() override;
    virtual String TokenValue() const { return FTokenValue->Value(); }
    // Undecodable text raises EConvertError.
    virtual void Next();
    TXmlAttrValueTokenType TokenType() const { return FTokenType; }
    TXmlErrorType ErrorType() const { return FErrorType; }

private:
    TXmlErrorType FErrorType = ET_NONE;
    std::unique_ptr<TUtilsWideStringStream> FStringStream;
    std::unique_ptr<TUtilsUCS4Reader> FUCS4Reader;
    TXmlAttrValueTokenType FTokenType = ATTR_START_OF_SOURCE_TOKEN;
    std::unique_ptr<TUtilsCustomWideStr> FTokenValue;
};
