// The module's start-up makes the backend's commands and replies known by class name and lets a thread's end
// give up what the run service kept for it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ModuleStartupFixture.h"
#include "backend/Backend.Db.h"
#include "backend/Backend.Repos.h"
#include "backend/Backend.Svc.h"
#include "backend/iDBTypes.h"
#include "backend/uDataProtectionClassDescriptors.h"
#include "business/aClassesCaptions.h"
#include "business/uStructureManager.h"
#include "persist/uPersistent.h"
#include "runtime/iDisposable.h"
#include "system/Thread.Vars.h"
#include "system/iAppContext.h"
#include "system/uAppContext.h"
#include "system/uQRLMemoryStream.h"

namespace {

// A backend service that answers every command with an empty reply and says when it goes.
class TGoneFlagService : public TInterfacedObject, public IService {
    QX_CLASS(TGoneFlagService, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IService)
public:
    explicit TGoneFlagService(std::atomic<bool>& AGone) : fGone(AGone) {}
    ~TGoneFlagService() override { fGone = true; }
    IPtr<IMsg> Execute(const IPtr<ICmd>&, const Core::Types::TMaybe<TSessionConnectionItem>&) override {
        return TEmptyMsg::New();
    }

private:
    std::atomic<bool>& fGone;
};

} // namespace

TEST_F(ModuleStartupTest, BackendClassesAreKnownAndAThreadsEndLetsGoOfItsServices) {
    for (const char16_t* name : {u"TBatchCmd", u"TNestedCmd", u"TLoadEntityCmd", u"TExecuteActionCmd",
                                 u"TTestConnectionCmd", u"TGetReposKeysCmd", u"TWriteReposValueCmd", u"TSetPasswordCmd"})
        EXPECT_TRUE(TCmd::FindClass(name)) << ToUtf8(name);
    for (const char16_t* name : {u"TBatchMsg", u"TValueMsg", u"TLoadEntityMsg", u"TPrepareActionMsg",
                                 u"TReposKeysMsg", u"TReposValuesMsg"})
        EXPECT_TRUE(TMsg::FindClass(name)) << ToUtf8(name);

    std::atomic<bool> gone{false};
    bool goneAtThreadEnd = false;
    std::thread([&] {
        IPtr<IQxApplicationContext> context(new TQxApplicationContext());
        RegisterBackendServices(context, IPtr<IService>(new TGoneFlagService(gone)));
        EXPECT_TRUE(Supports<IEmptyMsg>(Run::Cmd(context, Core::Types::Maybe::Nothing<TSessionConnectionItem>(), TNopeCmd::New())));
        Supports<IQxDisposable>(context)->Dispose();
        context = nullptr;
        RunThreadFinalizeProcs(); // what a framework thread does last
        goneAtThreadEnd = gone;
    }).join();
    EXPECT_TRUE(goneAtThreadEnd);
}

// The business layer stands on the backend: the start-up picks the database platform from the product system
// (this module's gives Firebird, whatever was set before), names the grids that have a resource text, and makes the structure manager
// that business objects with field extensions register their fields with.
class BusinessStartupTest : public ModuleStartupTest {
protected:
    void SetUp() override {
        SetCurrentDBPlatformForTests(dbpOracle);
        ModuleStartupTest::SetUp();
    }
};

TEST_F(BusinessStartupTest, ThePlatformTheGridNamesAndTheStructureManagerComeWithTheModule) {
    EXPECT_EQ(CurrentDBPlatform(), dbpFirebird);
    size_t named = 0;
    for (const TQxGridIdentification& g : aClassesGridGuids) named += g.Name.empty() ? 0 : 1;
    EXPECT_GT(named, 0u);
    bool managed = false;
    StructureManager::Read([&](const IPtr<IQxStructureManager>& AManager) { managed = AManager != nullptr; });
    EXPECT_TRUE(managed);
}

// A stored data-protection descriptor names its class by the class ID of the persistent stream: after the
// module's start-up, reading the stream makes that class again.
TEST_F(ModuleStartupTest, AStoredDataProtectionDescriptorIsReadBackByItsClassId) {
    TQRLMemoryStream s;
    {
        TQxDataProtectionClassDescriptor d(GetTopAppContext());
        d.SetName(u"Chránené");
        TQxWriter w(&s, 4096);
        w.WriteObject(&d);
        w.FlushBuffer();
    }
    s.SetPosition(0);
    TQxReader r(&s, 4096);
    std::unique_ptr<TQxPersistent> back;
    ASSERT_NO_THROW(back.reset(r.ReadRootObject(nullptr)));
    auto* d = dynamic_cast<TQxDataProtectionClassDescriptor*>(back.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Name(), u"Chránené");
}
