/*
 * Serves rows held in memory to the dataset base through record buffers. Opening lays out the
 * record from the field definitions and fits the stored rows to it, so buffers and field access
 * rely on that layout. Reading moves the cursor fPos and copies a row into a buffer; field access
 * works on the buffer chosen by the dataset's state, and posting copies the buffer back into a
 * row. The cursor is an index into Rows, with -1 before the first row and the row count after the
 * last, while bookmarks and buffers know a row by its ID, which stays the same when rows move.
 */
#include "db/TestDataSet.h"

using namespace DBConsts;

namespace {
// A blob of one record buffer; written bytes go back into the buffer when the stream goes.
class TTestBlobStream : public TMemoryStream {
public:
    // Loads the present blob unless the mode is bmWrite. In the writing modes the destructor still
    // uses the dataset, the field and the record buffer, so all three must outlive the stream.
    TTestBlobStream(TTestDataSet* ds, TField* field, TBlobStreamMode mode, TTestDataSet::RecBuf* rec)
        : fDataSet(ds), fField(field), fMode(mode), fRec(rec) {
        const TBytes& b = rec->Blobs[static_cast<size_t>(field->Offset())];
        if (mode != bmWrite && !b.empty()) {
            Write(b.data(), static_cast<Int64>(b.size()));
            SetPosition(0);
        }
        // Loading went through the Write override and set the flag, so it is set anew here: a
        // bmReadWrite stream that is only read then writes nothing back. With bmWrite it starts
        // true, so a stream closed without any writing empties the blob.
        fWritten = mode == bmWrite; // opening for writing truncates
    }
    ~TTestBlobStream() override {
        if (fMode == bmRead || !fWritten) return;
        fRec->Blobs[static_cast<size_t>(fField->Offset())] =
            TBytes(static_cast<Byte*>(Memory()), static_cast<Byte*>(Memory()) + Size());
        if (auto* blob = dynamic_cast<TBlobField*>(fField)) blob->SetModified(true);
        // A destructor is noexcept by default, so an exception leaving it would end the program.
        // The bytes are already in the buffer when the event is sent.
        try {
            fDataSet->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(fField));
        } catch (...) {
        }
    }
    Int64 Write(const void* buffer, Int64 count) override {
        fWritten = true;
        return TMemoryStream::Write(buffer, count);
    }
    using TStream::Write;

private:
    TTestDataSet* fDataSet;
    TField* fField;
    TBlobStreamMode fMode;
    TTestDataSet::RecBuf* fRec;
    bool fWritten = false;
};
} // namespace

// The base sees only an opaque handle, which is a RecBuf pointer in disguise. The areas are sized
// from the layout of the last opening, and the zero bytes make each field null, since a zero flag
// byte means no value.
TRecordBuffer TTestDataSet::AllocRecordBuffer() {
    LB("AllocRecordBuffer");
    auto* r = new RecBuf;
    r->Data.assign(static_cast<size_t>(fRecordSize), 0);
    r->Calc.assign(static_cast<size_t>(CalcFieldsSize()), 0);
    r->Blobs.resize(static_cast<size_t>(BlobFieldCount()));
    r->Variants.resize(fOffsets.size());
    ++fLiveBuffers;
    return reinterpret_cast<TRecordBuffer>(r);
}

void TTestDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    LB("FreeRecordBuffer");
    delete Rec(buffer);
    buffer = nullptr;
    --fLiveBuffers;
}

// Zeroed flag bytes make the stored fields null. ID 0 marks a record not stored yet, as numbering
// starts at 1. The calculated area is left alone; ClearCalcFields resets it.
void TTestDataSet::InternalInitRecord(TRecordBuffer buffer) {
    L("InternalInitRecord");
    RecBuf* r = Rec(buffer);
    std::fill(r->Data.begin(), r->Data.end(), 0);
    for (auto& b : r->Blobs) b.clear();
    for (auto& v : r->Variants) v.Clear();
    r->ID = 0;
}

void TTestDataSet::ClearCalcFields(TRecordBuffer buffer) {
    RecBuf* r = Rec(buffer);
    std::fill(r->Calc.begin(), r->Calc.end(), 0);
}

// The bookmark is the row's ID and not its index, so it still finds the row after others are
// inserted or deleted before it.
void TTestDataSet::GetBookmarkData(TRecordBuffer buffer, TBookmark& data) const {
    data.resize(4);
    std::memcpy(data.data(), &Rec(buffer)->ID, 4);
}

void TTestDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) {
    if (data.size() == 4) std::memcpy(&Rec(buffer)->ID, data.data(), 4);
}

void TTestDataSet::InternalInitFieldDefs() {
    L("InternalInitFieldDefs");
    FieldDefs()->Clear();
    // With no columns listed, the definitions are derived from the fields the dataset already has.
    if (Columns.empty()) {
        InitFieldDefsFromFields();
        return;
    }
    for (const TTestColumn& c : Columns) FieldDefs()->Add(c.Name, c.Type, c.Size, c.Required);
    FieldDefs()->SetUpdated(true);
}

// The order matters: definitions come first, fields are created from them and bound, and only then
// can FieldByNumber supply the sizes for the layout.
void TTestDataSet::InternalOpen() {
    L("InternalOpen");
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    fOffsets.assign(static_cast<size_t>(FieldDefs()->Count()), 0);
    fRecordSize = 0;
    for (Integer i = 0; i < FieldDefs()->Count(); ++i) {
        TFieldDef* d = FieldDefs()->Items(i);
        fOffsets[static_cast<size_t>(d->FieldNo() - 1)] = fRecordSize;
        TField* f = FieldByNumber(d->FieldNo());
        // A field takes one flag byte plus its native bytes: a 4-byte integer first in the record
        // has offset 0, and the next field starts at 5. Blobs and variants are kept outside these
        // bytes, and a definition without a field takes no room.
        if (f && !f->IsBlob() && f->DataType() != ftVariant) fRecordSize += 1 + f->DataSize();
    }
    SetBookmarkSize(4);
    for (Row& r : Rows) {
        // Rows put in before the opening may have no bytes yet; the zeros added here read as null.
        // A row with ID 0 is given a fresh identifier, others keep theirs.
        r.Data.resize(static_cast<size_t>(fRecordSize), 0);
        r.Blobs.resize(static_cast<size_t>(BlobFieldCount()));
        r.Variants.resize(fOffsets.size());
        if (r.ID == 0) r.ID = fNextID++;
    }
    fOpen = true;
    InternalFirst();
}

void TTestDataSet::InternalClose() {
    L("InternalClose");
    // Fields are unbound before the automatically created ones are destroyed. Rows are kept, so
    // the next opening finds the same data.
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    fOpen = false;
    fOldBuffer.reset();
}

Integer TTestDataSet::FindRow(Integer id) const {
    for (size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].ID == id) return static_cast<Integer>(i);
    return -1;
}

// Leaves the calculated area untouched, because rows do not store it; GetRecord has it computed
// afterwards.
void TTestDataSet::RowToBuffer(const Row& row, RecBuf* rec) {
    rec->Data = row.Data;
    rec->Blobs = row.Blobs;
    rec->Variants = row.Variants;
    rec->ID = row.ID;
    rec->Flag = bfCurrent;
}

// Does not copy the ID: an edited row keeps its own, and for a new row the caller assigns one.
void TTestDataSet::BufferToRow(const RecBuf* rec, Row& row) const {
    row.Data = rec->Data;
    row.Blobs = rec->Blobs;
    row.Variants = rec->Variants;
}

// Asks the filter handler about one row without touching the window. The row is copied into a
// temporary buffer, and in the dsFilter state ActiveRecBuf hands out that buffer, so the handler's
// field reads see this row. The position must be a valid index.
bool TTestDataSet::Accept(Integer pos) {
    if (!Filtered() || !OnFilterRecord()) return true;
    RecBuf temp;
    RowToBuffer(Rows[static_cast<size_t>(pos)], &temp);
    temp.Calc.assign(static_cast<size_t>(CalcFieldsSize()), 0);
    const TDataSetState saved = SetTempState(dsFilter);
    fFilterBuffer = &temp;
    bool accept = true;
    try {
        OnFilterRecord()(this, accept);
    } catch (...) {
        InternalHandleException();
    }
    fFilterBuffer = nullptr;
    RestoreState(saved);
    return accept;
}

// Moves the cursor past rows the filter refuses. A failed move parks it just outside the rows, so
// the opposite move works from there: with 3 unfiltered rows and fPos 2, gmNext gives 3 and grEOF,
// and a following gmPrior returns to 2.
TGetResult TTestDataSet::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) {
    (void)doCheck;
    const Integer n = static_cast<Integer>(Rows.size());
    TGetResult result = grOK;
    switch (getMode) {
    case gmCurrent:
        LB("GetRecord(current)");
        if (fPos < 0 || fPos >= n || !Accept(fPos)) result = grError;
        break;
    case gmNext:
        LB("GetRecord(next)");
        do {
            ++fPos;
        } while (fPos < n && !Accept(fPos));
        if (fPos >= n) {
            fPos = n;
            result = grEOF;
        }
        break;
    case gmPrior:
        LB("GetRecord(prior)");
        // Rows may have become fewer since the last move, so the cursor is first brought back to
        // just after the last one.
        if (fPos > n) fPos = n;
        do {
            --fPos;
        } while (fPos >= 0 && !Accept(fPos));
        if (fPos < 0) {
            fPos = -1;
            result = grBOF;
        }
        break;
    }
    if (result == grOK) {
        RecBuf* rec = Rec(buffer);
        RowToBuffer(Rows[static_cast<size_t>(fPos)], rec);
        // Calculated fields may depend on stored ones, so they are computed after the row is in
        // the buffer.
        GetCalcFields(buffer);
    }
    return result;
}

void TTestDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
    L("InternalGotoBookmark");
    Integer id = 0;
    // A bookmark of another size leaves id at 0, which opening never leaves on a row, so it ends
    // in the same error as a missing record.
    if (bookmark.size() == 4) std::memcpy(&id, bookmark.data(), 4);
    const Integer pos = FindRow(id);
    // a record that is gone or filtered out is no place to go to
    if (pos < 0 || !Accept(pos)) DatabaseError(SBookmarkNotFound, this);
    fPos = pos;
}

// Leaves the cursor where it was when the buffer's row is gone.
void TTestDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    const Integer pos = FindRow(Rec(buffer)->ID);
    if (pos >= 0) fPos = pos;
}

bool TTestDataSet::BookmarkValid(const TBookmark& bookmark) const {
    if (bookmark.size() != 4 || !fOpen) return false;
    Integer id;
    std::memcpy(&id, bookmark.data(), 4);
    const Integer pos = FindRow(id);
    // Accept is not const because it switches the state and the filter buffer for the time of the
    // call, hence the cast.
    return pos >= 0 && const_cast<TTestDataSet*>(this)->Accept(pos);
}

// Empty bookmarks come first. The others are ordered by ID, that is by age and not by place: a row
// inserted at the front still compares greater than older rows. A bookmark that is not empty must
// hold 4 bytes.
Integer TTestDataSet::CompareBookmarks(const TBookmark& b1, const TBookmark& b2) const {
    if (b1.empty() && b2.empty()) return 0;
    if (b1.empty()) return -1;
    if (b2.empty()) return 1;
    Integer a, b;
    std::memcpy(&a, b1.data(), 4);
    std::memcpy(&b, b2.data(), 4);
    return a < b ? -1 : a > b ? 1 : 0;
}

void TTestDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
    L("InternalAddRecord");
    Row row;
    BufferToRow(Rec(buffer), row);
    row.ID = fNextID++;
    // The buffer takes the new ID too, so that its bookmark leads to the stored row.
    Rec(buffer)->ID = row.ID;
    if (append || fPos >= static_cast<Integer>(Rows.size())) {
        Rows.push_back(row);
        fPos = static_cast<Integer>(Rows.size()) - 1;
    } else {
        if (fPos < 0) fPos = 0;
        Rows.insert(Rows.begin() + fPos, row);
    }
}

void TTestDataSet::InternalPost() {
    L("InternalPost");
    // The base's part runs before any row is touched, so an error raised there leaves the rows
    // unchanged.
    TDataSet::InternalPost();
    RecBuf* rec = Rec(ActiveBuffer());
    if (State() == dsEdit) {
        // An edit overwrites the row under the cursor, which must therefore stand on the edited
        // record; the row's ID does not change.
        BufferToRow(rec, Rows[static_cast<size_t>(fPos)]);
        return;
    }
    Row row;
    BufferToRow(rec, row);
    row.ID = fNextID++;
    rec->ID = row.ID;
    // The bfEOF flag marks a record being appended, which goes to the end wherever the cursor
    // stands. Otherwise the new row takes the cursor's index and pushes the row there down.
    if (rec->Flag == bfEOF || fPos >= static_cast<Integer>(Rows.size())) {
        Rows.push_back(row);
        fPos = static_cast<Integer>(Rows.size()) - 1;
    } else {
        if (fPos < 0) fPos = 0;
        Rows.insert(Rows.begin() + fPos, row);
    }
    rec->Flag = bfCurrent;
}

void TTestDataSet::InternalDelete() {
    L("InternalDelete");
    Rows.erase(Rows.begin() + fPos);
    // The following row moves into the freed index. After deleting the last of 3 rows the cursor
    // goes from 2 to 1, and after the only row to -1.
    if (fPos >= static_cast<Integer>(Rows.size())) fPos = static_cast<Integer>(Rows.size()) - 1;
}

Integer TTestDataSet::GetRecNo() const {
    // Filling the window can leave the cursor on another row, so it is first brought back to the
    // active record. Numbers start at 1, and an empty dataset answers 0.
    const_cast<TTestDataSet*>(this)->UpdateCursorPos();
    if (fPos == -1 && !Rows.empty()) return 1;
    return fPos + 1;
}

void TTestDataSet::SetRecNo(Integer value) {
    CheckBrowseMode();
    // A number out of range is ignored, though CheckBrowseMode has already run. Numbers count all
    // rows, filtered out or not.
    if (value < 1 || value > static_cast<Integer>(Rows.size())) return;
    DoBeforeScroll();
    fPos = value - 1;
    Resync(0);
    DoAfterScroll();
}

// Chooses the buffer that field access works on by the dataset's state; nullptr means there is no
// record, which reads as null.
TTestDataSet::RecBuf* TTestDataSet::ActiveRecBuf() const {
    switch (State()) {
    case dsBrowse:
    case dsBlockRead:
        return IsEmpty() ? nullptr : Rec(ActiveBuffer());
    case dsEdit:
    case dsInsert:
    case dsNewValue:
        return Rec(ActiveBuffer());
    case dsCalcFields:
        return Rec(CalcBuffer());
    case dsFilter:
        return fFilterBuffer;
    case dsOldValue: {
        // the stored record of the active buffer
        auto* self = const_cast<TTestDataSet*>(this);
        const Integer pos = FindRow(Rec(ActiveBuffer())->ID);
        if (pos < 0) return nullptr;
        // One buffer serves all old values, so its content lasts only until the next request. The
        // calculated part comes from the active buffer, since rows have none.
        if (!self->fOldBuffer) self->fOldBuffer = std::make_unique<RecBuf>();
        self->RowToBuffer(Rows[static_cast<size_t>(pos)], self->fOldBuffer.get());
        self->fOldBuffer->Calc = Rec(ActiveBuffer())->Calc;
        return self->fOldBuffer.get();
    }
    default:
        return nullptr;
    }
}

// Returns false for null. The buffer may be nullptr when the caller only asks whether there is a
// value. A field number of 0 or less means the field is not stored and lives in the calculated
// area.
bool TTestDataSet::GetFieldData(TField* field, void* buffer) {
    RecBuf* rec = ActiveRecBuf();
    if (!rec) return false;
    if (field->FieldNo() <= 0) {
        const size_t ofs = static_cast<size_t>(field->Offset());
        const bool has = rec->Calc[ofs] != 0;
        if (has && buffer) std::memcpy(buffer, &rec->Calc[ofs + 1], static_cast<size_t>(field->DataSize()));
        return has;
    }
    if (field->DataType() == ftVariant) {
        const Variant& v = rec->Variants[static_cast<size_t>(field->FieldNo() - 1)];
        if (VarIsEmpty(v) || VarIsNull(v)) return false;
        if (buffer) *static_cast<Variant*>(buffer) = v;
        return true;
    }
    const size_t ofs = static_cast<size_t>(Offset(field));
    const bool has = rec->Data[ofs] != 0;
    if (has && buffer) std::memcpy(buffer, &rec->Data[ofs + 1], static_cast<size_t>(field->DataSize()));
    return has;
}

void TTestDataSet::SetFieldData(TField* field, const void* buffer) {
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
        DatabaseError(SNotEditing, this);
    }
    RecBuf* rec = ActiveRecBuf();
    if (!rec) DatabaseError(SNotEditing, this);
    if (field->FieldNo() <= 0) {
        const size_t ofs = static_cast<size_t>(field->Offset());
        rec->Calc[ofs] = buffer ? 1 : 0;
        if (buffer)
            std::memcpy(&rec->Calc[ofs + 1], buffer, static_cast<size_t>(field->DataSize()));
        else
            std::fill_n(rec->Calc.begin() + static_cast<std::ptrdiff_t>(ofs + 1), field->DataSize(), 0);
    } else {
        // Calculation and filter handlers may write only calculated fields, never stored ones.
        if (State() == dsCalcFields || State() == dsFilter) DatabaseError(SNotEditing, this);
        if (field->ReadOnly() && State() != dsSetKey)
            DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()});
        // Validation comes before the write, so a refused value leaves the record buffer as it
        // was.
        field->Validate(buffer);
        if (field->DataType() == ftVariant) {
            Variant& v = rec->Variants[static_cast<size_t>(field->FieldNo() - 1)];
            if (buffer)
                v = *static_cast<const Variant*>(buffer);
            else
                v.Clear();
        } else {
            const size_t ofs = static_cast<size_t>(Offset(field));
            rec->Data[ofs] = buffer ? 1 : 0;
            if (buffer)
                std::memcpy(&rec->Data[ofs + 1], buffer, static_cast<size_t>(field->DataSize()));
            else
                std::fill_n(rec->Data.begin() + static_cast<std::ptrdiff_t>(ofs + 1), field->DataSize(), 0);
        }
    }
    if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<NativeInt>(field));
}

// The caller must delete the stream, and for a writing mode that deletion is what stores the blob.
TStream* TTestDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    RecBuf* rec = ActiveRecBuf();
    if (mode != bmRead) {
        if (State() != dsEdit && State() != dsInsert) DatabaseError(SNotEditing, this);
        if (field->ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()});
    }
    if (!rec) {
        // Without a record the stream reads from a shared empty buffer. The bmRead mode keeps the
        // destructor from writing into it, and the blob list is resized because the number of blob
        // fields differs between datasets.
        static RecBuf empty;
        empty.Blobs.assign(static_cast<size_t>(BlobFieldCount()), TBytes());
        return new TTestBlobStream(this, field, bmRead, &empty);
    }
    return new TTestBlobStream(this, field, mode, rec);
}
