// The session's repository storage: a hierarchical store of keys and named values.
#pragma once

#include "frame/uHostRepository.h"
#include "platform/rtl/Variants.h"

class TStrings;

enum TQxStorageDataType : uint8_t {
    qxUnknown, qxCurrency, qxBinary, qxBoolean, qxDateTime, qxFloat, qxInteger, qxAnsiString, qxString
};

// The roots of a repository after ROOT (ordinals 1 to 3).
constexpr TQxRootKey CURRENT_USER = static_cast<TQxRootKey>(1);
constexpr TQxRootKey CURRENT_MACHINE = static_cast<TQxRootKey>(2);
constexpr TQxRootKey CLASSES_ROOT = static_cast<TQxRootKey>(3);

// Keys are paths of names separated by "\": from the root when they begin with "\", else below the open
// key. Names compare without regard to case.
class IReposStorage : public IInterface {
public:
    QX_INTERFACE_ID("{8A4F2D61-3C5E-4B97-B1D8-6E0F9A2C7D35}")
    // Selects the root and resets the open key to "\".
    virtual void SetRootKey(TQxRootKey ARootKey) = 0;
    virtual bool OpenKey(const String& AKey, bool ACanCreate) = 0;
    virtual bool KeyExists(const String& AKey) = 0;
    // Deletes the key with everything below it.
    virtual bool DeleteKey(const String& AKey) = 0;
    virtual void GetKeyNames(TStrings* AList) = 0;
    virtual void GetValueNames(TStrings* AList) = 0;
    virtual bool ValueExists(const String& AName) = 0;
    // The empty variant for a missing value.
    virtual Variant ReadValue(const String& AName) = 0;
    virtual void WriteValue(const String& AName, const Variant& AValue) = 0;
    virtual bool DeleteValue(const String& AName) = 0;
    virtual TQxStorageDataType GetDataType(const String& AName) = 0;
    virtual void CloseKey() = 0;
    virtual String GetCurrentPath() = 0;
    virtual void SetTimestamp(const TGUID& AValue) = 0;
};
