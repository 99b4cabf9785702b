/*
 * Checks the access decision of CanPerformOperation and its helpers against stubbed host services.
 * The operation's position in a security point selects one bit of a 32-bit mask, the security
 * manager is asked for that bit, and with scripting on the decision then passes through a script
 * that may reverse it. Host wires the point, managers, engine and company under one context, and
 * the tests adjust these stubs before calling. What the stubs record shows whether the manager and
 * the engine were reached, and with what arguments. Scripting is a global switch, so tests that
 * need it hold a ScriptingScope.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "ContextStubs.h"
#include "backend/iTCPComm.h"
#include "business/aOperationCaptions.h"
#include "business/uSecurityPoints.h"
#include "platform/rtl/InterfaceList.h"
#include "platform/rtl/Variants.h"
#include "runtime/iDisposable.h"
#include "runtime/iGenericsCollections.h"
#include "runtime/iQRLGuids.h"
#include "scripting/uSysEventHook.h"
#include "system/uError.h"
#include "system/uInterfacedObjects.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Gives an override outside the tested paths a throwing body. Inside the access check such a throw
// may come back as a denial whose reason carries this text, so look at the reason when a test is
// unexpectedly refused.
#define NOT_USED(...) { throw ENotImplemented(u"not used by the tests"); }

namespace {

constexpr TGUID cPoint = QxGuid("{0D3E5A10-7C2B-4B8E-9F41-3A6C2D1E8B70}");
constexpr TGUID cShow = QxGuid("{AB5BCECE-839D-492D-B3F8-F4FB32518A85}");  // "Zobraziť"
constexpr TGUID cPrint = QxGuid("{853C304B-9B54-43F6-8D3E-ECC993361843}"); // "Tlačiť"
constexpr TGUID cOwn = QxGuid("{6E1F0A2B-3C4D-4E5F-8A9B-0C1D2E3F4A5B}");   // no caption
constexpr TGUID cLogin = QxGuid("{11112222-3333-4444-5555-666677778888}");

class TestPoint : public TInterfacedObject, public IQxSecurityPoint {
    QX_INTERFACES(TInterfacedObject, IQxSecurityPoint, IQxSecurityClass, IQxSecurityCommon)
public:
    // The index of an entry is the operation's position, from which the access check derives the
    // bit; reordering the list changes the mask that is asked for.
    std::vector<TGUID> Operations;
    String GetID() override NOT_USED()
    void Delete() override NOT_USED()
    void Save() override NOT_USED()
    String Get_Name() override { return u"Bankové výpisy"; }
    Integer Get_OperationCount() override NOT_USED()
    String Get_Operation(Integer) override NOT_USED()
    void Set_Name(const String&) override NOT_USED()
    void Set_OperationCount(Integer) override NOT_USED()
    void Set_Operation(Integer, const String&) override NOT_USED()
    Integer GetOperationID(const TGUID& AOperation) override {
        // The first match wins. -1 means the point does not list the operation, which the access
        // check treats as unrestricted, not as forbidden.
        for (size_t i = 0; i < Operations.size(); ++i)
            if (Operations[i] == AOperation) return static_cast<Integer>(i);
        return -1;
    }
    String Get_GroupName() override { return u"Financie"; }
    void Set_GroupName(const String&) override NOT_USED()
};

class TestDefinitions : public TInterfacedObject, public IQxSecurityDefinitionManager {
    QX_INTERFACES(TInterfacedObject, IQxSecurityDefinitionManager)
public:
    // Keyed by the packed GUID text that Host registers. A braced identifier has to be converted
    // before it reaches GetPoint, since the lookup compares plain text.
    std::map<String, IPtr<IQxSecurityPoint>> Points;
    std::function<void()> Fail; // raises inside GetPoint when set
    void EnumClasses(TQxSecurityEnumFuncClass, const IPtr<IInterface>&) override NOT_USED()
    void EnumPoints(TQxSecurityEnumFuncClass AFunc, const IPtr<IInterface>& AData) override {
        for (auto& [id, point] : Points) AFunc(point, AData);
    }
    void EnumPrivileges(TQxSecurityEnumFuncClass, const IPtr<IInterface>&) override NOT_USED()
    IPtr<IQxSecurityClass> CreateClass(const String&) override NOT_USED()
    IPtr<IQxSecurityClass> GetClass(const String&) override NOT_USED()
    void GetMaskedOperations(const String&, Integer, TStrings*) override NOT_USED()
    IPtr<IQxSecurityPoint> CreatePoint(const String&) override NOT_USED()
    IPtr<IQxSecurityPoint> GetPoint(const String& APointID) override {
        if (Fail) Fail();
        auto it = Points.find(APointID);
        // A missing point is reported as null, not as an exception; FindSecurityPoint turns that
        // into its own error.
        return it == Points.end() ? nullptr : it->second;
    }
    void GetPointMaskedOperations(const String&, Integer, TStrings*) override NOT_USED()
    IPtr<IQxSecurityPrivilege> CreatePrivilege(const String&) override NOT_USED()
    IPtr<IQxSecurityPrivilege> GetPrivilege(const String&) override NOT_USED()
};

class TestManager : public TInterfacedObject, public IQxSecurityManager {
    QX_INTERFACES(TInterfacedObject, IQxSecurityManager)
public:
    Integer Granted = 0; // the bits the user has on every point
    std::function<void()> Fail;
    struct Check {
        String Login, Point;
        Integer Mask;
    };
    std::vector<Check> Checks;
    bool PointAccessCheck(const String& ALogin, const String& APoint, Integer AMask) override {
        // Recorded before Fail runs, so a check that raises still counts as asked.
        Checks.push_back({ALogin, APoint, AMask});
        if (Fail) Fail();
        // Compared with zero because bit 31 makes the masked value negative; a greater-than test
        // would refuse it.
        return (Granted & AMask) != 0;
    }
    void ChangePassword(const String&, const String&, const String&) override NOT_USED()
    bool LogOn(const String&, const String&, TQxInteractiveLogin, String&, String&) override NOT_USED()
    void LogOut(const String&) override NOT_USED()
    bool AccessCheck(const String&, const String&, const String&, Integer) override NOT_USED()
    bool PrivilegeCheck(const String&, const String&) override NOT_USED()
    Integer GetAccessMask(const String&, const String&, const String&) override NOT_USED()
    Integer GetPointAccessMask(const String&, const String&) override NOT_USED()
    bool GetTableAcces(const String&, const String&, bool) override NOT_USED()
    void FreeMasksFromMemory(const String&, const String&) override NOT_USED()
    String GetUserID(const String&) override NOT_USED()
    String GetUserName(const String&) override NOT_USED()
    String GetUserLoginName(const String&) override NOT_USED()
    String GetUserEMail(const String&) override NOT_USED()
    String GetGroupName(const String&) override NOT_USED()
    String GetObjectName(const String&, const String&) override NOT_USED()
    String GetWhyNotAccess(const String&, const String&, const String&, Integer) override NOT_USED()
    String GetPointWhyNotAccess(const String&, const String&, Integer) override NOT_USED()
    String GetAccessibleObjects(const String&, const String&, Integer) override NOT_USED()
    void GetUsers(TStrings*) override NOT_USED()
    void GetGroups(TStrings*) override NOT_USED()
    void GetUsersLoginNames(TStrings*) override NOT_USED()
    String GetUserPhoneNumber(const String&, Integer) override NOT_USED()
    String VerifyUser(const String&, const String&, TQxInteractiveLogin, String&) override NOT_USED()
    void GetUsersNames(TStrings*) override NOT_USED()
};

// The host's engine with the service script of the system events.
class TestEngine : public TInterfacedObject, public IQxScriptingEngine {
    QX_INTERFACES(TInterfacedObject, IQxScriptingEngine)
public:
    bool HasHook = true;
    std::function<void(Variant&)> Script;
    std::vector<Variant> Received; // the arguments of every run
    String Event;
    // Both the service kind and the packed GUID of the event hook script must match, so a query
    // for a different script finds nothing.
    bool IsAvailableScript(TQxScriptKind AKind, const String& AID) override {
        return HasHook && AKind == skService && AID == QRLGuid::Pack(cSysEventHookScriptGUID);
    }
    Variant Run1(TQxScriptKind, const String&, const String& AHook, Variant& AParams) override {
        Event = AHook;
        // Stored ahead of the script, so a run whose script throws still leaves a trace.
        Received.push_back(AParams);
        if (Script) Script(AParams);
        // The empty result carries no answer; a script replies by changing elements of AParams in
        // place.
        return Variant();
    }
    Variant Run(TQxScriptKind, const String&, const String&, const Variant&) override NOT_USED()
    bool HasScript(TQxScriptKind, const String&, const String&) override NOT_USED()
    Variant CreateScriptingArgs(TVarRecs) override NOT_USED()
    void ClearCache(TQxScriptKind) override NOT_USED()
    String ScriptSignature(TQxScriptKind, const String&, const String&) override NOT_USED()
    IPtr<IQxList<TScriptFunction>> GetScriptFuncs(TQxScriptKinds,
                                                  const Core::Types::TFuncRef<const TScriptFunction&, bool>&) override NOT_USED()
};

class TestCentral : public StubCentralCache {
public:
    // Held as plain IInterface, the type the cache returns, so the code under test has to query
    // for the interface it needs. A null Definitions ends in the "Interface not supported" reason.
    IPtr<IInterface> Definitions, Manager, Engine;
    IPtr<IInterface> GetSecurityDefinitionManager() override { return Definitions; }
    IPtr<IInterface> GetSecurityManager() override { return Manager; }
    IPtr<IInterface> GetScriptEngine() override { return Engine; }
};

class TestCompany : public StubCompanyCache {
public:
    TGUID GetLoginID() override { return cLogin; }
};

class TestContext : public StubContext, public IQxInstance {
    QX_INTERFACES(StubContext, IQxInstance)
public:
    IPtr<IQxCentralCache> Central;
    IPtr<IQxCompanyCache> Company;
    IPtr<IQxCentralCache> GetCentralCache() override { return Central; }
    IPtr<IQxCompanyCache> GetCompanyCache() override { return Company; }
    TObject* GetInstance() override { return this; }
};

// Turns the global scripting switch on for the enclosing block. The destructor also runs when a
// fatal assertion returns early, so the switch does not leak into the next test. It stops
// scripting whatever the state was before, so scopes must not be nested.
class ScriptingScope {
public:
    ScriptingScope() { CFxScripting::SetOn(); }
    ~ScriptingScope() { CFxScripting::Stop(); }
};

// A context whose user has the granted bits on one point that lists the given operations.
struct Host {
    // The raw pointers give tests typed access, while the interface references hung under Context
    // keep the objects alive: the map in Definitions holds the point, and the central cache holds
    // both managers and the engine. Once a test drops such a reference, for example by clearing
    // Points, the matching raw pointer must not be used.
    TestPoint* Point = new TestPoint;
    TestDefinitions* Definitions = new TestDefinitions;
    TestManager* Manager = new TestManager;
    TestEngine* Engine = new TestEngine;
    TestContext* ContextObject = new TestContext;
    IPtr<IQxContext> Context{static_cast<IQxContext*>(ContextObject)};

    Host(std::vector<TGUID> AOperations, Integer AGranted) {
        Point->Operations = std::move(AOperations);
        Definitions->Points[QRLGuid::Pack(cPoint)] = IPtr<IQxSecurityPoint>(static_cast<IQxSecurityPoint*>(Point));
        Manager->Granted = AGranted;
        auto* central = new TestCentral;
        central->Definitions = IPtr<IInterface>(static_cast<IQxSecurityDefinitionManager*>(Definitions));
        central->Manager = IPtr<IInterface>(static_cast<IQxSecurityManager*>(Manager));
        central->Engine = IPtr<IInterface>(static_cast<IQxScriptingEngine*>(Engine));
        ContextObject->Central = IPtr<IQxCentralCache>(static_cast<IQxCentralCache*>(central));
        ContextObject->Company = IPtr<IQxCompanyCache>(static_cast<IQxCompanyCache*>(new TestCompany));
    }
    String PointID() const { return QRLGuid::Pack(cPoint); }
};

// Builds a list of ACount operations with AOperation at index AAt, which must be below ACount.
// Operations(34, 33, cShow) puts cShow in the last slot.
std::vector<TGUID> Operations(size_t ACount, size_t AAt, const TGUID& AOperation) {
    std::vector<TGUID> ops(ACount);
    // Counting up D1 makes the fillers distinct from each other, so a search cannot stop at the
    // wrong entry.
    for (size_t i = 0; i < ACount; ++i) ops[i] = QxGuid("{7A000000-0000-4000-8000-000000000000}"), ops[i].D1 += static_cast<uint32_t>(i);
    ops[AAt] = AOperation;
    return ops;
}

} // namespace

TEST(Security, AccessBitByPosition) {
    // The bit is 1 shifted left by the position: 1 gives 2, 3 gives 8. Negative positions fall
    // back to the lowest bit, and from 32 on there is no bit left, so the result is 0. Position 31
    // lands on the sign bit, hence the cast from unsigned.
    const std::pair<Integer, Integer> bits[] = {{-5, 1}, {-1, 1}, {0, 1}, {1, 2}, {3, 8}, {30, 1 << 30},
                                                {31, static_cast<Integer>(0x80000000u)}, {32, 0}, {40, 0}};
    for (const auto& [index, bit] : bits) EXPECT_EQ(OperationAccessBit(index), bit) << index;
}

TEST(Security, PermissionByBitIndex) {
    struct Case {
        const char* Name;
        size_t Position;
        Integer Granted;
        bool Allowed;
        Integer Mask; // asked of the manager
    };
    // The refused rows grant bits around the needed one: 0x7E is bits 1 to 6 and lacks bit 0,
    // while 0x17 is 16 + 4 + 2 + 1 and lacks 8. A check for just any granted bit would let both
    // through.
    const Case cases[] = {
        {"position 0, granted", 0, 1, true, 1},
        {"position 0, other bits only", 0, 0x7E, false, 1},
        {"position 3, granted", 3, 8, true, 8},
        {"position 3, neighbours granted", 3, 0x17, false, 8},
        {"position 31", 31, static_cast<Integer>(0x80000000u), true, static_cast<Integer>(0x80000000u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Host host(Operations(c.Position + 2, c.Position, cShow), c.Granted);
        String why;
        EXPECT_EQ(CanPerformOperation(host.Context, cPoint, cShow, why), c.Allowed);
        ASSERT_EQ(host.Manager->Checks.size(), 1u);
        EXPECT_EQ(host.Manager->Checks[0].Mask, c.Mask);
        EXPECT_EQ(host.Manager->Checks[0].Login, QRLGuid::Pack(cLogin));
        EXPECT_EQ(host.Manager->Checks[0].Point, host.PointID());
        if (c.Allowed) {
            EXPECT_TRUE(why.empty());
        } else {
            EXPECT_EQ(why, u"Užívateľ nemá oprávnenie na Financie->Bankové výpisy->Zobraziť.");
        }
    }
}

TEST(Security, FailsClosedAndSaysWhy) {
    struct Case {
        const char* Name;
        std::function<void(Host&)> Arrange;
        const char16_t* Reason;
        bool AskedManager;
    };
    // The first two rows stop while finding the point, so the manager is not asked. The third
    // raises inside the manager, after the question was recorded. In the last row position 33 has
    // no bit in the mask, so there is nothing to ask for.
    const Case cases[] = {
        {"host fails finding the point",
         [](Host& h) { h.Definitions->Fail = [] { throw Exception(u"databáza nedostupná"); }; },
         u"sa nepodarilo overiť: databáza nedostupná", false},
        {"no definition manager", [](Host& h) { static_cast<TestCentral*>(h.ContextObject->Central.get())->Definitions = nullptr; },
         u"Interface not supported", false},
        {"host fails the access check",
         [](Host& h) { h.Manager->Fail = [] { throw QxError(77, u"zámok", esSerious); }; },
         u"sa nepodarilo overiť: zámok", true},
        {"position beyond the mask", [](Host& h) { h.Point->Operations = Operations(34, 33, cShow); },
         u"nemá prístupový bit (pozícia 33)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // -1 has all 32 bits set, so a refusal can come only from the arranged failure and not
        // from a missing right.
        Host host({cShow}, -1);
        c.Arrange(host);
        String why;
        EXPECT_FALSE(CanPerformOperation(host.Context, cPoint, cShow, why));
        EXPECT_NE(why.find(c.Reason), String::npos) << ToUtf8(why);
        EXPECT_EQ(!host.Manager->Checks.empty(), c.AskedManager);
        EXPECT_FALSE(CanPerformOperation(host.Context, host.PointID(), cShow)); // the same without the reason
    }
}

// Only the operations a point lists are restricted: the grid's copy of a list to the clipboard works on a
// point that restricts other operations only, and on a point the host never defined.
TEST(Security, UnlistedOperationsAndUndefinedPointsAreAllowed) {
    const TGUID copyList = QxGuid("{C514B726-C989-444B-92BF-7F56C291AE8F}"); // copy the list to the clipboard
    struct Case {
        const char* Name;
        std::function<void(Host&)> Arrange;
    };
    // In the first row the lookup yields -1, in the second there is no point at all. Both skip the
    // manager, whereas a listed operation with these zero rights would be denied.
    const Case cases[] = {
        {"operation not on the point", [](Host& h) { h.Point->Operations = {cPrint, cShow}; }},
        {"point not defined", [](Host& h) { h.Definitions->Points.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Host host({cShow}, 0); // the user holds no bit at all
        c.Arrange(host);
        // Filled in beforehand so the emptiness below proves that an allowed call clears an old
        // reason.
        String why = u"predošlý dôvod";
        EXPECT_TRUE(CanPerformOperation(host.Context, cPoint, copyList, why));
        EXPECT_TRUE(why.empty());
        EXPECT_TRUE(CanPerformOperation(host.Context, QRLGuid::ToString(cPoint), copyList));
        EXPECT_TRUE(host.Manager->Checks.empty()); // nothing to ask the manager
    }
    ScriptingScope scripting;
    // cShow is not on this point, so the decision starts as allowed despite zero rights, and the
    // script's false is what denies it.
    Host host({cPrint}, 0);
    host.Engine->Script = [](Variant& AParams) {
        EXPECT_TRUE(VarArrayGet(AParams, {2}).AsBoolean()); // the hook sees the allowed decision
        VarArrayPut(AParams, Variant(false), {2});
    };
    String why;
    EXPECT_FALSE(CanPerformOperation(host.Context, cPoint, cShow, why));
    EXPECT_NE(why.find(u"zamietol skript udalosti"), String::npos) << ToUtf8(why);
}

TEST(Security, BracedPointIdReachesTheManagerUnchanged) {
    // cShow sits at position 1, whose bit is 2, exactly what is granted.
    Host host({cPrint, cShow}, 2);
    // The point is registered under the packed form, so the braced text is converted for the
    // lookup, yet the manager must receive the caller's own spelling.
    const String braced = QRLGuid::ToString(cPoint);
    ASSERT_EQ(braced.front(), u'{');
    EXPECT_TRUE(CanPerformOperation(host.Context, braced, cShow));
    ASSERT_EQ(host.Manager->Checks.size(), 1u);
    EXPECT_EQ(host.Manager->Checks[0].Point, braced);
    EXPECT_EQ(host.Manager->Checks[0].Mask, 2);
}

TEST(Security, LostConnectionReachesTheCallerWithoutTheHook) {
    ScriptingScope scripting;
    // Step 0 loses the connection while finding the point, step 1 during the access check.
    for (int step = 0; step < 2; ++step) {
        Host host({cShow}, 1);
        // Ordinary exceptions end as a denial with a reason; this type passes through, so the
        // caller can tell a lost connection from a refusal.
        auto lose = [] { throw ETCPDisconnected(u"spojenie prerušené"); };
        if (step == 0) host.Definitions->Fail = lose;
        else host.Manager->Fail = lose;
        EXPECT_THROW(CanPerformOperation(host.Context, cPoint, cShow), ETCPDisconnected);
        // Scripting is on, so an empty record shows that the exception left before the hook step.
        EXPECT_TRUE(host.Engine->Received.empty());
    }
}

TEST(Security, ScriptHookSeesAndOverridesTheDecision) {
    {
        // scripting off: the manager's answer, the engine untouched
        Host host({cShow}, 0);
        host.Engine->Script = [](Variant& AParams) { VarArrayPut(AParams, Variant(true), {2}); };
        EXPECT_FALSE(CanPerformOperation(host.Context, cPoint, cShow));
        EXPECT_TRUE(host.Engine->Received.empty());
    }
    ScriptingScope scripting;
    {
        Host host({cShow}, 1);
        String why;
        EXPECT_TRUE(CanPerformOperation(host.Context, cPoint, cShow, why)); // no script behind the event
        ASSERT_EQ(host.Engine->Received.size(), 1u);
        const Variant& args = host.Engine->Received[0];
        EXPECT_EQ(host.Engine->Event, u"_CanBasePerformOperation_Hook");
        // An upper bound of 3 means four elements: the sender's handle, the packed operation, the
        // decision and the full caption.
        EXPECT_EQ(VarArrayHighBound(args, 1), 3);
        EXPECT_EQ(VarArrayGet(args, {0}).AsInt64(), host.ContextObject->QxHandle()); // the sender's handle
        EXPECT_EQ(VarArrayGet(args, {1}).AsString(), QRLGuid::Pack(cShow));
        EXPECT_TRUE(VarArrayGet(args, {2}).AsBoolean());
        EXPECT_EQ(VarArrayGet(args, {3}).AsString(), u"Financie->Bankové výpisy->Zobraziť");
    }
    {
        // the script denies what the manager allowed
        Host host({cShow}, 1);
        host.Engine->Script = [](Variant& AParams) { VarArrayPut(AParams, Variant(false), {2}); };
        String why;
        EXPECT_FALSE(CanPerformOperation(host.Context, cPoint, cShow, why));
        // The reason names the event, so a denial by script can be told from a missing right.
        EXPECT_NE(why.find(u"zamietol skript udalosti _CanBasePerformOperation_Hook"), String::npos);
    }
    {
        // the script allows what failed closed
        Host host({cShow}, 1);
        // An ordinary failure in the manager becomes a false decision, which still goes to the
        // hook; the script's true then wins and the failure text is dropped.
        host.Manager->Fail = [] { throw Exception(u"chyba hostiteľa"); };
        host.Engine->Script = [](Variant& AParams) {
            EXPECT_FALSE(VarArrayGet(AParams, {2}).AsBoolean());
            VarArrayPut(AParams, Variant(true), {2});
        };
        String why;
        EXPECT_TRUE(CanPerformOperation(host.Context, cPoint, cShow, why));
        EXPECT_TRUE(why.empty());
    }
    {
        // without the hook script the engine is only asked
        Host host({cShow}, 0);
        host.Engine->HasHook = false;
        EXPECT_FALSE(CanPerformOperation(host.Context, cPoint, cShow));
        EXPECT_TRUE(host.Engine->Received.empty());
    }
    {
        Host host({cShow}, 1);
        // Errors inside the script are not turned into a denial; they reach the caller, unlike
        // ordinary failures of the managers.
        host.Engine->Script = [](Variant&) { throw Exception(u"chyba skriptu"); };
        EXPECT_THROW(CanPerformOperation(host.Context, cPoint, cShow), Exception);
        // The changed element must convert to a boolean; a text like this one raises instead of
        // counting as false.
        host.Engine->Script = [](Variant& AParams) { VarArrayPut(AParams, Variant(u"možno"), {2}); };
        EXPECT_THROW(CanPerformOperation(host.Context, cPoint, cShow), EVariantError);
    }
}

TEST(Security, FormatSecurityPointOperation) {
    Host host({cShow, cOwn}, 0);
    EXPECT_EQ(FormatSecurityPointOperation(host.Context, host.PointID(), cShow), u"Financie->Bankové výpisy->Zobraziť");
    // cOwn has no caption, so the last part falls back to a fixed word. The braced identifier
    // finds the same point as the packed one above.
    EXPECT_EQ(FormatSecurityPointOperation(host.Context, QRLGuid::ToString(cPoint), cOwn),
              u"Financie->Bankové výpisy->Nedefinované");
    // In the list {cShow, cOwn} the second entry has index 1, and the absent cPrint gives -1.
    EXPECT_EQ(GetOperationIndex(host.Context, host.PointID(), cOwn), 1);
    EXPECT_EQ(GetOperationIndex(host.Context, host.PointID(), cPrint), -1);
    // Formatting is lenient: an unknown point, a text that is no GUID and a failing host each give
    // an empty string rather than an exception.
    EXPECT_TRUE(FormatSecurityPointOperation(host.Context, QRLGuid::Pack(cLogin), cShow).empty()); // no such point
    EXPECT_TRUE(FormatSecurityPointOperation(host.Context, u"{nie je GUID}", cShow).empty());
    host.Definitions->Fail = [] { throw Exception(u"chyba"); };
    EXPECT_TRUE(FormatSecurityPointOperation(host.Context, host.PointID(), cShow).empty());
    try {
        // A manager without points returns null, and FindSecurityPoint raises instead of passing
        // the null on.
        FindSecurityPoint(IPtr<IQxSecurityDefinitionManager>(static_cast<IQxSecurityDefinitionManager*>(new TestDefinitions)), cPoint);
        ADD_FAILURE() << "found a point that does not exist";
    } catch (const QxHiddenError& e) {
        EXPECT_EQ(e.ErrorCode(), 3105);
        EXPECT_EQ(e.Message(), u"SecurityPointNotFound");
        EXPECT_EQ(e.Severity(), esFatal);
    }
}

TEST(Security, EnumerationCollectsIntoAnInterfaceList) {
    Host host({cShow}, 0);
    auto* list = new TInterfaceList;
    // data holds the counted reference that keeps the list alive; the raw pointer stays only for
    // typed access.
    IPtr<IInterface> data(static_cast<IInterfaceList*>(list));
    host.Definitions->EnumPoints(&TQxSecurityEnumFunc::SecurityEnumFunc, data);
    ASSERT_EQ(list->GetCount(), 1);
    // Identity is compared through SameObject, since pointers to different interfaces of one
    // object can differ in address.
    EXPECT_TRUE(SameObject(list->Get(0), IPtr<IQxSecurityPoint>(static_cast<IQxSecurityPoint*>(host.Point))));
    // The callback needs its data to be an interface list; a context does not support that, and
    // the cast error passes through EnumPoints.
    EXPECT_THROW(host.Definitions->EnumPoints(&TQxSecurityEnumFunc::SecurityEnumFunc, host.Context), EIntfCastError);
}

TEST(Security, SysEventHookWithScriptingOffTouchesNothing) {
    // every operation of this context raises: scripting off must not ask it anything
    IPtr<IQxContext> untouchable(static_cast<IQxContext*>(new StubContext));
    Variant params = VarArrayOf({Variant(1), Variant(u"a")});
    FireSysEventHook(untouchable, u"AnyEvent", params);
    EXPECT_EQ(VarArrayHighBound(params, 1), 1);
    EXPECT_EQ(VarArrayGet(params, {1}).AsString(), u"a");
    // A null context is rejected even while scripting is off, so the assertion comes ahead of the
    // scripting switch.
    EXPECT_THROW(FireSysEventHook(nullptr, u"AnyEvent", params), EAssertionFailed);

    ScriptingScope scripting;
    Host host({cShow}, 1);
    host.Engine->HasHook = false;
    FireSysEventHook(host.Context, u"AnyEvent", params); // no service script: the elements stay
    EXPECT_EQ(VarArrayHighBound(params, 1), 1);
    EXPECT_EQ(VarArrayGet(params, {0}).AsInteger(), 1);
    host.Engine->HasHook = true;
    // The sender is put in front for the script, so the caller's element 1 is element 2 here;
    // after the call the new text is back at index 1.
    host.Engine->Script = [](Variant& AParams) { VarArrayPut(AParams, Variant(u"b"), {2}); };
    FireSysEventHook(host.Context, u"AnyEvent", params);
    EXPECT_EQ(host.Engine->Event, u"AnyEvent");
    EXPECT_EQ(VarArrayHighBound(params, 1), 1); // the sender is taken off again
    EXPECT_EQ(VarArrayGet(params, {1}).AsString(), u"b");
}

#undef NOT_USED
#pragma GCC diagnostic pop
