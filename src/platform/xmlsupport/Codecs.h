// Character codecs of the XML utilities and their repository by IANA name and alias.
// A codec decodes one code point at a time from a byte supply and encodes one code point
// at a time into a write callback.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"

using UCS4Char = Cardinal;

// Code point that a codec delivers when its input is exhausted.
constexpr UCS4Char UCS4_END_OF_INPUT = 0x9C;

// How a line feed is written.
enum TCodecWriteLFOption { lwLF, lwCR, lwCRLF };

// What a codec does with bytes it cannot decode or code points it cannot encode.
enum TCodecErrorAction { eaRaise, eaReplace };

// Pulls the next raw byte; false when there is none left.
using TCodecByteSupply = std::function<bool(Byte& b)>;
// Bytes already fetched from the input that a codec takes directly before asking its byte supply:
// decoding a block costs no call per byte.
struct TCodecByteWindow {
    const Byte* Pos = nullptr;
    const Byte* End = nullptr;
};
// Receives encoded bytes.
using TCodecWriteEvent = std::function<void(TObject* Sender, const Byte* Buf, Integer Count)>;

class TUnicodeCodec : public TObject {
    QX_CLASS(TUnicodeCodec, TObject)
public:
    TUnicodeCodec() = default;
    TUnicodeCodec(const TUnicodeCodec&) = delete;
    TUnicodeCodec& operator=(const TUnicodeCodec&) = delete;

    // The codec's canonical IANA name ("UTF-8", "UTF-16LE", ...).
    virtual String Alias() const = 0;

    // Next code point with XML line-end normalisation: CR LF and a lone CR become one LF whose
    // size covers the consumed bytes. UCS4_END_OF_INPUT with size 0 at the end of the input.
    // Raises EConvertError "Invalid <name> encoding" for an undecodable byte sequence
    // (with eaRaise); the offending bytes are consumed either way.
    UCS4Char ReadUCS4Char(Integer& ByteCount);
    // Encodes one code point (a line feed as WriteLFOption says) through OnWrite.
    // Raises EConvertError when the encoding cannot represent it (with eaRaise).
    void WriteUCS4Char(UCS4Char C, Integer& ByteCount);
    // Encodes a run of UTF-16 units outside the surrogate range as WriteUCS4Char would one by one, in
    // one piece through OnWrite. False, with nothing written, when one of them cannot be encoded.
    bool WriteBMPRun(const Char* S, size_t N, Integer& ByteCount);
    // Drops any character held back by the line-end normalisation (after a repositioning).
    void ResetState() {
        fHasPending = fPendingError = false;
        fHeldCount = 0;
    }
    // True while a character read behind a carriage return, or bytes given back, wait to be delivered:
    // the bytes of the input window then lie ahead of the next character.
    bool HasPendingChar() const { return fHasPending || fHeldCount > 0; }
    // True when every byte below 0x80 is one character of that code point: a reader may take runs of
    // such bytes straight from the input window.
    virtual bool DecodesAsciiBytesAsThemselves() const { return false; }
    // True for the UTF-8 codec as it is: a reader may decode a well-formed two-byte sequence itself.
    virtual bool DecodesUTF8() const { return false; }
    // True when every UTF-16 unit outside the surrogate range can be encoded (the Unicode encodings): a
    // writer may then collect such text and hand it over later in one run. A codec derived from one of
    // them that refuses some of those units must answer false.
    virtual bool EncodesEveryBMPUnit() const { return false; }
    // The bytes WriteBMPRun would write for the run, nothing written; false when one cannot be encoded.
    bool MeasureBMPRun(const Char* S, size_t N, Integer& ByteCount);

    // Copies error action, replacement character, line-end option, byte supply, input window and write event.
    void AssignSettings(const TUnicodeCodec& Source);

    TCodecErrorAction ErrorAction = eaRaise;
    UCS4Char ReplacementChar = 0xFFFD;
    TCodecWriteLFOption WriteLFOption = lwLF;
    TCodecByteSupply ByteSupply;
    // Read first when set; the byte supply refills it (the owner keeps both in step).
    TCodecByteWindow* InputWindow = nullptr;
    TCodecWriteEvent OnWrite;

protected:
    // Decodes one code point without any line-end handling; false when no byte is left.
    // Invalid input: calls InvalidInput, which raises or yields the replacement character.
    virtual bool DecodeChar(UCS4Char& C, Integer& Size) = 0;
    // Appends the encoding of C to Out; false when C cannot be represented.
    virtual bool EncodeChar(UCS4Char C, std::vector<Byte>& Out) = 0;
    // Appends the encoding of a run of UTF-16 units outside the surrogate range, line feeds as
    // WriteLFOption says; false when one cannot be represented. Codecs may do it without a call per character.
    virtual bool EncodeBMPRun(const Char* S, size_t N, std::vector<Byte>& Out);
    // True when the run's encoding is the run itself, its units in the machine's byte order: it is then
    // written without a copy.
    virtual bool WritesBMPRunAsItIs(const Char* S, size_t N) const;

    bool ReadByte(Byte& B) {
        if (fHeldCount > 0) {
            B = fHeld[0];
            --fHeldCount;
            for (int i = 0; i < fHeldCount; ++i) fHeld[i] = fHeld[i + 1];
            return true;
        }
        if (InputWindow && InputWindow->Pos != InputWindow->End) {
            B = *InputWindow->Pos++;
            return true;
        }
        return ByteSupply && ByteSupply(B);
    }
    // Gives back bytes read past an undecodable sequence (at most 4): the next read starts with them.
    void GiveBack(const Byte* B, Integer Count) {
        for (Integer i = 0; i < Count && fHeldCount < 4; ++i) fHeld[fHeldCount++] = B[i];
    }
    // Reports an undecodable sequence: raises, or returns the replacement character.
    UCS4Char InvalidInput();

private:
    bool fHasPending = false;
    bool fPendingError = false;
    UCS4Char fPending = 0;
    Integer fPendingSize = 0;
    Byte fHeld[4] = {};
    int fHeldCount = 0;
    std::vector<Byte> fOut;
};

class TUTF8Codec : public TUnicodeCodec {
    QX_CLASS(TUTF8Codec, TUnicodeCodec)
public:
    String Alias() const override { return u"UTF-8"; }
    bool DecodesAsciiBytesAsThemselves() const override { return true; }
    bool DecodesUTF8() const override { return &ClassInfo() == &StaticClassInfo(); }
    bool EncodesEveryBMPUnit() const override { return true; }

protected:
    bool DecodeChar(UCS4Char& C, Integer& Size) override;
    bool EncodeChar(UCS4Char C, std::vector<Byte>& Out) override;
    bool EncodeBMPRun(const Char* S, size_t N, std::vector<Byte>& Out) override;
};

// UTF-16 with surrogate pairs, in either byte order.
class TUTF16Codec : public TUnicodeCodec {
    QX_CLASS(TUTF16Codec, TUnicodeCodec)
public:
    bool EncodesEveryBMPUnit() const override { return true; }

protected:
    virtual bool BigEndian() const = 0;
    bool DecodeChar(UCS4Char& C, Integer& Size) override;
    bool EncodeChar(UCS4Char C, std::vector<Byte>& Out) override;
    bool EncodeBMPRun(const Char* S, size_t N, std::vector<Byte>& Out) override;
    bool WritesBMPRunAsItIs(const Char* S, size_t N) const override;
    // One 16-bit unit; Got tells how many bytes were there (0, 1 or 2; with 1, U holds that byte).
    bool ReadUnit(Word& U, Integer& Got);
};

class TUTF16LECodec : public TUTF16Codec {
    QX_CLASS(TUTF16LECodec, TUTF16Codec)
public:
    String Alias() const override { return u"UTF-16LE"; }

protected:
    bool BigEndian() const override { return false; }
};

class TUTF16BECodec : public TUTF16Codec {
    QX_CLASS(TUTF16BECodec, TUTF16Codec)
public:
    String Alias() const override { return u"UTF-16BE"; }

protected:
    bool BigEndian() const override { return true; }
};

// UCS-2: one 16-bit unit per character, no surrogates.
class TUCS2Codec : public TUTF16Codec {
    QX_CLASS(TUCS2Codec, TUTF16Codec)
protected:
    bool DecodeChar(UCS4Char& C, Integer& Size) override;
    bool EncodeChar(UCS4Char C, std::vector<Byte>& Out) override;
};

class TUCS2LECodec : public TUCS2Codec {
    QX_CLASS(TUCS2LECodec, TUCS2Codec)
public:
    String Alias() const override { return u"UCS-2LE"; }

protected:
    bool BigEndian() const override { return false; }
};

class TUCS2BECodec : public TUCS2Codec {
    QX_CLASS(TUCS2BECodec, TUCS2Codec)
public:
    String Alias() const override { return u"UCS-2BE"; }

protected:
    bool BigEndian() const override { return true; }
};

// UCS-4 in one of the four octet orders; the order lists where the bytes of a big-endian
// value go (1234 big-endian, 4321 little-endian, 2143 and 3412 the unusual ones).
class TUCS4Codec : public TUnicodeCodec {
    QX_CLASS(TUCS4Codec, TUnicodeCodec)
public:
    bool EncodesEveryBMPUnit() const override { return true; }

protected:
    // Index of the value's byte (0 = most significant) at each input position.
    virtual const int* OctetOrder() const = 0;
    bool DecodeChar(UCS4Char& C, Integer& Size) override;
    bool EncodeChar(UCS4Char C, std::vector<Byte>& Out) override;
};

class TUCS4BECodec : public TUCS4Codec {
    QX_CLASS(TUCS4BECodec, TUCS4Codec)
public:
    String Alias() const override { return u"UCS-4BE"; }

protected:
    const int* OctetOrder() const override;
};

class TUCS4LECodec : public TUCS4Codec {
    QX_CLASS(TUCS4LECodec, TUCS4Codec)
public:
    String Alias() const override { return u"UCS-4LE"; }

protected:
    const int* OctetOrder() const override;
};

class TUCS4_2143Codec : public TUCS4Codec {
    QX_CLASS(TUCS4_2143Codec, TUCS4Codec)
public:
    String Alias() const override { return u"UCS-4-2143"; }

protected:
    const int* OctetOrder() const override;
};

class TUCS4_3412Codec : public TUCS4Codec {
    QX_CLASS(TUCS4_3412Codec, TUCS4Codec)
public:
    String Alias() const override { return u"UCS-4-3412"; }

protected:
    const int* OctetOrder() const override;
};

class TUSASCIICodec : public TUnicodeCodec {
    QX_CLASS(TUSASCIICodec, TUnicodeCodec)
public:
    String Alias() const override { return u"US-ASCII"; }
    bool DecodesAsciiBytesAsThemselves() const override { return true; }

protected:
    bool DecodeChar(UCS4Char& C, Integer& Size) override;
    bool EncodeChar(UCS4Char C, std::vector<Byte>& Out) override;
};

// A single-byte code page (ISO-8859-x, windows-125x, ...) by a 256-entry table that ICU fills.
class TSingleByteCodec : public TUnicodeCodec {
    QX_CLASS(TSingleByteCodec, TUnicodeCodec)
public:
    // Name is the canonical IANA name; IcuName the converter ICU knows it by.
    // Raises EConvertError when ICU has no such converter.
    TSingleByteCodec(const String& Name, const char* IcuName);
    String Alias() const override { return fName; }

protected:
    bool DecodeChar(UCS4Char& C, Integer& Size) override;
    bool EncodeChar(UCS4Char C, std::vector<Byte>& Out) override;

private:
    String fName;
    struct Table;
    std::shared_ptr<const Table> fTable; // shared among codecs of the same code page
};

// Codecs by IANA name or alias, matched without regard to ASCII case.
class TEncodingRepository {
public:
    // A new codec, owned by the caller; nullptr when no codec answers to the name.
    static TUnicodeCodec* CreateCodecByAlias(const String& Alias);
    static bool IsSupported(const String& Alias);
    // Does the codec answer to this name (its canonical name or one of its aliases)?
    static bool CodecAnswersTo(const TUnicodeCodec& Codec, const String& Alias);
};
