// The manager of a grid without one: distinct, stable empty layouts and answers that let callers go on.
#include <gtest/gtest.h>

#include "grids/oDummyGridColumnsManager.h"

// The objects are compared by address: two calls must return one and the same list, while the
// volatile list, the close layout and the factory layout are different objects.
TEST(DummyGridManager, HandsOutStableEmptyLayoutsAndStoresNothing) {
    IPtr<IQxGridManager> m(new TQxDummyGridColumnsManager());
    EXPECT_TRUE(m->IsDummy());
    EXPECT_FALSE(m->GetSupportsEdit());
    EXPECT_TRUE(m->GetGridID().IsEmpty());
    EXPECT_EQ(m->GetColumnCount(), 0);
    EXPECT_EQ(m->IndexOfColumn(u"Name"), -1);
    EXPECT_FALSE(m->GetActiveLayout());
    EXPECT_EQ(m->GetLayouts().get(), m->GetLayouts().get());
    EXPECT_NE(m->GetLayouts().get(), m->GetVolatileLayouts().get());
    IPtr<IQxGridLayout> close = m->GetCloseLayout();
    ASSERT_TRUE(close);
    EXPECT_EQ(m->GetCloseLayout().get(), close.get());
    EXPECT_NE(m->GetFactoryLayout().get(), close.get());
    EXPECT_NE(m->GetUnsavedColumnsLayout().get(), close.get());
    // Naming, loading and using are accepted without an exception and forgotten, so the name stays
    // empty, the count 0 and the index -1.
    close->SetName(u"Mine");
    close->LoadFromPackedColumns(u"ID;Name");
    close->Use();
    EXPECT_EQ(close->GetName(), u"");
    EXPECT_EQ(close->GetCount(), 0);
    EXPECT_EQ(close->IndexOf(u"ID"), -1);
    EXPECT_EQ(close->SaveToPackedColumns(), u"");
    IPtr<IQxGridLayouts> layouts = m->GetLayouts();
    // Adding answers -1, so the result is no position in the list.
    EXPECT_EQ(layouts->Add(layouts->New()), -1);
    EXPECT_EQ(layouts->GetCount(), 0);
    EXPECT_EQ(layouts->IndexOf(u"Mine", true), -1);
    // Disposing the manager must not take its layouts away.
    Supports<IQxDisposable>(m)->Dispose();
    EXPECT_TRUE(m->GetCloseLayout());
}
