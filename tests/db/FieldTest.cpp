// Field values and texts: native formats, conversions through the project's FormatFloat and
// FormatDateTime, display and edit formats, events, ranges and nulls.
#include "db/DbFixture.h"

#include "platform/rtl/ComObj.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/NumText.h"

namespace {
// Turns a thrown message into a plain value to compare. If nothing is thrown, the marker text
// makes the comparison fail readably; an exception not derived from Exception passes through to
// gtest.
String ErrorOfInFieldTest(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return u"<no error>";
}
} // namespace

// Opens a table with one column for each tested type and leaves it on a new record, so a test can
// assign fields at once without calling Edit or Append.
class FieldTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Replaces the base's columns, so it has to come after the base SetUp and before Open. The
        // order matters too: blob offsets follow it.
        ds.Columns = {
            {u"S", ftString, 5}, {u"W", ftWideString, 5}, {u"I", ftInteger},   {u"SI", ftSmallint},
            {u"L", ftLargeint},  {u"F", ftFloat},         {u"C", ftCurrency},  {u"B", ftBoolean},
            {u"D", ftDate},      {u"T", ftTime},          {u"DT", ftDateTime}, {u"BCD", ftBCD, 2},
            {u"G", ftGuid, 38},  {u"V", ftVariant},       {u"BY", ftBytes, 4}, {u"VB", ftVarBytes, 4},
            {u"M", ftMemo},      {u"WM", ftWideMemo},     {u"BL", ftBlob},     {u"WD", ftWord}};
        ds.Open();
        // Puts the dataset into insert mode with all fields null; without it the first assignment
        // would be refused.
        ds.Append();
    }
    // A test may end with the record still being edited or the dataset closed, hence the check.
    // Closing comes before the base restores the format settings.
    void TearDown() override {
        if (ds.Active()) ds.Close();
        DbTest::TearDown();
    }
    TField* F(const char16_t* name) { return ds.FieldByName(name); }
};

// Sizes are bytes in the record buffer. S takes 5 characters and a terminator, 6; W takes (5 + 1)
// * 2 = 12; G takes 38 + 1 = 39. VB needs 2 bytes for its length besides the 4 of data. Blobs take
// 0, as their data lies outside the record.
TEST_F(FieldTest, DefaultFieldsGetTheClassesAndSizesOfTheirTypes) {
    struct Case {
        const char16_t* name;
        const char16_t* className;
        Integer dataSize;
    } cases[] = {
        {u"S", u"TStringField", 6},    {u"W", u"TWideStringField", 12}, {u"I", u"TIntegerField", 4},
        {u"SI", u"TSmallintField", 2}, {u"L", u"TLargeintField", 8},    {u"F", u"TFloatField", 8},
        {u"C", u"TCurrencyField", 8},  {u"B", u"TBooleanField", 2},     {u"D", u"TDateField", 4},
        {u"T", u"TTimeField", 4},      {u"DT", u"TDateTimeField", 8},   {u"BCD", u"TBCDField", 34},
        {u"G", u"TGuidField", 39},     {u"V", u"TVariantField", 24},    {u"BY", u"TBytesField", 4},
        {u"VB", u"TVarBytesField", 6}, {u"M", u"TMemoField", 0},        {u"WM", u"TWideMemoField", 0},
        {u"BL", u"TBlobField", 0},     {u"WD", u"TWordField", 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(F(c.name)->ClassName(), c.className) << ToUtf8(c.name);
        EXPECT_EQ(F(c.name)->DataSize(), c.dataSize) << ToUtf8(c.name);
        EXPECT_TRUE(F(c.name)->IsNull()) << ToUtf8(c.name);
    }
    EXPECT_EQ(ds.BlobFieldCount(), 3);
    // A blob field's offset is its index among the blobs, not a byte position: M is 0, WM is 1 and
    // BL is 2.
    EXPECT_EQ(F(u"BL")->Offset(), 2);
    EXPECT_EQ(F(u"I")->Alignment(), taRightJustify);
    EXPECT_EQ(F(u"S")->Alignment(), taLeftJustify);
}

// Assigns and reads back through the typed accessors, looks at the raw buffer with GetData where
// the stored form differs from the value, then posts and reads the record again.
TEST_F(FieldTest, ValuesTravelThroughTheNativeFormats) {
    F(u"S")->SetAsString(u"čšžťáx"); // 8-bit text of the ANSI code page, cut to the size
    EXPECT_EQ(F(u"S")->AsString(), u"čšžťá");
    // Twelve characters go in and five stay; the size counts characters, not bytes.
    F(u"W")->SetAsString(u"ŽluťoučkýKůň");
    EXPECT_EQ(F(u"W")->AsString(), u"Žluťo");
    F(u"S")->SetAsString(u"");
    EXPECT_FALSE(F(u"S")->IsNull()); // empty is a value, not null
    // This is 2^53 + 1, which a double cannot hold. A detour through floating point would return
    // ...992.
    F(u"L")->SetAsLargeInt(9007199254740993LL);
    EXPECT_EQ(F(u"L")->AsLargeInt(), 9007199254740993LL);
    EXPECT_EQ(F(u"L")->AsVariant().VType(), varInt64);
    F(u"D")->SetAsDateTime(EncodeDate(2026, 12, 12) + 0.5);
    EXPECT_EQ(F(u"D")->AsDateTime(), EncodeDate(2026, 12, 12)); // a date keeps no time
    // GetData copies the native form, so the variable's type must match the field's data size: 4
    // bytes for a date or a time, 8 for a date with time.
    Integer days = 0;
    ASSERT_TRUE(F(u"D")->GetData(&days));
    // The native date counts days from another origin than TDateTime, and DateDelta is the
    // distance between the two.
    EXPECT_EQ(days, DateDelta + static_cast<Integer>(EncodeDate(2026, 12, 12)));
    F(u"T")->SetAsDateTime(EncodeTime(13, 45, 30, 250));
    Integer ms = 0;
    ASSERT_TRUE(F(u"T")->GetData(&ms));
    // Milliseconds since midnight: 13:45:30.250 is 49530 seconds and 250 ms, so 49530250.
    EXPECT_EQ(ms, ((13 * 60 + 45) * 60 + 30) * 1000 + 250);
    const TDateTime moment = EncodeDateTime(1999, 2, 28, 23, 59, 59, 999);
    F(u"DT")->SetAsDateTime(moment);
    double native = 0;
    ASSERT_TRUE(F(u"DT")->GetData(&native));
    // The native form is a count of milliseconds held in a double, not a TDateTime in days.
    EXPECT_EQ(native, TimeStampToMSecs(DateTimeToTimeStamp(moment)));
    // Going through milliseconds may change the last bits of the day fraction. The tolerance of
    // 1e-9 day is about 0.09 ms, well under the stored resolution.
    EXPECT_NEAR(F(u"DT")->AsDateTime(), moment, 1e-9);
    F(u"B")->SetAsBoolean(true);
    EXPECT_TRUE(F(u"B")->AsBoolean());
    F(u"V")->SetValue(VarArrayOf({1, u"a"}));
    EXPECT_TRUE(VarIsArray(F(u"V")->Value()));
    F(u"V")->SetAsString(u"text");
    EXPECT_EQ(F(u"V")->AsString(), u"text");
    // The fifth byte is dropped, as the column holds four.
    F(u"BY")->SetAsBytes({1, 2, 3, 4, 5});
    EXPECT_EQ(F(u"BY")->AsBytes(), (TBytes{1, 2, 3, 4}));
    // Unlike BY, this type remembers its length, so two bytes come back as two and are not padded
    // to four.
    F(u"VB")->SetAsBytes({9, 8});
    EXPECT_EQ(F(u"VB")->AsBytes(), (TBytes{9, 8}));
    const TGUID g = CreateGUID();
    static_cast<TGuidField*>(F(u"G"))->SetAsGuid(g);
    EXPECT_EQ(static_cast<TGuidField*>(F(u"G"))->AsGuid(), g);
    EXPECT_THROW(F(u"G")->SetAsString(u"not a guid"), EConvertError);
    F(u"BCD")->SetAsString(u"-1234.5");
    // Currency is an integer scaled by 10000, so -1234.5 is -12345000 and, below, 99999 is 9.9999.
    // The column's size of 2 does not cut the four decimals.
    EXPECT_EQ(F(u"BCD")->AsCurrency(), -12345000);
    EXPECT_EQ(F(u"BCD")->AsString(), u"-1234.5");
    F(u"BCD")->SetAsCurrency(99999);
    EXPECT_EQ(F(u"BCD")->AsFloat(), 9.9999);
    EXPECT_EQ(F(u"BCD")->AsVariant().VType(), varCurrency);
    ds.Post();
    // all of it stays when the record is read again
    ds.First();
    EXPECT_EQ(F(u"W")->AsString(), u"Žluťo");
    EXPECT_EQ(F(u"L")->AsLargeInt(), 9007199254740993LL);
    EXPECT_EQ(F(u"BCD")->AsString(), u"9.9999");
    // Fields that were never assigned must still be null after the post, not zero or empty.
    for (const char16_t* n : {u"I", u"SI", u"F", u"C", u"M"}) EXPECT_TRUE(F(n)->IsNull()) << ToUtf8(n);
}

TEST_F(FieldTest, BlobsReadAndWriteThroughTheirStreams) {
    F(u"M")->SetAsString(u"Memo č");
    F(u"WM")->SetAsString(u"Široký ľ");
    // Zero bytes at both ends show that the data is handled by length and not as terminated text.
    F(u"BL")->SetAsBytes({0, 1, 2, 0});
    EXPECT_TRUE(static_cast<TBlobField*>(F(u"BL"))->Modified());
    ds.Post();
    EXPECT_FALSE(static_cast<TBlobField*>(F(u"BL"))->Modified());
    ds.First();
    EXPECT_EQ(F(u"M")->AsString(), u"Memo č");
    // Six characters take 6 bytes, so the memo is stored as 8-bit text; in UTF-8 the "č" alone
    // would need two.
    EXPECT_EQ(static_cast<TBlobField*>(F(u"M"))->BlobSize(), 6);
    EXPECT_EQ(F(u"WM")->AsString(), u"Široký ľ");
    EXPECT_EQ(F(u"BL")->AsBytes(), (TBytes{0, 1, 2, 0}));
    TMemoryStream out;
    static_cast<TBlobField*>(F(u"BL"))->SaveToStream(&out);
    EXPECT_EQ(out.Size(), 4);
    // Post ended the insert and First only moves the cursor, so the dataset is browsing and
    // refuses the write.
    EXPECT_EQ(ErrorOfInFieldTest([&] { F(u"BL")->SetAsBytes({1}); }), u"Dataset not in edit or insert mode");
    ds.Edit();
    F(u"BL")->Clear();
    EXPECT_TRUE(F(u"BL")->IsNull());
    TBytesStream in(TBytes{7, 7, 7});
    static_cast<TBlobField*>(F(u"BL"))->LoadFromStream(&in);
    EXPECT_EQ(F(u"BL")->AsBytes(), (TBytes{7, 7, 7}));
    // Neither the clearing nor the loaded stream had reached the stored record, so the bytes
    // posted earlier return.
    ds.Cancel();
    EXPECT_EQ(F(u"BL")->AsBytes(), (TBytes{0, 1, 2, 0}));
}

// DisplayText is what a control shows and Text is what it offers for editing. Both are worked out
// on request from the field's formats and the global settings, so changing either shows at once
// without assigning the value again.
TEST_F(FieldTest, DisplayAndEditTextsFollowTheFormats) {
    auto* f = static_cast<TFloatField*>(F(u"F"));
    f->SetAsFloat(1234.5678);
    EXPECT_EQ(f->DisplayText(), u"1234.5678");
    f->SetDisplayFormat(u"#,##0.00");
    EXPECT_EQ(f->DisplayText(), u"1,234.57");
    EXPECT_EQ(f->Text(), u"1,234.57"); // no edit format: the display format
    f->SetEditFormat(u"0.0");
    EXPECT_EQ(f->Text(), u"1234.6");
    // Both formats are emptied so that only the currency flag shapes the text.
    f->SetDisplayFormat(u"");
    f->SetEditFormat(u"");
    f->SetCurrency(true);
    FormatSettings.CurrencyString = u"€";
    // Format 3 puts the symbol after the amount with a space between. The edit text leaves out
    // both symbol and thousands separator, so it can be typed back.
    FormatSettings.CurrencyFormat = 3;
    EXPECT_EQ(f->DisplayText(), u"1,234.57 €");
    EXPECT_EQ(f->Text(), u"1234.57");

    auto* i = static_cast<TIntegerField*>(F(u"I"));
    i->SetAsInteger(-42);
    // The second section formats negative numbers and replaces the minus sign, so -42 shows as
    // (042). AsString ignores display formats.
    i->SetDisplayFormat(u"000;(000)");
    EXPECT_EQ(i->DisplayText(), u"(042)");
    EXPECT_EQ(i->AsString(), u"-42");

    auto* d = static_cast<TDateTimeField*>(F(u"DT"));
    d->SetAsDateTime(EncodeDateTime(2026, 3, 7, 8, 5, 0, 0));
    // Minutes are written nn, because mm stands for the month.
    d->SetDisplayFormat(u"dd.mm.yyyy hh:nn");
    EXPECT_EQ(d->DisplayText(), u"07.03.2026 08:05");
    // Without an edit format the field falls back to the general date and time format, which an
    // empty format string selects; the display format is not used here, unlike for the float field
    // above.
    EXPECT_EQ(d->Text(), FormatDateTime(u"", d->AsDateTime()));
    F(u"D")->SetAsDateTime(EncodeDate(2026, 3, 7));
    EXPECT_EQ(F(u"D")->Text(), FormatDateTime(FormatSettings.ShortDateFormat, EncodeDate(2026, 3, 7)));

    // Slovak settings: the same values with the locale's separators
    FormatSettings = TFormatSettings::Create(u"sk-SK");
    f->SetCurrency(false);
    f->SetDisplayFormat(u"#,##0.00");
    EXPECT_EQ(f->DisplayText(), FormatFloat(u"#,##0.00", 1234.5678));
    EXPECT_NE(f->DisplayText().find(u','), String::npos);

    auto* b = static_cast<TBooleanField*>(F(u"B"));
    // The text for true comes first, the one for false second.
    b->SetDisplayValues(u"Áno;Nie");
    b->SetAsBoolean(false);
    EXPECT_EQ(b->DisplayText(), u"Nie");
    // The start of a display value is enough and case is ignored, so "á" matches "Áno". The "x"
    // below starts neither text and is refused.
    b->SetAsString(u"á");
    EXPECT_TRUE(b->AsBoolean());
    // The width comes from the display values, both three characters long.
    EXPECT_EQ(b->DisplayWidth(), 3);
    EXPECT_EQ(ErrorOfInFieldTest([&] { b->SetAsString(u"x"); }), u"'x' is not a valid boolean value for field 'B'");
}

// Covers two kinds of refusal: text that cannot be parsed, and text that parses but lies outside
// the type's range, such as 70000 for a Smallint. The messages are compared whole, so a change of
// wording fails here.
TEST_F(FieldTest, TextConversionsRefuseWhatTheyCannotRead) {
    struct Case {
        const char16_t* field;
        const char16_t* text;
        const char16_t* error;
    } cases[] = {
        {u"I", u"12a", u"'12a' is not a valid integer value for field 'I'"},
        {u"F", u"1.2.3", u"'1.2.3' is not a valid floating point value for field 'F'"},
        {u"SI", u"70000", u"70000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
        {u"WD", u"-1", u"-1 is not a valid value for field 'WD'. The allowed range is 0 to 65535"},
        {u"BCD", u"1e5", u"'1e5' is not a valid floating point value for field 'BCD'"},
        {u"D", u"31.31.2020", u"'31.31.2020' is not a valid date"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOfInFieldTest([&] { F(c.field)->SetAsString(c.text); }), c.error) << ToUtf8(c.field);
    auto* i = static_cast<TIntegerField*>(F(u"I"));
    // These limits narrow the type's own range and stay set for the rest of the test.
    i->SetMinValue(1);
    i->SetMaxValue(10);
    EXPECT_EQ(ErrorOfInFieldTest([&] { i->SetAsInteger(11); }),
              u"11 is not a valid value for field 'I'. The allowed range is 1 to 10");
    // B is still null at this point, so the refusal comes from the field's type and not from its
    // value.
    EXPECT_EQ(ErrorOfInFieldTest([&] { F(u"B")->AsDateTime(); }), u"Cannot access field 'B' as type DateTime");
    // Empty text clears a number field, while in a string field it is a value. The limits of 1 to
    // 10 do not stop a null.
    F(u"I")->SetAsString(u"");
    EXPECT_TRUE(F(u"I")->IsNull());
    F(u"I")->SetValue(Null());
    EXPECT_TRUE(VarIsNull(F(u"I")->Value()));
    EXPECT_EQ(F(u"I")->AsString(), u"");
    // Null reads as 0 here, so only IsNull tells it from a real zero.
    EXPECT_EQ(F(u"I")->AsInteger(), 0);
    // the keys a data-aware edit lets through
    EXPECT_TRUE(F(u"I")->IsValidChar(u'7'));
    EXPECT_FALSE(F(u"I")->IsValidChar(u'.'));
    // The point passes because the invariant settings use it as the decimal separator.
    EXPECT_TRUE(F(u"F")->IsValidChar(u'.'));
    EXPECT_TRUE(F(u"F")->IsValidChar(u'e'));
    // Matches the refusal of "1e5" above: a BCD field takes no exponent, a float field does.
    EXPECT_FALSE(F(u"BCD")->IsValidChar(u'e'));
    EXPECT_TRUE(F(u"S")->IsValidChar(u'ž'));
}

namespace {
// Handlers whose effects the test can see: marked texts, the last value validated and a list of
// changes. The object has to outlive the assignments that fire them.
struct TFieldEvents : TObject {
    std::vector<String> log;
    Integer seen = -1;
    // Builds on AsString because DisplayText and Text both call this handler and would recurse.
    void GetText(TField* f, String& text, bool display) { text = (display ? u"D:" : u"E:") + f->AsString(); }
    // With this handler set, storing the text is its own job. SetAsString does not come back here,
    // so the mark is added once.
    void SetText(TField* f, const String& text) { f->SetAsString(text + u"!"); }
    void Validate(TField* f) {
        seen = f->AsInteger(); // the new value while it is validated
        // Throwing is how a handler vetoes a value; the exception reaches the code that assigned
        // it.
        if (seen < 0) throw EDatabaseError(u"negative");
    }
    void Change(TField* f) { log.push_back(f->FieldName()); }
};
} // namespace

// Editing "ab" stores "ab!", and the two text properties then differ only in the mark for display
// or edit. For the integer field, validation runs before the value is stored and the change event
// after.
TEST_F(FieldTest, FieldEventsSeeAndVetoValues) {
    TFieldEvents ev;
    F(u"S")->OnGetText = {&ev, &TFieldEvents::GetText};
    F(u"S")->OnSetText = {&ev, &TFieldEvents::SetText};
    F(u"S")->SetEditText(u"ab");
    EXPECT_EQ(F(u"S")->AsString(), u"ab!");
    EXPECT_EQ(F(u"S")->DisplayText(), u"D:ab!");
    EXPECT_EQ(F(u"S")->Text(), u"E:ab!");

    F(u"I")->OnValidate = {&ev, &TFieldEvents::Validate};
    F(u"I")->OnChange = {&ev, &TFieldEvents::Change};
    F(u"I")->SetAsInteger(5);
    EXPECT_EQ(ev.seen, 5);
    EXPECT_THROW(F(u"I")->SetAsInteger(-3), EDatabaseError);
    // The handler saw -3 through the field itself, although the record kept 5.
    EXPECT_EQ(ev.seen, -3);
    EXPECT_EQ(F(u"I")->AsInteger(), 5); // the refused value never reached the record
    // One entry for two assignments: the refused one fires no change event.
    EXPECT_EQ(ev.log, (std::vector<String>{u"I"}));
}

// While editing, OldValue comes from the stored record (1) and NewValue from the edited one (2).
// After the second post the stored record holds 2, so OldValue moves with it.
TEST_F(FieldTest, OldValueIsTheStoredRecordWhileEditing) {
    F(u"I")->SetAsInteger(1);
    ds.Post();
    ds.Edit();
    F(u"I")->SetAsInteger(2);
    EXPECT_EQ(F(u"I")->OldValue().AsInteger(), 1);
    EXPECT_EQ(F(u"I")->NewValue().AsInteger(), 2);
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Post();
    EXPECT_EQ(F(u"I")->OldValue().AsInteger(), 2);
}

TEST_F(FieldTest, FieldValuesAndFieldDefs) {
    // Names are separated by semicolons and matched to the array by position. Reading them back as
    // "S;I" reverses the order, so the text is element 0.
    ds.SetFieldValues(u"I;S", VarArrayOf({7, u"abc"}));
    const Variant both = ds.FieldValues(u"S;I");
    EXPECT_EQ(VarArrayGet(both, {0}).AsString(), u"abc");
    EXPECT_EQ(VarArrayGet(both, {1}).AsInteger(), 7);
    // Definitions are found regardless of case, and the duplicate check below follows the same
    // rule: "s" clashes with "S".
    EXPECT_EQ(ds.FieldDefs()->Find(u"w")->DataType(), ftWideString);
    EXPECT_EQ(ds.FieldDefs()->Find(u"W")->Size(), 5);
    EXPECT_EQ(ErrorOfInFieldTest([&] { ds.FieldDefs()->Find(u"zz"); }), u"Field 'zz' not found");
    EXPECT_EQ(ErrorOfInFieldTest([&] { ds.FieldDefs()->Add(u"s", ftInteger); }), u"Duplicate field name 's'");
    std::vector<String> names;
    ds.GetFieldNames(names);
    // One name for each column of the fixture's SetUp, so adding a column there changes this
    // count.
    EXPECT_EQ(names.size(), 20u);
    EXPECT_EQ(FieldTypeName(ftWideMemo), u"WideMemo");
    // Pins the numeric values, so a type inserted earlier in the enumeration fails here.
    EXPECT_EQ(static_cast<int>(ftGuid), 35);
    EXPECT_EQ(static_cast<int>(ftWideMemo), 39);
}

// Needs no dataset, so it runs without the fixture and its invariant settings.
TEST(BcdText, RoundTripsAndRefusals) {
    // These are already in shortest form and must come back unchanged. The last has 24 digits,
    // more than a double or a 64-bit integer can hold exactly.
    for (const char16_t* s : {u"0", u"1", u"-1", u"123.45", u"-0.001", u"99999999999999999999.9999"}) {
        EXPECT_EQ(BcdToStr(StrToBcd(s)), s);
    }
    // A comma is read as the decimal separator too, but output uses a point and drops needless
    // zeros on both sides.
    EXPECT_EQ(BcdToStr(StrToBcd(u"007,50")), u"7.5");
    // Zero carries no sign, so it has a single text form.
    EXPECT_EQ(BcdToStr(StrToBcd(u"-0.0")), u"0");
    // Close to the lowest amount a 64-bit integer scaled by 10000 can hold.
    EXPECT_EQ(BcdToCurr(CurrToBcd(-922337203685477LL * 10000)), -922337203685477LL * 10000);
    // Written out in digits without an exponent, which the parser would refuse.
    EXPECT_EQ(BcdToStr(DoubleToBcd(1e20)), u"100000000000000000000");
    EXPECT_EQ(BcdToStr(DoubleToBcd(0.25)), u"0.25");
    TBcd b;
    // Empty text and a lone sign are refused instead of being read as zero.
    for (const char16_t* s : {u"", u"-", u"1.2.3", u"1e3", u"12a"})
        EXPECT_FALSE(TryStrToBcd(s, b)) << ToUtf8(s);
    // Scaled by 10000 this is 10^19, above the 64-bit limit of about 9.22 * 10^18.
    EXPECT_THROW(BcdToCurr(StrToBcd(u"1000000000000000")), EOverflow);
}

TEST(TimeStamps, ConvertBothWays) {
    const TTimeStamp ts = DateTimeToTimeStamp(EncodeDateTime(2000, 1, 1, 12, 0, 0, 0));
    // The day number is shifted by DateDelta, as in a date field, and the time is counted in
    // milliseconds from midnight.
    EXPECT_EQ(ts.Date, DateDelta + 36526);
    EXPECT_EQ(ts.Time, 12 * 3600 * 1000);
    EXPECT_EQ(TimeStampToDateTime(ts), EncodeDateTime(2000, 1, 1, 12, 0, 0, 0));
    // Packs day and time into one millisecond count and splits it again without loss.
    EXPECT_EQ(TimeStampToDateTime(MSecsToTimeStamp(TimeStampToMSecs(ts))), TimeStampToDateTime(ts));
    // before 1899-12-30 the time of day is the fraction's absolute value
    const TTimeStamp old = DateTimeToTimeStamp(-1.25);
    EXPECT_EQ(old.Time, 6 * 3600 * 1000);
    // -1.25 means day -1 at 06:00. Adding the fraction to the day as a signed sum would give -0.75
    // instead.
    EXPECT_EQ(TimeStampToDateTime(old), -1.25);
    // Day 0 is not a valid stamp date, so an all-zero stamp throws instead of turning into some
    // early date.
    EXPECT_THROW(TimeStampToDateTime(TTimeStamp{0, 0}), EConvertError);
}

// A nested dataset is pointed at, never owned: freeing it clears the field's pointer.
TEST(DataSetField, PointsAtItsNestedDatasetUntilThatGoes) {
    TDataSetField field;
    EXPECT_EQ(field.DataType(), ftDataSet);
    auto nested = std::make_unique<TTestDataSet>();
    field.SetNestedDataSet(nested.get());
    EXPECT_EQ(field.NestedDataSet(), nested.get());
    nested.reset();
    EXPECT_EQ(field.NestedDataSet(), nullptr);
    auto other = std::make_unique<TTestDataSet>();
    field.SetNestedDataSet(other.get());
    // Releases the dataset while it is still alive, the opposite order to the first half of the
    // test.
    field.SetNestedDataSet(nullptr);
    other.reset(); // no notification reaches the field any more
    EXPECT_EQ(field.NestedDataSet(), nullptr);
}

// A nested field hears of its parent's freeing wherever the parent was: in its dataset, another one or none.
TEST(NestedField, AFreedParentLeavesItWithoutParent) {
    // The three cases differ only in the parent's dataset. For "no dataset" neither condition
    // below matches, so the parent stays unattached.
    for (const char* where : {"no dataset", "another dataset", "its own dataset"}) {
        SCOPED_TRACE(where);
        TTestDataSet own;
        TTestDataSet other;
        auto* child = new TStringField(nullptr);
        child->SetFieldName(u"Child");
        child->SetDataSet(&own);
        auto* parent = new TStringField(nullptr);
        parent->SetFieldName(u"Parent");
        if (std::string(where) == "another dataset") parent->SetDataSet(&other);
        if (std::string(where) == "its own dataset") parent->SetDataSet(&own);
        child->SetParentField(parent);
        // The child must have dropped its pointer by the time this returns, or the next line would
        // read a dangling one.
        delete parent;
        EXPECT_EQ(child->ParentField(), nullptr);
        // a parent let go is no longer heard of
        auto* next = new TStringField(nullptr);
        // A second parent shows that the child can be linked again after losing the first.
        child->SetParentField(next);
        child->SetParentField(nullptr);
        delete next;
        EXPECT_EQ(child->ParentField(), nullptr);
        // Freed by hand while its dataset still exists, as `own` lives until the end of the loop
        // body.
        delete child;
    }
}
