// The in-memory dataset: every posted record is kept as a fixed-size block in an ordered list, bookmarks are
// record identifiers, blob values are shared byte arrays beside the record data. Also the record routines
// that copy one record between any two datasets and walk a dataset to locate a record.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/db/DB.h"

QX_EXCEPTION(ERxMemDS, Exception)
QX_EXCEPTION(ERxMemDSRecordSizeOverflow, ERxMemDS)

class TRxMemoryData;
class TMemBlobStream;

// A blob value shared between record buffers and stored records; copied before it is changed while shared.
struct TMemBlobData {
    Integer RefCount = 1;
    TBytes Data;
};

// (Sender, AActField, ADecimalPlaces, AMandatoryDecimalPlaces, AResult): the handler's answer is AResult
// (it starts False).
using TRxGetFieldFormatDecimalPlacesEvent = TMethodEvent<TObject*, TField*, Byte&, Byte&, bool&>;
// (Sender, AActField, APrecision, AResult).
using TRxGetFieldPrecisionEvent = TMethodEvent<TObject*, TField*, Byte&, bool&>;

// One stored record: its identifier, its record data and its blobs.
class TMemoryRecord : public TPersistent {
    QX_CLASS(TMemoryRecord, TPersistent)
public:
    explicit TMemoryRecord(TRxMemoryData* memoryData) : TMemoryRecord(memoryData, true) {}
    TMemoryRecord(TRxMemoryData* memoryData, bool updateParent);
    ~TMemoryRecord() override;
    TMemoryRecord(const TMemoryRecord&) = delete;
    TMemoryRecord& operator=(const TMemoryRecord&) = delete;

    TRxMemoryData* MemoryData() const { return FMemoryData; }
    Integer ID() const { return FID; }
    Integer Index() const;
    virtual void SetIndex(Integer value);
    Byte* Data() const { return FData.get(); }
    TMemBlobData* Blob(Integer index) const { return FBlobs[static_cast<size_t>(index)]; }
    // Detaches the record from its dataset, taking the list entry at AIndex out.
    void DropMemoryData(Integer index);

private:
    friend class TRxMemoryData;
    void SetMemoryData(TRxMemoryData* value, bool updateParent, Integer index);
    void SetBlob(Integer index, TMemBlobData* value);
    TRxMemoryData* FMemoryData = nullptr;
    Integer FID = 0;
    std::unique_ptr<Byte[]> FData;
    std::vector<TMemBlobData*> FBlobs;
};

class TRxMemoryData : public TDataSet {
    QX_CLASS(TRxMemoryData, TDataSet)
    QX_PUBLISHED
public:
    using TDataSet::GetFieldData;
    using TDataSet::SetFieldData;
    enum TLoadMode : uint8_t { lmCopy, lmAppend };

    explicit TRxMemoryData(TComponent* owner = nullptr);
    ~TRxMemoryData() override;

    Integer Capacity() const { return static_cast<Integer>(FRecords.capacity()); }
    void SetCapacity(Integer value);
    TRecordBuffer ActiveBuffer() const { return TDataSet::ActiveBuffer(); }
    TRxGetFieldFormatDecimalPlacesEvent OnGetFieldFormatDecimalPlaces;
    TRxGetFieldPrecisionEvent OnGetFieldPrecision;

    bool IsSortableField(const String& fieldName) const;
    virtual void SortOnFields(const String& fieldNames, bool caseInsensitive, bool descending);
    void EmptyTable();

    // Loading, copying and searching.
    void CopyStructure(TDataSet* source);
    Integer LoadFromDataSet(TDataSet* source, Integer recordCount, TLoadMode mode, bool showWaitWin,
                            bool showInteruptDlg);
    Integer SaveToDataSet(TDataSet* dest, Integer recordCount);
    bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) override;
    // The clock of the long-load question (tests set their own).
    static inline Cardinal (*LoadTickCount)() = nullptr;

    // platform overrides
    void SetActive(bool value) override;
    bool GetFieldData(TField* field, void* buffer) override;
    void SetFieldData(TField* field, const void* buffer) override;
    TStream* CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    void CloseBlob(TField* field) override;
    bool BookmarkValid(const TBookmark& bookmark) const override;
    Integer CompareBookmarks(const TBookmark& b1, const TBookmark& b2) const override;
    bool GetCurrentRecord(TRecordBuffer buffer) override;
    bool GetIsIndexField(const TField* field) const override;
    bool IsSequenced() const override { return !Filtered(); }
    void SetRecNo(Integer value) override;
    void SetFiltered(bool value) override;
    void SetOnFilterRecord(const TFilterRecordEvent& value) override;

    // Storage width of one value of a type (0 for a type the dataset does not keep).
    static Integer CalcFieldLen(TFieldType fieldType, Integer size);
    static bool IsSupportedType(TFieldType fieldType);
    static bool IsBlobType(TFieldType fieldType);
    static bool IsDataType(TFieldType fieldType);

    Integer RecordListCount() const { return static_cast<Integer>(FRecords.size()); }
    TMemoryRecord* GetMemoryRecord(Integer index) const { return FRecords[static_cast<size_t>(index)]; }

protected:
    // introduced
    virtual Word CalcBlobOffset();
    virtual void InitBufferBookmark(TRecordBuffer buffer);
    virtual void InitBookmarkSize();
    virtual bool GetActiveRecBuf(TRecordBuffer& recBuf) const;
    virtual void SetBookmarkFromRecord(TMemoryRecord* rec, TRecordBuffer buffer);
    virtual void StoreRecordBufferAt(TRecordBuffer buffer, Integer pos);
    virtual void StoreRecordBuffer(TRecordBuffer buffer, TMemoryRecord* rec);
    virtual void SetAutoIncFields(TRecordBuffer buffer);
    virtual Integer CompareRecords(TMemoryRecord* rec1, TMemoryRecord* rec2) const;
    virtual void DoBeforeSort(String& fieldNames, bool& caseInsensitive, bool& descending);
    virtual void DoBeforeLoad();

    // platform overrides
    void OpenCursor(bool infoQuery) override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalHandleException() override;
    bool IsCursorOpen() const override { return FActive; }
    void InternalInitFieldDefs() override;
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    void InitRecord(TRecordBuffer buffer) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    Word GetRecordSize() const override { return static_cast<Word>(FRecordSize); }
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override;
    void GetBookmarkData(TRecordBuffer buffer, TBookmark& data) const override;
    void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalFirst() override { FRecordPos = -1; }
    void InternalLast() override { FRecordPos = RecordListCount(); }
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    void InternalPost() override;
    void InternalDelete() override;
    Integer GetRecordCount() const override { return RecordListCount(); }
    Integer GetRecNo() const override;

    // internal routines
    TMemoryRecord* AddRecord();
    TMemoryRecord* InsertRecord(Integer index);
    TMemoryRecord* FindRecordID(Integer id) const;
    Integer IndexOfRecordID(Integer id) const;
    // The field's slot (null flag and value) in record data, or nullptr.
    Byte* FindFieldData(Byte* buffer, const TField* field) const;
    void RecordToBuffer(TMemoryRecord* rec, TRecordBuffer buffer);
    void ClearRecords();
    void InitBufferPointers(bool getProps);
    Integer CalcRecordSize() const;
    bool RecordFilter();
    void Sort();
    void QuickSort(Integer l, Integer r);
    // The order CompareRecords gives, from keys read once per record and compared as plain numbers; False
    // (nothing moved) where a key cannot be made that way.
    bool SortByKeys();
    static Integer CompareFields(const Byte* data1, const Byte* data2, TFieldType fieldType, Integer size,
                                 bool caseInsensitive);
    void InitFieldDefsFromFieldsChecked();

    // record data with variants: copy and release the variants kept out of line
    void CopyRecordData(Byte* dest, const Byte* source) const;
    void ReleaseRecordData(Byte* data) const;
    TMemBlobData* GetBlobSlot(TRecordBuffer buffer, Integer index) const;
    void SetBlobSlot(TRecordBuffer buffer, Integer index, TMemBlobData* value) const;
    void ReleaseBlobSlots(TRecordBuffer buffer) const;

    Integer FRecordPos = -1;
    Integer FRecordSize = 0;
    Integer FBookmarkOfs = 0;
    Integer FBlobOfs = 0;
    Integer FRecBufSize = 0;
    std::vector<Word> FOffsets;
    Integer FLastID;
    Integer FAutoInc = 1;
    bool FActive = false;
    std::vector<TMemoryRecord*> FRecords;
    std::vector<TField*> FIndexList;
    bool FCaseInsensitiveSort = false;
    bool FDescendingSort = false;
    // Every change of the records, their order or their stored data: cached locate keys hold for one version.
    void ContentChanged() { ++fContentVersion; }

private:
    friend class TMemoryRecord;
    friend class TMemBlobStream;
    struct TSlot {
        String Name; // full name in the flattened definition list
        TFieldType Type;
        Integer Size;
        Integer Offset; // -1: not kept in the record data
    };
    std::vector<TSlot> fSlots;
    // While Locate compares data fields: the stored record data that field access reads (dsFilter).
    Byte* fPeekData = nullptr;
    // One data field's stored values reduced to a number per record, in record order: a record whose number
    // differs from the key's cannot match it, so repeated locates skip it without reading the record.
    struct TLocateHashes {
        UInt64 Version = 0;
        size_t Offset = 0;
        int Kind = 0;
        const void* Classes = nullptr;
        size_t MaxChars = 0;
        std::shared_ptr<const std::vector<UInt64>> Hash;
    };
    UInt64 fContentVersion = 1;
    std::vector<TLocateHashes> fLocateHashes;
    // The last locate's key shape and version, so that the hashes are made only for a key shape located twice.
    TLocateHashes fLastLocate;
    // Locate's search without scroll events: the record the walk would find becomes current.
    bool LocateStored(const String& keyFields, const Variant& keyValues, TLocateOptions options);
    // The hashes of a key shape for the current version, made on its second locate; null before.
    std::shared_ptr<const std::vector<UInt64>> LocateHashes(size_t offset, int kind, const void* classes,
                                                            size_t maxChars, UInt64 (*hashOf)(const void*, const Byte*),
                                                            const void* key);
    std::vector<Integer> fVariantOffsets;
    mutable std::unordered_map<const TField*, Integer> fSlotOfField;
    Integer SlotIndexOf(const TField* field) const;
    Integer BlobCount() const { return BlobFieldCount(); }
};

// A stream over one blob field of the current record.
class TMemBlobStream : public TStream {
    QX_CLASS(TMemBlobStream, TStream)
public:
    TMemBlobStream(TBlobField* field, TBlobStreamMode mode);
    ~TMemBlobStream() override;
    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    void Truncate();

private:
    const TBytes* BlobData() const;
    Int64 BlobSize() const;
    TBlobField* FField;
    TRxMemoryData* FDataSet;
    TRecordBuffer FBuffer = nullptr;
    TBlobStreamMode FMode;
    bool FOpened = false;
    bool FModified = false;
    Int64 FPosition = 0;
    bool FCached = false;
};

// Field names of a list separated by ";" (blanks around a name ignored).
std::vector<String> RxSplitFieldNames(const String& names);
// Copies the current record of Source into the current record of Dest (Dest in an edit state).
void AssignRecord(TDataSet* source, TDataSet* dest, bool byName);
// Walks DataSet from its first record to the first one whose key fields match; stays on it when found.
bool DataSetLocateThrough(TDataSet* dataSet, const String& keyFields, const Variant& keyValues,
                          TLocateOptions options);
void GetLocateFieldList(TDataSet* dataSet, std::vector<TField*>& list, const String& fieldNames);
bool CompareLocateField(TLocateOptions options, TField* field, const Variant& value);
bool CompareLocateRecord(TDataSet* dataSet, const std::vector<TField*>& fields, const Variant& keyValues,
                         TLocateOptions options);
