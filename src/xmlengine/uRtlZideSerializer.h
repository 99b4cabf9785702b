// The stream builder: the handler at the end of a serializing chain, writing each XML signal as text
// through an output source.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "xmlengine/uRtlZideHandlers.h"
#include "xmlengine/uRtlZideOutputSource.h"

enum TDomPieceType : uint8_t {
    xmlAttribute,
    xmlAttributeDecl,
    xmlCDATA,
    xmlCharRef,
    xmlComment,
    xmlCondSection,
    xmlDoctype,
    xmlElementDecl,
    xmlEmptyElementTag,
    xmlEndTag,
    xmlEntityDecl,
    xmlEntityRef,
    xmlNotationDecl,
    xmlParameterEntityDecl,
    xmlParameterEntityRef,
    xmlPCDATA,
    xmlProcessingInstruction,
    xmlStartTag,
    xmlTextDeclaration,
    xmlUnknown,
    xmlXmlDeclaration
};

// For which encodings a byte order mark is written (a set, one bit per member). Scoped, as the
// character reader's byte order marks use the same member names.
enum class TXmlBOMOptItem : uint8_t { bomUTF8, bomUTF16, bomUCS2 };
using TXmlBOMOpt = uint8_t;
constexpr TXmlBOMOpt BomOpt() { return 0; }
template <class... T> constexpr TXmlBOMOpt BomOpt(TXmlBOMOptItem i, T... more) {
    return static_cast<TXmlBOMOpt>((1u << static_cast<unsigned>(i)) | BomOpt(more...));
}
constexpr bool InBomOpt(TXmlBOMOpt set, TXmlBOMOptItem i) { return (set & (1u << static_cast<unsigned>(i))) != 0; }

class TXmlStreamBuilder;
// (Sender, PieceType, Locator of the signal being written)
using TDomSerializationEvent = TMethodEvent<TXmlStreamBuilder*, TDomPieceType, IDomLocator*>;

class TXmlStreamBuilder : public TXmlCustomHandler {
    QX_CLASS(TXmlStreamBuilder, TXmlCustomHandler)
    QX_PUBLISHED
public:
    explicit TXmlStreamBuilder(TComponent* AOwner = nullptr);

    void ProcessSignal(TXmlSignal* Signal) override;
    virtual void Reset();
    virtual void SetIncludeXmlDecl(bool Value) { FIncludeXmlDecl = Value; }
    virtual void SetUseByteOrderMark(TXmlBOMOpt Value) { FUseByteOrderMark = Value; }

    // The counters cover everything written so far, text still waiting for the output source included.
    Integer ByteCount() const { SettleCounts(); return FByteCount; }
    Integer CharacterCount() const { SettleCounts(); return FCharacterCount; }
    Integer ColumnCount() const { SettleCounts(); return FColumnCount; }
    Integer LineFeedCount() const { SettleCounts(); return FLineFeedCount; }
    Integer TabCount() const { SettleCounts(); return FTabCount; }
    // The output source's encoding, "UTF-8" without one.
    String CurrentEncoding() const;
    const String& DefaultEncoding() const { return FDefaultEncoding; }
    // Raises ENot_Supported_Err for a name no codec serves; then the default stays as it was.
    void SetDefaultEncoding(const String& Value);
    bool IncludeXmlDecl() const { return FIncludeXmlDecl; }
    TXmlBOMOpt UseByteOrderMark() const { return FUseByteOrderMark; }
    // the same choice as a set, as forms and property access by name give it
    TSet<TXmlBOMOptItem> ByteOrderMarks() const { return TSet<TXmlBOMOptItem>::FromBits(FUseByteOrderMark); }
    void SetByteOrderMarks(TSet<TXmlBOMOptItem> Value) { SetUseByteOrderMark(static_cast<TXmlBOMOpt>(Value.Bits())); }
    TXmlOutputSource* OutputSource() const { return FOutputSource; }
    void SetOutputSource(TXmlOutputSource* Value);
    // True when, since the last start signal, something could not be written as asked (a character or
    // an encoding reported as a fatal error that the application let pass): the output is not faithful.
    bool WriteFailed() const { return FWriteFailed; }

    TDomSerializationEvent OnAfterWrite;
    TDomSerializationEvent OnBeforeWrite;

protected:
    virtual void WriteByteOrderMark(TXmlCustomReader* Reader, IDomLocator* Locator, Integer& ByteCount);
    // Writes each piece in turn; a piece that cannot be written is reported as ET_INVALID_CHARACTER.
    virtual void WriteWideStrings(TXmlCustomReader* Reader, IDomLocator* Locator, const std::vector<String>& Pieces,
                                  bool UseCharRefs);

private:
    enum TCharMode : uint8_t { cmPlain, cmCharRefs, cmCDATA };
    void Write(TXmlSignal* Signal, const std::vector<String>& Pieces, bool UseCharRefs = false);
    // Write for the pieces of every element and text: they go through the builder's own list, whose strings
    // keep their room from one write to the next (a list made per write costs allocations per node).
    void WriteReused(TXmlSignal* Signal, std::initializer_list<StringView> Pieces, bool UseCharRefs = false);
    void WriteCDATAContent(TXmlSignal* Signal, const String& Data);
    void WritePiece(const String& Piece, TCharMode Mode);
    void WriteCodePoint(UCS4Char C, TCharMode Mode);
    void WriteRaw(UCS4Char C);
    // Column, tab and line counters for one written character.
    void CountPosition(UCS4Char C);
    void Count(UCS4Char C, Integer Bytes);
    void CountRun(const Char* S, size_t N, Integer Bytes) const;
    // Text of elements and character data waits in FPending while the encoding takes every unit outside
    // the surrogate range, and goes to the output source in long runs: the same bytes and counts as
    // piece by piece, without the encoder's work per piece. Anything else written, every event with a
    // handler, a change of encoding or output source and the end of the output hand it over first.
    // Append the pieces (the text escaped as character data); false, with nothing appended, when they
    // must be written the usual way.
    bool Defer(std::initializer_list<StringView> Pieces);
    bool DeferText(const String& Data);
    void FlushPending();
    // Counts the waiting text not yet counted (the counters are read between two hand-overs).
    void SettleCounts() const;
    void ReportInvalidCharacter(TXmlSignal* Signal, const String& Piece);
    bool VersionWritable(TXmlSignal* Signal, const String& Version);
    void ApplyDefaultEncoding();
    bool StartOutput(TXmlSignal* Signal, const String& EncodingName, TDomPieceType PieceType, String& Chosen);
    void Before(TDomPieceType PieceType, TXmlSignal* Signal);
    void After(TDomPieceType PieceType, TXmlSignal* Signal);
    void WriteLineBreak(TXmlSignal* Signal) { WriteReused(Signal, {u"\n"}); }
    String ExternalId(const String& PublicId, const String& SystemId) const;
    void WriteAttributeDefinition(TXmlSignal* Signal);

    bool FAttListDeclIsOpen = false;
    bool FStartElementIsOpen = false;
    // mutable: the reading side counts waiting text when asked (SettleCounts)
    mutable Integer FByteCount = 0;
    mutable Integer FCharacterCount = 0;
    mutable Integer FColumnCount = 0;
    String FCurrentAttListDeclName;
    String FDefaultEncoding;
    bool FIncludeXmlDecl = true;
    mutable Integer FLineFeedCount = 0;
    mutable Integer FTabCount = 0;
    TXmlBOMOpt FUseByteOrderMark = BomOpt(TXmlBOMOptItem::bomUTF16, TXmlBOMOptItem::bomUCS2);
    TXmlOutputSource* FOutputSource = nullptr;
    Integer FOpenElementsCount = 0;
    bool FWriteFailed = false;
    std::vector<String> FReusedPieces;
    bool FReusedPiecesBusy = false;
    String FJoinedPieces;
    // Units collected without a string's checks per append; the room is kept.
    struct TUnitBuffer {
        std::unique_ptr<Char[]> Data;
        size_t Size = 0;
        size_t Capacity = 0;
        // Room for N more units at the end, where they are to be written.
        Char* Extend(size_t N) {
            if (Size + N > Capacity) Grow(Size + N);
            Char* at = Data.get() + Size;
            Size += N;
            return at;
        }
        void Append(const Char* S, size_t N) {
            if (N) std::memcpy(Extend(N), S, N * sizeof(Char));
        }
        void Grow(size_t AtLeast);
    };
    TUnitBuffer FPending;      // waiting for the output source
    TUnitBuffer FPendingSpare; // the run being handed over (keeps its room)
    mutable size_t FPendingCounted = 0;       // units of FPending already in the counters
    mutable Integer FPendingCountedBytes = 0; // and their bytes
    template <class It> bool WriteJoined(It First, It Last);
};

// Text content escaped for output: & < > " ' and carriage return.
String XmlEscapePCDATA(const String& Data);
// An attribute value escaped for output between quotation marks.
String XmlEscapeAttributeValue(const String& Value);
