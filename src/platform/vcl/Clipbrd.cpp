/*
 * Keeps one text for the whole process behind a mutex; a separate flag records that text was set,
 * so an empty string still counts as text until Clear.
 */
#include "platform/vcl/Clipbrd.h"

String TClipboard::AsText() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fText;
}

void TClipboard::SetAsText(const String& text) {
    std::lock_guard<std::mutex> lock(fLock);
    fText = text;
    fHasText = true;
}

bool TClipboard::HasFormat(Word format) const {
    std::lock_guard<std::mutex> lock(fLock);
    return fHasText && (format == CF_TEXT || format == CF_UNICODETEXT);
}

void TClipboard::Clear() {
    std::lock_guard<std::mutex> lock(fLock);
    fText.clear();
    fHasText = false;
}

TClipboard* Clipboard() {
    static TClipboard clipboard;
    return &clipboard;
}
