/*
 * Cuts XML text into tokens, one per call of Next, looking a single character ahead and never
 * stepping back. The document tokenizer delivers a start tag or a whole document type declaration
 * as one raw text; the doctype tokenizer takes the text that follows "DOCTYPE" and splits it
 * further. The other two do the same for content models and attribute values, from strings held in
 * memory. Malformed input is not thrown but left in the error type beside the token, and reading
 * can go on after it, so callers check the error after each Next. The end-of-source type is final:
 * once it is set, Next returns at once.
 */
#include "xmlengine/uRtlZideTokenizers.h"

#include "platform/xmlsupport/XmlRules.h"

namespace {

constexpr UCS4Char EOS = UCS4_END_MARK;

bool IsWhiteSpace(UCS4Char c) { return c == 0x20 || c == 0x09 || c == 0x0D || c == 0x0A; }
bool IsDecDigit(UCS4Char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(UCS4Char c) { return IsDecDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsQuote(UCS4Char c) { return c == '"' || c == '\''; }

// Characters that end a run of a token's text.
constexpr TUtilsAsciiSet kPCDataStops("&<");
// White space is a stop so that "</a >" gives the name "a"; ReadEndTag then skips the blanks on
// its own.
constexpr TUtilsAsciiSet kEndTagStops(" \t\r\n>");
// Quotes are stops here so that ReadStartTag can jump over literals; a "/" or ">" inside a literal
// must not end the tag.
constexpr TUtilsAsciiSet kTagStops("/>'\"");
constexpr TUtilsAsciiSet kSingleQuoteStops("'");
constexpr TUtilsAsciiSet kDoubleQuoteStops("\"");

// The text the in-memory tokenizers read as UTF-16LE. A leading U+FEFF or U+FFFE would be taken
// for a byte-order mark (swallowed, or refused as the wrong one), so such a text gets a real mark
// in front; every character of S is then delivered as it is.
String UTF16ReaderText(const String& S) {
    if (!S.empty() && (S[0] == 0xFEFF || S[0] == 0xFFFE)) return Char(0xFEFF) + S;
    return S;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TXmlTokenLocator

TXmlTokenLocator::TXmlTokenLocator() : FTokenValue(std::make_unique<TUtilsCustomWideStr>()) {}

String TXmlTokenLocator::Uri() { return Source()->SystemId(); }

// ---------------------------------------------------------------------------------------------
// TXmlCustomTokenizer

TXmlCustomTokenizer::TXmlCustomTokenizer(TXmlSimpleInputSource* InputSource) : FInputSource(InputSource) {
    // The check has to come before the source is used below, where it is dereferenced.
    if (!InputSource) throw ENot_Supported_Err(u"Input source not specified.");
    // Must precede any reading helper: they go through this pointer, which is null until now.
    SetReadSource(InputSource);
    FTokenStart = InputSource->CurrentCharInfo();
    FTokenEnd = InputSource->PreviousCharInfo();
    FErrorType = ET_NONE;
}

// ---------------------------------------------------------------------------------------------
// TXmlDocTokenizer

TXmlDocTokenizer::TXmlDocTokenizer(TXmlSimpleInputSource* InputSource) : TXmlCustomTokenizer(InputSource) {
    FTokenType = XML_START_OF_SOURCE_TOKEN;
}

// There is no way back after a mismatch: the characters that matched stay consumed. For
// "<!DOCTXPE" the letters "OCT" are gone and "X" is still the lookahead, so the caller's
// EndAtCurrent marks the "T" and the next token begins at "X".
bool TXmlDocTokenizer::MatchLookahead(const char16_t* S) {
    for (; *S; ++S) {
        if (Lookahead() != static_cast<UCS4Char>(*S)) return false;
        Advance();
    }
    return true;
}

// Reads the token's first character and hands over to a reader by its kind. Each reader is entered
// with that character as Current, sets FTokenType, and moves the token start when delimiters in
// front are not part of the text.
void TXmlDocTokenizer::Next() {
    if (FTokenType == XML_END_OF_SOURCE_TOKEN) return;
    BeginToken();
    try {
        // Taken before Advance, so the start is the token's first character; readers that do not
        // move it, such as ReadPCData, rely on this.
        StartAtLookahead();
        Advance();
        const UCS4Char c = Current();
        if (c == EOS) {
            FTokenType = XML_END_OF_SOURCE_TOKEN;
            EndAtCurrent();
        } else if (c == '&') {
            ReadReference();
        } else if (c == '<') {
            ReadMarkup();
        } else {
            ReadPCData();
        }
    } catch (const EConvertError&) {
        // A decoding failure becomes an error on the current token. FTokenType keeps what was last
        // assigned, which is the previous token's type if the very first Advance failed, so the
        // type means little with this error.
        EndAtCurrent();
        SetError(ET_INVALID_CHARACTER, String());
    }
}

// Entered on "&". The text leaves out the delimiters: "&#x41;" gives a hex token "41", "&#65;" a
// decimal token "65", "&lt;" an entity token "lt". Only a small "x" selects hex; "&#X41;" takes
// the decimal branch, finds no digit and is reported as unclosed. An empty digit run before ";"
// sets no error here, so the text of a reference token can be empty.
void TXmlDocTokenizer::ReadReference() {
    if (Lookahead() == '#') {
        Advance();
        if (Lookahead() == 'x') {
            FTokenType = XML_CHAR_REF_HEX_TOKEN;
            Advance();
            StartAtLookahead();
            while (IsHexDigit(Lookahead())) {
                Advance();
                Append();
            }
        } else {
            FTokenType = XML_CHAR_REF_DEC_TOKEN;
            StartAtLookahead();
            while (IsDecDigit(Lookahead())) {
                Advance();
                Append();
            }
        }
        // The end is recorded before ";" is consumed, to keep the semicolon outside the token's
        // positions.
        EndAtCurrent();
        if (Lookahead() == ';')
            Advance();
        else
            SetError(ET_UNCLOSED_CHAR_REF, u";");
        return;
    }
    FTokenType = XML_ENTITY_REF_TOKEN;
    StartAtLookahead();
    // With "& b" nothing after the ampersand is consumed, so the blank and the "b" come back as
    // character data in the next token.
    if (!XmlRules::IsXmlNameStartCodePoint(Lookahead())) {
        EndAtCurrent();
        SetError(ET_MISSING_ENTITY_NAME, String());
        return;
    }
    Advance();
    Append();
    while (XmlRules::IsXmlNameCodePoint(Lookahead())) {
        Advance();
        Append();
    }
    EndAtCurrent();
    if (Lookahead() == ';')
        Advance();
    else
        SetError(ET_UNCLOSED_ENTITY_REF, u";");
}

// Next has already read the first character and ruled out "&" and "<", so it is appended
// unchecked. The run then stops before the next "&" or "<", which stays unread to open the
// following token.
void TXmlDocTokenizer::ReadPCData() {
    FTokenType = XML_PCDATA_TOKEN;
    Append();
    AppendWhileNot(kPCDataStops);
    EndAtCurrent();
}

// Entered on "<", with the choice made on the lookahead. The readers called from here expect their
// own first character still unread and consume it themselves.
void TXmlDocTokenizer::ReadMarkup() {
    switch (Lookahead()) {
    case '!':
        Advance();
        switch (Lookahead()) {
        case '-': ReadComment(); break;
        case '[': ReadCDataSection(); break;
        // Near misses such as "<!CDATA[" are reported as the construct they resemble, so the clue
        // can name the right opening. Just "<!" is consumed; the rest is read as further tokens.
        case 'C':
        case 'c':
        case ']':
            EndAtCurrent();
            FTokenType = XML_CDATA_TOKEN;
            SetError(ET_CDATA_START_EXPECTED, u"<![CDATA[");
            break;
        case 'D': ReadDoctype(); break;
        case 'O':
        case 'd':
        case 'o':
            EndAtCurrent();
            FTokenType = XML_DOCTYPE_TOKEN;
            SetError(ET_DOCTYPE_START_EXPECTED, u"<!DOCTYPE");
            break;
        default:
            EndAtCurrent();
            FTokenType = XML_COMMENT_TOKEN;
            SetError(ET_COMMENT_START_EXPECTED, u"<!--");
            break;
        }
        break;
    case '/': ReadEndTag(); break;
    case '>':
        // "<>" is consumed whole, but the token ends at "<" because the end is recorded before the
        // ">" is read.
        EndAtCurrent();
        Advance();
        FTokenType = XML_START_TAG_TOKEN;
        SetError(ET_MISSING_ELEMENT_NAME, String());
        break;
    case '?': ReadProcessingInstruction(); break;
    case EOS:
        // The end mark is left unread, so the following call of Next finds it and delivers the
        // end-of-source token.
        EndAtCurrent();
        FTokenType = XML_START_TAG_TOKEN;
        SetError(ET_MISSING_ELEMENT_NAME, String());
        break;
    default: ReadStartTag(); break;
    }
}

// Entered on "!" with the first hyphen as lookahead. Each hyphen in the text is held back until
// the next character shows whether it starts the closing "-->": in "<!--a-b-->" the one after "a"
// is added late, together with "b", and the text becomes "a-b".
void TXmlDocTokenizer::ReadComment() {
    FTokenType = XML_COMMENT_TOKEN;
    Advance(); // the first "-"
    if (Lookahead() != '-') {
        EndAtCurrent();
        SetError(ET_COMMENT_START_EXPECTED, u"<!--");
        return;
    }
    Advance();
    StartAtLookahead();
    for (;;) {
        if (Lookahead() == EOS) {
            EndAtCurrent();
            SetError(ET_UNCLOSED_COMMENT, u"-->");
            return;
        }
        Advance();
        if (Current() == '-') {
            // The end must be noted now, while the character before the hyphen is still the
            // previous one; after the next Advance it would be out of reach.
            EndAtPrevious();
            Advance();
            if (Current() == '-') {
                if (Lookahead() == '>') {
                    Advance();
                } else {
                    // "--" inside a comment stops the scan on the spot. "<!--a--b-->" gives the
                    // text "a" with this error, and "b-->" then arrives as character data.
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
            FTokenValue->AddUCS4Char('-'); // a single hyphen belongs to the text
        }
        Append();
    }
}

// Entered on "!" with "[" as lookahead. The text is the raw content between "<![CDATA[" and "]]>",
// where "&" and "<" have no meaning.
void TXmlDocTokenizer::ReadCDataSection() {
    FTokenType = XML_CDATA_TOKEN;
    Advance(); // the "["
    if (!MatchLookahead(u"CDATA[")) {
        EndAtCurrent();
        SetError(ET_CDATA_START_EXPECTED, u"<![CDATA[");
        return;
    }
    StartAtLookahead();
    while (Lookahead() != EOS) {
        Advance();
        // A loop rather than a single test, because the closing pair may follow further brackets.
        // In "a]]]>" the first pair is not followed by ">", so one "]" is added and the test
        // repeats one bracket later; there ">" follows, and the text is "a]".
        while (Current() == ']' && Lookahead() == ']') {
            EndAtPrevious();
            Advance();
            if (Lookahead() == '>') {
                Advance();
                return;
            }
            FTokenValue->AddUCS4Char(']');
        }
        Append();
    }
    EndAtCurrent();
    SetError(ET_UNCLOSED_CDATA_SECTION, u"]]>");
}

// Looks for the ">" that closes the declaration and keeps everything before it as raw text. A ">"
// inside a literal, the internal subset, a comment or a processing instruction does not count:
// "<!DOCTYPE a [<!ELEMENT b ANY>]>" gives " a [<!ELEMENT b ANY>]". The leading blank is kept, and
// TXmlDoctypeDeclTokenizer requires it.
void TXmlDocTokenizer::ReadDoctype() {
    FTokenType = XML_DOCTYPE_TOKEN;
    Advance(); // the "D"
    if (!MatchLookahead(u"OCTYPE")) {
        EndAtCurrent();
        SetError(ET_DOCTYPE_START_EXPECTED, u"<!DOCTYPE");
        return;
    }
    bool singleQuote = false, doubleQuote = false, inSubset = false;
    // How much of a comment or processing instruction opening has just been read inside the
    // subset.
    String prefix;   // "", "<", "<!" or "<!-"
    // The closing text being waited for; while it is set, no other character has an effect.
    String awaited;  // "", "?>" or "-->"
    StartAtLookahead();
    while (Lookahead() != EOS) {
        Advance();
        const UCS4Char c = Current();
        // Tested before Append so that the closing ">" does not enter the text.
        if (c == '>' && !singleQuote && !doubleQuote && !inSubset && awaited.empty()) {
            EndAtPrevious();
            return;
        }
        Append();
        // Comes before the quote tests, so the apostrophe in "<!-- don't -->" opens no literal and
        // cannot hide the end of the declaration.
        if (!awaited.empty()) {
            if (FTokenValue->Value().ends_with(awaited)) awaited.clear();
            continue;
        }
        if (c == '\'' && !doubleQuote)
            singleQuote = !singleQuote;
        else if (c == '"' && !singleQuote)
            doubleQuote = !doubleQuote;
        if (inSubset) {
            // Inside a literal the markup tracking rests, so an entity value containing "<!--"
            // starts no comment.
            if (singleQuote || doubleQuote) continue;
            if (c == '<') {
                prefix = u"<";
            } else if (c == '!' && prefix == u"<") {
                prefix = u"<!";
            } else if (c == '?' && prefix == u"<") {
                prefix.clear();
                awaited = u"?>";
            } else if (c == '-' && prefix == u"<!") {
                prefix = u"<!-";
            } else if (c == '-' && prefix == u"<!-") {
                prefix.clear();
                awaited = u"-->";
            } else {
                // Any other character breaks the sequence; "<!E" is no longer on its way to
                // "<!--".
                prefix.clear();
            }
            if (c == ']') inSubset = false;
        } else if (c == '[' && !singleQuote && !doubleQuote) {
            inSubset = true;
        }
    }
    EndAtCurrent();
    SetError(ET_UNCLOSED_DOCTYPE, u"]>");
}

// Entered on "<" with "/" as lookahead. The name is taken as it stands, even when empty, without
// checking its characters. "</a b>" gives "a" and an unclosed-element error, and leaves "b>" for
// the next token.
void TXmlDocTokenizer::ReadEndTag() {
    FTokenType = XML_END_TAG_TOKEN;
    Advance(); // the "/"
    StartAtLookahead();
    AppendWhileNot(kEndTagStops);
    EndAtCurrent();
    while (IsWhiteSpace(Lookahead())) Advance();
    if (Lookahead() == '>')
        Advance();
    else
        SetError(ET_UNCLOSED_ELEMENT, u">");
}

// Target and data come out as one text: "<?a b?>" gives "a b".
void TXmlDocTokenizer::ReadProcessingInstruction() {
    FTokenType = XML_PI_TOKEN;
    Advance(); // the "?"
    StartAtLookahead();
    for (;;) {
        if (Lookahead() == EOS) {
            EndAtPrevious();
            SetError(ET_UNCLOSED_PROCESSING_INSTRUCTION, u"?");
            return;
        }
        Advance();
        if (Current() == '?' && Lookahead() == '>') {
            EndAtPrevious();
            Advance();
            return;
        }
        Append();
    }
}

// Entered on "<". Name and attributes are not separated: <a b="1>2"> gives the text a b="1>2",
// quotes included. The loop alternates between stretches outside literals and whole literals, so
// it stops just at a "/" or ">" outside quotes.
void TXmlDocTokenizer::ReadStartTag() {
    bool singleQuote = false, doubleQuote = false;
    Advance();
    StartAtCurrent();
    Append(); // the first character, a quote too, opens no literal
    for (;;) {
        AppendWhileNot(kTagStops);
        const UCS4Char la = Lookahead();
        if (la == '/' || la == '>' || la == EOS) break;
        // a quote: the literal runs to the same quote, which belongs to it
        Advance();
        // The quote is kept in the text, and la still holds it to choose the matching stop set;
        // the other kind of quote is plain text inside the literal.
        Append();
        const bool single = la == '\'';
        AppendWhileNot(single ? kSingleQuoteStops : kDoubleQuoteStops);
        if (Lookahead() == EOS) {
            (single ? singleQuote : doubleQuote) = true;
            break;
        }
        Advance();
        Append();
    }
    // Recorded before the "/" or ">" is consumed, so the positions cover the text alone.
    EndAtCurrent();
    const UCS4Char la = Lookahead();
    // The slash settles the type before ">" is seen: "<a/b>" gives an empty-element token "a" with
    // an error, and "b>" is left over.
    if (la == '/') {
        FTokenType = XML_EMPTY_ELEMENT_TAG_TOKEN;
        Advance();
        if (Lookahead() == '>')
            Advance();
        else
            SetError(ET_UNCLOSED_ELEMENT, u">");
    } else if (la == '>') {
        FTokenType = XML_START_TAG_TOKEN;
        Advance();
    } else {
        FTokenType = XML_START_TAG_TOKEN;
        // The clue is what is lacking: if the source ended inside a literal, its quote comes
        // before the ">".
        SetError(ET_UNCLOSED_ELEMENT, singleQuote ? u"'>" : doubleQuote ? u"\">" : u">");
    }
}

// ---------------------------------------------------------------------------------------------
// TXmlDoctypeDeclTokenizer

TXmlDoctypeDeclTokenizer::TXmlDoctypeDeclTokenizer(const String& S, const String& DocumentUri,
                                                   Int64 InitialByteCount, Int64 InitialCharCount,
                                                   Int64 InitialCharsInLine, Int64 InitialTabsInLine,
                                                   Int64 InitialLine) {
    FStringStream = std::make_unique<TUtilsWideStringStream>(UTF16ReaderText(S));
    // a declaration text that starts with a line feed comes in with column -1: reading that
    // line feed raises the line again
    const Int64 line = InitialCharsInLine < 0 ? InitialLine - 1 : InitialLine;
    // The initial counts are where S begins in the document, so the positions of these tokens
    // refer to the document and not to S.
    FInputSource = std::make_unique<TXmlSimpleInputSource>(FStringStream.get(), String(), DocumentUri, 4096,
                                                           u"UTF-16LE", InitialByteCount, InitialCharCount,
                                                           InitialCharsInLine, InitialTabsInLine, line);
    SetReadSource(FInputSource.get());
    FTokenStart = FInputSource->CurrentCharInfo();
    FTokenEnd = FInputSource->PreviousCharInfo();
    FTokenType = DOCTYPE_START_OF_SOURCE_TOKEN;
    FErrorType = ET_NONE;
}

TXmlDoctypeDeclTokenizer::~TXmlDoctypeDeclTokenizer() {
    // The source was built on a plain pointer to the stream, so it goes first.
    FInputSource.reset();
    FStringStream.reset();
}

void TXmlDoctypeDeclTokenizer::SkipWhiteSpace() {
    while (IsWhiteSpace(Lookahead())) Advance();
}

// Matched characters stay consumed when a later one differs, so after a failure EndAtCurrent marks
// the last one that fitted.
bool TXmlDoctypeDeclTokenizer::MatchLookahead(const char16_t* S) {
    for (; *S; ++S) {
        if (Lookahead() != static_cast<UCS4Char>(*S)) return false;
        Advance();
    }
    return true;
}

// Entered with the opening quote already consumed and passed in as Quote. The other kind of quote
// is ordinary text, as in "it's". Without a closing quote the rest of the source becomes the text
// and the missing quote the clue.
void TXmlDoctypeDeclTokenizer::ReadLiteral(UCS4Char Quote) {
    while (Lookahead() != Quote && Lookahead() != EOS) {
        Advance();
        Append();
    }
    EndAtCurrent();
    if (Lookahead() == Quote)
        Advance();
    else
        SetError(ET_QUOTATION_MARK_EXPECTED, String(1, static_cast<Char>(Quote)));
}

// Entered after "["; collects the text up to the "]" that closes the subset, which is consumed but
// not added. Brackets in literals, comments and processing instructions are passed over.
void TXmlDoctypeDeclTokenizer::ScanInternalSubset() {
    bool singleQuote = false, doubleQuote = false, inComment = false, inPI = false, doubleHyphen = false;
    // Each of these flags lives for one character. They are tested from the longest prefix to the
    // shortest, so a flag set by this character first counts for the next one. In the other order,
    // the "!" of "<!--" would set ltBang and clear it again in the same pass.
    bool lt = false, ltBang = false, ltBangDash = false;
    while (Lookahead() != EOS) {
        Advance();
        const UCS4Char c = Current();
        // The previous character was the first hyphen of "--", so this one is the second: the
        // comment ends here, and ">" has to follow.
        if (doubleHyphen) {
            doubleHyphen = false;
            inComment = false;
            if (Lookahead() != '>') {
                EndAtCurrent();
                SetError(ET_UNCLOSED_COMMENT, u"-->");
                return;
            }
        }
        // Stands before the step that sets inComment, so the second hyphen of "<!--" is not taken
        // for the start of a closing pair.
        if (inComment && c == '-' && Lookahead() == '-') doubleHyphen = true;
        if (inPI && c == '?' && Lookahead() == '>') inPI = false;
        if (ltBangDash) {
            ltBangDash = false;
            if (c == '-') inComment = true;
        }
        if (ltBang) {
            ltBang = false;
            if (c == '-') ltBangDash = true;
        }
        if (lt) {
            lt = false;
            if (c == '!')
                ltBang = true;
            else if (c == '?')
                inPI = true;
        }
        // Within a literal just the matching quote has a meaning; "<" and "]" are collected as
        // text.
        if (doubleQuote) {
            if (c == '"') doubleQuote = false;
        } else if (singleQuote) {
            if (c == '\'') singleQuote = false;
        } else if (!inComment && !inPI) {
            if (c == '"') {
                doubleQuote = true;
            } else if (c == '\'') {
                singleQuote = true;
            } else if (c == '<') {
                lt = true;
            } else if (c == ']') {
                EndAtPrevious();
                return;
            }
        }
        Append();
    }
    EndAtCurrent();
    SetError(ET_RIGHT_SQUARE_BRACKET_EXPECTED, u"]");
}

// A state machine with FTokenType as its state: the type of the last token decides what is read
// next, and it is changed before reading so that an error carries the new token's type. " a PUBLIC
// 'p' 'u' [x]" yields name "a", public "p", system "u", subset "x", then the end. With SYSTEM
// there is no public token, and with "[" right after the name neither identifier is delivered.
void TXmlDoctypeDeclTokenizer::Next() {
    if (FTokenType == DOCTYPE_END_OF_SOURCE_TOKEN) return;
    BeginToken();
    StartAtLookahead();
    try {
        switch (FTokenType) {
        case DOCTYPE_START_OF_SOURCE_TOKEN:
            FTokenType = DOCTYPE_NAME_TOKEN;
            // The text starts right after "DOCTYPE", so its first character has to be white space.
            Advance();
            StartAtCurrent();
            if (!IsWhiteSpace(Current())) {
                EndAtCurrent();
                SetError(ET_MISSING_WHITE_SPACE, u" ");
                return;
            }
            SkipWhiteSpace();
            StartAtLookahead();
            // "[" and ">" end the name too, so "a[" needs no blank between them. The characters of
            // the name are not checked here.
            for (UCS4Char la = Lookahead(); !IsWhiteSpace(la) && la != '[' && la != '>' && la != EOS;
                 la = Lookahead()) {
                Advance();
                Append();
            }
            EndAtCurrent();
            break;

        case DOCTYPE_NAME_TOKEN:
            SkipWhiteSpace();
            switch (Lookahead()) {
            case 'P':
                Advance();
                StartAtCurrent();
                if (!MatchLookahead(u"UBLIC")) {
                    EndAtCurrent();
                    SetError(ET_PUBLIC_KEYWORD_EXPECTED, u"PUBLIC");
                    return;
                }
                FTokenType = DOCTYPE_PUBID_TOKEN;
                StartAtLookahead();
                if (!IsWhiteSpace(Lookahead())) {
                    EndAtCurrent();
                    SetError(ET_MISSING_WHITE_SPACE, u" ");
                    return;
                }
                Advance();
                SkipWhiteSpace();
                StartAtLookahead();
                if (!IsQuote(Lookahead())) {
                    EndAtCurrent();
                    SetError(ET_QUOTATION_MARK_EXPECTED, u"\"");
                    return;
                }
                Advance();
                // Moves the start past the opening quote, which Current still returns for the call
                // below.
                StartAtLookahead();
                ReadLiteral(Current());
                break;
            case 'S':
                Advance();
                StartAtCurrent();
                if (!MatchLookahead(u"YSTEM")) {
                    EndAtCurrent();
                    SetError(ET_SYSTEM_KEYWORD_EXPECTED, u"SYSTEM");
                    return;
                }
                // Makes the nested call take the public-identifier branch, which is the one that
                // reads white space and a system literal.
                FTokenType = DOCTYPE_PUBID_TOKEN;
                Next(); // the system literal, in this same call
                break;
            case '[':
                // The nested call then behaves as if a system identifier had been read and finds
                // the "[" still unread.
                FTokenType = DOCTYPE_SYSID_TOKEN;
                Next(); // the internal subset, in this same call
                break;
            case EOS:
                Advance();
                EndAtPrevious();
                FTokenType = DOCTYPE_END_OF_SOURCE_TOKEN;
                break;
            default:
                // One character is consumed and the state stays at the name, so repeated calls
                // move forward and try again at the next character.
                Advance();
                EndAtCurrent();
                SetError(ET_SYSTEM_KEYWORD_EXPECTED, u"SYSTEM");
                break;
            }
            break;

        case DOCTYPE_PUBID_TOKEN:
            // A system literal is required after a public one, so "PUBLIC 'p'" alone ends in an
            // error here.
            FTokenType = DOCTYPE_SYSID_TOKEN;
            StartAtLookahead();
            if (!IsWhiteSpace(Lookahead())) {
                EndAtCurrent();
                SetError(ET_MISSING_WHITE_SPACE, u" ");
                return;
            }
            Advance();
            SkipWhiteSpace();
            StartAtLookahead(); // the system literal's token starts at its quote
            if (!IsQuote(Lookahead())) {
                EndAtCurrent();
                SetError(ET_QUOTATION_MARK_EXPECTED, u"\"");
                return;
            }
            Advance();
            ReadLiteral(Current());
            break;

        case DOCTYPE_SYSID_TOKEN:
            SkipWhiteSpace();
            if (Lookahead() == '[') {
                FTokenType = DOCTYPE_INTSUBSET_TOKEN;
                Advance();
                StartAtLookahead();
                ScanInternalSubset();
            } else if (Lookahead() == EOS) {
                Advance();
                EndAtPrevious();
                FTokenType = DOCTYPE_END_OF_SOURCE_TOKEN;
            } else {
                // As after the name, one unexpected character is consumed per call and the state
                // is kept.
                Advance();
                EndAtCurrent();
                SetError(ET_LEFT_SQUARE_BRACKET_EXPECTED, u"[");
            }
            break;

        case DOCTYPE_INTSUBSET_TOKEN:
            SkipWhiteSpace();
            Advance();
            // Only white space may follow the subset. Each other character gives an error token of
            // its own until the end is reached.
            if (Current() == EOS) {
                EndAtPrevious();
                FTokenType = DOCTYPE_END_OF_SOURCE_TOKEN;
            } else {
                EndAtCurrent();
                SetError(ET_UNCLOSED_DOCTYPE, String());
            }
            break;

        case DOCTYPE_END_OF_SOURCE_TOKEN: break;
        }
    } catch (const EConvertError&) {
        // FTokenType stays as last assigned, so the next call goes on from that state.
        EndAtCurrent();
        SetError(ET_INVALID_CHARACTER, String());
    }
}

// ---------------------------------------------------------------------------------------------
// TXmlElementCMTokenizer

TXmlElementCMTokenizer::TXmlElementCMTokenizer(const String& S)
    : FTokenValue(std::make_unique<TUtilsCustomWideStr>()) {
    FStringStream = std::make_unique<TUtilsWideStringStream>(UTF16ReaderText(S));
    FUCS4Reader = std::make_unique<TUtilsUCS4Reader>(FStringStream.get(), 4096, u"UTF-16LE", 0, 0, 0, 0, 1);
}

TXmlElementCMTokenizer::~TXmlElementCMTokenizer() {
    // The reader holds a plain pointer to the stream and is released before it.
    FUCS4Reader.reset();
    FStringStream.reset();
    FTokenValue.reset();
}

// Skips white space, then takes one name, keyword or sign: "(a,b*)" gives "(", "a", ",", "b", "*",
// ")" and the end. Nesting of brackets and mixing of "," and "|" are not checked here.
void TXmlElementCMTokenizer::Next() {
    if (FTokenType == DTD_ECM_END_OF_SOURCE_TOKEN) return;
    FTokenValue->Clear();
    FErrorType = ET_NONE;
    FClue.clear();
    auto current = [this] { return FUCS4Reader->CurrentCharInfo().CodePoint; };
    auto lookahead = [this] { return FUCS4Reader->NextCharInfo().CodePoint; };
    try {
        FUCS4Reader->Next();
        bool spaced = false;
        while (IsWhiteSpace(current())) {
            FUCS4Reader->Next();
            spaced = true;
        }
        const UCS4Char c = current();
        switch (c) {
        case '#':
            FTokenType = DTD_ECM_PCDATA_KEYWORD_TOKEN;
            FTokenValue->AddUCS4Char('#');
            // A letter that does not fit sets the error without ending the loop, which goes on
            // with the next expected letter. "#PCATA" is thus consumed whole, as one faulty token.
            for (const char16_t* p = u"PCDATA"; *p; ++p) {
                if (lookahead() == static_cast<UCS4Char>(*p)) {
                    FUCS4Reader->Next();
                    FTokenValue->AddUCS4Char(current());
                } else {
                    FErrorType = ET_INVALID_CONTENT_MODEL_TOKEN_IN_ELEMENT_DECL;
                    FClue = u"#PCDATA";
                }
            }
            break;
        case '(':
            // Stays set for the rest of the text. ANY and EMPTY are keywords only before the first
            // "("; in "(ANY)" the word is an ordinary name.
            FBracketFound = true;
            FTokenType = DTD_ECM_OPENING_BRACKET_TOKEN;
            FTokenValue->AddUCS4Char(c);
            break;
        case ')':
            FTokenType = DTD_ECM_CLOSING_BRACKET_TOKEN;
            FTokenValue->AddUCS4Char(c);
            break;
        case '*':
        case '+':
        case '?':
            FTokenType = DTD_ECM_FREQUENCY_TOKEN;
            FTokenValue->AddUCS4Char(c);
            // an occurrence sign belongs to the name or ")" right before it: "(a) *" is not well-formed
            if (spaced) FErrorType = ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL;
            break;
        case ',':
        case '|':
            FTokenType = DTD_ECM_SEPARATOR_TOKEN;
            FTokenValue->AddUCS4Char(c);
            break;
        case EOS: FTokenType = DTD_ECM_END_OF_SOURCE_TOKEN; break;
        default:
            FTokenValue->AddUCS4Char(c);
            // The offending character forms a token by itself, so the next call continues right
            // behind it.
            if (!XmlRules::IsXmlNameStartCodePoint(c)) {
                FTokenType = DTD_ECM_INVALID_MARKUP_TOKEN;
                FErrorType = ET_INVALID_CONTENT_MODEL_TOKEN_IN_ELEMENT_DECL;
                break;
            }
            FTokenType = DTD_ECM_NAME_TOKEN;
            while (XmlRules::IsXmlNameCodePoint(lookahead())) {
                FUCS4Reader->Next();
                FTokenValue->AddUCS4Char(current());
            }
            if (!FBracketFound) {
                if (FTokenValue->Value() == u"ANY")
                    FTokenType = DTD_ECM_ANY_KEYWORD_TOKEN;
                else if (FTokenValue->Value() == u"EMPTY")
                    FTokenType = DTD_ECM_EMPTY_KEYWORD_TOKEN;
            }
            break;
        }
    } catch (const EConvertError&) {
        // Type and text are left as they were when decoding failed; only the error tells that the
        // token is unusable.
        FErrorType = ET_INVALID_CHARACTER;
    }
}

// ---------------------------------------------------------------------------------------------
// TXmlAttrValueTokenizer

TXmlAttrValueTokenizer::TXmlAttrValueTokenizer(const String& S)
    : FTokenValue(std::make_unique<TUtilsCustomWideStr>()) {
    // the mark in front is recognised and skipped, so it never yields a token
    FStringStream = std::make_unique<TUtilsWideStringStream>(Char(0xFEFF) + S);
    FUCS4Reader = std::make_unique<TUtilsUCS4Reader>(FStringStream.get(), 4096, u"UTF-16LE", 0, 0, 0, 0, 1);
    // FF FE 00 00 reads as a UCS-4 mark, which is then not skipped: step over the U+FEFF ourselves
    if (!FUCS4Reader->HasByteOrderMark()) FUCS4Reader->Next();
}

TXmlAttrValueTokenizer::~TXmlAttrValueTokenizer() {
    // Same order as above: the reader goes before the stream it was given.
    FUCS4Reader.reset();
    FStringStream.reset();
    FTokenValue.reset();
}

// Ordinary text comes one character per token: "a&lt;b" gives text "a", entity "lt", text "b",
// then the end.
void TXmlAttrValueTokenizer::Next() {
    if (FTokenType == ATTR_END_OF_SOURCE_TOKEN) return;
    FTokenValue->Clear();
    FErrorType = ET_NONE;
    FUCS4Reader->Next();
    const UCS4Char c = FUCS4Reader->CurrentCharInfo().CodePoint;
    if (c == '&') {
        if (FUCS4Reader->NextCharInfo().CodePoint == '#') {
            // Steps over "#", which stays out of the text. Hex and decimal share one type here, so
            // the "x" is kept: "&#x41;" gives "x41" and "&#65;" gives "65".
            FUCS4Reader->Next();
            FTokenType = ATTR_CHAR_REF;
            FErrorType = ET_UNCLOSED_CHAR_REF;
        } else {
            FTokenType = ATTR_ENTITY_REF;
            FErrorType = ET_UNCLOSED_ENTITY_REF;
        }
        // The error was set in advance and is cleared only at ";". "&amp" without one therefore
        // keeps it, with the text "amp", and the rest of the value is used up. What stands between
        // "&" and ";" is not checked, so the text may be empty or no valid name.
        while (FUCS4Reader->NextCharInfo().CodePoint != EOS) {
            FUCS4Reader->Next();
            const UCS4Char r = FUCS4Reader->CurrentCharInfo().CodePoint;
            if (r == ';') {
                FErrorType = ET_NONE;
                return;
            }
            FTokenValue->AddUCS4Char(r);
        }
    } else if (c == EOS) {
        FTokenType = ATTR_END_OF_SOURCE_TOKEN;
    } else {
        FTokenType = ATTR_TEXT;
        FTokenValue->AddUCS4Char(c);
    }
}
