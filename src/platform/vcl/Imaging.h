// Picture formats beside the bitmap and the icon: PNG (libpng), JPEG (libjpeg), GIF and enhanced
// metafiles (their headers: size and the stored bytes), and the picture that holds any of them with the
// registry of picture classes by file extension.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Resources.h"

// Per-pixel transparency of a PNG: none, one colour (or one alpha bit) or partial alpha.
enum TPngTransparencyMode : uint8_t { ptmNone, ptmBit, ptmPartial };

// A PNG picture. A picture loaded or made from pixels holds its header (Header); the pixels are kept with
// straight alpha.
class TPngImage : public TGraphic {
    QX_CLASS(TPngImage, TGraphic)
public:
    TPngImage();
    ~TPngImage() override;
    void Assign(TPersistent* source) override;
    void AssignTo(TPersistent* dest) override;
    Integer Width() const override;
    Integer Height() const override;
    void Draw(TCanvas* canvas, const TRect& r) override;
    // Raise EInvalidGraphic for data that is no PNG or is damaged.
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;
    // The data resource of type RT_RCDATA.
    void LoadFromResourceName(HINST instance, const String& name);

    bool Header() const { return fHeader; }
    TPngTransparencyMode TransparencyMode() const { return fTransparencyMode; }
    // The palette of an indexed PNG (colours 0x00BBGGRR), empty otherwise.
    const std::vector<TColor>& Palette() const { return fPalette; }
    // The pixels, 32-bit with straight alpha (afDefined).
    TBitmap* Image() { return fImage.get(); }

private:
    std::unique_ptr<TBitmap> fImage;
    bool fHeader = false;
    TPngTransparencyMode fTransparencyMode = ptmNone;
    std::vector<TColor> fPalette;
};

// A JPEG picture decoded by libjpeg; written at quality 90.
class TJPEGImage : public TGraphic {
    QX_CLASS(TJPEGImage, TGraphic)
public:
    TJPEGImage();
    ~TJPEGImage() override;
    void Assign(TPersistent* source) override;
    void AssignTo(TPersistent* dest) override;
    Integer Width() const override;
    Integer Height() const override;
    void Draw(TCanvas* canvas, const TRect& r) override;
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;
    TBitmap* Image() { return fImage.get(); }

private:
    std::unique_ptr<TBitmap> fImage;
};

// The pictures below keep their bytes and know their size from the header; their frames and records are
// not rendered (drawing leaves the canvas as it is).
class TStoredGraphic : public TGraphic {
    QX_CLASS(TStoredGraphic, TGraphic)
public:
    void Assign(TPersistent* source) override;
    Integer Width() const override { return fWidth; }
    Integer Height() const override { return fHeight; }
    void Draw(TCanvas*, const TRect&) override {}
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;
    const TBytes& Data() const { return fData; }

protected:
    // Checks the bytes and reads the size; raises EInvalidGraphic.
    virtual void ReadHeader(const TBytes& data, Integer& width, Integer& height) = 0;

private:
    TBytes fData;
    Integer fWidth = 0;
    Integer fHeight = 0;
};

class TGIFImage : public TStoredGraphic {
    QX_CLASS(TGIFImage, TStoredGraphic)
protected:
    void ReadHeader(const TBytes& data, Integer& width, Integer& height) override;
};

class TMetafile : public TStoredGraphic {
    QX_CLASS(TMetafile, TStoredGraphic)
protected:
    void ReadHeader(const TBytes& data, Integer& width, Integer& height) override;
};

// A picture class that the picture can make by its name (TPicture's registry).
using TGraphicFactory = std::function<TGraphic*()>;

// A picture of any registered class. Streamed as "Data": the class name and the graphic's own form.
class TPicture : public TPersistent {
    QX_CLASS(TPicture, TPersistent)
public:
    TPicture();
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return fGraphic.get(); }
    // Takes a copy of Value (of the same class), nullptr empties the picture.
    void SetGraphic(TGraphic* value);
    // The graphic as a bitmap: an empty bitmap replaces any other graphic.
    TBitmap* Bitmap();
    Integer Width() const { return fGraphic ? fGraphic->Width() : 0; }
    Integer Height() const { return fGraphic ? fGraphic->Height() : 0; }
    void Assign(TPersistent* source) override;
    void DefineProperties(TFiler* filer) override;
    TNotifyEvent OnChange;

    // File formats (the extension without dot) and the classes the stream names.
    static void RegisterFileFormat(const String& extension, const String& description, const String& className,
                                   TGraphicFactory factory);
    static void UnregisterGraphicClass(const String& className);
    // The class registered for an extension or a class name; empty when none.
    static TGraphicFactory FileFormatClass(const String& extension);
    static TGraphicFactory GraphicClass(const String& className);
    static String FileFormatDescription(const String& extension);

private:
    void Changed(TObject* sender);
    void ReadData(TStream* stream);
    void WriteData(TStream* stream);
    std::unique_ptr<TGraphic> fGraphic;
};
