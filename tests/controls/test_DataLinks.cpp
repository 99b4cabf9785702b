// Data links on a memory dataset, the control helpers around them, and the label that shows a field.
#include <filesystem>

#include "ControlsFixture.h"
#include "DataControlsFixture.h"
#include "controls/uDataSetLinks.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uQCLLabel.h"
#include "db/TestDataSet.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Themes.h"
#include "styles/iZELVORStylesACe.h"

namespace {

// The style manager as far as labels ask it.
class TTestStyleManager : public TQxApplicationContextExtension, public IQxZelvorStyleManagerACe {
    QX_CLASS(TTestStyleManager, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxZelvorStyleManagerACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    void SetSystemStyle(bool) override {}
    void SetZelvorStyle() override {}
    // Name matching ignores case. Names other than zcl_LabelLink come back white, so a label that
    // ends up with 0xC07000 must have asked for the link colour and not for some other one.
    TColor GetZELVORColor(const String& AColorName) override {
        return CompareText(AColorName, u"zcl_LabelLink") == 0 ? TColor(0xC07000) : TColor(0xFFFFFF);
    }
    TSelectedStyle GetSelectedStyle() override { return TSelectedStyle::ssZelvor; }
    void SetSelectedStyle(TSelectedStyle, TSelectedStyle) override {}
    void SaveSelectedStyleToRegistry() override {}
    void SaveStyleToRegistry(TSelectedStyle) override {}
    void SetStyleFromRegistry(TSelectedStyle) override {}
    void ReloadColorForZelvorStyle(Integer) override {}
    void ReloadColorAndBitmapsForZelvorStyle(Integer) override {}
};

// Gives each test an open dataset standing on Ada, with Bob as the next record, and a source
// already connected to it. GoogleTest builds a new fixture object for every test, so moves and
// bindings made in one test do not reach the next.
class DataLinks : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        // FormatSettings is global. It is saved before it is replaced, so TearDown can put it
        // back, and the tests read dates and numbers as text the same way on any machine.
        fSavedSettings = FormatSettings;
        FormatSettings = TFormatSettings::Invariant();
        // The columns have to be in place before Open. Amount is the field the tests expect to be
        // refused to the user, and Big has a type the evaluator data does not take.
        ds.Columns = {{u"ID", ftInteger}, {u"Name", ftString, 20}, {u"Amount", ftFloat}, {u"Born", ftDateTime},
                      {u"Big", ftLargeint}};
        ds.Open();
        // A Born of 0 is the null date, which the label test expects to show as an empty caption.
        ds.AppendRecord({1, u"Ada", 10.5, VarFromDateTime(0), Int64(7)});
        // 1.5 is one day and twelve hours after day zero. It has an exact binary form, so a test
        // can compare it with plain equality.
        ds.AppendRecord({2, u"Bob", 20.0, VarFromDateTime(1.5), Int64(8)});
        // Appending leaves the dataset on the record added last, so it is moved back to Ada, where
        // the tests start.
        ds.First();
        source.SetDataSet(&ds);
    }
    void TearDown() override {
        // Runs after a failed test as well, so the invariant settings do not leak into tests of
        // other fixtures.
        FormatSettings = fSavedSettings;
        ControlsFixture::TearDown();
    }
    TFormatSettings fSavedSettings;
    TProtectedDataSet ds;
    // Declared after ds and therefore destroyed before it: the source does not outlive the dataset
    // it points at.
    TDataSource source;
};

// Counts what reaches a control.
struct TCounter : TObject {
    // Two separate counts, so a test can tell a data change from a change of the editing state.
    Integer Changes = 0, Editing = 0;
    void Change(TObject*) { ++Changes; }
    void Edit(TObject*) { ++Editing; }
};

} // namespace

TEST_F(DataLinks, ADisabledLinkIsSilentAndRefreshesWhenEnabledAgain) {
    TQxFieldDataLink link;
    TCounter counter;
    link.OnDataChange = TNotifyEvent(&counter, &TCounter::Change);
    link.OnEditingChange = TNotifyEvent(&counter, &TCounter::Edit);
    link.SetFieldName(u"Name");
    link.SetDataSource(&source);
    EXPECT_TRUE(TComponentHelper::IsDataLinkBound(nullptr, &link));
    EXPECT_TRUE(TComponentHelper::GetDataLinkEnabled(nullptr, &link));
    // Binding the field and the source may already have reported changes, so counting starts
    // afresh here. Editing is not reset, so its zero further down covers the binding too.
    counter.Changes = 0;
    TComponentHelper::SetDataLinkEnabled(nullptr, &link, false);
    ds.Next();
    EXPECT_EQ(counter.Changes, 0);
    // Being disabled holds back only the events. The field is read from the dataset's current
    // record, so it already gives Bob while the handler has heard nothing.
    EXPECT_EQ(link.Field()->AsString(), u"Bob"); // the link itself follows the dataset
    link.SetEnabled(true);
    // One refresh stands for whatever was missed while the link was off, however many moves that
    // was.
    EXPECT_EQ(counter.Changes, 1);
    EXPECT_EQ(counter.Editing, 0); // the editing state did not change
    link.SetEnabled(true); // no change: nothing fires
    EXPECT_EQ(counter.Changes, 1);

    // the plain link: its events only while enabled
    TQxDataLink plain;
    // All three events add to this one count, so the checks below ask only whether something
    // arrived, not which event or how many per move.
    Integer scrolled = 0;
    struct TScroll : TObject {
        Integer* Count;
        void Scrolled(Integer) { ++*Count; }
        void Changed(TObject*) { ++*Count; }
        void Record(TField*) { ++*Count; }
    } scroll;
    // Must be set before the source is attached, because attaching it may already fire the
    // handlers, and they write through this pointer.
    scroll.Count = &scrolled;
    plain.OnDataSetScrolled = TQxDataSetScrollEvent(&scroll, &TScroll::Scrolled);
    plain.OnDataSetChanged = TNotifyEvent(&scroll, &TScroll::Changed);
    plain.OnRecordChanged = TFieldNotifyEvent(&scroll, &TScroll::Record);
    plain.SetDataSource(&source);
    ds.First();
    EXPECT_GE(scrolled, 1);
    // The number of events per move is not fixed by the test, so the later checks compare with
    // this reading: equal while disabled, greater after enabling.
    const Integer seen = scrolled;
    plain.SetEnabled(false);
    ds.Next();
    EXPECT_EQ(scrolled, seen);
    plain.SetEnabled(true); // refreshed at once
    EXPECT_GT(scrolled, seen);
    EXPECT_TRUE(TComponentHelper::IsDataLinkBound(nullptr, &plain));
}

TEST_F(DataLinks, BoundReadOnlyAccessibleAndTheCaptionRules) {
    TQxFieldDataLink link;
    TDataSource empty;
    link.SetDataSource(&empty);
    link.SetFieldName(u"Amount");
    EXPECT_FALSE(TComponentHelper::IsDataLinkBound(nullptr, &link)); // no dataset
    EXPECT_FALSE(TComponentHelper::GetDataLinkEnabled(nullptr, &link));
    // Without a dataset there is no field that could be refused, so the link counts as accessible.
    // The same field name is refused as soon as the source has the dataset.
    EXPECT_TRUE(TComponentHelper::IsDataLinkFieldAccessible(nullptr, &link));
    link.SetDataSource(&source);
    EXPECT_FALSE(TComponentHelper::IsDataLinkFieldAccessible(nullptr, &link));
    EXPECT_TRUE(TComponentHelper::DataProtectionAccessible(nullptr, &ds, u"Name", u""));
    // One refused field is enough: Name alone is allowed, Name together with Amount is not.
    EXPECT_FALSE(TComponentHelper::DataProtectionAccessible(nullptr, &ds, u"Name", u"Amount"));
    // With no dataset nothing is protected, so even Amount passes.
    EXPECT_TRUE(TComponentHelper::DataProtectionAccessible(nullptr, nullptr, u"Amount", u""));

    // The last argument is the answer for a missing link only. Here a link exists and its own
    // state counts; below, with a null link, the given true comes back.
    EXPECT_FALSE(TComponentHelper::GetDataLinkReadOnly(nullptr, &link, false));
    TComponentHelper::SetDataLinkReadOnly(nullptr, &link, true);
    EXPECT_TRUE(TComponentHelper::GetDataLinkReadOnly(nullptr, &link, false));
    EXPECT_TRUE(TComponentHelper::GetDataLinkReadOnly(nullptr, nullptr, true));
    TQxDataLink plain;
    // The read-only state belongs to field links. The helper casts the link it is given, so a
    // plain data link raises instead of falling back to the default.
    EXPECT_THROW(TComponentHelper::GetDataLinkReadOnly(nullptr, &plain, false), EInvalidCast);

    TQCLLabel label;
    label.SetName(u"lblAmount");
    // A caption equal to the control's name, whatever its case, is not stored, and neither is an
    // empty one. Once a link is passed, even a caption such as Suma is not stored.
    EXPECT_FALSE(TComponentHelper::IsCaptionStored(&label, nullptr, u"LBLAMOUNT"));
    EXPECT_FALSE(TComponentHelper::IsCaptionStored(&label, nullptr, u""));
    EXPECT_TRUE(TComponentHelper::IsCaptionStored(&label, nullptr, u"Suma"));
    EXPECT_FALSE(TComponentHelper::IsCaptionStored(&label, &link, u"Suma"));
}

TEST_F(DataLinks, BookmarksCarryOnlyLiveObjects) {
    TObject object;
    const TBytes bookmark = CFxBookmark::ObjectToBookmark(&object);
    EXPECT_EQ(CFxBookmark::BookmarkToObject(bookmark), &object);
    // Caught by hand because the message is compared as well as the type. Empty data must fail on
    // its length, before it is taken for an object.
    try {
        CFxBookmark::BookmarkToObject({});
        FAIL();
    } catch (const EQxDataSetException& e) {
        EXPECT_EQ(e.Message(), u"Dáta bookmarku nemajú zodpovedajúcu veľkosť.");
    }
    // arbitrary bytes of the right length, and the bookmark of an object that is gone
    EXPECT_THROW(CFxBookmark::BookmarkToObject(TBytes{1, 2, 3, 4, 5, 6, 7, 8}), EQxDataSetException);
    // Kept outside the block so the bookmark survives its object. It resolves while the object
    // lives, so the later exception can only come from the object's end.
    TBytes goneBookmark;
    {
        TObject gone;
        goneBookmark = CFxBookmark::ObjectToBookmark(&gone);
        EXPECT_EQ(CFxBookmark::BookmarkToObject(goneBookmark), &gone);
    }
    EXPECT_THROW(CFxBookmark::BookmarkToObject(goneBookmark), EQxDataSetException);

    TQxBookmarks marks;
    marks.push_back({3});
    marks.push_back({1});
    // The bytes are widened to Integer before the subtraction, so the sign is right: 3 against 1
    // gives 2, which puts {1} first.
    marks.Sort([](const TBytes& a, const TBytes& b) { return Integer(a[0]) - Integer(b[0]); });
    EXPECT_EQ(marks[0], TBytes{1});

    const TFieldToEvaluatorData big = TFieldToEvaluatorData::Create(ds.FieldByName(u"Big"));
    // The field holds 7, yet a large integer is not converted: the type comes back unknown and the
    // value stays zero.
    EXPECT_EQ(big.DataType, ftUnknown);
    EXPECT_EQ(big.DataInt, 0);
    ds.Next();
    const TFieldToEvaluatorData born = TFieldToEvaluatorData::Create(ds.FieldByName(u"Born"));
    EXPECT_EQ(born.DataType, ftDateTime);
    EXPECT_EQ(born.DataDouble, 1.5);
    EXPECT_EQ(born.DataString, ds.FieldByName(u"Born")->AsString());
    EXPECT_EQ(TFieldToEvaluatorData::Create(ds.FieldByName(u"ID")).DataInt, 2);
}

TEST_F(DataLinks, TheLabelShowsTheFieldTheMaskOrNothing) {
    TForm form;
    TQCLLabel label(&form);
    label.SetParent(&form);
    label.SetDataSource(&source);
    label.SetDataField(u"Name");
    // Binding a field turns the accelerator character off, so an ampersand in the data is shown as
    // text and does not underline the next letter.
    EXPECT_FALSE(label.ShowAccelChar());
    EXPECT_EQ(label.Caption(), u"Ada");
    ds.Next();
    EXPECT_EQ(label.Caption(), u"Bob");
    label.SetDataField(u"Amount");
    EXPECT_EQ(label.Caption(), u"*****"); // the user may not see it
    label.SetDataField(u"Born");
    ds.First();
    EXPECT_EQ(label.Caption(), u""); // the null date shows nothing
    ds.Next();
    EXPECT_EQ(label.Caption(), ds.FieldByName(u"Born")->DisplayText());
    label.SetDataField(u"");
    // Clearing the field name ends the binding, though the source is still set, and does not turn
    // the accelerator character back on.
    EXPECT_FALSE(label.ShowAccelChar());
    EXPECT_FALSE(label.IsDataLinkBound());

    // the data-link question of the platform, and the data source that goes away
    label.SetDataField(u"Name");
    // The answer is the label's link itself, passed as a pointer in the message result.
    EXPECT_EQ(label.Perform(CM_GETDATALINK, 0, 0), reinterpret_cast<LRESULT>(label.DataLink()));
    {
        // Destroyed at the end of this block while the label still uses it. The label must drop
        // its reference, after which the same message answers 0.
        TDataSource temporary;
        temporary.SetDataSet(&ds);
        label.SetDataSource(&temporary);
    }
    EXPECT_EQ(label.DataSource(), nullptr);
    EXPECT_EQ(label.Perform(CM_GETDATALINK, 0, 0), 0);
}

// Before the user interface has its style manager a link label gets its underline and hand cursor and
// keeps its colour; the style change that comes with the manager gives it the link colour.
TEST_F(DataLinks, TheLinkLookWithoutTheStyleManager) {
    SetStyleContext(nullptr);
    TForm form;
    TQCLLabel link(&form);
    link.SetParent(&form);
    // A colour of its own, so the test can tell a colour that was kept from one that was set by
    // the link style.
    link.Font()->SetColor(clGreen);
    link.SetStyle(lsLink);
    EXPECT_EQ(link.Font()->Color(), clGreen);
    EXPECT_TRUE(link.Font()->Style().Contains(fsUnderline));
    EXPECT_EQ(link.Cursor(), crHandPoint);
    auto* styles = new TTestStyleManager();
    // Registered before the style context is set, so the manager can be found through that context
    // when the label looks for it.
    Register<IQxZelvorStyleManagerACe>(styles);
    SetStyleContext(GetTopAppContext());
    link.Perform(QM_STYLECHANGED, 0, 0);
    EXPECT_EQ(link.Font()->Color(), TColor(0xC07000));
    // The style context is shared state, so it is cleared for the tests that follow.
    SetStyleContext(nullptr);
}

TEST_F(DataLinks, TheLinkLookAndVerticalTextByRectanglesAndPixels) {
    auto* styles = new TTestStyleManager();
    Register<IQxZelvorStyleManagerACe>(styles);
    SetStyleContext(GetTopAppContext());
    TForm form;
    form.SetBounds(0, 0, 300, 260);
    form.SetColor(clWhite);
    TQCLLabel link(&form);
    link.SetParent(&form);
    link.SetCaption(u"Detail");
    link.SetStyle(lsLink);
    EXPECT_EQ(link.Font()->Color(), TColor(0xC07000));
    EXPECT_TRUE(link.Font()->Style().Contains(fsUnderline));
    EXPECT_EQ(link.Cursor(), crHandPoint);

    TQCLLabel up(&form);
    up.SetParent(&form);
    up.SetBounds(20, 40, 10, 10);
    up.Font()->SetHeight(-16);
    up.SetCaption(u"Suma");
    // Auto-sizing has replaced the 10 by 10 bounds with the measured text. Taken before the turn,
    // these sizes must come back swapped: a text 40 wide and 19 high becomes 19 wide and 40 high.
    const Integer textWidth = up.Width(), textHeight = up.Height();
    up.SetVerticalUp(true);
    EXPECT_EQ(up.Width(), textHeight);
    EXPECT_EQ(up.Height(), textWidth);
    TQCLLabel down(&form);
    down.SetParent(&form);
    down.SetBounds(80, 40, 10, 10);
    down.Font()->SetHeight(-16);
    down.SetCaption(u"Suma");
    down.SetVerticalUp(true);
    // The two directions exclude each other and the later one wins. Orientation counts tenths of a
    // degree, so 2700 is 270 degrees, reading downwards.
    down.SetVerticalDown(true);
    EXPECT_FALSE(down.VerticalUp());
    EXPECT_EQ(down.Font()->Orientation(), 2700);

    TQCLLabel masked(&form);
    masked.SetParent(&form);
    masked.SetBounds(140, 40, 10, 10);
    masked.Font()->SetHeight(-16);
    masked.SetDataSource(&source);
    masked.SetDataField(u"Amount");
    EXPECT_EQ(masked.Caption(), u"*****");

    std::unique_ptr<TBitmap> picture = ControlPicture(&form);
    // The picture includes the form's frame, while labels are placed in the client area. With a
    // frame of 8 by 31 pixels, a label at 20, 40 starts at 28, 71 in the picture.
    const TPoint origin = form.ClientOrigin() - TPoint{form.Left(), form.Top()};
    // the ink of each label lies within its rectangle: the vertical ones are tall and narrow
    auto inkBounds = [&](const TControl& c) {
        // Starts inside out, so the first ink pixel sets all four sides and later ones only widen
        // them.
        TRect ink{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (Integer y = 0; y < picture->Height(); ++y)
            for (Integer x = 0; x < picture->Width(); ++x) {
                const TColor p = picture->Canvas()->Pixel(x, y);
                const TPoint local{x - origin.X - c.Left(), y - origin.Y - c.Top()};
                // Looks four pixels beyond the label on each side, so ink that spills over its
                // edge is seen and fails the bounds checks. The labels stand 60 pixels apart,
                // which keeps the neighbours out.
                if (p == clWhite || local.X < -4 || local.Y < -4 || local.X > c.Width() + 4 || local.Y > c.Height() + 4)
                    continue;
                // TColor keeps red in the lowest byte and green in the next. Pixels with both
                // above 192 are skipped, which also drops the palest edges of smoothed letters.
                if ((p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0) continue; // the form's own face, not ink
                ink.Left = std::min(ink.Left, local.X);
                ink.Top = std::min(ink.Top, local.Y);
                // Right and bottom are exclusive: a single ink pixel at 5 gives 5 to 6, a width of
                // 1.
                ink.Right = std::max(ink.Right, local.X + 1);
                ink.Bottom = std::max(ink.Bottom, local.Y + 1);
            }
        return ink;
    };
    const TRect upInk = inkBounds(up), downInk = inkBounds(down), maskInk = inkBounds(masked);
    EXPECT_GE(upInk.Left, 0);
    EXPECT_GE(upInk.Top, 0);
    EXPECT_LE(upInk.Right, up.Width());
    EXPECT_LE(upInk.Bottom, up.Height());
    // Four letters in a row are much longer than they are high, so a tall, narrow patch of ink
    // shows that the text itself was turned and not just its rectangle.
    EXPECT_GT(upInk.Height(), 2 * upInk.Width());
    EXPECT_GE(downInk.Left, 0);
    EXPECT_LE(downInk.Bottom, down.Height());
    EXPECT_GT(downInk.Height(), 2 * downInk.Width());
    EXPECT_GT(maskInk.Width(), 2 * maskInk.Height());
    EXPECT_LE(maskInk.Right, masked.Width());

    const auto dir = TempDir();
    picture->SaveToPNGFile(FromUtf8((dir / "label.png").string()));
    EXPECT_TRUE(std::filesystem::exists(dir / "label.png"));
    std::filesystem::remove_all(dir);
    SetStyleContext(nullptr);
}

TEST_F(DataLinks, AutoSizeIsRefusedUnderAFixedDataSource) {
    TQCLLabel label;
    label.SetDataSource(&source);
    label.SetDataField(u"Name");
    // Switched off before the source is fixed, so that the later request is a real change. The
    // refusal must leave the property as it was.
    label.SetAutoSize(false);
    label.DataLink()->SetDataSourceFixed(true);
    EXPECT_THROW(label.SetAutoSize(true), EDatabaseError);
    EXPECT_FALSE(label.AutoSize());
    label.DataLink()->SetDataSourceFixed(false);
    label.SetAutoSize(true);
    EXPECT_TRUE(label.AutoSize());
}

namespace {
struct TGreenLabels : TCustomStyleServices {
    // Lime for every kind of font, a colour neither label in the test is given, so green ink can
    // only come from the style.
    TColor GetStyleFontColor(TStyleFont) override { return clLime; }
};

// A container that aligns its children its own way.
class TOverridingPanel : public TWinControl, public IQCLControlOverrideAlign {
    QX_CLASS(TOverridingPanel, TWinControl)
    QX_UNCOUNTED_INTERFACE()
public:
    using TWinControl::TWinControl;
    // Both calls do nothing: what matters to the scaling test is that the panel has this interface
    // at all.
    void BeforeDisableAlign() override {}
    void AfterEnableAlign() override {}
};
// Hands out no interface, so the panel's alignment interface can be found only through its C++
// type.
HRESULT TOverridingPanel::QueryInterface(const TGUID&, void**) { return E_NOINTERFACE; }

bool AnyInk(TBitmap& b, const TRect& area) {
    // Right and bottom are exclusive, and the top byte of the pixel is masked off so that only the
    // colour decides.
    for (Integer y = area.Top; y < area.Bottom; ++y)
        for (Integer x = area.Left; x < area.Right; ++x)
            if ((b.PixelValue(x, y) & 0xFFFFFF) != 0xFFFFFF) return true;
    return false;
}

// Looks for one exact colour, given as red, green, blue, the reverse of TColor's byte order.
// Blended pixels at letter edges do not count.
bool HasInk(TBitmap& b, const TRect& area, uint32_t rgb) {
    for (Integer y = area.Top; y < area.Bottom; ++y)
        for (Integer x = area.Left; x < area.Right; ++x)
            if ((b.PixelValue(x, y) & 0xFFFFFF) == rgb) return true;
    return false;
}
} // namespace

// Under a custom style a platform label takes the style's label colour; the framework's label keeps its own.
TEST_F(DataLinks, TheLabelKeepsItsFontColourUnderAStyle) {
    TForm form;
    // Without a border the client area starts at 0, 0, so label positions can be used directly as
    // bitmap positions.
    form.SetBorderStyle(bsNone);
    form.SetBounds(0, 0, 200, 60);
    form.SetColor(clWhite);
    auto* plain = new TLabel(&form);
    plain->SetParent(&form);
    plain->SetBounds(0, 0, 100, 20);
    plain->SetCaption(u"Účet");
    plain->Font()->SetColor(clRed);
    auto* ours = new TQCLLabel(&form);
    ours->SetParent(&form);
    ours->SetBounds(0, 30, 100, 20);
    ours->SetCaption(u"Účet");
    ours->Font()->SetColor(clRed);
    EXPECT_FALSE(ours->StyleElements().Contains(seFont));
    EXPECT_TRUE(ours->StyleElements().Contains(seClient));
    TGreenLabels style;
    TStyleManager::SetStyle(&style);
    TBitmap b(200, 60);
    form.PaintTo(b.Canvas()->Handle(), 0, 0);
    // The style is a local object, so it is taken out of the global manager before it goes out of
    // scope.
    TStyleManager::SetStyle(nullptr);
    EXPECT_TRUE(HasInk(b, TRect(0, 0, 200, 25), 0x00FF00));
    EXPECT_FALSE(HasInk(b, TRect(0, 0, 200, 25), 0xFF0000));
    EXPECT_TRUE(HasInk(b, TRect(0, 28, 200, 60), 0xFF0000));
    EXPECT_FALSE(HasInk(b, TRect(0, 28, 200, 60), 0x00FF00));
}

// Right-to-left alignment in a middle-eastern locale, for texts but not for numbers, dates and times.
namespace {
// Actions that record where they ran: one takes any target, the other only data sources.
struct TAnyTargetAction : TAction {
    using TAction::TAction;
    std::vector<TObject*> Runs;
    bool HandlesTarget(TObject*) override { return true; }
    // Only notes the target, so the test can compare both who received the action and how often.
    void ExecuteTarget(TObject* target) override { Runs.push_back(target); }
};
struct TSourceAction : TAction {
    using TAction::TAction;
    std::vector<TObject*> Runs;
    bool HandlesTarget(TObject* target) override { return dynamic_cast<TDataSource*>(target) != nullptr; }
    void ExecuteTarget(TObject* target) override { Runs.push_back(target); }
};
} // namespace

// An action the label takes runs once, on the label; one it does not take goes to its bound link's data
// source; an unbound label passes nothing on.
TEST_F(DataLinks, TheLabelRunsAnActionOnceAndPassesTheOthersToItsDataSource) {
    TForm form;
    TQCLLabel label(&form);
    label.SetParent(&form);
    TAnyTargetAction any(nullptr);
    TSourceAction data(nullptr);
    // The label is no data source and has no bound link to pass the action to, so nobody takes it.
    EXPECT_FALSE(label.ExecuteAction(&data));
    label.SetDataSource(&source);
    label.SetDataField(u"Name");
    EXPECT_TRUE(label.ExecuteAction(&any));
    // This action would accept the data source too, so a single entry shows that the label stops
    // once it has run the action itself.
    EXPECT_EQ(any.Runs, (std::vector<TObject*>{&label}));
    EXPECT_TRUE(label.ExecuteAction(&data));
    EXPECT_EQ(data.Runs, (std::vector<TObject*>{&source}));
    // The question whether the action is enabled goes the same way to the data source as its
    // execution.
    EXPECT_TRUE(label.UpdateAction(&data));
}

TEST_F(DataLinks, TheLabelAlignsRightToLeftForTexts) {
    TForm form;
    form.SetBorderStyle(bsNone);
    form.SetBounds(0, 0, 200, 20);
    form.SetColor(clWhite);
    auto* label = new TQCLLabel(&form);
    label->SetParent(&form);
    // A label sized to its text would have no spare width, and the side it aligns to could not be
    // seen.
    label->SetAutoSize(false);
    label->SetBounds(0, 0, 200, 20);
    label->SetBiDiMode(bdRightToLeft);
    label->SetDataSource(&source);
    label->SetDataField(u"Name");
    EXPECT_FALSE(label->UseRightToLeftAlignment()); // not a right-to-left locale
    SetSysLocaleMiddleEast(true);
    EXPECT_TRUE(label->UseRightToLeftAlignment());
    TBitmap b(200, 20);
    form.PaintTo(b.Canvas()->Handle(), 0, 0);
    EXPECT_TRUE(AnyInk(b, TRect(150, 0, 200, 20)));
    // The strip from 100 to 150 is left unchecked, so the test does not depend on the exact width
    // of the text.
    EXPECT_FALSE(AnyInk(b, TRect(0, 0, 100, 20)));
    label->SetDataField(u"Born");
    EXPECT_FALSE(label->UseRightToLeftAlignment());
    label->SetDataField(u"");
    EXPECT_TRUE(label->UseRightToLeftAlignment()); // no field
    label->SetBiDiMode(bdLeftToRight);
    EXPECT_FALSE(label->UseRightToLeftAlignment());
    // The locale flag is global and would turn the alignment in later tests.
    SetSysLocaleMiddleEast(false);
}

// A new resolution scales the label, except inside a container that aligns its controls its own way.
TEST_F(DataLinks, TheLabelScalesUnlessItsContainerAligns) {
    TForm form;
    auto* label = new TQCLLabel(&form);
    label->SetParent(&form);
    // Auto-sizing would measure the text again and hide what scaling did to the bounds.
    label->SetAutoSize(false);
    label->SetBounds(10, 20, 30, 15);
    label->Font()->SetHeight(-11);
    auto* panel = new TOverridingPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 50, 100, 40);
    auto* inner = new TQCLLabel(&form);
    inner->SetParent(panel);
    inner->SetAutoSize(false);
    inner->SetBounds(5, 6, 20, 10);
    form.ScaleBy(2, 1);
    // Position and size are both doubled: 10, 20, 30, 15 becomes 20, 40, 60, 30, whose right and
    // bottom edges are 80 and 70.
    EXPECT_EQ(label->BoundsRect(), TRect(20, 40, 80, 70));
    EXPECT_EQ(label->Font()->Height(), -22);
    EXPECT_EQ(panel->BoundsRect(), TRect(0, 100, 200, 180));
    // The panel itself has doubled, but its label keeps 5, 6 and its size of 20 by 10, since the
    // container is the one to place it.
    EXPECT_EQ(inner->BoundsRect(), TRect(5, 6, 25, 16));
}
