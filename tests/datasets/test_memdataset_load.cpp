// Loading, saving, copying the structure and locating in the memory dataset.
#include <gtest/gtest.h>

#include "datasets/MemDataSetTestSupport.h"
#include "controls/uQxWaitWin.h"
#include "platform/rtl/Interaction.h"
#include "runtime/iQRLMessageBox.h"

namespace {

std::vector<std::string> gWait;
Cardinal gNow = 0;
Integer gAnswer = mrYes;
std::vector<std::string> gAsked;

// Records what the thread's wait window shows, once per change of its texts.
class TRecordingBoard : public TQxWaitWinBoard {
    QX_CLASS(TRecordingBoard, TQxWaitWinBoard)
public:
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
    EXPECT_EQ(GetWaitWinManager()->Count(), 0);
    EXPECT_EQ(GetWaitWinManager()->State(), TQxWaitWinManager::wwHiding);
}
Integer Show(const String&, const String& text, QRLMessageBox::TMsgDlgType, QRLMessageBox::TMsgDlgButtons, Integer,
             QRLMessageBox::TMsgDlgParams, bool, TQxForm*, Integer) {
    gAsked.push_back(ToUtf8(text));
    return gAnswer;
}
Integer ShowModal(TQxForm*, TQxForm*) { return 0; }
void ShowMessage(const String&, const String&, QRLMessageBox::TMsgDlgType, bool, TQxForm*, Integer) {}
void ShowSimple(const String&, TQxForm*) {}

class MemLoadTest : public MemTestBase {
protected:
    void SetUp() override {
        MemTestBase::SetUp();
        gWait.clear();
        gAsked.clear();
        gNow = 0;
        gAnswer = mrYes;
        GetWaitWinManager()->StopAll();
        SetWaitWinBoard(IPtr<IQxWaitWinBoard>(QxNew<TRecordingBoard>()));
        fDialogs.ShowModal = &ShowModal;
        fDialogs.Show = &Show;
        fDialogs.ShowMessage = &ShowMessage;
        fDialogs.ShowSimpleMessage = &ShowSimple;
        RegisterDialogServices(&fDialogs);
        TRxMemoryData::LoadTickCount = [] { return gNow; };
    }
    void TearDown() override {
        TRxMemoryData::LoadTickCount = nullptr;
        GetWaitWinManager()->StopAll();
        SetWaitWinBoard(GetNullWaitWinBoard());
        RegisterDialogServices(nullptr);
        MemTestBase::TearDown();
    }
    TQxDialogServices fDialogs;
};

TEST_F(MemLoadTest, CopyLoadsAllOrSomeRecordsWithTheSourcesStructure) {
    auto source = People(5);
    TRxMemoryData ds;
    EXPECT_EQ(ds.LoadFromDataSet(source.get(), 0, TRxMemoryData::lmCopy, false, false), 5);
    EXPECT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5}));
    ds.First();
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Name1");
    // a count starts at the source's current record
    source->SetRecNo(2);
    EXPECT_EQ(ds.LoadFromDataSet(source.get(), 3, TRxMemoryData::lmCopy, false, false), 3);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{2, 3, 4}));
    EXPECT_EQ(ds.LoadFromDataSet(&ds, 0, TRxMemoryData::lmCopy, false, false), 0);
    // a closed source is closed again afterwards
    source->Close();
    EXPECT_EQ(ds.LoadFromDataSet(source.get(), 0, TRxMemoryData::lmAppend, false, false), 0);
    EXPECT_FALSE(source->Active());
    EXPECT_TRUE(gWait.empty());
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
    EXPECT_THROW(ds.CopyStructure(&source), EDatabaseError);
    // append: by name, unknown names skipped
    auto people = People(2);
    EXPECT_EQ(ds.LoadFromDataSet(people.get(), 0, TRxMemoryData::lmAppend, false, false), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Name1");
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(MemLoadTest, ProgressEveryFiveHundredRecordsAndTheLongLoadQuestion) {
    auto source = People(1600);
    TRxMemoryData ds;
    EXPECT_EQ(ds.LoadFromDataSet(source.get(), 0, TRxMemoryData::lmCopy, true, false), 1600);
    EXPECT_EQ(gWait, (std::vector<std::string>{"Nahrávam|Nahrávajú sa dáta", "Nahrávam|Nahraných 500 záznamov",
                                               "Nahrávam|Nahraných 1000 záznamov",
                                               "Nahrávam|Nahraných 1500 záznamov"}));
    ExpectStopped();
    EXPECT_TRUE(gAsked.empty());
    // asked once after ten seconds; Yes goes on
    gWait.clear();
    gNow = 0;
    EXPECT_EQ(ds.LoadFromDataSet(source.get(), 0, TRxMemoryData::lmCopy, true, true), 1600);
    EXPECT_EQ(gAsked, (std::vector<std::string>{"Nahrávanie prebieha dlhšie ako 10 sekúnd, chcete pokračovať?"}));
    // No keeps what was loaded, tells why and aborts silently
    gAsked.clear();
    gNow = 0;
    gAnswer = mrNo;
    source->SetRecNo(7);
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
    EXPECT_EQ(ds->SaveToDataSet(&dest, 0), 4);
    EXPECT_TRUE(dest.Active());
    EXPECT_EQ(Ids(dest), (std::vector<Integer>{1, 2, 3, 4}));
    ds->SetRecNo(3);
    EXPECT_EQ(ds->SaveToDataSet(&dest, 5), 2);
    EXPECT_EQ(dest.RecordCount(), 6);
    EXPECT_EQ(ds->SaveToDataSet(ds.get(), 0), 0);
    // assigning into a dataset that is not editing is refused
    EXPECT_THROW(AssignRecord(ds.get(), &dest, true), EDatabaseError);
    dest.Append();
    AssignRecord(ds.get(), &dest, false);
    EXPECT_EQ(dest.FieldByName(u"Name")->AsString(), ds->FieldByName(u"Name")->AsString());
    dest.Cancel();
}

TEST_F(MemLoadTest, LocateFindsByOneOrMoreKeysAndFiresScrollEventsOnlyWhenItMoves) {
    auto ds = People(5);
    struct TScrolls : TObject {
        Integer Before = 0, After = 0;
        void B(TDataSet*) { ++Before; }
        void A(TDataSet*) { ++After; }
    } scrolls;
    ds->BeforeScroll = {&scrolls, &TScrolls::B};
    ds->AfterScroll = {&scrolls, &TScrolls::A};
    EXPECT_TRUE(ds->Locate(u"Name", Variant(String(u"name3")), loCaseInsensitive));
    EXPECT_EQ(Id(*ds), 3);
    EXPECT_EQ(scrolls.Before, 1);
    EXPECT_EQ(scrolls.After, 1);
    EXPECT_FALSE(ds->Locate(u"Name", Variant(String(u"name3")), 0));
    EXPECT_FALSE(ds->Locate(u"Name", Variant(String(u"Nothing")), 0));
    EXPECT_EQ(Id(*ds), 3);
    EXPECT_EQ(scrolls.Before, 1);
    EXPECT_EQ(scrolls.After, 1);
    // partial key on text; numbers compare as values
    EXPECT_TRUE(ds->Locate(u"Name", Variant(String(u"Na")), loPartialKey));
    EXPECT_EQ(Id(*ds), 3);
    EXPECT_TRUE(ds->Locate(u"Amount", Variant(50.0), loPartialKey));
    EXPECT_EQ(Id(*ds), 5);
    Variant keys = VarArrayCreate({0, 1}, varVariant);
    VarArrayPut(keys, Variant(2), {0});
    VarArrayPut(keys, Variant(String(u"Name2")), {1});
    EXPECT_TRUE(ds->Locate(u"ID;Name", keys, 0));
    EXPECT_EQ(Id(*ds), 2);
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
    ds.CopyStructure(&source);
    EXPECT_FALSE(source.Active());
    EXPECT_EQ(ds.FieldCount(), 2);
    source.Open();
    source.AppendRecord({1, u"a"});
    EXPECT_EQ(source.RecordCount(), 1);
    source.Close();
    EXPECT_EQ(source.RecordCount(), 0);
}

} // namespace
