// SQL texts as the dynamic-SQL descriptors hand them to the tokenizer: byte 0 bit 0 reads the rest as UTF-16LE
// instead of Latin-1. The tokens must cover the text in order without a gap (their values put together give
// the text, up to where no rule matched), and a walk again from the first token gives the same tokens.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "backend/uSql.h"
#include "system/QALPcre.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    if (ASize == 0 || ASize > 64 * 1024) return 0;
    static const bool loaded = (InitializePCRE(), true);
    (void)loaded;
    String text;
    if (AData[0] & 1) {
        text.resize((ASize - 1) / 2);
        if (!text.empty()) std::memcpy(text.data(), AData + 1, text.size() * 2);
    } else {
        text.assign(AData + 1, AData + ASize);
    }
    IPtr<IQxSqlTokenizer> t;
    std::vector<TQxSqlToken> kinds;
    String covered;
    try {
        for (t = TQxSqlTokenizer::New(text); !t->GetEOF(); t->Next()) {
            kinds.push_back(t->GetCurrent()->GetToken());
            covered += t->GetCurrent()->GetValue();
        }
    } catch (const ENotMatched&) {
        // a character no rule takes: what was recognised before it still covers the text so far
    }
    if (text.compare(0, covered.size(), covered) != 0) FuzzFault("tokens do not cover the text", ToUtf8(covered));
    if (!t) return 0;
    t->First();
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (t->GetEOF() || t->GetCurrent()->GetToken() != kinds[i]) FuzzFault("a second walk gives other tokens");
        if (i + 1 < kinds.size()) t->Next(); // not beyond: the next would meet the unrecognised text again
    }
    return 0;
}
