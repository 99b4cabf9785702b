/*
 * Paints text, shapes and frame controls into one bitmap and saves it as a PNG; the only check is
 * that the file exists, so wrong drawing passes and shows only to the eye.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/vcl/Graphics.h"

namespace {

// Pictures go to a temporary folder, and also to KB_PICTURE_DIR when it is set (for a person to look at).
void Keep(TBitmap& b, const std::string& name) {
    // TempDir() already ends with a path separator, so the name is joined on directly, unlike the
    // folder from the environment below.
    std::string tmp = ::testing::TempDir() + name;
    b.SaveToPNGFile(FromUtf8(tmp));
    EXPECT_TRUE(std::filesystem::exists(tmp));
    if (const char* dir = std::getenv("KB_PICTURE_DIR")) b.SaveToPNGFile(FromUtf8(std::string(dir) + "/" + name));
}

} // namespace

TEST(Pictures, CanvasSampleSheet) {
    TBitmap b(240, 120);
    TCanvas* c = b.Canvas();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(TRect(0, 0, 240, 120));
    c->Font()->SetColor(clWindowText);
    c->Brush()->SetStyle(bsClear);
    TRect r(8, 8, 232, 30);
    DrawText(c->Handle(), u"&Canvas: žluťoučký kůň", r, DT_SINGLELINE | DT_VCENTER);
    // The brush is still bsClear from the text above; the white fill relies on SetColor making it
    // solid again, as in the VCL.
    c->Brush()->SetColor(clWhite);
    c->Pen()->SetColor(clNavy);
    c->Rectangle(8, 34, 120, 60);
    c->Brush()->SetColor(clYellow);
    c->Ellipse(130, 34, 170, 74);
    c->Brush()->SetColor(clSkyBlue);
    c->RoundRect(180, 34, 232, 74, 10, 10);
    c->Font()->SetStyle(TFontStyles{fsBold});
    c->Brush()->SetStyle(bsClear);
    c->TextOut(12, 40, u"Bold text");
    c->Font()->SetStyle(TFontStyles());
    // In tenths of a degree: 900 is a quarter turn, so the text runs upwards from near the bottom
    // edge.
    c->Font()->SetOrientation(900);
    c->TextOut(10, 115, u"Up");
    c->Font()->SetOrientation(0);
    DrawFrameControl(c->Handle(), Bounds(40, 90, 18, 18), DFC_CAPTION, DFCS_CAPTIONCLOSE);
    DrawFrameControl(c->Handle(), Bounds(62, 90, 16, 16), DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
    DrawFrameControl(c->Handle(), Bounds(82, 90, 16, 16), DFC_SCROLL, DFCS_SCROLLDOWN);
    Keep(b, "canvas-sample.png");
}
