/*
 * Carries entity rows and action results over the wire and offers the columns of their current row
 * as variants. A message gets its content from New on the answering side or from Deserialize on
 * the reading side. NewEnv then wraps the rows it holds in a TRowEnv, which resolves a name to a
 * column index and leaves the conversion to FieldValueAsVariant. Message and environment share one
 * reference-counted buffer, so a lookup follows whichever row that buffer is on.
 */
#include "backend/Backend.Db.Msgs.h"

#include <cmath>
#include <cstring>

#include "platform/rtl/SysUtils.h"

using namespace Core::Types;

Variant FieldValueAsVariant(TQxCustomRowBuffer* ABuffer, Integer AIndex) {
    const TQxRowBufferField& f = ABuffer->Structure()->Field(AIndex);
    if (ABuffer->IsNull(AIndex)) return Null();
    switch (f.fDataType) {
        case dtString: return Variant(ABuffer->GetStrData(AIndex));
        // GetIntData serves four column types; the cast picks the Variant constructor, so without
        // it a smallint or word column would lose its own variant type.
        case dtSmallint: return Variant(static_cast<short>(ABuffer->GetIntData(AIndex)));
        case dtWord: return Variant(static_cast<unsigned short>(ABuffer->GetIntData(AIndex)));
        case dtInteger:
        case dtAutoInc: return Variant(static_cast<int>(ABuffer->GetIntData(AIndex)));
        case dtInt64: return Variant(static_cast<long long>(ABuffer->GetInt64Data(AIndex)));
        case dtFloat: return Variant(static_cast<double>(ABuffer->GetFloatData(AIndex)));
        case dtCurrency:
        // Currency is an integer counting ten-thousandths: 12.5 becomes 125000, and 1.23456 gives
        // 12345.6, rounded to 12346. Rounding also keeps a product that lands just under a whole
        // number from losing a unit.
        case dtBCD: return VarFromCurrency(static_cast<Currency>(std::llround(ABuffer->GetFloatData(AIndex) * 10000.0)));
        case dtDate:
        case dtTime:
        case dtDateTime: return VarFromDateTime(ABuffer->GetFloatData(AIndex));
        case dtBoolean: return Variant(ABuffer->GetBoolData(AIndex));
        case dtMemo: return Variant(ABuffer->GetMemoData(AIndex));
        case dtVarBytes:
        case dtBytes:
        case dtBlob: {
            const TBytes data = ABuffer->GetBlobData(AIndex);
            // The upper bound is inclusive: three bytes give {0, 2}, and an empty blob gives {0,
            // -1}, an array without elements that must skip the lock and copy below.
            Variant v = VarArrayCreate({0, static_cast<Integer>(data.size()) - 1}, varByte);
            if (!data.empty()) {
                std::memcpy(VarArrayLock(v), data.data(), data.size());
                VarArrayUnlock(v);
            }
            return v;
        }
        default: return Variant(ABuffer->GetDataAsString(AIndex));
    }
}

namespace {

// The fields of a buffer's current row by name (without regard to case).
template <class TBuffer> class TRowEnv : public TInterfacedObject, public IEnv {
    QX_CLASS(TRowEnv, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IEnv)
public:
    explicit TRowEnv(const IPtr<IRc<TBuffer>>& ARows) : fRows(ARows) {}
    Variant Apply(const String& AName) override {
        if (!fRows) return Variant();
        TBuffer* b = fRows->Get();
        const Integer i = b->Structure()->FindField(AName);
        // An unknown name or a missing current row gives a default Variant, whereas a column that
        // holds NULL gives Null().
        if (i < 0 || b->IsRowBufferNil()) return Variant();
        return FieldValueAsVariant(b, i);
    }

private:
    IPtr<IRc<TBuffer>> fRows;
};

} // namespace

IPtr<ILoadEntityMsg> TLoadEntityMsg::New(const IPtr<IRc<TQxRowBuffer>>& ARow, const String& AKey) {
    auto* m = new TLoadEntityMsg();
    m->fRow = ARow;
    m->fKey = AKey;
    return IPtr<ILoadEntityMsg>(m);
}

void TLoadEntityMsg::Serialize(const IPtr<IQxTCPWriter>& AWriter) {
    QX_ASSERT(fRow);
    fRow->Get()->NetSaveS(AWriter);
    AWriter->WriteString(fKey);
}

void TLoadEntityMsg::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    // The row is read into a new buffer and assigned after NetLoad succeeds, so environments made
    // earlier keep the old buffer. The key follows the row, as Serialize wrote it.
    IPtr<IRc<TQxRowBuffer>> row = TRc<TQxRowBuffer>::New(new TQxRowBuffer());
    row->Get()->NetLoad(AReader);
    fRow = row;
    fKey = AReader->ReadString();
}

IPtr<IEnv> TLoadEntityMsg::NewEnv() { return IPtr<IEnv>(new TRowEnv<TQxRowBuffer>(fRow)); }

IPtr<IExecuteActionMsg> TExecuteActionMsg::New(const TActionResult& AResult) {
    auto* m = new TExecuteActionMsg();
    m->fResult = AResult;
    return IPtr<IExecuteActionMsg>(m);
}

void TExecuteActionMsg::Serialize(const IPtr<IQxTCPWriter>& AWriter) { fResult.Serialize(AWriter); }
void TExecuteActionMsg::Deserialize(const IPtr<IQxTCPReader>& AReader) { fResult.Deserialize(AReader); }
IPtr<IEnv> TExecuteActionMsg::NewEnv() { return IPtr<IEnv>(new TRowEnv<TQxParamMultiRowsBuffer>(fResult.Rows)); }

// Carries the same TActionResult as the execute reply but under its own interface, which is what
// Op::PrepareAction asks the reply for.
IPtr<IPrepareActionMsg> TPrepareActionMsg::New(const TActionResult& AResult) {
    auto* m = new TPrepareActionMsg();
    m->fResult = AResult;
    return IPtr<IPrepareActionMsg>(m);
}

void TPrepareActionMsg::Serialize(const IPtr<IQxTCPWriter>& AWriter) { fResult.Serialize(AWriter); }
void TPrepareActionMsg::Deserialize(const IPtr<IQxTCPReader>& AReader) { fResult.Deserialize(AReader); }
IPtr<IEnv> TPrepareActionMsg::NewEnv() { return IPtr<IEnv>(new TRowEnv<TQxParamMultiRowsBuffer>(fResult.Rows)); }

void RegisterEntityMessages() {
    TMsg::Register({MsgClassOf<TLoadEntityMsg>(), MsgClassOf<TExecuteActionMsg>(), MsgClassOf<TPrepareActionMsg>()});
}
