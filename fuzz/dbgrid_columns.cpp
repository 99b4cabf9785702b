// The data-aware grid's column sets: the input is a component stream of a column wrapper, read into the
// columns of a grid over a small memory dataset; a set that was read is written, read back and must hold as
// many columns with the same field names and captions.
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "datasets/RxMemDS.h"
#include "gridbase/uVclDBGrids.h"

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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static TFixture* fixture = new TFixture;
    if (ASize > 16 * 1024) return 0;
    auto grid = std::make_unique<TQVclDBGrid>(nullptr);
    grid->SetDataSource(&fixture->source);
    try {
        TBytesStream in(TBytes(AData, AData + ASize));
        grid->Columns()->LoadFromStream(&in);
    } catch (const Exception&) {
        return 0; // malformed: refused with the reader's error, the columns unchanged
    }
    TBytesStream out;
    try {
        grid->Columns()->SaveToStream(&out);
    } catch (const Exception& e) {
        FuzzFault("a column set that was read does not write", ToUtf8(e.Message()));
    }
    auto back = std::make_unique<TQVclDBGrid>(nullptr);
    back->SetDataSource(&fixture->source);
    try {
        out.SetPosition(0);
        back->Columns()->LoadFromStream(&out);
    } catch (const Exception& e) {
        FuzzFault("a written column set does not read back", ToUtf8(e.Message()));
    }
    TDBGridColumns* a = grid->Columns();
    TDBGridColumns* b = back->Columns();
    if (a->Count() != b->Count()) FuzzFault("a column set read back with another count");
    for (Integer i = 0; i < a->Count(); ++i)
        if (a->Items(i)->FieldName() != b->Items(i)->FieldName() ||
            a->Items(i)->Title()->Caption() != b->Items(i)->Title()->Caption())
            FuzzFault("a column read back with another name or caption");
    return 0;
}
