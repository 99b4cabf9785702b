// The string-key index: text keys mapped to data references (the packages' cookies), kept in key order by
// the key's data type. Built in bulk (appended unsorted, sorted once at the end), then searched exactly, by
// prefix or for the nearest key, walked from the last position and kept current entry by entry.
#pragma once

#include <functional>
#include <memory>

#include "runtime/uKeyStrings.Collections.h"

// The entry at which the last search or walk stopped (-1: none).
class TIndexPosition : public TObject {
    QX_CLASS(TIndexPosition, TObject)
public:
    TIndexPosition() { Reset(); }
    void Reset() { fPosition = -1; }
    bool IsValid() const { return fPosition >= 0; }
    Integer Position() const { return fPosition; }

private:
    friend class TQxIndex;
    Integer fPosition = -1;
};

// Called once per entry with copies of its key and data reference; AWaitWinPos is the count of entries
// done when progress is due, else -1.
using TQxIndexIterateProc =
    std::function<void(String& AKey, NativeInt& ADataRef, const void* AData, Integer AWaitWinPos)>;

class TQxIndex : public TObject {
    QX_CLASS(TQxIndex, TObject)
public:
    // The entries: equal keys sorted by their data references.
    class TQxStore : public TQxKeyStrings<NativeInt> {
        QX_CLASS(TQxStore, TQxKeyStrings<NativeInt>)
    public:
        static IPtr<IQxKeyStrings<NativeInt>> New();

    protected:
        IPtr<IQxKeyStringsDataComparer> GetDataComparer() override;
    };

    explicit TQxIndex(bool ACaseSensitive);
    ~TQxIndex() override;

    void BeginBuild();
    void EndBuild();
    virtual void AddKey(const String& AKey, NativeInt ADataRef);
    bool DeleteKey(const String& AKey, NativeInt ADataRef);
    // As above; ADeletedRef gets the reference of the entry removed (without duplicates the key's entry goes
    // whatever its reference), so that a refused change can put back that very entry.
    bool DeleteKey(const String& AKey, NativeInt ADataRef, NativeInt& ADeletedRef);
    bool ChangeKey(const String& AKey, NativeInt ADataRef, const String& ANewKey);
    void Clear();

    bool SeekKey(const String& AKey, NativeInt& ADataRef);
    bool SeekKeyEx(const String& AKey, String& AFindedKey, NativeInt& ADataRef, TQxSeekFlags AFlags);
    bool SeekNextKey(const String& AKey, String& AFindedKey, NativeInt& ADataRef, TQxSeekFlags AFlags);
    bool FirstKey(String& AKey, NativeInt& ADataRef);
    bool LastKey(String& AKey, NativeInt& ADataRef);
    bool NextKey(String& AKey, NativeInt& ADataRef);
    bool PrevKey(String& AKey, NativeInt& ADataRef);
    void Iterate(const TQxIndexIterateProc& AProc, bool ADescending, const void* AData);
    void SetCapacity(Integer Value);

    bool AllowDuplicates();
    void SetAllowDuplicates(bool Value);
    TQxKeyDataType KeyDataType();
    void SetKeyDataType(TQxKeyDataType Value);
    bool Builded() const { return fBuilded; }
    Integer Count();
    const TIndexPosition& Position() const { return *fPosition; }

protected:
    virtual void DoBeginBuild();
    virtual void DoEndBuild();
    IQxKeyStrings<NativeInt>* Store() { return fStrIndex.get(); }

private:
    bool EntryAt(Integer AIndex, String& AKey, NativeInt& ADataRef);
    static void NoEntry(String& AKey, NativeInt& ADataRef);
    static bool PartialApplies(TQxKeyDataType AType, TQxSeekFlags AFlags);

    IPtr<IQxKeyStrings<NativeInt>> fStrIndex;
    bool fAllowDuplicates = true;
    bool fBuilded = false;
    Integer fBuilding = 0;
    std::unique_ptr<TIndexPosition> fPosition;
};
