// The dataset of business objects: a data dataset whose items are moniker data items, so that each record is
// one business object of an object space. Reading a record copies the object's values into the row under data
// protection, editing writes them back, posting saves the object and deleting deletes it; the object of a
// record being inserted is created here, stale records are refreshed before edit and delete, and a failed save
// leaves the record editable with the object re-read or renewed.
#pragma once

#include <memory>
#include <vector>

#include "business/iBusinessObjects.h"
#include "datasets/iDataSet.h"
#include "datasets/uDataDataSet.h"
#include "datasets/uMasterDataLink.h"
#include "frame/iTalmyr.h"

class TQxCustomObjectDataSet;
class TControl;
class TStrings;
class TQRLStringList;
class IQxKeysDefinition;
template <class T> class IQxHashSet;

using TQxCustomDataSetEvent = TMethodEvent<TQxCustomObjectDataSet*>;
// Supplies the object of a new record (nil: the dataset creates one).
using TQxObjectDataSetInsertEvent = TMethodEvent<TQxCustomObjectDataSet*, IPtr<IQxBusinessObject>&>;
using TQxObjectDataSetObjectEvent = TMethodEvent<TQxCustomObjectDataSet*, const IPtr<IQxBusinessObject>&>;
// Replaces the deletion of an object (and the delete validation of a hidden record).
using TQxObjectDataSetDeleteEvent = TQxObjectDataSetObjectEvent;

class IQxCustomObjectDataSet : public IInterface {
public:
    QX_INTERFACE_ID("{B96BAF8E-218E-487A-B2E0-F2AAF9E14DFA}")
    virtual TGUID GetBusinessObjectCLSID() = 0;
    virtual String GetPackedBusinessObjectCLSID() = 0;
};

class IQxDatasetHashOfCurrentObject : public IInterface {
public:
    QX_INTERFACE_ID("{4872BE47-7C00-472F-9E57-397533E80BAB}")
    virtual Cardinal GetHashOfCurrentObject() = 0;
};

class IQxDatasetHashOfActiveBuffer : public IInterface {
public:
    QX_INTERFACE_ID("{CF711C5A-A8A5-4238-92B9-AF398D86A7E1}")
    virtual Cardinal GetHashOfActiveBuffer() = 0;
};


class IQxDummyObjectSource;
// The template objects of an object space as the keys definitions ask for them (nil for a nil space).
IPtr<IQxDummyObjectSource> DummyObjectSourceOf(const IPtr<IQxObjectSpace>& ASpace);

// Marks a data-aware control read-only. The controls layer lies above the datasets and may install its own
// setter (colours, tab stops) at start-up; the default sets the control's published ReadOnly property.
using TQxControlReadOnlySetter = void (*)(TControl* AControl, bool AReadOnly);
void SetObjectDataSetControlReadOnlySetter(TQxControlReadOnlySetter ASetter);
// The children of a control for the recursive marking (default: a windowed control's child controls, which
// include the pages of a page control).
using TQxControlChildren = std::vector<TControl*> (*)(TControl* AControl);
void SetObjectDataSetControlChildren(TQxControlChildren AChildren);
// The bound field name of a data-aware control; False for a control that is not data-aware (default: the
// published DataField property).
using TQxControlDataField = bool (*)(TControl* AControl, String& ADataField);
void SetObjectDataSetControlDataField(TQxControlDataField ADataField);

class TQxCustomObjectDataSet : public TQxDataDataSet,
                               public IQxCustomObjectDataSet,
                               public IQxObjectSpaceKeeper,
                               public IQxDatasetDataProtection,
                               public IQxDatasetFields,
                               public IQxDatasetHashOfCurrentObject,
                               public IQxDatasetHashOfActiveBuffer,
                               public IQxObjectDataSetCurrent,
                               public IQxContextualObject,
                               public IQxRefreshingCurrentItem {
    QX_CLASS(TQxCustomObjectDataSet, TQxDataDataSet)
    QX_PUBLISHED
public:
    using TDataSet::GetFieldData;
    using TDataSet::SetFieldData;

    explicit TQxCustomObjectDataSet(TComponent* AOwner = nullptr);
    ~TQxCustomObjectDataSet() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TQxDataDataSet::QueryInterface(iid, obj); }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    // objects
    IPtr<IQxBusinessObject> CurrentObject();
    String CurrentObjectOID();
    IPtr<IQxBusinessObject> ActiveObject();
    const IPtr<IQxBusinessObject>& NewObject() const { return fNewObject; }
    IPtr<IQxObjectSpace> ObjectSpace() { return FindObjectSpace(); }
    virtual IPtr<IQxBusinessObject> CreateBusinessObject();
    virtual TGUID GetBusinessObjectCLSID() override = 0;
    String BusinessObjectCLSID();
    virtual void SetBusinessObjectCLSID(const String& Value);
    bool RefreshCurrentItemMode() const { return fRefreshCurrentItemMode; }
    // IQxRefreshingCurrentItem: a detail refreshes while its master re-reads its current object
    bool RefreshCurrentItemRunning() override { return fRefreshCurrentItemMode; }

    // refreshing
    virtual void RefreshCurrentItem();
    bool RefreshAndRestoreLastSelectedItem();
    void UpdateFields(bool AWithoutChilds, bool AWithChangeFields);
    void RefreshLinkedDataSets() { NotifyLinkedDatasets(1); }
    void Hide();
    void AppendWithCarry() override;
    virtual void SetSelected(TQxDataItem* ADataItem, bool ARefresh);
    virtual void SetSelected(const String& AID, bool ARefresh);
    virtual void SetSelected(const std::vector<String>& AIDs, bool ARefresh);
    virtual void DataChanged(const String& AID);
    virtual void RefreshDataItem(const String& AID);
    virtual IPtr<IQxBusinessMoniker> GetMonikerById(const String& AID);
    String BookmarkToID(const TBookmark& ABookmark) { return DoBookmarkToID(ABookmark); }

    void QxAssignDataset(TQxCustomObjectDataSet* ASource);
    virtual void AssignSorting(TQxCustomObjectDataSet* ASource);
    virtual void AssignGrouping(TQxCustomObjectDataSet* ASource);

    void UpdateReadOnlyControlsState(TControl* AControl);
    void UpdateReadOnlyControlsState(const std::vector<TControl*>& AControls);
    void UpdateReadOnlyControlsStateRecursive(TControl* AControl);

    // IQxDatasetDataProtection
    bool Accessible(const String& AFieldName, const String& AObjectLinkField) override;
    bool AccessibleByField(TField* AField) override;
    // IQxObjectSpaceKeeper
    IPtr<IQxObjectSpace> GetObjectSpace() override { return ObjectSpace(); }
    // IQxCustomObjectDataSet
    String GetPackedBusinessObjectCLSID() override { return BusinessObjectCLSID(); }
    // IQxDatasetFields
    bool HasUnicodeData(const String&) override { return true; }
    // IQxDatasetHashOfCurrentObject, IQxDatasetHashOfActiveBuffer
    Cardinal GetHashOfCurrentObject() override;
    Cardinal GetHashOfActiveBuffer() override;
    // IQxObjectDataSetCurrent
    IPtr<IQxBusinessObject> GetCurrentObject() override { return CurrentObject(); }
    // IQxContextualObject: a context of the object space's cache (nil without one)
    IPtr<IQxContext> GetContext() override;

    bool GetFieldData(TField* AField, void* ABuffer) override;
    void SetFieldData(TField* AField, const void* ABuffer) override;
    void SetFieldData(TField* AField, const void* ABuffer, bool ANativeFormat) override;
    void FieldValueChanged(TField* AField, TRecordBuffer ABuffer) override;
    void BlobWritten(TField* AField, TRecordBuffer ABuffer) override;

    // settings
    bool ForcedFieldUpdates = false;
    bool ForcedRefresh = false;
    bool RefreshBeforeEdit = false;
    bool RefreshBeforeDelete = true;
    TQxFieldsSource FieldsSource = fsFixed;
    bool AutomaticRecover = true;
    bool InteractiveMode = true;
    TStrings* Mappings() const;
    void SetMappings(TStrings* Value);

    // events
    TQxCustomDataSetEvent OnOpen, OnClose;
    TQxObjectDataSetInsertEvent OnInsertObject;
    TQxObjectDataSetObjectEvent OnBeforePrefillObject, OnFinalPrefillObject;
    TQxObjectDataSetDeleteEvent OnDeleteObject;
    TQxObjectDataSetDeleteEvent OnValidateHide;
    TNotifyEvent OnAfterUpdateFields;
    const TQxOnGetObjectSpaceEvent& OnGetObjectSpace() const { return fOnGetObjectSpace; }
    virtual void SetOnGetObjectSpace(const TQxOnGetObjectSpaceEvent& AEvent) { fOnGetObjectSpace = AEvent; }

    static inline const Char* SObjectSpaceNotAssigned = u"ObjectSpace is not Assigned.";

protected:
    bool GetInterface(const TGUID& iid, void** obj) override;
    virtual IPtr<IQxBusinessObject> DoInsertObject();
    virtual IPtr<IQxObjectSpace> FindObjectSpace();
    virtual IPtr<IQxKeysDefinition> CreateKeysDefinition();
    virtual String DoBookmarkToID(const TBookmark& ABookmark);
    virtual void LastSelectedItemNotFound() {}
    IPtr<IQxObjectSpace> RequireObjectSpace();
    // The object's values into the row, hidden fields filled the object model's way.
    void ReadObjectIntoRow(const IPtr<IQxBusinessObject>& AObject, const String& AProfilerArea);
    // The business object of an item (nil without a moniker item).
    static IPtr<IQxBusinessObject> ItemObject(TQxDataItem* AItem);
    // The current object, which a new record's item is made for; raises when there is none.
    IPtr<IQxBusinessObject> ObjectToInsert();

    // At the end, or before the navigator's current item.
    void AddItemToCollection(TQxDataItem* AItem, bool AAppend) override;

    // the data dataset's hooks
    IPtr<IQxFieldsStructure> GetFieldDescriptions(TStrings* ANames) override;
    void GetFields(TStrings* ANames, TQxParameters* ARow) override;
    void SaveItem(TQxDataItem* AItem) override;
    void DeleteItem(TQxDataItem* AItem) override;
    void DoOpen() override;
    void DoClose() override;
    void SoftValidateAbort() override;
    virtual void ExternalLoadCacheCreated() override;

    // the platform's operations
    void DoAfterCancel() override;
    void DoAfterPost() override;
    void DoBeforeDelete() override;
    void DoBeforeEdit() override;
    void DoOnCalcFields() override;
    void DoOnNewRecord() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalInitFieldDefs() override;

    IPtr<IQxBusinessObject> fNewObject;
    IPtr<IQxBusinessObject> fCarriedObject;
    bool fDoNotNotifyChilds = false;
    bool fTemporaryDelete = false;
    TRecordBuffer fActiveBufferFromInsert = nullptr;

private:
    // The object of the record being edited (raising when its item has left the collection), else CurrentObject.
    IPtr<IQxBusinessObject> RecordObject();
    void RefreshBeforeChange();
    [[noreturn]] void RecordNotFound();
    void CheckProtection(TField* AField);
    void AfterProtectedWrite(TField* AField);

    TQxOnGetObjectSpaceEvent fOnGetObjectSpace;
    bool fRefreshCurrentItemMode = false;
    std::unique_ptr<TQRLStringList> fMappings;
    String fPackedBusinessObjectCLSID;
};
