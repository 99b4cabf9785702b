/*
 * Implements reference-counted, serialisable lists, maps and single-value wrappers. String and
 * GUID lists and the maps keep their entries in a hashed string list, the maps putting each value
 * in the entry's object slot; pointer, integer and interface lists keep a vector of pointer-sized
 * words that the derived classes convert. The static New functions go through QxNew, and loading
 * and saving walk the children of a data tree node. Interface containers store bare pointers and
 * count references by hand, so each path that stores or drops one must balance the count.
 * InitializeContainers needs GlobalMarshal to exist and registers the classes with it;
 * FinalizeContainers takes that registration back.
 */
#include "persist/uContainers.h"

#include "platform/rtl/StrUtils.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uQRLHashes.h"
#include "runtime/uClasses.h"

namespace {

// The error texts are Slovak: no inserting into a sorted list (also raised when an item of one is
// replaced), and no saving or loading of interface objects.
const char16_t* const SSortedInsert = u"Nie je možné vkladať do zoradeného zoznamu.";
const char16_t* const SNoSerialization = u"Interface objekt nepodporuje serializáciu";
const char16_t* const SNoDeserialization = u"Interface objekt nepodporuje deserializáciu";

// It does not return, so code after a failed range check may index without a further test.
[[noreturn]] void ListIndexError(Integer index) {
    throw EListError(Format(u"List index out of bounds (%d)", {index}));
}

// Node names are matched without regard to case.
bool SameName(const String& a, const String& b) { return SameText(a, b); }

// A new object of class T, cleared as every new serialisable object is, as interface I.
template <class T, class I> IPtr<I> QxNew() {
    // The smart pointer holds the object before Clear runs, so an exception there frees it.
    IPtr<I> r(static_cast<I*>(new T));
    r->Clear();
    return r;
}

// Pointer words written whole: within 32 bits as an integer (the stored form of old), else as 64-bit.
void SetWordValue(const IPtr<IQxDataTreeNode>& node, NativeInt w) {
    // 2147483647 is still written as an integer, 2147483648 as a 64-bit value; the base loaders
    // read either through GetAsInt64.
    if (w >= INT32_MIN && w <= INT32_MAX) node->SetAsInteger(static_cast<Integer>(w));
    else node->SetAsInt64(static_cast<Int64>(w));
}

} // namespace

// ---- TQxCustomStringList

TQxCustomStringList::TQxCustomStringList() : fItems(std::make_unique<TQRLHashedStringList>()) {
    // With dupAccept as the starting rule, DoAdd skips its search until another rule is set.
    fItems->SetDuplicates(dupAccept);
}

TQxCustomStringList::~TQxCustomStringList() = default;

void TQxCustomStringList::Exchange(Integer AIndex1, Integer AIndex2) { fItems->Exchange(AIndex1, AIndex2); }

// Applies the duplicates rule to an unsorted list; a sorted one is left to the Add of the list
// itself. Adding "a" to the unsorted items "a", "b" under dupIgnore answers 2, which is no item's
// index, so callers must not use the answer as a position without checking.
Integer TQxCustomStringList::DoAdd(const String& AValue) {
    if (!fItems->Sorted() && fItems->Duplicates() != dupAccept) {
        const Integer i = fItems->IndexOf(AValue);
        if (i >= 0) {
            // nothing added: the answer is the count
            if (fItems->Duplicates() == dupIgnore) return fItems->Count();
            throw EStringListError(SDuplicateString);
        }
    }
    return fItems->Add(AValue);
}

void TQxCustomStringList::DoInsert(const String& AValue, Integer AIndex) { fItems->Insert(AIndex, AValue); }

// The text is copied out first, because Delete drops the entry that holds it.
String TQxCustomStringList::DoRemove(Integer AIndex) {
    String s = fItems->Strings(AIndex);
    fItems->Delete(AIndex);
    return s;
}

void TQxCustomStringList::DoRemoveValue(const String& AValue) {
    const Integer i = fItems->IndexOf(AValue);
    if (i >= 0) fItems->Delete(i);
}

String TQxCustomStringList::DoGetItem(Integer AIndex) const { return fItems->Strings(AIndex); }

void TQxCustomStringList::DoSetItem(Integer AIndex, const String& AValue) { fItems->SetStrings(AIndex, AValue); }

// Items are trimmed and blank ones skipped, so separators stand only between items that are
// written: "a", " ", " b " with separator "," prefix "[" and suffix "]" give "[a],[b]".
String TQxCustomStringList::DoJoin(const String& ASeparator, const String& APrefix, const String& ASuffix) const {
    String result;
    for (Integer i = 0; i < fItems->Count(); ++i) {
        const String item = Trim(fItems->Strings(i));
        if (item.empty()) continue;
        if (!result.empty()) result += ASeparator;
        result += APrefix + item + ASuffix;
    }
    return result;
}

// Replaces the contents. Positions count from 1: "a; b;;" split by ";" gives "a", "b" and an empty
// item, but nothing for the end after the last separator, since p is then past len. Blank text
// leaves the list empty instead of holding one empty item.
void TQxCustomStringList::DoSplit(const String& ASeparator, const String& AValue) {
    fItems->Clear();
    if (Trim(AValue).empty()) return;
    const Integer len = Length(AValue);
    Integer p = 1;
    while (p <= len) {
        // An empty separator counts as not found: the whole text becomes one item, and p lands on
        // len + 1, which ends the loop.
        Integer at = ASeparator.empty() ? 0 : Pos(ASeparator, AValue, p);
        if (at == 0) at = len + 1;
        DoAdd(Trim(Copy(AValue, p, at - p)));
        p = at + Length(ASeparator);
    }
}

// Appends the text of each child whatever its name, and goes through DoAdd so that the duplicates
// rule holds for loaded items too.
void TQxCustomStringList::DoLoad(const IPtr<IQxDataTreeNode>& AData) {
    for (IPtr<IQxDataTreeNode> c = AData->GetFirstChild(); c; c = c->GetNext()) DoAdd(c->GetAsString());
}

void TQxCustomStringList::DoSave(const IPtr<IQxDataTreeNode>& AData) {
    for (Integer i = 0; i < fItems->Count(); ++i) AData->AddChild(u"Item")->SetAsString(fItems->Strings(i));
}

void TQxCustomStringList::DoClear() { fItems->Clear(); }

// ---- TQxStringList

IPtr<IQxStringList> TQxStringList::New() { return QxNew<TQxStringList, IQxStringList>(); }

IPtr<IQxStringList> TQxStringList::New(std::initializer_list<String> AItems) {
    IPtr<IQxStringList> r = New();
    for (const String& s : AItems) r->Add(s);
    return r;
}

// Keeps this list's order and repeats: "a", "a", "b" without "b" gives "a", "a". A null list takes
// nothing away, so the result is a copy.
IPtr<IQxStringList> TQxStringList::Complement(const IPtr<IQxStringList>& AList) {
    IPtr<IQxStringList> r = New();
    for (Integer i = 0; i < GetCount(); ++i) {
        const String s = DoGetItem(i);
        if (!AList || AList->IndexOf(s) < 0) r->Add(s);
    }
    return r;
}

// A null list counts as empty, so nothing is common to both.
IPtr<IQxStringList> TQxStringList::Intersection(const IPtr<IQxStringList>& AList) {
    IPtr<IQxStringList> r = New();
    if (!AList) return r;
    for (Integer i = 0; i < GetCount(); ++i) {
        const String s = DoGetItem(i);
        if (AList->IndexOf(s) >= 0) r->Add(s);
    }
    return r;
}

// This list's items are copied as they are, repeats included, while the other's are checked
// against the growing result: "a", "a" with "b", "b" gives "a", "a", "b".
IPtr<IQxStringList> TQxStringList::Union(const IPtr<IQxStringList>& AList) {
    IPtr<IQxStringList> r = New();
    for (Integer i = 0; i < GetCount(); ++i) r->Add(DoGetItem(i));
    if (AList)
        for (Integer i = 0; i < AList->GetCount(); ++i) {
            const String s = AList->GetItem(i);
            if (r->IndexOf(s) < 0) r->Add(s);
        }
    return r;
}

// Changes this list in place. Merging a list with itself adds nothing, since each item is already
// found.
void TQxStringList::MergeWith(const IPtr<IQxStringList>& AList) {
    if (!AList) return;
    for (Integer i = 0; i < AList->GetCount(); ++i) {
        const String s = AList->GetItem(i);
        if (DoIndexOf(s) < 0) DoAdd(s);
    }
}

// Appends without clearing first. With the count fixed beforehand, copying a list to itself
// doubles it; a count read anew on each pass would grow with each added item and the loop would
// not end.
void TQxStringList::CopyFrom(const IPtr<IQxStringList>& AList) {
    if (!AList) return;
    const Integer n = AList->GetCount(); // the same list may be both
    for (Integer i = 0; i < n; ++i) DoAdd(AList->GetItem(i));
}

// The text read is not always the text set: "a", an empty line and "b" make three items in
// SetTextStr, but DoJoin drops the empty one and two lines come back.
String TQxStringList::GetTextStr() { return DoJoin(sLineBreak, String(), String()); }

void TQxStringList::SetTextStr(const String& AValue) { DoSplit(sLineBreak, AValue); }

// ---- TQxGUIDList

IPtr<IQxGUIDList> TQxGUIDList::New() { return QxNew<TQxGUIDList, IQxGUIDList>(); }

// GUIDs are held as packed text and unpacked on the way out. Searching and removing compare that
// text, so every entry has to be made by the same Pack.
Integer TQxGUIDList::Add(const TGUID& AValue) { return DoAdd(QRLGuid::Pack(AValue)); }

void TQxGUIDList::Insert(const TGUID& AValue, Integer AIndex) { DoInsert(QRLGuid::Pack(AValue), AIndex); }

TGUID TQxGUIDList::Remove(Integer AIndex) { return QRLGuid::Unpack(DoRemove(AIndex)); }

void TQxGUIDList::RemoveValue(const TGUID& AValue) { DoRemoveValue(QRLGuid::Pack(AValue)); }

TGUID TQxGUIDList::GetItem(Integer AIndex) { return QRLGuid::Unpack(DoGetItem(AIndex)); }

void TQxGUIDList::SetItem(Integer AIndex, const TGUID& AValue) { DoSetItem(AIndex, QRLGuid::Pack(AValue)); }

Integer TQxGUIDList::IndexOf(const TGUID& AValue) { return DoIndexOf(QRLGuid::Pack(AValue)); }

// ---- TQxCustomPointerMap

TQxCustomPointerMap::TQxCustomPointerMap() : fEntries(std::make_unique<TQRLHashedStringList>()) {}

TQxCustomPointerMap::~TQxCustomPointerMap() = default;

String TQxCustomPointerMap::GetKey(Integer AIndex) { return fEntries->Strings(AIndex); }

// The keys are copied to a new list in entry order, so a caller may change the map while walking
// them.
IPtr<IQxStringList> TQxCustomPointerMap::GetAllKeys() {
    IPtr<IQxStringList> r = TQxStringList::New();
    for (Integer i = 0; i < fEntries->Count(); ++i) r->Add(fEntries->Strings(i));
    return r;
}

// The object slot carries a bare word that is a TObject pointer by type only; it must not be used
// as an object.
NativeInt TQxCustomPointerMap::Word(Integer AIndex) const {
    return reinterpret_cast<NativeInt>(fEntries->Objects(AIndex));
}

void TQxCustomPointerMap::SetWord(Integer AIndex, NativeInt AValue) {
    fEntries->SetObjects(AIndex, reinterpret_cast<TObject*>(AValue));
}

// Callers get no sign that the value was not stored, so one that counts references must look the
// key up first, as AddIntf does.
void TQxCustomPointerMap::AddWord(const String& AKey, NativeInt AValue) {
    if (fEntries->IndexOf(AKey) >= 0) return; // a present key keeps its value
    fEntries->AddObject(AKey, reinterpret_cast<TObject*>(AValue));
}

void TQxCustomPointerMap::DeleteAt(Integer AIndex) { fEntries->Delete(AIndex); }

// The word is read before the entry goes; later entries then move down by one.
NativeInt TQxCustomPointerMap::TakeAt(Integer AIndex) {
    const NativeInt w = Word(AIndex);
    fEntries->Delete(AIndex);
    return w;
}

// Pairs are written flat, as Key, Value, Key, Value. DoLoad matches them by position alone, so
// nothing may be added between a key and its value.
void TQxCustomPointerMap::DoSave(const IPtr<IQxDataTreeNode>& AData) {
    for (Integer i = 0; i < fEntries->Count(); ++i) {
        AData->AddChild(u"Key")->SetAsString(fEntries->Strings(i));
        DoSaveValue(AData->AddChild(u"Value"), i);
    }
}

void TQxCustomPointerMap::DoLoad(const IPtr<IQxDataTreeNode>& AData) {
    // the pairs that DoSave writes: each "Key" with the "Value" that follows it (absent: no value node)
    IPtr<IQxDataTreeNode> c = AData->GetFirstChild();
    while (c) {
        IPtr<IQxDataTreeNode> next = c->GetNext();
        // Other nodes are passed over, which includes a "Value" with no "Key" right before it.
        if (!SameName(c->GetName(), u"Key")) {
            c = next;
            continue;
        }
        IPtr<IQxDataTreeNode> value;
        // A following node is consumed only if it is a value. With Key "a", Key "b", Value 5, "a"
        // is loaded with a null node, which DoLoadValue here stores as 0, and "b" still gets its
        // 5.
        if (next && SameName(next->GetName(), u"Value")) {
            value = next;
            next = next->GetNext();
        }
        DoLoadValue(value, c->GetAsString());
        c = next;
    }
}

void TQxCustomPointerMap::DoClear() { fEntries->Clear(); }

// Goes through AddWord, so when a key occurs twice in the data, or is already in the map, the
// earlier value stays.
void TQxCustomPointerMap::DoLoadValue(const IPtr<IQxDataTreeNode>& ANode, const String& AKey) {
    AddWord(AKey, ANode ? static_cast<NativeInt>(ANode->GetAsInt64()) : 0);
}

void TQxCustomPointerMap::DoSaveValue(const IPtr<IQxDataTreeNode>& ANode, Integer AIndex) {
    QX_ASSERT(ANode);
    SetWordValue(ANode, Word(AIndex));
}

IPtr<IQxPointerMap> TQxPointerMap::New() { return QxNew<TQxPointerMap, IQxPointerMap>(); }

IPtr<IQxClassMap> TQxClassMap::New() { return QxNew<TQxClassMap, IQxClassMap>(); }

IPtr<IQxInterfaceMap> TQxInterfaceMap::New() { return QxNew<TQxInterfaceMap, IQxInterfaceMap>(); }

// ---- TQxCustomInterfaceMap

TQxCustomInterfaceMap::~TQxCustomInterfaceMap() { TQxCustomInterfaceMap::DoClear(); }

// The references are released once the map is empty: a release that reaches the map (an interface that
// takes its own key out) must not shift the entries still to be released.
void TQxCustomInterfaceMap::DoClear() {
    // The vector takes over the map's references without changing their counts. Its memory is
    // reserved before the map is touched, so a failed allocation leaves the map as it was.
    std::vector<IInterface*> released;
    released.reserve(static_cast<size_t>(GetCount()));
    for (Integer i = 0; i < GetCount(); ++i) released.push_back(reinterpret_cast<IInterface*>(Word(i)));
    TQxCustomPointerMap::DoClear();
    for (IInterface* intf : released)
        if (intf) intf->_Release();
}

// A stored interface is just an address in this process and would mean nothing when read back, so
// loading and saving raise an error.
void TQxCustomInterfaceMap::DoLoadValue(const IPtr<IQxDataTreeNode>&, const String&) {
    throw EQxList(SNoDeserialization);
}

void TQxCustomInterfaceMap::DoSaveValue(const IPtr<IQxDataTreeNode>&, Integer) { throw EQxList(SNoSerialization); }

// The key is looked up here because AddWord skips a present key silently, and the reference taken
// afterwards would never be released. The reference comes after AddWord, so an exception there
// leaves the count unchanged.
void TQxCustomInterfaceMap::AddIntf(const String& AKey, const IPtr<IInterface>& AValue) {
    if (IndexOfKey(AKey) >= 0) return; // nothing stored, no reference taken
    AddWord(AKey, reinterpret_cast<NativeInt>(AValue.get()));
    if (AValue) AValue->_AddRef();
}

// A null answer means either that the key is absent or that null was stored under it; IndexOfKey
// tells the two apart.
IPtr<IInterface> TQxCustomInterfaceMap::RemoveIntf(const String& AKey) {
    const Integer i = IndexOfKey(AKey);
    return i < 0 ? IPtr<IInterface>() : RemoveIntfAt(i);
}

IPtr<IInterface> TQxCustomInterfaceMap::GetIntf(const String& AKey) {
    const Integer i = IndexOfKey(AKey);
    return i < 0 ? IPtr<IInterface>() : GetIntfAt(i);
}

void TQxCustomInterfaceMap::SetIntf(const String& AKey, const IPtr<IInterface>& AValue) {
    const Integer i = IndexOfKey(AKey);
    if (i < 0) AddIntf(AKey, AValue);
    else SetIntfAt(i, AValue);
}

// The returned pointer takes a reference of its own and the map keeps its one, unlike
// RemoveIntfAt, which hands the map's reference over.
IPtr<IInterface> TQxCustomInterfaceMap::GetIntfAt(Integer AIndex) {
    return IPtr<IInterface>(reinterpret_cast<IInterface*>(Word(AIndex)));
}

// The old interface is released last, when the slot already holds the new one, so code run by that
// release does not find a dead pointer in the map. Setting the same interface again leaves its
// count as it was, for example 2, 3, 2.
void TQxCustomInterfaceMap::SetIntfAt(Integer AIndex, const IPtr<IInterface>& AValue) {
    auto* old = reinterpret_cast<IInterface*>(Word(AIndex));
    if (AValue) AValue->_AddRef();
    SetWord(AIndex, reinterpret_cast<NativeInt>(AValue.get()));
    if (old) old->_Release();
}

IPtr<IInterface> TQxCustomInterfaceMap::RemoveIntfAt(Integer AIndex) {
    // the map's reference passes to the caller
    return IPtr<IInterface>::Attach(reinterpret_cast<IInterface*>(TakeAt(AIndex)));
}

// ---- TQxSerializableMap

void TQxSerializableMap::DoLoadValue(const IPtr<IQxDataTreeNode>& ANode, const String& AKey) {
    QX_ASSERT(GlobalMarshal != nullptr);
    // A key without a value node is still added, with a null value, so it is not lost in loading.
    IPtr<IQxSerializable> value = ANode ? GlobalMarshal->Load(ANode, u"Object") : IPtr<IQxSerializable>();
    Add(AKey, value);
}

// The object goes under the name "Object" within the value node; DoLoadValue asks for the same
// name, so the two must change together.
void TQxSerializableMap::DoSaveValue(const IPtr<IQxDataTreeNode>& ANode, Integer AIndex) {
    QX_ASSERT(GlobalMarshal != nullptr);
    GlobalMarshal->Save(ANode, u"Object", GetValueAt(AIndex));
}

// ---- TQxCustomPointerList

TQxCustomPointerList::~TQxCustomPointerList() = default;

// Orders by the address as a signed number. Subtracting would be wrong with 64-bit words:
// 4294967296 minus 0, cut to 32 bits, is 0 and would read as equal.
Integer TQxCustomPointerList::DefaultCompare(void* AItem1, void* AItem2) {
    const NativeInt a = reinterpret_cast<NativeInt>(AItem1), b = reinterpret_cast<NativeInt>(AItem2);
    return a < b ? -1 : a > b ? 1 : 0;
}

// The caller's comparison comes first, then the list's own, then the address order. Passing {}
// asks for the list's order, which sorting and Find must share.
Integer TQxCustomPointerList::Compare(void* a, void* b, const TQxCompareValuesProcObject& proc) const {
    if (proc) return proc(a, b);
    if (fCompare) return fCompare(a, b);
    return DefaultCompare(a, b);
}

void TQxCustomPointerList::CheckIndex(Integer AIndex) const {
    if (AIndex < 0 || AIndex >= static_cast<Integer>(fItems.size())) ListIndexError(AIndex);
}

void TQxCustomPointerList::CheckNotSorted() const {
    if (fSorted) throw EQxList(SSortedInsert);
}

// Only a change of the flag does any work: setting true on a sorted list does not sort again, and
// setting false keeps the present order. Equal items already in the list stay, whatever the
// duplicates rule.
void TQxCustomPointerList::SetSorted(bool AValue) {
    if (AValue == fSorted) return;
    fSorted = AValue;
    if (!fSorted || fItems.empty()) return;
    ListQuickSortEx(
        0, GetCount() - 1, static_cast<void*>(this),
        [](void* list, Integer i, Integer j) {
            auto* self = CFxTypeCast::PointerToTQxCustomPointerList(list);
            std::swap(self->fItems[static_cast<size_t>(i)], self->fItems[static_cast<size_t>(j)]);
        },
        [](void* list, Integer i, Integer j) {
            auto* self = CFxTypeCast::PointerToTQxCustomPointerList(list);
            return self->Compare(self->fItems[static_cast<size_t>(i)], self->fItems[static_cast<size_t>(j)], {});
        });
}

void TQxCustomPointerList::Exchange(Integer AIndex1, Integer AIndex2) {
    CheckIndex(AIndex1);
    CheckIndex(AIndex2);
    std::swap(fItems[static_cast<size_t>(AIndex1)], fItems[static_cast<size_t>(AIndex2)]);
}

// Binary search that needs a sorted list. In 10, 20, 20, 30 a search for 25 fails with AIndex 3,
// the place to insert it. A hit sets lo to mid with hi below it, which ends the loop, so among
// equal items the index is that of one of them, not surely the first.
bool TQxCustomPointerList::Find(void* AValue, Integer& AIndex) {
    Integer lo = 0, hi = GetCount() - 1;
    bool found = false;
    while (hi >= lo) {
        const Integer mid = (lo + hi) / 2;
        const Integer c = Compare(fItems[static_cast<size_t>(mid)], AValue, {});
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                lo = mid;
            }
        }
    }
    AIndex = lo;
    return found;
}

// Writes the low 32 bits as eight hexadecimal digits, filled in from the right: 255 gives
// "000000FF". Higher bits of a 64-bit word are not shown.
String TQxCustomPointerList::ItemToText(void* AValue) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    const uint32_t v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(AValue));
    String s(8, u'0');
    for (int i = 0; i < 8; ++i) s[7 - i] = digits[(v >> (4 * i)) & 0xF];
    return s;
}

// An unsorted list appends and does not look for duplicates, because the first test fails before
// Find runs. In a sorted one Find moves index to the right place: 20 goes into 10, 30 at index 1.
// Under dupIgnore the answer is the index of the equal item and the count stays the same, which
// TQxInterfaceList::Add relies on.
Integer TQxCustomPointerList::AddWord(void* AValue) {
    Integer index = GetCount();
    if (fSorted && Find(AValue, index)) {
        if (fDuplicates == dupIgnore) return index;
        if (fDuplicates == dupError) throw EQxList(Format(u"Zoznam už obsahuje hodnotu %s", {ItemToText(AValue)}));
    }
    fItems.insert(fItems.begin() + index, AValue);
    return index;
}

// An index equal to the count is allowed and appends. The duplicates rule is not applied here.
void TQxCustomPointerList::InsertWord(void* AValue, Integer AIndex) {
    CheckNotSorted();
    if (AIndex < 0 || AIndex > GetCount()) ListIndexError(AIndex);
    fItems.insert(fItems.begin() + AIndex, AValue);
}

// Gives the word back without releasing anything; for an interface list the reference it stood for
// becomes the caller's to deal with.
void* TQxCustomPointerList::RemoveWord(Integer AIndex) {
    CheckIndex(AIndex);
    void* w = fItems[static_cast<size_t>(AIndex)];
    fItems.erase(fItems.begin() + AIndex);
    return w;
}

void* TQxCustomPointerList::WordAt(Integer AIndex) const {
    CheckIndex(AIndex);
    return fItems[static_cast<size_t>(AIndex)];
}

// Refused on a sorted list, since a value put at a chosen place could break the order the binary
// searches need.
void TQxCustomPointerList::SetWordAt(Integer AIndex, void* AValue) {
    CheckNotSorted();
    CheckIndex(AIndex);
    fItems[static_cast<size_t>(AIndex)] = AValue;
}

// An unsorted list looks for the very same word. A sorted one accepts an item that the list's
// comparison calls equal, which with fCompare set may be a different pointer.
Integer TQxCustomPointerList::IndexOfWord(void* AValue) {
    if (!fSorted) {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i] == AValue) return static_cast<Integer>(i);
        return -1;
    }
    Integer index;
    return Find(AValue, index) ? index : -1;
}

// On a miss, an unsorted list leaves AIndex untouched and a sorted one sets it to the insertion
// point. On a sorted list a comparison passed in must agree with the list's order, or the halving
// goes the wrong way.
bool TQxCustomPointerList::FindFirstWord(void* AValue, Integer& AIndex, const TQxCompareValuesProcObject& ACompareValuesProc) {
    if (!fSorted) {
        for (Integer i = 0; i < GetCount(); ++i)
            if (Compare(fItems[static_cast<size_t>(i)], AValue, ACompareValuesProc) == 0) {
                AIndex = i;
                return true;
            }
        return false;
    }
    Integer lo = 0, hi = GetCount() - 1;
    bool found = false;
    while (hi >= lo) {
        const Integer mid = (lo + hi) / 2;
        const Integer c = Compare(fItems[static_cast<size_t>(mid)], AValue, ACompareValuesProc);
        if (c < 0) {
            lo = mid + 1;
        } else {
            // A hit does not stop the search but goes on to the left: for 20 in 10, 20, 20, 30 it
            // hits index 1, then finds 10 at index 0 smaller, and 1 remains.
            hi = mid - 1;
            if (c == 0) {
                found = true;
                AIndex = mid;
            }
        }
    }
    if (!found) AIndex = lo;
    return found;
}

// Mirrors FindFirstWord: an unsorted list is scanned from the back, a sorted one is halved towards
// the right.
bool TQxCustomPointerList::FindLastWord(void* AValue, Integer& AIndex, const TQxCompareValuesProcObject& ACompareValuesProc) {
    if (!fSorted) {
        for (Integer i = GetCount() - 1; i >= 0; --i)
            if (Compare(fItems[static_cast<size_t>(i)], AValue, ACompareValuesProc) == 0) {
                AIndex = i;
                return true;
            }
        return false;
    }
    Integer lo = 0, hi = GetCount() - 1;
    bool found = false;
    while (hi >= lo) {
        const Integer mid = (lo + hi) / 2;
        const Integer c = Compare(fItems[static_cast<size_t>(mid)], AValue, ACompareValuesProc);
        if (c <= 0) {
            // Equal items also move lo up: for 20 in 10, 20, 20, 30 the hits are index 1, then 2,
            // and 30 at index 3 ends the search with 2.
            lo = mid + 1;
            if (c == 0) {
                found = true;
                AIndex = mid;
            }
        } else {
            hi = mid - 1;
        }
    }
    // On a miss this is the last item before the value, not the insertion point: for 25 in 10, 20,
    // 20, 30 it is 2 where FindFirstWord gives 3, and for 5 it is -1.
    if (!found) AIndex = hi;
    return found;
}

void TQxCustomPointerList::DoLoadItem(const IPtr<IQxDataTreeNode>& ANode) {
    AddWord(reinterpret_cast<void*>(ANode ? static_cast<NativeInt>(ANode->GetAsInt64()) : 0));
}

void TQxCustomPointerList::DoSaveItem(const IPtr<IQxDataTreeNode>& ANode, Integer AIndex) {
    QX_ASSERT(ANode);
    SetWordValue(ANode, reinterpret_cast<NativeInt>(WordAt(AIndex)));
}

// The base class cannot compare items, so without an override DoSameAs holds only for two empty
// lists.
bool TQxCustomPointerList::IsSameItem(Integer, const IPtr<IQxCommonList>&) { return false; }

void TQxCustomPointerList::DoLoad(const IPtr<IQxDataTreeNode>& AData) {
    for (IPtr<IQxDataTreeNode> c = AData->GetFirstChild(); c; c = c->GetNext()) DoLoadItem(c);
}

void TQxCustomPointerList::DoSave(const IPtr<IQxDataTreeNode>& AData) {
    for (Integer i = 0; i < GetCount(); ++i) DoSaveItem(AData->AddChild(u"Item"), i);
}

// The duplicates rule falls back to dupAccept as well, so a caller who wants another must set it
// again after clearing; the sorted flag stays.
void TQxCustomPointerList::DoClear() {
    fItems.clear();
    fDuplicates = dupAccept;
}

// Items are compared place by place, so the same values in another order are not the same. An
// object that is no list raises an error instead of answering false, and two empty lists are equal
// whatever their kinds.
bool TQxCustomPointerList::DoSameAs(const IPtr<IQxSerializable>& AObject) {
    IPtr<IQxCommonList> other = Supports<IQxCommonList>(AObject);
    if (!other) throw EInvalidCast(u"Interface not supported");
    if (other->GetCount() != GetCount()) return false;
    for (Integer i = 0; i < GetCount(); ++i)
        if (!IsSameItem(i, other)) return false;
    return true;
}

// ---- TQxPointerList

IPtr<IQxPointerList> TQxPointerList::New() { return QxNew<TQxPointerList, IQxPointerList>(); }

// Takes out one matching item; further equal ones stay.
void TQxPointerList::RemoveValue(void* const& AValue) {
    const Integer i = IndexOfWord(AValue);
    if (i >= 0) RemoveWord(i);
}

bool TQxPointerList::Exist(void* const& AValue, const TQxCompareValuesProcObject& ACompareValuesProc) {
    Integer discarded = 0;
    return FindFirstWord(AValue, discarded, ACompareValuesProc);
}

// A list of another kind has no matching interface and counts as different.
bool TQxPointerList::IsSameItem(Integer AIndex, const IPtr<IQxCommonList>& AList) {
    IPtr<IQxPointerList> other = Supports<IQxPointerList>(AList);
    return other && other->GetItem(AIndex) == WordAt(AIndex);
}

// ---- TQxIntegerList

IPtr<IQxIntegerList> TQxIntegerList::New() { return QxNew<TQxIntegerList, IQxIntegerList>(); }

IPtr<IQxIntegerList> TQxIntegerList::New(std::initializer_list<Integer> AValues) {
    IPtr<IQxIntegerList> r = New();
    for (Integer v : AValues) r->Add(v);
    return r;
}

void TQxIntegerList::RemoveValue(Integer AValue) {
    const Integer i = IndexOf(AValue);
    if (i >= 0) RemoveWord(i);
}

// Each number gets the prefix and suffix: 1 and -2 with ", ", "(" and ")" give "(1), (-2)".
String TQxIntegerList::Join(const String& ASeparator, const String& APrefix, const String& ASuffix) {
    String r;
    for (Integer i = 0; i < GetCount(); ++i) {
        if (!r.empty()) r += ASeparator;
        r += APrefix + IntToStr(GetItem(i)) + ASuffix;
    }
    return r;
}

// A null list removes nothing, so the result is a copy with repeats kept.
IPtr<IQxIntegerList> TQxIntegerList::Complement(const IPtr<IQxIntegerList>& AList) {
    IPtr<IQxIntegerList> r = New();
    for (Integer i = 0; i < GetCount(); ++i)
        if (!AList || AList->IndexOf(GetItem(i)) < 0) r->Add(GetItem(i));
    return r;
}

// Repeats in this list survive: 1, 1, 2 with 1 gives 1, 1.
IPtr<IQxIntegerList> TQxIntegerList::Intersection(const IPtr<IQxIntegerList>& AList) {
    IPtr<IQxIntegerList> r = New();
    if (!AList) return r;
    for (Integer i = 0; i < GetCount(); ++i)
        if (AList->IndexOf(GetItem(i)) >= 0) r->Add(GetItem(i));
    return r;
}

// Repeats in this list are kept, those of the other are added once: 1, 1 with 2, 2 gives 1, 1, 2.
IPtr<IQxIntegerList> TQxIntegerList::Union(const IPtr<IQxIntegerList>& AList) {
    IPtr<IQxIntegerList> r = New();
    for (Integer i = 0; i < GetCount(); ++i) r->Add(GetItem(i));
    if (AList)
        for (Integer i = 0; i < AList->GetCount(); ++i)
            if (r->IndexOf(AList->GetItem(i)) < 0) r->Add(AList->GetItem(i));
    return r;
}

// An item is an integer, whatever width the node holds: the word must be the one Add makes of it, or the list
// would show one value and search and sort by another.
void TQxIntegerList::DoLoadItem(const IPtr<IQxDataTreeNode>& ANode) {
    AddWord(ToWord(ANode ? ANode->GetAsInteger() : 0));
}

bool TQxIntegerList::IsSameItem(Integer AIndex, const IPtr<IQxCommonList>& AList) {
    IPtr<IQxIntegerList> other = Supports<IQxIntegerList>(AList);
    return other && other->GetItem(AIndex) == GetItem(AIndex);
}

// ---- TQxCustomInterfaceList / TQxInterfaceList

TQxCustomInterfaceList::~TQxCustomInterfaceList() {
    fSorted = false;
    // The base destructor drops only the bare words, so the references have to be released here.
    TQxCustomInterfaceList::DoClear();
}

void TQxCustomInterfaceList::DoClear() {
    // The items are moved out before the first release, so a release that calls back into the list
    // finds it empty and cannot disturb this loop.
    std::vector<void*> items;
    items.swap(fItems);
    for (void* w : items)
        if (w) static_cast<IInterface*>(w)->_Release();
    TQxCustomPointerList::DoClear();
}

void TQxCustomInterfaceList::DoLoadItem(const IPtr<IQxDataTreeNode>&) { throw EQxList(SNoDeserialization); }

void TQxCustomInterfaceList::DoSaveItem(const IPtr<IQxDataTreeNode>&, Integer) { throw EQxList(SNoSerialization); }

IPtr<IQxInterfaceList> TQxInterfaceList::New() { return QxNew<TQxInterfaceList, IQxInterfaceList>(); }

Integer TQxInterfaceList::Add(const IPtr<IInterface>& AValue) {
    const Integer before = GetCount();
    const Integer i = AddWord(AValue.get());
    // A grown count is the sign that the word was stored. When dupIgnore answers with an existing
    // index the count stays, say, 3, and taking a reference would leave one that nobody releases.
    if (GetCount() > before && AValue) AValue->_AddRef();
    return i;
}

// The reference is taken after the insert, which raises an error for a sorted list or a bad index.
void TQxInterfaceList::Insert(const IPtr<IInterface>& AValue, Integer AIndex) {
    InsertWord(AValue.get(), AIndex);
    if (AValue) AValue->_AddRef();
}

IPtr<IInterface> TQxInterfaceList::Remove(Integer AIndex) {
    return IPtr<IInterface>::Attach(Intf(RemoveWord(AIndex))); // the list's reference passes on
}

void TQxInterfaceList::RemoveValue(const IPtr<IInterface>& AValue) {
    const Integer i = IndexOfWord(AValue.get());
    // The pointer that Remove returns is dropped at once, and that releases the list's reference.
    if (i >= 0) Remove(i);
}

// Both checks come before any count changes, so a refused call leaves the references alone. The
// old interface is released last, when the list already holds its successor.
void TQxInterfaceList::SetItem(Integer AIndex, const IPtr<IInterface>& AValue) {
    CheckNotSorted();
    IInterface* old = Intf(WordAt(AIndex));
    SetWordAt(AIndex, AValue.get());
    if (AValue) AValue->_AddRef();
    if (old) old->_Release();
}

bool TQxInterfaceList::Exist(const IPtr<IInterface>& AValue, const TQxCompareValuesProcObject& ACompareValuesProc) {
    Integer discarded = 0;
    return FindFirstWord(AValue.get(), discarded, ACompareValuesProc);
}

// Compares the interface pointers themselves, not what the objects contain.
bool TQxInterfaceList::IsSameItem(Integer AIndex, const IPtr<IQxCommonList>& AList) {
    IPtr<IQxInterfaceList> other = Supports<IQxInterfaceList>(AList);
    return other && other->GetItem(AIndex).get() == Intf(WordAt(AIndex));
}

// ---- value wrappers

IPtr<IQxInteger> TQxInteger::New(Integer AValue) {
    IPtr<IQxInteger> r = QxNew<TQxInteger, IQxInteger>();
    r->SetValue(AValue);
    return r;
}

// The default value is represented by null, so no object is made for it: value 5 with default 5
// gives null, and the reader must know the default to tell what null means.
IPtr<IQxInteger> TQxInteger::NewOrNil(Integer AValue, Integer ADefault) {
    return AValue == ADefault ? IPtr<IQxInteger>() : New(AValue);
}

IPtr<IQxInt64> TQxInt64::New(Int64 AValue) {
    IPtr<IQxInt64> r = QxNew<TQxInt64, IQxInt64>();
    r->SetValue(AValue);
    return r;
}

IPtr<IQxBoolean> TQxBoolean::New(bool AValue) {
    IPtr<IQxBoolean> r = QxNew<TQxBoolean, IQxBoolean>();
    r->SetValue(AValue);
    return r;
}

IPtr<IQxBoolean> TQxBoolean::NewOrNil(bool AValue, bool ADefault) {
    return AValue == ADefault ? IPtr<IQxBoolean>() : New(AValue);
}

IPtr<IQxString> TQxString::New(const String& AValue) {
    IPtr<IQxString> r = QxNew<TQxString, IQxString>();
    r->SetValue(AValue);
    return r;
}

// The comparison with the default is exact, so a text that differs only in case still gets an
// object.
IPtr<IQxString> TQxString::NewOrNil(const String& AValue, const String& ADefault) {
    return AValue == ADefault ? IPtr<IQxString>() : New(AValue);
}

// ---- registration

namespace {
// The marshaller's list holds the factory; the unit only remembers which one is its own.
IQxSerializableFactory* gFactory = nullptr;
} // namespace

// GlobalMarshal must exist before this runs. A repeated call does nothing until FinalizeContainers
// has run.
void InitializeContainers() {
    QX_ASSERT(GlobalMarshal != nullptr);
    if (gFactory) return;
    auto* factory = new TQxSerializableObjectFactory;
    // Holds the factory during registration, so an exception on the way frees it.
    IPtr<IQxSerializableFactory> keep(static_cast<IQxSerializableFactory*>(factory));
    factory->RegisterClass(QxSerializableClass<TQxStringList>());
    factory->RegisterClass(QxSerializableClass<TQxGUIDList>());
    factory->RegisterClass(QxSerializableClass<TQxPointerList>());
    factory->RegisterClass(QxSerializableClass<TQxIntegerList>());
    factory->RegisterClass(QxSerializableClass<TQxInterfaceList>());
    factory->RegisterClass(QxSerializableClass<TQxPointerMap>());
    factory->RegisterClass(QxSerializableClass<TQxClassMap>());
    factory->RegisterClass(QxSerializableClass<TQxInterfaceMap>());
    factory->RegisterClass(QxSerializableClass<TQxSerializableMap>());
    factory->RegisterClass(QxSerializableClass<TQxInteger>());
    factory->RegisterClass(QxSerializableClass<TQxInt64>());
    factory->RegisterClass(QxSerializableClass<TQxBoolean>());
    factory->RegisterClass(QxSerializableClass<TQxString>());
    // The factory is handed over only once its classes are registered, and remembered only after
    // that. gFactory takes no reference, so it stays valid only while the marshaller keeps the
    // factory.
    GlobalMarshal->RegisterFactory(keep);
    gFactory = keep.get();
}

void FinalizeContainers() {
    if (!gFactory) return;
    // Without the marshaller the factory may already be gone, so the pointer is then only
    // forgotten, not used. The temporary reference keeps the factory alive while it is being taken
    // off the list.
    if (GlobalMarshal) GlobalMarshal->UnregisterFactory(IPtr<IQxSerializableFactory>(gFactory));
    gFactory = nullptr;
}
