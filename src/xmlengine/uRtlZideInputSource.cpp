/*
 * Turns a stream or string into a reader of code points and, for the fuller class, evaluates the
 * declaration at the start of an XML entity. The string constructors first make a byte stream
 * (ANSI bytes or UTF-16 units) that the object owns, then build the reader on it. Initialize next
 * parses the declaration, may switch the codec to the declared encoding, and resets the reader so
 * that content is read from the right place. This order matters, since the encoding name is known
 * only after the declaration has been read with the first codec.
 */
#include "xmlengine/uRtlZideInputSource.h"

#include <vector>

// The module is written for Slovak and Czech users, whose ANSI code page is windows-1250.
const char16_t* const XmlAnsiCodePage = u"windows-1250";

namespace {

// Touches a to z only, whatever the locale: 'a' (97) becomes 'A' (65), and a letter outside ASCII
// stays as it is.
Char AsciiUpper(Char c) { return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c; }

// Compares encoding names without regard to ASCII case, so "utf-8" equals "UTF-8". The length
// check comes first because the loop indexes b by a's length.
bool SameName(StringView a, StringView b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

bool IsAsciiLetter(UCS4Char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(UCS4Char c) { return c >= '0' && c <= '9'; }

const String kDeclWhiteSpace = u" \r\n\t";

// The names whose codec the writer marks with FF FE (UTF-16LE and UCS-2LE under any of their names): a document
// written in one of them must read again.
bool WrittenWithLittleEndianMark(const String& name) {
    // The codec is made only to look at its class and is freed on return. A name the repository
    // gives no codec for counts as not little-endian.
    std::unique_ptr<TUnicodeCodec> codec(TEncodingRepository::CreateCodecByAlias(name));
    return codec && (codec->Is<TUTF16LECodec>() || codec->Is<TUCS2LECodec>());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TXmlSimpleInputSource

TXmlInputSourceStreams TXmlSimpleInputSource::AnsiStreams(const String& S) {
    // Encodes S into bytes one code point at a time and hands them over in FStrStream, leaving
    // FWStrStream null. If no codec is found for the code page, the stream is empty.
    TXmlInputSourceStreams streams;
    std::unique_ptr<TUnicodeCodec> codec(TEncodingRepository::CreateCodecByAlias(XmlAnsiCodePage));
    TBytes bytes;
    if (codec) {
        // characters the code page lacks become '?', as the system's conversion does
        codec->ErrorAction = eaReplace;
        codec->ReplacementChar = u'?';
        // The codec delivers its output through this event; each chunk is added at the end of
        // bytes, so the order of the characters is kept.
        codec->OnWrite = [&bytes](TObject*, const Byte* buf, Integer count) { bytes.insert(bytes.end(), buf, buf + count); };
        for (size_t i = 0; i < S.size(); ++i) {
            UCS4Char c = S[i];
            // A surrogate pair is joined before encoding, so a character the code page lacks
            // yields one '?' and not two. For D83D DE00 the sum is 10000 + F400 + 200 = 1F600
            // (hex). A surrogate without its partner goes to the codec as it stands.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (S[i + 1] - 0xDC00);
                // The low surrogate is used up here; without this step the loop would encode it a
                // second time.
                ++i;
            }
            Integer n = 0;
            codec->WriteUCS4Char(c, n);
        }
    }
    streams.FStrStream = std::make_unique<TBytesStream>(bytes);
    // Reading starts at the stream's current position, so it has to stand at the first byte before
    // the reader gets it.
    streams.FStrStream->SetPosition(0);
    return streams;
}

// Sets only FWStrStream, which Stream() returns when FStrStream is null. The bytes are UTF-16 code
// units, so the callers pair this with the fixed encoding name UTF-16LE.
TXmlInputSourceStreams TXmlSimpleInputSource::WideStreams(const String& S) {
    TXmlInputSourceStreams streams;
    streams.FWStrStream = std::make_unique<TUtilsWideStringStream>(S);
    return streams;
}

// The other constructors end here. The streams base is listed before the reader base, so Streams
// has already been moved in when the reader asks TXmlInputSourceStreams::Stream() for its source.
// A non-null Stream takes precedence over the owned ones.
TXmlSimpleInputSource::TXmlSimpleInputSource(TXmlInputSourceStreams&& Streams, TStream* Stream,
                                             const String& APublicId, const String& ASystemId, Integer ABufSize,
                                             const String& AEncoding, Int64 InitialByteCount,
                                             Int64 InitialCharCount, Int64 InitialCharsInLine,
                                             Int64 InitialTabsInLine, Int64 InitialLine)
    : TXmlInputSourceStreams(std::move(Streams)),
      TUtilsUCS4Reader(Stream ? Stream : TXmlInputSourceStreams::Stream(), ABufSize, AEncoding, InitialByteCount,
                       InitialCharCount, InitialCharsInLine, InitialTabsInLine, InitialLine),
      FPublicId(APublicId), FSystemId(ASystemId) {}

// Passes an empty set of owned streams, so nothing here frees the caller's stream.
TXmlSimpleInputSource::TXmlSimpleInputSource(TStream* Stream, const String& APublicId, const String& ASystemId,
                                             Integer ABufSize, const String& AEncoding, Int64 InitialByteCount,
                                             Int64 InitialCharCount, Int64 InitialCharsInLine,
                                             Int64 InitialTabsInLine, Int64 InitialLine)
    : TXmlSimpleInputSource(TXmlInputSourceStreams(), Stream, APublicId, ASystemId, ABufSize, AEncoding,
                            InitialByteCount, InitialCharCount, InitialCharsInLine, InitialTabsInLine,
                            InitialLine) {}

// The null Stream makes the common constructor read the ANSI bytes just made. AEncoding says how
// those bytes are decoded and has no influence on how they were encoded.
TXmlSimpleInputSource::TXmlSimpleInputSource(const String& S, const String& APublicId, const String& ASystemId,
                                             Integer ABufSize, const String& AEncoding, Int64 InitialByteCount,
                                             Int64 InitialCharCount, Int64 InitialCharsInLine,
                                             Int64 InitialTabsInLine, Int64 InitialLine)
    : TXmlSimpleInputSource(AnsiStreams(S), nullptr, APublicId, ASystemId, ABufSize, AEncoding, InitialByteCount,
                            InitialCharCount, InitialCharsInLine, InitialTabsInLine, InitialLine) {}

TXmlSimpleInputSource::TXmlSimpleInputSource(const String& S, const String& APublicId, const String& ASystemId,
                                             Integer ABufSize, Int64 InitialByteCount, Int64 InitialCharCount,
                                             Int64 InitialCharsInLine, Int64 InitialTabsInLine, Int64 InitialLine)
    : TXmlSimpleInputSource(WideStreams(S), nullptr, APublicId, ASystemId, ABufSize, u"UTF-16LE",
                            InitialByteCount, InitialCharCount, InitialCharsInLine, InitialTabsInLine,
                            InitialLine) {}

TXmlSimpleInputSource::~TXmlSimpleInputSource() = default;

// Reports the alias of the codec in use now, which after a switch is the declared one; empty when
// there is no codec.
String TXmlSimpleInputSource::InputEncoding() const { return Codec() ? Codec()->Alias() : String(); }

// ---------------------------------------------------------------------------------------------
// TXmlInputSource

TXmlInputSource::TXmlInputSource(TStream* Stream, const String& APublicId, const String& ASystemId,
                                 Integer ABufSize, const String& AEncoding, bool InclDecl, Int64 InitialByteCount,
                                 Int64 InitialCharCount, Int64 InitialCharsInLine, Int64 InitialTabsInLine,
                                 Int64 InitialLine)
    : TXmlSimpleInputSource(::TXmlInputSourceStreams(), Stream, APublicId, ASystemId, ABufSize, AEncoding,
                            InitialByteCount, InitialCharCount, InitialCharsInLine, InitialTabsInLine,
                            InitialLine) {
    // An encoding given by the caller wins: the declared one is switched to only when AEncoding is
    // empty.
    Initialize(AEncoding.empty(), InclDecl);
}

TXmlInputSource::TXmlInputSource(const String& S, const String& APublicId, const String& ASystemId,
                                 Integer ABufSize, const String& AEncoding, bool InclDecl, Int64 InitialByteCount,
                                 Int64 InitialCharCount, Int64 InitialCharsInLine, Int64 InitialTabsInLine,
                                 Int64 InitialLine)
    : TXmlSimpleInputSource(AnsiStreams(S), nullptr, APublicId, ASystemId, ABufSize, AEncoding, InitialByteCount,
                            InitialCharCount, InitialCharsInLine, InitialTabsInLine, InitialLine) {
    Initialize(AEncoding.empty(), InclDecl);
}

TXmlInputSource::TXmlInputSource(const String& S, const String& APublicId, const String& ASystemId,
                                 Integer ABufSize, bool InclDecl, Int64 InitialByteCount, Int64 InitialCharCount,
                                 Int64 InitialCharsInLine, Int64 InitialTabsInLine, Int64 InitialLine)
    : TXmlSimpleInputSource(WideStreams(S), nullptr, APublicId, ASystemId, ABufSize, u"UTF-16LE",
                            InitialByteCount, InitialCharCount, InitialCharsInLine, InitialTabsInLine,
                            InitialLine) {
    // No switch here, because the string is held as UTF-16 units whatever its declaration says;
    // decoding them by the declared name would garble the text.
    Initialize(false, InclDecl);
}

// Runs once, from the constructors, so an exception of the encoding switch means that no object is
// made. With InclDecl false the position reached behind the declaration becomes the initial
// character information; with it true the values given to the constructor stay.
void TXmlInputSource::Initialize(bool SwitchEncoding, bool InclDecl) {
    FXmlVersion.clear();
    FXmlEncoding.clear();
    // Has to come before the switch, which works on FXmlEncoding. A name recorded before a later
    // error in the declaration is still used for the switch.
    FHasMalformedDecl = !EvaluateXmlOrTextDecl();
    if (SwitchEncoding) SwitchToDeclaredEncoding();
    // After a malformed declaration reading restarts at the first byte: the counters must too,
    // not continue from wherever the evaluation gave up.
    if (!InclDecl && !FHasMalformedDecl) SetInitialCharInfo(CurrentCharInfo());
    Reset();
}

// Parses version, encoding and standalone in that fixed order and returns false when the
// declaration is malformed; an entity without one is fine and returns true. The parts present
// decide FDeclType: no version makes it a text declaration, no encoding or a standalone part makes
// it an XML declaration, and version with encoding alone fits both.
bool TXmlInputSource::EvaluateXmlOrTextDecl() {
    FXmlVersion = u"1.0";
    FXmlEncoding.clear();
    FXmlStandalone = STANDALONE_UNSPECIFIED;
    FDeclType = DT_UNSPECIFIED;
    // The current character is the last one consumed. Match and SkipNext therefore work on what
    // follows it, which is why the code below tests the first letter of a word with cur() and
    // matches only the rest.
    auto cur = [this] { return CurrentCharInfo().CodePoint; };
    // optional white space, "=", optional white space, an opening quote; the quote or 0
    auto readEqAndQuote = [&]() -> UCS4Char {
        SkipNext(kDeclWhiteSpace);
        if (cur() != '=') return 0;
        SkipNext(kDeclWhiteSpace);
        const UCS4Char q = cur();
        return (q == '"' || q == '\'') ? q : 0;
    };
    try {
        // No declaration: go back to the start so that the characters tried here are read again as
        // content. FDeclType stays DT_UNSPECIFIED and the version stays at the default 1.0.
        if (!Match(u"<?xml")) {
            Reset();
            return true;
        }
        FDeclType = DT_XML_OR_TEXT_DECLARATION;
        // Remembers whether white space came before the next part. Each part demands it, so a
        // version that follows the opening word directly is malformed.
        bool spaced = SkipNext(kDeclWhiteSpace) > 0;

        if (cur() == 'v') {
            if (!spaced || !Match(u"ersion")) return false;
            const UCS4Char q = readEqAndQuote();
            if (!q) return false;
            String version;
            Next();
            while (IsAsciiDigit(cur()) || cur() == '.') {
                version += static_cast<Char>(cur());
                Next();
            }
            // The closing quote must be the same character as the opening one. The loop stops at
            // the first character that is neither digit nor dot, so "1.0a" fails here.
            if (version.empty() || cur() != q) return false;
            FXmlVersion = version;
            spaced = SkipNext(kDeclWhiteSpace) > 0;
        } else {
            // Without a version this can only be a text declaration, which makes the encoding
            // compulsory and standalone forbidden further down.
            FDeclType = DT_TEXT_DECLARATION;
        }

        if (cur() == 'e') {
            if (!spaced || !Match(u"ncoding")) return false;
            const UCS4Char q = readEqAndQuote();
            if (!q) return false;
            Next();
            // An encoding name starts with a letter; digits, dots, underscores and hyphens are
            // accepted only after it.
            if (!IsAsciiLetter(cur())) return false;
            String name;
            while (IsAsciiLetter(cur()) || IsAsciiDigit(cur()) || cur() == '.' || cur() == '_' || cur() == '-') {
                name += static_cast<Char>(cur());
                Next();
            }
            FXmlEncoding = name;
            if (cur() != q) return false;
            spaced = SkipNext(kDeclWhiteSpace) > 0;
        } else if (FDeclType == DT_TEXT_DECLARATION) {
            return false; // a text declaration must name its encoding
        } else {
            FDeclType = DT_XML_DECLARATION;
        }

        if (cur() == 's') {
            if (!spaced || !Match(u"tandalone")) return false;
            const UCS4Char q = readEqAndQuote();
            if (!q) return false;
            Next();
            if (cur() == 'n') {
                if (!Match(u"o")) return false;
                FXmlStandalone = STANDALONE_NO;
            } else if (cur() == 'y') {
                if (!Match(u"es")) return false;
                FXmlStandalone = STANDALONE_YES;
            } else {
                return false;
            }
            Next();
            if (cur() != q) return false;
            SkipNext(kDeclWhiteSpace);
            // Standalone belongs to XML declarations alone, so a declaration without a version is
            // refused here even though the part itself is well formed.
            if (FDeclType == DT_TEXT_DECLARATION) return false;
            FDeclType = DT_XML_DECLARATION;
        }

        if (cur() != '?') return false;
        Next();
        if (cur() != '>') return false;
        // The current character is the closing '>', so the bytes consumed end right behind the
        // declaration and a later Reset starts at the content. The malformed exits above skip this
        // and leave the reset position alone.
        SetResetPosition(ConsumedBytes());
        return true;
    } catch (const EConvertError&) {
        // Bytes the first codec cannot decode make the declaration malformed instead of ending the
        // construction with an exception.
        return false;
    }
}

// Chooses the codec from the declared name together with the byte order mark. It does nothing
// without a declared name, and throws EConvertError where name and mark contradict each other.
void TXmlInputSource::SwitchToDeclaredEncoding() {
    const String& n = FXmlEncoding;
    if (n.empty()) return;
    const TUtilsByteOrderMark mark = HasByteOrderMark() ? ByteOrderMark() : bomNone;
    bool markFits = false;
    const String ordered = OrderedUCSCodecName(n, mark, markFits);
    const bool ucs4Name = !ordered.empty() && ordered.starts_with(u"UCS-4");
    const bool utf16 = SameName(n, u"UTF-16");
    String target = n;
    switch (mark) {
    case bomNone:
        // Plain UTF-16 without a mark does not tell the byte order; big-endian is taken.
        if (utf16) target = u"UTF-16BE";
        break;
    case bomUTF16LE:
        // Name and mark agree, so the codec in use stays.
        if (utf16) return;
        // After this mark only UCS-4 names and names of a little-endian two-byte codec are
        // accepted; a declared windows-1250, for instance, is refused.
        if (!ucs4Name && !WrittenWithLittleEndianMark(n))
            throw EConvertError(u"Declared encoding does not match byte order mark.");
        break;
    case bomUTF8:
        if (!SameName(n, u"UTF-8")) throw EConvertError(u"Declared encoding does not match byte order mark.");
        break;
    case bomUTF16BE:
        if (utf16) return;
        break;
    default: // UCS-4 in any octet order
        if (utf16) throw EConvertError(u"Declared encoding does not match byte order mark.");
        break;
    }
    // a UCS-2 or UCS-4 name without byte order keeps the order the mark shows
    if (!ordered.empty()) target = ordered;
    try {
        SwitchCodec(target);
    } catch (const EUtilsUCS4ReaderException&) {
        // The reader's own exception is turned into the DOM's, so callers have to handle only the
        // engine's error type for an unsupported encoding.
        throw ENot_Supported_Err(u"Encoding not supported error.");
    }
}
