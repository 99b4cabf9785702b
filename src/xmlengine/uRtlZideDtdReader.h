// The DTD reader: drives a subset tokenizer and passes its declaration signals down the chain.
#pragma once

#include <unordered_set>

#include "xmlengine/uRtlZideDtdTokenizers.h"
#include "xmlengine/uRtlZideReaders.h"

class TXmlStandardDtdReader : public TXmlCustomReader {
    QX_CLASS(TXmlStandardDtdReader, TXmlCustomReader)
public:
    explicit TXmlStandardDtdReader(TComponent* AOwner = nullptr);
    ~TXmlStandardDtdReader() override;

    void SendErrorNotification(TXmlErrorType RelatedException, IDomLocator* Location, const String& Code,
                               const String& Clue) override;
    virtual bool GetXmlErrorDetected() const { return FXmlErrorDetected; }
    virtual bool GetXmlFatalErrorDetected() const { return FXmlFatalErrorDetected; }
    virtual void PEReferenceFound(TObject* Sender, IDomLocator* Locator);
    virtual void ProcessingAttListDecl(TObject* Sender, const String& S, IDomLocator* Locator);
    virtual void SendAbortedSignal(IDomLocator* Location);
    virtual void SendCompletedSignal(IDomLocator* Location);
    virtual void SendStartExtDtdSignal(IDomLocator* Location, const String& InputEncoding, const String& PublicId,
                                       const String& SystemId, const String& Version, const String& EncodingName);
    virtual void SendStartIntDtdSignal(IDomLocator* Location, const String& SystemId, TDomStandalone Standalone);
    virtual void SendCurrentSignal(TXmlSignal* Signal);
    // True when no error of the error or fatal block was reported and the run was not aborted.
    virtual bool ParseExtSubset(TXmlInputSource* InputSource);
    virtual bool ParseIntSubset(TXmlSimpleInputSource* InputSource, TDomStandalone Standalone, bool ResolveExtPEs);
    virtual void Prepare();

    bool XmlErrorDetected() const { return GetXmlErrorDetected(); }
    bool XmlFatalErrorDetected() const { return GetXmlFatalErrorDetected(); }
    TDomPERepository* PERepository() const { return FPERepository.get(); }
    // A run since the last Prepare ended with the aborted signal.
    bool RunAborted() const { return FRunAborted; }

protected:
    void ReadTokens(TXmlCustomSubsetTokenizer* Tokenizer);

    // hashed: a subset may declare attribute lists for any number of element types
    std::unordered_set<String> FAttrListDeclNames;
    std::unique_ptr<TDomPERepository> FPERepository;
    bool FXmlErrorDetected = false;
    bool FXmlFatalErrorDetected = false;
    bool FRunAborted = false;
};
