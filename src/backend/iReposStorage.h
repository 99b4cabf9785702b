// The repository's storage: a hierarchical store of keys and named, typed values, and the services of
// the application context through which a repository obtains one (the local-storage cache and the
// component factory that makes the local and the server storage components).
#pragma once

#include "platform/rtl/Variants.h"

class TStrings;

enum TQxRootKey : uint8_t { ROOT, CURRENT_USER, CURRENT_MACHINE, CLASSES_ROOT };

enum TQxStorageDataType : uint8_t {
    qxUnknown, qxCurrency, qxBinary, qxBoolean, qxDateTime, qxFloat, qxInteger, qxAnsiString, qxString
};

// Keys are paths of names separated by "\": from the root when they begin with "\", else below the
// current key. Names compare without regard to case. Every Boolean answer means success.
class IQxComStorage : public IInterface {
public:
    QX_INTERFACE_ID("{6F6DC081-1FF4-11D1-8D57-B4B12E3D801B}")
    virtual String Get_CurrentMachine() = 0;
    // The current key as OpenKey takes it ("\" at the root).
    virtual String Get_CurrentPath() = 0;
    virtual String Get_CurrentUser() = 0;
    virtual String Get_FileName() = 0;
    virtual String Get_Id() = 0;
    virtual TQxRootKey Get_RootKey() = 0;
    // Selects the root and makes "\" the current key.
    virtual void Set_RootKey(TQxRootKey ARootKey) = 0;
    virtual String Get_RootPath() = 0;
    // Releases what the storage holds for its user (key locks).
    virtual void Close() = 0;
    virtual void CloseKey() = 0;
    // Returns to the parent of the current key.
    virtual bool CloseStorage() = 0;
    virtual bool CreateKey(const String& AKey) = 0;
    // Deletes the key with everything below it; the root itself stays.
    virtual bool DeleteKey(const String& AKey) = 0;
    virtual bool DeleteValue(const String& AName) = 0;
    // AValue becomes a two-element array: the type and the size in bytes.
    virtual bool GetDataInfo(const String& AValueName, Variant& AValue) = 0;
    // -1 for a missing value.
    virtual Integer GetDataSize(const String& AValueName) = 0;
    virtual TQxStorageDataType GetDataType(const String& AValueName) = 0;
    // AValue becomes a five-element array: subkeys, longest subkey name, values, longest value name,
    // largest value size.
    virtual bool GetKeyInfo(Variant& AValue) = 0;
    virtual void GetKeyNames(TStrings* AStrings) = 0;
    virtual String GetStringOfType(TQxStorageDataType AValue) = 0;
    virtual void GetValueNames(TStrings* AStrings) = 0;
    virtual bool HasSubKeys() = 0;
    virtual bool KeyExists(const String& AKey) = 0;
    // Loads a subtree from a file into the current key (the form SaveKey writes, or plain INI text whose
    // sections are subkeys and whose entries are string values).
    virtual bool LoadKey(const String& AFileName) = 0;
    // Locks the current key for this storage; AWasUnLocked tells whether it was free before.
    virtual bool LockKey(bool& AWasUnLocked) = 0;
    // Copies (ADelete: moves) a key with everything below it; False when the target exists.
    virtual bool MoveKey(const String& AnOldName, const String& ANewName, bool ADelete) = 0;
    virtual void Open(const String& AMachineName, const String& AUserName) = 0;
    virtual bool OpenKey(const String& AKey, bool ACanCreate) = 0;
    // The value as written (a byte array for binary data); Unassigned for a missing value.
    virtual Variant ReadData(const String& AName) = 0;
    // ANames: names each followed by ";" (the last ";" may be left out); AValues: an array whose element
    // i receives value i (made when AValues holds no array large enough).
    virtual void ReadValues(const String& ANames, Variant& AValues) = 0;
    // False when the key does not exist (without ACanCreate) or a named value is missing.
    virtual bool ReadValuesEx(const String& AKey, bool ACanCreate, bool AStayIn, const String& ANames,
                              Variant& AValues) = 0;
    // Gives the key AnOldName the name ANewName.
    virtual bool RenameStorage(const String& AnOldName, const String& ANewName) = 0;
    virtual bool RenameValue(const String& AnOldName, const String& ANewName) = 0;
    virtual bool SaveKey(const String& AFileName) = 0;
    virtual bool UnLockKey() = 0;
    virtual bool ValueExists(const String& AName) = 0;
    virtual void WriteData(const String& AName, const Variant& ABuffer) = 0;
    virtual void WriteValues(const String& ANames, const Variant& AValues) = 0;
    virtual bool WriteValuesEx(const String& AKey, bool ACanCreate, bool AStayIn, const String& ANames,
                               const Variant& AValues) = 0;
    virtual TBytes GetStorageBytes() = 0;
    // Changes whenever the stored tree changes.
    virtual TGUID GetTimestamp() = 0;
};

// Renews a storage's timestamp (the backend's repository command).
class IQxStorageTimestamp : public IInterface {
public:
    QX_INTERFACE_ID("{0E4C7A92-5B1D-4F36-A8E2-7C9D1B3F5A64}")
    virtual void SetTimestamp(const TGUID& AValue) = 0;
};

// The server storage component's own interface, through which its storage is reached.
class IQxServerComStorage : public IInterface {
public:
    QX_INTERFACE_ID("{60E7A003-6E7B-442C-BAE7-CFFE99341B3F}")
};

// Keeps local storages for reuse.
class IQxLocalStorageCache : public IInterface {
public:
    QX_INTERFACE_ID("{2C6F0E59-41D3-4E7A-9A0B-5D8E1F3C7A62}")
    // A storage for one holder, or nil.
    virtual void GetStorage(IPtr<IQxComStorage>& AStorage) = 0;
    // Takes back a storage handed out before.
    virtual void ReturnStorage(const IPtr<IQxComStorage>& AStorage) = 0;
};

// The local-storage service of the application context.
class IQxLocalStorageACe : public IInterface {
public:
    QX_INTERFACE_ID("{398F240E-8809-4CE7-9175-983B96189526}")
    // Nil when the service keeps no cache.
    virtual IPtr<IQxLocalStorageCache> GetLocalStorageCache() = 0;
};

// Makes the host's components by class ID.
class IQxComponentFactory : public IInterface {
public:
    QX_INTERFACE_ID("{87AC64E0-87FF-4CA5-B81C-AD494942703D}")
    // AComponent stays nil for a class the factory does not make.
    virtual void CreateComponent(const TGUID& AClassID, IPtr<IInterface>& AComponent) = 0;
};

// The class IDs of the storage components.
constexpr TGUID CLSID_QxLocalStorage = QxGuid("{6F6DC082-1FF4-11D1-8D57-B4B12E3D801B}");
constexpr TGUID CLSID_QxServerStorage = QxGuid("{7F6DC082-1FF4-11D1-8D57-B4B12E3D801B}");
