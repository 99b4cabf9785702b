// The dataset base against the tests' dataset: states and events, the buffer window, bookmarks, searching,
// filters, calculated and lookup fields, and the platform's error texts.
#include "db/DbFixture.h"

#include <algorithm>
#include <functional>

#include "db/RefusingLink.h"
#include "platform/db/DBCtrls.h"
#include "platform/rtl/StrUtils.h"
#include "platform/vcl/AppExceptions.h"

using Log = std::vector<std::string>;

namespace {
// Returns the message of the Exception that f throws. The marker text at the end stands for a call
// that threw nothing, so a comparison with an expected message fails then instead of passing
// unnoticed. Anything thrown that is not an Exception passes through to the caller.
String ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return u"<no error>";
}
} // namespace

// ---- states and the order of events -----------------------------------------------------------------------

TEST_F(DbTest, StatesAndEventOrderThroughAWholeEditingSession) {
    // Take hands over what was recorded since the last Take, so each comparison below covers just
    // the step above it. An event fired too early or twice shows up in the list of its own step.
    TEventRecorder ev;
    ev.Attach(&ds);
    ds.Rows.resize(2); // two empty rows before opening
    EXPECT_EQ(ds.State(), dsInactive);
    ds.Open();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ev.Take(), (Log{"BeforeOpen", "AfterOpen", "AfterScroll"}));

    ds.Edit();
    EXPECT_EQ(ds.State(), dsEdit);
    ds.FieldByName(u"Name")->SetAsString(u"Eva");
    EXPECT_TRUE(ds.Modified());
    ds.Post();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ev.Take(), (Log{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));

    // An insert counts as leaving the current record, hence the scroll pair around OnNewRecord.
    // Cancelling it fires no scroll events, and the count stays at 2 because nothing had been
    // stored.
    ds.Insert();
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(ev.Take(), (Log{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
    ds.Cancel();
    EXPECT_EQ(ev.Take(), (Log{"BeforeCancel", "AfterCancel"}));
    EXPECT_EQ(ds.RecordCount(), 2);

    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(3);
    ds.Post();
    EXPECT_EQ(ev.Take(), (Log{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                              "BeforePost", "AfterPost"}));
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(CurrentID(), 3);

    // The current record is the third one, just appended, so the count goes from 3 back to 2.
    // AfterDelete comes before AfterScroll: the scroll ends last.
    ds.Delete();
    EXPECT_EQ(ev.Take(), (Log{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
    EXPECT_EQ(ds.RecordCount(), 2);

    // closing a record being edited cancels it first
    ds.Edit();
    // Drops BeforeEdit and AfterEdit, so that the list compared after Close holds the events of
    // the closing alone.
    ev.Take();
    ds.Close();
    EXPECT_EQ(ds.State(), dsInactive);
    EXPECT_EQ(ev.Take(), (Log{"BeforeCancel", "AfterCancel", "BeforeClose", "AfterClose"}));
    // Opening allocates record buffers, and closing has to give back every one of them, also when
    // it had an edit to cancel first.
    EXPECT_EQ(ds.LiveBuffers(), 0);
}

// ds.Log collects the names of the overridden Internal methods as they are called. It is cleared
// before each step, since AppendRecord and the steps before would otherwise leave their own
// entries in it.
TEST_F(DbTest, OverriddenOperationsAreCalledAtThePlatformsPoints) {
    ds.Open();
    ds.AppendRecord({1, u"A"});
    ds.Log.clear();
    ds.Edit();
    ds.Post();
    EXPECT_EQ(ds.Log, (Log{"InternalEdit", "InternalPost"}));
    ds.Log.clear();
    ds.Insert();
    ds.Cancel();
    // The new record is initialised before InternalInsert runs, so an override of InternalInsert
    // finds a prepared buffer.
    EXPECT_EQ(ds.Log, (Log{"InternalInitRecord", "InternalInsert", "InternalCancel"}));
    ds.Log.clear();
    ds.Delete();
    EXPECT_EQ(ds.Log, (Log{"InternalDelete"}));
    ds.Log.clear();
    ds.Close();
    EXPECT_EQ(ds.Log, (Log{"InternalClose"}));
}

// Whether a field was set decides what leaving the record does. The first Next follows a change
// and posts; the second follows an Edit with nothing set and cancels. In both cases the edit is
// finished before BeforeScroll fires.
TEST_F(DbTest, ScrollingWithPendingChangesPostsThemAndWithoutChangesCancels) {
    Fill(3);
    TEventRecorder ev;
    ev.Attach(&ds);
    ds.Edit();
    ds.FieldByName(u"Name")->SetAsString(u"Changed");
    ds.Next();
    EXPECT_EQ(ev.Take(),
              (Log{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}));
    ds.First();
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Changed");
    ev.Take();
    ds.Edit();
    ds.Next();
    EXPECT_EQ(ev.Take(),
              (Log{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}));
}

// Name is required and Append leaves it null, so Post fails until something fills it. A failed
// Post keeps the dataset in dsInsert, which lets the same record be posted three times with a
// different answer from the handler each time.
TEST_F(DbTest, ErrorHandlersRetryAbortOrFail) {
    ds.Columns[1].Required = true;
    ds.Open();
    ds.Append();
    struct Handler : TObject {
        int calls = 0;
        TDataAction answer = daFail;
        TDataSet* fix = nullptr;
        void OnError(TDataSet* d, EDatabaseError* e, TDataAction& action) {
            ++calls;
            EXPECT_EQ(e->Message(), u"Field 'Name' must have a value");
            // The value has to be set before the retry is answered: the post is then run again,
            // and with Name still null it would fail in the same way.
            if (answer == daRetry) d->FieldByName(u"Name")->SetAsString(u"fixed");
            action = answer;
        }
    } h;
    ds.OnPostError = {&h, &Handler::OnError};
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsInsert);
    // daAbort turns the database error into EAbort, while daFail above let the original error
    // reach the caller.
    h.answer = daAbort;
    EXPECT_THROW(ds.Post(), EAbort);
    h.answer = daRetry;
    ds.Post();
    // One call for each failed attempt: fail, abort, retry. The repeated post inside the third
    // Post succeeds, so there is no fourth call.
    EXPECT_EQ(h.calls, 3);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"fixed");
}

// The steps build on each other: closed, then open and empty, then holding one record in browse
// state. Each message depends on the state reached so far, so moving a line changes which check
// answers first.
TEST_F(DbTest, ThePlatformsErrorTextsVerbatim) {
    EXPECT_EQ(ErrorOf([&] { ds.Edit(); }), u"Cannot perform this operation on a closed dataset");
    ds.Open();
    EXPECT_EQ(ErrorOf([&] { ds.Delete(); }), u"Cannot perform this operation on an empty dataset");
    EXPECT_EQ(ErrorOf([&] { ds.FieldByName(u"Nope"); }), u"Field 'Nope' not found");
    ds.AppendRecord({1, u"A"});
    EXPECT_EQ(ErrorOf([&] { ds.FieldByName(u"Name")->SetAsString(u"x"); }),
              u"Dataset not in edit or insert mode");
    EXPECT_EQ(ErrorOf([&] { ds.FieldByName(u"Name")->SetFieldName(u"Other"); }),
              u"Cannot perform this operation on an open dataset");
    TField* name = ds.FieldByName(u"Name");
    name->SetReadOnly(true);
    // From here on the messages about this field name it by its display label, 'Full name', and no
    // longer by its field name.
    name->SetDisplayLabel(u"Full name");
    ds.Edit();
    EXPECT_EQ(ErrorOf([&] { name->SetAsString(u"x"); }), u"Field 'Full name' cannot be modified");
    ds.Cancel();
    name->SetReadOnly(false);
    name->SetRequired(true);
    ds.Append();
    EXPECT_EQ(ErrorOf([&] { ds.Post(); }), u"Field 'Full name' must have a value");
    ds.Cancel();
    ds.Close();
    ds.ReadOnlyDataSet = true;
    // A dataset with a name puts it before its messages, as in "People: Field 'X' not found". The
    // same errors above came without a prefix because the name was still empty.
    ds.SetName(u"People");
    ds.Open();
    EXPECT_EQ(ErrorOf([&] { ds.Append(); }), u"People: Cannot modify a read-only dataset");
    EXPECT_EQ(ErrorOf([&] { ds.FieldByName(u"X"); }), u"People: Field 'X' not found");
    EXPECT_EQ(ErrorOf([&] { ds.FieldByName(u"ID")->SetAsString(u"5"); }),
              u"People: Dataset not in edit or insert mode");
}

TEST_F(DbTest, AFailingOpenReportsItsFirstErrorAndLeavesTheDatasetClosed) {
    // a persistent field of another type than the column
    auto* f = new TStringField(&ds);
    // The field is made by hand before the opening, so Open has to match it against the column of
    // the same name. A string field on an integer column cannot be bound, and what the opening had
    // begun must be undone: no buffer may stay allocated.
    f->SetFieldName(u"ID");
    f->SetDataSet(&ds);
    ds.Columns = {{u"ID", ftInteger}};
    EXPECT_EQ(ErrorOf([&] { ds.Open(); }),
              u"Type mismatch for field 'ID', expecting: String actual: Integer");
    EXPECT_EQ(ds.State(), dsInactive);
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.LiveBuffers(), 0);
}

TEST_F(DbTest, AClosingThatALinkRefusesClosesTheDatasetAllTheSame) {
    TDataSource src;
    src.SetDataSet(&ds);
    Fill(3);
    TRefusingLink link;
    link.SetDataSource(&src);
    ds.Log.clear();
    // The link's error reaches the caller, but only after the closing was carried through: the
    // dataset is inactive, InternalClose was called and the buffers are freed.
    EXPECT_EQ(ErrorOf([&] { ds.Close(); }), u"refused");
    EXPECT_FALSE(ds.Active());
    EXPECT_NE(std::find(ds.Log.begin(), ds.Log.end(), "InternalClose"), ds.Log.end());
    EXPECT_EQ(ds.LiveBuffers(), 0);
    // the fields made for the old columns went with the cursor: the next opening makes them for the new ones
    ds.Rows.clear();
    // Adding a column, and taking it away again, shows whether the automatic fields are rebuilt.
    // Fields left over from the refused closing would lack Extra in the first opening or keep it
    // in the second.
    ds.Columns.push_back({u"Extra", ftInteger});
    ds.Open();
    EXPECT_NE(ds.FindField(u"Extra"), nullptr);
    ds.Close();
    ds.Columns.pop_back();
    ds.Open();
    EXPECT_EQ(ds.FindField(u"Extra"), nullptr);
    EXPECT_EQ(ds.FieldCount(), 4);
}

// ---- the buffer window ------------------------------------------------------------------------------------

TEST_F(DbTest, TheWindowFollowsScrollingAndAnswersDistances) {
    TDataSource src;
    TRecordingLink link;
    // The window is as large as the attached link asks for, three rows here. ActiveRecord is the
    // row of the current record within it, counted from 0.
    link.SetBufferCount(3);
    link.SetDataSource(&src);
    src.SetDataSet(&ds);
    Fill(10);
    EXPECT_EQ(ds.BufferCount(), 3);
    EXPECT_EQ(WindowIDs(), (std::vector<Integer>{1, 2, 3}));
    EXPECT_EQ(ds.ActiveRecord(), 0);
    link.Take();

    // MoveBy answers how far it really moved. From record 1 to record 3 the window 1, 2, 3 stays,
    // and only the active row goes from 0 to 2.
    EXPECT_EQ(ds.MoveBy(2), 2);
    EXPECT_EQ(ds.ActiveRecord(), 2);
    EXPECT_EQ(link.Take(), (Log{"CheckBrowseMode", "Scrolled 0"})); // inside the window
    EXPECT_EQ(ds.MoveBy(1), 1); // past the window: it scrolls by one record
    EXPECT_EQ(WindowIDs(), (std::vector<Integer>{2, 3, 4}));
    EXPECT_EQ(ds.ActiveRecord(), 2);
    EXPECT_EQ(link.ActiveRecord(), 2);
    // The number told to the link is how many rows the window moved, not how many records the
    // dataset did. Here the two are both 1; for the MoveBy(2) above it was 0.
    EXPECT_EQ(link.Take(), (Log{"CheckBrowseMode", "Scrolled 1"}));
    EXPECT_EQ(CurrentID(), 4);
    EXPECT_EQ(ds.MoveBy(3), 3);
    EXPECT_EQ(link.Take(), (Log{"CheckBrowseMode", "Scrolled 3"}));

    // From record 7 only three records are left, so the answer is 3 and not 100. A further
    // MoveBy(1) at the end answers 0.
    EXPECT_EQ(ds.MoveBy(100), 3); // to the last record, then the end
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(CurrentID(), 10);
    EXPECT_EQ(WindowIDs(), (std::vector<Integer>{8, 9, 10}));
    EXPECT_EQ(ds.MoveBy(1), 0);
    // Going back from 10 to 6 moves the window no further than needed: 6 becomes its top row,
    // giving 6, 7, 8 with active row 0. Forward moves leave the record in the bottom row instead.
    EXPECT_EQ(ds.MoveBy(-4), -4);
    EXPECT_EQ(CurrentID(), 6);
    EXPECT_EQ(WindowIDs(), (std::vector<Integer>{6, 7, 8}));
    EXPECT_EQ(ds.ActiveRecord(), 0);
    EXPECT_EQ(ds.MoveBy(-100), -5);
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(CurrentID(), 1);

    ds.Last();
    EXPECT_EQ(WindowIDs(), (std::vector<Integer>{8, 9, 10}));
    EXPECT_EQ(ds.ActiveRecord(), 2);
    EXPECT_TRUE(ds.Eof());
    ds.Close();
}

TEST_F(DbTest, ResyncRefillsTheWindowAroundTheCurrentRecord) {
    TDataSource src;
    TRecordingLink link;
    link.SetBufferCount(5);
    link.SetDataSource(&src);
    src.SetDataSet(&ds);
    Fill(20);
    ds.MoveBy(8); // record 9 in the last row of the window 5..9
    EXPECT_EQ(WindowIDs(), (std::vector<Integer>{5, 6, 7, 8, 9}));
    // records change under the dataset: Refresh keeps the current record in its row
    ds.Rows.erase(ds.Rows.begin() + 5); // record 6
    ds.Refresh();
    EXPECT_EQ(WindowIDs(), (std::vector<Integer>{4, 5, 7, 8, 9}));
    EXPECT_EQ(ds.ActiveRecord(), 4);
    EXPECT_EQ(CurrentID(), 9);

    // going to a bookmark centres the record
    ds.First();
    // Twelve steps from record 1 reach record 14 and not 13, because record 6 is gone by now.
    ds.MoveBy(12);
    const TBookmark b = ds.GetBookmark();
    ds.First();
    ds.GotoBookmark(b);
    EXPECT_EQ(CurrentID(), 14);
    // In a window of five the middle row is 2, so two records are read before 14 and two after it:
    // 12 to 16.
    EXPECT_EQ(ds.ActiveRecord(), 2);
    EXPECT_EQ(WindowIDs(), (std::vector<Integer>{12, 13, 14, 15, 16}));

    // everything gone: an empty window
    ds.Rows.clear();
    ds.Refresh();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.Bof());
    ds.Close();
}

TEST_F(DbTest, BufferCountGrowsAndShrinksWithTheLinks) {
    TDataSource src;
    src.SetDataSet(&ds);
    Fill(10);
    // A data source alone, with no link asking for rows, leaves the window at a single record.
    EXPECT_EQ(ds.BufferCount(), 1);
    ds.MoveBy(4);
    TRecordingLink wide;
    wide.SetDataSource(&src);
    // Growing the window while the dataset is open keeps the current record. Record 5 must still
    // be the one in the active row, whichever row that is after the refill.
    wide.SetBufferCount(4);
    EXPECT_EQ(ds.BufferCount(), 4);
    EXPECT_EQ(CurrentID(), 5);
    EXPECT_EQ(ds.BufferedRecordCount(), 4);
    EXPECT_EQ(ds.BufferID(ds.ActiveRecord()), 5);
    wide.SetBufferCount(2);
    EXPECT_EQ(ds.BufferCount(), 2);
    EXPECT_EQ(CurrentID(), 5);
    // With two rows the valid rows are 0 and 1. The active row has to be brought inside the
    // smaller window without changing the record it shows.
    EXPECT_LE(ds.ActiveRecord(), 1);
    wide.SetDataSource(nullptr);
    EXPECT_EQ(ds.BufferCount(), 1);
    EXPECT_EQ(CurrentID(), 5);
    ds.Close();
}

TEST_F(DbTest, InsertAndAppendPlaceTheNewRecordInTheWindow) {
    TDataSource src;
    TRecordingLink link;
    link.SetBufferCount(4);
    link.SetDataSource(&src);
    src.SetDataSet(&ds);
    Fill(6);
    ds.MoveBy(2);
    // Insert places the new record before the current one. With record 3 current the order becomes
    // 1, 2, 100, 3, 4, 5, 6, which the Prior to 2 and the MoveBy(2) to 3 then confirm.
    ds.Insert();
    ds.FieldByName(u"ID")->SetAsInteger(100);
    ds.Post();
    EXPECT_EQ(CurrentID(), 100);
    ds.Prior();
    EXPECT_EQ(CurrentID(), 2);
    ds.MoveBy(2);
    EXPECT_EQ(CurrentID(), 3);
    ds.Append();
    // An appended record takes the bottom row of the four-row window, with the last stored records
    // above it.
    EXPECT_EQ(ds.ActiveRecord(), 3);
    ds.FieldByName(u"ID")->SetAsInteger(200);
    ds.Post();
    EXPECT_EQ(CurrentID(), 200);
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecordCount(), 8);
    EXPECT_EQ(ds.Rows.back().ID, ds.BufferID(ds.ActiveRecord()));
    // InsertRecord also goes before the current record, here 200, so one Next from 300 leads back
    // to it.
    ds.InsertRecord({300, u"Inserted"});
    EXPECT_EQ(CurrentID(), 300);
    ds.Next();
    EXPECT_EQ(CurrentID(), 200);
    ds.Close();
}

TEST_F(DbTest, RecNoRecordCountAndSetRecNo) {
    Fill(5);
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.RecNo(), 1);
    // RecNo counts from 1, so 4 is the fourth record, while ActiveRecord counts window rows from
    // 0.
    ds.SetRecNo(4);
    EXPECT_EQ(CurrentID(), 4);
    EXPECT_EQ(ds.RecNo(), 4);
    ds.SetRecNo(9); // outside: nothing happens
    EXPECT_EQ(CurrentID(), 4);
}

// ---- bookmarks --------------------------------------------------------------------------------------------

TEST_F(DbTest, BookmarksGoBackCompareAndTurnInvalidWhenTheirRecordGoes) {
    Fill(5);
    ds.MoveBy(3);
    const TBookmark b4 = ds.GetBookmark();
    ASSERT_EQ(b4.size(), 4u);
    ds.First();
    const TBookmark b1 = ds.Bookmark();
    // The order is that of the records: negative when the first bookmark stands earlier, positive
    // when later, 0 when equal. Two empty bookmarks are equal as well.
    EXPECT_EQ(ds.CompareBookmarks(b1, b4), -1);
    EXPECT_EQ(ds.CompareBookmarks(b4, b1), 1);
    EXPECT_EQ(ds.CompareBookmarks(b4, b4), 0);
    EXPECT_EQ(ds.CompareBookmarks(TBookmark(), TBookmark()), 0);
    ds.GotoBookmark(b4);
    EXPECT_EQ(CurrentID(), 4);
    EXPECT_TRUE(ds.BookmarkValid(b4));
    // Deleting record 4 makes its successor current. The bookmark of the deleted record must not
    // quietly lead to record 5, which now takes its place.
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(b4));
    EXPECT_EQ(CurrentID(), 5);
    EXPECT_EQ(ErrorOf([&] { ds.GotoBookmark(b4); }), u"Bookmark not found");
    EXPECT_EQ(CurrentID(), 5); // never silently another record
    // FreeBookmark empties the variable it is given, so a copy is passed and b1 keeps its value.
    TBookmark copy = b1;
    ds.FreeBookmark(copy);
    EXPECT_TRUE(copy.empty());
    // no bookmark while inserting a record that is not stored yet
    ds.Insert();
    EXPECT_TRUE(ds.GetBookmark().empty());
    ds.Cancel();
}

// ---- searching --------------------------------------------------------------------------------------------

TEST_F(DbTest, LocateMatchesWithOptionsAndScrollsOnlyWhenItFinds) {
    Fill(5);
    ds.Edit();
    ds.FieldByName(u"Name")->SetAsString(u"Žofia Nováková");
    ds.Post();
    ds.Last();
    TEventRecorder ev;
    ev.Attach(&ds);
    // The cases run in order on the same dataset and each starts where the one before ended. A
    // case that finds nothing therefore expects the id of its predecessor: 'name3' in lower case
    // fails and leaves the dataset on 3.
    struct Case {
        String fields;
        Variant values;
        TLocateOptions options;
        bool found;
        Integer id; // where the dataset stands afterwards
    } cases[] = {
        {u"Name", Variant(u"Name3"), 0, true, 3},
        {u"Name", Variant(u"name3"), 0, false, 3},
        {u"Name", Variant(u"name2"), loCaseInsensitive, true, 2},
        {u"Name", Variant(u"žofia"), loCaseInsensitive | loPartialKey, true, 1},
        {u"Name", Variant(u"Žofia"), 0, false, 1},
        {u"ID", Variant(4), 0, true, 4},
        {u"ID;Name", VarArrayOf({5, u"Name5"}), 0, true, 5},
        {u"ID;Name", VarArrayOf({5, u"Name4"}), 0, false, 5},
        {u"Amount", Variant(20.0), loPartialKey, true, 2}, // options do not touch numbers
    };
    // With several fields each value of the array must match in the same record: ID 5 with Name5
    // is found, ID 5 with Name4 is not, though both values occur in the data.
    for (const Case& c : cases) {
        ev.Take();
        const Integer before = CurrentID();
        EXPECT_EQ(ds.Locate(c.fields, c.values, c.options), c.found) << ToUtf8(c.fields);
        EXPECT_EQ(CurrentID(), c.id) << ToUtf8(c.fields);
        // The starting record is taken before the search, because scroll events are due only when
        // a match was found on another record.
        if (c.found && before != c.id)
            EXPECT_EQ(ev.Take(), (Log{"BeforeScroll", "AfterScroll"}));
        else
            EXPECT_EQ(ev.Take(), Log{}) << "a Locate that does not move fires no scroll event";
    }
    EXPECT_EQ(ErrorOf([&] { ds.Locate(u"Nope", 1, 0); }), u"Field 'Nope' not found");
}

TEST_F(DbTest, LookupAnswersWithoutMoving) {
    Fill(4);
    ds.MoveBy(2);
    EXPECT_EQ(ds.Lookup(u"ID", 4, u"Name").AsString(), u"Name4");
    // Several result fields, separated by semicolons, come back as one array in the order they
    // were named. No match gives Null, and the current record stays 3 throughout.
    const Variant two = ds.Lookup(u"Name", u"Name2", u"ID;Amount");
    EXPECT_EQ(VarArrayGet(two, {0}).AsInteger(), 2);
    EXPECT_EQ(VarArrayGet(two, {1}).AsDouble(), 20.0);
    EXPECT_TRUE(VarIsNull(ds.Lookup(u"ID", 99, u"Name")));
    EXPECT_EQ(CurrentID(), 3);
}

// ---- filters ----------------------------------------------------------------------------------------------

namespace {
// The application's OnException, as a program assigns it.
struct TAppErrors : TObject {
    std::vector<String> Messages;
    std::vector<TObject*> Senders;
    // Both lists grow together, so the same index in each belongs to the same error.
    void Heard(TObject* sender, Exception* e) {
        Senders.push_back(sender);
        Messages.push_back(e->Message());
    }
};

// Accepts even IDs. It expects the dataset in dsFilter, the state in which the handler's field
// reads refer to the record under test and not to the current one.
struct TEvenFilter : TObject {
    int calls = 0;
    bool raise = false;
    void Filter(TDataSet* ds, bool& accept) {
        ++calls;
        EXPECT_EQ(ds->State(), dsFilter);
        accept = ds->FieldByName(u"ID")->AsInteger() % 2 == 0;
        // The error comes after accept was set. Record 4 has already been accepted by then, which
        // is why it still appears in the walk when raise is on.
        if (raise && ds->FieldByName(u"ID")->AsInteger() == 4) throw EConvertError(u"bad row");
    }
};
// A global list, because SetDBExceptionHandler is given a plain function here and not a method
// with an object to write to.
std::vector<String> gHandled;
void RecordHandled(TObject*, const Exception& e) {
    gHandled.push_back(e.Message());
}
} // namespace

TEST_F(DbTest, FilteredWalksOnlyAcceptedRecords) {
    Fill(6);
    TEvenFilter filter;
    ds.SetOnFilterRecord({&filter, &TEvenFilter::Filter});
    ds.SetFiltered(true);
    // Under a filter the record numbers no longer describe the positions a user walks through, so
    // the dataset does not claim to be sequenced.
    EXPECT_FALSE(ds.IsSequenced());
    std::vector<Integer> seen;
    for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(CurrentID());
    EXPECT_EQ(seen, (std::vector<Integer>{2, 4, 6}));
    ds.Last();
    EXPECT_EQ(CurrentID(), 6);
    ds.Prior();
    EXPECT_EQ(CurrentID(), 4);
    // a bookmark of a record the filter hides is no valid bookmark
    ds.SetFiltered(false);
    // The comma operator runs Locate first and then takes the bookmark of the record found. This
    // needs the filter off, as record 3 is odd and would be hidden.
    const TBookmark b3 = (ds.Locate(u"ID", 3, 0), ds.GetBookmark());
    ds.SetFiltered(true);
    EXPECT_FALSE(ds.BookmarkValid(b3));
    EXPECT_THROW(ds.GotoBookmark(b3), EDatabaseError);

    // an error of the handler goes to the application and the record is judged by Accept so far
    gHandled.clear();
    SetDBExceptionHandler(&RecordHandled);
    filter.raise = true;
    seen.clear();
    for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(CurrentID());
    EXPECT_EQ(seen, (std::vector<Integer>{2, 4, 6}));
    EXPECT_FALSE(gHandled.empty());
    EXPECT_EQ(gHandled[0], u"bad row");
    // without a handler of its own the dataset's errors reach the application's OnException
    SetDBExceptionHandler(nullptr);
    TAppErrors app;
    SetApplicationOnException(TExceptionEvent(&app, &TAppErrors::Heard));
    for (ds.First(); !ds.Eof(); ds.Next()) {
    }
    // app is a local object, so the event must be cleared before it goes out of scope; a later
    // error would otherwise call into a dead object.
    SetApplicationOnException(TExceptionEvent());
    ASSERT_FALSE(app.Messages.empty());
    EXPECT_EQ(app.Messages[0], u"bad row");
    EXPECT_EQ(app.Senders[0], &ds);
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 6);
}

// ---- calculated and lookup fields -------------------------------------------------------------------------

namespace {
struct TCalc : TObject {
    int changes = 0;
    void Calc(TDataSet* ds) {
        // The calculation runs in dsCalcFields when a record is read, and may run in the edit or
        // insert state when a data field is changed.
        EXPECT_TRUE(ds->State() == dsCalcFields || ds->State() == dsEdit || ds->State() == dsInsert);
        TField* amount = ds->FieldByName(u"Amount");
        // A null Amount leaves Double unset, so the calculated field is null too and does not show
        // 0.
        if (!amount->IsNull()) ds->FieldByName(u"Double")->SetAsFloat(amount->AsFloat() * 2);
    }
    void Changed(TField*) { ++changes; }
};
} // namespace

TEST_F(DbTest, CalculatedFieldsFollowTheRecordAndItsEdits) {
    // persistent fields: the data fields and one calculated field
    ds.Columns.clear();
    auto add = [&](TField* f, const String& name) {
        f->SetFieldName(name);
        f->SetDataSet(&ds);
        return f;
    };
    add(new TIntegerField(&ds), u"ID");
    add(new TFloatField(&ds), u"Amount");
    TField* dbl = add(new TFloatField(&ds), u"Double");
    dbl->SetFieldKind(fkCalculated);
    TCalc calc;
    ds.OnCalcFields = {&calc, &TCalc::Calc};
    dbl->OnChange = {&calc, &TCalc::Changed};
    ds.Open();
    EXPECT_EQ(ds.FieldDefs()->Count(), 2); // made from the data fields
    EXPECT_EQ(dbl->FieldNo(), -1);
    EXPECT_EQ(ds.CalcFieldsSize(), 9);
    ds.AppendRecord({1, 2.5});
    ds.AppendRecord({2, 4.0});
    ds.First();
    EXPECT_EQ(dbl->AsFloat(), 5.0);
    ds.Next();
    EXPECT_EQ(dbl->AsFloat(), 8.0);
    EXPECT_FALSE(dbl->CanModify());
    ds.Edit();
    // The reads and appends before may have counted changes already, so the counter starts afresh
    // for the one edit that follows.
    calc.changes = 0;
    ds.FieldByName(u"Amount")->SetAsFloat(10);
    EXPECT_EQ(dbl->AsFloat(), 20.0); // recalculated on the change of a data field
    EXPECT_GE(calc.changes, 1);
    // Cancelling restores Amount to 4.0, and the calculated value must follow it from 20.0 back to
    // 8.0 without another edit.
    ds.Cancel();
    EXPECT_EQ(dbl->AsFloat(), 8.0);
    ds.Close();
}

namespace {
// Refuses the calculation of one record, once.
struct TRefusedCalc : TObject {
    Integer refuse = 0;
    void Calc(TDataSet* ds) {
        const Integer id = ds->FieldByName(u"ID")->AsInteger();
        if (id == refuse) {
            // Cleared before the throw, so the next calculation of the same record succeeds. 0
            // matches no record, as the IDs run from 1 to 5.
            refuse = 0;
            throw EDatabaseError(u"refused");
        }
        ds->FieldByName(u"Double")->SetAsInteger(id * 2);
    }
};
} // namespace

// A calculation refused while a move fills the window: the move fails, and the next one starts from the
// record shown, not from the one whose reading failed (which would be passed over).
TEST_F(DbTest, AMoveAfterARefusedCalculationPassesNoRecordOver) {
    // Shown is the record expected after the refused move, After the one expected after the next
    // move. The calculated field is compared too, to prove that the second attempt really
    // calculated that record.
    struct TCase {
        const char* Name;
        std::function<void(TDataSet&)> Before; // to where the refused move starts
        Integer Refuse;
        std::function<void(TDataSet&)> Refused, Then;
        Integer Shown, After;
    };
    const auto first = [](TDataSet& d) { d.First(); };
    const auto last = [](TDataSet& d) { d.Last(); };
    const auto next = [](TDataSet& d) { d.Next(); };
    const auto prior = [](TDataSet& d) { d.Prior(); };
    // In the third case First and Next put record 2 in the bottom row of a two-row window. The
    // next move has to read record 3, which is refused, so 2 stays current; the move after it must
    // reach 3 and not 4.
    const TCase cases[] = {
        {"Last, then Prior", first, 4, last, prior, 5, 4},
        {"First, then Next", last, 2, first, next, 1, 2},
        {"Next past the window, then Next", [](TDataSet& d) { d.First(), d.Next(); }, 3, next, next, 2, 3},
        {"Prior past the window, then Prior", [](TDataSet& d) { d.Last(), d.Prior(); }, 3, prior, prior, 4, 3},
    };
    ds.Columns = {{u"ID", ftInteger}};
    TField* id = DefaultFieldClass(ftInteger)(&ds);
    id->SetFieldName(u"ID");
    id->SetDataSet(&ds);
    TField* dbl = new TIntegerField(&ds);
    dbl->SetFieldName(u"Double");
    dbl->SetFieldKind(fkCalculated);
    dbl->SetDataSet(&ds);
    TRefusedCalc calc;
    ds.OnCalcFields = {&calc, &TRefusedCalc::Calc};
    ds.Open();
    for (Integer i = 1; i <= 5; ++i) ds.AppendRecord({i});
    TDataSource src;
    TRecordingLink link;
    // Two rows make the window small enough that the moves have to read further records, which is
    // where the calculation gets refused.
    link.SetBufferCount(2);
    link.SetDataSource(&src);
    src.SetDataSet(&ds);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Before(ds);
        calc.refuse = c.Refuse;
        EXPECT_THROW(c.Refused(ds), EDatabaseError);
        EXPECT_EQ(CurrentID(), c.Shown);
        c.Then(ds);
        EXPECT_EQ(CurrentID(), c.After);
        EXPECT_EQ(dbl->AsInteger(), c.After * 2);
    }
    // The source and its link are local while ds outlives this test body, so they are detached
    // before the dataset is closed.
    src.SetDataSet(nullptr);
    ds.Close();
}

TEST_F(DbTest, LookupFieldsReadTheirValueFromTheLookupDataset) {
    TTestDataSet countries;
    countries.Columns = {{u"Code", ftString, 2}, {u"Country", ftWideString, 30}};
    countries.Open();
    countries.AppendRecord({u"SK", u"Slovensko"});
    countries.AppendRecord({u"CZ", u"Česko"});
    countries.Close();

    ds.Columns = {{u"ID", ftInteger}, {u"Code", ftString, 2}};
    // The data fields are made by hand from the columns, because a dataset given a persistent
    // lookup field does not add automatic fields for the rest.
    for (const TTestColumn& c : ds.Columns) {
        TField* f = DefaultFieldClass(c.Type)(&ds);
        f->SetFieldName(c.Name);
        f->SetSize(c.Size);
        f->SetDataSet(&ds);
    }
    auto* country = new TWideStringField(&ds);
    country->SetFieldName(u"CountryName");
    country->SetSize(30);
    country->SetFieldKind(fkLookup);
    country->SetDataSet(&ds);
    // The lookup field knows neither its dataset nor its keys yet, so the opening fails. It must
    // leave the dataset closed, since the properties are filled in next and Open is called again.
    EXPECT_THROW(ds.Open(), EDatabaseError); // incomplete lookup definition
    EXPECT_FALSE(ds.Active());

    country->SetLookupDataSet(&countries);
    country->SetKeyFields(u"Code");
    country->SetLookupKeyFields(u"Code");
    country->SetLookupResultField(u"Country");
    ds.Open(); // opens the lookup dataset
    EXPECT_TRUE(countries.Active());
    ds.AppendRecord({1, u"CZ"});
    ds.AppendRecord({2, u"SK"});
    ds.AppendRecord({3, u"AT"});
    ds.First();
    EXPECT_EQ(country->AsString(), u"Česko");
    ds.Next();
    EXPECT_EQ(country->DisplayText(), u"Slovensko");
    ds.Next();
    // No country has the code AT. A key without a match gives a null field and no error.
    EXPECT_TRUE(country->IsNull());
    ds.Close();
    // The cache is switched while the dataset is closed. The appended records survive the closing,
    // so the same first record must show the same country as without the cache.
    country->SetLookupCache(true);
    ds.Open();
    ds.First();
    EXPECT_EQ(country->AsString(), u"Česko");
    ds.Close();
}

TEST_F(DbTest, IncompleteLookupDefinitionRefusesToOpen) {
    auto* id = new TIntegerField(&ds);
    id->SetFieldName(u"ID");
    id->SetDataSet(&ds);
    auto* look = new TStringField(&ds);
    look->SetFieldName(u"Looked");
    look->SetFieldKind(fkLookup);
    look->SetDataSet(&ds);
    // The single column matches the ID field, so the missing lookup settings are the only reason
    // left for the opening to fail.
    ds.Columns = {{u"ID", ftInteger}};
    EXPECT_EQ(ErrorOf([&] { ds.Open(); }), u"Lookup information for field 'Looked' is incomplete");
    EXPECT_FALSE(ds.Active());
}

// ---- controls disabled ------------------------------------------------------------------------------------

TEST_F(DbTest, DisabledControlsHearOneChangeWhenEnabledAgain) {
    TDataSource src;
    TRecordingLink link;
    link.SetDataSource(&src);
    src.SetDataSet(&ds);
    Fill(5);
    link.Take();
    // Disabling is counted: after two calls the first EnableControls still tells the links
    // nothing, and only the second does. The two moves, the edit and the post are then told as a
    // single DataSetChanged.
    ds.DisableControls();
    ds.DisableControls();
    ds.Next();
    ds.Next();
    ds.Edit();
    ds.FieldByName(u"Name")->SetAsString(u"x");
    ds.Post();
    EXPECT_TRUE(ds.ControlsDisabled());
    EXPECT_EQ(link.Take(), Log{});
    ds.EnableControls();
    EXPECT_EQ(link.Take(), Log{});
    ds.EnableControls();
    EXPECT_EQ(link.Take(), (Log{"DataSetChanged"}));
    ds.Close();
}

TEST_F(DbTest, DestroyingAFieldTakesItOutOfItsDataset) {
    auto* f = new TIntegerField(&ds);
    f->SetFieldName(u"ID");
    f->SetDataSet(&ds);
    EXPECT_EQ(ds.FieldCount(), 1);
    // A field takes itself out of its dataset when destroyed, so neither the count nor a search by
    // name can reach the freed object.
    delete f;
    EXPECT_EQ(ds.FieldCount(), 0);
    EXPECT_EQ(ds.FindField(u"ID"), nullptr);
    // a duplicate name is refused
    auto* a = new TIntegerField(&ds);
    a->SetFieldName(u"A");
    a->SetDataSet(&ds);
    auto* b = new TIntegerField(&ds);
    // Field names are compared without regard to case: 'a' collides with 'A'. The message quotes
    // the name of the field that was refused.
    b->SetFieldName(u"a");
    EXPECT_EQ(ErrorOf([&] { b->SetDataSet(&ds); }), u"Duplicate field name 'a'");
    delete b;
}

TEST_F(DbTest, ADatasetLinkedBackToItsSourceIsRefused) {
    TDataSource src;
    // The dataset now takes its master from src. Giving src this same dataset would close a
    // circle, src to ds and back to src, so it is refused and src stays without a dataset.
    ds.Master = &src;
    EXPECT_EQ(ErrorOf([&] { src.SetDataSet(&ds); }), u"Circular datalinks are not allowed");
    EXPECT_EQ(src.DataSet(), nullptr);
    // src ends with this test while ds does not, so the pointer to it is taken back first.
    ds.Master = nullptr;
}

// ---- edge cases of editing --------------------------------------------------------------------------------

namespace {
struct TRefuse : TObject {
    void Validate(TField* f) {
        // During validation the field already answers with the new value, so throwing here refuses
        // the value being set and not the one stored before.
        if (f->AsInteger() == 13) throw EDatabaseError(u"unlucky");
    }
};
} // namespace

TEST_F(DbTest, EditingEdgeCases) {
    TEventRecorder ev;
    ev.Attach(&ds);
    ds.Open();
    ev.Take();
    // Edit of an empty dataset inserts
    ds.Edit();
    EXPECT_EQ(ds.State(), dsInsert);
    // Delete while inserting cancels the insert
    ds.Delete();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_TRUE(ds.IsEmpty());
    ev.Take();
    // Post outside the edit states
    EXPECT_EQ(ErrorOf([&] { ds.Post(); }), u"Dataset not in edit or insert mode");

    // a refused value stops AppendRecord and leaves the window as it was
    Fill(2);
    ds.Last();
    TRefuse refuse;
    ds.FieldByName(u"ID")->OnValidate = {&refuse, &TRefuse::Validate};
    // The refused ID ends the append halfway. The unfinished record is dropped, the dataset
    // returns to record 2 in browse state and the controls are enabled again; the AppendRecord
    // that follows shows that nothing was left pending.
    EXPECT_EQ(ErrorOf([&] { ds.AppendRecord({13, u"X"}); }), u"unlucky");
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(CurrentID(), 2);
    EXPECT_FALSE(ds.ControlsDisabled());
    ds.AppendRecord({3, u"C"});
    EXPECT_EQ(CurrentID(), 3);
    EXPECT_EQ(ds.RecordCount(), 3);

    // ClearFields empties the record being edited
    ds.Edit();
    ds.ClearFields();
    EXPECT_TRUE(ds.FieldByName(u"Name")->IsNull());
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"C");

    // cancelling an append on a dataset with records goes back to the last record
    ds.First();
    ds.Append();
    ds.Cancel();
    EXPECT_EQ(CurrentID(), 3);
    ds.Close();
}

TEST_F(DbTest, BlockReadWalksInItsOwnState) {
    TDataSource src;
    TRecordingLink link;
    link.SetDataSource(&src);
    src.SetDataSet(&ds);
    Fill(4);
    ds.SetBlockReadSize(10);
    EXPECT_EQ(ds.State(), dsBlockRead);
    // Drops whatever the link was told on entering block read, so that the list after the loop
    // covers the walk alone.
    link.Take();
    Integer sum = 0;
    for (; !ds.Eof(); ds.Next()) sum += CurrentID();
    // 1 + 2 + 3 + 4 = 10: each record was visited once. That this equals the block size set above
    // is a coincidence.
    EXPECT_EQ(sum, 10);
    EXPECT_EQ(link.Take(), Log{}); // the controls are not told record by record
    // A size of 0 ends block reading. The links hear one DataSetChanged for the whole walk and can
    // catch up with the new position.
    ds.SetBlockReadSize(0);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(link.Take(), (Log{"DataSetChanged"}));
    ds.Close();
}

// The links told after the one that refuses hear of the closing too.
TEST_F(DbTest, TheLinksAfterOneThatRefusesTheClosingHearOfItToo) {
    // The dataset must be open with records before the helper runs, or there would be no closing
    // for a link to refuse.
    Fill(3);
    ExpectTheLinksAfterARefusingOneToHearTheClosing(ds, u"Name");
}
