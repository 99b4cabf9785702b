/*
 * Checks how an assign extension keeps assign functions, pairs them with those of a source object
 * and runs them on assign and save. The test functions write their calls to a shared log, so the
 * expectations cover the order of calls as well as the results. Some tests drive the extension
 * directly, with a simple host object as the source; another goes through two full host objects
 * that find the extension by interface query. Functions have to be added first, then assigned,
 * then saved, because saving writes what assigning copied.
 */
#include <gtest/gtest.h>

#include <vector>

#include "HostObjects.h"
#include "business/uBusObjExtAssign.h"
#include "runtime/iDisposable.h"

namespace {

constexpr TGUID cLines = QxGuid("{5B8E2C61-0D4F-4A7B-9E13-6C2F8A4D1E01}");
constexpr TGUID cNotes = QxGuid("{5B8E2C61-0D4F-4A7B-9E13-6C2F8A4D1E02}");
// Never given to a function of the source, so it stands for an identifier without a match.
constexpr TGUID cOther = QxGuid("{5B8E2C61-0D4F-4A7B-9E13-6C2F8A4D1E03}");

using Log = std::vector<String>;

// A business object of the host that answers for its assign extension, as the host's objects answer
// for the extensions they keep.
class HostObject : public StubBusinessObject {
    QX_CLASS(HostObject, StubBusinessObject)
public:
    explicit HostObject(const String& AOID) : OID(AOID) {}
    String OID;
    // While this is nil the object does not offer the assign interface, and the query falls
    // through to the base class.
    IPtr<IQxBOAssignExtension> Ext;
    String GetOID() override { return OID; }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override {
        if (Ext && iid == IQxBOAssignExtension::IID) {
            *obj = Ext.get(); // the caller adds the reference
            return true;
        }
        return StubBusinessObject::GetInterface(iid, obj);
    }
};

// An assign function that copies the related objects (rows, notes) of the source's function of the same
// identifier and saves its copies when asked.
class TestAssignFunc : public TInterfacedObject, public IQxBOAssignFunc {
    QX_CLASS(TestAssignFunc, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxBOAssignFunc)
public:
    TestAssignFunc(Log& ALog, const String& AName, const TGUID& AID, bool AActive, std::vector<String> ARelated = {})
        : fLog(ALog), Name(AName), ID(AID), Active(AActive), Related(std::move(ARelated)) {}
    // A reference, so the log has to outlive the function.
    Log& fLog;
    String Name;
    TGUID ID;
    bool Active;
    std::vector<String> Related;
    std::vector<String> Saved;

    void GetID(TGUID& AID) override { AID = ID; }
    // The double merely reports the flag; AssignFrom and SaveRelatedObjects do not look at it. If
    // the extension ran an inactive function by mistake, the log would show it.
    bool GetActive() override { return Active; }
    void AssignFrom(const IPtr<IQxBusinessObject>& ASource) override {
        fLog.push_back(Name + u" assigns from " + (ASource ? ASource->GetOID() : String(u"nil")));
    }
    void TakeOver(const IPtr<IQxBOAssignFunc>& ASource) override {
        // Goes back from the interface to the test class to reach Name and Related. On a failed
        // cast ASSERT_NE leaves the method, so the null pointer is not used.
        auto* source = dynamic_cast<TestAssignFunc*>(ASource.get());
        ASSERT_NE(source, nullptr);
        fLog.push_back(Name + u" takes over " + source->Name);
        // Appends and marks the copies: "row 1" in the source becomes "row 1 copy" here, and the
        // source's list stays unchanged. Taking over twice would add the rows twice.
        for (const String& r : source->Related) Related.push_back(r + u" copy");
    }
    void SaveRelatedObjects() override {
        // Related is not emptied, so a second save would write and log the same objects again.
        for (const String& r : Related) {
            Saved.push_back(r);
            fLog.push_back(Name + u" saves " + r);
        }
    }
};

// A host object that answers for its extensions and runs its assign extension when it is assigned and
// saved, as the host's objects do.
class AssigningHost : public THostObject {
    QX_CLASS(AssigningHost, THostObject)
public:
    explicit AssigningHost(const String& AOID) : OID(AOID) { State = QxState(osUpdated); }
    String OID;
    String GetOID() override { return OID; }
    void Assign(const IPtr<IQxBusinessObject>& ASource) override {
        // The object queries itself, and GetInterface below passes the request on to its
        // extensions. The cast picks one interface base to start from. Without an assign extension
        // nothing happens.
        if (auto ext = Supports<IQxBOAssignExtension>(IPtr<IInterface>(static_cast<IQxBusinessObject*>(this))))
            ext->Assign(ASource);
    }
    void Save() override {
        // The structure extensions and the change of State come first; the copied related objects
        // are saved after the object itself.
        THostObject::Save();
        if (auto ext = Supports<IQxBOAssignExtension>(IPtr<IInterface>(static_cast<IQxBusinessObject*>(this))))
            ext->SaveRelatedObjectsFromAssign();
    }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override {
        // The host's own interfaces win, so an extension cannot replace one of them.
        if (THostObject::GetInterface(iid, obj)) return true;
        // QueryInterface adds a reference, but GetInterface has to hand out the pointer without
        // one. The release evens this out, and the extension stays alive because the list still
        // holds it.
        for (const auto& e : Extensions)
            if (e->QueryInterface(iid, obj) == S_OK) {
                static_cast<IInterface*>(*obj)->_Release(); // the caller adds the reference
                return true;
            }
        return false;
    }
};

// Pairs the raw pointer, used to inspect Related and Saved, with the interface that keeps the
// function alive; obj is valid as long as intf is held.
struct Func {
    TestAssignFunc* obj;
    IPtr<IQxBOAssignFunc> intf;
};

class AssignExtension : public ::testing::Test {
protected:
    // Declared before the extensions because members are destroyed in reverse order: the functions
    // they hold refer to this log.
    Log log;
    IPtr<IQxBOAssignExtension> target = MakeIntf<IQxBOAssignExtension, TQxAssignExtension>();
    IPtr<IQxBOAssignExtension> source = MakeIntf<IQxBOAssignExtension, TQxAssignExtension>();
    // Owned through sourceIntf, whose initializer reads this pointer, so the two have to stay in
    // this order.
    HostObject* sourceObj = new HostObject(u"0000000042");
    IPtr<IQxBusinessObject> sourceIntf{static_cast<IQxBusinessObject*>(sourceObj)};

    Func Add(const IPtr<IQxBOAssignExtension>& AExt, const String& AName, const TGUID& AID, bool AActive,
             std::vector<String> ARelated = {}) {
        auto* f = new TestAssignFunc(log, AName, AID, AActive, std::move(ARelated));
        Func result{f, IPtr<IQxBOAssignFunc>(static_cast<IQxBOAssignFunc*>(f))};
        AExt->AddAssignFunc(result.intf);
        return result;
    }
};

TEST_F(AssignExtension, KeepsItsFunctionsInOrderAndFindsTheFirstOfAnIdentifier) {
    EXPECT_EQ(target->GetCount(), 0);
    EXPECT_FALSE(target->FindAssignFunc(cLines));
    Func a = Add(target, u"a", cLines, true);
    Func b = Add(target, u"b", cNotes, false);
    // Shares its identifier with a. Both are kept and counted, but a lookup by cLines gives a, the
    // earlier one.
    Func c = Add(target, u"c", cLines, true);
    EXPECT_EQ(target->GetCount(), 3);
    EXPECT_EQ(target->GetAssignFunc(0).get(), a.intf.get());
    EXPECT_EQ(target->GetAssignFunc(1).get(), b.intf.get());
    EXPECT_EQ(target->GetAssignFunc(2).get(), c.intf.get());
    EXPECT_EQ(target->FindAssignFunc(cLines).get(), a.intf.get());
    EXPECT_EQ(target->FindAssignFunc(cNotes).get(), b.intf.get());
    EXPECT_FALSE(target->FindAssignFunc(cOther));
}

TEST_F(AssignExtension, TakesOverRelatedObjectsAndAssignsWithActiveFunctions) {
    sourceObj->Ext = source;
    Add(source, u"source lines", cLines, true, {u"row 1", u"row 2"});
    // A second function with the same identifier, there to show that its row is not taken over:
    // the lookup in the source ends at "source lines".
    Add(source, u"source lines 2", cLines, true, {u"row 3"});
    Add(source, u"source notes", cNotes, false, {u"note"});
    Func lines = Add(target, u"lines", cLines, true);
    Func notes = Add(target, u"notes", cNotes, false);
    Func other = Add(target, u"other", cOther, true);
    Func lines2 = Add(target, u"lines again", cLines, true);

    target->Assign(sourceIntf);
    EXPECT_EQ(log, (Log{u"lines takes over source lines", u"lines assigns from 0000000042",
                        u"notes takes over source notes", // inactive: takes over, does not assign
                        u"other assigns from 0000000042", // nothing of its kind in the source
                        u"lines again takes over source lines", u"lines again assigns from 0000000042"}));
    EXPECT_EQ(lines.obj->Related, (std::vector<String>{u"row 1 copy", u"row 2 copy"}));
    EXPECT_EQ(notes.obj->Related, (std::vector<String>{u"note copy"}));
    EXPECT_TRUE(other.obj->Related.empty());
    // Both target functions were paired with the first match, so each has the copies of row 1 and
    // row 2, and "row 3 copy" appears in neither.
    EXPECT_EQ(lines2.obj->Related, lines.obj->Related);

    // Drops the entries from Assign, so the next comparison sees the save calls alone.
    log.clear();
    target->SaveRelatedObjectsFromAssign();
    EXPECT_EQ(log, (Log{u"lines saves row 1 copy", u"lines saves row 2 copy", u"lines again saves row 1 copy",
                        u"lines again saves row 2 copy"}));
    EXPECT_TRUE(notes.obj->Saved.empty()); // an inactive function saves nothing
}

TEST_F(AssignExtension, ANilSourceRunsTheActiveFunctionsAndTakesNothingOver) {
    Func lines = Add(target, u"lines", cLines, true);
    Add(target, u"notes", cNotes, false);
    target->Assign(nullptr);
    // The inactive function leaves no entry at all: there is no source to take over from, and it
    // does not assign.
    EXPECT_EQ(log, (Log{u"lines assigns from nil"}));
    EXPECT_TRUE(lines.obj->Related.empty());
}

TEST_F(AssignExtension, ASourceWithoutAssignExtensionIsAnInterfaceCastError) {
    Add(target, u"lines", cLines, true);
    // The fixture's source object has no Ext here. The function is active, so the empty log below
    // shows that the error comes before any function runs.
    EXPECT_THROW(target->Assign(sourceIntf), EIntfCastError);
    EXPECT_TRUE(log.empty());
}

TEST_F(AssignExtension, AHostObjectGetsOneExtensionAndRunsItsFunctionsOnAssignAndSave) {
    auto* from = new AssigningHost(u"0000000001");
    IPtr<IQxBusinessObject> fromIntf(static_cast<IQxBusinessObject*>(from));
    auto* to = new AssigningHost(u"0000000002");
    IPtr<IQxBusinessObject> toIntf(static_cast<IQxBusinessObject*>(to));
    const auto make = [&](const String& AName, const TGUID& AID, std::vector<String> ARelated) {
        return IPtr<IQxBOAssignFunc>(new TestAssignFunc(log, AName, AID, true, std::move(ARelated)));
    };
    CFxBOExt::AddAssignFunc(fromIntf, make(u"source lines", cLines, {u"row 1"}));
    CFxBOExt::AddAssignFunc(fromIntf, make(u"source notes", cNotes, {u"note"}));
    CFxBOExt::AddAssignFunc(toIntf, make(u"lines", cLines, {}));
    CFxBOExt::AddAssignFunc(toIntf, make(u"notes", cNotes, {}));
    // Two functions were added to each object, yet there is one extension: the second call found
    // the extension that the first had put there.
    ASSERT_EQ(from->Extensions.size(), 1u);
    ASSERT_EQ(to->Extensions.size(), 1u);
    EXPECT_EQ(Supports<IQxBOAssignExtension>(to->Extensions[0])->GetCount(), 2);

    toIntf->Assign(fromIntf);
    toIntf->Save();
    // Each function finishes its take-over and assign before the next one starts. The saves follow
    // in the order of adding, with the copies made by Assign.
    EXPECT_EQ(log, (Log{u"lines takes over source lines", u"lines assigns from 0000000001",
                        u"notes takes over source notes", u"notes assigns from 0000000001",
                        u"lines saves row 1 copy", u"notes saves note copy"}));
}

// Covers two refusals: a nil object fails an assertion, and an object without the interfaces for
// keeping extensions fails the interface cast.
TEST_F(AssignExtension, AddingNeedsAnObjectThatKeepsExtensions) {
    Log none;
    IPtr<IQxBOAssignFunc> func(new TestAssignFunc(none, u"lines", cLines, true));
    EXPECT_THROW(CFxBOExt::AddAssignFunc(nullptr, func), EAssertionFailed);
    IPtr<IQxBusinessObject> plain(static_cast<IQxBusinessObject*>(new HostObject(u"0000000003")));
    EXPECT_THROW(CFxBOExt::AddAssignFunc(plain, func), EIntfCastError);
}

} // namespace
