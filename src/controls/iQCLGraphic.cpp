/*
 * Maps a stream's leading bytes or a graphic class name to a picture type, and creates the graphic
 * object for that type. Both routes meet in TGraphicType: the stream tests compare against the
 * signature table, the name tests compare whole strings, and one factory switch turns the result
 * into an object. An unrecognised input becomes gtUnknown and ends as nullptr.
 */
#include "controls/iQCLGraphic.h"

#include <memory>

#include "controls/uQCLImage.h"
#include "system/iQRLBuffers.h"
#include "system/iQRLStreams.h"

namespace {

struct TSignature {
    // Absolute offset in the stream, so a match does not depend on where the caller has read to.
    Integer Position;
    std::vector<Byte> Bytes;
};

const TSignature kGif{0, {0x47, 0x49, 0x46, 0x38}};
const TSignature kBmp{0, {0x42, 0x4D}};
const TSignature kJpg{0, {0xFF, 0xD8}};
// Compared from offset 1, so the byte at offset 0 is not checked.
const TSignature kPng{1, {0x50, 0x4E, 0x47}};
const TSignature kIco{0, {0x00, 0x00, 0x01, 0x00}};
const TSignature kEmf{0, {0x01, 0x00}};

bool HasSignature(TStream* AStream, const TSignature& ASignature) {
    QX_ASSERT(AStream != nullptr);
    const TBytes read =
        QRLStream::ReadBytes(AStream, ASignature.Position, Integer(ASignature.Bytes.size()), false);
    return QRLBytes::Compare(read, QRLBytes::TByteSpan(ASignature.Bytes));
}

} // namespace

bool QCLGraphic::IsItGif(TStream* AStream) {
    return HasSignature(AStream, kGif);
}
bool QCLGraphic::IsItBmp(TStream* AStream) {
    return HasSignature(AStream, kBmp);
}
bool QCLGraphic::IsItJpg(TStream* AStream) {
    return HasSignature(AStream, kJpg);
}
bool QCLGraphic::IsItPng(TStream* AStream) {
    return HasSignature(AStream, kPng);
}
bool QCLGraphic::IsItEmf(TStream* AStream) {
    return HasSignature(AStream, kEmf);
}
bool QCLGraphic::IsItIco(TStream* AStream) {
    QX_ASSERT(AStream != nullptr);
    return IsItIco(QRLStream::ReadBytes(AStream, kIco.Position, Integer(kIco.Bytes.size()), false));
}

// The size check comes first so that Copy never reads past the end: 3 bytes give false, 4 or more
// are compared by their first 4. The stream overload ends here too, so a short read is rejected
// the same way.
bool QCLGraphic::IsItIco(const TBytes& AData) {
    if (AData.size() < kIco.Bytes.size()) return false;
    return QRLBytes::Compare(QRLBytes::Copy(AData.data(), Int64(kIco.Bytes.size())),
                             QRLBytes::TByteSpan(kIco.Bytes));
}

bool QCLGraphic::IsItImage(TStream* AStream) {
    return GetImageGraphicType(AStream) != gtUnknown;
}

// No two signatures can match the same data: five differ in byte 0, and PNG needs 0x50 in byte 1,
// where the others have 0x49, 0x4D, 0xD8 or 0x00. A new signature that overlaps one of these would
// make the order matter.
QCLGraphic::TGraphicType QCLGraphic::GetImageGraphicType(TStream* AStream) {
    if (IsItGif(AStream)) return gtGif;
    if (IsItBmp(AStream)) return gtBmp;
    if (IsItJpg(AStream)) return gtJpg;
    if (IsItPng(AStream)) return gtPng;
    if (IsItIco(AStream)) return gtIco;
    if (IsItEmf(AStream)) return gtEmf;
    return gtUnknown;
}

bool QCLGraphic::IsItGif(const String& AClassName) {
    return AClassName == u"TGIFImage";
}
bool QCLGraphic::IsItBmp(const String& AClassName) {
    return AClassName == u"TBitmap";
}
bool QCLGraphic::IsItJpg(const String& AClassName) {
    return AClassName == u"TJPEGImage" || AClassName == u"TQxGDIPPicture";
}
bool QCLGraphic::IsItPng(const String& AClassName) {
    return AClassName == u"TPNGImage";
}
bool QCLGraphic::IsItIco(const String& AClassName) {
    return AClassName == u"TIcon";
}
bool QCLGraphic::IsItEmf(const String& AClassName) {
    return AClassName == u"TMetafile";
}

QCLGraphic::TGraphicType QCLGraphic::GetImageGraphicType(const String& AClassName) {
    if (IsItGif(AClassName)) return gtGif;
    if (IsItBmp(AClassName)) return gtBmp;
    if (IsItJpg(AClassName)) return gtJpg;
    if (IsItPng(AClassName)) return gtPng;
    if (IsItIco(AClassName)) return gtIco;
    if (IsItEmf(AClassName)) return gtEmf;
    return gtUnknown;
}

TGraphic* QCLGraphic::NewGraphic(TGraphicType AGraphicType) {
    switch (AGraphicType) {
    case gtGif: return new TGIFImage();
    case gtBmp: return new TBitmap();
    // Both JPEG class names lead here, so asking for "TJPEGImage" also yields a TQxGDIPPicture.
    case gtJpg: return new TQxGDIPPicture();
    case gtPng: return new TPNGImage();
    case gtIco: return new TIcon();
    case gtEmf: return new TMetafile();
    default: return nullptr;
    }
}

TGraphic* QCLGraphic::NewGraphic(TStream* AStream, bool ALoadFromStream) {
    QX_ASSERT(AStream != nullptr);
    TPositionKeeper keep(AStream);
    // Held by unique_ptr so that an exception from LoadFromStream frees the half-loaded graphic;
    // release() hands it to the caller only on success.
    std::unique_ptr<TGraphic> graphic(NewGraphic(GetImageGraphicType(AStream)));
    if (graphic) {
        AStream->SetPosition(0);
        if (ALoadFromStream) graphic->LoadFromStream(AStream);
    }
    return graphic.release();
}

TGraphic* QCLGraphic::NewGraphic(const String& AClassName) {
    return NewGraphic(GetImageGraphicType(AClassName));
}
