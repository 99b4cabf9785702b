// A tokenizer rule that recognises its token by a regular expression anchored at the scan position.
#pragma once

#include <functional>
#include <memory>

#include "backend/uTokenizer.h"
#include "system/iQRLRegEx.h"

template <class T> class TQxRegExTokenizerRule : public TQxTokenizerRule<T> {
public:
    using TCorrectValue = std::function<String(const String&)>;

    TQxRegExTokenizerRule(const String& AData, T AToken, const String& ARegEx, TCorrectValue ACorrectValue = {})
        : TQxRegExTokenizerRule(std::make_shared<const String>(AData), AToken, ARegEx, std::move(ACorrectValue)) {}
    // The rules of one tokenizer share its text: one copy of it, whatever the number of rules.
    TQxRegExTokenizerRule(std::shared_ptr<const String> AData, T AToken, const String& ARegEx,
                          TCorrectValue ACorrectValue = {})
        : TQxTokenizerRule<T>(AToken), fRegEx(std::make_unique<TQxRegEx>()), fCorrectValue(std::move(ACorrectValue)) {
        fRegEx->SetOptions({TQxRegEx::preCaseLess, TQxRegEx::preAnchored});
        fRegEx->SetSubject(std::move(AData));
        fRegEx->SetRegEx(ARegEx);
    }

    bool Match(Integer& ADataPos) override {
        fRegEx->SetStart(ADataPos);
        fMatchedValue.clear();
        if (!fRegEx->MatchAgain()) return false;
        ADataPos = fRegEx->Start();
        fMatchedValue = fRegEx->MatchedExpression();
        if (fCorrectValue) fMatchedValue = fCorrectValue(fMatchedValue);
        return true;
    }
    String GetValue() override { return fMatchedValue; }

private:
    std::unique_ptr<TQxRegEx> fRegEx;
    String fMatchedValue;
    TCorrectValue fCorrectValue;
};
