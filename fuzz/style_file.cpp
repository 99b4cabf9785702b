// Style files of any shape: the reader loads what it can or refuses with an exception, never crashes or
// reserves what the input cannot hold. Byte 0 bit 0: the rest is the body itself (compressed here, so that
// the fuzzer works on the body's structure); otherwise the rest is the whole file.
#include <cstdint>
#include <cstring>

#include "styles/uSeStyleSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        RegisterStyleObjectClasses();
        return true;
    }();
    (void)registered;
    if (size < 1 || size > 1024 * 1024) return 0;
    TBytesStream file;
    if (data[0] & 1) {
        file.WriteBuffer("VCL_STYLE 2.0", 13);
        CompressStyleBody(TBytes(data + 1, data + size), &file);
    } else if (size > 1) {
        file.WriteBuffer(data + 1, Int64(size - 1));
    }
    file.SetPosition(0);
    TSeStyleSource source;
    try {
        source.LoadFromStream(&file);
        source.FillColorsAndFonts();
        // What was read draws and writes again.
        TBitmap canvas(64, 64);
        for (Integer i = 0; i < source.Count(); ++i) {
            TSeStyleObject* o = source.GetObject(i);
            o->SetBoundsRect(TRect(0, 0, 64, 64));
            o->Draw(canvas.Canvas(), UnsetRect, 96);
            if (HRGN r = o->GetRegion()) DeleteObject(r);
        }
        TBytesStream out;
        source.SaveToStream(&out);
    } catch (const Exception&) {
    }
    return 0;
}
