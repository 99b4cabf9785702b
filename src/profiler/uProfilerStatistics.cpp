/*
 * Turns replayed calls into timing statistics per method, shows them in sortable lists with a view
 * per thread, regroups them more coarsely, and saves or loads three groupings as one profile.
 * During a replay an entry is registered when its method is entered; each finished call then adds
 * its ticks to that entry and to the caller's list of children. Entries are found by the hash of
 * their call data under a grouping, so a list holds a hash once. Outputs, lists and entries refer
 * to each other, and Dispose has to break those links.
 */
#include "profiler/uProfilerStatistics.h"

#include <algorithm>
#include <set>

#include "platform/rtl/Classes.h"
#include "platform/rtl/StrUtils.h"
#include "platform/vcl/Forms.h"
#include "profiler/uProfilerArea.h"
#include "profiler/uProfilerMethodCallData.h"
#include "runtime/iDisposable.h"
#include "runtime/iQRLFloats.h"
#include "system/uFileUtils.h"
#include "system/uHelperTStream.h"
#include "system/uQRLMemoryStream.h"

namespace {

// Entry, list and output each store a version byte of their own, so one layout can change without
// the others. Its write and read methods must change together with the number.
constexpr Byte kEntryVersion = 1;
constexpr Byte kListVersion = 1;
// From version 2 on the output section carries the counter frequency; for a lower version the
// reader keeps the frequency already set.
constexpr Byte kOutputVersion = 2;
const String kHeader = u"ZELVOR profiler";
// Stands after the last section, so a stream that ends too early is noticed even when the sections
// themselves could be read.
const String kTrailer = u"EOF";
// Both the key of the view over the whole list and the name GetKeys hands out for it.
const String kAllThreads = u"All thread";
// The smallest stored entry: version, call data with three empty strings (and no thread in its first
// version), calls, three times, an empty children list, children time and grouping.
constexpr Int64 kMinEntryBytes = 1 + (1 + 4 + 4 + 4) + 4 + 8 * 3 + (1 + 4) + 8 + 1;

// Lets readers compare a stored count or length with the bytes left before acting on it.
Int64 RemainingInProfilerStatistics(TStream* AStream) { return AStream->Size() - AStream->Position(); }

String ThreadKey(Cardinal AThreadID) {
    const std::string s = "Thread_" + std::to_string(AThreadID);
    return String(s.begin(), s.end());
}

// Compares instead of subtracting: a 64-bit difference would not fit an int, and an unsigned one
// would wrap.
template <class T> int Cmp(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

IPtr<IQxMethodStatisticsInternals> Internals(const IPtr<IQxMethodStatistics>& AEntry) {
    IPtr<IQxMethodStatisticsInternals> i = Supports<IQxMethodStatisticsInternals>(AEntry);
    QX_ASSERT(i);
    return i;
}

// ReadBuffer raises an exception when the stream is too short, so a field is never used half
// filled.
void CheckedRead(TStream* AStream, void* ABuffer, Int64 ACount) { AStream->ReadBuffer(ABuffer, ACount); }

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TQxMethodStatistics

TQxMethodStatistics::TQxMethodStatistics(const IPtr<IQxProfilerOutputExportStatistics>& AOwner,
                                         const IPtr<IQxProfilerMathodCallData>& ACallData, TQxOutputGroupBy AGroupBy)
    : fOwner(AOwner), fHashedData(ACallData), fGroupBy(AGroupBy) {
    QX_ASSERT(AOwner);
    // The child entries belong to this entry alone; true lets their list dispose them together
    // with itself.
    fChildrenCalls = IPtr<TQxMethodsCollection>(new TQxMethodsCollection(AOwner, true));
}

// A failing disposal is swallowed because an exception leaving a destructor would end the program.
TQxMethodStatistics::~TQxMethodStatistics() {
    // this object's own disposal: nothing derives from it
    try {
        TQxMethodStatistics::Dispose();
    } catch (...) {
    }
}

// Cuts the links to the owner and the children. Recording, merging and streaming of children need
// an entry that is not yet disposed; a second call does nothing.
void TQxMethodStatistics::Dispose() {
    fOwner = nullptr;
    if (fChildrenCalls) {
        IPtr<TQxMethodsCollection> children = std::move(fChildrenCalls);
        children->Dispose();
    }
}

// Converts by the owner's frequency: 2,500,000 ticks at 10,000,000 per second give 0.25. Without
// an owner or a frequency the result is 0, so a disposed entry can still be displayed.
String TQxMethodStatistics::Seconds(Int64 ATicks) {
    const IPtr<IQxProfilerOutputExportStatistics> owner = fOwner;
    const Int64 frequency = owner ? owner->GetPerformanceFrequency() : 0;
    return QRLFloat::FormatFloat(u"#,##0.000000", frequency > 0 ? double(ATicks) / double(frequency) : 0.0);
}

String TQxMethodStatistics::GetNumberOfCallsText() { return QRLFloat::FormatFloat(u"#,##0", fNumberOfCalls); }
String TQxMethodStatistics::GetSpendTimeText() { return Seconds(fSpendTime); }
String TQxMethodStatistics::GetSpendTimeWithoutChildrenText() { return Seconds(GetSpendTimeWithoutChildren()); }
String TQxMethodStatistics::GetMinCallText() { return Seconds(fMinCall); }
String TQxMethodStatistics::GetMaxCallText() { return Seconds(fMaxCall); }

String TQxMethodStatistics::GetAvgCallText() {
    const Int64 frequency = fOwner ? fOwner->GetPerformanceFrequency() : 0;
    // Guards both divisions. Otherwise 30,000,000 ticks in 4 calls at 10,000,000 per second give
    // 0.75 seconds per call.
    if (frequency <= 0 || fNumberOfCalls == 0) return QRLFloat::FormatFloat(u"#,##0.000000", 0.0);
    return QRLFloat::FormatFloat(u"#,##0.000000", double(fSpendTime) / double(frequency) / fNumberOfCalls);
}

// Hands out the live list, not a copy: sorting it or selecting a thread in it shows for other
// holders too.
IPtr<IQxMethodsList> TQxMethodStatistics::GetChildrenCalls() { return IPtr<IQxMethodsList>(fChildrenCalls.get()); }

// Callers are not stored but searched for: an entry in the owner's list is a caller when this
// entry's hash occurs among its children. A method that calls itself therefore appears among its
// own callers.
IPtr<IQxMethodsList> TQxMethodStatistics::GetCallers() {
    // The entries found belong to the owner's list, so false keeps this temporary list from
    // disposing them.
    IPtr<TQxMethodsCollection> callers(new TQxMethodsCollection(fOwner, false));
    IPtr<IQxMethodsList> main = Supports<IQxMethodsList>(fOwner);
    const Cardinal hash = GetHash();
    if (main) {
        for (Integer i = 0; i < main->GetCount(); ++i) {
            IPtr<IQxMethodStatistics> e = main->GetItem(i);
            IPtr<IQxMethodsListInternals> children = Supports<IQxMethodsListInternals>(e->GetChildrenCalls());
            if (children && children->FindByHash(hash)) callers->Add(e);
        }
    }
    return IPtr<IQxMethodsList>(callers.get());
}

IPtr<IQxProfilerArea> TQxMethodStatistics::GetProfilerArea() {
    const String code = fHashedData->GetArea();
    IPtr<IQxAppContext> ctx = Supports<IQxAppContext>(fOwner);
    if (ctx) {
        if (IPtr<IQxProfilerACe> service = AppContextSupports<IQxProfilerACe>(ctx->GetAppContext()))
            if (IPtr<IQxProfilerACeController> controller = Supports<IQxProfilerACeController>(service))
                return controller->FindArea(code);
    }
    return IPtr<IQxProfilerArea>(new TQxNullProfilerArea(code.empty() ? String(u"?") : code));
}

// Built on first use and then kept, since sorting by method asks for it in each comparison.
String TQxMethodStatistics::GetDisplayMethod() {
    if (!fDisplayMethod.empty()) return fDisplayMethod;
    try {
        IPtr<IQxProfilerArea> area = GetProfilerArea();
        const String code = fHashedData->GetArea();
        // With code DB, class name TQuery and method name Open, the finest grouping gives
        // DB.TQuery.Open. The second puts the full area name in place of the class, and the
        // coarsest ends after the area name.
        switch (fGroupBy) {
        case ogbAreaClassMethod:
            fDisplayMethod = code + u"." + area->GetClassName(fHashedData) + u"." + area->GetMethodName(fHashedData);
            break;
        case ogbAreaMethod:
            fDisplayMethod = code + u"." + area->GetFullAreaName() + u"." + area->GetMethodName(fHashedData);
            break;
        case ogbArea: fDisplayMethod = code + u"." + area->GetFullAreaName(); break;
        default: QX_ASSERT(false);
        }
    } catch (const Exception& e) {
        // The error text becomes the name and is kept like one, so a failing area spoils its own
        // row but not the whole list.
        fDisplayMethod = e.Message();
    }
    return fDisplayMethod;
}

void TQxMethodStatistics::RecordCall(Int64 ATicks, const IPtr<IQxMethodData>& AEnterMD,
                                     const IPtr<IQxMethodData>& AExitMD) {
    ++fNumberOfCalls;
    fSpendTime += ATicks;
    // -1 means that no call has been measured, so the first call sets the minimum whatever its
    // length. Calls of 5, 3 and 9 ticks leave a minimum of 3, a maximum of 9 and a total of 17.
    // The method data is replaced together with the extreme it belongs to, and on a tie the
    // earlier call keeps its place.
    if (fMinCall == -1 || (fMinCall >= 0 && ATicks < fMinCall)) {
        fMinCall = ATicks;
        fMinCallEnterMD = AEnterMD;
        fMinCallExitMD = AExitMD;
    }
    if (ATicks > fMaxCall) {
        fMaxCall = ATicks;
        fMaxCallEnterMD = AEnterMD;
        fMaxCallExitMD = AExitMD;
    }
}

// Keeps a separate entry for the callee inside this caller, under the same hash as its main entry.
// It therefore counts the calls made from here, while the callee's main entry covers its calls
// from anywhere on the thread.
void TQxMethodStatistics::AddChildCall(const IPtr<IQxMethodStatistics>& AChild, Int64 ATicks) {
    QX_ASSERT(AChild);
    IPtr<IQxMethodStatistics> child = fChildrenCalls->FindByHash(AChild->GetHash());
    if (!child) {
        // Taking over the child's grouping gives the new entry the hash just searched for, so the
        // next call finds it.
        child = fOwner->CreateMethodStatistics(AChild->GetMethodCallData(), AChild->GetGroupBy());
        fChildrenCalls->Add(child);
    }
    fChildrenSpendTime += ATicks;
    Internals(child)->RecordCall(ATicks, nullptr, nullptr);
}

// Adds counts and times and widens the range of extremes; the children are merged separately by
// MergeChildren.
void TQxMethodStatistics::Merge(const IPtr<IQxMethodStatistics>& AEntry) {
    QX_ASSERT(AEntry);
    // an entry merged with itself is what it was: adding its own counts would double them
    if (AEntry.get() == static_cast<IQxMethodStatistics*>(this)) return;
    fNumberOfCalls += AEntry->GetNumberOfCalls();
    fSpendTime += AEntry->GetSpendTime();
    // an entry without a call (-1) has no minimum to offer
    const Int64 otherMin = AEntry->GetMinCall();
    // A minimum of 3 merged with 7 stays 3, while -1 merged with 7 becomes 7.
    if (otherMin >= 0 && (fMinCall < 0 || otherMin < fMinCall)) fMinCall = otherMin;
    if (AEntry->GetMaxCall() > fMaxCall) fMaxCall = AEntry->GetMaxCall();
}

// Unlike AddChildCall it hashes the child under the target grouping, so children that were
// distinct can fall together: two with 40 and 60 ticks that hash alike under ogbArea become one
// child with 100.
void TQxMethodStatistics::MergeChild(const IPtr<IQxMethodStatistics>& AChild, TQxOutputGroupBy AGroupBy) {
    QX_ASSERT(AChild);
    const Cardinal hash = AChild->GetMethodCallData()->GetHash(AGroupBy);
    IPtr<IQxMethodStatistics> child = fChildrenCalls->FindByHash(hash);
    if (!child) {
        child = fOwner->CreateMethodStatistics(AChild->GetMethodCallData(), AGroupBy);
        fChildrenCalls->Add(child);
    } else if (child.get() == AChild.get()) {
        // the entry is already this one's own call: merging it into itself would double it
        return;
    }
    // Added after the test for the same entry, so a child merged with itself does not raise the
    // children time either.
    fChildrenSpendTime += AChild->GetSpendTime();
    Internals(child)->Merge(AChild);
}

// Walks the current view of the entry's children, so children outside the thread selected there
// are not merged.
void TQxMethodStatistics::MergeChildren(const IPtr<IQxMethodStatistics>& AEntry, TQxOutputGroupBy AGroupBy) {
    QX_ASSERT(AEntry);
    IPtr<IQxMethodsList> children = AEntry->GetChildrenCalls();
    for (Integer i = 0; i < children->GetCount(); ++i) MergeChild(children->GetItem(i), AGroupBy);
}

// The order and widths of the fields must match ReadFromStream exactly, as nothing in the stream
// names them. The method data of the extreme calls and the display name are not stored.
void TQxMethodStatistics::WriteToStream(TStream* AStream) {
    const Byte version = kEntryVersion;
    AStream->WriteBuffer(&version, 1);
    Supports<IQxProfilerStream>(fHashedData)->WriteToStream(AStream);
    AStream->WriteBuffer(&fNumberOfCalls, 4);
    AStream->WriteBuffer(&fSpendTime, 8);
    AStream->WriteBuffer(&fMinCall, 8);
    AStream->WriteBuffer(&fMaxCall, 8);
    fChildrenCalls->WriteToStream(AStream);
    AStream->WriteBuffer(&fChildrenSpendTime, 8);
    // Stored as one byte, so the layout does not depend on the size the enumeration has in memory.
    const Byte group = fGroupBy;
    AStream->WriteBuffer(&group, 1);
}

void TQxMethodStatistics::ReadFromStream(TStream* AStream) { ReadFromStream(AStream, true); }

// Read whole or not at all: the entry takes the record once every field of it is read. The call data read
// is a new one, since the one the entry holds may be shared with the entries of other outputs.
void TQxMethodStatistics::ReadFromStream(TStream* AStream, bool AMayHaveChildren) {
    Byte version = 0;
    CheckedRead(AStream, &version, 1);
    CFxProfilerFunc::CheckDataVersion(version, kEntryVersion);
    IPtr<IQxProfilerMathodCallData> data(new TQxProfilerMathodCallData);
    Supports<IQxProfilerStream>(data)->ReadFromStream(AStream);
    Integer calls = 0;
    Int64 spendTime = 0, minCall = 0, maxCall = 0, childrenSpendTime = 0;
    CheckedRead(AStream, &calls, 4);
    CheckedRead(AStream, &spendTime, 8);
    CheckedRead(AStream, &minCall, 8);
    CheckedRead(AStream, &maxCall, 8);
    // Level 1 reads the children of a top entry. Level 2 is the level below, where a list that is
    // not empty is refused.
    const std::vector<IPtr<IQxMethodStatistics>> children =
        fChildrenCalls->ReadEntries(AStream, AMayHaveChildren ? 1 : 2);
    CheckedRead(AStream, &childrenSpendTime, 8);
    Byte group = 0;
    CheckedRead(AStream, &group, 1);
    // Checked before the cast, because a number beyond the known groupings would fit no case in
    // GetDisplayMethod.
    if (group > ogbArea) throw EProfiler(sProfilerDataNotConsistent);
    fHashedData = data;
    fNumberOfCalls = calls;
    fSpendTime = spendTime;
    fMinCall = minCall;
    fMaxCall = maxCall;
    // The children read join those already present; ReadEntries has refused hashes that would
    // collide with them.
    for (const auto& child : children) fChildrenCalls->Add(child);
    fChildrenSpendTime = childrenSpendTime;
    fGroupBy = TQxOutputGroupBy(group);
    // The name kept so far belongs to the replaced call data and must be built anew.
    fDisplayMethod.clear();
}

// ---------------------------------------------------------------------------------------------------------
// TQxMethodsCollection

TQxMethodsCollection::TQxMethodsCollection(const IPtr<IQxProfilerOutputExportStatistics>& AOwner,
                                           bool ACanDisposeMethods)
    : fOwner(AOwner), fCanDisposeMethods(ACanDisposeMethods) {
    // Creates the common view at once, so GetKeys offers it even for an empty list.
    fKeys[kAllThreads];
}

TQxMethodsCollection::~TQxMethodsCollection() {
    // this object's own disposal: nothing derives from it
    try {
        TQxMethodsCollection::Dispose();
    } catch (...) {
    }
}

void TQxMethodsCollection::Dispose() {
    // The entries are moved out first, so a call back into the list while they are being disposed
    // meets an empty one.
    std::vector<IPtr<IQxMethodStatistics>> methods = std::move(fMethods);
    fMethods.clear();
    // A list built by GetCallers merely borrows its entries and leaves them alone.
    if (fCanDisposeMethods)
        for (const auto& m : methods)
            if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(m)) d->Dispose();
    fSelectKeys = -1;
    fKeys.clear();
    fHashList.clear();
    fOwner = nullptr;
}

// Gives the rows of the chosen view as positions in fMethods. With no valid choice it gives a
// shared empty vector, cleared on each call so that nothing put into it can linger.
std::vector<Integer>& TQxMethodsCollection::Selected() {
    static std::vector<Integer> none;
    none.clear();
    if (fSelectKeys < 0 || size_t(fSelectKeys) >= fKeys.size()) return none;
    return std::next(fKeys.begin(), fSelectKeys)->second;
}

Integer TQxMethodsCollection::GetCount() { return Integer(Selected().size()); }

// AIndex counts rows of the view, not entries of the list: with a view of 4, 1, 7 item 0 is
// fMethods[4].
IPtr<IQxMethodStatistics> TQxMethodsCollection::GetItem(Integer AIndex) {
    std::vector<Integer>& view = Selected();
    QX_ASSERT(AIndex >= 0 && size_t(AIndex) < view.size());
    return fMethods[size_t(view[size_t(AIndex)])];
}

// Asking for the current field again reverses the order; another field starts ascending. Three
// calls with the same new field thus give ascending, descending, ascending.
void TQxMethodsCollection::SortBy(TQxSortField AField) {
    if (AField == fSortField) {
        fSortOrder = fSortOrder == soAscending ? soDescending : soAscending;
    } else {
        fSortField = AField;
        fSortOrder = soAscending;
    }
    Sort();
}

// The low byte is the field and the high byte the order, so 0x0102 means field 2 with order 1.
// Unlike SortBy, repeating the same value does not reverse anything.
void TQxMethodsCollection::SetSort(Word AValue) {
    fSortField = TQxSortField(AValue & 0xFF);
    fSortOrder = TQxSortOrder((AValue >> 8) & 0xFF);
    Sort();
}

// AIndex is a position as numbered by GetKeys; an index outside the keys shows an empty list. Each
// view has its own row order, so the newly chosen one must be sorted by the current field.
void TQxMethodsCollection::SetSelectKeys(Integer AIndex) {
    fSelectKeys = AIndex;
    Sort();
}

std::vector<std::pair<String, Integer>> TQxMethodsCollection::GetKeys() {
    std::vector<std::pair<String, Integer>> keys;
    Integer i = 0;
    for (const auto& [name, view] : fKeys) keys.emplace_back(name, i++);
    return keys;
}

// The hash and the thread key are taken here once, so the entry needs its final call data and
// grouping before it is added. The new row stands at the end of its views until the next sort.
void TQxMethodsCollection::Add(const IPtr<IQxMethodStatistics>& AEntry) {
    QX_ASSERT(AEntry);
    const Cardinal hash = AEntry->GetHash();
    // A method already present has to be merged or recorded into, not added again.
    QX_ASSERT(fHashList.find(hash) == fHashList.end());
    const Integer index = Integer(fMethods.size());
    fMethods.push_back(AEntry);
    fHashList.emplace(hash, index);
    fKeys[kAllThreads].push_back(index);
    fKeys[ThreadKey(AEntry->GetMethodCallData()->GetThreadID())].push_back(index);
}

// Searches the whole list, whatever thread is selected.
IPtr<IQxMethodStatistics> TQxMethodsCollection::FindByHash(Cardinal AHash) {
    const auto found = fHashList.find(AHash);
    return found == fHashList.end() ? nullptr : fMethods[size_t(found->second)];
}

// Numeric fields are negated, so ascending order puts the largest value first: 9 against 4
// compares as 1, becomes -1, and 9 comes before 4. Names are not negated and run from A to Z.
Integer TQxMethodsCollection::Compare(Integer L, Integer R) {
    const IPtr<IQxMethodStatistics>& a = fMethods[size_t(L)];
    const IPtr<IQxMethodStatistics>& b = fMethods[size_t(R)];
    int c = 0;
    switch (fSortField) {
    case sfUnknown: c = 0; break;
    case sfMethod: c = CompareText(a->GetDisplayMethod(), b->GetDisplayMethod()); break;
    case sfWithChildren: c = -Cmp(a->GetSpendTime(), b->GetSpendTime()); break;
    case sfWithoutChildren: c = -Cmp(a->GetSpendTimeWithoutChildren(), b->GetSpendTimeWithoutChildren()); break;
    case sfNumberOfCalls: c = -Cmp(a->GetNumberOfCalls(), b->GetNumberOfCalls()); break;
    case sfMinCall: c = -Cmp(a->GetMinCall(), b->GetMinCall()); break;
    case sfMaxCall: c = -Cmp(a->GetMaxCall(), b->GetMaxCall()); break;
    case sfAvgCall: {
        auto avg = [](const IPtr<IQxMethodStatistics>& e) {
            // An entry without calls averages 0 instead of dividing by zero.
            return e->GetNumberOfCalls() ? double(e->GetSpendTime()) / e->GetNumberOfCalls() : 0.0;
        };
        c = -Cmp(avg(a), avg(b));
        break;
    }
    case sfThread: c = -Cmp(a->GetMethodCallData()->GetThreadID(), b->GetMethodCallData()->GetThreadID()); break;
    }
    return fSortOrder == soDescending ? -c : c;
}

void TQxMethodsCollection::Sort() {
    // With no field chosen the rows keep the order in which they were added.
    if (fSortField == sfUnknown) return;
    // names are built by the areas on first use, which may take a while
    struct THourGlass {
        // Saved is initialized before the constructor body sets the hourglass. The destructor puts
        // the old cursor back even when a comparison throws.
        Integer Saved = Screen()->Cursor();
        THourGlass() { Screen()->SetCursor(crHourGlass); }
        ~THourGlass() { Screen()->SetCursor(Saved); }
    } hourGlass;
    std::vector<Integer>& view = Selected();
    // The sort is stable: rows equal in the new field keep their previous order, so sorting by
    // method and then by calls leaves equal counts in order of name.
    std::stable_sort(view.begin(), view.end(), [this](Integer l, Integer r) { return Compare(l, r) < 0; });
}

void TQxMethodsCollection::WriteToStream(TStream* AStream) {
    const Byte version = kListVersion;
    const Integer count = Integer(fMethods.size());
    AStream->WriteBuffer(&version, 1);
    AStream->WriteBuffer(&count, 4);
    // Writes the entries in the order of adding, not through the view, so the selected thread and
    // the sorting do not affect what is saved.
    for (const auto& m : fMethods) Supports<IQxProfilerStream>(m)->WriteToStream(AStream);
}

void TQxMethodsCollection::ReadFromStream(TStream* AStream, Integer ALevel) {
    for (const auto& entry : ReadEntries(AStream, ALevel)) Add(entry);
}

// Returns the entries without adding them, so a failure halfway leaves the list as it was. ALevel
// is 0 for the list of an output, 1 for the children of an entry and 2 for the level below them.
std::vector<IPtr<IQxMethodStatistics>> TQxMethodsCollection::ReadEntries(TStream* AStream, Integer ALevel) {
    Byte version = 0;
    CheckedRead(AStream, &version, 1);
    CFxProfilerFunc::CheckDataVersion(version, kListVersion);
    Integer count = 0;
    CheckedRead(AStream, &count, 4);
    std::vector<IPtr<IQxMethodStatistics>> entries;
    // A count of zero or less is an empty list. A larger one is checked before anything is
    // created: at 56 bytes for the smallest entry, 1000 entries need at least 56,000 bytes in the
    // stream.
    if (count <= 0) return entries;
    // children of a child are never written; every entry takes at least its minimal size
    if (ALevel >= 2 || Int64(count) * kMinEntryBytes > RemainingInProfilerStatistics(AStream))
        throw EProfiler(sProfilerDataNotConsistent);
    // Collects the hashes of this batch, which FindByHash cannot know because nothing has been
    // added yet. Together they refuse a duplicate here, before it could trip the assertion in Add.
    std::set<Cardinal> hashes;
    for (Integer i = 0; i < count; ++i) {
        IPtr<IQxProfilerMathodCallData> data(new TQxProfilerMathodCallData);
        // The blank call data and the grouping are placeholders that the read replaces, so the
        // hash is taken after it.
        IPtr<IQxMethodStatistics> entry = fOwner->CreateMethodStatistics(data, ogbAreaClassMethod);
        static_cast<TQxMethodStatistics*>(entry.get())->ReadFromStream(AStream, ALevel == 0);
        const Cardinal hash = entry->GetHash();
        if (FindByHash(hash) || !hashes.insert(hash).second) throw EProfiler(sProfilerDataNotConsistent);
        entries.push_back(entry);
    }
    return entries;
}

// ---------------------------------------------------------------------------------------------------------
// TQxProfilerOutputStatistics

TQxProfilerOutputStatistics::TQxProfilerOutputStatistics() {
    fMethodsCalls = IPtr<TQxMethodsCollection>(new TQxMethodsCollection(Self(), true));
}

TQxProfilerOutputStatistics::~TQxProfilerOutputStatistics() {
    // this object's own disposal: nothing derives from it
    try {
        TQxProfilerOutputStatistics::Dispose();
    } catch (...) {
    }
}

IPtr<IQxProfilerOutputExportStatistics> TQxProfilerOutputStatistics::Self() {
    return IPtr<IQxProfilerOutputExportStatistics>(static_cast<IQxProfilerOutputExportStatistics*>(this));
}

// Clears the call stack and then the list. Afterwards the output has no list, so it can be neither
// replayed into nor read.
void TQxProfilerOutputStatistics::Dispose() {
    TQxProfilerOutputStack::Dispose();
    if (fMethodsCalls) {
        IPtr<TQxMethodsCollection> list = std::move(fMethodsCalls);
        list->Dispose();
    }
}

IPtr<IQxMethodStatistics> TQxProfilerOutputStatistics::Find(const IPtr<IQxProfilerMathodCallData>& ACallData,
                                                             TQxOutputGroupBy AGroupBy) {
    return fMethodsCalls->FindByHash(ACallData->GetHash(AGroupBy));
}

void TQxProfilerOutputStatistics::RegisterMethod(const IPtr<IQxProfilerMathodCallData>& ACallData,
                                                 TQxOutputGroupBy AGroupBy) {
    // Init must have run, because ticks cannot be expressed in seconds without a frequency.
    // Registering a known method again changes nothing.
    QX_ASSERT_MSG(GetPerformanceFrequency() > 0, u"ProfilerOutput not initialized");
    if (!Find(ACallData, AGroupBy)) fMethodsCalls->Add(CreateMethodStatistics(ACallData, AGroupBy));
}

// Books one finished call twice: in the entry of the method, and in the caller's record of that
// method as a child. Both entries must have been registered under AGroupBy beforehand.
void TQxProfilerOutputStatistics::AddCall(const IPtr<IQxProfilerMathodCallData>& ACallData, TQxOutputGroupBy AGroupBy,
                                          const IPtr<IQxStackRecord>& AParent, Int64 ATicks,
                                          const IPtr<IQxMethodData>& AEnterMD, const IPtr<IQxMethodData>& AExitMD) {
    IPtr<IQxMethodStatistics> entry = Find(ACallData, AGroupBy);
    if (!entry) throw EProfiler(u"Profiling data consistency error.");
    Internals(entry)->RecordCall(ATicks, AEnterMD, AExitMD);
    if (AParent) {
        // The caller was registered at its own enter, which comes before that of the call now
        // finished.
        IPtr<IQxMethodStatistics> parent = Find(AParent->GetMethodCallData(), AGroupBy);
        QX_ASSERT(parent);
        Internals(parent)->AddChildCall(entry, ATicks);
    }
}

// Expects RegisterMethod to have been called for the same data and grouping, as ExportStatistics
// does.
void TQxProfilerOutputStatistics::MergeMethod(const IPtr<IQxMethodStatistics>& AEntry, TQxOutputGroupBy AGroupBy) {
    IPtr<IQxMethodStatistics> entry = Find(AEntry->GetMethodCallData(), AGroupBy);
    if (!entry) throw EProfiler(u"Profiling data consistency error.");
    Internals(entry)->Merge(AEntry);
}

IPtr<IQxMethodStatistics> TQxProfilerOutputStatistics::CreateMethodStatistics(
    const IPtr<IQxProfilerMathodCallData>& ACallData, TQxOutputGroupBy AGroupBy) {
    return IPtr<IQxMethodStatistics>(new TQxMethodStatistics(Self(), ACallData, AGroupBy));
}

void TQxProfilerOutputStatistics::MethodEntered(const IPtr<IQxProfilerMathodCallData>& ACallData) {
    RegisterMethod(ACallData, ogbAreaClassMethod);
}

void TQxProfilerOutputStatistics::CallFinished(const IPtr<IQxProfilerMathodCallData>& ACallData,
                                               const IPtr<IQxStackRecord>& AParent, Int64 ATicks,
                                               const IPtr<IQxMethodData>& AEnterMD, const IPtr<IQxMethodData>& AExitMD) {
    AddCall(ACallData, ogbAreaClassMethod, AParent, ATicks, AEnterMD, AExitMD);
}

// Regroups the entries into another output. Each one is hashed under AGroupBy, so methods with 2
// and 3 calls that fall into one group become an entry with 5 calls.
void TQxProfilerOutputStatistics::ExportStatistics(const IPtr<IInterface>& ADestination, TQxOutputGroupBy AGroupBy) {
    IPtr<IQxProfilerOutputExportStatistics> dest = Supports<IQxProfilerOutputExportStatistics>(ADestination);
    QX_ASSERT(dest);
    // the entries as the list shows them: the selected thread, in the current order
    std::vector<IPtr<IQxMethodStatistics>> methods;
    // The rows are copied first, so the walk stays steady even if the destination adds entries to
    // the same list.
    for (Integer i = 0; i < fMethodsCalls->GetCount(); ++i) methods.push_back(fMethodsCalls->GetItem(i));
    for (const auto& e : methods) {
        dest->RegisterMethod(e->GetMethodCallData(), AGroupBy);
        dest->MergeMethod(e, AGroupBy);
    }
    IPtr<IQxMethodsListInternals> destList = Supports<IQxMethodsListInternals>(dest);
    // Several sources can share one target, whose children then add up under the new grouping as
    // well.
    for (const auto& e : methods) {
        IPtr<IQxMethodStatistics> target = destList->FindByHash(e->GetMethodCallData()->GetHash(AGroupBy));
        QX_ASSERT(target);
        Internals(target)->MergeChildren(e, AGroupBy);
    }
}

void TQxProfilerOutputStatistics::WriteToStream(TStream* AStream) {
    QX_ASSERT(AStream);
    const Byte version = kOutputVersion;
    const Int64 frequency = GetPerformanceFrequency();
    AStream->WriteBuffer(&version, 1);
    AStream->WriteBuffer(&frequency, 8);
    fMethodsCalls->WriteToStream(AStream);
}

void TQxProfilerOutputStatistics::ReadFromStream(TStream* AStream) {
    QX_ASSERT(AStream);
    Byte version = 0;
    CheckedRead(AStream, &version, 1);
    CFxProfilerFunc::CheckDataVersion(version, kOutputVersion);
    // The frequency in use stays in force when the stored version carries none.
    Int64 frequency = fPerformanceFrequency;
    if (version >= 2) {
        CheckedRead(AStream, &frequency, 8);
        if (frequency <= 0) throw EProfiler(sProfilerDataNotConsistent);
    }
    // a section cut short changes neither the frequency nor the list
    const std::vector<IPtr<IQxMethodStatistics>> entries = fMethodsCalls->ReadEntries(AStream, 0);
    fPerformanceFrequency = frequency;
    // The entries join those already in the list rather than replacing them.
    for (const auto& entry : entries) fMethodsCalls->Add(entry);
}

// ---------------------------------------------------------------------------------------------------------
// CFxProfilerOutputStatistic

IPtr<IQxProfilerOutput> CFxProfilerOutputStatistic::New(const IPtr<IQxProfilingHandler>& AProfilerACe) {
    IPtr<IQxProfilerOutput> output(
        static_cast<IQxProfilerOutputExportStatistics*>(new TQxProfilerOutputStatistics));
    // Without a handler the frequency stays 0: such an output can still be filled from a stream
    // that carries one, but RegisterMethod asserts.
    if (AProfilerACe) AProfilerACe->InitOutput(output);
    return output;
}

// The sections carry no label, so ReadProfile relies on this order of groupings.
void CFxProfilerOutputStatistic::WriteProfile(const TQxProfile& AProfile, TStream* AStream) {
    TStreamHelper::WriteUTF8String(AStream, kHeader);
    for (const IPtr<IQxProfilerOutput>& output : {AProfile.ByAreaClassMethod, AProfile.ByAreaMethod, AProfile.ByArea})
        Supports<IQxProfilerStream>(output)->WriteToStream(AStream);
    TStreamHelper::WriteUTF8String(AStream, kTrailer);
}

void CFxProfilerOutputStatistic::SaveToFile(const IPtr<IQxProfilingHandler>& AProfilerHandler,
                                            const String& AFileName) {
    // the file is made before the replay consumes the recording: a file that cannot be made loses nothing
    TQxWholeFile file(AFileName);
    TQxProfile profile;
    profile.ByAreaClassMethod = New(AProfilerHandler);
    // Declared before the first export, so the outputs are taken apart on every way out, including
    // an exception. They and their entries hold each other and would otherwise stay in memory.
    struct TDisposeAll {
        TQxProfile& P;
        ~TDisposeAll() {
            for (IPtr<IQxProfilerOutput>* o : {&P.ByAreaClassMethod, &P.ByAreaMethod, &P.ByArea}) try {
                    Dispose<IPtr<IQxProfilerOutput>>::Now(*o);
                } catch (...) {
                }
        }
    } disposeAll{profile};
    // The handler fills the finest grouping; the two coarser ones are derived from that output, so
    // the recording is needed once.
    Supports<IQxExportStatistics>(AProfilerHandler)
        ->ExportStatistics(Supports<IInterface>(profile.ByAreaClassMethod), ogbAreaClassMethod);
    profile.ByAreaMethod = New(AProfilerHandler);
    Supports<IQxExportStatistics>(profile.ByAreaClassMethod)
        ->ExportStatistics(Supports<IInterface>(profile.ByAreaMethod), ogbAreaMethod);
    profile.ByArea = New(AProfilerHandler);
    Supports<IQxExportStatistics>(profile.ByAreaClassMethod)
        ->ExportStatistics(Supports<IInterface>(profile.ByArea), ogbArea);
    // a stream that grows in proportion to its size: one that grew by a fixed step copied the profile over
    // and over, so that the cost of saving grew with the square of its size
    TMemoryStream stream;
    // The profile is completed in memory before a byte goes to the file, so an error while writing
    // the sections does not leave half a profile there.
    WriteProfile(profile, &stream);
    file.Write(stream.Memory(), size_t(stream.Size()));
    file.Finish();
    file.Commit(true);
    file.Keep();
}

// The caller receives live outputs and must dispose them, as dropping the references alone does
// not free them.
TQxProfile CFxProfilerOutputStatistic::ReadProfile(const IPtr<IQxProfilingHandler>& AProfilerHandler, TStream* AStream,
                                                   const String& AFileName) {
    QX_ASSERT(AStream);
    // The message says that the named file does not seem to contain profiling data; the header and
    // trailer checks share it.
    const String refused = Format(u"Zdá sa, že súbor %s neobsahuje profilovacie údaje.", {AFileName});
    auto checkedString = [&](const String& AExpected) {
        // a string longer than what remains is no header of ours
        Integer length = 0;
        // Peeks at the length prefix and then returns to it, because ReadUTF8String reads the
        // prefix itself. The length counts UTF-8 bytes, so the trailer needs a 3; with fewer than
        // 4 bytes left it stays 0 and the text is refused.
        const Int64 at = AStream->Position();
        if (RemainingInProfilerStatistics(AStream) >= 4) AStream->ReadBuffer(&length, 4);
        if (length != Integer(ToUtf8(AExpected).size())) throw EProfiler(refused);
        AStream->Seek(at, soBeginning);
        if (TStreamHelper::ReadUTF8String(AStream) != AExpected) throw EProfiler(refused);
    };
    // Checked before any output exists, so a foreign file is refused with nothing to take apart.
    checkedString(kHeader);
    TQxProfile profile;
    try {
        for (IPtr<IQxProfilerOutput>* o : {&profile.ByAreaClassMethod, &profile.ByAreaMethod, &profile.ByArea}) {
            *o = New(AProfilerHandler);
            Supports<IQxProfilerStream>(*o)->ReadFromStream(AStream);
        }
        // Reading 4 bytes where fewer remain raises the stream's own read error, so a truncated
        // profile is reported differently from a file of another kind.
        if (RemainingInProfilerStatistics(AStream) < 4) { // the trailer is missing: the stream ends early
            Integer dummy;
            AStream->ReadBuffer(&dummy, 4);
        }
        checkedString(kTrailer);
    } catch (...) {
        // outputs and their entries hold each other: a profile that fails to load is taken apart here
        for (IPtr<IQxProfilerOutput>* o : {&profile.ByAreaClassMethod, &profile.ByAreaMethod, &profile.ByArea})
            if (*o) Dispose<IPtr<IQxProfilerOutput>>::Now(*o);
        throw;
    }
    return profile;
}
