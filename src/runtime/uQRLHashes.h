// The framework's unsorted string list with a hash index, so that a lookup does not scan the list.
// A sorted list keeps no index and behaves as the platform's list.
#pragma once

#include <memory>
#include <vector>

#include "runtime/uQRLStringList.h"

// One entry of a bucket chain: the position of a line.
struct TQxSLHashItem {
    Integer Index;
    TQxSLHashItem* Next;
};

// Maps the lines of a string list (not owned) to their positions.
class TQxSLHash : public TObject {
    QX_CLASS(TQxSLHash, TObject)
public:
    TQxSLHash(TStringList* AStringList, Integer ASize);
    ~TQxSLHash() override;
    TQxSLHash(const TQxSLHash&) = delete;
    TQxSLHash& operator=(const TQxSLHash&) = delete;

    // At the head of the chain of line AIndex's text.
    void Add(Integer AIndex);
    void Remove(Integer AIndex);
    void Modify(Integer AOldIndex, Integer ANewIndex);
    void Exchange(Integer AIndex1, Integer AIndex2);
    // The entry added last for Key's text; -1 when none.
    Integer IndexOf(const String& Key) const;
    // Every entry at AFrom or after moves by ADelta (the list's lines move around an insertion or a deletion).
    void Renumber(Integer AFrom, Integer ADelta);
    void Clear();
    void ResetHash();
    // 37, 151, 1,031 or 2,017 buckets by the line count (up to 100, 1,000, 10,000, more).
    void Grow();

    Integer BucketSize() const { return static_cast<Integer>(fBuckets.size()); }
    void SetBucketSize(Integer AValue);
    bool CaseSensitive() const { return fCaseSensitive; }
    void SetCaseSensitive(bool AValue);

private:
    String KeyOf(const String& S) const;
    Cardinal HashOf(const String& AKey) const;
    // The entry for the key (already upper-cased unless case-sensitive) with the given Index (-1: any).
    TQxSLHashItem* Find(const String& AKey, Integer ARequiredIndex, TQxSLHashItem*** ALink) const;
    void CheckPosition(Integer AIndex) const;

    TStringList* fStringList;
    std::vector<TQxSLHashItem*> fBuckets;
    bool fCaseSensitive = false;
};

class TQRLHashedStringList : public TQRLStringList {
    QX_CLASS(TQRLHashedStringList, TQRLStringList)
public:
    TQRLHashedStringList() = default;
    ~TQRLHashedStringList() override;

    // A duplicate (by the index) with dupIgnore adds nothing and answers the count; dupError raises.
    Integer AddObject(const String& s, TObject* obj) override;
    void Clear() override;
    void Delete(Integer index) override;
    void Exchange(Integer index1, Integer index2) override;
    Integer IndexOf(const String& s) const override;
    void Put(Integer index, const String& s) override;
    void CustomSort(const TStringListSortCompare& compare) override;
    using TStringList::Sort;

    // The index as it stands now (null while the list is sorted or before first use).
    const TQxSLHash* Hash() const { return fHash.get(); }

protected:
    void InsertItem(Integer index, const String& s, TObject* obj) override;

private:
    // The index, made on demand for an unsorted list with the list's case sensitivity; null when sorted.
    TQxSLHash* GetHash() const;
    mutable std::unique_ptr<TQxSLHash> fHash;
};
