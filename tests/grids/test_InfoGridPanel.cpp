// The information line under grids: its texts for empty, counted, filtered and paging lists, the marked count
// and the count button.
#include <gtest/gtest.h>

#include "controls/uQCLButton.h"
#include "controls/uQCLLabel.h"
#include "grids/uQxInfoGridPanel.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Themes.h"
#include "system/uAppContext.h"

namespace {
struct InfoPanel : ::testing::Test {
    TForm* form = nullptr;
    TQxInfoGridPanel* panel = nullptr;
    // The application context has to exist before the form and is disposed after it. The form is
    // shown, so the visibility and widths read by the tests are those of a live window; it owns
    // the panel, so freeing the form frees both.
    void SetUp() override {
        CreateTopAppContext();
        form = new TForm();
        form->SetBounds(0, 0, 600, 100);
        form->Show();
        panel = new TQxInfoGridPanel(form);
        panel->SetParent(form);
    }
    void TearDown() override {
        delete form;
        DisposeTopAppContext();
    }
    // Joins the captions of the four summary labels with bars, so one comparison covers their
    // texts and the spaces that pad them.
    String Summary() {
        return panel->LabelSummaryDesc()->Caption() + u"|" + panel->LabelActual()->Caption() + u"|" +
               panel->LabelSummaryDividerDesc()->Caption() + u"|" + panel->LabelAll()->Caption();
    }
};
}  // namespace

TEST_F(InfoPanel, ShowsPositionAndCountAndForgetsThePositionWhenTheListEmpties) {
    EXPECT_EQ(Summary(), u" Celkom: |0 |z |0 ");
    EXPECT_FALSE(panel->SelectedPanel()->Visible());
    EXPECT_FALSE(panel->RecordCountButton()->Visible());
    EXPECT_EQ(panel->RecordCountButton()->Name(), u"btnRecordCount");
    panel->SetAllCount(120);
    panel->SetActual(5);
    EXPECT_EQ(Summary(), u" Záznam: |5 |z |120 ");
    // Labels follow each other 2 pixels apart and the panel is as wide as its parts.
    EXPECT_EQ(panel->LabelActual()->Left(), panel->LabelSummaryDesc()->Left() + panel->LabelSummaryDesc()->Width() + 2);
    EXPECT_EQ(panel->Width(), panel->SummaryPanel()->Width());
    // A count of 0 also resets the position. That is why the count of 7 set afterwards shows
    // position 0 and not the 5 from before.
    panel->SetAllCount(0);
    EXPECT_EQ(Summary(), u" Žiadne záznamy|||");
    EXPECT_EQ(panel->Actual(), 0);
    panel->SetAllCount(7);
    EXPECT_EQ(Summary(), u" Záznam: |0 |z |7 ");
}

TEST_F(InfoPanel, TheMarkedCountShowsOnlyWhenRowsAreMarked) {
    panel->SetAllCount(120);
    panel->SetSelectedCount(3);
    EXPECT_TRUE(panel->SelectedPanel()->Visible());
    EXPECT_TRUE(panel->SpacePanel()->Visible());
    EXPECT_EQ(panel->LabelSelectedDesc()->Caption(), u" Označené: ");
    EXPECT_EQ(panel->LabelSelected()->Caption(), u"3 ");
    // The 5 is the width of the gap between the two parts; it counts towards the panel's width
    // while rows are marked.
    EXPECT_EQ(panel->Width(), panel->SummaryPanel()->Width() + 5 + panel->SelectedPanel()->Width());
    EXPECT_LT(panel->SummaryPanel()->Left(), panel->SelectedPanel()->Left());
    const Integer w = panel->Width();
    // Setting the same count again must not add the gap or the marked part to the width a second
    // time.
    panel->SetSelectedCount(3);
    EXPECT_EQ(panel->Width(), w);
    panel->SetSelectedCount(0);
    EXPECT_FALSE(panel->SelectedPanel()->Visible());
    panel->SetSelectedCount(2);
    // Two rows are still counted as marked here; switching multi-select off is enough to hide the
    // part and give its width back.
    panel->SetMultiSelect(false);
    EXPECT_FALSE(panel->SelectedPanel()->Visible());
    EXPECT_EQ(panel->Width(), panel->SummaryPanel()->Width());
}

TEST_F(InfoPanel, AFilteredListExplainsWhyItShowsNoPosition) {
    panel->SetFiltered(true);
    panel->SetAllCount(10);
    EXPECT_EQ(panel->LabelActual()->Caption(), u"???");
    EXPECT_EQ(panel->LabelAll()->Caption(), u"");
    EXPECT_EQ(panel->SummaryPanel()->Hint(),
              u"Spôsob filtrovania zoznamu neumožňuje zobraziť\r\npočet záznamov a aktuálnu pozíciu.");
}

TEST_F(InfoPanel, APagingListCountsOnDemand) {
    Integer count = 120;
    panel->OnIsPagingDataSet = [] { return true; };
    // The handler reads the local by reference, so changing the local later changes what the next
    // update shows.
    panel->OnRecordCount = [&] { return count; };
    panel->OnRecordPosition = [] { return 5; };
    // For a paging list the given count is not taken over: 50 leaves the total at 0, the summary
    // is hidden and the button stands in its place.
    panel->SetAllCount(50);
    EXPECT_EQ(panel->AllCount(), 0);
    EXPECT_FALSE(panel->SummaryPanel()->Visible());
    TQCLButton* button = panel->RecordCountButton();
    EXPECT_TRUE(button->Visible());
    EXPECT_EQ(button->Caption(), u"Počet záznamov");
    EXPECT_EQ(button->Hint(), u"Zobrazí počet záznamov v databáze vyhovujúcich vybranému filtru.");
    // The number appears on demand: this call asks the two handlers and writes 5 and 120 into the
    // button's caption, and the panel takes the button's width.
    panel->UpdateRecordCount();
    EXPECT_EQ(button->Caption(), u"Záznam: 5 z 120");
    const Integer wide = button->Width();
    EXPECT_EQ(panel->Width(), wide);
    count = 0;
    panel->UpdateRecordCount();
    EXPECT_EQ(button->Caption(), u"Žiadne záznamy");
    EXPECT_LT(button->Width(), wide);
}

// The three parts share one colour: grey in the system look, transparent otherwise; the panel is an
// information panel of the component library.
TEST_F(InfoPanel, ThePartsAndTheGapBetweenThemShareTheLooksColour) {
    EXPECT_TRUE(dynamic_cast<TQCLInfoGridPanel*>(panel));
    const bool systemLook = StyleServices()->Enabled() && StyleServices()->IsSystemStyle();
    // The grey expected below holds for the system look, so another look stops the test here
    // instead of failing on each part.
    ASSERT_TRUE(systemLook) << "the tests run in the system look";
    for (TQCLPanel* part : {panel->SummaryPanel(), panel->SpacePanel(), panel->SelectedPanel()}) {
        SCOPED_TRACE(ToUtf8(part == panel->SpacePanel() ? u"space" : part == panel->SummaryPanel() ? u"summary" : u"selected"));
        EXPECT_EQ(part->PanelColor(), pcTabSheetGray);
    }
    EXPECT_EQ(panel->SpacePanel()->BevelOuter(), bvNone);
    EXPECT_EQ(panel->SummaryPanel()->BevelOuter(), bvRaised);
}
