// A small dataset of the tests: its records are a vector of rows in memory, and it fills in the dataset
// base's record-buffer contract the way the framework's datasets do (record buffers with a null flag and
// the native bytes of each data field, a calculated area, a 4-byte record identifier as the bookmark,
// blobs beside the bytes). Every call of an overridden operation is written to a log the tests read.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DB.h"

struct TTestColumn {
    String Name;
    TFieldType Type;
    Integer Size = 0;
    bool Required = false;
};

class TTestDataSet : public TDataSet {
    QX_CLASS(TTestDataSet, TDataSet)
public:
    using TDataSet::GetFieldData;
    using TDataSet::SetFieldData;

    struct Row {
        Integer ID = 0;
        std::vector<Byte> Data;
        std::vector<TBytes> Blobs;
        std::vector<Variant> Variants; // one per field number (variant fields only)
    };

    explicit TTestDataSet(TComponent* owner = nullptr) : TDataSet(owner) {}
    ~TTestDataSet() override { CloseOnDestroy(); }

    std::vector<TTestColumn> Columns;
    std::vector<Row> Rows;
    std::vector<std::string> Log; // overridden operations, in call order
    bool LogBuffers = false;      // also log GetRecord and the buffer operations
    bool ReadOnlyDataSet = false;
    TDataSource* Master = nullptr; // the master source (GetDataSource)
    Integer Position() const { return fPos; }
    Integer LiveBuffers() const { return fLiveBuffers; }

    // The record buffer of the dataset's window at Index, as the tests see it.
    Integer BufferID(Integer index) const { return Rec(Buffers(index))->ID; }

    TStream* CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    bool GetFieldData(TField* field, void* buffer) override;
    void SetFieldData(TField* field, const void* buffer) override;
    bool BookmarkValid(const TBookmark& bookmark) const override;
    Integer CompareBookmarks(const TBookmark& b1, const TBookmark& b2) const override;
    bool IsSequenced() const override { return !Filtered(); }
    void SetRecNo(Integer value) override;
    void SetFiltered(bool value) override {
        if (Active()) {
            CheckBrowseMode();
            if (value != Filtered()) {
                TDataSet::SetFiltered(value);
                First();
            }
        } else {
            TDataSet::SetFiltered(value);
        }
    }

    struct RecBuf {
        std::vector<Byte> Data;
        std::vector<Byte> Calc;
        Integer ID = 0;
        TBookmarkFlag Flag = bfCurrent;
        std::vector<TBytes> Blobs;
        std::vector<Variant> Variants;
    };
    static RecBuf* Rec(TRecordBuffer b) { return reinterpret_cast<RecBuf*>(b); }
    RecBuf* ActiveRecBuf() const;

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override;
    Word GetRecordSize() const override { return static_cast<Word>(fRecordSize); }
    void InternalInitRecord(TRecordBuffer buffer) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    void GetBookmarkData(TRecordBuffer buffer, TBookmark& data) const override;
    void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override { return Rec(buffer)->Flag; }
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override { Rec(buffer)->Flag = value; }
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return fOpen; }
    void InternalInitFieldDefs() override;
    void InternalFirst() override {
        L("InternalFirst");
        fPos = -1;
    }
    void InternalLast() override {
        L("InternalLast");
        fPos = static_cast<Integer>(Rows.size());
    }
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalEdit() override { L("InternalEdit"); }
    void InternalInsert() override { L("InternalInsert"); }
    void InternalCancel() override { L("InternalCancel"); }
    // rows may have changed under the cursor: find the active record again by its identifier
    void InternalRefresh() override {
        L("InternalRefresh");
        if (IsEmpty()) return;
        const Integer pos = FindRow(Rec(ActiveBuffer())->ID);
        if (pos >= 0)
            fPos = pos;
        else if (fPos > static_cast<Integer>(Rows.size()))
            fPos = static_cast<Integer>(Rows.size());
    }
    bool GetCanModify() const override { return !ReadOnlyDataSet; }
    TDataSource* GetDataSource() const override { return Master; }
    Integer GetRecordCount() const override { return static_cast<Integer>(Rows.size()); }
    Integer GetRecNo() const override;

private:
    void L(const char* what) { Log.emplace_back(what); }
    void LB(const char* what) {
        if (LogBuffers) Log.emplace_back(what);
    }
    Integer FindRow(Integer id) const;
    bool Accept(Integer pos);
    void RowToBuffer(const Row& row, RecBuf* rec);
    void BufferToRow(const RecBuf* rec, Row& row) const;
    Integer Offset(const TField* field) const { return fOffsets[static_cast<size_t>(field->FieldNo() - 1)]; }

    std::vector<Integer> fOffsets;
    Integer fRecordSize = 0;
    Integer fPos = -1;
    Integer fNextID = 1;
    Integer fLiveBuffers = 0;
    bool fOpen = false;
    RecBuf* fFilterBuffer = nullptr;
    std::unique_ptr<RecBuf> fOldBuffer;
};
