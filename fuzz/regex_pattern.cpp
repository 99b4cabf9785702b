// Regular-expression patterns, subjects and replacement templates of any shape: compiling, matching, walking
// the matches, replacing, reading captures by number and name, and the DFA matcher answer or raise the
// framework's errors, never crash or hang. Byte 0: bits 0-6 the options of TQxRegEx, bit 7 the rest is
// UTF-16LE instead of Latin-1. The rest: pattern, subject and template separated by U+0001.
#include <cstdint>
#include <cstring>

#include "system/QALJclPCRE.h"
#include "system/QALPcre.h"
#include "system/iQRLRegEx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16 * 1024) return 0;
    static const bool loaded = (InitializePCRE(), true);
    (void)loaded;
    const uint8_t flags = data[0];
    String text;
    if (flags & 0x80) {
        text.resize((size - 1) / 2);
        if (!text.empty()) std::memcpy(text.data(), data + 1, text.size() * 2);
    } else {
        text.assign(data + 1, data + size);
    }
    String parts[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t end = i < 2 ? text.find(u'\x01', start) : String::npos;
        parts[i] = text.substr(start < text.size() ? start : text.size(), end == String::npos ? String::npos : end - start);
        if (end == String::npos) break;
        start = end + 1;
    }
    // A template may name the whole subject ("$_") at every match, so a replacement grows with the square
    // of the subject times the template; only inputs whose result stays small are replaced.
    const double growth = double(parts[1].size() + 1) * double(parts[1].size() + 1) * double(parts[2].size() + 1);
    const bool replace = growth <= double(1 << 24);
    TQxRegEx::TQxPerlRegExOption options;
    options.Bits = flags & 0x7F;
    try {
        TQxRegEx re;
        re.SetOptions(options);
        re.SetRegEx(parts[0]);
        re.SetSubject(parts[1]);
        re.SetReplacement(parts[2]);
        int rounds = 0;
        while (re.MatchAgain() && ++rounds < 64) {
            const Integer n = re.SubExpressionCount();
            for (Integer i = 0; i <= n; ++i) {
                re.GetSubExpressions(i);
                re.GetSubExpressionOffsets(i);
            }
            re.MatchedExpression();
        }
        re.SetSubject(parts[1]);
        if (replace && re.Match()) re.Replace();
        TJclWideRegEx& engine = re.Engine();
        const Integer names = engine.CaptureNameCount();
        for (Integer i = 0; i < names && i < 16; ++i) engine.IsNameValid(engine.GetCaptureName(i));
    } catch (const Exception&) {
    }
    try {
        TJclWideRegEx dfa;
        dfa.SetDfaMode(true);
        dfa.SetCaptureCount(8);
        if (!parts[0].empty() && dfa.Compile(parts[0], false) && dfa.Match(parts[1], 1))
            for (Integer i = 0; i < dfa.CaptureCount(); ++i) dfa.GetCapture(i);
    } catch (const Exception&) {
    }
    String s = parts[1];
    try {
        if (replace) QRLRegEx::Replace(s, parts[0], parts[2]);
        TQxRegEx::EscapeRegExChars(parts[1]);
    } catch (const Exception&) {
    }
    return 0;
}
