/*
 * Turns XML text or a DOM tree into signals that go one at a time to the next handler of a chain.
 * The text reader pulls tokens from a tokenizer and passes them to Send methods, which fill a
 * signal and emit it; the tree reader walks the nodes and does likewise. A run opens with a start
 * signal and ends with a completed one, while a std::exception on the way becomes an aborted
 * signal and a false result. Errors in the input meet in one report method, which throws when
 * reading must stop. An error's handler may free the reader, so cleanup code asks whether it still
 * exists before touching its members.
 */
#include "xmlengine/uRtlZideReaders.h"

#include <algorithm>
#include <set>
#include <typeinfo>
#include <vector>

#include "platform/rtl/Survival.h"
#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideElements.h"

using XmlRules::IsXmlWhiteSpace;

// ---- TXmlCustomReader ----

struct TXmlCustomReader::TReading {
    // Dereferenced only while Alive holds.
    TXmlCustomReader* Reader;
    TSurvival Alive;
    // A counter rather than a flag, because a handler may start another parse on the same reader
    // while one is running: the inner end takes 2 back to 1 and the outer parse still counts as
    // reading.
    explicit TReading(TXmlCustomReader* AReader) : Reader(AReader), Alive(AReader) { ++Reader->FReading; }
    ~TReading() {
        // A reader freed during the parse has no counter left; decrementing it would write into
        // released memory.
        if (Alive) --Reader->FReading;
    }
};

TXmlCustomReader::~TXmlCustomReader() {
    // freed by an error's handler in the middle of a parse: the handlers after it hear the run end, as they
    // do from a parse that fails, so that the next one starts afresh (the signal names no reader: it is gone)
    if (!FReading || !FNextHandler) return;
    // No locator can be reached from here, so the positions are zeros except the start and end
    // line, which are 1.
    std::unique_ptr<TXmlAbortedSignal> s(
        TXmlSignal::Create<TXmlAbortedSignal>(nullptr, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, String(), nullptr, nullptr));
    try {
        FNextHandler->ProcessSignal(s.get());
    } catch (...) {
        // the run is lost anyway, and nothing leaves a destructor
    }
}

void TXmlCustomReader::SetDOMImpl(TDomImplementation* Value) {
    // Setting the same object again leaves its free notification registered as it is.
    if (Value == FDOMImpl) return;
    if (FDOMImpl) FDOMImpl->RemoveFreeNotification(this);
    // The old object is unregistered before the pointer is overwritten, as it could not be reached
    // afterwards. The reader does not own the object: it only asks to be told of its end, and
    // Notification then clears the pointer.
    FDOMImpl = Value;
    if (FDOMImpl) FDOMImpl->FreeNotification(this);
}

// The handler is held like the DOM implementation, by a pointer that is not owned. Null is
// allowed: the Send methods then return without building a signal, and a parse only looks for
// errors.
void TXmlCustomReader::SetNextHandler(TXmlCustomHandler* Value) {
    if (Value == FNextHandler) return;
    if (FNextHandler) FNextHandler->RemoveFreeNotification(this);
    FNextHandler = Value;
    if (FNextHandler) FNextHandler->FreeNotification(this);
}

void TXmlCustomReader::Notification(TComponent* AComponent, TOperation Operation) {
    TDomBaseComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // Once cleared, the Send methods find no handler and stay silent, so a chain freed between two
    // signals does not leave a dangling pointer for Emit.
    if (AComponent == FNextHandler) FNextHandler = nullptr;
    if (AComponent == FDOMImpl) FDOMImpl = nullptr;
}

void TXmlCustomReader::ResolveResourceAsWideString(const String& ABaseURI, String& PublicId, String& SystemId,
                                                   String& S, TXmlErrorType& Error) {
    // The DOM implementation may rewrite both identifiers, since they are passed by reference.
    if (FDOMImpl) {
        FDOMImpl->ResolveResourceAsWideString(ABaseURI, PublicId, SystemId, S, Error);
        return;
    }
    // Without an implementation nothing can be loaded: the text is emptied, so that the caller
    // gets no leftover, and both identifiers stay as they came.
    S.clear();
    Error = ET_EXT_ENTITY_RESOURCE_NOT_FOUND;
}

void TXmlCustomReader::SendErrorNotification(TXmlErrorType RelatedException, IDomLocator* Location,
                                             const String& Code, const String& Clue) {
    // With reporting off nobody is asked: fatal types end the run by the exception, and milder
    // ones pass unnoticed.
    if (!FErrorReportingEnabled) {
        if (IsFatalErrorType(RelatedException)) throw EParserException(u"Signal Processing Exception");
        return;
    }
    std::unique_ptr<TDomError> error(TDomError::CreateFromLocator(RelatedException, Location, Code, Clue));
    // the handler is handed this reader and may free it: the reading ends then, as for an error it refuses
    const TSurvival alive(this);
    // With an implementation its answer alone decides, whatever the severity. Without one,
    // everything short of a fatal error lets the reading go on.
    bool go = FDOMImpl ? FDOMImpl->HandleError(this, error.get()) : error->Severity() != DOM_SEVERITY_FATAL_ERROR;
    error.reset();
    // Throwing uses no member, so it also works once the reader is gone; the exception unwinds to
    // the parse, which checks survival again.
    if (!go || !alive) throw EParserException(u"Signal Processing Exception");
}

// ---- TXmlStandardDocReader ----

void TXmlStandardDocReader::InitSignal(TXmlSignal* Signal, IDomLocator* Location) {
    // The shortcut holds only while ReadTokens is reading this very tokenizer. The start,
    // completed and aborted signals are sent outside that loop, so they take the slower way
    // through the locator.
    if (!FTokenizer || Location != static_cast<IDomLocator*>(FTokenizer)) {
        Signal->InitFromLocator(this, Location);
        return;
    }
    // ByteCount is taken back by the size of the first character to get the byte where the token
    // begins: a count of 10 with a size of 2 gives 8. The character and column counts are passed
    // on unchanged.
    const TUtilsUCS4CharData& a = FTokenizer->TokenStart();
    const TUtilsUCS4CharData& b = FTokenizer->TokenEnd();
    Signal->Init(this, a.ByteCount - a.Size, a.CharCount, a.CharsInLine, a.Line, a.TabsInLine, b.ByteCount,
                 b.CharCount, b.CharsInLine, b.Line, b.TabsInLine, FTokenizer->SourceUri(), nullptr, nullptr);
}

void TXmlStandardDocReader::SendAbortedSignal(IDomLocator* Location) {
    // Emit dereferences the handler without a test, so a Send method has to make this check first;
    // it also saves building a signal nobody hears.
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlAbortedSignal>(Location);
    Emit(s.get());
}

void TXmlStandardDocReader::SendAttributeSignal(IDomLocator* Location, const String& Name, const String& Value) {
    if (!FNextHandler) return;
    // The spare is moved out of its field while the signal is travelling, so a handler that causes
    // another attribute to be sent gets a separate object. If Emit throws, the signal is freed and
    // the next send makes a new one.
    auto s = ReusedSignal(FSpareAttribute, Location);
    // The text reader does not look at declared attribute types, so an attribute is sent as a
    // plain string.
    s->SetDataType(AS_STRING_DATATYPE);
    s->SetName(Name);
    s->SetValue(Value);
    Emit(s.get());
    FSpareAttribute = std::move(s);
}

void TXmlStandardDocReader::SendCDATASignal(IDomLocator* Location, const String& Data) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlCDATASignal>(Location);
    s->SetData(Data);
    Emit(s.get());
}

void TXmlStandardDocReader::SendCharRef(IDomLocator* Location, const String& Digits, bool Hex) {
    // converted also without a chain, so that a bad reference is still reported
    const TSurvival alive(this);
    try {
        // anything beyond the last code point is refused as soon as it gets there: a long number must not
        // wrap round to a character
        uint32_t cp = 0;
        // no hexadecimal digits read as the number 0, whose character the text's own check refuses;
        // no decimal digits are no number
        if (Digits.empty() && !Hex) throw EConvertError(u"'' is not a valid integer value");
        // Digits are gathered from the left: decimal "65" gives 6, then 65; hexadecimal "41" gives
        // 4, then 4 * 16 + 1 = 65. Both stand for the letter A.
        for (Char c : Digits) {
            uint32_t d;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (Hex && c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else if (Hex && c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else
                throw EConvertError(u"'" + Digits + u"' is not a valid integer value");
            cp = cp * (Hex ? 16 : 10) + d;
            // Testing after each digit keeps cp at 0x10FFFF or less before the next
            // multiplication, whose result then fits easily in 32 bits. Hexadecimal "110000"
            // passes as 0x11000 and is refused at its last digit.
            if (cp > 0x10FFFF) throw EConvertError(u"Invalid UCS-4 character.");
        }
        // This range is reserved for the halves of UTF-16 pairs, so a number in it is no character
        // of its own.
        if (cp >= 0xD800 && cp <= 0xDFFF) throw EConvertError(u"Invalid UCS-4 character.");
        TUtilsCustomWideStr buf;
        buf.AddUCS4Char(cp); // raises beyond U+10FFFF
        if (!FNextHandler) return;
        auto s = NewSignal<TXmlPCDATASignal>(Location);
        // Tells handlers that the text came from a reference and did not stand literally in the
        // source.
        s->SetCharRefGenerated(true);
        s->SetData(buf.Value());
        Emit(s.get());
    } catch (const std::exception&) {
        // a reader freed by an error's handler on the way reports nothing more
        if (!alive) throw;
        // The reference is put together again as it stood in the source, such as "&#x110000;", so
        // that the report shows what was written.
        SendErrorNotification(ET_INVALID_CHAR_REF, Location, (Hex ? u"&#x" : u"&#") + Digits + u";", String());
    }
}

void TXmlStandardDocReader::SendCharRefDecSignal(IDomLocator* Location, const String& Digits) {
    SendCharRef(Location, Digits, false);
}

void TXmlStandardDocReader::SendCharRefHexSignal(IDomLocator* Location, const String& Digits) {
    SendCharRef(Location, Digits, true);
}

void TXmlStandardDocReader::SendCommentSignal(IDomLocator* Location, const String& Data) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlCommentSignal>(Location);
    s->SetData(Data);
    Emit(s.get());
}

void TXmlStandardDocReader::SendPCDATASignal(IDomLocator* Location, const String& Data) {
    if (!FNextHandler) return;
    auto s = ReusedSignal(FSparePCDATA, Location);
    s->SetCharRefGenerated(false);
    s->SetData(Data);
    Emit(s.get());
    FSparePCDATA = std::move(s);
}

void TXmlStandardDocReader::SendProcessingInstructionSignal(IDomLocator* Location, const String& Content) {
    if (!FNextHandler) return;
    // The target runs to the first white space and the data starts after it: "style type=x" gives
    // "style" and "type=x". Without white space i reaches the end and the data is empty. White
    // space at the end of the data is kept.
    size_t i = 0;
    while (i < Content.size() && !IsXmlWhiteSpace(Content[i])) ++i;
    String target = Content.substr(0, i);
    while (i < Content.size() && IsXmlWhiteSpace(Content[i])) ++i;
    auto s = NewSignal<TXmlProcessingInstructionSignal>(Location);
    s->SetTarget(target);
    s->SetData(Content.substr(i));
    Emit(s.get());
}

void TXmlStandardDocReader::SendStartDocumentSignal(IDomLocator* Location, const String& InputEncoding,
                                                    const String& Version, const String& EncodingName,
                                                    TDomStandalone Standalone) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlStartDocumentSignal>(Location);
    s->SetInputEncoding(InputEncoding);
    s->SetVersion(Version);
    s->SetEncodingName(EncodingName);
    s->SetStandaloneDecl(Standalone);
    Emit(s.get());
}

void TXmlStandardDocReader::SendStartDocumentFragmentSignal(IDomLocator* Location, const String& EncodingName) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlStartDocumentFragmentSignal>(Location);
    s->SetEncodingName(EncodingName);
    Emit(s.get());
}

void TXmlStandardDocReader::SendStartElementSignal(IDomLocator* Location, const String& TagName) {
    if (!FNextHandler) return;
    auto s = ReusedSignal(FSpareStartElement, Location);
    s->SetTagName(TagName);
    Emit(s.get());
    FSpareStartElement = std::move(s);
}

bool TXmlStandardDocReader::AddAttributeName(StringView Name) {
    // a few names are compared one by one; a long list is looked up in a set
    constexpr size_t kLinearNames = 16;
    // The list stops growing at 16 names. The 16th addition copies them all into the set, and from
    // the 17th on only the set is asked and extended, so it must hold the earlier names by then.
    if (FAttributeNames.size() < kLinearNames) {
        for (StringView n : FAttributeNames)
            if (n == Name) return false;
        FAttributeNames.push_back(Name);
        if (FAttributeNames.size() == kLinearNames)
            FAttributeNameSet.insert(FAttributeNames.begin(), FAttributeNames.end());
        return true;
    }
    // The insertion is test and record in one: second is false when the name was there already.
    return FAttributeNameSet.insert(Name).second;
}

void TXmlStandardDocReader::SendStartTagSignals(IDomLocator* Location, const String& TagText, String& TagName) {
    // views into TagText, which outlives them
    FAttributeNames.clear();
    // Both stores belong to one tag. Views left from an earlier tag would point into text that may
    // be gone, and would make its names count as duplicates here.
    FAttributeNameSet.clear();
    const size_t n = TagText.size();
    // TagText is a name followed by attributes. For "a x='1' y='2'" the signals are the start of
    // a, then x with 1, then y with 2. The element goes out before its attributes are examined, so
    // an error further on finds it already started.
    size_t i = 0;
    while (i < n && !IsXmlWhiteSpace(TagText[i])) ++i;
    TagName.assign(TagText, 0, i); // keeps the room of the last name
    SendStartElementSignal(Location, TagName);
    auto skipWs = [&]() {
        while (i < n && IsXmlWhiteSpace(TagText[i])) ++i;
    };
    skipWs();
    while (i < n) {
        // The name ends at white space or at the equality sign, so both "x=" and "x =" give x.
        size_t b = i;
        while (i < n && !IsXmlWhiteSpace(TagText[i]) && TagText[i] != u'=') ++i;
        const StringView name = StringView(TagText).substr(b, i - b);
        skipWs();
        if (i >= n || TagText[i] != u'=') {
            SendErrorNotification(ET_MISSING_EQUALITY_SIGN, Location, String(), u"=");
            // Reached only if the error was let pass. The rest of the tag is then skipped, and
            // attributes sent so far stand.
            return;
        }
        ++i;
        skipWs();
        if (i >= n || (TagText[i] != u'"' && TagText[i] != u'\'')) {
            SendErrorNotification(ET_MISSING_QUOTATION_MARK, Location, String(), u"\"");
            return;
        }
        Char quote = TagText[i++];
        // Only the quote that opened the value closes it, so a value in double quotes may contain
        // an apostrophe.
        size_t e = TagText.find(quote, i);
        if (e == String::npos) {
            SendErrorNotification(ET_MISSING_QUOTATION_MARK, Location, String(), String(1, quote));
            return;
        }
        // Tested once the value is known to be complete, and before sending, so a handler does not
        // get the second attribute of the same name.
        if (!AddAttributeName(name)) {
            SendErrorNotification(ET_DOUBLE_ATTRIBUTE_NAME, Location, String(name), String());
            return;
        }
        FAttributeName.assign(name);
        // The value is the raw text between the quotes; references inside it are not resolved
        // here.
        FAttributeValue.assign(TagText, i, e - i);
        SendAttributeSignal(Location, FAttributeName, FAttributeValue);
        i = e + 1;
        // Attributes must be set apart: in "x='1'y='2'" the first is sent, then the y straight
        // after the quote is reported.
        if (i < n && !IsXmlWhiteSpace(TagText[i])) {
            SendErrorNotification(ET_MISSING_WHITE_SPACE, Location, String(), u" ");
            return;
        }
        skipWs();
    }
}

void TXmlStandardDocReader::SendEndElementSignal(IDomLocator* Location, const String& TagName) {
    if (!FNextHandler) return;
    auto s = ReusedSignal(FSpareEndElement, Location);
    s->SetTagName(TagName);
    Emit(s.get());
    FSpareEndElement = std::move(s);
}

void TXmlStandardDocReader::SendEmptyElementTagSignals(IDomLocator* Location, const String& TagText) {
    // FTagName is filled before any attribute is read, so the end signal below has the right name
    // even when the tag was given up halfway. The start and end signals thus stay paired.
    SendStartTagSignals(Location, TagText, FTagName);
    SendEndElementSignal(Location, FTagName);
}

void TXmlStandardDocReader::SendEntityRefSignal(IDomLocator* Location, const String& EntityName) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlEntityRefSignal>(Location);
    s->SetEntityName(EntityName);
    Emit(s.get());
}

void TXmlStandardDocReader::SendDoctypeSignal(IDomLocator* Location, const String& DeclText) {
    // The declaration is read by a second tokenizer that starts from its place in the outer
    // source, so that errors inside it are located in the document and not within DeclText.
    TXmlDoctypeDeclTokenizer tok(DeclText, Location->Uri(), Location->StartByteNumber(),
                                 Location->StartCharNumber() - 1, Location->StartColumnNumber() - 1,
                                 Location->StartTabsInLine(), Location->StartLineNumber());
    String name, pubId, sysId, subset;
    Int64 subByte = 0, subChar = 0, subCol = 0, subLine = 0;
    do {
        tok.Next();
        if (tok.ErrorType() != ET_NONE) {
            SendErrorNotification(tok.ErrorType(), &tok, tok.TokenValue(), tok.Clue());
            // If the error is let pass, no doctype signal is sent at all, not even with the parts
            // read so far.
            return;
        }
        switch (tok.TokenType()) {
        case DOCTYPE_NAME_TOKEN: name = tok.TokenValue(); break;
        case DOCTYPE_PUBID_TOKEN: pubId = tok.TokenValue(); break;
        case DOCTYPE_SYSID_TOKEN: sysId = tok.TokenValue(); break;
        case DOCTYPE_INTSUBSET_TOKEN:
            subset = tok.TokenValue();
            // The positions must be taken now, since the next token moves the tokenizer on.
            // Without an internal subset all four stay 0.
            subByte = tok.StartByteNumber();
            subChar = tok.StartCharNumber() - 1;
            subCol = tok.StartColumnNumber() - 1;
            subLine = subCol == -1 ? tok.StartLineNumber() - 1 : tok.StartLineNumber();
            break;
        default: break;
        }
    } while (tok.TokenType() != DOCTYPE_END_OF_SOURCE_TOKEN);
    // The handler is looked for only after the declaration was read, so its errors are reported
    // even without a chain.
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlDoctypeSignal>(Location);
    s->SetDoctypeName(name);
    s->SetPublicId(pubId);
    s->SetSystemId(sysId);
    s->SetData(subset);
    s->SetIntSubsetStartByteNumber(subByte);
    s->SetIntSubsetStartCharNumber(subChar);
    s->SetIntSubsetStartColumn(subCol);
    s->SetIntSubsetStartLine(subLine);
    Emit(s.get());
}

void TXmlStandardDocReader::SendCompletedSignal(IDomLocator* Location) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlCompletedSignal>(Location);
    Emit(s.get());
}

void TXmlStandardDocReader::ReadTokens(TXmlDocTokenizer* T) {
    // (not into a reader an error's handler freed)
    struct Restore {
        // A reference to the reader's own field, valid only as long as the reader is.
        TXmlDocTokenizer*& Ref;
        TXmlDocTokenizer* Value;
        TSurvival Reader;
        ~Restore() {
            // Puts back the tokenizer of an outer read, or null, also when an exception leaves the
            // loop. Otherwise the field would point to a tokenizer that Parse is about to destroy.
            if (Reader) Ref = Value;
        }
    } restore{FTokenizer, FTokenizer, TSurvival(this)};
    FTokenizer = T;
    while (T->TokenType() != XML_END_OF_SOURCE_TOKEN) {
        T->Next();
        // Returns only when reading may go on, and then the faulty token is still passed on below
        // like any other.
        if (T->ErrorType() != ET_NONE) SendErrorNotification(T->ErrorType(), T, T->TokenText(), T->Clue());
        const String& v = T->TokenText(); // the handlers are done with it before the next token
        switch (T->TokenType()) {
        case XML_CDATA_TOKEN: SendCDATASignal(T, v); break;
        case XML_CHAR_REF_DEC_TOKEN: SendCharRefDecSignal(T, v); break;
        case XML_CHAR_REF_HEX_TOKEN: SendCharRefHexSignal(T, v); break;
        case XML_COMMENT_TOKEN: SendCommentSignal(T, v); break;
        case XML_DOCTYPE_TOKEN: SendDoctypeSignal(T, v); break;
        case XML_EMPTY_ELEMENT_TAG_TOKEN: SendEmptyElementTagSignals(T, v); break;
        case XML_END_TAG_TOKEN: SendEndElementSignal(T, v); break;
        case XML_ENTITY_REF_TOKEN: SendEntityRefSignal(T, v); break;
        case XML_PCDATA_TOKEN: SendPCDATASignal(T, v); break;
        case XML_PI_TOKEN: SendProcessingInstructionSignal(T, v); break;
        // The name goes into a member so that its buffer serves the next tag too; end tags bring
        // their own name in the token.
        case XML_START_TAG_TOKEN: SendStartTagSignals(T, v, FTagName); break;
        case XML_START_OF_SOURCE_TOKEN:
        case XML_END_OF_SOURCE_TOKEN: break;
        }
    }
}

bool TXmlStandardDocReader::Parse(TXmlInputSource* InputSource) {
    // Declared outside the try block because the aborted signal in the handler below still needs
    // its position.
    TXmlDocTokenizer tok(InputSource);
    // Must also stand before the try block: the catch branch asks it whether the reader survived.
    const TReading reading(this);
    try {
        SendStartDocumentSignal(&tok, InputSource->InputEncoding(), InputSource->XmlVersion(),
                                InputSource->XmlEncoding(), InputSource->XmlStandalone());
        ReadTokens(&tok);
        SendCompletedSignal(&tok);
        return true;
    } catch (const std::exception&) {
        // A freed reader has already sent the aborted signal from its destructor, so the chain
        // hears the end of the run just once.
        if (reading.Alive) SendAbortedSignal(&tok);
        return false;
    }
}

bool TXmlStandardDocReader::ParseFragment(TXmlSimpleInputSource* InputSource) {
    TXmlDocTokenizer tok(InputSource);
    const TReading reading(this);
    try {
        // A fragment differs from a document only in its opening signal, which carries the input
        // encoding and neither version nor standalone mark.
        SendStartDocumentFragmentSignal(&tok, InputSource->InputEncoding());
        ReadTokens(&tok);
        SendCompletedSignal(&tok);
        return true;
    } catch (const std::exception&) {
        if (reading.Alive) SendAbortedSignal(&tok);
        return false;
    }
}

// ---- TXmlStandardDomReader ----

String TXmlStandardDomReader::GetContextDocumentUri() const {
    // Called for each signal NewSignal or ReusedSignal fills. No context node, or a node without a
    // document, gives an empty URI.
    if (!FContextNode) return String();
    TDomCustomDocument* d = FContextNode->RootDocument();
    return d ? d->DocumentUri() : String();
}

void TXmlStandardDomReader::SendAbortedSignal() {
    if (!FNextHandler) return;
    // Built directly, without the document URI and context node that NewSignal would add, so the
    // source tree is not touched after a failure.
    std::unique_ptr<TXmlAbortedSignal> s(
        TXmlSignal::Create<TXmlAbortedSignal>(this, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, String(), nullptr, nullptr));
    Emit(s.get());
}

void TXmlStandardDomReader::SendAttributeSignal(TXmlDataType DataType, const String& Name, const String& Value) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlAttributeSignal>();
    s->SetDataType(DataType);
    s->SetName(Name);
    s->SetValue(Value);
    Emit(s.get());
}

void TXmlStandardDomReader::SendCDATASignal(const String& Data) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlCDATASignal>();
    s->SetData(Data);
    Emit(s.get());
}

void TXmlStandardDomReader::SendCommentSignal(const String& Data) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlCommentSignal>();
    s->SetData(Data);
    Emit(s.get());
}

void TXmlStandardDomReader::SendDoctypeSignal(const String& DoctypeName, const String& PublicId,
                                              const String& SystemId, const String& InternalSubset) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlDoctypeSignal>();
    s->SetDoctypeName(DoctypeName);
    s->SetPublicId(PublicId);
    s->SetSystemId(SystemId);
    s->SetData(InternalSubset);
    Emit(s.get());
}

void TXmlStandardDomReader::SendEndElementSignal(const String& TagName) {
    if (!FNextHandler) return;
    auto s = ReusedSignal(FSpareEndElement);
    s->SetTagName(TagName);
    Emit(s.get());
    FSpareEndElement = std::move(s);
}

void TXmlStandardDomReader::SendEndPrefixMappingSignal(const String& Prefix) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlEndPrefixMappingSignal>();
    s->SetPrefix(Prefix);
    Emit(s.get());
}

void TXmlStandardDomReader::SendEntityRefSignal(const String& EntityName) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlEntityRefSignal>();
    s->SetEntityName(EntityName);
    Emit(s.get());
}

void TXmlStandardDomReader::SendCompletedSignal() {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlCompletedSignal>();
    Emit(s.get());
}

void TXmlStandardDomReader::SendPCDATASignal(const String& Data, bool CharRefGenerated) {
    // An empty text node yields no signal at all, unlike an empty comment or CDATA section.
    if (!FNextHandler || Data.empty()) return;
    auto s = ReusedSignal(FSparePCDATA);
    s->SetData(Data);
    s->SetCharRefGenerated(CharRefGenerated);
    Emit(s.get());
    FSparePCDATA = std::move(s);
}

void TXmlStandardDomReader::SendProcessingInstructionSignal(const String& Target, const String& Data) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlProcessingInstructionSignal>();
    s->SetTarget(Target);
    s->SetData(Data);
    Emit(s.get());
}

void TXmlStandardDomReader::SendStartDocumentSignal(const String& InputEncoding, const String& Version,
                                                    const String& EncodingName, TDomStandalone Standalone) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlStartDocumentSignal>();
    s->SetInputEncoding(InputEncoding);
    s->SetVersion(Version);
    s->SetEncodingName(EncodingName);
    s->SetStandaloneDecl(Standalone);
    Emit(s.get());
}

void TXmlStandardDomReader::SendStartDocumentFragmentSignal(const String& EncodingName) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlStartDocumentFragmentSignal>();
    s->SetEncodingName(EncodingName);
    Emit(s.get());
}

void TXmlStandardDomReader::SendStartElementSignal(const String& TagName) {
    if (!FNextHandler) return;
    auto s = ReusedSignal(FSpareStartElement);
    s->SetTagName(TagName);
    Emit(s.get());
    FSpareStartElement = std::move(s);
}

void TXmlStandardDomReader::SendStartPrefixMappingSignal(const String& Prefix, const String& Uri) {
    if (!FNextHandler) return;
    auto s = NewSignal<TXmlStartPrefixMappingSignal>();
    s->SetPrefix(Prefix);
    s->SetNamespaceUri(Uri);
    Emit(s.get());
}

// The walk keeps its open elements in a list of its own, not on the call stack: a document nested
// thousands of levels deep comes from outside (a payment order) and must not overflow the stack.
void TXmlStandardDomReader::SendNodeSignals(TDomNode* Node) {
    struct Restore {
        // References to the reader's fields next to their values on entry. They are put back on a
        // normal end and on an exception, so a later or an outer walk finds its own context and
        // name depth.
        TDomNode*& Context;
        TDomNode* SavedContext;
        size_t& Depth;
        size_t SavedDepth;
        TSurvival Reader; // an error's handler may free the reader
        ~Restore() {
            if (!Reader) return;
            Context = SavedContext;
            Depth = SavedDepth;
        }
    } restore{FContextNode, FContextNode, FNameDepth, FNameDepth, TSurvival(this)};
    std::vector<TDomNode*> open; // the elements and the document whose children are being sent
    TDomNode* node = Node;
    // The outer loop sends a node and goes down to its first child; the inner one closes finished
    // nodes and moves to the next sibling. For an element a holding an empty b and a text: start
    // a, start b, end b, the text, end a.
    for (;;) {
        FContextNode = node;
        bool descend = false;
        switch (node->NodeType()) {
        case ntElement_Node: {
            // the name is kept by depth: its copy reuses the room of an earlier element's (no allocation
            // per element), and stays whatever a handler does to the source node
            const size_t level = FNameDepth;
            // The list grows to the deepest level met and is not shrunk, so entries above
            // FNameDepth are leftovers waiting to be overwritten.
            if (level == FNames.size()) FNames.emplace_back();
            FNames[level] = static_cast<TDomElement*>(node)->NodeNameRef();
            ++FNameDepth;
            SendStartElementSignal(FNames[level]);
            TDomNamedNodeMap* attrs = node->HasAttributes() ? node->Attributes() : nullptr;
            for (Integer i = 0; attrs && i < attrs->Length(); ++i) {
                auto* a = static_cast<TDomAttr*>(attrs->Item(i));
                // An attribute not marked as specified was not written out in the source, for
                // instance a default; it is left out unless the caller turned this off.
                if (FIgnoreUnspecified && !a->Specified()) continue;
                // While an attribute is sent it is the context node itself; the element takes its
                // place again right after.
                FContextNode = a;
                SendAttributeSignal(a->DataType(), a->NodeName(), a->NodeValue());
                FContextNode = node;
            }
            descend = true;
            break;
        }
        case ntText_Node: {
            auto* t = static_cast<TDomText*>(node);
            // the engine's own text keeps its value: sent without a copy
            if (typeid(*t) == typeid(TDomText))
                SendPCDATASignal(t->StoredNodeValue(), t->CharRefGenerated());
            else
                SendPCDATASignal(t->NodeValue(), t->CharRefGenerated());
            break;
        }
        case ntCDATA_Section_Node: SendCDATASignal(node->NodeValue()); break;
        case ntEntity_Reference_Node: SendEntityRefSignal(node->NodeName()); break;
        case ntProcessing_Instruction_Node: SendProcessingInstructionSignal(node->NodeName(), node->NodeValue()); break;
        case ntComment_Node: SendCommentSignal(node->NodeValue()); break;
        case ntDocument_Node: descend = true; break;
        case ntDocument_Type_Decl_Node: {
            auto* d = static_cast<TDomDocumentTypeDecl*>(node);
            SendDoctypeSignal(d->NodeName(), d->PublicId(), d->SystemId(), d->InternalSubset());
            break;
        }
        // A node of another type, such as an attribute given as the source, cannot be sent and
        // ends the run.
        default: throw EParserException(u"Internal Parser error.");
        }
        if (descend) {
            // A node without children is not pushed but falls through to the loop below, which
            // closes it at once.
            if (TDomNode* first = node->FirstChild()) {
                open.push_back(node);
                node = first;
                continue;
            }
        }
        // node is done, and so is every open node it was the last child of
        for (;;) {
            if (node->NodeType() == ntElement_Node) {
                FContextNode = node;
                // The name comes from the list and not from the node, so it matches the start
                // signal. The depth must still include this element, which is why it drops only
                // afterwards.
                SendEndElementSignal(FNames[FNameDepth - 1]);
                // Only the children go, and only after the end signal; the node itself stays, as
                // its next sibling is asked for below.
                if (FFreeSentContent) node->FreeChildren();
                --FNameDepth;
            }
            // Must come before the sibling is looked up: with nothing open, node is the one the
            // walk was started on, and its siblings are not part of the run.
            if (open.empty()) return;
            if (TDomNode* next = node->NextSibling()) {
                node = next;
                break;
            }
            // The last child is done, so its parent becomes the current node and gets its own end
            // signal on the next turn.
            node = open.back();
            open.pop_back();
        }
    }
}

bool TXmlStandardDomReader::Parse(TDomNode* SourceNode) {
    // Raised outside the try block, so a missing source reaches the caller as an exception and no
    // aborted signal is sent.
    if (!SourceNode) throw EAccessViolation(u"Source node not specified.");
    const TReading reading(this);
    try {
        if (SourceNode->NodeType() == ntDocument_Node) {
            auto* d = static_cast<TDomCustomDocument*>(SourceNode);
            FContextNode = d;
            SendStartDocumentSignal(d->InputEncoding(), d->XmlVersion(), d->XmlEncoding(), d->XmlStandalone());
            // A line break follows the start signal as text, ahead of the document's first node.
            SendPCDATASignal(u"\n", false);
        } else {
            // Cleared so that the opening signal of a fragment carries no node and no URI, rather
            // than those left from an earlier run.
            FContextNode = nullptr;
            TDomCustomDocument* d = SourceNode->RootDocument();
            String enc = d ? d->XmlEncoding() : String();
            // The encoding declared in the document comes first and the one it was read with
            // second; a node without a document leaves it empty.
            if (enc.empty() && d) enc = d->InputEncoding();
            SendStartDocumentFragmentSignal(enc);
        }
        SendNodeSignals(SourceNode);
        // The walk has put the context back, so this signal names the document again, or no node
        // for a fragment.
        SendCompletedSignal();
        return true;
    } catch (const std::exception&) {
        if (reading.Alive) SendAbortedSignal();
        return false;
    }
}
