// The memory dataset's record store: layout, editing, navigation, bookmarks, filter, blobs and sorting.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <limits>
#include <vector>

#include "platform/db/DBCtrls.h"
#include "TestClock.h"
#include "datasets/MemDataSetTestSupport.h"
#include "db/RefusingLink.h"

namespace {

// Drives the memory dataset through a record's whole life: definitions or ready-made fields shape
// the record, Open prepares the store, edits go into a buffer that Post stores and Cancel drops,
// and reads come back through the fields. Some tests start from a filled People dataset, others
// define their own fields. Cursor, state and stored rows carry over from one statement to the
// next, so the order of steps within a test matters. Sorting, filters, bookmarks and blobs are
// checked by the order of IDs a walk returns or by reading values back.
TEST_F(MemDataSetTest, StoresEveryDataTypeAndTellsNullFromEmpty) {
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"S", ftString, 10);
    ds.FieldDefs()->Add(u"W", ftWideString, 10);
    ds.FieldDefs()->Add(u"I", ftInteger);
    ds.FieldDefs()->Add(u"Sm", ftSmallint);
    ds.FieldDefs()->Add(u"Wo", ftWord);
    ds.FieldDefs()->Add(u"B", ftBoolean);
    ds.FieldDefs()->Add(u"F", ftFloat);
    ds.FieldDefs()->Add(u"C", ftCurrency);
    ds.FieldDefs()->Add(u"D", ftDate);
    ds.FieldDefs()->Add(u"T", ftTime);
    ds.FieldDefs()->Add(u"DT", ftDateTime);
    ds.FieldDefs()->Add(u"L", ftLargeint);
    ds.FieldDefs()->Add(u"By", ftBytes, 3);
    ds.FieldDefs()->Add(u"VB", ftVarBytes, 5);
    ds.FieldDefs()->Add(u"V", ftVariant);
    ds.FieldDefs()->Add(u"M", ftMemo);
    ds.FieldDefs()->Add(u"WM", ftWideMemo);
    ds.FieldDefs()->Add(u"Bl", ftBlob);
    ds.Open();
    ds.Append();
    ds.FieldByName(u"S")->SetAsString(u"abc");
    ds.FieldByName(u"W")->SetAsString(u"žlť");
    ds.FieldByName(u"I")->SetAsInteger(-7);
    ds.FieldByName(u"Sm")->SetAsInteger(-300);
    // Above the signed 16-bit range: a word read back as signed would give -536.
    ds.FieldByName(u"Wo")->SetAsInteger(65000);
    ds.FieldByName(u"B")->SetAsBoolean(true);
    ds.FieldByName(u"F")->SetAsFloat(1.25);
    ds.FieldByName(u"C")->SetAsFloat(12.5);
    ds.FieldByName(u"D")->SetAsDateTime(45000);
    ds.FieldByName(u"T")->SetAsDateTime(0.5);
    ds.FieldByName(u"DT")->SetAsDateTime(45000.25);
    // Needs more than 32 bits, so a store that cut the value to an Integer would be noticed.
    ds.FieldByName(u"L")->SetAsLargeInt(9000000000LL);
    ds.FieldByName(u"By")->SetAsBytes({1, 2, 3});
    // Two bytes in a field of up to five: the actual length has to be stored with the value,
    // whereas By fills its three bytes exactly.
    ds.FieldByName(u"VB")->SetAsBytes({9, 8});
    ds.FieldByName(u"V")->SetValue(Variant(String(u"variant text")));
    ds.FieldByName(u"M")->SetAsString(u"memo");
    ds.FieldByName(u"WM")->SetAsString(u"široká");
    // Zero bytes at both ends show that the length is kept apart from the data; handled as
    // zero-terminated text, this value would come back empty.
    ds.FieldByName(u"Bl")->SetAsBytes({0, 1, 2, 0});
    ds.Post();
    ds.Append();
    // The second record sets this one field, to an empty text. The null checks after Next run on
    // this record, so the fields left alone here must not be assigned.
    ds.FieldByName(u"S")->SetAsString(u"");
    ds.Post();
    ds.First();
    EXPECT_EQ(ds.FieldByName(u"S")->AsString(), u"abc");
    EXPECT_EQ(ds.FieldByName(u"W")->AsString(), u"žlť");
    EXPECT_EQ(ds.FieldByName(u"I")->AsInteger(), -7);
    EXPECT_EQ(ds.FieldByName(u"Sm")->AsInteger(), -300);
    EXPECT_EQ(ds.FieldByName(u"Wo")->AsInteger(), 65000);
    EXPECT_TRUE(ds.FieldByName(u"B")->AsBoolean());
    EXPECT_DOUBLE_EQ(ds.FieldByName(u"F")->AsFloat(), 1.25);
    EXPECT_DOUBLE_EQ(ds.FieldByName(u"C")->AsFloat(), 12.5);
    EXPECT_DOUBLE_EQ(ds.FieldByName(u"D")->AsDateTime(), 45000);
    EXPECT_DOUBLE_EQ(ds.FieldByName(u"T")->AsDateTime(), 0.5);
    EXPECT_DOUBLE_EQ(ds.FieldByName(u"DT")->AsDateTime(), 45000.25);
    EXPECT_EQ(ds.FieldByName(u"L")->AsLargeInt(), 9000000000LL);
    EXPECT_EQ(ds.FieldByName(u"By")->AsBytes(), (TBytes{1, 2, 3}));
    EXPECT_EQ(ds.FieldByName(u"VB")->AsBytes(), (TBytes{9, 8}));
    EXPECT_EQ(VarToStr(ds.FieldByName(u"V")->Value()), u"variant text");
    EXPECT_EQ(ds.FieldByName(u"M")->AsString(), u"memo");
    EXPECT_EQ(ds.FieldByName(u"WM")->AsString(), u"široká");
    EXPECT_EQ(ds.FieldByName(u"Bl")->AsBytes(), (TBytes{0, 1, 2, 0}));
    ds.Next();
    // an empty text is a value, an untouched field is null
    EXPECT_FALSE(ds.FieldByName(u"S")->IsNull());
    EXPECT_TRUE(ds.FieldByName(u"W")->IsNull());
    EXPECT_TRUE(ds.FieldByName(u"V")->IsNull());
    EXPECT_TRUE(ds.FieldByName(u"Bl")->IsNull());
    // the variant travels between buffers and records as a copy
    ds.First();
    ds.Edit();
    ds.FieldByName(u"V")->SetValue(Variant(42));
    // If the edit buffer and the stored record shared one variant, 42 would already have replaced
    // the text and Cancel could not bring it back.
    ds.Cancel();
    EXPECT_EQ(VarToStr(ds.FieldByName(u"V")->Value()), u"variant text");
    ds.Edit();
    ds.FieldByName(u"V")->SetValue(Null());
    ds.Post();
    EXPECT_TRUE(ds.FieldByName(u"V")->IsNull());
}

TEST_F(MemDataSetTest, RecordLayoutOverTheLimitFailsOnOpen) {
    TRxMemoryData ds;
    // The 90006 in the message is 3 × 30002, two bytes per field beyond the declared 30000. Two
    // such fields make 60004 and stay under 65535; the third goes over.
    for (Integer i = 0; i < 3; ++i) ds.FieldDefs()->Add(u"S" + IntToStr(i), ftString, 30000);
    try {
        ds.Open();
        FAIL() << "opened";
    } catch (const ERxMemDSRecordSizeOverflow& e) {
        EXPECT_EQ(e.Message(), u"Bola prekročená veľkosť pamäte pre riadok datasetu (max. možná veľkosť 65535, "
                               u"aktuálna veľkosť 90006).");
    }
    // The failed opening must leave the dataset closed, not half open with a layout it cannot
    // store.
    EXPECT_FALSE(ds.Active());
}

TEST_F(MemDataSetTest, AClosingThatALinkRefusesClosesTheDatasetAllTheSame) {
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"ID", ftInteger);
    ds.Open();
    for (Integer i = 1; i <= 3; ++i) ds.AppendRecord({i});
    ExpectARefusedClosingToClose(ds);
    // the records went with the close, and the fields made for the definitions too: a definition added
    // meanwhile is read by the next opening, and one taken away again by the one after
    ds.FieldDefs()->Add(u"Name", ftString, 10);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 0);
    ASSERT_NE(ds.FindField(u"Name"), nullptr);
    ds.AppendRecord({4, u"four"});
    ds.Close();
    // Definitions count from 0, so this takes away Name and leaves ID, which gives the single
    // field after the next opening.
    ds.FieldDefs()->Delete(1);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.FieldCount(), 1);
}

TEST_F(MemDataSetTest, NavigationRecNoAndRecordCount) {
    auto ds = People(5);
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_EQ(ds->RecNo(), 1);
    ds->SetRecNo(4);
    EXPECT_EQ(Id(*ds), 4);
    // Valid numbers run from 1 to 5 here. Both 0 and 9 are ignored without an error, and the
    // cursor stays on record 4.
    ds->SetRecNo(0);
    ds->SetRecNo(9);
    EXPECT_EQ(Id(*ds), 4);
    ds->Last();
    EXPECT_EQ(Id(*ds), 5);
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    std::vector<Integer> ids;
    // Bof turns true only when Prior is called on the first record, so the loop still collects ID
    // 1 before it ends.
    for (ds->Last(); !ds->Bof(); ds->Prior()) ids.push_back(Id(*ds));
    EXPECT_EQ(ids, (std::vector<Integer>{5, 4, 3, 2, 1}));
    // insert before the current record
    ds->SetRecNo(2);
    ds->Insert();
    ds->FieldByName(u"ID")->SetAsInteger(99);
    ds->Post();
    EXPECT_EQ(Ids(*ds), (std::vector<Integer>{1, 99, 2, 3, 4, 5}));
    // After the insert the third place holds ID 2. Deleting it moves the cursor to the record that
    // followed, ID 3.
    ds->SetRecNo(3);
    ds->Delete();
    EXPECT_EQ(Id(*ds), 3);
    EXPECT_EQ(Ids(*ds), (std::vector<Integer>{1, 99, 3, 4, 5}));
}

TEST_F(MemDataSetTest, RecNoOutsideTheRecordsLeavesAPendingEditPendingAndInsideItPostsIt) {
    auto ds = People(3);
    ds->SetRecNo(2);
    ds->Edit();
    ds->FieldByName(u"Name")->SetAsString(u"changed");
    // With three records, 4 is the first number past the end. The range has to be checked before
    // the pending edit is posted; otherwise the state would already be dsBrowse and the Cancel
    // below would have nothing to undo.
    for (Integer recNo : {0, -1, 4}) {
        ds->SetRecNo(recNo);
        EXPECT_EQ(ds->State(), dsEdit) << recNo;
        EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"changed") << recNo;
    }
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Name2");
    ds->Edit();
    ds->FieldByName(u"Name")->SetAsString(u"posted");
    ds->SetRecNo(3);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Id(*ds), 3);
    ds->SetRecNo(2);
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"posted");
}

TEST_F(MemDataSetTest, SortingPostsAPendingEditFirstAndSortsItsValue) {
    auto ds = People(3);
    ds->SetRecNo(1);
    ds->Edit();
    // Left unposted on purpose: record 1 can end up last only if 99 is stored before the keys are
    // compared. The cursor then follows the record from the first place to the last.
    ds->FieldByName(u"Amount")->SetAsFloat(99);
    ds->SortOnFields(u"Amount", false, false);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Id(*ds), 1);
    EXPECT_EQ(Ids(*ds), (std::vector<Integer>{2, 3, 1}));
}

TEST_F(MemDataSetTest, AutoIncFieldsTakeTheCounterOncePerRecord) {
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"A", ftAutoInc);
    ds.FieldDefs()->Add(u"B", ftAutoInc);
    ds.FieldDefs()->Add(u"N", ftInteger);
    ds.Open();
    // Both counter fields are left null, so the dataset fills them. The counter moves once per
    // record and not once per field: the rows get 1 and 1, 2 and 2, 3 and 3.
    for (Integer i = 0; i < 3; ++i) ds.AppendRecord({Null(), Null(), i});
    ds.First();
    std::vector<Integer> a;
    for (; !ds.Eof(); ds.Next()) {
        a.push_back(ds.FieldByName(u"A")->AsInteger());
        EXPECT_EQ(ds.FieldByName(u"A")->AsInteger(), ds.FieldByName(u"B")->AsInteger());
    }
    EXPECT_EQ(a, (std::vector<Integer>{1, 2, 3}));
    ds.Close();
    ds.Open();
    // Closing starts the counter again, so this record gets 1 and not 4. The cursor stands on the
    // appended record, which is why it can be read without moving.
    ds.AppendRecord({Null(), Null(), 7});
    EXPECT_EQ(ds.FieldByName(u"A")->AsInteger(), 1);
}

TEST_F(MemDataSetTest, IdentifiersAreNeverReusedWhileOpenAndBookmarksOfGoneRecordsAreInvalid) {
    auto ds = People(3);
    ds->Last();
    const TBookmark last = ds->GetBookmark();
    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(last));
    EXPECT_THROW(ds->GotoBookmark(last), EDatabaseError);
    // emptied and refilled: the new records get new identifiers, the old bookmark stays invalid
    ds->First();
    const TBookmark first = ds->GetBookmark();
    // Takes away the records but leaves the dataset open with its three fields; identifiers
    // therefore go on from where they were.
    ds->EmptyTable();
    EXPECT_EQ(ds->RecordCount(), 0);
    EXPECT_EQ(ds->FieldCount(), 3);
    ds->AppendRecord({10, u"New", 1.0});
    ds->AppendRecord({11, u"Newer", 1.0});
    // Had the identifiers started again from the beginning, this bookmark would now match the new
    // record with ID 10.
    EXPECT_FALSE(ds->BookmarkValid(first));
    EXPECT_THROW(ds->GotoBookmark(first), EDatabaseError);
    // A refused jump leaves the cursor where it was, on the record appended last.
    EXPECT_EQ(Id(*ds), 11);
    ds->First();
    const TBookmark b10 = ds->GetBookmark();
    ds->Last();
    EXPECT_TRUE(ds->BookmarkValid(b10));
    ds->GotoBookmark(b10);
    EXPECT_EQ(Id(*ds), 10);
    EXPECT_LT(ds->CompareBookmarks(b10, ds->GetBookmark()) , 1);
    // An empty bookmark orders before one that names a record.
    EXPECT_EQ(ds->CompareBookmarks(TBookmark(), b10), -1);
}

TEST_F(MemDataSetTest, FilterHidesRecordsButNotFromRecordCountAndInvalidatesTheirBookmarks) {
    auto ds = People(6);
    ds->SetRecNo(3);
    // Taken on ID 3, which the even filter will hide; the bookmark is refused while the filter is
    // on and works again once it is off.
    const TBookmark third = ds->GetBookmark();
    TFilter even;
    ds->SetOnFilterRecord({&even, &TFilter::Even});
    ds->SetFiltered(true);
    EXPECT_EQ(Ids(*ds), (std::vector<Integer>{2, 4, 6}));
    // The count covers all stored records, although the walk above returned three.
    EXPECT_EQ(ds->RecordCount(), 6);
    EXPECT_FALSE(ds->IsSequenced());
    EXPECT_FALSE(ds->BookmarkValid(third));
    ds->First();
    EXPECT_THROW(ds->GotoBookmark(third), EDatabaseError);
    EXPECT_EQ(Id(*ds), 2);
    // an exception of the handler is reported, not raised, and the record judged by Accept at that moment
    std::vector<std::string> reported;
    gReported = &reported;
    SetDBExceptionHandler(&ReportException);
    even.Throw = true;
    ds->First();
    EXPECT_FALSE(reported.empty());
    // The pointer leads to a vector local to this test, so it must not stay set after the vector
    // is gone.
    gReported = nullptr;
    even.Throw = false;
    ds->SetFiltered(false);
    EXPECT_EQ(Ids(*ds).size(), 6u);
    EXPECT_TRUE(ds->BookmarkValid(third));
}

TEST_F(MemDataSetTest, BlobsAreSharedUntilChangedAndCancelledChangesLeaveTheStoredValue) {
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"ID", ftInteger);
    ds.FieldDefs()->Add(u"Data", ftBlob);
    ds.Open();
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(1);
    {
        std::unique_ptr<TStream> s(ds.CreateBlobStream(ds.FieldByName(u"Data"), bmWrite));
        s->WriteBuffer("hello", 5);
    }
    ds.Post();
    EXPECT_EQ(ds.FieldByName(u"Data")->AsString().size(), 5u);
    ds.Edit();
    {
        std::unique_ptr<TStream> s(ds.CreateBlobStream(ds.FieldByName(u"Data"), bmReadWrite));
        // Changes the edit buffer's value to "Jello". If the stored record still shared that
        // array, the read after Cancel would find the J.
        s->WriteBuffer("J", 1);
    }
    ds.Cancel();
    {
        std::unique_ptr<TStream> s(ds.CreateBlobStream(ds.FieldByName(u"Data"), bmRead));
        char buf[8] = {};
        EXPECT_EQ(s->Read(buf, 8), 5);
        EXPECT_EQ(std::string(buf), "hello");
    }
    // writing outside the edit states is refused
    EXPECT_THROW(std::unique_ptr<TStream>(ds.CreateBlobStream(ds.FieldByName(u"Data"), bmWrite)), EDatabaseError);
    ds.Edit();
    {
        std::unique_ptr<TStream> s(ds.CreateBlobStream(ds.FieldByName(u"Data"), bmReadWrite));
        // The stream opens at position 0, so without this seek the text would overwrite "hello".
        // From the end, 5 + 6 bytes make the 11 checked below.
        s->Seek(0, soEnd);
        s->WriteBuffer(" world", 6);
    }
    ds.Post();
    EXPECT_EQ(ds.FieldByName(u"Data")->AsBytes().size(), 11u);
}

// A blob written in pieces grows in place while the record being edited holds it alone: 4 MB in 16 KB writes
// copied the whole array on every write (half a gigabyte, 11 s in the sanitizer build); a stored record that
// shares the array still keeps its value.
TEST_F(MemDataSetTest, ABlobWrittenInPiecesIsCopiedOnlyWhileShared) {
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"ID", ftInteger);
    ds.FieldDefs()->Add(u"Data", ftBlob);
    ds.Open();
    ds.AppendRecord({1});
    ds.Edit();
    {
        std::unique_ptr<TStream> s(ds.CreateBlobStream(ds.FieldByName(u"Data"), bmWrite));
        s->WriteBuffer("stored", 6);
    }
    ds.Post();
    std::vector<Byte> piece(16 * 1024);
    const Integer pieces = 256;
    const auto started = ThreadCpuTime();
    ds.Edit();
    {
        // Writing starts at position 0, so the first piece covers the six stored bytes and the
        // total is exactly 256 × 16 KB. The first write has to part from the array the stored
        // record holds; the later ones can extend their own.
        std::unique_ptr<TStream> s(ds.CreateBlobStream(ds.FieldByName(u"Data"), bmReadWrite));
        for (Integer i = 0; i < pieces; ++i) {
            // Each piece is filled with its own number, 0 to 255, so a piece that is lost or
            // misplaced shows up in the samples.
            std::fill(piece.begin(), piece.end(), static_cast<Byte>(i));
            s->WriteBuffer(piece.data(), static_cast<Int64>(piece.size()));
        }
    }
    // Copying the array on every write would move 16 KB × (1 + 2 + … + 256), about 514 MB; this
    // limit is there to catch that.
    EXPECT_LT(ThreadCpuTime() - started, std::chrono::seconds(2));
    const TBytes written = ds.FieldByName(u"Data")->AsBytes();
    ASSERT_EQ(written.size(), piece.size() * pieces);
    for (Integer i = 0; i < pieces; i += 37) EXPECT_EQ(written[size_t(i) * piece.size() + 5], static_cast<Byte>(i));
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName(u"Data")->AsString(), u"stored");
}

// A blob stream placed as far out as a position goes neither wraps round nor writes anywhere: a write there
// (the end of which cannot be counted) takes nothing, and the blob keeps its value.
TEST_F(MemDataSetTest, ABlobStreamAtTheFarthestPositionWritesNothing) {
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"ID", ftInteger);
    ds.FieldDefs()->Add(u"Data", ftBlob);
    ds.Open();
    ds.Append();
    // Declared after the dataset, so it is destroyed before it; the stream works on the record
    // still being inserted.
    std::unique_ptr<TStream> s(ds.CreateBlobStream(ds.FieldByName(u"Data"), bmWrite));
    s->WriteBuffer("abc", 3);
    const Int64 farthest = std::numeric_limits<Int64>::max();
    EXPECT_EQ(s->Seek(farthest, soBeginning), farthest);
    // Adding the offset to the position would overflow Int64, so the result stops at the largest
    // value. The seek from the end meets the same limit, as 3 + farthest does not fit either.
    EXPECT_EQ(s->Seek(farthest, soCurrent), farthest);
    EXPECT_EQ(s->Seek(farthest, soEnd), farthest);
    EXPECT_EQ(s->Write("Q", 1), 0);
    char buf[4] = {};
    EXPECT_EQ(s->Read(buf, 4), 0);
    // The position was held at exactly the largest value, so going back by that amount lands on 0.
    EXPECT_EQ(s->Seek(-farthest, soCurrent), 0);
    EXPECT_EQ(s->Read(buf, 4), 3);
    EXPECT_EQ(std::string(buf), "abc");
}

// BCD values sort as numbers, as the other numeric types do.
TEST_F(MemDataSetTest, BcdValuesSortAsNumbers) {
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"ID", ftInteger);
    ds.FieldDefs()->Add(u"Rate", ftBCD);
    ds.Open();
    // Chosen so that text order differs: as texts 10.5 would come before 3, giving 2, 4, 1, 3.
    const double rates[] = {10.5, -2.25, 3.0, 0.125};
    for (Integer i = 0; i < 4; ++i) ds.AppendRecord({i + 1, rates[i]});
    ds.SortOnFields(u"Rate", false, false);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{2, 4, 3, 1}));
    ds.SortOnFields(u"Rate", false, true);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 3, 4, 2}));
}

TEST_F(MemDataSetTest, SortingByFieldsKeepsCreationOrderForEqualKeysAndNullsFirst) {
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"ID", ftInteger);
    ds.FieldDefs()->Add(u"Name", ftWideString, 20);
    ds.FieldDefs()->Add(u"Amount", ftCurrency);
    ds.FieldDefs()->Add(u"Memo", ftMemo);
    ds.Open();
    ds.AppendRecord({1, u"b", 10.5});
    ds.AppendRecord({2, u"A", 2.25});
    ds.AppendRecord({3, Null(), 7.0});
    ds.AppendRecord({4, u"a", 10.5});
    ds.AppendRecord({5, u"B", -1.0});
    ds.SortOnFields(u"Name", true, false);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{3, 2, 4, 1, 5}));
    EXPECT_TRUE(ds.GetIsIndexField(ds.FieldByName(u"Name")));
    // The descending order is the exact reverse of the ascending one, ties included: 5 now
    // precedes 1 and 4 precedes 2, and the null goes last.
    ds.SortOnFields(u"Name", true, true);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{5, 1, 4, 2, 3}));
    // currency keys compare as numbers
    ds.SortOnFields(u"Amount;ID", false, false);
    // Compared as texts, 10.5 would come before 2.25. Records 1 and 4 share 10.5, and the second
    // key, ID, decides between them.
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{5, 2, 3, 1, 4}));
    // errors leave no index behind
    EXPECT_THROW(ds.SortOnFields(u"Nothing", false, false), EDatabaseError);
    EXPECT_FALSE(ds.GetIsIndexField(ds.FieldByName(u"Amount")));
    try {
        ds.SortOnFields(u"Memo", false, false);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"Field 'Memo' is not sortable due to its FieldKind and DataType");
    }
    EXPECT_FALSE(ds.IsSortableField(u"Memo"));
    // An unknown name simply gives false here, whereas SortOnFields raises an error for it.
    EXPECT_FALSE(ds.IsSortableField(u"Nothing"));
    EXPECT_TRUE(ds.IsSortableField(u"Amount"));
}

TEST_F(MemDataSetTest, SortingKeepsTheCurrentRecordAndEightBitTextsSortByTheLocale) {
    // Needed for the expected order: Slovak puts č between c and d, so čerešňa follows cesta. By
    // character codes č comes after d, and dub would precede it.
    SetSlovakLocale();
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"ID", ftInteger);
    ds.FieldDefs()->Add(u"Name", ftString, 20);
    ds.Open();
    ds.AppendRecord({1, u"čerešňa"});
    ds.AppendRecord({2, u"dub"});
    ds.AppendRecord({3, u"cesta"});
    ds.AppendRecord({4, u"Cesnak"});
    ds.Locate(u"ID", Variant(2), 0);
    ds.SortOnFields(u"Name", true, false);
    // Sorting moves dub from the second place to the fourth; the cursor stays with the record, not
    // with the place.
    EXPECT_EQ(Id(ds), 2);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{4, 3, 1, 2}));
    ds.First();
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Cesnak");
}

// The mandatory places as "0", then optional places: as many as the rest of the places, and never fewer than nine.
TEST_F(MemDataSetTest, DecimalPlacesDisplayFormatShowsTheMandatoryPlacesAndAtLeastNineOptionalOnes) {
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"A", ftFloat);
    ds.FieldDefs()->Add(u"B", ftFloat);
    ds.FieldDefs()->Add(u"C", ftFloat);
    TPlaces places;
    // Has to be set before Open, since the formats are read straight after it with no other call
    // between.
    ds.OnGetFieldFormatDecimalPlaces = {&places, &TPlaces::Get};
    ds.Open();
    auto* a = static_cast<TFloatField*>(ds.FieldByName(u"A"));
    auto* b = static_cast<TFloatField*>(ds.FieldByName(u"B"));
    auto* c = static_cast<TFloatField*>(ds.FieldByName(u"C"));
    EXPECT_EQ(a->DisplayFormat(), u"#######0,.00#########");
    EXPECT_EQ(b->DisplayFormat(), u"#####0,.0#########");
    EXPECT_EQ(c->DisplayFormat(), u"0,.############");
    ds.AppendRecord({1.5, 1.23456, 2.0});
    // Two mandatory places pad 1.5 to 1.50. Optional places show only digits that exist: 1.23456
    // keeps all five, and 2.0 shows no decimals.
    EXPECT_EQ(a->DisplayText(), u"1.50");
    EXPECT_EQ(b->DisplayText(), u"1.23456");
    EXPECT_EQ(c->DisplayText(), u"2");
}

TEST_F(MemDataSetTest, CalculatedFieldsAreComputedForEveryRecord) {
    TRxMemoryData ds;
    MakeField<TIntegerField>(ds, u"ID", fkData);
    // Fields are created directly and before Open, because this one is computed and not kept in
    // the record; the appended rows supply only ID.
    MakeField<TIntegerField>(ds, u"Twice", fkCalculated);
    TCalc calc;
    ds.OnCalcFields = {&calc, &TCalc::Calc};
    ds.Open();
    ds.AppendRecord({4});
    ds.AppendRecord({5});
    ds.First();
    EXPECT_EQ(ds.FieldByName(u"Twice")->AsInteger(), 8);
    ds.Next();
    EXPECT_EQ(ds.FieldByName(u"Twice")->AsInteger(), 10);
    EXPECT_THROW(ds.SortOnFields(u"Twice", false, false), EDatabaseError);
}

TEST_F(MemDataSetTest, AFilterAndLocateReadTheCalculatedFieldsOfTheRecordTheyLookAt) {
    TRxMemoryData ds;
    MakeField<TIntegerField>(ds, u"ID", fkData);
    MakeField<TIntegerField>(ds, u"Twice", fkCalculated);
    TCalc calc;
    ds.OnCalcFields = {&calc, &TCalc::Calc};
    ds.Open();
    for (Integer id : {4, 5, 6}) ds.AppendRecord({id});
    struct TAbove : TObject {
        // Twice must be computed for the record under test before the filter reads it. ID 4 gives
        // 8, which is not above 8, so only 5 and 6 pass.
        void Filter(TDataSet* d, bool& accept) { accept = d->FieldByName(u"Twice")->AsInteger() > 8; }
    } above;
    ds.SetOnFilterRecord({&above, &TAbove::Filter});
    ds.SetFiltered(true);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{5, 6}));
    ds.SetFiltered(false);
    ds.First();
    // Starts on ID 4, whose Twice is 8. The search reaches 12 only if the value is computed anew
    // for each record it looks at.
    EXPECT_TRUE(ds.Locate(u"Twice", Variant(12), 0));
    EXPECT_EQ(Id(ds), 6);
}

} // namespace

// The links told after the one that refuses the closing hear of it too (the memory dataset closes on its own).
TEST_F(MemDataSetTest, TheLinksAfterOneThatRefusesTheClosingHearOfItToo) {
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"ID", ftInteger);
    ds.Open();
    ds.AppendRecord({1});
    ExpectTheLinksAfterARefusingOneToHearTheClosing(ds, u"ID");
}
