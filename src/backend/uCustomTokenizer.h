// A tokenizer driven by a table of token kinds with names and patterns; it knows only the last token, can
// give it back once, and reports errors with the line and column of the scan position.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "system/iQRLRegEx.h"

struct TQxTokenRec {
    String Name;
    String RegEx; // empty: never matched by a pattern
};

QX_EXCEPTION(EQxTokenError, Exception)

// Index 0 of the table is the end of the text, the last index the unknown token.
class TQxCustomTokenizer : public TObject {
    QX_CLASS(TQxCustomTokenizer, TObject)
public:
    explicit TQxCustomTokenizer(const String& AText);
    ~TQxCustomTokenizer() override;

    Integer Next(String& AValue);
    void CheckNext(Integer AToken, String& AValue);
    void PushLastTokenBack();
    [[noreturn]] void UnknownToken();
    [[noreturn]] void UnexpectedToken();
    [[noreturn]] void UnexpectedToken(Integer AExpectedToken);

    Integer Line() const;
    Integer Column() const;
    const String& Text() const { return fText; }
    Integer ActualOffset() const;
    String RemainingText() const;

protected:
    virtual bool IgnoreToken(Integer AToken);
    // The options the constructor gives the regular-expression object.
    virtual TQxRegEx::TQxPerlRegExOption GetRegExOptions();
    Integer MatchToken();
    String TokenName(Integer AToken) const;

    std::unique_ptr<TQxRegEx> fRegEx;
    String fText;
    Integer fLastToken = 0;
    String fLastValue;
    bool fReturnLastToken = false;
    Integer fLastStart = 1; // scan position where the last token began
    std::vector<TQxTokenRec> fTokens;
};
