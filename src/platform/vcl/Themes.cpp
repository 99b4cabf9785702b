#include "platform/vcl/Themes.h"

#include "platform/vcl/Windows.h"

namespace {
TCustomStyleServices* gActive = nullptr;

TCustomStyleServices* SystemInstance() {
    static TCustomStyleServices system;
    return &system;
}
}  // namespace

bool TCustomStyleServices::IsSystemStyle() const { return this == SystemInstance(); }

TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedButton detail) {
    // The system style's own numbering is not used by the framework: the element with the detail's ordinal.
    return {teButton, 0, Integer(detail)};
}

bool TCustomStyleServices::DrawElement(HDC, const TThemedElementDetails&, const TRect&, const TRect*, Integer) {
    return false;
}

bool TCustomStyleServices::HasTransparentParts(const TThemedElementDetails&) { return false; }

void TCustomStyleServices::DrawParentBackground(TControl*, HDC, const TThemedElementDetails*, bool, const TRect*) {}

TCustomStyleServices* TStyleManager::ActiveStyle() { return gActive ? gActive : SystemInstance(); }
TCustomStyleServices* TStyleManager::SystemStyle() { return SystemInstance(); }
bool TStyleManager::IsCustomStyleActive() { return gActive != nullptr && gActive != SystemInstance(); }

void TStyleManager::SetStyle(TCustomStyleServices* style) {
    if (style == SystemInstance()) style = nullptr;
    if (style == gActive) return;
    gActive = style;
    for (HWND w : GetTopLevelWindows()) SendMessage(w, WM_THEMECHANGED, 0, 0);
}

TCustomStyleServices* StyleServices() { return TStyleManager::ActiveStyle(); }
