// Wide-string helpers of the XML engine: a growable buffer and a string list with objects.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"

// Growable UTF-16 buffer.
class TUtilsCustomWideStr : public TObject {
    QX_CLASS(TUtilsCustomWideStr, TObject)
public:
    void AddWideChar(Char c) { fValue.push_back(c); }
    void AddWideString(StringView s) { fValue.append(s); }
    // Appends one code point, as a surrogate pair above U+FFFF; raises EConvertError beyond U+10FFFF.
    void AddUCS4Char(uint32_t cp) {
        if (cp < 0x10000)
            fValue.push_back(static_cast<Char>(cp));
        else
            AddSupplementaryChar(cp);
    }
    void Clear() { fValue.clear(); }
    Integer Length() const { return static_cast<Integer>(fValue.size()); }
    const String& Value() const { return fValue; }
    // The text itself, for readers that append runs of characters in one step.
    String& Buffer() { return fValue; }

private:
    void AddSupplementaryChar(uint32_t cp);

    String fValue;
};

#include "platform/rtl/Types.h"

// Ordered list of strings, each with an object reference (not owned). Comparison is by code unit.
class TUtilsWideStringList : public TObject {
    QX_CLASS(TUtilsWideStringList, TObject)
public:
    Integer Count() const { return static_cast<Integer>(fItems.size()); }
    const String& Strings(Integer index) const;
    TObject* Objects(Integer index) const;
    void SetString(Integer index, const String& s);
    void SetObject(Integer index, TObject* obj);
    // Adds at the end, or at the sorted position when Sorted; the index, or -1 when a duplicate was ignored.
    Integer Add(const String& s) { return AddObject(s, nullptr); }
    Integer AddObject(const String& s, TObject* obj);
    void Insert(Integer index, const String& s, TObject* obj = nullptr);
    void Delete(Integer index);
    void Clear() { fItems.clear(); }
    // First index of S, -1 when absent (binary search when sorted).
    Integer IndexOf(const String& s) const;
    // Sorted lists: true when found; Index is the position found or where S would go.
    bool Find(const String& s, Integer& index) const;
    void Assign(const TUtilsWideStringList& src);
    bool Sorted() const { return fSorted; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return fDuplicates; }
    void SetDuplicates(TDuplicates d) { fDuplicates = d; }

private:
    void CheckIndex(Integer index) const;
    struct Item {
        String S;
        TObject* Obj;
    };
    std::vector<Item> fItems;
    bool fSorted = false;
    TDuplicates fDuplicates = TDuplicates::dupAccept;
};
