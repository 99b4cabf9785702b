/*
 * Reads and writes pictures as PNG, JPEG and icon files, keeps GIF and metafile data as undecoded
 * bytes, and holds one graphic of any registered class in a TPicture. The loaders take the rest of
 * the stream into memory, build the result in locals and replace the object's state only when all
 * went well, then raise OnChange. TPicture finds a graphic's class by name in a registry shared by
 * the whole process and guarded by a mutex; it uses it to copy graphics and to recreate them from
 * streamed data.
 */
#include "platform/vcl/Imaging.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <jpeglib.h>

#include "platform/rtl/Filer.h"
#include "platform/rtl/StrUtils.h"

namespace {

// Pictures larger than this many pixels are refused rather than allocated.
constexpr Int64 kMaxPixels = Int64(1) << 24;

// Starts at the stream's present position, not at its beginning, and gives an empty result at the
// end, so callers must test the size before they look at a byte.
TBytes ReadRest(TStream* stream) {
    const Int64 left = stream->Size() - stream->Position();
    TBytes data(static_cast<size_t>(left > 0 ? left : 0));
    if (!data.empty()) stream->ReadBuffer(data.data(), Int64(data.size()));
    return data;
}

// PNG stores its lengths with the highest byte first; the other formats here are little-endian and
// use Le16 and Le32.
uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t Le32(const uint8_t* p) {
    // Only the top byte needs the cast: a value of 0x80 or more shifted by 24 does not fit an int,
    // while the lower shifts do.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

[[noreturn]] void Invalid(const char16_t* what) {
    throw EInvalidGraphic(what);
}

// ---- PNG ----
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// What ScanPng finds in the file besides the pixels; LoadFromStream derives the transparency mode
// and the palette from it.
struct TPngFacts {
    bool FirstIsHeader = false;
    uint8_t ColorType = 0;
    bool HasTrns = false;
    std::vector<TColor> Palette;
};

// Walks the chunks for what the decoder does not tell: the order, the colour type and the palette.
TPngFacts ScanPng(const TBytes& d) {
    TPngFacts f;
    // The chunks start after the 8-byte signature, which the caller has checked.
    size_t pos = 8;
    bool first = true;
    // A chunk has 12 bytes around its data: length, type and checksum. This test also keeps the
    // subtraction in the next check from wrapping.
    while (pos + 12 <= d.size()) {
        const uint32_t len = Be32(&d[pos]);
        // A length that runs past the data ends the walk with the facts found so far; whether the
        // file is acceptable is left to libpng.
        if (len > d.size() - pos - 12) break;
        const uint8_t* type = &d[pos + 4];
        const uint8_t* body = &d[pos + 8];
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (first) f.FirstIsHeader = true;
            // The colour type is the tenth byte of the header's 13: after width and height with 4
            // bytes each and the bit depth.
            if (len >= 13) f.ColorType = body[9];
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            // Takes whole triples only; one or two bytes left over at the end are dropped.
            for (uint32_t i = 0; i + 2 < len; i += 3) f.Palette.push_back(RGB(body[i], body[i + 1], body[i + 2]));
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            f.HasTrns = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        first = false;
        // The header chunk at 8 with its 13 bytes of data leads to the next chunk at 33.
        pos += 12 + size_t(len);
    }
    return f;
}

// ---- JPEG ----
struct TJpegError {
    // Must stay the first member: JpegErrorExit gets a pointer to this part and casts it to the
    // whole struct.
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
};
// libjpeg requires that its error handler does not return. The jump lands at the setjmp of the
// coder that is running, and it skips destructors, so the code in between may not depend on them.
void JpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<TJpegError*>(cinfo->err)->Jump, 1);
}
// The library would otherwise print its messages to the error output.
void JpegNoOutput(j_common_ptr) {}

// Decodes into Pixels (top row first, 0xAARRGGBB); false for damaged data. Only plain locals live across
// the jump.
bool DecodeJpeg(const TBytes& data, std::vector<uint32_t>& pixels, Integer& width, Integer& height) {
    jpeg_decompress_struct cinfo;
    TJpegError err;
    // The standard handlers are filled in first, then two of them replaced; in the other order the
    // call would overwrite ours.
    cinfo.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = JpegErrorExit;
    err.Mgr.output_message = JpegNoOutput;
    jpeg_create_decompress(&cinfo);
    // Returns 0 when the jump point is set and 1 when an error jumps back. The outputs may be
    // partly filled by then, so callers must ignore them after false.
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Set after the header is read, since reading it sets the defaults. Grey images too then give
    // three bytes a pixel, which the loop below counts on; a conversion that libjpeg lacks ends in
    // the error path.
    cinfo.out_color_space = JCS_RGB;
    // The size comes from the file, so it is tested before any memory is reserved for it.
    if (Int64(cinfo.image_width) * cinfo.image_height > kMaxPixels || cinfo.image_width == 0 ||
        cinfo.image_height == 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    width = Integer(cinfo.image_width);
    height = Integer(cinfo.image_height);
    pixels.assign(size_t(width) * size_t(height), 0xFF000000u);
    jpeg_start_decompress(&cinfo);
    // The row buffer belongs to the decoder's own memory pool and goes with
    // jpeg_destroy_decompress, also on the error path.
    JSAMPLE* row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * cinfo.output_components, 1)[0];
    while (cinfo.output_scanline < cinfo.output_height) {
        // Noted before the read, which moves output_scanline on.
        const JDIMENSION y = cinfo.output_scanline;
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&cinfo, rows, 1);
        uint32_t* out = &pixels[size_t(y) * size_t(width)];
        for (Integer x = 0; x < width; ++x)
            out[x] = 0xFF000000u | (uint32_t(row[3 * x]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x + 2];
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Expects rgbRows packed without padding, three bytes a pixel in the order red, green, blue, top
// row first. The library allocates the output, and the caller must free it, also after false.
bool EncodeJpeg(const TBitmap* image, std::vector<uint8_t>& rgbRows, unsigned char** out, unsigned long* size) {
    jpeg_compress_struct cinfo;
    TJpegError err;
    cinfo.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = JpegErrorExit;
    err.Mgr.output_message = JpegNoOutput;
    jpeg_create_compress(&cinfo);
    if (setjmp(err.Jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = JDIMENSION(image->Width());
    cinfo.image_height = JDIMENSION(image->Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE keeps the quantisation values within the 8 bits of baseline JPEG, so that any plain
    // decoder can read the file.
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {&rgbRows[size_t(cinfo.next_scanline) * size_t(image->Width()) * 3]};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// ---- registry of picture classes ----
struct TFormat {
    String Extension; // upper case, empty for a class without file format
    String Description;
    String ClassName;
    TGraphicFactory Factory;
};
// Guards the list from Formats. It is not recursive, so no method that holds it may call another
// registry method.
std::mutex& FormatsLock() {
    static std::mutex m;
    return m;
}
// Filled at the first call, so a registration during static initialisation already finds the
// built-in classes. The caller must hold FormatsLock while it uses the reference.
std::vector<TFormat>& Formats() {
    static std::vector<TFormat> f = {
        {u"BMP", u"Bitmaps", u"TBitmap", [] { return static_cast<TGraphic*>(new TBitmap()); }},
        {u"ICO", u"Icons", u"TIcon", [] { return static_cast<TGraphic*>(new TIcon()); }},
        {u"PNG", u"Portable Network Graphics", u"TPngImage", [] { return static_cast<TGraphic*>(new TPngImage()); }},
        {u"JPG", u"JPEG Image File", u"TJPEGImage", [] { return static_cast<TGraphic*>(new TJPEGImage()); }},
        {u"GIF", u"GIF Image", u"TGIFImage", [] { return static_cast<TGraphic*>(new TGIFImage()); }},
        {u"EMF", u"Enhanced Metafiles", u"TMetafile", [] { return static_cast<TGraphic*>(new TMetafile()); }},
    };
    return f;
}

} // namespace

// ---- TGraphic ----
void TGraphic::LoadFromStream(TStream*) {
    // The default for classes without a stream form; those that have one override it.
    throw EInvalidGraphic(u"Cannot load a " + ClassName() + u" from a stream");
}
void TGraphic::SaveToStream(TStream*) {
    throw EInvalidGraphic(u"Cannot save a " + ClassName() + u" to a stream");
}

void TBitmap::DefineProperties(TFiler* filer) {
    TGraphic::DefineProperties(filer);
    // Written only for a bitmap with content; on reading, the same name leads to LoadFromStream.
    filer->DefineBinaryProperty(
        u"Data", [this](TStream* s) { LoadFromStream(s); }, [this](TStream* s) { SaveToStream(s); }, !Empty());
}

// ---- TPngImage ----
TPngImage::TPngImage() : fImage(std::make_unique<TBitmap>()) {
    fImage->SetAlphaFormat(afDefined);
}
TPngImage::~TPngImage() = default;

// Takes another PNG with all its facts, or a bitmap, whose alpha format then decides the
// transparency mode. The pixels are always kept with straight alpha, which drawing and
// SaveToStream count on.
void TPngImage::Assign(TPersistent* source) {
    if (auto* p = dynamic_cast<TPngImage*>(source)) {
        if (p == this) return;
        fImage->Assign(p->fImage.get());
        fHeader = p->fHeader;
        fTransparencyMode = p->fTransparencyMode;
        fPalette = p->fPalette;
        OnChange(this);
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(source)) {
        fImage->Assign(b);
        // Noted now because the code below still has to know how the source meant its top bytes,
        // after fImage has been given its own format.
        const bool alpha = b->AlphaFormat() != afIgnored;
        if (b->AlphaFormat() == afPremultiplied) {
            // keep straight alpha
            for (Integer y = 0; y < fImage->Height(); ++y)
                for (uint32_t* p = fImage->ScanLine(y), *e = p + fImage->Width(); p != e; ++p) {
                    const uint32_t a = *p >> 24;
                    // Zero alpha would divide by zero, and full alpha leaves the colours
                    // unchanged.
                    if (a == 0 || a == 255) continue;
                    // Undoes the multiplication with rounding: a colour of 64 at alpha 128 gives
                    // (16320 + 64) / 128 = 128. The limit of 255 catches colours larger than their
                    // alpha.
                    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
                    *p = (a << 24) | (un((*p >> 16) & 0xFF) << 16) | (un((*p >> 8) & 0xFF) << 8) | un(*p & 0xFF);
                }
        }
        // Where the source ignores alpha its top bytes may hold anything, so they are made opaque
        // before the format starts to count them.
        if (!alpha)
            for (Integer y = 0; y < fImage->Height(); ++y)
                for (uint32_t* p = fImage->ScanLine(y), *e = p + fImage->Width(); p != e; ++p) *p |= 0xFF000000u;
        fImage->SetAlphaFormat(afDefined);
        fHeader = !b->Empty();
        fTransparencyMode = alpha ? ptmPartial : ptmNone;
        fPalette.clear();
        OnChange(this);
        return;
    }
    TGraphic::Assign(source);
}

// Only partial transparency survives the way into a bitmap as alpha; in the other modes the result
// is a 24-bit bitmap.
void TPngImage::AssignTo(TPersistent* dest) {
    if (auto* b = dynamic_cast<TBitmap*>(dest)) {
        b->Assign(fImage.get());
        // without partial alpha the bitmap carries plain colours
        if (fTransparencyMode != ptmPartial) {
            b->SetAlphaFormat(afIgnored);
            b->SetPixelFormat(pf24bit);
        } else {
            b->SetPixelFormat(pf32bit);
        }
        return;
    }
    TGraphic::AssignTo(dest);
}

Integer TPngImage::Width() const {
    return fImage->Width();
}
Integer TPngImage::Height() const {
    return fImage->Height();
}

void TPngImage::Draw(TCanvas* canvas, const TRect& r) {
    fImage->Draw(canvas, r);
}

void TPngImage::LoadFromStream(TStream* stream) {
    const TBytes data = ReadRest(stream);
    if (data.size() < 8 || std::memcmp(data.data(), kPngSignature, 8) != 0)
        Invalid(u"The PNG image is not valid");
    const TPngFacts facts = ScanPng(data);
    png_image image;
    // The simplified interface of libpng wants the struct zeroed, with only the version set,
    // before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) Invalid(u"The PNG image is not valid");
    // The header is read but no pixel yet, so an oversized picture costs no memory: 4096 by 4096
    // is the largest square that passes. The library's state has to be released before the throw.
    if (Int64(image.width) * image.height > kMaxPixels || image.width == 0 || image.height == 0) {
        png_image_free(&image);
        Invalid(u"The PNG image is not valid");
    }
    // Blue, green, red, alpha in memory make the 0xAARRGGBB words of a bitmap row on a
    // little-endian machine.
    image.format = PNG_FORMAT_BGRA;
    TBitmap pixels(Integer(image.width), Integer(image.height));
    // the bitmap's memory starts with the bottom row: with a negative stride libpng writes the first row at
    // the end of the block
    const auto stride = -static_cast<png_int_32>(image.width * 4);
    if (!png_image_finish_read(&image, nullptr, pixels.Memory(), stride, nullptr)) {
        png_image_free(&image);
        Invalid(u"The PNG image is not valid");
    }
    // Colour types 4 and 6 have a full alpha channel and count as partial without a look at the
    // pixels.
    bool partial = facts.ColorType == 4 || facts.ColorType == 6;
    bool anyClear = false;
    // A tRNS chunk may hold full, zero or middle alpha values, so the decoded pixels decide. The
    // first middle value settles it, and the outer loop then stops by its own condition.
    if (!partial && facts.HasTrns)
        for (Integer y = 0; y < pixels.Height() && !partial; ++y)
            for (const uint32_t *p = pixels.ScanLine(y), *e = p + pixels.Width(); p != e; ++p) {
                const uint32_t a = *p >> 24;
                if (a != 255) anyClear = true;
                if (a != 0 && a != 255) {
                    partial = true;
                    break;
                }
            }
    pixels.SetAlphaFormat(afDefined);
    fImage->Assign(&pixels);
    fHeader = facts.FirstIsHeader;
    // A file with a tRNS chunk is at least ptmBit, even if every pixel turned out opaque.
    fTransparencyMode = partial ? ptmPartial : (anyClear || facts.HasTrns ? ptmBit : ptmNone);
    // Images that are not indexed may also carry a palette chunk, as a suggestion only; it is not
    // kept.
    fPalette = facts.ColorType == 3 ? facts.Palette : std::vector<TColor>{};
    OnChange(this);
}

// Without transparency the file carries plain colours (no alpha channel).
void TPngImage::SaveToStream(TStream* stream) {
    if (fImage->Empty()) Invalid(u"Cannot save an empty picture");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(fImage->Width());
    image.height = png_uint_32(fImage->Height());
    // The format and the channel count must agree, as the rows below are packed with exactly that
    // many bytes a pixel.
    image.format = fTransparencyMode == ptmNone ? PNG_FORMAT_BGR : PNG_FORMAT_BGRA;
    const Integer channels = fTransparencyMode == ptmNone ? 3 : 4;
    std::vector<uint8_t> rows(size_t(fImage->Width()) * size_t(fImage->Height()) * size_t(channels));
    for (Integer y = 0; y < fImage->Height(); ++y) {
        const uint32_t* p = fImage->ScanLine(y);
        uint8_t* o = &rows[size_t(y) * size_t(fImage->Width()) * size_t(channels)];
        for (Integer x = 0; x < fImage->Width(); ++x, o += channels) {
            // Copies the low bytes of the pixel word; with three channels the alpha byte on top is
            // left out.
            std::memcpy(o, &p[x], size_t(channels)); // blue, green, red (, alpha)
        }
    }
    // The first call only works out the needed size, and the second one fills the buffer. The row
    // stride of 0 tells libpng that the rows are packed without gaps, top row first.
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, rows.data(), 0, nullptr))
        Invalid(u"Cannot save the PNG image");
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rows.data(), 0, nullptr))
        Invalid(u"Cannot save the PNG image");
    // The second call sets size to the bytes really written, so that is what goes out, not the
    // buffer's length.
    stream->WriteBuffer(out.data(), Int64(size));
}

void TPngImage::LoadFromResourceName(HINST instance, const String& name) {
    TBytesStream s(LoadDataResource(instance, RT_RCDATA, name));
    LoadFromStream(&s);
}

// ---- TJPEGImage ----
TJPEGImage::TJPEGImage() : fImage(std::make_unique<TBitmap>()) {}
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Assign(TPersistent* source) {
    if (auto* j = dynamic_cast<TJPEGImage*>(source)) {
        // The self test guards only the copy; OnChange is raised either way.
        if (j != this) fImage->Assign(j->fImage.get());
        OnChange(this);
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(source)) {
        fImage->Assign(b);
        // JPEG has no alpha, so whatever the source bitmap holds in its top bytes is no longer to
        // count.
        fImage->SetAlphaFormat(afIgnored);
        OnChange(this);
        return;
    }
    TGraphic::Assign(source);
}

void TJPEGImage::AssignTo(TPersistent* dest) {
    if (auto* b = dynamic_cast<TBitmap*>(dest)) {
        b->Assign(fImage.get());
        b->SetPixelFormat(pf24bit);
        return;
    }
    TGraphic::AssignTo(dest);
}

Integer TJPEGImage::Width() const {
    return fImage->Width();
}
Integer TJPEGImage::Height() const {
    return fImage->Height();
}
void TJPEGImage::Draw(TCanvas* canvas, const TRect& r) {
    fImage->Draw(canvas, r);
}

void TJPEGImage::LoadFromStream(TStream* stream) {
    const TBytes data = ReadRest(stream);
    // FF D8 is the marker that opens each JPEG file; all failures in this method raise the same
    // message.
    if (data.size() < 3 || data[0] != 0xFF || data[1] != 0xD8) Invalid(u"JPEG error #53");
    std::vector<uint32_t> pixels;
    Integer w = 0, h = 0;
    if (!DecodeJpeg(data, pixels, w, h)) Invalid(u"JPEG error #53");
    TBitmap image(w, h);
    // Copied row by row because the decoded rows run from the top, while the bitmap's memory
    // starts with the bottom row.
    for (Integer y = 0; y < h; ++y) std::memcpy(image.ScanLine(y), &pixels[size_t(y) * size_t(w)], size_t(w) * 4);
    fImage->Assign(&image);
    OnChange(this);
}

void TJPEGImage::SaveToStream(TStream* stream) {
    if (fImage->Empty()) Invalid(u"Cannot save an empty picture");
    std::vector<uint8_t> rgb(size_t(fImage->Width()) * size_t(fImage->Height()) * 3);
    for (Integer y = 0; y < fImage->Height(); ++y) {
        const uint32_t* p = fImage->ScanLine(y);
        uint8_t* o = &rgb[size_t(y) * size_t(fImage->Width()) * 3];
        for (Integer x = 0; x < fImage->Width(); ++x) {
            // The encoder wants red first, the reverse of the byte order of the pixel words in
            // memory.
            o[3 * x] = uint8_t(p[x] >> 16);
            o[3 * x + 1] = uint8_t(p[x] >> 8);
            o[3 * x + 2] = uint8_t(p[x]);
        }
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = EncodeJpeg(fImage.get(), rgb, &out, &size);
    // Takes over the encoder's buffer right after the call, so it is freed on each way out,
    // including the throw below and a failing write. A null pointer is harmless to free.
    struct TFree {
        unsigned char* p;
        ~TFree() { std::free(p); }
    } freeOut{out};
    if (!ok) Invalid(u"JPEG error #53");
    stream->WriteBuffer(out, Int64(size));
}

// ---- TStoredGraphic, TGIFImage, TMetafile ----
void TStoredGraphic::Assign(TPersistent* source) {
    // The classes must match exactly, which makes the cast valid and keeps GIF bytes out of a
    // metafile; other sources go to the base class.
    if (source && source->ClassType() == ClassType()) {
        auto* s = static_cast<TStoredGraphic*>(source);
        fData = s->fData;
        fWidth = s->fWidth;
        fHeight = s->fHeight;
        OnChange(this);
        return;
    }
    TGraphic::Assign(source);
}

void TStoredGraphic::LoadFromStream(TStream* stream) {
    TBytes data = ReadRest(stream);
    Integer w = 0, h = 0;
    // The subclass checks the format and reads the size, and throws for foreign data. It works on
    // locals, so the old content stays in that case.
    ReadHeader(data, w, h);
    fData = std::move(data);
    fWidth = w;
    fHeight = h;
    OnChange(this);
}

void TStoredGraphic::SaveToStream(TStream* stream) {
    if (!fData.empty()) stream->WriteBuffer(fData.data(), Int64(fData.size()));
}

void TGIFImage::ReadHeader(const TBytes& d, Integer& width, Integer& height) {
    // 13 bytes are the 6 of the signature, GIF87a or GIF89a, and the 7 of the screen descriptor
    // that starts with width and height.
    if (d.size() < 13 || std::memcmp(d.data(), "GIF8", 4) != 0 || (d[4] != '7' && d[4] != '9') || d[5] != 'a')
        Invalid(u"Invalid GIF signature");
    width = Le16(&d[6]);
    height = Le16(&d[8]);
}

void TMetafile::ReadHeader(const TBytes& d, Integer& width, Integer& height) {
    // EMR_HEADER: type 1, size, bounds (left, top, right, bottom), frame, " EMF" at 40
    if (d.size() < 88 || Le32(&d[0]) != 1 || Le32(&d[40]) != 0x464D4520u || Le32(&d[4]) < 88 ||
        Le32(&d[4]) > d.size())
        Invalid(u"Invalid metafile");
    // Signed 32-bit edges, widened so that the difference of far apart values cannot overflow.
    const auto l = Int64(int32_t(Le32(&d[8]))), t = Int64(int32_t(Le32(&d[12])));
    const auto r = Int64(int32_t(Le32(&d[16]))), b = Int64(int32_t(Le32(&d[20])));
    // The bounds include their last row and column: 0 to 99 is 100 wide, and a right edge one
    // below the left gives 0. Anything below that is cut to 0, anything too large to the greatest
    // Integer.
    const Int64 w = r - l + 1, h = b - t + 1;
    width = Integer(w < 0 ? 0 : std::min<Int64>(w, 0x7FFFFFFF));
    height = Integer(h < 0 ? 0 : std::min<Int64>(h, 0x7FFFFFFF));
}

// ---- TIcon file form ----
void TIcon::LoadFromStream(TStream* stream) {
    const TBytes d = ReadRest(stream);
    if (d.size() < 6 || Le16(&d[0]) != 0 || Le16(&d[2]) != 1 || Le16(&d[4]) == 0) Invalid(u"Icon image is not valid");
    const size_t count = Le16(&d[4]);
    if (d.size() < 6 + count * 16) Invalid(u"Icon image is not valid");
    // the largest entry that can be read
    TBitmap best;
    // An entry that cannot be used is skipped, not fatal; the load fails only when none of them
    // gives a picture.
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = &d[6 + i * 16];
        const uint32_t size = Le32(e + 8), offset = Le32(e + 12);
        // The offset test comes first so that the subtraction cannot wrap. The 40 bytes cover both
        // the signature comparison and the bitmap header fields.
        if (offset > d.size() || size > d.size() - offset || size < 40) continue;
        const uint8_t* p = &d[offset];
        TBitmap picture;
        if (std::memcmp(p, kPngSignature, 8) == 0) {
            TPngImage png;
            TBytesStream s(TBytes(p, p + size));
            // A damaged PNG drops only its own entry; other exceptions still end the load.
            try {
                png.LoadFromStream(&s);
            } catch (const EInvalidGraphic&) {
                continue;
            }
            picture.Assign(png.Image());
        } else {
            const uint32_t hdr = Le32(p);
            const auto w = int32_t(Le32(p + 4)), h2 = int32_t(Le32(p + 8));
            const uint16_t bpp = Le16(p + 14);
            // The height covers colour rows and mask, hence a limit of twice 1024. Only 24 and 32
            // bits are decoded; other depths leave the choice to the remaining entries.
            if (hdr < 40 || hdr > size || w <= 0 || w > 1024 || h2 <= 0 || h2 > 2048 || (bpp != 32 && bpp != 24))
                continue;
            const int32_t h = h2 / 2;
            // Rounds the row up to a multiple of 4: 17 pixels of 24 bits take 51 bytes and are
            // stored in 52.
            const size_t rowBytes = ((size_t(w) * bpp / 8) + 3) & ~size_t(3);
            const size_t maskRow = ((size_t(w) + 31) / 32) * 4;
            // The mask must be there for 24 bits, as it is the only source of transparency; with
            // 32 bits alpha comes with the pixel and the mask is never read.
            const size_t need = hdr + rowBytes * size_t(h) + (bpp == 24 ? maskRow * size_t(h) : 0);
            // A stored height of 1 passes the earlier test but halves to 0 rows, and is stopped
            // here.
            if (h <= 0 || need > size) continue;
            picture.SetSize(w, h);
            const uint8_t* colour = p + hdr;
            const uint8_t* mask = colour + rowBytes * size_t(h);
            for (int32_t row = 0; row < h; ++row) {
                // Stored rows run from the bottom up, so the first one goes into the last line;
                // the mask rows follow the same order.
                uint32_t* out = picture.ScanLine(h - 1 - row);
                const uint8_t* in = colour + rowBytes * size_t(row);
                for (int32_t x = 0; x < w; ++x) {
                    if (bpp == 32) {
                        out[x] = Le32(in + 4 * x);
                    } else {
                        // The leftmost pixel is the highest bit, and a set bit means transparent:
                        // x = 10 looks at byte 1, shifted by 5.
                        const bool clear = (mask[maskRow * size_t(row) + size_t(x) / 8] >> (7 - x % 8)) & 1;
                        out[x] = (clear ? 0u : 0xFF000000u) | in[3 * x] | (in[3 * x + 1] << 8) | (in[3 * x + 2] << 16);
                    }
                }
            }
        }
        // Compares decoded sizes and ignores those in the directory. Best starts empty, so the
        // first picture with content wins, and an equal one later does not replace it.
        if (picture.Width() * picture.Height() > best.Width() * best.Height()) best.Assign(&picture);
    }
    if (best.Empty()) Invalid(u"Icon image is not valid");
    best.SetAlphaFormat(afDefined);
    fImage->Assign(&best);
    fImage->SetAlphaFormat(afDefined);
    OnChange(this);
}

void TIcon::SaveToStream(TStream* stream) {
    if (fImage->Empty()) Invalid(u"Cannot save an empty picture");
    const auto w = uint32_t(fImage->Width()), h = uint32_t(fImage->Height());
    const uint32_t maskRow = ((w + 31) / 32) * 4;
    // The directory needs the image's size before the pixels are written: 40 + 1024 + 64 = 1128
    // for 16 by 16.
    const uint32_t size = 40 + w * h * 4 + maskRow * h;
    std::vector<uint8_t> b;
    auto put16 = [&b](uint32_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put16(0);
    put16(1);
    put16(1);
    // One byte cannot hold 256, so that and anything above is written as 0; the true size stands
    // in the bitmap header below, which LoadFromStream goes by.
    b.push_back(uint8_t(w >= 256 ? 0 : w));
    b.push_back(uint8_t(h >= 256 ? 0 : h));
    b.push_back(0);
    b.push_back(0);
    put16(1);
    put16(32);
    put32(size);
    put32(22);
    put32(40);
    put32(w);
    // Doubled because the mask rows count as part of the image's height.
    put32(h * 2);
    put16(1);
    put16(32);
    for (int i = 0; i < 6; ++i) put32(0);
    for (uint32_t row = 0; row < h; ++row) {
        const uint32_t* p = fImage->ScanLine(Integer(h - 1 - row));
        for (uint32_t x = 0; x < w; ++x) put32(p[x]);
    }
    for (uint32_t row = 0; row < h; ++row) {
        const uint32_t* p = fImage->ScanLine(Integer(h - 1 - row));
        // Runs over the padded width, one byte for 8 pixels. At 17 pixels the row has 4 bytes and
        // covers 32 places; those from 17 on are past the line's end, are not read, and give zero
        // bits.
        for (uint32_t x = 0; x < maskRow * 8; x += 8) {
            uint8_t m = 0;
            for (uint32_t k = 0; k < 8; ++k)
                if (x + k < w && (p[x + k] >> 24) == 0) m |= uint8_t(0x80 >> k);
            b.push_back(m);
        }
    }
    stream->WriteBuffer(b.data(), Int64(b.size()));
}

// ---- TPicture ----
TPicture::TPicture() = default;
TPicture::~TPicture() = default;

// Passes a change inside the graphic on with the picture itself as sender.
void TPicture::Changed(TObject*) {
    OnChange(this);
}

// Stores a copy, so value stays the caller's. The copy comes from the registry by class name, and
// a class not registered there is refused even though the object at hand exists.
void TPicture::SetGraphic(TGraphic* value) {
    if (!value) {
        fGraphic.reset();
        Changed(this);
        return;
    }
    // The picture's own graphic needs no copy, and no change is reported.
    if (value == fGraphic.get()) return;
    TGraphicFactory make = GraphicClass(value->ClassName());
    if (!make) throw EInvalidGraphic(u"Unsupported graphic class " + value->ClassName());
    std::unique_ptr<TGraphic> copy(make());
    // The handler is attached only after the copy, so one change is reported, not two, and a
    // failing Assign leaves the old graphic in place.
    copy->Assign(value);
    copy->OnChange = TNotifyEvent(this, &TPicture::Changed);
    fGraphic = std::move(copy);
    Changed(this);
}

TBitmap* TPicture::Bitmap() {
    // A graphic of another class is thrown away, not converted, so a mere call can empty the
    // picture and report a change. The result belongs to the picture and is invalid once the
    // graphic is replaced.
    if (!fGraphic || !fGraphic->Is<TBitmap>()) {
        fGraphic = std::make_unique<TBitmap>();
        fGraphic->OnChange = TNotifyEvent(this, &TPicture::Changed);
        Changed(this);
    }
    return static_cast<TBitmap*>(fGraphic.get());
}

void TPicture::Assign(TPersistent* source) {
    if (!source) {
        SetGraphic(nullptr);
        return;
    }
    if (auto* p = dynamic_cast<TPicture*>(source)) {
        SetGraphic(p->Graphic());
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        SetGraphic(g);
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::DefineProperties(TFiler* filer) {
    TPersistent::DefineProperties(filer);
    // The last argument also protects WriteData, which uses fGraphic without a test.
    filer->DefineBinaryProperty(
        u"Data", [this](TStream* s) { ReadData(s); }, [this](TStream* s) { WriteData(s); },
        fGraphic != nullptr && !fGraphic->Empty());
}

// Writes the length of the class name in one byte, the name in single bytes, then the graphic's
// own form: a bitmap starts with 7 and "TBitmap". ReadData depends on this order.
void TPicture::WriteData(TStream* stream) {
    const String name = fGraphic->ClassName();
    std::string ascii(name.begin(), name.end());
    const auto len = uint8_t(ascii.size());
    stream->WriteBuffer(&len, 1);
    stream->WriteBuffer(ascii.data(), len);
    fGraphic->SaveToStream(stream);
}

void TPicture::ReadData(TStream* stream) {
    uint8_t len = 0;
    stream->ReadBuffer(&len, 1);
    std::string ascii(len, '\0');
    stream->ReadBuffer(ascii.data(), len);
    const String name(ascii.begin(), ascii.end());
    TGraphicFactory make = GraphicClass(name);
    if (!make) throw EInvalidGraphic(u"Unsupported graphic class " + name);
    std::unique_ptr<TGraphic> g(make());
    // Loaded before it takes the place of the old graphic and before its handler is attached, so
    // damaged data changes nothing and a good load reports one change.
    g->LoadFromStream(stream);
    g->OnChange = TNotifyEvent(this, &TPicture::Changed);
    fGraphic = std::move(g);
    Changed(this);
}

void TPicture::RegisterFileFormat(const String& extension, const String& description, const String& className,
                                  TGraphicFactory factory) {
    std::lock_guard<std::mutex> g(FormatsLock());
    // Added at the end, where the lookups start, so a later registration hides an earlier one for
    // the same extension or class name.
    Formats().push_back({UpperCase(extension), description, className, std::move(factory)});
}

void TPicture::UnregisterGraphicClass(const String& className) {
    std::lock_guard<std::mutex> g(FormatsLock());
    auto& f = Formats();
    // Removes all entries of the class, built-in ones included. Pictures can then no longer take a
    // copy of such a graphic or read one from a stream.
    f.erase(std::remove_if(f.begin(), f.end(), [&](const TFormat& x) { return x.ClassName == className; }), f.end());
}

// Ignores case, as both sides are in upper case. The factory is returned by value, so it runs
// after the lock is released; nullptr means an unknown extension.
TGraphicFactory TPicture::FileFormatClass(const String& extension) {
    std::lock_guard<std::mutex> g(FormatsLock());
    const String ext = UpperCase(extension);
    const auto& f = Formats();
    for (auto it = f.rbegin(); it != f.rend(); ++it)
        if (it->Extension == ext) return it->Factory;
    return nullptr;
}

String TPicture::FileFormatDescription(const String& extension) {
    std::lock_guard<std::mutex> g(FormatsLock());
    const String ext = UpperCase(extension);
    const auto& f = Formats();
    for (auto it = f.rbegin(); it != f.rend(); ++it)
        if (it->Extension == ext) return it->Description;
    return {};
}

// Matches the name exactly, case included. Callers must test the result before they call it.
TGraphicFactory TPicture::GraphicClass(const String& className) {
    std::lock_guard<std::mutex> g(FormatsLock());
    const auto& f = Formats();
    for (auto it = f.rbegin(); it != f.rend(); ++it)
        if (it->ClassName == className) return it->Factory;
    return nullptr;
}
