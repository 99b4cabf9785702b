#include "xmlengine/uRtlZideDtdTokenizers.h"

#include "platform/xmlsupport/UriUtils.h"
#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideReaders.h"
#include "xmlengine/uRtlZideUtils.h"

using namespace XmlRules;

// ---- TDomPEInfoObject ----

TDomPEInfoObject::TDomPEInfoObject(TDomPERepository* AOwner, const String& EntityName, const String& LitValue) {
    if (!AOwner) throw EAccessViolation(u"AOwner not specified.");
    if (!IsXmlName(EntityName)) throw EInvalid_Character_Err(u"Invalid character error.");
    try {
        FLiteralValue = XmlResolveReferences(LitValue, false);
    } catch (const Exception&) {
        throw EInvalid_Character_Err(u"Invalid character error.");
    }
    FOwnerRepository = AOwner;
    FNodeName = EntityName;
}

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

String TDomPEInfoObject::EntityURI() const { return UriUtils::ResolveRelativeUri(FBaseUri, FSystemId); }

void TDomPEInfoObject::Update() {
    if (FEntityType != etExternal_Entity) return;
    FUpdateAttempted = true;
    FLiteralValue.clear();
    FOwnerRepository->ResolveExternalText(FBaseUri, FPublicId, FSystemId, FLiteralValue, FUpdateError);
}

// ---- TDomPERepository ----

TDomPERepository::TDomPERepository(TXmlCustomReader* AOwner) : FOwner(AOwner) {
    if (!AOwner) throw EAccessViolation(u"AOwner not specified.");
    FPEList = std::make_unique<TUtilsWideStringList>();
    FPEList->SetSorted(true);
    FPEList->SetDuplicates(TDuplicates::dupError);
}

TDomPERepository::~TDomPERepository() { Clear(); }

void TDomPERepository::ResolveExternalText(const String& BaseUri, const String& PubId, const String& SysId,
                                           String& Text, TXmlErrorType& Error) {
    String pubId = PubId, sysId = SysId;
    FOwner->ResolveResourceAsWideString(BaseUri, pubId, sysId, Text, Error);
}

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

bool TDomPERepository::Store(TDomPEInfoObject* Info) {
    std::unique_ptr<TDomPEInfoObject> owned(Info);
    if (FPEList->IndexOf(Info->NodeName()) >= 0) return false;
    FPEList->AddObject(Info->NodeName(), owned.release());
    return true;
}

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
        if (!info->UpdateAttempted()) info->Update();
        result = info->UpdateError();
    }
    if (IsWarningType(result)) {
        Value = info->LiteralValue();
        PubId = info->PublicId();
        SysId = info->EntityURI();
    }
    return result;
}

// ---- TXmlCustomSubsetTokenizer ----

TXmlCustomSubsetTokenizer::TXmlCustomSubsetTokenizer(TXmlSimpleInputSource* AInputSource,
                                                     TDomPERepository* APERepository)
    : FPERepository(APERepository) {
    if (!AInputSource || !APERepository) throw ENot_Supported_Err(u"Not supported error.");
    FSystemId = AInputSource->SystemId();
    TUtilsCustomWideStr text;
    AInputSource->Next();
    FStart = AInputSource->CurrentCharInfo();
    FEnd = FStart;
    while (!AInputSource->Eof()) {
        text.AddUCS4Char(AInputSource->CurrentCharInfo().CodePoint);
        FEnd = AInputSource->CurrentCharInfo();
        AInputSource->Next();
    }
    FFrames.push_back(TFrame{String(), text.Value(), 0});
}

TXmlCustomSubsetTokenizer::~TXmlCustomSubsetTokenizer() = default;

String TXmlCustomSubsetTokenizer::EntityDeclBaseUri() const {
    return FTokenType == DTD_ABSTRACT_ENTITY_DECL_TOKEN || FTokenType == DTD_ABSTRACT_PARAMETER_ENTITY_DECL_TOKEN
               ? FEntityDeclBaseUri
               : String();
}

bool TXmlCustomSubsetTokenizer::AtEnd() const {
    const TFrame& f = FFrames.back();
    return f.Pos >= f.Text.size();
}

Char TXmlCustomSubsetTokenizer::Peek() const {
    const TFrame& f = FFrames.back();
    return f.Pos < f.Text.size() ? f.Text[f.Pos] : Char(0);
}

bool TXmlCustomSubsetTokenizer::LookingAt(const char16_t* s) const {
    const TFrame& f = FFrames.back();
    return f.Text.compare(f.Pos, std::char_traits<char16_t>::length(s), s) == 0;
}

void TXmlCustomSubsetTokenizer::Skip(size_t n) {
    TFrame& f = FFrames.back();
    f.Pos = std::min(f.Text.size(), f.Pos + n);
}

bool TXmlCustomSubsetTokenizer::SkipWhiteSpace() {
    bool any = false;
    while (!AtEnd() && IsXmlWhiteSpace(Peek())) {
        Skip(1);
        any = true;
    }
    return any;
}

void TXmlCustomSubsetTokenizer::PopFinishedFrames() {
    while (FFrames.size() > 1 && AtEnd()) FFrames.pop_back();
}

bool TXmlCustomSubsetTokenizer::PushPE(const String& Name) {
    for (const TFrame& f : FFrames)
        if (f.Name == Name) {
            SetError(ET_RECURSIVE_REFERENCE, Name);
            return false;
        }
    if (static_cast<Integer>(FFrames.size()) > XML_MAX_PE_NESTING) {
        SetError(ET_RECURSIVE_REFERENCE, Name);
        return false;
    }
    String value, pubId, sysId;
    TXmlErrorType e = FPERepository->ResolvePE(Name, AcceptExtEntity(), value, pubId, sysId);
    if (!IsWarningType(e)) {
        SetError(e);
        return false;
    }
    FExpanded += static_cast<Int64>(value.size());
    if (FExpanded > XML_MAX_PE_EXPANSION) {
        SetError(ET_RECURSIVE_REFERENCE, Name);
        return false;
    }
    FFrames.push_back(TFrame{Name, value, 0});
    return true;
}

bool TXmlCustomSubsetTokenizer::ExpandPEsIn(const String& S, String& Result, Integer Depth) {
    Result.clear();
    Char quote = 0;
    for (size_t i = 0; i < S.size(); ++i) {
        Char c = S[i];
        if (quote) {
            if (c == quote) quote = 0;
            Result += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            Result += c;
            continue;
        }
        if (c != u'%' || i + 1 >= S.size() || IsXmlWhiteSpace(S[i + 1])) {
            Result += c;
            continue;
        }
        size_t e = S.find(u';', i);
        if (e == String::npos) {
            SetError(ET_UNCLOSED_PARAMETER_ENTITY_REF, u";");
            return false;
        }
        if (!AllowPEsInMarkup() && !IsProcessingPE()) {
            SetError(ET_PARAMETER_ENTITY_REF_NOT_ALLOWED);
            return false;
        }
        String name = S.substr(i + 1, e - i - 1);
        if (Depth > XML_MAX_PE_NESTING) {
            SetError(ET_RECURSIVE_REFERENCE, name);
            return false;
        }
        String value, pubId, sysId;
        TXmlErrorType err = FPERepository->ResolvePE(name, AcceptExtEntity(), value, pubId, sysId);
        if (!IsWarningType(err)) {
            SetError(err);
            return false;
        }
        String expanded;
        if (!ExpandPEsIn(value, expanded, Depth + 1)) return false;
        FExpanded += static_cast<Int64>(expanded.size());
        if (FExpanded > XML_MAX_PE_EXPANSION) {
            SetError(ET_RECURSIVE_REFERENCE, name);
            return false;
        }
        Result += u' ';
        Result += expanded;
        Result += u' ';
        i = e;
    }
    return true;
}

bool TXmlCustomSubsetTokenizer::ReadDeclText(String& Text, TXmlErrorType Provisional) {
    TFrame& f = FFrames.back();
    Char quote = 0;
    size_t i = f.Pos;
    for (; i < f.Text.size(); ++i) {
        Char c = f.Text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            break;
        }
    }
    if (i >= f.Text.size()) {
        // the declaration does not end in the text it began in
        SetError(IsProcessingPE() ? ET_PE_NOT_PROPERLY_NESTED_WITH_DECL : Provisional);
        f.Pos = f.Text.size();
        return false;
    }
    String raw = f.Text.substr(f.Pos, i - f.Pos);
    f.Pos = i + 1;
    return ExpandPEsIn(raw, Text, 0);
}

void TXmlCustomSubsetTokenizer::Next() {
    FCurrentSignal.reset();
    FErrorType = ET_NONE;
    FClue.clear();
    for (;;) {
        if (!FPendingAttrDefs.empty()) {
            DeliverAttrDef();
            if (FCurrentSignal || FErrorType != ET_NONE) return;
        }
        PopFinishedFrames();
        if (AtEnd()) {
            FTokenType = DTD_ABSTRACT_END_OF_SOURCE_TOKEN;
            if (!FCondSectStartPEName.empty()) SetError(ET_UNCLOSED_CONDITIONAL_SECTION, u"]]>");
            return;
        }
        if (SkipWhiteSpace()) {
            FTokenType = DTD_ABSTRACT_IGNORABLE_WHITESPACE_TOKEN;
            return;
        }
        if (Peek() == u'%') {
            TFrame& f = FFrames.back();
            size_t e = f.Text.find(u';', f.Pos);
            if (e == String::npos) {
                FTokenType = DTD_ABSTRACT_INVALID_MARKUP_TOKEN;
                SetError(ET_UNCLOSED_PARAMETER_ENTITY_REF, u";");
                f.Pos = f.Text.size();
                return;
            }
            String name = f.Text.substr(f.Pos + 1, e - f.Pos - 1);
            f.Pos = e + 1;
            if (OnPEReference) OnPEReference(this, this);
            if (!AcceptExtEntity() && FPERepository->IsExternal(name)) {
                FTokenType = DTD_ABSTRACT_EXT_PARAMETER_ENTITY_REF_TOKEN;
                auto* s = TXmlSignal::CreateFromLocator<TXmlExternalPEReferenceSignal>(nullptr, this);
                s->SetParameterEntityName(name);
                FCurrentSignal.reset(s);
                return;
            }
            if (!PushPE(name)) {
                FTokenType = DTD_ABSTRACT_INVALID_MARKUP_TOKEN;
                return;
            }
            continue;
        }
        if (LookingAt(u"<!--")) return ReadComment();
        if (LookingAt(u"<?")) return ReadPI();
        if (LookingAt(u"<![")) {
            ReadConditionalSection();
            if (FErrorType != ET_NONE || FTokenType == DTD_ABSTRACT_INVALID_MARKUP_TOKEN) return;
            continue;
        }
        if (LookingAt(u"]]>")) {
            ReadConditionalSectionEnd();
            if (FErrorType != ET_NONE) return;
            continue;
        }
        if (LookingAt(u"<!ELEMENT")) return ReadElementDecl();
        if (LookingAt(u"<!ATTLIST")) {
            ReadAttListDecl();
            if (FCurrentSignal || FErrorType != ET_NONE) return;
            continue; // a declaration without definitions yields no token
        }
        if (LookingAt(u"<!ENTITY")) return ReadEntityDecl();
        if (LookingAt(u"<!NOTATION")) return ReadNotationDecl();
        FTokenType = DTD_ABSTRACT_INVALID_MARKUP_TOKEN;
        SetError(ET_INVALID_MARKUP_DECL);
        // go on after the faulty markup if the report is accepted
        TFrame& f = FFrames.back();
        size_t e = f.Text.find(u'>', f.Pos);
        f.Pos = e == String::npos ? f.Text.size() : e + 1;
        return;
    }
}

void TXmlCustomSubsetTokenizer::ReadComment() {
    FTokenType = DTD_ABSTRACT_COMMENT_TOKEN;
    TFrame& f = FFrames.back();
    size_t b = f.Pos + 4;
    size_t e = f.Text.find(u"-->", b);
    if (e == String::npos) {
        SetError(ET_INVALID_COMMENT, u"-->");
        f.Pos = f.Text.size();
        return;
    }
    auto* s = TXmlSignal::CreateFromLocator<TXmlCommentSignal>(nullptr, this);
    s->SetData(f.Text.substr(b, e - b));
    FCurrentSignal.reset(s);
    f.Pos = e + 3;
}

void TXmlCustomSubsetTokenizer::ReadPI() {
    FTokenType = DTD_ABSTRACT_PI_TOKEN;
    TFrame& f = FFrames.back();
    size_t b = f.Pos + 2;
    size_t e = f.Text.find(u"?>", b);
    if (e == String::npos) {
        SetError(ET_UNCLOSED_PROCESSING_INSTRUCTION, u"?>");
        f.Pos = f.Text.size();
        return;
    }
    String content = f.Text.substr(b, e - b);
    f.Pos = e + 2;
    size_t i = 0;
    while (i < content.size() && !IsXmlWhiteSpace(content[i])) ++i;
    String target = content.substr(0, i);
    size_t d = i;
    while (d < content.size() && IsXmlWhiteSpace(content[d])) ++d;
    auto* s = TXmlSignal::CreateFromLocator<TXmlProcessingInstructionSignal>(nullptr, this);
    s->SetTarget(target);
    s->SetData(content.substr(d));
    FCurrentSignal.reset(s);
}

void TXmlCustomSubsetTokenizer::ReadConditionalSection() {
    const String peName = FFrames.back().Name;
    if (!IsProcessingPE() && !FAllowConditionalSections) {
        FTokenType = DTD_ABSTRACT_CONDITIONAL_SECTION_TOKEN;
        SetError(ET_CONDITIONAL_SECTION_NOT_ALLOWED);
        Skip(3);
        return;
    }
    Skip(3);
    TFrame& f = FFrames.back();
    size_t br = f.Text.find(u'[', f.Pos);
    if (br == String::npos) {
        FTokenType = DTD_ABSTRACT_CONDITIONAL_SECTION_TOKEN;
        SetError(ET_INVALID_CONDITIONAL_SECTION, u"[");
        f.Pos = f.Text.size();
        return;
    }
    String keyword;
    if (!ExpandPEsIn(f.Text.substr(f.Pos, br - f.Pos), keyword, 0)) {
        FTokenType = DTD_ABSTRACT_CONDITIONAL_SECTION_TOKEN;
        f.Pos = br + 1;
        return;
    }
    keyword = XmlTrimWhiteSpace(keyword);
    f.Pos = br + 1;
    if (keyword == u"INCLUDE") {
        FCondSectStartPEName.push_back(peName);
        return;
    }
    if (keyword != u"IGNORE") {
        FTokenType = DTD_ABSTRACT_CONDITIONAL_SECTION_TOKEN;
        SetError(ET_INVALID_CONDITIONAL_SECTION);
        return;
    }
    // skip to the balancing "]]>", nested sections included
    Integer depth = 1;
    size_t i = f.Pos;
    while (i < f.Text.size()) {
        if (f.Text.compare(i, 3, u"<![") == 0) {
            ++depth;
            i += 3;
        } else if (f.Text.compare(i, 3, u"]]>") == 0) {
            i += 3;
            if (--depth == 0) break;
        } else {
            ++i;
        }
    }
    f.Pos = i;
    if (depth != 0) {
        FTokenType = DTD_ABSTRACT_CONDITIONAL_SECTION_TOKEN;
        SetError(ET_INVALID_CONDITIONAL_SECTION);
    }
}

void TXmlCustomSubsetTokenizer::ReadConditionalSectionEnd() {
    Skip(3);
    if (FCondSectStartPEName.empty()) {
        FTokenType = DTD_ABSTRACT_CONDITIONAL_SECTION_TOKEN;
        SetError(ET_INVALID_CONDITIONAL_SECTION);
        return;
    }
    String start = FCondSectStartPEName.back();
    FCondSectStartPEName.pop_back();
    if (start != FFrames.back().Name) {
        FTokenType = DTD_ABSTRACT_CONDITIONAL_SECTION_TOKEN;
        SetError(ET_PE_NOT_PROPERLY_NESTED_WITH_CONDITIONAL_SECTION, u"]]>");
    }
}

namespace {
// The next run of non-white-space characters from I on (after skipping white space).
String NextWord(const String& s, size_t& i) {
    while (i < s.size() && IsXmlWhiteSpace(s[i])) ++i;
    size_t b = i;
    while (i < s.size() && !IsXmlWhiteSpace(s[i]) && s[i] != u'"' && s[i] != u'\'') ++i;
    return s.substr(b, i - b);
}
bool SkipWs(const String& s, size_t& i) {
    size_t b = i;
    while (i < s.size() && IsXmlWhiteSpace(s[i])) ++i;
    return i > b;
}
bool ReadQuoted(const String& s, size_t& i, String& value) {
    if (i >= s.size() || (s[i] != u'"' && s[i] != u'\'')) return false;
    Char q = s[i];
    size_t e = s.find(q, i + 1);
    if (e == String::npos) return false;
    value = s.substr(i + 1, e - i - 1);
    i = e + 1;
    return true;
}
} // namespace

void TXmlCustomSubsetTokenizer::ReadElementDecl() {
    FTokenType = DTD_ABSTRACT_ELEMENT_DECL_TOKEN;
    const bool inPE = IsProcessingPE();
    Skip(9);
    String text;
    if (!ReadDeclText(text, ET_INVALID_ELEMENT_DECL)) return;
    size_t i = 0;
    if (!SkipWs(text, i)) return SetError(ET_INVALID_ELEMENT_DECL, u" ");
    String name = NextWord(text, i);
    if (name.empty() || !SkipWs(text, i)) return SetError(ET_INVALID_ELEMENT_DECL);
    auto* s = TXmlSignal::CreateFromLocator<TXmlElementTypeDeclarationSignal>(nullptr, this);
    s->SetElementName(name);
    s->SetData(XmlTrimWhiteSpace(text.substr(i)));
    s->SetIsDeclaredInPE(inPE);
    FCurrentSignal.reset(s);
}

void TXmlCustomSubsetTokenizer::ReadAttListDecl() {
    FTokenType = DTD_ABSTRACT_ATTLIST_DECL_TOKEN;
    FAttDeclInPE = IsProcessingPE();
    Skip(9);
    String text;
    if (!ReadDeclText(text, ET_INVALID_ATTRIBUTE_DECL)) return;
    size_t i = 0;
    if (!SkipWs(text, i)) return SetError(ET_INVALID_ATTRIBUTE_DECL, u" ");
    FAttDeclElementType = NextWord(text, i);
    if (!IsXmlName(FAttDeclElementType)) return SetError(ET_INVALID_ATTLIST_DECL_NAME);
    FPendingAttrDefs = text.substr(i);
    if (OnProcessingAttListDecl) OnProcessingAttListDecl(this, FAttDeclElementType, this);
    DeliverAttrDef();
}

void TXmlCustomSubsetTokenizer::DeliverAttrDef() {
    FTokenType = DTD_ABSTRACT_ATTLIST_DECL_TOKEN;
    String t = XmlTrimWhiteSpace(FPendingAttrDefs);
    FPendingAttrDefs.clear();
    if (t.empty()) return;
    auto fail = [this]() { SetError(ET_INVALID_ATTRIBUTE_DECL); };
    size_t i = 0;
    String name = NextWord(t, i);
    SkipWs(t, i);
    if (name.empty() || i >= t.size()) return fail();
    TXmlDataType type = AS_NMTOKEN_DATATYPE;
    bool enumeration = t[i] == u'(';
    if (!enumeration) {
        String kw;
        while (i < t.size() && !IsXmlWhiteSpace(t[i]) && t[i] != u'(') kw += t[i++];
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
        SkipWs(t, i);
        enumeration = type == AS_NOTATION_DATATYPE;
    }
    String enumText;
    if (enumeration) {
        if (i >= t.size() || t[i] != u'(') return fail();
        size_t e = t.find(u')', i);
        if (e == String::npos) return fail();
        enumText = t.substr(i, e - i + 1);
        i = e + 1;
        if (!SkipWs(t, i)) return fail();
    }
    if (i >= t.size()) return fail();
    TDomAttrValueConstraint constraint = AVC_DEFAULT;
    bool needValue = true;
    if (t[i] == u'#') {
        String kw = NextWord(t, i);
        if (kw == u"#REQUIRED") {
            constraint = AVC_REQUIRED;
            needValue = false;
        } else if (kw == u"#IMPLIED") {
            constraint = AVC_IMPLIED;
            needValue = false;
        } else if (kw == u"#FIXED") {
            constraint = AVC_FIXED;
            if (!SkipWs(t, i)) return fail();
        } else {
            return fail();
        }
    }
    String value;
    if (needValue && !ReadQuoted(t, i, value)) return fail();
    FPendingAttrDefs = t.substr(i);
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
        String inner = XmlStripParentheses(enumText, failed);
        if (failed || inner.empty()) return fail();
        size_t b = 0;
        for (;;) {
            size_t p = inner.find(u'|', b);
            String piece = XmlTrimWhiteSpace(inner.substr(b, p == String::npos ? String::npos : p - b));
            if (piece.empty()) return fail();
            s->Enumeration()->Add(piece);
            if (p == String::npos) break;
            b = p + 1;
        }
    }
}

bool TXmlCustomSubsetTokenizer::ReadExternalId(const String& Text, size_t& i, String& PubId, String& SysId,
                                               bool SystemOptional) {
    // white space is required after the keyword and between the two literals
    String kw = NextWord(Text, i);
    if (kw == u"SYSTEM") return SkipWs(Text, i) && ReadQuoted(Text, i, SysId);
    if (kw != u"PUBLIC") return false;
    if (!SkipWs(Text, i) || !ReadQuoted(Text, i, PubId)) return false;
    if (!XmlSignalRules::IsPubidLiteral(PubId)) return false;
    const bool space = SkipWs(Text, i);
    if (i < Text.size() && (Text[i] == u'"' || Text[i] == u'\'')) return space && ReadQuoted(Text, i, SysId);
    return SystemOptional;
}

void TXmlCustomSubsetTokenizer::ReadEntityDecl() {
    const bool inPE = IsProcessingPE();
    FEntityDeclBaseUri = FSystemId;
    Skip(8);
    TFrame& f = FFrames.back();
    if (f.Pos >= f.Text.size() || !IsXmlWhiteSpace(f.Text[f.Pos])) {
        FTokenType = DTD_ABSTRACT_ENTITY_DECL_TOKEN;
        SetError(ET_INVALID_ENTITY_DECL, u" ");
        size_t e = f.Text.find(u'>', f.Pos);
        f.Pos = e == String::npos ? f.Text.size() : e + 1;
        return;
    }
    size_t probe = f.Pos;
    while (probe < f.Text.size() && IsXmlWhiteSpace(f.Text[probe])) ++probe;
    const bool isPE = probe < f.Text.size() && f.Text[probe] == u'%' && probe + 1 < f.Text.size() &&
                      IsXmlWhiteSpace(f.Text[probe + 1]);
    FTokenType = isPE ? DTD_ABSTRACT_PARAMETER_ENTITY_DECL_TOKEN : DTD_ABSTRACT_ENTITY_DECL_TOKEN;
    const TXmlErrorType provisional = isPE ? ET_INVALID_PARAMETER_ENTITY_DECL : ET_INVALID_ENTITY_DECL;
    if (isPE) f.Pos = probe + 1;
    // entity values keep their references: read the raw text and expand outside the literals only
    size_t q = f.Pos;
    Char quote = 0;
    for (; q < f.Text.size(); ++q) {
        Char c = f.Text[q];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            break;
        }
    }
    if (q >= f.Text.size()) {
        SetError(IsProcessingPE() ? ET_PE_NOT_PROPERLY_NESTED_WITH_DECL : provisional);
        f.Pos = f.Text.size();
        return;
    }
    String raw = f.Text.substr(f.Pos, q - f.Pos);
    f.Pos = q + 1;
    size_t i = 0;
    if (!SkipWs(raw, i)) return SetError(provisional, u" ");
    String name = NextWord(raw, i);
    if (name.empty() || !SkipWs(raw, i)) return SetError(provisional);
    // entity names are names without colon (namespaces)
    if (!IsXmlNCName(name))
        return SetError(isPE ? ET_INVALID_ENTITY_NAME_IN_PARAMETER_ENTITY_DECL : ET_INVALID_ENTITY_NAME_IN_ENTITY_DECL,
                        name);
    String rest;
    String value, pubId, sysId, notation;
    bool internal = i < raw.size() && (raw[i] == u'"' || raw[i] == u'\'');
    if (internal) {
        if (!ReadQuoted(raw, i, value)) return SetError(provisional);
        // parameter-entity references inside the literal: replaced once, where they are allowed
        String expanded;
        size_t p = 0;
        while (p < value.size()) {
            if (value[p] != u'%') {
                expanded += value[p++];
                continue;
            }
            size_t e = value.find(u';', p);
            if (e == String::npos) return SetError(ET_UNCLOSED_PARAMETER_ENTITY_REF, u";");
            if (!AllowPEsInMarkup() && !IsProcessingPE()) return SetError(ET_PARAMETER_ENTITY_REF_NOT_ALLOWED);
            String v, pu, sy;
            TXmlErrorType err = FPERepository->ResolvePE(value.substr(p + 1, e - p - 1), true, v, pu, sy);
            if (!IsWarningType(err)) return SetError(err);
            FExpanded += static_cast<Int64>(v.size());
            if (FExpanded > XML_MAX_PE_EXPANSION) return SetError(ET_RECURSIVE_REFERENCE, name);
            expanded += v;
            p = e + 1;
        }
        value = expanded;
        if (value.find(u'"') != String::npos && value.find(u'\'') != String::npos) value = XmlQuotesToCharRefs(value);
        if (!ExpandPEsIn(raw.substr(i), rest, 0)) return;
    } else {
        String ext;
        if (!ExpandPEsIn(raw.substr(i), ext, 0)) return;
        size_t j = 0;
        if (!ReadExternalId(ext, j, pubId, sysId, false)) return SetError(provisional);
        if (!isPE) {
            size_t k = j;
            const bool space = k < ext.size() && IsXmlWhiteSpace(ext[k]);
            String kw = NextWord(ext, k);
            if (kw == u"NDATA") {
                if (!space || k >= ext.size() || !IsXmlWhiteSpace(ext[k])) return SetError(provisional, u" ");
                notation = NextWord(ext, k);
                if (notation.empty()) return SetError(provisional);
                j = k;
            }
        }
        rest = ext.substr(j);
    }
    if (!XmlTrimWhiteSpace(rest).empty()) return SetError(provisional);
    if (isPE) {
        auto* s = TXmlSignal::CreateFromLocator<TXmlParameterEntityDeclarationSignal>(nullptr, this);
        s->SetEntityName(name);
        s->SetEntityValue(value);
        s->SetPublicId(pubId);
        s->SetSystemId(sysId);
        s->SetBaseUri(FEntityDeclBaseUri);
        FCurrentSignal.reset(s);
        bool added;
        try {
            added = internal ? FPERepository->Add(name, value)
                             : FPERepository->Add(name, FEntityDeclBaseUri, pubId, sysId);
        } catch (const EDomException&) {
            FCurrentSignal.reset();
            return SetError(provisional);
        }
        if (!added) SetError(ET_DOUBLE_PARAMETER_ENTITY_DECL);
        return;
    }
    auto* s = TXmlSignal::CreateFromLocator<TXmlEntityDeclarationSignal>(nullptr, this);
    s->SetEntityName(name);
    s->SetEntityValue(value);
    s->SetPublicId(pubId);
    s->SetSystemId(sysId);
    s->SetNotationName(notation);
    s->SetBaseUri(FEntityDeclBaseUri);
    s->SetIsDeclaredInPE(inPE);
    FCurrentSignal.reset(s);
}

void TXmlCustomSubsetTokenizer::ReadNotationDecl() {
    FTokenType = DTD_ABSTRACT_NOTATION_DECL_TOKEN;
    const bool inPE = IsProcessingPE();
    Skip(10);
    String text;
    if (!ReadDeclText(text, ET_INVALID_NOTATION_DECL)) return;
    size_t i = 0;
    if (!SkipWs(text, i)) return SetError(ET_INVALID_NOTATION_DECL, u" ");
    String name = NextWord(text, i);
    String pubId, sysId;
    if (name.empty() || !SkipWs(text, i) || !ReadExternalId(text, i, pubId, sysId, true) ||
        !XmlTrimWhiteSpace(text.substr(i)).empty())
        return SetError(ET_INVALID_NOTATION_DECL);
    auto* s = TXmlSignal::CreateFromLocator<TXmlNotationDeclarationSignal>(nullptr, this);
    s->SetNotationName(name);
    s->SetPublicId(pubId);
    s->SetSystemId(sysId);
    s->SetIsDeclaredInPE(inPE);
    FCurrentSignal.reset(s);
}

// ---- subset tokenizers ----

TXmlExtSubsetTokenizer::TXmlExtSubsetTokenizer(TXmlInputSource* AInputSource, TDomPERepository* APERepository)
    : TXmlCustomSubsetTokenizer(AInputSource, APERepository) {
    FAllowPEsInMarkup = true;
    const TDomXMLDeclType d = AInputSource->DeclType();
    if (AInputSource->HasMalformedDecl() ||
        (d != DT_TEXT_DECLARATION && d != DT_XML_OR_TEXT_DECLARATION && d != DT_UNSPECIFIED)) {
        FTokenType = DTD_ABSTRACT_END_OF_SOURCE_TOKEN;
        SetError(ET_INVALID_TEXT_DECL);
    } else if (!XmlVersionIsOneDot(AInputSource->XmlVersion())) {
        FTokenType = DTD_ABSTRACT_END_OF_SOURCE_TOKEN;
        SetError(ET_XML_VERSION_NOT_SUPPORTED);
    }
}

TXmlIntSubsetTokenizer::TXmlIntSubsetTokenizer(TXmlSimpleInputSource* AInputSource, TDomPERepository* APERepository)
    : TXmlCustomSubsetTokenizer(AInputSource, APERepository) {
    FAllowConditionalSections = false;
    FAllowPEsInMarkup = false;
}
