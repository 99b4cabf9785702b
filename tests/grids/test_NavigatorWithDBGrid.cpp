// The record navigator linked to a real DB grid: a delete is the grid's to decide, Find opens the grid's dialog.
#include <gtest/gtest.h>

#include <memory>

#include "NavigatorServices.h"
#include "composite/uQxDBNavigator.h"
#include "controls/uQCLDialogs.h"
#include "datasets/RxMemDS.h"
#include "grids/GridTestStyles.h"
#include "grids/uQxDBGrid.h"
#include "platform/rtl/Interaction.h"
#include "platform/vcl/Forms.h"

// A read-only grid deletes nothing and asks nothing, where the navigator alone would ask and delete.
TEST(NavigatorWithDBGrid, DeleteIsTheReadOnlyGridsAndFindOpensItsDialog) {
    CreateTopAppContext();
    InstallGridStyles();
    InitializeQCLDialogs();
    IPtr<TNavigatorFindDialogs> dialogs = TNavigatorFindDialogs::Install();
    TInteractionScript script;
    SetInteractionScript(&script);
    {
        TRxMemoryData ds;
        ds.FieldDefs()->Add(u"ID", ftInteger);
        ds.Open();
        ds.AppendRecord({1});
        ds.AppendRecord({2});
        TDataSource source;
        source.SetDataSet(&ds);
        TForm form;
        form.SetBounds(0, 0, 520, 360);
        form.Show();
        auto* grid = new TQxDBGrid(&form);
        grid->SetParent(&form);
        grid->SetBounds(0, 30, 500, 300);
        grid->SetDataSource(&source);
        grid->SetReadOnly(true);
        auto* nav = new TQxDBNavigator(&form);
        nav->SetParent(&form);
        nav->SetDataSource(&source);
        nav->SetQxDBGrid(grid);
        script.Answer(1); // would confirm a delete, were one asked
        nav->BtnClick(qxnbDelete);
        EXPECT_EQ(ds.RecordCount(), 2);
        EXPECT_TRUE(script.Questions().empty());
        nav->BtnClick(qxnbFind);
        EXPECT_EQ(dialogs->Asked, std::vector<TObject*>{grid});
        source.SetDataSet(nullptr);
    }
    SetInteractionScript(nullptr);
    FinalizeQCLDialogs();
    SetStyleContext(nullptr);
    DisposeTopAppContext();
}
