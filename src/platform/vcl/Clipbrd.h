// The clipboard, in-process: text that one part of the program copies and another pastes.
#pragma once

#include <mutex>

#include "platform/rtl/System.h"

constexpr Word CF_TEXT = 1;
constexpr Word CF_UNICODETEXT = 13;

class TClipboard : public TObject {
    QX_CLASS(TClipboard, TObject)
public:
    String AsText() const;
    void SetAsText(const String& text);
    bool HasFormat(Word format) const;
    void Clear();

private:
    mutable std::mutex fLock;
    String fText;
    bool fHasText = false;
};

// The process's clipboard.
TClipboard* Clipboard();
