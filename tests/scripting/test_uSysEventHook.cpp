// The scripting switch and the system-event hook against a host engine that keeps its service scripts as
// functions of the test.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "frame/NullCentralCache.h"
#include "business/iBusinessObjects.h"
#include "frame/iTalmyr.h"
#include "runtime/iGenericsCollections.h"
#include "runtime/iDisposable.h"
#include "runtime/iQRLGuids.h"
#include "scripting/uSysEventHook.h"
#include "system/uInterfacedObjects.h"

namespace {

using TServiceScript = std::function<void(const String& AHookName, Variant& AParams)>;

// Stands in for the engine: service scripts are lambdas, and Calls records in order what the hook
// asked for. The members that the tests do not need return empty answers.
class THostEngine : public TInterfacedObject, public IQxScriptingEngine {
    QX_CLASS(THostEngine, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxScriptingEngine)
public:
    std::map<String, TServiceScript> Services; // by packed script identifier
    std::vector<String> Calls;
    bool IsAvailableScript(TQxScriptKind AKind, const String& AScriptID) override {
        Calls.push_back(u"IsAvailableScript " + IntToStr(AKind) + u" " + AScriptID);
        // Answers true for the service kind alone, and just for identifiers that a test has put
        // into Services.
        return AKind == skService && Services.count(AScriptID) > 0;
    }
    Variant Run(TQxScriptKind, const String&, const String&, const Variant&) override {
        Calls.push_back(u"Run");
        return Null();
    }
    Variant Run1(TQxScriptKind AKind, const String& AScriptID, const String& AHookName, Variant& AParams) override {
        Calls.push_back(u"Run1 " + IntToStr(AKind) + u" " + AHookName);
        // An unknown identifier makes at() raise, so Run1 relies on IsAvailableScript having been
        // asked first. The script's changes go back through AParams, which is passed by reference.
        Services.at(AScriptID)(AHookName, AParams);
        return Variant(u"ignored");
    }
    bool HasScript(TQxScriptKind, const String&, const String&) override { return false; }
    Variant CreateScriptingArgs(TVarRecs) override { return Null(); }
    void ClearCache(TQxScriptKind) override {}
    String ScriptSignature(TQxScriptKind, const String&, const String&) override { return {}; }
    IPtr<IQxList<TScriptFunction>> GetScriptFuncs(TQxScriptKinds, const std::function<bool(const TScriptFunction&)>&) override {
        return {};
    }
};

class THostCentralCache : public TNullCentralCache {
    QX_CLASS(THostCentralCache, TNullCentralCache)
public:
    // Set to null by a test that needs a cache without an engine.
    IPtr<IInterface> Engine;
    IPtr<IInterface> GetScriptEngine() override { return Engine; }
};

class THostContext : public TInterfacedObject, public IQxContext, public IQxInstance {
    QX_CLASS(THostContext, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxContext, IQxInstance)
public:
    IPtr<IQxCentralCache> Cache;
    // Shows whether the hook got as far as asking the context for its cache, and how often.
    int CacheAsked = 0;
    IPtr<IQxRunEnvironment> GetRunEnvironment() override { return {}; }
    TGUID GetConnection() override { return {}; }
    String GetConnectionName() override { return {}; }
    IPtr<IQxCentralCache> GetCentralCache() override {
        ++CacheAsked;
        return Cache;
    }
    IPtr<IQxCompanyCache> GetCompanyCache() override { return {}; }
    IPtr<IQxObjectSpace> GetObjectSpace() override { return {}; }
    bool IsLogged() override { return true; }
    IPtr<IQxContext> Clone(TQxContextLevel) override { return {}; }
    IPtr<IQxContextualObject> CreateContextualObject(const TGUID&) override { return {}; }
    void ConnectOn(const TGUID&, const String&) override {}
    void LogOn(const String&, const String&, TQxInteractiveLogin) override {}
    TQALVerification LogOnJWT(const String&) override { return TQALVerification::New(); }
    TJWTAccessData NewJWTAccess(const IPtr<IQxJWTSetting>&) override { return {}; }
    bool IsCompatibleWith(const IPtr<IQxContext>&) override { return false; }
    Integer SQLExecute(const String&, TQxParameters*) override { return 0; }
    void SQLSelect(const String&, TStrings*, TQxParameters*) override {}
    void SQLSelect(const String&, TDataSet*, TQxParameters*) override {}
    IPtr<IQxApplicationContext> GetAppContext() override { return {}; }
    // Gives the object behind the interface; its handle is what the service script receives as
    // sender.
    TObject* GetInstance() override { return this; }
};

class SysEventHook : public ::testing::Test {
protected:
    // Builds the chain that the hook follows: context, central cache, engine. The raw pointers
    // give the tests access to the members of the host classes, while the interface references
    // keep the objects alive.
    void SetUp() override {
        InitializeSysEventHook();
        fEngine = new THostEngine;
        fCache = new THostCentralCache;
        fCache->Engine = IPtr<IInterface>(static_cast<IQxScriptingEngine*>(fEngine));
        fHost = new THostContext;
        fHost->Cache = IPtr<IQxCentralCache>(static_cast<IQxCentralCache*>(fCache));
        fContext = IPtr<IQxContext>(static_cast<IQxContext*>(fHost));
        fEngineRef = fCache->Engine;
        fCacheRef = fHost->Cache;
    }
    void TearDown() override {
        // The switch is shared by all tests of the process, so it is turned off here; the test of
        // its initial state depends on that.
        CFxScripting::Stop();
        FinalizeSysEventHook();
    }
    // Services is keyed by the packed form of the GUID, the same text with which the hook asks for
    // the script.
    static String HookID() { return QRLGuid::Pack(cSysEventHookScriptGUID); }

    THostEngine* fEngine = nullptr;
    THostCentralCache* fCache = nullptr;
    THostContext* fHost = nullptr;
    IPtr<IQxContext> fContext;
    IPtr<IInterface> fEngineRef; // the test's own references, so that the parts outlive a cut link
    IPtr<IQxCentralCache> fCacheRef;
};

TEST_F(SysEventHook, CaptionsAndCodes) {
    EXPECT_EQ(ScriptKindCaptions[skLibrary], u"Knižnica");
    EXPECT_EQ(ScriptKindCaptions[skBusinessObject], u"Business objekt");
    EXPECT_EQ(ScriptKindCaptions[skSite], u"Agenda");
    EXPECT_EQ(ScriptKindCaptions[skRoll], u"Číselník");
    EXPECT_EQ(ScriptKindCaptions[skImportManager], u"Importovací manager");
    EXPECT_EQ(ScriptKindCaptions[skService], u"Aplikačný modul");
    EXPECT_EQ(ScriptKindCaptions[skShell], u"Okno agend");
    EXPECT_EQ(ScriptUsageCaptions, (std::array<String, 3>{u"Nepoužívať", u"Ladiť", u"Používať"}));
    EXPECT_EQ(ScriptUsageInheritedCaptions,
              (std::array<String, 4>{u"Rovnaký ako v produkcii", u"Nepoužívať", u"Ladiť", u"Používať"}));
    // The position in the inherited list is not the code. The extra entry at index 0 has code 3,
    // and the entries shifted to 1, 2 and 3 keep the codes 0, 1 and 2 that match their positions
    // in the shorter list.
    EXPECT_EQ(ScriptUsageInheritedCodes, (std::array<String, 4>{u"3", u"0", u"1", u"2"}));
    const TScriptFunction f = TScriptFunction::Create(u"P", u"L", u"F");
    // Three different letters joined in order show that each argument reached its own field.
    EXPECT_EQ(f.Pkg + f.Lib + f.Fun, u"PLF");
    // nested start-ups: the tables stay until the last finalisation
    InitializeSysEventHook();
    // Ends the nested start-up made just above. The one from SetUp is still open and is closed in
    // TearDown, so each initialisation needs its own finalisation.
    FinalizeSysEventHook();
    EXPECT_EQ(ScriptKindCaptions[skShell], u"Okno agend");
}

TEST_F(SysEventHook, SwitchIsOffAtStartAndTurns) {
    EXPECT_FALSE(CFxScripting::IsEnabled());
    CFxScripting::SetOn();
    EXPECT_TRUE(CFxScripting::IsEnabled());
    CFxScripting::Stop();
    EXPECT_FALSE(CFxScripting::IsEnabled());
}

TEST_F(SysEventHook, SwitchedOffLeavesParamsAndContextAlone) {
    // The sender would take slot 0, so index 1 in the script is the caller's element 0. If the
    // script ran, that element would come back as 99 instead of 1.
    fEngine->Services[HookID()] = [](const String&, Variant& p) { VarArrayPut(p, Variant(99), {1}); };
    Variant params = VarArrayOf({Variant(1), Variant(u"a")});
    FireSysEventHook(fContext, u"_CanBasePerformOperation_Hook", params);
    EXPECT_EQ(fHost->CacheAsked, 0);
    EXPECT_TRUE(fEngine->Calls.empty());
    EXPECT_EQ(VarArrayGet(params, {0}), Variant(1));
    // While the switch is off even the shape stays: the 7 is not turned into an array, as it is
    // when the switch is on and no script exists.
    Variant scalar(7);
    FireSysEventHook(fContext, u"x", scalar);
    EXPECT_EQ(scalar, Variant(7));
}

TEST_F(SysEventHook, WithoutServiceScriptTheElementsComeBack) {
    CFxScripting::SetOn();
    Variant params = VarArrayOf({Variant(1), Variant(u"a"), Variant(true)});
    FireSysEventHook(fContext, u"CanvasForUserDefColumn_Hook", params);
    // A single call means that the engine was asked for the script and Run1 was not reached. The 5
    // in the recorded text is the number of skService.
    ASSERT_EQ(fEngine->Calls.size(), 1u);
    EXPECT_EQ(fEngine->Calls[0], u"IsAvailableScript 5 " + HookID());
    ASSERT_TRUE(VarIsArray(params));
    EXPECT_EQ(VarArrayLowBound(params, 1), 0);
    EXPECT_EQ(VarArrayHighBound(params, 1), 2);
    EXPECT_EQ(VarArrayGet(params, {0}), Variant(1));
    EXPECT_EQ(VarArrayGet(params, {1}), Variant(u"a"));
    EXPECT_EQ(VarArrayGet(params, {2}), Variant(true));
    // a value that is no array comes back as an array without elements
    Variant scalar(7);
    FireSysEventHook(fContext, u"x", scalar);
    ASSERT_TRUE(VarIsArray(scalar));
    // The upper bound of -1 shows that the 7 is not carried over as an element.
    EXPECT_EQ(VarArrayHighBound(scalar, 1), -1);
}

TEST_F(SysEventHook, ServiceScriptGetsSenderFirstAndChangesComeBack) {
    CFxScripting::SetOn();
    Variant seen;
    String hook;
    fEngine->Services[HookID()] = [&](const String& AHookName, Variant& p) {
        // Taken before the two writes below and must not change with them: seen still holds "b" at
        // index 2 when the caller already gets "changed".
        seen = p;
        hook = AHookName;
        VarArrayPut(p, Variant(u"changed"), {2}); // the caller's element 1
        VarArrayPut(p, Variant(0), {0});          // the sender slot goes away again
    };
    // The caller's [10, "b"] reaches the script as [handle, 10, "b"]. The script's write to index
    // 2 therefore lands in the caller's element 1, and with slot 0 removed the result is [10,
    // "changed"].
    Variant params = VarArrayOf({Variant(10), Variant(u"b")});
    FireSysEventHook(fContext, u"_CanBasePerformOperation_Hook", params);
    // The last recorded call is the run itself, with the hook name passed through unchanged.
    EXPECT_EQ(fEngine->Calls.back(), u"Run1 5 _CanBasePerformOperation_Hook");
    EXPECT_EQ(hook, u"_CanBasePerformOperation_Hook");
    ASSERT_EQ(VarArrayHighBound(seen, 1), 2);
    // the sender travels as its handle, which finds the live context object and is not its address
    const Int64 sender = VarArrayGet(seen, {0}).AsInt64();
    EXPECT_EQ(sender, fHost->QxHandle());
    EXPECT_EQ(TObject::QxFromHandle(sender), static_cast<TObject*>(fHost));
    EXPECT_NE(sender, reinterpret_cast<Int64>(static_cast<TObject*>(fHost)));
    EXPECT_EQ(VarArrayGet(seen, {1}), Variant(10));
    EXPECT_EQ(VarArrayGet(seen, {2}), Variant(u"b"));
    ASSERT_EQ(VarArrayHighBound(params, 1), 1);
    EXPECT_EQ(VarArrayGet(params, {0}), Variant(10));
    EXPECT_EQ(VarArrayGet(params, {1}), Variant(u"changed"));
}

TEST_F(SysEventHook, MissingPartsAndFailures) {
    CFxScripting::SetOn();
    Variant params = VarArrayOf({Variant(1)});
    // no engine, then no central cache: nothing happens
    fCache->Engine = nullptr;
    FireSysEventHook(fContext, u"x", params);
    fHost->Cache = nullptr;
    FireSysEventHook(fContext, u"x", params);
    // Each firing asked for the cache once: the first got a cache without an engine, the second
    // got no cache. Neither touched the parameters.
    EXPECT_EQ(fHost->CacheAsked, 2);
    EXPECT_EQ(VarArrayGet(params, {0}), Variant(1));
    // a nil context fails the assertion, switched on or off
    EXPECT_THROW(FireSysEventHook(IPtr<IQxContext>(), u"x", params), EAssertionFailed);
    // Repeated with the switch off, because the context is checked before the switch is looked at.
    CFxScripting::Stop();
    EXPECT_THROW(FireSysEventHook(IPtr<IQxContext>(), u"x", params), EAssertionFailed);
    // what the script raises reaches the caller
    CFxScripting::SetOn();
    // Both links are restored from the raw pointers. These are still valid because fCacheRef and
    // fEngineRef held the objects while the links were cut.
    fHost->Cache = IPtr<IQxCentralCache>(static_cast<IQxCentralCache*>(fCache));
    fCache->Engine = IPtr<IInterface>(static_cast<IQxScriptingEngine*>(fEngine));
    // The exception has to leave FireSysEventHook with its own type, so that the caller can tell
    // what went wrong in the script.
    fEngine->Services[HookID()] = [](const String&, Variant&) { throw EConvertError(u"script failed"); };
    EXPECT_THROW(FireSysEventHook(fContext, u"x", params), EConvertError);
}

TEST(ObjectToInt64, HandleNotAddress) {
    // Null becomes 0 and does not raise, so a missing object can be passed on as a number too.
    EXPECT_EQ(ObjectToInt64(nullptr), 0);
    TObject o;
    const Int64 v = ObjectToInt64(&o);
    EXPECT_EQ(v, o.QxHandle());
    // The number leads back to the object through the handle lookup, so code that receives it
    // needs no cast from an address.
    EXPECT_EQ(TObject::QxFromHandle(v), &o);
    EXPECT_NE(v, reinterpret_cast<Int64>(&o));
}

} // namespace
