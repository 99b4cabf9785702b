// Shared fixture of the dataset tests: a people table, an event recorder and a recording data link.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/TestDataSet.h"
#include "platform/rtl/FormatSettings.h"

// Writes every dataset event it is attached to into a log.
class TEventRecorder : public TObject {
public:
    // Entries stand in firing order and hold only the event's name, not the dataset, so one
    // recorder attached to two datasets mixes their events.
    std::vector<std::string> Log;
// The method name is also the logged text, so a handler and its log entry cannot drift apart.
#define KB_EVENT(Name)                                                                                       \
    void Name(TDataSet*) {                                                                                   \
        Log.emplace_back(#Name);                                                                             \
    }
    KB_EVENT(BeforeOpen)
    KB_EVENT(AfterOpen)
    KB_EVENT(BeforeClose)
    KB_EVENT(AfterClose)
    KB_EVENT(BeforeInsert)
    KB_EVENT(AfterInsert)
    KB_EVENT(BeforeEdit)
    KB_EVENT(AfterEdit)
    KB_EVENT(BeforePost)
    KB_EVENT(AfterPost)
    KB_EVENT(BeforeCancel)
    KB_EVENT(AfterCancel)
    KB_EVENT(BeforeDelete)
    KB_EVENT(AfterDelete)
    KB_EVENT(BeforeScroll)
    KB_EVENT(AfterScroll)
    KB_EVENT(OnNewRecord)
#undef KB_EVENT
    void Attach(TDataSet* ds) {
        // An event pairs the recorder's address with a method, so the recorder has to stay alive
        // while the dataset can still fire. Assigning replaces a handler set before.
        ds->BeforeOpen = {this, &TEventRecorder::BeforeOpen};
        ds->AfterOpen = {this, &TEventRecorder::AfterOpen};
        ds->BeforeClose = {this, &TEventRecorder::BeforeClose};
        ds->AfterClose = {this, &TEventRecorder::AfterClose};
        ds->BeforeInsert = {this, &TEventRecorder::BeforeInsert};
        ds->AfterInsert = {this, &TEventRecorder::AfterInsert};
        ds->BeforeEdit = {this, &TEventRecorder::BeforeEdit};
        ds->AfterEdit = {this, &TEventRecorder::AfterEdit};
        ds->BeforePost = {this, &TEventRecorder::BeforePost};
        ds->AfterPost = {this, &TEventRecorder::AfterPost};
        ds->BeforeCancel = {this, &TEventRecorder::BeforeCancel};
        ds->AfterCancel = {this, &TEventRecorder::AfterCancel};
        ds->BeforeDelete = {this, &TEventRecorder::BeforeDelete};
        ds->AfterDelete = {this, &TEventRecorder::AfterDelete};
        ds->BeforeScroll = {this, &TEventRecorder::BeforeScroll};
        ds->AfterScroll = {this, &TEventRecorder::AfterScroll};
        ds->OnNewRecord = {this, &TEventRecorder::OnNewRecord};
    }
    // Swapping with an empty vector hands the log over and clears it in one step, so a second call
    // returns only what was logged in between.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(Log);
        return out;
    }
};

// A data link that writes its notifications into a log ("Scrolled 1", "RecordChanged Name"...).
class TRecordingLink : public TDataLink {
public:
    // Kept apart from the recorder's log, so link notifications and dataset events are checked
    // separately and their order relative to one another is not recorded.
    std::vector<std::string> Log;
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(Log);
        return out;
    }
    using TDataLink::SetBufferCount;

protected:
    // The state is read from the link during the notification, so the entry shows what a control
    // would see at that moment.
    void ActiveChanged() override { Log.push_back(Active() ? "ActiveChanged on" : "ActiveChanged off"); }
    void DataSetChanged() override { Log.emplace_back("DataSetChanged"); }
    // A negative distance keeps its sign, as in "Scrolled -1".
    void DataSetScrolled(Integer distance) override { Log.push_back("Scrolled " + std::to_string(distance)); }
    void EditingChanged() override { Log.push_back(Editing() ? "Editing on" : "Editing off"); }
    void LayoutChanged() override { Log.emplace_back("LayoutChanged"); }
    void FieldListChanged() override { Log.emplace_back("FieldListChanged"); }
    // A null field is accepted and gives the bare "RecordChanged", for a change not tied to a
    // single field.
    void RecordChanged(TField* field) override {
        Log.push_back(field ? "RecordChanged " + ToUtf8(field->FieldName()) : "RecordChanged");
    }
    void UpdateData() override { Log.emplace_back("UpdateData"); }
    void CheckBrowseMode() override { Log.emplace_back("CheckBrowseMode"); }
    // Reads the name through two pointers, so neither the argument nor the field it points to may
    // be null.
    void FocusControl(TField** field) override {
        Log.push_back("FocusControl " + ToUtf8((*field)->FieldName()));
    }
};

// Base fixture: gtest builds a new object for each test, so `ds` starts fresh, while the global
// format settings have to be saved and put back by hand.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before being overwritten; the invariant settings keep expected texts independent
        // of the machine's locale.
        fSavedSettings = FormatSettings;
        FormatSettings = TFormatSettings::Invariant();
        // Only describes the table. The dataset stays closed, so a derived fixture can still
        // replace the columns before it opens.
        ds.Columns = {{u"ID", ftInteger}, {u"Name", ftString, 20}, {u"Amount", ftFloat}, {u"Born", ftDate}};
    }
    void TearDown() override {
        FormatSettings = fSavedSettings;
        // The handler is not part of the fixture object, so one installed by a test would
        // otherwise stay in force for the next.
        SetDBExceptionHandler(nullptr);
    }
    // Opens the dataset with Count rows: ID i, Name "Name<i>", Amount i * 10, Born 2000-01-i.
    void Fill(Integer count) {
        // Day 36526 is 2000-01-01, hence the base of 36525: row 3 becomes {3, "Name3", 30.0,
        // 2000-01-03}. The dataset must not be filled already, or the IDs would repeat.
        ds.Open();
        for (Integer i = 1; i <= count; ++i)
            ds.AppendRecord({i, String(u"Name") + IntToStr(i), i * 10.0, VarFromDateTime(36525.0 + i)});
        // Appending leaves the cursor on the last row, so tests would otherwise start at the end.
        ds.First();
    }
    // Walks the buffers by index instead of scrolling, so looking at the window adds no scroll
    // events to the logs.
    std::vector<Integer> WindowIDs() const {
        std::vector<Integer> ids;
        for (Integer i = 0; i < ds.BufferedRecordCount(); ++i) ids.push_back(ds.BufferID(i));
        return ids;
    }
    // A null ID reads as 0, which is why the filled rows count from 1.
    Integer CurrentID() const { return ds.FieldByName(u"ID")->AsInteger(); }

    TTestDataSet ds;

private:
    TFormatSettings fSavedSettings;
};
