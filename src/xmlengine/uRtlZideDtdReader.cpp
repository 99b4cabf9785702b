/*
 * Runs a subset tokenizer to its end and turns what it finds into signals for the next handler and
 * into error reports. Both parse functions follow one path: a start signal, then a faulty text
 * declaration's error or the token loop, then a completed signal, or an aborted one after an
 * exception. Error flags and the parameter entity repository belong to the reader, not to a run,
 * so the internal subset's entities are known when the external subset is read. Call Prepare
 * before a new document, not between its two subsets.
 */
#include "xmlengine/uRtlZideDtdReader.h"

// The repository gets the reader itself because it fetches external parameter entities through it;
// at this point it just stores the pointer.
TXmlStandardDtdReader::TXmlStandardDtdReader(TComponent* AOwner)
    : TXmlCustomReader(AOwner), FPERepository(std::make_unique<TDomPERepository>(this)) {}

TXmlStandardDtdReader::~TXmlStandardDtdReader() = default;

// The flags are set before the report is passed on, so they hold even if the base function throws.
// A warning sets neither flag and leaves the parse result true.
void TXmlStandardDtdReader::SendErrorNotification(TXmlErrorType RelatedException, IDomLocator* Location,
                                                  const String& Code, const String& Clue) {
    if (IsFatalErrorType(RelatedException))
        FXmlFatalErrorDetected = true;
    else if (IsErrorType(RelatedException))
        FXmlErrorDetected = true;
    TXmlCustomReader::SendErrorNotification(RelatedException, Location, Code, Clue);
}

void TXmlStandardDtdReader::PEReferenceFound(TObject*, IDomLocator* Locator) {
    if (!FNextHandler) return;
    std::unique_ptr<TXmlPEReferenceFoundSignal> s(
        TXmlSignal::CreateFromLocator<TXmlPEReferenceFoundSignal>(this, Locator));
    Emit(s.get());
}

// The insert fails when the name is already there, so a second attribute list for "p" is reported.
// Unless the report throws, the tokenizer goes on and delivers its definitions too.
void TXmlStandardDtdReader::ProcessingAttListDecl(TObject*, const String& S, IDomLocator* Locator) {
    if (!FAttrListDeclNames.insert(S).second)
        SendErrorNotification(ET_DOUBLE_ATTLISTDECL, Locator, S, String());
}

void TXmlStandardDtdReader::SendAbortedSignal(IDomLocator* Location) {
    if (!FNextHandler) return;
    std::unique_ptr<TXmlAbortedSignal> s(TXmlSignal::CreateFromLocator<TXmlAbortedSignal>(this, Location));
    Emit(s.get());
}

void TXmlStandardDtdReader::SendCompletedSignal(IDomLocator* Location) {
    if (!FNextHandler) return;
    std::unique_ptr<TXmlCompletedSignal> s(TXmlSignal::CreateFromLocator<TXmlCompletedSignal>(this, Location));
    Emit(s.get());
}

void TXmlStandardDtdReader::SendStartExtDtdSignal(IDomLocator* Location, const String& InputEncoding,
                                                  const String& PublicId, const String& SystemId,
                                                  const String& Version, const String& EncodingName) {
    if (!FNextHandler) return;
    std::unique_ptr<TXmlStartExtDtdSignal> s(TXmlSignal::CreateFromLocator<TXmlStartExtDtdSignal>(this, Location));
    s->SetInputEncoding(InputEncoding);
    s->SetPublicId(PublicId);
    s->SetSystemId(SystemId);
    s->SetVersion(Version);
    s->SetEncodingName(EncodingName);
    Emit(s.get());
}

void TXmlStandardDtdReader::SendStartIntDtdSignal(IDomLocator* Location, const String& SystemId,
                                                  TDomStandalone Standalone) {
    if (!FNextHandler) return;
    std::unique_ptr<TXmlStartIntDtdSignal> s(TXmlSignal::CreateFromLocator<TXmlStartIntDtdSignal>(this, Location));
    s->SetSystemId(SystemId);
    s->SetXmlStandalone(Standalone);
    Emit(s.get());
}

// The signal belongs to the tokenizer, which drops it at the next Next, and was created without a
// reader. The clone belongs to this reader and lives until Emit returns.
void TXmlStandardDtdReader::SendCurrentSignal(TXmlSignal* Signal) {
    if (!FNextHandler || !Signal) return;
    std::unique_ptr<TXmlSignal> copy(Signal->CloneSignal(this));
    Emit(copy.get());
}

// The error goes out before the signal, as one token can carry both. A declaration that failed may
// have no signal, which SendCurrentSignal ignores. Testing the error after Next also catches one
// set on the end token, such as an unclosed conditional section.
void TXmlStandardDtdReader::ReadTokens(TXmlCustomSubsetTokenizer* T) {
    while (T->TokenType() != DTD_ABSTRACT_END_OF_SOURCE_TOKEN) {
        T->Next();
        if (T->ErrorType() != ET_NONE) SendErrorNotification(T->ErrorType(), T, String(), T->Clue());
        switch (T->TokenType()) {
        case DTD_ABSTRACT_ATTLIST_DECL_TOKEN:
        case DTD_ABSTRACT_COMMENT_TOKEN:
        case DTD_ABSTRACT_ELEMENT_DECL_TOKEN:
        case DTD_ABSTRACT_ENTITY_DECL_TOKEN:
        case DTD_ABSTRACT_EXT_PARAMETER_ENTITY_REF_TOKEN:
        case DTD_ABSTRACT_NOTATION_DECL_TOKEN:
        case DTD_ABSTRACT_PARAMETER_ENTITY_DECL_TOKEN:
        case DTD_ABSTRACT_PI_TOKEN: SendCurrentSignal(T->CurrentSignal()); break;
        default: break;
        }
    }
}

bool TXmlStandardDtdReader::ParseIntSubset(TXmlSimpleInputSource* InputSource, TDomStandalone Standalone,
                                           bool ResolveExtPEs) {
    // Declared outside the try so that the tokenizer still exists as the location of the aborted
    // signal.
    TXmlIntSubsetTokenizer tok(InputSource, FPERepository.get());
    tok.OnPEReference = TDomLocationEvent(this, &TXmlStandardDtdReader::PEReferenceFound);
    tok.OnProcessingAttListDecl = TDomWideStringLocationEvent(this, &TXmlStandardDtdReader::ProcessingAttListDecl);
    tok.SetResolveExtPEs(ResolveExtPEs);
    try {
        SendStartIntDtdSignal(&tok, InputSource->SystemId(), Standalone);
        if (tok.ErrorType() != ET_NONE)
            SendErrorNotification(tok.ErrorType(), &tok, String(), tok.Clue());
        else
            ReadTokens(&tok);
        SendCompletedSignal(&tok);
    } catch (const std::exception&) {
        // an aborted run is a failure even when no report preceded it (a handler gave up)
        FRunAborted = true;
        SendAbortedSignal(&tok);
    }
    // The flags cover everything since the last Prepare, so an error in the internal subset also
    // makes a later ParseExtSubset return false.
    return !FXmlFatalErrorDetected && !FXmlErrorDetected && !FRunAborted;
}

bool TXmlStandardDtdReader::ParseExtSubset(TXmlInputSource* InputSource) {
    TXmlExtSubsetTokenizer tok(InputSource, FPERepository.get());
    tok.OnPEReference = TDomLocationEvent(this, &TXmlStandardDtdReader::PEReferenceFound);
    tok.OnProcessingAttListDecl = TDomWideStringLocationEvent(this, &TXmlStandardDtdReader::ProcessingAttListDecl);
    try {
        SendStartExtDtdSignal(&tok, InputSource->InputEncoding(), InputSource->PublicId(), InputSource->SystemId(),
                              InputSource->XmlVersion(), InputSource->XmlEncoding());
        // The constructor of the external tokenizer already checks the text declaration; after a
        // fault there is nothing to read, just the error to report.
        if (tok.ErrorType() != ET_NONE)
            SendErrorNotification(tok.ErrorType(), &tok, String(), tok.Clue());
        else
            ReadTokens(&tok);
        SendCompletedSignal(&tok);
    } catch (const std::exception&) {
        // an aborted run is a failure even when no report preceded it (a handler gave up)
        FRunAborted = true;
        SendAbortedSignal(&tok);
    }
    return !FXmlFatalErrorDetected && !FXmlErrorDetected && !FRunAborted;
}

// Entities left in the repository would win over those of the next document, since a repeated name
// is refused there.
void TXmlStandardDtdReader::Prepare() {
    FAttrListDeclNames.clear();
    FPERepository->Clear();
    FXmlErrorDetected = false;
    FXmlFatalErrorDetected = false;
    FRunAborted = false;
}
