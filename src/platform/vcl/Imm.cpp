/*
 * Keeps input-method modes, the input-method name and the keyboard layout per thread, so what one
 * thread sets another does not read back, while the primary language is shared by the whole
 * process.
 */
#include "platform/vcl/Imm.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace {
thread_local std::map<HWND, TImeMode> gModes;
thread_local TImeName gImeName;
thread_local HKL gLayout = 0x0409;
// Negative until the language is first asked for or set; later environment changes are not seen.
int gPrimaryLanguage = -1;

Word LanguageFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        // The first non-empty variable decides alone: LC_ALL=en_US with LANG=ko_KR gives 0.
        if (v && *v) return std::strncmp(v, "ko", 2) == 0 ? LANG_KOREAN : 0;
    }
    return 0;
}
} // namespace

void SetImeMode(HWND wnd, TImeMode mode) {
    if (wnd) gModes[wnd] = mode;
}

TImeMode GetImeMode(HWND wnd) {
    auto it = gModes.find(wnd);
    return it == gModes.end() ? imDontCare : it->second;
}

void SetImeName(const TImeName& name) { gImeName = name; }
TImeName CurrentImeName() { return gImeName; }
TImeName DefaultImeName() { return TImeName(); }
HKL GetKeyboardLayout(Cardinal) { return gLayout; }

HKL ActivateKeyboardLayout(HKL layout, Cardinal) {
    const HKL old = gLayout;
    // Zero keeps the current layout, which is then also the result.
    if (layout) gLayout = layout;
    return old;
}

Word SysLocalePrimaryLanguage() {
    if (gPrimaryLanguage < 0) gPrimaryLanguage = LanguageFromEnvironment();
    return Word(gPrimaryLanguage);
}

void SetSysLocalePrimaryLanguage(Word value) { gPrimaryLanguage = value; }
