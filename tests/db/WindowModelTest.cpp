// The buffer window against a model: random scrolling, editing and link resizing, checking after each step
// that the window holds consecutive records, that the active buffer is the current record and that
// MoveBy answers the distance really moved.
#include "db/DbFixture.h"

#include <algorithm>
#include <map>
#include <random>

namespace {
// Turns a row identifier into its place in Rows, the position the model reckons with; -1 means the
// row is gone.
Integer IndexOfID(const TTestDataSet& ds, Integer id) {
    for (size_t i = 0; i < ds.Rows.size(); ++i)
        if (ds.Rows[i].ID == id) return static_cast<Integer>(i);
    return -1;
}
} // namespace

// The parameter pairs the number of starting rows with the seed of the random generator.
class WindowModelTest : public DbTest, public ::testing::WithParamInterface<std::pair<int, unsigned>> {};

// Each step does one random operation, works out from the row order alone where the current record
// should be, and then checks the whole window. The generator's sequence is fixed by its seed, so a
// failing step number can be reached again.
TEST_P(WindowModelTest, WindowStaysConsistentThroughRandomWork) {
    TDataSource src;
    TRecordingLink grid, small;
    grid.SetBufferCount(5);
    small.SetBufferCount(2);
    grid.SetDataSource(&src);
    small.SetDataSource(&src);
    src.SetDataSet(&ds);
    Fill(GetParam().first);
    std::mt19937 rng(GetParam().second);
    Integer nextID = 1000;
    // the value of the field ID of each stored record (by its identifier)
    std::map<Integer, Integer> fieldOf;
    // The map starts with the field ID equal to the row identifier. They part for rows added
    // later, whose field values count up from 1000.
    for (const auto& r : ds.Rows) fieldOf[r.ID] = r.ID;
    auto current = [&] { return ds.BufferID(ds.ActiveRecord()); };
    for (int step = 0; step < 1500; ++step) {
        const int op = static_cast<int>(rng() % 100);
        const Integer before = ds.IsEmpty() ? -1 : IndexOfID(ds, current());
        const Integer count = static_cast<Integer>(ds.Rows.size());
        if (op < 40) {
            // The distance runs from -7 to 7, enough to jump beyond the window both ways.
            const Integer d = static_cast<Integer>(rng() % 15) - 7;
            const Integer moved = ds.MoveBy(d);
            if (count > 0) {
                // A move stops at the first or last record: with 3 rows, from index 1, a distance
                // of 5 reaches index 2 and MoveBy must answer 1.
                const Integer expected = std::clamp(before + d, 0, count - 1) - before;
                ASSERT_EQ(moved, expected) << "step " << step;
                ASSERT_EQ(IndexOfID(ds, current()), before + moved);
            }
        } else if (op < 45) {
            ds.First();
        } else if (op < 50) {
            ds.Last();
        } else if (op < 58) {
            ds.Insert();
            ds.FieldByName(u"ID")->SetAsInteger(nextID);
            ds.Post();
            fieldOf[current()] = nextID++;
            // An inserted row takes the place of the current one; in an empty dataset, where
            // before is -1, it lands at 0.
            ASSERT_EQ(IndexOfID(ds, current()), std::max(before, 0)) << "step " << step;
        } else if (op < 63) {
            ds.AppendRecord({nextID});
            fieldOf[current()] = nextID++;
            ASSERT_EQ(IndexOfID(ds, current()), count);
        } else if (op < 75 && count > 0) {
            ds.Delete();
            if (count > 1) {
                // The next row takes the deleted one's index, except after the last: with 3 rows,
                // deleting index 2 leaves the record at 1.
                ASSERT_EQ(IndexOfID(ds, current()), std::min(before, count - 2)) << "step " << step;
            }
        } else if (op < 85 && count > 0) {
            const Integer target = static_cast<Integer>(rng() % static_cast<unsigned>(count));
            // The bookmark is built by hand in the dataset's own form, the 4 bytes of a row ID.
            TBookmark b(4);
            std::memcpy(b.data(), &ds.Rows[static_cast<size_t>(target)].ID, 4);
            ds.GotoBookmark(b);
            ASSERT_EQ(IndexOfID(ds, current()), target);
        } else if (op < 92) {
            // Sizes run from 1 to 8 while the small link stays at 2. When there are no rows, the
            // draws meant for deleting and for bookmarks end up here too.
            grid.SetBufferCount(1 + static_cast<Integer>(rng() % 8));
        } else if (op < 96) {
            ds.Edit();
            ds.FieldByName(u"Name")->SetAsString(u"e" + IntToStr(step));
            if (rng() % 2) {
                ds.Post();
            } else {
                ds.Cancel();
            }
        } else {
            ds.Refresh();
        }
        if (!ds.IsEmpty()) {
            ASSERT_GE(IndexOfID(ds, current()), 0);
            // An identifier missing from the map is added with 0, which agrees with a row posted
            // without a value in ID.
            ASSERT_EQ(ds.FieldByName(u"ID")->AsInteger(), fieldOf[current()]) << "step " << step;
        }

        // the window: consecutive records, as many as fit, the active one current
        const Integer n = static_cast<Integer>(ds.Rows.size());
        // The window is as large as its most demanding link: with the grid at 1 the small link
        // still keeps it at 2.
        ASSERT_EQ(ds.BufferCount(), std::max(grid.BufferCount(), small.BufferCount())) << "step " << step;
        ASSERT_EQ(ds.BufferedRecordCount(), std::min(ds.BufferCount(), n)) << "step " << step;
        if (n == 0) continue;
        // The first buffer fixes the place of the window, and each later one must hold the next
        // row: starting at row 4, five buffers hold rows 4 to 8.
        const Integer first = IndexOfID(ds, ds.BufferID(0));
        ASSERT_GE(first, 0);
        for (Integer i = 1; i < ds.BufferedRecordCount(); ++i)
            ASSERT_EQ(IndexOfID(ds, ds.BufferID(i)), first + i) << "step " << step;
        for (TRecordingLink* l : {&grid, &small}) {
            // The active record must lie within each link's own part of the window, and that part
            // must not reach past the filled buffers.
            ASSERT_GE(l->ActiveRecord(), 0) << "step " << step;
            ASSERT_LT(l->ActiveRecord(), l->BufferCount()) << "step " << step;
            ASSERT_LE(l->FirstRecord() + l->RecordCount(), ds.BufferedRecordCount());
            l->Take();
        }
    }
    ds.Close();
}

// from an empty dataset, a few records, and more records than any window
INSTANTIATE_TEST_SUITE_P(Rows, WindowModelTest,
                         ::testing::Values(std::pair<int, unsigned>{0, 1}, std::pair<int, unsigned>{3, 2},
                                           std::pair<int, unsigned>{30, 20261212}));
