// The platform's filer: buffered readers and writers over a stream, with the tagged binary value encoding
// (one tag byte, then the payload, little-endian) in which persistent objects and data trees are written.
#pragma once

#include <vector>

#include "platform/rtl/Classes.h"

// Value tags of the binary encoding, in the platform's numbering.
enum TValueType : uint8_t {
    vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue, vaBinary, vaSet,
    vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString, vaInt64, vaUTF8String, vaDouble
};

// The x87 80-bit extended format: 8 bytes of significand with the explicit integer bit, then 2 bytes of
// sign and 15-bit exponent (bias 16383), little-endian. Every double converts exactly; the way back rounds
// to nearest, ties to even, overflowing to infinity and underflowing through the subnormals.
void DoubleToExtended80(Double value, uint8_t (&bytes)[10]);
Double Extended80ToDouble(const uint8_t (&bytes)[10]);

class TFiler : public TObject {
    QX_CLASS(TFiler, TObject)
public:
    // The filer neither owns nor frees the stream. BufSize must be positive.
    TFiler(TStream* stream, Integer bufSize);
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;
    TStream* Stream() const { return fStream; }

protected:
    TStream* fStream;
    std::vector<uint8_t> fBuffer;
    Integer fBufPos = 0;
    Integer fBufEnd = 0;
};

// Reads the stream ahead in buffer-sized pieces. FlushBuffer (and the destructor) gives the bytes read
// ahead but not consumed back to the stream, so its position ends where the reader stopped.
class TReader : public TFiler {
    QX_CLASS(TReader, TFiler)
public:
    explicit TReader(TStream* stream, Integer bufSize = 4096) : TFiler(stream, bufSize) {}
    ~TReader() override;
    // Reads exactly Count bytes; raises EReadError "Stream read error" when the stream ends first.
    void Read(void* buffer, Int64 count);
    // The position of the next byte to be read.
    Int64 Position();
    void SetPosition(Int64 value);
    void FlushBuffer();

    // Tagged values. A tag that the value does not accept raises EReadError "Invalid property value"; the
    // end of the stream inside a value raises EReadError "Stream read error".
    TValueType ReadValue();
    // The next tag, left unread.
    TValueType NextValue();
    void CheckValue(TValueType value);
    // vaInt8, vaInt16, vaInt32.
    Integer ReadInteger();
    // vaInt64 or an integer.
    Int64 ReadInt64();
    // vaString and vaLString (the default ANSI code page), vaWString, vaUTF8String.
    String ReadString();
    // vaExtended, vaDouble, vaSingle or a 64-bit integer.
    Double ReadFloat();
    bool ReadBoolean();
    // A short string without tag: one length byte, then that many bytes of UTF-8 (names in component
    // streams).
    String ReadStr();
    // vaIdent and its name; vaFalse, vaTrue, vaNil and vaNull as "False", "True", "nil" and "Null".
    String ReadIdent();
    // The component-stream signature "TPF0"; raises EReadError "Invalid stream format" for anything else.
    void ReadSignature();
    void ReadListBegin() { CheckValue(vaList); }
    void ReadListEnd() { CheckValue(vaNull); }
    bool EndOfList() { return NextValue() == vaNull; }

    [[noreturn]] static void PropValueError();

private:
    void FillBuffer();
    // Count bytes, taken as they arrive: a damaged length cannot make the reader reserve more than the
    // stream holds.
    TBytes ReadBytes(Int64 count);
    Integer ReadLength();
};

// Gathers bytes and writes them to the stream when the buffer is full and at FlushBuffer. The destructor
// flushes too but cannot report a failure: call FlushBuffer when the outcome matters.
class TWriter : public TFiler {
    QX_CLASS(TWriter, TFiler)
public:
    explicit TWriter(TStream* stream, Integer bufSize = 4096) : TFiler(stream, bufSize) {}
    ~TWriter() override;
    void Write(const void* buffer, Int64 count);
    // The position the next byte will have in the stream.
    Int64 Position();
    void SetPosition(Int64 value);
    // Writes the buffered bytes; raises EWriteError "Stream write error" when the stream takes fewer.
    void FlushBuffer();

    // Tagged values in their smallest form.
    void WriteValue(TValueType value);
    void WriteInteger(Integer value);
    // Within the 32-bit range as an integer, else vaInt64.
    void WriteInteger(Int64 value);
    // vaWString when UTF-8 would take at least two bytes per UTF-16 unit (and for the empty text),
    // vaUTF8String for other non-ASCII texts, vaString or vaLString for ASCII.
    void WriteString(const String& value);
    void WriteFloat(Double value);
    void WriteBoolean(bool value);
    // A short string without tag (UTF-8 of at most 255 bytes; longer raises EWriteError).
    void WriteStr(const String& value);
    // "False", "True", "nil" and "Null" (any case) as their tags, else vaIdent and the name.
    void WriteIdent(const String& value);
    void WriteSignature();
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }

private:
    void WriteLength(size_t n);
};
