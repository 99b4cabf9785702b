// Cursors over data collections: the current position and item, before the first or after the last item,
// kept in step with the collection through a link that the collection calls after every change.
#pragma once

#include "datasets/uDataCol.h"
#include "platform/db/DB.h"

// nsBOF and nsEOF stand for the places before the first and after the last item and are what IsBOF
// and IsEOF test. The dataset's CurrentItem re-reads its records when it finds a status other than
// nsBrowse.
enum TQxNavigatorStatus : uint8_t { nsBrowse, nsBOF, nsEOF, nsDeleted };

class IQxDataCollectionNavigator : public IInterface {
public:
    QX_INTERFACE_ID("{D60A913E-50B7-4F25-89C5-F4942A29BBCD}")
    virtual bool InternalFirstGotoID(Integer& fRecno, const String& fIDForOpen) = 0;
    // The record number goes in by reference: the dataset passes its own fRecNo, so that cursor
    // and dataset agree after the seek.
    virtual void SetPositionToID(Integer& fRecno, const String& AID) = 0;
    virtual void SetChanged(const String& AId) = 0;
    virtual void Refresh() = 0;
    virtual void Resync() = 0;
    virtual void MoveFirst() = 0;
    virtual void MovePrev() = 0;
    virtual void MoveNext() = 0;
    virtual void MoveLast() = 0;
    virtual void Move(Integer Rows) = 0;
    // Called by the dataset's InternalClose while the dataset still counts as open and before the
    // collection is cleared.
    virtual void MoveFirstBeforeClose() = 0;
    virtual void MoveToNavigatorCountIncOne() = 0;
    virtual void FindInSort(const String& ASortValue) = 0;
    virtual bool IsEmpty() = 0;
    virtual bool IsBOF() = 0;
    virtual bool IsEOF() = 0;
    virtual void GotoBookmark(const TBytes& ABookmark, Integer& fRecNo) = 0;
    virtual IPtr<IQxCustomDataCollection> GetCollection() = 0;
    virtual void SetCollection(const IPtr<IQxCustomDataCollection>& Value) = 0;
    virtual Integer GetCurrent() = 0;
    // Positions are zero-based: the dataset's SetRecNo turns record number 3 into 2 before it
    // calls this.
    virtual void SetCurrent(Integer Value) = 0;
    virtual TQxDataItem* GetBookmark() = 0;
    virtual void SetBookmark(TQxDataItem* Value) = 0;
    virtual TQxDataItem* GetCurrentItem() = 0;
    virtual Integer GetCount() = 0;
    virtual TQxNavigatorStatus GetStatus() = 0;
    virtual TBytes GetBookmarkBytes() = 0;
    virtual void SetBookmarkBytes(const TBytes& Value) = 0;
    virtual TNotifyEvent GetOnSynchronize() = 0;
    virtual void SetOnSynchronize(const TNotifyEvent& Value) = 0;
    virtual void MoveToBOF() = 0;
    virtual void MoveToEOF() = 0;
    // GetRecord sets Result to grOK before the call and leaves its loop when another value comes
    // back, so a step that finds no previous item has to say so through Result.
    virtual void MovePrevAndGetResult(TGetResult& Result) = 0;
    virtual void ClearBookmark() = 0;
};

// Holds what a cursor needs whatever its way of moving: the status, the collection and the
// synchronize event. Descendants supply how a collection is attached and how the position follows
// its changes.
class TQxNavigator : public TQxInterfacedObject {
    QX_CLASS(TQxNavigator, TQxInterfacedObject)
public:
    TQxNavigator() = default;
    ~TQxNavigator() override;
    TQxNavigatorStatus Status() const { return fStatus; }
    // the link the collection calls after every change
    void CollectionChanged(TObject* Sender);

protected:
    virtual void SetCollectionValue(const IPtr<IQxCustomDataCollection>& Value) = 0;
    virtual void Synchronize() = 0;
    void SetStatus(TQxNavigatorStatus S);
    IQxCustomDataCollection* CheckedCollection();

    // Read by IsBOF, IsEOF and GetStatus.
    TQxNavigatorStatus fStatus = nsBrowse;
    bool fStatusChanged = false;
    IPtr<IQxCustomDataCollection> fCollection;
    TNotifyEvent fOnSynchronize;
};

// Keeps the position twice, as an index and as an item pointer; SyncToCurrent and SyncToBookmark
// are the hooks that bring the two together.
class TQxDataCollectionNavigator : public TQxNavigator, public IQxDataCollectionNavigator {
    QX_CLASS(TQxDataCollectionNavigator, TQxNavigator)
    QX_INTERFACES(TQxNavigator, IQxDataCollectionNavigator)
public:
    TQxDataCollectionNavigator() = default;

    bool InternalFirstGotoID(Integer& fRecno, const String& fIDForOpen) override;
    void SetPositionToID(Integer& fRecno, const String& AID) override;
    void SetChanged(const String& AId) override;
    void Refresh() override;
    void Resync() override;
    void MoveFirst() override;
    void MovePrev() override { Move(-1); }
    void MoveNext() override { Move(1); }
    void MoveLast() override;
    void Move(Integer Rows) override;
    void MoveFirstBeforeClose() override;
    // The step is relative and longer than the collection, so it aims past the last item from
    // whichever item it starts: with 3 items and the cursor on index 0 the target is 4, while the
    // last index is 2.
    void MoveToNavigatorCountIncOne() override { Move(GetCount() + 1); }
    void FindInSort(const String& ASortValue) override;
    bool IsEmpty() override { return CheckedCollection()->IsEmpty(); }
    // An empty collection is at both ends at once, whatever the status says, so a loop that tests
    // either end stops.
    bool IsBOF() override { return fStatus == nsBOF || IsEmpty(); }
    bool IsEOF() override { return fStatus == nsEOF || IsEmpty(); }
    void GotoBookmark(const TBytes& ABookmark, Integer& fRecNo) override;
    IPtr<IQxCustomDataCollection> GetCollection() override { return fCollection; }
    void SetCollection(const IPtr<IQxCustomDataCollection>& Value) override { SetCollectionValue(Value); }
    Integer GetCurrent() override { return fCurrent; }
    void SetCurrent(Integer Value) override;
    TQxDataItem* GetBookmark() override { return fBookmark; }
    void SetBookmark(TQxDataItem* Value) override;
    TQxDataItem* GetCurrentItem() override;
    Integer GetCount() override { return CheckedCollection()->GetCount(); }
    TQxNavigatorStatus GetStatus() override { return fStatus; }
    TBytes GetBookmarkBytes() override;
    void SetBookmarkBytes(const TBytes& Value) override;
    TNotifyEvent GetOnSynchronize() override { return fOnSynchronize; }
    void SetOnSynchronize(const TNotifyEvent& Value) override { fOnSynchronize = Value; }
    void MoveToBOF() override;
    void MoveToEOF() override;
    void MovePrevAndGetResult(TGetResult& Result) override;
    // Leaves fBookmark as it is.
    void ClearBookmark() override {}

protected:
    void SetCollectionValue(const IPtr<IQxCustomDataCollection>& Value) override;
    void Synchronize() override;
    virtual void MoveBy(Integer Rows);
    virtual TQxDataItem* SyncToCurrent();
    virtual Integer SyncToBookmark();

private:
    // Zero-based index; the dataset copies it into fRecNo after a successful read.
    Integer fCurrent = 0;
    // A plain pointer: it does not keep the item alive.
    TQxDataItem* fBookmark = nullptr;
    bool fIsClosing = false;
};
