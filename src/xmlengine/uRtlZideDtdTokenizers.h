// DTD subsets: the parameter-entity repository and the subset tokenizers that cut an internal or
// external subset into declaration signals.
#pragma once

#include <memory>
#include <vector>

#include "xmlengine/uRtlZideInputSource.h"
#include "xmlengine/uRtlZideSignals.h"

class TXmlCustomReader;
class TDomPERepository;

enum TDomEntityType : uint8_t { etExternal_Entity, etInternal_Entity };

class TDomPEInfoObject : public TObject {
    QX_CLASS(TDomPEInfoObject, TObject)
public:
    // Internal entity; the value has its character and predefined references replaced.
    TDomPEInfoObject(TDomPERepository* AOwner, const String& EntityName, const String& LitValue);
    // External parsed entity; its text is fetched on first use.
    static TDomPEInfoObject* CreateExtParsed(TDomPERepository* AOwner, const String& EntityName,
                                             const String& ABaseUri, const String& PubId, const String& SysId);
    String EntityURI() const;
    void Update();

    const String& BaseUri() const { return FBaseUri; }
    TDomEntityType EntityType() const { return FEntityType; }
    bool UpdateAttempted() const { return FUpdateAttempted; }
    TXmlErrorType UpdateError() const { return FUpdateError; }
    const String& LiteralValue() const { return FLiteralValue; }
    const String& NodeName() const { return FNodeName; }
    TDomPERepository* OwnerRepository() const { return FOwnerRepository; }
    const String& PublicId() const { return FPublicId; }
    const String& SystemId() const { return FSystemId; }

private:
    TDomPEInfoObject() = default;
    String FBaseUri;
    TDomEntityType FEntityType = etInternal_Entity;
    bool FUpdateAttempted = true;
    TXmlErrorType FUpdateError = ET_NONE;
    String FLiteralValue;
    String FNodeName;
    TDomPERepository* FOwnerRepository = nullptr;
    String FPublicId;
    String FSystemId;
};

class TDomPERepository : public TObject {
    QX_CLASS(TDomPERepository, TObject)
public:
    explicit TDomPERepository(TXmlCustomReader* AOwner);
    ~TDomPERepository() override;
    TDomPERepository(const TDomPERepository&) = delete;
    TDomPERepository& operator=(const TDomPERepository&) = delete;

    virtual void ResolveExternalText(const String& BaseUri, const String& PubId, const String& SysId, String& Text,
                                     TXmlErrorType& Error);
    virtual void Clear();
    virtual bool Delete(const String& Name);
    virtual TXmlErrorType ResolvePE(const String& Name, bool AcceptExtEntity, String& Value, String& PubId,
                                    String& SysId);
    // False when the name is already declared (the first declaration wins).
    bool Add(const String& Name, const String& Value);
    bool Add(const String& Name, const String& BaseUri, const String& PubId, const String& SysId);
    bool IsExternal(const String& Name) const;

    TXmlCustomReader* OwnerReader() const { return FOwner; }

private:
    bool Store(TDomPEInfoObject* Info);
    TXmlCustomReader* FOwner;
    std::unique_ptr<TUtilsWideStringList> FPEList;
};

enum TXmlDtdAbstractTokenType : uint8_t {
    DTD_ABSTRACT_ATTLIST_DECL_TOKEN,
    DTD_ABSTRACT_COMMENT_TOKEN,
    DTD_ABSTRACT_CONDITIONAL_SECTION_TOKEN,
    DTD_ABSTRACT_ELEMENT_DECL_TOKEN,
    DTD_ABSTRACT_END_OF_SOURCE_TOKEN,
    DTD_ABSTRACT_ENTITY_DECL_TOKEN,
    DTD_ABSTRACT_EXT_PARAMETER_ENTITY_REF_TOKEN,
    DTD_ABSTRACT_IGNORABLE_WHITESPACE_TOKEN,
    DTD_ABSTRACT_INVALID_MARKUP_TOKEN,
    DTD_ABSTRACT_NOTATION_DECL_TOKEN,
    DTD_ABSTRACT_PARAMETER_ENTITY_DECL_TOKEN,
    DTD_ABSTRACT_PI_TOKEN,
    DTD_ABSTRACT_START_OF_SOURCE_TOKEN
};

using TDomLocationEvent = TMethodEvent<TObject*, IDomLocator*>;
using TDomWideStringLocationEvent = TMethodEvent<TObject*, const String&, IDomLocator*>;

// Parameter-entity replacement texts nest at most this deep, and one subset expands to at most this
// many characters: a DTD of nested entities that would grow beyond that is refused.
constexpr Integer XML_MAX_PE_NESTING = 64;
constexpr Int64 XML_MAX_PE_EXPANSION = 4 * 1024 * 1024;

class TXmlCustomSubsetTokenizer : public TUtilsNoRefCount, public IDomLocator {
    QX_CLASS(TXmlCustomSubsetTokenizer, TUtilsNoRefCount)
    QX_INTERFACES(TUtilsNoRefCount, IDomLocator)
public:
    ~TXmlCustomSubsetTokenizer() override;

    Int64 EndByteNumber() override { return FEnd.ByteCount; }
    Int64 EndCharNumber() override { return FEnd.CharCount; }
    Int64 EndColumnNumber() override { return FEnd.CharsInLine; }
    Int64 EndLineNumber() override { return FEnd.Line; }
    Int64 EndTabsInLine() override { return FEnd.TabsInLine; }
    TDtdObject* RelatedDtdObject() override { return nullptr; }
    TDomNode* RelatedNode() override { return nullptr; }
    Int64 StartByteNumber() override { return FStart.ByteCount; }
    Int64 StartCharNumber() override { return FStart.CharCount; }
    Int64 StartColumnNumber() override { return FStart.CharsInLine; }
    Int64 StartLineNumber() override { return FStart.Line; }
    Int64 StartTabsInLine() override { return FStart.TabsInLine; }
    String Uri() override { return FSystemId; }

    virtual void Next();
    virtual bool AllowPEsInMarkup() const { return FAllowPEsInMarkup; }
    const String& Clue() const { return FClue; }
    TXmlSignal* CurrentSignal() const { return FCurrentSignal.get(); }
    String EntityDeclBaseUri() const;
    TXmlErrorType ErrorType() const { return FErrorType; }
    bool IsProcessingPE() const { return FFrames.size() > 1; }
    TDomPERepository* PERepository() const { return FPERepository; }
    const String& SystemId() const { return FSystemId; }
    TXmlDtdAbstractTokenType TokenType() const { return FTokenType; }

    TDomLocationEvent OnPEReference;
    TDomWideStringLocationEvent OnProcessingAttListDecl;

protected:
    TXmlCustomSubsetTokenizer(TXmlSimpleInputSource* AInputSource, TDomPERepository* APERepository);
    virtual bool AcceptExtEntity() const = 0;

    struct TFrame {
        String Name; // parameter entity whose text this is; empty for the subset's own text
        String Text;
        size_t Pos = 0;
    };
    bool AtEnd() const;
    Char Peek() const;
    bool LookingAt(const char16_t* s) const;
    void Skip(size_t n);
    bool SkipWhiteSpace();
    void PopFinishedFrames();
    // A reference between declarations: pushes its replacement text; false with the error set otherwise.
    bool PushPE(const String& Name);
    // The declaration up to its ">" with parameter-entity references expanded where they are allowed.
    bool ReadDeclText(String& Text, TXmlErrorType Provisional);
    bool ExpandPEsIn(const String& S, String& Result, Integer Depth);
    void SetError(TXmlErrorType E, const String& AClue = String()) {
        FErrorType = E;
        FClue = AClue;
    }
    void ReadComment();
    void ReadPI();
    void ReadConditionalSection();
    void ReadConditionalSectionEnd();
    void ReadElementDecl();
    void ReadAttListDecl();
    void ReadEntityDecl();
    void ReadNotationDecl();
    void DeliverAttrDef();
    bool ReadExternalId(const String& Text, size_t& i, String& PubId, String& SysId, bool SystemOptional);

    bool FAllowConditionalSections = true;
    bool FAllowPEsInMarkup = false;
    bool FSkipExtPEs = false;
    String FAttDeclElementType;
    bool FAttDeclInPE = false;
    String FClue;
    std::vector<String> FCondSectStartPEName;
    std::unique_ptr<TXmlSignal> FCurrentSignal;
    String FEntityDeclBaseUri;
    TXmlErrorType FErrorType = ET_NONE;
    TDomPERepository* FPERepository;
    TXmlDtdAbstractTokenType FTokenType = DTD_ABSTRACT_START_OF_SOURCE_TOKEN;
    String FPendingAttrDefs;
    std::vector<TFrame> FFrames;
    Int64 FExpanded = 0;
    String FSystemId;
    TUtilsUCS4CharData FStart;
    TUtilsUCS4CharData FEnd;
};

class TXmlExtSubsetTokenizer : public TXmlCustomSubsetTokenizer {
    QX_CLASS(TXmlExtSubsetTokenizer, TXmlCustomSubsetTokenizer)
public:
    TXmlExtSubsetTokenizer(TXmlInputSource* AInputSource, TDomPERepository* APERepository);

protected:
    bool AcceptExtEntity() const override { return true; }
};

class TXmlIntSubsetTokenizer : public TXmlCustomSubsetTokenizer {
    QX_CLASS(TXmlIntSubsetTokenizer, TXmlCustomSubsetTokenizer)
public:
    TXmlIntSubsetTokenizer(TXmlSimpleInputSource* AInputSource, TDomPERepository* APERepository);
    bool ResolveExtPEs() const { return !FSkipExtPEs; }
    void SetResolveExtPEs(bool Value) { FSkipExtPEs = !Value; }

protected:
    bool AcceptExtEntity() const override { return !FSkipExtPEs; }
};
