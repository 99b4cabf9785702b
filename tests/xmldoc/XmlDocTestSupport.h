// Shared set-up of the XML document tests: the engine's parsers and the DOM vendor are registered,
// and the number formats are pinned.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/FormatSettings.h"
#include "runtime/EnvPins.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtladomxmldom.h"

class XmlDocFixture : public ::testing::Test {
protected:
    // The old formats are saved before they are replaced. The parsers are registered before the
    // DOM vendor, and TearDown undoes the steps in reverse order.
    void SetUp() override {
        fSavedFormat = FormatSettings;
        fLocale = std::make_unique<UserLocalePin>("sk_SK.UTF-8");
        FormatSettings = TFormatSettings::Create(u"sk-SK");
        InitializeRtlZideParsers();
        InitializeRtladomxmldom();
    }
    void TearDown() override {
        FinalizeRtladomxmldom();
        FinalizeRtlZideParsers();
        FormatSettings = fSavedFormat;
        fLocale.reset();
    }

    // Writes the low byte of each code unit first: u"A" with a mark gives FF FE 41 00.
    static TBytes Utf16le(const String& s, bool bom) {
        TBytes b;
        if (bom) b = {0xFF, 0xFE};
        for (Char c : s) {
            b.push_back(static_cast<uint8_t>(c & 0xFF));
            b.push_back(static_cast<uint8_t>(c >> 8));
        }
        return b;
    }
    static TBytes Utf8(const std::string& s) { return TBytes(s.begin(), s.end()); }

private:
    TFormatSettings fSavedFormat;
    std::unique_ptr<UserLocalePin> fLocale;
};

// Catches E and classes derived from it; anything else passes through to the test. The fixed text
// makes a missing exception visible in a failed comparison.
template <class E, class F> String MessageOf(F f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return u"<no exception>";
}
