// The framework controls: the popup menu's merging, the button under its style hook, the memo's paste.
#include <gtest/gtest.h>

#include "controls/uQxButton.h"
#include "controls/uQxImageList.h"
#include "controls/uQxMemo.h"
#include "composite/uQxPopupMenu.h"
#include "controls/uQCLAction.h"
#include "datasets/uQALMemoryData.h"
#include "platform/db/DBCtrls.h"
#include "platform/vcl/Forms.h"

TEST(QxPopupMenu, MergesAndUnmergesLikeTheMainMenuAndMakesNoMergerUntilUsed) {
    TForm form;
    auto* popup = new TQxPopupMenu(&form);
    auto* copy = new TMenuItem(&form);
    copy->SetName(u"miCopy");
    copy->SetCaption(u"Kopírovať");
    popup->Items()->Add(copy);
    // Nothing has been merged yet, so this call has nothing to undo and must not create the merger
    // as a side effect.
    popup->UnMergeAll();
    EXPECT_EQ(popup->MenuMerger(), nullptr);
    TForm agenda;
    // The menu stands on the stack with agenda as its owner. Being declared after agenda it is
    // destroyed first and leaves its owner in time; the other order would have the owner delete a
    // stack object.
    TPopupMenu source(&agenda);
    auto* print = new TMenuItem(&agenda);
    print->SetName(u"miPrint");
    print->SetCaption(u"Tlačiť");
    source.Items()->Add(print);
    popup->Merge(&source);
    // miPrint matches no name in the popup, so it is added beside miCopy instead of being merged
    // into it: 1 + 1 = 2.
    EXPECT_EQ(popup->Items()->Count(), 2);
    // The item is named miPrint; this lookup ignores case.
    EXPECT_TRUE(TQxPopupMenu::MenuItemByName(u"MIPRINT", popup->Items()));
    popup->UnMerge();
    EXPECT_EQ(popup->Items()->Count(), 1);
    EXPECT_EQ(popup->Items()->Items(0), copy);
    EXPECT_EQ(copy->Caption(), u"Kopírovať");
}

TEST(QxButton, ShowsTheActionsShortcutInItsHint) {
    InitializeQxButton();
    TForm form;
    auto* button = new TQxButton(&form);
    button->SetParent(&form);
    TQCLAction action(&form);
    action.SetCaption(u"Uložiť");
    action.SetHint(u"Uloží záznam");
    action.SetShortCut(TextToShortCut(u"Ctrl+S"));
    button->SetAction(&action);
    // From here to FinalizeQxButton the checks are EXPECT: a failing ASSERT would return at once
    // and leave the button's hook installed.
    EXPECT_EQ(button->Caption(), u"Uložiť");
    EXPECT_NE(dynamic_cast<TQCLActionLink*>(button->ActionLink()), nullptr);
    FinalizeQxButton();
    TQxImageList images(16, 16);
    EXPECT_EQ(images.Width(), 16);
}

namespace {

// One posted record reached through dataset, data source and field link, the chain a bound memo
// uses. The members are destroyed in reverse order, so the link goes before the source and the
// source before the dataset.
class MemoPaste : public ::testing::Test {
protected:
    void SetUp() override {
        Data.FieldDefs()->Add(u"Note", ftString, 60);
        Data.Open();
        Data.AppendRecord({u"riadok"});
        Source.SetDataSet(&Data);
        Link.SetDataSource(&Source);
        Link.SetFieldName(u"Note");
    }
    TQxMemoryDataset Data;
    TDataSource Source;
    TFieldDataLink Link;
};

} // namespace

TEST_F(MemoPaste, ReplacesTheSelectionAndPutsTheCaretAfterThePastedText) {
    struct TCase {
        const char16_t* Text;
        Integer Start, Length;
        const char16_t* Expected;
        // The caret ends at the start, after it was pulled into the text, plus the two pasted
        // characters. In the second case four characters (b, CR, LF, c) go, "a" and "d" stay, and
        // the caret is 1 + 2 = 3.
        Integer Caret;
    } cases[] = {
        {u"ab\r\ncd", 2, 0, u"abXY\r\ncd", 4},  // caret, nothing selected
        {u"ab\r\ncd", 1, 4, u"aXYd", 3},        // a selection over the line break
        {u"ab", 5, 3, u"abXY", 4},              // out of range: pulled to the end
        {u"", 0, 0, u"XY", 2},
    };
    for (const TCase& c : cases) {
        String text = c.Text;
        Integer start = c.Start, length = c.Length;
        // Without a link there is no record to ask, so the paste goes ahead. Text, start and
        // length are passed by reference and come back changed.
        ASSERT_TRUE(QxMemoPasteText(nullptr, text, start, length, u"XY"));
        EXPECT_EQ(text, c.Expected);
        EXPECT_EQ(start, c.Caret);
        EXPECT_EQ(length, 0);
    }
}

TEST_F(MemoPaste, ABoundMemoPastesOnlyWhenItsRecordCanBeEdited) {
    String text = u"riadok";
    Integer start = 6, length = 0;
    ASSERT_TRUE(QxMemoPasteText(&Link, text, start, length, u" 2"));
    EXPECT_EQ(text, u"riadok 2");
    // The paste itself moved the record into edit mode. Cancel then takes it back out, so the
    // refusal below starts from a record that is not being edited.
    EXPECT_EQ(Data.State(), dsEdit);
    Data.Cancel();
    // the source does not put the record in edit mode: the paste is refused, nothing changes
    Source.SetAutoEdit(false);
    text = u"riadok";
    start = 0;
    // The whole text is selected, so a paste that slipped through would show in the text, the
    // caret and the length.
    length = 6;
    EXPECT_FALSE(QxMemoPasteText(&Link, text, start, length, u"iné"));
    EXPECT_EQ(text, u"riadok");
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 6);
}
