#include "xmlengine/uRtlZideSerializer.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/Survival.h"
#include "xmlengine/uRtlZideSignals.h"
#include "xmlengine/uRtlZideUtils.h"

namespace {

// A character that its piece cannot hold; stays inside the builder.
QX_EXCEPTION(EXmlUnwritableCharacter, EWriteError)

[[noreturn]] void InvalidCharacter() { throw EXmlUnwritableCharacter(u"Invalid Character"); }

bool IsHighSurrogate(Char c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(Char c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsSurrogateUnit(Char c) { return (c & 0xF800) == 0xD800; }

bool HasSurrogate(StringView s) {
    // four units a word, without an early exit (surrogates are rare): a unit is a surrogate when its top
    // five bits are those of 0xD800, i.e. when its lane of (word & 0xF800..) ^ 0xD800.. is zero
    constexpr uint64_t top = 0xF800F800F800F800ull, mark = 0xD800D800D800D800ull;
    constexpr uint64_t ones = 0x0001000100010001ull, highs = 0x8000800080008000ull;
    const Char* p = s.data();
    const size_t n = s.size();
    uint64_t found = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        const uint64_t x = (w & top) ^ mark;
        found |= (x - ones) & ~x & highs; // nonzero when a lane of x is zero
    }
    switch (n - i) { // the last units, at most three: no loop for the vectoriser to dress up
    case 3: found |= static_cast<uint64_t>(IsSurrogateUnit(p[i + 2])); [[fallthrough]];
    case 2: found |= static_cast<uint64_t>(IsSurrogateUnit(p[i + 1])); [[fallthrough]];
    case 1: found |= static_cast<uint64_t>(IsSurrogateUnit(p[i])); break;
    default: break;
    }
    return found != 0;
}

size_t CountUnits(const Char* S, size_t N, Char C) {
    // counted in 16-bit blocks: the loop is vectorised without widening
    size_t total = 0;
    while (N > 0) {
        const size_t block = std::min<size_t>(N, 32768);
        uint16_t n = 0;
        for (size_t i = 0; i < block; ++i) n += S[i] == C;
        total += n;
        S += block;
        N -= block;
    }
    return total;
}

// The escape of a character in text content; nullptr when it stands for itself.
const char16_t* PCDATAEscape(Char c) {
    // & < > " ' and carriage return, all below 64
    constexpr uint64_t special =
        (1ull << u'&') | (1ull << u'<') | (1ull << u'>') | (1ull << u'"') | (1ull << u'\'') | (1ull << u'\r');
    if (c >= 64 || !((special >> c) & 1)) return nullptr;
    switch (c) {
    case u'&': return u"&amp;";
    case u'<': return u"&lt;";
    case u'>': return u"&gt;";
    case u'"': return u"&quot;";
    case u'\'': return u"&apos;";
    default: return u"&#xD;";
    }
}

// Whether the text holds a character that XML 1.0 cannot carry, not even as a reference (controls other
// than tab, line feed and carriage return, U+FFFE, U+FFFF): written, the document would not load again.
bool HasNonXmlCharacter(StringView s) {
    for (Char c : s)
        if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF) return true;
    return false;
}

// Waiting text is handed over once it is this long.
constexpr size_t cPendingRun = 16384;

// The delimiter of a system literal: an apostrophe when the text holds a quotation mark.
Char LiteralDelimiter(const String& s) { return s.find(u'"') == String::npos ? u'"' : u'\''; }

String Quoted(const String& s) {
    Char d = LiteralDelimiter(s);
    return String(1, d) + s + String(1, d);
}

// A predefined entity reference exactly as XML spells it starts at index i (0-based) of s.
bool PredefinedRefAt(const String& s, size_t i) {
    static const char16_t* const refs[] = {u"&amp;", u"&lt;", u"&gt;", u"&quot;", u"&apos;"};
    for (const char16_t* r : refs)
        if (s.compare(i, std::char_traits<char16_t>::length(r), r) == 0) return true;
    return false;
}

// A well-formed character reference of an XML character starts at index i (0-based) of s.
bool CharRefAt(const String& s, size_t i) {
    if (s.compare(i, 2, u"&#") != 0) return false;
    size_t semi = s.find(u';', i + 2);
    if (semi == String::npos || semi - i > 12) return false;
    try {
        XmlCharRefToCodePoint(s.substr(i, semi - i + 1));
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

} // namespace

String XmlEscapePCDATA(const String& Data) {
    String out;
    out.reserve(Data.size() + Data.size() / 8);
    for (Char c : Data) {
        if (const char16_t* e = PCDATAEscape(c))
            out += e;
        else
            out += c;
    }
    return out;
}

// Attribute values are held literally, references unresolved: a reference that is already complete is
// kept, so a value read from a document is written back as it came. Every other ampersand is escaped,
// and white space other than the blank becomes a character reference, since a reader would otherwise
// turn it into a blank.
String XmlEscapeAttributeValue(const String& Value) {
    String out;
    out.reserve(Value.size() + Value.size() / 8);
    for (size_t i = 0; i < Value.size(); ++i) {
        Char c = Value[i];
        switch (c) {
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'\r': out += u"&#xD;"; break;
        case u'\n': out += u"&#xA;"; break;
        case u'\t': out += u"&#x9;"; break;
        case u'&':
            if (PredefinedRefAt(Value, i) || CharRefAt(Value, i))
                out += c;
            else
                out += u"&amp;";
            break;
        default: out += c;
        }
    }
    return out;
}

TXmlStreamBuilder::TXmlStreamBuilder(TComponent* AOwner) : TXmlCustomHandler(AOwner) {}

String TXmlStreamBuilder::CurrentEncoding() const { return FOutputSource ? FOutputSource->Encoding() : u"UTF-8"; }

void TXmlStreamBuilder::ApplyDefaultEncoding() {
    FlushPending();
    if (FOutputSource) FOutputSource->SetEncoding(FDefaultEncoding.empty() ? String(u"UTF-8") : FDefaultEncoding);
}

void TXmlStreamBuilder::SetDefaultEncoding(const String& Value) {
    if (!Value.empty() && !TEncodingRepository::IsSupported(Value))
        throw ENot_Supported_Err(u"Encoding not supported error.");
    FDefaultEncoding = Value;
    ApplyDefaultEncoding();
}

void TXmlStreamBuilder::SetOutputSource(TXmlOutputSource* Value) {
    FlushPending();
    FOutputSource = Value;
    ApplyDefaultEncoding();
}

void TXmlStreamBuilder::Reset() {
    ApplyDefaultEncoding();
    FAttListDeclIsOpen = false;
    FStartElementIsOpen = false;
    FOpenElementsCount = 0;
}

// ---- characters ----

void TXmlStreamBuilder::CountPosition(UCS4Char C) {
    if (C == 0x09) {
        ++FTabCount;
        ++FColumnCount;
    } else if (C == 0x0A) {
        ++FLineFeedCount;
        FColumnCount = 0;
        FTabCount = 0;
    } else {
        ++FColumnCount;
    }
}

void TXmlStreamBuilder::Count(UCS4Char C, Integer Bytes) {
    CountPosition(C);
    FByteCount += Bytes;
    ++FCharacterCount;
}

void TXmlStreamBuilder::WriteRaw(UCS4Char C) {
    Integer n = 0;
    FOutputSource->WriteUCS4Char(C, n);
    Count(C, n);
}

void TXmlStreamBuilder::WriteCodePoint(UCS4Char C, TCharMode Mode) {
    Integer n = 0;
    if (Mode == cmCDATA && C == 0x0D) {
        // A reader would turn a carriage return inside a section into a line feed: leave the section for it.
        for (Char r : String(u"]]>&#xD;<![CDATA[")) WriteRaw(r);
        return;
    }
    try {
        FOutputSource->WriteUCS4Char(C, n);
    } catch (const EConvertError&) {
        if (Mode == cmPlain) InvalidCharacter();
        String ref = XmlCodePointToHexCharRef(static_cast<Integer>(C));
        if (Mode == cmCDATA) ref = u"]]>" + ref + u"<![CDATA[";
        Integer total = 0;
        for (Char r : ref) {
            FOutputSource->WriteUCS4Char(r, n);
            total += n;
        }
        // The reference stands for one character.
        Count(C, total);
        return;
    }
    Count(C, n);
}

void TXmlStreamBuilder::CountRun(const Char* S, size_t N, Integer Bytes) const {
    // as CountPosition character by character: a line feed restarts the column and the tab count
    const Char* end = S + N;
    const Char* rest = S;
    if (const size_t lfs = CountUnits(S, N, 0x0A)) {
        FLineFeedCount += static_cast<Integer>(lfs);
        FColumnCount = 0;
        FTabCount = 0;
        rest = end;
        while (rest[-1] != 0x0A) --rest;
    }
    FTabCount += static_cast<Integer>(CountUnits(rest, static_cast<size_t>(end - rest), 0x09));
    FColumnCount += static_cast<Integer>(end - rest);
    FByteCount += Bytes;
    FCharacterCount += static_cast<Integer>(N);
}

void TXmlStreamBuilder::WritePiece(const String& Piece, TCharMode Mode) {
    const size_t len = Piece.size();
    size_t i = 0;
    while (i < len) {
        // Characters without a rule of their own go to the encoder a run at a time; a run it cannot take
        // whole is written character by character, as the mode says.
        size_t end = i;
        while (end < len && !IsHighSurrogate(Piece[end]) && !IsLowSurrogate(Piece[end]) &&
               !(Mode == cmCDATA && Piece[end] == 0x0D))
            ++end;
        if (end > i) {
            Integer n = 0;
            if (FOutputSource->WriteBMPRun(Piece.data() + i, end - i, n)) {
                CountRun(Piece.data() + i, end - i, n);
            } else {
                for (size_t k = i; k < end; ++k) WriteCodePoint(Piece[k], Mode);
            }
            i = end;
            continue;
        }
        Char c = Piece[i];
        UCS4Char cp = c;
        if (IsHighSurrogate(c)) {
            if (i + 1 >= len || !IsLowSurrogate(Piece[i + 1])) InvalidCharacter();
            cp = 0x10000 + ((static_cast<UCS4Char>(c) - 0xD800) << 10) + (Piece[i + 1] - 0xDC00);
            ++i;
        } else if (IsLowSurrogate(c)) {
            InvalidCharacter();
        }
        WriteCodePoint(cp, Mode);
        ++i;
    }
}

// A version that is no XML 1.0 version number (or one that closes the declaration early) would be written
// into a declaration no reader takes back: it fails the write, and no declaration is written.
bool TXmlStreamBuilder::VersionWritable(TXmlSignal* Signal, const String& Version) {
    if (Version.empty() || XmlSignalRules::IsVersionNum(Version)) return true;
    FWriteFailed = true;
    SendErrorNotification(Signal->Reader(), ET_INVALID_VERSION_NUMBER, Signal, Version, String());
    return false;
}

void TXmlStreamBuilder::ReportInvalidCharacter(TXmlSignal* Signal, const String& Piece) {
    FWriteFailed = true;
    SendErrorNotification(Signal ? Signal->Reader() : nullptr, ET_INVALID_CHARACTER, Signal, Piece, String());
}

void TXmlStreamBuilder::WriteWideStrings(TXmlCustomReader* Reader, IDomLocator* Locator,
                                         const std::vector<String>& Pieces, bool UseCharRefs) {
    if (!FOutputSource) return;
    FlushPending();
    if (Pieces.size() > 1 && WriteJoined(Pieces.begin(), Pieces.end())) return;
    for (const String& piece : Pieces) {
        try {
            WritePiece(piece, UseCharRefs ? cmCharRefs : cmPlain);
        } catch (const EXmlUnwritableCharacter&) {
            FWriteFailed = true;
            SendErrorNotification(Reader, ET_INVALID_CHARACTER, Locator, piece, String());
        }
    }
}

void TXmlStreamBuilder::Write(TXmlSignal* Signal, const std::vector<String>& Pieces, bool UseCharRefs) {
    FlushPending();
    WriteWideStrings(Signal->Reader(), Signal, Pieces, UseCharRefs);
}

// Pieces without surrogates that the encoding takes whole go out as one run, as they would piece by piece;
// false, with nothing written, when they must go piece by piece (so that an unwritable character is
// reported with its own piece).
template <class It> bool TXmlStreamBuilder::WriteJoined(It First, It Last) {
    FlushPending();
    FJoinedPieces.clear();
    for (It p = First; p != Last; ++p) {
        const StringView piece(*p);
        if (std::any_of(piece.begin(), piece.end(), [](Char c) { return IsHighSurrogate(c) || IsLowSurrogate(c); }))
            return false;
        FJoinedPieces += piece;
    }
    Integer n = 0;
    if (!FOutputSource->WriteBMPRun(FJoinedPieces.data(), FJoinedPieces.size(), n)) return false;
    CountRun(FJoinedPieces.data(), FJoinedPieces.size(), n);
    return true;
}

bool TXmlStreamBuilder::Defer(std::initializer_list<StringView> Pieces) {
    if (!FOutputSource || !FOutputSource->EncodesEveryBMPUnit()) return false;
    for (StringView p : Pieces)
        if (HasSurrogate(p)) return false;
    for (StringView p : Pieces) FPending.Append(p.data(), p.size());
    if (FPending.Size >= cPendingRun) FlushPending();
    return true;
}

bool TXmlStreamBuilder::DeferText(const String& Data) {
    if (!FOutputSource || !FOutputSource->EncodesEveryBMPUnit()) return false;
    const size_t mark = FPending.Size;
    const Char* run = Data.data();
    const Char* const end = run + Data.size();
    for (const Char* p = run; p != end; ++p) {
        const Char c = *p;
        if (c >= 64) {
            if (IsSurrogateUnit(c)) {
                FPending.Size = mark;
                return false;
            }
        } else if (const char16_t* e = PCDATAEscape(c)) {
            FPending.Append(run, static_cast<size_t>(p - run));
            FPending.Append(e, std::char_traits<char16_t>::length(e));
            run = p + 1;
        }
    }
    FPending.Append(run, static_cast<size_t>(end - run));
    if (FPending.Size >= cPendingRun) FlushPending();
    return true;
}

void TXmlStreamBuilder::SettleCounts() const {
    if (FPendingCounted == FPending.Size) return;
    const Char* s = FPending.Data.get() + FPendingCounted;
    const size_t n = FPending.Size - FPendingCounted;
    Integer bytes = 0;
    FOutputSource->MeasureBMPRun(s, n, bytes);
    CountRun(s, n, bytes);
    FPendingCounted = FPending.Size;
    FPendingCountedBytes += bytes;
}

void TXmlStreamBuilder::FlushPending() {
    if (FPending.Size == 0) return;
    // taken out first: what fails to be written is not offered twice
    std::swap(FPending, FPendingSpare);
    FPending.Size = 0;
    const size_t counted = FPendingCounted;
    const Integer countedBytes = FPendingCountedBytes;
    FPendingCounted = 0;
    FPendingCountedBytes = 0;
    Integer n = 0;
    const Char* run = FPendingSpare.Data.get();
    const bool written = FOutputSource->WriteBMPRun(run, FPendingSpare.Size, n);
    QX_ASSERT(written); // only text the encoding takes waits
    CountRun(run + counted, FPendingSpare.Size - counted, n - countedBytes);
}

void TXmlStreamBuilder::TUnitBuffer::Grow(size_t AtLeast) {
    const size_t capacity = std::max({AtLeast, 2 * Capacity, 2 * cPendingRun});
    std::unique_ptr<Char[]> data(new Char[capacity]);
    if (Size) std::memcpy(data.get(), Data.get(), Size * sizeof(Char));
    Data = std::move(data);
    Capacity = capacity;
}

void TXmlStreamBuilder::WriteReused(TXmlSignal* Signal, std::initializer_list<StringView> Pieces, bool UseCharRefs) {
    if (Defer(Pieces)) return;
    if (FOutputSource && Pieces.size() > 1 && WriteJoined(Pieces.begin(), Pieces.end())) return;
    if (FReusedPiecesBusy) {
        // a handler of a report writes again while the list is being written: a list of its own
        std::vector<String> own;
        for (StringView p : Pieces) own.emplace_back(p);
        Write(Signal, own, UseCharRefs);
        return;
    }
    FReusedPieces.resize(Pieces.size());
    size_t i = 0;
    for (StringView p : Pieces) FReusedPieces[i++].assign(p.data(), p.size());
    FReusedPiecesBusy = true;
    try {
        Write(Signal, FReusedPieces, UseCharRefs);
    } catch (...) {
        FReusedPiecesBusy = false;
        throw;
    }
    FReusedPiecesBusy = false;
}

// Section content: "]]>" inside the data is split over two sections, and a character the encoding cannot
// hold leaves the section for a character reference, so that reading gives the same text back.
void TXmlStreamBuilder::WriteCDATAContent(TXmlSignal* Signal, const String& Data) {
    if (!FOutputSource) return;
    FlushPending();
    String piece;
    size_t start = 0;
    for (size_t p = Data.find(u"]]>"); p != String::npos; p = Data.find(u"]]>", p + 1)) {
        piece += Data.substr(start, p + 2 - start) + u"]]><![CDATA[";
        start = p + 2;
    }
    piece += Data.substr(start);
    try {
        WritePiece(piece, cmCDATA);
    } catch (const EXmlUnwritableCharacter&) {
        ReportInvalidCharacter(Signal, Data);
    }
}

// A handler sees the output as written so far. It is handed the builder and may free it: the write ends then,
// failed, as for an error it refuses.
void TXmlStreamBuilder::Before(TDomPieceType PieceType, TXmlSignal* Signal) {
    if (!OnBeforeWrite.Assigned()) return;
    FlushPending();
    const TSurvival alive(this);
    OnBeforeWrite(this, PieceType, Signal);
    if (!alive) throw EParserException(u"Signal Processing Exception");
}

void TXmlStreamBuilder::After(TDomPieceType PieceType, TXmlSignal* Signal) {
    if (!OnAfterWrite.Assigned()) return;
    FlushPending();
    const TSurvival alive(this);
    OnAfterWrite(this, PieceType, Signal);
    if (!alive) throw EParserException(u"Signal Processing Exception");
}

void TXmlStreamBuilder::WriteByteOrderMark(TXmlCustomReader*, IDomLocator*, Integer& ByteCount) {
    ByteCount = 0;
    if (!FOutputSource) return;
    FlushPending();
    try {
        const TUnicodeCodec* c = FOutputSource->Codec();
        bool allowed = ((c->Is<TUTF16BECodec>() || c->Is<TUTF16LECodec>()) && InBomOpt(FUseByteOrderMark, TXmlBOMOptItem::bomUTF16)) ||
                       ((c->Is<TUCS2BECodec>() || c->Is<TUCS2LECodec>()) && InBomOpt(FUseByteOrderMark, TXmlBOMOptItem::bomUCS2)) ||
                       (c->Is<TUTF8Codec>() && InBomOpt(FUseByteOrderMark, TXmlBOMOptItem::bomUTF8));
        if (allowed) ByteCount = FOutputSource->WriteByteOrderMark();
    } catch (const Exception&) {
        throw EParserException(u"Signal Processing Exception");
    }
}

// ---- signals ----

// Counters and encoding for a new output; false (after a report) when the encoding cannot be served.
bool TXmlStreamBuilder::StartOutput(TXmlSignal* Signal, const String& EncodingName, TDomPieceType PieceType,
                                    String& Chosen) {
    FlushPending();
    FByteCount = FCharacterCount = FColumnCount = FLineFeedCount = FTabCount = 0;
    FWriteFailed = false;
    Chosen = !FDefaultEncoding.empty() ? FDefaultEncoding : !EncodingName.empty() ? EncodingName : String(u"UTF-8");
    if (FOutputSource) {
        try {
            FOutputSource->SetEncoding(Chosen);
        } catch (const ENot_Supported_Err&) {
            FWriteFailed = true;
            SendErrorNotification(Signal->Reader(), ET_ENCODING_NOT_SUPPORTED, Signal, Chosen, String());
            return false;
        }
    }
    Before(PieceType, Signal);
    Integer bom = 0;
    WriteByteOrderMark(Signal->Reader(), Signal, bom);
    FByteCount = bom;
    return true;
}

String TXmlStreamBuilder::ExternalId(const String& PublicId, const String& SystemId) const {
    if (!PublicId.empty() && !SystemId.empty()) return u"PUBLIC \"" + PublicId + u"\" " + Quoted(SystemId);
    if (!PublicId.empty()) return u" PUBLIC \"" + PublicId + u"\"";
    return u"SYSTEM " + Quoted(SystemId);
}

void TXmlStreamBuilder::WriteAttributeDefinition(TXmlSignal* Signal) {
    auto* s = static_cast<TXmlAttributeDefinitionSignal*>(Signal);
    auto open = [&] {
        Before(xmlAttributeDecl, Signal);
        Write(Signal, {u"\n", u"<!ATTLIST ", s->ElementName(), u"\n"});
        FCurrentAttListDeclName = s->ElementName();
        FAttListDeclIsOpen = true;
    };
    if (!FAttListDeclIsOpen) {
        open();
    } else if (FCurrentAttListDeclName != s->ElementName()) {
        Write(Signal, {u">"});
        After(xmlAttributeDecl, Signal);
        open();
    }
    Write(Signal, {u"          ", s->AttributeName(), u" "});
    const TUtilsWideStringList* e = s->Enumeration();
    if (e && e->Count() > 0) {
        String text = s->AttributeType() == AS_NOTATION_DATATYPE ? u"NOTATION (" : u"(";
        for (Integer i = 0; i < e->Count(); ++i) {
            if (i > 0) text += u"|";
            text += u" " + e->Strings(i) + u" ";
        }
        Write(Signal, {text + u") "});
    } else {
        static const char16_t* const keywords[] = {u"CDATA",  u"NOTATION", u"ID",      u"IDREF",   u"IDREFS",
                                                   u"ENTITY", u"ENTITIES", u"NMTOKEN", u"NMTOKENS"};
        if (s->AttributeType() > AS_NMTOKENS_DATATYPE) throw EConvertError(u"Datatype conversion not supported");
        Write(Signal, {String(keywords[s->AttributeType()]) + u" "});
    }
    switch (s->Constraint()) {
    case AVC_FIXED: Write(Signal, {u" #FIXED"}); break;
    case AVC_IMPLIED: Write(Signal, {u" #IMPLIED"}); break;
    case AVC_REQUIRED: Write(Signal, {u" #REQUIRED"}); break;
    case AVC_DEFAULT: break;
    }
    if (s->Constraint() == AVC_DEFAULT || s->Constraint() == AVC_FIXED)
        Write(Signal, {u" ", Quoted(s->DefaultValue()), u"\n"});
}

void TXmlStreamBuilder::ProcessSignal(TXmlSignal* Signal) {
    if (FAttListDeclIsOpen && !SignalIs<TXmlAttributeDefinitionSignal>(Signal)) {
        Write(Signal, {u">"});
        FAttListDeclIsOpen = false;
        After(xmlAttributeDecl, Signal);
    }
    if (FStartElementIsOpen && !SignalIs<TXmlAttributeSignal>(Signal) && !SignalIs<TXmlEndElementSignal>(Signal)) {
        WriteReused(Signal, {u">"});
        FStartElementIsOpen = false;
        After(xmlStartTag, Signal);
    }
    bool outsideRoot = FOpenElementsCount < 1;

    // text a reader would refuse fails the write, as an unwritable character does
    const String* content = nullptr;
    if (auto* s = SignalAs<TXmlPCDATASignal>(Signal)) content = &s->Data();
    else if (auto* s = SignalAs<TXmlAttributeSignal>(Signal)) content = &s->Value();
    else if (auto* s = SignalAs<TXmlCDATASignal>(Signal)) content = &s->Data();
    else if (auto* s = SignalAs<TXmlCommentSignal>(Signal)) content = &s->Data();
    else if (auto* s = SignalAs<TXmlProcessingInstructionSignal>(Signal)) content = &s->Data();
    if (content && HasNonXmlCharacter(*content)) {
        ReportInvalidCharacter(Signal, *content);
        return;
    }
    // a comment holding "--" or ending in "-", an instruction holding "?>", a doctype whose name or literals
    // cannot be read (a system id with both quotes has no delimiter): written, they end early or do not
    // load again, so they fail the write as the reader would refuse them
    if (SignalIs<TXmlCommentSignal>(Signal) || SignalIs<TXmlProcessingInstructionSignal>(Signal) ||
        SignalIs<TXmlDoctypeSignal>(Signal)) {
        TXmlErrorType error = ET_NONE;
        String flaw, clue;
        Signal->CheckWellformedness(error, flaw, clue);
        if (error != ET_NONE) {
            FWriteFailed = true;
            SendErrorNotification(Signal->Reader(), error, Signal, flaw, clue);
            return;
        }
    }

    if (auto* s = SignalAs<TXmlStartElementSignal>(Signal)) {
        Before(xmlStartTag, Signal);
        ++FOpenElementsCount;
        FStartElementIsOpen = true;
        WriteReused(Signal, {u"<", s->TagName()});
    } else if (auto* s = SignalAs<TXmlAttributeSignal>(Signal)) {
        WriteReused(Signal, {u" "});
        Before(xmlAttribute, Signal);
        WriteReused(Signal, {s->Name(), u"=\""});
        WriteReused(Signal, {XmlEscapeAttributeValue(s->Value())}, true);
        WriteReused(Signal, {u"\""});
        After(xmlAttribute, Signal);
    } else if (auto* s = SignalAs<TXmlEndElementSignal>(Signal)) {
        if (FStartElementIsOpen) {
            WriteReused(Signal, {u"/>"});
            FStartElementIsOpen = false;
            After(xmlStartTag, Signal);
        } else {
            Before(xmlEndTag, Signal);
            WriteReused(Signal, {u"</", s->TagName(), u">"});
            After(xmlEndTag, Signal);
        }
        if (--FOpenElementsCount == 0) WriteLineBreak(Signal);
        if (FOpenElementsCount < 0) FOpenElementsCount = 0;
    } else if (auto* s = SignalAs<TXmlPCDATASignal>(Signal)) {
        Before(xmlPCDATA, Signal);
        if (!DeferText(s->Data())) WriteReused(Signal, {XmlEscapePCDATA(s->Data())}, true);
        After(xmlPCDATA, Signal);
    } else if (auto* s = SignalAs<TXmlCDATASignal>(Signal)) {
        Before(xmlCDATA, Signal);
        Write(Signal, {u"<![CDATA["});
        WriteCDATAContent(Signal, s->Data());
        Write(Signal, {u"]]>"});
        After(xmlCDATA, Signal);
    } else if (auto* s = SignalAs<TXmlCommentSignal>(Signal)) {
        Before(xmlComment, Signal);
        Write(Signal, {u"<!--", s->Data(), u"-->"});
        if (outsideRoot) WriteLineBreak(Signal);
        After(xmlComment, Signal);
    } else if (auto* s = SignalAs<TXmlProcessingInstructionSignal>(Signal)) {
        Before(xmlProcessingInstruction, Signal);
        if (s->Data().empty())
            Write(Signal, {u"<?", s->Target(), u"?>"});
        else
            Write(Signal, {u"<?", s->Target(), u" ", s->Data(), u"?>"});
        if (outsideRoot) WriteLineBreak(Signal);
        After(xmlProcessingInstruction, Signal);
    } else if (auto* s = SignalAs<TXmlEntityRefSignal>(Signal)) {
        Before(xmlEntityRef, Signal);
        Write(Signal, {u"&", s->EntityName(), u";"});
        After(xmlEntityRef, Signal);
    } else if (auto* s = SignalAs<TXmlDoctypeSignal>(Signal)) {
        Before(xmlDoctype, Signal);
        String text = u"<!DOCTYPE " + s->DoctypeName();
        if (!s->SystemId().empty()) {
            if (!s->PublicId().empty())
                text += u" PUBLIC \"" + s->PublicId() + u"\" " + Quoted(s->SystemId());
            else
                text += u" SYSTEM " + Quoted(s->SystemId());
        } else if (!s->PublicId().empty()) {
            text += u" PUBLIC \"" + s->PublicId() + u"\"";
        }
        Write(Signal, {text});
        if (!s->Data().empty())
            Write(Signal, {u" [", s->Data(), u"] >", u"\n"});
        else
            Write(Signal, {u" >", u"\n"});
        After(xmlDoctype, Signal);
    } else if (auto* s = SignalAs<TXmlStartDocumentSignal>(Signal)) {
        FAttListDeclIsOpen = FStartElementIsOpen = false;
        FOpenElementsCount = 0;
        String enc;
        if (!StartOutput(Signal, s->EncodingName(), xmlXmlDeclaration, enc)) return;
        if (FIncludeXmlDecl && VersionWritable(Signal, s->Version())) {
            String text = u"<?xml version=\"" + (s->Version().empty() ? String(u"1.0") : s->Version()) + u"\"";
            text += u" encoding=\"" + enc + u"\"";
            if (s->StandaloneDecl() == STANDALONE_YES)
                text += u" standalone=\"yes\"";
            else if (s->StandaloneDecl() == STANDALONE_NO)
                text += u" standalone=\"no\"";
            Write(Signal, {text + u"?>"});
        }
        After(xmlXmlDeclaration, Signal);
    } else if (auto* s = SignalAs<TXmlStartDocumentFragmentSignal>(Signal)) {
        FAttListDeclIsOpen = FStartElementIsOpen = false;
        FOpenElementsCount = 0;
        String enc;
        if (!StartOutput(Signal, s->EncodingName(), xmlXmlDeclaration, enc)) return;
        After(xmlXmlDeclaration, Signal);
    } else if (auto* s = SignalAs<TXmlStartExtDtdSignal>(Signal)) {
        FAttListDeclIsOpen = false;
        String enc;
        if (!StartOutput(Signal, s->EncodingName(), xmlTextDeclaration, enc)) return;
        if (FIncludeXmlDecl && VersionWritable(Signal, s->Version())) {
            String text = u"<?xml version=\"" + (s->Version().empty() ? String(u"1.0") : s->Version()) + u"\"";
            if (!enc.empty()) text += u" encoding=\"" + enc + u"\"";
            Write(Signal, {text + u"?>", u"\n"});
        }
        After(xmlTextDeclaration, Signal);
    } else if (auto* s = SignalAs<TXmlElementTypeDeclarationSignal>(Signal)) {
        Before(xmlElementDecl, Signal);
        Write(Signal, {u"\n", u"<!ELEMENT ", s->ElementName(), u" ", s->Data(), u" >"});
        After(xmlElementDecl, Signal);
    } else if (SignalAs<TXmlAttributeDefinitionSignal>(Signal)) {
        WriteAttributeDefinition(Signal);
    } else if (auto* s = SignalAs<TXmlEntityDeclarationSignal>(Signal)) {
        Before(xmlEntityDecl, Signal);
        String text = u"<!ENTITY " + s->EntityName() + u" ";
        if (s->PublicId().empty() && s->SystemId().empty())
            text += Quoted(s->EntityValue());
        else
            text += ExternalId(s->PublicId(), s->SystemId());
        if (!s->NotationName().empty()) text += u" NDATA " + s->NotationName();
        Write(Signal, {u"\n", text, u">"});
        After(xmlEntityDecl, Signal);
    } else if (auto* s = SignalAs<TXmlParameterEntityDeclarationSignal>(Signal)) {
        Before(xmlParameterEntityDecl, Signal);
        String text = u"<!ENTITY % " + s->EntityName() + u" ";
        if (s->PublicId().empty() && s->SystemId().empty())
            text += Quoted(s->EntityValue());
        else
            text += ExternalId(s->PublicId(), s->SystemId());
        Write(Signal, {u"\n", text, u">"});
        After(xmlParameterEntityDecl, Signal);
    } else if (auto* s = SignalAs<TXmlNotationDeclarationSignal>(Signal)) {
        Before(xmlNotationDecl, Signal);
        String id = s->PublicId().empty() ? u"SYSTEM " + Quoted(s->SystemId()) : ExternalId(s->PublicId(), s->SystemId());
        Write(Signal, {u"\n", u"<!NOTATION " + s->NotationName() + u" ", id, u">"});
        After(xmlNotationDecl, Signal);
    } else if (SignalAs<TXmlEndPrefixMappingSignal>(Signal) || SignalAs<TXmlStartPrefixMappingSignal>(Signal) ||
               SignalAs<TXmlSkippedEntitySignal>(Signal)) {
        // nothing to write
    } else if (SignalAs<TXmlCompletedSignal>(Signal)) {
        Reset();
    } else if (SignalAs<TXmlAbortedSignal>(Signal)) {
        // the run is lost anyway: a write failing now changes nothing
        try {
            FlushPending();
        } catch (const Exception&) {
        }
        Reset();
    } else if (SignalAs<TXmlStartIntDtdSignal>(Signal)) {
        ApplyDefaultEncoding();
        FAttListDeclIsOpen = false;
    } else {
        throw EParserException(u"Internal Parser Exception");
    }
}
