// Control helpers: form placement clamped into the work area, read-only by kind, searches by name, text
// measures; and the way of controls into the frame (context, object space, site forms, sorting defaults).
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>

#include "FreeingAtFiring.h"
#include "composite/iCmplTalmyr.h"
#include "composite/uCtlFunc.h"
#include "composite/uQxCustComboEdit.h"
#include "controls/uHelperTWinControl.h"
#include "controls/iControls.h"
#include "composite/uQxComponentTreeView.h"
#include "controls/iQCLFunc.h"
#include "controls/uQCLComboBox.h"
#include "controls/uQCLGroupBox.h"
#include "controls/uQCLPanel.h"
#include "controls/uQxPanel.h"
#include "controls/uQCLRadioGroup.h"
#include "gridbase/uVclDBGrids.h"
#include "gridbase/uVclGrids.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/GroupCtrls.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/TreeView.h"
#include "persist/uParams.h"
#include "platform/vcl/ExtCtrls.h"

namespace {

class CtlFunc : public ::testing::Test {
protected:
    void SetUp() override {
        SavedMonitors.clear();
        for (Integer i = 0; i < Screen()->MonitorCount(); ++i) SavedMonitors.push_back(Screen()->Monitors(i));
        TMonitor m;
        m.BoundsRect = TRect(0, 0, 1280, 800);
        m.WorkareaRect = TRect(0, 0, 1280, 760);
        m.Primary = true;
        Screen()->SetMonitors({m});
        Form = std::make_unique<TForm>();
        Form->SetBounds(100, 100, 400, 300);
    }
    void TearDown() override {
        Form.reset();
        Screen()->SetMonitors(SavedMonitors);
    }
    std::vector<TMonitor> SavedMonitors;
    std::unique_ptr<TForm> Form;
};

} // namespace

TEST_F(CtlFunc, PlacementIsClampedIntoTheWorkArea) {
    struct TCase {
        TPosition Position;
        Integer Top, Left, Width, Height, State;
        TRect Expected;
        bool Maximised;
    };
    const TCase cases[] = {
        {poDesigned, 50, 60, 500, 400, 1, TRect(60, 50, 560, 450), false},
        // off the bottom right: pulled in so that the edges lie at the work area's edges
        {poDesigned, 700, 1200, 500, 400, 1, TRect(780, 360, 1280, 760), false},
        // wider than the work area: maximised, the restored rectangle ends at the right edge
        {poDesigned, 10, 10, 1500, 400, 1, TRect(-220, 10, 1280, 410), true},
        {poScreenCenter, 0, 0, 400, 200, 1, TRect(440, 300, 840, 500), false},
        // left where the window is
        {poDefault, 5, 5, 700, 700, 1, TRect(100, 100, 500, 400), false},
        {poDefaultPosOnly, 5, 5, 200, 100, 1, TRect(100, 100, 300, 200), false},
    };
    for (const TCase& c : cases) {
        Form = std::make_unique<TForm>();
        Form->SetBounds(100, 100, 400, 300);
        Form->SetPosition(c.Position);
        SetFormPlacement(Form.get(), c.Top, c.Left, c.Width, c.Height, c.State);
        EXPECT_EQ(Form->BoundsRect(), c.Expected) << int(c.Position) << " " << c.Left;
        EXPECT_EQ(Form->WindowState() == wsMaximized, c.Maximised) << int(c.Position) << " " << c.Left;
    }
}

TEST_F(CtlFunc, AHiddenFormWithStateThreeIsMaximisedWithoutBeingShown) {
    SetFormPlacement(Form.get(), 10, 10, 300, 200, SW_SHOWMAXIMIZED);
    EXPECT_EQ(Form->WindowState(), wsMaximized);
    EXPECT_FALSE(Form->Visible());
}

// A hidden form maximised by its stored state: the resize's handlers may free it there, and the placement goes no
// further into it.
TEST_F(CtlFunc, AHiddenFormFreedAsItIsMaximisedIsLeftAlone) {
    using TFreer = TFreeingAtFiring<TForm>;
    const std::pair<const char*, std::function<void(TForm*, TFreer&)>> handlers[] = {
        {"OnCanResize", [](TForm* f, TFreer& r) { f->OnCanResize = r.Handler<TCanResizeEvent>(); }},
        {"OnConstrainedResize",
         [](TForm* f, TFreer& r) { f->OnConstrainedResize = r.Handler<TConstrainedResizeEvent>(); }},
        {"OnResize", [](TForm* f, TFreer& r) { f->OnResize = r.Handler<TNotifyEvent>(); }},
        {"OnAlignPosition", [](TForm* f, TFreer& r) { f->OnAlignPosition = r.Handler<TAlignPositionEvent>(); }},
    };
    for (const auto& [name, arm] : handlers) {
        SCOPED_TRACE(name);
        auto* form = new TForm;
        form->SetBounds(100, 100, 400, 300);
        auto* custom = new TPanel(form);
        custom->SetParent(form);
        custom->SetAlign(alCustom);
        TFreer freer(&form, 1);
        arm(form, freer);
        SetFormPlacement(form, 10, 20, 500, 400, SW_SHOWMAXIMIZED);
        EXPECT_EQ(form, nullptr) << "the handler fired " << freer.Fired << " times";
        delete form;
    }
}

TEST_F(CtlFunc, SavedPlacementLoadsBackTheSameRectangle) {
    TQxParameters params;
    Form->SetBounds(120, 80, 450, 320);
    SaveFormPlacement(Form.get(), &params);
    EXPECT_EQ(params.ParamAsInteger(u"Left", 0), 120);
    EXPECT_EQ(params.ParamAsInteger(u"Height", 0), 320);
    EXPECT_EQ(params.Count(), 5);
    auto other = std::make_unique<TForm>();
    other->SetPosition(poDesigned);
    LoadFormPlacement(other.get(), &params);
    EXPECT_EQ(other->BoundsRect(), TRect(120, 80, 570, 400));
    EXPECT_NE(other->WindowState(), wsMaximized);
    // an empty list keeps the form's rectangle
    TQxParameters empty;
    LoadFormPlacement(other.get(), &empty);
    EXPECT_EQ(other->BoundsRect(), TRect(120, 80, 570, 400));
}

TEST_F(CtlFunc, ExtremeStoredBoundsLandInTheWorkAreaOfTheActiveFormsMonitor) {
    // a second monitor to the right, its work area below a panel at the top
    TMonitor right;
    right.BoundsRect = TRect(1280, 0, 2304, 768);
    right.WorkareaRect = TRect(1280, 30, 2304, 768);
    Screen()->SetMonitors({Screen()->Monitors(0), right});
    constexpr Integer cMax = std::numeric_limits<Integer>::max(), cMin = std::numeric_limits<Integer>::min();
    const struct {
        Integer Top, Left, Width, Height;
        TRect Expected;
        bool Maximised;
    } cases[] = {
        // near 2^31: beyond every monitor, pulled into the bottom right corner of the active form's monitor
        // (without an active form the screen's work area)
        {cMax - 10, cMax - 10, 500, 400, TRect(780, 360, 1280, 760), false},
        {cMax, cMax, 500, 400, TRect(780, 360, 1280, 760), false},
        // far to the top left: its top left corner
        {cMin, cMin, 500, 400, TRect(0, 0, 500, 400), false},
        // stored on the second monitor: pulled into the same work area
        {-50, 1500, 400, 300, TRect(880, 0, 1280, 300), false},
        // sizes beyond any screen: maximised, nothing overflows
        {10, 10, cMax, cMax, TRect(), true},
        {10, 10, cMin, cMin, TRect(10, 10, 10, 10), false},
    };
    for (const auto& c : cases) {
        TQxParameters params;
        for (const auto& [name, value] : {std::pair{u"Top", c.Top}, std::pair{u"Left", c.Left},
                                          std::pair{u"Width", c.Width}, std::pair{u"Height", c.Height}})
            params.GetOrCreateParam(dtInteger, name)->SetAsInteger(value);
        auto form = std::make_unique<TForm>();
        form->SetPosition(poDesigned);
        LoadFormPlacement(form.get(), &params);
        if (!c.Maximised) {
            EXPECT_EQ(form->BoundsRect(), c.Expected) << c.Top << " " << c.Left;
        }
        EXPECT_EQ(form->WindowState() == wsMaximized, c.Maximised) << c.Top << " " << c.Left;
    }
    // with the active form on the second monitor, its work area holds the window: just below its panel
    {
        TForm active;
        active.SetBounds(1400, 100, 300, 200);
        active.Show();
        ASSERT_EQ(Screen()->ActiveForm(), &active);
        TQxParameters params;
        for (const auto& [name, value] : {std::pair{u"Top", -50}, std::pair{u"Left", 1500}, std::pair{u"Width", 400},
                                          std::pair{u"Height", 300}})
            params.GetOrCreateParam(dtInteger, name)->SetAsInteger(value);
        TForm form;
        form.SetPosition(poDesigned);
        LoadFormPlacement(&form, &params);
        EXPECT_EQ(form.BoundsRect(), TRect(1500, 30, 1900, 330));
    }
    // the neighbour of a rectangle, for sizes that reach past the coordinates
    EXPECT_NO_THROW(QCLRect::GetHappyPosition(TRect(100, 100, 200, 120), cMax, cMax, true));
    EXPECT_NO_THROW(QCLRect::GetHappyPosition(TRect(100, 100, 200, 120), cMin, cMin, false));
}

TEST_F(CtlFunc, FindsControlsAndMenuItemsByName) {
    auto* outer = new TPanel(Form.get());
    outer->SetParent(Form.get());
    outer->SetName(u"Amount");
    auto* inner = new TEdit(outer); // names are unique per owner only
    inner->SetParent(outer);
    inner->SetName(u"AMOUNT");
    EXPECT_EQ(FindControlByName(Form.get(), u"amount", nullptr), outer);
    // a control of the right name but another class is searched inside
    EXPECT_EQ(FindControlByName(Form.get(), u"amount", &TEdit::StaticClassInfo()), inner);
    EXPECT_EQ(FindControlByName(Form.get(), u"none", nullptr), nullptr);

    TMainMenu menu(Form.get());
    auto* file = new TMenuItem(Form.get());
    file->SetName(u"mFile");
    menu.Items()->Add(file);
    auto* open = new TMenuItem(Form.get());
    open->SetName(u"mOpen");
    file->Add(open);
    EXPECT_EQ(FindMenuItemByName(u"MOPEN", menu.Items()), open);
    EXPECT_EQ(FindMenuItemByName(u"mFile", file), nullptr);
}

TEST_F(CtlFunc, ReadOnlyByKindOfControl) {
    auto* edit = new TEdit(Form.get());
    edit->SetParent(Form.get());
    auto* list = new TListBox(Form.get());
    list->SetParent(Form.get());
    auto* button = new TButton(Form.get());
    button->SetParent(Form.get());
    auto* panel = new TPanel(Form.get());
    panel->SetParent(Form.get());
    edit->SetTabStop(true);
    list->SetTabStop(true);
    EXPECT_TRUE(CFxCtrls::SetReadOnly(edit, true));
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_FALSE(edit->TabStop());
    EXPECT_EQ(edit->Color(), TColor(0xFF000016));
    CFxCtrls::SetReadOnly(list, true);
    EXPECT_TRUE(list->TabStop());
    SetControlsReadOnly({button}, true);
    EXPECT_FALSE(button->Enabled());
    EXPECT_FALSE(CFxCtrls::SetReadOnly(panel, true));
    CFxCtrls::SetReadOnly(edit, false);
    EXPECT_FALSE(edit->ReadOnly());
    EXPECT_TRUE(edit->TabStop());
    EXPECT_EQ(edit->Color(), clWindow);
    SetControlsVisible({edit, list}, false);
    EXPECT_FALSE(edit->Visible());
}

// The focus leaving the first control of the list runs its exit handler, which frees the next one: the helpers go
// on with the controls that are left.
TEST_F(CtlFunc, ListHelpersSkipAControlAnExitHandlerFreed) {
    struct TFreeing : TObject {
        TControl* Victim = nullptr;
        void Exit(TObject*) {
            delete Victim;
            Victim = nullptr;
        }
    };
    const std::pair<const char*, std::function<void(const std::vector<TControl*>&)>> helpers[] = {
        {"SetControlsVisible", [](const std::vector<TControl*>& c) { SetControlsVisible(c, false); }},
        {"SetControlsReadOnly", [](const std::vector<TControl*>& c) { SetControlsReadOnly(c, true); }},
    };
    for (const auto& [name, helper] : helpers) {
        auto* button = new TButton(Form.get());
        button->SetParent(Form.get());
        auto* victim = new TListBox(Form.get());
        victim->SetParent(Form.get());
        auto* last = new TEdit(Form.get());
        last->SetParent(Form.get());
        TFreeing freeing;
        freeing.Victim = victim;
        button->OnExit = TNotifyEvent(&freeing, &TFreeing::Exit);
        Form->Show();
        button->SetFocus();
        helper({button, victim, last});
        EXPECT_EQ(freeing.Victim, nullptr) << name;
        EXPECT_TRUE(name == std::string("SetControlsVisible") ? !last->Visible() : last->ReadOnly()) << name;
        button->OnExit = TNotifyEvent();
    }
}

TEST_F(CtlFunc, MeasuresTextsInTheControlsFont) {
    auto* label = new TLabel(Form.get());
    label->Font()->SetName(u"Tahoma");
    label->Font()->SetHeight(-11);
    EXPECT_EQ(CFxCtrls::CharsToPixels(nullptr, 10, dtMin, false), 0);
    EXPECT_EQ(CFxCtrls::TextToPixels(nullptr, u"x", false), 0);
    const Integer min = CFxCtrls::CharsToPixels(label, 25, dtMin, false);
    const Integer average = CFxCtrls::CharsToPixels(label, 25, dtAverage, false);
    EXPECT_GT(min, 0);
    EXPECT_GT(average, min);
    EXPECT_EQ((average - min) % 2, 0); // twice the maximum width on top
    EXPECT_EQ(CFxCtrls::CharsToPixels(label, 3, dtMax, false), 3 * (CFxCtrls::TextToPixels(label, u"W", false) - 1));
    EXPECT_EQ(ControlTextToPixels(label, u""), 1);
    EXPECT_GT(ControlTextToPixels(label, u"Suma"), ControlTextToPixels(label, u"Sum"));
}

TEST_F(CtlFunc, PanelsAroundLabelsAndBorderedPanels) {
    auto* label = new TLabel(Form.get());
    label->SetParent(Form.get());
    label->SetBounds(20, 30, 50, 15);
    TQCLPanel* panel = CFxCtrls::CreateLabelPanel(Form.get(), Form.get(), label);
    EXPECT_EQ(label->Parent(), panel);
    // the framework's panel, so that a form file names it so
    EXPECT_EQ(panel->ClassName(), u"TQxPanel");
    EXPECT_EQ(panel->Left(), 20);
    EXPECT_EQ(panel->Top(), 30);
    // the label stays where it was on the form, whole, on a panel that sizes itself to it
    EXPECT_EQ(label->ClientToScreen(TPoint(0, 0)), Form->ClientToScreen(TPoint(20, 30)));
    EXPECT_TRUE(panel->AutoSize());
    EXPECT_EQ(panel->Width(), label->Width());
    EXPECT_EQ(panel->Height(), label->Height());
    EXPECT_THROW(CFxCtrls::CreateLabelPanel(nullptr, Form.get(), label), EAssertionFailed);
    TQCLPanel* bordered = CFxCtrls::CreateBorderedPanel(Form.get(), Form.get(), u"pnlBorder", 4, alClient);
    EXPECT_EQ(bordered->Name(), u"pnlBorder");
    EXPECT_EQ(bordered->Caption(), u"");
    EXPECT_EQ(bordered->BorderWidth(), 4);
    EXPECT_EQ(bordered->ClassName(), u"TQxPanel");
    EXPECT_EQ(bordered->BorderStyle(), bsNone);
    EXPECT_THROW(CFxCtrls::CreateBorderedPanel(nullptr, Form.get(), u"x", 0, alNone), EAssertionFailed);
    EXPECT_EQ(CFxCtrls::GetToolbarMinWidth(Form.get()), Form->ClientWidth());
}

namespace {

// A host site's form, a form with the control helpers' marker, and one with both: the two markers are not the
// same interface, and each question asks for its own.
class THostSiteForm : public TForm, public IQxHostSiteFormMarker {
public:
    using TForm::TForm;
    HRESULT QueryInterface(const TGUID&, void** obj) override { *obj = nullptr; return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
};

class THelperSiteForm : public TForm, public IQxSiteFormMarker {
public:
    using TForm::TForm;
    HRESULT QueryInterface(const TGUID&, void** obj) override { *obj = nullptr; return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
};

class TBothSiteForm : public TForm, public IQxSiteFormMarker, public IQxHostSiteFormMarker {
public:
    using TForm::TForm;
    HRESULT QueryInterface(const TGUID&, void** obj) override { *obj = nullptr; return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
};

} // namespace

TEST_F(CtlFunc, ASiteFormIsFoundAmongTheOwnersAlongTheParents) {
    struct Case {
        const char* Form;
        std::function<std::unique_ptr<TForm>()> Make;
        bool Host;   // carries the host sites' marker
        bool Helper; // carries the helpers' marker
    };
    const Case cases[] = {
        {"host site form", [] { return std::unique_ptr<TForm>(new THostSiteForm(nullptr)); }, true, false},
        {"helpers' marker only", [] { return std::unique_ptr<TForm>(new THelperSiteForm(nullptr)); }, false, true},
        {"both markers", [] { return std::unique_ptr<TForm>(new TBothSiteForm(nullptr)); }, true, true},
        {"plain form", [] { return std::make_unique<TForm>(nullptr); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Form);
        std::unique_ptr<TForm> site = c.Make();
        auto* panel = new TPanel(site.get());
        panel->SetParent(site.get());
        auto* edit = new TEdit(Form.get());
        edit->SetParent(panel);
        EXPECT_EQ(CFxCmplTalmyr::IsControlOnSiteForm(panel), c.Host);
        // the edit's own owner is no site form; its parent's is
        EXPECT_EQ(CFxCmplTalmyr::IsControlOnSiteForm(edit), c.Host);
        auto* loose = new TEdit(site.get());
        EXPECT_FALSE(CFxCmplTalmyr::IsControlOnSiteForm(loose));
        delete loose;
        // the helpers name a control on the form by their own marker
        EXPECT_EQ(TWinControlHelper::TabbedParentPath(panel), String(c.Helper ? u"TSiteForm" : u""));

        // an edit made without an owner inside two panels the site form owns: the grid's walk ends at the edit,
        // the combo edit's goes on through the parents
        auto* inner = new TPanel(site.get());
        inner->SetParent(panel);
        auto* combo = new TQxCustComboEdit(nullptr);
        combo->SetParent(inner);
        EXPECT_FALSE(CFxCmplTalmyr::IsControlOnSiteForm(combo));
        EXPECT_EQ(combo->IsOnSiteForm(), c.Host);
        // the form itself has no parent: an owner-less control straight on it is no control on a site form
        auto* straight = new TQxCustComboEdit(nullptr);
        straight->SetParent(site.get());
        EXPECT_FALSE(straight->IsOnSiteForm());
        delete straight;
        delete combo;
    }
}

TEST_F(CtlFunc, AControlIsDisplayedOnlyOnTheShownPathToItsForm) {
    auto* panel = new TPanel(Form.get());
    panel->SetParent(Form.get());
    auto* edit = new TEdit(Form.get());
    edit->SetParent(panel);
    EXPECT_TRUE(CFxCtrls::IsDisplayed(edit));
    EXPECT_FALSE(CFxCtrls::IsDisplayed(Form.get()));
    panel->SetEnabled(false);
    EXPECT_FALSE(CFxCtrls::IsDisplayed(edit));
    auto* loose = new TEdit(Form.get());
    EXPECT_FALSE(CFxCtrls::IsDisplayed(loose));
}

namespace {

// A control that takes the framework's read-only message itself, as the multi-grid does.
class TReadOnlyAware : public TPanel {
public:
    using TPanel::TPanel;
    bool ReadOnly = false;
    void Dispatch(TMessage& message) override {
        if (message.Msg == CM_QXSETREADONLY) {
            ReadOnly = message.WParam != 0;
            message.Result = 1;
            return;
        }
        TPanel::Dispatch(message);
    }
};

} // namespace

TEST_F(CtlFunc, AControlThatAnswersTheReadOnlyMessageHandlesItItself) {
    auto* aware = new TReadOnlyAware(Form.get());
    aware->SetParent(Form.get());
    EXPECT_TRUE(CFxCtrls::SetReadOnly(aware, true));
    EXPECT_TRUE(aware->ReadOnly);
    EXPECT_TRUE(aware->Enabled());
}

// Each kind of control takes the read-only state its own way: buttons and single-control groups are disabled,
// a group box around other controls is left alone, lists keep their tab stop, a combo box uses its own setter.
TEST_F(CtlFunc, ReadOnlyRulesOfButtonGroupsTreesGridsAndComboBoxes) {
    struct TCase {
        const char* name;
        TControl* control;
        bool result, enabled, tabStop;
        TColor color;
    };
    auto put = [&](TControl* AControl) {
        AControl->SetParent(Form.get());
        if (auto* win = dynamic_cast<TWinControl*>(AControl)) win->SetTabStop(true);
        AControl->SetColor(clWhite);
        return AControl;
    };
    auto* combo = new TQCLComboBox(Form.get());
    auto* tree = new TQxComponentTreeView(Form.get());
    const TColor light = TColor(0xFF000016);
    const TCase cases[] = {
        {"radio button", put(new TRadioButton(Form.get())), true, false, true, clWhite},
        {"radio group", put(new TQCLRadioGroup(Form.get())), true, false, true, clWhite},
        {"group box", put(new TGroupBox(Form.get())), true, true, true, clWhite},
        {"framework group box", put(new TQCLGroupBox(Form.get())), true, true, true, clWhite},
        // no published ReadOnly: disabled, and says so
        {"tree view", put(new TTreeView(Form.get())), false, false, true, light},
        {"draw grid", put(new TQVclDrawGrid(Form.get())), false, false, true, light},
        // its own setter disables and recolours it, and it says it took no read-only state
        {"combo box", put(combo), false, false, false, light},
        {"component tree", put(tree), true, true, true, clWhite},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CFxCtrls::SetReadOnly(c.control, true), c.result);
        EXPECT_EQ(c.control->Enabled(), c.enabled);
        EXPECT_EQ(static_cast<TWinControl*>(c.control)->TabStop(), c.tabStop);
        EXPECT_EQ(c.control->Color(), c.color);
    }
    EXPECT_TRUE(combo->ReadOnly());
    EXPECT_TRUE(tree->ReadOnly());
    // and back
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFxCtrls::SetReadOnly(c.control, false);
        EXPECT_TRUE(c.control->Enabled());
    }
    EXPECT_FALSE(combo->ReadOnly());
    EXPECT_FALSE(tree->ReadOnly());
}

TEST_F(CtlFunc, StretchingAColumnFillsTheGridsClientWidth) {
    auto* grid = new TQVclDBGrid(Form.get());
    grid->SetParent(Form.get());
    grid->SetBounds(0, 0, 360, 200);
    grid->SetOptions(grid->Options() + TDBGridOptions{dgIndicator, dgColLines});
    for (Integer i = 0; i < 3; ++i) grid->Columns()->Add()->ApplyWidth(60);
    auto filled = [&] {
        Integer total = 10;
        for (Integer i = 0; i < grid->Columns()->Count(); ++i) total += grid->Columns()->Items(i)->Width() + 1;
        return total;
    };
    // an index outside the columns stretches the last one
    StretchDBGridColumn(grid, -1, 60);
    EXPECT_EQ(grid->Columns()->Items(0)->Width(), 60);
    EXPECT_GT(grid->Columns()->Items(2)->Width(), 60);
    EXPECT_EQ(filled(), grid->ClientWidth() - 1);
    // filled already: nothing changes
    const Integer stretched = grid->Columns()->Items(2)->Width();
    StretchDBGridColumn(grid, 1, 60);
    EXPECT_EQ(grid->Columns()->Items(1)->Width(), 60);
    EXPECT_EQ(grid->Columns()->Items(2)->Width(), stretched);
    // the middle one takes the room the last one gives back
    grid->Columns()->Items(2)->ApplyWidth(60);
    StretchDBGridColumn(grid, 1, 60);
    EXPECT_EQ(grid->Columns()->Items(1)->Width(), stretched);
    EXPECT_EQ(filled(), grid->ClientWidth() - 1);
    // columns already wider than the grid: the chosen one gets exactly the width asked
    grid->Columns()->Items(0)->ApplyWidth(500);
    StretchDBGridColumn(grid, 1, 40);
    EXPECT_EQ(grid->Columns()->Items(1)->Width(), 40);
}

TEST_F(CtlFunc, ComboBoxItemsCarryIndexesWhereAFieldStoresThem) {
    auto* framework = new TQCLComboBox(Form.get());
    framework->SetParent(Form.get());
    auto* plain = new TComboBox(Form.get());
    plain->SetParent(Form.get());
    framework->Values()->Add(u"old");
    FillComboBoxItems(framework, {u"Áno", u"Nie", u"Neviem"}, false);
    EXPECT_EQ(framework->Items()->Count(), 3);
    // unbound: the values are not touched
    EXPECT_EQ(framework->Values()->Count(), 1);
    FillComboBoxItems(framework, {u"Áno", u"Nie"}, true);
    ASSERT_EQ(framework->Items()->Count(), 2);
    EXPECT_EQ(framework->Items()->Strings(1), u"Nie");
    ASSERT_EQ(framework->Values()->Count(), 2);
    EXPECT_EQ(framework->Values()->Strings(0), u"0");
    EXPECT_EQ(framework->Values()->Strings(1), u"1");
    plain->Items()->Add(u"x");
    FillComboBoxItems(plain, {u"Áno"}, true);
    ASSERT_EQ(plain->Items()->Count(), 1);
    EXPECT_EQ(plain->Items()->Strings(0), u"Áno");
}
