/*
 * Records method calls as compact binary records and later replays them into an output.
 * GetMethodID first turns thread, area, class and method into an id, then EnterProc or ExitProc
 * appends a record that holds only this id, the counter and optional method data. ExportStatistics
 * reads the records in the order they were written, looks each id up in the method table and
 * empties both stream and table. These two belong together, since a record is unreadable without
 * the table that issued its id. Initialize and Open must come before the first record.
 */
#include "profiler/uProfilerDataStore.h"

#include <cstring>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"
#include "profiler/iJclCrc32.h"
#include "profiler/uProfilerMethodCallData.h"
#include "system/iQRLTempFunc.h"
#include "system/uLogs.h"
#include "system/uHelperTStream.h"
#include "system/uQRLWriteBufferedStream.h"

namespace {

// The enter and exit tags open a record; the two data tags close its fixed head and tell whether
// method data follows.
constexpr Byte kTagEnd = 1, kTagEnter = 2, kTagExit = 3, kTagNoData = 4, kTagData = 5;
constexpr Byte kMethodDataVersion = 1;

String Decimal(Int64 v) {
    const std::string s = std::to_string(v);
    return String(s.begin(), s.end());
}

// Bytes left to read; counts read from the stream are checked against it before anything is reserved.
Int64 Remaining(TStream* AStream) { return AStream->Size() - AStream->Position(); }

} // namespace

// --- method data ---

// A line is a name, "=" and a value; the first "=" of the line divides them, also when the name held one.
void TQxProfilerDataStore::TQxMethodData::AddLine(const String& AName, const String& AValue) {
    // The name "a=b" with the value "c" is stored as name "a" and value "b=c". GetText gives
    // "a=b=c" either way, and no stored name holds a "=".
    const size_t eq = AName.find(u'=');
    if (eq == String::npos) fValues.emplace_back(AName, AValue);
    else fValues.emplace_back(AName.substr(0, eq), AName.substr(eq + 1) + u"=" + AValue);
}

TQxProfilerDataStore::TQxMethodData::TQxMethodData(const std::vector<String>& ANames, TVarRecs AValues) {
    const auto* values = AValues.begin();
    // Surplus values are ignored, but each name needs a value at its own position, or the loop
    // would read past the end.
    QX_ASSERT(AValues.size() >= ANames.size());
    for (size_t i = 0; i < ANames.size(); ++i) {
        const TVarRec& v = values[i];
        String text;
        switch (v.VType) {
        case TVarRec::vtInteger: text = Decimal(v.VInt64); break;
        case TVarRec::vtBoolean: text = v.VBoolean ? u"1" : u"0"; break;
        case TVarRec::vtChar: text = String(1, v.VChar); break;
        case TVarRec::vtString: text = v.VString; break;
        case TVarRec::vtInt64: text = Decimal(v.VInt64); break;
        case TVarRec::vtUInt64: { // above the largest Int64 it must not turn negative
            // Sent through Decimal, 18446744073709551615 would come out as -1.
            const std::string u = std::to_string(v.VUInt64);
            text = String(u.begin(), u.end());
            break;
        }
        // A type without a case is an assertion failure that carries the type's number as its
        // text.
        default: RaiseAssertion(Decimal(Int64(v.VType)), __FILE__, __LINE__);
        }
        AddLine(ANames[i], text);
    }
}

// Each line ends with a line break, the last one too; without lines the text is empty.
String TQxProfilerDataStore::TQxMethodData::GetText() {
    String s;
    for (const auto& [n, v] : fValues) s += n + u"=" + v + sLineBreak;
    return s;
}

String TQxProfilerDataStore::TQxMethodData::GetName(Integer AIndex) {
    QX_ASSERT(AIndex >= 0 && size_t(AIndex) < fValues.size());
    return fValues[size_t(AIndex)].first;
}

String TQxProfilerDataStore::TQxMethodData::GetValue(Integer AIndex) {
    QX_ASSERT(AIndex >= 0 && size_t(AIndex) < fValues.size());
    return fValues[size_t(AIndex)].second;
}

// The layout is one version byte, a 4-byte count, then name and value in turn. ReadFromStream
// relies on exactly this order, so a changed layout needs a new version number.
void TQxProfilerDataStore::TQxMethodData::WriteToStream(TStream* AStream) {
    const Byte version = kMethodDataVersion;
    const Integer count = Integer(fValues.size());
    AStream->WriteBuffer(&version, 1);
    AStream->WriteBuffer(&count, 4);
    for (const auto& [n, v] : fValues) {
        TStreamHelper::WriteString(AStream, n);
        TStreamHelper::WriteString(AStream, v);
    }
}

void TQxProfilerDataStore::TQxMethodData::ReadFromStream(TStream* AStream) {
    Byte version = 0;
    AStream->ReadBuffer(&version, 1);
    CFxProfilerFunc::CheckDataVersion(version, kMethodDataVersion);
    Integer count = 0;
    AStream->ReadBuffer(&count, 4);
    // every name and value takes at least its 4-byte length
    if (count < 0 || Int64(count) * 8 > Remaining(AStream)) throw EProfiler(sProfilerDataNotConsistent);
    // the lines are added once all are read: a record cut short adds none
    std::vector<std::pair<String, String>> lines;
    // The check above bounds this reservation: a damaged count of 1000000 passes only if 8000000
    // bytes are left. The product is computed in 64 bits, so a large count cannot overflow past
    // the check.
    lines.reserve(size_t(count));
    for (Integer i = 0; i < count; ++i) {
        // Read in a statement of its own, because C++ does not fix the order in which function
        // arguments are evaluated; two reads within one call could swap name and value.
        String name = TStreamHelper::ReadString(AStream);
        lines.emplace_back(std::move(name), TStreamHelper::ReadString(AStream));
    }
    for (const auto& [name, value] : lines) AddLine(name, value);
}

// --- method table ---

namespace {
// The table and its generation from which the calling thread took its last id.
struct TIssuedId {
    // Only compared with a table's address and never dereferenced, so it may outlive the table.
    const void* Table = nullptr;
    uint64_t Generation = 0;
};
// Each thread remembers just its latest id. This suffices as long as a thread writes the record
// for an id before it asks for another one.
thread_local TIssuedId tIssued;
} // namespace

Cardinal TQxProfilerDataStore::TQxHashList::GetMethodID(const String& AArea, const String& AClass,
                                                        const String& AMethod, Cardinal AThreadID) {
    const String key = TQxProfilerMathodCallData::MethodKey(AArea, AClass, AMethod, AThreadID);
    std::lock_guard<std::mutex> guard(fLock);
    // Noted under the same lock as the lookup, for known and new keys alike, so no Clear can fall
    // between the note and the id.
    tIssued = {this, fGeneration};
    const auto found = fHashList.find(key);
    if (found != fHashList.end()) return found->second;
    // The checksum is only the starting value: if another key already holds 500, this one gets
    // 501. An id therefore depends on the order of arrival and cannot be worked out again from the
    // key alone.
    Cardinal id = ComputeCrc32OfText(key);
    while (fIndexOfId.count(id)) ++id; // another key has this checksum
    fHashList.emplace(key, id);
    // The current size is the position that the next line fills, so the index must be stored
    // before the call data is appended.
    fIndexOfId.emplace(id, fData.size());
    fData.emplace_back(new TQxProfilerMathodCallData(AArea, AClass, AMethod, AThreadID));
    return id;
}

void TQxProfilerDataStore::TQxHashList::Clear() {
    std::lock_guard<std::mutex> guard(fLock);
    // Marks all ids given so far as outdated. A thread may still hold one of them, and
    // IssuedBeforeLastClear recognises it by the older generation.
    ++fGeneration;
    fHashList.clear();
    fIndexOfId.clear();
    fData.clear();
}

IPtr<IQxProfilerMathodCallData> TQxProfilerDataStore::TQxHashList::FindMethod(Cardinal AMethodID) {
    std::lock_guard<std::mutex> guard(fLock);
    const auto found = fIndexOfId.find(AMethodID);
    // Replay depends on this exception: a record whose id is unknown ends the export instead of
    // being counted for a wrong method.
    if (found == fIndexOfId.end()) throw EProfiler(u"Cannot find method!");
    return fData[found->second];
}

bool TQxProfilerDataStore::TQxHashList::IssuedBeforeLastClear() {
    std::lock_guard<std::mutex> guard(fLock);
    // A thread that has taken no id from this table, or took its latest from another table, gets
    // false.
    return tIssued.Table == this && tIssued.Generation != fGeneration;
}

Integer TQxProfilerDataStore::TQxHashList::GetCount() {
    std::lock_guard<std::mutex> guard(fLock);
    return Integer(fData.size());
}

IPtr<IQxProfilerMathodCallData> TQxProfilerDataStore::TQxHashList::GetItem(Integer AIndex) {
    std::lock_guard<std::mutex> guard(fLock);
    QX_ASSERT(AIndex >= 0 && size_t(AIndex) < fData.size());
    return fData[size_t(AIndex)];
}

// --- store ---

TQxProfilerDataStore::TQxProfilerDataStore() = default;

// Dispose may already have run; it then finds null pointers and an empty file name and has nothing
// left to do. Exceptions are swallowed because one that leaves a destructor ends the program.
TQxProfilerDataStore::~TQxProfilerDataStore() {
    // this object's own disposal: nothing derives from it
    try {
        TQxProfilerDataStore::Dispose();
    } catch (...) {
    }
}

// Must run before ids are requested or records written, as both assert on what is created here. A
// second call would replace the table and leave existing records with ids that nobody knows.
void TQxProfilerDataStore::Initialize() {
    fCriticalSection = std::make_unique<std::recursive_mutex>();
    fMethodsList = IPtr<IQxHashList>(new TQxHashList);
}

TStream* TQxProfilerDataStore::CreateStream() {
    String name;
    try {
        if (QRLTempFunc::CreateTempFile(name)) {
            // Remembered before the file is opened, so that the handler below can delete it if
            // opening fails. In that case, or when no temporary file can be made, the recording
            // goes to memory.
            fTempFileName = name;
            auto* file = new TFileStream(name, fmCreate | fmShareDenyWrite);
            return new TQRLWriteBufferedStream(file);
        }
    } catch (const Exception&) {
        if (!fTempFileName.empty()) DeleteFile(fTempFileName);
        fTempFileName.clear();
    }
    // grows in proportion to its size, so a long recording is not copied over again and again
    return new TMemoryStream;
}

void TQxProfilerDataStore::Open() {
    // An open stream is kept, so opening again continues the same recording.
    if (!fStream) fStream.reset(CreateStream());
}

void TQxProfilerDataStore::WriteRecord(Byte ATag, Cardinal AMethodID, Int64 APerfCntr,
                                       const IPtr<IQxMethodData>& AMD) {
    QX_ASSERT(fCriticalSection && fStream);
    // Byte 0 holds the tag, bytes 1 to 4 the id, bytes 5 to 12 the counter and byte 13 the data
    // tag, which makes 14. The replay reads the fields one by one in this order.
    uint8_t head[14];
    head[0] = ATag;
    std::memcpy(head + 1, &AMethodID, 4);
    std::memcpy(head + 5, &APerfCntr, 8);
    // Held over head and method data together: a record of another thread between the two writes
    // would make the stream unreadable from there on.
    std::lock_guard<std::recursive_mutex> guard(*fCriticalSection);
    // A thread that took its id just before profiling stopped may write after an export consumed the records:
    // its call was not recorded in time, and a record of it would fail the next replay.
    if (auto* table = dynamic_cast<TQxHashList*>(fMethodsList.get()); table && table->IssuedBeforeLastClear())
        return;
    if (!AMD) {
        head[13] = kTagNoData;
        fStream->WriteBuffer(head, 14);
        return;
    }
    head[13] = kTagData;
    fStream->WriteBuffer(head, 14);
    // The head already announces data, so AMD must be able to write itself. The replay reads these
    // bytes back as TQxMethodData, which means they have to follow its layout.
    IPtr<IQxProfilerStream> s = Supports<IQxProfilerStream>(AMD);
    QX_ASSERT(s);
    s->WriteToStream(fStream.get());
}

// The thread id goes unused because it is already part of the key behind the method id.
void TQxProfilerDataStore::EnterProc(Cardinal AMethodID, Cardinal, Int64 APerfCntr, const IPtr<IQxMethodData>& AMD) {
    WriteRecord(kTagEnter, AMethodID, APerfCntr, AMD);
}

void TQxProfilerDataStore::ExitProc(Cardinal AMethodID, Cardinal, Int64 APerfCntr, const IPtr<IQxMethodData>& AMD) {
    WriteRecord(kTagExit, AMethodID, APerfCntr, AMD);
}

Cardinal TQxProfilerDataStore::GetMethodID(const String& AArea, const String& AClass, const String& AMethod,
                                           Cardinal AThreadID) {
    QX_ASSERT(fMethodsList);
    return fMethodsList->GetMethodID(AArea, AClass, AMethod, AThreadID);
}

// Records are written through the buffer but read from the stream beneath it. A memory stream
// serves both purposes itself.
TStream* TQxProfilerDataStore::ReadableStream() {
    if (auto* buffered = dynamic_cast<TQRLWriteBufferedStream*>(fStream.get())) return buffered->Stream();
    return fStream.get();
}

// An export consumes the recording: whether the replay succeeds or throws, stream and table are
// empty afterwards. A second export then only calls ReplayEnd. The grouping has no effect here,
// since the output receives each single call.
void TQxProfilerDataStore::ExportStatistics(const IPtr<IInterface>& ADestination, TQxOutputGroupBy) {
    QX_ASSERT(ADestination);
    IPtr<IQxProfilerOutputExport> output = Supports<IQxProfilerOutputExport>(ADestination);
    QX_ASSERT(output);
    if (!fStream) { // nothing was ever recorded
        output->ReplayEnd();
        return;
    }
    QX_ASSERT(fCriticalSection && fMethodsList);
    // a thread still writing a record that it began before profiling stopped finishes it first
    std::lock_guard<std::recursive_mutex> guard(*fCriticalSection);
    TStream* stream = ReadableStream();
    // The records end where the stream ends: no end mark is written into the recording.
    const Int64 end = stream->Size();
    fProfilerOutput = output;
    try {
        stream->Seek(0, soBeginning);
        // Each pass reads one whole record: an enter and an exit without data fill 28 bytes and
        // take two passes.
        while (stream->Position() < end) {
            Byte tag = 0;
            stream->ReadBuffer(&tag, 1);
            if (tag == kTagEnd) break;
            if (tag != kTagEnter && tag != kTagExit)
                throw EProfiler(Format(u"Profiler stream: Unexpected TransmitTag %d Position: %d Data size: %d",
                                       {Integer(tag), stream->Position(), end}));
            Cardinal id = 0;
            Int64 counter = 0;
            stream->ReadBuffer(&id, 4);
            const IPtr<IQxProfilerMathodCallData> callData = fMethodsList->FindMethod(id);
            stream->ReadBuffer(&counter, 8);
            Byte dataTag = 0;
            stream->ReadBuffer(&dataTag, 1);
            IPtr<IQxMethodData> md;
            if (dataTag == kTagData) {
                auto* data = new TQxMethodData;
                // The interface pointer owns the object before anything is read, so a failing read
                // releases it.
                md = IPtr<IQxMethodData>(data);
                data->ReadFromStream(stream);
            } else if (dataTag != kTagNoData) {
                throw EProfiler(sProfilerDataNotConsistent);
            }
            if (tag == kTagEnter) output->ReplayEnter(callData, counter, md);
            else output->ReplayExit(callData, counter, md);
        }
        // Inside the try block, so an output that fails only at the end also gets its recording
        // set aside.
        output->ReplayEnd();
    } catch (const Exception& E) {
        // A recording that fails once fails every time: kept, it would fail every later export too.
        fProfilerOutput = nullptr;
        // The copy has to come before ClearRecords, which empties the stream it reads from.
        SetAside(stream, end, E.Message());
        ClearRecords();
        throw;
    } catch (...) {
        fProfilerOutput = nullptr;
        SetAside(stream, end, String());
        ClearRecords();
        throw;
    }
    fProfilerOutput = nullptr;
    ClearRecords();
}

void TQxProfilerDataStore::SetAside(TStream* AStream, Int64 ASize, const String& AReason) {
    // Forgets only the name; a file set aside earlier stays on disk.
    fSetAsideFileName.clear();
    String name;
    try {
        if (!QRLTempFunc::CreateTempFile(name)) name.clear();
        if (!name.empty()) {
            TFileStream file(name, fmCreate);
            // The failed replay stopped somewhere in the middle, so the copy has to go back to the
            // start.
            AStream->Seek(0, soBeginning);
            // The size is zero when ReplayEnd throws on an empty recording.
            if (ASize > 0) file.CopyFrom(AStream, ASize);
            // Set after the whole copy, so the name never points to a partial file.
            fSetAsideFileName = name;
        }
    } catch (const Exception&) {
        // The file object has been destroyed by the time this handler runs, so its handle does not
        // block the deletion. The cleared name then selects the log text for dropped bytes.
        if (!name.empty()) DeleteFile(name);
        name.clear();
    }
    CFxLog::Log(GetSysLog(), llWarning,
                name.empty() ? Format(u"Profiler: the recording failed to replay (%s) and could not be set aside; "
                                      u"its %d bytes are dropped",
                                      {AReason, ASize})
                             : Format(u"Profiler: the recording failed to replay (%s); its %d bytes are set aside "
                                      u"in %s",
                                      {AReason, ASize, name}));
}

void TQxProfilerDataStore::Clear() {
    // Before Initialize and after Dispose there is no lock to take.
    if (!fCriticalSection) {
        ClearRecords();
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(*fCriticalSection);
    ClearRecords();
}

// Callers hold the lock if there is one, so no record can slip in between emptying the stream and
// emptying the table. The stream itself stays open for the next recording.
void TQxProfilerDataStore::ClearRecords() {
    if (fStream) {
        if (auto* buffered = dynamic_cast<TQRLWriteBufferedStream*>(fStream.get())) {
            buffered->Clear();
            // A replay moves the position of the stream beneath the buffer; the next recording has
            // to begin at 0 again.
            buffered->Stream()->Seek(0, soBeginning);
        } else {
            fStream->SetSize(0);
            fStream->Seek(0, soBeginning);
        }
    }
    if (fMethodsList) fMethodsList->Clear();
}

void TQxProfilerDataStore::Dispose() {
    // The stream goes first, because Windows does not delete a file that is still held open
    // without delete sharing. The method table and any file set aside are kept.
    fStream.reset();
    fCriticalSection.reset();
    fProfilerOutput = nullptr;
    if (!fTempFileName.empty()) {
        try {
            DeleteFile(fTempFileName);
        } catch (...) {
        }
        fTempFileName.clear();
    }
}
