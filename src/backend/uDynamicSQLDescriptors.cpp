/*
 * Stores descriptions of dynamic SQL, program points, their relations, templates and field infos
 * as versioned streams, and gives iterators that list, create and delete several of these by
 * packed GUID. Each WriteData fixes a field order that its ReadData follows, with version tests
 * for fields that older streams lack. The iterators open a descriptor on its item while making it,
 * so callers receive it loaded. Above them sits a process-wide pair of maps, program point to name
 * and dynamic source to program point, which the first request fills under a lock and
 * FreeProgPoints drops. The registration at the end must run before streams can name these
 * classes.
 */
#include "backend/uDynamicSQLDescriptors.h"

#include <algorithm>
#include <mutex>

#include "backend/uSql.h"
#include "persist/uParams.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "runtime/iQRLGuids.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLStrings.h"
#include "system/uLogs.h"

namespace {

// The position is the bit number in the set: CZ is bit 0, SK bit 1 and CH bit 2. Both conversions
// below loop over these three, so the array and the loops must change together.
const char16_t* const cLegislativeCodes[] = {u"CZ", u"SK", u"CH"};
// The empty set: the empty text stands for every legislative.
const String cNoLegislative = u"NONE";

// Frees a list's items in their order, first to last, then empties it.
template <class T> void FreeFirstToLast(std::vector<std::unique_ptr<T>>& AList) {
    // clear() alone does not promise any order of destruction, hence the explicit resets.
    for (auto& item : AList) item.reset();
    AList.clear();
}

// Finds the owning entry by its raw pointer and erases it, which frees the item. A pointer the
// list does not own is ignored.
template <class T> void EraseOwned(std::vector<std::unique_ptr<T>>& AList, T* AItem) {
    auto it = std::find_if(AList.begin(), AList.end(), [&](const std::unique_ptr<T>& p) { return p.get() == AItem; });
    if (it != AList.end()) AList.erase(it);
}

void JoinLog(TQxFineLogLevel ALevel, const String& AText) {
    if (TQxCustomLog* log = GetNamedLog(u"DataProtectionReportExport")) CFxLog::Log(log, ALevel, AText);
}

} // namespace

// Empty text gives the full set and NONE the empty one. Otherwise the pieces between commas are
// trimmed and compared without regard to case, so "cz, SK" sets bits 0 and 1. An unknown code
// fails the assertion, and so does the empty piece after a trailing comma.
TQxLegislatives LegislativesFromText(const String& AText) {
    TQxLegislatives r;
    if (AText.empty()) return r.set();
    if (SameText(Trim(AText), cNoLegislative)) return r;
    size_t from = 0;
    for (;;) {
        const size_t comma = AText.find(u',', from);
        const String piece = Trim(AText.substr(from, comma == String::npos ? String::npos : comma - from));
        bool known = false;
        for (size_t i = 0; i < 3; ++i)
            if (SameText(piece, cLegislativeCodes[i])) {
                r.set(i);
                known = true;
            }
        QX_ASSERT(known);
        if (comma == String::npos) break;
        from = comma + 1;
    }
    return r;
}

// The inverse of LegislativesFromText: bits 0 and 2 give "CZ, CH". The full set must become the
// empty text and not the list of all codes, and the empty set needs its own word because the empty
// text is taken.
String LegislativesToText(const TQxLegislatives& ASet) {
    if (ASet.all()) return String();
    if (ASet.none()) return cNoLegislative;
    String r;
    for (size_t i = 0; i < 3; ++i)
        if (ASet.test(i)) r += (r.empty() ? String() : String(u", ")) + cLegislativeCodes[i];
    return r;
}

// Finds the alias and field that the joined table is tied to. Up to ON the last identifier seen is
// kept as the joined alias; after it, identifiers fill the slots as alias, field, alias, field,
// and AND or OR ends a group. For JOIN T B ON B.X = A.Y the joined alias is B, the slots are B, X,
// A, Y, and the result is alias A with field Y.
bool TQxSQLJoin::FindParentBinding(const String& AFragment, TQxSQLJoinBindingResult& ABindingResult) {
    JoinLog(llDebug, u"Parse SQL JOIN Fragment: \"" + AFragment + u"\"");
    ABindingResult = {};
    try {
        String joined, foundField, foundAlias;
        String slots[4];
        Integer used = 0;
        bool afterOn = false;
        // The joined alias may stand on either side of the comparison; the opposite side is the
        // one reported. If it stands on neither, the field is emptied, which marks the group as no
        // binding.
        auto bind = [&] {
            foundField.clear();
            if (SameText(joined, slots[0])) {
                foundAlias = slots[2];
                foundField = slots[3];
            } else if (SameText(joined, slots[2])) {
                foundAlias = slots[0];
                foundField = slots[1];
            }
        };
        // More than four parts in one group is not a plain comparison of two fields. Everything
        // found so far is dropped, and the slots are cleared too, so the bind after the loop finds
        // nothing in them.
        auto tooMany = [&] {
            foundField.clear();
            foundAlias.clear();
            for (String& s : slots) s.clear();
        };
        bool stopped = false;
        for (auto t = TQxSqlTokenizer::New(AFragment); !t->GetEOF() && !stopped; t->Next()) {
            const TQxSqlToken kind = t->GetCurrent()->GetToken();
            if (!afterOn) {
                if (kind == nstIdent) joined = t->GetCurrent()->GetValue();
                else if (kind == nstOn) afterOn = true;
                continue;
            }
            switch (kind) {
            case nstWhiteSpace: break;
            case nstAnd:
            case nstOr:
                bind();
                used = 0;
                break;
            case nstIdent:
            case nstString:
                if (used >= 4) {
                    tooMany();
                    stopped = true;
                } else {
                    slots[used++] = t->GetCurrent()->GetValue();
                }
                break;
            case nstParameter:
                // a parameter stands for an alias and a field that bind to nothing
                if (used > 2) {
                    tooMany();
                    stopped = true;
                } else {
                    // It takes two slots so that the other side keeps its place: B.X = :P gives B,
                    // X and two empty slots. Binding B then yields an empty field, which counts as
                    // nothing found.
                    slots[used++].clear();
                    slots[used++].clear();
                }
                break;
            default: break;
            }
        }
        // The last group still waits in the slots, because no AND or OR followed it; a fragment
        // with a single comparison is bound only here. It is left out when an earlier group has
        // already given a field.
        if (Trim(foundField).empty()) bind();
        ABindingResult.Alias = foundAlias;
        ABindingResult.FieldName = foundField;
        // True means that the fragment could be read, not that a binding exists; an empty
        // FieldName tells the caller there is none.
        return true;
    } catch (const Exception&) {
        ABindingResult = {};
        JoinLog(llException, u"Parse SQL JOIN Error.");
        return false;
    }
}

// Parses the join text on the first request and keeps the result, with fTryMakeMater marking it as
// settled. JoinSQL therefore has to be in place before the first call. A parse that fails leaves
// the flag false, and the next call tries again.
TQxSQLJoinBindingResult TQxDynamicSQLAliasDesc::SQLJoinBinding() {
    if (fTryMakeMater) return fBinding;
    // An alias without join text is settled at once with an empty binding, and no tokenizer is
    // started for it.
    if (Trim(JoinSQL).empty()) {
        fTryMakeMater = true;
        fBinding = {};
        return fBinding;
    }
    IPtr<IQxSQLJoin> join(new TQxSQLJoin);
    fTryMakeMater = join->FindParentBinding(JoinSQL, fBinding);
    return fBinding;
}

TQxDynamicSQLDatasetDesc::TQxDynamicSQLDatasetDesc() = default;

TQxDynamicSQLDatasetDesc::~TQxDynamicSQLDatasetDesc() {
    fFields.clear();
    fAliases.clear();
}

TQxDynamicSQLFieldDesc* TQxDynamicSQLDatasetDesc::GetFields(Integer AIndex) const {
    QX_ASSERT(AIndex >= 0 && AIndex < FieldCount());
    return fFields[AIndex].get();
}

// The data set owns the field, and the returned pointer stays valid while the list grows, because
// only the owning pointers move. It ends with DeleteField or with the data set. Expression holds a
// random text until the caller sets it.
TQxDynamicSQLFieldDesc* TQxDynamicSQLDatasetDesc::NewField() {
    fFields.push_back(std::make_unique<TQxDynamicSQLFieldDesc>());
    fFields.back()->Expression = QRLString::Random(8);
    return fFields.back().get();
}

void TQxDynamicSQLDatasetDesc::DeleteField(TQxDynamicSQLFieldDesc* AField) { EraseOwned(fFields, AField); }

// Compares without regard to case and returns the first match in list order, or nil.
TQxDynamicSQLFieldDesc* TQxDynamicSQLDatasetDesc::FieldByName(const String& AName) const {
    for (const auto& f : fFields)
        if (SameText(f->FieldName, AName)) return f.get();
    return nullptr;
}

TQxDynamicSQLAliasDesc* TQxDynamicSQLDatasetDesc::GetAliases(Integer AIndex) const {
    QX_ASSERT(AIndex >= 0 && AIndex < AliasCount());
    return fAliases[AIndex].get();
}

TQxDynamicSQLAliasDesc* TQxDynamicSQLDatasetDesc::NewAlias() {
    fAliases.push_back(std::make_unique<TQxDynamicSQLAliasDesc>());
    return fAliases.back().get();
}

void TQxDynamicSQLDatasetDesc::DeleteAlias(TQxDynamicSQLAliasDesc* AAlias) { EraseOwned(fAliases, AAlias); }

// Each FROM outside parentheses opens a block, which needs {JOIN} (value 2) and one of {WHERE} or
// {ANDWHERE} (value 1), together 3. In a UNION whose second half lacks {JOIN} the blocks are 3 and
// 1, and the answer is false. Marks inside parentheses belong to subqueries and do not count. A
// text without any FROM has no blocks and answers true.
bool TQxDynamicSQLDatasetDesc::MatchingJoinWhereMarks() const {
    std::vector<int> blocks;
    Integer depth = 0;
    for (auto t = TQxSqlTokenizer::New(SQL); !t->GetEOF(); t->Next()) {
        const TQxSqlToken kind = t->GetCurrent()->GetToken();
        if (kind == nstLeftParen) ++depth;
        else if (kind == nstRightParen) --depth;
        else if (kind == nstFrom && depth == 0) blocks.push_back(0);
        else if (kind == nstReplacement2 && depth == 0 && !blocks.empty()) {
            const String v = t->GetCurrent()->GetValue();
            if (SameText(v, u"{WHERE}") || SameText(v, u"{ANDWHERE}")) blocks.back() |= 1;
            else if (SameText(v, u"{JOIN}")) blocks.back() |= 2;
        }
    }
    return std::all_of(blocks.begin(), blocks.end(), [](int b) { return b == 3; });
}

// Collects the names that follow a colon, each once and in order of first appearance. The
// comparison is exact, so :ID, :Id and again :ID give "ID,Id".
String TQxDynamicSQLDatasetDesc::MasterFields() const {
    auto nameChar = [](Char c) {
        return c == u'$' || c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    };
    std::vector<String> names;
    for (size_t i = 0; i < SQL.size(); ++i) {
        if (SQL[i] != u':') continue;
        size_t j = i + 1;
        while (j < SQL.size() && nameChar(SQL[j])) ++j;
        String name = SQL.substr(i + 1, j - i - 1);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
        // Moves to the last character of the name, and the loop's own step then goes past it.
        // After a colon without a name this is the colon itself, so the scan still advances.
        i = j - 1;
    }
    String r;
    for (size_t i = 0; i < names.size(); ++i) r += (i ? u"," : u"") + names[i];
    return r;
}

TQxDynamicSQLConditionKindParamDesc::TQxDynamicSQLConditionKindParamDesc(TQxDynSQLConditionKind AKind)
    : fKind(AKind), fSQL(std::make_unique<TStringList>()) {}

TQxDynamicSQLConditionKindParamDesc::~TQxDynamicSQLConditionKindParamDesc() = default;

TStrings* TQxDynamicSQLConditionKindParamDesc::SQL() const { return fSQL.get(); }

// The object keeps its own list and AValue stays with the caller. Passing nil empties the list.
// SetParams and SetDescription of the condition work the same way.
void TQxDynamicSQLConditionKindParamDesc::SetSQL(TStrings* AValue) {
    if (AValue) fSQL->Assign(AValue);
    else fSQL->Clear();
}

TQxDynamicSQLConditionDesc::TQxDynamicSQLConditionDesc()
    : fParams(std::make_unique<TStringList>()), fDescription(std::make_unique<TStringList>()) {}

TQxDynamicSQLConditionDesc::~TQxDynamicSQLConditionDesc() = default;

TStrings* TQxDynamicSQLConditionDesc::Params() const { return fParams.get(); }

void TQxDynamicSQLConditionDesc::SetParams(TStrings* AValue) {
    if (AValue) fParams->Assign(AValue);
    else fParams->Clear();
}

TStrings* TQxDynamicSQLConditionDesc::Description() const { return fDescription.get(); }

void TQxDynamicSQLConditionDesc::SetDescription(TStrings* AValue) {
    if (AValue) fDescription->Assign(AValue);
    else fDescription->Clear();
}

TQxDynamicSQLConditionKindParamDesc* TQxDynamicSQLConditionDesc::GetKindParams(TQxDynSQLConditionKind AKind) const {
    for (const auto& k : fKindParams)
        if (k->Kind() == AKind) return k.get();
    return nullptr;
}

// Keeps one entry per kind: asking for a kind that exists returns that entry. ReadData relies on
// this, so a kind named twice in a stream ends with the later text instead of two entries.
TQxDynamicSQLConditionKindParamDesc* TQxDynamicSQLConditionDesc::NewKindParams(TQxDynSQLConditionKind AKind) {
    if (auto* existing = GetKindParams(AKind)) return existing;
    fKindParams.push_back(std::make_unique<TQxDynamicSQLConditionKindParamDesc>(AKind));
    return fKindParams.back().get();
}

// ---- descriptors

namespace {

// The stream holds 16 bytes with the lowest byte of D1, D2 and D3 first and D4 as it stands.
// Taking the bytes out by shifts gives the same stream whatever the byte order of the processor. A
// D1 of 0x01020304 is written as 04 03 02 01.
void WriteGuid(TQxWriter* AWriter, const TGUID& AGuid) {
    Byte b[16];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<Byte>(AGuid.D1 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[4 + i] = static_cast<Byte>(AGuid.D2 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[6 + i] = static_cast<Byte>(AGuid.D3 >> (8 * i));
    for (int i = 0; i < 8; ++i) b[8 + i] = AGuid.D4[i];
    AWriter->Write(b, 16);
}

TGUID ReadGuid(TQxReader* AReader) {
    Byte b[16];
    AReader->Read(b, 16);
    TGUID g;
    // The bytes are widened before the shifts, because b[3] << 24 on a plain int could run into
    // the sign bit.
    g.D1 = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
    g.D2 = static_cast<uint16_t>(b[4] | b[5] << 8);
    g.D3 = static_cast<uint16_t>(b[6] | b[7] << 8);
    for (int i = 0; i < 8; ++i) g.D4[i] = b[8 + i];
    return g;
}

String LinesText(TStrings* ALines) { return ALines->Text(); }

// A count read from a stream; a negative one is a damaged stream.
Integer ReadCount(TQxReader* AReader) {
    const Integer n = AReader->ReadInteger();
    if (n < 0) throw EReadError(u"Invalid property value");
    return n;
}

template <class T> T* Owned(const std::vector<std::unique_ptr<T>>& AList, Integer AIndex) {
    QX_ASSERT(AIndex >= 0 && AIndex < static_cast<Integer>(AList.size()));
    return AList[AIndex].get();
}

} // namespace

void TQxCustomDynamicDescriptor::ReadData(TQxReader* Reader) {
    TQxPersistCustomDescriptor::ReadData(Reader);
    System = Reader->ReadBoolean();
    // Version 1 streams hold no such text. Reading one regardless would consume the next field and
    // put everything behind it out of step.
    if (ReadVersion() > 1) NationalLocalization = Reader->ReadString();
}

void TQxCustomDynamicDescriptor::WriteData(TQxWriter* Writer) {
    TQxPersistCustomDescriptor::WriteData(Writer);
    Writer->WriteBoolean(System);
    Writer->WriteString(NationalLocalization);
}

void TQxCustomDynamicDescriptor::ClearData() {
    TQxPersistCustomDescriptor::ClearData();
    System = false;
    NationalLocalization.clear();
}

TQxDynamicSQLDescriptor::TQxDynamicSQLDescriptor(const IPtr<IQxApplicationContext>& AAppContext)
    : TQxCustomDynamicDescriptor(AAppContext) {}

// Inside a destructor a virtual call would not go below this class either; the qualified name
// spells that out. The parts are thus freed in the order of FreeParts and not in the order of the
// members.
TQxDynamicSQLDescriptor::~TQxDynamicSQLDescriptor() { TQxDynamicSQLDescriptor::ClearData(); }

void TQxDynamicSQLDescriptor::ClearData() {
    TQxCustomDynamicDescriptor::ClearData();
    FreeParts();
}

// Frees conditions, data sets and keys in that order, each list from first to last. Pointers
// handed out by GetDataSets, GetConditions, GetKeys and the New methods are invalid afterwards.
void TQxDynamicSQLDescriptor::FreeParts() {
    FreeFirstToLast(fConditions);
    FreeFirstToLast(fDataSets);
    FreeFirstToLast(fKeys);
}

TQxDynamicSQLDatasetDesc* TQxDynamicSQLDescriptor::GetDataSets(Integer AIndex) const { return Owned(fDataSets, AIndex); }
TQxDynamicSQLConditionDesc* TQxDynamicSQLDescriptor::GetConditions(Integer AIndex) const {
    return Owned(fConditions, AIndex);
}
TQxDynamicSQLKeyDesc* TQxDynamicSQLDescriptor::GetKeys(Integer AIndex) const { return Owned(fKeys, AIndex); }

// Appends at the end, because conditions and keys refer to a data set by its index; inserting
// anywhere else would shift those references. The name is random until the caller sets one.
TQxDynamicSQLDatasetDesc* TQxDynamicSQLDescriptor::NewDataSet() {
    fDataSets.push_back(std::make_unique<TQxDynamicSQLDatasetDesc>());
    fDataSets.back()->Name = QRLString::Random(8);
    return fDataSets.back().get();
}

TQxDynamicSQLConditionDesc* TQxDynamicSQLDescriptor::NewCondition() {
    fConditions.push_back(std::make_unique<TQxDynamicSQLConditionDesc>());
    fConditions.back()->ID = QRLString::Random(8);
    return fConditions.back().get();
}

TQxDynamicSQLKeyDesc* TQxDynamicSQLDescriptor::NewKey() {
    fKeys.push_back(std::make_unique<TQxDynamicSQLKeyDesc>());
    fKeys.back()->ID = QRLString::Random(8);
    return fKeys.back().get();
}

void TQxDynamicSQLDescriptor::DeleteDataSet(TQxDynamicSQLDatasetDesc* ADataSet) {
    auto it = std::find_if(fDataSets.begin(), fDataSets.end(), [&](const auto& p) { return p.get() == ADataSet; });
    if (it == fDataSets.end()) return;
    // The index is taken before the erase, which invalidates the iterator.
    const Integer index = static_cast<Integer>(it - fDataSets.begin());
    fDataSets.erase(it);
    // Later data sets move down by one and the references must follow. After deleting index 1, a
    // reference to 3 becomes 2, a reference to 0 stays, and a reference to the deleted 1 falls
    // back to 0.
    auto renumber = [index](Integer& ADataSet) {
        if (ADataSet == index) ADataSet = 0;
        else if (ADataSet > index) --ADataSet;
    };
    for (auto& c : fConditions) renumber(c->DataSet);
    for (auto& k : fKeys) renumber(k->DataSet);
}

void TQxDynamicSQLDescriptor::DeleteCondition(TQxDynamicSQLConditionDesc* ACondition) { EraseOwned(fConditions, ACondition); }
void TQxDynamicSQLDescriptor::DeleteKey(TQxDynamicSQLKeyDesc* AKey) { EraseOwned(fKeys, AKey); }

TQxDynamicSQLDatasetDesc* TQxDynamicSQLDescriptor::DataSetByName(const String& AName) const {
    for (const auto& d : fDataSets)
        if (SameText(d->Name, AName)) return d.get();
    return nullptr;
}

TQxDynamicSQLConditionDesc* TQxDynamicSQLDescriptor::GetCondition(const String& AName) const {
    for (const auto& c : fConditions)
        if (SameText(c->ID, AName)) return c.get();
    return nullptr;
}

// Unlike data sets and conditions, keys are compared with exact case and together with the data
// set index, so the same ID can serve different data sets.
TQxDynamicSQLKeyDesc* TQxDynamicSQLDescriptor::GetKey(const String& AName, Integer ADataSet) const {
    for (const auto& k : fKeys)
        if (k->ID == AName && k->DataSet == ADataSet) return k.get();
    return nullptr;
}

// The stream carries no field names, so ReadData must consume exactly this sequence. A new field
// has to be added at the same place in both methods, with the version raised and a test for it on
// the reading side.
void TQxDynamicSQLDescriptor::WriteData(TQxWriter* Writer) {
    TQxCustomDynamicDescriptor::WriteData(Writer);
    Writer->WriteString(Name);
    WriteGuid(Writer, ControllerCLSID);
    Writer->WriteBoolean(SingleKeys);
    Writer->WriteInteger(ConditionCount());
    for (const auto& c : fConditions) {
        Writer->WriteString(c->ID);
        Writer->WriteInteger(c->DataSet);
        Writer->WriteString(c->ParentID);
        Writer->WriteInteger(static_cast<Integer>(c->DataType));
        Writer->WriteInteger(c->SpecialSubtype);
        Writer->WriteString(c->Caption);
        Writer->WriteString(LinesText(c->Params()));
        Writer->WriteString(c->Template);
        Writer->WriteString(c->Alias);
        Writer->WriteString(c->NationalLocalization);
        // The kinds have no count in front: pairs of number and text stand between list marks.
        // Walking the range of the enumeration writes them in ascending order, whatever order they
        // were added in.
        Writer->WriteListBegin();
        for (int kind = ckUnknown; kind <= ckNull; ++kind)
            if (auto* k = c->GetKindParams(static_cast<TQxDynSQLConditionKind>(kind))) {
                Writer->WriteInteger(kind);
                Writer->WriteString(LinesText(k->SQL()));
            }
        Writer->WriteListEnd();
    }
    Writer->WriteInteger(DataSetCount());
    for (const auto& d : fDataSets) {
        Writer->WriteString(d->Name);
        Writer->WriteString(d->SQL);
        Writer->WriteString(d->Master);
        Writer->WriteString(d->DisplayLabel);
        Writer->WriteString(d->NationalLocalization);
        Writer->WriteInteger(d->AliasCount());
        for (Integer i = 0; i < d->AliasCount(); ++i) {
            TQxDynamicSQLAliasDesc* a = d->GetAliases(i);
            Writer->WriteString(a->Alias);
            Writer->WriteString(a->CLSID);
            Writer->WriteString(a->Prefix);
            Writer->WriteString(a->Description);
            Writer->WriteString(a->JoinSQL);
        }
        Writer->WriteInteger(d->FieldCount());
        for (Integer i = 0; i < d->FieldCount(); ++i) {
            TQxDynamicSQLFieldDesc* f = d->GetFields(i);
            Writer->WriteString(f->Expression);
            Writer->WriteString(f->FieldName);
            Writer->WriteString(f->DisplayLabel);
            Writer->WriteString(f->PackedCLSID);
            Writer->WriteInteger(f->FieldSize);
            Writer->WriteInteger(static_cast<Integer>(f->DataType));
            Writer->WriteString(f->NationalLocalization);
        }
    }
    Writer->WriteInteger(KeyCount());
    for (const auto& k : fKeys) {
        Writer->WriteString(k->ID);
        Writer->WriteString(k->SQL);
        Writer->WriteInteger(k->DataSet);
        Writer->WriteString(k->DisplayLabel);
        Writer->WriteString(k->NationalLocalization);
        Writer->WriteBoolean(k->Hidden);
    }
}

// Follows WriteData field by field. The parts come from the New methods, and their random names
// are overwritten at once by the stored ones. Damaged input raises midway with some parts already
// made; in a refresh LoadAllOrNothing then loads its snapshot back.
void TQxDynamicSQLDescriptor::ReadData(TQxReader* Reader) {
    // a descriptor read again (a refresh) holds what was stored, never the parts twice
    FreeParts();
    TQxCustomDynamicDescriptor::ReadData(Reader);
    const Integer v = ReadVersion();
    Name = Reader->ReadString();
    ControllerCLSID = ReadGuid(Reader);
    // The presence of this flag is told by the type of the next value and not by the version. When
    // no Boolean follows, the value is already the condition count, which must stay unread, and
    // the flag is false.
    const TValueType next = Reader->NextValue();
    SingleKeys = (next == vaTrue || next == vaFalse) ? Reader->ReadBoolean() : false;
    Integer count = ReadCount(Reader);
    for (Integer i = 0; i < count; ++i) {
        TQxDynamicSQLConditionDesc* c = NewCondition();
        c->ID = Reader->ReadString();
        c->DataSet = Reader->ReadInteger();
        c->ParentID = Reader->ReadString();
        const Integer dataType = Reader->ReadInteger();
        // Checked before the cast, so a damaged stream cannot put a value outside the enumeration
        // into the condition.
        if (dataType < ctString || dataType > ctDynUserSQL) throw EReadError(u"Invalid property value");
        c->DataType = static_cast<TQxDynamicConditionDataType>(dataType);
        // Streams up to version 5 hold one more string here. It is read and dropped only to keep
        // the following fields in step.
        if (v <= 5) Reader->ReadString();
        c->SpecialSubtype = Reader->ReadInteger();
        c->Caption = Reader->ReadString();
        c->Params()->SetText(Reader->ReadString());
        c->Template = Reader->ReadString();
        c->Alias = Reader->ReadString();
        if (v > 1) c->NationalLocalization = Reader->ReadString();
        Reader->ReadListBegin();
        while (!Reader->EndOfList()) {
            const Integer kind = Reader->ReadInteger();
            if (kind < ckUnknown || kind > ckNull) throw EReadError(u"Invalid property value");
            c->NewKindParams(static_cast<TQxDynSQLConditionKind>(kind))->SQL()->SetText(Reader->ReadString());
        }
        Reader->ReadListEnd();
    }
    count = ReadCount(Reader);
    for (Integer i = 0; i < count; ++i) {
        TQxDynamicSQLDatasetDesc* d = NewDataSet();
        d->Name = Reader->ReadString();
        d->SQL = Reader->ReadString();
        d->Master = Reader->ReadString();
        d->DisplayLabel = Reader->ReadString();
        if (v > 1) d->NationalLocalization = Reader->ReadString();
        const Integer aliases = ReadCount(Reader);
        for (Integer j = 0; j < aliases; ++j) {
            TQxDynamicSQLAliasDesc* a = d->NewAlias();
            a->Alias = Reader->ReadString();
            a->CLSID = Reader->ReadString();
            a->Prefix = Reader->ReadString();
            a->Description = Reader->ReadString();
            // Join texts are present from version 5 on; an alias left without one gets an empty
            // binding from SQLJoinBinding.
            if (v >= 5) a->JoinSQL = Reader->ReadString();
        }
        const Integer fields = ReadCount(Reader);
        for (Integer j = 0; j < fields; ++j) {
            TQxDynamicSQLFieldDesc* f = d->NewField();
            f->Expression = Reader->ReadString();
            f->FieldName = Reader->ReadString();
            f->DisplayLabel = Reader->ReadString();
            f->PackedCLSID = Reader->ReadString();
            f->FieldSize = Reader->ReadInteger();
            const Integer dataType = Reader->ReadInteger();
            // dtInt64 is the highest data type accepted here, so a type placed after it in the
            // enumeration needs this bound moved as well.
            if (dataType < 0 || dataType > dtInt64) throw EReadError(u"Invalid property value");
            f->DataType = static_cast<TQxDataType>(dataType);
            if (v >= 2) f->NationalLocalization = Reader->ReadString();
        }
    }
    count = ReadCount(Reader);
    for (Integer i = 0; i < count; ++i) {
        TQxDynamicSQLKeyDesc* k = NewKey();
        k->ID = Reader->ReadString();
        k->SQL = Reader->ReadString();
        k->DataSet = Reader->ReadInteger();
        k->DisplayLabel = Reader->ReadString();
        if (v > 1) k->NationalLocalization = Reader->ReadString();
        // Hidden is present from version 3 on, the localization text before it from version 2 on.
        // The order of the two tests has to match the order of writing.
        if (v > 2) k->Hidden = Reader->ReadBoolean();
    }
}

// ---- program points, reporting groups, relations, templates, business-field info

void TQxCustomProgPointDescriptor::ReadData(TQxReader* Reader) {
    TQxCustomDynamicDescriptor::ReadData(Reader);
    Name = Reader->ReadString();
}

void TQxCustomProgPointDescriptor::WriteData(TQxWriter* Writer) {
    TQxCustomDynamicDescriptor::WriteData(Writer);
    Writer->WriteString(Name);
}

void TQxCustomProgPointDescriptor::ClearData() {
    TQxCustomDynamicDescriptor::ClearData();
    Name.clear();
}

void TQxRepGroupDescriptor::ReadData(TQxReader* Reader) {
    TQxCustomProgPointDescriptor::ReadData(Reader);
    // WriteData stores the site ID in every case, so the version this class writes has to be above
    // 3 for its own streams to be read back completely.
    if (ReadVersion() > 3) SiteID = ReadGuid(Reader);
}

void TQxRepGroupDescriptor::WriteData(TQxWriter* Writer) {
    TQxCustomProgPointDescriptor::WriteData(Writer);
    WriteGuid(Writer, SiteID);
}

void TQxRepGroupDescriptor::ClearData() {
    TQxCustomProgPointDescriptor::ClearData();
    SiteID = TGUID();
}

// Relations lie one level below their master, in the key made of the root key and the packed
// Master. Master must therefore be set before any key of the descriptor is built.
String TQxCustomProgPointRelationDescriptor::DescriptorKey() {
    String root = MasterRootKey();
    if (root.empty() || root.back() != u'\\') root += u'\\';
    return root + QRLGuid::Pack(Master);
}

bool TQxCustomProgPointRelationDescriptor::Open(const TGUID& AMaster, const TGUID& AID, TQxTypeOpen ATypeOpen) {
    const TGUID master = Master;
    // Set ahead of the inherited Open, which opens the relation below the key that DescriptorKey
    // derives from Master.
    Master = AMaster;
    try {
        return TQxPersistCustomDescriptor::Open(AID, ATypeOpen);
    } catch (...) {
        // a refused open keeps the master the descriptor had, as it keeps its ID
        Master = master;
        throw;
    }
}

// The parent key comes from Master, so it is pointed at AMaster first and keeps that value after
// the call.
bool TQxCustomProgPointRelationDescriptor::Delete(const TGUID& AMaster, const TGUID& AID) {
    Master = AMaster;
    return TQxPersistCustomDescriptor::Delete(AID);
}

TQxTemplateDescriptor::TQxTemplateDescriptor(const IPtr<IQxApplicationContext>& AAppContext)
    : TQxCustomDynamicDescriptor(AAppContext), fParams(std::make_unique<TStringList>()),
      fDescription(std::make_unique<TStringList>()), fConditionKinds(std::make_unique<TQxParameters>()) {}

TQxTemplateDescriptor::~TQxTemplateDescriptor() = default;

// Every field is read whatever the version. The description comes before the parameters, as in
// WriteData; both are plain texts, so a swap would raise no error and only exchange the two.
void TQxTemplateDescriptor::ReadData(TQxReader* Reader) {
    TQxCustomDynamicDescriptor::ReadData(Reader);
    Name = Reader->ReadString();
    DataType = Reader->ReadInteger();
    SpecialSubType = Reader->ReadInteger();
    Caption = Reader->ReadString();
    fDescription->SetText(Reader->ReadString());
    fParams->SetText(Reader->ReadString());
    DefaultAlias = Reader->ReadString();
    // The parameter list made by the constructor is the target of the read, as it is the source in
    // WriteData.
    Reader->ReadObject(fConditionKinds.get());
}

void TQxTemplateDescriptor::WriteData(TQxWriter* Writer) {
    TQxCustomDynamicDescriptor::WriteData(Writer);
    Writer->WriteString(Name);
    Writer->WriteInteger(DataType);
    Writer->WriteInteger(SpecialSubType);
    Writer->WriteString(Caption);
    Writer->WriteString(fDescription->Text());
    Writer->WriteString(fParams->Text());
    Writer->WriteString(DefaultAlias);
    Writer->WriteObject(fConditionKinds.get());
}

void TQxTemplateDescriptor::ClearData() {
    TQxCustomDynamicDescriptor::ClearData();
    Name.clear();
    DataType = 0;
    SpecialSubType = 0;
    Caption.clear();
    DefaultAlias.clear();
    fParams->Clear();
    fDescription->Clear();
    fConditionKinds->Clear();
}

TQxBOFieldInfoDescriptor::TQxBOFieldInfoDescriptor(const IPtr<IQxApplicationContext>& AAppContext)
    : TQxPersistCustomDescriptor(AAppContext) {}

TQxBOFieldInfoDescriptor::~TQxBOFieldInfoDescriptor() = default;

TQxBOFieldInfoDesc* TQxBOFieldInfoDescriptor::GetFieldInfo(Integer AIndex) const { return Owned(fInfos, AIndex); }

// A field code occurs once: an existing entry with the same code is freed, and pointers to it
// become invalid. The new entry goes to the end, so adding 5 to the codes 5, 7 leaves 7, 5.
TQxBOFieldInfoDesc* TQxBOFieldInfoDescriptor::NewFieldInfo(Integer AFieldCode, Integer ASecurityMask, bool AWithNull) {
    auto it = std::find_if(fInfos.begin(), fInfos.end(), [&](const auto& p) { return p->FieldCode() == AFieldCode; });
    if (it != fInfos.end()) fInfos.erase(it);
    fInfos.push_back(std::make_unique<TQxBOFieldInfoDesc>(AFieldCode, ASecurityMask, AWithNull));
    return fInfos.back().get();
}

void TQxBOFieldInfoDescriptor::DeleteFieldInfo(TQxBOFieldInfoDesc* AFieldInfo) { EraseOwned(fInfos, AFieldInfo); }

void TQxBOFieldInfoDescriptor::ReadData(TQxReader* Reader) {
    TQxPersistCustomDescriptor::ReadData(Reader);
    // Emptied before reading, so a repeated refresh does not list the entries twice.
    fInfos.clear();
    const Integer count = ReadCount(Reader);
    for (Integer i = 0; i < count; ++i) {
        const Integer code = Reader->ReadInteger();
        const Integer mask = Reader->ReadInteger();
        const bool withNull = Reader->ReadBoolean();
        fInfos.push_back(std::make_unique<TQxBOFieldInfoDesc>(code, mask, withNull));
    }
}

void TQxBOFieldInfoDescriptor::WriteData(TQxWriter* Writer) {
    TQxPersistCustomDescriptor::WriteData(Writer);
    Writer->WriteInteger(BOFieldInfoCount());
    for (const auto& i : fInfos) {
        Writer->WriteInteger(i->FieldCode());
        Writer->WriteInteger(i->SecurityMask());
        Writer->WriteBoolean(i->WithNull());
    }
}

void TQxBOFieldInfoDescriptor::ClearData() {
    TQxPersistCustomDescriptor::ClearData();
    fInfos.clear();
}

// ---- iterators

namespace {

// The iterator's key opened without creating it; its subkeys are the item names.
void LoadSubKeyNames(TQxCustomDescriptorIterator* AIterator, TStringList* ANames) {
    TQxRepository* r = AIterator->Repository();
    r->SetRootKey(ROOT);
    // When the key does not open, no names are added and the iterator simply counts no items.
    if (r->OpenKey(AIterator->Key(), false)) r->GetKeyNames(ANames);
}

// A listed item, named by its packed GUID, opened for reading.
std::unique_ptr<TQxCustomDescriptor> OpenedForReading(std::unique_ptr<TQxCustomDescriptor> ADescriptor,
                                                      const String& AName) {
    // A nil descriptor, made when the item has no key, fails the cast and is returned as nil. An
    // item whose data cannot be read is still returned, so callers that need the data should look
    // at IsOpen().
    if (auto* p = dynamic_cast<TQxPersistCustomDescriptor*>(ADescriptor.get()))
        p->Open(QRLGuid::Unpack(AName), toReadOnly);
    return ADescriptor;
}

// A new item under the packed GUID, opened for writing; nil when the iterator makes another class.
template <class D> D* NewOpenedForWriting(TQxCustomDescriptorIterator* AIterator, const TGUID& AGuid) {
    // NewItem creates the key when needed and returns the iterator's descriptor for it. Unless it
    // was cached, CreateDescriptor has just opened that one for reading, so an item that already
    // existed comes with its stored values before it is opened for writing. The iterator owns the
    // result.
    auto* d = dynamic_cast<D*>(AIterator->NewItem(QRLGuid::Pack(AGuid)));
    if (d) d->Open(AGuid, toWriteOnly);
    return d;
}

// Deletes the listed item whose descriptor has the ID AGuid.
bool DeleteByID(TQxCustomDescriptorIterator* AIterator, const TGUID& AGuid) {
    // Compares the ID held by each descriptor and not the item name, so every item up to the match
    // is made and opened on the way. These descriptors stay with the iterator until it is
    // destroyed.
    for (Integer i = 0; i < AIterator->GetCount(); ++i) {
        auto* d = dynamic_cast<TQxPersistCustomDescriptor*>(AIterator->GetItems(i));
        // Returns at once after the deletion, because the names behind index i have moved down.
        if (d && d->ID() == AGuid) return AIterator->DeleteItem(AIterator->Names()->Strings(i));
    }
    return false;
}

} // namespace

TQxDynamicSQLIterator::TQxDynamicSQLIterator(const IPtr<IQxApplicationContext>& AAppContext)
    : TQxCustomDescriptorIterator(AAppContext, TQxDynamicSQLDescriptor::StaticDescriptorClass(), u"\\DYNSQL\\DYNSQLS\\") {}

// GetDescriptor makes its items through this override, so GetItems and ItemByName hand them out
// already opened for reading.
std::unique_ptr<TQxCustomDescriptor> TQxDynamicSQLIterator::CreateDescriptor(const String& AName) {
    return OpenedForReading(TQxCustomDescriptorIterator::CreateDescriptor(AName), AName);
}

void TQxDynamicSQLIterator::LoadNames(TStringList* ANames) { LoadSubKeyNames(this, ANames); }

TQxDynamicSQLDescriptor* TQxDynamicSQLIterator::NewSQL(const TGUID& AGuid) {
    return NewOpenedForWriting<TQxDynamicSQLDescriptor>(this, AGuid);
}

bool TQxDynamicSQLIterator::DeleteSQL(const TGUID& AGuid) { return DeleteByID(this, AGuid); }

TQxProgPointIterator::TQxProgPointIterator(const IPtr<IQxApplicationContext>& AAppContext)
    : TQxCustomDescriptorIterator(AAppContext, TQxProgPointDescriptor::StaticDescriptorClass(), u"\\DYNSQL\\PROGPOINTS\\") {}

std::unique_ptr<TQxCustomDescriptor> TQxProgPointIterator::CreateDescriptor(const String& AName) {
    return OpenedForReading(TQxCustomDescriptorIterator::CreateDescriptor(AName), AName);
}

void TQxProgPointIterator::LoadNames(TStringList* ANames) { LoadSubKeyNames(this, ANames); }

TQxProgPointDescriptor* TQxProgPointIterator::NewProgPoint(const TGUID& AGuid) {
    return NewOpenedForWriting<TQxProgPointDescriptor>(this, AGuid);
}

bool TQxProgPointIterator::DeleteProgPoint(const TGUID& AGuid) { return DeleteByID(this, AGuid); }

namespace {

// Must give the same key as DescriptorKey of the relation class for this master; otherwise the
// names listed here would be opened below another key.
String RelationsKey(const String& ARootKey, const TGUID& AMaster) {
    String key = ARootKey;
    if (key.empty() || key.back() != u'\\') key += u'\\';
    return key + QRLGuid::Pack(AMaster);
}

} // namespace

TQxCustomProgPointRelationsIterator::TQxCustomProgPointRelationsIterator(const IPtr<IQxApplicationContext>& AAppContext,
                                                                         TQxDescriptorClass AClass,
                                                                         const String& ARootKey, const TGUID& AMaster)
    : TQxCustomDescriptorIterator(AAppContext, AClass, RelationsKey(ARootKey, AMaster)), fMaster(AMaster) {}

// Relations need the Open that also takes the master. OpenedForReading passes only the item's ID,
// and the parent key would then be built from a Master that was not set.
std::unique_ptr<TQxCustomDescriptor> TQxCustomProgPointRelationsIterator::CreateDescriptor(const String& AName) {
    std::unique_ptr<TQxCustomDescriptor> d = TQxCustomDescriptorIterator::CreateDescriptor(AName);
    if (auto* r = dynamic_cast<TQxCustomProgPointRelationDescriptor*>(d.get()))
        r->Open(fMaster, QRLGuid::Unpack(AName), toReadOnly);
    return d;
}

void TQxCustomProgPointRelationsIterator::LoadNames(TStringList* ANames) { LoadSubKeyNames(this, ANames); }

// Works as NewOpenedForWriting does, but hands over fMaster too, so the new relation is written
// below the master this iterator was made for.
TQxCustomProgPointRelationDescriptor* TQxCustomProgPointRelationsIterator::NewRelation(const TGUID& AGuid) {
    auto* d = dynamic_cast<TQxCustomProgPointRelationDescriptor*>(NewItem(QRLGuid::Pack(AGuid)));
    if (d) d->Open(fMaster, AGuid, toWriteOnly);
    return d;
}

// Unpacks the names and compares them as GUIDs, so unlike DeleteByID it opens no descriptor.
bool TQxCustomProgPointRelationsIterator::DeleteRelation(const TGUID& AGuid) {
    TStringList* names = Names();
    for (Integer i = 0; i < names->Count(); ++i)
        if (QRLGuid::Unpack(names->Strings(i)) == AGuid) return DeleteItem(names->Strings(i));
    return false;
}

// The root is the key of the program points themselves, so the relations are subkeys of their
// point's own key and go with it when the point's item is deleted.
TQxProgPointRelationsIterator::TQxProgPointRelationsIterator(const IPtr<IQxApplicationContext>& AAppContext,
                                                             const TGUID& AMaster)
    : TQxCustomProgPointRelationsIterator(AAppContext, TQxProgPointRelationDescriptor::StaticDescriptorClass(),
                                          u"\\DYNSQL\\PROGPOINTS\\", AMaster) {}

// ---- the process-wide program-point maps

namespace {

// The two maps are either both nil or both loaded. ProgPoints leads from a packed program-point
// GUID to its name, DynSources from a packed source GUID to the packed GUID of its program point.
// Fill is nil while the default loader is in use, and Lock guards all three.
struct TProgPointMaps {
    std::mutex Lock;
    IPtr<IQxStrings<String>> ProgPoints;
    IPtr<IQxStrings<String>> DynSources;
    CFxDynSql::TFillProgPoints Fill = nullptr;
};

TProgPointMaps& Maps() {
    // A local static is built on first use, and by one thread only even when several ask at once,
    // so the maps do not depend on the order in which global objects are initialised.
    static TProgPointMaps gMaps;
    return gMaps;
}

// Set while this thread runs the loader, which holds the lock: a request of the loader would wait for itself.
thread_local bool tLoadingMaps = false;

// The maps' lock, taken by a thread that is not loading them.
std::unique_lock<std::mutex> LockMaps() {
    if (tLoadingMaps) throw EInvalidOperation(u"The program-point maps are being loaded: their loader cannot ask for them");
    return std::unique_lock<std::mutex>(Maps().Lock);
}

// Runs AProc on the loaded maps under the lock; the first request loads them.
template <class F> auto WithMaps(const IPtr<IQxApplicationContext>& AAppContext, F AProc) {
    TProgPointMaps& m = Maps();
    // Held until AProc has returned, so AProc must not ask for the maps again: tLoadingMaps is
    // already false by then, and the thread would wait for its own lock.
    const auto guard = LockMaps();
    // AAppContext matters only to the request that finds the maps empty; later requests get what
    // was loaded with the earlier context.
    if (!m.ProgPoints) {
        QX_ASSERT(!m.DynSources);
        auto progPoints = CFxCollectionsFactory<String>::NewStrings();
        auto dynSources = CFxCollectionsFactory<String>::NewStrings();
        // The destructor clears the flag even when the loader raises. The maps then stay nil, and
        // the next request tries the load again.
        struct TLoading {
            TLoading() { tLoadingMaps = true; }
            ~TLoading() { tLoadingMaps = false; }
        } loading;
        // the maps are published only when they are whole
        (m.Fill ? m.Fill : &CFxDynSql::FillProgPoints)(AAppContext, progPoints, dynSources);
        m.ProgPoints = progPoints;
        m.DynSources = dynSources;
    }
    return AProc(m);
}

String Lookup(const IPtr<IQxStrings<String>>& AMap, const String& AKey, const String& ADefault) {
    const Integer i = AMap->IndexOf(AKey);
    return i >= 0 ? AMap->GetDataValue(i) : ADefault;
}

} // namespace

// Walks the program points and, for each, its relations: a point P with relations R1 and R2 adds P
// with its name to one map, and R1 and R2, each leading to P, to the other. It runs with the maps'
// lock held when called as the loader.
void CFxDynSql::FillProgPoints(const IPtr<IQxApplicationContext>& AAppContext, const IPtr<IQxStrings<String>>& AProgPoints,
                               const IPtr<IQxStrings<String>>& ADynSources) {
    QX_ASSERT(AProgPoints);
    QX_ASSERT(ADynSources);
    AProgPoints->Clear();
    ADynSources->Clear();
    TQxProgPointIterator points(AAppContext);
    for (Integer i = 0; i < points.GetCount(); ++i) {
        auto* point = dynamic_cast<TQxProgPointDescriptor*>(points.GetItems(i));
        // An item that is not a program point is passed over together with its relations.
        if (!point) continue;
        const String packed = QRLGuid::Pack(point->ID());
        AProgPoints->AddData(packed, point->Name);
        TQxProgPointRelationsIterator relations(AAppContext, point->ID());
        for (Integer j = 0; j < relations.GetCount(); ++j)
            if (auto* rel = dynamic_cast<TQxPersistCustomDescriptor*>(relations.GetItems(j)))
                ADynSources->AddData(QRLGuid::Pack(rel->ID()), packed);
    }
    // Sorting is switched on only after the last entry, so the entries are ordered once and not at
    // each addition.
    AProgPoints->SetSorted(true);
    ADynSources->SetSorted(true);
}

// The new loader takes effect with the next load; maps already loaded stay as they are until
// FreeProgPoints. Passing nil brings the default loader back.
void CFxDynSql::SetFillProgPoints(TFillProgPoints AProc) {
    const auto guard = LockMaps();
    Maps().Fill = AProc;
}

// Packs the GUID because the default loader uses the packed form as the map key. The text overload
// therefore also expects a packed GUID, and answers an empty text for an unknown one.
String CFxDynSql::GetProgPointName(const IPtr<IQxApplicationContext>& AAppContext, const TGUID& AProgPoint) {
    return GetProgPointName(AAppContext, QRLGuid::Pack(AProgPoint));
}

String CFxDynSql::GetProgPointName(const IPtr<IQxApplicationContext>& AAppContext, const String& AProgPoint) {
    return WithMaps(AAppContext, [&](TProgPointMaps& m) { return Lookup(m.ProgPoints, AProgPoint, String()); });
}

String CFxDynSql::GetProgPointForDynSource(const IPtr<IQxApplicationContext>& AAppContext, const TGUID& ADynSource) {
    return GetProgPointForDynSource(AAppContext, QRLGuid::Pack(ADynSource));
}

// An unknown source gives the packed null GUID and not an empty text, so callers have to compare
// with QRLGuid::NullPacked().
String CFxDynSql::GetProgPointForDynSource(const IPtr<IQxApplicationContext>& AAppContext, const String& ADynSource) {
    return WithMaps(AAppContext,
                    [&](TProgPointMaps& m) { return Lookup(m.DynSources, ADynSource, QRLGuid::NullPacked()); });
}

void CFxDynSql::FillProgPointGuids(const IPtr<IQxApplicationContext>& AAppContext, const IPtr<IQxStrings<String>>& AGuids) {
    QX_ASSERT(AGuids);
    WithMaps(AAppContext, [&](TProgPointMaps& m) {
        // Cleared inside the callback, so a load that raises leaves the caller's list as it was.
        // The entries are copied under the lock, and the list stays usable after FreeProgPoints.
        AGuids->Clear();
        for (Integer i = 0; i < m.ProgPoints->GetCount(); ++i)
            AGuids->AddData(m.ProgPoints->GetString(i), m.ProgPoints->GetDataValue(i));
        return 0;
    });
}

// Both maps go together, because WithMaps tests only ProgPoints and asserts that the other is nil
// as well. The next request loads them afresh, with the loader last set.
void CFxDynSql::FreeProgPoints() {
    const auto guard = LockMaps();
    Maps().ProgPoints = nullptr;
    Maps().DynSources = nullptr;
}

String CFxDynSql::GetDynSourceName(const IPtr<IQxApplicationContext>& AAppContext, const TGUID& ADynSource) {
    TQxDynamicSQLDescriptor d(AAppContext);
    if (!d.Open(ADynSource, toReadOnly)) return String();
    d.Refresh();
    // Refresh closes the descriptor when its data can no longer be read, hence this second look at
    // the open state.
    return d.IsOpen() ? d.Name : String();
}

// There is no context parameter, so the top application context is used. False also stands for a
// missing context or a source that did not open, and so does not prove that the source lacks the
// condition.
bool CFxDynSql::ExistConditionByName(const String& AConditionName, const TGUID& ADynSource) {
    IPtr<IQxApplicationContext> top = GetTopAppContext();
    if (!top) return false;
    TQxDynamicSQLDescriptor d(top);
    if (!d.Open(ADynSource, toReadOnly)) return false;
    return d.GetCondition(AConditionName) != nullptr;
}

// The numbers stand for the classes in the persistent-stream registry. A number already used in
// stored data has to keep its class, or old streams would be read as something else.
void InitializeuDynamicSQLDescriptors() {
    RegisterPersistentClass(72, TQxDynamicSQLDescriptor::StaticPersistentClass());
    RegisterPersistentClass(78, TQxTemplateDescriptor::StaticPersistentClass());
    RegisterPersistentClass(60, TQxProgPointDescriptor::StaticPersistentClass());
    RegisterPersistentClass(74, TQxRepGroupDescriptor::StaticPersistentClass());
    RegisterPersistentClass(70, TQxProgPointRelationDescriptor::StaticPersistentClass());
    RegisterPersistentClass(71, TQxRepGroupRelationDescriptor::StaticPersistentClass());
    RegisterPersistentClass(89, TQxBOFieldInfoDescriptor::StaticPersistentClass());
}

// Releases the maps at a chosen point of the shutdown and does not leave them to the destruction
// of the static in Maps().
void FinalizeuDynamicSQLDescriptors() { CFxDynSql::FreeProgPoints(); }
