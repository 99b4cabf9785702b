// The multi-line grid's in-place editor typed at as a user would: pick lists by Alt+Down, Enter and Escape,
// the search of the popup list, decimals and bounds of numbers, live thousand grouping, the date keys,
// completion from the pick list, keys handed to the grid; and a picture of the editor with its list open.
#include "MultiGridFixture.h"

#include <cmath>
#include <tuple>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/MessageBox.h"
#include "controls/uQCLPopupWindow.h"
#include "platform/db/DBLookupList.h"
#include "runtime/iDateTime.h"
#include "runtime/iFormatSettings.h"

namespace {

constexpr Word VK_DOWN_ = 0x28;

// The tests add a column, put the editor on it with EditColumn, send keys and then compare the
// editor's text with the field. Ed() reads the grid's pointer anew at each call, so no test holds
// on to an editor the grid may have replaced.
class MultiGridEditor : public MultiGridFixture {
protected:
    TQxInplaceEdit* Ed() { return grid->Editor; }
    void SelectAllText() { Ed()->SelectAll(); }
};

// Answers two decimals for every float field of the memory dataset.
struct TwoDecimals {
    // The field asked about is ignored, so the answer is the same for whichever one the dataset
    // passes in.
    void Precision(TObject*, TField*, Byte& APrecision, bool& ATaken) {
        APrecision = 2;
        ATaken = true;
    }
};

TEST_F(MultiGridEditor, PickListOpensClosesAndTakesTheItem) {
    auto* yesNo = AddColumn<TQxMultiGridBooleanColumn>(u"cActive", u"Active");
    grid->EditColumn(yesNo);
    ASSERT_EQ(Ed()->EditStyle(), esPickList);
    EXPECT_EQ(Ed()->Text(), u"Áno");

    Key(VK_DOWN_, 1u << ssAlt);
    ASSERT_TRUE(Ed()->IsDroppedDown());
    // Index 1 is "Áno" and index 0 is "Nie", so the list opens on the value the field holds now,
    // true.
    EXPECT_EQ(Ed()->PickListBox()->ItemIndex(), 1);
    // Escape closes without taking the item
    Ed()->PickListBox()->SetItemIndex(0);
    // "Nie" is marked when Escape comes, so a list that took its item on closing would turn the
    // field false.
    Key(VK_ESCAPE);
    EXPECT_FALSE(Ed()->IsDroppedDown());
    EXPECT_TRUE(F(u"Active")->AsBoolean());
    // Alt+Down again closes and takes it
    Key(VK_DOWN_, 1u << ssAlt);
    ASSERT_TRUE(Ed()->IsDroppedDown());
    Ed()->PickListBox()->SetItemIndex(0);
    Key(VK_DOWN_, 1u << ssAlt);
    EXPECT_FALSE(Ed()->IsDroppedDown());
    EXPECT_EQ(Ed()->Text(), u"Nie");
    EXPECT_FALSE(F(u"Active")->AsBoolean());
    // and Enter takes it too
    Key(VK_DOWN_, 1u << ssAlt);
    // The field is false by now; marking index 1 makes Enter show as a change back to true.
    Ed()->PickListBox()->SetItemIndex(1);
    Key(VK_RETURN);
    EXPECT_TRUE(F(u"Active")->AsBoolean());
}

// A release of any mouse button over the open list takes the item; outside it only closes the list.
TEST_F(MultiGridEditor, AMouseReleaseOverThePickListTakesTheItem) {
    auto* yesNo = AddColumn<TQxMultiGridBooleanColumn>(u"cActive", u"Active");
    grid->EditColumn(yesNo);
    struct TCase {
        Cardinal message;
        Integer x, y;
        bool taken;
    } cases[] = {{WM_LBUTTONUP, 2, 2, true}, {WM_RBUTTONUP, 2, 2, true}, {WM_LBUTTONUP, -5, 2, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        // A round that takes the item leaves the field false. Each round therefore starts from
        // true again, and UpdateContents loads that value into the editor before the list opens.
        F(u"Active")->SetAsBoolean(true);
        ASSERT_EQ(Ed()->UpdateContents(), TEditorLoad::Loaded);
        Key(VK_DOWN_, 1u << ssAlt);
        ASSERT_TRUE(Ed()->IsDroppedDown());
        Ed()->PickListBox()->SetItemIndex(0);
        // The position travels as y in the high word and x in the low word. The casts to Word keep
        // the sign bits of a negative x out of the y half: (-5, 2) becomes 0x0002FFFB, a point
        // left of the list.
        SendMessage(Ed()->PickListBox()->Handle(), c.message, 0, LPARAM((Cardinal(Word(c.y)) << 16) | Word(c.x)));
        EXPECT_FALSE(Ed()->IsDroppedDown());
        // The marked item is "Nie", so a taken item reads false and an untouched field stays true.
        EXPECT_EQ(F(u"Active")->AsBoolean(), !c.taken);
    }
}

TEST_F(MultiGridEditor, PickListHeightFollowsDropDownRows) {
    auto* c = AddColumn<TQxMultiGridColumn>(u"cName", u"Name");
    c->SetKind(ckCombo);
    // The long list goes first, so a height left over from it would show at three items.
    for (int n : {20, 3}) {
        c->PickList()->Clear();
        for (int i = 0; i < n; ++i) c->PickList()->Add(u"Položka " + IntToStr(i));
        grid->EditColumn(c);
        Ed()->DropDown();
        ASSERT_TRUE(Ed()->IsDroppedDown());
        const Integer item = Ed()->PickListBox()->ItemHeight();
        // At most seven rows are shown, and 4 is added whatever the count. With rows 16 high, 20
        // items give 7 * 16 + 4 = 116 and 3 items give 52.
        EXPECT_EQ(Ed()->PickListBox()->Height(), std::min(n, 7) * item + 4) << n << " items";
        // False closes the list without taking an item, so the next round can fill and open it
        // afresh.
        Ed()->CloseUp(false);
    }
}

TEST_F(MultiGridEditor, PopupListSearchesWhatIsTypedQuickly) {
    TQxPopupListbox list(form);
    for (const char16_t* s : {u"Alfa", u"Abeceda", u"Beta", u"Abraka"}) list.Items()->Add(s);
    // No editor opens this list, so its window handle has to be asked for by hand before keys are
    // sent.
    list.HandleNeeded();
    for (Char c : String(u"ab")) {
        // KeyPress takes the character by reference and sets it to 0 once it has used it, hence
        // the copy.
        Char k = c;
        list.KeyPress(k);
        EXPECT_EQ(k, 0);
    }
    EXPECT_EQ(list.SearchText(), u"ab");
    // "ab" passes over "Alfa" and fits both "Abeceda" (1) and "Abraka" (3); the first match wins,
    // and case does not matter.
    EXPECT_EQ(list.ItemIndex(), 1);
    // After a long enough pause the search starts anew: "b" alone finds "Beta" at 2, where "abb"
    // would fit no entry.
    AdvanceMessageClock(2500);
    Char k = u'b';
    list.KeyPress(k);
    EXPECT_EQ(list.SearchText(), u"b");
    EXPECT_EQ(list.ItemIndex(), 2);
}

TEST_F(MultiGridEditor, DecimalsAndBoundsOfNumbers) {
    TwoDecimals answer;
    ds->OnGetFieldPrecision = TRxGetFieldPrecisionEvent(&answer, &TwoDecimals::Precision);
    auto* amount = AddColumn<TQxMultiGridColumn>(u"cAmount", u"Amount");
    grid->EditColumn(amount);
    EXPECT_EQ(Ed()->DecimalPlaces(), 2);
    SelectAllText();
    // Beeps are counted from here, so that only those caused by the typing below matter.
    const size_t beeps = BeepCalls().size();
    Type(u"12,345");
    EXPECT_EQ(Ed()->Text(), u"12,34") << "a third decimal is refused";
    EXPECT_EQ(BeepCalls().size(), beeps + 1);

    grid->HasBounds = true;
    grid->Low = 0;
    grid->High = 100;
    SelectAllText();
    // Every keystroke is checked: 1, 10 and 100 lie within 0 to 100, the last zero would make 1000
    // and is dropped.
    Type(u"1000");
    EXPECT_EQ(Ed()->Text(), u"100") << "a value above the bound is refused";
    // The handler points at the local "answer", which dies with this test while the fixture's
    // dataset lives on.
    ds->OnGetFieldPrecision = nullptr;
}

TEST_F(MultiGridEditor, IntegerTextIsGroupedWhileTyping) {
    // The grouping comes from the field's display format, so it must be set before the editor
    // loads the column. The cast is unchecked and relies on Flag being an integer field.
    static_cast<TIntegerField*>(F(u"Flag"))->SetDisplayFormat(u"#,##0");
    auto* flag = AddColumn<TQxMultiGridColumn>(u"cFlag", u"Flag");
    grid->EditColumn(flag);
    SelectAllText();
    Type(u"1234567");
    const Char sep = QRLFormatSettings::Current().ThousandSeparator;
    EXPECT_EQ(Ed()->Text(), String(u"1") + sep + u"234" + sep + u"567");
    EXPECT_EQ(Ed()->SelStart(), Integer(Ed()->Text().size()));
    // the caret keeps its distance from the end
    Ed()->SetSelStart(1);
    Ed()->SetSelLength(0);
    Type(u"9");
    EXPECT_EQ(Ed()->Text(), String(u"19") + sep + u"234" + sep + u"567");
    // Eight characters stood right of the caret in the seven-digit text. The new text is ten long,
    // so the caret belongs at 2, just after the 9.
    EXPECT_EQ(Integer(Ed()->Text().size()) - Ed()->SelStart(), 8);
}

// A value the editor puts in itself is grouped as typed text is, and the column hears of every change.
TEST_F(MultiGridEditor, AValuePutInIsGroupedAndTheColumnHearsOfIt) {
    struct TCount {
        int Calls = 0;
        void Changed(TQxMultiGridCustomColumn*) { ++Calls; }
    } count;
    ds->Edit();
    F(u"Amount")->SetAsFloat(1234567.5);
    ds->Post();
    auto* amount = AddColumn<TQxMultiGridColumn>(u"cAmount", u"Amount");
    // The handler is bound before EditColumn, because the change it has to hear is the loading of
    // the value.
    amount->OnChangeEvent = TQxColumnEvent(&count, &TCount::Changed);
    grid->EditColumn(amount);
    const Char sep = QRLFormatSettings::Current().ThousandSeparator;
    const Char dec = QRLFormatSettings::Current().DecimalSeparator;
    EXPECT_EQ(Ed()->Text(), String(u"1") + sep + u"234" + sep + u"567" + dec + u"5");
    EXPECT_GT(count.Calls, 0);
    EXPECT_FALSE(grid->EditTextModified()) << "a value put in is no edit";
}

// Escape over a changed text belongs to the editor: neither the grid nor its key event sees it.
TEST_F(MultiGridEditor, EscapeOverAChangedTextStaysWithTheEditor) {
    auto* name = AddColumn<TQxMultiGridColumn>(u"cName", u"Name");
    grid->EditColumn(name);
    SelectAllText();
    Type(u"Xy");
    // The letters typed above may have left key events; only those of Escape are to be judged.
    grid->KeyDownEvents.clear();
    Key(VK_ESCAPE);
    // A real Escape arrives as a key press and then as a character, and both must stay with the
    // editor.
    Type(u"\x1b");
    EXPECT_EQ(Ed()->Text(), u"Ada");
    EXPECT_TRUE(grid->KeysToGrid.empty());
    EXPECT_TRUE(grid->KeyDownEvents.empty());
    // unchanged, Escape is the grid's
    Key(VK_ESCAPE);
    EXPECT_EQ(grid->KeysToGrid, std::vector<Word>{VK_ESCAPE});
}

TEST_F(MultiGridEditor, DateKeys) {
    auto* born = AddColumn<TQxMultiGridDateColumn>(u"cBorn", u"Born");
    grid->EditColumn(born);
    Key(VK_ADD, 1u << ssShift);
    // Shift with plus goes a whole month on: 45000 is 15 March 2023, so the result is 45031. The
    // plain minus below then takes one day off, giving 45030.
    EXPECT_DOUBLE_EQ(F(u"Born")->AsDateTime(), CFxMonthCalendar::IncMonth(45000));
    Key(VK_SUBTRACT);
    EXPECT_DOUBLE_EQ(F(u"Born")->AsDateTime(), CFxMonthCalendar::IncMonth(45000) - 1);
    Type(u"t");
    // The floor drops the time of day, as the key stores today's date alone.
    EXPECT_DOUBLE_EQ(F(u"Born")->AsDateTime(), std::floor(Now()));
    EXPECT_EQ(Ed()->Text(), CFxDateTime::FormatDateTime(CFxDateTime::DefDateFormat(), std::floor(Now())));
    // "," types the date separator
    Ed()->SetSelStart(2);
    Ed()->SetSelLength(0);
    Type(u",");
    EXPECT_EQ(Ed()->Text().find(u','), String::npos);
    // The caret stood at 2, so the character put in for the comma is found at that index.
    EXPECT_EQ(Ed()->Text()[2], QRLFormatSettings::Current().DateSeparator);
}

TEST_F(MultiGridEditor, DatePopupCalendarOpensFromTheButton) {
    auto* born = AddColumn<TQxMultiGridDateColumn>(u"cBorn", u"Born");
    grid->EditColumn(born);
    Key(VK_DOWN_, 1u << ssAlt);
    ASSERT_TRUE(born->PopupVisible());
    EXPECT_TRUE(Ed()->DatePopupVisible());
    // a picture of the editor with its calendar open
    TQCLPopupWindow* popup = born->PopupWindow();
    // The extra 200 of height leaves room for a calendar that hangs below the grid; the white fill
    // covers the part the grid does not paint.
    TBitmap picture(grid->Width(), grid->Height() + 200);
    picture.Canvas()->Brush()->SetColor(clWhite);
    picture.Canvas()->FillRect(TRect(0, 0, picture.Width(), picture.Height()));
    grid->PaintTo(picture.Canvas(), 0, 0);
    // The popup's place is in screen coordinates. The grid is painted at 0, 0, so its client
    // coordinates are also those of the picture.
    const TPoint at = grid->ScreenToClient(TPoint(popup->Left(), popup->Top()));
    popup->PaintTo(picture.Canvas(), at.X, at.Y);
    const char* dir = std::getenv("TMPDIR");
    picture.SaveToPNGFile(FromUtf8(std::string(dir ? dir : "/tmp") + "/multigrid_date_popup.png"));
    // Right moves the calendar from 45000 to the next day, and Enter takes it.
    Key(VK_RIGHT);
    Type(u"\r");
    EXPECT_FALSE(born->PopupVisible());
    EXPECT_DOUBLE_EQ(F(u"Born")->AsDateTime(), 45001);
}

TEST_F(MultiGridEditor, LookupCompletionSelectsTheAddedLetters) {
    auto* yesNo = AddColumn<TQxMultiGridBooleanColumn>(u"cActive", u"Active");
    grid->EditColumn(yesNo);
    SelectAllText();
    Type(u"á");
    EXPECT_EQ(Ed()->Text(), u"Áno");
    EXPECT_EQ(Ed()->SelStart(), 1);
    // The match ignores case and takes the entry's own spelling. Only the added "no" is selected,
    // so further typing would replace it.
    EXPECT_EQ(Ed()->SelLength(), 2);
    // Backspace, too, is sent as key and character; it removes the selected "no" and leaves the
    // one letter.
    Key(VK_BACK);
    Type(u"\b");
    EXPECT_EQ(Ed()->Text(), u"Á") << "Backspace does not complete again";
}

TEST_F(MultiGridEditor, KeysHandedToTheGrid) {
    auto* name = AddColumn<TQxMultiGridColumn>(u"cName", u"Name");
    grid->EditColumn(name);
    grid->SelectedRows = 2;
    Key(0x43, 1u << ssCtrl);
    Key(VK_NEXT);
    Key(0x46);
    // The whole list is compared, so order counts and no other key may have reached the grid. 0x43
    // and 0x46 are the letters C and F, VK_NEXT is Page Down.
    EXPECT_EQ(grid->KeysToGrid, (std::vector<Word>{0x43, VK_NEXT, 0x46}));
    EXPECT_EQ(Ed()->Text(), u"Ada");
}

// A lookup field offers the lookup dataset's entries; the chosen key goes to the key field.
TEST_F(MultiGridEditor, LookupListWritesTheKeyField) {
    TRxMemoryData countries;
    countries.FieldDefs()->Add(u"Code", ftString, 2);
    countries.FieldDefs()->Add(u"Country", ftString, 30);
    countries.Open();
    countries.AppendRecord({u"SK", u"Slovensko"});
    countries.AppendRecord({u"CZ", u"Česko"});
    TRxMemoryData orders;
    // The plain fields are built by hand because the lookup field below must stand beside them
    // before the dataset is opened.
    for (auto [n, t, size] : {std::tuple{u"ID", ftInteger, 0}, std::tuple{u"Code", ftString, 2}}) {
        TField* f = DefaultFieldClass(t)(&orders);
        f->SetFieldName(n);
        f->SetSize(size);
        f->SetDataSet(&orders);
    }
    auto* country = new TStringField(&orders);
    country->SetFieldName(u"CountryName");
    country->SetSize(30);
    country->SetFieldKind(fkLookup);
    country->SetLookupDataSet(&countries);
    // The Code of an order is sought among the Codes of the countries and the Country found there
    // is shown, so "SK" reads "Slovensko".
    country->SetKeyFields(u"Code");
    country->SetLookupKeyFields(u"Code");
    country->SetLookupResultField(u"Country");
    country->SetDataSet(&orders);
    orders.Open();
    orders.AppendRecord({1, u"SK"});
    orders.First();
    TDataSource ordersSource;
    ordersSource.SetDataSet(&orders);
    grid->Source = &ordersSource;
    auto* c = AddColumn<TQxMultiGridColumn>(u"cCountry", u"CountryName");
    grid->EditColumn(c);
    ASSERT_EQ(Ed()->EditStyle(), esDataList);
    EXPECT_EQ(Ed()->Text(), u"Slovensko");
    Ed()->DropDown();
    ASSERT_TRUE(Ed()->IsDroppedDown());
    Ed()->DataListBox()->SetKeyValue(Variant(String(u"CZ")));
    // True takes the chosen entry: "CZ" is written to Code, and the editor's text follows through
    // the lookup.
    Ed()->CloseUp(true);
    EXPECT_EQ(orders.FieldByName(u"Code")->AsString(), u"CZ");
    EXPECT_EQ(Ed()->Text(), u"Česko");
    // The edit begun by the choice is dropped, then the column leaves the grid and the fixture's
    // source is put back. This must come before the local datasets and their source are destroyed,
    // or the grid would still point at them.
    orders.Cancel();
    c->SetParentComponent(nullptr);
    grid->Source = &source;
}

TEST_F(MultiGridEditor, PictureOfTheOpenPickList) {
    auto* name = AddColumn<TQxMultiGridColumn>(u"cName", u"Name");
    name->SetKind(ckCombo);
    for (const char16_t* s : {u"Ada", u"Bob", u"Cyril", u"Dana", u"Eva"}) name->PickList()->Add(s);
    grid->EditColumn(name);
    Ed()->DropDown();
    ASSERT_TRUE(Ed()->IsDroppedDown());
    TQxPopupListbox* list = Ed()->PickListBox();
    // The field holds "Ada", the first entry, so the list opens with it marked.
    EXPECT_EQ(list->ItemIndex(), 0);
    // the list hangs under the editor
    const TPoint editorBottom = Ed()->ClientToScreen(TPoint(0, Ed()->Height()));
    EXPECT_EQ(list->BoundsRect().Top, editorBottom.Y);
    // the grid with its editor, and the list painted where it hangs
    TBitmap picture(grid->Width(), grid->Height());
    grid->PaintTo(picture.Canvas(), 0, 0);
    const TPoint at = grid->ScreenToClient(TPoint(list->Left(), list->Top()));
    // The same rule as above in the grid's own coordinates, which also proves the point used for
    // painting.
    EXPECT_EQ(at.Y, Ed()->Top() + Ed()->Height());
    list->PaintTo(picture.Canvas(), at.X, at.Y);
    const char* dir = std::getenv("TMPDIR");
    // The picture is compared with nothing; it is written for a person to look at, in /tmp when
    // TMPDIR is not set.
    picture.SaveToPNGFile(FromUtf8(std::string(dir ? dir : "/tmp") + "/multigrid_editor.png"));
}

} // namespace
