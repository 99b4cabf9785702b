// The repository: the framework's hierarchical key/value store over the host's storage (local or server),
// with the path of the current key cached, typed values and a readable text export of a key subtree.
#pragma once

#include "backend/iReposStorage.h"
#include "system/iAppContext.h"

class TStrings;

enum TQxTypeOpen : uint8_t { toReadOnly, toWriteOnly };

struct TQxKeyInfo {
    Integer NumSubKeys = 0;
    Integer MaxSubKeyLen = 0;
    Integer NumValues = 0;
    Integer MaxValueLen = 0;
    Integer MaxDataLen = 0;
};

struct TQxDataInfo {
    TQxStorageDataType DataType = qxUnknown;
    Integer DataSize = 0;
};

QX_EXCEPTION(ERepositoryAlreadyAssigned, Exception)

class TQxRepository : public TObject {
    QX_CLASS(TQxRepository, TObject)
public:
    // AAppContext must be given; AUseLocalStorage chooses the local storage, else the server storage.
    TQxRepository(const IPtr<IQxApplicationContext>& AAppContext, bool AUseLocalStorage);
    // Closes the storage (its failures are swallowed) and hands a local storage back to its cache.
    ~TQxRepository() override;

    String FileName();
    String CurrentUser();
    String CurrentMachine();
    // From the cache; asked from the storage only when the cache is empty.
    String CurrentPath();
    TQxRootKey RootKey() const { return fCachedRoot; }
    // Also makes "\" the current key, even when the root does not change.
    void SetRootKey(TQxRootKey AValue);
    // Nil when no storage could be obtained.
    IQxComStorage* Storage() const { return fStorage.get(); }

    bool OpenKey(const String& Key, bool CanCreate);
    void CloseKey();
    // Returns to the parent of the current key.
    bool CloseStorage();
    bool CreateKey(const String& Key);
    bool DeleteKey(const String& Key);
    bool MoveKey(const String& OldName, const String& NewName, bool Delete);
    bool RenameKey(const String& OldName, const String& NewName);
    bool KeyExists(const String& Key);
    bool HasSubKeys();
    void GetKeyNames(TStrings* Strings);
    void GetValueNames(TStrings* Strings);
    // Leaves Value as it was when the storage answers False.
    bool GetKeyInfo(TQxKeyInfo& Value);
    bool LockKey(bool& WasUnLocked);
    bool UnLockKey();
    bool LoadKey(const String& FileName);
    bool SaveKey(const String& FileName);
    // The current key's subtree as UTF-8 text: "[path]" lines, "name=type:value" lines, then one empty
    // line and the subkeys. Restores the current key also when the export fails.
    bool SaveKeyToText(const String& FileName);

    bool ValueExists(const String& Name);
    bool DeleteValue(const String& Name);
    bool RenameValue(const String& OldName, const String& NewName);
    bool GetDataInfo(const String& ValueName, TQxDataInfo& Value);
    Integer GetDataSize(const String& ValueName);
    TQxStorageDataType GetDataType(const String& ValueName);

    bool ReadBool(const String& Name);
    Currency ReadCurrency(const String& Name);
    TDateTime ReadDate(const String& Name);
    TDateTime ReadDateTime(const String& Name);
    Double ReadFloat(const String& Name);
    Integer ReadInteger(const String& Name);
    String ReadString(const String& Name);
    TDateTime ReadTime(const String& Name);
    void WriteBool(const String& Name, bool Value);
    void WriteCurrency(const String& Name, Currency Value);
    void WriteDate(const String& Name, TDateTime Value);
    void WriteDateTime(const String& Name, TDateTime Value);
    void WriteFloat(const String& Name, Double Value);
    void WriteInteger(const String& Name, Integer Value);
    void WriteString(const String& Name, const String& Value);
    void WriteTime(const String& Name, TDateTime Value);
    // Buffer must be nil (QxError 1800 otherwise); it receives a block from std::malloc that the caller
    // frees with std::free. Answers the size; 0 (and Buffer nil) when the value is no array.
    Integer ReadBinaryData(const String& Name, void*& Buffer);
    void WriteBinaryData(const String& Name, const void* Value, Integer Size);

    void ReadValues(const String& Names, Variant& Values);
    void WriteValues(const String& Names, const Variant& Values);
    bool ReadValuesEx(const String& Key, bool CanCreate, bool StayIn, const String& Names, Variant& Values);
    bool WriteValuesEx(const String& Key, bool CanCreate, bool StayIn, const String& Names, const Variant& Values);

private:
    // Obtains the storage: the local one from the local-storage cache or the component factory, the
    // server one from the component factory.
    IPtr<IQxComStorage> CreateStorage();
    IQxComStorage& S();
    // The cached path after a successful open of Key.
    void FollowOpen(const String& Key);
    void ExportKey(const String& AKey, TStrings* ALines);

    IPtr<IQxComStorage> fStorage;
    TQxRootKey fCachedRoot = ROOT;
    String fCachedKey;
    IPtr<IQxApplicationContext> fAppContext;
    bool fUseLocalStorage;
};

// Lets the frame's repository (frame/uHostRepository, which lies below the backend) be served by this one
// for contexts that offer the storage services; Finalize returns the frame to its in-process store.
void InitializeuRepos();
void FinalizeuRepos();
