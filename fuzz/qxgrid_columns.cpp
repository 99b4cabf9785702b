// The framework data grid's column sets: a component stream of a column wrapper whose columns may carry a hint
// and computed-column settings ("ColExtender.<name>"), read into the framework grid; a set that was read is
// written, read back and must hold the same identificators and hints.
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "datasets/RxMemDS.h"
#include "grids/uQxDBGrid.h"

namespace {
struct TFixture {
    TRxMemoryData ds;
    TDataSource source;
    TFixture() {
        ds.FieldDefs()->Add(u"ID", ftInteger);
        ds.FieldDefs()->Add(u"Name", ftString, 20);
        ds.Open();
        ds.AppendRecord({1, u"Ada"});
        source.SetDataSet(&ds);
    }
};

std::unique_ptr<TQxDBGrid> NewGrid(TDataSource* ASource) {
    auto grid = std::make_unique<TQxDBGrid>(nullptr);
    grid->SetDataSource(ASource);
    return grid;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static TFixture* fixture = new TFixture;
    if (ASize > 16 * 1024) return 0;
    auto grid = NewGrid(&fixture->source);
    try {
        TBytesStream in(TBytes(AData, AData + ASize));
        grid->Columns()->LoadFromStream(&in);
    } catch (const Exception&) {
        return 0; // malformed: refused with the reader's error
    }
    TBytesStream out;
    try {
        grid->Columns()->SaveToStream(&out);
    } catch (const Exception& e) {
        FuzzFault("a column set that was read does not write", ToUtf8(e.Message()));
    }
    auto back = NewGrid(&fixture->source);
    try {
        out.SetPosition(0);
        back->Columns()->LoadFromStream(&out);
    } catch (const Exception& e) {
        FuzzFault("a written column set does not read back", ToUtf8(e.Message()));
    }
    TQxDBGridColumns* a = grid->Columns();
    TQxDBGridColumns* b = back->Columns();
    if (a->Count() != b->Count()) FuzzFault("a column set read back with another count");
    for (Integer i = 0; i < a->Count(); ++i)
        if (a->Items(i)->GetIdentificator() != b->Items(i)->GetIdentificator() ||
            a->Items(i)->Hint() != b->Items(i)->Hint() ||
            a->Items(i)->GetExpression() != b->Items(i)->GetExpression())
            FuzzFault("a column read back with another identificator, hint or expression");
    return 0;
}
