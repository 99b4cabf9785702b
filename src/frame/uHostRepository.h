// In-process stand-ins for the host's repository (a hierarchical key/value storage) and its server locks,
// with the operations that the non-native client registry uses. The frame lies below the data backend,
// whose repository (TQxRepository) it cannot use; this one keeps a name of its own. Keys are paths of
// names separated by "\"; names are matched without regard to case. The storage lives as long as the
// process.
#pragma once

#include <vector>

#include "system/iAppContext.h"

QX_EXCEPTION(EQxRepository, Exception)

// The same operations served by a layer above the frame (the data backend's repository) once it registers
// a factory; without one, or when the factory answers nil for a context, the in-process store answers.
class IQxFrameRepository : public IInterface {
public:
    QX_INTERFACE_ID("{5B0E7C2A-93D4-4F61-8A27-C4E1D90B3F58}")
    virtual bool KeyExists(const String& AKey) = 0;
    virtual bool OpenKey(const String& AKey, bool ACanCreate) = 0;
    virtual void CloseKey() = 0;
    virtual void LoadKey(const String& AFileName) = 0;
    virtual void WriteString(const String& AName, const String& AValue) = 0;
    virtual String ReadString(const String& AName) = 0;
    virtual bool ValueExists(const String& AName) = 0;
    virtual bool DeleteKey(const String& AKey) = 0;
};
using TQxFrameRepositoryFactory = IPtr<IQxFrameRepository> (*)(const IPtr<IQxApplicationContext>& AAppContext,
                                                                bool AUseLocalStorage);
// Nil returns to the in-process store.
void SetFrameRepositoryFactory(TQxFrameRepositoryFactory AFactory);

class TQxHostRepository : public TObject {
    QX_CLASS(TQxHostRepository, TObject)
public:
    // AUseLocalStorage chooses the local storage, else the shared one.
    TQxHostRepository(const IPtr<IQxApplicationContext>& AAppContext, bool AUseLocalStorage);

    // AKey from the root when it begins with "\", else below the open key.
    bool KeyExists(const String& AKey);
    bool OpenKey(const String& AKey, bool ACanCreate);
    void CloseKey();
    // Loads an INI file into the open key: each section is a subkey (its path below the open key; "\"
    // names the open key itself) and each entry a string value. A missing file raises EQxRepository.
    void LoadKey(const String& AFileName);
    void WriteString(const String& AName, const String& AValue);
    // Empty when the value is missing.
    String ReadString(const String& AName);
    bool ValueExists(const String& AName);
    // Removes the key with its values and the keys below it.
    bool DeleteKey(const String& AKey);

    // Empties both storages.
    static void ClearAll();

private:
    String ResolvePath(const String& AKey) const;
    void CheckOpen() const;

    IPtr<IQxApplicationContext> fAppContext;
    bool fLocal;
    String fCurrentKey;
    bool fOpen = false;
    IPtr<IQxFrameRepository> fServed;
};

// A named lock of the host's server: Acquire waits (ATimeOut milliseconds, -1 without end) until no
// other holder has the key.
class TQxHostServerLock : public TObject {
    QX_CLASS(TQxHostServerLock, TObject)
public:
    TQxHostServerLock(const TGUID& ALockID, const TGUID& AConnectionID, Integer ATimeOut);
    // Releases every key this object still holds.
    ~TQxHostServerLock() override;

    bool Acquire(const String& AKey);
    void Release(const String& AKey);

private:
    String LockName(const String& AKey) const;

    TGUID fLockID;
    TGUID fConnectionID;
    Integer fTimeOut;
    std::vector<String> fHeld;
};
