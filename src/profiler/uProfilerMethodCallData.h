/*
 * Holds the identity of one recorded call (area, class, method and thread) in an object that can
 * be written to and read from a stream and that yields a hash per grouping, by which statistics
 * entries are matched.
 */
#pragma once

#include "profiler/iProfilerMethodCallData.h"
#include "system/uInterfacedObjects.h"

class TQxProfilerMathodCallData : public TInterfacedObject, public IQxProfilerStream, public IQxProfilerMathodCallData {
    QX_CLASS(TQxProfilerMathodCallData, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProfilerStream, IQxProfilerMathodCallData)
public:
    // Makes a blank object for loading: the statistics reader creates one and then calls
    // ReadFromStream on it.
    TQxProfilerMathodCallData() = default;
    TQxProfilerMathodCallData(const String& AArea, const String& AClass, const String& AMethod, Cardinal AThreadID);

    String GetArea() override { return fArea; }
    String GetClass() override { return fClass; }
    String GetMethod() override { return fMethod; }
    Cardinal GetThreadID() override { return fThreadID; }
    Cardinal GetHash(TQxOutputGroupBy AGroupBy) override;
    void WriteToStream(TStream* AStream) override;
    void ReadFromStream(TStream* AStream) override;

    // The key a method id is computed from: thread id, area, class and method, without separators.
    static String MethodKey(const String& AArea, const String& AClass, const String& AMethod, Cardinal AThreadID);

private:
    String fArea;
    String fClass;
    String fMethod;
    // Stays 0 in a blank object until a thread is set.
    Cardinal fThreadID = 0;
};
