// The character reader of the XML utilities: bytes of a stream to code points with exact
// positions, one character of look-ahead, byte-order-mark detection and codec choice.
#pragma once

#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/xmlsupport/Codecs.h"

// Code point of the record before the first character and of the record at the end.
constexpr UCS4Char UCS4_BEGIN_MARK = 0x98;
constexpr UCS4Char UCS4_END_MARK = 0x9C;

// The reader's own failures (no stream, no codec).
QX_EXCEPTION(EUtilsUCS4ReaderException, Exception)

// Position record of one character.
// (The two 32-bit fields sit together: the record is copied at every character.)
struct TUtilsUCS4CharData {
    Int64 ByteCount = 0;   // bytes consumed up to and including this character (mark excluded)
    Int64 CharCount = 0;   // characters consumed up to and including this one
    Int64 CharsInLine = 0; // column: characters since the last line feed, this one included
    Int64 Line = 0;
    Int64 TabsInLine = 0;  // tabs since the last line feed, this one included
    UCS4Char CodePoint = UCS4_BEGIN_MARK;
    Cardinal Size = 0;     // encoded length of this character in bytes
};

// Byte-order marks the reader recognises.
enum TUtilsByteOrderMark {
    bomNone,
    bomUTF8,     // EF BB BF
    bomUTF16BE,  // FE FF
    bomUTF16LE,  // FF FE
    bomUCS4BE,   // 00 00 FE FF
    bomUCS4LE,   // FF FE 00 00
    bomUCS4_2143, // 00 00 FF FE
    bomUCS4_3412, // FE FF 00 00
};

struct TUtilsByteOrderMarkInfo {
    TUtilsByteOrderMark Mark;
    Integer Length;          // bytes of the mark
    const char16_t* Codec;   // name of the codec the mark selects; empty for none
};

// A set of ASCII characters, a bit per code point below 128.
// Appends a code point as UTF-16 (a pair above U+FFFF); raises EConvertError above U+10FFFF.
void AppendUCS4Char(String& Out, UCS4Char C);

struct TUtilsAsciiSet {
    uint64_t Bits[2] = {0, 0};
    // Per byte value: nonzero for the ASCII bytes a reader may take in a run without stopping
    // (neither in the set nor a carriage return, whose line-end folding is the codec's); kRunCounted
    // for a line feed or tab among them, which move the line and tab counters. 0 from 0x80 on.
    static constexpr uint8_t kRunPlain = 1, kRunCounted = 3;
    uint8_t RunByte[256] = {};
    constexpr TUtilsAsciiSet() { Fill(""); }
    constexpr explicit TUtilsAsciiSet(const char* Chars) { Fill(Chars); }
    constexpr bool Has(UCS4Char c) const { return c < 128 && (Bits[c >> 6] >> (c & 63)) & 1; }

private:
    constexpr void Fill(const char* Chars) {
        for (; *Chars; ++Chars) {
            const auto c = static_cast<unsigned char>(*Chars);
            if (c < 128) Bits[c >> 6] |= uint64_t(1) << (c & 63);
        }
        for (unsigned c = 0; c < 128; ++c)
            RunByte[c] = c == 0x0D || Has(c) ? 0 : c == 0x0A || c == 0x09 ? kRunCounted : kRunPlain;
    }
};

// Looks at the first bytes of an input (Count of them available) and tells which mark starts it.
const TUtilsByteOrderMarkInfo& DetectByteOrderMark(const Byte* Bytes, Integer Count);

class TUtilsUCS4Reader : public TObject {
    QX_CLASS(TUtilsUCS4Reader, TObject)
public:
    // Reads Stream from its current position. BufSize 0 reads the stream byte by byte.
    // Encoding empty: a byte-order mark chooses the codec, else the default encoding.
    // Raises EUtilsUCS4ReaderException "Stream not specified." for no stream and
    // EConvertError "Specified input encoding does not match byte order mark.".
    TUtilsUCS4Reader(TStream* Stream, Integer BufSize, const String& Encoding, Int64 InitialByteCount,
                     Int64 InitialCharCount, Int64 InitialCharsInLine, Int64 InitialTabsInLine, Int64 InitialLine);
    TUtilsUCS4Reader(const TUtilsUCS4Reader&) = delete;
    TUtilsUCS4Reader& operator=(const TUtilsUCS4Reader&) = delete;
    // Moves the stream back by the bytes that were buffered but not consumed.
    ~TUtilsUCS4Reader() override;

    // For a UCS-2 or UCS-4 name without byte order ("UCS-2", "ISO-10646-UCS-4", ...): the codec
    // in the order a mark of that width shows (MarkFits), little-endian without one. Empty for other names.
    static String OrderedUCSCodecName(const String& Encoding, TUtilsByteOrderMark Mark, bool& MarkFits);

    virtual TUnicodeCodec* Codec() const { return fCodec.get(); }
    virtual String DefaultEncoding() const { return u"UTF-8"; }
    // Offset of the reset position, counted from the first byte after a skipped mark.
    virtual void SetResetPosition(Int64 Value);
    // Reads one character per code unit of S and compares; false at the first difference.
    virtual bool Match(const String& S);
    // Advances by one character; the end record stays current for good.
    // An undecodable character raises EConvertError when it would become the look-ahead's successor;
    // the bytes are consumed, so reading goes on after it.
    // Not virtual: the tokenizers call it for most characters of a document.
    void Next() {
        if (fCurrent.CodePoint == UCS4_END_MARK || fNextFailed) {
            NextSpecial();
            return;
        }
        fPrevious = fCurrent;
        fCurrent = fNext;
        if (fCurrent.CodePoint != UCS4_END_MARK) ReadLookahead();
    }
    // Restarts at the reset position with the counters of the initial record.
    virtual void Reset();
    // Advances at least once, then while the current character is one of S's; answers the count passed.
    virtual Integer SkipNext(const String& S);
    // Advances while the look-ahead is neither the end nor in Stops, appending each character that
    // becomes current to Out (above U+FFFF as a surrogate pair). Records, errors and the stream end
    // exactly as that many calls of Next would; runs of plain ASCII bytes are taken from the input
    // window in one step.
    void NextWhileNot(const TUtilsAsciiSet& Stops, String& Out);

    bool Bof() const { return fCurrent.CodePoint == UCS4_BEGIN_MARK; }
    bool Eof() const { return fCurrent.CodePoint == UCS4_END_MARK; }
    bool HasByteOrderMark() const { return fMarkSkipped; }
    TUtilsByteOrderMark ByteOrderMark() const { return fMark; }
    Integer BufSize() const { return fBufSize; }
    Int64 ResetPosition() const { return fResetPosition; }
    const TUtilsUCS4CharData& PreviousCharInfo() const { return fPrevious; }
    const TUtilsUCS4CharData& CurrentCharInfo() const { return fCurrent; }
    const TUtilsUCS4CharData& NextCharInfo() const { return fNext; }
    // Bytes consumed from the start (after the mark) through the current character.
    Int64 ConsumedBytes() const { return fDecodedBytes - fNext.Size; }

protected:
    // Replaces the codec by the one named Encoding, carrying its settings over; raises
    // EUtilsUCS4ReaderException "Character encoding scheme not supported." when there is none.
    void SwitchCodec(const String& Encoding);
    // Makes the current record the initial one (positions continue from it after a Reset).
    void SetInitialCharInfo(const TUtilsUCS4CharData& Info) { fInitial = Info; }

private:
    class TBufferedInput;

    void ChooseCodec(const String& Encoding);
    // Next at the end or after an undecodable look-ahead.
    void NextSpecial();
    // The look-ahead after the current character: a plain ASCII byte of the input window directly,
    // anything else through the codec (ReadLookaheadDecoded).
    void ReadLookahead() {
        if (fAsciiBytesPlain && !fCodec->HasPendingChar()) {
            TCodecByteWindow* w = fCodec->InputWindow;
            if (w && w->Pos != w->End && *w->Pos < 0x80 && *w->Pos != 0x0D) {
                StepAsciiFrom(fCurrent, *w->Pos++);
                fDecodedBytes += 1;
                return;
            }
        }
        ReadLookaheadDecoded();
    }
    void ReadLookaheadDecoded();
    // fNext := the record of the one-byte character B after R.
    void StepAsciiFrom(const TUtilsUCS4CharData& R, Byte B) {
        fNext.ByteCount = R.ByteCount + 1;
        fNext.CharCount = R.CharCount + 1;
        fNext.CodePoint = B;
        fNext.Size = 1;
        if (B == 0x0A) {
            fNext.Line = R.Line + 1;
            fNext.CharsInLine = 0;
            fNext.TabsInLine = 0;
        } else {
            fNext.Line = R.Line;
            fNext.CharsInLine = R.CharsInLine + 1;
            fNext.TabsInLine = R.TabsInLine + (B == 0x09 ? 1 : 0);
        }
    }

    std::unique_ptr<TBufferedInput> fInput;
    std::unique_ptr<TUnicodeCodec> fCodec;
    Integer fBufSize;
    TUtilsByteOrderMark fMark = bomNone;
    bool fMarkSkipped = false;
    Int64 fResetPosition = 0;
    Int64 fDecodedBytes = 0; // bytes decoded since the start, through the look-ahead
    TUtilsUCS4CharData fInitial, fPrevious, fCurrent, fNext;
    bool fNextFailed = false; // the look-ahead could not be decoded
    bool fAsciiBytesPlain = false; // the codec decodes each byte below 0x80 as itself
    bool fUTF8 = false;            // the codec is the plain UTF-8 one
    String fNextError;
};
