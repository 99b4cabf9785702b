/*
 * Describes one method on one thread and gives it a text key, a checksum for each grouping and a
 * versioned stream form. The method table uses the key to find or create an entry, while GetHash
 * lets calls be grouped more coarsely.
 */
#include "profiler/uProfilerMethodCallData.h"

#include <utility>

#include "platform/rtl/Classes.h"
#include "profiler/iJclCrc32.h"
#include "system/uHelperTStream.h"

namespace {
constexpr Byte kCallDataVersion = 2;

String Decimal(Cardinal v) {
    const std::string s = std::to_string(v);
    return String(s.begin(), s.end());
}
} // namespace

TQxProfilerMathodCallData::TQxProfilerMathodCallData(const String& AArea, const String& AClass, const String& AMethod,
                                                     Cardinal AThreadID)
    : fArea(AArea), fClass(AClass), fMethod(AMethod), fThreadID(AThreadID) {}

String TQxProfilerMathodCallData::MethodKey(const String& AArea, const String& AClass, const String& AMethod,
                                            Cardinal AThreadID) {
    // Thread 12 with "TCP", "A" and "B" gives "12TCPAB". GetHash builds the same text for
    // ogbAreaClassMethod, so a change here must be made there too.
    return Decimal(AThreadID) + AArea + AClass + AMethod;
}

// Coarser groupings leave out the class, then the method. The thread id stays in all three texts,
// so the same method on two threads is hashed from different text.
Cardinal TQxProfilerMathodCallData::GetHash(TQxOutputGroupBy AGroupBy) {
    switch (AGroupBy) {
    case ogbAreaClassMethod: return ComputeCrc32OfText(Decimal(fThreadID) + fArea + fClass + fMethod);
    case ogbAreaMethod: return ComputeCrc32OfText(Decimal(fThreadID) + fArea + fMethod);
    case ogbArea: return ComputeCrc32OfText(Decimal(fThreadID) + fArea);
    }
    RaiseAssertion(Decimal(Cardinal(AGroupBy)), __FILE__, __LINE__);
}

void TQxProfilerMathodCallData::WriteToStream(TStream* AStream) {
    const Byte version = kCallDataVersion;
    AStream->WriteBuffer(&version, 1);
    TStreamHelper::WriteUTF8String(AStream, fArea);
    TStreamHelper::WriteUTF8String(AStream, fClass);
    TStreamHelper::WriteUTF8String(AStream, fMethod);
    AStream->WriteBuffer(&fThreadID, 4);
}

// Read whole or not at all: a record cut short leaves the data as it was.
void TQxProfilerMathodCallData::ReadFromStream(TStream* AStream) {
    Byte version = 0;
    AStream->ReadBuffer(&version, 1);
    CFxProfilerFunc::CheckDataVersion(version, kCallDataVersion);
    String area = TStreamHelper::ReadUTF8String(AStream);
    String cls = TStreamHelper::ReadUTF8String(AStream);
    String method = TStreamHelper::ReadUTF8String(AStream);
    Cardinal threadID = fThreadID;
    // Data of version 1 holds no thread id; the object then keeps the one it already has.
    if (version >= 2) AStream->ReadBuffer(&threadID, 4);
    fArea = std::move(area);
    fClass = std::move(cls);
    fMethod = std::move(method);
    fThreadID = threadID;
}
