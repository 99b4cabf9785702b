// A control fixture with the named image-list service registered in the style context.
#pragma once

#include "ControlsFixture.h"
#include "controls/uImageListACe.h"
#include "controls/uQCLImageList.h"
#include "styles/iZELVORStylesACe.h"

class ImageListFixture : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        fService = new TQxImageListACe();
        Register<IQxImageListACe>(fService);
        fImages = AppContextGet<IQxImageListACe>(GetTopAppContext());
        SetStyleContext(GetTopAppContext());
    }
    void TearDown() override {
        fImages = nullptr;
        SetStyleContext(nullptr);
        ControlsFixture::TearDown();
    }
    // Pixels of image Index of a list, top row first.
    static std::vector<uint32_t> Pixels(TCustomImageList* list, Integer index) {
        TIcon icon;
        EXPECT_TRUE(list->GetIcon(index, &icon));
        std::vector<uint32_t> px;
        for (Integer y = 0; y < icon.Height(); ++y)
            for (Integer x = 0; x < icon.Width(); ++x) px.push_back(icon.Image()->ScanLine(y)[x]);
        return px;
    }

    TQxImageListACe* fService = nullptr;
    IPtr<IQxImageListACe> fImages;
};
