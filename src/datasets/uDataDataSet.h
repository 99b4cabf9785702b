// A data collection shown as a dataset: each record is one data item, the cursor is a navigator over the
// collection, a bookmark is the item's data bookmark; records are stored into their items, validated hard
// and soft, optionally held back as cached updates, with grouping, selection and fake fields.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "datasets/uDataColNavigator.h"
#include "datasets/uDataset.h"
#include "gridbase/uVclDBGridsBookmarks.h"
#include "persist/uContain.h"
#include "platform/rtl/MethodFunctions.h"

class TQxDataDataSet;
class IQxFieldsStructure;
class IQxListOfMonikers;
class IQxBusinessMoniker;
class IQxDataSetNotifyEventHandlers;
class TStrings;

enum TQxDataDataSetOption : uint8_t {
    doNoDelete,
    doNoSave,
    doNoRefresh,
    doNoUpdate,
    doAutoSelectOnPost,
    doNoValidate,
    doNoValidateDelete,
    doNoSoftValidate,
    doNoSoftDelete
};
using TQxDataDataSetOptions = TSet<TQxDataDataSetOption>;

enum TQxDataUpdateOperation : uint8_t { uoNew, uoUpdate, uoDelete };
using TQxDataUpdateOperations = TSet<TQxDataUpdateOperation>;

using TQxDataDataSetValidateEvent = TMethodEvent<TQxDataDataSet*, const String&, bool&>;
using TQxDataDataSetFakeFieldsEvent = TMethodEvent<TQxDataDataSet*, TQxParameters*>;
using TQxDataDatasetFocusControlEvent = TMethodEvent<TObject*, const String&, bool&>;
using TQxDataDatasetBeforeFocusControlEvent = TQxDataDatasetFocusControlEvent;
using TQxDataDataSetCorrectFieldEvent = TMethodEvent<TQxDataDataSet*, TField*>;
// the parent form, answered by the owner
using TQxDataDataParentFormEvent = TMethodFunction<TQxForm*>;
using TQxDataDataSetValidateCannotDeleteEvent = TMethodEvent<TQxDataDataSet*, const String&, bool&>;

// What a data item tells about its business object; the moniker items answer it (an item without it is
// taken for an item whose object is stored).
class IQxDataItemBusinessObjectState : public IInterface {
public:
    QX_INTERFACE_ID("{3F1E6B52-8C0D-4A37-B2E1-5D9C7A40F6E3}")
    // The business object is new (never stored).
    virtual bool BusinessObjectIsNew() = 0;
};

// The business moniker of a data item; the moniker items answer it.
class IQxDataItemMoniker : public IInterface {
public:
    QX_INTERFACE_ID("{9B7C2E14-5A63-4D0F-8E21-6C4F0B8D3A95}")
    virtual IPtr<IQxBusinessMoniker> GetMoniker() = 0;
};

// The pending cached updates of one dataset, in the order their buckets were added.
class TQxDataUpdateCollection : public TQxBasicCollection {
    QX_CLASS(TQxDataUpdateCollection, TQxBasicCollection)
public:
    explicit TQxDataUpdateCollection(TQxDataDataSet* ADataSet) : fDataSet(ADataSet) {}
    TQxDataDataSet* DataSet() const { return fDataSet; }

private:
    TQxDataDataSet* fDataSet;
};

// One pending update: the item (not owned) and the operations recorded for it.
class TQxDataUpdateBucket : public TQxBucket {
    QX_CLASS(TQxDataUpdateBucket, TQxBucket)
public:
    using TQxBucket::TQxBucket;
    ~TQxDataUpdateBucket() override;
    // a copy of the same class, as the update list's clone must hold update buckets
    TQxBucket* Clone() const override { return new TQxDataUpdateBucket(Data()); }
    TQxDataItem* DataItem() const;
    TQxDataDataSet* DataSet() const;
    TQxDataUpdateOperations State() const { return fState; }
    void Apply();
    void Cancel();

private:
    friend class TQxDataDataSet;
    TQxDataUpdateOperations fState;
    TQxDataDataSet* fIndexedBy = nullptr; // the dataset that finds the bucket by its item
    const void* fIndexedItem = nullptr;   // its key there (the item may be gone when the bucket goes)
};

class TQxDataDataSet : public TQxCustomDataSet,
                       public IQxDatasetEvents,
                       public IQxOwnGetInvalidBookmaks,
                       public IQxValidationCharObject {
    QX_CLASS(TQxDataDataSet, TQxCustomDataSet)
    QX_PUBLISHED
public:
    using TDataSet::GetFieldData;
    using TDataSet::SetFieldData;

    explicit TQxDataDataSet(TComponent* AOwner = nullptr);
    ~TQxDataDataSet() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TQxCustomDataSet::QueryInterface(iid, obj); }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    void SetActive(bool AValue) override;

    // structure
    // Made on first use (a constructor cannot ask the descendant for them).
    IQxCustomDataCollection* Collection();
    IQxDataCollectionNavigator* Navigator();
    TQxDataUpdateCollection* Updates() const { return fUpdates.get(); }
    IQxCustomDataCollection* DeletedCollection() const { return fDeleted.get(); }
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool Value);
    bool CachedUpdates() const { return fCachedUpdates; }
    void SetCachedUpdates(bool Value);
    TQxDataDataSetOptions Options() const { return fOptions; }
    void SetOptions(TQxDataDataSetOptions Value) { fOptions = Value; }
    bool InteractiveErrorMessages() const { return fInteractiveErrorMessages; }
    void SetInteractiveErrorMessages(bool Value) { fInteractiveErrorMessages = Value; }
    const String& GroupFieldName() const { return fGroupFieldName; }
    void SetGroupFieldName(const String& Value);
    String GroupKeyName() const { return const_cast<TQxDataDataSet*>(this)->Collection()->GetGroupKeyName(); }
    void SetGroupKeyName(const String& Value);
    bool Grouped() const { return const_cast<TQxDataDataSet*>(this)->Collection()->GetGrouped(); }
    void SetGrouped(bool Value);
    const String& SelectFieldName() const { return fSelectFieldName; }
    void SetSelectFieldName(const String& Value);
    IPtr<IQxKeysDefinition> KeysDefinition();
    String KeyTitle() { return Collection()->GetKeyTitle(); }
    void SetKeyTitle(const String& Value) { Collection()->SetKeyTitle(Value); }
    bool CheckBeforeSort() { return Collection()->GetCheckBeforeSort(); }
    void SetCheckBeforeSort(bool Value) { Collection()->SetCheckBeforeSort(Value); }

    // records
    TQxDataItem* CurrentItem();
    TQxDataItem* ActiveItem();
    TQxDataItem* DataBookmark();
    void SetDataBookmark(TQxDataItem* AItem);
    bool IsSequenced() const override;
    bool BookmarkValid(const TBookmark& ABookmark) const override;
    Integer CompareBookmarks(const TBookmark& B1, const TBookmark& B2) const override;
    void SetRecNo(Integer Value) override;
    bool GetFieldData(TField* AField, void* ABuffer) override;
    bool Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
    bool Seek(const String& AKey, TQxSeekFlags AFlags);
    virtual bool SeekID(const String& AID);
    void OpenWithSeek(const String& AID, bool ADoResync);
    void FindInSort(const String& ASortValue);
    void FillAllIDToParam(TQxParameter* AParam) { Collection()->FillAllIDToParam(AParam); }
    void SortedSoftly() { Collection()->SortedSoftly(); }
    void SetChanged(const String& AId) { Navigator()->SetChanged(AId); }
    IPtr<IQxListOfMonikers> GetAllMonikers();
    std::vector<TBytes> SortBookmarkList(const std::vector<TBytes>& ABookmarks);
    // The bookmarks of ABookmarks whose items are no longer in the collection.
    std::vector<TBytes> GetInvalidBookmarks(const std::vector<TBytes>& ABookmarks);
    // The grid's selection asks this instead of validating bookmark by bookmark.
    IPtr<IQxHashSet<TBytes>> GetInvalidBookmarks(TBookmarkList* AList) override;
    bool IsValidChar(const String& AFieldName, Char Key) override;
    void PerfectFields();
    void CreateDefaultFields();

    // editing
    void ApplyUpdates();
    void CancelUpdates();
    bool ValidateNow();
    bool FocusControl(const String& AFieldName);
    virtual void AppendWithCarry() { Append(); }
    void AppendRecordWithoutData();
    void InsertRecordWithoutData();
    virtual void BeginGroupUpdate();
    virtual void EndGroupUpdate();
    void RegisterLinkedDataset(TQxDataDataSet* ADataSet);
    void UnregisterLinkedDataset(TQxDataDataSet* ADataSet);
    void NotifyLinkedDatasets(Integer ACode);
    void AssignLinks(TQxDataDataSet* ASource);
    TQxForm* GetParentForm() override;

    // IQxDatasetEvents
    void AddEvent(const IPtr<IQxDataSetNotifyEventHandler>& AEvent) override;
    void RemoveEvent(const IPtr<IQxDataSetNotifyEventHandler>& AEvent) override;

    // events
    TQxDataDatasetFocusControlEvent OnFocusControl;
    TQxDataDatasetBeforeFocusControlEvent OnBeforeFocusControl;
    TNotifyEvent OnChangeOrder;
    TQxDataDataSetValidateEvent OnValidate;
    TQxDataDataSetValidateEvent OnValidateDelete;
    TQxDataDataSetValidateCannotDeleteEvent OnItemValidateCannotDeleteMessage;
    TQxDataDataSetFakeFieldsEvent OnGetFakeFields;
    TQxDataDataSetFakeFieldsEvent OnSetFakeFields;
    TQxDataDataSetCorrectFieldEvent OnCorrectField;
    TDataSetNotifyEvent OnSoftValidateAbort;
    TQxDataDataParentFormEvent OnParentForm;

protected:
    bool GetInterface(const TGUID& iid, void** obj) override;
    TQxParameters* GetRow() override { return fRow.get(); }
    bool GetActiveRecBuf(TRecordBuffer& ABuffer) override;
    void ReadFieldData(TField* AField, void* AData) override;

    // what descendants supply
    virtual IPtr<IQxCustomDataCollection> CreateCollection() = 0;
    virtual IPtr<IQxFieldsStructure> GetFieldDescriptions(TStrings* ANames) = 0;
    virtual void GetFields(TStrings* ANames, TQxParameters* ARow) = 0;
    virtual TQxDataItem* CreateInsertedItem() = 0;
    virtual void AddItemToCollection(TQxDataItem* AItem, bool AAppend) = 0;

    // editing hooks
    virtual String GetSoftValidateQuestion();
    virtual void RefreshItem(TQxDataItem* AItem);
    virtual void LoadItem(TQxDataItem* AItem, TRecordBuffer ABuffer);
    virtual void StoreItem(TQxDataItem* AItem, TRecordBuffer ABuffer);
    virtual void ValidateItem(TQxDataItem* AItem);
    virtual void ValidateDeleteItem(TQxDataItem* AItem);
    virtual void SaveItem(TQxDataItem* AItem);
    virtual void DeleteItemData(TQxDataItem* AItem);
    virtual void DeleteItem(TQxDataItem* AItem) { DeleteItemData(AItem); }
    virtual void DiscardInsertedItem(TQxDataItem* AItem) { (void)AItem; }
    virtual void ApplyItemUpdate(TQxDataItem* AItem, Integer AOperation);
    virtual void DoOpen() {}
    virtual void DoClose() {}
    void CloseAccepted() override;
    virtual IPtr<IQxKeysDefinition> GetKeysDefinition();
    virtual void SetKeysDefinition(const IPtr<IQxKeysDefinition>& AValue);
    virtual String GetItemDisplayName(TQxDataItem* AItem);
    virtual void LoadFakeFields(TRecordBuffer ABuffer);
    virtual void StoreFakeFields(TRecordBuffer ABuffer, TField* AField);
    virtual void SoftValidateAbort();
    virtual void LinkedDatasetNotification(TQxDataDataSet* ASender, Integer ACode) {
        (void)ASender;
        (void)ACode;
    }
    virtual IPtr<IQxDataCollectionNavigator> CreateNavigator();
    virtual void UpdateRecNo(TGetResult AResult, bool ADoCheck, Integer& ARecNo);
    virtual void InitRecordBookmark(TRecordBuffer ABuffer);
    virtual void InitBookmarkSize() { SetBookmarkSize(8); }
    virtual TBytes ItemToBookmark(TQxDataItem* AItem) { return AItem->AsDataBookmark(); }
    virtual IPtr<IQxListOfMonikers> DoGetAllMonikers();

    // the platform's operations
    void DoAfterCancel() override;
    void DoAfterClose() override;
    void DoAfterDelete() override;
    void DoAfterEdit() override;
    void DoAfterInsert() override;
    void DoAfterOpen() override;
    void DoAfterPost() override;
    void DoAfterScroll() override;
    void DoBeforeCancel() override;
    void DoBeforeClose() override;
    void DoBeforeDelete() override;
    void DoBeforeEdit() override;
    void DoBeforeInsert() override;
    void DoBeforeOpen() override;
    void DoBeforePost() override;
    void DoBeforeScroll() override;
    void DoOnCalcFields() override;
    bool GetCanModify() const override;
    Integer GetRecordCount() const override;
    Integer GetRecNo() const override;
    void InternalAddRecord(TRecordBuffer ABuffer, bool AAppend) override;
    void InternalDelete() override;
    void InternalPost() override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalGotoBookmark(const TBookmark& ABookmark) override;
    TGetResult GetRecord(TRecordBuffer ABuffer, TGetMode AGetMode, bool ADoCheck) override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    bool IsCursorOpen() const override { return fIsOpen; }

    Integer fRecNo = -1;
    // Forgets the pending cached update of an item that is about to leave the collection other than by a delete
    // of its record (the update list must not keep a freed item); a pending insert is discarded.
    void DropPendingUpdate(TQxDataItem* AItem);
    // The item of the record being stored or deleted; raises "Record not found" when that item has left the
    // collection meanwhile (the navigator then stands on the item that took its place).
    TQxDataItem* RecordItem();
    // True while the calculated fields of a record in insertion are computed.
    bool AfterInsertCalcFields() const { return fAfterInsertCalcFields; }
    // The parent form for a message; leaves the operation (EAbort) when the answer freed the dataset.
    TQxForm* ParentFormOrLeave();
    void SetAfterInsertCalcFields(bool Value) { fAfterInsertCalcFields = Value; }

private:
    friend class TQxDataUpdateBucket;
    void InvokeHandlers(TQxDataSetNotifyEventType AType);
    void RecordCachedUpdate(TQxDataItem* AItem, Integer AOperation);
    void ApplyUpdatesOnDestroy();
    TQxDataUpdateBucket* FindBucket(TQxDataItem* AItem) const;
    void AddBucket(TQxDataUpdateBucket* ABucket);
    void UnindexBucket(TQxDataUpdateBucket* ABucket);
    void RemoveItemFromCollection(TQxDataItem* AItem);
    [[noreturn]] void RaisePostError(const Exception& E);
    void DurationGetText(TField* Sender, String& Text, bool DisplayText);

    bool fIsOpen = false;
    std::unique_ptr<TQxParameters> fRow;
    IPtr<IQxCustomDataCollection> fCollection;
    IPtr<IQxDataCollectionNavigator> fNavigator;
    bool fCachedUpdates = false;
    // the pending bucket of each item, so that posting under cached updates does not scan the list
    std::unordered_map<const void*, TQxDataUpdateBucket*> fBucketOfItem;
    std::unique_ptr<TQxDataUpdateCollection> fUpdates;
    IPtr<IQxCustomDataCollection> fDeleted;
    bool fReadOnly = false;
    String fGroupFieldName;
    String fSelectFieldName;
    TQxDataDataSetOptions fOptions;
    std::unique_ptr<TQxParameters> fFakeFields;
    TRecordBuffer fFakeFieldsBuffer = nullptr;
    std::vector<TQxDataDataSet*> fLinkedDatasetList;
    bool fAppendRecordWithoutData = false;
    bool fAfterInsertCalcFields = false;
    bool fInteractiveErrorMessages = true;
    String fIDForOpen;
    IPtr<IQxDataSetNotifyEventHandlers> fEventHandlers;
};
