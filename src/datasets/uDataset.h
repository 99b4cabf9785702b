// The record-buffer engine under the framework's datasets whose records are copied from elsewhere: the
// record layout, field values in native format, blobs in per-record streams, calculated fields with change
// detection, filtering, the conversion between record buffers and parameter lists, the master link, and
// the family's errors, profiling and call logging.
#pragma once

#include <memory>
#include <vector>

#include "datasets/uCommonDataSet.h"
#include "persist/uDataTypes.h"
#include "profiler/iProfiler.h"
#include "runtime/iQRLMessageBox.h"
#include "system/uLogs.h"

class TQxParameter;
class TQxParameters;
class TQxMasterDataLink;
class TQRLMemoryStream;

// The family's database error, with a code beside the message.
class EQxDatabaseError : public EDatabaseError {
    QX_CLASS(EQxDatabaseError, EDatabaseError)
public:
    EQxDatabaseError(const String& AMessage, Integer AErrorCode = 0) : EDatabaseError(AMessage), fErrorCode(AErrorCode) {}
    Exception* Clone() const override { return new EQxDatabaseError(*this); }
    [[noreturn]] void Raise() const override { throw *this; }
    Integer ErrorCode() const { return fErrorCode; }

private:
    Integer fErrorCode;
};

class TQxCustomDataSet : public TQxCommonDataSet, public IQxProfilerProperty {
    QX_CLASS(TQxCustomDataSet, TQxCommonDataSet)
    QX_PUBLISHED
public:
    using TDataSet::GetFieldData;
    using TDataSet::SetFieldData;

    explicit TQxCustomDataSet(TComponent* AOwner = nullptr);
    ~TQxCustomDataSet() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TQxCommonDataSet::QueryInterface(iid, obj); }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    // record buffers and fields
    bool GetFieldData(TField* AField, void* ABuffer) override;
    void SetFieldData(TField* AField, const void* ABuffer) override;
    TStream* CreateBlobStream(TField* AField, TBlobStreamMode AMode) override;
    void CloseBlob(TField*) override {}

    // the row: one parameter per data field, the exchange format with the business layers
    TQxParameters* Row() { return GetRow(); }
    TQxParameters* DataParams() const { return fDataParams.get(); }
    void SetDataParams(TQxParameters* Value);
    TObject* DataPointer() const { return fDataPointer; }
    void SetDataPointer(TObject* Value) { fDataPointer = Value; }
    bool DirectFieldReading() const { return fDirectFieldReading; }
    void SetDirectFieldReading(bool Value) { fDirectFieldReading = Value; }

    // the master
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* Value);
    const String& MasterFields() const { return fMasterFields; }
    void SetMasterFields(const String& Value);
    TQxMasterDataLink* MasterLink() const { return fMasterLink.get(); }

    void BufferToRow(TQxParameters* AParams, TRecordBuffer ABuffer, bool AWithBlobs);
    void RowToBuffer(TQxParameters* AParams, TRecordBuffer ABuffer, bool AWithBlobs, bool ANotifyChanges);
    TQRLMemoryStream* GetBlobCacheStream(TField* AField, TRecordBuffer ABuffer);
    void FreeBlobCache(TRecordBuffer ABuffer);
    bool IsRecordAccepted();
    virtual bool GetActiveRecBuf(TRecordBuffer& ABuffer);
    // Called after a data field was written while editing (also by blob streams).
    virtual void FieldValueChanged(TField* AField, TRecordBuffer ABuffer) {
        (void)AField;
        (void)ABuffer;
    }
    // Called when a blob stream that wrote into the field is freed (after FieldValueChanged); a business-object
    // dataset writes the blob into its object.
    virtual void BlobWritten(TField* AField, TRecordBuffer ABuffer) {
        (void)AField;
        (void)ABuffer;
    }
    // The form that the dataset's message boxes are shown over; may be nil.
    virtual TQxForm* GetParentForm();

    void ProfilerEnter(const String& AMethod);
    void ProfilerExit(const String& AMethod);
    void LogCall(TQxFineLogLevel ALevel, const String& AMethod, const String& AText = String());
    [[noreturn]] static void RaiseDatabaseError(const String& AMsg, TComponent* AComponent = nullptr,
                                                Integer AErrorCode = 0);

    // IQxProfilerProperty
    IPtr<IQxProfiler> GetProfiler() override;
    void SetProfiler(const IPtr<IQxProfiler>& AValue) override { fProfiler = AValue; }

    // native bytes and parameters
    static TQxParameter* CreateParameterForFieldType(TFieldType AFieldType, const String& AName);
    static void FieldDataToParameter(TQxParameter* AParameter, TField* AField, const void* ABuffer);
    static void ParameterToFieldData(TQxParameter* AParameter, TField* AField, void* ABuffer);
    // The module's "DataSet" log; nil before the unit's start-up.
    static TQxCustomLog* DataSetLog();

protected:
    bool GetInterface(const TGUID& iid, void** obj) override;
    TDataSource* GetDataSource() const override;
    virtual TQxParameters* GetRow() = 0;
    virtual bool RecordFilter(TRecordBuffer ABuffer);
    virtual void ReadFieldData(TField* AField, void* AData);
    virtual void InitBufferOffsets();
    void SetupRecordLayout(bool ACreate);

    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& ABuffer) override;
    Word GetRecordSize() const override { return FRecordSize; }
    void InitRecord(TRecordBuffer ABuffer) override;
    void InternalInitRecord(TRecordBuffer ABuffer) override;
    void ClearCalcFields(TRecordBuffer ABuffer) override;
    void GetBookmarkData(TRecordBuffer ABuffer, TBookmark& AData) const override;
    void SetBookmarkData(TRecordBuffer ABuffer, const TBookmark& AData) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer ABuffer) const override;
    void SetBookmarkFlag(TRecordBuffer ABuffer, TBookmarkFlag AValue) override;
    void InternalSetToRecord(TRecordBuffer ABuffer) override;
    void InternalAddRecord(TRecordBuffer ABuffer, bool AAppend) override {
        (void)ABuffer;
        (void)AAppend;
    }
    void InternalRefresh() override;

    Word FRecordSize = 0;
    Word FBookmarkOfs = 0;
    Word FRecInfoOfs = 0;
    Word FBlobCacheOfs = 0;
    Word FRecBufSize = 0;
    std::vector<Integer> fOffsets;
    TRecordBuffer fFilterBuffer = nullptr;

private:
    void AddToRecordSize(Integer ASize);
    Integer DataOffset(TField* AField) const;

    std::unique_ptr<TQxMasterDataLink> fMasterLink;
    String fMasterFields;
    TObject* fDataPointer = nullptr;
    std::unique_ptr<TQxParameters> fDataParams;
    bool fDirectFieldReading = false;
    std::vector<Byte> fOldCalcFieldsBuffer;
    Integer fRecursionCnt = 0;
    bool fWithChangeFields = false;
    IPtr<IQxProfiler> fProfiler;
};

// The stream of one blob field of the record that was active when it was made. The bytes stay in that
// record buffer's blob stream; this object only keeps its own position in them.
class TQxBlobStream : public TStream {
    QX_CLASS(TQxBlobStream, TStream)
public:
    TQxBlobStream(TBlobField* Field, TBlobStreamMode Mode);
    ~TQxBlobStream() override;
    using TStream::Read;
    using TStream::Write;
    Int64 Read(void* Buffer, Int64 Count) override;
    Int64 Write(const void* Buffer, Int64 Count) override;
    // The blob itself never moves; only this stream's position does.
    Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
    Int64 Size() override;
    // Cuts the blob at the position.
    void Truncate();
    // Cuts or extends the blob to NewSize.
    void SetSize(Int64 NewSize) override;

private:
    TQRLMemoryStream* BufferStream();

    TBlobField* FField;
    TQxCustomDataSet* FDataSet;
    TRecordBuffer FBuffer = nullptr;
    TBlobStreamMode FMode;
    Integer FFieldNo;
    bool FOpened = false;
    bool FModified = false;
    Int64 FPosition = 0;
};

class TQxRowBufferStructure;

// Dataset utilities of grids, navigators and forms.
class CFxDataset {
public:
    CFxDataset() = delete;
    // Insert on an empty dataset that is not being edited, else Append.
    static void Append(TDataSet* ADataset);
    static bool CanChangeDataset(TDataSet* ADataSet);
    static void PostIfInEditModes(TDataSet* ADataSet);
    // The dataset's field definitions from a row of the backend: one required definition per field, in order.
    static void FillDatasetDefs(TQxRowBufferStructure* AStructure, TQxCustomDataSet* ADataSet);
};

// The unit's start-up (after the logs): creates the "DataSet" log; its finalisation frees it.
void InitializeuDataset();
void FinalizeuDataset();
