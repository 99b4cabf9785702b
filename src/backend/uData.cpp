/*
 * Keeps table rows as packed byte images and moves them between typed getters and setters,
 * parameter lists and TCP streams. A structure object gives each column a type, an offset and a
 * slot size. Numbers and ordinary texts lie inside the image, while blobs, memos and the texts of
 * a batch are a byte length plus the address of a heap block that the row owns. The multi-row
 * buffer lays rows end to end and moves the current-row pointer, so the single-row accessors work
 * on it unchanged. References have to be released while the structure that describes them is still
 * in place, and loading code wipes received addresses before anything may free them.
 */
#include "backend/uData.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "persist/uParams.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"
#include "system/iQALCrypt.h"
#include "system/iQRLBuffers.h"
#include "system/uError.h"

using namespace Core::Types;

namespace {

// Column types that LoadStructure accepts from a stream. They are the same types for which
// TQxRowBufferField::Init knows a slot size, so a type added to one place needs the other too.
constexpr TQxDataTypeSet CRowBufferTypes = QxTypeBit(dtString) | QxTypeBit(dtInteger) | QxTypeBit(dtFloat) |
                                           QxTypeBit(dtDate) | QxTypeBit(dtTime) | QxTypeBit(dtDateTime) |
                                           QxTypeBit(dtVarBytes) | QxTypeBit(dtMemo) | QxTypeBit(dtInt64);
// These types share one representation, an 8-byte double in the slot. SetFloatDataN and
// NewFloatDataN accept them alike, and the type matters again when a value is turned into text.
constexpr TQxDataTypeSet CFloatTypes = QxTypeBit(dtFloat) | QxTypeBit(dtDate) | QxTypeBit(dtTime) | QxTypeBit(dtDateTime);

// The set is a bit mask with one bit per type, so the type must be a real enum value.
// LoadStructure therefore tests the numeric range before it asks this question about a received
// number.
bool InSet(TQxDataTypeSet ASet, TQxDataType AType) { return (ASet & QxTypeBit(AType)) != 0; }

// Slots are packed without alignment: an integer column takes 5 bytes, so the column after it
// starts at an odd address. Copying the bytes avoids a misaligned or wrongly typed access that a
// pointer cast would make.
template <class T> T Get(const uint8_t* P) {
    T v;
    std::memcpy(&v, P, sizeof(T));
    return v;
}
// The template argument decides how many bytes are written. Callers name it explicitly where the
// width has to match the slot, for example int32_t for a length and int64_t for a large integer.
template <class T> void Put(uint8_t* P, T V) { std::memcpy(P, &V, sizeof(T)); }

// The placeholders are filled in the order method, column, requested type, stored type. ReadError
// and RangeError rely on that order.
const char16_t* const CReadError =
    u"Metóda %s:\r\nDáta stĺpca \"%s\" nie je možné čítať ako typ \"%s\", dáta načítané z databázy sú typu \"%s\".";
const char16_t* const CRangeError =
    u"Metóda %s:\r\nDáta stĺpca \"%s\" nie je možné čítať ako typ \"%s\", dáta načítané z databázy sú typu \"%s\" a "
    u"obsahujú väčšiu hodnotu, ako sa vojde do typu Integer.";

String ColumnTitle(const TQxRowBufferField& F) { return StrIsBlank(F.fFieldName) ? String(u"<neznámy názov>") : F.fFieldName; }

// Declared noreturn, so the getters can end their switch with this call and need no return value
// after it.
[[noreturn]] void ReadError(const char16_t* AMethod, const TQxRowBufferField& F, TQxDataType ARequested) {
    throw QxError(12200, Format(CReadError, {String(AMethod), ColumnTitle(F), QxDataTypeName(ARequested), QxDataTypeName(F.fDataType)}),
                  esFatal);
}
// GetIntDataN comes here for a number outside 32 bits and also for a NaN, because TruncFits
// refuses both. The method name in the text is fixed for that one caller.
[[noreturn]] void RangeError(const TQxRowBufferField& F) {
    throw QxError(12200, Format(CRangeError, {String(u"TQxCustomRowBuffer.GetIntData"), ColumnTitle(F), String(u"dtInteger"),
                                              QxDataTypeName(F.fDataType)}),
                  esFatal);
}
// Refusals of received data leave through this exception type, while wrong use by the program's
// own code ends in QX_ASSERT or a QxError.
[[noreturn]] void Protocol(const String& AText) { throw ETCPProtocolError(u"Row buffer refused: " + AText); }

// A float truncated towards zero into an integer type, without undefined behaviour at the edges.
template <class T> bool TruncFits(double D, T& AOut) {
    // A NaN has to be sorted out first: every comparison with it is false, so it would pass the
    // range test below and reach a cast whose result is undefined.
    if (std::isnan(D)) return false;
    const double t = std::trunc(D);
    // The upper bound is the negated minimum because the largest Int64 has no exact double and
    // would round up to 2^63. Minus the minimum is exactly 2^63 and is excluded by >=. For
    // Integer, 2147483647.9 truncates to 2147483647 and fits, while 2147483648.0 is refused.
    if (t < static_cast<double>(std::numeric_limits<T>::min()) || t >= -static_cast<double>(std::numeric_limits<T>::min()))
        return false;
    AOut = static_cast<T>(t);
    return true;
}

// A length read from a peer, bounded by what its frame still holds.
void CheckIncomingLength(const IPtr<IQxTCPReader>& AReader, Int64 ALength) {
    // Callers run this before they allocate, so a wrong length is refused without a memory request
    // of that size.
    if (ALength < 0 || ALength > static_cast<Int64>(CMaxTCPFrameSize)) Protocol(u"a length out of range");
    // The tighter limit applies when the reader can tell how much of its frame is left; with
    // another reader the largest frame size remains the bound.
    if (IPtr<IQxTCPFrameInfo> info = Supports<IQxTCPFrameInfo>(AReader))
        if (ALength > info->BytesLeft()) Protocol(u"a length beyond the end of the message");
}

} // namespace

String QxDataTypeName(TQxDataType AType) {
    // Indexed by the numeric value of the type, so the order must follow the enum with dtInt64
    // last. A number beyond the table is returned as digits, which keeps error texts usable for
    // unexpected values.
    static const char16_t* const names[] = {
        u"dtUnknown", u"dtString", u"dtSmallint", u"dtInteger", u"dtWord", u"dtBoolean", u"dtFloat", u"dtCurrency",
        u"dtBCD", u"dtDate", u"dtTime", u"dtDateTime", u"dtBytes", u"dtVarBytes", u"dtAutoInc", u"dtBlob", u"dtMemo",
        u"dtGraphic", u"dtFmtMemo", u"dtTypedBinary", u"dtCursor", u"dtGuid", u"dtList", u"dtObject", u"dtInterface",
        u"dtInt64"};
    return AType <= dtInt64 ? String(names[AType]) : IntToStr(static_cast<Integer>(AType));
}

// ---- column -------------------------------------------------------------------------------------------

void TQxRowBufferField::Init(const String& AFieldName, TQxDataType ADataType, Integer ADBLength) {
    // Sets name, type and slot size but not the offset, which the caller takes from AddNewField.
    // The slot is the value part plus one byte for the null flag: an integer takes 5 bytes, a text
    // of 20 characters 4 + 40 + 1 = 45. Names are cut to 30 characters, and CheckBatchParameters
    // cuts in the same way before it compares.
    fFieldName = AFieldName.substr(0, 30);
    fDataType = ADataType;
    Int64 size = 0;
    switch (ADataType) {
        case dtString: {
            Int64 len = ADBLength;
            // The minimum is applied before the length check, so an ID column passes even with a
            // negative length. A length of 4 becomes 10 here and gives a slot of 4 + 20 + 1 = 25
            // bytes.
            if (IsIDFieldName(fFieldName) && len < 10) len = 10;
            // the value part holds at least the text's Int32 length: a slot of 1 or 3 bytes was read and
            // written 4 bytes wide, past its null flag and the row image
            QX_ASSERT(len >= 0 && len <= CMaxRowBufferRecordSize / 2);
            size = 4 + 2 * len;
            break;
        }
        case dtInteger: size = 4; break;
        case dtFloat:
        case dtDate:
        case dtTime:
        case dtDateTime:
        case dtInt64: size = 8; break;
        // Four bytes of length and eight bytes of block address. SetRef, WriteRowImage and
        // LoadStructure rely on this split and on the address starting at offset 4.
        case dtVarBytes:
        case dtMemo: size = 12; break;
        default: QX_ASSERT(false);
    }
    QX_ASSERT(size + 1 > 0);
    fBufferSize = static_cast<Integer>(size + 1);
}

// Answers in bytes of value data inside the slot. Blobs and memos give 0 because their data lies
// in a separate block.
Integer TQxRowBufferField::GetDataLength() const {
    switch (fDataType) {
        case dtString: return GetCapacity() - 4;
        case dtInteger:
        case dtFloat:
        case dtInt64: return GetCapacity();
        case dtVarBytes:
        case dtMemo: return 0;
        default: QX_ASSERT(false);
    }
}

// Texts are stored with two bytes per character behind a 4-byte length, so a value part of 44
// bytes has room for 20 characters.
Integer TQxRowBufferField::GetCharLength() const {
    if (fDataType != dtString) throw QxError(12203, u"Cannot return character length for not string data.", esSerious);
    const Integer n = (GetCapacity() - 4) / 2;
    if (n < 0) throw QxError(12204, u"Problem with data - minus length beeing returned.", esSerious);
    return n;
}

// ---- structure ----------------------------------------------------------------------------------------

TQxRowBufferStructure::TQxRowBufferStructure(TQxCustomRowBuffer* AOwner) : fRowBufferOwner(AOwner) {}

// The search ignores case and stops at the first match, so of two columns with the same name the
// later one can be reached by index only. A missing name gives -1.
Integer TQxRowBufferStructure::FindField(const String& AFieldName) const {
    for (size_t i = 0; i < fFields.size(); ++i)
        if (CompareText(fFields[i].fFieldName, AFieldName) == 0) return static_cast<Integer>(i);
    return -1;
}

// The returned pointer goes into the vector and is valid only until the next column is added. The
// new field has no size yet, and the caller must fill it in before adding another, because the
// next offset is computed from it.
TQxRowBufferField* TQxRowBufferStructure::AddNewField() {
    BeginUpdate();
    TQxRowBufferField f;
    // Slots follow each other without gaps: behind an integer column at offset 0 with 5 bytes, the
    // new one starts at 5.
    if (!fFields.empty()) f.fFieldOffset = fFields.back().fFieldOffset + fFields.back().fBufferSize;
    fFields.push_back(f);
    EndUpdate();
    return &fFields.back();
}

// Suits a structure whose columns were appended one after another, where the sum of the slot sizes
// is the end of the last slot. It also refreshes the flag for out-of-line values, which
// IncRecordSize leaves alone.
void TQxRowBufferStructure::CalculateRecordSize() {
    Int64 sum = 0;
    for (const auto& f : fFields) sum += f.fBufferSize;
    QX_ASSERT(sum <= CMaxRowBufferRecordSize);
    fRecordSize = static_cast<Integer>(sum);
    UpdateHasBlobs();
}

void TQxRowBufferStructure::IncRecordSize(Integer ADelta) {
    const Int64 n = static_cast<Int64>(fRecordSize) + ADelta;
    QX_ASSERT(n >= 0 && n <= CMaxRowBufferRecordSize);
    fRecordSize = static_cast<Integer>(n);
}

// The owner decides which types are kept by reference, so the same dtString column counts in a
// batch but not in an ordinary row. Without an owner the flag stays false. Freeing, copying and
// saving consult this flag before they look at single columns.
void TQxRowBufferStructure::UpdateHasBlobs() {
    fHasBlobs = false;
    if (!fRowBufferOwner) return;
    const TQxDataTypeSet refs = fRowBufferOwner->GetReferenceTypes();
    for (const auto& f : fFields)
        if (InSet(refs, f.fDataType)) fHasBlobs = true;
}

bool TQxRowBufferStructure::CanModify() const { return !fRowBufferOwner || fRowBufferOwner->CanModifyStructure(); }

// Updates nest, and the owner is told only by the outermost one, before anything changes.
// CreateStructure, for instance, opens level 1, and each Clear or AddNewField inside goes to 2 and
// back without another notice.
void TQxRowBufferStructure::BeginUpdate() {
    QX_ASSERT_MSG(CanModify() || fUpdateHack, u"Cannot change structure!");
    if (fUpdateCounter == 0 && fRowBufferOwner) fRowBufferOwner->StructureChanging();
    ++fUpdateCounter;
}

// Each BeginUpdate needs exactly one EndUpdate. When the counter returns to zero the structure is
// marked as changed, and the next GetStructureCheckSum then makes a new value.
void TQxRowBufferStructure::EndUpdate() {
    QX_ASSERT_MSG(CanModify() || fUpdateHack, u"Cannot change structure!");
    --fUpdateCounter;
    if (fUpdateCounter == 0) fStructureChanged = true;
}

void TQxRowBufferStructure::Clear() {
    BeginUpdate();
    fRecordSize = 0;
    fFields.clear();
    fHasBlobs = false;
    // This also resets the changed flag, but an outermost EndUpdate sets it again right after, so
    // the empty value is replaced on the next request. Inside a larger update it stays empty until
    // that update ends.
    SetStructureCheckSum(u"");
    EndUpdate();
}

void TQxRowBufferStructure::AssignFrom(TQxRowBufferStructure* AStructure) {
    QX_ASSERT(AStructure);
    // a received check sum is the peer's word: one it gave two different structures names neither
    if (GetStructureCheckSum() == AStructure->GetStructureCheckSum() && SameColumns(*AStructure)) return;
    BeginUpdate();
    Clear();
    fFields = AStructure->fFields;
    CalculateRecordSize();
    EndUpdate();
    // Has to come after EndUpdate, which marks the structure as changed. Set any earlier, the
    // copied value would be replaced by a fresh one and the two structures would no longer be
    // recognised as equal.
    SetStructureCheckSum(AStructure->GetStructureCheckSum());
}

// Compares what decides whether a row image of one structure can be read with the other: type,
// size, offset and record size, plus the exact spelling of the names. MaxStrSize is left out
// because it describes the data and not the layout.
bool TQxRowBufferStructure::SameColumns(const TQxRowBufferStructure& AOther) const {
    if (fRecordSize != AOther.fRecordSize || fFields.size() != AOther.fFields.size()) return false;
    for (size_t i = 0; i < fFields.size(); ++i) {
        const TQxRowBufferField& a = fFields[i];
        const TQxRowBufferField& b = AOther.fFields[i];
        if (a.fDataType != b.fDataType || a.fBufferSize != b.fBufferSize || a.fFieldOffset != b.fFieldOffset ||
            a.fFieldName != b.fFieldName)
            return false;
    }
    return true;
}

// The value is a new GUID and not computed from the columns. Two structures built separately with
// identical columns therefore differ, and equality arises only when the value is handed over by
// AssignFrom or by a stream. It is made on demand, so a series of changes costs one GUID.
String TQxRowBufferStructure::GetStructureCheckSum() {
    if (fStructureChanged) {
        fStructureCheckSum = QRLGuid::Pack(QRLGuid::CreateNew());
        fStructureChanged = false;
    }
    return fStructureCheckSum;
}

// Clearing the flag protects the given value; otherwise the next read would overwrite it.
void TQxRowBufferStructure::SetStructureCheckSum(const String& AValue) {
    fStructureCheckSum = AValue;
    fStructureChanged = false;
}

// Unlike the check sum above, this depends on content: equal names and types in equal order give
// the same eight hex digits. Sizes and offsets are not included, so a text column widened from 20
// to 40 characters keeps its hash.
String TQxRowBufferStructure::Hash() const {
    String text;
    for (const auto& f : fFields) text += f.fFieldName + IntToStr(static_cast<Integer>(f.fDataType));
    const Cardinal crc = QALCRC32::Calc(text);
    return QRLBuffer::BinToHex(&crc, 4);
}

bool TQxRowBufferStructure::HasReplacements() const {
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the prefix. Leading spaces are trimmed before it.
    for (const auto& f : fFields)
        if (Trim(f.fFieldName).rfind(u"@{", 0) == 0) return true;
    return false;
}

String TQxRowBufferStructure::Text() const {
    String r;
    for (const auto& f : fFields) r = StrAddDelimited(r, f.fFieldName, u";", false);
    return r;
}

// The order of these writes is the stream format, and LoadStructure reads the same values in the
// same order. The record size comes last, after all columns.
void TQxRowBufferStructure::SaveStructure(const IPtr<IQxTCPWriter>& AWriter) {
    AWriter->WriteInteger(FieldCount());
    for (const auto& f : fFields) {
        AWriter->WriteString(f.fFieldName);
        AWriter->WriteInteger(static_cast<Integer>(f.fDataType));
        AWriter->WriteInteger(f.fBufferSize);
        AWriter->WriteInteger(f.fFieldOffset);
        AWriter->WriteInteger(f.MaxStrSize);
    }
    AWriter->WriteInteger(fRecordSize);
}

// Everything is read into a local list and checked there, so a refused message leaves the present
// columns untouched. The owner is not notified and the check sum is not set; NetLoadHeader drops
// the old rows before the call and sets the check sum after it.
void TQxRowBufferStructure::LoadStructure(const IPtr<IQxTCPReader>& AReader) {
    const Integer n = AReader->ReadInteger();
    // The count is limited before the loop, so it cannot make the list grow without bound.
    if (n < 0 || n > CMaxRowBufferColumns) Protocol(u"a column count out of range");
    // Which columns are references depends on the receiving buffer. Without an owner, blobs and
    // memos are assumed.
    const TQxDataTypeSet refs = fRowBufferOwner ? fRowBufferOwner->GetReferenceTypes()
                                                : QxTypeBit(dtVarBytes) | QxTypeBit(dtMemo);
    TQxRowBufferFields fields;
    for (Integer i = 0; i < n; ++i) {
        TQxRowBufferField f;
        f.fFieldName = AReader->ReadString();
        const Integer type = AReader->ReadInteger();
        f.fBufferSize = AReader->ReadInteger();
        f.fFieldOffset = AReader->ReadInteger();
        f.MaxStrSize = AReader->ReadInteger();
        // The range test must stand first, since the cast and the bit test make sense only for a
        // number within the enum.
        if (type < 0 || type > dtInt64 || !InSet(CRowBufferTypes, static_cast<TQxDataType>(type)))
            Protocol(u"a column of an unsupported type");
        f.fDataType = static_cast<TQxDataType>(type);
        Integer minSize = 0;
        bool exact = true;
        if (InSet(refs, f.fDataType)) {
            // A reference slot needs 4 + 8 + 1 = 13 bytes. Blobs and memos have exactly that, but
            // a batch text may have more: CreateStructure gives a boolean parameter room for 12
            // characters, which makes 4 + 24 + 1 = 29 bytes.
            minSize = 13;
            exact = f.fDataType != dtString;
        } else if (f.fDataType == dtString) {
            // An inline text needs at least its length and its null flag, which is a column with
            // room for no characters. Upwards it may grow to the record limit, so its size cannot
            // be tested for equality as the 5 bytes of an integer or the 9 of a double are.
            minSize = 5;
            exact = false;
        } else
            minSize = f.fDataType == dtInteger ? 5 : 9;
        if (exact ? f.fBufferSize != minSize : (f.fBufferSize < minSize || f.fBufferSize > CMaxRowBufferRecordSize))
            Protocol(u"a column whose size does not fit its type");
        // As every column must start at or after the end of the one before it, comparing with the
        // last accepted column is enough to exclude any overlap. Gaps between columns are allowed.
        const Integer prevEnd = fields.empty() ? 0 : fields.back().fFieldOffset + fields.back().fBufferSize;
        if (f.fFieldOffset < prevEnd || f.fFieldOffset > CMaxRowBufferRecordSize) Protocol(u"overlapping columns");
        if (f.MaxStrSize < 0) Protocol(u"a negative string size");
        fields.push_back(f);
    }
    const Integer recordSize = AReader->ReadInteger();
    if (recordSize < 0 || recordSize > CMaxRowBufferRecordSize) Protocol(u"a record size out of range");
    // The record size arrives after the columns, so this needs a second pass. The sum is made in
    // 64 bits so that it cannot wrap. From here on a slot inside the record is also inside the row
    // image.
    for (const auto& f : fields)
        if (static_cast<Int64>(f.fFieldOffset) + f.fBufferSize > recordSize) Protocol(u"a column beyond the record size");
    // Only now is the present structure replaced; nothing after this point refuses the message.
    fFields = std::move(fields);
    fRecordSize = recordSize;
    UpdateHasBlobs();
}

// ---- row buffer ---------------------------------------------------------------------------------------

TQxCustomRowBuffer::TQxCustomRowBuffer() : fStructure(new TQxRowBufferStructure(this)) { TQxCustomRowBuffer::FreeRowData(); }

TQxCustomRowBuffer::~TQxCustomRowBuffer() {
    // the base versions: a descendant's part is gone by now
    TQxCustomRowBuffer::FreeRowData();
    // The structure goes last, because FreeRowData needs its columns to find the blocks that the
    // row owns.
    delete fStructure;
}

// The blocks are released before the image, since their addresses exist nowhere else. A buffer
// without an image passes through unchanged, so repeated calls do no harm.
void TQxCustomRowBuffer::FreeRowData() {
    if (fRowBuffer && fStructure->HasBlobs()) FreeReferencesOf(fRowBuffer);
    std::free(fRowBuffer);
    fRowBuffer = nullptr;
    fOldDataSize = 0;
}

// With AClear the old values are released and the whole image becomes zero. Without it the content
// is kept and only the added bytes are zeroed, so that a reference slot in new memory never holds
// a stray address that a later free would take.
void TQxCustomRowBuffer::AllocateBuffer(Integer ASize, bool AClear) {
    QX_ASSERT_MSG(fStructure->FieldCount() > 0, u"Check structure!");
    QX_ASSERT(ASize >= 0);
    if (AClear && fRowBuffer && fStructure->HasBlobs()) FreeReferences();
    // At least one byte is requested, because realloc with size 0 may return null, which the next
    // line would take for exhausted memory. The result goes into a local first, so after a failure
    // the member still points to the old block.
    auto* p = static_cast<uint8_t*>(std::realloc(fRowBuffer, ASize > 0 ? static_cast<size_t>(ASize) : 1));
    if (!p) throw EOutOfMemory(u"Out of memory");
    fRowBuffer = p;
    if (AClear)
        std::memset(fRowBuffer, 0, static_cast<size_t>(ASize));
    else if (ASize > fOldDataSize)
        std::memset(fRowBuffer + fOldDataSize, 0, static_cast<size_t>(ASize - fOldDataSize));
    fOldDataSize = ASize;
}

// Gate for access by column index: it checks the index, creates a zeroed image on first use and
// makes sure the current row lies inside the allocation. Accessors that call it first may then use
// the slot without further checks.
TQxRowBufferField& TQxCustomRowBuffer::Col(Integer AIndex) {
    QX_ASSERT(AIndex >= 0 && AIndex < fStructure->FieldCount());
    if (!fRowBuffer) AllocateBuffer(GetBufferSize(), true);
    CheckCurrentRow();
    return *fStructure->GetField(AIndex);
}

// Matters for the multi-row buffer, whose pointer may rest one step past its last row after a
// walk. With 3 rows of 10 bytes in 30 bytes of memory it then stands at 30, and 30 + 10 exceeds
// 30, so access is refused.
void TQxCustomRowBuffer::CheckCurrentRow() const {
    const uint8_t* memory = RowMemory();
    QX_ASSERT(fRowBuffer && memory && fRowBuffer >= memory &&
              (fRowBuffer - memory) + static_cast<std::ptrdiff_t>(fStructure->RecordSize()) <= static_cast<std::ptrdiff_t>(fOldDataSize));
}

// The length is in bytes, also for texts, where it is twice the number of characters.
Integer TQxCustomRowBuffer::RefLength(const TQxRowBufferField& F) { return Get<int32_t>(Slot(F)); }
uint8_t* TQxCustomRowBuffer::RefBlock(const TQxRowBufferField& F) { return Get<uint8_t*>(Slot(F) + 4); }

// Replaces the block of a reference slot and leaves the null flag to the caller. With a length but
// no data the new block stays unfilled, which LoadData uses to read straight into it. A length of
// 0 stores a null address.
void TQxCustomRowBuffer::SetRef(const TQxRowBufferField& F, const void* AData, Integer ALength) {
    QX_ASSERT(IsReference(F.fDataType) && F.GetCapacity() >= 12 && ALength >= 0);
    uint8_t* block = nullptr;
    if (ALength > 0) {
        block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(ALength)));
        if (!block) throw EOutOfMemory(u"Out of memory");
        if (AData) std::memcpy(block, AData, static_cast<size_t>(ALength));
    }
    // The old block is freed only after the new one is allocated and filled. The data may
    // therefore come from the old block itself, and a failed allocation leaves the slot as it was.
    // The slot must hold null or an address the row owns, so raw images have to be reset before
    // they get here.
    std::free(RefBlock(F));
    Put<int32_t>(Slot(F), ALength);
    Put<uint8_t*>(Slot(F) + 4, block);
}

// Works on a given row address, so the multi-row buffer can release all its rows without moving
// the current one.
void TQxCustomRowBuffer::FreeReferencesOf(uint8_t* ARow) {
    for (Integer i = 0; i < fStructure->FieldCount(); ++i) {
        const TQxRowBufferField& f = fStructure->Field(i);
        if (!IsReference(f.fDataType)) continue;
        uint8_t* slot = ARow + f.fFieldOffset;
        std::free(Get<uint8_t*>(slot + 4));
        // Length and address are reset together, so freeing the same row twice, or filling it
        // again with SetRef, finds an empty slot.
        Put<int32_t>(slot, 0);
        Put<uint8_t*>(slot + 4, nullptr);
    }
}

void TQxCustomRowBuffer::FreeReferences() {
    QX_ASSERT(fStructure->HasBlobs());
    if (fRowBuffer) FreeReferencesOf(fRowBuffer);
}

void TQxCustomRowBuffer::CopyReferences() {
    // the slots still point to the source's blocks: give each its own copy
    for (Integer i = 0; i < fStructure->FieldCount(); ++i) {
        const TQxRowBufferField& f = fStructure->Field(i);
        if (!IsReference(f.fDataType)) continue;
        const Integer len = RefLength(f);
        const uint8_t* src = RefBlock(f);
        // SetRef frees whatever address it finds in the slot. Right after a raw copy that is still
        // the source's block, so the slot is emptied first; without this the source would lose its
        // data and free the block a second time.
        Put<int32_t>(Slot(f), 0);
        Put<uint8_t*>(Slot(f) + 4, nullptr);
        if (len > 0 && src) SetRef(f, src, len);
    }
}

void TQxCustomRowBuffer::AssignFrom(TQxCustomRowBuffer* ARowBuffer) {
    QX_ASSERT(ARowBuffer);
    // the image is cleared before the copy: from itself, it would copy nothing but zeros
    if (ARowBuffer == this) return;
    CheckSameLayout(ARowBuffer);
    fStructure->AssignFrom(ARowBuffer->Structure());
    // A structure without columns has no row image, and AllocateBuffer would refuse it.
    if (fStructure->FieldCount() == 0) return;
    // Clearing releases this row's own blocks before the raw copy below overwrites their
    // addresses. From a multi-row source its current row is taken.
    AllocateBuffer(ARowBuffer->Structure()->RecordSize(), true);
    ARowBuffer->Col(0); // makes sure the source has a row image
    std::memcpy(fRowBuffer, ARowBuffer->fRowBuffer, static_cast<size_t>(fStructure->RecordSize()));
    if (fStructure->HasBlobs()) CopyReferences();
}

void TQxCustomRowBuffer::CheckSameLayout(TQxCustomRowBuffer* ASource) const {
    // a batch keeps its texts out of line: its images would put a block's address where a text belongs
    QX_ASSERT_MSG(ASource->GetReferenceTypes() == GetReferenceTypes(), u"This assignment is not implemented");
}

bool TQxCustomRowBuffer::IsNull(Integer AIndex) { return NullOf(Col(AIndex)); }

// Size of the image plus all out-of-line data: an integer and a blob of 100 bytes give 5 + 13 +
// 100 = 118. While no image exists, the record size alone is returned.
Integer TQxCustomRowBuffer::GetDataSize() {
    Integer size = fStructure->RecordSize();
    if (fStructure->HasBlobs() && fRowBuffer) {
        CheckCurrentRow();
        for (Integer i = 0; i < fStructure->FieldCount(); ++i)
            if (IsReference(fStructure->Field(i).fDataType)) size += RefLength(fStructure->Field(i));
    }
    return size;
}

// Reports the room of the value part and not the used length, so a text column gives the same
// result whatever it holds. A reference adds its block: 12 + 100 = 112 for a blob of 100 bytes. In
// contrast to Col, no image is created by asking.
Int64 TQxCustomRowBuffer::GetAllocatedSize(Integer AIndex) {
    QX_ASSERT(AIndex >= 0 && AIndex < fStructure->FieldCount());
    const TQxRowBufferField& f = fStructure->Field(AIndex);
    Int64 size = f.GetCapacity();
    if (fRowBuffer && IsReference(f.fDataType)) {
        CheckCurrentRow();
        size += RefLength(f);
    }
    return size;
}

// Builds name=value pairs ended by semicolons, with line breaks between the pairs on request. Blob
// bytes appear as hex digits, and dates go through GetDataAsString because the raw double would
// mean little to a reader.
String TQxCustomRowBuffer::Text(bool AWithCRLF) {
    String r;
    for (Integer i = 0; i < fStructure->FieldCount(); ++i) {
        const TQxRowBufferField& f = Col(i);
        if (AWithCRLF && !r.empty()) r += u"\r\n";
        switch (f.fDataType) {
            case dtString: r += f.fFieldName + u"=" + GetStrData(i) + u";"; break;
            case dtInteger: r += f.fFieldName + u"=" + IntToStr(GetIntData(i)) + u";"; break;
            case dtInt64: r += f.fFieldName + u"=" + IntToStr(GetInt64Data(i)) + u";"; break;
            case dtFloat: r += f.fFieldName + u"=" + FloatToStr(GetFloatData(i)) + u";"; break;
            case dtDate:
            case dtTime:
            case dtDateTime: r += f.fFieldName + u"=" + GetDataAsString(i) + u";"; break;
            case dtVarBytes: {
                const Integer len = RefLength(f);
                r += f.fFieldName + u"=" + (len > 0 ? QRLBuffer::BinToHex(RefBlock(f), len) : String()) + u";";
                break;
            }
            case dtMemo: r += f.fFieldName + u"=" + GetMemoData(i) + u";"; break;
            default: QX_ASSERT(false);
        }
    }
    return r;
}

// ---- getters ------------------------------------------------------------------------------------------

TMaybe<Integer> TQxCustomRowBuffer::GetIntDataN(Integer AIndex) {
    const TQxRowBufferField& f = Col(AIndex);
    // The null flag and the value are read separately. A null column is still converted below, so
    // its stored value has to pass the same range checks.
    const bool present = !NullOf(f);
    const uint8_t* s = fRowBuffer + f.fFieldOffset;
    switch (f.fDataType) {
        case dtInteger: return TMaybe<Integer>{present, Get<int32_t>(s)};
        case dtInt64: {
            const Int64 v = Get<int64_t>(s);
            // A 64-bit column can be read as a 32-bit integer as long as the value fits;
            // 3000000000 is refused instead of being cut to its lower half.
            if (v < std::numeric_limits<Integer>::min() || v > std::numeric_limits<Integer>::max()) RangeError(f);
            return TMaybe<Integer>{present, static_cast<Integer>(v)};
        }
        case dtFloat:
        case dtDate:
        case dtTime:
        case dtDateTime: {
            Integer v = 0;
            // The fraction is dropped towards zero, so a dtDateTime of 45000.75 gives 45000, the
            // day without its time.
            if (!TruncFits(Get<double>(s), v)) RangeError(f);
            return TMaybe<Integer>{present, v};
        }
        default: ReadError(u"TQxCustomRowBuffer.GetIntData", f, dtInteger);
    }
}

TMaybe<Int64> TQxCustomRowBuffer::GetInt64DataN(Integer AIndex) {
    const TQxRowBufferField& f = Col(AIndex);
    const bool present = !NullOf(f);
    const uint8_t* s = fRowBuffer + f.fFieldOffset;
    switch (f.fDataType) {
        case dtInt64: return TMaybe<Int64>{present, Get<int64_t>(s)};
        case dtInteger: return TMaybe<Int64>{present, Get<int32_t>(s)};
        case dtFloat:
        case dtDate:
        case dtTime:
        case dtDateTime: {
            Int64 v = 0;
            // A failed conversion is reported as a type mismatch here, since the text used by
            // RangeError speaks about the 32-bit type.
            if (!TruncFits(Get<double>(s), v)) ReadError(u"TQxCustomRowBuffer.GetInt64Data", f, dtInt64);
            return TMaybe<Int64>{present, v};
        }
        default: ReadError(u"TQxCustomRowBuffer.GetInt64Data", f, dtInt64);
    }
}

TMaybe<Double> TQxCustomRowBuffer::GetFloatDataN(Integer AIndex) {
    const TQxRowBufferField& f = Col(AIndex);
    const bool present = !NullOf(f);
    const uint8_t* s = fRowBuffer + f.fFieldOffset;
    switch (f.fDataType) {
        case dtFloat:
        case dtDate:
        case dtTime:
        case dtDateTime: return TMaybe<Double>{present, Get<double>(s)};
        case dtInteger: return TMaybe<Double>{present, static_cast<Double>(Get<int32_t>(s))};
        // A double holds integers exactly up to 2^53. Beyond that neighbours merge:
        // 9007199254740993 comes back as 9007199254740992.
        case dtInt64: return TMaybe<Double>{present, static_cast<Double>(Get<int64_t>(s))};
        default: ReadError(u"TQxCustomRowBuffer.GetFloatData", f, dtFloat);
    }
}

TMaybe<String> TQxCustomRowBuffer::GetStrDataN(Integer AIndex) {
    const TQxRowBufferField& f = Col(AIndex);
    // Text and memo getters hand over to each other by column type, so a caller may use either one
    // for both. Each forwards only the type the other handles itself, so the calls cannot go round
    // in circles.
    if (f.fDataType == dtMemo) return GetMemoDataN(AIndex);
    if (IsReference(f.fDataType)) ReadError(u"TQxCustomRowBuffer.GetStrData", f, dtString);
    const bool present = !NullOf(f);
    Integer len = Get<int32_t>(Slot(f));
    // never past the slot, whatever the length says
    if (len > f.GetCapacity() - 4) len = f.GetCapacity() - 4;
    if (len <= 0) return TMaybe<String>{present, String()};
    // The stored length is in bytes and is halved for characters. An odd length loses its last
    // byte: 7 gives 3 characters, and 6 bytes are copied.
    String s(static_cast<size_t>(len / 2), u'\0');
    std::memcpy(s.data(), Slot(f) + 4, s.size() * 2);
    return TMaybe<String>{present, s};
}

TMaybe<String> TQxCustomRowBuffer::GetMemoDataN(Integer AIndex) {
    const TQxRowBufferField& f = Col(AIndex);
    if (f.fDataType == dtString) return GetStrDataN(AIndex);
    if (!IsReference(f.fDataType)) ReadError(u"TQxCustomRowBuffer.GetMemoData", f, dtMemo);
    const bool present = !NullOf(f);
    const Integer len = RefLength(f);
    // An empty memo has no block, so there is nothing to copy and the result is an empty text with
    // the null flag as stored.
    if (len <= 0 || !RefBlock(f)) return TMaybe<String>{present, String()};
    String s(static_cast<size_t>(len / 2), u'\0');
    std::memcpy(s.data(), RefBlock(f), s.size() * 2);
    return TMaybe<String>{present, s};
}

// Booleans are stored as one-letter texts, and SetBoolDataN writes "A" or "N". Upper and lower
// case "A" mean true; any other text, including an empty one, means false.
TMaybe<bool> TQxCustomRowBuffer::GetBoolDataN(Integer AIndex) {
    const TMaybe<String> s = GetStrDataN(AIndex);
    return TMaybe<bool>{s.fIsJust, SameText(s.fValue, u"A")};
}

TMaybe<String> TQxCustomRowBuffer::GetDataAsStringN(Integer AIndex) {
    const TQxRowBufferField& f = Col(AIndex);
    const bool present = !NullOf(f);
    // Date columns hold doubles, so GetFloatData supplies the number and the column type picks the
    // format. Blobs have no text form and are refused.
    switch (f.fDataType) {
        case dtString: return GetStrDataN(AIndex);
        case dtInteger: return TMaybe<String>{present, IntToStr(GetIntData(AIndex))};
        case dtInt64: return TMaybe<String>{present, IntToStr(GetInt64Data(AIndex))};
        case dtFloat: return TMaybe<String>{present, FloatToStr(GetFloatData(AIndex))};
        case dtDate: return TMaybe<String>{present, DateToStr(GetFloatData(AIndex))};
        case dtTime: return TMaybe<String>{present, TimeToStr(GetFloatData(AIndex))};
        case dtDateTime: return TMaybe<String>{present, DateTimeToStr(GetFloatData(AIndex))};
        case dtMemo: return GetMemoDataN(AIndex);
        case dtVarBytes: throw QxError(12202, u"Dáta typu BLOB nie je možné vrátiť ako text", esSerious);
        default: QX_ASSERT_MSG(false, IntToStr(static_cast<Integer>(f.fDataType)));
    }
}

void TQxCustomRowBuffer::GetBlobData(Integer AIndex, TStream* AStream) {
    const TQxRowBufferField& f = Col(AIndex);
    if (f.fDataType != dtVarBytes) ReadError(u"TQxCustomRowBuffer.GetBlobData", f, dtVarBytes);
    QX_ASSERT(AStream);
    const Integer len = std::max(RefLength(f), 0);
    // Setting the size first cuts off longer content from an earlier use of the stream, and the
    // final assertion depends on that. The stream is left positioned behind the written data.
    AStream->SetSize(len);
    AStream->SetPosition(0);
    if (len > 0) AStream->WriteBuffer(RefBlock(f), len);
    QX_ASSERT(AStream->Size() == len);
}

Integer TQxCustomRowBuffer::GetBlobData(Integer AIndex, void*& AData) {
    const TQxRowBufferField& f = Col(AIndex);
    if (f.fDataType != dtVarBytes) ReadError(u"TQxCustomRowBuffer.GetBlobData", f, dtVarBytes);
    const Integer len = RefLength(f);
    // The caller receives the row's own block and not a copy. It must not free it, and the address
    // becomes invalid once the column is written again or the row's references are released.
    AData = len > 0 ? RefBlock(f) : nullptr;
    return len;
}

TMaybe<TBytes> TQxCustomRowBuffer::GetBlobDataN(Integer AIndex) {
    const TQxRowBufferField& f = Col(AIndex);
    if (f.fDataType != dtVarBytes) ReadError(u"TQxCustomRowBuffer.GetBlobData", f, dtVarBytes);
    const Integer len = RefLength(f);
    TBytes b;
    // Here the bytes are copied, so the result outlives the row.
    if (len > 0) b.assign(RefBlock(f), RefBlock(f) + len);
    return TMaybe<TBytes>{!NullOf(f), b};
}

void TQxCustomRowBuffer::GetMemoData(Integer AIndex, TStream* AStream) {
    const TQxRowBufferField& f = Col(AIndex);
    if (f.fDataType != dtMemo) ReadError(u"TQxCustomRowBuffer.GetMemoData", f, dtMemo);
    QX_ASSERT(AStream);
    // The stream receives the stored bytes unconverted, two per character, and its size is the
    // byte length.
    const Integer len = std::max(RefLength(f), 0);
    AStream->SetSize(len);
    AStream->SetPosition(0);
    if (len > 0) AStream->WriteBuffer(RefBlock(f), len);
    QX_ASSERT(AStream->Size() == len);
}

Integer TQxCustomRowBuffer::GetMemoData(Integer AIndex, void*& AData) {
    const TQxRowBufferField& f = Col(AIndex);
    if (f.fDataType != dtMemo) ReadError(u"TQxCustomRowBuffer.GetMemoData", f, dtMemo);
    const Integer len = RefLength(f);
    // Lends the row's own block under the same terms as the blob version; the returned length
    // counts bytes.
    AData = len > 0 ? RefBlock(f) : nullptr;
    return len;
}

// The caller puts its stream into fValue beforehand; the method fills that stream and sets only
// fIsJust from the null flag.
void TQxCustomRowBuffer::GetBlobDataN(Integer AIndex, TMaybe<TStream*>& AData) {
    GetBlobData(AIndex, AData.fValue);
    AData.fIsJust = !NullOf(Col(AIndex));
}

// Here fValue is a result as well: it receives the address inside the row, or null for an empty
// blob.
Integer TQxCustomRowBuffer::GetBlobDataN(Integer AIndex, TMaybe<void*>& AData) {
    const Integer len = GetBlobData(AIndex, AData.fValue);
    AData.fIsJust = !NullOf(Col(AIndex));
    return len;
}

void TQxCustomRowBuffer::GetMemoDataN(Integer AIndex, TMaybe<TStream*>& AData) {
    GetMemoData(AIndex, AData.fValue);
    AData.fIsJust = !NullOf(Col(AIndex));
}

Integer TQxCustomRowBuffer::GetMemoDataN(Integer AIndex, TMaybe<void*>& AData) {
    const Integer len = GetMemoData(AIndex, AData.fValue);
    AData.fIsJust = !NullOf(Col(AIndex));
    return len;
}

// ---- setters ------------------------------------------------------------------------------------------

void TQxCustomRowBuffer::WrongType(const TQxRowBufferField& F, const char16_t* AWritten) {
    throw QxError(12205, Format(u"Cannot write %s data into column \"%s\" of type %s.",
                               {String(AWritten), ColumnTitle(F), QxDataTypeName(F.fDataType)}),
                  esFatal);
}

// Setters are stricter than getters: an integer can be read from a float column but not written
// into one. The value is stored even when the null flag is set, so both parts of the slot are
// always defined by the last write.
void TQxCustomRowBuffer::SetIntDataN(Integer AIndex, const TMaybe<Integer>& AValue) {
    const TQxRowBufferField& f = Col(AIndex);
    if (f.fDataType == dtInteger)
        Put<int32_t>(Slot(f), AValue.fValue);
    else if (f.fDataType == dtInt64)
        Put<int64_t>(Slot(f), AValue.fValue);
    else
        WrongType(f, u"dtInteger");
    SetNull(f, !AValue.fIsJust);
}

void TQxCustomRowBuffer::SetIntDataN(Integer AIndex, const TMaybe<Int64>& AValue) {
    const TQxRowBufferField& f = Col(AIndex);
    if (f.fDataType == dtInt64)
        Put<int64_t>(Slot(f), AValue.fValue);
    else if (f.fDataType == dtInteger) {
        // Narrowing is tested before the slot is touched, so a refused value leaves the previous
        // one in place.
        if (AValue.fValue < std::numeric_limits<Integer>::min() || AValue.fValue > std::numeric_limits<Integer>::max())
            throw QxError(12206, Format(u"The value %d does not fit column \"%s\" of type dtInteger.",
                                        {AValue.fValue, ColumnTitle(f)}),
                          esFatal);
        Put<int32_t>(Slot(f), static_cast<int32_t>(AValue.fValue));
    } else
        WrongType(f, u"dtInt64");
    SetNull(f, !AValue.fIsJust);
}

void TQxCustomRowBuffer::SetFloatDataN(Integer AIndex, const TMaybe<Double>& AValue) {
    const TQxRowBufferField& f = Col(AIndex);
    if (!InSet(CFloatTypes, f.fDataType)) WrongType(f, u"dtFloat");
    Put<double>(Slot(f), AValue.fValue);
    SetNull(f, !AValue.fIsJust);
}

void TQxCustomRowBuffer::SetStrDataN(Integer AIndex, const TMaybe<String>& AValue) {
    const TQxRowBufferField& f = Col(AIndex);
    if (f.fDataType != dtString) WrongType(f, u"dtString");
    const Int64 bytes = static_cast<Int64>(AValue.fValue.size()) * 2;
    // Text that does not fit is refused and not cut. With 44 bytes in the value part, 20
    // characters need 40 bytes and fit, while 21 need 42 and exceed the 40 left behind the length.
    if (bytes > f.GetCapacity() - 4)
        throw QxError(12206, Format(u"The text of %d characters does not fit column \"%s\" (room for %d).",
                                    {static_cast<Int64>(AValue.fValue.size()), ColumnTitle(f), (f.GetCapacity() - 4) / 2}),
                      esFatal);
    Put<int32_t>(Slot(f), static_cast<int32_t>(bytes));
    if (bytes > 0) std::memcpy(Slot(f) + 4, AValue.fValue.data(), static_cast<size_t>(bytes));
    SetNull(f, !AValue.fIsJust);
}

// Needs a text column with room for at least one character.
void TQxCustomRowBuffer::SetBoolDataN(Integer AIndex, const TMaybe<bool>& AValue) {
    SetStrDataN(AIndex, TMaybe<String>{AValue.fIsJust, AValue.fValue ? String(u"A") : String(u"N")});
}

namespace {
// Takes the whole stream from its beginning, whatever its position was, and leaves it at the end.
// An empty stream is not read at all, and a short read stops at the assertion.
TBytes StreamBytes(TStream* AStream) {
    TBytes b(static_cast<size_t>(AStream->Size()));
    AStream->SetPosition(0);
    const Int64 got = b.empty() ? 0 : AStream->Read(b.data(), static_cast<Int64>(b.size()));
    QX_ASSERT(got == static_cast<Int64>(b.size()));
    return b;
}
} // namespace

// Blob and memo columns hold their data by reference; they differ only in their type.
const TQxRowBufferField& TQxCustomRowBuffer::RefCol(Integer AIndex, TQxDataType AType) {
    const TQxRowBufferField& f = Col(AIndex);
    if (f.fDataType != AType) WrongType(f, AType == dtMemo ? u"dtMemo" : u"dtVarBytes");
    return f;
}

void TQxCustomRowBuffer::SetRefData(Integer AIndex, TQxDataType AType, const TMaybe<const void*>& AData,
                                    Integer ADataSize) {
    const TQxRowBufferField& f = RefCol(AIndex, AType);
    // A null address is allowed only together with size 0 and stores an empty value. Whether the
    // column is null is decided by fIsJust alone.
    QX_ASSERT(ADataSize >= 0 && (ADataSize == 0 || AData.fValue));
    SetRef(f, AData.fValue, AData.fValue ? ADataSize : 0);
    SetNull(f, !AData.fIsJust);
}

void TQxCustomRowBuffer::SetStreamData(Integer AIndex, TQxDataType AType, const TMaybe<TStream*>& AValue) {
    const TQxRowBufferField& f = RefCol(AIndex, AType);
    // A missing stream empties the value but does not by itself make it null: SetBlobData with a
    // null stream stores a present blob of length 0.
    if (AValue.fValue) {
        const TBytes b = StreamBytes(AValue.fValue);
        SetRef(f, b.data(), static_cast<Integer>(b.size()));
    } else
        SetRef(f, nullptr, 0);
    SetNull(f, !AValue.fIsJust);
}

void TQxCustomRowBuffer::SetBlobData(Integer AIndex, TStream* AStream) { SetBlobDataN(AIndex, Maybe::Just<TStream*>(AStream)); }

void TQxCustomRowBuffer::SetBlobDataN(Integer AIndex, const TMaybe<TStream*>& AValue) {
    SetStreamData(AIndex, dtVarBytes, AValue);
}

void TQxCustomRowBuffer::SetBlobData(Integer AIndex, const void* AData, Integer ADataSize) {
    SetRefData(AIndex, dtVarBytes, Maybe::Just<const void*>(AData), ADataSize);
}

void TQxCustomRowBuffer::SetBlobDataN(Integer AIndex, const TMaybe<const void*>& AData, Integer ADataSize) {
    SetRefData(AIndex, dtVarBytes, AData, ADataSize);
}

void TQxCustomRowBuffer::SetMemoDataN(Integer AIndex, const TMaybe<const void*>& AData, Integer ADataSize) {
    SetRefData(AIndex, dtMemo, AData, ADataSize);
}

void TQxCustomRowBuffer::SetMemoData(Integer AIndex, TStream* AStream) { SetMemoDataN(AIndex, Maybe::Just<TStream*>(AStream)); }

void TQxCustomRowBuffer::SetMemoDataN(Integer AIndex, const TMaybe<TStream*>& AValue) {
    SetStreamData(AIndex, dtMemo, AValue);
}

void TQxCustomRowBuffer::SetMemoData(Integer AIndex, const void* AData, Integer ADataSize) {
    SetRefData(AIndex, dtMemo, Maybe::Just<const void*>(AData), ADataSize);
}

// The text is stored as raw characters with its length in bytes, so "abc" gives 6. RefCol insists
// on a memo column here, although GetMemoDataN also reads ordinary texts.
void TQxCustomRowBuffer::SetMemoDataN(Integer AIndex, const TMaybe<String>& AValue) {
    const TQxRowBufferField& f = RefCol(AIndex, dtMemo);
    SetRef(f, AValue.fValue.data(), static_cast<Integer>(AValue.fValue.size() * 2));
    SetNull(f, !AValue.fIsJust);
}

// ---- wire ---------------------------------------------------------------------------------------------

void TQxCustomRowBuffer::WriteRowImage(const IPtr<IQxTCPWriter>& AWriter) {
    const Integer rs = fStructure->RecordSize();
    if (!fStructure->HasBlobs()) {
        AWriter->WriteBinary(fRowBuffer, rs);
        return;
    }
    // our memory addresses stay at home
    TBytes image(fRowBuffer, fRowBuffer + rs);
    // The work is done on a copy because the row still needs its addresses. Only the 8 address
    // bytes are cleared; the length before them stays, and the receiver resets the slot anyway and
    // takes the length from the data that follows the image.
    for (Integer i = 0; i < fStructure->FieldCount(); ++i)
        if (IsReference(fStructure->Field(i).fDataType))
            std::memset(image.data() + fStructure->Field(i).fFieldOffset + 4, 0, 8);
    AWriter->WriteBinary(image.data(), rs);
}

// A single row announces its size, which LoadRowData compares with the structure. The multi-row
// buffer replaces both methods and sends no size, so the two formats cannot be mixed.
void TQxCustomRowBuffer::SaveRowData(const IPtr<IQxTCPWriter>& AWriter) {
    AWriter->WriteInteger(fStructure->RecordSize());
    WriteRowImage(AWriter);
}

void TQxCustomRowBuffer::LoadRowData(const IPtr<IQxTCPReader>& AReader) {
    const Integer size = AReader->ReadInteger();
    if (size != fStructure->RecordSize()) Protocol(u"a row image of another size than its structure");
    // Allows a load into a buffer that has no image yet or one too small for the structure.
    if (!fRowBuffer || fOldDataSize < size) AllocateBuffer(size, true);
    AReader->ReadBinary(fRowBuffer, size);
}

// Overwrites the slots without freeing them, because after a load they hold received bytes and not
// blocks of this row. The row's own blocks must have been released before the image was read.
void TQxCustomRowBuffer::SanitizeLoadedRowSlots() {
    for (Integer i = 0; i < fStructure->FieldCount(); ++i) {
        const TQxRowBufferField& f = fStructure->Field(i);
        if (!IsReference(f.fDataType)) continue;
        Put<int32_t>(Slot(f), 0);
        Put<uint8_t*>(Slot(f) + 4, nullptr);
    }
}

void TQxCustomRowBuffer::SanitizeLoadedRow() {
    // first every reference slot, so that no received address survives a refusal below
    SanitizeLoadedRowSlots();
    for (Integer i = 0; i < fStructure->FieldCount(); ++i) {
        const TQxRowBufferField& f = fStructure->Field(i);
        if (f.fDataType != dtString || IsReference(f.fDataType)) continue;
        // An inline text carries its own byte length inside the received image. It must lie
        // between 0 and the room of the slot before the row may be used.
        const int32_t len = Get<int32_t>(Slot(f));
        if (len < 0 || len > f.GetCapacity() - 4) Protocol(u"a stored text longer than its column");
    }
}

// Writes the image, a flag for out-of-line values and then, in column order, the length and bytes
// of every reference column. LoadData depends on exactly this sequence.
void TQxCustomRowBuffer::SaveData(const IPtr<IQxTCPWriter>& AWriter) {
    CheckCurrentRow();
    SaveRowData(AWriter);
    AWriter->WriteBoolean(fStructure->HasBlobs());
    if (!fStructure->HasBlobs()) return;
    for (Integer i = 0; i < fStructure->FieldCount(); ++i) {
        const TQxRowBufferField& f = fStructure->Field(i);
        if (!IsReference(f.fDataType)) continue;
        const Integer len = RefLength(f);
        AWriter->WriteInteger(len);
        if (len > 0) AWriter->WriteBinary(RefBlock(f), len);
    }
}

void TQxCustomRowBuffer::LoadData(const IPtr<IQxTCPReader>& AReader) {
    // a single-row buffer makes its image as it reads; a multi-row one reads into its current row
    if (fRowBuffer) CheckCurrentRow();
    try {
        LoadRowData(AReader);
    } catch (...) {
        // A read that breaks off may have left received bytes in the reference slots. They are
        // emptied before the error travels on, because freeing the row later would otherwise pass
        // those bytes to free as addresses.
        if (fRowBuffer && fOldDataSize >= fStructure->RecordSize()) SanitizeLoadedRowSlots();
        throw;
    }
    SanitizeLoadedRow();
    // The sender's flag must agree with this structure, since otherwise the rest of the stream
    // would be read at the wrong places.
    if (AReader->ReadBoolean() != fStructure->HasBlobs()) Protocol(u"a row whose out-of-line values do not match its structure");
    if (!fStructure->HasBlobs()) return;
    for (Integer i = 0; i < fStructure->FieldCount(); ++i) {
        const TQxRowBufferField& f = fStructure->Field(i);
        if (!IsReference(f.fDataType)) continue;
        const Integer len = AReader->ReadInteger();
        // An empty value brings no bytes, and the slot was already reset, so nothing remains to be
        // done.
        if (len <= 0) continue;
        CheckIncomingLength(AReader, len);
        SetRef(f, nullptr, len); // the row owns the block before it is filled
        AReader->ReadBinary(RefBlock(f), len);
    }
}

// Header order: version, structure flag, the structure if announced, then its check sum.
// NetLoadHeader reads in this order.
void TQxCustomRowBuffer::NetSaveHeader(const IPtr<IQxTCPWriter>& AWriter, bool AWithStructure) {
    AWriter->WriteInteger(fLoadSaveVersion);
    AWriter->WriteBoolean(AWithStructure);
    if (AWithStructure) fStructure->SaveStructure(AWriter);
    AWriter->WriteString(fStructure->GetStructureCheckSum());
}

void TQxCustomRowBuffer::NetSaveAs(const IPtr<IQxTCPWriter>& AWriter, bool AWithStructure) {
    NetSaveHeader(AWriter, AWithStructure);
    // Without columns the message ends after the header, and NetLoad stops at the same place. With
    // columns an image must already exist, for it is not created here.
    if (fStructure->FieldCount() > 0) {
        QX_ASSERT(fRowBuffer);
        SaveData(AWriter);
    }
}

// This form leaves out the columns, so the receiver must already hold a structure with the same
// check sum; NetSaveS makes the message complete in itself.
void TQxCustomRowBuffer::NetSave(const IPtr<IQxTCPWriter>& AWriter) { NetSaveAs(AWriter, false); }
void TQxCustomRowBuffer::NetSaveS(const IPtr<IQxTCPWriter>& AWriter) { NetSaveAs(AWriter, true); }

void TQxCustomRowBuffer::NetLoadHeader(const IPtr<IQxTCPReader>& AReader) {
    if (AReader->ReadInteger() != fLoadSaveVersion)
        throw QxError(12200, u"Cannot load data because of data version.", esFatal);
    // A message with columns replaces the structure. One without them is accepted only if the
    // check sums are equal, so a receiver that built matching columns by itself is refused: its
    // check sum is a different GUID.
    if (AReader->ReadBoolean()) {
        // the old rows belong to the old layout: drop them before the layout changes
        FreeRowData();
        fStructure->LoadStructure(AReader);
        // until its own check sum has come, the new structure must not pass for the one it replaced
        fStructure->SetStructureCheckSum(QRLGuid::Pack(QRLGuid::CreateNew()));
        fStructure->SetStructureCheckSum(AReader->ReadString());
    } else if (AReader->ReadString() != fStructure->GetStructureCheckSum())
        throw QxError(12201, u"Cannot load data because structure is different.", esFatal);
}

void TQxCustomRowBuffer::NetLoad(const IPtr<IQxTCPReader>& AReader) {
    // The header may replace the structure, and afterwards the old columns would no longer be
    // known, so the blocks they point to are released first.
    if (fStructure->HasBlobs() && fRowBuffer) FreeReferences();
    NetLoadHeader(AReader);
    if (fStructure->FieldCount() == 0) return;
    // Can be done only after the header, which decides the record size. LoadData then reads into a
    // zeroed image.
    AllocateBuffer(fStructure->RecordSize(), true);
    LoadData(AReader);
}

// ---- parameter row buffer -----------------------------------------------------------------------------

Integer TQxParamRowBuffer::IndexOfName(const String& AName) {
    const Integer i = fStructure->FindField(AName);
    // Callers can use the result as an index directly: an unknown name stops here and does not
    // come back as FindField's -1.
    QX_ASSERT(i >= 0);
    return i;
}

void TQxParamRowBuffer::GetParamData(Integer AIndex, TQxParameter* AParam) { CFxBufferFunc::GetParam(this, AIndex, AParam); }

void TQxParamRowBuffer::CreateParameters(TQxParameters* AParams) {
    QX_ASSERT(AParams);
    CFxBufferFunc::CreateParametersFromRowBuffer(this, AParams);
}

Integer TQxParamMultiRowsBuffer::IndexOfName(const String& AName) {
    const Integer i = fStructure->FindField(AName);
    QX_ASSERT(i >= 0);
    return i;
}

void TQxParamMultiRowsBuffer::CreateParameters(TQxParameters* AParams) {
    QX_ASSERT(AParams);
    CFxBufferFunc::CreateParametersFromRowBuffer(this, AParams);
}

// ---- input row buffer ---------------------------------------------------------------------------------

TQxInputRowBuffer::TQxInputRowBuffer() = default;

void TQxInputRowBuffer::FreeRowData() {
    TQxParamRowBuffer::FreeRowData();
    // The capacity has to be forgotten together with the memory, because AllocateBuffer uses it to
    // decide whether a request is already met.
    fDataSize = 0;
}

// Ignores the clear flag: columns are appended while earlier ones already hold values, so the
// content must survive each growth.
void TQxInputRowBuffer::AllocateBuffer(Integer ASize, bool) {
    QX_ASSERT_MSG(fStructure->FieldCount() > 0, u"Check structure!");
    if (fDataSize >= ASize && fRowBuffer) return;
    const Integer old = fRowBuffer ? fDataSize : 0;
    // The first allocation takes at least 1024 bytes, which covers many small columns. Later ones
    // take twice the size asked for, so a record growing to 1030 bytes gets 2060, and the next
    // columns need no new memory.
    const Int64 wanted = old == 0 ? std::max<Int64>(ASize, 1024) : 2 * static_cast<Int64>(ASize);
    QX_ASSERT(wanted <= 2 * static_cast<Int64>(CMaxRowBufferRecordSize));
    auto* p = static_cast<uint8_t*>(std::realloc(fRowBuffer, static_cast<size_t>(wanted)));
    if (!p) throw EOutOfMemory(u"Out of memory");
    fRowBuffer = p;
    // Only the new bytes are zeroed, so values already stored stay, and a reference slot appended
    // later starts out empty.
    std::memset(fRowBuffer + old, 0, static_cast<size_t>(wanted - old));
    fDataSize = static_cast<Integer>(wanted);
    fOldDataSize = fDataSize;
}

void TQxInputRowBuffer::Clear() {
    TQxParamRowBuffer::Clear();
    // BeginUpdate refuses changes unless the owner permits them. The permission is opened just
    // around the change, and the catch closes it after a failure too; AssignFrom and AppendColumn
    // follow the same pattern.
    fCanModifyStructure = true;
    try {
        fStructure->Clear();
    } catch (...) {
        fCanModifyStructure = false;
        throw;
    }
    fCanModifyStructure = false;
    fDataSize = 0;
}

void TQxInputRowBuffer::AssignFrom(TQxCustomRowBuffer* ARowBuffer) {
    QX_ASSERT(ARowBuffer);
    // the values are freed before the copy: from itself, they would be lost
    if (ARowBuffer == this) return;
    // the old image belongs to the old layout; the input buffer keeps no values when its structure is replaced
    FreeRowData();
    fCanModifyStructure = true;
    try {
        TQxParamRowBuffer::AssignFrom(ARowBuffer);
    } catch (...) {
        fCanModifyStructure = false;
        throw;
    }
    fCanModifyStructure = false;
}

void TQxInputRowBuffer::NetSave(const IPtr<IQxTCPWriter>&) { QX_ASSERT_MSG(false, u"NotSupported"); }

void TQxInputRowBuffer::NetLoad(const IPtr<IQxTCPReader>& AReader) { TQxParamRowBuffer::NetLoad(AReader); }

// Adds a column behind the existing ones, makes room for its slot and returns its index. An
// integer followed by a text of 3 characters gives offsets 0 and 5 and a record of 5 + 11 = 16
// bytes.
Integer TQxInputRowBuffer::AppendColumn(const String& AParamName, TQxDataType AType, Integer ADBLength) {
    // the column is sized and checked before it joins the structure: a refused one leaves no column behind
    // whose slot lies outside the row image
    TQxRowBufferField column;
    column.Init(AParamName, AType, ADBLength);
    QX_ASSERT(static_cast<Int64>(fStructure->RecordSize()) + column.fBufferSize <= CMaxRowBufferRecordSize);
    fCanModifyStructure = true;
    try {
        const Integer index = fStructure->FieldCount();
        TQxRowBufferField* f = fStructure->AddNewField();
        // AddNewField has computed the offset, but the prepared column does not know it. It is
        // copied over before the whole field is replaced, or the slot would lie on top of another
        // one.
        column.fFieldOffset = f->fFieldOffset;
        *f = column;
        fStructure->IncRecordSize(f->fBufferSize);
        // IncRecordSize does not look at types, so the flag is set by hand. Without it FreeRowData
        // would skip the new column and its block would never be released.
        if (AType == dtVarBytes || AType == dtMemo) fStructure->SetHasBlobs();
        AllocateBuffer(GetBufferSize(), true);
        fCanModifyStructure = false;
        return index;
    } catch (...) {
        fCanModifyStructure = false;
        throw;
    }
}

// The plain forms wrap their value as present and call the N form, which appends a column and
// stores the value in it. Calling one twice with the same name adds two columns.
Integer TQxInputRowBuffer::NewIntData(const String& AParamName, Integer AValue) { return NewIntDataN(AParamName, Maybe::Just(AValue)); }
Int64 TQxInputRowBuffer::NewInt64Data(const String& AParamName, Int64 AValue) { return NewInt64DataN(AParamName, Maybe::Just(AValue)); }

Integer TQxInputRowBuffer::NewIntDataN(const String& AParamName, const TMaybe<Integer>& AValue) {
    const Integer i = AppendColumn(AParamName, dtInteger, -1);
    SetIntDataN(i, AValue);
    return i;
}

// The result is the index of the new column and not the stored value, despite its 64-bit type.
Int64 TQxInputRowBuffer::NewInt64DataN(const String& AParamName, const TMaybe<Int64>& AValue) {
    const Integer i = AppendColumn(AParamName, dtInt64, -1);
    SetIntDataN(i, AValue);
    return i;
}

Integer TQxInputRowBuffer::NewFloatData(const String& AParamName, Double AValue, TQxDataType ADataType) {
    return NewFloatDataN(AParamName, Maybe::Just(AValue), ADataType);
}

Integer TQxInputRowBuffer::NewFloatDataN(const String& AParamName, const TMaybe<Double>& AValue, TQxDataType ADataType) {
    // Tested before the column is appended, so a wrong type adds nothing.
    QX_ASSERT(InSet(CFloatTypes, ADataType));
    const Integer i = AppendColumn(AParamName, ADataType, -1);
    SetFloatDataN(i, AValue);
    return i;
}

Integer TQxInputRowBuffer::NewStrData(const String& AParamName, const String& AValue) {
    return NewStrDataN(AParamName, Maybe::Just(AValue));
}

Integer TQxInputRowBuffer::NewStrDataN(const String& AParamName, const TMaybe<String>& AValue) {
    // The column is made exactly as wide as this first value, except that Init widens ID columns
    // to 10 characters. A longer text set later is refused by SetStrDataN: after "abc" there is
    // room for 3 characters.
    const Integer i = AppendColumn(AParamName, dtString, static_cast<Integer>(AValue.fValue.size()));
    SetStrDataN(i, AValue);
    return i;
}

Integer TQxInputRowBuffer::NewBoolData(const String& AParamName, bool AValue) { return NewBoolDataN(AParamName, Maybe::Just(AValue)); }

Integer TQxInputRowBuffer::NewBoolDataN(const String& AParamName, const TMaybe<bool>& AValue) {
    return NewStrDataN(AParamName, TMaybe<String>{AValue.fIsJust, AValue.fValue ? String(u"A") : String(u"N")});
}

Integer TQxInputRowBuffer::NewGuidData(const String& AParamName, const TGUID& AValue) { return NewGuidDataN(AParamName, Maybe::Just(AValue)); }

Integer TQxInputRowBuffer::NewGuidDataN(const String& AParamName, const TMaybe<TGUID>& AValue) {
    return NewStrDataN(AParamName, TMaybe<String>{AValue.fIsJust, QRLGuid::Pack(AValue.fValue)});
}

Integer TQxInputRowBuffer::NewBlobData(const String& AParamName, TStream* AValue) { return NewBlobDataN(AParamName, Maybe::Just(AValue)); }

Integer TQxInputRowBuffer::NewBlobDataN(const String& AParamName, const TMaybe<TStream*>& AValue) {
    const Integer i = AppendColumn(AParamName, dtVarBytes, -1);
    SetBlobDataN(i, AValue);
    return i;
}

Integer TQxInputRowBuffer::NewBlobData(const String& AParamName, const TBytes& AValue) { return NewBlobDataN(AParamName, Maybe::Just(AValue)); }

// The local stream may disappear on return because SetStreamData copies its bytes into a block
// owned by the row.
Integer TQxInputRowBuffer::NewBlobDataN(const String& AParamName, const TMaybe<TBytes>& AValue) {
    TMemoryStream s;
    if (!AValue.fValue.empty()) s.WriteBuffer(AValue.fValue);
    return NewBlobDataN(AParamName, TMaybe<TStream*>{AValue.fIsJust, &s});
}

Integer TQxInputRowBuffer::NewMemoData(const String& AParamName, TStream* AValue) { return NewMemoDataN(AParamName, Maybe::Just(AValue)); }

Integer TQxInputRowBuffer::NewMemoDataN(const String& AParamName, const TMaybe<TStream*>& AValue) {
    const Integer i = AppendColumn(AParamName, dtMemo, -1);
    SetMemoDataN(i, AValue);
    return i;
}

Integer TQxInputRowBuffer::NewMemoData(const String& AParamName, const String& AValue) { return NewMemoDataN(AParamName, Maybe::Just(AValue)); }

Integer TQxInputRowBuffer::NewMemoDataN(const String& AParamName, const TMaybe<String>& AValue) {
    const Integer i = AppendColumn(AParamName, dtMemo, -1);
    SetMemoDataN(i, AValue);
    return i;
}

Integer TQxInputRowBuffer::NewFromParam(TQxParameter* AParam) {
    QX_ASSERT(AParam);
    const String name = AParam->Name();
    switch (AParam->DataType()) {
        case dtString:
        case dtBoolean: return NewStrData(name, AParam->AsString());
        case dtInteger: return NewIntData(name, AParam->AsInteger());
        case dtFloat:
        case dtDate:
        case dtTime:
        // Date and time parameters become plain dtFloat columns. The number is unchanged, but the
        // new column no longer tells what kind of date it was.
        case dtDateTime: return NewFloatData(name, AParam->AsFloat(), dtFloat);
        case dtVarBytes: return NewBlobData(name, AParam->AsBytes());
        case dtMemo: return NewMemoData(name, AParam->AsString());
        case dtInt64: return static_cast<Integer>(NewInt64Data(name, AParam->AsInt64()));
        default: break;
    }
    QX_ASSERT(false);
    return -1;
}

void TQxInputRowBuffer::NewFromParams(TQxParameters* AParams) {
    // A missing list counts as an empty one and adds no columns.
    if (!AParams) return;
    for (Integer i = 0; i < AParams->Count(); ++i) NewFromParam(AParams->Params(i));
}

// Rebuilds the columns one by one through the New methods, whereas AssignFrom copies the layout.
// Texts are therefore resized to their present value, so a column with room for 20 characters
// holding "abc" gets room for 3, and date columns become dtFloat.
void TQxInputRowBuffer::Assign(TQxInputRowBuffer* ASource) {
    QX_ASSERT(ASource);
    // the buffer is cleared before the copy: from itself, nothing would be left to copy
    if (ASource == this) return;
    Clear();
    for (Integer i = 0; i < ASource->Structure()->FieldCount(); ++i) {
        const TQxRowBufferField f = ASource->Structure()->Field(i);
        switch (f.fDataType) {
            case dtString: NewStrDataN(f.fFieldName, ASource->GetStrDataN(i)); break;
            case dtInteger: NewIntDataN(f.fFieldName, ASource->GetIntDataN(i)); break;
            case dtFloat:
            case dtDate:
            case dtTime:
            case dtDateTime: NewFloatDataN(f.fFieldName, ASource->GetFloatDataN(i), dtFloat); break;
            case dtVarBytes: NewBlobDataN(f.fFieldName, ASource->GetBlobDataN(i)); break;
            case dtMemo: NewMemoDataN(f.fFieldName, ASource->GetMemoDataN(i)); break;
            case dtInt64: NewInt64DataN(f.fFieldName, ASource->GetInt64DataN(i)); break;
            default: QX_ASSERT(false);
        }
    }
}

// ---- multi-row buffer ---------------------------------------------------------------------------------

TQxMultiRowsBuffer::TQxMultiRowsBuffer() { fLoadSaveVersion = 1; }

// The rows have to go here, since the base destructor runs only the single-row version. That one
// then finds a null row pointer and has nothing left to free.
TQxMultiRowsBuffer::~TQxMultiRowsBuffer() { TQxMultiRowsBuffer::FreeRowData(); }

void TQxMultiRowsBuffer::FreeRowData() {
    // The blocks of all filled rows are released while their slots can still be reached. The row
    // offset is computed in size_t so that the product cannot overflow an Integer.
    if (fMultiRowBuffer && fStructure->HasBlobs())
        for (Integer r = 0; r < fRowCount; ++r)
            FreeReferencesOf(fMultiRowBuffer + static_cast<size_t>(r) * static_cast<size_t>(fStructure->RecordSize()));
    std::free(fMultiRowBuffer);
    fMultiRowBuffer = nullptr;
    // The current-row pointer points into the block just freed and owns nothing itself, so it is
    // reset and not freed.
    fRowBuffer = nullptr;
    fOldDataSize = 0;
}

// Multiplies in 64 bits and refuses what an Integer cannot hold, since all sizes here are of that
// type. 100 rows of 45 bytes need 4500.
Integer TQxMultiRowsBuffer::RowsSize(Integer ARows) const {
    const Int64 size = static_cast<Int64>(ARows) * fStructure->RecordSize();
    if (size > std::numeric_limits<Integer>::max())
        throw QxError(12207, u"Too many rows for one row buffer.", esFatal);
    return static_cast<Integer>(size);
}

Integer TQxMultiRowsBuffer::GetBufferSize() { return RowsSize(fAvailableRows); }

void TQxMultiRowsBuffer::AllocateBuffer(Integer ASize, bool AClear) {
    QX_ASSERT_MSG(fStructure->FieldCount() > 0, u"Check structure!");
    QX_ASSERT(ASize >= 0);
    // This also sets the row count back to 0, so a clearing allocation leaves a buffer without
    // rows.
    if (AClear && fMultiRowBuffer) ClearRowsData();
    auto* p = static_cast<uint8_t*>(std::realloc(fMultiRowBuffer, ASize > 0 ? static_cast<size_t>(ASize) : 1));
    if (!p) throw EOutOfMemory(u"Out of memory");
    fMultiRowBuffer = p;
    if (AClear)
        std::memset(fMultiRowBuffer, 0, static_cast<size_t>(ASize));
    else if (ASize > fOldDataSize)
        std::memset(fMultiRowBuffer + fOldDataSize, 0, static_cast<size_t>(ASize - fOldDataSize));
    // The block may have moved, so the old row pointer is void. It is set to the first row even
    // when the content was kept, and a caller that needs another row has to place it again, as
    // NewRow does.
    fRowBuffer = fMultiRowBuffer;
    fOldDataSize = ASize;
}

void TQxMultiRowsBuffer::Clear() {
    TQxCustomRowBuffer::Clear();
    fRowCount = 0;
    // This is the capacity used by the next allocation, not a number of rows present.
    fAvailableRows = 100;
}

void TQxMultiRowsBuffer::FirstRow() { fRowBuffer = fMultiRowBuffer; }

void TQxMultiRowsBuffer::NextRow() {
    // The limit below is the allocated memory and not the number of filled rows, so whoever walks
    // the rows must count against fRowCount.
    QX_ASSERT(fMultiRowBuffer);
    // one step past the last row is where a walk ends; never further
    QX_ASSERT(fRowBuffer + fStructure->RecordSize() <= fMultiRowBuffer + fOldDataSize);
    fRowBuffer += fStructure->RecordSize();
}

void TQxMultiRowsBuffer::NewRow() {
    if (fAvailableRows <= 0) fAvailableRows = 100; // after an empty load there is no room at all
    if (!fRowBuffer) AllocateBuffer(GetBufferSize(), true);
    if (fRowCount >= fAvailableRows) {
        // the capacity grows with its block only: a growth refused leaves no room claimed that is not there
        const Integer grown = fAvailableRows + std::min(fAvailableRows, 100000);
        AllocateBuffer(RowsSize(grown), false);
        fAvailableRows = grown;
    }
    const size_t rs = static_cast<size_t>(fStructure->RecordSize());
    QX_ASSERT((static_cast<size_t>(fRowCount) + 1) * rs <= static_cast<size_t>(fOldDataSize));
    // Placed after a possible growth, because AllocateBuffer moves the pointer to the first row.
    fRowBuffer = fMultiRowBuffer + static_cast<size_t>(fRowCount) * rs;
    // The place may still hold values from before a ClearRowsData, which keeps the memory. Any
    // blocks were released there, so zeroing loses nothing.
    std::memset(fRowBuffer, 0, rs);
    ++fRowCount;
}

// Releases the out-of-line values and forgets the rows but keeps the memory for the next filling.
// Plain values remain in place until NewRow zeroes each row it hands out.
void TQxMultiRowsBuffer::ClearRowsData() {
    if (fMultiRowBuffer) {
        if (fStructure->HasBlobs())
            for (Integer r = 0; r < fRowCount; ++r)
                FreeReferencesOf(fMultiRowBuffer + static_cast<size_t>(r) * static_cast<size_t>(fStructure->RecordSize()));
        fRowBuffer = fMultiRowBuffer;
    }
    fRowCount = 0;
}

// Sets the capacity before the first row so that filling needs no growth. It is allowed only while
// the buffer holds no rows, since the allocation clears everything.
void TQxMultiRowsBuffer::GuessRowsCount(Integer ACount) {
    QX_ASSERT(ACount > 0);
    QX_ASSERT(fRowCount == 0);
    if (ACount == fAvailableRows && fMultiRowBuffer) return;
    // Computed first, so a count that is too large is refused while the buffer is still as it was.
    const Integer size = RowsSize(ACount);
    ClearRowsData();
    AllocateBuffer(size, true);
    fAvailableRows = ACount;
}

void TQxMultiRowsBuffer::Each(const std::function<void(TQxCustomRowBuffer*)>& AProc) {
    Each([&](TQxCustomRowBuffer* B, Integer) { AProc(B); });
}

// The callback receives this same buffer with its pointer on the row in turn. It must not move the
// pointer or add rows, because NextRow continues from wherever the pointer stands. Afterwards the
// pointer is one step behind the last row.
void TQxMultiRowsBuffer::Each(const std::function<void(TQxCustomRowBuffer*, Integer)>& AProc) {
    FirstRow();
    for (Integer i = 0; i < fRowCount; ++i) {
        AProc(this, i);
        NextRow();
    }
}

void TQxMultiRowsBuffer::AssignFrom(TQxCustomRowBuffer* ARowBuffer) {
    QX_ASSERT(ARowBuffer);
    // the rows are cleared before the copy: from itself, none would be left
    if (ARowBuffer == this) return;
    CheckSameLayout(ARowBuffer);
    const size_t rs = static_cast<size_t>(fStructure->RecordSize());
    // A single-row source overwrites the current row and adds none, so the caller places the row
    // first, for instance with NewRow. A multi-row source replaces the structure and all rows.
    if (ARowBuffer->InheritsFrom(TQxRowBuffer::StaticClassInfo())) {
        QX_ASSERT(rs > 0 && static_cast<size_t>(ARowBuffer->Structure()->RecordSize()) == rs);
        CheckCurrentRow();
        // A source without an image gets a zeroed one, so there is something defined to copy.
        if (ARowBuffer->IsRowBufferNil()) ARowBuffer->AllocateBuffer(ARowBuffer->GetBufferSize(), true);
        // The addresses in the current row are about to be overwritten, so their blocks are
        // released first. CopyReferences then gives the row its own copies of the source's blocks.
        if (fStructure->HasBlobs()) FreeReferences();
        std::memcpy(fRowBuffer, ARowBuffer->RowData(), rs);
        if (fStructure->HasBlobs()) CopyReferences();
        return;
    }
    auto* src = dynamic_cast<TQxMultiRowsBuffer*>(ARowBuffer);
    QX_ASSERT_MSG(src, u"This assignment is not implemented");
    Clear();
    fStructure->Clear();
    fStructure->AssignFrom(src->Structure());
    // The size is read again because the structure has just been replaced; the value taken at the
    // start belongs to the old columns.
    const size_t srs = static_cast<size_t>(fStructure->RecordSize());
    // The source is walked with its own row pointer, so its previous position is lost and it ends
    // behind the last row.
    src->FirstRow();
    for (Integer r = 0; r < src->RowCount(); ++r) {
        NewRow();
        std::memcpy(fRowBuffer, src->fRowBuffer, srs);
        if (fStructure->HasBlobs()) CopyReferences();
        src->NextRow();
    }
}

// Reads into the place that NewRow has prepared. No size precedes the image, since all rows share
// the structure from the header.
void TQxMultiRowsBuffer::LoadRowData(const IPtr<IQxTCPReader>& AReader) {
    AReader->ReadBinary(fRowBuffer, fStructure->RecordSize());
}

void TQxMultiRowsBuffer::SaveRowData(const IPtr<IQxTCPWriter>& AWriter) { WriteRowImage(AWriter); }

void TQxMultiRowsBuffer::NetSaveRows(const IPtr<IQxTCPWriter>& AWriter, bool AWithStructure) {
    NetSaveHeader(AWriter, AWithStructure);
    AWriter->WriteInteger(fRowCount);
    // The receiver stops at a count of zero as well, so nothing may follow it. Otherwise each row
    // is written like a single one, and the row pointer ends behind the last.
    if (fRowCount == 0) return;
    FirstRow();
    for (Integer r = 0; r < fRowCount; ++r) {
        SaveData(AWriter);
        NextRow();
    }
}

void TQxMultiRowsBuffer::NetSave(const IPtr<IQxTCPWriter>& AWriter) { NetSaveRows(AWriter, false); }
void TQxMultiRowsBuffer::NetSaveS(const IPtr<IQxTCPWriter>& AWriter) { NetSaveRows(AWriter, true); }

void TQxMultiRowsBuffer::NetLoad(const IPtr<IQxTCPReader>& AReader) {
    // Must happen before the header is read, because the new structure could not locate the blocks
    // of the old rows.
    ClearRowsData();
    NetLoadHeader(AReader);
    const Integer count = AReader->ReadInteger();
    if (count < 0) Protocol(u"a negative row count");
    if (count == 0) {
        FreeRowData();
        // A capacity of 0 matches the released memory, and NewRow sets it back to 100 when a row
        // is added later.
        fAvailableRows = 0;
        return;
    }
    if (fStructure->FieldCount() == 0) Protocol(u"rows without columns");
    const Int64 bytes = static_cast<Int64>(count) * fStructure->RecordSize();
    if (bytes > std::numeric_limits<Integer>::max()) Protocol(u"a row count out of range");
    // every row travels as at least its image
    CheckIncomingLength(AReader, bytes);
    AllocateBuffer(static_cast<Integer>(bytes), true);
    // The memory is exactly as large as announced, so NewRow never has to grow it during the loop.
    fAvailableRows = count;
    FirstRow();
    for (Integer r = 0; r < count; ++r) {
        // The row is counted before its data arrive. If reading fails halfway, the blocks it
        // already owns belong to a counted row and are released with the others.
        NewRow();
        LoadData(AReader);
    }
    QX_ASSERT(fRowCount == count);
}

// ---- batch buffer -------------------------------------------------------------------------------------

TQxBatchRowsBuffer::TQxBatchRowsBuffer() { fLoadSaveVersion = 2; }

void TQxBatchRowsBuffer::AssignFrom(TQxCustomRowBuffer*) { QX_ASSERT_MSG(false, u"NotSupported"); }
void TQxBatchRowsBuffer::NetSave(const IPtr<IQxTCPWriter>&) { QX_ASSERT_MSG(false, u"NotSupported"); }

// In a batch the slot of a text holds a length and an address, so the inline reading of the base
// class would take the address for characters. Other types are left to the base class.
TMaybe<String> TQxBatchRowsBuffer::GetStrDataN(Integer AIndex) {
    const TQxRowBufferField& f = Col(AIndex);
    if (f.fDataType != dtString) return TQxMultiRowsBuffer::GetStrDataN(AIndex);
    const Integer len = RefLength(f);
    String s;
    if (len > 0 && RefBlock(f)) {
        s.resize(static_cast<size_t>(len / 2));
        std::memcpy(s.data(), RefBlock(f), s.size() * 2);
    }
    return TMaybe<String>{!NullOf(f), s};
}

void TQxBatchRowsBuffer::SetStrDataN(Integer AIndex, const TMaybe<String>& AValue) {
    const TQxRowBufferField& f = Col(AIndex);
    if (f.fDataType != dtString) WrongType(f, u"dtString");
    // Limited in characters to half a frame, so the doubled byte count given to SetRef stays
    // within one frame.
    if (AValue.fValue.size() > static_cast<size_t>(CMaxTCPFrameSize / 2))
        throw QxError(12206, u"The text is too long for a batch row.", esFatal);
    SetRef(f, AValue.fValue.data(), static_cast<Integer>(AValue.fValue.size() * 2));
    SetNull(f, !AValue.fIsJust);
}

void TQxBatchRowsBuffer::CreateStructure(TQxParameters* AParams) {
    QX_ASSERT(AParams);
    // every column is made before the structure changes: a parameter of a type a batch cannot hold refuses
    // the list and leaves no half-built structure (columns without a record size to hold them)
    TQxRowBufferFields columns;
    for (Integer i = 0; i < AParams->Count(); ++i) {
        TQxParameter* p = AParams->Params(i);
        TQxDataType type;
        Integer len;
        // The lengths matter only for dtString, where Init turns them into slot sizes that must
        // hold a reference. Four characters make 4 + 8 + 1 = 13 bytes, exactly a length, an
        // address and the null flag; 12 characters make 29, of which a reference uses the same
        // first 12 plus the flag.
        switch (p->DataType()) {
            case dtString: type = dtString; len = 4; break;
            case dtInteger: type = dtInteger; len = 4; break;
            case dtBoolean: type = dtString; len = 12; break;
            case dtFloat:
            case dtDate:
            case dtTime:
            case dtDateTime: type = dtFloat; len = 8; break;
            case dtVarBytes: type = dtVarBytes; len = 12; break;
            case dtMemo: type = dtMemo; len = 12; break;
            case dtInt64: type = dtInt64; len = 8; break;
            default: QX_ASSERT(false);
        }
        TQxRowBufferField f;
        f.Init(p->Name(), type, len);
        columns.push_back(f);
    }
    // Enclosing all steps in one update notifies the owner once and makes the check sum change
    // once.
    fStructure->BeginUpdate();
    try {
        fStructure->Clear();
        for (const TQxRowBufferField& column : columns) {
            TQxRowBufferField* f = fStructure->AddNewField();
            // The prepared column has no offset of its own, so the one from AddNewField is kept
            // aside while the field is overwritten.
            const Integer offset = f->fFieldOffset;
            *f = column;
            f->fFieldOffset = offset;
        }
        // Also sets the flag for out-of-line values, on which freeing and saving the rows depend.
        fStructure->CalculateRecordSize();
    } catch (...) {
        // The counter must go back even after a failure; otherwise later updates would never count
        // as outermost again.
        fStructure->EndUpdate();
        throw;
    }
    fStructure->EndUpdate();
}

namespace {

// The list must match the structure column by column (name, then type) before a value is stored, so that a
// refused list writes nothing into the row.
void CheckBatchParameters(TQxRowBufferStructure* AStructure, TQxParameters* AParams) {
    QX_ASSERT(AParams && AParams->Count() == AStructure->FieldCount());
    for (Integer i = 0; i < AParams->Count(); ++i) {
        TQxParameter* p = AParams->Params(i);
        const TQxRowBufferField& f = AStructure->Field(i);
        // Init cut the column name to 30 characters, so the parameter name is cut too; a longer
        // one would never match.
        QX_ASSERT(CompareText(f.fFieldName, p->Name().substr(0, 30)) == 0);
        const TQxDataType pt = p->DataType();
        // Mirrors the type choice in CreateStructure: booleans live in text columns and dates in
        // dtFloat columns. A change there has to be repeated here.
        if (pt == dtBoolean)
            QX_ASSERT(f.fDataType == dtString);
        else if (pt == dtDate || pt == dtTime || pt == dtDateTime)
            QX_ASSERT(f.fDataType == dtFloat);
        else
            QX_ASSERT(f.fDataType == pt);
    }
}

} // namespace

void TQxBatchRowsBuffer::FillFromParameters(TQxParameters* AParams) {
    CheckBatchParameters(fStructure, AParams);
    for (Integer i = 0; i < AParams->Count(); ++i) {
        TQxParameter* p = AParams->Params(i);
        const TQxRowBufferField& f = Col(i);
        // The column type decides here and not the parameter type, so a date parameter is asked
        // for its double and a boolean one for its text, as the structure stores them.
        switch (f.fDataType) {
            case dtString: SetStrData(i, p->AsString()); break;
            case dtInteger: SetIntData(i, p->AsInteger()); break;
            case dtFloat: SetFloatData(i, p->AsFloat()); break;
            case dtVarBytes: SetBlobData(i, p->AsBytes()); break;
            case dtMemo: SetMemoData(i, p->AsString()); break;
            case dtInt64: SetIntData(i, p->AsInt64()); break;
            default: QX_ASSERT(false);
        }
    }
}

void TQxBatchRowsBuffer::NewRowFromParameters(TQxParameters* AParams) {
    // The first parameter list defines the columns of the whole batch, and every later list has to
    // match them.
    if (fStructure->FieldCount() == 0 && fRowCount == 0) CreateStructure(AParams);
    // a list that does not match adds no row: the batch would insert one of zeros and empty texts
    CheckBatchParameters(fStructure, AParams);
    NewRow();
    FillFromParameters(AParams);
}

// Finds the longest text of each column in bytes: rows with "ab" and "abcd" give 8. SaveStructure
// sends these numbers, so this has to run after the last row is filled and before the structure is
// written.
void TQxBatchRowsBuffer::UpdateMaxStrSize() {
    for (Integer i = 0; i < fStructure->FieldCount(); ++i) fStructure->GetField(i)->MaxStrSize = 0;
    // Batch texts are references, so without out-of-line columns or without rows in memory there
    // is nothing to measure, and the zeros stand.
    if (!fStructure->HasBlobs() || !fMultiRowBuffer) return;
    // The walk moves the row pointer, so the caller's position is kept and put back at the end.
    uint8_t* saved = fRowBuffer;
    FirstRow();
    for (Integer r = 0; r < fRowCount; ++r) {
        for (Integer i = 0; i < fStructure->FieldCount(); ++i) {
            TQxRowBufferField* f = fStructure->GetField(i);
            if (f->fDataType == dtString) f->MaxStrSize = std::max(f->MaxStrSize, RefLength(*f));
        }
        if (r + 1 < fRowCount) NextRow();
    }
    fRowBuffer = saved;
}

// ---- conversions to parameters ------------------------------------------------------------------------

void CFxBufferFunc::GetParam(TQxCustomRowBuffer* ARowBuffer, Integer AIndex, TQxParameter* AParam) {
    QX_ASSERT(ARowBuffer && AParam);
    // The parameter's type picks the getter, which converts where it can: an integer column fills
    // a dtFloat parameter, while a text column asked for an integer ends in ReadError.
    switch (AParam->DataType()) {
        case dtString: AParam->SetAsString(ARowBuffer->GetStrData(AIndex)); break;
        case dtInteger: AParam->SetAsInteger(ARowBuffer->GetIntData(AIndex)); break;
        case dtFloat: AParam->SetAsFloat(ARowBuffer->GetFloatData(AIndex)); break;
        case dtDate:
        case dtTime:
        case dtDateTime: AParam->SetAsDateTime(ARowBuffer->GetFloatData(AIndex)); break;
        case dtVarBytes: AParam->SetAsBytes(ARowBuffer->GetBlobData(AIndex)); break;
        case dtMemo: AParam->SetAsString(ARowBuffer->GetMemoData(AIndex)); break;
        case dtInt64: AParam->SetAsInt64(ARowBuffer->GetInt64Data(AIndex)); break;
        default: QX_ASSERT(false);
    }
}

// Replaces the list with one parameter per column, of the same type and name, so GetParam reads
// each value in its own type. From a multi-row buffer the current row is used.
void CFxBufferFunc::CreateParametersFromRowBuffer(TQxCustomRowBuffer* ARowBuffer, TQxParameters* AParams) {
    QX_ASSERT(ARowBuffer && AParams);
    AParams->Clear();
    for (Integer i = 0; i < ARowBuffer->Structure()->FieldCount(); ++i) {
        const TQxRowBufferField f = ARowBuffer->Structure()->Field(i);
        GetParam(ARowBuffer, i, AParams->NewFromDataType(f.fDataType, f.fFieldName));
    }
}
