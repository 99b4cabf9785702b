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
#include "backend/uDynamicSQLDescriptors.h"
#include "backend/uFinalSQL.h"
#include "backend/uFullTextCondition.h"
#include "business/aClassesCaptions.h"
#include "business/uStructureManager.h"
#include "frame/iSimpleIOC.h"
#include "persist/uParams.h"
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

// Dynamic SQL stands on what the start-up installs: the descriptors' persistent class IDs (a descriptor is
// stored and read back through them) and the containers of the full-text and final-SQL services.
TEST_F(ModuleStartupTest, DynamicSqlDescriptorsAndServicesComeWithTheModule) {
    const struct {
        Integer ID;
        TQxPersistentClass Class;
    } classes[] = {{72, TQxDynamicSQLDescriptor::StaticPersistentClass()},
                   {78, TQxTemplateDescriptor::StaticPersistentClass()},
                   {60, TQxProgPointDescriptor::StaticPersistentClass()},
                   {74, TQxRepGroupDescriptor::StaticPersistentClass()},
                   {70, TQxProgPointRelationDescriptor::StaticPersistentClass()},
                   {71, TQxRepGroupRelationDescriptor::StaticPersistentClass()},
                   {89, TQxBOFieldInfoDescriptor::StaticPersistentClass()}};
    for (const auto& c : classes) {
        TQxPersistentClass found = nullptr;
        EXPECT_NO_THROW(found = FindPersistentClass(c.ID)) << c.ID;
        EXPECT_EQ(found, c.Class) << c.ID;
    }
    IPtr<IQxApplicationContext> context(new TQxApplicationContext());
    TQxDynamicSQLDescriptor written(context);
    written.Name = u"Zákazníci";
    written.NewCondition()->ID = u"Name";
    TQxDynamicSQLDescriptor read(context);
    read.LoadFromBytes(written.SaveToBytes());
    EXPECT_EQ(read.Name, u"Zákazníci");
    EXPECT_NE(read.GetCondition(u"NAME"), nullptr);

    ASSERT_NE(FullTextConditionIOC(), nullptr);
    ASSERT_NE(FinalSQLIOC(), nullptr);
    auto fullText = IOCNew<IQxFullTextConditionFinalSQL>(*FullTextConditionIOC(), u"FullTextConditionFinalSQL");
    auto onWord = IOCNew<IQxFullTextConditionOnWord>(*FullTextConditionIOC(), u"FullTextConditionOnWord");
    onWord->SetReplaceMark(u"{:VALUE}");
    fullText->SetOnWord(onWord);
    String parsed, error;
    EXPECT_TRUE(fullText->Process(u"F = {:VALUE}", u"a OR b", u"", u"", parsed, error, true)) << ToUtf8(error);
    EXPECT_EQ(parsed, u" ( F = 'A' OR F = 'B' ) ");
    TQxParameters values;
    values.NewFromDataType(dtString, u"{:X}")->SetAsString(u"2");
    EXPECT_EQ(IOCNew<IQxFinalSQL>(*FinalSQLIOC(), u"FinalSQL")->ExpandCaseOrMacro(u"S ##CASE {:X} ##1#A ##2#B ##END# T", &values, false),
              u"S B T");
}
