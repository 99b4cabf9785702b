// The module's start-up lets the business-object datasets mark their bound controls read-only the way the
// framework's controls are marked.
#include <gtest/gtest.h>

#include "ModuleStartupFixture.h"
#include "controls/uQCLEdit.h"
#include "datasets/uMonikerDataSet.h"

TEST_F(ModuleStartupTest, BusinessObjectDatasetsMarkBoundControlsTheFrameworksWay) {
    TQxObjectDataSet ds;
    TQCLEdit edit(nullptr);
    edit.SetDataField(u"NAME");
    ASSERT_TRUE(edit.TabStop());
    // no current object: nothing may be changed, and the edit is passed over by the tab key too
    ds.UpdateReadOnlyControlsState(&edit);
    EXPECT_TRUE(edit.ReadOnly());
    EXPECT_FALSE(edit.TabStop());
}
