// Where the profiler writes while it runs: compact enter and exit records in a temporary stream, a method
// table that gives every thread, area, class and method one 32-bit id, and the replay into an output.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "profiler/iProfilerOutput.h"
#include "system/uInterfacedObjects.h"

class TStream;

class IQxProfilerDataStore : public IInterface {
public:
    QX_INTERFACE_ID("{151BD8DB-9B1B-4E15-A597-41F5465CAB45}")
    virtual void EnterProc(Cardinal AMethodID, Cardinal AThreadID, Int64 APerfCntr, const IPtr<IQxMethodData>& AMD) = 0;
    virtual void ExitProc(Cardinal AMethodID, Cardinal AThreadID, Int64 APerfCntr, const IPtr<IQxMethodData>& AMD) = 0;
    virtual Cardinal GetMethodID(const String& AArea, const String& AClass, const String& AMethod,
                                 Cardinal AThreadID) = 0;
};

class IQxProfilerDataStoreInternals : public IInterface {
public:
    QX_INTERFACE_ID("{34F0B7BE-33B7-4E14-BB29-8F1E3FFB8C56}")
    virtual void Initialize() = 0;
    virtual void Open() = 0;
    virtual void Clear() = 0;
};

class IQxHashList : public IInterface {
public:
    QX_INTERFACE_ID("{0816A66B-12F6-4A3B-ADB5-0A69711930DB}")
    virtual Cardinal GetMethodID(const String& AArea, const String& AClass, const String& AMethod,
                                 Cardinal AThreadID) = 0;
    virtual void Clear() = 0;
    virtual IPtr<IQxProfilerMathodCallData> FindMethod(Cardinal AMethodID) = 0;
};

class IQxHashListInternals : public IInterface {
public:
    QX_INTERFACE_ID("{7DBFA5D5-5284-417F-B188-77CA00073899}")
    virtual Integer GetCount() = 0;
    virtual IPtr<IQxProfilerMathodCallData> GetItem(Integer AIndex) = 0;
};

class IQxMethodDataInternals : public IInterface {
public:
    QX_INTERFACE_ID("{5E0F7C93-2B6A-4B69-9F0C-6A1D1C8E4A21}")
};

class TQxProfilerDataStore : public TInterfacedObject,
                             public IQxDisposable,
                             public IQxExportStatistics,
                             public IQxProfilerDataStoreInternals,
                             public IQxProfilerDataStore {
    QX_CLASS(TQxProfilerDataStore, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDisposable, IQxExportStatistics, IQxProfilerDataStoreInternals,
                  IQxProfilerDataStore)
public:
    // The method table: one id and one call data per distinct key. Two keys whose checksums are equal get
    // different ids (the later one takes the next free value), so their records never mix.
    class TQxHashList : public TInterfacedObject, public IQxHashListInternals, public IQxHashList {
        QX_CLASS(TQxHashList, TInterfacedObject)
        QX_INTERFACES(TInterfacedObject, IQxHashListInternals, IQxHashList)
    public:
        Cardinal GetMethodID(const String& AArea, const String& AClass, const String& AMethod,
                             Cardinal AThreadID) override;
        void Clear() override;
        IPtr<IQxProfilerMathodCallData> FindMethod(Cardinal AMethodID) override;
        Integer GetCount() override;
        IPtr<IQxProfilerMathodCallData> GetItem(Integer AIndex) override;
        // True when the calling thread's last id from this table was given before the table was last cleared:
        // a record of it would name a method that the next replay cannot find.
        bool IssuedBeforeLastClear();

    private:
        std::mutex fLock;
        uint64_t fGeneration = 0;
        std::unordered_map<String, Cardinal> fHashList;
        std::unordered_map<Cardinal, size_t> fIndexOfId;
        std::vector<IPtr<IQxProfilerMathodCallData>> fData;
    };

    class TQxMethodData : public TInterfacedObject, public IQxProfilerStream, public IQxMethodDataInternals,
                          public IQxMethodData {
        QX_CLASS(TQxMethodData, TInterfacedObject)
        QX_INTERFACES(TInterfacedObject, IQxProfilerStream, IQxMethodDataInternals, IQxMethodData)
    public:
        TQxMethodData() = default;
        // One line per name, the value of the same position turned into text by its type.
        TQxMethodData(const std::vector<String>& ANames, TVarRecs AValues);
        String GetText() override;
        Integer GetCount() override { return Integer(fValues.size()); }
        String GetName(Integer AIndex) override;
        String GetValue(Integer AIndex) override;
        void WriteToStream(TStream* AStream) override;
        void ReadFromStream(TStream* AStream) override;

    private:
        void AddLine(const String& AName, const String& AValue);
        std::vector<std::pair<String, String>> fValues;
    };

    TQxProfilerDataStore();
    ~TQxProfilerDataStore() override;

    void EnterProc(Cardinal AMethodID, Cardinal AThreadID, Int64 APerfCntr, const IPtr<IQxMethodData>& AMD) override;
    void ExitProc(Cardinal AMethodID, Cardinal AThreadID, Int64 APerfCntr, const IPtr<IQxMethodData>& AMD) override;
    Cardinal GetMethodID(const String& AArea, const String& AClass, const String& AMethod,
                         Cardinal AThreadID) override;
    void Initialize() override;
    void Open() override;
    void Clear() override;
    void ExportStatistics(const IPtr<IInterface>& ADestination, TQxOutputGroupBy AGroupBy) override;
    void Dispose() override;

    const String& TempFileName() const { return fTempFileName; }
    // The file that holds the bytes of the last recording that failed to replay; empty when none was kept.
    const String& SetAsideFileName() const { return fSetAsideFileName; }
    IPtr<IQxHashList> MethodsList() const { return fMethodsList; }

protected:
    virtual TStream* CreateStream();

private:
    void WriteRecord(Byte ATag, Cardinal AMethodID, Int64 APerfCntr, const IPtr<IQxMethodData>& AMD);
    TStream* ReadableStream();
    // Copies the first ASize bytes of the recording to a new temporary file and names it in the log.
    void SetAside(TStream* AStream, Int64 ASize, const String& AReason);
    void ClearRecords();

    IPtr<IQxHashList> fMethodsList;
    std::unique_ptr<TStream> fStream;
    std::unique_ptr<std::recursive_mutex> fCriticalSection;
    IPtr<IQxProfilerOutputExport> fProfilerOutput;
    String fTempFileName;
    String fSetAsideFileName;
};
