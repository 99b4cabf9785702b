// The component library's picture control (a picture of its own or one image of a named image list,
// pictures from bitmap and PNG resources) and the picture classes it registers for "PNG" and "JPG".
#pragma once

#include "platform/vcl/ImageCtrl.h"
#include "platform/vcl/Imaging.h"

QX_EXCEPTION(EQCLImage, Exception)

extern const char16_t* const SQCLImageUnknownExtension; // "Neznáma prípona súboru (%s %s)"

class TQCLPngImage : public TPngImage {
    QX_CLASS(TQCLPngImage, TPngImage)
};

// A PNG with per-pixel alpha becomes a 32-bit bitmap with defined alpha, drawn over white.
class TPNGImage : public TQCLPngImage {
    QX_CLASS(TPNGImage, TQCLPngImage)
public:
    void AssignTo(TPersistent* Dest) override;
};

class TQCLJPegImage : public TJPEGImage {
    QX_CLASS(TQCLJPegImage, TJPEGImage)
};

class TQxGDIPPicture : public TQCLJPegImage {
    QX_CLASS(TQxGDIPPicture, TQCLJPegImage)
};

class TQCLCustImage : public TImage {
    QX_CLASS(TQCLCustImage, TImage)
public:
    explicit TQCLCustImage(TComponent* AOwner = nullptr);
    // AExtension "BMP" or "PNG" in any letter case; another one raises EQCLImage.
    void LoadFromResourceName(HINST AInstance, const String& AResName, const String& AExtension);
    const String& ImageListName() const { return fImageListName; }
    // Reloads nothing: the picture follows the list when ImageIndex is set afterwards.
    void SetImageListName(const String& Value) { fImageListName = Value; }
    Integer ImageIndex() const { return fImageIndex; }
    // An index below 0 or the current one changes nothing.
    void SetImageIndex(Integer Value);
    // A picture that comes from an image list is not stored.
    bool IsPictureStored() const override;

private:
    String fImageListName;
    Integer fImageIndex = -1;
};

// Published: ImageListName, ImageIndex and the platform image's properties.
class TQCLImage : public TQCLCustImage {
    QX_CLASS(TQCLImage, TQCLCustImage)
    QX_PUBLISHED
public:
    using TQCLCustImage::TQCLCustImage;
};

// Unit start-up: registers "PNG" (TPNGImage) and "JPG" (TQxGDIPPicture) with the picture class.
void InitializeQCLImage();
void FinalizeQCLImage();
