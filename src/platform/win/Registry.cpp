/*
 * Keeps registry keys and values in a text file and serves them through TRegistry. Nothing is
 * cached between calls: an operation on stored data takes gLock, loads the whole file into a
 * TStore, finds the section by its FullPath and, after a change, saves the whole store again. The
 * object itself holds the root, the current path and the open and read-only flags, so OpenKey has
 * to come before values are read or written. gLock is not recursive: a method that holds it must
 * not call another that takes it, and WriteData takes it on behalf of the two Write methods.
 */
#include "platform/win/Registry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysInfo.h"
#include "platform/rtl/FalseAlarms.h"

namespace {

// One lock for every registry object of the process: each operation reads the file and writes it back.
std::mutex gLock;

struct TValue {
    std::string Name;
    std::string Data; // as stored: "\"...\"" or "dword:XXXXXXXX"
};
// Path is the full path with the root's name. Keys form a flat list, so a key and its subkeys are
// tied together by the text of their paths alone.
struct TKey {
    std::string Path;
    std::vector<TValue> Values;
};
using TStore = std::vector<TKey>;

// Serves comparison only; names are stored in the case they were first written with.
std::string Lower(const std::string& s) {
    return ToUtf8(AnsiLowerCase(FromUtf8(s)));
}
// The exact comparison comes first and spares equal names the conversion in Lower.
bool SameName(const std::string& a, const std::string& b) { return a == b || Lower(a) == Lower(b); }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Names are quoted with the same escapes as string data, so that "=" and "]" may appear in them.
std::string Quote(const std::string& s) {
    std::string r = "\"";
    for (char c : s) {
        switch (c) {
        // The backslash must be doubled, or reading would take it for the start of an escape:
        // C:\new is stored as C:\\new, and Unquote gets back a backslash and an n, not a line
        // break.
        case '\\': r += "\\\\"; break;
        case '"': r += "\\\""; break;
        // A raw line break would end the line that Load reads and cut the value in two.
        case '\n': r += "\\n"; break;
        case '\r': r += "\\r"; break;
        default: r += c;
        }
    }
    return r + "\"";
}
// Reads a quoted text at APos; false when the text there is not one.
bool Unquote(const std::string& s, size_t& APos, std::string& AOut) {
    // APos moves only on success, to the place behind the closing quote, where Load expects the
    // equals sign.
    if (APos >= s.size() || s[APos] != '"') return false;
    AOut.clear();
    for (size_t i = APos + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            APos = i + 1;
            return true;
        }
        if (c == '\\' && i + 1 < s.size()) {
            c = s[++i];
            // Any escaped character other than n and r stands for itself, which covers the quote
            // and the backslash.
            AOut += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            AOut += c;
        }
    }
    return false;
}

// A file that cannot be opened gives an empty store, so before the first Save there are simply no
// keys. Comment lines and lines that are neither a section nor a named value are skipped, so the
// next Save does not write them back.
TStore Load(const String& AFile) {
    TStore store;
    std::ifstream f(ToUtf8(AFile), std::ios::binary);
    if (!f) return store;
    std::string line;
    while (std::getline(f, line)) {
        // This also takes off the carriage return of a Windows line end. Blanks inside quoted data
        // stay, since the closing quote ends the line.
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            // Takes off the brackets: [A\B] has 5 characters, and the 3 from position 1 are A\B.
            store.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        // A value above the first section belongs to no key.
        if (store.empty()) continue;
        size_t pos = 0;
        std::string name;
        if (!Unquote(line, pos, name) || pos >= line.size() || line[pos] != '=') continue;
        // The data stays in its stored form; ReadString and ReadInteger interpret it when asked,
        // and Save writes it back unchanged.
        store.back().Values.push_back({name, line.substr(pos + 1)});
    }
    return store;
}

// Writes a temporary file beside the target and renames it over the target, so a reader sees the
// old file or the complete new one. The process id in the name keeps two processes off each
// other's temporary file, as gLock reaches no further than this process.
void Save(const String& AFile, const TStore& AStore) {
    const std::string path = ToUtf8(AFile);
    ForceDirectories(ExtractFilePath(AFile));
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) throw ERegistryException(Format(u"Failed to write the registry file %s", {AFile}));
        for (const TKey& k : AStore) {
            f << '[' << k.Path << "]\n";
            for (const TValue& v : k.Values) f << Quote(v.Name) << '=' << v.Data << '\n';
            f << '\n';
        }
        // Flushed and checked before the rename: a full disk has to show here, while the old file
        // is still in place.
        if (!f.flush()) throw ERegistryException(Format(u"Failed to write the registry file %s", {AFile}));
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw ERegistryException(Format(u"Failed to write the registry file %s", {AFile}));
    }
}

// The pointer leads into the store's vector, so adding or erasing a key makes it invalid.
TKey* FindKey(TStore& AStore, const std::string& APath) {
    for (TKey& k : AStore)
        if (SameName(k.Path, APath)) return &k;
    return nullptr;
}
TValue* FindValue(TKey& AKey, const std::string& AName) {
    for (TValue& v : AKey.Values)
        if (SameName(v.Name, AName)) return &v;
    return nullptr;
}

// "HKEY_CURRENT_USER\Software\X" for the root and the path below it.
std::string FullPath(HKEY ARoot, const String& APath) {
    std::string r = ToUtf8(RootKeyName(ARoot));
    KB_RESTRICT_FALSE_ALARM_BEGIN
    if (!APath.empty()) r += "\\" + ToUtf8(APath);
    KB_RESTRICT_FALSE_ALARM_END
    return r;
}

} // namespace

// OpenKey and KeyExists take the empty text as the sign of an unknown root and stop before they
// touch the file.
String RootKeyName(HKEY AKey) {
    switch (AKey) {
    case HKEY_CLASSES_ROOT: return u"HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return u"HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return u"HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return u"HKEY_USERS";
    case HKEY_CURRENT_CONFIG: return u"HKEY_CURRENT_CONFIG";
    default: return String();
    }
}

String RegistryFileName() {
    String base = GetEnvironmentVariable(u"XDG_CONFIG_HOME");
    if (base.empty()) base = IncludeTrailingPathDelimiter(GetEnvironmentVariable(u"HOME")) + u".config";
    return IncludeTrailingPathDelimiter(base) + u"KelvaraBank" + PathDelim + u"registry.ini";
}

void TRegistry::SetRootKey(HKEY AValue) {
    // fCurrentPath is relative to the root, so it must not survive a change of root.
    CloseKey();
    fRootKey = AValue;
}

// With Software\A open, B gives Software\A\B, \B gives B, and an empty AKey gives the open key
// itself. Trailing backslashes are dropped to match the section names, so a lone backslash gives
// the empty path, which means the root.
String TRegistry::ResolvePath(const String& AKey) const {
    String path;
    if (!AKey.empty() && AKey[0] == u'\\') path = AKey.substr(1);
    else if (fOpen && !fCurrentPath.empty()) path = AKey.empty() ? fCurrentPath : fCurrentPath + u"\\" + AKey;
    else path = AKey;
    while (!path.empty() && path.back() == u'\\') path.pop_back();
    return path;
}

// Every failure returns before the fields are set, so a key that was open before stays open. The
// root needs no section of its own and opens even with an empty store.
bool TRegistry::OpenKey(const String& AKey, bool ACanCreate) {
    if (RootKeyName(fRootKey).empty()) return false;
    const String path = ResolvePath(AKey);
    std::lock_guard<std::mutex> g(gLock);
    const String file = RegistryFileName();
    TStore store = Load(file);
    if (!path.empty() && !FindKey(store, FullPath(fRootKey, path))) {
        if (!ACanCreate) return false;
        // every key above the new one exists too
        String part;
        size_t start = 0;
        while (true) {
            // For A\B\C the parts are A, A\B and A\B\C; at the last one find gives npos, substr
            // takes the whole path and the loop ends.
            const size_t cut = path.find(u'\\', start);
            part = path.substr(0, cut);
            if (!FindKey(store, FullPath(fRootKey, part))) store.push_back({FullPath(fRootKey, part), {}});
            if (cut == String::npos) break;
            start = cut + 1;
        }
        try {
            Save(file, store);
        } catch (const ERegistryException&) {
            return false; // the key cannot be created
        }
    }
    fCurrentPath = path;
    fOpen = true;
    fReadOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const String& AKey) {
    const bool ok = OpenKey(AKey, false);
    // Must come after OpenKey, which clears the flag. A failed call leaves the flag as it was.
    if (ok) fReadOnly = true;
    return ok;
}

void TRegistry::CloseKey() {
    fOpen = false;
    fReadOnly = false;
    fCurrentPath.clear();
}

bool TRegistry::KeyExists(const String& AKey) {
    if (RootKeyName(fRootKey).empty()) return false;
    const String path = ResolvePath(AKey);
    // A known root exists even without a section in the file.
    if (path.empty()) return true;
    std::lock_guard<std::mutex> g(gLock);
    TStore store = Load(RegistryFileName());
    return FindKey(store, FullPath(fRootKey, path)) != nullptr;
}

bool TRegistry::DeleteKey(const String& AKey) {
    const String path = ResolvePath(AKey);
    // The empty path means the root, which cannot be deleted.
    if (path.empty()) return false;
    std::lock_guard<std::mutex> g(gLock);
    const String file = RegistryFileName();
    TStore store = Load(file);
    const std::string full = Lower(FullPath(fRootKey, path));
    const size_t before = store.size();
    std::erase_if(store, [&](const TKey& k) {
        const std::string p = Lower(k.Path);
        // The backslash belongs to the compared prefix: deleting Software\X takes Software\X\Y
        // along but leaves Software\XY.
        return p == full || p.compare(0, full.size() + 1, full + "\\") == 0;
    });
    if (store.size() == before) return false;
    Save(file, store);
    return true;
}

void TRegistry::CheckOpen() const {
    if (!fOpen) throw ERegistryException(u"No registry key is open");
}

bool TRegistry::ValueExists(const String& AName) {
    if (!fOpen) return false;
    std::lock_guard<std::mutex> g(gLock);
    TStore store = Load(RegistryFileName());
    TKey* key = FindKey(store, FullPath(fRootKey, fCurrentPath));
    return key && FindValue(*key, ToUtf8(AName));
}

String TRegistry::ReadString(const String& AName) {
    CheckOpen();
    std::lock_guard<std::mutex> g(gLock);
    TStore store = Load(RegistryFileName());
    TKey* key = FindKey(store, FullPath(fRootKey, fCurrentPath));
    TValue* v = key ? FindValue(*key, ToUtf8(AName)) : nullptr;
    if (!v) return String();
    size_t pos = 0;
    std::string text;
    // Stored numbers do not begin with a quote, so they fail here and are not returned as text.
    if (!Unquote(v->Data, pos, text)) throw ERegistryException(Format(u"Invalid data type for '%s'", {AName}));
    return FromUtf8(text);
}

Integer TRegistry::ReadInteger(const String& AName) {
    CheckOpen();
    std::lock_guard<std::mutex> g(gLock);
    TStore store = Load(RegistryFileName());
    TKey* key = FindKey(store, FullPath(fRootKey, fCurrentPath));
    TValue* v = key ? FindValue(*key, ToUtf8(AName)) : nullptr;
    // 14 is the 6 characters of the prefix and eight hex digits. Data shorter than the prefix just
    // compares as different.
    if (!v || v->Data.compare(0, 6, "dword:") != 0 || v->Data.size() != 14)
        throw ERegistryException(Format(u"Invalid data type for '%s'", {AName}));
    // The cast brings back negative numbers: ffffffff is read as -1.
    return static_cast<Integer>(std::strtoul(v->Data.c_str() + 6, nullptr, 16));
}

namespace {
void WriteData(HKEY ARoot, const String& APath, const String& AName, const std::string& AData) {
    std::lock_guard<std::mutex> g(gLock);
    const String file = RegistryFileName();
    TStore store = Load(file);
    TKey* key = FindKey(store, FullPath(ARoot, APath));
    // An open key may have no section: the root gets one with its first value, and a key may have
    // been deleted after it was opened.
    if (!key) {
        store.push_back({FullPath(ARoot, APath), {}});
        key = &store.back();
    }
    if (TValue* v = FindValue(*key, ToUtf8(AName))) v->Data = AData;
    else key->Values.push_back({ToUtf8(AName), AData});
    Save(file, store);
}
} // namespace

void TRegistry::WriteString(const String& AName, const String& AValue) {
    CheckOpen();
    if (fReadOnly) throw ERegistryException(Format(u"Failed to set data for '%s'", {AName}));
    WriteData(fRootKey, fCurrentPath, AName, Quote(ToUtf8(AValue)));
}

void TRegistry::WriteInteger(const String& AName, Integer AValue) {
    CheckOpen();
    if (fReadOnly) throw ERegistryException(Format(u"Failed to set data for '%s'", {AName}));
    char buf[16];
    // Padded to the eight digits that ReadInteger demands: 10 gives 0000000a, -1 gives ffffffff.
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(AValue));
    WriteData(fRootKey, fCurrentPath, AName, std::string("dword:") + buf);
}

bool TRegistry::DeleteValue(const String& AName) {
    // A read-only key is refused with false, where the two Write methods raise an exception.
    if (!fOpen || fReadOnly) return false;
    std::lock_guard<std::mutex> g(gLock);
    const String file = RegistryFileName();
    TStore store = Load(file);
    TKey* key = FindKey(store, FullPath(fRootKey, fCurrentPath));
    if (!key) return false;
    const std::string name = ToUtf8(AName);
    const size_t before = key->Values.size();
    std::erase_if(key->Values, [&](const TValue& v) { return SameName(v.Name, name); });
    if (key->Values.size() == before) return false;
    Save(file, store);
    return true;
}

std::vector<String> TRegistry::GetValueNames() {
    std::vector<String> names;
    if (!fOpen) return names;
    std::lock_guard<std::mutex> g(gLock);
    TStore store = Load(RegistryFileName());
    if (TKey* key = FindKey(store, FullPath(fRootKey, fCurrentPath)))
        for (const TValue& v : key->Values) names.push_back(FromUtf8(v.Name));
    return names;
}
