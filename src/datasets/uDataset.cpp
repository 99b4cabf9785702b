/*
 * Stores a dataset's records as raw byte buffers and converts field values between those bytes,
 * blob streams and parameters. SetupRecordLayout has to run before buffers are allocated, because
 * field access, blob slots and bookmarks all use the offsets it computes. GetActiveRecBuf picks
 * the buffer for the current state, and RecordFilter lends it the record under test by changing
 * the state and fFilterBuffer. Blob values live in memory streams whose pointers sit in the record
 * buffer, and TQxBlobStream reads and writes them there. BufferToRow and RowToBuffer move a whole
 * row, matching fields and parameters by name.
 */
#include "datasets/uDataset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "backend/uData.h"
#include "controls/iShowWindowsACe.h"
#include "datasets/uDataSetUtils.h"
#include "datasets/uMasterDataLink.h"
#include "persist/uParamsBinary.h"
#include "persist/uParamsScalar.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Controls.h"
#include "system/iAppContext.h"
#include "system/uQRLMemoryStream.h"
#include "profiler/iProfilerACe.h"

namespace {

// Bytes reserved between the blob slots and the bookmark; the bookmark flag is stored at byte 8 of
// them.
constexpr Integer kRecInfoSize = 16;
constexpr Integer kBookmarkFlagByte = 8;

// Null before InitializeuDataset and after FinalizeuDataset, when LogCall returns without writing.
TQxCustomLog* gDataSetLog = nullptr;
std::mutex gDataSetLogLock;

// A record time stamp with the repairs the framework applies: negative times are midnight, days below 1
// are the first day of the calendar.
TDateTime NormalisedDateTime(TTimeStamp ts) {
    if (ts.Time < 0) ts.Time = 0;
    if (ts.Date < 1) ts.Date = 1;
    return TimeStampToDateTime(ts);
}

// Dates and times are stored as 4-byte integers, date-times as an 8-byte double of milliseconds.
// The bytes are copied out because a field may start at an unaligned offset.
TDateTime NativeToDateTime(TFieldType AType, const void* ABuffer) {
    TTimeStamp ts;
    switch (AType) {
    case ftDate: {
        Integer d;
        std::memcpy(&d, ABuffer, 4);
        ts.Date = d;
        ts.Time = 0;
        break;
    }
    case ftTime: {
        Integer t;
        std::memcpy(&t, ABuffer, 4);
        ts.Time = t;
        ts.Date = 693594;
        break;
    }
    default: {
        double ms;
        std::memcpy(&ms, ABuffer, 8);
        // A zero time stamp gives the value 0 and skips the repair below; GetFieldData has its own
        // branch for that case.
        if (ms == 0) return 0;
        ts = MSecsToTimeStamp(ms);
        break;
    }
    }
    return NormalisedDateTime(ts);
}

// The inverse of NativeToDateTime: it writes 4 bytes for a date or a time and 8 otherwise. A date
// loses its time of day and a time loses its day.
void DateTimeToNative(TFieldType AType, TDateTime AValue, void* ABuffer) {
    const TTimeStamp ts = DateTimeToTimeStamp(AValue);
    switch (AType) {
    case ftDate:
        std::memcpy(ABuffer, &ts.Date, 4);
        break;
    case ftTime:
        std::memcpy(ABuffer, &ts.Time, 4);
        break;
    default: {
        const double ms = TimeStampToMSecs(ts);
        std::memcpy(ABuffer, &ms, 8);
        break;
    }
    }
}

// Compares names up the chain of parent classes, so descendants of a form or frame match as well.
bool IsFormClass(const TClassInfo& info, bool frame) {
    for (const TClassInfo* c = &info; c; c = c->Parent) {
        const String name = c->Name;
        if (!frame && (name == u"TCustomForm" || name == u"TForm")) return true;
        if (frame && (name == u"TCustomFrame" || name == u"TFrame")) return true;
    }
    return false;
}

} // namespace

// ---- construction -----------------------------------------------------------------------------------------

TQxCustomDataSet::TQxCustomDataSet(TComponent* AOwner)
    : TQxCommonDataSet(AOwner), fMasterLink(std::make_unique<TQxMasterDataLink>(this)),
      fDataParams(std::make_unique<TQxParameters>()) {}

TQxCustomDataSet::~TQxCustomDataSet() = default;

bool TQxCustomDataSet::GetInterface(const TGUID& iid, void** obj) {
    return QxFindInterface<IQxProfilerProperty>(this, iid, obj) || TQxCommonDataSet::GetInterface(iid, obj);
}

TQxCustomLog* TQxCustomDataSet::DataSetLog() {
    std::lock_guard<std::mutex> lock(gDataSetLogLock);
    return gDataSetLog;
}

// A second call keeps the log that already exists.
void InitializeuDataset() {
    std::lock_guard<std::mutex> lock(gDataSetLogLock);
    if (!gDataSetLog) gDataSetLog = TQxCustomLog::Create<TQxDatasetLog>(u"DataSet", true);
}

void FinalizeuDataset() {
    std::lock_guard<std::mutex> lock(gDataSetLogLock);
    delete gDataSetLog;
    gDataSetLog = nullptr;
}

// ---- the master and the parameters ------------------------------------------------------------------------

TDataSource* TQxCustomDataSet::GetDataSource() const {
    return fMasterLink->DataSource();
}

TDataSource* TQxCustomDataSet::MasterSource() const {
    return fMasterLink->DataSource();
}

void TQxCustomDataSet::SetMasterSource(TDataSource* Value) {
    // Checked before the link is touched, so a refused source leaves the old master in place.
    if (IsLinkedTo(Value)) RaiseDatabaseError(DBConsts::SCircularDataLink, this);
    fMasterLink->SetDataSource(Value);
}

void TQxCustomDataSet::SetMasterFields(const String& Value) {
    // Raises while the dataset is open, before the fields change.
    CheckInactive();
    fMasterFields = Value;
}

void TQxCustomDataSet::SetDataParams(TQxParameters* Value) {
    fDataParams->Assign(Value);
}

// ---- errors, profiling, logging -----------------------------------------------------------------------------

void TQxCustomDataSet::RaiseDatabaseError(const String& AMsg, TComponent* AComponent, Integer AErrorCode) {
    // The component's name goes in front: "Orders" with the message "Not found" reads "Orders: Not
    // found". Without a component or a name the message stands alone.
    if (AComponent && !AComponent->Name().empty())
        throw EQxDatabaseError(Format(u"%s: %s", {AComponent->Name(), AMsg}), AErrorCode);
    throw EQxDatabaseError(AMsg, AErrorCode);
}

IPtr<IQxProfiler> TQxCustomDataSet::GetProfiler() {
    // The profiler is kept once found. Until then each call looks again, so an application context
    // that appears later is still picked up.
    if (!fProfiler) {
        IPtr<IQxApplicationContext> ctx = GetTopAppContext();
        if (ctx) {
            IPtr<IQxProfilerACe> ace = AppContextSupports<IQxProfilerACe>(ctx);
            if (ace) fProfiler = ace->GetDataSetProfiler();
        }
    }
    return fProfiler;
}

void TQxCustomDataSet::ProfilerEnter(const String& AMethod) {
    IPtr<IQxProfiler> p = GetProfiler();
    if (p) p->EnterProc(ClassName(), AMethod, nullptr);
}

void TQxCustomDataSet::ProfilerExit(const String& AMethod) {
    IPtr<IQxProfiler> p = GetProfiler();
    if (p) p->ExitProc(ClassName(), AMethod, nullptr);
}

void TQxCustomDataSet::LogCall(TQxFineLogLevel ALevel, const String& AMethod, const String& AText) {
    TQxCustomLog* log = DataSetLog();
    if (!log || !log->GetActive()) return;
    // An entry for leaving a method carries no text, so AText is dropped.
    if (ALevel == llLeave)
        CFxLog::Log(log, ALevel, Format(u"%0:s(%1:s).%2:s", {ClassName(), Name(), AMethod}));
    else
        CFxLog::LogFmt(log, ALevel, u"%0:s(%1:s).%2:s %3:s ", {ClassName(), Name(), AMethod, AText});
}

// Searches from the dataset's own owner first, and from the owner of the master source only when
// that leads to no form. Null comes back when neither does.
TQxForm* TQxCustomDataSet::GetParentForm() {
    // a form that offers the redirect names the form to use
    auto redirected = [](TComponent* form) -> TComponent* {
        // A redirect that returns null leaves the form that was found.
        if (auto* stand = dynamic_cast<IQxParentFormRedirect*>(form))
            if (TCustomForm* f = stand->GetRealParentForm(true)) return f;
        return form;
    };
    // the owners up to a form; a frame is searched through its owner and then its parent controls, so the
    // parents of a frame come after everything its owners lead to (an outer frame's before an inner one's)
    auto search = [&](TComponent* start) -> TComponent* {
        std::vector<TControl*> frames;
        for (TComponent* c = start; c; c = c->Owner()) {
            if (IsFormClass(c->ClassInfo(), false)) return redirected(c);
            if (IsFormClass(c->ClassInfo(), true))
                if (auto* control = dynamic_cast<TControl*>(c)) frames.push_back(control);
        }
        for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame)
            for (TControl* p = (*frame)->Parent(); p; p = p->Parent())
                if (IsFormClass(p->ClassInfo(), false)) return redirected(p);
        return nullptr;
    };
    TComponent* form = search(Owner());
    if (!form && MasterSource()) form = search(MasterSource()->Owner());
    return form;
}

// ---- record layout and buffers ------------------------------------------------------------------------------

void TQxCustomDataSet::AddToRecordSize(Integer ASize) {
    // The sum is checked as an Integer before it is narrowed to a Word: 65530 + 10 = 65540 is
    // refused here, while the cast alone would wrap it to 4. FRecordSize is unchanged after a
    // refusal.
    if (static_cast<Integer>(FRecordSize) + ASize > 65535)
        throw EQxDataSetException(
            u"Bola prekročená max. veľkosť alokovanej pamäti pre riadok datasetu.\r\nK tejto situácii môže dôjsť, "
            u"pokiaľ select dopyt vracia viac stĺpcov s text. výrazmi.\r\nPokiaľ bola použitá konštrukcia pre vrátenie "
            u"všetkých stĺpcov (select * from ...), je vhodné vrátiť len stĺpce, ktoré sú skutočne potrebné.\r\n"
            u"Pokiaľ sa vracajú len stĺpce, ktoré sú potrebné, pretypujte stĺpce pomocou CAST funkcie na text. typ "
            u"s určenou dĺžkou.");
    FRecordSize = static_cast<Word>(FRecordSize + ASize);
}

// Lays out a buffer as data fields, calculated fields, blob pointers, record info and bookmark, in
// that order. Buffers allocated under one layout must be freed before the next is computed, since
// freeing reads the current blob offset and count.
void TQxCustomDataSet::SetupRecordLayout(bool ACreate) {
    if (!ACreate) {
        // With the offsets gone, DataOffset raises until the layout is built again.
        fOffsets.clear();
        return;
    }
    fOffsets.assign(static_cast<size_t>(FieldCount()), 0);
    FRecordSize = 0;
    for (Integer i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()->Fields(i);
        fOffsets[static_cast<size_t>(i)] = FRecordSize;
        // Blob and calculated fields take no room here, so the offset noted for them is merely
        // where the next data field starts and is not theirs to use.
        if (f->FieldNo() > 0 && !f->IsBlob()) AddToRecordSize(f->DataSize());
    }
    // With data fields of 4 and 42 bytes, no calculated fields and one blob, the blob slot starts
    // at 46, the record info at 54 (8-byte pointers) and the bookmark at 70.
    const Integer blobOfs = FRecordSize + CalcFieldsSize();
    const Integer infoOfs = blobOfs + BlobFieldCount() * static_cast<Integer>(sizeof(void*));
    // The offsets are kept as Words, so the whole buffer has to fit before the casts below. Adding
    // 65536 exceeds the limit whatever FRecordSize is.
    if (infoOfs + kRecInfoSize + BookmarkSize() > 65535) AddToRecordSize(65536); // the same refusal
    FBlobCacheOfs = static_cast<Word>(blobOfs);
    FRecInfoOfs = static_cast<Word>(infoOfs);
    InitBufferOffsets();
}

void TQxCustomDataSet::InitBufferOffsets() {
    // Needs FRecInfoOfs to be set. The bookmark comes last, so its size alone decides where the
    // buffer ends.
    FBookmarkOfs = static_cast<Word>(FRecInfoOfs + kRecInfoSize);
    FRecBufSize = static_cast<Word>(FBookmarkOfs + BookmarkSize());
}

Integer TQxCustomDataSet::DataOffset(TField* AField) const {
    // Indexed by the field's position in Fields, not by FieldNo; an index outside the layout
    // raises.
    return fOffsets.at(static_cast<size_t>(AField->Index()));
}

TRecordBuffer TQxCustomDataSet::AllocRecordBuffer() {
    TRecordBuffer b = new Byte[std::max<size_t>(FRecBufSize, 1)];
    // The zeroes matter: a blob slot must read as null until a stream is put in it, or
    // FreeBlobCache would delete a garbage pointer.
    std::memset(b, 0, std::max<size_t>(FRecBufSize, 1));
    return b;
}

void TQxCustomDataSet::FreeRecordBuffer(TRecordBuffer& ABuffer) {
    if (!ABuffer) return;
    // The buffer owns its blob streams, so they go before the bytes that hold their pointers.
    FreeBlobCache(ABuffer);
    delete[] ABuffer;
    ABuffer = nullptr;
}

void TQxCustomDataSet::InitRecord(TRecordBuffer ABuffer) {
    // The streams are freed while their pointers can still be read, ahead of the initialisation.
    FreeBlobCache(ABuffer);
    TQxCommonDataSet::InitRecord(ABuffer);
}

void TQxCustomDataSet::InternalInitRecord(TRecordBuffer ABuffer) {
    // Wipes the blob pointers too without freeing anything, so the streams must be gone by now or
    // they leak.
    std::memset(ABuffer, 0, FRecBufSize);
}

// For a blob field, Offset is the number of its slot and not a byte position. The stream is
// created on first use and belongs to the buffer, so callers must not delete it.
TQRLMemoryStream* TQxCustomDataSet::GetBlobCacheStream(TField* AField, TRecordBuffer ABuffer) {
    QX_ASSERT(AField->Offset() >= 0 && AField->Offset() < BlobFieldCount());
    auto** slot = reinterpret_cast<TQRLMemoryStream**>(ABuffer + FBlobCacheOfs) + AField->Offset();
    TQRLMemoryStream* s;
    // The slots follow data of any length, so the pointer is copied rather than read in place.
    std::memcpy(&s, slot, sizeof s);
    if (!s) {
        s = new TQRLMemoryStream();
        std::memcpy(slot, &s, sizeof s);
    }
    return s;
}

void TQxCustomDataSet::FreeBlobCache(TRecordBuffer ABuffer) {
    for (Integer i = 0; i < BlobFieldCount(); ++i) {
        auto** slot = reinterpret_cast<TQRLMemoryStream**>(ABuffer + FBlobCacheOfs) + i;
        TQRLMemoryStream* s;
        std::memcpy(&s, slot, sizeof s);
        delete s;
        // A null slot lets GetBlobCacheStream start a new stream and makes a second call harmless.
        s = nullptr;
        std::memcpy(slot, &s, sizeof s);
    }
}

void TQxCustomDataSet::GetBookmarkData(TRecordBuffer ABuffer, TBookmark& AData) const {
    AData.assign(ABuffer + FBookmarkOfs, ABuffer + FBookmarkOfs + BookmarkSize());
}

void TQxCustomDataSet::SetBookmarkData(TRecordBuffer ABuffer, const TBookmark& AData) {
    // A shorter bookmark is padded with zeroes and a longer one is cut to BookmarkSize.
    std::memset(ABuffer + FBookmarkOfs, 0, static_cast<size_t>(BookmarkSize()));
    std::memcpy(ABuffer + FBookmarkOfs, AData.data(), std::min<size_t>(AData.size(), BookmarkSize()));
}

TBookmarkFlag TQxCustomDataSet::GetBookmarkFlag(TRecordBuffer ABuffer) const {
    return static_cast<TBookmarkFlag>(ABuffer[FRecInfoOfs + kBookmarkFlagByte]);
}

void TQxCustomDataSet::SetBookmarkFlag(TRecordBuffer ABuffer, TBookmarkFlag AValue) {
    ABuffer[FRecInfoOfs + kBookmarkFlagByte] = AValue;
}

void TQxCustomDataSet::InternalSetToRecord(TRecordBuffer ABuffer) {
    TBookmark b;
    // The move goes through the bookmark stored in the buffer, so that has to be filled in
    // beforehand.
    GetBookmarkData(ABuffer, b);
    InternalGotoBookmark(b);
}

void TQxCustomDataSet::InternalRefresh() {
    // the close's handlers may free the dataset
    const TSurvival alive(this);
    Close();
    if (alive) Open();
}

TStream* TQxCustomDataSet::CreateBlobStream(TField* AField, TBlobStreamMode AMode) {
    auto* blob = dynamic_cast<TBlobField*>(AField);
    if (!blob || blob->DataSet() != this)
        DatabaseErrorFmt(u"Field '%s' is not a blob field of this dataset", {AField ? AField->DisplayName() : String()},
                         this);
    // The caller owns the stream and must delete it, since a change is announced in its
    // destructor.
    return new TQxBlobStream(blob, AMode);
}

// ---- the blob stream ----------------------------------------------------------------------------------------

TQxBlobStream::TQxBlobStream(TBlobField* Field, TBlobStreamMode Mode)
    : FField(Field), FDataSet(dynamic_cast<TQxCustomDataSet*>(Field->DataSet())), FMode(Mode),
      FFieldNo(Field->FieldNo()) {
    QX_ASSERT(FDataSet != nullptr);
    // Reading is allowed in browse state; the other modes need a writable field and a dataset that
    // is editing.
    if (Mode != bmRead) {
        if (Field->ReadOnly()) DatabaseErrorFmt(DBConsts::SFieldReadOnly, {Field->DisplayName()}, FDataSet);
        if (!IsEditMode(FDataSet->State())) DatabaseError(DBConsts::SNotEditing, FDataSet);
    }
    // Without an active record the stream stays unopened: its size is 0, and Read and Write return
    // 0 instead of raising.
    if (FDataSet->GetActiveRecBuf(FBuffer)) {
        if (FDataSet->State() == dsFilter)
            DatabaseErrorFmt(u"Cannot access field '%s' in a filter", {Field->DisplayName()}, FDataSet);
        FOpened = true;
        // Truncate also sets FModified, so a write stream closed without a single write still
        // empties the field and reports a change.
        if (Mode == bmWrite) Truncate();
    } else {
        FBuffer = nullptr;
    }
}

TQxBlobStream::~TQxBlobStream() {
    // Changes are announced here once, however many writes there were: first the modified flag,
    // then BlobWritten, then the field change event. An exception in BlobWritten skips the event.
    if (FOpened && FModified) FField->SetModified(true);
    if (!FModified) return;
    try {
        if (FOpened) FDataSet->BlobWritten(FField, FBuffer);
        FDataSet->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(FField));
    } catch (...) {
        // a destructor reports instead of raising
        try {
            // Rethrown only to sort it by type: an Exception goes to the database exception
            // handler if one is set, anything else is dropped.
            throw;
        } catch (const Exception& e) {
            if (GetDBExceptionHandler()) GetDBExceptionHandler()(FDataSet, e);
        } catch (...) {
        }
    }
}

TQRLMemoryStream* TQxBlobStream::BufferStream() {
    // Fetched for each operation instead of being kept, so a slot that was freed and filled again
    // in between is followed.
    return FDataSet->GetBlobCacheStream(FField, FBuffer);
}

Int64 TQxBlobStream::Read(void* Buffer, Int64 Count) {
    if (FMode == bmWrite) DatabaseErrorFmt(u"Field '%s' cannot be read", {FField->DisplayName()}, FDataSet);
    if (!FOpened) return 0;
    TQRLMemoryStream* s = BufferStream();
    // Several blob streams can share one cache stream, so its position is set from this stream's
    // own before each operation and taken back afterwards.
    s->SetPosition(FPosition);
    const Int64 n = s->Read(Buffer, Count);
    FPosition = s->Position();
    return n;
}

Int64 TQxBlobStream::Write(const void* Buffer, Int64 Count) {
    if (FMode == bmRead) DatabaseErrorFmt(DBConsts::SFieldReadOnly, {FField->DisplayName()}, FDataSet);
    if (!FOpened) return 0;
    TQRLMemoryStream* s = BufferStream();
    s->SetPosition(FPosition);
    const Int64 n = s->Write(Buffer, Count);
    FPosition = s->Position();
    FModified = true;
    // Told after each write, whereas the field change event waits for the destructor.
    FDataSet->FieldValueChanged(FField, FBuffer);
    return n;
}

Int64 TQxBlobStream::Seek(Int64 Offset, TSeekOrigin Origin) {
    // Counted from the end, a value of 10 bytes with an offset of -3 gives position 7. An unopened
    // stream counts as empty.
    const Int64 base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : FOpened ? BufferStream()->Size() : 0;
    // a position past either end of the counted range stays at that end instead of wrapping round
    if (__builtin_add_overflow(base, Offset, &FPosition))
        FPosition = Offset < 0 ? std::numeric_limits<Int64>::min() : std::numeric_limits<Int64>::max();
    return FPosition;
}

Int64 TQxBlobStream::Size() {
    return FOpened ? BufferStream()->Size() : 0;
}

void TQxBlobStream::Truncate() {
    if (FMode == bmRead) DatabaseErrorFmt(DBConsts::SFieldReadOnly, {FField->DisplayName()}, FDataSet);
    if (!FOpened) return;
    // Cuts the value at the current position: at 4 of 10 bytes the first 4 stay. A position before
    // the start empties it.
    BufferStream()->SetSize(std::max<Int64>(FPosition, 0));
    FModified = true;
}

void TQxBlobStream::SetSize(Int64 NewSize) {
    // Truncate works at the position, so that is moved to the new size for the call and then put
    // back, though not past the new end: from 8, a size of 5 leaves it at 5; from 3 it stays at 3.
    const Int64 keep = FPosition;
    FPosition = NewSize;
    Truncate();
    FPosition = std::min(keep, NewSize);
}

// ---- field values -------------------------------------------------------------------------------------------

bool TQxCustomDataSet::GetActiveRecBuf(TRecordBuffer& ABuffer) {
    ABuffer = nullptr;
    switch (State()) {
    case dsBrowse:
        // An empty dataset has no record to read while browsing; an inserted record is reached
        // through the states below.
        if (!IsEmpty()) ABuffer = ActiveBuffer();
        break;
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsOldValue:
        ABuffer = ActiveBuffer();
        break;
    case dsCalcFields:
        ABuffer = CalcBuffer();
        break;
    case dsFilter:
        // Set by RecordFilter for the length of the filter event.
        ABuffer = fFilterBuffer;
        break;
    default:
        break;
    }
    return ABuffer != nullptr;
}

void TQxCustomDataSet::ReadFieldData(TField* AField, void* AData) {
    // Only the arguments are checked. GetFieldData calls this on the field's place in the record
    // just before copying from it, so the bytes must be ready when it returns.
    QX_ASSERT(AField);
    QX_ASSERT(AData);
}

bool TQxCustomDataSet::GetFieldData(TField* AField, void* ABuffer) {
    // Without a buffer the answer is true before the record or its null mark is looked at.
    if (!ABuffer) return true;
    TRecordBuffer rec;
    if (!GetActiveRecBuf(rec)) return false;
    const Integer size = AField->DataSize();
    // A field without a positive FieldNo lives in the calculated area behind the data fields.
    if (AField->FieldNo() <= 0) {
        switch (State()) {
        case dsBrowse:
        case dsEdit:
        case dsInsert:
        case dsCalcFields:
        case dsFilter:
            break;
        default:
            QX_ASSERT_MSG(false, u"Neznámy stav datasetu pri volaní GetFieldData");
        }
        // One byte tells whether there is a value, and the value follows: with a record size of 46
        // and an offset of 5 the mark is byte 51 and the value starts at 52.
        const Byte* p = rec + FRecordSize + AField->Offset();
        if (!p[0]) return false;
        std::memcpy(ABuffer, p + 1, static_cast<size_t>(size));
        return true;
    }
    // Data fields carry no null mark, so this path returns true even for a cleared field, whose
    // bytes are zero.
    Byte* p = rec + DataOffset(AField);
    ReadFieldData(AField, p);
    std::memcpy(ABuffer, p, static_cast<size_t>(size));
    const TFieldType t = AField->DataType();
    if (t == ftDate || t == ftTime || t == ftDateTime) {
        // a zero date reads as the first day instead of failing; a zero time stamp (a new record's) too,
        // which the conversion to a value keeps as the value 0
        double ms = 0;
        if (t == ftDateTime) std::memcpy(&ms, ABuffer, 8);
        // NativeToDateTime would give 0 and skip the repair, so the repair is called directly; day
        // 0 becomes day 1.
        if (t == ftDateTime && ms == 0)
            DateTimeToNative(t, NormalisedDateTime(TTimeStamp{0, 0}), ABuffer);
        else
            DateTimeToNative(t, NativeToDateTime(t, ABuffer), ABuffer);
    }
    return true;
}

void TQxCustomDataSet::SetFieldData(TField* AField, const void* ABuffer) {
    switch (State()) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
        break;
    default:
        RaiseDatabaseError(DBConsts::SNotEditing, this);
    }
    TRecordBuffer rec;
    // GetActiveRecBuf knows no buffer for dsSetKey and dsInternalCalc, so those states write to
    // the active one.
    if (!GetActiveRecBuf(rec)) rec = ActiveBuffer();
    if (!rec) RaiseDatabaseError(DBConsts::SNotEditing, this);
    const Integer size = AField->DataSize();
    bool changed = true;
    if (AField->FieldNo() <= 0) {
        Byte* p = rec + FRecordSize + AField->Offset();
        p[0] = ABuffer ? 1 : 0;
        if (ABuffer)
            std::memcpy(p + 1, ABuffer, static_cast<size_t>(size));
        else
            std::memset(p + 1, 0, static_cast<size_t>(size));
        // Compared with the copy that ClearCalcFields took, mark included, so going from null to
        // zero counts as a change. A copy of another size is not comparable, and the field is then
        // taken as changed.
        if (static_cast<Integer>(fOldCalcFieldsBuffer.size()) == CalcFieldsSize()) {
            const Byte* old = fOldCalcFieldsBuffer.data() + AField->Offset();
            changed = std::memcmp(old, p, static_cast<size_t>(size) + 1) != 0;
        }
    } else {
        // While calculated fields are being computed, only they may be written.
        if (State() == dsCalcFields) RaiseDatabaseError(DBConsts::SNotEditing, this);
        // Key search and filter values may be set on read-only fields too.
        if (AField->ReadOnly() && State() != dsSetKey && State() != dsFilter)
            DatabaseErrorFmt(DBConsts::SFieldReadOnly, {AField->DisplayName()}, this);
        // Validation comes before the bytes are written, so a value it refuses leaves the record
        // as it was.
        AField->Validate(ABuffer);
        // An internally calculated field stores nothing here, but FieldValueChanged below still
        // hears of it.
        if (AField->FieldKind() != fkInternalCalc) {
            Byte* p = rec + DataOffset(AField);
            if (ABuffer)
                std::memcpy(p, ABuffer, static_cast<size_t>(size));
            else
                std::memset(p, 0, static_cast<size_t>(size));
        }
        if (IsEditMode(State())) FieldValueChanged(AField, rec);
    }
    // Only a calculated field can come out unchanged; a data field is announced even when the same
    // value is set again.
    if (changed && State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<NativeInt>(AField));
}

void TQxCustomDataSet::ClearCalcFields(TRecordBuffer ABuffer) {
    const Integer size = CalcFieldsSize();
    // The old values are saved before the wipe for SetFieldData to compare with. Afterwards each
    // calculated field reads as null until it is set.
    fOldCalcFieldsBuffer.assign(ABuffer + FRecordSize, ABuffer + FRecordSize + size);
    std::memset(ABuffer + FRecordSize, 0, static_cast<size_t>(size));
}

// ---- filtering ----------------------------------------------------------------------------------------------

bool TQxCustomDataSet::RecordFilter(TRecordBuffer ABuffer) {
    bool accept = true;
    if (!Filtered() || !OnFilterRecord()) return accept;
    // Remembered because the change of state may lose the flag; it is set again at the end.
    const bool wasModified = Modified();
    const TDataSetState saved = SetTempState(dsFilter);
    TRecordBuffer savedBuffer = fFilterBuffer;
    // Together with dsFilter this makes the handler's field reads come from the record under test
    // instead of the active one. The previous buffer is put back afterwards, so a filter may run
    // within a filter.
    fFilterBuffer = ABuffer;
    const TSurvival alive(this);
    try {
        OnFilterRecord()(this, accept);
    } catch (...) {
        if (!alive) throw;
        // The filter carries on with whatever the handler left in accept, which is true if it had
        // not touched it.
        InternalHandleException();
    }
    // a filter that freed the dataset ends whatever move asked for it
    if (!alive) throw EAbort(DBConsts::SOperationAborted);
    fFilterBuffer = savedBuffer;
    RestoreState(saved);
    if (wasModified && !Modified()) SetModified(true);
    return accept;
}

bool TQxCustomDataSet::IsRecordAccepted() {
    if (!Filtered() || !OnFilterRecord()) return true;
    bool accept = true;
    // Unlike RecordFilter this changes neither state nor buffer: the handler sees the current
    // record, and its exceptions reach the caller.
    OnFilterRecord()(this, accept);
    return accept;
}

// ---- native bytes and parameters ------------------------------------------------------------------------------

TQxParameter* TQxCustomDataSet::CreateParameterForFieldType(TFieldType AFieldType, const String& AName) {
    TQxDataType dt;
    switch (AFieldType) {
    case ftString:
    case ftWideString: dt = dtString; break;
    case ftSmallint: dt = dtSmallint; break;
    case ftInteger: dt = dtInteger; break;
    case ftWord: dt = dtWord; break;
    case ftBoolean: dt = dtBoolean; break;
    case ftFloat: dt = dtFloat; break;
    case ftCurrency: dt = dtCurrency; break;
    case ftBCD: dt = dtBCD; break;
    case ftDate: dt = dtDate; break;
    case ftTime: dt = dtTime; break;
    case ftDateTime: dt = dtDateTime; break;
    case ftBytes: dt = dtBytes; break;
    case ftVarBytes: dt = dtVarBytes; break;
    case ftAutoInc: dt = dtAutoInc; break;
    case ftBlob: dt = dtBlob; break;
    case ftMemo: dt = dtMemo; break;
    case ftGraphic: dt = dtGraphic; break;
    case ftFmtMemo: dt = dtFmtMemo; break;
    case ftTypedBinary: dt = dtTypedBinary; break;
    case ftCursor: dt = dtCursor; break;
    case ftWideMemo: dt = dtMemo; break;
    case ftLargeint: dt = dtInt64; break;
    // Field types not listed have no parameter; callers have to expect null.
    default: return nullptr;
    }
    // a data type without a parameter class (BCD, auto-increment) has no parameter either
    if (!TQxParameter::DataTypeClass(dt)) return nullptr;
    return TQxParameter::CreateFromDataType(dt, AName);
}

namespace {
// A value of a record buffer, which need not be aligned for its type.
template <class T> T ReadNative(const void* ABuffer) {
    T v;
    std::memcpy(&v, ABuffer, sizeof v);
    return v;
}
} // namespace

void TQxCustomDataSet::FieldDataToParameter(TQxParameter* AParameter, TField* AField, const void* ABuffer) {
    if (!AParameter) return;
    // A blob is read through the field itself, hence from the dataset's current record, and
    // ABuffer is ignored. BufferToRow goes to the buffer's own streams for that reason.
    if (AField->IsBlob()) {
        auto* blob = dynamic_cast<TBlobField*>(AField);
        TQRLMemoryStream stream;
        if (blob) blob->SaveToStream(&stream);
        // Saving leaves the position at the end, and loading would find nothing there.
        stream.SetPosition(0);
        if (auto* raw = dynamic_cast<TQxRawParameter*>(AParameter))
            raw->LoadDataFromStream(&stream);
        else if (auto* memo = dynamic_cast<TQxCustomMemoParameter*>(AParameter))
            memo->LoadDataFromStream(&stream);
        else
            throw EQxDataSetException(u"Chyba pri prevode poľa do parametrov");
        return;
    }
    // Without a buffer the parameter keeps the value it had.
    if (!ABuffer) return;
    switch (AField->DataType()) {
    case ftString: {
        // 8-bit text of the ANSI code page
        const auto* p = static_cast<const char*>(ABuffer);
        // The length is bounded because text may fill the field without a terminator.
        const size_t len = strnlen(p, static_cast<size_t>(AField->DataSize()));
        AParameter->SetAsString(TEncoding::ANSI()->GetString(reinterpret_cast<const Byte*>(p), static_cast<Integer>(len)));
        break;
    }
    case ftInteger: AParameter->SetAsInteger(ReadNative<Integer>(ABuffer)); break;
    // by value, as they are written back: the parameters hold these in other widths and formats (a 32-bit
    // integer, a scaled currency), so their bytes would come out as other numbers
    case ftSmallint: AParameter->SetAsInteger(ReadNative<int16_t>(ABuffer)); break;
    // Read as unsigned: the bytes FF FF give 65535, where ftSmallint gives -1.
    case ftWord: AParameter->SetAsInteger(ReadNative<uint16_t>(ABuffer)); break;
    case ftCurrency:
    case ftFloat: AParameter->SetAsFloat(ReadNative<double>(ABuffer)); break;
    case ftBoolean: AParameter->SetAsBoolean(ReadNative<Byte>(ABuffer) != 0); break;
    case ftDate:
    case ftTime:
    case ftDateTime:
        AParameter->SetAsDateTime(NativeToDateTime(AField->DataType(), ABuffer));
        break;
    case ftWideString: {
        const auto* p = static_cast<const Char*>(ABuffer);
        // DataSize counts bytes, two to a character: 42 bytes hold at most 21, and reading stops
        // at the first terminator.
        const size_t maxChars = static_cast<size_t>(AField->DataSize()) / 2;
        size_t len = 0;
        while (len < maxChars && p[len]) ++len;
        AParameter->SetData(p, static_cast<Integer>(len * 2));
        break;
    }
    case ftLargeint: AParameter->SetAsInt64(ReadNative<Int64>(ABuffer)); break;
    default:
        AParameter->SetData(ABuffer, AField->DataSize());
        break;
    }
}

void TQxCustomDataSet::ParameterToFieldData(TQxParameter* AParameter, TField* AField, void* ABuffer) {
    if (!AParameter || !ABuffer) return;
    const Integer size = AField->DataSize();
    switch (AField->DataType()) {
    case ftString: {
        // Clearing the whole field supplies the terminator and removes the rest of a longer old
        // text.
        std::memset(ABuffer, 0, static_cast<size_t>(size));
        TBytes bytes = TEncoding::ANSI()->GetBytes(AParameter->GetAsString());
        // the terminator stays
        const size_t n = std::min(bytes.size(), static_cast<size_t>(std::max(size - 1, 0)));
        std::memcpy(ABuffer, bytes.data(), n);
        break;
    }
    case ftSmallint:
    case ftWord: {
        // One cast serves both types, as only the low 16 bits are stored: 65535 becomes -1, whose
        // bytes FF FF read back as 65535 for a Word.
        const int16_t v = static_cast<int16_t>(AParameter->GetAsInteger());
        std::memcpy(ABuffer, &v, 2);
        break;
    }
    case ftInteger: {
        const Integer v = AParameter->GetAsInteger();
        std::memcpy(ABuffer, &v, 4);
        break;
    }
    case ftBoolean: {
        // The field may be wider than one byte, so the remaining bytes are cleared first.
        std::memset(ABuffer, 0, static_cast<size_t>(size));
        static_cast<Byte*>(ABuffer)[0] = AParameter->GetAsBoolean() ? 1 : 0;
        break;
    }
    case ftFloat:
    case ftCurrency: {
        const double v = AParameter->GetAsFloat();
        std::memcpy(ABuffer, &v, 8);
        break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
        DateTimeToNative(AField->DataType(), AParameter->GetAsDateTime(), ABuffer);
        break;
    case ftWideString: {
        std::memset(ABuffer, 0, static_cast<size_t>(size));
        // the terminator stays: a value longer than the field is cut
        const String s = AParameter->GetAsString();
        // A field of 42 bytes takes 42 / 2 - 1 = 20 characters, so a text of 25 loses its last 5.
        const size_t n = std::min(s.size(), static_cast<size_t>(std::max(size / 2 - 1, 0)));
        std::memcpy(ABuffer, s.data(), n * 2);
        break;
    }
    case ftLargeint: {
        const Int64 v = AParameter->GetAsInt64();
        std::memcpy(ABuffer, &v, 8);
        break;
    }
    default:
        std::memset(ABuffer, 0, static_cast<size_t>(size));
        AParameter->GetData(ABuffer, size);
        break;
    }
}

void TQxCustomDataSet::BufferToRow(TQxParameters* AParams, TRecordBuffer ABuffer, bool AWithBlobs) {
    for (TField* f : *Fields()) {
        if (f->FieldNo() <= 0) continue;
        TQxParameter* p = AParams->ParamByName(f->FieldName());
        // A field without a parameter of its name is skipped, so the list may cover just part of
        // the row.
        if (!p) continue;
        if (!f->IsBlob()) {
            FieldDataToParameter(p, f, ABuffer + DataOffset(f));
        } else if (AWithBlobs) {
            TQRLMemoryStream* s = GetBlobCacheStream(f, ABuffer);
            s->SetPosition(0);
            // A parameter of another kind is passed over here, where FieldDataToParameter raises.
            if (auto* raw = dynamic_cast<TQxRawParameter*>(p))
                raw->LoadDataFromStream(s);
            else if (auto* memo = dynamic_cast<TQxCustomMemoParameter*>(p))
                memo->LoadDataFromStream(s);
        }
    }
}

void TQxCustomDataSet::RowToBuffer(TQxParameters* AParams, TRecordBuffer ABuffer, bool AWithBlobs,
                                   bool ANotifyChanges) {
    // Only the outermost call decides about notifications. A call made from a field's change
    // handler runs nested and follows the outer setting, whatever it passes.
    if (fRecursionCnt == 0) fWithChangeFields = ANotifyChanges;
    ++fRecursionCnt;
    try {
        IPtr<TQxParameters::IQxFastFind> finder = AParams->FastFind();
        for (TField* f : *Fields()) {
            if (f->FieldNo() <= 0) continue;
            TQxParameter* p = nullptr;
            if (!finder->TryFind(f->FieldName(), p) || !p) continue;
            if (!f->IsBlob()) {
                Byte* data = ABuffer + DataOffset(f);
                bool differs = false;
                if (fWithChangeFields) {
                    // The old value is read into a clone of the parameter, so both sides have the
                    // same type for the comparison. This has to happen before the new value
                    // overwrites the bytes.
                    std::unique_ptr<TQxParameter> old(p->Clone());
                    FieldDataToParameter(old.get(), f, data);
                    std::unique_ptr<TQxParameters> a(new TQxParameters()), b(new TQxParameters());
                    a->Add(old.release());
                    b->Add(p->Clone());
                    differs = !a->IsSameParams(b.get());
                }
                ParameterToFieldData(p, f, data);
                // Raised after the bytes are written, so a change handler reads the new value.
                // Blob fields raise no change here.
                if (differs) f->Change();
            } else if (AWithBlobs) {
                TQRLMemoryStream* s = GetBlobCacheStream(f, ABuffer);
                if (auto* raw = dynamic_cast<TQxRawParameter*>(p))
                    raw->SaveDataToStream(s);
                else if (auto* memo = dynamic_cast<TQxCustomMemoParameter*>(p))
                    memo->SaveDataToStream(s);
            }
        }
    } catch (...) {
        // Counted down on failure too, otherwise later calls would pass for nested ones and their
        // ANotifyChanges would be ignored.
        if (--fRecursionCnt == 0) fWithChangeFields = false;
        throw;
    }
    if (--fRecursionCnt == 0) fWithChangeFields = false;
}

// ---- CFxDataset ---------------------------------------------------------------------------------------------

void CFxDataset::Append(TDataSet* ADataset) {
    QX_ASSERT(ADataset);
    if (ADataset->IsEmpty() && !IsEditMode(ADataset->State())) ADataset->Insert();
    else ADataset->Append();
}

bool CFxDataset::CanChangeDataset(TDataSet* ADataSet) { return ADataSet && IsEditMode(ADataSet->State()); }

void CFxDataset::PostIfInEditModes(TDataSet* ADataSet) {
    // Unlike CanChangeDataset this takes no null dataset.
    if (IsEditMode(ADataSet->State())) ADataSet->Post();
}

void CFxDataset::FillDatasetDefs(TQxRowBufferStructure* AStructure, TQxCustomDataSet* ADataSet) {
    TFieldDefs* defs = ADataSet->FieldDefs();
    // Existing definitions are dropped, so the result follows the structure alone, in its order.
    defs->Clear();
    for (Integer i = 0; i < AStructure->FieldCount(); ++i) {
        const TQxRowBufferField& field = AStructure->Field(i);
        TFieldType type = FieldTypeOfDataType(field.fDataType);
        // The name outranks the data type: a string field called "Paid$Date" becomes a date-time
        // field and so gets size 0 below.
        if (UpperCase(field.fFieldName).find(u"$DATE") != String::npos) type = ftDateTime;
        // Strings are sized in characters, other sized types by their data length.
        const Integer size =
            FieldTypeTakesNoSize(type) ? 0 : field.fDataType == dtString ? field.GetCharLength() : field.GetDataLength();
        defs->Add(field.fFieldName, type, size, true);
    }
}
