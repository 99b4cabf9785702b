// Loading, saving, copying the structure and locating in the memory dataset.
#include <gtest/gtest.h>

#include "datasets/MemDataSetTestSupport.h"
#include "controls/uQxWaitWin.h"
#include "platform/rtl/Interaction.h"
#include "runtime/iQRLMessageBox.h"

namespace {

std::vector<std::string> gWait;
Cardinal gNow = 0;
// The result that Show gives to whatever is asked through it; a test sets it to mrNo before the
// load that has to stop.
Integer gAnswer = mrYes;
std::vector<std::string> gAsked;

// Records what the thread's wait window shows, once per change of its texts.
class TRecordingBoard : public TQxWaitWinBoard {
    QX_CLASS(TRecordingBoard, TQxWaitWinBoard)
public:
    // The clock moves after the text is recorded and only for a new text, so showing the same
    // progress twice costs no time. After the texts for 500, 1000 and 1500 records gNow is 6000,
    // 12000 and 18000.
    void Show(TQxWaitWinItem* AItem) override {
        const std::string shown = ToUtf8(AItem->Caption) + "|" + ToUtf8(AItem->Text);
        if (!gWait.empty() && gWait.back() == shown) return;
        gWait.push_back(shown);
        if (AItem->Text.rfind(u"Nahraných", 0) == 0) gNow += 6000; // every 500 records take six seconds
    }
    void Hide() override {}
};

// The wait window was given back with the hiding delay of 100 ms.
void ExpectStopped() {
    // Has to run straight after the load, while the hiding delay is still pending; the count alone
    // would not tell that the window went into its delayed hiding.
    EXPECT_EQ(GetWaitWinManager()->Count(), 0);
    EXPECT_EQ(GetWaitWinManager()->State(), TQxWaitWinManager::wwHiding);
}
// Keeps the text and drops the caption and the buttons. Questions and plain notices that come
// through this entry land in the same list in the order they were shown, while ShowModal,
// ShowMessage and ShowSimple below record nothing.
Integer Show(const String&, const String& text, QRLMessageBox::TMsgDlgType, QRLMessageBox::TMsgDlgButtons, Integer,
             QRLMessageBox::TMsgDlgParams, bool, TQxForm*, Integer) {
    gAsked.push_back(ToUtf8(text));
    return gAnswer;
}
Integer ShowModal(TQxForm*, TQxForm*) { return 0; }
void ShowMessage(const String&, const String&, QRLMessageBox::TMsgDlgType, bool, TQxForm*, Integer) {}
void ShowSimple(const String&, TQxForm*) {}

// Puts the recording board, the dialog functions and the fake clock in place around each test.
// They are registered globally, so whatever SetUp installs TearDown has to take out again, or the
// next test would run with it.
class MemLoadTest : public MemTestBase {
protected:
    void SetUp() override {
        MemTestBase::SetUp();
        gWait.clear();
        gAsked.clear();
        gNow = 0;
        gAnswer = mrYes;
        // Ends wait items left over from before, so that the counts checked by ExpectStopped start
        // from zero.
        GetWaitWinManager()->StopAll();
        SetWaitWinBoard(IPtr<IQxWaitWinBoard>(QxNew<TRecordingBoard>()));
        fDialogs.ShowModal = &ShowModal;
        fDialogs.Show = &Show;
        fDialogs.ShowMessage = &ShowMessage;
        fDialogs.ShowSimpleMessage = &ShowSimple;
        RegisterDialogServices(&fDialogs);
        // A static hook shared by every TRxMemoryData, which is why a lambda without captures
        // reading the global gNow is enough.
        TRxMemoryData::LoadTickCount = [] { return gNow; };
    }
    void TearDown() override {
        // The hooks are removed before the base class tears down, in particular the dialog
        // services, which were registered by the address of a member that goes away with the
        // fixture.
        TRxMemoryData::LoadTickCount = nullptr;
        GetWaitWinManager()->StopAll();
        SetWaitWinBoard(GetNullWaitWinBoard());
        RegisterDialogServices(nullptr);
        MemTestBase::TearDown();
    }
    // A member and not a local of SetUp, because its address stays registered for the whole test.
    TQxDialogServices fDialogs;
};

TEST_F(MemLoadTest, CopyLoadsAllOrSomeRecordsWithTheSourcesStructure) {
    auto source = People(5);
    TRxMemoryData ds;
    // A count of 0 asks for all records. The last two arguments switch on the wait window and the
    // question about a long load; both are off here, hence the empty gWait at the end.
    EXPECT_EQ(ds.LoadFromDataSet(source.get(), 0, TRxMemoryData::lmCopy, false, false), 5);
    EXPECT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5}));
    ds.First();
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Name1");
    // a count starts at the source's current record
    source->SetRecNo(2);
    // Three records from record 2 on are 2, 3 and 4. The five records of the first load are gone,
    // so lmCopy replaces the contents and does not add to them.
    EXPECT_EQ(ds.LoadFromDataSet(source.get(), 3, TRxMemoryData::lmCopy, false, false), 3);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{2, 3, 4}));
    // Loading a dataset from itself does nothing and reports 0 records.
    EXPECT_EQ(ds.LoadFromDataSet(&ds, 0, TRxMemoryData::lmCopy, false, false), 0);
    // a closed source is closed again afterwards
    source->Close();
    // Closing a memory dataset drops its records, so the source is opened for the load, has
    // nothing to give, and the result is 0.
    EXPECT_EQ(ds.LoadFromDataSet(source.get(), 0, TRxMemoryData::lmAppend, false, false), 0);
    EXPECT_FALSE(source->Active());
    EXPECT_TRUE(gWait.empty());
}

// A record the dataset refuses ends the load: the records before it stay, the refused one is dropped, and the
// load cleans up as after any end.
TEST_F(MemLoadTest, ARefusedRecordEndsALoadOrASaveAndLeavesTheRecordsBeforeIt) {
    auto source = People(4);
    // The source is left on record 3, the one with the empty name. The load below still takes 1
    // and 2 first, because a count of 0 starts at the first record and not at the current one.
    source->SetRecNo(3);
    source->Edit();
    source->FieldByName(u"Name")->Clear();
    source->Post();
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"ID", ftInteger);
    ds.FieldDefs()->Add(u"Name", ftString, 20);
    ds.Open();
    // The fields exist only once the dataset is open, so the flag is set after Open. The source
    // has no such flag, which lets it post the empty name that ds then refuses.
    ds.FieldByName(u"Name")->SetRequired(true);
    EXPECT_THROW(ds.LoadFromDataSet(source.get(), 0, TRxMemoryData::lmAppend, true, false), EDatabaseError);
    // Browse state means that the half-filled record was cancelled; the checks on the controls
    // show that disabling them was undone on both datasets although the load ended with an
    // exception.
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_FALSE(source->ControlsDisabled());
    EXPECT_TRUE(source->Active());
    // The position goes to the first record after a failed load too.
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2}));
    ExpectStopped();
    // the same when saving into a dataset that refuses a record
    TRxMemoryData dest;
    dest.FieldDefs()->Add(u"ID", ftInteger);
    dest.FieldDefs()->Add(u"Name", ftString, 20);
    dest.Open();
    dest.FieldByName(u"Name")->SetRequired(true);
    EXPECT_THROW(source->SaveToDataSet(&dest, 0), EDatabaseError);
    EXPECT_EQ(dest.State(), dsBrowse);
    EXPECT_FALSE(dest.ControlsDisabled());
    EXPECT_FALSE(source->ControlsDisabled());
    EXPECT_EQ(Ids(dest), (std::vector<Integer>{1, 2}));
}

TEST_F(MemLoadTest, CopyStructureLeavesOutUnsupportedTypesAndAppendMatchesByName) {
    TRxMemoryData source;
    source.FieldDefs()->Add(u"ID", ftInteger);
    source.FieldDefs()->Add(u"Odd", ftLongWord);
    source.FieldDefs()->Add(u"Name", ftWideString, 10);
    TRxMemoryData ds;
    ds.CopyStructure(&source);
    EXPECT_EQ(ds.FieldCount(), 2);
    EXPECT_EQ(ds.FieldDefs()->IndexOf(u"Odd"), -1);
    ds.Open();
    // The structure can be replaced only while the dataset is closed.
    EXPECT_THROW(ds.CopyStructure(&source), EDatabaseError);
    // append: by name, unknown names skipped
    auto people = People(2);
    // The people records also carry an Amount, which ds has no field for; it is passed over and
    // both records still arrive.
    EXPECT_EQ(ds.LoadFromDataSet(people.get(), 0, TRxMemoryData::lmAppend, false, false), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Name1");
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(MemLoadTest, ProgressEveryFiveHundredRecordsAndTheLongLoadQuestion) {
    // 1600 records cross the 500 mark three times, and the last 100 bring no further text.
    auto source = People(1600);
    TRxMemoryData ds;
    EXPECT_EQ(ds.LoadFromDataSet(source.get(), 0, TRxMemoryData::lmCopy, true, false), 1600);
    EXPECT_EQ(gWait, (std::vector<std::string>{"Nahrávam|Nahrávajú sa dáta", "Nahrávam|Nahraných 500 záznamov",
                                               "Nahrávam|Nahraných 1000 záznamov",
                                               "Nahrávam|Nahraných 1500 záznamov"}));
    ExpectStopped();
    // The fake clock reached 18 seconds here, yet nothing was asked because the last argument was
    // false.
    EXPECT_TRUE(gAsked.empty());
    // asked once after ten seconds; Yes goes on
    gWait.clear();
    gNow = 0;
    // The same 18 seconds with the question switched on. The clock reads 6000 after the text for
    // 500, still under the limit, and 12000 after the text for 1000, so the limit is first passed
    // during the second half of the load.
    EXPECT_EQ(ds.LoadFromDataSet(source.get(), 0, TRxMemoryData::lmCopy, true, true), 1600);
    EXPECT_EQ(gAsked, (std::vector<std::string>{"Nahrávanie prebieha dlhšie ako 10 sekúnd, chcete pokračovať?"}));
    // No keeps what was loaded, tells why and aborts silently
    gAsked.clear();
    gNow = 0;
    gAnswer = mrNo;
    source->SetRecNo(7);
    // With No the load stops at 1500, the first multiple of 500 reached after the clock passed ten
    // seconds, and the remaining 100 records are left out. The notice goes through the same Show
    // entry as the question, so gAsked holds both in order.
    EXPECT_THROW(ds.LoadFromDataSet(source.get(), 0, TRxMemoryData::lmCopy, true, true), EAbort);
    EXPECT_EQ(gAsked, (std::vector<std::string>{"Nahrávanie prebieha dlhšie ako 10 sekúnd, chcete pokračovať?",
                                                "Z dôvodu prerušenia nebude zobrazený obsah úplný"}));
    EXPECT_EQ(ds.RecordCount(), 1500);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_TRUE(source->Active());
    ExpectStopped();
}

TEST_F(MemLoadTest, SaveWritesAllOrSomeRecordsIntoAnotherDataset) {
    auto ds = People(4);
    TRxMemoryData dest;
    dest.FieldDefs()->Add(u"ID", ftInteger);
    dest.FieldDefs()->Add(u"Name", ftString, 20);
    // The destination has definitions but is closed; saving opens it and leaves it open.
    EXPECT_EQ(ds->SaveToDataSet(&dest, 0), 4);
    EXPECT_TRUE(dest.Active());
    EXPECT_EQ(Ids(dest), (std::vector<Integer>{1, 2, 3, 4}));
    ds->SetRecNo(3);
    // Five records are asked for from record 3 of 4, so two are written, and they are added to the
    // four already there, which makes 6.
    EXPECT_EQ(ds->SaveToDataSet(&dest, 5), 2);
    EXPECT_EQ(dest.RecordCount(), 6);
    EXPECT_EQ(ds->SaveToDataSet(ds.get(), 0), 0);
    // assigning into a dataset that is not editing is refused
    EXPECT_THROW(AssignRecord(ds.get(), &dest, true), EDatabaseError);
    dest.Append();
    AssignRecord(ds.get(), &dest, false);
    EXPECT_EQ(dest.FieldByName(u"Name")->AsString(), ds->FieldByName(u"Name")->AsString());
    // Drops the record opened by Append, which was needed only to bring the dataset into an
    // editing state for AssignRecord.
    dest.Cancel();
}

// Each scroll event with the record current when it fired; the dataset changes a data link was told of.
struct TScrollLog : TObject {
    std::vector<std::string> Log;
    // The ID is read at the moment of the event: B carries the record being left and A the one
    // arrived at. An empty dataset has no ID to read and is logged as a dash.
    void Note(const char* what, TDataSet* d) {
        Log.push_back(what + (d->IsEmpty() ? std::string("-") : std::to_string(d->FieldByName(u"ID")->AsInteger())));
    }
    void B(TDataSet* d) { Note("B", d); }
    void A(TDataSet* d) { Note("A", d); }
};

// The notifications a data link receives, by number.
class TEventLink : public TDataLink {
public:
    std::vector<Integer> Events;

protected:
    // Records the event before handing it to the base class, so the order in Events is the order
    // of arrival even if the base handling leads to more events.
    void DataEvent(TDataEvent AEvent, NativeInt AInfo) override {
        Events.push_back(AEvent);
        TDataLink::DataEvent(AEvent, AInfo);
    }
};

// Compares two ways of searching. The reference run walks the records with DataSetLocateThrough
// and adds by hand the events around the walk; the other run calls Locate. Result, scroll events,
// link events and final record have to be equal, so Locate may take a shortcut only where a
// listener cannot tell the difference.
TEST_F(MemLoadTest, LocateFiresTheScrollEventsOfTheWalkThroughTheRecords) {
    // Builds the key for a search over two fields: a variant array with the bounds 0 to 1, its
    // values in the order of the field names.
    auto key2 = [](Integer id, const char16_t* name) {
        Variant keys = VarArrayCreate({0, 1}, varVariant);
        VarArrayPut(keys, Variant(id), {0});
        VarArrayPut(keys, Variant(String(name)), {1});
        return keys;
    };
    // Start is the record number the search begins from, with 0 leaving the position alone, as an
    // empty dataset has no record to go to. Options of 0 ask for an exact, case-sensitive match.
    const struct {
        Integer Records, Start;
        bool Filtered;
        const char16_t* Fields;
        Variant Key;
        TLocateOptions Options;
    } cases[] = {
        {5, 3, false, u"ID", Variant(3), 0},                                     // the current record
        {5, 1, false, u"Name", Variant(String(u"name4")), loCaseInsensitive},    // further on
        {5, 5, false, u"ID", Variant(2), 0},                                     // before the current one
        {5, 2, false, u"ID", Variant(9), 0},                                     // none: back where it started
        {5, 2, false, u"ID;Name", key2(4, u"Name4"), 0},                         // two keys
        {5, 4, true, u"ID", Variant(3), 0},                                      // filtered out
        {5, 4, true, u"ID", Variant(2), 0},                                      // filtered, found
        {0, 0, false, u"Unknown", Variant(1), 0},                                // empty: no field is looked up
    };
    for (const auto& c : cases) {
        // An array key has no single text, so the trace prints 0 in its place.
        SCOPED_TRACE(ToUtf8(String(c.Fields)) + " " + ToUtf8(VarToStr(VarIsArray(c.Key) ? Variant(0) : c.Key)) +
                     " from " + std::to_string(c.Start));
        TFilter even;
        struct TRun {
            bool Found;
            std::vector<std::string> Scrolls;
            std::vector<Integer> LinkEvents;
            Integer EndId;
        };
        // Each run builds its own dataset, so the reference walk cannot leave a position or a
        // state behind that the Locate run would start from.
        auto run = [&](bool walk, bool listen) {
            TRun r;
            auto ds = People(c.Records);
            if (c.Filtered) {
                ds->SetOnFilterRecord({&even, &TFilter::Even});
                ds->SetFiltered(true);
            }
            if (c.Start > 0) ds->SetRecNo(c.Start);
            TDataSource source;
            source.SetDataSet(ds.get());
            TEventLink link;
            link.SetDataSource(&source);
            TScrollLog scrolls;
            if (listen) {
                ds->BeforeScroll = {&scrolls, &TScrollLog::B};
                ds->AfterScroll = {&scrolls, &TScrollLog::A};
            }
            // Attaching the link, the start position and the filter are preparation; from here on
            // the list holds only what the search itself sends.
            link.Events.clear();
            if (walk) {
                // what the section's Locate does: the scroll before, the walk, and after a find the change
                // and the scroll after
                if (listen) ds->BeforeScroll(ds.get());
                r.Found = DataSetLocateThrough(ds.get(), c.Fields, c.Key, c.Options);
                if (r.Found) {
                    // Written straight into the list instead of being sent through the dataset: it
                    // is the one notification expected on top of those the walk has already
                    // caused.
                    link.Events.push_back(deDataSetChange);
                    if (listen) ds->AfterScroll(ds.get());
                }
            } else {
                r.Found = ds->Locate(c.Fields, c.Key, c.Options);
            }
            r.Scrolls = scrolls.Log;
            r.LinkEvents = link.Events;
            r.EndId = ds->IsEmpty() ? 0 : Id(*ds);
            // The link is detached after its events were copied into the result, so whatever
            // detaching sends it is not compared.
            link.SetDataSource(nullptr);
            return r;
        };
        // with scroll handlers, and without them (the stored records are searched in place)
        for (const bool listen : {true, false}) {
            // The data link stays attached in both rounds, so its events are compared even when no
            // scroll handler is set.
            const TRun expected = run(true, listen), actual = run(false, listen);
            EXPECT_EQ(actual.Found, expected.Found) << listen;
            EXPECT_EQ(actual.Scrolls, expected.Scrolls) << listen;
            EXPECT_EQ(actual.LinkEvents, expected.LinkEvents) << listen;
            EXPECT_EQ(actual.EndId, expected.EndId) << listen;
        }
    }
}

TEST_F(MemLoadTest, LocateFindsByOneOrMoreKeysAndTellsTheDataLinksAndTheScrollHandlersOfAFind) {
    auto ds = People(5);
    TScrollLog scrolls;
    ds->BeforeScroll = {&scrolls, &TScrollLog::B};
    ds->AfterScroll = {&scrolls, &TScrollLog::A};
    EXPECT_TRUE(ds->Locate(u"Name", Variant(String(u"name3")), loCaseInsensitive));
    EXPECT_EQ(Id(*ds), 3);
    // before, then First and two Next with their own events, then after
    EXPECT_EQ(scrolls.Log, (std::vector<std::string>{"B1", "B1", "A1", "B1", "A2", "B2", "A3", "A3"}));
    scrolls.Log.clear();
    // The current record is tried first: record 3 already matches, so there is no walk and only
    // the outer pair of events remains.
    EXPECT_TRUE(ds->Locate(u"ID", Variant(3), 0));
    EXPECT_EQ(scrolls.Log, (std::vector<std::string>{"B3", "A3"}));
    ds->BeforeScroll = {};
    ds->AfterScroll = {};
    // The stored text is Name3, and without loCaseInsensitive the lower-case key does not match
    // it. After both failed searches the position is still record 3.
    EXPECT_FALSE(ds->Locate(u"Name", Variant(String(u"name3")), 0));
    EXPECT_FALSE(ds->Locate(u"Name", Variant(String(u"Nothing")), 0));
    EXPECT_EQ(Id(*ds), 3);
    // partial key on text; numbers compare as values
    EXPECT_TRUE(ds->Locate(u"Name", Variant(String(u"Na")), loPartialKey));
    EXPECT_EQ(Id(*ds), 3);
    // loPartialKey has no effect on a number: 50.0 has to equal the whole amount, which it does on
    // record 5.
    EXPECT_TRUE(ds->Locate(u"Amount", Variant(50.0), loPartialKey));
    EXPECT_EQ(Id(*ds), 5);
    Variant keys = VarArrayCreate({0, 1}, varVariant);
    VarArrayPut(keys, Variant(2), {0});
    VarArrayPut(keys, Variant(String(u"Name2")), {1});
    EXPECT_TRUE(ds->Locate(u"ID;Name", keys, 0));
    EXPECT_EQ(Id(*ds), 2);
    // ID 2 and Name3 both exist, but in different records; a find needs all keys in one record.
    VarArrayPut(keys, Variant(String(u"Name3")), {1});
    EXPECT_FALSE(ds->Locate(u"ID;Name", keys, 0));
    EXPECT_THROW(ds->Locate(u"Unknown", Variant(1), 0), EDatabaseError);
    // filtered-out records are not found
    TFilter even;
    ds->SetOnFilterRecord({&even, &TFilter::Even});
    ds->SetFiltered(true);
    EXPECT_FALSE(ds->Locate(u"ID", Variant(3), 0));
    EXPECT_TRUE(ds->Locate(u"ID", Variant(4), 0));
    // the generic walk does the same on any dataset
    ds->SetFiltered(false);
    // Starts from record 1, so that finding record 5 needs the whole walk; the failed search after
    // it has to bring the position back to 5.
    ds->First();
    EXPECT_TRUE(DataSetLocateThrough(ds.get(), u"Name", Variant(String(u"Name5")), 0));
    EXPECT_EQ(Id(*ds), 5);
    EXPECT_FALSE(DataSetLocateThrough(ds.get(), u"Name", Variant(String(u"x")), 0));
    EXPECT_EQ(Id(*ds), 5);
}

} // namespace

namespace {

TEST_F(MemLoadTest, StructureOfAClosedMemoryDatasetCopiesWithoutOpeningIt) {
    TRxMemoryData source;
    source.FieldDefs()->Add(u"ID", ftInteger);
    source.FieldDefs()->Add(u"Name", ftString, 10);
    TRxMemoryData ds;
    // The definitions are enough for the copy, and the source stays closed.
    ds.CopyStructure(&source);
    EXPECT_FALSE(source.Active());
    EXPECT_EQ(ds.FieldCount(), 2);
    source.Open();
    source.AppendRecord({1, u"a"});
    EXPECT_EQ(source.RecordCount(), 1);
    source.Close();
    // A memory dataset keeps its records only while it is open.
    EXPECT_EQ(source.RecordCount(), 0);
}

} // namespace
