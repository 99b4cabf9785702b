// Signal handlers: the base of every handler, the well-formedness test handler and the namespace
// signal generator.
#pragma once

#include <memory>
#include <vector>

#include "xmlengine/uRtlZideImplementation.h"
#include "xmlengine/uRtlZideSignals.h"

class TXmlCustomReader;

class TXmlCustomHandler : public TDomBaseComponent {
    QX_CLASS(TXmlCustomHandler, TDomBaseComponent)
public:
    explicit TXmlCustomHandler(TComponent* AOwner = nullptr) : TDomBaseComponent(AOwner) {}
    // Through the reader when there is one; without, a fatal type raises "Signal Processing Exception".
    virtual void SendErrorNotification(TXmlCustomReader* AReader, TXmlErrorType XmlErrorType, IDomLocator* Location,
                                       const String& Code, const String& Clue);
    // The signal stays the caller's.
    virtual void ProcessSignal(TXmlSignal* Signal) = 0;
};

enum TXmlActivityStatus : uint8_t { asInactive, asDocActive, asDocFragActive, asExtDtdActive, asIntDtdActive };
enum TXmlRootProcessingStatus : uint8_t { rsBeforeRoot, rsInRoot, rsAfterRoot };

// Raises EParserException "Internal Parser Exception": a signal arrived where it cannot occur.
[[noreturn]] void RaiseInternalParserException();

class TXmlWFTestHandler : public TXmlCustomHandler {
    QX_CLASS(TXmlWFTestHandler, TXmlCustomHandler)
    QX_PUBLISHED
public:
    explicit TXmlWFTestHandler(TComponent* AOwner = nullptr);
    ~TXmlWFTestHandler() override;
    void ProcessSignal(TXmlSignal* Signal) override;
    virtual void Reset();

    TXmlActivityStatus ActivityStatus() const { return FActivityStatus; }
    TXmlCustomHandler* NextHandler() const { return FNextHandler; }
    void SetNextHandler(TXmlCustomHandler* Value);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

    TXmlActivityStatus FActivityStatus = asInactive;
    bool FDoctypeFound = false;
    TXmlCustomHandler* FNextHandler = nullptr;
    std::unique_ptr<TUtilsWideStringList> FPrefixStack;
    TXmlRootProcessingStatus FRootProcessingStatus = rsBeforeRoot;
    // The names of the open elements: the first FTagDepth entries. The entries above stay allocated,
    // so that a push copies a name into room an earlier element left.
    std::vector<String> FTagStack;
    // Per entry of FTagStack: its name passed the start tag's check (an equal end tag's need not run).
    std::vector<bool> FTagNameValid;
    size_t FTagDepth = 0;
};

class TXmlNamespaceSignalGenerator : public TXmlCustomHandler {
    QX_CLASS(TXmlNamespaceSignalGenerator, TXmlCustomHandler)
    QX_PUBLISHED
public:
    explicit TXmlNamespaceSignalGenerator(TComponent* AOwner = nullptr);
    ~TXmlNamespaceSignalGenerator() override;
    void ProcessSignal(TXmlSignal* Signal) override;

    virtual void ClearPrefixMappingStack();
    virtual void ProcessAttributeSignal(TXmlAttributeSignal* Signal);
    virtual void OpenStartElement(TXmlStartElementSignal* Signal);
    virtual void SendEndPrefixMappingSignals(TXmlCustomReader* AReader, IDomLocator* Location);
    virtual void SendStartPrefixMappingSignal(TXmlCustomReader* AReader, IDomLocator* Location, const String& Prefix,
                                              const String& Uri);
    virtual void Reset();
    void FlushStartElement(TXmlCustomReader* AReader, IDomLocator* Location);

    TXmlCustomHandler* NextHandler() const { return FNextHandler; }
    void SetNextHandler(TXmlCustomHandler* Value);
    bool PrefixMapping() const { return FPrefixMapping; }
    void SetPrefixMapping(bool Value) { FPrefixMapping = Value; }
    bool SuppressXmlns() const { return FSuppressXmlns; }
    void SetSuppressXmlns(bool Value) { FSuppressXmlns = Value; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void ReleaseAttributeSignals() {
        if (!FAttributeSignals.empty()) ReleaseHeldAttributes();
    }
    void ReleaseHeldAttributes();
    // A copy of the attribute signal to hold until the start element is sent; one released earlier
    // is filled again when the signal is of the plain attribute class (its texts keep their room).
    std::unique_ptr<TXmlSignal> HoldAttribute(TXmlAttributeSignal* Signal);
    // FlushStartElement; at a signal its positions are taken without a virtual call each.
    template <class L> void FlushStartElementAt(TXmlCustomReader* AReader, L* Location);

    std::vector<std::unique_ptr<TXmlSignal>> FAttributeSignals;
    std::vector<std::unique_ptr<TXmlAttributeSignal>> FSpareAttributes;
    String FElementName;
    std::unique_ptr<TXmlStartElementSignal> FSpareStartElement;
    TXmlCustomHandler* FNextHandler = nullptr;
    bool FPrefixMapping = true;
    std::vector<std::unique_ptr<TUtilsWideStringList>> FPrefixMappingStack;
    bool FStartElementIsOpen = false;
    bool FSuppressXmlns = false;
};
