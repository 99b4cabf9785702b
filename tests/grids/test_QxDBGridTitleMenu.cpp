// Title sorting of the data grid over a framework memory dataset: clicks on titles toggling the direction and
// replacing any sort, the markers that follow the dataset's sorting items (in pixels too), the title menu's
// items and actions with a column manager, the typed string list and the sort-arrow images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "TestTempFolder.h"
#include "backend/Backend.Svc.h"
#include "backend/uGridFindDialogs.h"
#include "datasets/uQALMemoryData.h"
#include "grids/GridTestStyles.h"
#include "grids/oDummyGridColumnsManager.h"
#include "grids/uQxDBGridTitleMenu.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Imaging.h"
#include "platform/vcl/Menus.h"
#include "runtime/iQRLMessageBox.h"
#include "system/uAppContext.h"

namespace {

// Use() reports the layout by writing its Id through Used, which points at a field of the manager.
// The manager must therefore outlive any layout that can still be put to use.
struct TFakeLayout : TQxDummyGridColumnsManager::TQxDummyGridLayout {
    String Name;
    bool Global = false, Default = false;
    Integer Columns = 1;
    Integer* Used = nullptr;
    Integer Id = 0;
    TFakeLayout(const String& AName, bool AGlobal, bool ADefault, Integer* AUsed, Integer AId)
        : Name(AName), Global(AGlobal), Default(ADefault), Used(AUsed), Id(AId) {}
    String GetName() override { return Name; }
    bool GetGlobal() override { return Global; }
    bool GetIsDefault() override { return Default; }
    Integer GetCount() override { return Columns; }
    void Use() override { *Used = Id; }
};

// A plain ordered list of layouts. GetItem does not check its index, so callers have to stay below
// GetCount().
struct TFakeLayouts : TQxDummyGridColumnsManager::TQxDummyGridLayouts {
    std::vector<IPtr<IQxGridLayout>> List;
    Integer GetCount() override { return Integer(List.size()); }
    IPtr<IQxGridLayout> GetItem(Integer I) override { return List[size_t(I)]; }
    // Name and global flag together identify a layout: a private and a global one may share a
    // name. The first match wins, and -1 means there is none.
    Integer IndexOf(const String& AName, bool AGlobal) override {
        for (size_t i = 0; i < List.size(); ++i)
            if (List[i]->GetName() == AName && List[i]->GetGlobal() == AGlobal) return Integer(i);
        return -1;
    }
};

// A manager with two saved layouts (one of them with " .." in its name), one volatile layout, and close,
// unsaved-columns and factory layouts; Used names the layout last put to use (1..6, 9 for the editor).
struct TFakeManager : TQxDummyGridColumnsManager {
    bool Edits = true;
    // Each layout below is built with the address of this field, so a single number tells which of
    // them ran. A test sets it to 0 before a click to tell a fresh use from an old one.
    Integer Used = 0;
    IPtr<TFakeLayouts> Layouts{new TFakeLayouts()}, Volatiles{new TFakeLayouts()};
    IPtr<IQxGridLayout> Close{new TFakeLayout(u"Posledné", false, false, &Used, 3)};
    IPtr<IQxGridLayout> Unsaved{new TFakeLayout(u"Neuložené", false, false, &Used, 4)};
    IPtr<IQxGridLayout> Factory{new TFakeLayout(u"Výrobné", false, false, &Used, 5)};
    IPtr<IQxGridLayout> Active;
    TFakeManager() {
        Layouts->List.push_back(IPtr<IQxGridLayout>(new TFakeLayout(u"Moje", false, true, &Used, 1)));
        Layouts->List.push_back(IPtr<IQxGridLayout>(new TFakeLayout(u"Spolu .. všetko", true, false, &Used, 2)));
        Volatiles->List.push_back(IPtr<IQxGridLayout>(new TFakeLayout(u"Dočasné", false, false, &Used, 6)));
        // The active layout is the same object as the first saved one, not a copy. That is the
        // entry the menu test expects to find checked.
        Active = Layouts->List[0];
    }
    bool GetSupportsEdit() override { return Edits; }
    bool IsDummy() override { return false; }
    void EditDialog() override { Used = 9; }
    // Hands out another interface pointer to the same list, so what the caller sees follows the
    // manager's own list.
    IPtr<IQxGridLayouts> GetLayouts() override { return IPtr<IQxGridLayouts>(Layouts.get()); }
    IPtr<IQxGridLayouts> GetVolatileLayouts() override { return IPtr<IQxGridLayouts>(Volatiles.get()); }
    IPtr<IQxGridLayout> GetCloseLayout() override { return Close; }
    IPtr<IQxGridLayout> GetUnsavedColumnsLayout() override { return Unsaved; }
    IPtr<IQxGridLayout> GetFactoryLayout() override { return Factory; }
    IPtr<IQxGridLayout> GetActiveLayout() override { return Active; }
};

class TManagedGrid : public TQxDBGrid {
public:
    using TQxDBGrid::TQxDBGrid;
    IPtr<IQxGridManager> Mgr;
    // Without Mgr the grid's own manager answers. Tests that leave Mgr null therefore run with the
    // built-in behaviour, and a test can go back to it halfway by clearing Mgr.
    IPtr<IQxGridManager> GetColumnsMgr() override { return Mgr ? Mgr : TQxDBGrid::GetColumnsMgr(); }
};

// A memory dataset that refuses every sort.
class TRefusingDataset : public TQxMemoryDataset {
public:
    using TQxMemoryDataset::TQxMemoryDataset;
    // Fails without touching the sorting items, which drives the grid down its path for a refused
    // sort.
    bool SortData(const IPtr<IQRLFieldsSortCrate>&) override { return false; }
};

// The host's sort dialog: records what it was shown and answers as told.
class TSortDialog : public TQxInterfacedObject, public IQxGridFindDialogService, public IQxOrderByDialogService {
    QX_CLASS(TSortDialog, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxGridFindDialogService, IQxOrderByDialogService)
public:
    String ShownSorting, ShownColumns, Answer;
    bool ShownDescending = false, AnswerDescending = false, Confirm = true;
    void ExecuteDBGridFindDialog(IQxContext*, TObject*, const String&) override {}
    void ExecuteMultiGridFindDialog(TObject*) override {}
    bool Execute(IQxDynamicSQL*, TCustomForm*, TWinControl*, TStrings*, const String&) override { return false; }
    bool Execute(IQxDatasetProvider*, IQxObjectSpace*, TCustomForm*, TWinControl*, TStrings*, const String&) override {
        return false;
    }
    // ASorted and ADescending carry values both ways, so what came in is recorded before the
    // answer overwrites it. The answer is written even when Confirm is false, so the caller has to
    // look at the result before it applies anything.
    bool ExecuteMemoryDialog(IQxContext*, String& ASorted, bool& ADescending, TStringList* AAll, TWinControl*) override {
        ShownSorting = ASorted;
        ShownDescending = ADescending;
        // One dialog object serves several cases, and the loop below appends. Without the reset
        // the columns of earlier calls would pile up in front.
        ShownColumns.clear();
        for (Integer i = 0; i < AAll->Count(); ++i) ShownColumns += AAll->Strings(i) + u"|";
        ASorted = Answer;
        ADescending = AnswerDescending;
        return Confirm;
    }
};

// Global because the message callback is a plain function with no object to write to. It outlives
// each test, so SetUp empties it.
std::vector<String> gMessages;
void RecordMessage(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType, bool, TQxForm*,
                   Integer) {
    gMessages.push_back(ACaption + u"|" + AText);
}

struct TitleSorting : ::testing::Test {
    TGridStyleManager* styles = nullptr;
    std::unique_ptr<TQxMemoryDataset> ds;
    TDataSource source;
    TForm* form = nullptr;
    TManagedGrid* grid = nullptr;
    IPtr<TFakeManager> mgr{new TFakeManager()};
    // One entry for each time the popup hook runs, with the number of items the menu held at that
    // moment.
    std::vector<std::pair<TPopupMenu*, Integer>> shown;
    TQxDialogServices services;
    Integer titleClicks = 0;
    void TitleClicked(TColumn*) { ++titleClicks; }

    void SetUp() override {
        CreateTopAppContext();
        styles = InstallGridStyles();
        // Only ShowMessage records its text. The other callbacks return at once with 0 or do
        // nothing, so no dialog can wait for a user during a test.
        services.ShowMessage = &RecordMessage;
        services.ShowModal = [](TQxForm*, TQxForm*) { return Integer(0); };
        services.Show = [](const String&, const String&, QRLMessageBox::TMsgDlgType, QRLMessageBox::TMsgDlgButtons,
                           Integer, QRLMessageBox::TMsgDlgParams, bool, TQxForm*, Integer) { return Integer(0); };
        services.ShowSimpleMessage = [](const String&, TQxForm*) {};
        RegisterDialogServices(&services);
        gMessages.clear();
        // The hook captures this fixture, so TearDown has to remove it before the fixture goes.
        SetPopupMenuHook([this](TPopupMenu* m, const TPoint&) { shown.emplace_back(m, m->Items()->Count()); });
        Make(std::make_unique<TQxMemoryDataset>());
    }
    // Builds the dataset, form and grid. SetUp calls it with an ordinary dataset, and a test may
    // call it again with another kind. Anything taken from the old form or grid is invalid
    // afterwards.
    void Make(std::unique_ptr<TQxMemoryDataset> AData) {
        // The form goes first and takes its grid along, then the source lets go of the dataset,
        // and only then is the dataset replaced. In another order the grid or the source could
        // still refer to a freed dataset. On the first call form is null and the delete does
        // nothing.
        delete form;
        source.SetDataSet(nullptr);
        ds = std::move(AData);
        ds->FieldDefs()->Add(u"ID", ftInteger);
        ds->FieldDefs()->Add(u"Name", ftString, 20);
        ds->FieldDefs()->Add(u"Amount", ftInteger);
        ds->FieldDefs()->Add(u"Note", ftMemo);
        ds->Open();
        // Names run against the IDs, amounts in a third order.
        for (Integer i = 1; i <= 12; ++i)
            ds->AppendRecord({i, String(u"N") + IntToStr(100 - i), (i * 7) % 12, String(u"x")});
        // The rows run from (1, N99, 7) to (12, N88, 0). All names have two digits, so their text
        // order is their number order, and ascending by name puts ID 12 first. As 7 and 12 share
        // no factor, the amounts are the values 0 to 11 once each, without ties.
        ds->First();
        source.SetDataSet(ds.get());
        form = new TForm();
        form->SetBounds(0, 0, 520, 300);
        form->Show();
        grid = new TManagedGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 500, 260);
        grid->SetDataSource(&source);
        for (const Char* f : {u"ID", u"Name", u"Amount", u"Note"}) {
            auto* c = static_cast<TQxColumn*>(grid->Columns()->Add());
            c->SetFieldName(f);
            // The caption differs from the field name, so a test can tell which of the two a
            // message or dialog used, as in "TAmount" or "ID=TID".
            c->Title()->SetCaption(String(u"T") + f);
            c->ApplyWidth(100);
        }
        grid->SetTitleButtons(true);
        // This is a copy of the grid's options: a change to it takes effect only when SetOptions
        // hands it back.
        TDBGridOptions o = grid->Options();
        o.Include(dgTitleClick);
        grid->SetOptions(o);
        grid->OnTitleClick = TDBGridClickEvent(this, &TitleSorting::TitleClicked);
    }
    // Takes things down so that nothing keeps a pointer to what is already gone: first the hook
    // that captures the fixture, then the form with its grid, then the dataset once the source has
    // released it. The dialog services are a member of the fixture and are unregistered here,
    // while they still exist.
    void TearDown() override {
        SetPopupMenuHook(nullptr);
        delete form;
        source.SetDataSet(nullptr);
        ds.reset();
        RegisterDialogServices(nullptr);
        SetStyleContext(nullptr);
        DisposeTopAppContext();
    }
    // Presses the left button on the title of column APress and releases it on that of ARelease.
    void Click(Integer APress, Integer ARelease = -1) {
        if (ARelease < 0) ARelease = APress;
        auto at = [&](Integer col) {
            // Grid column 0 is the indicator and row 0 holds the titles, so data column 0 sits in
            // grid column 1.
            const TRect r = grid->CellRect(col + 1, 0);
            // Mouse messages carry y in the high word and x in the low word. The point x = 105, y
            // = 5 packs as 0x00050069. Five pixels in from the corner keeps the point off the
            // cell's edges.
            return LPARAM(((r.Top + 5) << 16) | (r.Left + 5));
        };
        SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at(APress));
        SendMessage(grid->Handle(), WM_LBUTTONUP, 0, at(ARelease));
    }
    // Reads the sort from the dataset rather than from the grid, so it shows what was really
    // applied. ID descending followed by Name ascending gives "ID- Name+ ", in order of priority
    // and with a space after each item.
    String Sorting() {
        String s;
        for (Integer i = 0; i < ds->GetSortingItemsCount(); ++i) {
            IPtr<IQRLFldSortProps> p = ds->GetSortingItems(i);
            s += p->GetName() + (p->GetSortingType() == dssAscending ? u"+" : u"-") + u" ";
        }
        return s;
    }
    TSortMarker Marker(Integer ACol) {
        // Starts as smNA, so a column for which GetBtnParams sets no marker reads as smNA as well.
        TSortMarker m = smNA;
        TColor back = 0;
        grid->GetBtnParams(grid->Columns()->Items(ACol), grid->Font(), back, m, false);
        return m;
    }
    // Copies the captions out, so the result stays valid when the menu is later filled again.
    std::vector<String> Captions(TMenuItem* AItem) {
        std::vector<String> r;
        for (Integer i = 0; i < AItem->Count(); ++i) r.push_back(AItem->Items(i)->Caption());
        return r;
    }
    // The menu as it opens on the title of data column ACol (-1: the indicator).
    TQxDBGrid::TQxTitleMenu* Open(Integer ACol) {
        // With ACol = -1 this is grid column 0, the indicator, and the last argument of Show below
        // becomes true. The menu returned is the grid's own, so it is the same object on each call
        // and its items should be fetched after the latest opening.
        const TRect r = grid->CellRect(ACol + 1, 0);
        const TPoint p = grid->ClientToScreen(TPoint(r.Left + 5, r.Top + 5));
        grid->TitleMenu()->Show(p.X, p.Y, ACol < 0);
        return grid->TitleMenu();
    }
    void Sort(std::initializer_list<std::pair<const Char*, TQRLDatasetSorting>> AItems) {
        IPtr<IQRLFieldsSortCrate> crate = TQRLFieldsSortCrate::New();
        for (const auto& i : AItems) crate->Add(i.first, i.second, String());
        // A failed assertion here leaves only this helper, and the test that called it carries on.
        ASSERT_TRUE(ds->SortData(crate));
    }
};

}  // namespace

TEST_F(TitleSorting, ClicksToggleTheColumnAndReplaceAnySortWithMarkersFollowing) {
    // The steps build on each other. The first click on Name sorts ascending, so N88 with ID 12
    // leads, and the second turns it round to N99 with ID 1. Moving to ID starts ascending again,
    // whatever direction Name had.
    struct Step { Integer col; const char16_t* sorting; Integer firstId; } steps[] = {
        {1, u"Name+ ", 12}, {1, u"Name- ", 1}, {1, u"Name+ ", 12}, {0, u"ID+ ", 1}, {0, u"ID- ", 12}};
    for (const Step& s : steps) {
        Click(s.col);
        EXPECT_EQ(Sorting(), s.sorting) << s.col;
        ds->First();
        EXPECT_EQ(ds->FieldByName(u"ID")->AsInteger(), s.firstId);
    }
    EXPECT_EQ(titleClicks, 5);
    // The last step left ID descending. Name was sorted earlier but is no longer part of the sort,
    // so it shows smNone: sortable, but not sorted.
    EXPECT_EQ(Marker(0), smDown);
    EXPECT_EQ(Marker(1), smNone);
    EXPECT_EQ(Marker(3), smNA);  // a memo cannot be sorted: no marker

    // A two-field sort shows both markers; a click on its second field sorts by it alone, descending.
    Sort({{u"ID", dssDescending}, {u"Name", dssAscending}});
    EXPECT_EQ(Marker(0), smDown);
    EXPECT_EQ(Marker(1), smUp);
    // Name was ascending as the second field, so the click toggles it to descending and drops ID.
    Click(1);
    EXPECT_EQ(Sorting(), u"Name- ");
    Sort({{u"ID", dssDescending}, {u"Name", dssAscending}});
    // Amount takes no part in the two-field sort, so there is no direction to toggle and it starts
    // ascending.
    Click(2);
    EXPECT_EQ(Sorting(), u"Amount+ ");

    // Pressing one title and releasing on another sorts nothing.
    Click(0, 1);
    EXPECT_EQ(Sorting(), u"Amount+ ");
    // The memo column neither sorts nor fires the title-click event.
    const Integer before = titleClicks;
    Click(3);
    EXPECT_EQ(Sorting(), u"Amount+ ");
    EXPECT_EQ(titleClicks, before);
    bool enabled = true;
    EXPECT_FALSE(grid->CheckTitleButton(3, enabled));
    EXPECT_TRUE(grid->CheckTitleButton(0, enabled));

    // With sorting disabled a click only fires the title-click event.
    TDBGridOptions o = grid->Options();
    o.Include(dgDisableSorting);
    grid->SetOptions(o);
    Click(0);
    EXPECT_EQ(Sorting(), u"Amount+ ");
    // Exactly one more event than before the memo click, which shows that the memo added none and
    // that this click added its own.
    EXPECT_EQ(titleClicks, before + 1);
}

TEST_F(TitleSorting, MarkersArePaintedAscendingAndDescending) {
    auto markerRows = [&](Integer ACol) {
        // Rows of the title cell that hold marker pixels (the sorting font colour), and their widths.
        auto pic = std::make_unique<TBitmap>(grid->Width(), grid->Height());
        grid->PaintTo(pic->Canvas(), 0, 0);
        const TRect t = grid->CellRect(ACol + 1, 0);
        std::vector<Integer> widths;
        for (Integer y = t.Top; y < t.Bottom; ++y) {
            Integer n = 0;
            // Only the right half of the title is searched, so pixels in the left half cannot
            // count as marker. Each comparison below adds 1 or 0 to the width of the row.
            for (Integer x = t.Left + (t.Right - t.Left) / 2; x < t.Right; ++x)
                n += pic->Canvas()->Pixel(x, y) == TColor(0x0000C0);
            // Rows without marker pixels are left out, so the first and last widths belong to the
            // top and bottom rows of the marker itself.
            if (n) widths.push_back(n);
        }
        return std::make_pair(std::move(pic), widths);
    };
    Click(1);
    auto up = markerRows(1);
    // Stops the test before front() and back() are called on an empty list, and makes sure they
    // are different rows.
    ASSERT_GE(up.second.size(), 3u);
    EXPECT_LT(up.second.front(), up.second.back());  // narrow at the top: pointing up
    EXPECT_TRUE(markerRows(0).second.empty());
    Click(1);
    auto down = markerRows(1);
    ASSERT_GE(down.second.size(), 3u);
    EXPECT_GT(down.second.front(), down.second.back());
    const char* dir = std::getenv("TMPDIR");
    down.first->SaveToPNGFile(FromUtf8(std::string(dir ? dir : "/tmp") + "/qx_title_sorted.png"));
}

TEST_F(TitleSorting, ARefusedSortNamesTheColumnAndKeepsTheScrollPosition) {
    Make(std::make_unique<TRefusingDataset>());
    grid->SetBounds(0, 0, 220, 260);
    // Three columns of 100 pixels do not fit into 220, so the grid can be scrolled and has a
    // position to lose when the sort fails.
    grid->SetLeftCol(2);
    // Sends the title-click message straight to the grid, without mouse input. Its first parameter
    // is the data column, and 2 is Amount, the caption the message has to name.
    grid->Perform(TQxDBGrid::WM_COLUMNTITLECLICK, 2, 0);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0], u"Informačný oznam|Za \"TAmount\" nie je momentálne triediť.");
    EXPECT_EQ(grid->LeftCol(), 2);
    EXPECT_EQ(grid->PaintCounter(), 0);
}

TEST_F(TitleSorting, TheTitleMenuOffersLayoutsAndSortingByWhereItOpens) {
    grid->Mgr = IPtr<IQxGridManager>(mgr.get());
    // Each layout caption ends in " ..", with the default or global mark before it. The second
    // layout has " .." inside its name too, so only the ending may be treated as the suffix when
    // its item is clicked.
    const std::vector<String> sub = {u"Moje (východiskové) ..", u"Spolu .. všetko (globálna) ..", u"Posledné ..",
                                     u"Neuložené ..", u"Výrobné ..", u"-", u"Editor stĺpcov", u"-", u"Dočasné .."};
    const std::vector<String> full = {u"Skryť tento stĺpec", u"Zobrazenie stĺpcov", u"-", u"Triediť vzostupne",
                                      u"Triediť zostupne", u"-", u"Nastaviť triedenie"};
    TQxDBGrid::TQxTitleMenu* m = Open(1);
    EXPECT_EQ(m->CurrentCol(), grid->Columns()->Items(1));
    EXPECT_EQ(Captions(m->Items()), full);
    EXPECT_EQ(Captions(m->Items()->Items(1)), sub);
    EXPECT_TRUE(m->Items()->Items(1)->Items(0)->Checked());
    EXPECT_FALSE(m->Items()->Items(1)->Items(1)->Checked());
    ASSERT_EQ(shown.size(), 1u);

    // The sort items sort; the layout items put their layout to use, found by name and global flag.
    m->Items()->Items(4)->Click();
    EXPECT_EQ(Sorting(), u"Name- ");
    // Pairs of submenu position and expected Used value. Positions 5 and 7 are separators and are
    // left out, 6 is the editor and reports 9, and 8 is the volatile layout with Id 6.
    struct Case { Integer item; Integer used; } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {6, 9}, {8, 6}};
    for (const Case& c : cases) {
        // Without the reset a click that does nothing could pass on a value left by earlier use.
        mgr->Used = 0;
        Open(1)->Items()->Items(1)->Items(c.item)->Click();
        EXPECT_EQ(mgr->Used, c.used) << c.item;
    }
    m = Open(1);
    m->Items()->Items(0)->Click();
    EXPECT_FALSE(grid->Columns()->Items(1)->Visible());

    // On the indicator, on a memo, with a non-sorting dataset and when the manager cannot edit.
    EXPECT_EQ(Captions(Open(-1)->Items()), (std::vector<String>{u"Zobrazenie stĺpcov", u"-"}));
    EXPECT_EQ(Captions(Open(3)->Items()), (std::vector<String>{u"Skryť tento stĺpec", u"Zobrazenie stĺpcov", u"-",
                                                                 u"-", u"Nastaviť triedenie"}));
    // Of the seven entries of the full menu, the last separator and the dialog item go, which
    // leaves five.
    grid->SetShowMemorySortingMenu(false);
    EXPECT_EQ(Captions(Open(0)->Items()).size(), 5u);
    // When the manager cannot edit, the hide item and the submenu disappear, and the close and
    // factory layouts move up to the top level.
    mgr->Edits = false;
    EXPECT_EQ(Captions(Open(0)->Items()),
              (std::vector<String>{u"Posledné ..", u"Výrobné ..", u"-", u"Triediť vzostupne", u"Triediť zostupne"}));
    mgr->Edits = true;
    // Only one column showing: nothing to hide.
    for (Integer i : {0, 2, 3}) grid->Columns()->Items(i)->SetVisible(false);
    // Name was hidden through the menu earlier in this test, so showing it now leaves it as the
    // single visible column.
    grid->Columns()->Items(1)->SetVisible(true);
    EXPECT_EQ(Captions(Open(1)->Items())[0], u"Zobrazenie stĺpcov");
    for (Integer i : {0, 2, 3}) grid->Columns()->Items(i)->SetVisible(true);

    TDBGridOptions o = grid->Options();
    o.Include(dgDisableSorting);
    grid->SetOptions(o);
    EXPECT_EQ(Captions(Open(0)->Items()).back(), u"-");

    // A dataset without the sorting contract: only the column items and the separator.
    TRxMemoryData plain;
    plain.FieldDefs()->Add(u"ID", ftInteger);
    plain.Open();
    source.SetDataSet(&plain);
    o.Exclude(dgDisableSorting);
    grid->SetOptions(o);
    EXPECT_EQ(Captions(Open(0)->Items()), (std::vector<String>{u"Skryť tento stĺpec", u"Zobrazenie stĺpcov", u"-"}));
    bool enabled = true;
    EXPECT_FALSE(grid->CheckTitleButton(0, enabled));
    // The plain dataset is a local variable, so the source goes back to the fixture's dataset
    // before it ends.
    source.SetDataSet(ds.get());

    // The columns submenu handed to another menu; an empty menu is not shown, items added after the rebuild are.
    // What the target held goes; asked again, it holds the items once; they are its own copies.
    TMenuItem target;
    target.Add(new TMenuItem(nullptr));
    target.Items(0)->SetCaption(u"Staré");
    for (int twice = 0; twice < 2; ++twice) {
        grid->AddTitleMenuColumnItems(&target);
        EXPECT_EQ(Captions(&target), sub) << twice;
    }
    ASSERT_GT(target.Count(), 0);
    EXPECT_NE(target.Items(0)->Owner(), static_cast<TComponent*>(grid->TitleMenu()));
    grid->Mgr = nullptr;
    struct Adder : TObject {
        void Add(TObject* AMenu, TQxColumn*) {
            auto* item = new TMenuItem(static_cast<TComponent*>(AMenu));
            item->SetCaption(u"Vlastná");
            static_cast<TPopupMenu*>(AMenu)->Items()->Add(item);
        }
        void Clear(TObject* AMenu, TQxColumn*) { static_cast<TPopupMenu*>(AMenu)->Items()->Clear(); }
    } adder;
    // Forgets the openings so far, so the checks below see only those made with the handlers set
    // here.
    shown.clear();
    grid->AfterRebuildTitleMenu = TMethodEvent<TObject*, TQxColumn*>(&adder, &Adder::Clear);
    Open(0);
    EXPECT_TRUE(shown.empty());
    grid->AfterRebuildTitleMenu = TMethodEvent<TObject*, TQxColumn*>(&adder, &Adder::Add);
    Open(0);
    ASSERT_EQ(shown.size(), 1u);
}

TEST_F(TitleSorting, TheMemorySortingDialogShowsTheSortAndAppliesItsAnswer) {
    IPtr<TSortDialog> dialog(QxNew<TSortDialog>());
    // The factory holds its own reference to the same dialog object. Answers set by the test reach
    // the dialog the grid opens, and what that dialog records can be read back here.
    RegisterBackendComponent(GetTopAppContext(), CLSID_QxOrderByDialog,
                             [dialog]() { return Supports<IInterface>(dialog); });
    Sort({{u"ID", dssAscending}, {u"Name", dssDescending}});
    // Each case starts from the sort the one before it left. The third expects "ID+ " because that
    // is the second one's result, untouched by the unconfirmed answer.
    struct Case { const char16_t* answer; bool descending; bool confirm; const char16_t* sorting; } cases[] = {
        {u"Amount;;Name;", true, true, u"Amount- Name- "},  // empty parts are skipped, one direction for all
        {u"ID", false, true, u"ID+ "},
        {u"Name", true, false, u"ID+ "},  // not confirmed: nothing changes
    };
    bool first = true;
    for (const Case& c : cases) {
        dialog->Answer = c.answer;
        dialog->AnswerDescending = c.descending;
        dialog->Confirm = c.confirm;
        TQxDBGrid::TQxTitleMenu* m = Open(1);
        m->Items()->Items(m->Items()->Count() - 1)->Click();
        EXPECT_EQ(Sorting(), c.sorting);
        if (first) {
            EXPECT_EQ(dialog->ShownSorting, u"ID;Name");
            // ID is ascending and Name descending, yet the dialog is told descending, so the flag
            // does not simply follow the first field.
            EXPECT_TRUE(dialog->ShownDescending);
            // The memo cannot be sorted, so the dialog does not offer it.
            EXPECT_EQ(dialog->ShownColumns, u"ID=TID|Name=TName|Amount=TAmount|");
            first = false;
        }
    }
}

TEST_F(TitleSorting, ARightClickOnATitleOpensTheMenu) {
    const TRect r = grid->CellRect(2, 0);
    const LPARAM at = LPARAM(((r.Top + 5) << 16) | (r.Left + 5));
    SendMessage(grid->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, at);
    SendMessage(grid->Handle(), WM_RBUTTONUP, 0, at);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, grid->TitleMenu());
    // The same click in a data row must not open the title menu, so the count stays at one.
    const TRect d = grid->CellRect(2, 3);
    const LPARAM data = LPARAM(((d.Top + 5) << 16) | (d.Left + 5));
    SendMessage(grid->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, data);
    SendMessage(grid->Handle(), WM_RBUTTONUP, 0, data);
    EXPECT_EQ(shown.size(), 1u);
}

TEST(QxTypedStringList, SortsAsKeyValuesOfItsType) {
    struct Case { TQxKeyDataType type; std::vector<String> in, out; } cases[] = {
        {ktString, {u"b", u"a", u"c"}, {u"a", u"b", u"c"}},
        {ktInteger, {u"10", u"9", u"100"}, {u"9", u"10", u"100"}}};
    // As text, 10 and 100 would come before 9. The integer case passes only when the strings are
    // compared by value.
    for (const Case& c : cases) {
        TQxDBGrid::TQxTypedStringList l;
        l.SetDataType(c.type);
        for (const String& s : c.in) l.Add(s);
        l.Sort();
        std::vector<String> got;
        for (Integer i = 0; i < l.Count(); ++i) got.push_back(l.Strings(i));
        EXPECT_EQ(got, c.out);
    }
}

TEST(QxUtilityImages, TheSortArrowStripGivesNineMaskedImages) {
    CFxUtilityImages::InitImages();
    TCustomImageList* list = CFxUtilityImages::Images();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 9);
    EXPECT_EQ(list->Width(), 16);
    EXPECT_EQ(list->Height(), 16);
    // Loading a second time must not append the strip again, so the count stays at nine.
    CFxUtilityImages::LoadImages();
    EXPECT_EQ(list->Count(), 9);
    CFxUtilityImages::DoneImages();
}

TEST_F(TitleSorting, OnlyATitleThatSortsLooksPressed) {
    auto title = [&](Integer ACol) {
        auto pic = std::make_unique<TBitmap>(grid->Width(), grid->Height());
        grid->PaintTo(pic->Canvas(), 0, 0);
        const TRect t = grid->CellRect(ACol + 1, 0);
        std::vector<TColor> pixels;
        for (Integer y = t.Top; y < t.Bottom; ++y)
            for (Integer x = t.Left; x < t.Right; ++x) pixels.push_back(pic->Canvas()->Pixel(x, y));
        return std::make_pair(std::move(pic), pixels);
    };
    auto at = [&](Integer ACol) {
        const TRect r = grid->CellRect(ACol + 1, 0);
        return LPARAM(((r.Top + 5) << 16) | (r.Left + 5));
    };
    auto release = [&](Integer ACol) {
        const TRect r = grid->CellRect(ACol + 1, 0);
        SendMessage(grid->Handle(), WM_LBUTTONUP, 0, LPARAM(((r.Top + 5) << 16) | (r.Left + 5)));
    };
    struct Case { Integer col; bool looksPressed; } cases[] = {{0, true}, {1, true}, {3, false}};  // 3: the memo
    for (const Case& c : cases) {
        // Hovered first, so that only the press tells the two pictures apart.
        SendMessage(grid->Handle(), WM_MOUSEMOVE, 0, at(c.col));
        // Taken afresh for each column, because releasing the button in an earlier case sorts the
        // data and can change the markers.
        const auto flat = title(c.col).second;
        SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at(c.col));
        auto pressed = title(c.col);
        EXPECT_EQ(pressed.second != flat, c.looksPressed) << c.col;
        if (c.col == 0) {
            const char* dir = std::getenv("TMPDIR");
            pressed.first->SaveToPNGFile(FromUtf8(std::string(dir ? dir : "/tmp") + "/qx_title_pressed.png"));
        }
        // Ends the press before the next case, so no column is still held down when the next
        // picture is taken.
        release(c.col);
    }
}

// The sorter manager and the expression-result cache hand themselves to scripts like every framework object.
TEST(GridScriptingConversions, TheSorterManagerAndTheResultCacheForwardToTheObjectConversions) {
    TQxDBGrid grid;
    TQxQREvResultCache cache(2);
    // Generic, so both classes go through the same checks. Each conversion has to give what the
    // object gives as a plain TObject, whatever its own type.
    auto check = [](auto* AObject) {
        const TObject* o = AObject;
        EXPECT_EQ(AObject->ToPointer(), static_cast<void*>(const_cast<TObject*>(o)));
        EXPECT_EQ(AObject->QxToNativeInt(), TObjectHelper::QxToNativeInt(o));
        EXPECT_EQ(AObject->ToScriptingInstance(), o->QxHandle());
        EXPECT_FALSE(VarIsEmpty(AObject->ToARCScriptingInstance()));
    };
    check(grid.SorterManager());
    check(&cache);
}
// Putting a layout to use rebuilds the columns while the menu still remembers the one it opened on: the menu
// copied into another one afterwards, and the old menu's items, reach no column that has gone.
TEST_F(TitleSorting, TheMenuForgetsItsColumnWhenTheColumnsAreRebuilt) {
    grid->Mgr = IPtr<IQxGridManager>(mgr.get());
    TQxDBGrid::TQxTitleMenu* m = Open(1);
    ASSERT_EQ(m->CurrentCol(), grid->Columns()->Items(1));
    // Both items are fetched before the columns are rebuilt, as a menu that is still open would
    // hold them.
    TMenuItem* sortDown = m->Items()->Items(4);
    ASSERT_EQ(sortDown->Caption(), u"Triediť zostupne");
    TMenuItem* hide = m->Items()->Items(0);
    ASSERT_EQ(hide->Caption(), u"Skryť tento stĺpec");
    // Destroys the column the menu opened on. The clicks below then come from items whose column
    // no longer exists, and they must neither sort nor hide one of the new columns.
    grid->Columns()->Clear();
    for (const Char* f : {u"ID", u"Name"}) static_cast<TQxColumn*>(grid->Columns()->Add())->SetFieldName(f);
    sortDown->Click();
    hide->Click();
    EXPECT_EQ(Sorting(), u"");
    EXPECT_TRUE(grid->Columns()->Items(0)->Visible());
    EXPECT_TRUE(grid->Columns()->Items(1)->Visible());
    auto* target = new TMenuItem(form);
    grid->AddTitleMenuColumnItems(target);
    // Nine entries: five layouts, a separator, the editor, another separator and the volatile
    // layout.
    EXPECT_EQ(target->Count(), 9);
    EXPECT_EQ(m->CurrentCol(), nullptr);
    // With its column forgotten, the menu holds the same entries as when it is opened on the
    // indicator.
    EXPECT_EQ(Captions(m->Items()), (std::vector<String>{u"Zobrazenie stĺpcov", u"-"}));
}
