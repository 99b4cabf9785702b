// The platform's registry, kept here as an INI file of the user's configuration folder
// ($XDG_CONFIG_HOME/KelvaraBank/registry.ini, else ~/.config/...). A section is a key by its full path
// ("HKEY_CURRENT_USER\Software\..."); strings are stored quoted, numbers as "dword:" and eight hex
// digits, as an exported registry file has them. Key and value names are matched without regard to case.
#pragma once

#include "platform/rtl/SysUtils.h"

using HKEY = NativeUInt;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

QX_EXCEPTION(ERegistryException, Exception)

class TRegistry : public TObject {
    QX_CLASS(TRegistry, TObject)
public:
    TRegistry() = default;

    HKEY RootKey() const { return fRootKey; }
    // Closes the open key.
    void SetRootKey(HKEY AValue);
    // AKey begins with "\": from the root, else below the open key. Creates the key and the keys above
    // it when ACanCreate; false when the key is missing (or the root unknown).
    bool OpenKey(const String& AKey, bool ACanCreate);
    bool OpenKeyReadOnly(const String& AKey);
    void CloseKey();
    bool KeyExists(const String& AKey);
    // Deletes the key with its values and subkeys.
    bool DeleteKey(const String& AKey);
    // The open key's path below the root, without a leading "\"; empty when none is open.
    const String& CurrentPath() const { return fCurrentPath; }
    bool HasCurrentKey() const { return fOpen; }

    bool ValueExists(const String& AName);
    // A missing value gives the empty string; a value of another kind raises ERegistryException.
    String ReadString(const String& AName);
    // A missing value or one of another kind raises ERegistryException.
    Integer ReadInteger(const String& AName);
    void WriteString(const String& AName, const String& AValue);
    void WriteInteger(const String& AName, Integer AValue);
    bool DeleteValue(const String& AName);
    // The names of the open key's values.
    std::vector<String> GetValueNames();

private:
    String ResolvePath(const String& AKey) const;
    void CheckOpen() const;

    HKEY fRootKey = HKEY_CURRENT_USER;
    String fCurrentPath;
    bool fOpen = false;
    bool fReadOnly = false;
};

// The file that holds the registry of this user.
String RegistryFileName();
// The text of a root key ("HKEY_CURRENT_USER"); empty for an unknown one.
String RootKeyName(HKEY AKey);
