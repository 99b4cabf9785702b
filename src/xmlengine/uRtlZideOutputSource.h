// The byte sink of the serializer: encodes code points in a chosen encoding with a chosen line break
// and writes them buffered into a stream.
#pragma once

#include <memory>

#include "platform/xmlsupport/Codecs.h"
#include "platform/xmlsupport/CustomOutputStream.h"
#include "xmlengine/uRtlZideTypes.h"

class TXmlOutputSource : public TUtilsCustomOutputStream {
    QX_CLASS(TXmlOutputSource, TUtilsCustomOutputStream)
public:
    // UTF-8 with CR LF line breaks; the stream is not owned.
    TXmlOutputSource(TStream* Stream, Integer BufSize);
    ~TXmlOutputSource() override;

    const String& Encoding() const { return FEncoding; }
    // Raises ENot_Supported_Err for an empty name or one without a codec; then nothing changes.
    void SetEncoding(const String& Value);
    TCodecWriteLFOption WriteLFOption() const { return FCodec->WriteLFOption; }
    void SetWriteLFOption(TCodecWriteLFOption Value) { FCodec->WriteLFOption = Value; }
    // The current encoder (its class decides the byte order mark).
    const TUnicodeCodec* Codec() const { return FCodec.get(); }

    // The mark of the current encoding, only at the very start; answers the bytes written.
    virtual Integer WriteByteOrderMark();
    // Raises EConvertError when the encoding cannot represent C; nothing is written then.
    virtual void WriteUCS4Char(UCS4Char C, Integer& ByteCount);
    // A run of UTF-16 units outside the surrogate range in one piece; false (nothing written) when the
    // encoding cannot represent one of them.
    bool WriteBMPRun(const Char* S, size_t N, Integer& ByteCount) { return FCodec->WriteBMPRun(S, N, ByteCount); }
    // See TUnicodeCodec: the current encoding takes every unit outside the surrogate range.
    bool EncodesEveryBMPUnit() const { return FCodec->EncodesEveryBMPUnit(); }
    // The bytes WriteBMPRun would write, nothing written.
    bool MeasureBMPRun(const Char* S, size_t N, Integer& ByteCount) { return FCodec->MeasureBMPRun(S, N, ByteCount); }

protected:
    virtual void CodecWrite(TObject* Sender, const Byte* Buf, Integer Count);

private:
    void BindCodec(TUnicodeCodec& Codec);

    std::unique_ptr<TUnicodeCodec> FCodec;
    String FEncoding;
};
