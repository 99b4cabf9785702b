// COM objects and class factories in the process: counting, aggregation, factories listed by class
// identifier, error information and the way back from an interface to the framework object.
#include <gtest/gtest.h>

#include "runtime/iDisposable.h"
#include "system/uQxCOMObjects.h"

namespace {

// TTestThing implements this one, so its Answer of 42 shows that a pointer handed out really
// reaches the object.
class ITestThing : public IInterface {
public:
    QX_INTERFACE_ID("{1B0E7B52-2D51-4F8A-9A51-6E8C2E0F4A11}")
    virtual Integer Answer() = 0;
};
// No class here implements this interface. It stands for the unknown one in the checks of
// E_NOINTERFACE, S_FALSE and an empty Supports.
class IOther : public IInterface {
public:
    QX_INTERFACE_ID("{1B0E7B52-2D51-4F8A-9A51-6E8C2E0F4A12}")
};

// Raised by the constructor of TTestThing and lowered by its destructor, so a return to the
// earlier value proves that an object was freed.
int gLiving = 0;
int gInitialized = 0;
// While set, Initialize raises an exception, which lets a test follow the failing path of
// CreateInstance.
bool gFailInitialize = false;

class TTestThing : public TQxCOMObject, public ITestThing {
    QX_CLASS(TTestThing, TQxCOMObject)
    QX_INTERFACES(TQxCOMObject, ITestThing)
public:
    TTestThing() { ++gLiving; }
    ~TTestThing() override { --gLiving; }
    void Initialize() override {
        ++gInitialized;
        if (gFailInitialize) throw Exception(u"cannot initialise");
    }
    Integer Answer() override { return 42; }
};

// Has no factory except where a test makes one, so creating it without one shows the error for a
// missing factory.
class TUnlisted : public TQxCOMObject {
    QX_CLASS(TUnlisted, TQxCOMObject)
};

// Stands in for the module that owns the factories. Both trackers return the count after the
// change, and the tests read the two counts directly. The server name becomes the first part of a
// factory's ProgID and the help file turns up in error information.
class TTestServer : public TComServerObject {
    QX_CLASS(TTestServer, TComServerObject)
public:
    Integer TrackObjectCount(bool ACreated) override { return fObjects += ACreated ? 1 : -1; }
    Integer TrackFactoryCount(bool ACreated) override { return fFactories += ACreated ? 1 : -1; }
    String GetHelpFileName() override { return u"help.chm"; }
    String GetServerFileName() override { return u"/opt/kelvara/KelvaraBank.hbd"; }
    String GetServerKey() override { return u"InprocServer32"; }
    String GetServerName() override { return u"Kelvara"; }
    bool GetStartSuspended() override { return false; }
    void* GetTypeLib() override { return nullptr; }
    void SetHelpFileName(const String&) override {}
    Integer fObjects = 0;
    Integer fFactories = 0;
};

constexpr TGUID CLSID_TestThing = QxGuid("{9E4F1C2A-0B7D-4E55-8D1E-3C0A7F6B2D01}");
constexpr TGUID CLSID_Other = QxGuid("{9E4F1C2A-0B7D-4E55-8D1E-3C0A7F6B2D02}");

// The counters and the error information outlive a single test, so they are reset before each one.
// The server is a member, so it starts with zero counts in every test and outlives the factories
// that the test bodies declare.
class ComTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLiving = 0;
        gInitialized = 0;
        gFailInitialize = false;
        ClearErrorInfo();
    }
    TTestServer server;
};

// Turns the outcome into one comparable text, "Class: message", or "(none)" when nothing was
// raised. Exceptions not derived from Exception pass through.
template <class F> String ErrorOf(F f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.ClassName() + u": " + e.Message();
    }
    return u"(none)";
}

} // namespace

TEST_F(ComTest, FactoriesAreListedAndFoundByClassAndIdentifier) {
    // No factory exists yet. The lookup by identifier answers null, while the lookup by class
    // raises an exception.
    EXPECT_EQ(ComClassManager()->GetFactoryFromClassID(CLSID_TestThing), nullptr);
    EXPECT_EQ(ErrorOf([] { ComClassManager()->GetFactoryFromClass(&TUnlisted::StaticClassInfo()); }),
              u"EOleError: Object factory for class TUnlisted missing");
    // Even direct creation needs a factory for the class.
    EXPECT_EQ(ErrorOf([] { TComObject::Create<TUnlisted>(); }), u"EOleError: Object factory for class TUnlisted missing");
    {
        // Constructing a factory puts it in the manager's list and destroying it takes it out. The
        // inner block sets that lifetime, and the check after the block depends on it.
        TComObjectFactory factory(&server, ComClassOf<TTestThing>(), CLSID_TestThing, u"TestThing", u"A test thing",
                                  ciMultiInstance, tmApartment);
        TComObjectFactory unnamed(&server, ComClassOf<TUnlisted>(), CLSID_Other, u"", u"", ciInternal);
        EXPECT_EQ(ComClassManager()->GetFactoryFromClassID(CLSID_TestThing), &factory);
        EXPECT_EQ(ComClassManager()->GetFactoryFromClass(&TTestThing::StaticClassInfo()), &factory);
        EXPECT_EQ(factory.GetProgID(), u"Kelvara.TestThing");
        // Without a class name the ProgID is empty, not the server name with a trailing dot.
        EXPECT_EQ(unnamed.GetProgID(), u"");
        EXPECT_EQ(factory.ErrorIID(), IInterface::IID);
        EXPECT_TRUE(IsMultiThread);
        EXPECT_EQ(CoInitFlags, COINIT_APARTMENTTHREADED);

        // the walk may free the factory it is given
        int seen = 0;
        // Made on the heap because the walk deletes it. The other two factories are local
        // variables and must not be deleted.
        auto* doomed = new TComObjectFactory(&server, ComClassOf<TUnlisted>(), QxGuid("{9E4F1C2A-0B7D-4E55-8D1E-3C0A7F6B2D03}"),
                                             u"Doomed", u"", ciInternal);
        ComClassManager()->ForEachFactory(&server, [&](TComObjectFactory* f) {
            ++seen;
            if (f == doomed) delete f;
        });
        // The three are factory, unnamed and doomed. Deleting doomed during the walk neither skips
        // nor repeats another.
        EXPECT_EQ(seen, 3);
        EXPECT_EQ(ComClassManager()->GetFactoryFromClassID(QxGuid("{9E4F1C2A-0B7D-4E55-8D1E-3C0A7F6B2D03}")), nullptr);
        TTestServer other;
        // The walk visits only the factories of the given server. This one has none, so seen stays
        // at 3.
        ComClassManager()->ForEachFactory(&other, [&](TComObjectFactory*) { ++seen; });
        EXPECT_EQ(seen, 3);
    }
    EXPECT_EQ(ComClassManager()->GetFactoryFromClassID(CLSID_TestThing), nullptr);
}

TEST_F(ComTest, CreateInstanceCountsAndHandsOutInterfaces) {
    TComObjectFactory factory(&server, ComClassOf<TTestThing>(), CLSID_TestThing, u"TestThing", u"", ciInternal);
    IClassFactory* cf = &factory;
    // A null output pointer is answered with an error code, not with an exception.
    EXPECT_EQ(cf->CreateInstance(nullptr, ITestThing::IID, nullptr), E_POINTER);
    // A non-null start value, so that the null found after the failed call proves that
    // CreateInstance cleared it.
    void* out = reinterpret_cast<void*>(1);
    // an unknown interface: nothing is left behind
    EXPECT_EQ(cf->CreateInstance(nullptr, IOther::IID, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(gLiving, 0);
    // aggregation only for the basic interface
    TTestThing* outer = TComObject::Create<TTestThing>();
    // No interface reference has been taken on outer, so the test owns it through the plain
    // pointer and deletes it itself.
    EXPECT_EQ(gLiving, 1);
    // The controller is given together with an interface other than IInterface, which is refused.
    // The count of living objects stays at 1.
    EXPECT_EQ(cf->CreateInstance(static_cast<ITestThing*>(outer), ITestThing::IID, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(gLiving, 1);
    delete outer;

    ASSERT_EQ(cf->CreateInstance(nullptr, ITestThing::IID, &out), S_OK);
    // CreateInstance returns a pointer that already carries a reference. Attach takes that
    // reference over; adding another would keep the object alive and break the zero checks below.
    IPtr<ITestThing> thing = IPtr<ITestThing>::Attach(static_cast<ITestThing*>(out));
    EXPECT_EQ(thing->Answer(), 42);
    EXPECT_EQ(server.fObjects, 1); // made by the factory: counted
    IPtr<IQxCOMObject> com = Supports<IQxCOMObject>(thing);
    ASSERT_TRUE(com);
    // The object gets its class identifier from the factory that made it.
    EXPECT_EQ(com->GetCOMCLSID(), CLSID_TestThing);
    IPtr<ISupportErrorInfo> sei = Supports<ISupportErrorInfo>(thing);
    // Answers S_OK for an interface the object implements and S_FALSE for one it does not.
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(ITestThing::IID), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IOther::IID), S_FALSE);
    EXPECT_FALSE(Supports<IOther>(thing));
    // The three pointers hold references to one object, so it is freed, and the server's count
    // lowered, only when the last of them goes.
    thing = nullptr;
    com = nullptr;
    sei = nullptr;
    EXPECT_EQ(gLiving, 0);
    EXPECT_EQ(server.fObjects, 0);

    // a failing initialisation answers E_UNEXPECTED and nothing propagates
    gFailInitialize = true;
    EXPECT_EQ(cf->CreateInstance(nullptr, ITestThing::IID, &out), E_UNEXPECTED);
    // The constructor had already raised the count when Initialize failed, so zero here means that
    // the half-made object was destroyed.
    EXPECT_EQ(gLiving, 0);
    // the factory's own counting goes to the server
    IPtr<IClassFactory> held(cf);
    // A reference to the factory raises the server's factory count. Releasing it lowers the count
    // but does not free the factory, which is a local variable.
    EXPECT_EQ(server.fFactories, 1);
    held = nullptr;
    EXPECT_EQ(server.fFactories, 0);
    // A lock is entered in the server's object count, as if one more object were living. It has to
    // be paired with the call that passes false.
    EXPECT_EQ(cf->LockServer(true), S_OK);
    EXPECT_EQ(server.fObjects, 1);
    cf->LockServer(false);
}

TEST_F(ComTest, AggregatedObjectsCountThroughTheirController) {
    TComObjectFactory factory(&server, ComClassOf<TTestThing>(), CLSID_TestThing, u"TestThing", u"", ciInternal);
    IPtr<ITestThing> outer = MakeIntf<ITestThing, TTestThing>();
    void* out = nullptr;
    // The outer object goes in as controller and IInterface is asked for, the one combination that
    // allows aggregation. The pointer returned carries the inner object's first reference.
    ASSERT_EQ(factory.CreateInstance(outer.get(), IInterface::IID, &out), S_OK);
    // the basic interface it gives the controller counts the inner object itself
    IInterface* inner = static_cast<IInterface*>(out);
    EXPECT_EQ(gLiving, 2);
    // The reference from CreateInstance makes 1, this one makes 2, and the release goes back to 1.
    EXPECT_EQ(inner->_AddRef(), 2);
    EXPECT_EQ(inner->_Release(), 1);
    // its other interfaces count through the controller
    TTestThing* outerObj = static_cast<TTestThing*>(outer.get());
    // Taken as a base, because the checks below are about the change and not about the absolute
    // count.
    const Integer before = outerObj->RefCount();
    void* t = nullptr;
    ASSERT_EQ(inner->QueryInterface(ITestThing::IID, &t), S_OK);
    // Both objects implement ITestThing, so this shows that the inner one answered and the call
    // was not passed to the outer.
    EXPECT_NE(t, static_cast<void*>(outer.get()));
    EXPECT_EQ(static_cast<ITestThing*>(t)->Answer(), 42);
    EXPECT_EQ(outerObj->RefCount(), before + 1);
    // and asked for the basic interface they answer the controller's
    void* unk = nullptr;
    ASSERT_EQ(static_cast<ITestThing*>(t)->QueryInterface(IInterface::IID, &unk), S_OK);
    // In COM the basic interface pointer is an object's identity, so an aggregate has to show the
    // controller's from each of its outward interfaces.
    EXPECT_EQ(unk, Supports<IInterface>(outer).get());
    // Both pointers came with a reference that counts on the outer object. Releasing them brings
    // its count back to before.
    static_cast<IInterface*>(unk)->_Release();
    static_cast<ITestThing*>(t)->_Release();
    EXPECT_EQ(outerObj->RefCount(), before);
    // The outer object does not own the inner one here, so the test gives up the last reference.
    // That frees the inner object and leaves one living.
    EXPECT_EQ(inner->_Release(), 0);
    EXPECT_EQ(gLiving, 1);
}

TEST_F(ComTest, ErrorsAndErrorInformation) {
    // With an empty message the text comes from the code: a known code gives its system text, an
    // unknown one "OLE error" and eight hexadecimal digits. A message that is given wins over
    // both.
    EXPECT_EQ(EOleSysError(u"", static_cast<HRESULT>(0x80041234u), 0).Message(), u"OLE error 80041234");
    EXPECT_EQ(EOleSysError(u"", E_NOINTERFACE, 0).Message(), u"No such interface supported");
    EXPECT_EQ(EOleSysError(u"own", E_NOINTERFACE, 3).Message(), u"own");
    EXPECT_EQ(ErrorOf([] { OleCheck(static_cast<HRESULT>(0x8004FFFFu)); }), u"EOleSysError: OLE error 8004FFFF");
    // S_FALSE is a success code, so no exception is raised.
    OleCheck(S_FALSE);

    TComObjectFactory factory(&server, ComClassOf<TTestThing>(), CLSID_TestThing, u"TestThing", u"", ciSingleInstance);
    // nothing to offer classes to other processes, and no system registry of classes
    EXPECT_EQ(ErrorOf([&] { factory.RegisterClassObject(); }), u"EOleSysError: Not implemented");
    EXPECT_EQ(ErrorOf([&] { factory.UpdateRegistry(true); }), u"EOleRegistrationError: Error creating system registry entry");
    // Removing the entry passes quietly, although creating it raises an error.
    factory.UpdateRegistry(false);
    TComObjectFactory internal(&server, ComClassOf<TUnlisted>(), CLSID_Other, u"Internal", u"", ciInternal);
    // For a ciInternal factory both calls return without trying anything, so the errors seen above
    // do not occur.
    internal.RegisterClassObject();
    internal.UpdateRegistry(true);

    IPtr<ITestThing> thing = MakeIntf<ITestThing, TTestThing>();
    TTestThing* obj = static_cast<TTestThing*>(thing.get());
    // Ties the object to this factory, with no controller. The source and the help file checked
    // below come from the factory and its server.
    obj->CreateFromFactory(&factory, nullptr);
    // Error does not throw. It stores the description as error information and returns the code
    // that tells the caller to fetch it.
    EXPECT_EQ(obj->Error(u"bad value"), DISP_E_EXCEPTION);
    TErrorInfo info;
    ASSERT_TRUE(GetErrorInfo(info));
    EXPECT_EQ(info.Description, u"bad value");
    EXPECT_EQ(info.Source, u"Kelvara.TestThing");
    EXPECT_EQ(info.HelpFile, u"help.chm");

    // The result depends on the exception: none gives E_UNEXPECTED, EOleSysError gives its own
    // code and EAbort gives HRESULT_ABORT. The message and help context go into the error
    // information.
    EXPECT_EQ(obj->SafeCallException(nullptr, nullptr), E_UNEXPECTED);
    EOleSysError sys(u"sys", static_cast<HRESULT>(0x80070005u), 7);
    EXPECT_EQ(obj->SafeCallException(&sys, nullptr), static_cast<HRESULT>(0x80070005u));
    ASSERT_TRUE(GetErrorInfo(info));
    EXPECT_EQ(info.Description, u"sys");
    EXPECT_EQ(info.HelpContext, 7);
    EAbort abort(u"stop");
    EXPECT_EQ(obj->SafeCallException(&abort, nullptr), HRESULT_ABORT);

    // Records what it is told and sets AHandled, which makes AResult the answer in place of the
    // code derived from the exception.
    class THandler : public TInterfacedObject, public IServerExceptionHandler {
        QX_INTERFACES(TInterfacedObject, IServerExceptionHandler)
    public:
        void OnException(const String& AServerClass, const String& AExceptionClass, const String& AErrorMessage,
                         NativeInt, const String& AErrorIID, const String& AProgID, bool& AHandled,
                         HRESULT& AResult) override {
            Seen = AServerClass + u"|" + AExceptionClass + u"|" + AErrorMessage + u"|" + AErrorIID + u"|" + AProgID;
            AHandled = true;
            AResult = 0x1234;
        }
        String Seen;
    };
    // The plain pointer is kept only to read Seen. The interface pointer h owns the object, so
    // handler is valid while that reference lives.
    auto* handler = new THandler();
    IPtr<IServerExceptionHandler> h(handler);
    obj->SetServerExceptionHandler(h);
    // The same exception gave HRESULT_ABORT above; now the handler's result wins.
    EXPECT_EQ(obj->SafeCallException(&abort, nullptr), 0x1234);
    EXPECT_EQ(handler->Seen, u"TTestThing|EAbort|stop|{00000000-0000-0000-C000-000000000046}|Kelvara.TestThing");
    obj->SetServerExceptionHandler(nullptr);
}

TEST_F(ComTest, Interface2InstanceFindsTheFrameworkObject) {
    TComObjectFactory factory(&server, ComClassOf<TTestThing>(), CLSID_TestThing, u"TestThing", u"", ciInternal);
    // An empty interface gives null and no exception.
    EXPECT_EQ(CFxCOMObjects::Interface2Instance(IPtr<ITestThing>()), nullptr);
    TTestThing* direct = TComObject::Create<TTestThing>();
    IPtr<ITestThing> thing(direct);
    EXPECT_EQ(CFxCOMObjects::Interface2Instance(thing), direct);
    // CreateInstance raised this count to 1 in an earlier test, whereas creation through Create
    // leaves it at 0.
    EXPECT_EQ(server.fObjects, 0); // made by its constructor: not counted
    EXPECT_TRUE(direct->FastClassNameIs(u"TTestThing"));
    // The names differ only in the case of one letter, so the comparison is case-sensitive.
    EXPECT_FALSE(direct->FastClassNameIs(u"TTestthing"));
    EXPECT_EQ(direct->GetDebugInfo().substr(0, 12), u"TTestThing (");

    // held objects live until unheld, however often they were held
    direct->Hold();
    direct->Hold();
    thing = nullptr;
    EXPECT_EQ(gLiving, 1);
    direct->Unhold();
    EXPECT_EQ(gLiving, 0);

    // an interface of another kind of object
    IPtr<IQxInstance> plain = MakeIntf<IQxInstance, TQxInterfacedObject>();
    // The two failures differ: this object offers IQxInstance but is of the wrong class, while the
    // bare object below does not offer the needed interface at all.
    EXPECT_EQ(ErrorOf([&] { CFxCOMObjects::Interface2Instance(plain); }), u"EInvalidCast: Invalid class typecast");
    IPtr<IInterface> bare = MakeIntf<IInterface, TInterfacedObject>();
    EXPECT_EQ(ErrorOf([&] { CFxCOMObjects::Interface2Instance(bare); }), u"EIntfCastError: Interface not supported");
    // a held object freed directly does not release itself twice
    TTestThing* freed = TComObject::Create<TTestThing>();
    freed->Hold();
    // Deleted while still held, so the destructor has to cope with the hold that is in force.
    delete freed;
    EXPECT_EQ(gLiving, 0);
}
