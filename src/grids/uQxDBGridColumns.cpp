/*
 * Extends the platform grid column with an extender object that can take over the column's
 * identity, database name and system flag. The column owns the extender and reaches it through
 * Extender(); while the extender is active its answers win, otherwise the plain field name or
 * caption is used. Assign copies these settings between columns, and the two streaming methods
 * load and save them as dotted names under one prefix, so a setting must be handled in both. The
 * collection creates columns of this type, finds one by its identifier and passes cache clearing
 * on to the extenders.
 */
#include "grids/uQxDBGridColumns.h"

#include "platform/rtl/Filer.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

// Calling Extender() here guarantees that the extender exists once construction ends, even if the
// base constructor never asked for it.
TQxColumn::TQxColumn(TCollection* Collection) : TColumn(Collection) { Extender(); }

TQxColumn::~TQxColumn() = default;

// The column keeps ownership, so callers must not delete the result or use it after the column is
// gone. The const_cast is needed because a const getter may be the first caller, while the
// extender takes a non-const connector back to its column.
TQxColExtender* TQxColumn::Extender() const {
    // Made on first need: the platform column's constructor may already ask for it.
    if (!fColExtender)
        fColExtender = std::make_unique<TQxColExtender>(
            static_cast<IQxColumnToColExtenderConnector*>(const_cast<TQxColumn*>(this)));
    return fColExtender.get();
}

// Clears the result first, so a query for an unknown interface leaves null in it along with
// E_NOINTERFACE.
HRESULT TQxColumn::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    // IInterface is answered through the same base as the connector, so both queries give the same
    // pointer for one column.
    if (iid == IInterface::IID || iid == IQxColumnToColExtenderConnector::IID)
        *obj = static_cast<IQxColumnToColExtenderConnector*>(this);
    else if (iid == IQxGridColumn::IID)
        *obj = static_cast<IQxGridColumn*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

void TQxColumn::Assign(TPersistent* ASource) {
    TColumn::Assign(ASource);
    auto* source = dynamic_cast<TQxColumn*>(ASource);
    // A plain platform column has no hint or extender to give; the base part copied above is then
    // the whole result.
    if (!source) return;
    // The hint goes along, or a column set loaded from a stream would lose it.
    fHint = source->fHint;
    // The cast gives null when the column is in no collection or in one of another type; the
    // settings are then copied without an update bracket.
    auto* cols = dynamic_cast<TDBGridColumns*>(Collection());
    if (cols) cols->BeginUpdate();
    try {
        Extender()->Assign(source->ColExtender()->GetInstance());
    } catch (...) {
        // EndUpdate must balance BeginUpdate on the failing path too, or the collection would stay
        // in its updating state. The exception still reaches the caller.
        if (cols) cols->EndUpdate();
        throw;
    }
    if (cols) cols->EndUpdate();
}

// The name is worked out on each call, so it changes with the extender, field name or caption. An
// active extender's ColumnID is returned even when empty, with no fallback to the field.
String TQxColumn::GetIdentificator() {
    if (Extender()->Active()) return Extender()->ColumnID();
    if (!FieldName().empty()) return FieldName();
    String caption = Title()->Caption();
    // No equals sign is left in a name built from a caption: with no field, the caption "A=B"
    // gives "^A^B", and an empty caption gives just "^".
    for (Char& c : caption)
        if (c == u'=') c = u'^';
    return u"^" + caption;
}

String TQxColumn::CookFieldName() {
    return Extender()->Active() ? Extender()->GetProperDBMeaning() : FieldName();
}

// Empty when the column has no grid or its grid does not implement the connector, so callers must
// test the result, as GetIsFixed does.
IPtr<IQxGridToColumnConnector> TQxColumn::GetGrid() {
    TQVclCustomDBGrid* grid = Grid();
    auto* connector = grid ? dynamic_cast<IQxGridToColumnConnector*>(grid) : nullptr;
    return IPtr<IQxGridToColumnConnector>(connector);
}

bool TQxColumn::GetIsFixed() {
    IPtr<IQxGridToColumnConnector> grid = GetGrid();
    return grid && grid->GetIsColumnFixed(Index());
}

// A column without an active extender counts as a system column.
bool TQxColumn::IsSystem() { return Extender()->Active() ? Extender()->IsSystem() : true; }

const TPublishedInfo* TQxColumn::QxPublishedInfo() {
    return QxPublish<TQxColumn>([](TPublisher<TQxColumn>& p) {
        p.Property(u"Hint", &TQxColumn::Hint, &TQxColumn::SetHint);
        p.Property(u"ColExtender", &TQxColumn::ColExtender, &TQxColumn::SetColExtender);
    });
}

// ---- streaming ------------------------------------------------------------------------------------------------------
namespace {
// A name's position is its enum value: reading casts the index to the enum and writing indexes by
// it. For example, "uddtPercent" is read as 2. Reordering either table would silently change the
// meaning of the stored names, so both must follow their enums.
const std::vector<String> cColumnTypes = {u"udtLinked", u"udtCounted", u"udtExpression"};
const std::vector<String> cDisplayTypes = {u"uddtDefault", u"uddtCheck", u"uddtPercent", u"uddtRol", u"uddtDateTime",
                                           u"uddtDifferenceInQuantity"};
// Letter case is ignored in the match. An unknown name ends in PropValueError, which must not
// return, as there is no index to give back.
Integer IdentIndex(const std::vector<String>& ANames, const String& AIdent) {
    for (size_t i = 0; i < ANames.size(); ++i)
        if (SameText(ANames[i], AIdent)) return Integer(i);
    TReader::PropValueError();
}
}  // namespace

// True means that the value was read and stored; false leaves it unread in the reader for the
// caller to deal with. Values go straight into the extender's settings.
bool TQxColumn::ReadStreamProperty(TReader& R, const String& Name) {
    if (Name == u"Hint") return fHint = R.ReadString(), true;
    // A match at position 0 is required, so this is a starts-with test.
    if (Name.rfind(u"ColExtender.", 0) != 0) return false;
    // The prefix "ColExtender." is 12 characters long, so "ColExtender.Bold" leaves "Bold".
    const String p = Name.substr(12);
    TQxColExtenderSettings& set = Extender()->Settings();
    if (p == u"Active") return set.Active = R.ReadBoolean(), true;
    if (p == u"IsSystem") return set.IsSystem = R.ReadBoolean(), true;
    if (p == u"IsDesign") return set.IsDesign = R.ReadBoolean(), true;
    if (p == u"ColumnID") return set.ColumnID = R.ReadString(), true;
    if (p == u"ColumnType") return set.ColumnType = TQxUserDefColType(IdentIndex(cColumnTypes, R.ReadIdent())), true;
    if (p == u"DisplayType") return set.DisplayType = TQxUserDefColDisplayType(IdentIndex(cDisplayTypes, R.ReadIdent())), true;
    if (p == u"FieldName") return set.FieldName = R.ReadString(), true;
    if (p == u"Expression") return set.Expression = R.ReadString(), true;
    if (p == u"DisplayLinkedField") return set.DisplayLinkedField = R.ReadString(), true;
    if (p == u"ConditionalFormat") return set.ConditionalFormat = R.ReadBoolean(), true;
    if (p == u"Condition") return set.Condition = R.ReadString(), true;
    if (p == u"IsCondForeColor") return set.IsCondForeColor = R.ReadBoolean(), true;
    if (p == u"CondForeColor") return set.CondForeColor = R.ReadInteger(), true;
    if (p == u"IsCondBackColor") return set.IsCondBackColor = R.ReadBoolean(), true;
    if (p == u"CondBackColor") return set.CondBackColor = R.ReadInteger(), true;
    if (p == u"ExpressionBackColor") return set.ExpressionBackColor = R.ReadString(), true;
    if (p == u"BackFillRectangle") return set.BackFillRectangle = R.ReadBoolean(), true;
    if (p == u"CondBold") return set.CondBold = R.ReadBoolean(), true;
    if (p == u"CondItalic") return set.CondItalic = R.ReadBoolean(), true;
    if (p == u"IsForeColor") return set.IsForeColor = R.ReadBoolean(), true;
    if (p == u"ForeColor") return set.ForeColor = R.ReadInteger(), true;
    if (p == u"IsBackColor") return set.IsBackColor = R.ReadBoolean(), true;
    if (p == u"BackColor") return set.BackColor = R.ReadInteger(), true;
    if (p == u"Bold") return set.Bold = R.ReadBoolean(), true;
    if (p == u"Italic") return set.Italic = R.ReadBoolean(), true;
    if (p == u"DisplayMask") return set.DisplayMask = R.ReadString(), true;
    if (p == u"DisplayPercent") return set.DisplayPercent = R.ReadBoolean(), true;
    if (p == u"IsOver100Color") return set.IsOver100Color = R.ReadBoolean(), true;
    if (p == u"Over100Color") return set.Over100Color = R.ReadInteger(), true;
    if (p == u"BusinessObjectCLSID") return set.BusinessObjectCLSID = R.ReadString(), true;
    return false;
}

// Writes a name followed by its value, and only for settings that differ from false, empty, zero
// or the first enum choice. Reading does not reset what was left out, so a column being loaded
// keeps its earlier value there: an omitted Bold does not turn off one already set.
void TQxColumn::WriteStreamProperties(TWriter& W) {
    if (!fHint.empty()) W.WriteStr(u"Hint"), W.WriteString(fHint);
    const TQxColExtenderSettings& set = Extender()->Settings();
    if (set.Active) W.WriteStr(u"ColExtender.Active"), W.WriteBoolean(true);
    if (set.IsSystem) W.WriteStr(u"ColExtender.IsSystem"), W.WriteBoolean(true);
    if (set.IsDesign) W.WriteStr(u"ColExtender.IsDesign"), W.WriteBoolean(true);
    if (!set.ColumnID.empty()) W.WriteStr(u"ColExtender.ColumnID"), W.WriteString(set.ColumnID);
    // The enum value indexes the name table, so a new type needs its name added at the matching
    // position before it can be saved.
    if (set.ColumnType != udtLinked) W.WriteStr(u"ColExtender.ColumnType"), W.WriteIdent(cColumnTypes[set.ColumnType]);
    if (set.DisplayType != uddtDefault) W.WriteStr(u"ColExtender.DisplayType"), W.WriteIdent(cDisplayTypes[set.DisplayType]);
    if (!set.FieldName.empty()) W.WriteStr(u"ColExtender.FieldName"), W.WriteString(set.FieldName);
    if (!set.Expression.empty()) W.WriteStr(u"ColExtender.Expression"), W.WriteString(set.Expression);
    if (!set.DisplayLinkedField.empty()) W.WriteStr(u"ColExtender.DisplayLinkedField"), W.WriteString(set.DisplayLinkedField);
    if (set.ConditionalFormat) W.WriteStr(u"ColExtender.ConditionalFormat"), W.WriteBoolean(true);
    if (!set.Condition.empty()) W.WriteStr(u"ColExtender.Condition"), W.WriteString(set.Condition);
    if (set.IsCondForeColor) W.WriteStr(u"ColExtender.IsCondForeColor"), W.WriteBoolean(true);
    // Colours are saved apart from their switches, so a chosen colour survives while its switch is
    // off.
    if (set.CondForeColor != 0) W.WriteStr(u"ColExtender.CondForeColor"), W.WriteInteger(set.CondForeColor);
    if (set.IsCondBackColor) W.WriteStr(u"ColExtender.IsCondBackColor"), W.WriteBoolean(true);
    if (set.CondBackColor != 0) W.WriteStr(u"ColExtender.CondBackColor"), W.WriteInteger(set.CondBackColor);
    if (!set.ExpressionBackColor.empty()) W.WriteStr(u"ColExtender.ExpressionBackColor"), W.WriteString(set.ExpressionBackColor);
    if (set.BackFillRectangle) W.WriteStr(u"ColExtender.BackFillRectangle"), W.WriteBoolean(true);
    if (set.CondBold) W.WriteStr(u"ColExtender.CondBold"), W.WriteBoolean(true);
    if (set.CondItalic) W.WriteStr(u"ColExtender.CondItalic"), W.WriteBoolean(true);
    if (set.IsForeColor) W.WriteStr(u"ColExtender.IsForeColor"), W.WriteBoolean(true);
    if (set.ForeColor != 0) W.WriteStr(u"ColExtender.ForeColor"), W.WriteInteger(set.ForeColor);
    if (set.IsBackColor) W.WriteStr(u"ColExtender.IsBackColor"), W.WriteBoolean(true);
    if (set.BackColor != 0) W.WriteStr(u"ColExtender.BackColor"), W.WriteInteger(set.BackColor);
    if (set.Bold) W.WriteStr(u"ColExtender.Bold"), W.WriteBoolean(true);
    if (set.Italic) W.WriteStr(u"ColExtender.Italic"), W.WriteBoolean(true);
    if (!set.DisplayMask.empty()) W.WriteStr(u"ColExtender.DisplayMask"), W.WriteString(set.DisplayMask);
    if (set.DisplayPercent) W.WriteStr(u"ColExtender.DisplayPercent"), W.WriteBoolean(true);
    if (set.IsOver100Color) W.WriteStr(u"ColExtender.IsOver100Color"), W.WriteBoolean(true);
    if (set.Over100Color != 0) W.WriteStr(u"ColExtender.Over100Color"), W.WriteInteger(set.Over100Color);
    if (!set.BusinessObjectCLSID.empty()) W.WriteStr(u"ColExtender.BusinessObjectCLSID"), W.WriteString(set.BusinessObjectCLSID);
}

// ---- collection -----------------------------------------------------------------------------------------------------
TQxDBGridColumns::TQxDBGridColumns(TQVclCustomDBGrid* AGrid)
    : TQCLDBGridColumns(AGrid, [](TCollection* c) -> TColumn* { return new TQxColumn(c); }) {}

// The match is case-sensitive. Identifiers need not be unique, as two fieldless columns may share
// a caption; the one with the lowest index wins. Null means no match.
TQxColumn* TQxDBGridColumns::GetColumnByIdentificator(const String& AIdentificator) const {
    for (Integer i = 0; i < Count(); ++i)
        if (GetColumn(i)->GetIdentificator() == AIdentificator) return GetColumn(i);
    return nullptr;
}

// Reaches inactive extenders as well, since every column has one.
void TQxDBGridColumns::ClearCacheOnColumns() {
    for (Integer i = 0; i < Count(); ++i) GetColumn(i)->ColExtender()->ClearCache();
}

void TQxDBGridColumns::ClearCacheOnCurrentRow() {
    for (Integer i = 0; i < Count(); ++i) GetColumn(i)->ColExtender()->ClearCacheOnCurrentRow();
}
