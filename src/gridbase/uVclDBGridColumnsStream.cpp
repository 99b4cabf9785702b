// Column sets in component streams: the collection is written as the stream's collection value (one list of
// name/value pairs per column, the values each column stores), inside the grid's "Columns" property or a
// column wrapper; reading builds a fresh set and assigns it, so a bad stream leaves the columns as they were.
#include <algorithm>

#include "gridbase/uVclDBGrids.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/Filer.h"

namespace {
// Maps a column set to named stream properties and back. WriteColumn puts out a name and then its
// value, mostly only for what was assigned or differs from a default, and ReadColumnProperty picks
// the target by the same names, so a name changed in one must change in the other. WriteCollection
// and ReadCollection frame these per-column lists and serve both the grid's property and the
// TColumnsWrapper that stand-alone streams and files go through. On loading, the wrapper also
// reports whether a column set was met at all.
constexpr Integer cMaxColumns = 4096;
// Tested before each string is added: the 65536th is still accepted, the next one raises.
constexpr Integer cMaxPickItems = 65536;

// These tables are indexed by enum value when writing, and the index found is cast back to the
// enum when reading, so their order must follow the enum declarations. For example, "taCenter" is
// found at 2 and becomes TAlignment(2).
const Char* const cAlignNames[] = {u"taLeftJustify", u"taRightJustify", u"taCenter"};
const Char* const cButtonNames[] = {u"cbsAuto", u"cbsEllipsis", u"cbsNone"};
const Char* const cImeNames[] = {u"imDisable", u"imClose",  u"imOpen",    u"imDontCare", u"imSAlpha",   u"imAlpha",
                                 u"imHira",    u"imSKata",  u"imKata",    u"imChinese",  u"imSHanguel", u"imHanguel"};

template <size_t N> Integer IdentIndex(const Char* const (&names)[N], const String& ident) {
    for (size_t i = 0; i < N; ++i)
        if (ident == names[i]) return Integer(i);
    // Nothing is returned after this call, so it has to leave by an exception.
    TReader::PropValueError();
}

[[noreturn]] void UnknownProperty(const String& name) { throw EReadError(u"Property " + name + u" does not exist"); }

// The prefix lets one routine serve both "Font." and "Title.Font."; what follows it must stay
// among the names ReadFont knows.
void WriteFont(TWriter& w, const String& prefix, TFont* f) {
    w.WriteStr(prefix + u"Name");
    w.WriteString(f->Name());
    w.WriteStr(prefix + u"Height");
    w.WriteInteger(f->Height());
    w.WriteStr(prefix + u"Color");
    w.WriteInteger(Integer(f->Color()));
    w.WriteStr(prefix + u"Style");
    // The style set travels as a plain integer bit mask; ReadFont keeps only its low four bits, so
    // 0x13 would come back as 0x3.
    w.WriteInteger(Integer(f->Style().Bits()));
}

// Reads one font property (Suffix after "Font."); false when the name is not a font's.
bool ReadFont(TReader& r, const String& suffix, TFont* f) {
    // A value is consumed only once its name has matched, so on false the reader still stands
    // before the value. Heights are clamped: -5000 becomes -4096.
    if (suffix == u"Name") f->SetName(r.ReadString());
    else if (suffix == u"Height") f->SetHeight(std::clamp(r.ReadInteger(), -4096, 4096));
    else if (suffix == u"Color") f->SetColor(TColor(r.ReadInteger()));
    else if (suffix == u"Style") f->SetStyle(TFontStyles::FromBits(uint32_t(r.ReadInteger()) & 0xF));
    else return false;
    return true;
}

void WriteColumn(TWriter& w, TColumn* c) {
    // The title's values are tested directly against this set, while the column's own go through
    // their Is...Stored methods.
    const TColumnValues v = c->AssignedValues();
    if (c->IsAlignmentStored()) {
        w.WriteStr(u"Alignment");
        w.WriteIdent(cAlignNames[c->Alignment()]);
    }
    if (c->ButtonStyle() != cbsAuto) {
        w.WriteStr(u"ButtonStyle");
        w.WriteIdent(cButtonNames[c->ButtonStyle()]);
    }
    if (c->IsColorStored()) {
        w.WriteStr(u"Color");
        w.WriteInteger(Integer(c->Color()));
    }
    // A count of 7 is left out, so reading relies on a newly added column already having 7.
    if (c->DropDownRows() != 7) {
        w.WriteStr(u"DropDownRows");
        w.WriteInteger(Int64(c->DropDownRows()));
    }
    if (!c->RawExpanded()) {
        w.WriteStr(u"Expanded");
        w.WriteBoolean(false);
    }
    if (!c->FieldName().empty()) {
        w.WriteStr(u"FieldName");
        w.WriteString(c->FieldName());
    }
    if (c->IsFontStored()) WriteFont(w, u"Font.", c->Font());
    if (c->IsImeModeStored()) {
        w.WriteStr(u"ImeMode");
        w.WriteIdent(cImeNames[c->ImeMode()]);
    }
    if (c->IsImeNameStored()) {
        w.WriteStr(u"ImeName");
        w.WriteString(c->ImeName());
    }
    // An empty pick list writes nothing, not even its name.
    if (c->HasPickList() && c->PickList()->Count() > 0) {
        w.WriteStr(u"PickList.Strings");
        w.WriteListBegin();
        for (Integer i = 0; i < c->PickList()->Count(); ++i) w.WriteString(c->PickList()->Strings(i));
        w.WriteListEnd();
    }
    if (c->IsReadOnlyStored()) {
        w.WriteStr(u"ReadOnly");
        w.WriteBoolean(c->ReadOnly());
    }
    TColumnTitle* t = c->Title();
    if (v.Contains(cvTitleAlignment)) {
        w.WriteStr(u"Title.Alignment");
        w.WriteIdent(cAlignNames[t->Alignment()]);
    }
    if (v.Contains(cvTitleCaption)) {
        w.WriteStr(u"Title.Caption");
        w.WriteString(t->Caption());
    }
    if (v.Contains(cvTitleColor)) {
        w.WriteStr(u"Title.Color");
        w.WriteInteger(Integer(t->Color()));
    }
    if (v.Contains(cvTitleFont)) WriteFont(w, u"Title.Font.", t->Font());
    if (c->IsWidthStored()) {
        w.WriteStr(u"Width");
        w.WriteInteger(c->RealWidth());
    }
    if (!c->RawVisible()) {
        w.WriteStr(u"Visible");
        w.WriteBoolean(false);
    }
}
} // namespace

// For two columns the output is vaCollection, begin, properties, end, begin, properties, end, and
// a last end.
void TDBGridColumns::WriteCollection(TWriter& w) {
    w.WriteValue(vaCollection);
    for (Integer i = 0; i < Count(); ++i) {
        w.WriteListBegin();
        WriteColumn(w, Items(i));
        // Written inside the column's own list, so these names reach ReadColumnProperty and fall
        // through to ReadStreamProperty there.
        Items(i)->WriteStreamProperties(w);
        w.WriteListEnd();
    }
    // Closes the collection itself; vaCollection opened it, so no WriteListBegin pairs with this
    // end.
    w.WriteListEnd();
}

// Replaces the contents in place. An exception leaves the columns read so far in the set, which is
// why LoadFromStream reads into a separate one.
void TDBGridColumns::ReadCollection(TReader& r) {
    r.CheckValue(vaCollection);
    BeginUpdate();
    try {
        Clear();
        while (!r.EndOfList()) {
            // Checked before Add, so a set may reach 4096 columns and only a further one raises.
            if (Count() >= cMaxColumns) TReader::PropValueError();
            r.ReadListBegin();
            TColumn* c = Add();
            while (!r.EndOfList()) ReadColumnProperty(r, c, r.ReadStr());
            r.ReadListEnd();
        }
        r.ReadListEnd();
    } catch (...) {
        // The update count must be balanced on the failing path too, before the exception goes on.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Mostly stores into the fields directly instead of through setters, and then includes the
// matching cv flag that marks the value as assigned. Because the value is read first, a bad
// identifier raises before field or flag changes.
void TDBGridColumns::ReadColumnProperty(TReader& r, TColumn* c, const String& name) {
    if (name == u"Alignment") {
        c->FAlignment = TAlignment(IdentIndex(cAlignNames, r.ReadIdent()));
        c->FAssignedValues.Include(cvAlignment);
    } else if (name == u"ButtonStyle") {
        c->FButtonStyle = TColumnButtonStyle(IdentIndex(cButtonNames, r.ReadIdent()));
    } else if (name == u"Color") {
        c->FColor = TColor(r.ReadInteger());
        c->FAssignedValues.Include(cvColor);
    } else if (name == u"DropDownRows") {
        // Clamping before the cast keeps a negative number from turning into a huge unsigned one:
        // -3 gives 0, and 5000 gives 1000.
        c->FDropDownRows = Cardinal(std::clamp(r.ReadInteger(), 0, 1000));
    } else if (name == u"Expanded") {
        c->FExpanded = r.ReadBoolean();
    } else if (name == u"FieldName") {
        c->SetFieldName(r.ReadString());
    } else if (name.rfind(u"Font.", 0) == 0) {
        TNotifyEvent save = c->FFont->OnChange;
        // The handler is detached so that the font setters called by ReadFont don't trigger it
        // during the read.
        c->FFont->OnChange = nullptr;
        // "Font." is five characters long, so "Font.Height" passes on "Height".
        const bool known = ReadFont(r, name.substr(5), c->FFont.get());
        c->FFont->OnChange = save;
        if (!known) UnknownProperty(name);
        c->FAssignedValues.Include(cvFont);
        c->FIsFontScaled = false;
    } else if (name == u"ImeMode") {
        c->FImeMode = TImeMode(IdentIndex(cImeNames, r.ReadIdent()));
        c->FAssignedValues.Include(cvImeMode);
    } else if (name == u"ImeName") {
        c->FImeName = r.ReadString();
        c->FAssignedValues.Include(cvImeName);
    } else if (name == u"PickList.Strings") {
        TStrings* list = c->PickList();
        // The streamed strings replace what the list held instead of being appended.
        list->Clear();
        r.ReadListBegin();
        while (!r.EndOfList()) {
            if (list->Count() >= cMaxPickItems) TReader::PropValueError();
            list->Add(r.ReadString());
        }
        r.ReadListEnd();
    } else if (name == u"ReadOnly") {
        c->FReadonly = r.ReadBoolean();
        c->FAssignedValues.Include(cvReadOnly);
    } else if (name == u"Title.Alignment") {
        c->FTitle->FAlignment = TAlignment(IdentIndex(cAlignNames, r.ReadIdent()));
        c->FAssignedValues.Include(cvTitleAlignment);
    } else if (name == u"Title.Caption") {
        c->FTitle->FCaption = r.ReadString();
        c->FAssignedValues.Include(cvTitleCaption);
    } else if (name == u"Title.Color") {
        c->FTitle->FColor = TColor(r.ReadInteger());
        c->FAssignedValues.Include(cvTitleColor);
    } else if (name.rfind(u"Title.Font.", 0) == 0) {
        TFont* f = c->FTitle->FFont.get();
        TNotifyEvent save = f->OnChange;
        f->OnChange = nullptr;
        // Eleven characters are cut off here, the length of "Title.Font.".
        const bool known = ReadFont(r, name.substr(11), f);
        f->OnChange = save;
        if (!known) UnknownProperty(name);
        c->FAssignedValues.Include(cvTitleFont);
        c->FTitle->FIsFontScaled = false;
    } else if (name == u"Width") {
        // Limits the width to -1 through 1048576, so -50 is stored as -1.
        c->FWidth = std::clamp(r.ReadInteger(), -1, 1 << 20);
        c->FAssignedValues.Include(cvWidth);
    } else if (name == u"Visible") {
        c->FVisible = r.ReadBoolean();
    } else if (!c->ReadStreamProperty(r, name)) {
        // Reached only when the column's own ReadStreamProperty has declined the name as well.
        UnknownProperty(name);
    }
}

void TColumnsWrapper::DefineProperties(TFiler* Filer) {
    TComponent::DefineProperties(Filer);
    Filer->DefineProperty(
        u"Columns",
        [this](TReader& r) {
            // Without a set to fill, the property counts as invalid.
            if (!FColumns) TReader::PropValueError();
            FColumns->ReadCollection(r);
            // Set only after the whole collection was read; LoadFromStream tests it through
            // ColumnsRead.
            FRead = true;
        },
        [this](TWriter& w) { FColumns->WriteCollection(w); }, FColumns != nullptr);
}

void TDBGridColumns::SaveToStream(TStream* S) {
    TColumnsWrapper wrapper(nullptr);
    wrapper.SetColumns(this);
    WriteComponentToStream(S, &wrapper);
}

void TDBGridColumns::SaveToFile(const String& Name) {
    TFileStream f(Name, fmCreate);
    SaveToStream(&f);
}

void TDBGridColumns::LoadFromStream(TStream* S) {
    // With a grid, the grid makes the temporary set, so it has the grid's own kind; without one, a
    // plain set with the same column class is used.
    std::unique_ptr<TDBGridColumns> loaded(FGrid ? FGrid->CreateColumns() : new TDBGridColumns(nullptr, FColumnClass));
    // The set read is of the grid's kind but no part of the grid: its changes lay out no columns of the grid (whose
    // handlers could refuse the read half way or free the grid), and freeing it asks no grid that a handler freed.
    loaded->FGrid = nullptr;
    // Declared after the loaded set and thus destroyed before it, so the wrapper never outlives
    // the columns it points to.
    TColumnsWrapper wrapper(nullptr);
    wrapper.SetColumns(loaded.get());
    ReadComponentFromStream(S, &wrapper);
    // A stream that held no column set is no column stream.
    if (!wrapper.ColumnsRead()) throw EReadError(u"Invalid stream format");
    // Any exception above skips this line, so the live set changes only after a complete read.
    Assign(loaded.get());
}

void TDBGridColumns::LoadFromFile(const String& Name) {
    // Others may read the file meanwhile but not write to it.
    TFileStream f(Name, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&f);
}

// ---- The grid's "Columns" property ------------------------------------------------------------------------------
void TQVclCustomDBGrid::DefineProperties(TFiler* Filer) {
    TQVclCustomGrid::DefineProperties(Filer);
    Filer->DefineProperty(
        u"Columns",
        [this](TReader& r) {
            // Empties the set even before ReadCollection checks the value type.
            FColumns->Clear();
            FColumns->ReadCollection(r);
        },
        [this](TWriter& w) {
            // The state is tested again at the time of writing. Columns that are not customized
            // give an empty collection, which ReadCollection takes as zero columns.
            if (FColumns->State() == csCustomized) FColumns->WriteCollection(w);
            else {
                w.WriteValue(vaCollection);
                w.WriteListEnd();
            }
        },
        FColumns->State() == csCustomized);
}
