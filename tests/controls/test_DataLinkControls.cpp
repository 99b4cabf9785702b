// Each data-aware control of the library, bound to a field of a real dataset, switched through the data-link side
// it answers to QueryInterface: switched off it keeps what it showed while the dataset moves, switched on it
// shows the current record at once.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ControlsFixture.h"
#include "DataControlsFixture.h"
#include "FreeingAtFiring.h"
#include "controls/uDataSetLinks.h"
#include "controls/uQCLCheckBox.h"
#include "controls/uQCLComboBox.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLLabel.h"
#include "controls/uQCLMemo.h"
#include "controls/uQCLRadioGroup.h"

namespace {

// One control kind: made on the form and bound to a field, and what it shows of that field.
struct TDataLinkControlCase {
    const char* Name;
    std::function<TControl*()> Place;
    std::function<String(TControl*)> Shown;
};

template <class C> C* Bound(TControl* AControl, TDataSource* ASource, const String& AField) {
    auto* c = static_cast<C*>(AControl);
    c->SetDataSource(ASource);
    c->SetDataField(AField);
    return c;
}

// The field's text handler frees the control of each kind named, or its form, at its 1st, 2nd and 3rd firing
// while the work shows the field; the first firing always comes.
struct DataLinkControls : DataControlsFixtureOf<ControlsFixture> {
    void FreeWhileShown(const std::vector<std::string>& AKinds, const std::function<void(TControl*)>& AWork) {
        const struct {
            const char* Name;
            const char16_t* Field;
            std::function<TControl*()> Place;
        } kinds[] = {
            {"label", u"Name",
             [this]() { return Bound<TQCLLabel>(Place<TQCLLabel>(10, 10, 100, 20), &source, u"Name"); }},
            {"edit", u"Name", [this]() { return Bound<TQCLEdit>(Place<TQCLEdit>(10, 10, 100, 23), &source, u"Name"); }},
            {"memo", u"Name", [this]() { return Bound<TQCLMemo>(Place<TQCLMemo>(10, 10, 100, 60), &source, u"Name"); }},
            {"combo box", u"Name",
             [this]() { return Bound<TQCLComboBox>(Place<TQCLComboBox>(10, 10, 100, 23), &source, u"Name"); }},
            {"check box", u"Answer",
             [this]() {
                 auto* box = Place<TQCLCheckBox>(10, 10, 100, 20);
                 box->SetValueChecked(u"yes");
                 box->SetValueUnchecked(u"N");
                 return Bound<TQCLCheckBox>(box, &source, u"Answer");
             }},
            {"radio group", u"Name",
             [this]() {
                 auto* group = Place<TQCLRadioGroup>(10, 10, 200, 120);
                 group->Items()->SetText(u"Ada\nBob\n");
                 return Bound<TQCLRadioGroup>(group, &source, u"Name");
             }},
        };
        for (const auto& k : kinds) {
            if (std::find(AKinds.begin(), AKinds.end(), k.Name) == AKinds.end()) continue;
            for (const bool focused : {false, true})
                for (const bool freesForm : {false, true})
                    for (Integer firing = 1; firing <= 3; ++firing) {
                        SCOPED_TRACE(testing::Message() << k.Name << (focused ? " focused" : "")
                                                        << (freesForm ? ", the form" : ", the control") << " at "
                                                        << firing);
                        if (!Form) {
                            Form = new TForm();
                            Form->SetBounds(0, 0, 400, 300);
                            Form->Show();
                        }
                        ds.First();
                        TControl* control = k.Place();
                        if (focused) {
                            if (auto* w = dynamic_cast<TWinControl*>(control); w && w->CanFocus()) w->SetFocus();
                            ProcessWindowMessages();
                        }
                        TObject* victim = freesForm ? static_cast<TObject*>(Form) : control;
                        TFreeingAtFiring<TObject> freer(&victim, firing);
                        TField* field = ds.FieldByName(k.Field);
                        field->OnGetText = freer.Handler<TFieldGetTextEvent>();
                        AWork(control);
                        field->OnGetText = TFieldGetTextEvent();
                        if (firing == 1)
                            EXPECT_EQ(victim, nullptr) << "the work fired the handler " << freer.Fired << " times";
                        if (!victim && freesForm) Form = nullptr;
                        else if (victim) delete control;
                    }
        }
    }
    // A second source over the same dataset, for a control switched from one source to another.
    TDataSource other;
};

// Points the control, of any kind above, at another source.
void SetSource(TControl* AControl, TDataSource* ASource) {
    if (auto* c = dynamic_cast<TQCLLabel*>(AControl)) c->SetDataSource(ASource);
    else if (auto* e = dynamic_cast<TQCLEdit*>(AControl)) e->SetDataSource(ASource);
    else if (auto* m = dynamic_cast<TQCLMemo*>(AControl)) m->SetDataSource(ASource);
    else if (auto* b = dynamic_cast<TQCLComboBox*>(AControl)) b->SetDataSource(ASource);
    else if (auto* x = dynamic_cast<TQCLCheckBox*>(AControl)) x->SetDataSource(ASource);
    else if (auto* g = dynamic_cast<TQCLRadioGroup*>(AControl)) g->SetDataSource(ASource);
    else FAIL() << "no data-aware control";
}

} // namespace

TEST_F(DataLinkControls, EachControlsDataLinkSideSwitchesItsLink) {
    const TDataLinkControlCase cases[] = {
        {"label", [this]() { return Bound<TQCLLabel>(Place<TQCLLabel>(10, 10, 100, 20), &source, u"Name"); },
         [](TControl* c) { return static_cast<TQCLLabel*>(c)->GetLabelText(); }},
        {"edit", [this]() { return Bound<TQCLEdit>(Place<TQCLEdit>(10, 10, 100, 23), &source, u"Name"); },
         [](TControl* c) { return static_cast<TQCLEdit*>(c)->Text(); }},
        {"memo", [this]() { return Bound<TQCLMemo>(Place<TQCLMemo>(10, 10, 100, 60), &source, u"Name"); },
         [](TControl* c) { return static_cast<TQCLMemo*>(c)->Text(); }},
        {"combo box",
         [this]() { return Bound<TQCLComboBox>(Place<TQCLComboBox>(10, 10, 100, 23), &source, u"Name"); },
         [](TControl* c) { return static_cast<TQCLComboBox*>(c)->Text(); }},
        {"check box",
         [this]() {
             return Bound<TQCLCheckBox>(Place<TQCLCheckBox>(10, 10, 100, 20), &source, u"Active");
         },
         [](TControl* c) { return String(static_cast<TQCLCheckBox*>(c)->Checked() ? u"checked" : u"clear"); }},
        {"radio group",
         [this]() {
             auto* group = Place<TQCLRadioGroup>(10, 10, 200, 120);
             group->Items()->SetText(u"Ada\nBob\n");
             return Bound<TQCLRadioGroup>(group, &source, u"Name");
         },
         [](TControl* c) { return IntToStr(static_cast<TQCLRadioGroup*>(c)->ItemIndex()); }},
    };
    for (const TDataLinkControlCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ds.First();
        TControl* control = c.Place();
        const String first = c.Shown(control);
        IInterface* entry = dynamic_cast<IQxDataLinkControl*>(control);
        ASSERT_NE(entry, nullptr);
        void* answer = nullptr;
        ASSERT_EQ(entry->QueryInterface(IQxDataLinkControl::IID, &answer), S_OK);
        auto* link = static_cast<IQxDataLinkControl*>(answer);
        EXPECT_TRUE(link->IsDataLinkBound());
        EXPECT_TRUE(link->GetDataLinkEnabled());
        link->SetDataLinkEnabled(false);
        EXPECT_FALSE(link->GetDataLinkEnabled());
        ds.Next();
        EXPECT_EQ(ToUtf8(c.Shown(control)), ToUtf8(first)) << "a link switched off tells the control nothing";
        link->SetDataLinkEnabled(true);
        EXPECT_NE(ToUtf8(c.Shown(control)), ToUtf8(first)) << "switched on again, it shows the current record";
        delete control;
    }
}

// The bound field's OnGetText runs while a record move shows the new record (asked once or more per move); a
// handler there may free the control or its form at any firing. The move then touches nothing that was freed.
TEST_F(DataLinkControls, AFieldsTextHandlerMayFreeTheControlOrItsFormWhileARecordMoveShowsIt) {
    FreeWhileShown({"label", "edit", "memo", "combo box", "check box", "radio group"}, [this](TControl*) { ds.Next(); });
}

// A copy of the control painted for its record (as a grid of control copies paints it) asks the field for its
// text: the handler frees the control or the form, and the copy's painting goes no further.
TEST_F(DataLinkControls, AFieldsTextHandlerMayFreeTheControlOrItsFormWhileACopyOfItIsPainted) {
    FreeWhileShown({"memo", "combo box", "check box"}, [](TControl* c) {
        TBitmap copy(c->Width(), c->Height());
        static_cast<TWinControl*>(c)->PaintTo(copy.Canvas()->Handle(), 0, 0);
    });
}

// A control switched to another source shows the field from there at once: the handler frees the control or the
// form, and the switch neither asks the new source to watch the freed control nor goes on with it.
TEST_F(DataLinkControls, AFieldsTextHandlerMayFreeTheControlOrItsFormWhileItIsSwitchedToAnotherSource) {
    other.SetDataSet(&ds);
    FreeWhileShown({"label", "edit", "memo", "combo box", "check box", "radio group"},
                   [this](TControl* c) { SetSource(c, &other); });
    other.SetDataSet(nullptr);
}

// A control whose link was switched off is shown the current record as it is switched on again: the handler frees
// the control or the form, and the switch tells the freed link nothing more.
TEST_F(DataLinkControls, AFieldsTextHandlerMayFreeTheControlOrItsFormWhileItsLinkIsSwitchedOnAgain) {
    FreeWhileShown({"label", "edit", "memo", "combo box", "check box", "radio group"}, [this](TControl* c) {
        auto* link = dynamic_cast<IQxDataLinkControl*>(c);
        ASSERT_NE(link, nullptr);
        link->SetDataLinkEnabled(false);
        ds.Next();
        link->SetDataLinkEnabled(true);
    });
}

// A record move shows the new record in the control, which tells its own change (or click) handler; a handler
// there may free the control or its form. The move then touches nothing that was freed.
TEST_F(DataLinkControls, AControlsOwnChangeHandlerMayFreeItOrItsFormWhileARecordMoveShowsIt) {
    const struct {
        const char* Name;
        std::function<TControl*(TNotifyEvent)> Place;
    } kinds[] = {
        {"edit",
         [this](TNotifyEvent AHandler) {
             auto* edit = Place<TQCLEdit>(10, 10, 100, 23);
             edit->OnChange = AHandler;
             return Bound<TQCLEdit>(edit, &source, u"Name");
         }},
        {"memo",
         [this](TNotifyEvent AHandler) {
             auto* memo = Place<TQCLMemo>(10, 10, 100, 60);
             memo->OnChange = AHandler;
             return Bound<TQCLMemo>(memo, &source, u"Name");
         }},
        {"check box",
         [this](TNotifyEvent AHandler) {
             auto* box = Place<TQCLCheckBox>(10, 10, 100, 20);
             box->SetValueChecked(u"yes");
             box->SetValueUnchecked(u"N");
             box->OnClick = AHandler;
             return Bound<TQCLCheckBox>(box, &source, u"Answer");
         }},
    };
    for (const auto& k : kinds)
        for (const bool focused : {false, true})
            for (const bool freesForm : {false, true}) {
                SCOPED_TRACE(testing::Message() << k.Name << (focused ? " focused" : "")
                                                << (freesForm ? ", the form" : ", the control"));
                if (!Form) {
                    Form = new TForm();
                    Form->SetBounds(0, 0, 400, 300);
                    Form->Show();
                }
                ds.First();
                TObject* victim = nullptr;
                TFreeingAtFiring<TObject> freer(&victim, 0);
                TControl* control = k.Place(freer.Handler<TNotifyEvent>());
                if (focused) {
                    if (auto* w = dynamic_cast<TWinControl*>(control); w && w->CanFocus()) w->SetFocus();
                    ProcessWindowMessages();
                }
                victim = freesForm ? static_cast<TObject*>(Form) : control;
                freer.Firing = freer.Fired + 1;  // the move's first
                ds.Next();
                EXPECT_EQ(victim, nullptr) << "the move fired the handler";
                if (!victim && freesForm) Form = nullptr;
                else if (victim) {
                    freer.Firing = 0;
                    delete control;
                }
            }
}

// A control whose change handler raises as a record change is shown stops it for none of the others: the controls
// told after it, of its source and of another source over the dataset, show the change too (they kept the former
// record), and the error reaches the caller.
TEST_F(DataLinkControls, TheControlsAfterOneWhoseChangeHandlerRaisesShowTheChangeToo) {
    struct TRaising : TObject {
        bool On = false;
        void Change(TObject*) {
            if (On) throw Exception(u"refused");
        }
    } raising;
    const struct {
        const char* Name;
        std::function<void()> Before, Change;
        const char16_t* Shown;
    } changes[] = {
        {"the next record", [this] { ds.First(); }, [this] { ds.Next(); }, u"Bob"},
        {"the first record", [this] { ds.Last(); }, [this] { ds.First(); }, u"Ada"},
        {"the field set", [this] { ds.Edit(); }, [this] { ds.FieldByName(u"Name")->SetAsString(u"Zed"); }, u"Zed"},
        {"the edit cancelled",
         [this] {
             ds.Edit();
             ds.FieldByName(u"Name")->SetAsString(u"Zed");
         },
         [this] { ds.Cancel(); }, u"Ada"},
    };
    other.SetDataSet(&ds);
    for (const auto& c : changes) {
        SCOPED_TRACE(c.Name);
        ds.First();
        // the last bound is told first
        auto* later = Bound<TQCLEdit>(Place<TQCLEdit>(10, 10, 100, 23), &source, u"Name");
        auto* label = Bound<TQCLLabel>(Place<TQCLLabel>(10, 40, 100, 20), &source, u"Name");
        auto* elsewhere = Bound<TQCLEdit>(Place<TQCLEdit>(10, 70, 100, 23), &other, u"Name");
        auto* refusing = Place<TQCLEdit>(10, 100, 100, 23);
        refusing->OnChange = TNotifyEvent(&raising, &TRaising::Change);
        Bound<TQCLEdit>(refusing, &source, u"Name");
        c.Before();
        raising.On = true;
        EXPECT_THROW(c.Change(), Exception);
        raising.On = false;
        EXPECT_EQ(ToUtf8(later->Text()), ToUtf8(c.Shown));
        EXPECT_EQ(ToUtf8(label->GetLabelText()), ToUtf8(c.Shown));
        EXPECT_EQ(ToUtf8(elsewhere->Text()), ToUtf8(c.Shown));
        if (ds.State() != dsBrowse) ds.Cancel();
        delete refusing;
        delete elsewhere;
        delete label;
        delete later;
    }
    other.SetDataSet(nullptr);
}
