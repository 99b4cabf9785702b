// Image lists: pictures of one size kept in order and drawn by index (the glyphs of buttons, menus and
// trees). Pixels are 32-bit with straight alpha; masked pixels are fully transparent.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/vcl/Graphics.h"

class TCustomImageList;

// A client's subscription to an image list's changes. Any number of clients share one list this way, where the
// list's own OnChange has room for one. A link unregisters itself when freed; a list going away first detaches
// its links (Sender becomes nil).
class TChangeLink : public TObject {
    QX_CLASS(TChangeLink, TObject)
public:
    TChangeLink() = default;
    ~TChangeLink() override;
    TChangeLink(const TChangeLink&) = delete;
    TChangeLink& operator=(const TChangeLink&) = delete;
    TCustomImageList* Sender() const { return fSender; }
    void SetSender(TCustomImageList* Value) { fSender = Value; }
    // Called by the list after each change: fires OnChange with the list.
    virtual void Change();
    TNotifyEvent OnChange;

private:
    TCustomImageList* fSender = nullptr;
};

// The stored images are read and written as the "Bitmap" data of the list in a component stream.
class TCustomImageList : public TComponent {
    QX_CLASS(TCustomImageList, TComponent)
    QX_PUBLISHED
public:
    explicit TCustomImageList(TComponent* owner = nullptr);
    // The platform's size constructor.
    TCustomImageList(Integer width, Integer height);
    ~TCustomImageList() override;

    Integer Width() const { return fWidth; }
    Integer Height() const { return fHeight; }
    // A new size empties the list.
    void SetWidth(Integer v);
    void SetHeight(Integer v);
    void SetSize(Integer width, Integer height);
    Integer Count() const { return static_cast<Integer>(fImages.size()); }
    // Stored with the images; drawing leaves the background as it is.
    TColor BkColor() const { return fBkColor; }
    void SetBkColor(TColor v) { fBkColor = v; }

    // A bitmap wider than the list adds one image for each Width pixels (a strip); answers the index of
    // the first one, -1 when none fits. A mask bitmap marks with white what stays transparent.
    Integer Add(TBitmap* image, TBitmap* mask = nullptr);
    // As Add, with the pixels of MaskColor transparent (clDefault: the bottom-left pixel's colour).
    Integer AddMasked(TBitmap* image, TColor maskColor);
    Integer AddIcon(TIcon* icon);
    // Puts the first picture of Image, masked as AddMasked does, in place of image Index.
    void ReplaceMasked(Integer index, TBitmap* image, TColor maskColor);
    void Delete(Integer index);
    void Clear();
    // Draws image Index with its top-left at (X, Y), blending its alpha; a disabled image is drawn grey.
    // Nothing happens for an index outside the list.
    void Draw(TCanvas* canvas, Integer x, Integer y, Integer index, bool enabled = true);
    // Copies image Index into Image (made the list's size) over what Image holds; false outside the list.
    bool GetBitmap(Integer index, TBitmap* image);
    bool GetIcon(Integer index, TIcon* icon);

    void BeginUpdate() { ++fUpdateCount; }
    void EndUpdate();
    TNotifyEvent OnChange;
    // Every change reaches OnChange and then each registered link, in the order of registration. A link
    // registered with another list moves to this one.
    void RegisterChanges(TChangeLink* Value);
    // Lists that name their images resolve names to indexes and back; this list names none.
    virtual bool IsImageNameAvailable() const { return false; }
    virtual Integer GetIndexByName(const String&) const { return -1; }
    virtual String GetNameByIndex(Integer) const { return String(); }
    void UnRegisterChanges(TChangeLink* Value);

    void Assign(TPersistent* source) override;
    void DefineProperties(TFiler* filer) override;
    // The stored images: a header ("IL", version, count, capacity, growth, width, height, background colour,
    // flags) and then each image's pixels, row by row from the top.
    virtual void ReadData(TStream* stream);
    virtual void WriteData(TStream* stream);

protected:
    virtual void Change();

private:
    using TImage = std::vector<uint32_t>; // Width * Height pixels, top row first, straight alpha
    Integer AddImages(TBitmap* image,
                      const std::function<bool(Integer x, Integer y, uint32_t pixel)>& transparent);
    Integer fWidth = 16;
    Integer fHeight = 16;
    TColor fBkColor = clNone;
    std::vector<TImage> fImages;
    Integer fUpdateCount = 0;
    bool fChanged = false;
    std::vector<TChangeLink*> fClients;
};

class TImageList : public TCustomImageList {
    QX_CLASS(TImageList, TCustomImageList)
public:
    explicit TImageList(TComponent* owner = nullptr) : TCustomImageList(owner) {}
    TImageList(Integer width, Integer height) : TCustomImageList(width, height) {}
};
