// Start-up of the units the backend tests use.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "backend/Backend.Repos.h"
#include "backend/Backend.Svc.h"
#include "backend/Backend.Types.h"
#include "backend/uHostEngine.h"
#include "backend/uDataProtectionClassDescriptors.h"
#include "backend/uPersistDescriptors.h"
#include "backend/uRepObj.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/FormatSettings.h"

namespace {

bool gFirebirdClientLoaded = false;

class BackendEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        InitializeuParams();
        InitializeuParamsStream();
        InitializeBackendTypes();
        InitializeBackendSvc();
        InitializeBackendRepos();
        InitializeuPersistDescriptors();
        InitializeuRepObj();
        InitializeuDataProtectionClassDescriptors();
    }
    void TearDown() override {
        if (void* lib = ::dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD)) {
            gFirebirdClientLoaded = true;
            ::dlclose(lib);
        }
        ShutdownFirebirdClient();
        FinalizeBackendSvc();
        FinalizeBackendTypes();
    }
};

const auto* const gBackend = ::testing::AddGlobalTestEnvironment(new BackendEnvironment);

} // namespace

// The leak check at exit stops every thread of the process, and the Firebird client's threads once made its
// tracer fail after every test had passed. A run that loaded the client leaves that check out; the SQLite runs of
// the same tests keep it.
extern "C" int __lsan_is_turned_off() { return gFirebirdClientLoaded ? 1 : 0; }
