#include "system/QALJclUtils.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

#include <unicode/uchar.h>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysInfo.h"

namespace {

Char FoldUnit(Char c) { return static_cast<Char>(u_foldCase(c, U_FOLD_CASE_DEFAULT)); }

void BuildList(const String& AFolder, const String& AMask, Integer Attr, std::vector<String>& Files,
               TJclAttributeMatch AttributeMatch, TFileListOptions Options, const String& SubfoldersMask,
               const TFileMatchFunc& FileMatchFunc) {
    const bool fullNames = (Options & (1u << flFullNames)) != 0;
    const String folder = AFolder.empty() ? String() : IncludeTrailingPathDelimiter(AFolder);
    TSearchRec rec;
    if (FindFirst(folder + AMask, faAnyFile, rec) == 0) {
        do {
            if (rec.Name == u"." || rec.Name == u"..") continue;
            const Integer a = rec.Attr & ~(faNormal | faSymLink);
            bool match = false;
            switch (AttributeMatch) {
            case amAny: match = true; break;
            case amExact: match = a == Attr; break;
            case amSubsetOf: match = (a & Attr) == a; break;
            case amSupersetOf: match = (a & Attr) == Attr; break;
            case amCustom: match = FileMatchFunc && FileMatchFunc(a, folder + rec.Name); break;
            }
            if (match) Files.push_back(fullNames ? folder + rec.Name : rec.Name);
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }
    if ((Options & (1u << flRecursive)) == 0) return;
    const bool masked = (Options & (1u << flMaskedSubfolders)) != 0;
    if (FindFirst(folder + u"*", faAnyFile, rec) == 0) {
        do {
            if (rec.Name == u"." || rec.Name == u".." || (rec.Attr & faDirectory) == 0 || (rec.Attr & faSymLink) != 0)
                continue;
            if (masked && !SubfoldersMask.empty() && !MatchesMask(rec.Name, SubfoldersMask)) continue;
            BuildList(folder + rec.Name, AMask, Attr, Files, AttributeMatch, Options | (1u << flFullNames),
                      SubfoldersMask, FileMatchFunc);
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }
}

} // namespace

String QALJclUtils::StrBefore(const String& SubStr, const String& S) {
    if (SubStr.empty() || S.empty() || SubStr.size() > S.size()) return S;
    for (size_t i = 0; i + SubStr.size() <= S.size(); ++i) {
        size_t k = 0;
        while (k < SubStr.size() && FoldUnit(S[i + k]) == FoldUnit(SubStr[k])) ++k;
        if (k == SubStr.size()) return S.substr(0, i);
    }
    return S;
}

NativeInt QALJclUtils::StrCompare(const String& S1, const String& S2, bool CaseSensitive) {
    if (S1.size() != S2.size()) return static_cast<NativeInt>(S1.size()) - static_cast<NativeInt>(S2.size());
    for (size_t i = 0; i < S1.size(); ++i) {
        const Char a = CaseSensitive ? S1[i] : FoldUnit(S1[i]);
        const Char b = CaseSensitive ? S2[i] : FoldUnit(S2[i]);
        if (a != b) return static_cast<NativeInt>(a) - static_cast<NativeInt>(b);
    }
    return 0;
}

String QALJclUtils::StrUpper(const String& S) {
    String r = S;
    for (Char& c : r) c = static_cast<Char>(u_toupper(c));
    return r;
}

String QALJclUtils::GetLocalComputerName() { return GetComputerName(); }

String QALJclUtils::GetLocalUserName() { return GetLoginUserName(); }

bool QALJclUtils::GetEnvironmentVar(const String& Name, String& Value, bool Expand) {
    if (!FindEnvironmentVariable(Name, Value)) return false;
    if (Expand) Value = ExpandEnvironmentStrings(Value);
    return true;
}

String QALJclUtils::GetIPAddress(const String& HostName) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (HostName.empty() || ::getaddrinfo(ToUtf8(HostName).c_str(), nullptr, &hints, &res) != 0 || !res) return String();
    char buf[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
    const char* text = ::inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
    ::freeaddrinfo(res);
    return text ? FromUtf8(text) : String();
}

String QALJclUtils::PathExtractFileDirFixed(const String& S) { return IncludeTrailingPathDelimiter(ExtractFileDir(S)); }

bool QALJclUtils::AdvBuildFileList(const String& Path, Integer Attr, std::vector<String>& Files,
                                   TJclAttributeMatch AttributeMatch, TFileListOptions Options,
                                   const String& SubfoldersMask, const TFileMatchFunc& FileMatchFunc) {
    if (AttributeMatch == amCustom && !FileMatchFunc) return false;
    String mask = ExtractFileName(Path);
    if (mask.empty()) mask = u"*";
    BuildList(ExtractFileDir(Path), mask, Attr, Files, AttributeMatch, Options, SubfoldersMask, FileMatchFunc);
    return true;
}
