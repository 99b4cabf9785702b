// The named image lists of the user interface: the service's interface, its exceptions and the routines
// through which controls take glyphs from it.
#pragma once

#include <vector>

#include "platform/vcl/Graphics.h"
#include "system/iAppContext.h"

class TQCLImageList;
class TCustomImageList;

QX_EXCEPTION(EImageListACe, Exception)
QX_EXCEPTION(EImageListDescriptorAlreadyExists, Exception)

extern const char16_t* const SImageListNotExists;       // "ImageList s menom '%s' neexistuje"
extern const char16_t* const SImageListAlreadyExists;   // "Pokus o druhou registraci ImageListu s názvem %s"

class IQxImageListACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{D54B74DA-C53F-40F6-B971-53CD92AFEC92}")
    // Hands a list over: the service owns it from then on.
    virtual void RegisterImageList(const String& AImageListName, TQCLImageList* AImageList, Integer ANumGlyphs,
                                   TColor AMaskColor) = 0;
    virtual Integer ImageListCount() = 0;
    virtual bool ImageListExists(const String& AImageListName) = 0;
    // The list (created and loaded on first use) or nullptr; the name is trimmed and must not be empty.
    virtual TQCLImageList* GetImageList(const String& AName) = 0;
    virtual void DeleteImageList(const String& AImageListName) = 0;
    virtual void ReLoadComponentImages() = 0;
    // 1 for an unknown name.
    virtual Integer GetGlyphCount(const String& AImageListName) = 0;
    // An unknown list name raises EImageListACe before the target is touched.
    virtual void FillImageListWithImages(TQCLImageList* AImageList, const String& AGlobImageListName,
                                         const std::vector<Byte>& AIndexesList) = 0;
    virtual void SetColorForZCL(Integer AValue) = 0;
};

class IQxImageListACeInternals : public IInterface {
public:
    QX_INTERFACE_ID("{C9DF1888-48A3-41A3-ABB0-40047E285837}")
    virtual void DoInitialize() = 0;
};

// Copies image AIndex of AImageList into ABitmap over fuchsia, transparent in ATransparentColor; nothing
// for a nil list or an index outside it.
void LoadImageListBitmap(TBitmap* ABitmap, TCustomImageList* AImageList, Integer AIndex, TColor ATransparentColor);
// The same from a named list of the service of StyleContext: nothing without the service, EImageListACe
// for a name it does not know.
void LoadImageListGlyph(TBitmap* ABitmap, const String& AImageListName, Integer AIndex);
// The service of StyleContext by a test (nil without it) and by a checked cast (raises EIntfCastError).
IPtr<IQxImageListACe> SupportsImageListACe();
IPtr<IQxImageListACe> ImageListACe();
