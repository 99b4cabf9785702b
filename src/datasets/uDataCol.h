// Data items and the collections that hold them: ordered, optionally sorted by a key and grouped, found by
// key or ID, with change notifications to links, and pages of items prefetched ahead of a cursor.
#pragma once

#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "persist/uKeysDefinition.h"
#include "runtime/iKeyDataTypes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Generics.h"
#include "profiler/iProfiler.h"
#include "system/uInterfacedObjects.h"

class TDataSet;
class TQxDataItem;
class TQxParameter;
class TQxParameters;
class IQxCustomDataCollection;
template <class T> class IQxList;

QX_EXCEPTION(EBookmark, Exception)

enum TQxDataItemEventType : uint8_t { deRemove, deInsert, deChangeKey, deDeleteData, deChangeGroupKey };
// The navigator's SetCurrent picks the value from the way the cursor went. A move onto the last
// item asks for PrefetchPrev even when it went forward, because no items lie beyond it.
enum TQxPrefetchDirection : uint8_t { PrefetchPrev, PrefetchNext };

using TQxDataItemNotifyEvent = TMethodEvent<TQxDataItem*>;
using IQxDataItemList = IQxList<TQxDataItem*>;

// The error codes of the collections and their navigators.
namespace QxDataColErrors {
// Thrown by the navigator's SetCurrent for a position outside 0..count-1: with 5 items, a move to
// -1 or to 5 is refused.
inline constexpr Integer IndexOutOfBounds = 3400;
// Means that a bookmark of the right length names an item the collection does not hold. A bookmark
// of another length fails earlier, with EBookmark.
inline constexpr Integer BookmarkNotFound = 3401;
// Raised by CheckedCollection when a navigator is used while no collection is assigned to it.
inline constexpr Integer NotConnected = 3403;
inline constexpr Integer KeyDataTypeCannotBeChanged = 3406;
inline constexpr Integer KeyDataTypeInvalid = 3407;
inline constexpr Integer InvalidOrder = 3408;
} // namespace QxDataColErrors

// One record of a data dataset. The item belongs to at most one collection, which frees it when it deletes
// it; an item that leaves by itself (another collection, its destruction) is only taken out. An item freed
// by `delete` leaves its collection before any of its destructors runs, so the collection's handlers see
// the whole item; one that ends otherwise (on the stack) leaves from the base destructor.
class TQxDataItem : public TQxNoRefCountObject, public IQxProfilerInjection2 {
    QX_CLASS(TQxDataItem, TQxNoRefCountObject)
public:
    TQxDataItem();
    ~TQxDataItem() override;
    // A destroying delete receives the object before its destructor has run, and must itself run
    // the destructor and release the memory. Up to that point GetKey, GetID and the other
    // overrides of the concrete item can still be called, which a base destructor could no longer
    // offer.
    static void operator delete(TQxDataItem* AItem, std::destroying_delete_t);
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TQxNoRefCountObject::QueryInterface(iid, obj); }
    // The -1 tells that there is no reference count: holding an interface of the item does not
    // keep it alive, and releasing the last one does not free it.
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    virtual String GetKey() = 0;
    virtual String GetGroupKeyName();
    virtual String GetGroupKey() { return String(); }
    virtual void GetFieldValues(TQxParameters* AParams) = 0;
    virtual void SetFieldValues(TQxParameters* AParams) = 0;
    virtual void Refresh() = 0;
    virtual void Save() = 0;
    virtual void Delete() = 0;
    // The field the problem is about; ACanSave False for a hard problem.
    virtual String Validate(String& Msg, bool& ACanSave);
    // True when the item may be deleted without a question.
    virtual bool ValidateDelete(String& Msg, bool& ACanDelete);
    // A type whose items are to be found by ID must override this, since the navigator's
    // SetPositionToID and InternalFirstGotoID compare its result with the wanted ID.
    virtual String GetID() { return String(); }
    virtual String GetAdditionalKey(Integer AIndex);
    virtual String GetAdditionalKeyByName(const String& AName);
    virtual String GetAdditionalKeyByExpression(const String& AExpression);
    virtual String GetDisplayName() { return String(); }
    virtual bool NeedRefreshBeforeEdit() { return true; }
    // 8 bytes holding the item's reference, the same for its whole life.
    virtual TBytes AsDataBookmark();

    // This reader and the two after it are not virtual and forward to virtual methods, so a
    // derived item overrides GetID, GetKey or GetGroupKey and the readers follow.
    String ID() { return GetID(); }
    String Key() { return GetKey(); }
    String GroupKey() { return GetGroupKey(); }
    IQxCustomDataCollection* Collection() const { return fCollection; }
    void SetCollection(IQxCustomDataCollection* AValue);
    bool Selected() const { return fSelected; }
    void SetSelected(bool AValue) { fSelected = AValue; }
    Integer GroupID() const { return fGroupID; }
    void SetGroupID(Integer AValue) {
        if (fGroupID != AValue) fGroupID = AValue;
    }

    void NotifyCollection(TQxDataItemEventType AEvent);
    void ProfilerEnter(const String& AMethod);
    void ProfilerExit(const String& AMethod);
    void SetProfiler2(const IPtr<IQxProfiler>& AValue, const String& APackedClsid) override;

    // The item of a data bookmark: EBookmark "Invalid bookmark" unless it has 8 bytes; the item must live.
    static TQxDataItem* BookmarkToDataItem(const TBytes& ABookmark);
    // The reference in a bookmark without touching the item (nil for a bookmark of another length).
    static TQxDataItem* BookmarkReference(const TBytes& ABookmark);

protected:
    bool GetInterface(const TGUID& iid, void** obj) override;

private:
    friend class TQxDataCollection;
    // A plain pointer that does not keep the collection alive; null while the item belongs to
    // none.
    IQxCustomDataCollection* fCollection = nullptr;
    bool fGoing = false; // being freed: its collection's delete handler cannot keep it
    bool fSelected = false;
    Integer fGroupID = 0;
    IPtr<IQxProfiler> fProfiler;
};

// What items and navigators know of a collection: both hold it through this interface and not
// through the class behind it. Positions count from 0, and the searches that return a position
// give a negative one for a miss.
class IQxCustomDataCollection : public IInterface {
public:
    QX_INTERFACE_ID("{84E71E07-00AB-420F-B0FA-2522C5E6F170}")
    virtual void NotifyDataItem(TQxDataItem* AItem, TQxDataItemEventType AEvent) = 0;
    virtual TQxDataItem* CurrentItem() = 0;
    virtual bool GotoID(const String& AOID) = 0;
    virtual bool ExistsID(const String& AOID) = 0;
    virtual void MoveFirst() = 0;
    virtual void MoveLast() = 0;
    virtual bool MovePrev() = 0;
    virtual bool MoveNext() = 0;
    virtual void FindInSort(const String& ASortValue) = 0;
    virtual Integer AddItem(TQxDataItem* Item) = 0;
    virtual void InsertItem(Integer Index, TQxDataItem* Item) = 0;
    // True adds the handler and False takes it out again. A subscriber has to remove itself with
    // the same object and method before it is destroyed, as the navigator does in its destructor
    // and when it changes to another collection.
    virtual void RegisterLink(const TNotifyEvent& EventProc, bool Register) = 0;
    // Navigators depend on -1 for an item that is not in the collection: it is how they notice
    // that the item under the cursor was removed.
    virtual Integer IndexOf(TQxDataItem* Item) = 0;
    virtual bool Exists(const TBytes& Item) = 0;
    // With Partial and Approx both False, as the navigator's SetChanged calls it, neither a
    // partial nor an approximate match is asked for.
    virtual Integer IndexOfKey(const String& AKey, bool Partial, bool Approx) = 0;
    virtual Integer Remove(TQxDataItem* Item) = 0;
    virtual void Exchange(Integer Index1, Integer Index2) = 0;
    virtual void Move(Integer CurIndex, Integer NewIndex) = 0;
    virtual void Delete(Integer Index) = 0;
    virtual void Clear() = 0;
    virtual void BeginGroupUpdate() = 0;
    virtual void EndGroupUpdate() = 0;
    virtual void SortedSoftly() = 0;
    virtual Integer RecordCount() = 0;
    virtual bool IsEmpty() = 0;
    virtual bool Seek(const String& AKey, TQxSeekFlags AFlags, TBytes& DataBookmark) = 0;
    virtual bool SeekID(const String& AID, TBytes& DataBookmark) = 0;
    virtual void GetDataItemByBookmark(const TBytes& ABookmark, TQxDataItem*& DataItem) = 0;
    virtual Integer GetDataItemIndexByOID(const String& AOID) = 0;
    virtual IPtr<IQxDataItemList> GetAllItems() = 0;
    virtual bool GetSorted() = 0;
    virtual void SetSorted(bool Value) = 0;
    virtual bool GetDescendingOrder() = 0;
    virtual void SetDescendingOrder(bool Value) = 0;
    virtual Integer GetCount() = 0;
    virtual TObject* GetDataPointer() = 0;
    virtual void SetDataPointer(TObject* Value) = 0;
    virtual String GetGroupKeyName() = 0;
    virtual void SetGroupKeyName(const String& Value) = 0;
    virtual Integer GetOrder() = 0;
    virtual void SetOrder(Integer Value) = 0;
    virtual bool GetGrouped() = 0;
    virtual void SetGrouped(bool Value) = 0;
    virtual TDataSet* GetDataset() = 0;
    virtual TQxDataItem* GetItem(Integer AIndex) = 0;
    virtual IPtr<IQxKeysDefinition> GetKeysDefinition() = 0;
    virtual void SetKeysDefinition(const IPtr<IQxKeysDefinition>& Value) = 0;
    virtual String GetKeyTitle() = 0;
    virtual void SetKeyTitle(const String& Value) = 0;
    virtual bool GetCheckBeforeSort() = 0;
    virtual void SetCheckBeforeSort(bool Value) = 0;
    virtual TQxKeyDataType GetKeyDataType() = 0;
    virtual void SetKeyDataType(TQxKeyDataType Value) = 0;
    virtual TNotifyEvent GetOnDataChange() = 0;
    virtual void SetOnDataChange(const TNotifyEvent& Value) = 0;
    virtual TQxDataItemNotifyEvent GetOnDeleteDataItem() = 0;
    virtual void SetOnDeleteDataItem(const TQxDataItemNotifyEvent& Value) = 0;
    virtual String GetOrderKeyName() = 0;
    virtual void PostFinished(TQxDataItem* AValue) = 0;
    virtual void SetMaxCapacity(Integer AValue) = 0;
    virtual void FillAllIDToParam(TQxParameter* AParam) = 0;
    virtual TQxDataItem* GetItemFromMemory(const String& AID) = 0;
    virtual Integer GetOptimalPageItemsCount() = 0;
};

// Adds prefetching to the basic collection. The navigator queries for this interface after a move
// and simply skips the prefetch when the collection does not support it.
class IQxDataCollection : public IQxCustomDataCollection {
public:
    QX_INTERFACE_ID("{1A252A19-BF0E-4372-8108-214565C8773A}")
    virtual void Prefetch(Integer AItem, TQxPrefetchDirection ADirection) = 0;
};

// Only a holder for New: the deleted constructor keeps anyone from making an object of it.
class CFxDataItemListFactory {
public:
    CFxDataItemListFactory() = delete;
    static IPtr<IQxDataItemList> New();
};

// The part of a collection that does not touch the items: the links, the event handlers, the
// dataset and a pointer for the user's own data. It implements no collection interface itself;
// TQxDataCollection adds that together with the items.
class TQxDataItemCollection : public TQxInterfacedObject {
    QX_CLASS(TQxDataItemCollection, TQxInterfacedObject)
public:
    explicit TQxDataItemCollection(TDataSet* ADataset);
    ~TQxDataItemCollection() override;
    virtual Integer GetOptimalPageItemsCount() { return 60; }

protected:
    // Each entry pairs an object with one of its methods and does not keep that object alive,
    // hence the need to unregister in time.
    std::vector<TNotifyEvent> fLinks;
    TObject* fDataPointer = nullptr;
    TNotifyEvent fOnDataChange;
    TQxDataItemNotifyEvent fOnDeleteDataItem;
    TDataSet* fDataset;
};

// The collection proper. fItems gives the order in which navigators count positions, and fMembers
// records the same items for quick membership tests, so the two must change together. The virtual
// methods for waiting, prefetching and creating items do nothing here and are the places where a
// derived collection adds its own behaviour.
class TQxDataCollection : public TQxDataItemCollection, public IQxDataCollection {
    QX_CLASS(TQxDataCollection, TQxDataItemCollection)
    QX_INTERFACES(TQxDataItemCollection, IQxCustomDataCollection, IQxDataCollection)
public:
    explicit TQxDataCollection(TDataSet* ADataset = nullptr);
    ~TQxDataCollection() override;

    // The comparers of the items' keys, one class per kind of key.
    class TQxDataItemCustomComparer : public TInterfacedObject, public IComparer<TQxDataItem*> {
        QX_CLASS(TQxDataItemCustomComparer, TInterfacedObject)
        QX_INTERFACES(TInterfacedObject, IComparer<TQxDataItem*>)
    public:
        // The direction is fixed for the life of a comparer, so ascending and descending order
        // need an instance each.
        explicit TQxDataItemCustomComparer(bool ADescOrder) : fDescOrder(ADescOrder) {}
        Integer Compare(TQxDataItem* const& Left, TQxDataItem* const& Right) override;

    protected:
        // Keys arrive as text whatever their kind. Compared as text, "10" comes before "9";
        // compared as integers it comes after, which is why the kinds of key need separate
        // classes.
        virtual Integer CompareKeys(const String& L, const String& R) = 0;
        bool fDescOrder;
    };
    class TQxDataItemStringComparer;
    class TQxDataItemASCIIComparer;
    class TQxDataItemIntegerComparer;
    class TQxDataItemFloatComparer;

    // IQxCustomDataCollection
    void NotifyDataItem(TQxDataItem* AItem, TQxDataItemEventType AEvent) override;
    TQxDataItem* CurrentItem() override;
    bool GotoID(const String& AOID) override;
    bool ExistsID(const String& AOID) override;
    void MoveFirst() override;
    void MoveLast() override;
    bool MovePrev() override;
    bool MoveNext() override;
    void FindInSort(const String& ASortValue) override;
    Integer AddItem(TQxDataItem* Item) override;
    void InsertItem(Integer Index, TQxDataItem* Item) override;
    void RegisterLink(const TNotifyEvent& EventProc, bool Register) override;
    Integer IndexOf(TQxDataItem* Item) override;
    bool Exists(const TBytes& Item) override;
    Integer IndexOfKey(const String& AKey, bool Partial, bool Approx) override;
    Integer Remove(TQxDataItem* Item) override;
    void Exchange(Integer Index1, Integer Index2) override;
    void Move(Integer CurIndex, Integer NewIndex) override;
    void Delete(Integer Index) override;
    void Clear() override;
    void BeginGroupUpdate() override;
    void EndGroupUpdate() override;
    void SortedSoftly() override;
    // Goes through the virtual GetCount, so a derived class that overrides GetCount changes both
    // results. IsEmpty below reads fItems directly and would have to be overridden as well to stay
    // in agreement.
    Integer RecordCount() override { return GetCount(); }
    bool IsEmpty() override { return fItems.empty(); }
    bool Seek(const String& AKey, TQxSeekFlags AFlags, TBytes& DataBookmark) override;
    bool SeekID(const String& AID, TBytes& DataBookmark) override;
    void GetDataItemByBookmark(const TBytes& ABookmark, TQxDataItem*& DataItem) override;
    Integer GetDataItemIndexByOID(const String& AOID) override;
    IPtr<IQxDataItemList> GetAllItems() override;
    bool GetSorted() override { return fSorted; }
    void SetSorted(bool Value) override;
    bool GetDescendingOrder() override { return fDescendingOrder; }
    void SetDescendingOrder(bool Value) override;
    Integer GetCount() override { return static_cast<Integer>(fItems.size()); }
    TObject* GetDataPointer() override { return fDataPointer; }
    void SetDataPointer(TObject* Value) override { fDataPointer = Value; }
    String GetGroupKeyName() override { return fGroupKeyName; }
    void SetGroupKeyName(const String& Value) override;
    Integer GetOrder() override { return fOrder; }
    void SetOrder(Integer Value) override;
    bool GetGrouped() override { return fGrouped; }
    void SetGrouped(bool Value) override;
    TDataSet* GetDataset() override { return fDataset; }
    TQxDataItem* GetItem(Integer AIndex) override;
    IPtr<IQxKeysDefinition> GetKeysDefinition() override;
    void SetKeysDefinition(const IPtr<IQxKeysDefinition>& Value) override;
    String GetKeyTitle() override { return fKeyTitle; }
    void SetKeyTitle(const String& Value) override { fKeyTitle = Value; }
    bool GetCheckBeforeSort() override { return fCheckBeforeSort; }
    void SetCheckBeforeSort(bool Value) override { fCheckBeforeSort = Value; }
    TQxKeyDataType GetKeyDataType() override { return fKeyDataType; }
    void SetKeyDataType(TQxKeyDataType Value) override;
    TNotifyEvent GetOnDataChange() override { return fOnDataChange; }
    // There is a single slot, so a new handler replaces the previous one. Several listeners at a
    // time have to use RegisterLink.
    void SetOnDataChange(const TNotifyEvent& Value) override { fOnDataChange = Value; }
    TQxDataItemNotifyEvent GetOnDeleteDataItem() override { return fOnDeleteDataItem; }
    void SetOnDeleteDataItem(const TQxDataItemNotifyEvent& Value) override { fOnDeleteDataItem = Value; }
    String GetOrderKeyName() override { return fOrderKeyName; }
    void PostFinished(TQxDataItem*) override {}
    void SetMaxCapacity(Integer AValue) override;
    void FillAllIDToParam(TQxParameter* AParam) override;
    TQxDataItem* GetItemFromMemory(const String& AID) override;
    // Both base classes declare this method, and one override answers for both. The qualified call
    // reaches the base version, 60 by default; without the class name the method would call itself
    // endlessly.
    Integer GetOptimalPageItemsCount() override { return TQxDataItemCollection::GetOptimalPageItemsCount(); }
    // IQxDataCollection
    void Prefetch(Integer AItem, TQxPrefetchDirection ADirection) override;

    // change notification
    virtual void Changed();
    virtual void Regroup();
    virtual void UpdateGroupIDs(Integer AFromIndex);
    // TQxDataItem is abstract, so this class has no concrete item to make. A derived collection
    // that creates its own items overrides it, and callers must be ready for null.
    virtual TQxDataItem* CreateDataItem() { return nullptr; }
    virtual void Sort();
    // A counter and not a flag, so that nested callers can each hold back the links: two begins
    // raise it by 2, and each needs its own EndStopNotifyLinks.
    void BeginStopNotifyLinks() { ++fStopNotifyLinks; }
    void EndStopNotifyLinks();
    void NotifyLinks();

protected:
    // The three Wait methods are empty places for a derived class to show progress; the casts to
    // void only silence warnings about unused parameters.
    virtual void WaitStart(const String& AText) { (void)AText; }
    virtual void WaitChangeText(const String& AText) { (void)AText; }
    virtual void WaitStop() {}
    // The answer False means no prefetching by default. A collection that can load items ahead
    // overrides this together with PrefetchItems, which is just as empty here.
    virtual bool NeedPrefetch(Integer AItem, TQxPrefetchDirection ADirection) {
        (void)AItem;
        (void)ADirection;
        return false;
    }
    virtual void PrefetchItems(const std::vector<TQxDataItem*>& AItems) { (void)AItems; }
    Integer InsertSorted(TQxDataItem* Item);
    void ApplyOrder();
    void CheckOrderAndSort();
    // Four comparer classes in two directions account for the 8 places of fComparers.
    IPtr<IComparer<TQxDataItem*>> GetComparer(TQxKeyDataType AKeyDataType, bool ADescending);
    void FreeOwnedItem(TQxDataItem* AItem);
    // Items store their collection as this interface pointer. Its address can differ from that of
    // the object, as the class has several bases, and the conversion here makes the adjustment.
    IQxCustomDataCollection* Self() { return this; }
    // fItems changes only together with these, so that fMembers counts each item's places in it
    void AddMember(TQxDataItem* AItem) { ++fMembers[AItem]; }
    void DropMember(TQxDataItem* AItem);

    // The index in this vector is the position a navigator keeps in fCurrent. Inserting an item at
    // 0 shifts the item at 2 to 3 while a navigator still says 2, so the links must be told before
    // the position is used again.
    std::vector<TQxDataItem*> fItems;
    // The key is the bare pointer, so a lookup does not read the item behind it. The number is how
    // many places the item has in fItems: one that stands there twice has 2 and is still a member
    // after losing one place.
    std::unordered_map<const TQxDataItem*, Integer> fMembers; // Exists without a walk through fItems
    bool fSorted = false;
    Integer fOrder = -1;
    TQxKeyDataType fKeyDataType = ktString;
    IPtr<IQxKeysDefinition> fKeysDefinition;
    String fOrderKeyName;
    String fGroupKeyName;
    bool fGrouped = false;
    Integer fGroupUpdateCount = 0;
    Integer fStopNotifyLinks = 0;
    bool fDescendingOrder = false;
    String fKeyTitle;
    bool fCheckBeforeSort = false;
    // fStringComparer, fStringComparerDesc, fASCIIComparer... made on first request
    IPtr<IComparer<TQxDataItem*>> fComparers[8];
};
