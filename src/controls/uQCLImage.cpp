/*
 * Shows a picture taken from a resource or from a named image list, and converts PNGs with partial
 * transparency to bitmaps that keep their alpha. Setting the image index is what fetches a glyph
 * from the list, so the list name has to be set before it. The start-up call makes the PNG and JPG
 * classes known to the picture class by name.
 */
#include "controls/uQCLImage.h"

#include "controls/iImageListACe.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

const char16_t* const SQCLImageUnknownExtension = u"Neznáma prípona súboru (%s %s)";

void TPNGImage::AssignTo(TPersistent* Dest) {
    auto* bitmap = dynamic_cast<TBitmap*>(Dest);
    // Only partial transparency takes this path; a PNG without a header or with another mode, and
    // a target that is no bitmap, go to the inherited conversion.
    if (bitmap && Header() && TransparencyMode() == ptmPartial) {
        bitmap->SetSize(Width(), Height());
        bitmap->SetPixelFormat(pf32bit);
        bitmap->SetAlphaFormat(afDefined);
        bitmap->Canvas()->Brush()->SetStyle(bsSolid);
        bitmap->Canvas()->Brush()->SetColor(clWhite);
        bitmap->Canvas()->FillRect(TRect(0, 0, Width(), Height()));
        // (the bitmaps here carry no palette of their own)
        bitmap->Canvas()->Draw(0, 0, this);
        return;
    }
    TQCLPngImage::AssignTo(Dest);
}

const TPublishedInfo* TQCLImage::QxPublishedInfo() {
    return QxPublish<TQCLImage>([](TPublisher<TQCLImage>& p) {
        // The list name stays ahead of the index, since setting the index loads the glyph and
        // needs the name.
        p.Property(u"ImageListName", &TQCLImage::ImageListName, &TQCLImage::SetImageListName);
        p.Property(u"ImageIndex", &TQCLImage::ImageIndex, &TQCLImage::SetImageIndex).Default(-1);
    });
}

TQCLCustImage::TQCLCustImage(TComponent* AOwner) : TImage(AOwner) {}

void TQCLCustImage::LoadFromResourceName(HINST AInstance, const String& AResName, const String& AExtension) {
    const String ext = UpperCase(AExtension);
    if (ext == u"BMP") {
        // loaded aside first: asking the picture for its bitmap drops any other graphic it shows
        TBitmap loaded;
        LoadBitmapResource(&loaded, AInstance, AResName);
        Picture()->Bitmap()->Assign(&loaded);
        PictureChanged(this);
    } else if (ext == u"PNG") {
        TPNGImage png;
        png.LoadFromResourceName(AInstance, AResName);
        Picture()->SetGraphic(&png);
    } else {
        // The message names the resource and the extension as the caller wrote it, not the
        // upper-case form.
        throw EQCLImage(Format(SQCLImageUnknownExtension, {AResName, AExtension}));
    }
}

void TQCLCustImage::SetImageIndex(Integer Value) {
    // A negative value cannot clear the picture: after index 5, setting -1 leaves 5 in place.
    if (Value == fImageIndex || Value < 0) return;
    // The index is kept even when no glyph can be loaded; setting the same one again later returns
    // early and loads nothing.
    fImageIndex = Value;
    if (fImageListName.empty()) return;
    // without the image lists the picture stays: asking for its bitmap would already drop another graphic
    if (!SupportsImageListACe()) return;
    LoadImageListGlyph(Picture()->Bitmap(), fImageListName, Value);
    if (AutoSize()) {
        PictureChanged(this);
    } else {
        // Without AutoSize the control is given the glyph's size here: a 16 by 16 glyph makes it
        // 16 by 16.
        SetWidth(Picture()->Bitmap()->Width());
        SetHeight(Picture()->Bitmap()->Height());
        Invalidate();
    }
}

bool TQCLCustImage::IsPictureStored() const {
    // With a list name and an index of 0 or more the glyph can be fetched again, so only other
    // pictures go into the form.
    return fImageListName.empty() || fImageIndex < 0;
}

void InitializeQCLImage() {
    TPicture::RegisterFileFormat(u"PNG", u"Portable Network Graphics", u"TPNGImage",
                                 [] { return static_cast<TGraphic*>(new TPNGImage()); });
    TPicture::RegisterFileFormat(u"JPG", u"jpeg file", u"TQxGDIPPicture",
                                 [] { return static_cast<TGraphic*>(new TQxGDIPPicture()); });
}

void FinalizeQCLImage() {
    // These class names must match the ones given at registration.
    TPicture::UnregisterGraphicClass(u"TPNGImage");
    TPicture::UnregisterGraphicClass(u"TQxGDIPPicture");
}
