/*
 * Implements the surrogate-pair step of the text buffer and the string list with attached objects.
 * The list has two modes: unsorted, where callers choose positions, and sorted, where AddObject
 * places each string through Find. Find's binary search relies on the order, so SetString and
 * Insert are refused while the list is sorted. The duplicate setting is consulted only when adding
 * to a sorted list.
 */
#include "platform/xmlsupport/WideStrUtils.h"

#include <algorithm>

void TUtilsCustomWideStr::AddSupplementaryChar(uint32_t cp) {
    if (cp > 0x10FFFF) throw EConvertError(u"Invalid UCS-4 character.");
    // Needs cp of at least 0x10000, which AddUCS4Char ensures; a smaller value would wrap around.
    // U+1F600 leaves 0xF600, whose upper and lower ten bits give D83D and DE00.
    cp -= 0x10000;
    fValue.push_back(static_cast<Char>(0xD800 + (cp >> 10)));
    fValue.push_back(static_cast<Char>(0xDC00 + (cp & 0x3FF)));
}

void TUtilsWideStringList::CheckIndex(Integer index) const {
    if (index < 0 || index >= Count())
        throw EStringListError(Format(u"List index out of bounds (%d)", {index}));
}

const String& TUtilsWideStringList::Strings(Integer index) const {
    CheckIndex(index);
    return fItems[index].S;
}

TObject* TUtilsWideStringList::Objects(Integer index) const {
    CheckIndex(index);
    return fItems[index].Obj;
}

void TUtilsWideStringList::SetString(Integer index, const String& s) {
    CheckIndex(index);
    if (fSorted) throw EStringListError(u"Operation not allowed on sorted list");
    fItems[index].S = s;
}

void TUtilsWideStringList::SetObject(Integer index, TObject* obj) {
    CheckIndex(index);
    fItems[index].Obj = obj;
}

// On an unsorted list the result means nothing, as lower_bound expects ordered items. Among equal
// strings it yields the first.
bool TUtilsWideStringList::Find(const String& s, Integer& index) const {
    auto it = std::lower_bound(fItems.begin(), fItems.end(), s,
                               [](const Item& a, const String& b) { return a.S < b; });
    index = static_cast<Integer>(it - fItems.begin());
    return it != fItems.end() && it->S == s;
}

Integer TUtilsWideStringList::AddObject(const String& s, TObject* obj) {
    if (!fSorted) {
        fItems.push_back({s, obj});
        return Count() - 1;
    }
    Integer index;
    if (Find(s, index)) {
        if (fDuplicates == TDuplicates::dupIgnore) return -1;
        if (fDuplicates == TDuplicates::dupError) throw EStringListError(u"String list does not allow duplicates");
    }
    // Find has set index even when it returned false. An accepted duplicate goes in front of its
    // equals.
    fItems.insert(fItems.begin() + index, Item{s, obj});
    return index;
}

void TUtilsWideStringList::Insert(Integer index, const String& s, TObject* obj) {
    if (fSorted) throw EStringListError(u"Operation not allowed on sorted list");
    if (index < 0 || index > Count()) throw EStringListError(Format(u"List index out of bounds (%d)", {index}));
    fItems.insert(fItems.begin() + index, Item{s, obj});
}

void TUtilsWideStringList::Delete(Integer index) {
    CheckIndex(index);
    fItems.erase(fItems.begin() + index);
}

Integer TUtilsWideStringList::IndexOf(const String& s) const {
    if (fSorted) {
        Integer index;
        return Find(s, index) ? index : -1;
    }
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].S == s) return static_cast<Integer>(i);
    return -1;
}

void TUtilsWideStringList::Assign(const TUtilsWideStringList& src) {
    // Without this test, clearing the target would also empty the source.
    if (&src == this) return;
    fItems.clear();
    if (!fSorted) {
        fItems = src.fItems;
        return;
    }
    // A sorted target keeps its own order and duplicate setting, so the strings are added singly.
    for (const Item& it : src.fItems) AddObject(it.S, it.Obj);
}

// Switching on sorts what is there, keeps equal strings in their former order and removes no
// duplicates; switching off leaves the order as it is.
void TUtilsWideStringList::SetSorted(bool value) {
    if (value == fSorted) return;
    fSorted = value;
    if (fSorted)
        std::stable_sort(fItems.begin(), fItems.end(), [](const Item& a, const Item& b) { return a.S < b.S; });
}
