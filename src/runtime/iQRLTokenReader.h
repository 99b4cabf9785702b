// Reading the tokens of a text one after another.
#pragma once

#include "platform/rtl/System.h"

// Takes the tokens of a text as QRLToken::GetToken takes them from the front of the rest, but keeps a position
// instead of cutting the rest: a loop over GetToken moves the whole rest for every token, which costs the square
// of the text's length.
class TQRLTokenReader {
public:
    explicit TQRLTokenReader(String AText) : fText(std::move(AText)) {}
    // Nothing left: the rest that GetToken would leave is empty.
    bool AtEnd() const { return fPos >= fText.size(); }
    // As QRLToken::GetToken(rest, ASeparators).
    String Next(const String& ASeparators);
    // As QRLToken::GetToken(rest, ASeparators, AToken, AIgnoreBlank).
    bool Next(const String& ASeparators, String& AToken, bool AIgnoreBlank);
    // The rest as GetToken would leave it.
    String Rest() const { return fText.substr(fPos); }

private:
    String fText;
    size_t fPos = 0;
};
