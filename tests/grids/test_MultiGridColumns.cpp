// The multi-line grid's columns: placement properties, the parent rule, the texts of every column kind
// read from and written to a memory dataset, refused values, data protection, completion, the read-only
// state and the width setting string.
#include "MultiGridFixture.h"

#include "platform/rtl/StringList.h"
#include "runtime/iFormatSettings.h"
#include "system/iAppContext.h"
#include "system/uError.h"

namespace {

class MultiGridColumns : public MultiGridFixture {};

// Width() reads 0 while the column is hidden, but the real width is kept aside in SaveWidth(). A
// width set in that state replaces the kept one, so 90, not 120, comes back when the column is
// shown.
TEST_F(MultiGridColumns, HiddenColumnKeepsItsWidthAndElasticExcludesAutoSize) {
    auto* c = AddColumn<TQxMultiGridColumn>(u"Col1", u"Name");
    c->SetWidth(120);
    c->SetVisible(false);
    EXPECT_EQ(c->Width(), 0);
    EXPECT_EQ(c->SaveWidth(), 120);
    c->SetWidth(90);
    EXPECT_EQ(c->SaveWidth(), 90);
    c->SetVisible(true);
    EXPECT_EQ(c->Width(), 90);

    // Elastic wins over auto size in both orders: turning it on clears AutoSize, and a later
    // SetAutoSize(true) has no effect while it stays on.
    c->SetAutoSize(true);
    EXPECT_TRUE(c->AutoSize());
    c->SetElastic(true);
    EXPECT_FALSE(c->AutoSize());
    c->SetAutoSize(true);
    EXPECT_FALSE(c->AutoSize());

    // an unchanged value does not re-lay out the grid
    const Integer before = grid->Relayouts;
    c->SetLayout(0);
    c->SetCaption(c->Caption());
    EXPECT_EQ(grid->Relayouts, before);
    // A real change costs exactly one relayout, which also proves that the unchanged counter above
    // is a live one.
    c->SetLine(1);
    EXPECT_EQ(grid->Relayouts, before + 1);
}

TEST_F(MultiGridColumns, HeightFollowsTheGridAtRunTime) {
    auto* c = AddColumn<TQxMultiGridColumn>(u"Col1", u"Name");
    grid->HandleNeeded();
    EXPECT_EQ(c->Height(), 22);
    // The small value is kept as stored, but the height in use comes from the grid's font:
    // Height() answers the text height while StoredHeight() still gives 5.
    c->SetHeight(5);
    EXPECT_EQ(c->Height(), grid->TextHeightByFont());
    EXPECT_EQ(c->StoredHeight(), 5);
}

TEST_F(MultiGridColumns, ParentMustBeAMultiGrid) {
    // The form is only the owner here. No grid knows the column until SetParentComponent accepts
    // one.
    auto* c = new TQxMultiGridColumn(form);
    try {
        c->SetParentComponent(form);
        FAIL() << "a form was taken as the grid";
    } catch (const QxError& e) {
        EXPECT_EQ(e.ErrorCode(), 5400);
        EXPECT_EQ(e.Message(), u"Grid is not TQxMultiGrid");
    }
    // The refused parent leaves the column usable. The field name is set before there is a grid to
    // find the field in, and the text can be read as soon as the column is attached.
    c->SetFieldName(u"Name");
    c->SetParentComponent(grid);
    ASSERT_EQ(grid->Columns.size(), 1u);
    EXPECT_EQ(c->GetParentComponent(), grid);
    EXPECT_EQ(c->Text(), u"Ada");
    // Deleting the column must also take it out of the grid's list, or the grid would keep a
    // pointer to a freed object.
    delete c;
    EXPECT_TRUE(grid->Columns.empty());
}

// Every column kind reads its field as the grid paints it.
TEST_F(MultiGridColumns, TextsOfEveryKind) {
    auto* plain = AddColumn<TQxMultiGridColumn>(u"cName", u"Name");
    auto* yesNo = AddColumn<TQxMultiGridBooleanColumn>(u"cActive", u"Active");
    auto* date = AddColumn<TQxMultiGridDateColumn>(u"cBorn", u"Born");
    auto* time = AddColumn<TQxMultiGridNumericTimeColumn>(u"cSecs", u"Secs");
    // The protected field is bound to three columns because each kind forms its text in its own
    // way, and none of them may let the value through: not as a yes/no entry, nor as a date.
    auto* secret = AddColumn<TQxMultiGridColumn>(u"cSecret", u"Secret");
    auto* secretYesNo = AddColumn<TQxMultiGridBooleanColumn>(u"cSecretB", u"Secret");
    auto* secretDate = AddColumn<TQxMultiGridDateColumn>(u"cSecretD", u"Secret");

    EXPECT_EQ(plain->Text(), u"Ada");
    EXPECT_EQ(yesNo->Text(), u"Áno");
    EXPECT_EQ(date->Text(), CFxDateTime::FormatDateTime(CFxDateTime::DefDateFormat(), 45000));
    // The field holds plain seconds: 1 * 3600 + 2 * 60 + 5.5 = 3725.5 is shown as hours, minutes
    // and seconds with two decimals after a comma.
    EXPECT_EQ(time->Text(), u"01:02:05,50");
    EXPECT_EQ(secret->Text(), u"*****");
    EXPECT_EQ(secretYesNo->Text(), u"*****");
    EXPECT_EQ(secretDate->Text(), u"*****");
    ds->Next();
    EXPECT_EQ(yesNo->Text(), u"Nie");
    // an empty yes/no field reads as "Nie", the entry of its False
    ds->Edit();
    F(u"Active")->Clear();
    EXPECT_EQ(yesNo->Text(), u"Nie");
    // Cancel drops the cleared Active value. The checks that follow read the second record as it
    // was, with its empty date shown as a blank mask.
    ds->Cancel();
    EXPECT_EQ(date->Text(), u"  .  .    ");
    EXPECT_EQ(time->Text(), u"00:00:00,00");
    // The edit mask shapes the shown text as well as the typing: with the whole-seconds mask the
    // decimals disappear from the cell.
    time->SetEditMask(TQxMultiGridNumericTimeColumn::cWholeSecondsMask);
    EXPECT_EQ(time->Text(), u"00:00:00");
    EXPECT_EQ(yesNo->Kind(), ckLookup);
    EXPECT_EQ(yesNo->Width(), 50);
    EXPECT_EQ(yesNo->DropDownRows(), 2u);
    EXPECT_EQ(date->ButtonStyle(), cbsEllipsis);
}

// Texts handed in by the editor: what is stored, and what is refused with a message while the field keeps
// its value.
TEST_F(MultiGridColumns, WritingTexts) {
    auto* name = AddColumn<TQxMultiGridColumn>(u"cName", u"Name");
    auto* amount = AddColumn<TQxMultiGridColumn>(u"cAmount", u"Amount");
    auto* id = AddColumn<TQxMultiGridColumn>(u"cID", u"ID");
    auto* yesNo = AddColumn<TQxMultiGridBooleanColumn>(u"cActive", u"Active");
    auto* time = AddColumn<TQxMultiGridNumericTimeColumn>(u"cSecs", u"Secs");
    auto* secret = AddColumn<TQxMultiGridColumn>(u"cSecret", u"Secret");
    ds->Edit();

    name->SetTextValue(u"Eva");
    EXPECT_EQ(F(u"Name")->AsString(), u"Eva");
    // Outer spaces and the thousand separator are removed, and a dot is taken as the decimal sign
    // even though the thread's own sign is a comma, so the field receives 1234.5.
    amount->SetTextValue(String(u" 1") + QRLFormatSettings::Current().ThousandSeparator + u"234.5 ");
    EXPECT_DOUBLE_EQ(F(u"Amount")->AsFloat(), 1234.5);
    id->SetTextValue(String(u"12") + QRLFormatSettings::Current().ThousandSeparator + u"345");
    EXPECT_EQ(F(u"ID")->AsInteger(), 12345);
    yesNo->SetTextValue(u"Nie");
    EXPECT_FALSE(F(u"Active")->AsBoolean());
    // A text that matches neither entry raises nothing, and the field, False since the step
    // before, still reads False.
    yesNo->SetTextValue(u"možno");
    EXPECT_FALSE(F(u"Active")->AsBoolean());
    yesNo->SetTextValue(u"Áno");
    EXPECT_TRUE(F(u"Active")->AsBoolean());
    // 1 * 3600 + 30 * 60 + 0.25 gives the 5400.25 seconds expected in the field.
    time->SetTextValue(u"01:30:00,25");
    EXPECT_DOUBLE_EQ(F(u"Secs")->AsFloat(), 5400.25);
    // Writing to a protected field is ignored without a message or an exception. Otherwise the
    // typed text would replace a value the user cannot see.
    secret->SetTextValue(u"peek");
    EXPECT_EQ(F(u"Secret")->AsString(), u"x");

    struct Refused {
        TQxMultiGridCustomColumn* column;
        const char16_t* text;
        const char16_t* field;
        const char16_t* message;
    } cases[] = {
        {id, u"12a", u"ID", u"Táto hodnota nie je povolená: 12a"},
        {amount, u"1,2,3", u"Amount", u"Táto hodnota nie je povolená: 1,2,3"},
        // a minute or second out of range is refused, never stored as zero
        {time, u"00:61:00", u"Secs", u"Táto hodnota nie je povolená: 00:61:00"},
        {time, u"00:00:75", u"Secs", u"Táto hodnota nie je povolená: 00:00:75"},
        {time, u"ab:00:00", u"Secs", u"Táto hodnota nie je povolená: ab:00:00"},
    };
    for (const auto& c : cases) {
        // Copying the characters one by one into a narrow string works because the refused texts
        // are plain ASCII.
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        // The refusal shows a message box before it raises, so the answer has to be scripted
        // before the call, once for each case.
        fScript.Answer(mrOk);
        // The value is read afresh for each case because the successful writes above have already
        // changed these fields, for example ID to 12345.
        const String before = F(c.field)->AsString();
        // EAbort is the silent exception: the user has already been told by the message, whose
        // caption is the field's display name.
        EXPECT_THROW(c.column->SetTextValue(c.text), EAbort);
        EXPECT_EQ(F(c.field)->AsString(), before);
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back(), c.message);
        EXPECT_EQ(fScript.Questions().back().Caption, F(c.field)->DisplayName());
    }
}

TEST_F(MultiGridColumns, DateColumnStoresDatesAndTheBlankMaskAsNull) {
    auto* date = AddColumn<TQxMultiGridDateColumn>(u"cBorn", u"Born");
    ds->Edit();
    const String text = CFxDateTime::FormatDateTime(CFxDateTime::DefDateFormat(), 45123);
    date->SetTextValue(text);
    EXPECT_DOUBLE_EQ(F(u"Born")->AsDateTime(), 45123);
    EXPECT_EQ(date->Text(), text);
    date->SetTextValue(u"  .  .    ");
    EXPECT_EQ(date->Text(), u"  .  .    ");
    // Zeros in every part count as no date too: the cell goes back to the blank mask and no
    // refusal is raised.
    date->SetTextValue(u"00.00.0000");
    EXPECT_EQ(date->Text(), u"  .  .    ");
    // The mask uses a space as its blank character, which is why an empty date reads as spaces
    // between the dots.
    EXPECT_EQ(date->GetEditMask(), CFxDateTime::DefDateMask(u' '));
}

// A date and time written back as its cell shows it keeps both; a text that reads as no date is refused with
// a message and the field keeps its value, never turned into the null date.
TEST_F(MultiGridColumns, DateTimesGoBackAsShownAndUnreadableDatesAreRefused) {
    auto* withTime = AddColumn<TQxMultiGridDateColumn>(u"cBornAt", u"Born");
    withTime->SetShowTime(true);
    auto* plain = AddColumn<TQxMultiGridColumn>(u"cBornText", u"Born");
    auto* date = AddColumn<TQxMultiGridDateColumn>(u"cBorn", u"Born");
    ds->Edit();
    // The casts give both list elements one type; pointers to two different column classes would
    // not form a single initializer list.
    for (TQxMultiGridCustomColumn* c : {static_cast<TQxMultiGridCustomColumn*>(withTime), static_cast<TQxMultiGridCustomColumn*>(plain)}) {
        // 45000.5 is noon of day 45000. Setting it again on each pass gives the second column the
        // same start, and a lost time would show as 45000.
        F(u"Born")->SetAsDateTime(45000.5);
        c->SetTextValue(c->Text());
        EXPECT_DOUBLE_EQ(F(u"Born")->AsDateTime(), 45000.5) << ToUtf8(c->Name());
    }
    // The field still holds 45000.5 here. This column shows the day alone, so writing its text
    // back cuts the half day off.
    date->SetTextValue(date->Text());
    EXPECT_DOUBLE_EQ(F(u"Born")->AsDateTime(), 45000) << "a date column without time keeps the day";
    struct Refused {
        TQxMultiGridCustomColumn* column;
        const char16_t* text;
        const char16_t* message;
    } cases[] = {
        {plain, u"nonsense", u"Hodnota \"nonsense\" nie je platný dátum"},
        {date, u"45.13.2023", u"Chybne zadaný dátum."},
        {withTime, u"nonsense", u"Chybne zadaný dátum."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        // The half day is put back before each case, so a refusal that stored just the date part,
        // or the null date, would be noticed.
        F(u"Born")->SetAsDateTime(45000.5);
        fScript.Answer(mrOk);
        EXPECT_THROW(c.column->SetTextValue(c.text), EAbort);
        EXPECT_DOUBLE_EQ(F(u"Born")->AsDateTime(), 45000.5);
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back(), c.message);
    }
    // a mask with nothing typed in it is still no date
    plain->SetTextValue(u"  .  .    ");
    EXPECT_DOUBLE_EQ(F(u"Born")->AsDateTime(), 0);
}

// Each entry reads "shown=stored": the pick list offers the part before the sign, and the part
// after it is what the field holds. "Päť=5" is listed as "Päť", is shown for a stored 5, and
// typing "Žiadny" stores 0.
TEST_F(MultiGridColumns, ValueListTranslatesStoredValues) {
    auto* flag = AddColumn<TQxMultiGridLookupColumn>(u"cFlag", u"Flag");
    flag->Values()->Add(u"Žiadny=0");
    flag->Values()->Add(u"Päť=5");
    EXPECT_EQ(flag->PickList()->Count(), 2);
    EXPECT_EQ(flag->PickList()->Strings(1), u"Päť");
    EXPECT_EQ(flag->DropDownRows(), 2u);
    // an integer field without a value shows the entry of "0"
    EXPECT_EQ(flag->Text(), u"Žiadny");
    ds->Next();
    EXPECT_EQ(flag->Text(), u"Päť");
    ds->Edit();
    flag->SetTextValue(u"Žiadny");
    EXPECT_EQ(F(u"Flag")->AsInteger(), 0);
    // With the text taken from the field the list is bypassed, so the cell shows the raw 0 instead
    // of "Žiadny".
    flag->SetTextFromField(true);
    EXPECT_EQ(flag->Text(), u"0");
    ds->Cancel();
    // a value that data protection hides is no entry of the list either
    ds->Hidden.insert(u"Flag");
    // The raw-text switch is still on here and is turned off below, so the mask is checked both
    // with and without translation through the list.
    EXPECT_EQ(flag->Text(), u"*****");
    flag->SetTextFromField(false);
    EXPECT_EQ(flag->Text(), u"*****");
    // This goes back to the record without a value. Protection has to be decided before the empty
    // value is replaced by "0", or the cell would show "Žiadny".
    ds->Prior();
    EXPECT_EQ(flag->Text(), u"*****") << "not the entry of \"0\" either";
}

TEST_F(MultiGridColumns, CompletionAgainstThePickList) {
    auto* yesNo = AddColumn<TQxMultiGridBooleanColumn>(u"cActive", u"Active");
    // Completion ignores case and works on the start of an entry; the text passed in is replaced
    // by the whole entry, so "á" becomes "Áno".
    String text = u"á";
    EXPECT_TRUE(yesNo->CompleteText(text));
    EXPECT_EQ(text, u"Áno");
    text = u"x";
    EXPECT_FALSE(yesNo->CompleteText(text));
    auto* plain = AddColumn<TQxMultiGridColumn>(u"cName", u"Name");
    // The entry would match the typed "a", so the refusal comes from the column's kind and not
    // from an empty list.
    plain->PickList()->Add(u"Alfa");
    text = u"a";
    EXPECT_FALSE(plain->CompleteText(text)) << "only lookup columns complete from the pick list";
}

TEST_F(MultiGridColumns, NormalizeFloatTextUsesTheThreadSeparators) {
    const Char thousand = QRLFormatSettings::Current().ThousandSeparator;
    const Char decimal = QRLFormatSettings::Current().DecimalSeparator;
    // The expected texts below are written with a comma, so the test stops here if the thread uses
    // another decimal sign.
    ASSERT_EQ(decimal, u',');
    const struct {
        String in, out;
    } cases[] = {{String(u"1") + thousand + u"234.5", u"1234,5"},
                 {u"1234,5", u"1234,5"},
                 {u"  ", u"0"},
                 {u"-", u"-0"},
                 {u" 7.25 ", u"7,25"}};
    // Blank text becomes "0" and a lone minus "-0", so a half-typed number still gives a text that
    // can be converted.
    for (const auto& c : cases) EXPECT_EQ(NormalizeFloatText(c.in), c.out);
}

TEST_F(MultiGridColumns, ReadOnlyStateFromBackupAndGrid) {
    auto* c = AddColumn<TQxMultiGridColumn>(u"cName", u"Name");
    c->UpdateReadOnly();
    EXPECT_FALSE(c->ReadOnly());
    EXPECT_TRUE(grid->EditModeValue) << "an editable column puts the grid into edit mode";
    EXPECT_EQ(grid->FirstColumnCalls, 1);
    // The grid's answer reaches the column through UpdateReadOnly(), which is why each change of
    // it is followed by that call.
    grid->ReadOnlyAnswer = true;
    c->UpdateReadOnly();
    EXPECT_TRUE(c->ReadOnly());
    grid->ReadOnlyAnswer = false;
    // The backup holds the column read-only even though the grid now allows editing, until
    // SetNoReadOnlyBackup() lifts it.
    c->SetReadOnlyBackup();
    c->UpdateReadOnly();
    EXPECT_TRUE(c->ReadOnly());
    c->SetNoReadOnlyBackup();
    c->UpdateReadOnly();
    EXPECT_FALSE(c->ReadOnly());
    // No update call is needed here: a read-only field shows in the column's state at once.
    F(u"Name")->SetReadOnly(true);
    EXPECT_TRUE(c->ReadOnly());
    F(u"Name")->SetReadOnly(false);
}

TEST_F(MultiGridColumns, LibraryRoutinesWithTheColumnAsTheComponent) {
    auto* bound = AddColumn<TQxMultiGridColumn>(u"cName", u"Name");
    auto* unbound = AddColumn<TQxMultiGridColumn>(u"cFree", u"");
    // read-only through the link waits while the form is read
    bound->SetComponentState(csLoading, true);
    // The same request is refused while csLoading is set and works when it is made again after
    // loading.
    bound->DBAwareSetReadOnlyRegardCL(true);
    EXPECT_FALSE(bound->DBAwareGetReadOnly());
    bound->SetComponentState(csLoading, false);
    bound->DBAwareSetReadOnlyRegardCL(true);
    EXPECT_TRUE(bound->DBAwareGetReadOnly());
    bound->DBAwareSetReadOnlyRegardCL(false);
    EXPECT_FALSE(bound->DBAwareGetReadOnly());
    // captions in the form file
    const struct {
        TQxMultiGridCustomColumn* column;
        String caption;
        bool stored;
    } cases[] = {{bound, u"Meno", false}, {unbound, u"Meno", true}, {unbound, u"CFREE", false}, {unbound, u"", false}};
    // A caption is worth storing when the column has no field and the caption is neither empty nor
    // its own name. "CFREE" equals the name cFree because case is ignored.
    for (const auto& c : cases) EXPECT_EQ(c.column->DfmStoreProperty(c.caption), c.stored) << ToUtf8(c.caption);
    // designing spreads to what the column owns; only then does an empty caption take the name
    auto* owned = new TComponent(unbound);
    EXPECT_FALSE(unbound->DfmImprintNameToProperty(u""));
    unbound->HackSetDesigning(true);
    // The flag must reach owned components when it is set and leave them when it is cleared. The
    // component needs no delete, since its owner frees it.
    EXPECT_TRUE(owned->ComponentState().Contains(csDesigning));
    EXPECT_TRUE(unbound->DfmImprintNameToProperty(u""));
    EXPECT_FALSE(unbound->DfmImprintNameToProperty(u"Meno"));
    unbound->HackSetDesigning(false);
    EXPECT_FALSE(owned->ComponentState().Contains(csDesigning));
    EXPECT_FALSE(unbound->DfmImprintNameToProperty(u""));
    Integer children = 0;
    // The column does own a component at this point, yet the callback is never called for it.
    unbound->HackGetChildren([&](TComponent*) { ++children; }, form);
    EXPECT_EQ(children, 0) << "a column streams no children";
    EXPECT_TRUE(unbound->OwnerAppContext() == GetTopAppContext()) << "the form offers no context of its own";
}

TEST_F(MultiGridColumns, WidthSettingRoundTrip) {
    auto* a = AddColumn<TQxMultiGridColumn>(u"Col1", u"Name");
    auto* b = AddColumn<TQxMultiGridColumn>(u"Col2", u"ID");
    auto* e = AddColumn<TQxMultiGridColumn>(u"Col3", u"Amount");
    e->SetElastic(true);
    a->SetWidth(120);
    b->SetWidth(80);
    b->SetVisible(false);
    // The hidden column is written with its kept width of 80, not the 0 it reads as, and the
    // elastic one is left out.
    EXPECT_EQ(GetColumnWidthsSetting(grid), u"Col1=120;Col2=80;");
    b->SetVisible(true);
    // Both widths are moved away from the saved values first, so that the checks below can pass
    // only if the setting was applied.
    a->SetWidth(1);
    b->SetWidth(1);
    // Names are matched without regard to case, and entries with an unknown or empty name are
    // skipped. A width that is no number is not skipped but raises EConvertError.
    ApplyColumnWidthsSetting(grid, u"col1=120;COL2=80;Nobody=5;=7;");
    EXPECT_EQ(a->Width(), 120);
    EXPECT_EQ(b->Width(), 80);
    EXPECT_THROW(ApplyColumnWidthsSetting(grid, u"Col1=wide;"), EConvertError);
}

TEST_F(MultiGridColumns, DefaultWidthFromTheField) {
    auto* c = AddColumn<TQxMultiGridColumn>(u"Col1", u"Name");
    const Integer text = c->DefaultWidth(F(u"Name"));
    // The exact width depends on the font, so only a lower bound is checked; the lookup width
    // below is then compared with this measured value.
    EXPECT_GT(text, 20 * 4);
    c->SetKind(ckLookup);
    // A lookup column needs room for its drop-down button, so the system's scroll bar width and 4
    // more pixels are added.
    EXPECT_EQ(c->DefaultWidth(F(u"Name")), text + GetSystemMetrics(SM_CXVSCROLL) + 4);
    EXPECT_EQ(c->DefaultWidth(nullptr), 100);
    // There are two fallbacks: 100 for a column on a grid without a field, and 64 for a column
    // without a grid, even when a field is given.
    TQxMultiGridColumn detached(nullptr);
    EXPECT_EQ(detached.DefaultWidth(F(u"Name")), 64);
}

TEST_F(MultiGridColumns, DurationTexts) {
    // Missing parts count as zero from the right, so "10" is ten hours, 36000 seconds, and a blank
    // mask is 0. Sixty minutes, a fourth part, a minus sign and letters are refused.
    const struct {
        const char16_t* text;
        bool ok;
        double seconds;
    } cases[] = {{u"01:02:05,5", true, 3725.5}, {u"  :  :  ", true, 0},     {u"10", true, 36000},
                 {u"00:59:59,99", true, 3599.99}, {u"00:60:00", false, 0}, {u"1:2:3:4", false, 0},
                 {u"-1:00:00", false, 0},         {u"x", false, 0}};
    for (const auto& c : cases) {
        // No accepted case expects -1, so a parser that reported success without setting the
        // result would fail, even for the blank mask with its expected 0.
        double s = -1;
        EXPECT_EQ(ParseDurationText(c.text, s), c.ok);
        // The seconds are compared only after a success; callers should not rely on the value left
        // by a refused text.
        if (c.ok) {
            EXPECT_NEAR(s, c.seconds, 1e-9);
        }
    }
}

} // namespace
