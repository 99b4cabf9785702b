// The framework's data grid resized while it edits its last record, as users size forms: its rows are counted anew
// for the window and the current row moves, and a handler of its cells' painting may free the grid or its form at
// any firing. Nothing runs on in what was freed.
#include <gtest/gtest.h>

#include "FreeingAtFiring.h"
#include "datasets/RxMemDS.h"
#include "grids/uQCLDBGrid.h"
#include "platform/vcl/Forms.h"
#include "system/uAppContext.h"

namespace {

struct DBGridResizeFreeing : ::testing::Test {
    void SetUp() override { CreateTopAppContext(); }
    void TearDown() override { DisposeTopAppContext(); }
};

// A data grid on its last record with the editor open, anchored to every side of its form: the form's new size
// sizes the grid, its rows are counted anew for the window and the current row moves, and the painting of the
// cells may free the grid or its form.
TEST_F(DBGridResizeFreeing, ACellPaintHandlerMayFreeTheDataGridOrItsFormWhileItsRowsAreCountedForItsNewSize) {
    TRxMemoryData data;
    data.FieldDefs()->Add(u"ID", ftInteger);
    data.FieldDefs()->Add(u"Name", ftString, 20);
    data.Open();
    for (Integer i = 1; i <= 5; ++i) data.AppendRecord({i, u"Name " + IntToStr(i)});
    TDataSource source;
    source.SetDataSet(&data);
    TForm* form = nullptr;
    TQCLDBGrid* grid = nullptr;
    const auto make = [&] {
        delete form;
        form = new TForm();
        form->SetBounds(0, 0, 720, 540);
        form->Show();
        grid = new TQCLDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(16, 16, 180, 220);
        grid->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
        grid->SetOptions(grid->Options() + TDBGridOptions{dgEditing});
        grid->SetDataSource(&source);
        data.Last();
        grid->SetFocus();
        SendMessage(grid->Handle(), WM_KEYDOWN, VK_F2, 0);
    };
    FreeAtEachFiring<TDrawColumnCellEvent>(
        {{"the form smaller", [&] { form->SetBounds(0, 0, 640, 480); }},
         {"the form smaller still", [&] { form->SetBounds(0, 0, 600, 440); }}},
        make, grid, form, [](TQCLDBGrid* AGrid, TDrawColumnCellEvent AEvent) { AGrid->OnDrawColumnCell = AEvent; });
    delete form;
    if (data.State() != dsBrowse) data.Cancel();
}

} // namespace
