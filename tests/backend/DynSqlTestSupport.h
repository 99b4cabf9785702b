// Shared by the dynamic-SQL descriptor tests: the classes registered once, streams written by hand into a
// descriptor's "Data" value.
#pragma once

#include <cstring>
#include <functional>
#include <mutex>

#include "ReposTestSupport.h"
#include "backend/uDynamicSQLDescriptors.h"
#include "backend/uRepos.h"
#include "system/uQRLMemoryStream.h"

namespace backend_test {

inline void RegisterDynSqlClasses() {
    static std::once_flag once;
    std::call_once(once, [] { InitializeuDynamicSQLDescriptors(); });
}

// A persistent-object stream made by AWrite, as a variant byte array.
inline Variant StreamOf(const std::function<void(TQxWriter&)>& AWrite) {
    TQRLMemoryStream s;
    {
        TQxWriter w(&s, 4096);
        AWrite(w);
        w.FlushBuffer();
    }
    const TBytes bytes = s.ToBytes();
    Variant v = VarArrayCreate({0, static_cast<Integer>(bytes.size()) - 1}, varByte);
    std::memcpy(VarArrayLock(v), bytes.data(), bytes.size());
    VarArrayUnlock(v);
    return v;
}

inline void StoreData(ReposHost& AHost, const String& AKey, const Variant& AData) {
    TQxRepository r(AHost.Context, true);
    r.SetRootKey(ROOT);
    ASSERT_TRUE(r.OpenKey(AKey, true));
    r.Storage()->WriteData(u"Data", AData);
}

inline void WriteGuidBytes(TQxWriter& AWriter, const TGUID& AGuid) {
    Byte b[16];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<Byte>(AGuid.D1 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[4 + i] = static_cast<Byte>(AGuid.D2 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[6 + i] = static_cast<Byte>(AGuid.D3 >> (8 * i));
    for (int i = 0; i < 8; ++i) b[8 + i] = AGuid.D4[i];
    AWriter.Write(b, 16);
}

} // namespace backend_test
