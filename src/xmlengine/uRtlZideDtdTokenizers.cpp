/*
 * Reads DTD text in three layers and turns it into declaration signals. The lowest cuts one input
 * into small tokens; the middle one stacks such readers, one level for each parameter entity being
 * read, and hides most references from the layer above; the top one joins tokens into whole
 * declarations. Parameter entities go into a repository passed in from outside as soon as they are
 * declared, so later references find them. Callers repeat Next up to the end token and take the
 * signal and the error after each call, because the following call replaces them.
 */
#include "xmlengine/uRtlZideDtdTokenizers.h"

#include "platform/xmlsupport/UriUtils.h"
#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideReaders.h"
#include "xmlengine/uRtlZideUtils.h"

using namespace XmlRules;

namespace {
constexpr UCS4Char EOS = UCS4_END_MARK;
// Covers both halves of a pair. Names may hold characters above U+FFFF, which take two units in a
// String, so a test of single units has to let the halves through.
bool IsSurrogate(Char c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsWs(UCS4Char c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }
// Characters that end an unquoted string (and a processing-instruction target, with "?").
bool EndsUnquoted(UCS4Char c) {
    switch (c) {
    case '"': case '%': case '\'': case '(': case ')': case ',': case '<': case '>': case '[': case ']': case '|':
        return true;
    default: return c == EOS || IsWs(c);
    }
}
} // namespace

// ---- TDomPEInfoObject ----

TDomPEInfoObject::TDomPEInfoObject(TDomPERepository* AOwner, const String& EntityName, const String& LitValue) {
    if (!AOwner) throw EAccessViolation(u"AOwner not specified.");
    if (!IsXmlName(EntityName)) throw EInvalid_Character_Err(u"Invalid character error.");
    // A literal whose references cannot be resolved raises the same exception as a bad name, so
    // the code that adds an entity has one kind of failure to deal with.
    try {
        FLiteralValue = XmlResolveReferences(LitValue, false);
    } catch (const Exception&) {
        throw EInvalid_Character_Err(u"Invalid character error.");
    }
    FOwnerRepository = AOwner;
    FNodeName = EntityName;
}

// Stores just the identifiers. The text is fetched by ResolvePE on first use, so an entity that is
// declared but not referenced costs no fetch. The checks come before the allocation, so a refused
// declaration leaves nothing to free; the caller owns the result.
TDomPEInfoObject* TDomPEInfoObject::CreateExtParsed(TDomPERepository* AOwner, const String& EntityName,
                                                    const String& ABaseUri, const String& PubId, const String& SysId) {
    if (!AOwner) throw EAccessViolation(u"AOwner not specified.");
    if (!IsXmlName(EntityName) || !XmlSignalRules::IsSystemLiteral(SysId) || !XmlSignalRules::IsPubidLiteral(PubId))
        throw EInvalid_Character_Err(u"Invalid character error.");
    auto* p = new TDomPEInfoObject();
    p->FOwnerRepository = AOwner;
    p->FNodeName = EntityName;
    p->FBaseUri = ABaseUri;
    p->FPublicId = PubId;
    p->FSystemId = SysId;
    p->FEntityType = etExternal_Entity;
    p->FUpdateAttempted = false;
    return p;
}

// The system identifier is relative to where the entity was declared, not to where it is used:
// with a base ending in "dtd/main.dtd", "a.ent" gives a URI ending in "dtd/a.ent".
String TDomPEInfoObject::EntityURI() const { return UriUtils::ResolveRelativeUri(FBaseUri, FSystemId); }

void TDomPEInfoObject::Update() {
    if (FEntityType != etExternal_Entity) return;
    // Set before the fetch so that it also holds when the resolver throws.
    FUpdateAttempted = true;
    FLiteralValue.clear();
    try {
        FOwnerRepository->ResolveExternalText(FBaseUri, FPublicId, FSystemId, FLiteralValue, FUpdateError);
    } catch (...) {
        // The fetch is not retried, so a resolver that raised must not leave an empty text marked as fine.
        FLiteralValue.clear();
        FUpdateError = ET_EXT_ENTITY_RESOURCE_NOT_FOUND;
        throw;
    }
}

// ---- TDomPERepository ----

TDomPERepository::TDomPERepository(TXmlCustomReader* AOwner) : FOwner(AOwner) {
    if (!AOwner) throw EAccessViolation(u"AOwner not specified.");
    FPEList = std::make_unique<TUtilsWideStringList>();
    FPEList->SetSorted(true);
    // A repeated name would be an error in the list itself; the IndexOf tests in Add and Store
    // turn it into a plain false beforehand.
    FPEList->SetDuplicates(TDuplicates::dupError);
}

TDomPERepository::~TDomPERepository() { TDomPERepository::Clear(); }

void TDomPERepository::ResolveExternalText(const String& BaseUri, const String& PubId, const String& SysId,
                                           String& Text, TXmlErrorType& Error) {
    // The reader works on copies, so the identifiers kept in the entity stay as declared whatever
    // happens to them there.
    String pubId = PubId, sysId = SysId;
    FOwner->ResolveResourceAsWideString(BaseUri, pubId, sysId, Text, Error);
}

// The list holds bare pointers, so the entities are deleted first; once the list is emptied they
// could no longer be reached.
void TDomPERepository::Clear() {
    for (Integer i = 0; i < FPEList->Count(); ++i) delete FPEList->Objects(i);
    FPEList->Clear();
}

bool TDomPERepository::Delete(const String& Name) {
    Integer i = FPEList->IndexOf(Name);
    if (i < 0) return false;
    delete FPEList->Objects(i);
    FPEList->Delete(i);
    return true;
}

// Takes over Info whatever the outcome: on success the list keeps it, and when the name is taken
// it is deleted on return, so the caller must not use it after a false.
bool TDomPERepository::Store(TDomPEInfoObject* Info) {
    std::unique_ptr<TDomPEInfoObject> owned(Info);
    if (FPEList->IndexOf(Info->NodeName()) >= 0) return false;
    FPEList->AddObject(Info->NodeName(), owned.release());
    return true;
}

// The first declaration of a name is the one that counts. Testing before the object is built means
// that a repeated declaration with a faulty value returns false instead of raising an exception.
bool TDomPERepository::Add(const String& Name, const String& Value) {
    if (FPEList->IndexOf(Name) >= 0) return false;
    return Store(new TDomPEInfoObject(this, Name, Value));
}

bool TDomPERepository::Add(const String& Name, const String& BaseUri, const String& PubId, const String& SysId) {
    if (FPEList->IndexOf(Name) >= 0) return false;
    return Store(TDomPEInfoObject::CreateExtParsed(this, Name, BaseUri, PubId, SysId));
}

bool TDomPERepository::IsExternal(const String& Name) const {
    Integer i = FPEList->IndexOf(Name);
    return i >= 0 && static_cast<TDomPEInfoObject*>(FPEList->Objects(i))->EntityType() == etExternal_Entity;
}

// The three texts are cleared first, so an early return leaves them empty. The checks run from
// cheap to costly: the form of the name, whether it is declared, whether external entities are
// accepted, and then the fetch.
TXmlErrorType TDomPERepository::ResolvePE(const String& Name, bool AcceptExtEntity, String& Value, String& PubId,
                                          String& SysId) {
    Value.clear();
    PubId.clear();
    SysId.clear();
    if (!IsXmlName(Name)) return ET_INVALID_PARAMETER_ENTITY_NAME;
    Integer i = FPEList->IndexOf(Name);
    if (i < 0) return ET_UNDEFINED_PARAMETER_ENTITY;
    auto* info = static_cast<TDomPEInfoObject*>(FPEList->Objects(i));
    TXmlErrorType result = ET_NONE;
    if (info->EntityType() == etExternal_Entity) {
        if (!AcceptExtEntity) return ET_EXT_ENTITY_RESOURCE_NOT_FOUND;
        // Later references reuse the text or the error of this one attempt.
        if (!info->UpdateAttempted()) info->Update();
        result = info->UpdateError();
    }
    // This test must hold for ET_NONE as well as for warnings, or an internal entity, whose result
    // stays ET_NONE, would get no value.
    if (IsWarningType(result)) {
        Value = info->LiteralValue();
        PubId = info->PublicId();
        SysId = info->EntityURI();
    }
    return result;
}

// ---- TXmlDtdDetailTokenizer ----

TXmlDtdDetailTokenizer::TXmlDtdDetailTokenizer(TXmlSimpleInputSource* InputSource, bool AIsPERefInDeclSep)
    : TXmlCustomTokenizer(InputSource), FIsPERefInDeclSep(AIsPERefInDeclSep) {}

// Reads on while the next character is not a delimiter, which stays unread for the next token. A
// ";" is taken in and ends the token, so "%a;b" gives "%a;" and then "b", while "a%b;" gives "a"
// and "%b;".
void TXmlDtdDetailTokenizer::AppendUnquoted() {
    Append();
    while (!EndsUnquoted(Lookahead())) {
        Advance();
        Append();
        if (Current() == ';') break;
    }
}

// Compares the rest of a keyword whose first letters are already read. The type is set before the
// comparison, so a misspelt opener keeps its kind next to the error, and the character that did
// not match stays unread. White space after the keyword is checked by the function that reads the
// declaration.
void TXmlDtdDetailTokenizer::ReadOpener(const char16_t* Rest, TXmlDtdDetailTokenType Type, TXmlErrorType Error,
                                        const char16_t* Clue) {
    FTokenType = Type;
    for (const char16_t* p = Rest; *p; ++p) {
        if (Lookahead() != static_cast<UCS4Char>(*p)) {
            EndAtCurrent();
            SetError(Error, Clue);
            return;
        }
        Advance();
    }
    EndAtCurrent();
}

// Starts with "<!" read and the first hyphen ahead. The token value is the text between the
// delimiters: "<!--a-b-->" gives "a-b".
void TXmlDtdDetailTokenizer::ReadComment() {
    FTokenType = DTD_DETAIL_COMMENT_TOKEN;
    Advance(); // the first "-"
    if (Lookahead() != '-') {
        EndAtCurrent();
        SetError(ET_COMMENT_START_EXPECTED, u"<!--");
        return;
    }
    Advance();
    for (;;) {
        if (Lookahead() == EOS) {
            EndAtCurrent();
            SetError(ET_UNCLOSED_COMMENT, u"-->");
            return;
        }
        Advance();
        // A hyphen is held back until the next character is known: a second one ends the comment,
        // the end of the source is an error, and otherwise the hyphen is added to the text before
        // that character.
        if (Current() == '-') {
            Advance();
            if (Current() == '-') {
                if (Lookahead() == '>') {
                    Advance();
                    EndAtCurrent();
                } else {
                    EndAtCurrent();
                    SetError(ET_DOUBLE_HYPHEN_IN_COMMENT, u">");
                }
                return;
            }
            if (Current() == EOS) {
                EndAtPrevious();
                SetError(ET_UNCLOSED_COMMENT, u"-->");
                return;
            }
            FTokenValue->AddUCS4Char('-');
        }
        Append();
    }
}

// Reads what follows a target, one part per call, while FInPI is set. "<?t d?>" gives the target
// "t", a white space token and the content "d"; "<?t?>" gives the target and at once an empty
// content. Reaching "?>" or the end of the source clears FInPI, and markup is read normally again.
void TXmlDtdDetailTokenizer::ReadPIPart() {
    const UCS4Char c = Current();
    if (c == EOS) {
        FTokenType = DTD_DETAIL_END_OF_SOURCE_TOKEN;
        EndAtCurrent();
        SetError(ET_UNCLOSED_PROCESSING_INSTRUCTION, String());
        FInPI = false;
        return;
    }
    if (IsWs(c)) {
        FTokenType = DTD_DETAIL_WHITESPACE_TOKEN;
        Append();
        while (IsWs(Lookahead())) {
            Advance();
            Append();
        }
        EndAtCurrent();
        return;
    }
    FTokenType = DTD_DETAIL_PI_CONTENT_TOKEN;
    for (;;) {
        if (Current() == '?' && Lookahead() == '>') {
            // The token ends before the "?", and then ">" is consumed so that it is not taken for
            // the end of a declaration.
            EndAtPrevious();
            Advance();
            FInPI = false;
            return;
        }
        if (Current() == EOS) {
            EndAtCurrent();
            SetError(ET_UNCLOSED_PROCESSING_INSTRUCTION, u"?");
            FInPI = false;
            return;
        }
        Append();
        Advance();
    }
}

// The end token is final: further calls change nothing. Otherwise the type starts as invalid
// markup until a case sets another, and a character that cannot be converted ends the token with
// ET_INVALID_CHARACTER.
void TXmlDtdDetailTokenizer::Next() {
    if (FTokenType == DTD_DETAIL_END_OF_SOURCE_TOKEN) return;
    FLastTokenType = FTokenType;
    BeginToken();
    FTokenType = DTD_DETAIL_INVALID_MARKUP_TOKEN;
    try {
        StartAtLookahead();
        Advance();
        if (FInPI) return ReadPIPart();
        const UCS4Char c = Current();
        switch (c) {
        // The value keeps both quotation marks, so callers cut one character off either end.
        // Inside the string ">" and "%" are plain text, as is the other quotation mark; parameter
        // entities in an entity value are therefore expanded later by ExpandPEsInValue.
        case '"':
        case '\'':
            FTokenType = DTD_DETAIL_QUOTED_STRING_TOKEN;
            Append();
            for (;;) {
                if (Lookahead() == EOS) {
                    EndAtCurrent();
                    SetError(ET_QUOTATION_MARK_EXPECTED, String(1, static_cast<Char>(c)));
                    return;
                }
                Advance();
                Append();
                if (Current() == c) break;
            }
            break;
        case '(':
        case ',':
        case '|':
            FTokenType = DTD_DETAIL_OPERATOR_TOKEN;
            Append();
            break;
        // A "*", "+" or "?" directly behind the bracket joins its token, so ")*" arrives as one
        // operator. ReadElementDecl therefore looks at the first character and not at the whole
        // value.
        case ')':
            FTokenType = DTD_DETAIL_OPERATOR_TOKEN;
            Append();
            if (Lookahead() == '*' || Lookahead() == '+' || Lookahead() == '?') {
                Advance();
                Append();
            }
            break;
        case '>': FTokenType = DTD_DETAIL_DECL_END_TOKEN; break;
        case '[': FTokenType = DTD_DETAIL_COND_SECT_OPENER_TOKEN; break;
        // Brackets have a meaning here just as "]]>"; a single "]" or a "]]" without ">" is
        // reported, though the token keeps the section end type.
        case ']':
            FTokenType = DTD_DETAIL_COND_SECT_END_TOKEN;
            if (Lookahead() == ']') {
                Advance();
                if (Lookahead() == '>') {
                    Advance();
                    StartAtCurrent();
                    break;
                }
            }
            SetError(ET_INVALID_CHARACTER, u"]]>");
            break;
        case '<':
            if (Lookahead() == '!') {
                Advance();
                switch (Lookahead()) {
                case '-': return ReadComment();
                case '[':
                    Advance();
                    FTokenType = DTD_DETAIL_COND_SECT_START_TOKEN;
                    break;
                case 'A':
                    Advance();
                    return ReadOpener(u"TTLIST", DTD_DETAIL_ATTLIST_DECL_START_TOKEN, ET_ATTLIST_DECL_START_EXPECTED,
                                      u"<!ATTLIST");
                case 'N':
                    Advance();
                    return ReadOpener(u"OTATION", DTD_DETAIL_NOTATION_DECL_START_TOKEN,
                                      ET_NOTATION_DECL_START_EXPECTED, u"<!NOTATION");
                // ELEMENT and ENTITY share their first letter, so one more character has to be
                // seen before the rest can be compared.
                case 'E':
                    Advance();
                    if (Lookahead() == 'L') {
                        Advance();
                        return ReadOpener(u"EMENT", DTD_DETAIL_ELEMENT_DECL_START_TOKEN,
                                          ET_ELEMENT_DECL_START_EXPECTED, u"<!ELEMENT");
                    }
                    if (Lookahead() == 'N') {
                        Advance();
                        return ReadOpener(u"TITY", DTD_DETAIL_ENTITY_DECL_START_TOKEN, ET_ENTITY_DECL_START_EXPECTED,
                                          u"<!ENTITY");
                    }
                    SetError(ET_INVALID_MARKUP_DECL, String());
                    break;
                default: SetError(ET_INVALID_MARKUP_DECL, String()); break;
                }
            } else if (Lookahead() == '?') {
                Advance();
                FTokenType = DTD_DETAIL_PI_TARGET_TOKEN;
                // The token begins behind "<?", so its value is the bare target. Besides the usual
                // delimiters a "?" ends it, which lets "<?t?>" work without white space.
                StartAtLookahead();
                while (!EndsUnquoted(Lookahead()) && Lookahead() != '?') {
                    Advance();
                    Append();
                }
                FInPI = true;
            } else {
                SetError(ET_INVALID_MARKUP_DECL, u"<!");
            }
            break;
        case EOS: FTokenType = DTD_DETAIL_END_OF_SOURCE_TOKEN; break;
        // A "%" followed by a space gives the single character that introduces a parameter entity
        // declaration. With a name and ";" behind it, the layer above recognises a reference.
        case '%':
            FTokenType = DTD_DETAIL_KEYWORD_TOKEN;
            AppendUnquoted();
            break;
        default:
            if (IsWs(c)) {
                FTokenType = DTD_DETAIL_WHITESPACE_TOKEN;
                Append();
                while (IsWs(Lookahead())) {
                    Advance();
                    Append();
                }
            } else {
                FTokenType = DTD_DETAIL_UNQUOTED_STRING_TOKEN;
                AppendUnquoted();
            }
        }
        EndAtCurrent();
    } catch (const EConvertError&) {
        EndAtCurrent();
        SetError(ET_INVALID_CHARACTER, String());
    }
}

// Skips an ignored section by looking just for "<![", which opens a nested one, and "]]>", which
// closes one; quotes, comments and references have no meaning here. In "a<![b]]>c]]>" the depth
// goes to 1 and back to 0, and the second "]]>" ends the section. Running out of text gives the
// end token without an error, which ReadCondSectStart then reports.
void TXmlDtdDetailTokenizer::NextEndOfIgnoredCondSect() {
    if (FTokenType == DTD_DETAIL_END_OF_SOURCE_TOKEN) return;
    BeginToken();
    FTokenType = DTD_DETAIL_INVALID_MARKUP_TOKEN;
    Integer depth = 0;
    try {
        while (FTokenType == DTD_DETAIL_INVALID_MARKUP_TOKEN) {
            Advance();
            const UCS4Char c = Current();
            if (c == EOS) {
                FTokenType = DTD_DETAIL_END_OF_SOURCE_TOKEN;
            } else if (c == '<' && Lookahead() == '!') {
                Advance();
                if (Lookahead() == '[') {
                    Advance();
                    ++depth;
                }
            } else if (c == ']' && Lookahead() == ']') {
                // Further brackets belong to the ignored text, so "]]]>" closes a section just as
                // "]]>" does.
                Advance();
                while (Lookahead() == ']') Advance();
                if (Lookahead() == '>') {
                    Advance();
                    if (depth == 0)
                        FTokenType = DTD_DETAIL_COND_SECT_END_TOKEN;
                    else
                        --depth;
                }
            }
        }
    } catch (const EConvertError&) {
        SetError(ET_INVALID_CHARACTER, String());
    }
}

// ---- TXmlDtdDetailPETokenizer ----

namespace {
// The size test asks for at least one character between "%" and ";": "%a;" has three and passes,
// "%;" has two and does not.
bool IsCompletePERef(const String& v) {
    return v.size() > 2 && v[0] == u'%' && v.back() == u';' && IsXmlName(StringView(v).substr(1, v.size() - 2));
}
} // namespace

// The bottom level reads the caller's source, which it does not own, and has no name. An empty
// entity name thus stands for text that comes from no parameter entity, and comparing names tells
// whether two tokens lie in the same one.
TXmlDtdDetailPETokenizer::TXmlDtdDetailPETokenizer(TXmlSimpleInputSource* AInputSource, bool AIsPERefInDeclSep) {
    if (!AInputSource) throw ENot_Supported_Err(u"Not supported error.");
    FBufSize = 4096;
    TLevel bottom;
    bottom.Tokenizer = std::make_unique<TXmlDtdDetailTokenizer>(AInputSource, AIsPERefInDeclSep);
    FLevels.push_back(std::move(bottom));
}

// Frees the innermost level first, an order that the vector's own destructor does not promise.
TXmlDtdDetailPETokenizer::~TXmlDtdDetailPETokenizer() {
    while (!FLevels.empty()) FLevels.pop_back();
}

// The lower layer calls whatever begins with "%" a keyword; a complete reference is told apart
// here, while a lone "%" stays a keyword for ReadEntityDecl.
TXmlDtdDetailTokenType TXmlDtdDetailPETokenizer::TokenType() const {
    const TXmlDtdDetailTokenType t = Current()->TokenType();
    if (t == DTD_DETAIL_KEYWORD_TOKEN && IsCompletePERef(Current()->TokenText()))
        return DTD_DETAIL_PARAMETER_ENTITY_REF_TOKEN;
    return t;
}

// An error of this layer, such as a refused reference, hides that of the level being read; without
// one, the level's own error shows.
TXmlErrorType TXmlDtdDetailPETokenizer::ErrorType() const {
    return IsWarningType(FErrorType) ? Current()->ErrorType() : FErrorType;
}

// Opens the entity named by the current token as a new level on top. False covers two outcomes: a
// refusal with an error, or a reference left unread on purpose with ET_NONE, in which case the
// reference itself remains the current token and reaches the caller.
bool TXmlDtdDetailPETokenizer::PushReference(TXmlDtdDetailTokenType Remembered) {
    const String value = Current()->TokenText();
    const String name = value.substr(1, value.size() - 2);
    // a parameter entity being read is not read again inside itself
    for (const TLevel& l : FLevels)
        if (l.Name == name) {
            // If a refers to b and b back to a, both levels are still open when a comes up again,
            // so the reference is refused. Using an entity a second time after its level has been
            // closed is fine.
            FErrorType = ET_RECURSIVE_REFERENCE;
            return false;
        }
    String entityValue, pubId, sysId;
    TXmlErrorType error = ET_UNDEFINED_PARAMETER_ENTITY;
    if (OnResolveParameterEntity) OnResolveParameterEntity(this, name, entityValue, pubId, sysId, error);
    // In this mode an undefined or unavailable entity is no error; the subset tokenizer passes the
    // reference on as a signal instead.
    if ((error == ET_UNDEFINED_PARAMETER_ENTITY || error == ET_EXT_ENTITY_RESOURCE_NOT_FOUND) &&
        FPERefTreatment == petResolveInDeclSepSkipExt) {
        FErrorType = ET_NONE;
        return false;
    }
    if (!IsWarningType(error)) {
        FErrorType = error;
        return false;
    }
    // The total does not shrink when a level closes, so side by side references count too: ten
    // uses of a 1000 character entity add 10000. The bottom level is part of the level count, so
    // XML_MAX_PE_NESTING entities may be open and the next one is refused. Both limits are tested
    // before a source is built.
    FExpanded += static_cast<Int64>(entityValue.size());
    if (static_cast<Integer>(FLevels.size()) > XML_MAX_PE_NESTING || FExpanded > XML_MAX_PE_EXPANSION) {
        FErrorType = ET_RECURSIVE_REFERENCE;
        return false;
    }
    // An internal entity has no system identifier and takes the URI of the text that refers to it,
    // so relative identifiers declared inside it still have a base.
    const String systemId = sysId.empty() ? Current()->Uri() : UriUtils::ResolveRelativeUri(Current()->Uri(), sysId);
    String text;
    // Replacement text is set off by spaces so that it cannot run together with its surroundings.
    // The leading one is left out after white space, and after another reference, whose text ended
    // with its own added space; two white space tokens in a row would upset steps that expect a
    // name after the first.
    if (Remembered != DTD_DETAIL_WHITESPACE_TOKEN && Remembered != DTD_DETAIL_PARAMETER_ENTITY_REF_TOKEN) text = u" ";
    text += entityValue;
    text += u' ';
    // read as UTF-16 bytes: a leading U+FEFF (from "&#xFEFF;") would be taken for a byte-order mark and
    // swallowed, where it must be refused as anywhere else. A real mark in front keeps it.
    if (text[0] == 0xFEFF || text[0] == 0xFFFE) text.insert(text.begin(), Char(0xFEFF));
    try {
        // The source is made first because the tokenizer reads from it. Both sit behind unique
        // pointers, so moving the level into the vector does not change the address the tokenizer
        // holds.
        TLevel level;
        level.Source = std::make_unique<TXmlSimpleInputSource>(text, pubId, systemId, FBufSize, 0, 0, 0, 0, 0);
        // The flag records that the reference stood between declarations; Next needs it when this
        // level runs out.
        level.Tokenizer = std::make_unique<TXmlDtdDetailTokenizer>(level.Source.get(), !FIsInMarkup);
        level.Name = name;
        FLevels.push_back(std::move(level));
    } catch (const std::exception&) {
        FErrorType = ET_EXT_PARAMETER_ENTITY_RESOURCE_NOT_FOUND;
        return false;
    }
    FErrorType = error;
    return true;
}

// Moves to the next token that the subset tokenizer should see. References that can be opened and
// the ends of opened levels are handled in the loop, so expanded text appears as if it stood in
// place. FIsInMarkup is true from a declaration's opener to its ">", across levels.
void TXmlDtdDetailPETokenizer::Next() {
    for (;;) {
        // Taken before moving on, because PushReference needs to know what stood before the
        // reference. After a closed level this is the reference that had opened it.
        const TXmlDtdDetailTokenType remembered = TokenType();
        Current()->Next();
        FErrorType = ET_NONE;
        switch (TokenType()) {
        case DTD_DETAIL_ATTLIST_DECL_START_TOKEN:
        case DTD_DETAIL_ELEMENT_DECL_START_TOKEN:
        case DTD_DETAIL_ENTITY_DECL_START_TOKEN:
        case DTD_DETAIL_NOTATION_DECL_START_TOKEN: FIsInMarkup = true; return;
        case DTD_DETAIL_DECL_END_TOKEN: FIsInMarkup = false; return;
        case DTD_DETAIL_END_OF_SOURCE_TOKEN:
            // The bottom level's end is the end of the whole subset and is passed on; the end of
            // another level just leads back to the text behind its reference.
            if (FLevels.size() <= 1) return;
            // An entity used between declarations must hold complete ones. If its text is
            // "<!ELEMENT a", the level ends with FIsInMarkup still set, and that is an error. An
            // entity used inside a declaration may end there.
            if (Current()->IsPERefInDeclSep() && FIsInMarkup) {
                FLevels.pop_back();
                FErrorType = ET_PE_BETWEEN_DECLARATIONS;
                return;
            }
            FLevels.pop_back();
            continue;
        case DTD_DETAIL_PARAMETER_ENTITY_REF_TOKEN:
            // With a treatment other than petResolve a reference may stand between declarations
            // but not inside one, so "<!ELEMENT a %b;>" is refused without looking b up.
            if (FIsInMarkup && FPERefTreatment != petResolve) {
                FErrorType = ET_PARAMETER_ENTITY_REF_NOT_ALLOWED;
                return;
            }
            if (!PushReference(remembered) || !IsWarningType(ErrorType())) return;
            continue;
        default: return;
        }
    }
}

// ---- TXmlCustomSubsetTokenizer ----

TXmlCustomSubsetTokenizer::TXmlCustomSubsetTokenizer(TXmlSimpleInputSource* AInputSource,
                                                     TDomPERepository* APERepository)
    : FPERepository(APERepository) {
    if (!AInputSource || !APERepository) throw ENot_Supported_Err(u"Not supported error.");
    FPETokenizer = std::make_unique<TXmlDtdDetailPETokenizer>(AInputSource, false);
    FPETokenizer->OnResolveParameterEntity =
        TDomResolveEntityEvent(this, &TXmlCustomSubsetTokenizer::ResolveParameterEntity);
    FErrorType = FPETokenizer->ErrorType();
}

TXmlCustomSubsetTokenizer::~TXmlCustomSubsetTokenizer() = default;

void TXmlCustomSubsetTokenizer::ResolveParameterEntity(TObject*, const String& EntityName, String& EntityValue,
                                                       String& PubId, String& SysId, TXmlErrorType& Error) {
    // The notice goes out before the lookup, so the handler also hears of references that turn out
    // to be undefined.
    if (OnPEReference) OnPEReference(this, this);
    EntityValue.clear();
    PubId.clear();
    SysId.clear();
    Error = FPERepository->ResolvePE(EntityName, AcceptExtEntity(), EntityValue, PubId, SysId);
}

// The field keeps the base of the last entity declaration, so it is handed out just while the
// current token is such a declaration.
String TXmlCustomSubsetTokenizer::EntityDeclBaseUri() const {
    return FTokenType == DTD_ABSTRACT_ENTITY_DECL_TOKEN || FTokenType == DTD_ABSTRACT_PARAMETER_ENTITY_DECL_TOKEN
               ? FEntityDeclBaseUri
               : String();
}

// Advances within a declaration. On a fatal error it has already set the error, so callers simply
// return; other errors do not stop it. On success it leaves FErrorType alone, which lets a
// provisional error set earlier stand.
bool TXmlCustomSubsetTokenizer::Step() {
    FPETokenizer->Next();
    if (IsFatalErrorType(FPETokenizer->ErrorType())) {
        SetError(FPETokenizer->ErrorType(), FPETokenizer->Clue());
        return false;
    }
    return true;
}

bool TXmlCustomSubsetTokenizer::Unquoted(const char16_t* Value) const {
    return T() == DTD_DETAIL_UNQUOTED_STRING_TOKEN && FPETokenizer->TokenValue() == Value;
}

// Delivers one token with its signal or error. The loop goes round again when what was read gives
// the caller nothing, as with an empty attribute list or the start of an INCLUDE section.
void TXmlCustomSubsetTokenizer::Next() {
    FCurrentSignal.reset();
    for (;;) {
        // One attribute list gives several tokens. "<!ATTLIST p a CDATA #IMPLIED b ID #REQUIRED>"
        // delivers a when it is read and b on the next call, which leaves the tokenizer below
        // where it is.
        if (FPendingAttrDefsAt < FPendingAttrDefs.size()) {
            DeliverAttrDef();
            if (FCurrentSignal || FErrorType != ET_NONE) return;
        }
        FPETokenizer->Next();
        // A comment with a non-fatal error is let through, since its case below can still deliver
        // the text along with the error. In other tokens an error makes the token invalid markup.
        if (FPETokenizer->ErrorType() != ET_NONE &&
            !(T() == DTD_DETAIL_COMMENT_TOKEN && !IsFatalErrorType(FPETokenizer->ErrorType()))) {
            FTokenType = DTD_ABSTRACT_INVALID_MARKUP_TOKEN;
            SetError(FPETokenizer->ErrorType(), FPETokenizer->Clue());
            return;
        }
        SetError(ET_NONE);
        switch (T()) {
        case DTD_DETAIL_COMMENT_TOKEN: {
            FTokenType = DTD_ABSTRACT_COMMENT_TOKEN;
            SetError(FPETokenizer->ErrorType(), FPETokenizer->Clue());
            auto* s = TXmlSignal::CreateFromLocator<TXmlCommentSignal>(nullptr, this);
            s->SetData(FPETokenizer->TokenValue());
            FCurrentSignal.reset(s);
            return;
        }
        case DTD_DETAIL_PI_TARGET_TOKEN: return ReadPI();
        // A reference arrives here when PushReference left it unread without an error. The value
        // still has its "%" and ";", which are cut off: "%a;" gives "a".
        case DTD_DETAIL_PARAMETER_ENTITY_REF_TOKEN: {
            FTokenType = DTD_ABSTRACT_EXT_PARAMETER_ENTITY_REF_TOKEN;
            const String v = FPETokenizer->TokenValue();
            auto* s = TXmlSignal::CreateFromLocator<TXmlExternalPEReferenceSignal>(nullptr, this);
            s->SetParameterEntityName(v.substr(1, v.size() - 2));
            FCurrentSignal.reset(s);
            return;
        }
        case DTD_DETAIL_WHITESPACE_TOKEN: FTokenType = DTD_ABSTRACT_IGNORABLE_WHITESPACE_TOKEN; return;
        case DTD_DETAIL_END_OF_SOURCE_TOKEN:
            FTokenType = DTD_ABSTRACT_END_OF_SOURCE_TOKEN;
            // An open INCLUDE section has an entry in this stack until its "]]>" is read, so
            // entries left at the end mean that a section was not closed.
            if (!FCondSectStartPEName.empty()) SetError(ET_UNCLOSED_CONDITIONAL_SECTION, u"]]>");
            return;
        case DTD_DETAIL_ELEMENT_DECL_START_TOKEN: return ReadElementDecl();
        case DTD_DETAIL_ATTLIST_DECL_START_TOKEN:
            if (ReadAttListDecl()) return;
            continue;
        case DTD_DETAIL_ENTITY_DECL_START_TOKEN: return ReadEntityDecl();
        case DTD_DETAIL_NOTATION_DECL_START_TOKEN: return ReadNotationDecl();
        // For INCLUDE the function returns false and the contents are then read by this same loop
        // as ordinary declarations. For IGNORE the whole section has been skipped by the time it
        // returns.
        case DTD_DETAIL_COND_SECT_START_TOKEN:
            if (ReadCondSectStart()) return;
            continue;
        case DTD_DETAIL_COND_SECT_END_TOKEN:
            if (ReadCondSectEnd(false)) return;
            continue;
        default:
            FTokenType = DTD_ABSTRACT_INVALID_MARKUP_TOKEN;
            SetError(ET_INVALID_MARKUP_DECL);
            return;
        }
    }
}

// Needs white space between target and data: content that follows the target directly must be
// empty, as in "<?t?>". A quotation mark also ends a target, so '<?t"d"?>' has content without
// white space and is refused.
void TXmlCustomSubsetTokenizer::ReadPI() {
    FTokenType = DTD_ABSTRACT_PI_TOKEN;
    const String target = FPETokenizer->TokenValue();
    String data;
    if (!Step()) return;
    if (T() == DTD_DETAIL_PI_CONTENT_TOKEN) {
        if (!FPETokenizer->TokenValue().empty()) return SetError(ET_MISSING_WHITE_SPACE, u" ");
    } else if (T() == DTD_DETAIL_WHITESPACE_TOKEN) {
        if (!Step()) return;
        if (T() != DTD_DETAIL_PI_CONTENT_TOKEN) return SetError(ET_UNCLOSED_PROCESSING_INSTRUCTION, u"?>");
        data = FPETokenizer->TokenValue();
    } else {
        return SetError(ET_UNCLOSED_PROCESSING_INSTRUCTION, u"?>");
    }
    auto* s = TXmlSignal::CreateFromLocator<TXmlProcessingInstructionSignal>(nullptr, this);
    s->SetTarget(target);
    s->SetData(data);
    FCurrentSignal.reset(s);
}

// Joins the tokens behind the name into one content text such as "(a,b)*". Its syntax is not
// checked here beyond the nesting of parentheses and entities.
void TXmlCustomSubsetTokenizer::ReadElementDecl() {
    FTokenType = DTD_ABSTRACT_ELEMENT_DECL_TOKEN;
    // Remembered because a declaration must end in the same parameter entity in which it began;
    // this is compared once ">" has been reached.
    const String peName = FPETokenizer->CurrentPEName();
    SetError(ET_INVALID_ELEMENT_DECL);
    if (!Step()) return;
    if (T() != DTD_DETAIL_WHITESPACE_TOKEN) return SetError(ET_INVALID_ELEMENT_DECL);
    if (!Step()) return;
    if (T() != DTD_DETAIL_UNQUOTED_STRING_TOKEN) return SetError(ET_INVALID_ELEMENT_DECL);
    const String name = FPETokenizer->TokenValue();
    if (!Step()) return;
    if (T() != DTD_DETAIL_WHITESPACE_TOKEN) return SetError(ET_INVALID_ELEMENT_DECL);
    FOpeningBracketPEName.clear();
    bool badlyNested = false;
    String content;
    TXmlErrorType error = ET_INVALID_ELEMENT_DECL;
    for (;;) {
        if (!Step()) return;
        const TXmlDtdDetailTokenType t = T();
        if (t == DTD_DETAIL_DECL_END_TOKEN) {
            error = ET_NONE;
            break;
        }
        if (t == DTD_DETAIL_END_OF_SOURCE_TOKEN) break;
        const String v = FPETokenizer->TokenValue();
        // White space is kept and the tokens of expanded entities are added like others, so the
        // text no longer shows where a reference stood.
        content += v;
        if (t == DTD_DETAIL_OPERATOR_TOKEN) {
            if (v == u"(") {
                // Each "(" leaves the name of its entity on the stack, and the matching ")" must
                // come from the same one. With b holding "(a", the text "%b;)" opens in b and
                // closes outside it, which is bad nesting. The content is still read to its end.
                FOpeningBracketPEName.push_back(FPETokenizer->CurrentPEName());
            } else if (v[0] == u')') {
                if (FOpeningBracketPEName.empty() || FOpeningBracketPEName.back() != FPETokenizer->CurrentPEName())
                    badlyNested = true;
                if (!FOpeningBracketPEName.empty()) FOpeningBracketPEName.pop_back();
            }
        }
    }
    if (badlyNested) error = ET_PE_NOT_PROPERLY_NESTED_WITH_PARENTHESIZED_GROUP;
    if (FPETokenizer->CurrentPEName() != peName) error = ET_PE_NOT_PROPERLY_NESTED_WITH_DECL;
    SetError(error);
    // A fatal error leaves the token without a signal; with a lesser one the signal is delivered
    // next to the error.
    if (IsFatalErrorType(error)) return;
    auto* s = TXmlSignal::CreateFromLocator<TXmlElementTypeDeclarationSignal>(nullptr, this);
    s->SetElementName(name);
    s->SetData(content);
    s->SetIsDeclaredInPE(FPETokenizer->IsProcessingPE());
    FCurrentSignal.reset(s);
}

// Collects the text of all definitions and leaves cutting it up to DeliverAttrDef. True tells Next
// to stop because there is a signal or an error; false means that the list held no definition and
// reading goes on.
bool TXmlCustomSubsetTokenizer::ReadAttListDecl() {
    FTokenType = DTD_ABSTRACT_ATTLIST_DECL_TOKEN;
    const String peName = FPETokenizer->CurrentPEName();
    // Set in advance: a later return that sets no error of its own, as when the element name is
    // missing, leaves this one in force.
    SetError(ET_INVALID_ATTRIBUTE_DECL);
    if (!Step()) return true;
    if (T() != DTD_DETAIL_WHITESPACE_TOKEN) {
        SetError(ET_INVALID_ATTRIBUTE_DECL);
        return true;
    }
    if (!Step()) return true;
    if (T() != DTD_DETAIL_UNQUOTED_STRING_TOKEN) return true;
    FAttDeclElementType = FPETokenizer->TokenValue();
    String defs;
    TXmlErrorType error = ET_INVALID_ATTRIBUTE_DECL;
    for (;;) {
        if (!Step()) return true;
        if (T() == DTD_DETAIL_DECL_END_TOKEN) {
            error = ET_NONE;
            break;
        }
        if (T() == DTD_DETAIL_END_OF_SOURCE_TOKEN) break;
        defs += FPETokenizer->TokenValue();
    }
    if (FPETokenizer->CurrentPEName() != peName) error = ET_PE_NOT_PROPERLY_NESTED_WITH_DECL;
    if (!IsXmlName(FAttDeclElementType)) error = ET_INVALID_ATTLIST_DECL_NAME;
    SetError(error);
    if (IsFatalErrorType(error)) return true;
    FAttDeclInPE = FPETokenizer->IsProcessingPE();
    FPendingAttrDefs = std::move(defs);
    FPendingAttrDefsAt = 0;
    // Comes once per declaration and before its first definition, even if the list turns out
    // empty, so a report about a repeated list precedes the attributes.
    if (OnProcessingAttListDecl) OnProcessingAttListDecl(this, FAttDeclElementType, this);
    DeliverAttrDef();
    return FCurrentSignal || FErrorType != ET_NONE;
}

namespace {
void SkipSpaces(StringView s, size_t& i) {
    while (i < s.size() && IsXmlWhiteSpace(s[i])) ++i;
}
// The characters up to the next white space.
String ToSpace(StringView s, size_t& i) {
    const size_t b = i;
    while (i < s.size() && !IsXmlWhiteSpace(s[i])) ++i;
    return String(s.substr(b, i - b));
}
} // namespace

void TXmlCustomSubsetTokenizer::DeliverAttrDef() {
    FTokenType = DTD_ABSTRACT_ATTLIST_DECL_TOKEN;
    // A non-fatal error of the declaration is picked up here and set again once the definition has
    // been read, so it is not lost.
    const TXmlErrorType declError = FErrorType;
    // The definitions are read in place, from where the last one ended: cutting the rest off as a new text for
    // each definition made a long declaration cost the square of its length.
    String all = std::move(FPendingAttrDefs);
    // Nothing is pending while a definition is being read, so a failure before the text is stored
    // again below drops the rest of the list instead of trying it once more.
    FPendingAttrDefs.clear();
    size_t i = FPendingAttrDefsAt, end = all.size();
    FPendingAttrDefsAt = 0;
    while (end > i && IsXmlWhiteSpace(all[end - 1])) --end;
    const StringView t = StringView(all).substr(0, end);
    SkipSpaces(t, i);
    if (i >= t.size()) return;
    auto fail = [this]() { SetError(ET_INVALID_ATTRIBUTE_DECL); };
    const String name = ToSpace(t, i);
    SkipSpaces(t, i);
    if (name.empty() || i >= t.size()) return fail();
    // A type that begins with "(" is a plain enumeration and is reported as a name token with a
    // list of values. NOTATION is the one keyword that needs such a list as well.
    TXmlDataType type = AS_NMTOKEN_DATATYPE;
    bool enumeration = t[i] == u'(';
    if (!enumeration) {
        const String kw = ToSpace(t, i);
        static const struct {
            const char16_t* Word;
            TXmlDataType Type;
        } types[] = {{u"CDATA", AS_STRING_DATATYPE},     {u"ID", AS_ID_DATATYPE},
                     {u"IDREF", AS_IDREF_DATATYPE},      {u"IDREFS", AS_IDREFS_DATATYPE},
                     {u"ENTITY", AS_ENTITY_DATATYPE},    {u"ENTITIES", AS_ENTITIES_DATATYPE},
                     {u"NMTOKEN", AS_NMTOKEN_DATATYPE},  {u"NMTOKENS", AS_NMTOKENS_DATATYPE},
                     {u"NOTATION", AS_NOTATION_DATATYPE}};
        bool found = false;
        for (const auto& e : types)
            if (kw == e.Word) {
                type = e.Type;
                found = true;
            }
        if (!found) return fail();
        SkipSpaces(t, i);
        enumeration = type == AS_NOTATION_DATATYPE;
    }
    String enumText;
    if (enumeration) {
        if (i >= t.size() || t[i] != u'(') return fail();
        // Enumerations do not nest, so the first ")" ends the list. White space must follow it
        // before the default part.
        const size_t e = t.find(u')', i);
        if (e == String::npos) return fail();
        enumText = String(t.substr(i, e - i + 1));
        i = e + 1;
        if (i >= t.size() || !IsXmlWhiteSpace(t[i])) return fail();
        SkipSpaces(t, i);
    }
    if (i >= t.size()) return fail();
    TDomAttrValueConstraint constraint = AVC_DEFAULT;
    bool needValue = true;
    // #REQUIRED and #IMPLIED stand alone and leave the value empty. #FIXED needs a quoted value,
    // as does a definition without a keyword.
    if (t[i] == u'#') {
        const String kw = ToSpace(t, i);
        if (kw == u"#REQUIRED") {
            constraint = AVC_REQUIRED;
            needValue = false;
        } else if (kw == u"#IMPLIED") {
            constraint = AVC_IMPLIED;
            needValue = false;
        } else if (kw == u"#FIXED") {
            constraint = AVC_FIXED;
            if (i >= t.size()) return fail();
            SkipSpaces(t, i);
        } else {
            return fail();
        }
    }
    String value;
    if (needValue) {
        if (i >= t.size() || (t[i] != u'"' && t[i] != u'\'')) return fail();
        // The end is the next mark of the same kind, so the other kind may occur in the value. For
        // '"x"' starting at i the end is i + 2 and one character is taken; for '""' the default is
        // the empty text.
        const size_t e = t.find(t[i], i + 1);
        if (e == String::npos) return fail();
        value = String(t.substr(i + 1, e - i - 1));
        i = e + 1;
    }
    // the next definition must be set apart by white space
    if (i < t.size() && !IsXmlWhiteSpace(t[i])) return fail();
    // Trailing white space was cut off above, so whatever is left is another definition. The text
    // is kept whole with the place to go on from: in "a CDATA #IMPLIED b ID #REQUIRED" that is 16,
    // right behind #IMPLIED.
    if (i < t.size()) {
        FPendingAttrDefs = std::move(all);
        FPendingAttrDefsAt = i;
    }
    SetError(declError);
    auto* s = TXmlSignal::CreateFromLocator<TXmlAttributeDefinitionSignal>(nullptr, this);
    s->SetAttributeName(name);
    s->SetAttributeType(type);
    s->SetConstraint(constraint);
    s->SetDefaultValue(value);
    s->SetElementName(FAttDeclElementType);
    s->SetIsDeclaredInPE(FAttDeclInPE);
    FCurrentSignal.reset(s);
    if (enumeration) {
        bool failed;
        const String inner = XmlStripParentheses(enumText, failed);
        if (failed || inner.empty()) return fail();
        // Cuts "a|b" at the bars: the first piece ends at 1, the next starts at 2 and runs to the
        // end. White space around a piece is dropped and an empty piece, as in "a||b", is an
        // error.
        size_t b = 0;
        for (;;) {
            const size_t p = inner.find(u'|', b);
            const String piece = XmlTrimWhiteSpace(inner.substr(b, p == String::npos ? String::npos : p - b));
            if (piece.empty()) return fail();
            s->Enumeration()->Add(piece);
            if (p == String::npos) break;
            b = p + 1;
        }
    }
}

// Replaces parameter entity references in a quoted entity value and leaves general references as
// they are. On failure Result is the unchanged input.
TXmlErrorType TXmlCustomSubsetTokenizer::ExpandPEsInValue(const String& S, String& Result) {
    Result.clear();
    for (size_t i = 0; i < S.size(); ++i) {
        const Char c = S[i];
        // A "%" that does not begin a complete reference is copied as text. The length test wants
        // a name character and a ";" still to come.
        if (c != u'%' || i + 2 >= S.size() || !(IsXmlNameStartCodePoint(S[i + 1]) || IsSurrogate(S[i + 1]))) {
            Result += c;
            continue;
        }
        size_t e = i + 1;
        while (e < S.size() && (IsXmlNameCodePoint(S[e]) || IsSurrogate(S[e]))) ++e;
        if (e >= S.size() || S[e] != u';') {
            Result += c;
            continue;
        }
        // Where references within markup are not allowed, they are accepted just while the text
        // itself comes from a parameter entity.
        if (!AllowPEsInMarkup() && !IsProcessingPE()) {
            Result = S;
            return ET_PARAMETER_ENTITY_REF_NOT_ALLOWED;
        }
        String value, pubId, sysId;
        const TXmlErrorType err = FPERepository->ResolvePE(S.substr(i + 1, e - i - 1), true, value, pubId, sysId);
        // Unlike in PushReference, a warning ends the expansion too.
        if (err != ET_NONE) {
            Result = S;
            return err;
        }
        // Summed over the values read by this tokenizer, because doubling grows fast: if e0 has 10
        // characters and each further entity refers twice to the one before, e1 adds 20, e2 adds
        // 40 and e3 adds 80.
        FExpanded += static_cast<Int64>(value.size());
        if (FExpanded > XML_MAX_PE_EXPANSION) {
            Result = S;
            return ET_RECURSIVE_REFERENCE;
        }
        Result += value;
        // Goes on behind the ";" without scanning the inserted text again; an internal entity's
        // text was expanded when it was declared. With a as "1", "x%a;y" has its reference from 1
        // to 3, and the result is "x1y".
        i = e;
    }
    return ET_NONE;
}

// Reads both general and parameter entities, the latter marked by a single "%" before the name. A
// parameter entity is also stored in the repository here, so that the next token can already refer
// to it.
void TXmlCustomSubsetTokenizer::ReadEntityDecl() {
    FTokenType = DTD_ABSTRACT_ENTITY_DECL_TOKEN;
    TXmlErrorType provisional = ET_INVALID_ENTITY_DECL;
    const String peName = FPETokenizer->CurrentPEName();
    FEntityDeclBaseUri = FPETokenizer->Uri();
    SetError(provisional);
    // Captures by reference, so once provisional has been changed for a parameter entity the same
    // call reports that kind of error.
    auto fail = [&](const String& clue = String()) { SetError(provisional, clue); };
    if (!Step()) return;
    if (T() != DTD_DETAIL_WHITESPACE_TOKEN) return fail();
    if (!Step()) return;
    bool isPE = false;
    if (T() == DTD_DETAIL_KEYWORD_TOKEN) {
        FTokenType = DTD_ABSTRACT_PARAMETER_ENTITY_DECL_TOKEN;
        provisional = ET_INVALID_PARAMETER_ENTITY_DECL;
        isPE = true;
        if (FPETokenizer->TokenValue() != u"%") return fail();
        if (!Step()) return;
        if (T() != DTD_DETAIL_WHITESPACE_TOKEN) return fail();
        if (!Step()) return;
    }
    if (T() != DTD_DETAIL_UNQUOTED_STRING_TOKEN) return fail();
    const String name = FPETokenizer->TokenValue();
    // entity names are names without colon (namespaces)
    if (!IsXmlNCName(name))
        return SetError(isPE ? ET_INVALID_ENTITY_NAME_IN_PARAMETER_ENTITY_DECL : ET_INVALID_ENTITY_NAME_IN_ENTITY_DECL,
                        name);
    if (!Step()) return;
    if (T() != DTD_DETAIL_WHITESPACE_TOKEN) return fail();
    if (!Step()) return;
    String value, storedValue, pubId, sysId, notation;
    bool internal = false;
    if (T() == DTD_DETAIL_QUOTED_STRING_TOKEN) {
        internal = true;
        const String quoted = FPETokenizer->TokenValue();
        const TXmlErrorType err = ExpandPEsInValue(quoted.substr(1, quoted.size() - 2), value);
        if (!IsWarningType(err)) return SetError(err);
        // Two forms are kept: the repository gets the value as expanded, while the signal carries
        // the one with quotation marks turned into character references.
        storedValue = XmlQuotesToCharRefs(value);
        if (!Step()) return;
        // White space before ">" is optional; the second half of the condition steps over it and
        // returns if that step fails.
        if (T() == DTD_DETAIL_WHITESPACE_TOKEN && !Step()) return;
        if (T() != DTD_DETAIL_DECL_END_TOKEN) return fail();
    } else {
        const bool system = Unquoted(u"SYSTEM");
        if (!system && !Unquoted(u"PUBLIC")) return fail();
        if (!Step()) return;
        if (T() != DTD_DETAIL_WHITESPACE_TOKEN) return fail(u" ");
        if (!Step()) return;
        if (T() != DTD_DETAIL_QUOTED_STRING_TOKEN) return fail();
        String literal = FPETokenizer->TokenValue();
        // PUBLIC has two literals, the public identifier and then a system identifier, and both
        // are required. SYSTEM has one, which is why the check of the system identifier is shared
        // below.
        if (!system) {
            pubId = literal.substr(1, literal.size() - 2);
            if (!XmlSignalRules::IsPubidLiteral(pubId)) return fail();
            if (!Step()) return;
            if (T() != DTD_DETAIL_WHITESPACE_TOKEN) return fail(u" ");
            if (!Step()) return;
            if (T() != DTD_DETAIL_QUOTED_STRING_TOKEN) return fail();
            literal = FPETokenizer->TokenValue();
        }
        sysId = literal.substr(1, literal.size() - 2);
        if (!XmlSignalRules::IsSystemLiteral(sysId)) return fail();
        if (!Step()) return;
        if (isPE) {
            if (T() == DTD_DETAIL_WHITESPACE_TOKEN && !Step()) return;
            if (T() != DTD_DETAIL_DECL_END_TOKEN) return fail();
        } else if (T() == DTD_DETAIL_WHITESPACE_TOKEN) {
            if (!Step()) return;
            if (Unquoted(u"NDATA")) {
                if (!Step()) return;
                if (T() != DTD_DETAIL_WHITESPACE_TOKEN) return fail(u" ");
                if (!Step()) return;
                if (T() != DTD_DETAIL_UNQUOTED_STRING_TOKEN || !IsXmlName(FPETokenizer->TokenValue())) return fail();
                notation = FPETokenizer->TokenValue();
                if (!Step()) return;
                if (T() == DTD_DETAIL_WHITESPACE_TOKEN && !Step()) return;
            }
            if (T() != DTD_DETAIL_DECL_END_TOKEN) return fail();
        } else if (T() != DTD_DETAIL_DECL_END_TOKEN) {
            return fail();
        }
    }
    SetError(ET_NONE);
    if (isPE) {
        if (!internal) {
            // These errors do not keep the entity from being stored. As there is one error field,
            // a later one replaces them.
            if (!UriUtils::IsUriReference(sysId))
                SetError(ET_SYSTEM_IDENTIFIER_IS_NOT_URI_REFERENCE, sysId);
            else if (sysId.find(u'#') != String::npos)
                SetError(ET_FRAGMENT_IDENTIFIER_IN_SYSTEM_IDENTIFIER, sysId);
        }
        try {
            const bool added = internal ? FPERepository->Add(name, value)
                                        : FPERepository->Add(name, FEntityDeclBaseUri, pubId, sysId);
            // The first declaration stays in force; this one is reported and has no effect on
            // later references.
            if (!added) SetError(ET_DOUBLE_PARAMETER_ENTITY_DECL);
        } catch (const EDomException&) {
            // Adding can also fail on the content, for instance a character reference in the value
            // that cannot be resolved.
            return SetError(ET_INVALID_PARAMETER_ENTITY_DECL);
        }
    }
    if (FPETokenizer->CurrentPEName() != peName) SetError(ET_PE_NOT_PROPERLY_NESTED_WITH_DECL);
    if (IsFatalErrorType(FErrorType)) return;
    if (isPE) {
        auto* s = TXmlSignal::CreateFromLocator<TXmlParameterEntityDeclarationSignal>(nullptr, this);
        s->SetEntityName(name);
        s->SetEntityValue(storedValue);
        s->SetPublicId(pubId);
        s->SetSystemId(sysId);
        s->SetBaseUri(FEntityDeclBaseUri);
        FCurrentSignal.reset(s);
        return;
    }
    auto* s = TXmlSignal::CreateFromLocator<TXmlEntityDeclarationSignal>(nullptr, this);
    s->SetEntityName(name);
    s->SetEntityValue(storedValue);
    s->SetPublicId(pubId);
    s->SetSystemId(sysId);
    s->SetNotationName(notation);
    s->SetBaseUri(FEntityDeclBaseUri);
    s->SetIsDeclaredInPE(FPETokenizer->IsProcessingPE());
    FCurrentSignal.reset(s);
}

// Like an external entity declaration but with an optional system identifier after PUBLIC:
// '<!NOTATION gif PUBLIC "x">' is complete.
void TXmlCustomSubsetTokenizer::ReadNotationDecl() {
    FTokenType = DTD_ABSTRACT_NOTATION_DECL_TOKEN;
    const String peName = FPETokenizer->CurrentPEName();
    auto fail = [&](const String& clue = String()) { SetError(ET_INVALID_NOTATION_DECL, clue); };
    fail();
    if (!Step()) return;
    if (T() != DTD_DETAIL_WHITESPACE_TOKEN) return fail();
    if (!Step()) return;
    if (T() != DTD_DETAIL_UNQUOTED_STRING_TOKEN) return fail();
    const String name = FPETokenizer->TokenValue();
    if (!Step()) return;
    if (T() != DTD_DETAIL_WHITESPACE_TOKEN) return fail();
    if (!Step()) return;
    const bool system = Unquoted(u"SYSTEM");
    if (!system && !Unquoted(u"PUBLIC")) return fail();
    if (!Step()) return;
    if (T() != DTD_DETAIL_WHITESPACE_TOKEN) return fail(u" ");
    if (!Step()) return;
    if (T() != DTD_DETAIL_QUOTED_STRING_TOKEN) return fail();
    String literal = FPETokenizer->TokenValue();
    String pubId, sysId;
    if (system) {
        sysId = literal.substr(1, literal.size() - 2);
        if (!XmlSignalRules::IsSystemLiteral(sysId)) return fail();
        if (!Step()) return;
        if (T() == DTD_DETAIL_WHITESPACE_TOKEN && !Step()) return;
    } else {
        pubId = literal.substr(1, literal.size() - 2);
        if (!XmlSignalRules::IsPubidLiteral(pubId)) return fail();
        if (!Step()) return;
        // White space may lead to a system identifier or just to ">", so a missing literal is no
        // error here; the test for the declaration's end below decides.
        if (T() == DTD_DETAIL_WHITESPACE_TOKEN) {
            if (!Step()) return;
            if (T() == DTD_DETAIL_QUOTED_STRING_TOKEN) {
                literal = FPETokenizer->TokenValue();
                sysId = literal.substr(1, literal.size() - 2);
                if (!XmlSignalRules::IsSystemLiteral(sysId)) return fail();
                if (!Step()) return;
                if (T() == DTD_DETAIL_WHITESPACE_TOKEN && !Step()) return;
            }
        }
    }
    if (T() != DTD_DETAIL_DECL_END_TOKEN) return fail();
    SetError(ET_NONE);
    if (FPETokenizer->CurrentPEName() != peName) SetError(ET_PE_NOT_PROPERLY_NESTED_WITH_DECL);
    // The system identifier is empty for a notation with a public one alone, and there is then no
    // URI to check.
    if (!sysId.empty()) {
        if (!UriUtils::IsUriReference(sysId))
            SetError(ET_SYSTEM_IDENTIFIER_IS_NOT_URI_REFERENCE, sysId);
        else if (sysId.find(u'#') != String::npos)
            SetError(ET_FRAGMENT_IDENTIFIER_IN_SYSTEM_IDENTIFIER, sysId);
    }
    if (IsFatalErrorType(FErrorType)) return;
    auto* s = TXmlSignal::CreateFromLocator<TXmlNotationDeclarationSignal>(nullptr, this);
    s->SetNotationName(name);
    s->SetPublicId(pubId);
    s->SetSystemId(sysId);
    s->SetIsDeclaredInPE(FPETokenizer->IsProcessingPE());
    FCurrentSignal.reset(s);
}

// Returns true when Next has to stop with an error and false when reading goes on. On each way out
// after an error the stacks are put back, since a leftover entry would make later section ends
// match the wrong start.
bool TXmlCustomSubsetTokenizer::ReadCondSectStart() {
    // In text outside parameter entities, sections are accepted just where the tokenizer allows
    // them, which the internal subset does not.
    if (!FPETokenizer->IsProcessingPE() && !FAllowConditionalSections) {
        SetError(ET_CONDITIONAL_SECTION_NOT_ALLOWED);
        return true;
    }
    FCondSectStartPEName.push_back(FPETokenizer->CurrentPEName());
    auto invalid = [this](const String& clue) {
        FCondSectStartPEName.pop_back();
        FTokenType = DTD_ABSTRACT_CONDITIONAL_SECTION_TOKEN;
        SetError(ET_INVALID_CONDITIONAL_SECTION, clue);
        return true;
    };
    // Takes several white space tokens because the keyword may come from an entity: in "<![%d;["
    // with d as "INCLUDE", the expanded text brings spaces of its own.
    auto stepOverSpace = [this]() {
        do {
            if (!Step()) return false;
        } while (T() == DTD_DETAIL_WHITESPACE_TOKEN);
        return true;
    };
    if (!stepOverSpace()) {
        FCondSectStartPEName.pop_back();
        return true;
    }
    const bool include = Unquoted(u"INCLUDE");
    if (!include && !Unquoted(u"IGNORE")) return invalid(String());
    if (!stepOverSpace()) {
        FCondSectStartPEName.pop_back();
        return true;
    }
    if (T() != DTD_DETAIL_COND_SECT_OPENER_TOKEN) return invalid(u"[");
    // The bracket's entity is kept beside that of the start, so both stacks have one entry for
    // each open section.
    FCondSectBracketPEName.push_back(FPETokenizer->CurrentPEName());
    if (include) return false;
    // The contents are passed over without being read as declarations, so what is declared in
    // there has no effect.
    FPETokenizer->NextEndOfIgnoredCondSect();
    if (FPETokenizer->ErrorType() != ET_NONE) {
        FCondSectStartPEName.pop_back();
        FCondSectBracketPEName.pop_back();
        FTokenType = DTD_ABSTRACT_INVALID_MARKUP_TOKEN;
        SetError(FPETokenizer->ErrorType(), FPETokenizer->Clue());
        return true;
    }
    if (T() == DTD_DETAIL_COND_SECT_END_TOKEN) return ReadCondSectEnd(true);
    FCondSectStartPEName.pop_back();
    FCondSectBracketPEName.pop_back();
    SetError(ET_INVALID_CONDITIONAL_SECTION);
    return true;
}

// Closes the innermost section. Its "<![", "[" and "]]>" must lie in the same parameter entity.
// The entries are removed before the comparison, so the stacks stay in step even when the nesting
// is wrong.
bool TXmlCustomSubsetTokenizer::ReadCondSectEnd(bool) {
    if (FCondSectStartPEName.empty() || FCondSectBracketPEName.empty()) {
        FTokenType = DTD_ABSTRACT_CONDITIONAL_SECTION_TOKEN;
        SetError(ET_INVALID_CONDITIONAL_SECTION);
        return true;
    }
    const String start = FCondSectStartPEName.back(), bracket = FCondSectBracketPEName.back();
    FCondSectStartPEName.pop_back();
    FCondSectBracketPEName.pop_back();
    if (start != bracket) {
        FTokenType = DTD_ABSTRACT_CONDITIONAL_SECTION_TOKEN;
        SetError(ET_PE_NOT_PROPERLY_NESTED_WITH_CONDITIONAL_SECTION, u"[");
        return true;
    }
    if (start != FPETokenizer->CurrentPEName()) {
        FTokenType = DTD_ABSTRACT_CONDITIONAL_SECTION_TOKEN;
        SetError(ET_PE_NOT_PROPERLY_NESTED_WITH_CONDITIONAL_SECTION, u"]]>");
        return true;
    }
    return false;
}

// ---- subset tokenizers ----

TXmlExtSubsetTokenizer::TXmlExtSubsetTokenizer(TXmlInputSource* AInputSource, TDomPERepository* APERepository)
    : TXmlCustomSubsetTokenizer(AInputSource, APERepository) {
    // In the external subset references are also resolved inside declarations.
    FPETokenizer->SetPERefTreatment(petResolve);
    const TDomXMLDeclType d = AInputSource->DeclType();
    if (AInputSource->HasMalformedDecl() ||
        (d != DT_TEXT_DECLARATION && d != DT_XML_OR_TEXT_DECLARATION && d != DT_UNSPECIFIED)) {
        // Starting on the end token keeps a reading loop that tests the type first from touching
        // the text; the caller has to look at the error before that.
        FTokenType = DTD_ABSTRACT_END_OF_SOURCE_TOKEN;
        SetError(ET_INVALID_TEXT_DECL);
    } else if (!XmlVersionIsOneDot(AInputSource->XmlVersion())) {
        FTokenType = DTD_ABSTRACT_END_OF_SOURCE_TOKEN;
        SetError(ET_XML_VERSION_NOT_SUPPORTED);
    } else {
        SetError(ET_NONE);
    }
}

TXmlIntSubsetTokenizer::TXmlIntSubsetTokenizer(TXmlSimpleInputSource* AInputSource, TDomPERepository* APERepository)
    : TXmlCustomSubsetTokenizer(AInputSource, APERepository) {
    // Applies to the subset's own text; ReadCondSectStart still lets a section pass while a
    // parameter entity is being read.
    FAllowConditionalSections = false;
    // References are opened between declarations and refused inside them, as the internal subset
    // demands.
    FPETokenizer->SetPERefTreatment(petResolveInDeclSep);
}
