// Style objects need their classes registered; tests build their pictures from solid blocks.
#pragma once

#include <gtest/gtest.h>

#include "styles/uSeStyleSource.h"

struct StyleClasses : ::testing::Test {
    void SetUp() override { RegisterStyleObjectClasses(); }
    void TearDown() override { ClearStyleObjectClasses(); }
};

// An opaque pixel of a colour given as 0xRRGGBB.
constexpr uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

// A bitmap W x H filled with Pixel.
inline TseBitmap* SolidBitmap(const String& name, Integer w, Integer h, uint32_t pixel) {
    auto* b = new TseBitmap();
    b->SetName(name);
    b->SetSize(w, h);
    b->Clear(pixel);
    return b;
}

// A 12 x 12 frame picture: a 4-pixel red border (corners blue) around a green centre.
inline TseBitmap* FramePicture(const String& name) {
    TseBitmap* b = SolidBitmap(name, 12, 12, Opaque(0x00FF00));
    for (Integer y = 0; y < 12; ++y)
        for (Integer x = 0; x < 12; ++x) {
            bool edgeX = x < 4 || x >= 8, edgeY = y < 4 || y >= 8;
            if (edgeX && edgeY) b->ScanLine(y)[x] = Opaque(0x0000FF);
            else if (edgeX || edgeY) b->ScanLine(y)[x] = Opaque(0xFF0000);
        }
    return b;
}
