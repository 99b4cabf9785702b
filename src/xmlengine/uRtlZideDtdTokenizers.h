// DTD subsets: the parameter-entity repository and the subset tokenizers that cut an internal or
// external subset into declaration signals.
#pragma once

#include <memory>
#include <vector>

#include "xmlengine/uRtlZideInputSource.h"
#include "xmlengine/uRtlZideSignals.h"
#include "xmlengine/uRtlZideTokenizers.h"

// Turns the text of a DTD subset into declaration signals through three layers. A detail tokenizer
// cuts one text into lexical tokens. Above it, a stack of such tokenizers reads the replacement
// text of a parameter entity in place of its reference. On top, a subset tokenizer steps through
// those tokens and keeps the current token type, error and signal for its caller. Declared
// parameter entities live in a repository that the subset tokenizer points to but does not own.
// The internal and external variants differ in whether external entities are accepted.
class TXmlCustomReader;
class TDomPERepository;

enum TDomEntityType : uint8_t { etExternal_Entity, etInternal_Entity };

// One declared parameter entity, either internal with its value at hand or external with
// identifiers from which the text is fetched. The two kinds are made in different ways: the public
// constructor takes a value, while the static function takes the base URI and the two identifiers.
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
    // Starts as true, so an object counts as already fetched unless the code that makes it clears
    // the flag. An internal entity has nothing to fetch.
    bool FUpdateAttempted = true;
    TXmlErrorType FUpdateError = ET_NONE;
    String FLiteralValue;
    String FNodeName;
    TDomPERepository* FOwnerRepository = nullptr;
    String FPublicId;
    String FSystemId;
};

// Holds the parameter entities declared so far, looked up by name. The list belongs to the
// repository, whereas the reader is a plain pointer and must be kept alive by someone else.
// Copying is disabled because entries carry a pointer back to their repository, which a copy would
// leave pointing at the old one.
class TDomPERepository : public TObject {
    QX_CLASS(TDomPERepository, TObject)
public:
    explicit TDomPERepository(TXmlCustomReader* AOwner);
    ~TDomPERepository() override;
    TDomPERepository(const TDomPERepository&) = delete;
    TDomPERepository& operator=(const TDomPERepository&) = delete;

    // The fetched text and the outcome come back through the last two parameters, so a caller must
    // look at Error before using Text. Being virtual, it lets a descendant supply external text in
    // another way.
    virtual void ResolveExternalText(const String& BaseUri, const String& PubId, const String& SysId, String& Text,
                                     TXmlErrorType& Error);
    virtual void Clear();
    virtual bool Delete(const String& Name);
    // The outcome is the return value; the value and both identifiers are handed back through the
    // reference parameters. AcceptExtEntity lets the caller state whether an external entity may
    // be used for this lookup.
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

// What a subset tokenizer reports to its caller: whole declarations, comments and sections, as
// opposed to the lexical pieces of TXmlDtdDetailTokenType below.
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
// (Sender, EntityName, in/out EntityValue, PubId, SysId, Error)
using TDomResolveEntityEvent = TMethodEvent<TObject*, const String&, String&, String&, String&, TXmlErrorType&>;

// Parameter-entity replacement texts nest at most this deep, and one subset expands to at most this
// many characters: a DTD of nested entities that would grow beyond that is refused.
constexpr Integer XML_MAX_PE_NESTING = 64;
// Works out to 4194304 characters. It is an Int64 like the FExpanded counters, so that running
// totals and the limit are compared in the same type.
constexpr Int64 XML_MAX_PE_EXPANSION = 4 * 1024 * 1024;

// Lexical pieces from which the declarations are put together. A declaration arrives as a start
// token, then keywords, strings, operators and whitespace, then an end token; a processing
// instruction arrives as separate target and content tokens.
enum TXmlDtdDetailTokenType : uint8_t {
    DTD_DETAIL_ATTLIST_DECL_START_TOKEN,
    DTD_DETAIL_COMMENT_TOKEN,
    DTD_DETAIL_COND_SECT_END_TOKEN,
    DTD_DETAIL_COND_SECT_OPENER_TOKEN,
    DTD_DETAIL_COND_SECT_START_TOKEN,
    DTD_DETAIL_DECL_END_TOKEN,
    DTD_DETAIL_ELEMENT_DECL_START_TOKEN,
    DTD_DETAIL_END_OF_SOURCE_TOKEN,
    DTD_DETAIL_ENTITY_DECL_START_TOKEN,
    DTD_DETAIL_INVALID_MARKUP_TOKEN,
    DTD_DETAIL_KEYWORD_TOKEN,
    DTD_DETAIL_NOTATION_DECL_START_TOKEN,
    DTD_DETAIL_OPERATOR_TOKEN,
    DTD_DETAIL_PARAMETER_ENTITY_REF_TOKEN,
    DTD_DETAIL_PI_CONTENT_TOKEN,
    DTD_DETAIL_PI_TARGET_TOKEN,
    DTD_DETAIL_QUOTED_STRING_TOKEN,
    DTD_DETAIL_START_OF_SOURCE_TOKEN,
    DTD_DETAIL_UNQUOTED_STRING_TOKEN,
    DTD_DETAIL_WHITESPACE_TOKEN
};

// Where references to parameter entities are replaced. Only petResolve also allows them inside
// markup, which is what AllowPEsInMarkup tests; the other two limit replacement to the places
// between declarations, and the last one leaves external entities out.
enum TXmlPERefTreatment : uint8_t { petResolve, petResolveInDeclSep, petResolveInDeclSepSkipExt };

// Cuts the characters of one DTD text into lexical tokens.
class TXmlDtdDetailTokenizer : public TXmlCustomTokenizer {
    QX_CLASS(TXmlDtdDetailTokenizer, TXmlCustomTokenizer)
public:
    // The flag is fixed for the life of the tokenizer and can be read back through
    // IsPERefInDeclSep. A tokenizer on the stack thus remembers what kind of place its text was
    // referenced from.
    TXmlDtdDetailTokenizer(TXmlSimpleInputSource* InputSource, bool AIsPERefInDeclSep);
    void Next() override;
    // Skips the content of an IGNORE section up to the "]]>" that balances its opener.
    virtual void NextEndOfIgnoredCondSect();
    TXmlDtdDetailTokenType TokenType() const { return FTokenType; }
    bool IsPERefInDeclSep() const { return FIsPERefInDeclSep; }

private:
    void ReadComment();
    void ReadOpener(const char16_t* Rest, TXmlDtdDetailTokenType Type, TXmlErrorType Error, const char16_t* Clue);
    void ReadPIPart();
    void AppendUnquoted();

    bool FIsPERefInDeclSep;
    // Target and content of a processing instruction are two tokens, so this state has to survive
    // from one call of Next to the following one.
    bool FInPI = false;
    TXmlDtdDetailTokenType FLastTokenType = DTD_DETAIL_START_OF_SOURCE_TOKEN;
    TXmlDtdDetailTokenType FTokenType = DTD_DETAIL_START_OF_SOURCE_TOKEN;
};

// A stack of detail tokenizers: the replacement texts of parameter-entity references are read in
// place of the references.
class TXmlDtdDetailPETokenizer : public TUtilsNoRefCount, public IDomLocator {
    QX_CLASS(TXmlDtdDetailPETokenizer, TUtilsNoRefCount)
    QX_INTERFACES(TUtilsNoRefCount, IDomLocator)
public:
    TXmlDtdDetailPETokenizer(TXmlSimpleInputSource* AInputSource, bool AIsPERefInDeclSep);
    ~TXmlDtdDetailPETokenizer() override;

    // All location calls answer for the text on top of the stack. While a replacement text is
    // being read, positions and URI are those of that text and not of the document holding the
    // reference.
    Int64 EndByteNumber() override { return Current()->EndByteNumber(); }
    Int64 EndCharNumber() override { return Current()->EndCharNumber(); }
    Int64 EndColumnNumber() override { return Current()->EndColumnNumber(); }
    Int64 EndLineNumber() override { return Current()->EndLineNumber(); }
    Int64 EndTabsInLine() override { return Current()->EndTabsInLine(); }
    TDtdObject* RelatedDtdObject() override { return nullptr; }
    TDomNode* RelatedNode() override { return nullptr; }
    Int64 StartByteNumber() override { return Current()->StartByteNumber(); }
    Int64 StartCharNumber() override { return Current()->StartCharNumber(); }
    Int64 StartColumnNumber() override { return Current()->StartColumnNumber(); }
    Int64 StartLineNumber() override { return Current()->StartLineNumber(); }
    Int64 StartTabsInLine() override { return Current()->StartTabsInLine(); }
    String Uri() override { return Current()->Uri(); }

    // The bottom level is the caller's own text, so one level means no entity is open. Inside an
    // entity referenced from another entity there are three levels.
    virtual bool IsProcessingPE() const { return FLevels.size() > 1; }
    virtual void Next();
    virtual void NextEndOfIgnoredCondSect() { Current()->NextEndOfIgnoredCondSect(); }

    // Defined apart from the simple forwards around it, as is ErrorType, because the stack has an
    // error of its own in FErrorType besides that of the current tokenizer.
    TXmlDtdDetailTokenType TokenType() const;
    String TokenValue() const { return Current()->TokenValue(); }
    const String& Clue() const { return Current()->Clue(); }
    TXmlErrorType ErrorType() const;
    bool IsPERefInDeclSep() const { return Current()->IsPERefInDeclSep(); }
    // Name stored with the top level, so it changes whenever a replacement text is entered or
    // left. Code that needs to know where a construct began must copy it at that time.
    const String& CurrentPEName() const { return FLevels.back().Name; }
    bool IsInMarkup() const { return FIsInMarkup; }
    TXmlPERefTreatment PERefTreatment() const { return FPERefTreatment; }
    void SetPERefTreatment(TXmlPERefTreatment Value) { FPERefTreatment = Value; }

    TDomResolveEntityEvent OnResolveParameterEntity;

private:
    // Member order matters: members are destroyed in reverse order, so the tokenizer goes before
    // the source it reads from.
    struct TLevel {
        std::unique_ptr<TXmlSimpleInputSource> Source; // none for the bottom level (the caller's)
        std::unique_ptr<TXmlDtdDetailTokenizer> Tokenizer;
        String Name;
    };
    // Needs at least one level, since back() on an empty vector is undefined. The bottom level
    // must therefore stay on the stack as long as the object is in use.
    TXmlDtdDetailTokenizer* Current() const { return FLevels.back().Tokenizer.get(); }
    // False with the own error set when the reference cannot be read in place.
    bool PushReference(TXmlDtdDetailTokenType Remembered);

    Integer FBufSize;
    TXmlErrorType FErrorType = ET_NONE;
    std::vector<TLevel> FLevels;
    TXmlPERefTreatment FPERefTreatment = petResolve;
    bool FIsInMarkup = false;
    // Running count for the expansion limit. It belongs to the whole stack and not to a level, so
    // leaving an entity does not by itself lower it.
    Int64 FExpanded = 0;
};

// Common base of both subset tokenizers. Callers drive it with Next and then read TokenType,
// ErrorType, Clue and CurrentSignal, which describe the latest step.
class TXmlCustomSubsetTokenizer : public TUtilsNoRefCount, public IDomLocator {
    QX_CLASS(TXmlCustomSubsetTokenizer, TUtilsNoRefCount)
    QX_INTERFACES(TUtilsNoRefCount, IDomLocator)
public:
    ~TXmlCustomSubsetTokenizer() override;

    Int64 EndByteNumber() override { return FPETokenizer->EndByteNumber(); }
    Int64 EndCharNumber() override { return FPETokenizer->EndCharNumber(); }
    Int64 EndColumnNumber() override { return FPETokenizer->EndColumnNumber(); }
    Int64 EndLineNumber() override { return FPETokenizer->EndLineNumber(); }
    Int64 EndTabsInLine() override { return FPETokenizer->EndTabsInLine(); }
    TDtdObject* RelatedDtdObject() override { return nullptr; }
    TDomNode* RelatedNode() override { return nullptr; }
    Int64 StartByteNumber() override { return FPETokenizer->StartByteNumber(); }
    Int64 StartCharNumber() override { return FPETokenizer->StartCharNumber(); }
    Int64 StartColumnNumber() override { return FPETokenizer->StartColumnNumber(); }
    Int64 StartLineNumber() override { return FPETokenizer->StartLineNumber(); }
    Int64 StartTabsInLine() override { return FPETokenizer->StartTabsInLine(); }
    String Uri() override { return FPETokenizer->Uri(); }

    virtual void Next();
    virtual bool AllowPEsInMarkup() const { return FPETokenizer->PERefTreatment() == petResolve; }
    const String& Clue() const { return FClue; }
    // The tokenizer keeps ownership. The pointer is good only until the signal is replaced, so a
    // caller must not delete it or hold it across a call of Next.
    TXmlSignal* CurrentSignal() const { return FCurrentSignal.get(); }
    String EntityDeclBaseUri() const;
    TXmlErrorType ErrorType() const { return FErrorType; }
    bool IsProcessingPE() const { return FPETokenizer->IsProcessingPE(); }
    TDomPERepository* PERepository() const { return FPERepository; }
    String SystemId() const { return FPETokenizer->Uri(); }
    TXmlDtdAbstractTokenType TokenType() const { return FTokenType; }

    TDomLocationEvent OnPEReference;
    TDomWideStringLocationEvent OnProcessingAttListDecl;

protected:
    TXmlCustomSubsetTokenizer(TXmlSimpleInputSource* AInputSource, TDomPERepository* APERepository);
    // Lets a descendant decide whether external entities may be used: the external subset accepts
    // them always, the internal one according to its current setting.
    virtual bool AcceptExtEntity() const = 0;
    // Its parameters match TDomResolveEntityEvent, so it can serve as the OnResolveParameterEntity
    // handler of the tokenizer stack; the two signatures must change together.
    void ResolveParameterEntity(TObject* Sender, const String& EntityName, String& EntityValue, String& PubId,
                                String& SysId, TXmlErrorType& Error);

    // Sets both fields at once. Leaving out the clue clears the former one, so an old clue cannot
    // stay beside a new error.
    void SetError(TXmlErrorType E, const String& AClue = String()) {
        FErrorType = E;
        FClue = AClue;
    }
    // The next lexical token; false (with its error taken) when that error is fatal.
    bool Step();
    TXmlDtdDetailTokenType T() const { return FPETokenizer->TokenType(); }
    bool Unquoted(const char16_t* Value) const;
    // The entity value with the parameter-entity references replaced where they are allowed.
    TXmlErrorType ExpandPEsInValue(const String& S, String& Result);
    void ReadPI();
    void ReadElementDecl();
    // False when the declaration yields no token (no definitions): the caller reads on.
    bool ReadAttListDecl();
    void DeliverAttrDef();
    void ReadEntityDecl();
    void ReadNotationDecl();
    // False when the section yields no token: the caller reads on.
    bool ReadCondSectStart();
    bool ReadCondSectEnd(bool Ignored);

    bool FAllowConditionalSections = true;
    String FAttDeclElementType;
    // State of an attribute-list declaration that outlives one call of Next, since a single
    // declaration can hold several definitions and each is delivered by itself.
    bool FAttDeclInPE = false;
    String FClue;
    std::vector<String> FCondSectBracketPEName;
    std::vector<String> FCondSectStartPEName;
    std::unique_ptr<TXmlSignal> FCurrentSignal;
    String FEntityDeclBaseUri;
    TXmlErrorType FErrorType = ET_NONE;
    TDomPERepository* FPERepository;
    TXmlDtdAbstractTokenType FTokenType = DTD_ABSTRACT_START_OF_SOURCE_TOKEN;
    std::vector<String> FOpeningBracketPEName;
    String FPendingAttrDefs;
    size_t FPendingAttrDefsAt = 0;  // where the definitions not yet delivered begin
    // The location and state methods above use this pointer without a null check, so it must be
    // set before any of them is called.
    std::unique_ptr<TXmlDtdDetailPETokenizer> FPETokenizer;
    // Counter of the subset tokenizer itself, separate from the one in the stack of detail
    // tokenizers.
    Int64 FExpanded = 0;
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
    bool ResolveExtPEs() const { return FPETokenizer->PERefTreatment() != petResolveInDeclSepSkipExt; }
    // Switches between the two treatments that keep references out of markup and never selects
    // petResolve. For example, SetResolveExtPEs(false) stores petResolveInDeclSepSkipExt, after
    // which ResolveExtPEs and AcceptExtEntity both return false.
    void SetResolveExtPEs(bool Value) {
        FPETokenizer->SetPERefTreatment(Value ? petResolveInDeclSep : petResolveInDeclSepSkipExt);
    }

protected:
    bool AcceptExtEntity() const override { return ResolveExtPEs(); }
};
