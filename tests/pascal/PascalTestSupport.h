// Small helpers of the script-parser tests: token lists, message collectors, parsing a text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pascal/aoSimplePasPar.h"
#include "platform/rtl/StringList.h"
#include "system/uQRLMemoryStream.h"

struct TokenSeen {
    TptTokenKind Kind;
    String Text;
    TptTokenKind Ex;
};

// Records every message a lexer or parser sends.
class MessageLog : public TObject {
public:
    struct Entry {
        TMessageEventType Typ;
        String Msg;
        Integer X, Y;
    };
    void OnMessage(TObject*, TMessageEventType Typ, const String& Msg, Integer X, Integer Y) {
        Entries.push_back({Typ, Msg, X, Y});
    }
    TMessageEvent Handler() { return TMessageEvent(this, &MessageLog::OnMessage); }
    std::vector<Entry> Entries;
};

// Every raw token of the text up to the end (Next), or only the significant ones (NextNoJunk).
inline std::vector<TokenSeen> LexAll(const String& AText, bool ANoJunk = false, MessageLog* ALog = nullptr) {
    String text = AText;
    TLxBasePasLex lex;
    if (ALog) lex.OnMessage = ALog->Handler();
    lex.SetOrigin(text.c_str());
    std::vector<TokenSeen> tokens;
    if (ANoJunk)
        while (lex.IsJunk()) lex.Next();
    for (int guard = 0; lex.TokenID() != ptNull && guard < 10000; ++guard) {
        tokens.push_back({lex.TokenID(), lex.Token(), lex.ExID()});
        if (ANoJunk) lex.NextNoJunk();
        else lex.Next();
    }
    return tokens;
}

// A stream holding the UTF-16 text, as the parser expects it.
inline std::unique_ptr<TQRLMemoryStream> TextStream(const String& AText) {
    auto stream = std::make_unique<TQRLMemoryStream>();
    if (!AText.empty()) stream->WriteBuffer(AText.data(), Int64(AText.size() * sizeof(Char)));
    return stream;
}

inline std::unique_ptr<TStringList> Lines(const String& AText) {
    auto list = std::make_unique<TStringList>();
    list->SetTextStr(AText);
    return list;
}
