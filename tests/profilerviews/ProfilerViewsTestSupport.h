// A temporary folder and a top application context whose repository lies in it, for the decoding areas.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

#include "TestTempFolder.h"
#include "backend/uHostStorage.h"
#include "platform/rtl/SysUtils.h"
#include "profiler/uProfilerMethodCallData.h"
#include "system/iAppContext.h"

namespace profilerviews_test {

struct TempFolder {
    std::string Path;
    TempFolder() {
        std::string t = TestTempTemplate("kb_profview_");
        Path = mkdtemp(t.data());
    }
    ~TempFolder() { std::filesystem::remove_all(Path); }
    String File(const std::string& AName) const { return FromUtf8(Path + "/" + AName); }
};

// The top context with the host's storage over two SQLite files.
struct TopRepository {
    TempFolder Dir;
    TopRepository() {
        CreateTopAppContext();
        RegisterHostStorageServices(GetTopAppContext(), Dir.File("local.db"), Dir.File("server.db"));
    }
    ~TopRepository() { DisposeTopAppContext(); }
};

inline IPtr<IQxProfilerMathodCallData> CallData(const String& AArea, const String& AClass, const String& AMethod,
                                                Cardinal AThread = 1) {
    return IPtr<IQxProfilerMathodCallData>(new TQxProfilerMathodCallData(AArea, AClass, AMethod, AThread));
}

} // namespace profilerviews_test
