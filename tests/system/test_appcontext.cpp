// The application context: registration, lookups along the chain, dependencies and disposal order.
#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/StringList.h"
#include "runtime/iQRLGuids.h"
#include "system/uAppContext.h"

namespace {

// The interface's own IID serves as the key under which a service is registered and looked up.
class ITestA : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{A1000000-0000-4000-8000-000000000001}")
    virtual String Name() = 0;
};
class ITestB : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{B2000000-0000-4000-8000-000000000002}")
};

using TTrace = std::vector<String>;

// Implements both test interfaces, so the same class can be registered under either GUID. It
// writes its initialisation and disposal into a trace owned by the test, which must outlive the
// service.
class TTestService : public TQxApplicationContextExtension, public ITestA, public ITestB {
    QX_CLASS(TTestService, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, ITestA, ITestB)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    TTestService(String AName, TTrace& ATrace, std::vector<TGUID> ADeps = {})
        : fName(std::move(AName)), fTrace(ATrace), fDeps(std::move(ADeps)) {}
    String Name() override { return fName; }

protected:
    void DoInitialize() override { fTrace.push_back(u"init " + fName); }
    void DoDispose() override { fTrace.push_back(u"dispose " + fName); }
    void GetDependencies(TStrings* AList) override {
        // Dependencies are handed over as GUID texts, not as GUID values.
        for (const TGUID& g : fDeps) AList->Add(QRLGuid::ToString(g));
    }

private:
    String fName;
    TTrace& fTrace;
    std::vector<TGUID> fDeps;
};

constexpr TGUID GuidA = ITestA::IID;
constexpr TGUID GuidB = ITestB::IID;
// Belongs to no interface here; it stands for a service that is not registered.
constexpr TGUID GuidC = QxGuid("{C3000000-0000-4000-8000-000000000003}");

IPtr<IInterface> Service(const String& AName, TTrace& ATrace, std::vector<TGUID> ADeps = {}) {
    // The class reaches the extension interface through both ITestA and ITestB, so the cast picks
    // one of the two paths.
    return IPtr<IInterface>(static_cast<ITestA*>(new TTestService(AName, ATrace, std::move(ADeps))));
}

IPtr<IQxApplicationContextInternals> Internals(const IPtr<IQxApplicationContext>& C) {
    // Registering, unregistering and creating children are reached through this second interface
    // of the same context object.
    return Supports<IQxApplicationContextInternals>(C);
}

void Dispose(const IPtr<IQxApplicationContext>& C) { Supports<IQxDisposable>(C)->Dispose(); }

String Msg(const Char* AFormat, const TGUID& AGuid) { return Format(AFormat, {QRLGuid::ToString(AGuid)}); }

// Puts class name and message into one text, so a single comparison checks both. A call that
// raises nothing returns a marker that matches no expected message.
template <class F> String MessageOf(F&& AProc) {
    try {
        AProc();
    } catch (const Exception& E) {
        return String(E.ClassName()) + u": " + E.Message();
    }
    return u"<no exception>";
}

class AppContextTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The child goes before the parent whose services it can look up. fTrace, the last member,
        // is destroyed before the contexts, so disposal has to happen here while services can
        // still write to it. Some tests have disposed fCtx already, so a second Dispose must do no
        // harm.
        if (fChild) Dispose(fChild);
        Dispose(fCtx);
    }
    IPtr<IQxApplicationContext> fCtx = MakeIntf<IQxApplicationContext, TQxApplicationContext>();
    IPtr<IQxApplicationContext> fChild;
    TTrace fTrace;
};

TEST_F(AppContextTest, RegisteringTwiceFailsAndKeepsTheFirst) {
    Internals(fCtx)->RegisterExtension(GuidA, Service(u"first", fTrace));
    EXPECT_EQ(MessageOf([&] { Internals(fCtx)->RegisterExtension(GuidA, Service(u"second", fTrace)); }),
              u"EApplicationContext: " + Msg(u"Doplnok %s je už zaregistrovaný.", GuidA));
    EXPECT_EQ(AppContextGet<ITestA>(fCtx)->Name(), u"first");
}

TEST_F(AppContextTest, LookupsAlongTheChain) {
    Internals(fCtx)->RegisterExtension(GuidA, Service(u"parent", fTrace));
    fChild = Internals(fCtx)->CreateChildContext();
    Internals(fChild)->RegisterExtension(GuidB, Service(u"child", fTrace));

    // the child finds its own service and its parent's; the parent does not see the child's
    EXPECT_EQ(AppContextGet<ITestA>(fChild)->Name(), u"parent");
    EXPECT_TRUE(AppContextSupports<ITestB>(fChild));
    EXPECT_FALSE(AppContextSupports<ITestB>(fCtx));
    // asking the context object itself for a service interface gives the service
    EXPECT_EQ(Supports<ITestA>(fChild)->Name(), u"parent");

    // A child may not hide a service of its parent by registering the same GUID.
    EXPECT_EQ(MessageOf([&] { Internals(fChild)->RegisterExtension(GuidA, Service(u"again", fTrace)); }),
              u"EApplicationContext: " + Msg(u"Doplnok %s obsahuje rodičovský kontext.", GuidA));
    // a grandchild is refused too
    IPtr<IQxApplicationContext> grandchild = Internals(fChild)->CreateChildContext();
    // The service sits two levels up, so the check has to climb the whole chain and not stop at
    // the direct parent.
    EXPECT_THROW(Internals(grandchild)->RegisterExtension(GuidA, Service(u"x", fTrace)), EApplicationContext);
    // TearDown knows just fChild and fCtx, so this context is disposed by hand.
    Dispose(grandchild);
}

TEST_F(AppContextTest, UnknownGuid) {
    // Starts as a non-null pointer to show that a failed query sets it to null.
    void* p = reinterpret_cast<void*>(1);
    // The code is E_NOINTERFACE. The same unknown GUID gives an error code here, false from
    // SupportsExtension and an exception from GetExtension.
    EXPECT_EQ(fCtx->QueryExtension(GuidC, &p), static_cast<HRESULT>(0x80004002));
    EXPECT_EQ(p, nullptr);
    EXPECT_FALSE(fCtx->SupportsExtension(GuidC, &p));
    EXPECT_EQ(MessageOf([&] { fCtx->GetExtension(GuidC, &p); }),
              u"EApplicationContext: " + Msg(u"Doplnok %s nie je zaregistrovaný.", GuidC));
}

TEST_F(AppContextTest, DependenciesInitialiseFirstAndAreDisposedLast) {
    // Registration does not check dependencies: B is still unknown at this point. They are
    // resolved at the first lookup.
    Internals(fCtx)->RegisterExtension(GuidA, Service(u"A", fTrace, {GuidB}));
    Internals(fCtx)->RegisterExtension(GuidB, Service(u"B", fTrace));
    // This lookup is what initialises A, and B before it, although it merely asks whether the
    // service exists.
    ASSERT_TRUE(AppContextSupports<ITestA>(fCtx));
    EXPECT_EQ(fTrace, (TTrace{u"init B", u"init A"}));
    fTrace.clear();
    Dispose(fCtx);
    // reverse initialisation order, then reverse registration order
    EXPECT_EQ(fTrace, (TTrace{u"dispose A", u"dispose B", u"dispose B", u"dispose A"}));
    // After disposal a lookup quietly answers no, while registering and unregistering raise an
    // exception.
    EXPECT_FALSE(AppContextSupports<ITestA>(fCtx));
    EXPECT_EQ(MessageOf([&] { Internals(fCtx)->RegisterExtension(GuidC, Service(u"C", fTrace)); }),
              u"EApplicationContext: Operácia nie je vykonateľná, pretože inštancia už uvoľnila svoje zdroje!");
    EXPECT_THROW(Internals(fCtx)->UnregisterExtension(GuidA, true), EApplicationContext);
}

// A service that looks up its dependency when it is disposed (to hand over what it holds, say).
class TLookingService : public TQxApplicationContextExtension, public ITestA {
    QX_CLASS(TLookingService, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, ITestA)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    explicit TLookingService(TTrace& ATrace) : fTrace(ATrace) {}
    String Name() override { return u"L"; }

protected:
    void DoDispose() override {
        // The context may be null by the time of a disposal call, so it is tested before the
        // lookup.
        const IPtr<IQxApplicationContext> c = GetAppContext();
        fTrace.push_back(c && AppContextSupports<ITestB>(c) ? u"L finds B" : u"L alone");
    }
    // Depending on B makes B initialise first and therefore be disposed after this service.
    void GetDependencies(TStrings* AList) override { AList->Add(QRLGuid::ToString(GuidB)); }

private:
    TTrace& fTrace;
};

TEST_F(AppContextTest, AServiceBeingDisposedStillFindsTheServicesDisposedAfterIt) {
    Internals(fCtx)->RegisterExtension(GuidA, IPtr<IInterface>(static_cast<ITestA*>(new TLookingService(fTrace))));
    Internals(fCtx)->RegisterExtension(GuidB, Service(u"B", fTrace));
    ASSERT_TRUE(AppContextSupports<ITestA>(fCtx));
    // Drops "init B", so that the trace below holds disposal calls alone.
    fTrace.clear();
    Dispose(fCtx);
    // the second round (by registration) runs after the services were taken out of the lookup
    EXPECT_EQ(fTrace, (TTrace{u"L finds B", u"dispose B", u"dispose B", u"L alone"}));
}

TEST_F(AppContextTest, MissingDependencyFailsUntilItIsRegistered) {
    Internals(fCtx)->RegisterExtension(GuidA, Service(u"A", fTrace, {GuidB}));
    EXPECT_EQ(MessageOf([&] { AppContextGet<ITestA>(fCtx); }),
              u"EApplicationContextDependenceNotFound: " + Msg(u"Inicializácia vyžaduje doplnok %s.", GuidB));
    // The missing dependency is noticed before A's own DoInitialize runs. The failed attempt
    // leaves no mark on A: once B is registered, the same lookup succeeds.
    EXPECT_TRUE(fTrace.empty());
    Internals(fCtx)->RegisterExtension(GuidB, Service(u"B", fTrace));
    EXPECT_EQ(AppContextGet<ITestA>(fCtx)->Name(), u"A");
    EXPECT_EQ(fTrace, (TTrace{u"init B", u"init A"}));
}

TEST_F(AppContextTest, CyclicDependenciesEndWithAnError) {
    Internals(fCtx)->RegisterExtension(GuidA, Service(u"A", fTrace, {GuidB}));
    Internals(fCtx)->RegisterExtension(GuidB, Service(u"B", fTrace, {GuidA}));
    EXPECT_THROW(AppContextGet<ITestA>(fCtx), EApplicationContext);
    // Neither service of the cycle has run its DoInitialize when the error is raised.
    EXPECT_TRUE(fTrace.empty());
}

TEST_F(AppContextTest, UnregisterFreesTheGuid) {
    Internals(fCtx)->RegisterExtension(GuidA, Service(u"A", fTrace));
    ASSERT_TRUE(AppContextSupports<ITestA>(fCtx));
    Internals(fCtx)->UnregisterExtension(GuidA, true);
    // Unregistering disposes the service once, unlike the two rounds when the whole context is
    // disposed.
    EXPECT_EQ(fTrace, (TTrace{u"init A", u"dispose A"}));
    EXPECT_FALSE(AppContextSupports<ITestA>(fCtx));
    Internals(fCtx)->UnregisterExtension(GuidA, true); // not registered: no error
    Internals(fCtx)->RegisterExtension(GuidA, Service(u"A2", fTrace));
    EXPECT_EQ(AppContextGet<ITestA>(fCtx)->Name(), u"A2");
}

TEST(TopAppContext, CreatedAndDisposed) {
    CreateTopAppContext();
    // This reference keeps the context object alive after DisposeTopAppContext, so the last check
    // can still query it.
    IPtr<IQxApplicationContext> top = GetTopAppContext();
    ASSERT_TRUE(top);
    TTrace trace;
    Internals(top)->RegisterExtension(GuidA, Service(u"A", trace));
    ASSERT_TRUE(AppContextSupports<ITestA>(top));
    // Has to happen inside the test, because the service writes to the local trace.
    DisposeTopAppContext();
    EXPECT_FALSE(GetTopAppContext());
    EXPECT_EQ(trace, (TTrace{u"init A", u"dispose A", u"dispose A"}));
    EXPECT_FALSE(AppContextSupports<ITestA>(top));
}

} // namespace
