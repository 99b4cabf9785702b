/*
 * Checks how a link manager is chosen for a pair of source and target classes and then created.
 * LinkHost sets up the application context, the repository that holds the registrations and the
 * factory that makes the components. A lookup reads the registrations into a table shared by all
 * callers, so one added later is seen only after FreeCache. New first finds the manager's class in
 * that table, then has the component made and cast to the link manager interface.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "backend/Backend.Svc.h"
#include "backend/uHostStorage.h"
#include "backend/uRepos.h"
#include "business/uBOLinkManager.h"
#include "runtime/iDisposable.h"
#include "runtime/iQRLGuids.h"
#include "system/iAppContext.h"
#include "system/uError.h"
#include "system/uInterfacedObjects.h"

namespace {

constexpr TGUID cInvoice = QxGuid("{C1000000-0000-4000-8000-000000000001}");
constexpr TGUID cOrder = QxGuid("{C1000000-0000-4000-8000-000000000002}");
constexpr TGUID cFirm = QxGuid("{C1000000-0000-4000-8000-000000000003}");
// A has the lower class ID of the two managers, and the test with two registrations for one pair
// depends on that order.
constexpr TGUID cManagerA = QxGuid("{A1000000-0000-4000-8000-00000000000A}");
constexpr TGUID cManagerB = QxGuid("{B2000000-0000-4000-8000-00000000000B}");
constexpr TGUID cNotAManager = QxGuid("{D3000000-0000-4000-8000-00000000000D}");

// Remembers the class ID it was made for, so that ClassOf can show which registration was chosen.
class TestLinkManager : public TInterfacedObject, public IQxBOLinkManager {
    QX_INTERFACES(TInterfacedObject, IQxBOLinkManager)
public:
    explicit TestLinkManager(const TGUID& AClass) : Class(AClass) {}
    TGUID Class;
};

// The top application context with the host's storage in a temporary folder and a component factory that
// makes the test's link managers.
class LinkHost {
public:
    LinkHost() {
        // The random suffix keeps test runs at the same time from sharing database files.
        std::mt19937_64 rnd(std::random_device{}());
        fDir = std::filesystem::temp_directory_path() / ("kblinks_" + std::to_string(rnd()));
        std::filesystem::create_directories(fDir);
        CreateTopAppContext();
        RegisterHostStorageServices(GetTopAppContext(), File("local.db"), File("server.db"));
        for (const TGUID& clsid : {cManagerA, cManagerB})
            RegisterBackendComponent(GetTopAppContext(), clsid, [clsid] {
                // Both bases lead to IInterface, so the cast names the one to go through.
                return IPtr<IInterface>(static_cast<IQxBOLinkManager*>(new TestLinkManager(clsid)));
            });
        RegisterBackendComponent(GetTopAppContext(), cNotAManager, [] { return IPtr<IInterface>(new TInterfacedObject); });
        // The table is static and outlives a host: one left from an earlier test would hide the
        // registrations made here.
        CQxBOLinkManager::FreeCache();
    }
    ~LinkHost() {
        CQxBOLinkManager::FreeCache();
        // The context goes before the folder, because its storage has its database files there.
        DisposeTopAppContext();
        // With an error code remove_all reports a failure instead of throwing, which would end the
        // process inside a destructor.
        std::error_code ec;
        std::filesystem::remove_all(fDir, ec);
    }
    void Register(const String& AName, const String& ASource, const String& ATarget) {
        TQxRepository repository(GetTopAppContext(), true);
        repository.SetRootKey(CLASSES_ROOT);
        // The key is named after the manager's class ID and its two values hold the pair. A failed
        // ASSERT leaves only this method; the calling test runs on.
        ASSERT_TRUE(repository.OpenKey(u"\\BOLinkManagers\\" + AName, true));
        repository.WriteString(u"SourceCLSID", ASource);
        repository.WriteString(u"TargetCLSID", ATarget);
        repository.CloseKey();
    }
    void Register(const TGUID& AManager, const TGUID& ASource, const TGUID& ATarget) {
        Register(QRLGuid::Pack(AManager), QRLGuid::Pack(ASource), QRLGuid::Pack(ATarget));
    }

private:
    String File(const char* AName) const { return FromUtf8((fDir / AName).string()); }
    std::filesystem::path fDir;
};

// A null or foreign manager gives the null class, which equals none of the manager IDs, so the
// comparison fails without a crash.
TGUID ClassOf(const IPtr<IQxBOLinkManager>& AManager) {
    auto* instance = dynamic_cast<TestLinkManager*>(AManager.get());
    return instance ? instance->Class : TGUID{};
}

} // namespace

TEST(LinkManagers, NothingRegistered) {
    LinkHost host;
    try {
        CQxBOLinkManager::New(cInvoice, cOrder);
        ADD_FAILURE() << "a manager without a registration";
    } catch (const QxError& e) {
        EXPECT_EQ(e.ErrorCode(), 19402);
        EXPECT_EQ(e.Severity(), esSerious);
        EXPECT_EQ(e.Message(), u"Nepodarilo sa nájsť manažéra väzieb pre zdrojové CLSID " + QRLGuid::Pack(cInvoice) +
                                   u" a cieľové CLSID " + QRLGuid::Pack(cOrder) + u".");
    }
}

TEST(LinkManagers, FoundByPairAndMadeByTheFactory) {
    LinkHost host;
    host.Register(cManagerA, cInvoice, cOrder);
    host.Register(cManagerB, cOrder, cInvoice);
    host.Register(QRLGuid::Pack(cNotAManager), String(), QRLGuid::Pack(cFirm)); // an empty source is the null class
    EXPECT_EQ(ClassOf(CQxBOLinkManager::New(cInvoice, cOrder)), cManagerA);
    EXPECT_EQ(ClassOf(CQxBOLinkManager::New(cOrder, cInvoice)), cManagerB);
    // Finding the class does not create the component, so this registration passes here and fails
    // only in New, at the cast.
    EXPECT_EQ(CQxBOLinkManager::FindLinkManagerClass(TGUID{}, cFirm), cNotAManager);
    EXPECT_THROW(CQxBOLinkManager::New(TGUID{}, cFirm), EIntfCastError); // the component is no link manager
    // Both classes of the pair must match: the firm is registered as a target of the null class
    // only, and a null source does not stand for every source.
    EXPECT_THROW(CQxBOLinkManager::New(cInvoice, cFirm), QxError);
}

TEST(LinkManagers, SeveralForOnePairAndChangesAfterFreeCache) {
    LinkHost host;
    // B is registered first, so registration order cannot be the reason why A answers.
    host.Register(cManagerB, cInvoice, cOrder);
    host.Register(cManagerA, cInvoice, cOrder);
    // both are read; the one with the lower class ID answers, whatever the repository's order
    EXPECT_EQ(CQxBOLinkManager::FindLinkManagerClass(cInvoice, cOrder), cManagerA);

    host.Register(cManagerB, cFirm, cOrder);
    EXPECT_THROW(CQxBOLinkManager::FindLinkManagerClass(cFirm, cOrder), QxError); // the table is kept
    CQxBOLinkManager::FreeCache();
    EXPECT_EQ(CQxBOLinkManager::FindLinkManagerClass(cFirm, cOrder), cManagerB);
}

TEST(LinkManagers, WithoutAComponentFactory) {
    LinkHost host;
    host.Register(cManagerA, cInvoice, cOrder);
    DisposeTopAppContext();
    CreateTopAppContext(); // a top context with no services
    // Without services the call ends in a failed cast, not in the QxError for a missing
    // registration.
    EXPECT_THROW(CQxBOLinkManager::New(cInvoice, cOrder), EIntfCastError);
}

// Lookups and frees on several threads: the table is only read under the lock that guards it, so a lookup
// never reads a table that another thread is freeing.
TEST(LinkManagers, LookupsAndFreesOnSeveralThreads) {
    LinkHost host;
    host.Register(cManagerA, cInvoice, cOrder);
    std::atomic<int> found{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 80; ++i) {
                // An exception that leaves a thread function ends the whole process, so it is
                // noted here and checked after the join.
                try {
                    if (CQxBOLinkManager::FindLinkManagerClass(cInvoice, cOrder) == cManagerA) ++found;
                } catch (...) {
                    failed = true;
                }
            }
        });
    threads.emplace_back([] {
        for (int i = 0; i < 80; ++i) {
            CQxBOLinkManager::FreeCache();
            std::this_thread::yield();
        }
    });
    for (auto& th : threads) th.join();
    EXPECT_FALSE(failed);
    // 3 threads of 80 lookups make 240: a lookup that comes right after a free has to fill the
    // table again and still find the manager.
    EXPECT_EQ(found, 240);
}
