// The grid's stored forms: byte 0 bit 0 set: the rest is the "List" data of a sparse string list (count, then
// index and text pairs), read, written and read again (the two must hold the same items); clear: the rest is
// a component stream read into a string grid (its counts and the "ColWidths", "RowHeights" and
// "ColAligments" lists), written and read back.
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "gridbase/uVclStringGrid.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/TypInfo.h"

namespace {
void ListData(const uint8_t* AData, size_t ASize) {
    TStringSparseList list(SPASmall);
    try {
        TBytesStream in(TBytes(AData, AData + ASize));
        TReader reader(&in);
        list.ReadData(reader);
    } catch (const Exception&) {
        return; // malformed: refused with the reader's error
    }
    TBytesStream out;
    {
        TWriter writer(&out);
        list.WriteData(writer);
        writer.FlushBuffer();
    }
    TStringSparseList back(SPASmall);
    try {
        out.SetPosition(0);
        TReader reader(&out);
        back.ReadData(reader);
    } catch (const Exception& e) {
        FuzzFault("written list data does not read back", ToUtf8(e.Message()));
    }
    if (back.Count() != list.Count()) FuzzFault("list data read back with another count", "");
    for (Integer i = 0; i < list.Count(); ++i)
        if (back.Strings(i) != list.Strings(i)) FuzzFault("list data read back with another item", "");
}

void GridStream(const uint8_t* AData, size_t ASize) {
    auto grid = std::make_unique<TQVclStringGrid>(nullptr);
    try {
        TBytesStream in(TBytes(AData, AData + ASize));
        ReadComponentFromStream(&in, grid.get());
    } catch (const Exception&) {
        return;
    }
    TBytesStream out;
    try {
        WriteComponentToStream(&out, grid.get());
    } catch (const Exception& e) {
        FuzzFault("a grid that was read does not write", ToUtf8(e.Message()));
    }
    auto back = std::make_unique<TQVclStringGrid>(nullptr);
    try {
        out.SetPosition(0);
        ReadComponentFromStream(&out, back.get());
    } catch (const Exception& e) {
        FuzzFault("a written grid does not read back", ToUtf8(e.Message()));
    }
    if (back->ColCount() != grid->ColCount() || back->RowCount() != grid->RowCount())
        FuzzFault("a grid read back with other counts", "");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const bool started = [] {
        RegisterClass<TQVclStringGrid>();
        return true;
    }();
    (void)started;
    if (ASize < 1 || ASize > 16 * 1024) return 0;
    if (AData[0] & 1) ListData(AData + 1, ASize - 1);
    else GridStream(AData + 1, ASize - 1);
    return 0;
}
