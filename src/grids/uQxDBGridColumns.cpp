#include "grids/uQxDBGridColumns.h"

#include "platform/rtl/TypInfo.h"

TQxColumn::TQxColumn(TCollection* Collection) : TColumn(Collection) { Extender(); }

TQxColumn::~TQxColumn() = default;

TQxColExtender* TQxColumn::Extender() const {
    // Made on first need: the platform column's constructor may already ask for it.
    if (!fColExtender)
        fColExtender = std::make_unique<TQxColExtender>(
            static_cast<IQxColumnToColExtenderConnector*>(const_cast<TQxColumn*>(this)));
    return fColExtender.get();
}

HRESULT TQxColumn::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    if (iid == IInterface::IID || iid == IQxColumnToColExtenderConnector::IID)
        *obj = static_cast<IQxColumnToColExtenderConnector*>(this);
    else if (iid == IQxGridColumn::IID)
        *obj = static_cast<IQxGridColumn*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

void TQxColumn::Assign(TPersistent* ASource) {
    TColumn::Assign(ASource);
    auto* source = dynamic_cast<TQxColumn*>(ASource);
    if (!source) return;
    auto* cols = dynamic_cast<TDBGridColumns*>(Collection());
    if (cols) cols->BeginUpdate();
    try {
        Extender()->Assign(source->ColExtender()->GetInstance());
    } catch (...) {
        if (cols) cols->EndUpdate();
        throw;
    }
    if (cols) cols->EndUpdate();
}

String TQxColumn::GetIdentificator() {
    if (Extender()->Active()) return Extender()->ColumnID();
    if (!FieldName().empty()) return FieldName();
    String caption = Title()->Caption();
    for (Char& c : caption)
        if (c == u'=') c = u'^';
    return u"^" + caption;
}

String TQxColumn::CookFieldName() {
    return Extender()->Active() ? Extender()->GetProperDBMeaning() : FieldName();
}

IPtr<IQxGridToColumnConnector> TQxColumn::GetGrid() {
    TQVclCustomDBGrid* grid = Grid();
    auto* connector = grid ? dynamic_cast<IQxGridToColumnConnector*>(grid) : nullptr;
    return IPtr<IQxGridToColumnConnector>(connector);
}

bool TQxColumn::GetIsFixed() {
    IPtr<IQxGridToColumnConnector> grid = GetGrid();
    return grid && grid->GetIsColumnFixed(Index());
}

bool TQxColumn::IsSystem() { return Extender()->Active() ? Extender()->IsSystem() : true; }

const TPublishedInfo* TQxColumn::QxPublishedInfo() {
    return QxPublish<TQxColumn>([](TPublisher<TQxColumn>& p) {
        p.Property(u"Hint", &TQxColumn::Hint, &TQxColumn::SetHint);
    });
}

// ---- collection -----------------------------------------------------------------------------------------------------
TQxDBGridColumns::TQxDBGridColumns(TQVclCustomDBGrid* AGrid)
    : TQCLDBGridColumns(AGrid, [](TCollection* c) -> TColumn* { return new TQxColumn(c); }) {}

TQxColumn* TQxDBGridColumns::GetColumnByIdentificator(const String& AIdentificator) const {
    for (Integer i = 0; i < Count(); ++i)
        if (GetColumn(i)->GetIdentificator() == AIdentificator) return GetColumn(i);
    return nullptr;
}

void TQxDBGridColumns::ClearCacheOnColumns() {
    for (Integer i = 0; i < Count(); ++i) GetColumn(i)->ColExtender()->ClearCache();
}

void TQxDBGridColumns::ClearCacheOnCurrentRow() {
    for (Integer i = 0; i < Count(); ++i) GetColumn(i)->ColExtender()->ClearCacheOnCurrentRow();
}
