// Sparse storage of the string grid: a pointer array kept in fixed-size sections that appear on first write,
// a counted list over it, and a string list whose non-empty positions alone hold an item.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/rtl/StringList.h"

class TReader;
class TWriter;

enum TSPAQuantum : uint8_t { SPASmall, SPALarge };

// Called for every non-null item in ascending index order; a non-zero answer stops the walk.
using TSPAApply = std::function<Integer(Integer, void*)>;

class TSparsePointerArray : public TObject {
    QX_CLASS(TSparsePointerArray, TObject)
public:
    explicit TSparsePointerArray(TSPAQuantum AQuantum);
    ~TSparsePointerArray() override;
    TSparsePointerArray(const TSparsePointerArray&) = delete;
    TSparsePointerArray& operator=(const TSparsePointerArray&) = delete;

    void* GetAt(Integer AIndex);
    void** EnsureSlot(Integer AIndex);
    void PutAt(Integer AIndex, void* AItem);
    Integer ForAll(const TSPAApply& AApplyFunction);
    void ResetHighBound();
    Integer HighBound() const { return FHighBound; }
    // Entries of the directory and sections allocated (for the memory rules).
    Cardinal SlotsInDir() const { return slotsInDir; }
    Integer SectionCount() const { return FSectionCount; }

private:
    void** Section(Cardinal ASec) const;
    // The first allocated section at or after ASec (its number in ASec), or null.
    void** NextSection(Cardinal& ASec) const;
    // The section at ASec or the nearest one before it (ASec moved there), nil when none.
    void** PreviousSection(Cardinal& ASec) const;
    bool DirectoryMayReach(Cardinal ASec) const;
    void GrowDirectory(Cardinal ASlots);

    void*** secDir = nullptr;
    Cardinal slotsInDir = 0;
    Word indexMask;
    Word secShift;
    Integer FHighBound = -1;
    Word FSectionSize;
    // The last index read; no index, not even -1, is cached before the first read or after a write.
    Integer cachedIndex = -1;
    void* cachedValue = nullptr;
    bool cacheValid = false;
    // Sections past the directory, by number; every one lies beyond the directory's last entry.
    std::map<Cardinal, void**> farSections;
    Integer FSectionCount = 0;
};

class TSparseList : public TObject {
    QX_CLASS(TSparseList, TObject)
public:
    explicit TSparseList(TSPAQuantum AQuantum);
    ~TSparseList() override;

    void Clear();
    void* Get(Integer AIndex);
    void Put(Integer AIndex, void* AItem);
    void Insert(Integer AIndex, void* AItem);
    void Delete(Integer AIndex);
    void Exchange(Integer AIndex1, Integer AIndex2);
    void Move(Integer ACurIndex, Integer ANewIndex);
    Integer ForAll(const TSPAApply& AApplyFunction) { return FList->ForAll(AApplyFunction); }
    Integer Count() const { return FCount; }
    TSparsePointerArray* Array() const { return FList.get(); }

private:
    void Shift(Integer AFrom, Integer ADelta);
    std::unique_ptr<TSparsePointerArray> FList;
    Integer FCount = 0;
    TSPAQuantum FQuantum;
};

struct TStrItem {
    TObject* FObject = nullptr;
    String FString;
};

class TStringSparseList : public TStrings {
    QX_CLASS(TStringSparseList, TStrings)
public:
    explicit TStringSparseList(TSPAQuantum AQuantum);
    ~TStringSparseList() override;

    String Get(Integer AIndex) const override;
    Integer GetCount() const override;
    TObject* GetObject(Integer AIndex) const override;
    void Put(Integer AIndex, const String& S) override;
    void PutObject(Integer AIndex, TObject* AObject) override;
    void Insert(Integer AIndex, const String& S) override;
    void Delete(Integer AIndex) override;
    void Exchange(Integer AIndex1, Integer AIndex2) override;
    void Clear() override;
    void DefineProperties(TFiler* Filer) override;
    void ReadData(TReader& Reader);
    void WriteData(TWriter& Writer);
    TSparseList* List() const { return FList.get(); }
    TNotifyEvent OnChange;

protected:
    virtual void Changed();

private:
    TStrItem* Item(Integer AIndex) const { return static_cast<TStrItem*>(FList->Get(AIndex)); }
    // Frees every item and empties the list, without the notice.
    void FreeItems();
    std::unique_ptr<TSparseList> FList;
};

// The list error "List index out of bounds (%d)".
[[noreturn]] void SparseListIndexError(Integer AIndex);
