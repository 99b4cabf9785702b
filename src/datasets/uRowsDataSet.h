// The rows of a document as a dataset: the business objects of the row collection of the current object of
// another dataset, the header. A new row is created in the header's collection, a deleted row is marked for
// deletion, editing a row puts the header into edit mode, and posting or cancelling the header posts or
// cancels the rows first; when the header's record changes, the rows are read again.
#pragma once

#include "datasets/uMonikerDataSet.h"
#include "system/uInterfacedObjects.h"

class TQxNotPositionedRowsObjectDataSet;

// A document object's rows.
class IQxDocumentRows : public IInterface {
public:
    QX_INTERFACE_ID("{36982360-40EE-11D2-9706-00A0245A4537}")
    virtual IPtr<IQxBusinessMonikerCollection> GetRows() = 0;
};

class IQxHeaderDataLink : public IInterface {
public:
    QX_INTERFACE_ID("{DC5A49AC-0045-4903-A930-728BF583E60A}")
    virtual TDataSource* GetDataSource() = 0;
    virtual void SetDataSource(TDataSource* AValue) = 0;
    virtual bool IsActive() = 0;
    virtual TDataSet* GetDataSet() = 0;
    virtual void SetRowsDataSet(TQxNotPositionedRowsObjectDataSet* ADataSet) = 0;
};

// The link of a rows dataset to its header's data source; it counts its own references.
class TQxHeaderDataLink : public TDataLink, public TQxInterfaceTable, public IQxHeaderDataLink {
    QX_CLASS(TQxHeaderDataLink, TDataLink)
public:
    HRESULT QueryInterface(const TGUID& iid, void** obj) override {
        return TQxRefCountImplementation::QueryInterface(this, iid, obj);
    }
    Integer _AddRef() override { return TQxRefCountImplementation::AddRef(fRefCount); }
    Integer _Release() override { return TQxRefCountImplementation::Release(this, fRefCount); }

    TDataSource* GetDataSource() override { return DataSource(); }
    // Refuses a source whose dataset is the rows dataset itself or has it among its headers.
    void SetDataSource(TDataSource* AValue) override;
    bool IsActive() override { return Active(); }
    TDataSet* GetDataSet() override { return DataSet(); }
    void SetRowsDataSet(TQxNotPositionedRowsObjectDataSet* ADataSet) override { fRowsDataSet = ADataSet; }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override { return QxFindInterface<IQxHeaderDataLink>(this, iid, obj); }
    void ActiveChanged() override;

private:
    Integer fRefCount = 0;
    TQxNotPositionedRowsObjectDataSet* fRowsDataSet = nullptr;
};

// The process-wide container of the header link's factory (a program may exchange the link class).
IQxSimpleIOC* HeaderDataLinkIOC();
inline constexpr const Char* HeaderDataLinkName = u"{EC6FE47A-FDD1-48F8-B1E2-45D79F01D390}";

// function(AHeader): the row collection of a header object.
using TQxGetRowsCollectionEvent =
    TMethodEvent<const IPtr<IQxBusinessObject>&, IPtr<IQxBusinessMonikerCollection>&>;
using TQxLinkedDatasetNotificationEvent = TMethodEvent<TQxDataDataSet*, Integer>;

class TQxNotPositionedRowsObjectDataSet : public TQxObjectDataSet {
    QX_CLASS(TQxNotPositionedRowsObjectDataSet, TQxObjectDataSet)
    QX_PUBLISHED
public:
    class TQxSorter;
    explicit TQxNotPositionedRowsObjectDataSet(TComponent* AOwner = nullptr);
    ~TQxNotPositionedRowsObjectDataSet() override;

    TDataSource* HeaderSource() { return fHeaderLink->GetDataSource(); }
    void SetHeaderSource(TDataSource* AValue);
    void UpdateHeaderDataSet();
    void SetHeaderDataSet(TDataSet* ADataSet);
    TQxCustomObjectDataSet* HeaderDataSet() const { return fHeaderDataSet; }
    bool UpdateHeaderDatasetFields() const { return fUpdateHeaderDatasetFields; }
    void SetUpdateHeaderDatasetFields(bool AValue);
    virtual IPtr<IQxBusinessMonikerCollection> GetRowsCollection();
    virtual IPtr<IQRLSorter> CreateSorter();
    void RowsFocusControl(Integer ACollectionIndex, const String& AFieldName);
    void EditHeader();
    void UpdateHeaderFields();

    TQxGetRowsCollectionEvent OnGetRowsCollection;
    TDataSetNotifyEvent HeaderDatasetBeforeSet, HeaderDatasetAfterSet;
    TQxLinkedDatasetNotificationEvent OnLinkedDatasetNotificationEvent;
    bool HideDeletedDependentRows = false;

    static inline constexpr Integer NotAssignedHeaderDataSet = 7400;

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override;
    IPtr<IQxBusinessObject> DoInsertObject() override;
    String GetSoftValidateQuestion() override { return u"Pokračovať?"; }
    void DeleteItemData(TQxDataItem* AItem) override;
    void LinkedDatasetNotification(TQxDataDataSet* ASender, Integer ACode) override;
    void DoOpen() override;
    void DoBeforeInsert() override;
    void DoBeforeEdit() override;
    void DoAfterPost() override;
    void DoBeforeCancel() override;
    void DoAfterDelete() override;
    void InternalDelete() override;

private:
    void FillFromRows();
    void OnHeaderBeforePost(TDataSet* ADataSet);
    void OnHeaderBeforeCancel(TDataSet* ADataSet);

    IPtr<IQxHeaderDataLink> fHeaderLink;
    TQxCustomObjectDataSet* fHeaderDataSet = nullptr;
    bool fUpdateHeaderDatasetFields = true;
    IPtr<IQxDataSetNotifyEventHandler> fHandlerOnBeforePost, fHandlerOnBeforeCancel;
};
