/*
 * Registers the parameter classes and stores lists of parameters as a compact table. Saving walks
 * the rows in order, writes a column header for each run of rows with equal structure, and then
 * writes bare values. Loading builds a template row from each header, clones it per row and fills
 * the clones in column order. The super stream puts one byte in front to tell this form from the
 * ordinary persistent stream. InitializeuParamsStream must run before any of it, because headers
 * name classes by registered identifier.
 */
#include "persist/uParamsStream.h"

#include <memory>

#include "persist/uParamsBinary.h"
#include "persist/uParamsScalar.h"

// These identifiers are written into streams, so changing one makes stored data unreadable or
// gives it another class. Lookup takes the first match, hence each identifier must stay unique.
// Running this again is harmless for the identifiers, as RegisterPersistentClass ignores a pair it
// already has.
void InitializeuParamsStream() {
    InitializeuParams(); // identifiers 1 and 61469, the list class
    RegisterPersistentClass(2, TQxStringParameter::StaticPersistentClass());
    RegisterPersistentClass(3, TQxBooleanParameter::StaticPersistentClass());
    RegisterPersistentClass(4, TQxIntegerParameter::StaticPersistentClass());
    RegisterPersistentClass(5, TQxFloatParameter::StaticPersistentClass());
    RegisterPersistentClass(6, TQxCurrencyParameter::StaticPersistentClass());
    RegisterPersistentClass(7, TQxDateTimeParameter::StaticPersistentClass());
    RegisterPersistentClass(26, TQxGuidParameter::StaticPersistentClass());
    RegisterPersistentClass(27, TQxRawParameter::StaticPersistentClass());
    RegisterPersistentClass(28, TQxBytesParameter::StaticPersistentClass());
    RegisterPersistentClass(29, TQxVarBytesParameter::StaticPersistentClass());
    RegisterPersistentClass(30, TQxMemoParameter::StaticPersistentClass());
    RegisterPersistentClass(31, TQxFmtMemoParameter::StaticPersistentClass());
    RegisterPersistentClass(32, TQxGraphicParameter::StaticPersistentClass());
    RegisterPersistentClass(33, TQxTypedBinaryParameter::StaticPersistentClass());
    RegisterPersistentClass(34, TQxCursorParameter::StaticPersistentClass());
    RegisterPersistentClass(66, TQxWordParameter::StaticPersistentClass());
    RegisterPersistentClass(67, TQxSmallIntParameter::StaticPersistentClass());
    RegisterPersistentClass(68, TQxDateParameter::StaticPersistentClass());
    RegisterPersistentClass(69, TQxTimeParameter::StaticPersistentClass());
    RegisterPersistentClass(61470, TQxInt64Parameter::StaticPersistentClass());

    // Maps data types to classes, independently of the identifiers above. dtBlob shares the class
    // of dtVarBytes; TQxRawParameter has an identifier but no entry here, while the object and
    // interface classes have an entry but receive no identifier in this function.
    static const struct {
        TQxDataType DataType;
        TQxParameterClass Class;
    } classes[] = {
        {dtString, TQxStringParameter::StaticPersistentClass()},
        {dtSmallint, TQxSmallIntParameter::StaticPersistentClass()},
        {dtInteger, TQxIntegerParameter::StaticPersistentClass()},
        {dtWord, TQxWordParameter::StaticPersistentClass()},
        {dtBoolean, TQxBooleanParameter::StaticPersistentClass()},
        {dtFloat, TQxFloatParameter::StaticPersistentClass()},
        {dtCurrency, TQxCurrencyParameter::StaticPersistentClass()},
        {dtDate, TQxDateParameter::StaticPersistentClass()},
        {dtTime, TQxTimeParameter::StaticPersistentClass()},
        {dtDateTime, TQxDateTimeParameter::StaticPersistentClass()},
        {dtBytes, TQxBytesParameter::StaticPersistentClass()},
        {dtVarBytes, TQxVarBytesParameter::StaticPersistentClass()},
        {dtBlob, TQxVarBytesParameter::StaticPersistentClass()},
        {dtMemo, TQxMemoParameter::StaticPersistentClass()},
        {dtGraphic, TQxGraphicParameter::StaticPersistentClass()},
        {dtFmtMemo, TQxFmtMemoParameter::StaticPersistentClass()},
        {dtTypedBinary, TQxTypedBinaryParameter::StaticPersistentClass()},
        {dtCursor, TQxCursorParameter::StaticPersistentClass()},
        {dtGuid, TQxGuidParameter::StaticPersistentClass()},
        {dtObject, TQxObjectParameter::StaticPersistentClass()},
        {dtInterface, TQxInterfaceParameter::StaticPersistentClass()},
        {dtInt64, TQxInt64Parameter::StaticPersistentClass()},
    };
    for (const auto& c : classes) TQxParameter::RegisterDataTypeClass(c.DataType, c.Class);
}

namespace {

constexpr Integer cBufSize = 4096;

// A row costs one byte and a node per column, whether or not the columns store values (lists store none).
// Beyond the first nodes, a table may make at most this many nodes per byte it takes from the stream, so
// that a short block cannot ask for memory out of all proportion to its size.
constexpr Int64 cFreeRowNodes = 16384;
constexpr Int64 cRowNodesPerByte = 4;

// The leading true tells the loader that another row follows. Values carry neither name nor class,
// so their order must match the header's columns.
void WriteRow(TQxWriter& AWriter, TQxParameter* ARow) {
    AWriter.WriteBoolean(true);
    for (Integer c = 0; c < ARow->Count(); ++c) ARow->Member(c)->WriteDataOnly(&AWriter);
}

// Rows of the bare node class have no structure test of their own: each starts its own group. Columns of
// one data type but another class (a list and a raw parameter are both lists) start a new group too, since
// a row is written under its group's class identifiers and would lose its values otherwise.
bool SameStructure(TQxParameter* ARow, TQxParameter* AHead) {
    // The cast yields null for a bare node, which makes the function answer false even when a row
    // is compared with its equal.
    auto* row = dynamic_cast<TQxParameters*>(ARow);
    auto* head = dynamic_cast<TQxParameters*>(AHead);
    if (!row || !head || !row->HasSameStructure(head, false)) return false;
    // Member(c) on the row is bounded by the head's count, so the structure test above has to come
    // first.
    for (Integer c = 0; c < head->Count(); ++c)
        if (row->Member(c)->PersistentClass() != head->Member(c)->PersistentClass()) return false;
    return true;
}

} // namespace

// Three rows of which the first two match give: header, true, values, true, values, false, header,
// true, values, false, all between the list marks.
void TQxParamsStream::SaveRowsToStream(TQxParameters* AParams, TStream* AStream) {
    QX_ASSERT(AParams && AStream);
    TQxWriter writer(AStream, cBufSize);
    writer.WriteListBegin();
    const Integer n = AParams->Count();
    // No increment here: the inner loop moves i past the whole group.
    for (Integer i = 0; i < n;) {
        TQxParameter* head = AParams->GetParam(i);
        const Integer columns = head->Count();
        writer.WriteInteger(columns);
        for (Integer c = 0; c < columns; ++c) {
            TQxParameter* column = head->Member(c);
            // Raises QxError 1750 when the column's class has no identifier.
            writer.WriteInteger(PersistentClassID(column->PersistentClass()));
            writer.WriteString(column->Name());
            const Byte kind = static_cast<Byte>(column->Kind());
            writer.Write(&kind, 1);
        }
        WriteRow(writer, head);
        // Starts behind the head, which is already written. On a mismatch i stays on the differing
        // row, which becomes the next head: with rows A, A, B the loop stops at i = 2.
        for (++i; i < n; ++i) {
            TQxParameter* row = AParams->GetParam(i);
            if (!SameStructure(row, head)) break;
            WriteRow(writer, row);
        }
        // Ends the group; the loader then expects a new header or the end of the list.
        writer.WriteBoolean(false);
    }
    writer.WriteListEnd();
    // Flushed explicitly so that a write failure is raised here instead of being lost in the
    // writer's destructor.
    writer.FlushBuffer();
}

void TQxParamsStream::LoadRowsFromStream(TQxParameters* AParams, TStream* AStream) {
    QX_ASSERT(AParams && AStream);
    // the rows are gathered apart and replace the list's content only once the whole table has been read
    TQxParameters rows;
    TQxReader reader(AStream, cBufSize);
    std::unique_ptr<TQxParameters> templ(new TQxParameters());
    const Int64 start = reader.Position();
    Int64 nodes = 0;
    reader.ReadListBegin();
    while (!reader.EndOfList()) {
        // The template is reused, so the previous group's columns must go first.
        templ->Clear();
        const Integer columns = reader.ReadInteger();
        if (columns < 0) TReader::PropValueError();
        for (Integer c = 0; c < columns; ++c) {
            TQxPersistentClass cls = FindPersistentClass(reader.ReadInteger());
            const String name = reader.ReadString();
            Byte kind = 0;
            reader.Read(&kind, 1);
            // Checked before the cast, so no value above pkResult becomes a TQxParamKind. Byte is
            // unsigned and needs no lower bound.
            if (kind > pkResult) TReader::PropValueError();
            // The registry can hold any persistent class, but a column has to be a parameter.
            if (!cls->InheritsFrom(TQxParameter::StaticClassInfo())) throw EInvalidCast(u"Invalid class typecast");
            templ->New(cls, name)->SetKind(static_cast<TQxParamKind>(kind));
        }
        while (reader.ReadBoolean()) {
            // Counts over the whole table, before the row is allocated. With 3 columns a row is 4
            // nodes: 4096 rows reach 16384 and are free, while row 4097 makes 16388 and needs at
            // least 4097 bytes read so far.
            nodes += Int64(columns) + 1;
            if (nodes > cFreeRowNodes && nodes > cRowNodesPerByte * (reader.Position() - start))
                TReader::PropValueError();
            // The clone brings classes, names and kinds, leaving just values to read. The pointer
            // owns the row until Add, so a failing read frees it.
            std::unique_ptr<TQxParameters> row(templ->Clone());
            for (Integer c = 0; c < columns; ++c) row->GetParam(c)->ReadDataOnly(&reader);
            rows.Add(row.release());
        }
    }
    // Must precede Clear: a missing end mark raises while AParams still has its old content.
    reader.ReadListEnd();
    AParams->Clear();
    AParams->TakeMembersFrom(&rows);
}

void TQxParamsStream::SaveToSuperStream(TQxParameters* AParams, TStream* AStream) {
    QX_ASSERT(AParams && AStream);
    // The count test comes first so that GetParam(0) is not called on an empty list.
    const bool rows = AParams->Count() >= 2 && AParams->GetParam(0)->Count() >= 1;
    const Byte mark = rows ? 1 : 0;
    // Goes straight to the stream, before either form creates its buffered writer, so it ends up
    // in front.
    AStream->WriteBuffer(&mark, 1);
    if (rows)
        SaveRowsToStream(AParams, AStream);
    else
        AParams->SaveToStream(AStream);
}

void TQxParamsStream::LoadFromSuperStream(TQxParameters* AParams, TStream* AStream) {
    QX_ASSERT(AParams && AStream);
    Byte mark = 0;
    AStream->ReadBuffer(&mark, 1);
    // Any nonzero byte selects the rows form, although saving writes just 1.
    if (mark != 0)
        LoadRowsFromStream(AParams, AStream);
    else
        AParams->LoadFromStream(AStream);
}

// This and the next three methods merely forward with this as the list; the null check on the
// stream happens in TQxParamsStream.
void TQxParameters::SaveRowsToStream(TStream* AStream) { TQxParamsStream::SaveRowsToStream(this, AStream); }

void TQxParameters::LoadRowsFromStream(TStream* AStream) { TQxParamsStream::LoadRowsFromStream(this, AStream); }

void TQxParameters::SaveToSuperStream(TStream* AStream) { TQxParamsStream::SaveToSuperStream(this, AStream); }

void TQxParameters::LoadFromSuperStream(TStream* AStream) { TQxParamsStream::LoadFromSuperStream(this, AStream); }
