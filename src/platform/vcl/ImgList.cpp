/*
 * Keeps a list of equally sized pictures as separate arrays of 32-bit pixels with straight alpha,
 * and draws, copies out and streams them. The adding methods end in AddImages, which cuts a bitmap
 * into cells and zeroes the pixels that a mask or key colour marks as transparent. Methods here
 * that alter the images finish in Change, which calls OnChange and then the registered links, or
 * only notes the change while an update is open. A list and its links point at each other, so
 * whichever is destroyed first clears the other's pointer.
 */
#include "platform/vcl/ImgList.h"

#include <algorithm>

#include "platform/rtl/Survival.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

namespace {

// Pixel values are blue, green, red, alpha from the low byte; colours are red, green, blue.
constexpr uint32_t kAlpha = 0xFF000000u;
// Drops the alpha byte, so comparisons with a key colour or mask white ignore transparency.
uint32_t Rgb(uint32_t p) {
    return p & 0x00FFFFFFu;
}
// Swaps red and blue and leaves alpha at 0: the colour 0x000000FF (red) becomes the pixel
// 0x00FF0000. Code that needs an opaque pixel must add kAlpha itself.
uint32_t ColorToListPixel(TColor c) {
    const auto v = static_cast<uint32_t>(ColorToRGB(c));
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}
TColor ListPixelToColor(uint32_t p) {
    return static_cast<TColor>(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
}

// The largest side that a stored list may claim: keeps a damaged stream from asking for huge memory.
constexpr Integer kMaxSide = 4096;
constexpr uint16_t kVersion = 0x0101;
constexpr uint16_t kGrow = 4;

void WriteU16(TStream* s, uint16_t v) {
    s->WriteBuffer(&v, 2);
}
void WriteU32(TStream* s, uint32_t v) {
    s->WriteBuffer(&v, 4);
}
uint16_t ReadU16(TStream* s) {
    uint16_t v = 0;
    s->ReadBuffer(&v, 2);
    return v;
}
uint32_t ReadU32(TStream* s) {
    uint32_t v = 0;
    s->ReadBuffer(&v, 4);
    return v;
}

} // namespace

const TPublishedInfo* TCustomImageList::QxPublishedInfo() {
    return QxPublish<TCustomImageList>([](TPublisher<TCustomImageList>& p) {
        p.Property(u"BkColor", &TCustomImageList::BkColor, &TCustomImageList::SetBkColor)
            .Default(clNone)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"Height", &TCustomImageList::Height, &TCustomImageList::SetHeight).Default(16);
        p.Property(u"Width", &TCustomImageList::Width, &TCustomImageList::SetWidth).Default(16);
    });
}

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

TCustomImageList::TCustomImageList(Integer width, Integer height) : TComponent(nullptr) {
    SetSize(width, height);
}

TCustomImageList::~TCustomImageList() {
    // links outlive the list harmlessly: they only lose their sender
    for (TChangeLink* link : fClients) link->SetSender(nullptr);
    fClients.clear();
    BeginDestroy();
}

// Leaves the list first, so that its fClients never keeps a pointer to a destroyed link.
TChangeLink::~TChangeLink() {
    if (fSender) fSender->UnRegisterChanges(this);
}

void TChangeLink::Change() {
    if (fSender) OnChange(fSender);
}

// A link belongs to one list at a time. It leaves its old list before SetSender, because
// UnRegisterChanges resets the sender to null. Registering the same link again adds no second
// entry.
void TCustomImageList::RegisterChanges(TChangeLink* Value) {
    if (!Value) return;
    if (Value->Sender() && Value->Sender() != this) Value->Sender()->UnRegisterChanges(Value);
    Value->SetSender(this);
    if (std::find(fClients.begin(), fClients.end(), Value) == fClients.end()) fClients.push_back(Value);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Value) {
    auto it = std::find(fClients.begin(), fClients.end(), Value);
    // A link that is not in this list keeps its sender, which may be another list.
    if (it == fClients.end()) return;
    fClients.erase(it);
    Value->SetSender(nullptr);
}

void TCustomImageList::SetWidth(Integer v) {
    SetSize(v, fHeight);
}
void TCustomImageList::SetHeight(Integer v) {
    SetSize(fWidth, v);
}

// Both sides must lie in 1..4096. A real change of size drops all images, since their arrays were
// made for the old width and height; setting the same size keeps them and notifies nobody.
void TCustomImageList::SetSize(Integer width, Integer height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        throw EInvalidOperation(u"Invalid image size");
    if (width == fWidth && height == fHeight) return;
    fWidth = width;
    fHeight = height;
    fImages.clear();
    Change(); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) from the constructor the list's own, with nobody linked yet; later a descendant's
}

// Cuts the bitmap from left to right into cells of the list's size and returns the index of the
// first one added, or -1 if the bitmap is smaller than one cell. Leftover columns and rows are
// ignored: with 16x16 cells, a 40x20 bitmap gives two images from its top 16 rows. The callback
// gets x in the whole bitmap, not in the cell, and the pixel after its alpha has been made
// straight.
Integer
TCustomImageList::AddImages(TBitmap* image,
                            const std::function<bool(Integer x, Integer y, uint32_t pixel)>& transparent) {
    if (!image || image->Width() < fWidth || image->Height() < fHeight) return -1;
    const Integer first = Count();
    const Integer n = image->Width() / fWidth;
    const bool hasAlpha = image->AlphaFormat() != afIgnored;
    for (Integer i = 0; i < n; ++i) {
        TImage img(static_cast<size_t>(fWidth) * static_cast<size_t>(fHeight));
        for (Integer y = 0; y < fHeight; ++y) {
            const uint32_t* row = image->ScanLine(y);
            for (Integer x = 0; x < fWidth; ++x) {
                const Integer sx = i * fWidth + x;
                uint32_t p = row[sx];
                // Without a meaningful alpha channel the top byte can't be used, so the pixel is
                // made opaque. For premultiplied pixels, alpha 0 is skipped because it would
                // divide by zero, and 255 because nothing would change.
                if (!hasAlpha)
                    p = Rgb(p) | kAlpha;
                else if (image->AlphaFormat() == afPremultiplied && (p >> 24) != 0 && (p >> 24) != 255) {
                    // keep straight alpha
                    const uint32_t a = p >> 24;
                    // Divides by alpha with rounding: a stored 64 at alpha 128 gives (64 * 255 +
                    // 64) / 128 = 128. The cap at 255 stops a channel larger than its alpha from
                    // spilling into the next one.
                    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
                    p = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
                }
                if (transparent && transparent(sx, y, p)) p = 0;
                img[static_cast<size_t>(y) * static_cast<size_t>(fWidth) + static_cast<size_t>(x)] = p;
            }
        }
        fImages.push_back(std::move(img));
    }
    Change();
    return first;
}

Integer TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
    if (!mask) return AddImages(image, nullptr);
    return AddImages(image, [mask](Integer x, Integer y, uint32_t) {
        // white in the mask: the pixel stays transparent
        return Rgb(mask->PixelValue(x, y)) == 0x00FFFFFFu;
    });
}

// With clDefault the key is the colour of the bottom left pixel. Pixels that match the key in red,
// green and blue become transparent whatever their alpha.
Integer TCustomImageList::AddMasked(TBitmap* image, TColor maskColor) {
    if (!image || image->Height() <= 0 || image->Width() <= 0) return -1;
    const uint32_t key =
        maskColor == clDefault ? Rgb(image->PixelValue(0, image->Height() - 1)) : ColorToListPixel(maskColor);
    return AddImages(image, [key](Integer, Integer, uint32_t p) { return Rgb(p) == key; });
}

// Appends the new image, moves it into place and cuts the list back to its old length, which also
// drops further cells of a wide bitmap. The open update joins the notifications into one. If
// nothing was added, the old image stays.
void TCustomImageList::ReplaceMasked(Integer index, TBitmap* image, TColor maskColor) {
    if (index < 0 || index >= Count()) throw EInvalidOperation(u"Image index out of bounds");
    BeginUpdate();
    const Integer added = AddMasked(image, maskColor);
    if (added >= 0) {
        fImages[static_cast<size_t>(index)] = std::move(fImages[static_cast<size_t>(added)]);
        fImages.resize(static_cast<size_t>(added));
        Change();
    }
    EndUpdate();
}

Integer TCustomImageList::AddIcon(TIcon* icon) {
    if (!icon || !icon->HandleAllocated()) return -1;
    TBitmap picture;
    picture.Assign(icon->Image());
    picture.SetAlphaFormat(afDefined);
    if (picture.Width() != fWidth || picture.Height() != fHeight) {
        // an icon of another size is fitted into one image, as the platform stretches it
        TBitmap fitted(fWidth, fHeight);
        fitted.SetAlphaFormat(afDefined);
        for (Integer y = 0; y < fHeight; ++y)
            for (Integer x = 0; x < fWidth; ++x)
                fitted.ScanLine(y)[x] =
                    picture.PixelValue(x * picture.Width() / fWidth, y * picture.Height() / fHeight);
        return AddImages(&fitted, nullptr);
    }
    return AddImages(&picture, nullptr);
}

void TCustomImageList::Delete(Integer index) {
    if (index < 0 || index >= Count()) throw EInvalidOperation(u"Image index out of bounds");
    fImages.erase(fImages.begin() + index);
    Change();
}

void TCustomImageList::Clear() {
    fImages.clear();
    Change();
}

// Composes one image over what the canvas already shows; a bad index or null canvas draws nothing.
// Fully transparent pixels are skipped, opaque ones written directly and the others blended.
void TCustomImageList::Draw(TCanvas* canvas, Integer x, Integer y, Integer index, bool enabled) {
    if (!canvas || index < 0 || index >= Count()) return;
    const TImage& img = fImages[static_cast<size_t>(index)];
    for (Integer row = 0; row < fHeight; ++row)
        for (Integer col = 0; col < fWidth; ++col) {
            uint32_t p =
                img[static_cast<size_t>(row) * static_cast<size_t>(fWidth) + static_cast<size_t>(col)];
            const uint32_t a = p >> 24;
            if (a == 0) continue;
            if (!enabled) {
                // grey by luminance, lightened, so a disabled glyph reads as unavailable
                const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // Pure red gives a luminance of 76 and then a grey of (76 + 255) / 2 = 165. Black
                // ends at 127, so a disabled image uses only the lighter half of the range.
                const uint32_t l = (r * 299 + g * 587 + b * 114) / 1000;
                const uint32_t v = (l + 255) / 2;
                p = (a << 24) | (v << 16) | (v << 8) | v;
            }
            if (a == 255) {
                canvas->SetPixel(x + col, y + row, ListPixelToColor(p));
                continue;
            }
            const uint32_t under = ColorToListPixel(canvas->Pixel(x + col, y + row));
            auto mix = [a](uint32_t top, uint32_t bottom) {
                // Adding 127 rounds to nearest: 255 over 0 at alpha 128 gives 128.
                return (top * a + bottom * (255 - a) + 127) / 255;
            };
            const uint32_t blended = (mix((p >> 16) & 0xFF, (under >> 16) & 0xFF) << 16) |
                                     (mix((p >> 8) & 0xFF, (under >> 8) & 0xFF) << 8) |
                                     mix(p & 0xFF, under & 0xFF);
            canvas->SetPixel(x + col, y + row, ListPixelToColor(blended));
        }
}

// Goes through Draw, so the result is blended with the bitmap's canvas, whereas GetIcon copies the
// pixels with their alpha.
bool TCustomImageList::GetBitmap(Integer index, TBitmap* image) {
    if (!image || index < 0 || index >= Count()) return false;
    image->SetSize(fWidth, fHeight);
    Draw(image->Canvas(), 0, 0, index, true);
    return true;
}

bool TCustomImageList::GetIcon(Integer index, TIcon* icon) {
    if (!icon || index < 0 || index >= Count()) return false;
    icon->SetSize(fWidth, fHeight);
    TBitmap* picture = icon->Image();
    const TImage& img = fImages[static_cast<size_t>(index)];
    for (Integer y = 0; y < fHeight; ++y)
        std::copy_n(img.begin() + static_cast<std::ptrdiff_t>(y) * fWidth, fWidth, picture->ScanLine(y));
    return true;
}

// Only the call that closes the outermost update notifies, and only if something changed
// meanwhile. Surplus calls do nothing.
void TCustomImageList::EndUpdate() {
    if (fUpdateCount > 0 && --fUpdateCount == 0 && fChanged) Change();
}

void TCustomImageList::Change() {
    if (fUpdateCount > 0) {
        fChanged = true;
        return;
    }
    fChanged = false;
    // The OnChange handler may destroy this list; after that no member may be touched.
    const TSurvival alive(this);
    OnChange(this);
    if (!alive) return;
    // A client's handler may register or unregister links (even free one): each link still registered when its
    // turn comes is told once.
    const std::vector<TChangeLink*> clients = fClients;
    for (TChangeLink* link : clients)
        if (std::find(fClients.begin(), fClients.end(), link) != fClients.end()) link->Change();
}

void TCustomImageList::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TCustomImageList*>(source);
    if (!other) {
        TComponent::Assign(source);
        return;
    }
    // The fields are copied directly because SetSize would empty the list and notify before the
    // images arrive.
    fWidth = other->fWidth;
    fHeight = other->fHeight;
    fBkColor = other->fBkColor;
    fImages = other->fImages;
    Change();
}

void TCustomImageList::DefineProperties(TFiler* filer) {
    TComponent::DefineProperties(filer);
    filer->DefineBinaryProperty(
        u"Bitmap", [this](TStream* s) { ReadData(s); }, [this](TStream* s) { WriteData(s); }, Count() > 0);
}

// The layout is a 20-byte header followed by the raw pixels of each image, so three 16x16 images
// take 20 + 3 * 1024 = 3092 bytes. ReadData must take the fields in the same order.
void TCustomImageList::WriteData(TStream* stream) {
    WriteU16(stream, 0x4C49); // "IL"
    WriteU16(stream, kVersion);
    WriteU16(stream, static_cast<uint16_t>(Count()));
    WriteU16(stream, static_cast<uint16_t>(Count() + kGrow));
    WriteU16(stream, kGrow);
    WriteU16(stream, static_cast<uint16_t>(fWidth));
    WriteU16(stream, static_cast<uint16_t>(fHeight));
    WriteU32(stream, static_cast<uint32_t>(fBkColor));
    WriteU16(stream, 0x0020); // 32-bit colour
    for (const TImage& img : fImages) stream->WriteBuffer(img.data(), static_cast<Int64>(img.size() * 4));
}

void TCustomImageList::ReadData(TStream* stream) {
    const String failed = u"Failed to read ImageList data from stream";
    const Int64 start = stream->Position();
    if (stream->Size() - start < 20) throw EReadError(failed);
    // Declarators are evaluated from left to right, so the reads follow the stream's order.
    const uint16_t magic = ReadU16(stream), version = ReadU16(stream), count = ReadU16(stream);
    ReadU16(stream); // capacity
    ReadU16(stream); // growth
    const Integer w = ReadU16(stream), h = ReadU16(stream);
    const auto bk = static_cast<TColor>(ReadU32(stream));
    ReadU16(stream); // flags
    if (magic != 0x4C49 || version != kVersion || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        throw EReadError(failed);
    // The product is formed in 64 bits, as count and sides within their limits can exceed 32.
    // Comparing it with the bytes left before allocating keeps a false count from claiming more
    // memory than the stream can fill.
    const Int64 bytes = Int64(count) * w * h * 4;
    if (stream->Size() - stream->Position() < bytes) throw EReadError(failed);
    // read everything before the list changes, so a bad stream leaves the list as it was
    std::vector<TImage> images(count, TImage(static_cast<size_t>(w) * static_cast<size_t>(h)));
    for (TImage& img : images) stream->ReadBuffer(img.data(), static_cast<Int64>(img.size() * 4));
    fWidth = w;
    fHeight = h;
    fBkColor = bk;
    fImages = std::move(images);
    Change();
}
