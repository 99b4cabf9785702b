// Input methods and keyboard layouts. Linux has no per-window input-method state of the platform's kind: the
// calls keep what they were given (so that a control reads back what it set) and change nothing else.
#pragma once

#include "platform/vcl/Windows.h"

enum TImeMode : uint8_t {
    imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata, imChinese, imSHanguel,
    imHanguel
};
using TImeName = String;
using HKL = NativeUInt;
constexpr Cardinal KLF_ACTIVATE = 0x1;

// The input-method mode last set for the window (imDontCare when none was).
void SetImeMode(HWND wnd, TImeMode mode);
TImeMode GetImeMode(HWND wnd);
// The input method selected by name (empty: the default one).
void SetImeName(const TImeName& name);
TImeName CurrentImeName();
// The screen's default input method: none here.
TImeName DefaultImeName();
HKL GetKeyboardLayout(Cardinal threadId);
HKL ActivateKeyboardLayout(HKL layout, Cardinal flags);

// The primary language of the system locale (0x12 Korean...), from the environment's locale; tests set it.
Word SysLocalePrimaryLanguage();
void SetSysLocalePrimaryLanguage(Word value);
constexpr Word LANG_KOREAN = 0x12;
