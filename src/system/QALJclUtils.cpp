/*
 * Small helpers over the runtime library and the system resolver: text search and comparison,
 * machine and user identity, environment values and file lists. The file list has the longest
 * path: AdvBuildFileList splits a path into folder and mask and hands them to BuildList, which
 * scans the folder and then calls itself for subfolders. Results are appended to the caller's
 * vector, so its earlier content stays.
 */
#include "system/QALJclUtils.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysInfo.h"

namespace {

void BuildList(const String& AFolder, const String& AMask, Integer Attr, std::vector<String>& Files,
               TJclAttributeMatch AttributeMatch, TFileListOptions Options, const String& SubfoldersMask,
               const TFileMatchFunc& FileMatchFunc) {
    const bool fullNames = (Options & (1u << flFullNames)) != 0;
    const String folder = AFolder.empty() ? String() : IncludeTrailingPathDelimiter(AFolder);
    TSearchRec rec;
    if (FindFirst(folder + AMask, faAnyFile, rec) == 0) {
        do {
            if (rec.Name == u"." || rec.Name == u"..") continue;
            // The normal and symbolic-link bits are dropped first, so they cannot upset the
            // comparison. With a = 0x10 and Attr = 0x12, amSubsetOf accepts the entry (0x10 & 0x12
            // is a) and amSupersetOf rejects it (0x10 is not 0x12).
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
    // A second scan with * is needed because AMask filters the entries: under *.txt a folder named
    // sub would not be found.
    if (FindFirst(folder + u"*", faAnyFile, rec) == 0) {
        do {
            // Linked folders are not entered, so a link back to a parent cannot make the recursion
            // endless.
            if (rec.Name == u"." || rec.Name == u".." || (rec.Attr & faDirectory) == 0 || (rec.Attr & faSymLink) != 0)
                continue;
            if (masked && !SubfoldersMask.empty() && !MatchesMask(rec.Name, SubfoldersMask)) continue;
            // Deeper levels get flFullNames forced on, since a bare name would no longer tell
            // which folder it came from.
            BuildList(folder + rec.Name, AMask, Attr, Files, AttributeMatch, Options | (1u << flFullNames),
                      SubfoldersMask, FileMatchFunc);
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }
}

} // namespace

// AnsiLowerCase keeps the length, so positions in the lower-cased copies are positions in the texts.
String QALJclUtils::StrBefore(const String& SubStr, const String& S) {
    if (SubStr.empty()) return S;
    const size_t p = AnsiLowerCase(S).find(AnsiLowerCase(SubStr));
    return p == String::npos ? S : S.substr(0, p);
}

NativeInt QALJclUtils::StrCompare(const String& S1, const String& S2, bool CaseSensitive) {
    // Length decides first and the text only on a tie, so this is not alphabetical order: b
    // against aa gives 1 - 2 = -1. The casts keep the unsigned subtraction from wrapping.
    if (S1.size() != S2.size()) return static_cast<NativeInt>(S1.size()) - static_cast<NativeInt>(S2.size());
    if (CaseSensitive) return CompareStr(S1, S2);
    return CompareStr(AnsiLowerCase(S1), AnsiLowerCase(S2));
}

String QALJclUtils::StrUpper(const String& S) { return AnsiUpperCase(S); }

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
    // The text lands in the local buf, so the address list can be released before the text is
    // converted.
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
