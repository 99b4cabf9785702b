// Per-method statistics of a replay, their lists, the statistics output and the profile file ("*.ap").
#pragma once

#include <map>
#include <vector>

#include "profiler/iProfilerACe.h"
#include "profiler/uProfilerOutput.h"

// The two classes refer to each other: an entry keeps its children in a list, and the list keeps
// entries, so one of them has to be announced first.
class TQxMethodsCollection;

// One row of the statistics: the totals of all calls that fall together under one call data and
// one grouping. Times are kept as raw ticks, and the Get...Text methods give the readable form.
// The entry refers to its owner; where that owner is the output whose list holds the entry, the
// references run in a circle, which is why there is an explicit Dispose beside the destructor.
class TQxMethodStatistics : public TInterfacedObject,
                            public IQxDisposable,
                            public IQxProfilerStream,
                            public IQxMethodStatisticsInternals,
                            public IQxMethodStatistics {
    QX_CLASS(TQxMethodStatistics, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDisposable, IQxProfilerStream, IQxMethodStatisticsInternals,
                  IQxMethodStatistics)
public:
    TQxMethodStatistics(const IPtr<IQxProfilerOutputExportStatistics>& AOwner,
                        const IPtr<IQxProfilerMathodCallData>& ACallData, TQxOutputGroupBy AGroupBy);
    ~TQxMethodStatistics() override;

    // The same call data can hash differently under another grouping, so hashes may be compared
    // only between entries of equal grouping.
    Cardinal GetHash() override { return fHashedData->GetHash(fGroupBy); }
    String GetDisplayMethod() override;
    Integer GetNumberOfCalls() override { return fNumberOfCalls; }
    String GetNumberOfCallsText() override;
    Int64 GetSpendTime() override { return fSpendTime; }
    String GetSpendTimeText() override;
    // Times read from a damaged profile may be anything: the difference wraps rather than overflows.
    Int64 GetSpendTimeWithoutChildren() override { return Int64(UInt64(fSpendTime) - UInt64(fChildrenSpendTime)); }
    String GetSpendTimeWithoutChildrenText() override;
    Int64 GetMinCall() override { return fMinCall; }
    String GetMinCallText() override;
    Int64 GetMaxCall() override { return fMaxCall; }
    String GetMaxCallText() override;
    String GetAvgCallText() override;
    IPtr<IQxMethodsList> GetChildrenCalls() override;
    IPtr<IQxMethodsList> GetCallers() override;
    IPtr<IQxProfilerMathodCallData> GetMethodCallData() override { return fHashedData; }
    IPtr<IQxProfilerArea> GetProfilerArea() override;
    TQxOutputGroupBy GetGroupBy() override { return fGroupBy; }

    void AddChildCall(const IPtr<IQxMethodStatistics>& AChild, Int64 ATicks) override;
    void MergeChild(const IPtr<IQxMethodStatistics>& AChild, TQxOutputGroupBy AGroupBy) override;
    // ATicks is the length of one call, not a running total. The enter and exit data come along
    // because the entry keeps them beside its shortest and longest call.
    void RecordCall(Int64 ATicks, const IPtr<IQxMethodData>& AEnterMD, const IPtr<IQxMethodData>& AExitMD) override;
    void Merge(const IPtr<IQxMethodStatistics>& AEntry) override;
    void MergeChildren(const IPtr<IQxMethodStatistics>& AEntry, TQxOutputGroupBy AGroupBy) override;

    void WriteToStream(TStream* AStream) override;
    // The form the stream interface knows; it cannot say whether children may follow, which is
    // what the overload with AMayHaveChildren is for.
    void ReadFromStream(TStream* AStream) override;
    // A child entry of a stored list has no children of its own.
    void ReadFromStream(TStream* AStream, bool AMayHaveChildren);
    void Dispose() override;

    // Like the two accessors after it, this is no interface method, so it is reachable only
    // through the class itself.
    IPtr<IQxMethodData> MinCallEnterMD() const { return fMinCallEnterMD; }
    IPtr<IQxMethodData> MaxCallEnterMD() const { return fMaxCallEnterMD; }
    Int64 ChildrenSpendTime() const { return fChildrenSpendTime; }

private:
    // Ticks mean nothing without the performance frequency: at 10,000,000 ticks a second,
    // 25,000,000 ticks are 2.5 seconds.
    String Seconds(Int64 ATicks);

    IPtr<IQxProfilerOutputExportStatistics> fOwner;
    IPtr<IQxProfilerMathodCallData> fHashedData;
    Integer fNumberOfCalls = 0;
    // Includes the time of called methods; GetSpendTimeWithoutChildren takes fChildrenSpendTime
    // off it.
    Int64 fSpendTime = 0;
    // Starts at -1 because 0 could not be told from a real call of 0 ticks. Code that compares or
    // merges minimums has to treat -1 as "none yet", or it would win over every real time.
    Int64 fMinCall = -1;
    IPtr<IQxMethodData> fMinCallEnterMD, fMinCallExitMD;
    Int64 fMaxCall = 0;
    IPtr<IQxMethodData> fMaxCallEnterMD, fMaxCallExitMD;
    // Held as the class and not as an interface, which gives access to members such as Methods()
    // and the ReadFromStream that takes a level.
    IPtr<TQxMethodsCollection> fChildrenCalls;
    // With 100 ticks in fSpendTime and 30 here, the method's own time is 70. The two must be
    // merged together, or the own time goes wrong.
    Int64 fChildrenSpendTime = 0;
    // Has no default, so the constructor must set it. It takes part in GetHash: changing it once
    // the entry is in a list would leave that list's hash index pointing at it under the old hash.
    TQxOutputGroupBy fGroupBy;
    String fDisplayMethod;
};

// A list that never needs to move its entries: fMethods holds them in the order of addition, while
// the keys and the hash index refer to them by position. Sorting therefore rearranges positions
// only. With times 5, 9 and 7 at positions 0, 1 and 2, a descending order is 1, 2, 0, and the hash
// index stays valid.
class TQxMethodsCollection : public TInterfacedObject,
                             public IQxProfilerStream,
                             public IQxMethodsListInternals,
                             public IQxMethodsList,
                             public IQxDisposable {
    QX_CLASS(TQxMethodsCollection, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProfilerStream, IQxMethodsListInternals, IQxMethodsList, IQxDisposable)
public:
    TQxMethodsCollection(const IPtr<IQxProfilerOutputExportStatistics>& AOwner, bool ACanDisposeMethods);
    ~TQxMethodsCollection() override;

    Integer GetCount() override;
    IPtr<IQxMethodStatistics> GetItem(Integer AIndex) override;
    void SortBy(TQxSortField AField) override;
    void SetSort(Word AValue) override;
    // The order goes into the high byte and the field into the low one: order 1 with field 3 gives
    // 0x0103, that is 259. A field above 255 would spill into the order. SetSort takes the same
    // kind of word.
    Word GetSort() override { return Word((Word(fSortOrder) << 8) | fSortField); }
    void SetSelectKeys(Integer AIndex) override;
    Integer GetSelectKeys() override { return fSelectKeys; }
    std::vector<std::pair<String, Integer>> GetKeys() override;
    void Add(const IPtr<IQxMethodStatistics>& AEntry) override;
    IPtr<IQxMethodStatistics> FindByHash(Cardinal AHash) override;
    void WriteToStream(TStream* AStream) override;
    // A read through the stream interface starts as a main list; the deeper levels are reached
    // only through the overload.
    void ReadFromStream(TStream* AStream) override { ReadFromStream(AStream, 0); }
    // Level 0: a main list; 1: a children list, whose entries have no children; 2: must be empty.
    void ReadFromStream(TStream* AStream, Integer ALevel);
    // The entries of a stored list, checked against the list and each other but not added: a list cut short
    // adds none.
    std::vector<IPtr<IQxMethodStatistics>> ReadEntries(TStream* AStream, Integer ALevel);
    void Dispose() override;

    // Every entry in the order of addition.
    const std::vector<IPtr<IQxMethodStatistics>>& Methods() const { return fMethods; }

private:
    void Sort();
    std::vector<Integer>& Selected();
    // L and R are positions of entries, not entries, since that is what the vectors being sorted
    // contain.
    Integer Compare(Integer L, Integer R);

    std::vector<IPtr<IQxMethodStatistics>> fMethods;
    // Because only positions are stored, one entry can stand under several keys without being
    // copied.
    std::map<String, std::vector<Integer>> fKeys; // "All thread" sorts before every "Thread_" key
    // The start value 0 matches the first key in map order. A key inserted later moves those
    // behind it: adding "Thread_2" between "Thread_1" and "Thread_3" shifts the last one up by
    // one.
    Integer fSelectKeys = 0;
    // Holds one position for a hash, so two entries with an equal hash cannot both be found
    // through it.
    std::map<Cardinal, Integer> fHashList;
    TQxSortOrder fSortOrder = soAscending;
    TQxSortField fSortField = sfUnknown;
    IPtr<IQxProfilerOutputExportStatistics> fOwner;
    // Matters where an entry is shared with another list: a list that does not own its entries
    // must leave them usable. It has no default and comes from the constructor.
    bool fCanDisposeMethods;
};

// A stack output that is also the list of its results. The base class follows the replayed enters
// and exits and reports through MethodEntered and CallFinished; the statistics are gathered in
// fMethodsCalls, to which the list methods forward.
class TQxProfilerOutputStatistics : public TQxProfilerOutputStack,
                                    public IQxProfilerStream,
                                    public IQxMethodsListInternals,
                                    public IQxExportStatistics,
                                    public IQxMethodsList,
                                    public IQxProfilerOutputExportStatistics {
    QX_CLASS(TQxProfilerOutputStatistics, TQxProfilerOutputStack)
    QX_INTERFACES(TQxProfilerOutputStack, IQxProfilerStream, IQxMethodsListInternals, IQxExportStatistics,
                  IQxMethodsList, IQxProfilerOutputExportStatistics)
public:
    TQxProfilerOutputStatistics();
    ~TQxProfilerOutputStatistics() override;

    // IQxProfilerOutputExport (the stack output's replay)
    void Init(Int64 APerformanceFrequency) override { TQxProfilerOutputStack::Init(APerformanceFrequency); }
    // The class name in front is essential in these forwarders: an unqualified call would find
    // this override again and recurse without end.
    Int64 GetPerformanceFrequency() override { return TQxProfilerOutputStack::GetPerformanceFrequency(); }
    void ReplayEnter(const IPtr<IQxProfilerMathodCallData>& D, Int64 C, const IPtr<IQxMethodData>& M) override {
        TQxProfilerOutputStack::ReplayEnter(D, C, M);
    }
    void ReplayExit(const IPtr<IQxProfilerMathodCallData>& D, Int64 C, const IPtr<IQxMethodData>& M) override {
        TQxProfilerOutputStack::ReplayExit(D, C, M);
    }
    void ReplayEnd() override { TQxProfilerOutputStack::ReplayEnd(); }
    void Dispose() override;

    void RegisterMethod(const IPtr<IQxProfilerMathodCallData>& ACallData, TQxOutputGroupBy AGroupBy) override;
    void AddCall(const IPtr<IQxProfilerMathodCallData>& ACallData, TQxOutputGroupBy AGroupBy,
                 const IPtr<IQxStackRecord>& AParent, Int64 ATicks, const IPtr<IQxMethodData>& AEnterMD,
                 const IPtr<IQxMethodData>& AExitMD) override;
    void MergeMethod(const IPtr<IQxMethodStatistics>& AEntry, TQxOutputGroupBy AGroupBy) override;
    IPtr<IQxMethodStatistics> CreateMethodStatistics(const IPtr<IQxProfilerMathodCallData>& ACallData,
                                                     TQxOutputGroupBy AGroupBy) override;
    void ExportStatistics(const IPtr<IInterface>& ADestination, TQxOutputGroupBy AGroupBy) override;

    void WriteToStream(TStream* AStream) override;
    void ReadFromStream(TStream* AStream) override;

    // The list, forwarded.
    Integer GetCount() override { return fMethodsCalls->GetCount(); }
    IPtr<IQxMethodStatistics> GetItem(Integer AIndex) override { return fMethodsCalls->GetItem(AIndex); }
    void SortBy(TQxSortField AField) override { fMethodsCalls->SortBy(AField); }
    void SetSort(Word AValue) override { fMethodsCalls->SetSort(AValue); }
    Word GetSort() override { return fMethodsCalls->GetSort(); }
    void SetSelectKeys(Integer AIndex) override { fMethodsCalls->SetSelectKeys(AIndex); }
    Integer GetSelectKeys() override { return fMethodsCalls->GetSelectKeys(); }
    std::vector<std::pair<String, Integer>> GetKeys() override { return fMethodsCalls->GetKeys(); }
    void Add(const IPtr<IQxMethodStatistics>& AEntry) override { fMethodsCalls->Add(AEntry); }
    IPtr<IQxMethodStatistics> FindByHash(Cardinal AHash) override { return fMethodsCalls->FindByHash(AHash); }

    // A bare pointer that keeps nothing alive; it is valid only while the output still holds the
    // list.
    TQxMethodsCollection* MethodsCalls() const { return fMethodsCalls.get(); }

protected:
    void MethodEntered(const IPtr<IQxProfilerMathodCallData>& ACallData) override;
    // A call's length is known only at its exit, so inner calls finish first. If A runs from 0 to
    // 100 and calls B from 10 to 40, B comes with 30 ticks, then A with 100, of which 70 are its
    // own.
    void CallFinished(const IPtr<IQxProfilerMathodCallData>& ACallData, const IPtr<IQxStackRecord>& AParent,
                      Int64 ATicks, const IPtr<IQxMethodData>& AEnterMD, const IPtr<IQxMethodData>& AExitMD) override;

private:
    IPtr<IQxProfilerOutputExportStatistics> Self();
    // Needs the grouping as well as the call data, because the hash depends on both.
    IPtr<IQxMethodStatistics> Find(const IPtr<IQxProfilerMathodCallData>& ACallData, TQxOutputGroupBy AGroupBy);

    // The forwarding list methods use it without a null check, so it must exist for as long as
    // they can be called.
    IPtr<TQxMethodsCollection> fMethodsCalls;
};

// The three groupings of one recording, as the profile file holds them.
struct TQxProfile {
    // Each grouping is an output of its own, as an entry carries a single grouping and is hashed
    // by it.
    IPtr<IQxProfilerOutput> ByAreaClassMethod;
    IPtr<IQxProfilerOutput> ByAreaMethod;
    IPtr<IQxProfilerOutput> ByArea;
};

// Static functions only, hence the deleted constructor. ReadProfile and WriteProfile mirror each
// other, so a change to the sections or their order has to be made in both.
class CFxProfilerOutputStatistic {
public:
    CFxProfilerOutputStatistic() = delete;
    // A new statistics output initialised by the handler (its frequency and application context).
    static IPtr<IQxProfilerOutput> New(const IPtr<IQxProfilingHandler>& AProfilerACe);
    // The current recording as a profile file; the file appears only once it is complete.
    static void SaveToFile(const IPtr<IQxProfilingHandler>& AProfilerHandler, const String& AFileName);
    // The three outputs of a profile; the header and trailer are checked, AFileName names the file in errors.
    static TQxProfile ReadProfile(const IPtr<IQxProfilingHandler>& AProfilerHandler, TStream* AStream,
                                  const String& AFileName);
    // Writes header, the three sections and trailer.
    static void WriteProfile(const TQxProfile& AProfile, TStream* AStream);
};
