/*
 * Turns a list name and an index into a transparent bitmap: the service found through the style
 * context yields the list, and one shared routine copies the image out. The service is looked up
 * afresh on each call, so nothing is cached here.
 */
#include "controls/iImageListACe.h"

#include "controls/uQCLImageList.h"
#include "runtime/iDisposable.h"
#include "styles/iZELVORStylesACe.h"

const char16_t* const SImageListNotExists = u"ImageList s menom '%s' neexistuje";
const char16_t* const SImageListAlreadyExists = u"Pokus o druhou registraci ImageListu s názvem %s";

void LoadImageListBitmap(TBitmap* ABitmap, TCustomImageList* AImageList, Integer AIndex, TColor ATransparentColor) {
    // With 5 images, indexes 0 to 4 pass; for -1 or 5 the bitmap keeps its former size and
    // content.
    if (!AImageList || AIndex < 0 || AIndex >= AImageList->Count()) return;
    ABitmap->SetWidth(AImageList->Width());
    ABitmap->SetHeight(AImageList->Height());
    // The fill must come before GetBitmap, which draws over it; where the image is masked, fuchsia
    // remains.
    ABitmap->Canvas()->Brush()->SetColor(clFuchsia);
    ABitmap->Canvas()->Brush()->SetStyle(bsSolid);
    ABitmap->Canvas()->FillRect(TRect(0, 0, ABitmap->Width(), ABitmap->Height()));
    AImageList->GetBitmap(AIndex, ABitmap);
    ABitmap->SetTransparentMode(tmFixed);
    ABitmap->SetTransparent(true);
    ABitmap->SetTransparentColor(ATransparentColor);
}

IPtr<IQxImageListACe> SupportsImageListACe() {
    return AppContextSupports<IQxImageListACe>(StyleContext());
}

IPtr<IQxImageListACe> ImageListACe() {
    IPtr<IQxImageListACe> service = SupportsImageListACe();
    if (!service) throw EIntfCastError(u"Interface not supported");
    return service;
}

void LoadImageListGlyph(TBitmap* ABitmap, const String& AImageListName, Integer AIndex) {
    IPtr<IQxImageListACe> service = SupportsImageListACe();
    if (!service) return;
    TQCLImageList* list = service->GetImageList(AImageListName);
    if (!list) throw EImageListACe(Format(SImageListNotExists, {AImageListName}));
    // The same colour as the fill, so the background left around the glyph becomes transparent. A
    // bad index raises nothing, unlike an unknown name.
    LoadImageListBitmap(ABitmap, list, AIndex, clFuchsia);
}
