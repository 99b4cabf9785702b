/*
 * Looks each named colour up in the style manager on every call and keeps none, so a changed style
 * shows at the next request.
 */
#include "controls/uQCLHighlightColors.h"

#include "platform/vcl/Themes.h"
#include "styles/iZELVORStylesACe.h"

namespace {
// A hard cast: without the style manager the interface-cast error.
TColor Named(const String& AName) { return ZelvorStyleManager()->GetZELVORColor(AName); }
} // namespace

TColor CFxHighlightColors::Highlight() { return Named(u"zcl_ActiveEditedComponentBackgroundColor"); }

TColor CFxHighlightColors::Validation() {
    TCustomStyleServices* s = StyleServices();
    // The services may be absent or switched off; either way the named colour is used, which does
    // need the style manager.
    if (s && s->Enabled()) return s->GetSystemColor(clHighlight);
    return Named(u"zcl_ActiveRecordHavingFocusBack");
}

TColor CFxHighlightColors::GroupingColor() { return Named(u"zcl_GridGroupingColor"); }
TColor CFxHighlightColors::GridDynamicGroupingColor() { return Named(u"zcl_GridDynamicGroupingColor"); }

TColor CFxHighlightColors::SCMSuppliersColors(Integer AColorType) {
    switch (AColorType) {
    case 0: return Named(u"zcl_SignalColor_Green");
    case 1: return Named(u"zcl_SignalColor_Yellow");
    case 2: return Named(u"zcl_SignalColor_Red");
    // White is answered without the style manager, so an unknown type cannot raise its cast error.
    default: return TColor(0xFFFFFF);
    }
}
