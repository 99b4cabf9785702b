// Data sources and data links following a dataset: activity, scrolling, edits, layout, focus; the field
// data link of data-aware controls.
#include "db/DbFixture.h"

#include <functional>
#include <utility>

#include "platform/db/DBCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

using Log = std::vector<std::string>;

namespace {
struct TSourceEvents : TObject {
    Log log;
    void State(TObject* s) {
        log.push_back("State " + std::to_string(static_cast<TDataSource*>(s)->State()));
    }
    void Data(TObject*, TField* f) { log.push_back(f ? "Data " + ToUtf8(f->FieldName()) : "Data"); }
    void Update(TObject*) { log.emplace_back("UpdateData"); }
};
} // namespace

TEST_F(DbTest, LinksFollowActivityScrollingAndEdits) {
    TDataSource src;
    TSourceEvents se;
    src.OnStateChange = {&se, &TSourceEvents::State};
    src.OnDataChange = {&se, &TSourceEvents::Data};
    src.OnUpdateData = {&se, &TSourceEvents::Update};
    TRecordingLink link;
    link.SetBufferCount(2);
    link.SetDataSource(&src);
    src.SetDataSet(&ds);
    EXPECT_FALSE(link.Active());
    ds.Open();
    ds.AppendRecord({1, u"A"});
    ds.AppendRecord({2, u"B"});
    ds.AppendRecord({3, u"C"});
    ds.First();
    EXPECT_TRUE(link.Active());
    EXPECT_EQ(link.Log.front(), "ActiveChanged on");
    link.Take();
    se.log.clear();

    ds.Next();
    ds.Next(); // the window of two scrolls by one
    // the link's window stays while the record moves inside it, then scrolls by one
    EXPECT_EQ(link.Take(), (Log{"CheckBrowseMode", "Scrolled 0", "CheckBrowseMode", "Scrolled 1"}));
    EXPECT_EQ(link.ActiveRecord(), 1);
    EXPECT_EQ(link.RecordCount(), 2);

    ds.Edit();
    EXPECT_EQ(link.Take(), (Log{"CheckBrowseMode", "Editing on", "RecordChanged"}));
    ds.FieldByName(u"Name")->SetAsString(u"Z");
    EXPECT_EQ(link.Take(), (Log{"RecordChanged Name"}));
    ds.Post();
    EXPECT_EQ(link.Take(), (Log{"UpdateData", "CheckBrowseMode", "Editing off", "DataSetChanged"}));
    EXPECT_EQ(se.log, (Log{"Data", "Data", "State 2", "Data", "Data Name", "UpdateData", "State 1", "Data"}));

    // layout: a field hidden
    ds.FieldByName(u"Name")->SetVisible(false);
    EXPECT_EQ(link.Take(), (Log{"LayoutChanged"}));
    // focus requests reach the links
    ds.FieldByName(u"Name")->FocusControl();
    EXPECT_EQ(link.Take(), (Log{"FocusControl Name"}));

    // a disabled source silences its links
    src.SetEnabled(false);
    EXPECT_EQ(link.Take(), (Log{"ActiveChanged off"}));
    ds.Prior();
    EXPECT_EQ(link.Take(), Log{});
    src.SetEnabled(true);
    EXPECT_EQ(link.Take(), (Log{"ActiveChanged on"}));

    ds.Close();
    EXPECT_EQ(link.Take(), (Log{"ActiveChanged off"}));
}

TEST_F(DbTest, AWritableActiveRecordReadsOtherRowsOfTheWindow) {
    TDataSource src;
    TRecordingLink grid;
    grid.SetBufferCount(4);
    grid.SetDataSource(&src);
    src.SetDataSet(&ds);
    Fill(6);
    ds.MoveBy(1);
    std::vector<String> rows;
    const Integer saved = grid.ActiveRecord();
    for (Integer r = 0; r < grid.RecordCount(); ++r) {
        grid.SetActiveRecord(r);
        rows.push_back(ds.FieldByName(u"Name")->AsString());
    }
    grid.SetActiveRecord(saved);
    EXPECT_EQ(rows, (std::vector<String>{u"Name1", u"Name2", u"Name3", u"Name4"}));
    EXPECT_EQ(CurrentID(), 2);
    // a second, smaller link sees its own part of the window
    TRecordingLink small;
    small.SetBufferCount(2);
    small.SetDataSource(&src);
    ds.MoveBy(2);
    EXPECT_EQ(grid.ActiveRecord(), 3);
    EXPECT_EQ(small.ActiveRecord(), 1);
    small.SetActiveRecord(0);
    EXPECT_EQ(ds.FieldByName(u"ID")->AsInteger(), 3);
    small.SetActiveRecord(1);
    ds.Close();
}

TEST_F(DbTest, AutoEditPutsTheDatasetIntoEditThroughTheLink) {
    TDataSource src;
    TRecordingLink link;
    link.SetDataSource(&src);
    src.SetDataSet(&ds);
    Fill(2);
    src.SetAutoEdit(false);
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(ds.State(), dsBrowse);
    src.SetAutoEdit(true);
    link.SetReadOnly(true);
    EXPECT_FALSE(link.Edit());
    link.SetReadOnly(false);
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Cancel();
    ds.Close();
}

namespace {
struct TControlEvents : TObject {
    Log log;
    TFieldDataLink* link = nullptr;
    void DataChange(TObject*) {
        log.push_back("Data " + (link->Field() ? ToUtf8(link->Field()->AsString()) : std::string("-")));
    }
    void EditingChange(TObject*) { log.push_back(link->Editing() ? "Editing on" : "Editing off"); }
    void UpdateData(TObject*) {
        log.emplace_back("UpdateData");
        link->Field()->SetAsString(u"typed");
    }
    void ActiveChange(TObject*) { log.emplace_back("Active"); }
};
} // namespace

TEST_F(DbTest, FieldDataLinkBindsAControlToOneField) {
    TDataSource src;
    src.SetDataSet(&ds);
    TFieldDataLink link;
    TControlEvents ev;
    ev.link = &link;
    link.OnDataChange = {&ev, &TControlEvents::DataChange};
    link.OnEditingChange = {&ev, &TControlEvents::EditingChange};
    link.OnUpdateData = {&ev, &TControlEvents::UpdateData};
    link.OnActiveChange = {&ev, &TControlEvents::ActiveChange};
    link.SetFieldName(u"Name");
    link.SetDataSource(&src);
    EXPECT_EQ(link.Field(), nullptr);
    Fill(2);
    ASSERT_NE(link.Field(), nullptr);
    EXPECT_EQ(link.Field()->FieldName(), u"Name");
    EXPECT_TRUE(link.VisualControl());
    ev.log.clear();

    ds.FieldByName(u"ID"); // another field changing does not reload the control
    ds.Edit();
    ev.log.clear();
    ds.FieldByName(u"ID")->SetAsInteger(9);
    EXPECT_EQ(ev.log, Log{});
    ds.FieldByName(u"Name")->SetAsString(u"N");
    EXPECT_EQ(ev.log, (Log{"Data N"}));
    ev.log.clear();

    // the control's change is asked for when the record is written
    link.Modified();
    EXPECT_TRUE(link.IsModified());
    ds.Post();
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"typed");
    EXPECT_FALSE(link.IsModified());
    ev.log.clear();

    // Reset drops the control's change and reloads it
    link.Modified();
    link.Reset();
    EXPECT_FALSE(link.IsModified());
    EXPECT_EQ(ev.log, (Log{"Data typed"}));

    // read-only: Edit does not touch the dataset
    ds.FieldByName(u"Name")->SetReadOnly(true);
    EXPECT_FALSE(link.CanModify());
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.FieldByName(u"Name")->SetReadOnly(false);
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Cancel();

    // another name: the control hears of the new field only, with editing unchanged
    ds.Edit();
    ev.log.clear();
    link.SetFieldName(u"ID");
    EXPECT_EQ(ev.log, (Log{"Data 9"}));
    link.SetFieldName(u"Name");
    ds.Cancel();

    // while controls are disabled the field is forgotten, and found again afterwards
    ds.DisableControls();
    EXPECT_EQ(link.Field(), nullptr);
    ds.EnableControls();
    EXPECT_EQ(link.Field(), ds.FieldByName(u"Name"));

    // an unknown name raises, naming the control when there is one
    TComponent control;
    control.SetName(u"EditName");
    link.SetControl(&control);
    try {
        link.SetFieldName(u"Missing");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"EditName: Field 'Missing' not found");
    }
    EXPECT_EQ(link.Field(), nullptr);
    ds.Close();
    link.SetControl(nullptr);
}

TEST_F(DbTest, DestroyingASourceOrADatasetDetachesEverything) {
    auto* src = new TDataSource;
    TRecordingLink link;
    link.SetDataSource(src);
    src->SetDataSet(&ds);
    Fill(2);
    EXPECT_TRUE(link.Active());
    delete src;
    EXPECT_EQ(link.DataSource(), nullptr);
    EXPECT_FALSE(link.Active());
    {
        auto* other = new TTestDataSet;
        other->Columns = {{u"X", ftInteger}};
        TDataSource s2;
        s2.SetDataSet(other);
        other->Open();
        other->AppendRecord({1});
        delete other; // open, with a source: closes and lets go of the source
        EXPECT_EQ(s2.DataSet(), nullptr);
        EXPECT_EQ(s2.State(), dsInactive);
    }
    ds.Close();
}

namespace {
// A link whose descendant keeps the data change to itself.
class TQuietLink : public TFieldDataLink {
public:
    Integer Own = 0;

protected:
    void DoDataChange() override { ++Own; }
};

// A field of any type, for the questions asked of its type alone.
class TTypedField : public TStringField {
public:
    using TStringField::SetDataType;
};

struct TCountEvents : TObject {
    Integer Data = 0;
    void DataChange(TObject*) { ++Data; }
};

// A windowed control that answers its side as data-aware controls do: mirrored only where the field allows.
class TFieldEdit : public TWinControl {
public:
    using TWinControl::TWinControl;
    TFieldDataLink* Link = nullptr;
    bool UseRightToLeftAlignment() const override {
        TField* f = Link ? Link->Field() : nullptr;
        return TWinControl::UseRightToLeftAlignment() && OkToChangeFieldAlignment(f, taLeftJustify);
    }
};
} // namespace

TEST_F(DbTest, FieldDataLinkHooksAndMirroredFields) {
    struct {
        TFieldType Type;
        bool Mirrored;
    } types[] = {{ftString, true},  {ftWideString, true}, {ftLargeint, true}, {ftMemo, true},
                 {ftInteger, false}, {ftAutoInc, false},  {ftTimeStamp, false}, {ftFMTBcd, false},
                 {ftLongWord, false}, {ftSingle, false},  {ftDate, false},     {ftGuid, true}};
    for (const auto& t : types) {
        TTypedField field;
        field.SetDataType(t.Type);
        EXPECT_EQ(OkToChangeFieldAlignment(&field, taLeftJustify), t.Mirrored) << int(t.Type);
    }
    EXPECT_TRUE(OkToChangeFieldAlignment(nullptr, taLeftJustify));

    // a descendant that overrides DoDataChange takes the event away
    TDataSource src;
    src.SetDataSet(&ds);
    TQuietLink quiet;
    TCountEvents ev;
    quiet.OnDataChange = {&ev, &TCountEvents::DataChange};
    quiet.SetFieldName(u"Name");
    quiet.SetDataSource(&src);
    Fill(2);
    const Integer own = quiet.Own;
    EXPECT_GT(own, 0);
    ds.Next();
    EXPECT_GT(quiet.Own, own);
    EXPECT_EQ(ev.Data, 0);
    // UpdateData without a change does nothing
    quiet.SetDataSource(nullptr);
}

TEST_F(DbTest, FieldDataLinkMirrorsARightToLeftControl) {
    SetSysLocaleMiddleEast(true);
    TDataSource src;
    src.SetDataSet(&ds);
    Fill(1);
    TFieldDataLink link;
    auto edit = std::make_unique<TFieldEdit>();
    edit->Link = &link;
    edit->SetBiDiMode(bdRightToLeft);
    link.SetControl(edit.get());
    link.SetFieldName(u"ID");
    link.SetDataSource(&src);
    edit->HandleNeeded();
    const HWND first = edit->Handle();
    // a number keeps its side: finding the field again makes no new window
    ds.DisableControls();
    ds.EnableControls();
    EXPECT_EQ(link.Field(), ds.FieldByName(u"ID"));
    EXPECT_EQ(GetWindowLong(edit->Handle(), GWL_EXSTYLE) & WS_EX_RIGHT, 0);
    EXPECT_EQ(edit->Handle(), first);
    // a text field turns it: the window is made again on the right
    link.SetFieldName(u"Name");
    EXPECT_NE(GetWindowLong(edit->Handle(), GWL_EXSTYLE) & WS_EX_RIGHT, 0);
    link.SetFieldName(u"ID");
    EXPECT_EQ(GetWindowLong(edit->Handle(), GWL_EXSTYLE) & WS_EX_RIGHT, 0);
    link.SetDataSource(nullptr);
    SetSysLocaleMiddleEast(false);
}

TEST_F(DbTest, FieldDataLinkFocusesItsControl) {
    TDataSource src;
    src.SetDataSet(&ds);
    Fill(1);
    TForm form(nullptr);
    form.SetBounds(10, 10, 200, 100);
    auto* edit = new TFieldEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(5, 5, 80, 20);
    TFieldDataLink link;
    link.SetControl(edit);
    link.SetFieldName(u"Name");
    link.SetDataSource(&src);
    // hidden: the control cannot take the focus, nothing happens
    ds.FieldByName(u"Name")->FocusControl();
    EXPECT_FALSE(edit->Focused());
    form.Show();
    // another field is not this link's
    ds.FieldByName(u"ID")->FocusControl();
    EXPECT_FALSE(edit->Focused());
    ds.FieldByName(u"Name")->FocusControl();
    EXPECT_TRUE(edit->Focused());
    // a change without a field is only forgotten
    link.SetFieldName(u"");
    link.Modified();
    ds.Edit();
    ds.Post();
    EXPECT_FALSE(link.IsModified());
    form.Hide();
    link.SetDataSource(nullptr);
}

TEST_F(DbTest, LinksHearOfAChangedFieldList) {
    TDataSource src;
    src.SetDataSet(&ds);
    TRecordingLink layout;
    layout.SetDataSource(&src);
    TFieldDataLink link;
    TComponent control;
    control.SetName(u"EditName");
    link.SetControl(&control);
    TControlEvents ev;
    ev.link = &link;
    link.OnDataChange = {&ev, &TControlEvents::DataChange};
    link.SetFieldName(u"Name");
    link.SetDataSource(&src);
    Fill(2);
    ASSERT_EQ(link.Field(), ds.FieldByName(u"Name"));
    layout.Take();
    ev.log.clear();

    // the field the control shows goes away while the dataset is open: the control forgets it quietly
    delete ds.FieldByName(u"Name");
    EXPECT_EQ(ds.FindField(u"Name"), nullptr);
    EXPECT_EQ(link.Field(), nullptr);
    EXPECT_EQ(ev.log, (Log{"Data -"}));
    EXPECT_EQ(layout.Take(), (std::vector<std::string>{"FieldListChanged"}));
    ev.log.clear();
    ds.Next();
    EXPECT_EQ(ev.log, (Log{"Data -"}));
    layout.Take();

    // another field going away leaves the control as it is
    TField* id = ds.FieldByName(u"ID");
    link.SetFieldName(u"Amount");
    TField* value = link.Field();
    ASSERT_NE(value, nullptr);
    ev.log.clear();
    delete id;
    EXPECT_EQ(link.Field(), value);
    EXPECT_EQ(ev.log, Log{});
    EXPECT_EQ(layout.Take(), (std::vector<std::string>{"FieldListChanged"}));

    // while controls are disabled the control has let its field go and finds it again afterwards
    link.SetFieldName(u"Born");
    ds.DisableControls();
    delete value;
    EXPECT_EQ(layout.Take(), std::vector<std::string>{});
    ds.EnableControls();
    EXPECT_EQ(link.Field(), ds.FieldByName(u"Born"));
    ds.Close();
    link.SetControl(nullptr);
}

namespace sourcefreeing {
// A link whose control's handler frees the data source (a choice that closes the form the source sits on).
class TSourceFreeingLink : public TDataLink {
public:
    TDataSource* Victim = nullptr;
    void Free() { delete std::exchange(Victim, nullptr); }

protected:
    void DataSetScrolled(Integer) override { Free(); }
    void EditingChanged() override { Free(); }
    void RecordChanged(TField*) override { Free(); }

public:
    void StateChanged(TObject*) { Free(); }
};
} // namespace sourcefreeing

// A link told of a change may free the source: the links after it hear nothing more, and nothing of the freed
// source is touched (a scroll, an edit begun, a field changed, each told while other links still wait).
TEST_F(DbTest, ALinkThatFreesItsSourceEndsTheTelling) {
    using namespace sourcefreeing;
    const struct {
        const char* Name;
        std::function<void(TTestDataSet&)> Do;
    } cases[] = {
        {"scroll", [](TTestDataSet& d) { d.Next(); }},
        {"edit", [](TTestDataSet& d) { d.Edit(); }},
        {"field", [](TTestDataSet& d) { d.FieldByName(u"Name")->SetAsString(u"x"); }},
    };
    Fill(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* src = new TDataSource;
        TRecordingLink first, last;
        TSourceFreeingLink freeing;
        first.SetDataSource(src);
        freeing.SetDataSource(src);
        last.SetDataSource(src);
        freeing.Victim = src;
        if (std::string(c.Name) == "field") ds.Edit();
        src->SetDataSet(&ds);
        first.Take();
        c.Do(ds);
        EXPECT_EQ(freeing.Victim, nullptr);
        EXPECT_EQ(first.DataSource(), nullptr);
        if (ds.State() != dsBrowse) ds.Cancel();
        ds.First();
    }
    ds.Close();
    // the source's own OnStateChange, as its dataset opens
    auto* src = new TDataSource;
    TRecordingLink link;
    link.SetDataSource(src);
    TSourceFreeingLink freeing;
    freeing.Victim = src;
    src->OnStateChange = TNotifyEvent(&freeing, &TSourceFreeingLink::StateChanged);
    src->SetDataSet(&ds);
    ds.Open();
    EXPECT_EQ(freeing.Victim, nullptr);
    EXPECT_EQ(link.DataSource(), nullptr);
    ds.Close();
}

namespace refusing {
// A control that refuses showing its field while it is switched on (its handler raises).
struct TRefusingControl : TObject {
    bool On = false;
    void DataChange(TObject*) {
        if (On) throw EDatabaseError(u"refused");
    }
};
} // namespace refusing

// A control that refuses showing its field as the dataset's controls are enabled again stops none of the others:
// the links of its source and of another source hear of the record, the state and the layout the dataset has now
// (they showed the former ones), and the error reaches the caller.
TEST_F(DbTest, TheLinksAfterOneThatRefusesTheEnablingHearWhatTheDatasetNowIs) {
    using namespace refusing;
    const struct {
        const char* Name;
        std::function<void(TTestDataSet&)> Do;
        std::vector<std::string> Heard;
    } cases[] = {
        {"moved", [](TTestDataSet& d) { d.Next(); }, {"DataSetChanged"}},
        {"edited", [](TTestDataSet& d) { d.Edit(); }, {"Editing on", "DataSetChanged"}},
        {"fields moved", [](TTestDataSet& d) { d.FieldByName(u"Amount")->SetIndex(0); }, {"LayoutChanged"}},
    };
    Fill(3);
    TDataSource src, other;
    src.SetDataSet(&ds);
    other.SetDataSet(&ds);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingLink same, elsewhere;
        same.SetDataSource(&src);
        elsewhere.SetDataSource(&other);
        // bound last: told first
        TFieldDataLink refusing;
        TRefusingControl control;
        refusing.OnDataChange = {&control, &TRefusingControl::DataChange};
        refusing.SetFieldName(u"Name");
        refusing.SetDataSource(&src);
        same.Take();
        elsewhere.Take();
        ds.DisableControls();
        c.Do(ds);
        control.On = true;
        EXPECT_THROW(ds.EnableControls(), EDatabaseError);
        control.On = false;
        EXPECT_FALSE(ds.ControlsDisabled());
        EXPECT_EQ(same.Take(), c.Heard);
        EXPECT_EQ(elsewhere.Take(), c.Heard);
        if (ds.State() != dsBrowse) ds.Cancel();
        ds.First();
    }
    ds.Close();
}

// A field freed while its dataset is open, whose control refuses letting go of it: the error cannot leave the
// field's destructor, it goes to the dataset's error handler, and the field is gone.
TEST_F(DbTest, AFieldFreedWhileItsControlRefusesLettingGoReportsTheError) {
    using namespace refusing;
    static std::vector<String> handled;
    handled.clear();
    SetDBExceptionHandler([](TObject*, const Exception& e) { handled.push_back(e.Message()); });
    Fill(2);
    TDataSource src;
    src.SetDataSet(&ds);
    TFieldDataLink link;
    TRefusingControl control;
    link.OnDataChange = {&control, &TRefusingControl::DataChange};
    link.SetFieldName(u"Name");
    link.SetDataSource(&src);
    control.On = true;
    delete ds.FieldByName(u"Name");
    control.On = false;
    EXPECT_EQ(handled, std::vector<String>{u"refused"});
    EXPECT_EQ(ds.FindField(u"Name"), nullptr);
    EXPECT_EQ(link.Field(), nullptr);
    ds.Close();
}

// A source asked for a link it does not have raises the list's index error, as every list does (a bare
// std::out_of_range passed every `catch (const Exception&)`).
TEST_F(DbTest, ASourceAskedForALinkItDoesNotHaveRaisesTheListIndexError) {
    TDataSource src;
    TDataLink link;
    link.SetDataSource(&src);
    ASSERT_EQ(src.DataLinkCount(), 1);
    EXPECT_EQ(src.DataLinks(0), &link);
    for (const Integer index : {1, -1}) {
        SCOPED_TRACE(index);
        try {
            (void)src.DataLinks(index);
            ADD_FAILURE() << "no error";
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), u"List index out of bounds (" + IntToStr(index) + u")");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "a bare " << e.what();
        }
    }
}
