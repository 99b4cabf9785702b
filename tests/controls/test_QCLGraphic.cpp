/*
 * Checks how picture data is recognised by its first bytes, how a class name or a kind leads to a
 * graphic object, and how that object is loaded. SmallFile makes a valid picture of each kind,
 * which is written to disk, detected, loaded and measured; other tests use bare signatures and
 * damaged data. Throughout, the stream position must be the same after a call as before it, also
 * when loading raises.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "ControlsFixture.h"
#include "controls/iQCLGraphic.h"
#include "controls/uQCLImage.h"

namespace {

using G = QCLGraphic;

// Takes ints so that characters and numbers can stand in one list; each is cut to a byte.
TBytes Bytes(std::initializer_list<int> b) {
    TBytes r;
    for (int v : b) r.push_back(uint8_t(v));
    return r;
}

TBytes Saved(TGraphic* g) {
    TBytesStream s;
    g->SaveToStream(&s);
    return s.Bytes();
}

// A small picture of each kind, made by the real encoders where there are ones.
TBytes SmallFile(G::TGraphicType type) {
    // The sides differ so that a swapped width and height would show in the size checks.
    TBitmap b(6, 4);
    b.Canvas()->Brush()->SetColor(clTeal);
    b.Canvas()->FillRect(TRect(0, 0, 6, 4));
    switch (type) {
    case G::gtBmp: return Saved(&b);
    case G::gtPng: {
        TPngImage png;
        png.Assign(&b);
        return Saved(&png);
    }
    case G::gtJpg: {
        // Encoded by TJPEGImage, although NewGraphic reads such data into a TQxGDIPPicture; both
        // class names stand for gtJpg.
        TJPEGImage jpg;
        jpg.Assign(&b);
        return Saved(&jpg);
    }
    case G::gtIco: {
        TIcon icon;
        icon.Assign(&b);
        return Saved(&icon);
    }
    case G::gtGif:
        // "GIF89a", 6 x 4, no colour table, then the trailer
        return Bytes({'G', 'I', 'F', '8', '9', 'a', 6, 0, 4, 0, 0, 0, 0, 0x3B});
    case G::gtEmf: {
        TBytes emf(88, 0);
        emf[0] = 1;            // EMR_HEADER
        emf[4] = 88;           // record size
        // The bounds are inclusive: from 0 to 5 and from 0 to 3 gives the 6 x 4 of the other
        // pictures.
        emf[16] = 5;           // bounds: right 5
        emf[20] = 3;           //         bottom 3
        emf[40] = 0x20;        // " EMF"
        emf[41] = 0x45;
        emf[42] = 0x4D;
        emf[43] = 0x46;
        return emf;
    }
    default: return {};
    }
}

class QCLGraphicTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeQCLImage(); }
    // The graphics are held by unique_ptrs inside the test bodies, so they are gone before this
    // runs.
    void TearDown() override { FinalizeQCLImage(); }
};

// Files of each kind, read back from a temporary folder: the kind, the class and the loaded size.
TEST_F(QCLGraphicTest, SmallFilesOfEachKind) {
    struct Case {
        G::TGraphicType Type;
        const char* File;
        const char16_t* ClassName;
    } cases[] = {
        {G::gtBmp, "a.bmp", u"TBitmap"},    {G::gtPng, "a.png", u"TPNGImage"},
        {G::gtJpg, "a.jpg", u"TQxGDIPPicture"}, {G::gtIco, "a.ico", u"TIcon"},
        {G::gtGif, "a.gif", u"TGIFImage"},  {G::gtEmf, "a.emf", u"TMetafile"},
    };
    const auto dir = std::filesystem::temp_directory_path() / "kb_controls_graphics";
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const TBytes data = SmallFile(c.Type);
        const auto path = dir / c.File;
        // The temporary stream closes at the end of this statement, so the data is on disk before
        // TFileStream opens the file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        TFileStream file(FromUtf8(path.string()), fmOpenRead);
        // From the end, detection and loading succeed only if they go to the start themselves, and
        // the later position check shows that they come back.
        file.Seek(0, soEnd);
        EXPECT_EQ(G::GetImageGraphicType(&file), c.Type);
        EXPECT_TRUE(G::IsItImage(&file));
        std::unique_ptr<TGraphic> g(G::NewGraphic(&file, true));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->ClassName(), c.ClassName);
        EXPECT_EQ(g->Width(), 6);
        EXPECT_EQ(g->Height(), 4);
        // left where it was: at the end
        EXPECT_EQ(file.Position(), file.Size());
        EXPECT_EQ(G::GetImageGraphicType(g->ClassName()), c.Type);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(QCLGraphicTest, SignaturesAtTheirPositions) {
    // Some rows mark the limits of the detection: 0x42 alone and "GIF" without its fourth byte are
    // too short, while "xPNG" counts as PNG because its first byte is not compared.
    struct Case {
        TBytes Data;
        G::TGraphicType Type;
    } cases[] = {
        {Bytes({0x42}), G::gtUnknown},
        {Bytes({0x42, 0x4D}), G::gtBmp},
        {Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), G::gtPng},
        {Bytes({'x', 'P', 'N', 'G'}), G::gtPng},
        {Bytes({0, 0, 1, 0, 5}), G::gtIco},
        {Bytes({0, 0, 2, 0, 5}), G::gtUnknown}, // a cursor
        {Bytes({1, 0, 0, 0}), G::gtEmf},
        {Bytes({0xFF, 0xD8}), G::gtJpg},
        {Bytes({'G', 'I', 'F', '8'}), G::gtGif},
        {Bytes({'G', 'I', 'F'}), G::gtUnknown},
        {TBytes(), G::gtUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Type));
        TBytesStream s(c.Data);
        s.Seek(0, soEnd);
        EXPECT_EQ(G::GetImageGraphicType(&s), c.Type);
        EXPECT_EQ(s.Position(), s.Size());
        // With false the object is created but not loaded; with true these bare signatures would
        // not do, as they carry no picture.
        std::unique_ptr<TGraphic> g(G::NewGraphic(&s, false));
        EXPECT_EQ(g != nullptr, c.Type != G::gtUnknown);
        EXPECT_EQ(s.Position(), s.Size());
    }
    EXPECT_FALSE(G::IsItIco(Bytes({0, 0, 1})));
    EXPECT_TRUE(G::IsItIco(Bytes({0, 0, 1, 0})));
    EXPECT_FALSE(G::IsItIco(TBytes()));
    // The cast selects the overload for streams, since a plain nullptr does not say which one is
    // meant.
    EXPECT_THROW(G::IsItBmp(static_cast<TStream*>(nullptr)), EAssertionFailed);
    EXPECT_THROW(G::NewGraphic(static_cast<TStream*>(nullptr), true), EAssertionFailed);
}

TEST_F(QCLGraphicTest, ClassNames) {
    struct Case {
        const char16_t* Name;
        G::TGraphicType Type;
    } cases[] = {
        {u"TGIFImage", G::gtGif},  {u"TBitmap", G::gtBmp},   {u"TJPEGImage", G::gtJpg},
        {u"TQxGDIPPicture", G::gtJpg}, {u"TPNGImage", G::gtPng}, {u"TIcon", G::gtIco},
        {u"TMetafile", G::gtEmf},  {u"TBITMAP", G::gtUnknown}, {u"", G::gtUnknown},
    };
    // The names are matched with their case, so TBITMAP is unknown, and an unknown or empty name
    // gives a null graphic instead of an exception.
    for (const Case& c : cases) {
        EXPECT_EQ(G::GetImageGraphicType(c.Name), c.Type);
        std::unique_ptr<TGraphic> g(G::NewGraphic(c.Name));
        EXPECT_EQ(g != nullptr, c.Type != G::gtUnknown);
    }
    EXPECT_EQ(std::unique_ptr<TGraphic>(G::NewGraphic(G::gtJpg))->ClassName(), u"TQxGDIPPicture");
    EXPECT_EQ(std::unique_ptr<TGraphic>(G::NewGraphic(G::gtPng))->ClassName(), u"TPNGImage");
}

// A damaged picture raises from its loading, and the stream is back where it was.
TEST_F(QCLGraphicTest, FailedLoadsKeepThePosition) {
    // Each entry starts with a valid signature, so its kind is recognised and the failure comes
    // from the loading. The last one claims 16384 x 16384 pixels of 24 bits, about 805 million
    // bytes, and carries three.
    const TBytes damaged[] = {
        Bytes({0x42, 0x4D, 1, 2, 3}),
        Bytes({0xFF, 0xD8, 0xFF, 0x00, 0x00}),
        Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0}),
        Bytes({0, 0, 1, 0, 1, 0}),
        Bytes({1, 0, 0, 0, 0}),
        Bytes({'G', 'I', 'F', '8', '0'}),
        // a bitmap header that claims far more pixels than it carries
        Bytes({0x42, 0x4D, 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 1, 0,
               24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}),
    };
    for (const TBytes& d : damaged) {
        TBytesStream s(d);
        // Position 2 is neither the start nor the end of these streams, so a reset to either would
        // be noticed.
        s.SetPosition(2);
        // The unique_ptr frees the graphic should a load succeed against expectation.
        EXPECT_ANY_THROW(std::unique_ptr<TGraphic>(G::NewGraphic(&s, true)));
        EXPECT_EQ(s.Position(), 2);
    }
}

} // namespace
