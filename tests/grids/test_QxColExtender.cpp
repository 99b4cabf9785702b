// Computed columns of the data grid: the expression-result cache (hashing, the ring, versions), display values
// of linked columns by display type, expression columns and conditions over a memory dataset's fields, and
// the cells they paint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <memory>
#include <vector>

#include "FreeingAtFiring.h"
#include "backend/iReposStorage.h"
#include "business/BusinessStubs.h"
#include "datasets/uQALMemoryData.h"
#include "grids/GridTestStyles.h"
#include "grids/oDummyGridColumnsManager.h"
#include "grids/uQxDBGrid.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "expressions/uEvalObj.h"
#include "expressions/uQRReportLibrary.h"
#include "persist/uParamsStream.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Themes.h"
#include "system/uAppContext.h"

namespace {

TQxEvalDisplayResult Value(const String& AData) {
    TQxEvalDisplayResult r;
    r.Data = AData;
    return r;
}

}  // namespace

TEST(QxQREvResultCache, HashesRingsAndVersions) {
    EXPECT_EQ(TQxQREvResultCache::Hash(u"AB", 7), 0);
    EXPECT_EQ(TQxQREvResultCache::Hash(u"ABC", 1), (0x41 << 24) + (0x42 << 16) + (0x43 << 8) + 1);
    // A key whose first byte sets the sign bit is made non-negative by one unsigned shift.
    EXPECT_EQ(TQxQREvResultCache::Hash(u"\u00C1BC", 0), Integer(((0xC1u << 24) | (0x42u << 16) | (0x43u << 8)) >> 1));

    TQxQREvResultCache cache(3);
    TQREvResultCacheFoundState found;
    cache.AddResult(u"0000000001", 1, 0, Value(u"a"));
    cache.AddCondition(u"0000000001", 1, QxECRTrue);
    EXPECT_EQ(cache.ValueResultOf(u"0000000001", 1, 0, found).Data, u"a");
    EXPECT_EQ(found, cfsValid);
    EXPECT_EQ(cache.ValueConditionOf(u"0000000001", 1, found), QxECRTrue);
    // A new version misses; the old entry stays.
    cache.ValueResultOf(u"0000000001", 2, 0, found);
    EXPECT_EQ(found, cfsNotFound);
    // Marked stale, changed in place, valid again.
    cache.SetIsValid(u"0000000001", 1, 0, false);
    EXPECT_FALSE(cache.GetIsValid(u"0000000001", 1, 0));
    cache.ValueResultOf(u"0000000001", 1, 0, found);
    EXPECT_EQ(found, cfsNotValid);
    cache.ChangeValueResult(u"0000000001", 1, 0, Value(u"b"));
    EXPECT_EQ(cache.ValueResultOf(u"0000000001", 1, 0, found).Data, u"b");
    EXPECT_THROW(cache.ChangeValueResult(u"0000000009", 1, 0, Value(u"x")), Exception);
    EXPECT_THROW(cache.ChangeValueCondition(u"0000000009", 1, QxECRTrue), Exception);
    // The ring wraps: the third add evicts the oldest (the display value of object 1).
    cache.AddResult(u"0000000002", 1, 0, Value(u"c"));
    cache.AddResult(u"0000000003", 1, 0, Value(u"d"));
    cache.ValueResultOf(u"0000000001", 1, 0, found);
    EXPECT_EQ(found, cfsNotFound);
    EXPECT_EQ(cache.ValueResultOf(u"0000000003", 1, 0, found).Data, u"d");
    // Short keys share bucket 0 and are still told apart.
    cache.AddResult(u"A", 1, 0, Value(u"short a"));
    cache.AddResult(u"B", 1, 0, Value(u"short b"));
    EXPECT_EQ(cache.ValueResultOf(u"A", 1, 0, found).Data, u"short a");
    EXPECT_EQ(cache.ValueResultOf(u"B", 1, 0, found).Data, u"short b");
    cache.Clear();
    cache.ValueResultOf(u"A", 1, 0, found);
    EXPECT_EQ(found, cfsNotFound);
    EXPECT_EQ(cache.ValueResultOf(u"0000000000", 0, 0, found).Data, u"?????");
    // The free key is never found as an entry unless it was stored.
    cache.SetIsValid(u"0000000009", 1, 0, true);  // nothing to mark
    EXPECT_FALSE(cache.GetIsValid(u"0000000009", 1, 0));
}

TEST(QxColExtenderCodeList, CountedValuesShowTheirEntryOrSayTheyAreMissing) {
    TStringList list;
    list.Add(u"Mzda");
    list.Add(u"Odmena");
    list.Add(u"Prémia");
    struct Case { const char16_t* data; Integer first; const char16_t* text; } cases[] = {
        {u"1", 1, u"Mzda"}, {u"3", 1, u"Prémia"}, {u"0", 1, u""},
        {u"4", 1, u"Položka vyúčtovania (4) nebola nájdená"},   // past the end: the number as text, no error
        {u"-1", 1, u"Položka vyúčtovania (-1) nebola nájdená"},
        {u"abc", 1, u"Položka vyúčtovania (abc) nebola nájdená"},
        {u"0", 0, u"Mzda"}, {u"1", -2, u"Položka vyúčtovania (1) nebola nájdená"},
        {u"-1", -2, u"Položka vyúčtovania (-1) nebola nájdená"},  // negative codes only from a start of 0 up
        // a list that starts at the top of the integer range ends past it
        {u"2147483646", 2147483646, u"Mzda"}, {u"2147483647", 2147483646, u"Odmena"}};
    for (const Case& c : cases) EXPECT_EQ(TQxColExtender::CountedText(c.data, &list, c.first), c.text) << int(c.first);
}

namespace {

// The object space of the grid's data, whose context serves the report functions.
class TContextSpace : public StubObjectSpace {
    QX_CLASS(TContextSpace, StubObjectSpace)
public:
    IPtr<IQxApplicationContext> GetAppContext() override { return GetTopAppContext(); }
};

struct Extenders : ::testing::Test {
    IPtr<IQxObjectSpace> space;
    void GetSpace(TObject*, IPtr<IQxObjectSpace>& ASpace) { ASpace = space; }
    TGridStyleManager* styles = nullptr;
    std::unique_ptr<TQxMemoryDataset> ds;
    TDataSource source;
    TForm* form = nullptr;
    TQxDBGrid* grid = nullptr;

    void SetUp() override {
        InitializeuParamsStream();
        CreateTopAppContext();
        RegisterReportServices(GetTopAppContext());
        styles = InstallGridStyles();
        styles->Colors[u"zcl_SignalColor_Red"] = 0x2020E0;
        styles->Colors[u"zcl_SignalColor_Green"] = 0x20B020;
        ds = std::make_unique<TQxMemoryDataset>();
        ds->FieldDefs()->Add(u"ID", ftInteger);
        ds->FieldDefs()->Add(u"Name", ftString, 20);
        ds->FieldDefs()->Add(u"Ratio", ftFloat);
        ds->FieldDefs()->Add(u"Flag", ftInteger);
        ds->FieldDefs()->Add(u"Day", ftDateTime);
        ds->Open();
        ds->AppendRecord({Variant(1), Variant(String(u"one")), Variant(0.256), Variant(2),
                          Variant(TDateTime(EncodeDate(2026, 3, 5)))});
        ds->AppendRecord({Variant(2), Variant(String(u"two")), Variant(1.5), Variant(0), Variant()});
        ds->AppendRecord({Variant(3), Variant(String(u"three")), Variant(-3.0), Variant(1),
                          Variant(TDateTime(EncodeDate(2026, 12, 24)))});
        ds->First();
        source.SetDataSet(ds.get());
        form = new TForm();
        form->SetBounds(0, 0, 620, 200);
        form->Show();
        grid = new TQxDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 600, 180);
        grid->SetDataSource(&source);
        space = MakeIntf<IQxObjectSpace, TContextSpace>();
        grid->OnGetObjectSpace = TQxOnGetObjectSpaceEvent(this, &Extenders::GetSpace);
    }
    void TearDown() override {
        delete form;
        space = nullptr;
        source.SetDataSet(nullptr);
        ds.reset();
        SetStyleContext(nullptr);
        DisposeTopAppContext();
    }
    TQxColumn* Column(TQxUserDefColType AType, TQxUserDefColDisplayType ADisplay, const String& ASource,
                      const String& AMask = String(), TQxDBGrid* AGrid = nullptr) {
        auto* c = static_cast<TQxColumn*>((AGrid ? AGrid : grid)->Columns()->Add());
        c->ApplyWidth(110);
        TQxColExtender* e = c->ColExtender();
        e->SetActive(true);
        e->Settings().ColumnType = AType;
        e->Settings().DisplayType = ADisplay;
        if (AType == udtLinked) e->Settings().FieldName = ASource;
        else e->SetExpression(ASource);
        e->Settings().DisplayMask = AMask;
        return c;
    }
};

}  // namespace

TEST_F(Extenders, LinkedColumnsShowTheirFieldByDisplayType) {
    struct Case {
        TQxUserDefColDisplayType display;
        const char16_t* field;
        const char16_t* mask;
        const char16_t* row1;
        const char16_t* row2;
    } cases[] = {
        {uddtDefault, u"Ratio", u"0.00", u"0,26", u"1,50"},
        {uddtDefault, u"Name", u"", u"one", u"two"},
        {uddtDefault, u"Day", u"", u"03/05/2026", u""},
        {uddtCheck, u"Flag", u"", u"Áno", u"Nie"},
        {uddtPercent, u"Ratio", u"", u"26%", u"150%"},
        {uddtDateTime, u"Day", u"yyyy-mm-dd", u"2026-03-05", u"1899-12-30"},
        {uddtDifferenceInQuantity, u"Ratio", u"", u"0.256", u"1.5"},
        {uddtCheck, u"Name", u"", u"Nie", u"Nie"},
        {uddtPercent, u"Name", u"", u"?????", u"?????"},
    };
    for (const Case& c : cases) {
        TQxColExtender* e = Column(udtLinked, c.display, c.field, c.mask)->ColExtender();
        ds->First();
        EXPECT_EQ(e->GetDisplayValueAsString(nullptr), c.row1) << int(c.display);
        ds->Next();
        EXPECT_EQ(e->GetDisplayValueAsString(ds.get()), c.row2) << int(c.display);
    }
    ds->First();
    TQxColExtender* check = grid->Columns()->Items(3)->ColExtender();
    EXPECT_TRUE(check->GetDisplayValue(nullptr).DataBool);
    EXPECT_DOUBLE_EQ(grid->Columns()->Items(4)->ColExtender()->GetDisplayValue(nullptr).DataExt, 0.256);
}

TEST_F(Extenders, ExpressionColumnsAndConditionsEvaluateOverTheRowsFields) {
    TQxColExtender* e = Column(udtExpression, uddtDefault, u"ID * 10")->ColExtender();
    e->Settings().ConditionalFormat = true;
    e->Settings().Condition = u"ID > 1";
    TQxColExtender* bad = Column(udtExpression, uddtDefault, u"NoSuchField + 1")->ColExtender();
    ds->First();
    EXPECT_EQ(e->GetDisplayValueAsString(nullptr), u"10");
    EXPECT_FALSE(e->EvalCondition());
    EXPECT_TRUE(bad->GetDisplayValue(nullptr).IsError());  // the evaluator's own message is the text
    EXPECT_FALSE(bad->GetDisplayValueAsString(nullptr).empty());
    ds->Next();
    EXPECT_EQ(e->GetDisplayValueAsString(nullptr), u"20");
    EXPECT_TRUE(e->EvalCondition());
    // Memory datasets have no objects: nothing is cached, and leaving an edit clears without an error.
    EXPECT_EQ(e->Cache(), nullptr);
    ds->Edit();
    ds->FieldByName(u"ID")->SetAsInteger(7);
    ds->Post();
    EXPECT_NO_THROW(grid->Columns()->ClearCacheOnCurrentRow());
    EXPECT_EQ(e->GetDisplayValueAsString(nullptr), u"70");
    // A counted column over a dataset without business objects cannot be evaluated: the text says so.
    TQxColExtender* counted = Column(udtCounted, uddtDefault, u"S_Kind")->ColExtender();
    EXPECT_EQ(counted->GetDisplayValueAsString(nullptr), u"Chyba (Výraz nie je možné vyhodnotiť)");
}

// A computed column that reaches no dataset (its grid has no data source, the source no dataset, or the column
// no grid) has no row to evaluate over, whatever its kind: its text says that it cannot be evaluated, where it
// was empty. A system pair column whose cell handler took the dataset away paints an empty cell; it read the fields
// of no dataset.
TEST_F(Extenders, AColumnThatReachesNoDatasetSaysItCannotBeEvaluated) {
    const String cannot = u"Chyba (Výraz nie je možné vyhodnotiť)";
    struct Case {
        TQxUserDefColType type;
        TQxUserDefColDisplayType display;
        const char16_t* source;
        String text;
    } cases[] = {
        {udtLinked, uddtDefault, u"Name", cannot},
        {udtLinked, uddtRol, u"Name", cannot},
        {udtLinked, uddtDateTime, u"Day", cannot},
        {udtLinked, uddtCheck, u"Flag", u"Nie"},  // a check column names its box
        {udtCounted, uddtDefault, u"S_Kind", cannot},
        {udtCounted, uddtPercent, u"S_Kind", cannot},
        {udtExpression, uddtDefault, u"ID * 10", cannot},
        {udtExpression, uddtDifferenceInQuantity, u"ID * 10", cannot},
    };
    const char* ways[] = {"no data source", "a source without dataset", "no grid"};
    for (Integer way = 0; way < 3; ++way) {
        if (way == 0) grid->SetDataSource(nullptr);
        if (way == 1) {
            grid->SetDataSource(&source);
            source.SetDataSet(nullptr);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << ways[way] << ", kind " << int(c.type) << ", display " << int(c.display));
            TQxColExtender lone(nullptr);
            TQxColExtender* e = way == 2 ? &lone : Column(c.type, c.display, c.source)->ColExtender();
            if (way == 2) {
                lone.Assign(Column(c.type, c.display, c.source)->ColExtender());
                ASSERT_EQ(lone.Settings().ColumnType, c.type);
            }
            EXPECT_EQ(e->GetDisplayValueAsString(nullptr), c.text);
            EXPECT_FALSE(e->EvalCondition());
            // a dataset given to it is read all the same
            if (c.type == udtLinked && c.display == uddtDefault) EXPECT_EQ(e->GetDisplayValueAsString(ds.get()), u"one");
        }
    }
    // the cell's handler takes the dataset away before the pair column paints
    source.SetDataSet(ds.get());
    grid->SetDataSource(&source);
    grid->Columns()->Clear();
    auto* pair = static_cast<TQxColumn*>(grid->Columns()->Add());
    pair->SetFieldName(u"$Name$Ratio");
    pair->ColExtender()->SetActiveOnSystem(true);
    struct TDropTheDataset {
        TDataSource* Source;
        Integer Fired = 0;
        void Cell(TObject*, const TRect&, Integer, TColumn*, TGridDrawState) {
            ++Fired;
            Source->SetDataSet(nullptr);
        }
    } drop{&source};
    grid->OnDrawColumnCell = TDrawColumnCellEvent(&drop, &TDropTheDataset::Cell);
    TBitmap pic(grid->Width(), grid->Height());
    grid->PaintTo(pic.Canvas(), 0, 0);
    EXPECT_GT(drop.Fired, 0);
    grid->OnDrawColumnCell = TDrawColumnCellEvent();
}

TEST_F(Extenders, ActivatingUnbindsTheFieldAndAssignCopiesTheSettings) {
    auto* c = static_cast<TQxColumn*>(grid->Columns()->Add());
    c->SetFieldName(u"Name");
    TQxColExtender* e = c->ColExtender();
    e->SetActiveOnSystem(true);
    EXPECT_TRUE(e->ActiveOnSystem());
    e->SetActive(true);
    EXPECT_TRUE(c->FieldName().empty());
    EXPECT_TRUE(e->Settings().IsDesign);
    e->SetActiveOnSystem(false);  // only while not active
    EXPECT_TRUE(e->ActiveOnSystem());
    e->Settings().ColumnType = udtLinked;
    e->Settings().FieldName = u"Name";
    e->Settings().DisplayType = uddtRol;
    e->Settings().DisplayLinkedField = u"Title";
    EXPECT_EQ(e->GetProperDBMeaning(), u"Name.Title");
    e->Settings().ColumnType = udtExpression;
    e->SetExpression(u"A+B");
    EXPECT_EQ(e->GetProperDBMeaning(), u"A+B.Title");
    TQxColExtender copy(nullptr);
    copy.Assign(e);
    EXPECT_TRUE(copy.Active());
    EXPECT_FALSE(copy.ActiveOnSystem());  // Active is copied first, and the system flag changes only while inactive
    EXPECT_EQ(copy.Expression(), u"A+B");
    EXPECT_EQ(copy.Settings().DisplayLinkedField, u"Title");
}

TEST_F(Extenders, CellsPaintTextChecksBarsAndSigns) {
    TQxColumn* text = Column(udtExpression, uddtDefault, u"ID * 10");
    text->ColExtender()->Settings().ConditionalFormat = true;
    text->ColExtender()->Settings().Condition = u"ID = 3";
    text->ColExtender()->Settings().IsCondBackColor = true;
    text->ColExtender()->Settings().CondBackColor = 0x00FFFF;
    Column(udtLinked, uddtCheck, u"Flag");
    TQxColumn* bar = Column(udtLinked, uddtPercent, u"Ratio");
    bar->ColExtender()->Settings().DisplayPercent = true;
    Column(udtLinked, uddtDifferenceInQuantity, u"Ratio")->SetAlignment(taRightJustify);
    ds->Last();  // the current row is highlighted; the others paint in their own colours
    ds->First();
    grid->SetFocus();
    TBitmap pic(grid->Width(), grid->Height());
    grid->PaintTo(pic.Canvas(), 0, 0);
    const char* dir = std::getenv("TMPDIR");
    pic.SaveToPNGFile(FromUtf8(std::string(dir ? dir : "/tmp") + "/qx_extenders.png"));
    auto count = [&](Integer ACol, Integer ARow, TColor AColour) {
        const TRect r = grid->CellRect(ACol + 1, ARow + 1);
        Integer n = 0;
        for (Integer y = r.Top; y < r.Bottom; ++y)
            for (Integer x = r.Left; x < r.Right; ++x) n += pic.Canvas()->Pixel(x, y) == AColour;
        return n;
    };
    // Row 3 meets the condition: its back colour fills the cell; row 2 does not.
    EXPECT_GT(count(0, 2, TColor(0x00FFFF)), 200);
    EXPECT_EQ(count(0, 1, TColor(0x00FFFF)), 0);
    // The bar of 150 % runs the whole cell in the over-100 colour; 25.6 % a quarter of it.
    const TColor red = TColor(styles->Colors[u"zcl_SignalColor_Red"]);
    const TColor green = TColor(styles->Colors[u"zcl_SignalColor_Green"]);
    const Integer full = count(2, 1, red);
    const Integer quarter = count(2, 0, green);
    EXPECT_GT(full, 0);
    EXPECT_GT(quarter, 0);
    EXPECT_LT(quarter * 2, full);
    // The over-100 marker at the bar's right end is a filled shape: its inside takes the cell's colour.
    const TRect over = grid->CellRect(3, 2);
    const Integer R = over.Right - 1, T = over.Top + 1;
    EXPECT_EQ(pic.Canvas()->Pixel(R - 3, T + 1), TColor(ColorToRGB(grid->Color())));
    EXPECT_EQ(pic.Canvas()->Pixel(R - 8, T + 1), red);
    EXPECT_EQ(count(2, 2, green) + count(2, 2, red), 0);  // a negative share paints no bar
}

// A share far past 100 % (a ratio over a tiny base) is a full bar in the over-100 colour, whatever its size: the
// bar's length was taken through a 32-bit integer and a large share wrapped round to an empty bar.
TEST_F(Extenders, AnyShareFarPastAHundredPercentIsAFullOverBar) {
    Column(udtLinked, uddtPercent, u"Ratio");
    const TColor red = TColor(styles->Colors[u"zcl_SignalColor_Red"]);
    const TColor green = TColor(styles->Colors[u"zcl_SignalColor_Green"]);
    for (const double share : {1.5, 3e7, 1e10, 1e300}) {
        SCOPED_TRACE(share);
        ds->First();
        ds->Edit();
        ds->FieldByName(u"Ratio")->SetAsFloat(share);
        ds->Post();
        ds->Last();
        TBitmap pic(grid->Width(), grid->Height());
        grid->PaintTo(pic.Canvas(), 0, 0);
        const TRect r = grid->CellRect(1, 1);
        Integer reds = 0, greens = 0;
        for (Integer y = r.Top; y < r.Bottom; ++y)
            for (Integer x = r.Left; x < r.Right; ++x) {
                reds += pic.Canvas()->Pixel(x, y) == red;
                greens += pic.Canvas()->Pixel(x, y) == green;
            }
        EXPECT_GT(reds, (r.Width() - 8) * (r.Height() - 4)) << "the whole inset cell, but the marker";
        EXPECT_EQ(greens, 0);
    }
}

namespace {

// A style whose check boxes are 16-pixel blocks, one colour for each look; it counts what it drew.
constexpr TColor cTicked = 0x00108010, cClear = 0x00801010, cMixed = 0x00101080;
class TCheckBlocks : public TCustomStyleServices {
public:
    std::vector<TRect> Clips;
    String GetName() override { return u"Check blocks"; }
    bool GetElementSize(HDC, const TThemedElementDetails& d, const TRect*, TElementSize, TSize& size, Integer) override {
        if (d.Element != teButton) return false;
        size = TSize{16, 16};
        return true;
    }
    bool DrawElement(HDC dc, const TThemedElementDetails& d, const TRect& r, const TRect* clip, Integer dpi) override {
        const auto part = TThemedButton(d.State);
        if (d.Element != teButton) return TCustomStyleServices::DrawElement(dc, d, r, clip, dpi);
        EXPECT_TRUE(clip != nullptr);
        EXPECT_EQ(r.Width(), 16);
        TRect at = r;
        if (clip) {
            Clips.push_back(*clip);
            EXPECT_EQ(r.Left, clip->Left - 1);  // one pixel to the left of the box
            at = TRect(std::max(r.Left, clip->Left), std::max(r.Top, clip->Top), std::min(r.Right, clip->Right),
                       std::min(r.Bottom, clip->Bottom));
        }
        FillRectColor(dc, at, part == tbCheckBoxCheckedNormal     ? cTicked
                              : part == tbCheckBoxUncheckedNormal ? cClear
                              : part == tbCheckBoxMixedNormal     ? cMixed
                                                                  : TColor(0));
        return true;
    }
};

}  // namespace

// Under a custom style the check boxes are the style's glyphs, cut to the 14-pixel box.
TEST_F(Extenders, ACustomStyleDrawsItsOwnCheckBoxes) {
    Column(udtLinked, uddtCheck, u"Flag");
    TCheckBlocks style;
    TStyleManager::SetStyle(&style);
    TBitmap pic(grid->Width(), grid->Height());
    grid->PaintTo(pic.Canvas(), 0, 0);
    TStyleManager::SetStyle(nullptr);
    auto count = [&](Integer ARow, TColor AColour) {
        const TRect r = grid->CellRect(1, ARow + 1);
        Integer n = 0;
        for (Integer y = r.Top; y < r.Bottom; ++y)
            for (Integer x = r.Left; x < r.Right; ++x) n += pic.Canvas()->Pixel(x, y) == AColour;
        return n;
    };
    // Flag 2 and 1 are ticked, 0 is not; each box shows 14 x 14 pixels of the glyph, nothing outside it.
    EXPECT_EQ(count(0, cTicked), 14 * 14);
    EXPECT_EQ(count(1, cClear), 14 * 14);
    EXPECT_EQ(count(2, cTicked), 14 * 14);
    EXPECT_EQ(count(1, cTicked), 0);
    ASSERT_EQ(style.Clips.size(), 3u);
    for (const TRect& clip : style.Clips) EXPECT_EQ(clip.Width(), 14);
}

namespace {

// The host's columns manager, made by the factory of the object space's own context.
class THostManager : public TQxDummyGridColumnsManager {
public:
    IQxGrid* InitWith = nullptr;  // the grid is not counted: it outlives no reference
    void Init(const IPtr<IQxGrid>& AGrid) override { InitWith = AGrid.get(); }
    bool IsDummy() override { return false; }
};

class THostFactory : public TQxInterfacedObject, public IQxComponentFactory {
    QX_CLASS(THostFactory, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxComponentFactory)
public:
    IPtr<IQxGridManager> Made;
    void CreateComponent(const TGUID& AClassID, IPtr<IInterface>& AComponent) override {
        if (AClassID != QxGuid("{22D38CFF-0433-4335-A5AD-BCD850E5A762}")) return;
        Made = IPtr<IQxGridManager>(new THostManager());
        AComponent = Made;
    }
};

// An object space under its own context, a child of the top one.
class TOwnContextSpace : public StubObjectSpace {
    QX_CLASS(TOwnContextSpace, StubObjectSpace)
public:
    IPtr<IQxApplicationContext> Context;
    IPtr<IQxApplicationContext> GetAppContext() override { return Context; }
};

}  // namespace

TEST_F(Extenders, TheGridServesItselfFromItsObjectSpacesContext) {
    // Without an object space: the top context and the manager that stores nothing.
    TQxDBGrid* bare = new TQxDBGrid(form);
    EXPECT_EQ(bare->GetAppContext().get(), GetTopAppContext().get());
    EXPECT_TRUE(bare->GetColumnsMgr()->IsDummy());

    auto* own = new TOwnContextSpace();
    IPtr<IQxObjectSpace> ownSpace(own);
    IPtr<IQxApplicationContextInternals> top = Supports<IQxApplicationContextInternals>(GetTopAppContext());
    own->Context = top->CreateChildContext();
    IPtr<THostFactory> factory(QxNew<THostFactory>());
    Supports<IQxApplicationContextInternals>(own->Context)
        ->RegisterExtension(IQxComponentFactory::IID, IPtr<IInterface>(static_cast<IQxComponentFactory*>(factory.get())));
    space = ownSpace;
    EXPECT_EQ(grid->GetAppContext().get(), own->Context.get());
    // The columns manager comes from that context's factory and knows the grid.
    IPtr<IQxGridManager> mgr = grid->GetColumnsMgr();
    ASSERT_TRUE(factory->Made);
    EXPECT_EQ(mgr.get(), factory->Made.get());
    EXPECT_FALSE(mgr->IsDummy());
    EXPECT_EQ(static_cast<THostManager*>(mgr.get())->InitWith, static_cast<IQxGrid*>(grid));
    mgr = nullptr;
    // A context given to the grid wins over the object space's.
    IPtr<IQxApplicationContext> given = top->CreateChildContext();
    Supports<IQxAppContext2>(IPtr<IInterface>(static_cast<IQxGrid*>(grid)))->ConnectToAppContext(given);
    EXPECT_EQ(grid->GetAppContext().get(), given.get());
    delete bare;
    delete grid;
    grid = nullptr;
    if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(own->Context)) d->Dispose();
    if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(given)) d->Dispose();
}

TEST_F(Extenders, ExtendersShareTheGridsEvaluatorAndItsOneReportChannel) {
    TQxColExtender* tens = Column(udtExpression, uddtDefault, u"ID * 10")->ColExtender();
    TQxColExtender* named = Column(udtExpression, uddtDefault, u"ID + 1")->ColExtender();
    ASSERT_NE(dynamic_cast<TQxFieldListEvaluator*>(grid->Evaluator()), nullptr);
    EXPECT_TRUE(grid->Evaluator()->ReportChannel().empty());
    ds->First();
    EXPECT_EQ(tens->GetDisplayValueAsString(nullptr), u"10");
    // The first evaluation opened the channel over the grid's object space; the second column uses it too.
    const String channel = grid->Evaluator()->ReportChannel();
    ASSERT_FALSE(channel.empty());
    IPtr<IQxReportChannel> open = FindReportChannel(channel);
    ASSERT_TRUE(open);
    EXPECT_EQ(ChannelObjectSpace(open).get(), space.get());
    EXPECT_EQ(named->GetDisplayValueAsString(nullptr), u"2");
    EXPECT_EQ(grid->Evaluator()->ReportChannel(), channel);
    // A new channel replaces the old one, which is released.
    grid->CreateChannel();
    const String second = grid->Evaluator()->ReportChannel();
    EXPECT_NE(second, channel);
    EXPECT_FALSE(FindReportChannel(channel));
    EXPECT_TRUE(FindReportChannel(second));

    // A dataset of another kind gets the object evaluator; the field-list one's channel goes with it.
    TQALMemoryDataset plain;
    plain.FieldDefs()->Add(u"ID", ftInteger);
    plain.Open();
    source.SetDataSet(&plain);
    EXPECT_NE(dynamic_cast<TQxObjectEvaluator*>(grid->Evaluator()), nullptr);
    EXPECT_FALSE(FindReportChannel(second));
    source.SetDataSet(ds.get());

    // Without an object space there is no channel: the cell shows the evaluator's error, nothing breaks.
    space = nullptr;
    EXPECT_TRUE(tens->GetDisplayValue(nullptr).IsError());
    EXPECT_TRUE(grid->Evaluator()->ReportChannel().empty());
    // The grid releases its channel when it goes.
    space = MakeIntf<IQxObjectSpace, TContextSpace>();
    EXPECT_EQ(named->GetDisplayValueAsString(nullptr), u"2");
    const String last = grid->Evaluator()->ReportChannel();
    ASSERT_TRUE(FindReportChannel(last));
    delete grid;
    grid = nullptr;
    EXPECT_FALSE(FindReportChannel(last));
}

// A key that is the free slot's own text (the null OID of a link field without an object) is stored like any
// other; reusing its slot later must unlink it, or the bucket chains loop and the next lookup never returns.
TEST(QxQREvResultCache, TheFreeKeyStoredAndEvictedLeavesTheChainsWhole) {
    EXPECT_EXIT(
        {
            alarm(5);
            for (Integer size : {1, 2, 3}) {
                TQxQREvResultCache cache(size);
                TQREvResultCacheFoundState found;
                cache.AddResult(u"0000000000", 1, 0, Value(u"none"));
                EXPECT_EQ(cache.ValueResultOf(u"0000000000", 1, 0, found).Data, u"none");
                for (Integer i = 1; i <= 12; ++i) {
                    const String key = u"ZZ" + IntToStr(i) + u"0000000";
                    cache.AddResult(key, 1, i % 3, Value(key));
                    if (cache.ValueResultOf(key, 1, i % 3, found).Data != key || found != cfsValid) _exit(2);
                    cache.ValueResultOf(u"ZZ9999999", 1, 0, found);
                    cache.ValueResultOf(u"0000000000", 1, 0, found);
                    if (i >= size && found != cfsNotFound) _exit(3);
                }
            }
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A memory dataset asks its handler for each field's business class while a computed column reads the row; the
// handler may free the dataset, the grid with the column, or the grid's form at any of those questions. The
// evaluation, the condition and the cell's paint then touch nothing that was freed.
TEST_F(Extenders, AFieldClassHandlerMayFreeTheDatasetTheGridOrTheFormWhileAColumnEvaluates) {
    struct Work {
        const char* name;
        std::function<void(TQxColExtender*, TQxDBGrid*)> run;
    };
    const std::vector<Work> works = {
        {"display value", [](TQxColExtender* e, TQxDBGrid*) { e->GetDisplayValueAsString(nullptr); }},
        {"condition", [](TQxColExtender* e, TQxDBGrid*) { e->EvalCondition(); }},
        {"cell paint", [](TQxColExtender*, TQxDBGrid* g) {
             TBitmap pic(g->Width(), g->Height());
             g->PaintTo(pic.Canvas(), 0, 0);
         }},
    };
    const char* victims[] = {"the dataset", "the grid", "the form"};
    for (const Work& w : works)
        for (Integer v = 0; v < 3; ++v)
            for (Integer firing = 1; firing <= 3; ++firing) {
                SCOPED_TRACE(testing::Message() << w.name << ", " << victims[v] << " at " << firing);
                auto* mem = new TQxMemoryDataset();
                mem->FieldDefs()->Add(u"ID", ftInteger);
                mem->FieldDefs()->Add(u"Name", ftString, 20);
                mem->FieldDefs()->Add(u"Ratio", ftFloat);
                mem->Open();
                mem->AppendRecord({Variant(4), Variant(String(u"four")), Variant(0.5)});
                mem->First();
                auto src = std::make_unique<TDataSource>();
                src->SetDataSet(mem);
                auto* own = new TForm();
                own->SetBounds(0, 0, 420, 160);
                own->Show();
                auto* g = new TQxDBGrid(own);
                g->SetParent(own);
                g->SetBounds(0, 0, 400, 140);
                g->SetDataSource(src.get());
                TQxColExtender* e = Column(udtExpression, uddtDefault, u"ID * 10", String(), g)->ColExtender();
                e->Settings().ConditionalFormat = true;
                e->Settings().Condition = u"ID > 1";
                TObject* victim = v == 0 ? static_cast<TObject*>(mem) : v == 1 ? static_cast<TObject*>(g) : own;
                TFreeingAtFiring<TObject> freer(&victim, firing);
                mem->OnGetCLSIDForField = freer.Handler<TQxOnGetCLSIDForFieldEvent>();
                w.run(e, g);
                EXPECT_EQ(victim, nullptr) << "the handler fired " << freer.Fired << " times";
                if (v != 0 || victim) mem->OnGetCLSIDForField = TQxOnGetCLSIDForFieldEvent();
                if (v != 2 || victim) delete own;
                src.reset();
                if (v != 0 || victim) delete mem;
            }
}
