// A few string, identity and file-list helpers in the form the framework uses them.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/SysUtils.h"

enum TJclAttributeMatch : uint8_t { amAny, amExact, amSubsetOf, amSupersetOf, amCustom };
enum TFileListOption : uint8_t { flFullNames, flRecursive, flMaskedSubfolders };
using TFileListOptions = uint8_t; // a set of TFileListOption: bit (1 << option)
using TFileMatchFunc = std::function<bool(Integer Attr, const String& FileName)>;

class QALJclUtils {
public:
    QALJclUtils() = delete;
    // The part of S before the first occurrence of SubStr (letter case ignored); S when there is none.
    static String StrBefore(const String& SubStr, const String& S);
    // 0 for the same text; otherwise the length difference, or for equal lengths the difference of the
    // first differing code units (case-folded unless CaseSensitive).
    static NativeInt StrCompare(const String& S1, const String& S2, bool CaseSensitive = false);
    static String StrUpper(const String& S);
    static String GetLocalComputerName();
    static String GetLocalUserName();
    static bool GetEnvironmentVar(const String& Name, String& Value, bool Expand = true);
    // The first IPv4 address of the host as dotted text; empty when it cannot be resolved.
    static String GetIPAddress(const String& HostName);
    // The folder of S with a trailing delimiter.
    static String PathExtractFileDirFixed(const String& S);
    // Lists the entries matching Path (folder and mask) whose attributes match Attr as AttributeMatch says.
    static bool AdvBuildFileList(const String& Path, Integer Attr, std::vector<String>& Files,
                                 TJclAttributeMatch AttributeMatch = amSupersetOf, TFileListOptions Options = 0,
                                 const String& SubfoldersMask = String(), const TFileMatchFunc& FileMatchFunc = nullptr);
};
