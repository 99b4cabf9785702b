/*
 * Turns code points into bytes through a replaceable codec and passes them to the buffered base
 * stream. The codec does not know the stream: it calls back through OnWrite, which BindCodec leads
 * to CodecWrite and on to WriteBlock, so a codec must be bound before its first character is
 * written.
 */
#include "xmlengine/uRtlZideOutputSource.h"

TXmlOutputSource::TXmlOutputSource(TStream* Stream, Integer BufSize)
    : TUtilsCustomOutputStream(Stream, BufSize), FCodec(new TUTF8Codec), FEncoding(u"UTF-8") {
    BindCodec(*FCodec);
    FCodec->WriteLFOption = lwCRLF;
}

TXmlOutputSource::~TXmlOutputSource() = default;

void TXmlOutputSource::BindCodec(TUnicodeCodec& Codec) {
    // Capturing this is sound because FCodec owns the codec, so the callback goes when the object
    // does.
    Codec.OnWrite = [this](TObject* sender, const Byte* buf, Integer count) { CodecWrite(sender, buf, count); };
}

void TXmlOutputSource::CodecWrite(TObject*, const Byte* Buf, Integer Count) { WriteBlock(Buf, Count); }

void TXmlOutputSource::SetEncoding(const String& Value) {
    if (Value.empty()) throw ENot_Supported_Err(u"Encoding must be specified.");
    std::unique_ptr<TUnicodeCodec> codec(TEncodingRepository::CreateCodecByAlias(Value));
    if (!codec) throw ENot_Supported_Err(u"Encoding not supported error.");
    BindCodec(*codec);
    // The line break setting lives in the codec and would be lost with the old one.
    codec->WriteLFOption = FCodec->WriteLFOption;
    FEncoding = Value;
    FCodec = std::move(codec);
}

Integer TXmlOutputSource::WriteByteOrderMark() {
    if (GetPosition() > 0) throw EWriteError(u"Byte order mark only allowed at output start.");
    static const Byte be16[] = {0xFE, 0xFF};
    static const Byte le16[] = {0xFF, 0xFE};
    static const Byte utf8[] = {0xEF, 0xBB, 0xBF};
    const Byte* mark = nullptr;
    Integer n = 0;
    const TUnicodeCodec* c = FCodec.get();
    if (c->Is<TUTF16BECodec>() || c->Is<TUCS2BECodec>()) {
        mark = be16;
        n = 2;
    } else if (c->Is<TUTF16LECodec>() || c->Is<TUCS2LECodec>()) {
        mark = le16;
        n = 2;
    } else if (c->Is<TUTF8Codec>()) {
        mark = utf8;
        n = 3;
    }
    // A codec of some other class has no mark here: 0 is answered and nothing is written.
    if (n == 0) return 0;
    try {
        WriteBlock(mark, n);
    } catch (const std::exception&) { // the target stream's own failures too (out of memory, ...)
        throw EWriteError(u"Writing byte order mark failed.");
    }
    return n;
}

void TXmlOutputSource::WriteUCS4Char(UCS4Char C, Integer& ByteCount) { FCodec->WriteUCS4Char(C, ByteCount); }
