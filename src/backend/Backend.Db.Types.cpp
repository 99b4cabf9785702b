/*
 * Implements the loaded entity values and the action records, including the order in which action
 * items and results are written to and read from the wire. An item starts in Create, gains
 * parameters and batch rows through its helper methods, and is then serialized; the result makes
 * the trip the other way. Serialize and Deserialize of a record form a pair: a field added,
 * removed or moved in one must be treated alike in the other, or everything after it is misread.
 */
#include "backend/Backend.Db.Types.h"

#include "runtime/iQRLGuids.h"

using namespace Core::Types;

TEntityValues::TEntityValues(const IPtr<IRc<TQxRowBuffer>>& ABuffer, const TProcRef<IPtr<IEntity>>& AAfterLoad,
                             const TVec<TEntityValuesField>& AFields)
    : fBuffer(ABuffer), fAfterLoad(AAfterLoad), fFields(AFields) {
    // The lookup is delayed until the index is asked for. It captures the buffer and not this
    // object, so the thunk stays valid independently of the object's lifetime.
    IPtr<IRc<TQxRowBuffer>> buffer = ABuffer;
    fObjIdIndex = Thunk::Create<Integer>([buffer]() -> Integer {
        return buffer ? buffer->Get()->Structure()->FindField(u"ID") : -1;
    });
}

String TEntityValues::GetObjId() {
    const Integer i = GetObjIdIndex();
    // Without a buffer the index is -1 as well, so this test also keeps fBuffer from being used
    // when nil.
    return i < 0 ? String() : fBuffer->Get()->GetDataAsString(i);
}

TActionItem TActionItem::Create(const TGUID& APersistClassId, Integer ACode, bool ATriggeredByUser) {
    TActionItem r;
    r.PersistClassId = APersistClassId;
    r.Code = ACode;
    r.TriggeredByUser = ATriggeredByUser;
    // Serialize requires Params, so an item made here can be sent even if no parameter is ever
    // added.
    r.Params = TRc<TQxInputRowBuffer>::New(new TQxInputRowBuffer());
    r.ObjId = Maybe::Nothing<String>();
    return r;
}

void TActionItem::WithParams(const TProcRef<TQxInputRowBuffer*>& AProc) {
    if (!Params) Params = TRc<TQxInputRowBuffer>::New(new TQxInputRowBuffer());
    AProc(Params->Get());
}

void TActionItem::WithBatchRows(const TProcRef<TQxBatchRowsBuffer*>& AProc) {
    if (!BatchRows) BatchRows = TRc<TQxBatchRowsBuffer>::New(new TQxBatchRowsBuffer());
    AProc(BatchRows->Get());
}

void TActionItem::AppendBatchRow(TQxParameters* AData) {
    // The first row's parameters define the columns, and later rows are filled into that same
    // structure. If WithBatchRows has already made the buffer, the structure is its procedure's
    // responsibility.
    if (!BatchRows) {
        BatchRows = TRc<TQxBatchRowsBuffer>::New(new TQxBatchRowsBuffer());
        BatchRows->Get()->CreateStructure(AData);
    }
    BatchRows->Get()->NewRow();
    BatchRows->Get()->FillFromParameters(AData);
}

bool TActionItem::HasAnyBatchRow() const { return BatchRows && BatchRows->Get()->RowCount() > 0; }

String TActionItem::Key(bool AUseObjId) const {
    // With P for the packed class, code 5 gives "P05" for a class action and "P-15" for an object
    // action; object "12" extends the latter to "P-15/12". An empty object ID adds nothing.
    String key = QRLGuid::Pack(PersistClassId) + (ObjId.GetIsJust() ? u"-1" : u"0") + IntToStr(Code);
    if (AUseObjId && ObjId.GetIsJust() && !ObjId.fValue.empty()) key += u"/" + ObjId.fValue;
    return key;
}

void TActionItem::Serialize(const IPtr<IQxTCPWriter>& AWriter) const {
    AWriter->WriteGuid(PersistClassId);
    AWriter->WriteInteger(Code);
    QX_ASSERT(Params);
    Params->Get()->NetSaveS(AWriter);
    TMaybeHelper::Serialize<String>(AWriter, &TMaybeHelper::WriteStringItem, ObjId);
    // The flag tells the reader whether a batch buffer follows.
    AWriter->WriteBoolean(static_cast<bool>(BatchRows));
    if (BatchRows) BatchRows->Get()->NetSaveS(AWriter);
    AWriter->WriteBoolean(CheckOneRowAffected);
    AWriter->WriteString(SQL);
    AWriter->WriteInteger(DataSizeLimit);
    AWriter->WriteBoolean(UnstableInputParameters);
}

void TActionItem::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    PersistClassId = AReader->ReadGuid();
    Code = AReader->ReadInteger();
    Params = TRc<TQxInputRowBuffer>::New(new TQxInputRowBuffer());
    Params->Get()->NetLoad(AReader);
    ObjId = TMaybeHelper::Deserialize<String>(AReader, &TMaybeHelper::ReadStringItem);
    // Clears rows left from an earlier use, since the message may bring none.
    BatchRows = nullptr;
    if (AReader->ReadBoolean()) {
        BatchRows = TRc<TQxBatchRowsBuffer>::New(new TQxBatchRowsBuffer());
        BatchRows->Get()->NetLoad(AReader);
    }
    CheckOneRowAffected = AReader->ReadBoolean();
    SQL = AReader->ReadString();
    DataSizeLimit = AReader->ReadInteger();
    UnstableInputParameters = AReader->ReadBoolean();
}

TActionResult TActionResult::Create(const IPtr<IRc<TQxParamMultiRowsBuffer>>& ARows, Integer ARowsAffected,
                                    bool AIsSelect, Integer ADataSizeLimit, const String& AHoldSQLCommandID) {
    // The braces follow the declaration order of the fields, where the command ID precedes the
    // size limit, unlike the parameters.
    return TActionResult{ARows, ARowsAffected, AIsSelect, AHoldSQLCommandID, ADataSizeLimit};
}

// Rows is nil here, so this result is for local use: Serialize asserts that rows exist.
TActionResult TActionResult::Empty() { return TActionResult{nullptr, 0, false, String(), 0}; }

void TActionResult::Serialize(const IPtr<IQxTCPWriter>& AWriter) const {
    QX_ASSERT(Rows);
    Rows->Get()->NetSaveS(AWriter);
    AWriter->WriteInteger(RowsAffected);
    AWriter->WriteBoolean(IsSelect);
    AWriter->WriteString(HoldSQLCommandID);
    AWriter->WriteInteger(DataSizeLimit);
}

void TActionResult::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    Rows = TRc<TQxParamMultiRowsBuffer>::New(new TQxParamMultiRowsBuffer());
    Rows->Get()->NetLoad(AReader);
    RowsAffected = AReader->ReadInteger();
    IsSelect = AReader->ReadBoolean();
    HoldSQLCommandID = AReader->ReadString();
    DataSizeLimit = AReader->ReadInteger();
}
