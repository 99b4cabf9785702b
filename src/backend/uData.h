// Row buffers: fixed-layout row images described by a column structure, in single-row, multi-row,
// parameter, input and batch kinds, with typed column access and their wire form.
#pragma once

#include <vector>

#include "backend/iTCPComm.h"
#include "persist/uDataTypes.h"
#include "runtime/Core.Types.h"

class TStream;
class TQxParameter;
class TQxParameters;
class TQxCustomRowBuffer;

using TQxDataTypeSet = uint32_t;
// Each type gets one bit, so a set of types is tested with a single AND: a type of ordinal 3 gives
// 1 << 3 = 8. The set has 32 bits, so a type's ordinal must stay below 32; shifting by more is
// undefined.
constexpr TQxDataTypeSet QxTypeBit(TQxDataType AType) { return TQxDataTypeSet(1) << static_cast<unsigned>(AType); }

// The text of a data type's identifier ("dtInteger").
String QxDataTypeName(TQxDataType AType);

// One column: its slot is fBufferSize bytes at fFieldOffset, the last byte the null flag ("A" null).
struct TQxRowBufferField {
    String fFieldName;
    // Counts the null flag byte too. With fFieldOffset 10 and fBufferSize 5 the data fills bytes
    // 10 to 13, GetCapacity gives 4 and GetNullFlagOffset gives 14.
    Integer fBufferSize = 0;
    TQxDataType fDataType = dtUnknown;
    // Measured from the start of the row, not of a rows block, so one field description fits
    // whichever row is current.
    Integer fFieldOffset = 0;
    Integer MaxStrSize = 0; // batch buffers: the largest byte length of the column's strings

    void Init(const String& AFieldName, TQxDataType ADataType, Integer ADBLength);
    // A field that has not been set up has size 0 and so capacity -1; its null flag offset would
    // likewise fall one byte before the slot. Give the field its size before using either.
    Integer GetCapacity() const { return fBufferSize - 1; }
    Integer GetNullFlagOffset() const { return fFieldOffset + fBufferSize - 1; }
    Integer GetDataLength() const;
    Integer GetCharLength() const;
};
using TQxRowBufferFields = std::vector<TQxRowBufferField>;

class TQxRowBufferStructure : public TObject {
    QX_CLASS(TQxRowBufferStructure, TObject)
public:
    // The structure keeps a plain pointer to its owner, so it must not be used once that buffer is
    // gone.
    explicit TQxRowBufferStructure(TQxCustomRowBuffer* AOwner);

    // Takes the index unchecked, so the caller must keep it between 0 and FieldCount() - 1; Field
    // raises out_of_range instead, also for a negative index, which turns into a huge size_t. The
    // pointer leads into the vector's storage and can dangle as soon as a column is added or the
    // columns are cleared.
    TQxRowBufferField* GetField(Integer AIndex) { return &fFields[static_cast<size_t>(AIndex)]; }
    const TQxRowBufferField& Field(Integer AIndex) const { return fFields.at(static_cast<size_t>(AIndex)); }
    Integer FieldCount() const { return static_cast<Integer>(fFields.size()); }
    Integer FindField(const String& AFieldName) const;
    TQxRowBufferField* AddNewField();
    void CalculateRecordSize();
    void IncRecordSize(Integer ADelta);
    void UpdateHasBlobs();
    // Raises the flag without looking at the columns, and there is no counterpart here that lowers
    // it; UpdateHasBlobs is the call that takes no such word from the caller.
    void SetHasBlobs() { fHasBlobs = true; }
    bool HasBlobs() const { return fHasBlobs; }
    Integer RecordSize() const { return fRecordSize; }

    void BeginUpdate();
    void EndUpdate();
    void Clear();
    void AssignFrom(TQxRowBufferStructure* AStructure);
    String GetStructureCheckSum();
    void SetStructureCheckSum(const String& AValue);
    String Hash() const;
    bool HasReplacements() const;
    bool UpdateHack() const { return fUpdateHack; }
    void SetUpdateHack(bool AValue) { fUpdateHack = AValue; }
    String Text() const;

    // Every column of a received structure is checked against the record size and its type before use.
    void LoadStructure(const IPtr<IQxTCPReader>& AReader);
    void SaveStructure(const IPtr<IQxTCPWriter>& AWriter);

private:
    bool CanModify() const;
    // The same columns in the same places (a check sum alone is no proof of it).
    bool SameColumns(const TQxRowBufferStructure& AOther) const;
    TQxRowBufferFields fFields;
    TQxCustomRowBuffer* fRowBufferOwner;
    Integer fRecordSize = 0;
    bool fStructureChanged = false;
    String fStructureCheckSum;
    bool fHasBlobs = false;
    Integer fUpdateCounter = 0;
    bool fUpdateHack = false;
};

class TQxCustomRowBuffer : public TObject {
    QX_CLASS(TQxCustomRowBuffer, TObject)
public:
    TQxCustomRowBuffer();
    ~TQxCustomRowBuffer() override;
    // The buffer holds raw pointers to its structure and row image. A memberwise copy would leave
    // two buffers on the same memory, so content is passed on through AssignFrom instead.
    TQxCustomRowBuffer(const TQxCustomRowBuffer&) = delete;
    TQxCustomRowBuffer& operator=(const TQxCustomRowBuffer&) = delete;

    TQxRowBufferStructure* Structure() const { return fStructure; }
    Integer LoadSaveVersion() const { return fLoadSaveVersion; }

    virtual void Reserved() {}
    // Offsets and sizes of the old columns do not fit the new ones, so by default the row data
    // goes before the structure changes. A subclass that has to keep its values while columns are
    // added must override this.
    virtual void StructureChanging() { Clear(); }
    virtual void FreeRowData();
    virtual void LoadRowData(const IPtr<IQxTCPReader>& AReader);
    virtual void SaveRowData(const IPtr<IQxTCPWriter>& AWriter);
    virtual void AllocateBuffer(Integer ASize, bool AClear);
    virtual Integer GetBufferSize() { return fStructure->RecordSize(); }
    // Columns of these types keep only a length and a block address in their slot, with the bytes
    // allocated elsewhere. Freeing, copying and wire code has to see the same set for the whole
    // life of a row, or a slot would be read as plain data in one place and as an address in
    // another.
    virtual TQxDataTypeSet GetReferenceTypes() const { return QxTypeBit(dtVarBytes) | QxTypeBit(dtMemo); }
    virtual bool CanModifyStructure() { return true; }
    // Both calls are virtual, so a subclass that overrides FreeRowData changes what Clear and the
    // default StructureChanging release.
    virtual void Clear() { FreeRowData(); }
    virtual void AssignFrom(TQxCustomRowBuffer* ARowBuffer);
    virtual void NetSave(const IPtr<IQxTCPWriter>& AWriter);
    virtual void NetSaveS(const IPtr<IQxTCPWriter>& AWriter);
    virtual void NetLoad(const IPtr<IQxTCPReader>& AReader);
    virtual Core::Types::TMaybe<String> GetStrDataN(Integer AIndex);
    // Goes through the virtual SetStrDataN, so a subclass that stores strings differently
    // overrides just that one and both setters follow.
    virtual void SetStrData(Integer AIndex, const String& AValue) { SetStrDataN(AIndex, Core::Types::Maybe::Just(AValue)); }
    virtual void SetStrDataN(Integer AIndex, const Core::Types::TMaybe<String>& AValue);

    bool IsRowBufferNil() const { return fRowBuffer == nullptr; }
    // The current row image (record-size bytes), nil while there is none.
    const uint8_t* RowData() const { return fRowBuffer; }
    Integer GetDataSize();
    Int64 GetAllocatedSize(Integer AIndex);
    String Text(bool AWithCRLF);
    bool IsNull(Integer AIndex);

    // The plain getters drop the null flag and hand back fValue alone. Where a null must be told
    // apart from a real value, call the N form or ask IsNull first.
    Integer GetIntData(Integer AIndex) { return GetIntDataN(AIndex).fValue; }
    Core::Types::TMaybe<Integer> GetIntDataN(Integer AIndex);
    Int64 GetInt64Data(Integer AIndex) { return GetInt64DataN(AIndex).fValue; }
    Core::Types::TMaybe<Int64> GetInt64DataN(Integer AIndex);
    Double GetFloatData(Integer AIndex) { return GetFloatDataN(AIndex).fValue; }
    Core::Types::TMaybe<Double> GetFloatDataN(Integer AIndex);
    String GetStrData(Integer AIndex) { return GetStrDataN(AIndex).fValue; }
    String GetMemoData(Integer AIndex) { return GetMemoDataN(AIndex).fValue; }
    Core::Types::TMaybe<String> GetMemoDataN(Integer AIndex);
    bool GetBoolData(Integer AIndex) { return GetBoolDataN(AIndex).fValue; }
    Core::Types::TMaybe<bool> GetBoolDataN(Integer AIndex);
    String GetDataAsString(Integer AIndex) { return GetDataAsStringN(AIndex).fValue; }
    Core::Types::TMaybe<String> GetDataAsStringN(Integer AIndex);
    void GetBlobData(Integer AIndex, TStream* AStream);
    Integer GetBlobData(Integer AIndex, void*& AData);
    TBytes GetBlobData(Integer AIndex) { return GetBlobDataN(AIndex).fValue; }
    Core::Types::TMaybe<TBytes> GetBlobDataN(Integer AIndex);
    void GetMemoData(Integer AIndex, TStream* AStream);
    Integer GetMemoData(Integer AIndex, void*& AData);
    // The N forms: the caller's stream (inside AData) receives the bytes; AData's flag follows the null flag.
    void GetBlobDataN(Integer AIndex, Core::Types::TMaybe<TStream*>& AData);
    Integer GetBlobDataN(Integer AIndex, Core::Types::TMaybe<void*>& AData);
    void GetMemoDataN(Integer AIndex, Core::Types::TMaybe<TStream*>& AData);
    Integer GetMemoDataN(Integer AIndex, Core::Types::TMaybe<void*>& AData);

    // Setters check the column's type and capacity (QxError 12205 and 12206) and never write outside a slot.
    void SetIntData(Integer AIndex, Integer AValue) { SetIntDataN(AIndex, Core::Types::Maybe::Just(AValue)); }
    void SetIntDataN(Integer AIndex, const Core::Types::TMaybe<Integer>& AValue);
    // The argument's type picks the path: an Integer goes to the TMaybe<Integer> setter, an Int64
    // to this one. Changing the type of a variable at a call site therefore also changes which
    // setter runs.
    void SetIntData(Integer AIndex, Int64 AValue) { SetIntDataN(AIndex, Core::Types::Maybe::Just(AValue)); }
    void SetIntDataN(Integer AIndex, const Core::Types::TMaybe<Int64>& AValue);
    void SetFloatData(Integer AIndex, Double AValue) { SetFloatDataN(AIndex, Core::Types::Maybe::Just(AValue)); }
    void SetFloatDataN(Integer AIndex, const Core::Types::TMaybe<Double>& AValue);
    void SetBoolData(Integer AIndex, bool AValue) { SetBoolDataN(AIndex, Core::Types::Maybe::Just(AValue)); }
    void SetBoolDataN(Integer AIndex, const Core::Types::TMaybe<bool>& AValue);
    void SetBlobData(Integer AIndex, TStream* AStream);
    void SetBlobDataN(Integer AIndex, const Core::Types::TMaybe<TStream*>& AValue);
    void SetBlobData(Integer AIndex, const void* AData, Integer ADataSize);
    // The length is narrowed to Integer, so the array must be no longer than an Integer can count.
    // An empty array passes length 0, possibly with a nil pointer.
    void SetBlobData(Integer AIndex, const TBytes& AValue) { SetBlobData(AIndex, AValue.data(), static_cast<Integer>(AValue.size())); }
    void SetMemoData(Integer AIndex, TStream* AStream);
    void SetMemoDataN(Integer AIndex, const Core::Types::TMaybe<TStream*>& AValue);
    void SetMemoData(Integer AIndex, const void* AData, Integer ADataSize);
    void SetBlobDataN(Integer AIndex, const Core::Types::TMaybe<const void*>& AData, Integer ADataSize);
    void SetMemoDataN(Integer AIndex, const Core::Types::TMaybe<const void*>& AData, Integer ADataSize);
    void SetMemoData(Integer AIndex, const String& AValue) { SetMemoDataN(AIndex, Core::Types::Maybe::Just(AValue)); }
    void SetMemoDataN(Integer AIndex, const Core::Types::TMaybe<String>& AValue);

    // One row (the current one) on the wire: image, HasBlobs, out-of-line values.
    void SaveData(const IPtr<IQxTCPWriter>& AWriter);
    void LoadData(const IPtr<IQxTCPReader>& AReader);

protected:
    // Checked access to a column of the current row (allocating the row image when there is none).
    TQxRowBufferField& Col(Integer AIndex);
    // The memory the current row lies in: the row image, or the rows block of a multi-row buffer.
    virtual const uint8_t* RowMemory() const { return fRowBuffer; }
    // A walk over a full rows block ends one step past it: nothing may be read or written there.
    void CheckCurrentRow() const;
    // Row images are copied only between buffers that keep the same types out of line.
    void CheckSameLayout(TQxCustomRowBuffer* ASource) const;
    // Plain pointer arithmetic: it needs a current row image and a field of this buffer's own
    // structure. Go through Col first, which does the checking.
    uint8_t* Slot(const TQxRowBufferField& AField) { return fRowBuffer + AField.fFieldOffset; }
    // Touches the flag byte alone. The data bytes of the slot stay as they were, so setting a
    // column to null does not by itself release or wipe its value.
    void SetNull(const TQxRowBufferField& AField, bool ANull) { fRowBuffer[AField.GetNullFlagOffset()] = ANull ? 'A' : 'N'; }
    // Just 'A' means null; every other byte counts as a value. A row filled with zeros therefore
    // reads as not null in all columns until the flags are written.
    bool NullOf(const TQxRowBufferField& AField) { return fRowBuffer[AField.GetNullFlagOffset()] == 'A'; }
    // Asks the virtual GetReferenceTypes, so the answer depends on the kind of buffer: dtString is
    // held inside the slot in a plain row buffer and out of line in a batch buffer.
    bool IsReference(TQxDataType AType) const { return (GetReferenceTypes() & QxTypeBit(AType)) != 0; }
    // The out-of-line value of a reference column: length and block.
    Integer RefLength(const TQxRowBufferField& AField);
    uint8_t* RefBlock(const TQxRowBufferField& AField);
    void SetRef(const TQxRowBufferField& AField, const void* AData, Integer ALength);
    void FreeReferences();
    void FreeReferencesOf(uint8_t* ARow);
    // A byte copy of a row also copies the block addresses in its reference slots, which leaves
    // two rows pointing at one block. Each row needs blocks of its own before either is freed, or
    // the same block would be released twice.
    void CopyReferences();
    // Without the structure the column list does not travel, just the version and the check sum.
    // The receiving buffer must then already have the same columns, since the row bytes say
    // nothing about their own layout.
    void NetSaveAs(const IPtr<IQxTCPWriter>& AWriter, bool AWithStructure);
    // Reads version, structure or check sum (QxError 12200, 12201).
    void NetLoadHeader(const IPtr<IQxTCPReader>& AReader);
    // Version, structure when asked for, structure checksum: what NetLoadHeader reads.
    void NetSaveHeader(const IPtr<IQxTCPWriter>& AWriter, bool AWithStructure);
    // The current row's bytes with the addresses of out-of-line values zeroed.
    void WriteRowImage(const IPtr<IQxTCPWriter>& AWriter);
    // After a row image was read: lengths inside it checked, reference slots cleared.
    void SanitizeLoadedRow();
    // A block address means something only in the process that allocated it, so a reference slot
    // that came off the wire must be neither followed nor freed as it stands.
    void SanitizeLoadedRowSlots();
    [[noreturn]] void WrongType(const TQxRowBufferField& AField, const char16_t* AWritten);
    const TQxRowBufferField& RefCol(Integer AIndex, TQxDataType AType);
    void SetRefData(Integer AIndex, TQxDataType AType, const Core::Types::TMaybe<const void*>& AData, Integer ADataSize);
    void SetStreamData(Integer AIndex, TQxDataType AType, const Core::Types::TMaybe<TStream*>& AValue);

    TQxRowBufferStructure* fStructure;
    // The current row, on which Slot, SetNull and NullOf all work. In a single-row buffer it is
    // the image itself; in a multi-row buffer it is a position inside the rows block and not a
    // block to be freed.
    uint8_t* fRowBuffer = nullptr;
    Integer fLoadSaveVersion = 0;
    Integer fOldDataSize = 0;
};

class TQxRowBuffer : public TQxCustomRowBuffer {
    QX_CLASS(TQxRowBuffer, TQxCustomRowBuffer)
};

// Adds access by column name on top of access by index. Declaring an overload in a subclass hides
// the inherited ones of that name, so the using lines bring the index forms back; without them the
// by-name bodies below would not compile. A by-name getter added here needs its own using line.
class TQxParamRowBuffer : public TQxRowBuffer {
    QX_CLASS(TQxParamRowBuffer, TQxRowBuffer)
public:
    using TQxCustomRowBuffer::GetIntData;
    using TQxCustomRowBuffer::GetIntDataN;
    using TQxCustomRowBuffer::GetInt64Data;
    using TQxCustomRowBuffer::GetInt64DataN;
    using TQxCustomRowBuffer::GetFloatData;
    using TQxCustomRowBuffer::GetFloatDataN;
    using TQxCustomRowBuffer::GetStrData;
    using TQxCustomRowBuffer::GetStrDataN;
    using TQxCustomRowBuffer::GetDataAsString;
    using TQxCustomRowBuffer::GetDataAsStringN;
    // The name is looked up again on every call, so code that reads the same column many times
    // does better to keep the index and use the index form.
    Integer GetIntData(const String& AName) { return GetIntData(IndexOfName(AName)); }
    Core::Types::TMaybe<Integer> GetIntDataN(const String& AName) { return GetIntDataN(IndexOfName(AName)); }
    Int64 GetInt64Data(const String& AName) { return GetInt64Data(IndexOfName(AName)); }
    Core::Types::TMaybe<Int64> GetInt64DataN(const String& AName) { return GetInt64DataN(IndexOfName(AName)); }
    Double GetFloatData(const String& AName) { return GetFloatData(IndexOfName(AName)); }
    Core::Types::TMaybe<Double> GetFloatDataN(const String& AName) { return GetFloatDataN(IndexOfName(AName)); }
    String GetStrData(const String& AName) { return GetStrData(IndexOfName(AName)); }
    Core::Types::TMaybe<String> GetStrDataN(const String& AName) { return GetStrDataN(IndexOfName(AName)); }
    String GetDataAsString(const String& AName) { return GetDataAsString(IndexOfName(AName)); }
    Core::Types::TMaybe<String> GetDataAsStringN(const String& AName) { return GetDataAsStringN(IndexOfName(AName)); }
    void GetParamData(Integer AIndex, TQxParameter* AParam);
    void CreateParameters(TQxParameters* AParams);

protected:
    Integer IndexOfName(const String& AName);
};

// Collects input values by name, growing its structure as it is filled: the New methods take a
// parameter name and a value instead of the index of an existing column. That is why it replaces
// the inherited reactions to a structure change, the allocation and the freeing of row data.
class TQxInputRowBuffer : public TQxParamRowBuffer {
    QX_CLASS(TQxInputRowBuffer, TQxParamRowBuffer)
public:
    TQxInputRowBuffer();
    // Deliberately does nothing: the inherited version calls Clear, which would throw away the
    // values of earlier columns each time another one is appended.
    void StructureChanging() override {}
    void FreeRowData() override;
    void AllocateBuffer(Integer ASize, bool AClear) override;
    // The base buffer answers true at all times; here the answer is false until a method of this
    // class raises the flag, which keeps the columns closed to changes from outside.
    bool CanModifyStructure() override { return fCanModifyStructure; }
    void Clear() override;
    void AssignFrom(TQxCustomRowBuffer* ARowBuffer) override;
    void NetSave(const IPtr<IQxTCPWriter>& AWriter) override;
    void NetLoad(const IPtr<IQxTCPReader>& AReader) override;
    // These four integer forms are virtual and the other New methods are not, so a subclass can
    // redirect integers when called through a base pointer, but not strings, floats or blobs.
    virtual Integer NewIntData(const String& AParamName, Integer AValue);
    virtual Int64 NewInt64Data(const String& AParamName, Int64 AValue);
    virtual Integer NewIntDataN(const String& AParamName, const Core::Types::TMaybe<Integer>& AValue);
    virtual Int64 NewInt64DataN(const String& AParamName, const Core::Types::TMaybe<Int64>& AValue);

    // The caller names the column type because a Double alone does not tell which one is meant,
    // while the string, bool and GUID forms take no type.
    Integer NewFloatData(const String& AParamName, Double AValue, TQxDataType ADataType);
    Integer NewFloatDataN(const String& AParamName, const Core::Types::TMaybe<Double>& AValue, TQxDataType ADataType);
    Integer NewStrData(const String& AParamName, const String& AValue);
    Integer NewStrDataN(const String& AParamName, const Core::Types::TMaybe<String>& AValue);
    Integer NewBoolData(const String& AParamName, bool AValue);
    Integer NewBoolDataN(const String& AParamName, const Core::Types::TMaybe<bool>& AValue);
    Integer NewGuidData(const String& AParamName, const TGUID& AValue);
    Integer NewGuidDataN(const String& AParamName, const Core::Types::TMaybe<TGUID>& AValue);
    Integer NewBlobData(const String& AParamName, TStream* AValue);
    Integer NewBlobDataN(const String& AParamName, const Core::Types::TMaybe<TStream*>& AValue);
    Integer NewBlobData(const String& AParamName, const TBytes& AValue);
    Integer NewBlobDataN(const String& AParamName, const Core::Types::TMaybe<TBytes>& AValue);
    Integer NewMemoData(const String& AParamName, TStream* AValue);
    Integer NewMemoDataN(const String& AParamName, const Core::Types::TMaybe<TStream*>& AValue);
    Integer NewMemoData(const String& AParamName, const String& AValue);
    Integer NewMemoDataN(const String& AParamName, const Core::Types::TMaybe<String>& AValue);
    Integer NewFromParam(TQxParameter* AParam);
    void NewFromParams(TQxParameters* AParams);
    void Assign(TQxInputRowBuffer* ASource);

private:
    Integer AppendColumn(const String& AParamName, TQxDataType AType, Integer ADBLength);
    Integer fDataSize = 0;
    bool fCanModifyStructure = false;
};

// Keeps many rows of equal size in one block and moves fRowBuffer through it, so the inherited
// column getters and setters work unchanged on whichever row is current. With a record size of 20,
// the row at position 3 starts at byte 60. Any pointer into a row is lost when the block is
// replaced by a larger one.
class TQxMultiRowsBuffer : public TQxCustomRowBuffer {
    QX_CLASS(TQxMultiRowsBuffer, TQxCustomRowBuffer)
public:
    TQxMultiRowsBuffer();
    ~TQxMultiRowsBuffer() override;
    void FreeRowData() override;
    void LoadRowData(const IPtr<IQxTCPReader>& AReader) override;
    void SaveRowData(const IPtr<IQxTCPWriter>& AWriter) override;
    void AllocateBuffer(Integer ASize, bool AClear) override;
    Integer GetBufferSize() override;
    void Clear() override;
    void AssignFrom(TQxCustomRowBuffer* ARowBuffer) override;
    void NetSave(const IPtr<IQxTCPWriter>& AWriter) override;
    void NetSaveS(const IPtr<IQxTCPWriter>& AWriter) override;
    void NetLoad(const IPtr<IQxTCPReader>& AReader) override;

    void FirstRow();
    void NextRow();
    void NewRow();
    void ClearRowsData();
    void GuessRowsCount(Integer ACount);
    void Each(const std::function<void(TQxCustomRowBuffer*)>& AProc);
    // The callable's parameters select the overload: one taking just the buffer uses the form
    // above, one that also takes an Integer uses this one. A callable that accepts both shapes is
    // ambiguous and does not compile.
    void Each(const std::function<void(TQxCustomRowBuffer*, Integer)>& AProc);
    Integer RowCount() const { return fRowCount; }
    Integer AvailableRows() const { return fAvailableRows; }

protected:
    // Returns the start of the block instead of the moving position in fRowBuffer. After a walk
    // that position can be non-nil and still lie past the last row, so a nil test alone does not
    // show that a row can be read.
    const uint8_t* RowMemory() const override { return fMultiRowBuffer; }
    // The bytes of ARows rows; QxError 12207 when one block cannot hold them.
    Integer RowsSize(Integer ARows) const;
    void NetSaveRows(const IPtr<IQxTCPWriter>& AWriter, bool AWithStructure);
    Integer fRowCount = 0;
    // Counted in rows, not bytes, and already 100 while fMultiRowBuffer is still nil, so it does
    // not show that memory exists. The bytes needed follow from the record size: 100 rows of 20
    // bytes take 2000.
    Integer fAvailableRows = 100;
    // The start of the allocated block, and thus the pointer to free; fRowBuffer moves and must
    // not be used for that.
    uint8_t* fMultiRowBuffer = nullptr;
};

// The by-name getters read the current row, so position the buffer with FirstRow, NextRow or Each
// before calling them. As in the single-row parameter buffer, the using lines keep the index forms
// visible; this class has by-name bool access as well.
class TQxParamMultiRowsBuffer : public TQxMultiRowsBuffer {
    QX_CLASS(TQxParamMultiRowsBuffer, TQxMultiRowsBuffer)
public:
    using TQxCustomRowBuffer::GetIntData;
    using TQxCustomRowBuffer::GetIntDataN;
    using TQxCustomRowBuffer::GetInt64Data;
    using TQxCustomRowBuffer::GetInt64DataN;
    using TQxCustomRowBuffer::GetFloatData;
    using TQxCustomRowBuffer::GetFloatDataN;
    using TQxCustomRowBuffer::GetStrData;
    using TQxCustomRowBuffer::GetStrDataN;
    using TQxCustomRowBuffer::GetDataAsString;
    using TQxCustomRowBuffer::GetDataAsStringN;
    using TQxCustomRowBuffer::GetBoolData;
    using TQxCustomRowBuffer::GetBoolDataN;
    Integer GetIntData(const String& AName) { return GetIntData(IndexOfName(AName)); }
    Core::Types::TMaybe<Integer> GetIntDataN(const String& AName) { return GetIntDataN(IndexOfName(AName)); }
    Int64 GetInt64Data(const String& AName) { return GetInt64Data(IndexOfName(AName)); }
    Core::Types::TMaybe<Int64> GetInt64DataN(const String& AName) { return GetInt64DataN(IndexOfName(AName)); }
    Double GetFloatData(const String& AName) { return GetFloatData(IndexOfName(AName)); }
    Core::Types::TMaybe<Double> GetFloatDataN(const String& AName) { return GetFloatDataN(IndexOfName(AName)); }
    String GetStrData(const String& AName) { return GetStrData(IndexOfName(AName)); }
    Core::Types::TMaybe<String> GetStrDataN(const String& AName) { return GetStrDataN(IndexOfName(AName)); }
    String GetDataAsString(const String& AName) { return GetDataAsString(IndexOfName(AName)); }
    Core::Types::TMaybe<String> GetDataAsStringN(const String& AName) { return GetDataAsStringN(IndexOfName(AName)); }
    bool GetBoolData(const String& AName) { return GetBoolData(IndexOfName(AName)); }
    Core::Types::TMaybe<bool> GetBoolDataN(const String& AName) { return GetBoolDataN(IndexOfName(AName)); }
    void CreateParameters(TQxParameters* AParams);

protected:
    Integer IndexOfName(const String& AName);
};

// Treats strings as out-of-line values too, so a row stays at a fixed size however long its
// strings are, and MaxStrSize in the field keeps the longest length that the slot itself no longer
// shows.
class TQxBatchRowsBuffer : public TQxMultiRowsBuffer {
    QX_CLASS(TQxBatchRowsBuffer, TQxMultiRowsBuffer)
public:
    TQxBatchRowsBuffer();
    // Frees while strings still count as out-of-line values.
    ~TQxBatchRowsBuffer() override { FreeRowData(); }
    // While a base class destructor runs, virtual calls no longer reach this override, and the
    // inherited set lacks dtString. String blocks must therefore be released in this class's own
    // destructor, before the base part begins.
    TQxDataTypeSet GetReferenceTypes() const override {
        return QxTypeBit(dtString) | QxTypeBit(dtVarBytes) | QxTypeBit(dtMemo);
    }
    void AssignFrom(TQxCustomRowBuffer* ARowBuffer) override;
    void NetSave(const IPtr<IQxTCPWriter>& AWriter) override;
    Core::Types::TMaybe<String> GetStrDataN(Integer AIndex) override;
    // A string slot here holds a length and a block address, not characters, so the write has to
    // go through the out-of-line value. SetStrData reaches this override through its virtual call.
    void SetStrDataN(Integer AIndex, const Core::Types::TMaybe<String>& AValue) override;
    using TQxCustomRowBuffer::GetStrData;
    using TQxCustomRowBuffer::SetStrData;

    // Comes before any row is made from parameters: a value's place depends on its column's offset
    // and size, and those must be settled first.
    void CreateStructure(TQxParameters* AParams);
    void FillFromParameters(TQxParameters* AParams);
    void NewRowFromParameters(TQxParameters* AParams);
    void UpdateMaxStrSize();
};

// The single-row and multi-row parameter buffers have no closer common base than
// TQxCustomRowBuffer. Taking that type lets one set of helpers work for both.
class CFxBufferFunc {
public:
    CFxBufferFunc() = delete;
    static void GetParam(TQxCustomRowBuffer* ARowBuffer, Integer AIndex, TQxParameter* AParam);
    static void CreateParametersFromRowBuffer(TQxCustomRowBuffer* ARowBuffer, TQxParameters* AParams);
};

// Limits on what a peer may send: columns per structure, bytes per row image.
constexpr Integer CMaxRowBufferColumns = 4096;
// Equals 16,777,216 bytes. At this size the default 100 rows take 1,677,721,600 bytes, which a
// 32-bit Integer still holds, while 128 rows reach 2,147,483,648, one more than it can; RowsSize
// guards that product.
constexpr Integer CMaxRowBufferRecordSize = 16 * 1024 * 1024;
