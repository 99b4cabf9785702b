// The data grid over a business-object dataset of accounts stored in SQLite: title clicks sorting by business
// keys with their markers, and a computed column whose results are cached per object and version.
#include <gtest/gtest.h>

#include "business/iUserFieldDefinition.h"
#include "backend/Backend.Svc.h"
#include "backend/uGridFindDialogs.h"
#include "datasets/OrderedSQL.h"
#include "grids/AccountsForGrids.h"
#include "grids/GridTestStyles.h"
#include "grids/uQxDBGridTitleMenu.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "runtime/iQRLGuids.h"
#include "system/uAppContext.h"

namespace {

struct Spaces : TObject {
    IPtr<IQxObjectSpace> Space;
    void GetSpace(TObject*, IPtr<IQxObjectSpace>& ASpace) { ASpace = Space; }
};

class GridOnObjects : public ::testing::Test {
protected:
    void SetUp() override {
        CreateTopAppContext();
        InstallGridStyles();
        accounts = MakeAccountsForGrids();
        Events.Space = accounts->Space();
        source.SetDataSet(accounts->DataSet());
        form = new TForm();
        form->SetBounds(0, 0, 520, 240);
        form->Show();
        grid = new TQxDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 500, 220);
        grid->OnGetObjectSpace = TQxOnGetObjectSpaceEvent(&Events, &Spaces::GetSpace);
        grid->SetDataSource(&source);
        grid->SetTitleButtons(true);
        for (const Char* f : {u"NAME", u"IBAN", u"CODE"}) {
            auto* c = static_cast<TQxColumn*>(grid->Columns()->Add());
            c->SetFieldName(f);
            c->ApplyWidth(120);
        }
    }
    void TearDown() override {
        delete form;
        source.SetDataSet(nullptr);
        accounts.reset();
        SetStyleContext(nullptr);
        DisposeTopAppContext();
    }
    void Click(Integer ACol) {
        const TRect r = grid->CellRect(ACol + 1, 0);
        const LPARAM at = LPARAM(((r.Top + 5) << 16) | (r.Left + 5));
        SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessage(grid->Handle(), WM_LBUTTONUP, 0, at);
    }
    TSortMarker Marker(Integer ACol) {
        TSortMarker m = smNA;
        TColor back = 0;
        grid->GetBtnParams(grid->Columns()->Items(ACol), grid->Font(), back, m, false);
        return m;
    }
    String First() {
        DS().First();
        return DS().FieldByName(u"NAME")->AsString();
    }
    TQxCustomObjectDataSet& DS() { return *accounts->DataSet(); }

    std::unique_ptr<TAccountsForGrids> accounts;
    Spaces Events;
    TDataSource source;
    TForm* form = nullptr;
    TQxDBGrid* grid = nullptr;
};

}  // namespace

TEST_F(GridOnObjects, TitleClicksSortByBusinessKeysWithMarkers) {
    Click(0);
    EXPECT_EQ(First(), u"Účet 1");
    EXPECT_EQ(Marker(0), smUp);
    EXPECT_EQ(Marker(1), smNone);
    Click(0);
    EXPECT_EQ(First(), u"Účet 3");
    EXPECT_EQ(Marker(0), smDown);
    Click(1);
    EXPECT_EQ(Marker(0), smNone);
    EXPECT_EQ(Marker(1), smUp);
    // An internal key is not offered: no button, no marker, no sort.
    bool enabled = true;
    EXPECT_FALSE(grid->CheckTitleButton(2, enabled));
    EXPECT_EQ(Marker(2), smNA);
    // Reopened, the dataset names its sort by the key; the key's expression still finds the column.
    DS().Close();
    DS().Open();
    EXPECT_TRUE(grid->SortFieldMatch(u"Iban", u"IBAN"));
}

TEST_F(GridOnObjects, ComputedResultsAreCachedPerObjectAndVersion) {
    auto* c = static_cast<TQxColumn*>(grid->Columns()->Add());
    TQxColExtender* e = c->ColExtender();
    e->SetActive(true);
    e->Settings().ColumnType = udtCounted;
    e->SetExpression(u"NAME");
    DS().First();
    const String evaluated = e->GetDisplayValueAsString(nullptr);
    ASSERT_NE(e->Cache(), nullptr);
    IPtr<IQxBusinessObject> o = DS().CurrentObject();
    ASSERT_TRUE(e->Cache()->GetIsValid(o->GetOID(), o->GetVersion(), 0));
    // Served from the cache while valid: a planted value shows.
    TQxEvalDisplayResult planted;
    planted.Data = u"z cache";
    auto plant = [&] { e->Cache()->ChangeValueResult(o->GetOID(), o->GetVersion(), 0, planted); };
    plant();
    EXPECT_EQ(e->GetDisplayValueAsString(nullptr), u"z cache");
    // The row's entries made stale: evaluated afresh.
    grid->Columns()->ClearCacheOnCurrentRow();
    EXPECT_FALSE(e->Cache()->GetIsValid(o->GetOID(), o->GetVersion(), 0));
    EXPECT_EQ(e->GetDisplayValueAsString(nullptr), evaluated);
    // Another object's entry stays while the current one is edited and posted (a new version misses).
    plant();
    DS().Next();
    e->GetDisplayValueAsString(nullptr);
    IPtr<IQxBusinessObject> o2 = DS().CurrentObject();
    EXPECT_TRUE(e->Cache()->GetIsValid(o2->GetOID(), o2->GetVersion(), 0));
    const Integer before = o2->GetVersion();
    DS().Edit();
    DS().FieldByName(u"IBAN")->SetAsString(u"SK00");
    DS().Post();
    EXPECT_TRUE(e->Cache()->GetIsValid(o->GetOID(), o->GetVersion(), 0));
    IPtr<IQxBusinessObject> posted = DS().CurrentObject();
    EXPECT_NE(posted->GetVersion(), before);
    EXPECT_EQ(e->GetDisplayValueAsString(nullptr), DS().FieldByName(u"NAME")->AsString());
    DS().First();
    EXPECT_EQ(e->GetDisplayValueAsString(nullptr), u"z cache");
}

namespace {

// The host's user-field definition of a code list.
class TKindDefinition : public TQxInterfacedObject, public IQxUserFieldDefinition {
    QX_CLASS(TKindDefinition, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxUserFieldDefinition)
public:
    Integer Kind = 2, First = 1;
    String Text = u"Bežný\nSporiaci\nTermínovaný";
    Integer GetUserFieldKind() override { return Kind; }
    String GetCodeListText() override { return Text; }
    Integer GetFirstCode() override { return First; }
};

// The host's class replacement: every class has one.
class TReplacement : public TQxApplicationContextExtension, public IQxBusinessClassReplacement {
    QX_CLASS(TReplacement, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxBusinessClassReplacement)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    IPtr<IInterface> GetReplacement(const TGUID&) override { return IPtr<IInterface>(static_cast<IQxDisposable*>(this)); }
};

}  // namespace

// A counted column names its codes by the host's code list of the user field, loaded once when first shown.
TEST_F(GridOnObjects, CountedColumnsShowTheHostsCodeList) {
    auto* definition = QxNew<TKindDefinition>();
    IPtr<IInterface> keep(static_cast<IQxUserFieldDefinition*>(definition));
    accounts->SetKindDefinition(keep);
    auto counted = [&](const String& AExpression) {
        auto* c = static_cast<TQxColumn*>(grid->Columns()->Add());
        c->ColExtender()->SetActive(true);
        c->ColExtender()->Settings().ColumnType = udtCounted;
        c->ColExtender()->SetExpression(AExpression);
        return c->ColExtender();
    };
    auto shown = [&](TQxColExtender* AExtender) {
        std::vector<String> texts;
        for (DS().First(); !DS().Eof(); DS().Next()) texts.push_back(AExtender->GetDisplayValueAsString(nullptr));
        return texts;
    };
    // rows 2, 3, 1
    const std::vector<String> named{u"Sporiaci", u"Termínovaný", u"Bežný"};
    TQxColExtender* kind = counted(u"U_KIND");
    EXPECT_EQ(shown(kind), named);
    EXPECT_EQ(accounts->DummyAskedFor(), DS().GetBusinessObjectCLSID());
    // Loaded once: a changed list shows only after the expression is set again.
    definition->Text = u"A\nB\nC";
    EXPECT_EQ(shown(kind), named);
    kind->SetExpression(u"u_kind");
    EXPECT_EQ(shown(kind)[0], u"B");
    // Codes from 2: the first row's 1 is outside the list.
    definition->First = 2;
    kind->SetExpression(u"U_KIND");
    EXPECT_EQ(shown(kind), (std::vector<String>{u"A", u"B", u"Položka vyúčtovania (1) nebola nájdená"}));
    // A user field of another kind, or a field without the user prefix, keeps its plain value.
    definition->Kind = 4;
    EXPECT_EQ(shown(counted(u"U_KIND")), (std::vector<String>{u"2", u"3", u"1"}));
    definition->Kind = 1;
    EXPECT_EQ(shown(counted(u"NAME")), (std::vector<String>{u"Účet 2", u"Účet 3", u"Účet 1"}));
    // An X_ field of a replaced class is described by the replacement class.
    Supports<IQxApplicationContextInternals>(GetTopAppContext())
        ->RegisterExtension(IQxBusinessClassReplacement::IID,
                            IPtr<IInterface>(static_cast<IQxDisposable*>(new TReplacement())));
    definition->First = 1;
    EXPECT_EQ(shown(counted(u"X_KIND"))[2], u"A");
    EXPECT_EQ(accounts->DummyAskedFor(), CLSID_QxUserFieldsReplacementClass);
    EXPECT_EQ(shown(counted(u"U_KIND"))[2], u"A");
    EXPECT_EQ(accounts->DummyAskedFor(), DS().GetBusinessObjectCLSID());
}

// The code list is read only through the grid's object space: a grid without one shows the codes as they are,
// even when its dataset has a space of its own.
TEST_F(GridOnObjects, CountedColumnsNeedTheGridsObjectSpace) {
    auto* definition = QxNew<TKindDefinition>();
    IPtr<IInterface> keep(static_cast<IQxUserFieldDefinition*>(definition));
    accounts->SetKindDefinition(keep);
    auto* c = static_cast<TQxColumn*>(grid->Columns()->Add());
    c->ColExtender()->SetActive(true);
    c->ColExtender()->Settings().ColumnType = udtCounted;
    DS().First();  // code 2
    c->ColExtender()->SetExpression(u"U_KIND");
    EXPECT_EQ(c->ColExtender()->GetDisplayValueAsString(nullptr), u"Sporiaci");
    grid->OnGetObjectSpace = TQxOnGetObjectSpaceEvent();
    ASSERT_FALSE(grid->GetObjectSpace());
    ASSERT_TRUE(DS().ObjectSpace());
    c->ColExtender()->SetExpression(u"u_kind");
    EXPECT_EQ(c->ColExtender()->GetDisplayValueAsString(nullptr), u"2");
}

namespace {

// The host's order-by dialog: it records how it was called and, when confirmed, orders by IBAN descending only.
class TOrderByDialog : public TQxInterfacedObject, public IQxOrderByDialogService {
    QX_CLASS(TOrderByDialog, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxOrderByDialogService)
public:
    bool Confirm = true;
    std::vector<String> Calls;
    bool Execute(IQxDynamicSQL* ASQL, TCustomForm* AForm, TWinControl* AParent, TStrings* AParams,
                 const String& AKeys) override {
        Calls.push_back(AKeys + (AForm ? u" form" : u"") + (AParent ? u" parent" : u"") + (AParams ? u" params" : u""));
        if (!Confirm) return false;
        auto* orders = dynamic_cast<ordered_sql_test::TOrderedSQL*>(ASQL);
        orders->Links[0]->Kind = okNone;
        orders->Links[1]->Kind = okDescending;
        return true;
    }
    bool Execute(IQxDatasetProvider*, IQxObjectSpace*, TCustomForm*, TWinControl*, TStrings*, const String&) override {
        return false;
    }
    bool ExecuteMemoryDialog(IQxContext*, String&, bool&, TStringList*, TWinControl*) override { return false; }
};

}  // namespace

using ordered_sql_test::TOrderedFactory;

// On a query the title menu's "Nastaviť triedenie" runs the host's order-by dialog and sorts as it chose.
TEST(GridOnQuery, TheSortingDialogOrdersTheQueryThroughItsLinks) {
    CreateTopAppContext();
    InstallGridStyles();
    IPtr<TOrderByDialog> dialog(QxNew<TOrderByDialog>());
    RegisterBackendComponent(GetTopAppContext(), CLSID_QxOrderByDialog, [dialog]() { return Supports<IInterface>(dialog); });
    {
        TOrderedFactory factory;
        for (const char16_t* id : {u"NAME", u"IBAN"})
            factory.SQL->Links.push_back(IPtr<ordered_sql_test::TOrderLink>(new ordered_sql_test::TOrderLink(id)));
        factory.SQL->PreferByKey = false;
        std::unique_ptr<TAccountsForGrids> accounts = MakeAccountsForGrids(&factory);
        Spaces events;
        events.Space = accounts->Space();
        TDataSource source;
        source.SetDataSet(accounts->DataSet());
        std::unique_ptr<TForm> form(new TForm());
        form->SetBounds(0, 0, 520, 240);
        form->Show();
        auto* grid = new TQxDBGrid(form.get());
        grid->SetParent(form.get());
        grid->SetBounds(0, 0, 500, 220);
        grid->OnGetObjectSpace = TQxOnGetObjectSpaceEvent(&events, &Spaces::GetSpace);
        grid->SetDataSource(&source);
        for (const Char* f : {u"NAME", u"IBAN"}) {
            auto* c = static_cast<TQxColumn*>(grid->Columns()->Add());
            c->SetFieldName(f);
            c->ApplyWidth(120);
        }
        auto openAndChoose = [&] {
            const TRect r = grid->CellRect(1, 0);
            const TPoint p = grid->ClientToScreen(TPoint(r.Left + 5, r.Top + 5));
            grid->TitleMenu()->Show(p.X, p.Y, false);
            TMenuItem* items = grid->TitleMenu()->Items();
            ASSERT_GT(items->Count(), 0);
            TMenuItem* last = items->Items(items->Count() - 1);
            ASSERT_EQ(last->Caption(), u"Nastaviť triedenie");
            last->Click();
        };
        // Refused: nothing is sorted.
        dialog->Confirm = false;
        openAndChoose();
        for (auto& link : factory.SQL->Links) EXPECT_EQ(link->Kind, okNone);
        // Confirmed: the query's choice becomes the dataset's sort, through the links.
        dialog->Confirm = true;
        factory.SQL->Links[0]->Kind = okAscending;
        openAndChoose();
        EXPECT_EQ(dialog->Calls, (std::vector<String>{u"MAIN form parent", u"MAIN form parent"}));
        EXPECT_EQ(factory.SQL->Links[0]->Kind, okNone);
        EXPECT_EQ(factory.SQL->Links[1]->Kind, okDescending);
        EXPECT_EQ(factory.SQL->Links[1]->Order, 0);
        EXPECT_FALSE(factory.SQL->ByKey);
        form.reset();
        source.SetDataSet(nullptr);
    }
    SetStyleContext(nullptr);
    DisposeTopAppContext();
}
