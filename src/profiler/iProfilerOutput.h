// Outputs of a replay of the profiler's records, and the statistics they are turned into.
#pragma once

#include <vector>

#include "profiler/iProfilerMethodCallData.h"

// TQxProfilerACe::InitOutput calls Init first and connects the application context afterwards, so
// an implementation cannot count on the context inside Init.
class IQxProfilerOutput : public IInterface {
public:
    QX_INTERFACE_ID("{77F3C1FD-7E08-432A-A7FC-8514B214A991}")
    virtual void Init(Int64 APerformanceFrequency) = 0;
    // Counter ticks per second. The service passes 1000000000, which makes a span of 2500000 ticks
    // 2.5 ms.
    virtual Int64 GetPerformanceFrequency() = 0;
};

// Receives recorded calls as separate enter and exit events. Each event carries the method's
// identity, which includes the thread, so events of different threads can be told apart.
class IQxProfilerOutputExport : public IQxProfilerOutput {
public:
    QX_INTERFACE_ID("{59730025-8DB9-4840-8928-8E1CCAD7CFFE}")
    virtual void ReplayEnter(const IPtr<IQxProfilerMathodCallData>& AMathodCallData, Int64 APerfCntr,
                             const IPtr<IQxMethodData>& AMD) = 0;
    // Method data is optional when a call is recorded, and the "E" hooks pass null, so AMD should
    // be tested before use.
    virtual void ReplayExit(const IPtr<IQxProfilerMathodCallData>& AMathodCallData, Int64 APerfCntr,
                            const IPtr<IQxMethodData>& AMD) = 0;
    virtual void ReplayEnd() = 0;
};

// Replays (the data store) or regroups (a statistics output) into a destination output.
class IQxExportStatistics : public IInterface {
public:
    QX_INTERFACE_ID("{C80E01A0-E4EE-4A2D-AE90-59FCDE4ECFA4}")
    virtual void ExportStatistics(const IPtr<IInterface>& ADestination, TQxOutputGroupBy AGroupBy) = 0;
};

// An entered call: its identity, its counter value on entry and the data given on entry. A call
// entered at 1000 and left at 1750 lasted 750 ticks.
class IQxStackRecord : public IInterface {
public:
    QX_INTERFACE_ID("{1A3CBED5-871E-46DF-B851-9124516C2955}")
    virtual IPtr<IQxProfilerMathodCallData> GetMethodCallData() = 0;
    virtual Int64 GetPerfCntr() = 0;
    virtual IPtr<IQxMethodData> GetMethodData() = 0;
};

// The open calls of a single thread; no thread is passed, unlike in IQxStack.
class IQxThreadStack : public IInterface {
public:
    QX_INTERFACE_ID("{E345DBB8-06EB-4049-B2A8-42EE0598EAEE}")
    virtual void Push(const IPtr<IQxProfilerMathodCallData>& ACallData, Int64 APerfCntr,
                      const IPtr<IQxMethodData>& AMD) = 0;
    // Gives back two records: the popped call as the result and its parent through AParent, whose
    // former value may be overwritten.
    virtual IPtr<IQxStackRecord> Pop(IPtr<IQxStackRecord>& AParent) = 0;
};

// Keeps calls apart by thread, since calls of several threads overlap in time and only nest
// properly within one thread.
class IQxStack : public IInterface {
public:
    QX_INTERFACE_ID("{5CA764C9-D1D8-4CAA-893E-8D6F81F4242B}")
    virtual void Push(Cardinal AThreadID, const IPtr<IQxProfilerMathodCallData>& ACallData, Int64 APerfCntr,
                      const IPtr<IQxMethodData>& AMD) = 0;
    virtual IPtr<IQxStackRecord> Pop(Cardinal AThreadID, IPtr<IQxStackRecord>& AParent) = 0;
    // Names no thread, so leftover calls can be taken off without knowing which threads they
    // belong to.
    virtual IPtr<IQxStackRecord> PopAny(IPtr<IQxStackRecord>& AParent) = 0;
    virtual void Clear() = 0;
};

// Values follow from position, from sfUnknown = 0 to sfThread = 8. A field inserted in the middle
// renumbers those after it, which matters wherever a sort is kept as a number.
enum TQxSortField : uint8_t {
    sfUnknown, sfMethod, sfWithChildren, sfWithoutChildren, sfNumberOfCalls, sfMinCall, sfMaxCall, sfAvgCall,
    sfThread
};
enum TQxSortOrder : uint8_t { soAscending, soDescending };

// Statistics and method lists refer to each other, so one must be declared ahead. The area is only
// named inside an IPtr here, which spares this header its include.
class IQxMethodStatistics;
class IQxProfilerArea;

// The reading side of a list; entries are added through IQxMethodsListInternals. An index is a
// position, so do not keep one across a change of sort.
class IQxMethodsList : public IInterface {
public:
    QX_INTERFACE_ID("{93BFE767-8466-4EA2-9000-E90F5966F707}")
    virtual Integer GetCount() = 0;
    virtual IPtr<IQxMethodStatistics> GetItem(Integer AIndex) = 0;
    virtual void SortBy(TQxSortField AField) = 0;
    virtual void SetSort(Word AValue) = 0;
    virtual Word GetSort() = 0;
    virtual void SetSelectKeys(Integer AIndex) = 0;
    virtual Integer GetSelectKeys() = 0;
    // Every key name in key order with its index.
    virtual std::vector<std::pair<String, Integer>> GetKeys() = 0;
};

class IQxMethodsListInternals : public IInterface {
public:
    QX_INTERFACE_ID("{ED582A1D-7C18-4F57-B1B3-9ED57A8AB5C3}")
    virtual void Add(const IPtr<IQxMethodStatistics>& AEntry) = 0;
    // The hash comes from GetHash of the call data, which takes the grouping. Look up with a hash
    // made for the same grouping as the list's entries.
    virtual IPtr<IQxMethodStatistics> FindByHash(Cardinal AHash) = 0;
};

// Totals of one method, or of one group of methods under GetGroupBy. Times are counter ticks with
// a text form beside them; the average exists as text only. Children and callers are method lists
// again, so the entries form a graph that can be walked both ways.
class IQxMethodStatistics : public IInterface {
public:
    QX_INTERFACE_ID("{74C46D71-5F98-4A8A-9D6B-2507B8A321C3}")
    virtual Cardinal GetHash() = 0;
    virtual String GetDisplayMethod() = 0;
    virtual Integer GetNumberOfCalls() = 0;
    virtual String GetNumberOfCallsText() = 0;
    virtual Int64 GetSpendTime() = 0;
    virtual String GetSpendTimeText() = 0;
    virtual Int64 GetSpendTimeWithoutChildren() = 0;
    virtual String GetSpendTimeWithoutChildrenText() = 0;
    virtual Int64 GetMinCall() = 0;
    virtual String GetMinCallText() = 0;
    virtual Int64 GetMaxCall() = 0;
    virtual String GetMaxCallText() = 0;
    virtual String GetAvgCallText() = 0;
    virtual IPtr<IQxMethodsList> GetChildrenCalls() = 0;
    virtual IPtr<IQxMethodsList> GetCallers() = 0;
    virtual IPtr<IQxProfilerMathodCallData> GetMethodCallData() = 0;
    virtual IPtr<IQxProfilerArea> GetProfilerArea() = 0;
    virtual TQxOutputGroupBy GetGroupBy() = 0;
};

// The writing side of the statistics. RecordCall takes a single call, while the merge methods take
// totals already gathered; those that handle children also take the grouping, because a method's
// identity depends on it.
class IQxMethodStatisticsInternals : public IInterface {
public:
    QX_INTERFACE_ID("{D645649D-C568-4F18-AD40-5207461AF997}")
    virtual void AddChildCall(const IPtr<IQxMethodStatistics>& AChild, Int64 ATicks) = 0;
    virtual void MergeChild(const IPtr<IQxMethodStatistics>& AChild, TQxOutputGroupBy AGroupBy) = 0;
    virtual void RecordCall(Int64 ATicks, const IPtr<IQxMethodData>& AEnterMD, const IPtr<IQxMethodData>& AExitMD) = 0;
    virtual void Merge(const IPtr<IQxMethodStatistics>& AEntry) = 0;
    virtual void MergeChildren(const IPtr<IQxMethodStatistics>& AEntry, TQxOutputGroupBy AGroupBy) = 0;
};

// Adds to the replay events the steps that build statistics. AddCall receives elapsed ticks, not
// two counter values, so enter and exit must be paired beforehand. MergeMethod takes a finished
// entry instead, as regrouping needs.
class IQxProfilerOutputExportStatistics : public IQxProfilerOutputExport {
public:
    QX_INTERFACE_ID("{55524A40-75B8-4F8F-9507-8535E1CB0A8F}")
    virtual void RegisterMethod(const IPtr<IQxProfilerMathodCallData>& ACallData, TQxOutputGroupBy AGroupBy) = 0;
    virtual void AddCall(const IPtr<IQxProfilerMathodCallData>& ACallData, TQxOutputGroupBy AGroupBy,
                         const IPtr<IQxStackRecord>& AParent, Int64 ATicks, const IPtr<IQxMethodData>& AEnterMD,
                         const IPtr<IQxMethodData>& AExitMD) = 0;
    virtual void MergeMethod(const IPtr<IQxMethodStatistics>& AEntry, TQxOutputGroupBy AGroupBy) = 0;
    virtual IPtr<IQxMethodStatistics> CreateMethodStatistics(const IPtr<IQxProfilerMathodCallData>& ACallData,
                                                             TQxOutputGroupBy AGroupBy) = 0;
};
