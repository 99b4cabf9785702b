// A style manager of the grid tests: every named colour is distinct, so a pixel tells which colour it is.
#pragma once

#include <map>

#include "platform/vcl/Graphics.h"
#include "styles/iZELVORStylesACe.h"
#include "system/uAppContext.h"

namespace {

class TGridStyleManager : public TQxApplicationContextExtension, public IQxZelvorStyleManagerACe {
    QX_CLASS(TGridStyleManager, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxZelvorStyleManagerACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    std::map<String, TColor> Colors;
    // Counts each colour lookup, including those for names that are not in Colors.
    Integer Reads = 0;
    TColor GetZELVORColor(const String& AColorName) override {
        ++Reads;
        // Uses find, not operator[], so that asking for an unknown name adds no entry. The
        // fallback 0xF0F0F0 is not among the colours InstallGridStyles fills in, so after it a
        // pixel of that value points to a name without an entry.
        auto it = Colors.find(AColorName);
        return it == Colors.end() ? TColor(0xF0F0F0) : it->second;
    }
    void SetSystemStyle(bool) override {}
    void SetZelvorStyle() override {}
    // The setters are empty, so this answer stays the same whatever style a test selects.
    TSelectedStyle GetSelectedStyle() override { return TSelectedStyle::ssZelvor; }
    void SetSelectedStyle(TSelectedStyle, TSelectedStyle) override {}
    void SaveSelectedStyleToRegistry() override {}
    void SaveStyleToRegistry(TSelectedStyle) override {}
    void SetStyleFromRegistry(TSelectedStyle) override {}
    void ReloadColorForZelvorStyle(Integer) override {}
    void ReloadColorAndBitmapsForZelvorStyle(Integer) override {}
};

// The index ties this array to cBack and cFont, so a state must be added, moved or removed in all
// three, and in the loop bound below. Index 2, for example, gives
// "zcl_ActiveRecordHavingFocusBack" = 0xC06020 and "zcl_ActiveRecordHavingFocusFont" = 0xFFFFFE.
const char16_t* const cStates[7] = {u"ActiveSelectedRecordHavingFocus",   u"InactiveSelectedRecordHavingFocus",
                                    u"ActiveRecordHavingFocus",           u"InactiveSelectedRecordWithoutFocus",
                                    u"InactiveRecordHavingFocus",         u"ActiveSelectedRecordWithoutFocus",
                                    u"ActiveRecordWithoutFocus"};
const TColor cBack[7] = {0x2020C0, 0x40A0F0, 0xC06020, 0xA0A0A0, 0xFFFFFF, 0x6060A0, 0xE0C0A0};
// The light fonts differ from each other only in the last digit, as do the dark ones, so tests
// must compare exact values, not nearness.
const TColor cFont[7] = {0xFFFFFF, 0x000001, 0xFFFFFE, 0x000002, 0x000003, 0xFFFFFD, 0x000004};


// Registers the style manager with the top application context (which must exist) and fills its colours.
inline TGridStyleManager* InstallGridStyles() {
    auto* styles = new TGridStyleManager();
    for (int i = 0; i < 7; ++i) {
        styles->Colors[String(u"zcl_") + cStates[i] + u"Back"] = cBack[i];
        styles->Colors[String(u"zcl_") + cStates[i] + u"Font"] = cFont[i];
    }
    styles->Colors[u"zcl_SortingColumnTitleFont"] = 0x0000C0;
    styles->Colors[u"zcl_SortingColumnTitleBack"] = 0xC0FFFF;
    styles->Colors[u"zcl_BlankColor"] = 0xFFFFFF;
    // Registration is by interface ID, which is how the context can find the object as a style
    // manager. The cast names the base through which it becomes an IInterface.
    Supports<IQxApplicationContextInternals>(GetTopAppContext())
        ->RegisterExtension(IQxZelvorStyleManagerACe::IID, IPtr<IInterface>(static_cast<IQxDisposable*>(styles)));
    SetStyleContext(GetTopAppContext());
    return styles;
}

}  // namespace
