/*
 * Tests event handler sets, the specialized collections made by the factory, and string lists
 * whose keys sort as text or as numbers. Objects are held through reference-counted interfaces,
 * and optional abilities such as disposal are reached by querying for another interface. The key
 * list tests share a pattern: choose the key type, add keys out of order, sort, then check both
 * the order and the positions that searches report.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "platform/rtl/FormatSettings.h"
#include "runtime/iGenericsSpecializedCollectionsFactory.h"
#include "runtime/uEventHandlers.h"
#include "runtime/uKeyStrings.Collections.h"

namespace {

enum class TEvt { Open, Close };

// Exposes the handler list for the tests.
class TProbeHandlers : public TQxEventHandlers<TEvt> {
public:
    // Returns -1 when the list itself is gone, which keeps a disposed set distinct from an empty
    // one.
    Integer Count() { return fEventHandlers ? fEventHandlers->GetCount() : -1; }
};

// Two methods with the same signature on one class let the tests vary the method and the object
// independently.
struct TListener : TObject {
    void OnA(TObject*) {}
    void OnB(TObject*) {}
};

// Orders rows by their data; i and j are row positions, not data values. The list is held by a
// plain pointer that does not keep it alive, so it must outlive the comparer.
class TStringDataComparer : public TInterfacedObject, public IQxKeyStringsDataComparer {
    QX_INTERFACES(TInterfacedObject, IQxKeyStringsDataComparer)
public:
    explicit TStringDataComparer(IQxKeyStrings<Integer>* list) : fList(list) {}
    Integer Compare(Integer i, Integer j) override {
        const Integer a = fList->GetDataValue(i), b = fList->GetDataValue(j);
        return a < b ? -1 : a > b ? 1 : 0;
    }

private:
    IQxKeyStrings<Integer>* fList;
};

std::vector<String> Lines(const IPtr<IQxKeyStrings<Integer>>& l) { return l->ToStringArray(); }

} // namespace

TEST(EventHandlers, SetsKeepEachHandlerOnceAndStopAfterDispose) {
    IPtr<IQxEventHandler<TEvt>> h = MakeIntf<IQxEventHandler<TEvt>, TQxEventHandler<TEvt>>(TEvt::Close, true);
    EXPECT_EQ(h->EventType(), TEvt::Close);
    EXPECT_TRUE(h->GetActive());
    Supports<IQxDisposable>(h)->Dispose();
    EXPECT_FALSE(h->GetActive());
    // A handler must tolerate being activated after disposal; the call just has to return.
    h->SetActive(true);

    // The set owns the object, and the raw pointer is kept to reach Count(), so it is valid only
    // while the set lives.
    auto* probe = new TProbeHandlers;
    IPtr<IQxEventHandlers<TEvt>> set(probe);
    set->Add(h);
    set->Add(h);
    EXPECT_EQ(probe->Count(), 1);
    IPtr<IQxEventHandler<TEvt>> other = MakeIntf<IQxEventHandler<TEvt>, TQxEventHandler<TEvt>>(TEvt::Open, false);
    set->Add(other);
    EXPECT_EQ(probe->Count(), 2);
    set->Add(nullptr); // no handler: a walk over the set would call it
    EXPECT_EQ(probe->Count(), 2);
    set->Remove(h);
    EXPECT_EQ(probe->Count(), 1);
    Supports<IQxDisposable>(set)->Dispose();
    // After disposal both calls do nothing: the list is not created again, so the count stays -1.
    set->Add(h);
    set->Remove(other);
    EXPECT_EQ(probe->Count(), -1);
}

TEST(SpecializedCollections, IntegerStringsSortByData) {
    IPtr<IQxIntegerStrings> s = CFxSpecializedCollectionsFactory<>::NewIntegerStrings();
    s->AddData(u"c", 3);
    s->AddData(u"a", 10);
    s->AddData(u"b", -1);
    // Sorts by the numbers and moves the strings along with them: the data become -1, 3, 10 and
    // the strings b, c, a, where sorting by string would give a, b, c.
    s->SortDataValues();
    EXPECT_EQ(s->ToStringArray(), (std::vector<String>{u"b", u"c", u"a"}));
    EXPECT_EQ(s->ToDataValuesArray(), (std::vector<Integer>{-1, 3, 10}));
    // a platform list's object slots become the data
    TStringList platform;
    // The number 42 is stored in the pointer-sized object slot. It is not the address of an object
    // and must not be dereferenced.
    platform.AddObject(u"x", reinterpret_cast<TObject*>(static_cast<intptr_t>(42)));
    s->AddStrings(platform);
    EXPECT_EQ(s->GetDataValue(3), 42);
    EXPECT_NE(Supports<IQxStrings<Integer>>(s), nullptr);
}

TEST(SpecializedCollections, NotifyEventListMatchesMethodAndObject) {
    TListener l1, l2;
    IPtr<IQxNotifyEventList> list = CFxSpecializedCollectionsFactory<>::NewNotifyEventList();
    list->Add(TNotifyEvent(&l1, &TListener::OnA));
    list->Add(TNotifyEvent(&l2, &TListener::OnB));
    EXPECT_EQ(list->IndexOf(TNotifyEvent(&l1, &TListener::OnA)), 0);
    EXPECT_EQ(list->IndexOf(TNotifyEvent(&l2, &TListener::OnB)), 1);
    // The method and the object each occur in the list, but not in this pairing, so a match has to
    // compare both parts.
    EXPECT_FALSE(list->Contains(TNotifyEvent(&l1, &TListener::OnB)));
    EXPECT_FALSE(list->Contains(TNotifyEvent(&l2, &TListener::OnA)));
    EXPECT_EQ(list->Remove(TNotifyEvent(&l2, &TListener::OnA)), -1);
    EXPECT_EQ(list->Remove(TNotifyEvent(&l1, &TListener::OnA)), 0);
    EXPECT_EQ(list->GetCount(), 1);

    IPtr<IQxBookmarkList> bm = CFxSpecializedCollectionsFactory<>::NewBookmarkList();
    bm->Add(TBytes{1, 2});
    // The lookup uses a separate array with the same bytes, so bookmarks are matched by content.
    EXPECT_EQ(bm->IndexOf(TBytes{1, 2}), 0);
    IPtr<IQxControlList> controls = CFxSpecializedCollectionsFactory<>::NewControlList();
    controls->Add(nullptr);
    EXPECT_EQ(controls->GetCount(), 1);
    IPtr<IQxInterfaceStrings> intfs = CFxSpecializedCollectionsFactory<>::NewInterfaceStrings();
    intfs->AddData(u"self", bm);
    EXPECT_EQ(intfs->GetDataValue(0).get(), static_cast<IInterface*>(bm.get()));
}

// The list orders handlers by the method's code address first and by the object after it.
TEST(SpecializedCollections, NotifyEventListOrdersByCodeThenByObject) {
    TListener objects[2];
    TListener* low = std::less<TListener*>()(&objects[0], &objects[1]) ? &objects[0] : &objects[1];
    TListener* high = low == &objects[0] ? &objects[1] : &objects[0];
    // The methods are not virtual, so under the Itanium C++ ABI the first eight bytes of the
    // method pointer are the code address. The linker decides which method comes first, so the
    // expected order is worked out at run time.
    auto codeOf = [](void (TListener::*m)(TObject*)) {
        Int64 code;
        std::memcpy(&code, &m, sizeof(code));
        return code;
    };
    const bool aFirst = codeOf(&TListener::OnA) < codeOf(&TListener::OnB);
    const auto first = aFirst ? &TListener::OnA : &TListener::OnB;
    const auto second = aFirst ? &TListener::OnB : &TListener::OnA;
    IPtr<IQxNotifyEventList> list = CFxSpecializedCollectionsFactory<>::NewNotifyEventList();
    // Added in an order that differs from the result. Sorting by object first would place both
    // entries of low ahead of those of high, so the checks below tell the two rules apart.
    list->Add(TNotifyEvent(low, second));
    list->Add(TNotifyEvent(high, second));
    list->Add(TNotifyEvent(high, first));
    list->Add(TNotifyEvent(low, first));
    list->Sort();
    EXPECT_EQ(list->GetItem(0), TNotifyEvent(low, first));
    EXPECT_EQ(list->GetItem(1), TNotifyEvent(high, first));
    EXPECT_EQ(list->GetItem(2), TNotifyEvent(low, second));
    EXPECT_EQ(list->GetItem(3), TNotifyEvent(high, second));
}

TEST(KeyStrings, IntegerKeysSortAsNumbersAndUnreadableOnesLast) {
    IPtr<IQxKeyStrings<Integer>> l = TQxKeyStrings<Integer>::New();
    EXPECT_EQ(l->GetKeyDataType(), ktString);
    l->SetKeyDataType(ktInteger);
    for (const char16_t* k : {u"10", u"x", u"9", u"-3", u"", u"100"}) l->Add(k);
    l->SetSorted(true);
    std::vector<String> lines = Lines(l);
    EXPECT_EQ(std::vector<String>(lines.begin(), lines.begin() + 4), (std::vector<String>{u"-3", u"9", u"10", u"100"}));
    // The unreadable keys are compared as a set because their order among themselves is not fixed
    // here.
    EXPECT_EQ(std::set<String>(lines.begin() + 4, lines.end()), (std::set<String>{u"x", u""}));
    Integer at = -1;
    EXPECT_TRUE(l->Find(u"10", at));
    EXPECT_EQ(at, 2);
    // a sorted list inserts by key
    l->Add(u"50");
    // 50 goes between 10 at index 2 and 100, which moves from 3 to 4.
    EXPECT_EQ(l->IndexOf(u"50"), 3);
    // partial search is off for numbers
    EXPECT_FALSE(l->FindEx(u"1", at, {sfPartial}));
    EXPECT_TRUE(l->FindEx(u"100", at, {sfPartial}));
    EXPECT_EQ(at, 4);
    EXPECT_EQ(l->KeyCompare(u"9", u"10"), -1);
    // The refused type must leave the current one in place.
    EXPECT_THROW(l->SetKeyDataType(ktUnknown), EAssertionFailed);
    EXPECT_EQ(l->GetKeyDataType(), ktInteger);
}

TEST(KeyStrings, CurrencyKeysCompareAsNumbers) {
    IPtr<IQxKeyStrings<Integer>> l = TQxKeyStrings<Integer>::New();
    l->SetKeyDataType(ktCurrency);
    // Writes the amounts with the process-wide decimal separator, so the test holds whatever that
    // separator is.
    const auto amount = [](String AText) {
        for (Char& ch : AText)
            if (ch == u'.') ch = FormatSettings.DecimalSeparator;
        return AText;
    };
    for (const char16_t* k : {u"100.5", u"9.99", u"-20", u"1000"}) l->Add(amount(k));
    l->SetSorted(true);
    EXPECT_EQ(Lines(l), (std::vector<String>{u"-20", amount(u"9.99"), amount(u"100.5"), u"1000"}));
    Integer at = -1;
    // "100.50" finds "100.5" because the values are equal, although the texts differ.
    EXPECT_TRUE(l->FindEx(amount(u"100.50"), at, {sfPartial}));
    EXPECT_EQ(at, 2);
}

TEST(KeyStrings, TextKeysPartialAndApproximateSearch) {
    IPtr<IQxKeyStrings<Integer>> l = TQxKeyStrings<Integer>::New();
    for (const char16_t* k : {u"pear", u"apple", u"plum", u"apricot"}) l->Add(k);
    Integer at = 0;
    EXPECT_THROW(l->FindEx(u"ap", at, {}), EAssertionFailed); // must be sorted
    l->SetSorted(true);
    EXPECT_EQ(Lines(l), (std::vector<String>{u"apple", u"apricot", u"pear", u"plum"}));
    EXPECT_TRUE(l->FindEx(u"ap", at, {sfPartial}));
    EXPECT_EQ(at, 0); // the leftmost
    EXPECT_FALSE(l->FindEx(u"ap", at, {}));
    EXPECT_EQ(at, -1);
    // An approximate miss still returns false but reports the first larger key: "banana" falls
    // after "apricot" at 1, so the position is 2. When no key is larger, as for "zzz" or in an
    // empty list, the position is -1.
    EXPECT_FALSE(l->FindEx(u"banana", at, {sfApprox}));
    EXPECT_EQ(at, 2); // after the smaller one
    EXPECT_FALSE(l->FindEx(u"zzz", at, {sfApprox}));
    EXPECT_EQ(at, -1);
    IPtr<IQxKeyStrings<Integer>> empty = TQxKeyStrings<Integer>::New();
    empty->SetSorted(true);
    EXPECT_FALSE(empty->FindEx(u"a", at, {sfApprox}));
    EXPECT_EQ(at, -1);
}

TEST(KeyStrings, EqualKeysFollowTheDataComparer) {
    IPtr<IQxKeyStrings<Integer>> l = TQxKeyStrings<Integer>::New();
    l->SetDuplicates(dupAccept);
    l->AddData(u"b", 3);
    l->AddData(u"a", 2);
    l->AddData(u"b", 1);
    l->AddData(u"a", 5);
    // Keys are compared first and the comparer settles ties: the two "a" rows come out as 2, 5 and
    // the two "b" rows as 1, 3. Sorting by data alone would give 1, 2, 3, 5.
    l->Sort(MakeIntf<IQxKeyStringsDataComparer, TStringDataComparer>(l.get()));
    EXPECT_EQ(Lines(l), (std::vector<String>{u"a", u"a", u"b", u"b"}));
    EXPECT_EQ(l->ToDataValuesArray(), (std::vector<Integer>{2, 5, 1, 3}));
    // float keys with the process-wide settings
    IPtr<IQxKeyStrings<Integer>> f = TQxKeyStrings<Integer>::New();
    f->SetKeyDataType(ktFloat);
    // Text order would put "10" before "2.5"; as numbers they swap, and the unreadable "?" goes
    // last.
    for (const char16_t* k : {u"2.5", u"10", u"-1", u"?"}) f->Add(k);
    f->Sort();
    EXPECT_EQ(Lines(f), (std::vector<String>{u"-1", u"2.5", u"10", u"?"}));
}
