// The detail of a backend call: the transferred bytes as a dump of 24 bytes a row.
#include <gtest/gtest.h>

#include "controls/uQCLPanel.h"
#include "controls/uQCLStringGrid.h"
#include "profilerviews/rProfilerTCPWrapper.h"

// Feeds strings of hex digits to one form in turn and reads its grid back, so each call must
// replace the rows of the last.
TEST(TCPDetail, HexDumpRows) {
    rProfilerTCPWrapper::TQxProfilerTCPAreaForm form(nullptr);
    form.ShowHexData(u"414243");
    ASSERT_EQ(form.grdData->RowCount(), 1);
    EXPECT_EQ(form.grdData->GetCells(1, 0), u"41");
    // Three bytes fill columns 1 to 3; the unused ones stay blank, not 00.
    for (Integer c = 4; c <= 24; ++c) EXPECT_EQ(form.grdData->GetCells(c, 0), u"");
    EXPECT_EQ(form.grdData->GetCells(25, 0), u"ABC");
    // 48 digits are 24 bytes, exactly one full row, so no empty second row may follow.
    form.ShowHexData(String(48, u'0'));
    EXPECT_EQ(form.grdData->RowCount(), 1);
    EXPECT_EQ(form.grdData->GetCells(25, 0), u"........................");
    form.ShowHexData(String(48, u'0') + u"7A");
    ASSERT_EQ(form.grdData->RowCount(), 2);
    // Column 0 is the row's starting offset in hex: 24 is 18.
    EXPECT_EQ(form.grdData->GetCells(0, 1), u"00000018:");
    EXPECT_EQ(form.grdData->GetCells(1, 1), u"7A");
    EXPECT_EQ(form.grdData->GetCells(2, 1), u"");
    EXPECT_EQ(form.grdData->GetCells(25, 1), u"z");
    EXPECT_TRUE(form.pnBottom->Visible());
    form.ShowHexData(String());
    EXPECT_FALSE(form.pnBottom->Visible());
}

