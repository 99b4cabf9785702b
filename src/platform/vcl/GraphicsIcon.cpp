// The icon file form: a directory of images, each a device-independent bitmap of doubled height (the
// colour rows, then a 1-bit mask) or a PNG. Every size and offset is checked against the bytes read.
#include <algorithm>
#include <vector>

#include "platform/vcl/Graphics.h"

namespace {

// Icons are small; a larger stream is refused before it is read.
constexpr Int64 CMaxIconBytes = Int64(64) << 20;

// Every failed check ends here by exception. fImage is assigned only after a whole image has been
// read, so a throw on the way leaves the icon as it was.
[[noreturn]] void Invalid() { throw EInvalidOperation(u"Icon image is not valid"); }

// The values are put together byte by byte, so neither the alignment of p nor the machine's byte
// order matters: 16 00 (hex) reads as 22.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before its shift, because a byte of 0x80 or more moved up by 24 does not
// fit a signed int.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Where one image lies, counted from the first byte of the directory. ReadImage does not test the
// pair against the data, so only entries that passed the range test in LoadFromStream may reach
// it.
struct TEntry {
    uint32_t Offset;
    uint32_t Size;
};

// One image of the directory into ABitmap.
void ReadImage(const std::vector<uint8_t>& AData, const TEntry& AEntry, TBitmap* ABitmap) {
    const uint8_t* p = AData.data() + AEntry.Offset;
    const size_t avail = AEntry.Size;
    // The fields below lie within the 40 bytes of the basic bitmap header, so they may be read
    // only after this test.
    if (avail < 40) Invalid();
    const uint32_t headerSize = Get32(p);
    const int32_t w = static_cast<int32_t>(Get32(p + 4));
    // The stored height counts the colour rows and the mask rows together: a 32 by 32 icon says
    // 64. An odd value cannot be split into the two and is refused.
    const int32_t h2 = static_cast<int32_t>(Get32(p + 8));
    const uint16_t bpp = Get16(p + 14);
    const uint32_t compression = Get32(p + 16);
    const uint32_t clrUsed = Get32(p + 32);
    if (headerSize < 40 || headerSize > avail || w <= 0 || w > 1024 || h2 <= 0 || h2 % 2 != 0 || h2 / 2 > 1024 ||
        compression != 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        Invalid();
    const int32_t h = h2 / 2;
    size_t colours = 0;
    if (bpp <= 8) {
        // A count of zero means the full palette, 16 colours for 4 bits a pixel; a count above
        // that is refused.
        colours = clrUsed ? clrUsed : (size_t(1) << bpp);
        if (colours > (size_t(1) << bpp)) Invalid();
    }
    const size_t paletteAt = headerSize;
    const size_t xorAt = paletteAt + colours * 4;
    // Rows are padded to whole 32-bit units: 17 pixels of 24 bits are 408 bits, 13 units, so 52
    // bytes. With the parts in a line, a 16 by 16 image of 4 bits has its palette at 40, colours
    // at 104, mask at 232 and its end at 296.
    const size_t xorRow = ((size_t(w) * bpp + 31) / 32) * 4;
    const size_t andAt = xorAt + xorRow * size_t(h);
    const size_t andRow = ((size_t(w) + 31) / 32) * 4;
    if (andAt > avail) Invalid();
    // some writers leave the mask out of 32-bit images
    const bool hasMask = andAt + andRow * size_t(h) <= avail;
    if (!hasMask && bpp != 32) Invalid();

    ABitmap->SetSize(0, 0);
    ABitmap->SetSize(w, h);
    bool anyAlpha = false;
    for (int32_t y = 0; y < h; ++y) {
        // The file stores the bottom row first, so the top row of the bitmap comes from the last
        // stored row.
        const uint8_t* row = p + xorAt + xorRow * size_t(h - 1 - y);
        uint32_t* dst = ABitmap->ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t px;
            if (bpp == 32) {
                px = Get32(row + size_t(x) * 4);
                anyAlpha = anyAlpha || (px >> 24) != 0;
            } else if (bpp == 24) {
                const uint8_t* c = row + size_t(x) * 3;
                px = 0xFF000000u | c[0] | c[1] << 8 | c[2] << 16;
            } else {
                const size_t bit = size_t(x) * bpp;
                // The leftmost pixel sits in the highest bits of its byte. With 4 bits a pixel, x
                // = 1 gives bit 4 and a shift of 0, the low half; with 1 bit, x = 10 gives byte 1
                // and a shift of 5.
                const unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // The palette may be shorter than the pixel bits allow, and such an index would
                // take colour rows for palette entries.
                if (index >= colours) Invalid();
                const uint8_t* c = p + paletteAt + size_t(index) * 4;
                px = 0xFF000000u | c[0] | c[1] << 8 | c[2] << 16;
            }
            dst[x] = px;
        }
    }
    // the mask decides transparency unless a 32-bit image carries its own alpha
    if (bpp == 32 && anyAlpha) return;
    // A 32-bit image whose alpha bytes are all zero also comes here. Set mask bits clear the pixel
    // to 0, the others get full alpha, and without a mask the whole image turns opaque.
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* dst = ABitmap->ScanLine(y);
        const uint8_t* mask = hasMask ? p + andAt + andRow * size_t(h - 1 - y) : nullptr;
        for (int32_t x = 0; x < w; ++x) {
            const bool transparent = mask && (mask[x / 8] >> (7 - x % 8)) & 1;
            dst[x] = transparent ? 0 : (dst[x] | 0xFF000000u);
        }
    }
}

} // namespace

void TIcon::LoadFromStream(TStream* stream) {
    const Int64 left = stream->Size() - stream->Position();
    if (left < 6 || left > CMaxIconBytes) Invalid();
    std::vector<uint8_t> data(static_cast<size_t>(left));
    stream->ReadBuffer(data.data(), left);
    if (Get16(&data[0]) != 0 || Get16(&data[2]) != 1) Invalid();
    const size_t count = Get16(&data[4]);
    if (count == 0 || 6 + count * 16 > data.size()) Invalid();
    // the largest image with the most colours; PNG images are passed over
    bool found = false;
    TEntry best{};
    Int64 bestRank = -1;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = &data[6 + i * 16];
        const TEntry entry{Get32(e + 12), Get32(e + 8)};
        // The offset is tested first so that the subtraction cannot wrap. The least size of 8
        // keeps the two bytes looked at next inside the data.
        if (entry.Offset > data.size() || entry.Size > data.size() - entry.Offset || entry.Size < 8) continue;
        if (data[entry.Offset] == 0x89 && data[entry.Offset + 1] == 'P') continue;
        // A size byte cannot hold 256, so the format writes it as 0.
        const Int64 w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        // The area outweighs the bit count as long as that stays below 64: 48 by 48 with 4 bits
        // ranks 147460, above 32 by 32 with 32 bits at 65568. Between equals the earlier entry
        // stays.
        const Int64 rank = (w * h) * 64 + Get16(e + 6);
        if (rank > bestRank) {
            bestRank = rank;
            best = entry;
            found = true;
        }
    }
    if (!found) Invalid();
    TBitmap image;
    ReadImage(data, best, &image);
    // the icon changes only when the whole image was read
    fImage->Assign(&image);
    fImage->SetAlphaFormat(afDefined);
}

void TIcon::SaveToStream(TStream* stream) const {
    const Integer w = fImage->Width(), h = fImage->Height();
    // The directory's size bytes reach no further than 256, which is written as 0 below.
    if (w <= 0 || h <= 0 || w > 256 || h > 256) throw EInvalidOperation(u"Icon image is not valid");
    const size_t andRow = ((size_t(w) + 31) / 32) * 4;
    // Header, colour rows and mask rows: 40 + 4096 + 128 = 4264 bytes for a 32 by 32 icon.
    const uint32_t imageSize = static_cast<uint32_t>(40 + size_t(w) * size_t(h) * 4 + andRow * size_t(h));
    std::vector<uint8_t> b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, 1);
    b.push_back(static_cast<uint8_t>(w == 256 ? 0 : w));
    b.push_back(static_cast<uint8_t>(h == 256 ? 0 : h));
    b.push_back(0);
    b.push_back(0);
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, imageSize);
    // The only image follows the 6-byte header and its one 16-byte entry, so it starts at 22.
    Put32(b, 22);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(w));
    Put32(b, static_cast<uint32_t>(h * 2));
    Put16(b, 1);
    Put16(b, 32);
    // Six zero fields fill the 16 bytes written so far up to the header's 40.
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    for (Integer y = h - 1; y >= 0; --y) {
        const uint32_t* row = fImage->ScanLine(y);
        for (Integer x = 0; x < w; ++x) Put32(b, row[x]);
    }
    for (Integer y = h - 1; y >= 0; --y) {
        const uint32_t* row = fImage->ScanLine(y);
        // A mask bit is set only where alpha is zero; a partly transparent pixel counts as opaque
        // in the mask. The padding bits stay zero.
        std::vector<uint8_t> mask(andRow, 0);
        for (Integer x = 0; x < w; ++x)
            if ((row[x] >> 24) == 0) mask[size_t(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        b.insert(b.end(), mask.begin(), mask.end());
    }
    stream->WriteBuffer(b.data(), Int64(b.size()));
}
