// Readers: the source end of a signal chain. The reader base, the document reader over XML text and
// the DOM reader over a tree.
#pragma once

#include <type_traits>
#include <unordered_set>
#include <vector>

#include "xmlengine/uRtlZideHandlers.h"
#include "xmlengine/uRtlZideTokenizers.h"

class TXmlCustomReader : public TDomBaseComponent {
    QX_CLASS(TXmlCustomReader, TDomBaseComponent)
    QX_PUBLISHED
public:
    explicit TXmlCustomReader(TComponent* AOwner = nullptr) : TDomBaseComponent(AOwner) {}
    ~TXmlCustomReader() override;

    virtual void ResolveResourceAsWideString(const String& ABaseURI, String& PublicId, String& SystemId, String& S,
                                             TXmlErrorType& Error);
    // Builds the report and asks the DOM implementation; a refusal raises "Signal Processing Exception".
    virtual void SendErrorNotification(TXmlErrorType RelatedException, IDomLocator* Location, const String& Code,
                                       const String& Clue);
    virtual void SetDOMImpl(TDomImplementation* Value);
    virtual void SetErrorReportingEnabled(bool Value) { FErrorReportingEnabled = Value; }

    TDomImplementation* DOMImpl() const { return FDOMImpl; }
    bool ErrorReportingEnabled() const { return FErrorReportingEnabled; }
    TXmlCustomHandler* NextHandler() const { return FNextHandler; }
    void SetNextHandler(TXmlCustomHandler* Value);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Hands a signal to the next handler; the signal is freed by the caller's owner pointer.
    void Emit(TXmlSignal* Signal) { FNextHandler->ProcessSignal(Signal); }
    // For the length of a parse: an error's handler may free the reader, which then ends the run itself.
    struct TReading;

    TDomImplementation* FDOMImpl = nullptr;
    TXmlCustomHandler* FNextHandler = nullptr;
    bool FErrorReportingEnabled = true;
    Integer FReading = 0;
};

class TXmlStandardDocReader : public TXmlCustomReader {
    QX_CLASS(TXmlStandardDocReader, TXmlCustomReader)
public:
    explicit TXmlStandardDocReader(TComponent* AOwner = nullptr) : TXmlCustomReader(AOwner) {}

    virtual void ReadTokens(TXmlDocTokenizer* Tokenizer);
    virtual void SendAbortedSignal(IDomLocator* Location);
    virtual void SendAttributeSignal(IDomLocator* Location, const String& Name, const String& Value);
    virtual void SendCDATASignal(IDomLocator* Location, const String& Data);
    virtual void SendCharRefDecSignal(IDomLocator* Location, const String& Digits);
    virtual void SendCharRefHexSignal(IDomLocator* Location, const String& Digits);
    virtual void SendCommentSignal(IDomLocator* Location, const String& Data);
    virtual void SendPCDATASignal(IDomLocator* Location, const String& Data);
    virtual void SendProcessingInstructionSignal(IDomLocator* Location, const String& Content);
    virtual void SendStartDocumentSignal(IDomLocator* Location, const String& InputEncoding, const String& Version,
                                         const String& EncodingName, TDomStandalone Standalone);
    virtual void SendStartDocumentFragmentSignal(IDomLocator* Location, const String& EncodingName);
    virtual void SendStartElementSignal(IDomLocator* Location, const String& TagName);
    virtual void SendStartTagSignals(IDomLocator* Location, const String& TagText, String& TagName);
    virtual void SendEndElementSignal(IDomLocator* Location, const String& TagName);
    virtual void SendEmptyElementTagSignals(IDomLocator* Location, const String& TagText);
    virtual void SendEntityRefSignal(IDomLocator* Location, const String& EntityName);
    virtual void SendDoctypeSignal(IDomLocator* Location, const String& DeclText);
    virtual void SendCompletedSignal(IDomLocator* Location);
    // True when the input was read to its end, false when reading was aborted.
    virtual bool Parse(TXmlInputSource* InputSource);
    virtual bool ParseFragment(TXmlSimpleInputSource* InputSource);

private:
    void SendCharRef(IDomLocator* Location, const String& Digits, bool Hex);
    // A signal of a kind sent for every element and text: the one kept from the last send when there is
    // one (its texts keep their room), else a new one; with the locator's positions.
    template <class T> std::unique_ptr<T> ReusedSignal(std::unique_ptr<T>& spare, IDomLocator* Location) {
        std::unique_ptr<T> s = spare ? std::move(spare) : std::make_unique<T>();
        // these are of the kinds whose class adds nothing to Init but the text's flag
        if (FTokenizer && Location == static_cast<IDomLocator*>(FTokenizer)) {
            const TUtilsUCS4CharData& a = FTokenizer->TokenStart();
            const TUtilsUCS4CharData& b = FTokenizer->TokenEnd();
            s->SetPositions(this, a.ByteCount - a.Size, a.CharCount, a.CharsInLine, a.Line, a.TabsInLine,
                            b.ByteCount, b.CharCount, b.CharsInLine, b.Line, b.TabsInLine, FTokenizer->SourceUri());
            if constexpr (std::is_same_v<T, TXmlPCDATASignal>) s->SetCharRefGenerated(false);
        } else {
            InitSignal(s.get(), Location);
        }
        return s;
    }
    template <class T> std::unique_ptr<T> NewSignal(IDomLocator* Location) {
        auto s = std::make_unique<T>();
        InitSignal(s.get(), Location);
        return s;
    }
    // The signal's positions from Location; the tokenizer being read gives its records without a
    // virtual call per number.
    void InitSignal(TXmlSignal* Signal, IDomLocator* Location);

    TXmlDocTokenizer* FTokenizer = nullptr; // the tokenizer ReadTokens reads
    // Records an attribute name of the current start tag; false when the tag has it already.
    bool AddAttributeName(StringView Name);

    std::vector<StringView> FAttributeNames;          // of the current start tag, in TagText
    std::unordered_set<StringView> FAttributeNameSet; // the same, once there are many
    String FAttributeName, FAttributeValue;           // the texts of the last attribute sent
    std::unique_ptr<TXmlAttributeSignal> FSpareAttribute;

    std::unique_ptr<TXmlStartElementSignal> FSpareStartElement;
    std::unique_ptr<TXmlEndElementSignal> FSpareEndElement;
    std::unique_ptr<TXmlPCDATASignal> FSparePCDATA;
    String FTagName; // the name of the last start tag, its room kept for the next
};

class TXmlStandardDomReader : public TXmlCustomReader {
    QX_CLASS(TXmlStandardDomReader, TXmlCustomReader)
    QX_PUBLISHED
public:
    explicit TXmlStandardDomReader(TComponent* AOwner = nullptr) : TXmlCustomReader(AOwner) {}

    virtual TDomNode* GetContextNode() const { return FContextNode; }
    virtual String GetContextDocumentUri() const;
    virtual void SendNodeSignals(TDomNode* Node);
    virtual void SendAbortedSignal();
    virtual void SendAttributeSignal(TXmlDataType DataType, const String& Name, const String& Value);
    virtual void SendCDATASignal(const String& Data);
    virtual void SendCommentSignal(const String& Data);
    virtual void SendDoctypeSignal(const String& DoctypeName, const String& PublicId, const String& SystemId,
                                   const String& InternalSubset);
    virtual void SendEndElementSignal(const String& TagName);
    virtual void SendEndPrefixMappingSignal(const String& Prefix);
    virtual void SendEntityRefSignal(const String& EntityName);
    virtual void SendCompletedSignal();
    virtual void SendPCDATASignal(const String& Data, bool CharRefGenerated);
    virtual void SendProcessingInstructionSignal(const String& Target, const String& Data);
    virtual void SendStartDocumentSignal(const String& InputEncoding, const String& Version,
                                         const String& EncodingName, TDomStandalone Standalone);
    virtual void SendStartDocumentFragmentSignal(const String& EncodingName);
    virtual void SendStartElementSignal(const String& TagName);
    virtual void SendStartPrefixMappingSignal(const String& Prefix, const String& Uri);
    // False when the run was aborted.
    virtual bool Parse(TDomNode* SourceNode);

    TDomNode* ContextNode() const { return FContextNode; }
    bool IgnoreUnspecified() const { return FIgnoreUnspecified; }
    void SetIgnoreUnspecified(bool Value) { FIgnoreUnspecified = Value; }
    // Frees the content of each element of the source once its signals are sent: a source that is
    // thrown away after the run gives its memory back while the run builds the next tree.
    bool FreeSentContent() const { return FFreeSentContent; }
    void SetFreeSentContent(bool Value) { FFreeSentContent = Value; }

protected:
    // A new signal with the reader's fixed positions, the context URI and the context node.
    template <class T> std::unique_ptr<T> NewSignal() {
        return std::unique_ptr<T>(TXmlSignal::Create<T>(this, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, GetContextDocumentUri(),
                                                        nullptr, FContextNode));
    }

    // A signal of a kind sent for every element and text: the one kept from the last send when there is
    // one (its texts keep their room), else a new one; with the same positions and context as NewSignal.
    template <class T> std::unique_ptr<T> ReusedSignal(std::unique_ptr<T>& spare) {
        std::unique_ptr<T> s = spare ? std::move(spare) : std::make_unique<T>();
        s->Init(this, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, GetContextDocumentUri(), nullptr, FContextNode);
        return s;
    }

    TDomNode* FContextNode = nullptr;
    bool FIgnoreUnspecified = true;
    bool FFreeSentContent = false;
    std::unique_ptr<TXmlStartElementSignal> FSpareStartElement;
    std::unique_ptr<TXmlEndElementSignal> FSpareEndElement;
    std::unique_ptr<TXmlPCDATASignal> FSparePCDATA;

private:
    std::vector<String> FNames; // the names of the elements being sent, by depth
    size_t FNameDepth = 0;
};
