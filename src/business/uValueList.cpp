// Value lists: ordered, optionally sorted lists of typed values with their text, XML and tree forms.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "business/uValue.h"
#include "persist/uDataTree.h"
#include "platform/rtl/StringList.h"
#include "xmldoc/uXMLTree.h"

namespace {

// Whether the list is, or holds at any depth through list values, ATargetList or the value ATargetValue.
bool Reaches(IQxValueList* AList, const IQxValueList* ATargetList, const IQxValue* ATargetValue,
             std::vector<const IQxValueList*>& ASeen) {
    // A null target matches nothing here, so a caller passes only the holder it has: a list, a
    // value, or both.
    if (AList == ATargetList) return true;
    // A list met before is either still being walked or was walked without a match, so a second
    // visit can add nothing. This keeps lists that share inner lists from being searched again and
    // ends the recursion even where lists already form a ring.
    if (std::find(ASeen.begin(), ASeen.end(), AList) != ASeen.end()) return false;
    ASeen.push_back(AList);
    for (Integer i = 0; i < AList->GetCount(); ++i) {
        const IPtr<IQxValue> item = AList->GetItem(i);
        if (item.get() == ATargetValue) return true;
        if (item->GetDataType() != valList) continue;
        const IPtr<IQxValueList> inner = item->GetAsList();
        if (inner && Reaches(inner.get(), ATargetList, ATargetValue, ASeen)) return true;
    }
    return false;
}

} // namespace

void CheckNoValueRing(const IPtr<IQxValueList>& AList, const IQxValueList* AHolderList, const IQxValue* AHolderValue) {
    // No list means nothing to hold, so a list value may be given an empty reference.
    if (!AList) return;
    std::vector<const IQxValueList*> seen;
    if (Reaches(AList.get(), AHolderList, AHolderValue, seen)) throw Exception(u"A value list cannot hold itself");
}

// An ordered list that shares ownership of its values and listens to those that come in through
// Add and Insert. While fSorted is set, Add finds the place by BinarySearch and Receive moves a
// value whose content changed, so the order by CompareWith outlives later edits of an item.
// Placing by index through Insert or Exchange is refused in that state. Loading, copying and
// assigning all end in Add, and so follow the same ring, order and duplicate rules.
class TQxValueList : public TInterfacedObject, public IQxValueList, public IQxValueEventListener {
    QX_CLASS(TQxValueList, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxValueList, IQxValueEventListener)
public:
    ~TQxValueList() override {
        // Values can outlive the list, since GetItem and Remove hand them out, and they hold
        // listeners weakly: without this they would later call a destroyed list.
        for (auto& v : fItems) v->RemoveListener(this);
    }

    Integer GetCount() override { return static_cast<Integer>(fItems.size()); }
    IPtr<IQxValue> GetItem(Integer AIndex) override { return fItems[CheckIndex(AIndex)]; }
    bool GetSorted() override { return fSorted; }
    TDuplicates GetDuplicates() override { return fDuplicates; }
    void SetItem(Integer AIndex, const IPtr<IQxValue>& AValue) override {
        QX_ASSERT(AValue);
        const size_t i = CheckIndex(AIndex);
        CheckNoRing(AValue);
        // Keeps the old value alive after its place is overwritten, as this may have been the last
        // reference to it.
        IPtr<IQxValue> replaced = fItems[i];
        fItems[i] = AValue; // not listened to at this place
        StopListening(replaced, i);
    }
    // Turning sorting off keeps the present order. Turning it on orders the items but drops none,
    // so equal values already in the list stay whatever fDuplicates says.
    void SetSorted(bool AValue) override {
        if (AValue == fSorted) return;
        fSorted = AValue;
        if (!fSorted) return;
        try {
            Sort();
        } catch (...) {
            fSorted = false; // the items could not be ordered: the list stays as it was
            throw;
        }
    }
    // Consulted only by Add on a sorted list; items already held are not checked again.
    void SetDuplicates(TDuplicates AValue) override { fDuplicates = AValue; }

    // A sorted list places the new value by its default content, before the caller has filled it.
    // Under dupIgnore it is left out if an equal value is there, yet still returned.
    IPtr<IQxValue> Add(TQxValueType ADataType) override {
        IPtr<IQxValue> v = NewValue(ADataType);
        Add(v);
        return v;
    }
    void Add(const IPtr<IQxValue>& AItem) override {
        QX_ASSERT(AItem);
        // Comes before any change, so a refused item leaves the list untouched.
        CheckNoRing(AItem);
        if (!fSorted) {
            fItems.push_back(AItem);
        } else {
            bool found = false;
            // With 1, 3, 3, 5 held, adding 4 gives place 3, before the 5. Adding 3 gives found and
            // place 1, so under a setting that accepts duplicates the new value goes before its
            // equals.
            const Integer at = BinarySearch(AItem, found);
            if (found) {
                if (fDuplicates == dupIgnore) return;
                if (fDuplicates == dupError)
                    throw Exception(Format(u"Duplicitná hodnota \"%s\" v zozname", {AItem->GetAsString()}));
            }
            fItems.insert(fItems.begin() + at, AItem);
        }
        // Reached only when the item really went in; a duplicate that was ignored or refused is
        // never listened to.
        AItem->AddListener(this);
    }
    void Add(Integer AValue) override { Add(NewIntegerValue(AValue)); }
    void Add(Double AValue) override { Add(NewFloatValue(AValue)); }
    void Add(bool AValue) override { Add(NewBooleanValue(AValue)); }
    void Add(const String& AValue) override { Add(NewStringValue(AValue)); }
    void Add(const TGUID& AValue) override { Add(NewGUIDValue(AValue)); }
    void Add(const IPtr<IQxValueList>& AValue) override { Add(NewListValue(AValue)); }

    IPtr<IQxValue> Insert(TQxValueType ADataType, Integer AIndex) override {
        QX_ASSERT(!fSorted);
        IPtr<IQxValue> v = NewValue(ADataType);
        Insert(v, AIndex);
        return v;
    }
    void Insert(const IPtr<IQxValue>& AItem, Integer AIndex) override {
        QX_ASSERT(!fSorted);
        QX_ASSERT(AItem);
        // An index equal to the count is allowed and appends, unlike in CheckIndex, which wants an
        // existing item.
        if (AIndex < 0 || AIndex > GetCount()) RaiseIndex(AIndex);
        CheckNoRing(AItem);
        fItems.insert(fItems.begin() + AIndex, AItem);
        AItem->AddListener(this);
    }
    void Insert(Integer AValue, Integer AIndex) override { Insert(NewIntegerValue(AValue), AIndex); }
    void Insert(Double AValue, Integer AIndex) override { Insert(NewFloatValue(AValue), AIndex); }
    void Insert(bool AValue, Integer AIndex) override { Insert(NewBooleanValue(AValue), AIndex); }
    void Insert(const String& AValue, Integer AIndex) override { Insert(NewStringValue(AValue), AIndex); }
    void Insert(const TGUID& AValue, Integer AIndex) override { Insert(NewGUIDValue(AValue), AIndex); }
    void Insert(const IPtr<IQxValueList>& AValue, Integer AIndex) override { Insert(NewListValue(AValue), AIndex); }

    IPtr<IQxValue> Remove(Integer AIndex) override {
        const size_t i = CheckIndex(AIndex);
        IPtr<IQxValue> v = fItems[i];
        fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(i));
        // Must follow the erase: the search for other places of the value would otherwise find the
        // one just removed.
        StopListening(v);
        return v;
    }
    // All items in one go: deleting them one at a time from the front cost the square of their count.
    void Clear() override {
        std::vector<IPtr<IQxValue>> items;
        // The list is already empty while the listeners are being removed, and the values are
        // released only when the local vector goes.
        items.swap(fItems);
        for (auto& v : items) v->RemoveListener(this);
    }
    // A copy is sorted, so that a comparison that raises leaves the order as it was.
    void Sort() override {
        if (fItems.empty()) return;
        std::vector<IPtr<IQxValue>> items = fItems;
        // Stable, so values that compare equal keep their relative order.
        std::stable_sort(items.begin(), items.end(),
                         [](const IPtr<IQxValue>& l, const IPtr<IQxValue>& r) { return l->CompareWith(r) < 0; });
        fItems.swap(items);
    }
    // Finds by comparison, not by identity, and gives the first equal item, or -1 for none or for
    // a null value.
    Integer IndexOf(const IPtr<IQxValue>& AValue) override {
        if (!AValue) return -1;
        if (fSorted) {
            bool found = false;
            const Integer i = BinarySearch(AValue, found);
            return found ? i : -1;
        }
        for (size_t i = 0; i < fItems.size(); ++i)
            if (AValue->CompareWith(fItems[i]) == 0) return static_cast<Integer>(i);
        return -1;
    }
    // Needs the items to be in CompareWith order and does not check it. Returns the first equal
    // item with AFound set, or else the place where the value would have to be inserted, which may
    // equal the count.
    Integer BinarySearch(const IPtr<IQxValue>& AValue, bool& AFound) override {
        AFound = false;
        Integer low = 0, high = GetCount() - 1;
        while (low <= high) {
            const Integer mid = low + (high - low) / 2;
            const Integer c = fItems[static_cast<size_t>(mid)]->CompareWith(AValue);
            if (c < 0)
                low = mid + 1;
            else if (c > 0)
                high = mid - 1;
            else {
                // The halving can land anywhere in a run of equal items, so step back to its
                // start; the cost grows with the length of the run.
                Integer first = mid;
                while (first > 0 && fItems[static_cast<size_t>(first - 1)]->CompareWith(AValue) == 0) --first;
                AFound = true;
                return first;
            }
        }
        return low;
    }
    void Exchange(Integer AIndex1, Integer AIndex2) override {
        QX_ASSERT(!fSorted);
        std::swap(fItems[CheckIndex(AIndex1)], fItems[CheckIndex(AIndex2)]);
    }

    // Replaces the content; a null source just empties the list. Lines pass through Add, so a
    // sorted list may end up in another order and, under dupIgnore, with fewer items.
    void LoadFromStrings(TStrings* AStrings) override {
        Clear();
        if (!AStrings) return;
        for (Integer i = 0; i < AStrings->Count(); ++i) {
            // Set before adding: a sorted list compares the line, not an empty text.
            IPtr<IQxValue> v = NewValue(valString);
            v->SetAsString(AStrings->Strings(i));
            Add(v);
        }
    }
    void SaveToStrings(TStrings* AStrings) override {
        if (!AStrings) return;
        for (auto& v : fItems) AStrings->Add(v->GetAsString());
    }
    void LoadFromXML(TQxXMLTree* ATree) override {
        QX_ASSERT(ATree != nullptr);
        Clear();
        // The walk moves the tree's current position; the bookmark is popped on both the normal
        // and the failing path so that the caller finds it unchanged.
        ATree->PushBookmark();
        try {
            if (ATree->GoToFirstChildElement()) {
                do {
                    IPtr<IQxValue> v = NewValue(StrToValueType(ATree->GetAttribute(u"type")));
                    // Loaded before it is added, so a sorted list compares the real content. The
                    // step to the next sibling relies on the value leaving the tree positioned on
                    // its own element.
                    v->LoadFromXML(ATree);
                    Add(v);
                } while (ATree->GoToNextSiblingElement());
            }
        } catch (...) {
            ATree->PopBookmark();
            throw;
        }
        ATree->PopBookmark();
    }
    void SaveToXML(TQxXMLTree* ATree) override {
        QX_ASSERT(ATree != nullptr);
        for (auto& v : fItems) {
            // The new child becomes the current element, so the position is restored for each
            // item; otherwise the next item would nest inside this one.
            ATree->PushBookmark();
            ATree->NewChildElement(u"Item");
            ATree->SetAttribute(u"type", ValueTypeToStr(v->GetDataType()));
            v->SaveToXML(ATree);
            ATree->PopBookmark();
        }
    }
    void LoadFromTree(const IPtr<IQxDataTreeNode>& AData) override {
        if (!AData) {
            Clear();
            return;
        }
        for (IPtr<IQxDataTreeNode> child = AData->GetFirstChild(); child; child = child->GetNext()) {
            IPtr<IQxValue> v = NewValue(StrToValueType(child->ReadStringAttribute(u"type", String())));
            v->LoadFromTree(child);
            Add(v);
        }
    }
    void SaveToTree(const IPtr<IQxDataTreeNode>& AData) override {
        QX_ASSERT(AData);
        // Old children go first, so that saving twice to the same node does not double the items.
        AData->DeleteChildren();
        for (auto& v : fItems) {
            IPtr<IQxDataTreeNode> child = AData->AddChild(u"Value");
            child->WriteStringAttribute(u"type", ValueTypeToStr(v->GetDataType()), String());
            v->SaveToTree(child);
        }
    }
    // Deep copy: no value is shared with the source. The result starts unsorted, so the items keep
    // their order and equal ones are all kept; the sorted and duplicates settings are not carried
    // over.
    IPtr<IQxValueList> Clone() override {
        IPtr<IQxValueList> r = NewValueList();
        for (auto& v : fItems) r->Add(v->Clone());
        return r;
    }
    void Assign(const IPtr<IQxValueList>& AList) override {
        // Copies first, so that assigning a list to itself keeps its items.
        std::vector<IPtr<IQxValue>> copies;
        if (AList)
            for (Integer i = 0; i < AList->GetCount(); ++i) copies.push_back(AList->GetItem(i)->Clone());
        // Holds references to the old values through Clear, so they can be put back if an Add
        // fails.
        std::vector<IPtr<IQxValue>> previous = fItems;
        Clear();
        try {
            for (auto& v : copies) Add(v);
        } catch (...) {
            // a refused copy (a duplicate under dupError) leaves the list as it was
            Clear();
            fItems = std::move(previous);
            // Clear ended the listening, so the restored values must be registered again.
            for (auto& v : fItems) v->AddListener(this);
            throw;
        }
    }
    // The delimiter stands only between items: 1, 2, 3 with "; " gives "1; 2; 3". It is not
    // escaped where an item's own text contains it.
    String AsString(const String& ADelimiter) override {
        String r;
        for (size_t i = 0; i < fItems.size(); ++i) {
            if (i > 0) r += ADelimiter;
            r += fItems[i]->GetAsString();
        }
        return r;
    }

    void Receive(const IPtr<IQxValueEvent>& AEvent) override {
        QX_ASSERT(AEvent);
        if (AEvent->GetCode() != QxValueChanged || !fSorted) return;
        IPtr<IQxValue> v = AEvent->GetValue();
        // Every place of the value moves: a value held twice, searched for among its own other place,
        // stayed out of order.
        std::vector<size_t> places;
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i] == v) places.push_back(i);
        if (places.empty()) return;
        // From the back, so the places still to be erased keep their numbers. The remaining items
        // are in order without the changed value, which the search below needs.
        for (auto p = places.rbegin(); p != places.rend(); ++p) fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(*p));
        try {
            bool found = false;
            const Integer at = BinarySearch(v, found);
            // All places of the value come back side by side. fDuplicates is not consulted, so a
            // change may make a value equal to its neighbour.
            fItems.insert(fItems.begin() + at, places.size(), v);
        } catch (...) {
            // a value that no longer compares stays where it was, in the list
            for (size_t p : places) fItems.insert(fItems.begin() + static_cast<std::ptrdiff_t>(p), v);
            throw;
        }
    }

private:
    void CheckNoRing(const IPtr<IQxValue>& AItem) {
        // Only a list value can close a ring; other types skip the walk.
        if (AItem->GetDataType() == valList) CheckNoValueRing(AItem->GetAsList(), this, nullptr);
    }

    // A value that keeps another place in the list is still listened to there (removing a listener removes
    // all of its registrations).
    void StopListening(const IPtr<IQxValue>& AValue, size_t ASkip = SIZE_MAX) {
        AValue->RemoveListener(this);
        // One remaining place is enough to register again, hence the return at the first hit.
        // ASkip leaves out the place that SetItem has just filled; the default skips none.
        for (size_t i = 0; i < fItems.size(); ++i)
            if (i != ASkip && fItems[i] == AValue) {
                AValue->AddListener(this);
                return;
            }
    }
    [[noreturn]] static void RaiseIndex(Integer AIndex) {
        throw EArgumentOutOfRangeException(Format(u"Argument out of range (%d)", {AIndex}));
    }
    size_t CheckIndex(Integer AIndex) {
        if (AIndex < 0 || AIndex >= GetCount()) RaiseIndex(AIndex);
        return static_cast<size_t>(AIndex);
    }

    // May hold the same value at several places. Entries are expected to be non-null, as they are
    // used without a check throughout.
    std::vector<IPtr<IQxValue>> fItems;
    bool fSorted = false;
    TDuplicates fDuplicates = dupIgnore;
};

IPtr<IQxValueList> NewValueList() { return MakeIntf<IQxValueList, TQxValueList>(); }
