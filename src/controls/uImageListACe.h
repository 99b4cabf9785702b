// The named image-list service: 58 built-in lists loaded from the module's bitmap strips (drawn by the
// module itself, see InitializeImageListResources), colour variants, and lists handed over by other code.
#pragma once

#include "controls/iImageListACe.h"
#include "platform/vcl/Resources.h"
#include "runtime/iGenericsCollections.h"
#include "system/uAppContext.h"

class TQCLImageList;

class TQxImageListDescription : public TObject {
    QX_CLASS(TQxImageListDescription, TObject)
public:
    TQxImageListDescription(const String& AImageListName, Integer AGlyphcount, Integer AWidth, Integer AHeight,
                            const String& AResourceName, TColor AMaskColor);
    TQxImageListDescription(const String& AImageListName, Integer AGlyphcount, Integer AWidth, Integer AHeight,
                            const String& AResourceName, TColor AMaskColor, NativeUInt AHInstance);
    ~TQxImageListDescription() override;
    void ReloadImages();
    TQCLImageList* ImageList();
    NativeUInt HInstance() const;

    const String& ImageListName() const { return fImageListName; }
    Integer Glyphcount() const { return fGlyphcount; }
    Integer Width() const { return fWidth; }
    Integer Height() const { return fHeight; }
    const String& ResourceName() const { return fResourceName; }
    TColor MaskColor() const { return fMaskColor; }
    Integer ColorForZCL() const { return fColorForZCL; }
    void SetColorForZCL(Integer v) { fColorForZCL = v; }
    // Hands a list over (RegisterImageList): the description owns it.
    void AdoptImageList(TQCLImageList* AImageList);
    // Whether the description holds this list (without making its own).
    bool Holds(const TQCLImageList* AImageList) const { return fImageList == AImageList; }

protected:
    virtual void LoadImages();

private:
    void CreateAndLoad();
    String fImageListName;
    Integer fGlyphcount;
    Integer fWidth;
    Integer fHeight;
    String fResourceName;
    TColor fMaskColor;
    TQCLImageList* fImageList = nullptr;
    NativeUInt fHInstance = 0;
    Integer fColorForZCL = 0;
};

using TQxImageListDescriptionFactory = TQxImageListDescription* (*)(const String& AImageListName,
                                                                  Integer AGlyphCount, Integer AWidth,
                                                                  Integer AHeight, const String& AResourceName,
                                                                  TColor AMaskColor);

class TQxImageListACe : public TQxApplicationContextExtension,
                        public IQxImageListACeInternals,
                        public IQxImageListACe {
    QX_CLASS(TQxImageListACe, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxImageListACeInternals, IQxImageListACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    TQxImageListACe() = default;

    void RegisterImageList(const String& AImageListName, TQCLImageList* AImageList, Integer ANumGlyphs,
                           TColor AMaskColor) override;
    Integer ImageListCount() override;
    bool ImageListExists(const String& AImageListName) override;
    TQCLImageList* GetImageList(const String& AName) override;
    void DeleteImageList(const String& AImageListName) override;
    void ReLoadComponentImages() override;
    Integer GetGlyphCount(const String& AImageListName) override;
    void FillImageListWithImages(TQCLImageList* AImageList, const String& AGlobImageListName,
                                 const std::vector<Byte>& AIndexesList) override;
    void SetColorForZCL(Integer AValue) override { fColorForZCL = AValue; }

    void DoInitialize() override;

protected:
    void DoDispose() override;
    TQxImageListDescription* FindDescription(const String& AName);
    void AddDescription(TQxImageListDescription* ADescription);
    void RegisterDescription(TQxImageListDescriptionFactory ADescriptionClass, const String& AImageListName,
                             Integer AGlyphCount, Integer AWidth, Integer AHeight, const String& AResourceName,
                             TColor AMaskColor);

private:
    IPtr<IQxObjectList<TQxImageListDescription>> fImageListDesc;
    Integer fColorForZCL = 0;
};

// One built-in list: its name, glyphs per image, image size, images in the strip and resource name.
struct TQxBuiltInImageList {
    const char16_t* Name;
    Integer GlyphCount;
    Integer Width;
    Integer Height;
    Integer Images;
    const char16_t* ResourceName;
};
const std::vector<TQxBuiltInImageList>& BuiltInImageLists();

// The module's bitmap strips of the built-in lists (and their colour variants) as resources of the
// module's instance; the pictures are drawn when a strip is first loaded. Idempotent.
void InitializeImageListResources();
