// The module's own style active, as in a styled application: a style context of its own with the image list
// and the style manager (reading the style the build wrote) registered, the manager's service started through
// the context (its engine, its hooks) before the style is set.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "controls/uImageListACe.h"
#include "platform/vcl/Themes.h"
#include "styles/uZelvorStylesACe.h"
#include "system/uAppContext.h"

class TBuiltStyle {
public:
    void Apply() {
        InitializeZelvorStylesACe();
        fContext = IPtr<IQxApplicationContext>(new TQxApplicationContext);
        auto* manager = new TManager;
        IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(fContext);
        internals->RegisterExtension(IQxImageListACe::IID,
                                     IPtr<IInterface>(static_cast<IQxDisposable*>(new TQxImageListACe)));
        internals->RegisterExtension(IQxZelvorStyleManagerACe::IID,
                                     IPtr<IInterface>(static_cast<IQxDisposable*>(manager)));
        fOldContext = StyleContext();
        SetStyleContext(fContext);
        AppContextGet<IQxZelvorStyleManagerACe>(fContext)->SetZelvorStyle();
        ASSERT_EQ(TStyleManager::ActiveStyle(), manager->ZelvorStyle());
    }
    // Nothing where the style was never applied.
    void Remove() {
        if (!fContext) return;
        SetStyleContext(fOldContext);
        fOldContext = nullptr;
        Supports<IQxDisposable>(fContext)->Dispose();
        fContext = nullptr;
        TStyleManager::SetStyle(nullptr);
        FinalizeZelvorStylesACe();
    }

private:
    class TManager : public TQxZelvorStyleManagerACe {
    public:
        String GetStylesFolder() override { return FromUtf8(std::string(KB_STYLES_DIR) + "/"); }
    };
    IPtr<IQxApplicationContext> fContext, fOldContext;
};
