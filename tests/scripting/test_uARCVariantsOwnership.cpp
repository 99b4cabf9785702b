// Who frees what an ARC variant carries: owners, parents, collections, somebody else, observers, threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "ScriptingFixture.h"
#include "platform/vcl/Controls.h"

namespace {

// Counts live instances, whoever frees them. A component can have an owner and announces its
// destruction, which the tests of parked and stale records depend on.
class TTracked : public TComponent {
    QX_CLASS(TTracked, TComponent)
public:
    explicit TTracked(TComponent* AOwner, int* ALive) : TComponent(AOwner), fLive(ALive) { ++*fLive; }
    ~TTracked() override { --*fLive; }

private:
    int* fLive;
};

class TItem : public TCollectionItem {
    QX_CLASS(TItem, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
};

// A plain object has no owner and sends no notice when it is freed, so a variant can learn of that
// only by looking up the handle.
class TPlain : public TObject {
    QX_CLASS(TPlain, TObject)
};

class ARCOwnership : public ScriptingFixture {
protected:
    // A release procedure that counts and frees.
    TARCFreeProc Counting() {
        return [this](TObject* o) {
            ++fReleased;
            delete o;
        };
    }
    // Catches just the use-after-release exception, so a different one still fails the test. The
    // fixed text for the quiet case makes a failed comparison readable.
    static String MessageOf(const std::function<void()>& AProc) {
        try {
            AProc();
        } catch (const EVariantARCUseAfterInstanceRelease& e) {
            return e.Message();
        }
        return u"(nothing raised)";
    }
    // The two counters together tell who freed an object: fLive falls on any destruction,
    // fReleased grows only when ARC runs the release procedure.
    int fLive = 0;
    int fReleased = 0;
};

TEST_F(ARCOwnership, LastClearReleasesOnceAndLogsIt) {
    {
        Variant a = VarARCFromObjectWithRelease(new TTracked(nullptr, &fLive), Counting());
        Variant b = a, c = a;
        a.Clear();
        b.Clear();
        EXPECT_EQ(fLive, 1);
        // Two of the three copies are gone but one reference remains, so the log must not yet
        // mention a release.
        EXPECT_EQ(CountLogged("arc free instance"), 0u);
    }
    EXPECT_EQ(fReleased, 1);
    EXPECT_EQ(fLive, 0);
    EXPECT_EQ(CountLogged("arc free instance"), 1u);
    EXPECT_EQ(CountLogged(": TTracked"), 1u);
    EXPECT_EQ(CountLogged("create guard for instance"), 1u);
    EXPECT_EQ(CountLogged("guard destroyed"), 1u);
}

TEST_F(ARCOwnership, CollectionItemsBelongToTheirCollection) {
    TCollection items;
    auto* item = new TItem(&items);
    { Variant v = VarARCFromObjectWithRelease(item, Counting()); }
    // The collection owns its item, so dropping the last variant neither runs the release
    // procedure nor removes the item.
    EXPECT_EQ(fReleased, 0);
    EXPECT_EQ(items.Count(), 1);
    EXPECT_EQ(CountLogged("instance of type TItem is expropriated from freeing by ARC"), 1u);
}

TEST_F(ARCOwnership, OwnedComponentsAreParkedUntilTheirOwnerFreesThem) {
    // an owner, and a parent control, each keep the component from ARC
    for (const bool byParent : {false, true}) {
        fReleased = 0;
        auto* owner = new TWinControl(nullptr);
        TComponent* child = nullptr;
        if (byParent) {
            auto* control = new TControl(nullptr);
            control->SetParent(owner);
            child = control;
        } else {
            child = new TTracked(owner, &fLive);
        }
        // The handle is taken while the child lives. After the owner is deleted the pointer can't
        // be used, but the handle can still be looked up and must then give nullptr.
        const Int64 handle = child->QxHandle();
        { Variant v = VarARCFromObjectWithRelease(child, Counting()); }
        EXPECT_EQ(fReleased, 0) << byParent;
        EXPECT_EQ(TObject::QxFromHandle(handle), child);
        delete owner; // frees the child; the parked record goes with it (the sanitizer sees any leak)
        EXPECT_EQ(TObject::QxFromHandle(handle), nullptr);
        EXPECT_EQ(fReleased, 0);
    }
    EXPECT_EQ(fLive, 0);
    // Two rounds, one with an owner and one with a parent control, each leave at least one notice
    // in the same log.
    EXPECT_GE(CountLogged("guard notified of freeing"), 2u);
}

TEST_F(ARCOwnership, ComponentFreedBySomebodyElseIsAStaleValue) {
    // owned or not: the guard hears of the freeing
    for (const bool owned : {true, false}) {
        fReleased = 0;
        auto* owner = owned ? new TComponent(nullptr) : nullptr;
        auto* c = new TTracked(owner, &fLive);
        // The type name and the callstack entry are in place before the variant is made, because
        // the record keeps them from that moment. The entry is popped before the failing use, yet
        // the message must still show Form1.Button1Click.
        CurrentScriptingContext()->SetLastNewType(u"TScriptForm");
        CurrentScriptingContext()->PushCallstack([] { return String(u"Form1.Button1Click"); });
        Variant v = VarARCFromObjectWithRelease(c, Counting());
        CurrentScriptingContext()->PopCallstack();
        Variant copy = v;
        if (owned) delete owner;
        else delete c;
        const String message = MessageOf([&] { (void)v.AsInt64(); });
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test and whatever follows in the message is free. The rc of 2 stands for v and copy.
        EXPECT_EQ(message.rfind(u"Objekt je použitý po svojom uvoľnení\r\n\r\nScripting type: TScriptForm\r\n"
                                u"Scripting callstack when created:\r\n\r\n Form1.Button1Click\r\n\r\n"
                                u"ARC: class: TTracked, rc: 2, owned: -1, already released !!!",
                                0),
                  0u)
            << ToUtf8(message);
        EXPECT_THROW(VarARCCheckUse(copy), EVariantARCUseAfterInstanceRelease);
        EXPECT_THROW((void)VarARCInstance(copy), EVariantARCUseAfterInstanceRelease);
        v.Clear();
        copy.Clear();
        EXPECT_EQ(fReleased, 0) << owned; // never freed twice
        CurrentScriptingContext()->SetLastNewType(String());
    }
    EXPECT_EQ(fLive, 0);
    // One line for each of the two rounds, although two variants were cleared in each: the record
    // reports the stale object once.
    EXPECT_EQ(CountLogged("instance of type TTracked already released"), 2u);
}

TEST_F(ARCOwnership, AnyObjectFreedBySomebodyElseIsNoticedByItsHandle) {
    auto* p = new TPlain();
    Variant v = VarARCFromObjectWithRelease(p, Counting());
    EXPECT_EQ(VarARCInstance(v), p);
    delete p;
    EXPECT_THROW((void)v.AsInt64(), EVariantARCUseAfterInstanceRelease);
    // Zero is the handle of no object, so it converts to nullptr and raises nothing.
    EXPECT_EQ(QRLScriptingVariants::ToObject(Variant(Int64{0})), nullptr);
    v.Clear();
    EXPECT_EQ(fReleased, 0);
    EXPECT_EQ(CountLogged("instance of type TPlain already released"), 1u);
}

TEST_F(ARCOwnership, NumbersAreNeverAddresses) {
    TPlain p;
    Variant v = VarARCFromObject(&p);
    VarARCExpropriate(v);
    const Int64 handle = v.AsInt64();
    EXPECT_EQ(handle, p.QxHandle());
    // A script can read the number and pass it back, so it must be a handle that is looked up and
    // not something that could be dereferenced.
    EXPECT_NE(handle, static_cast<Int64>(reinterpret_cast<intptr_t>(&p)));
    EXPECT_EQ(QRLScriptingVariants::ToObject(v), &p);
    EXPECT_EQ(QRLScriptingVariants::ToObject(Variant(handle)), &p);
    // the address, a neighbour of the handle, any number: no object
    for (const Int64 forged : {static_cast<Int64>(reinterpret_cast<intptr_t>(&p)), handle + 1, Int64{42}, Int64{-1}})
        EXPECT_EQ(QRLScriptingVariants::ToObject(Variant(forged)), nullptr) << forged;
}

TEST_F(ARCOwnership, ObserversHearBeforeTheRelease) {
    std::vector<std::string> order;
    auto* p = new TPlain();
    {
        Variant v = VarARCFromObjectWithRelease(p, [&](TObject* o) {
            order.push_back("release");
            delete o;
        });
        VarARCNewFreeObserver(v, [&](TObject* o) {
            EXPECT_EQ(o, p);
            order.push_back("first");
        });
        // A failing observer must not stop the ones after it or the release itself, which is why
        // "last" and "release" are still expected.
        VarARCNewFreeObserver(v, [&](TObject*) { throw Exception(u"observer fails"); });
        TARCObserver* gone = VarARCNewFreeObserver(v, [&](TObject*) { order.push_back("detached"); });
        VarARCNewFreeObserver(v, [&](TObject*) { order.push_back("last"); });
        // Deleting an observer takes it off the record's list, so "detached" never reaches the
        // order. The others are left to the record.
        delete gone; // detaches itself
    }
    EXPECT_EQ(order, (std::vector<std::string>{"first", "last", "release"}));
}

TEST_F(ARCOwnership, ObserversOfAComponentFreedElsewhereHearOnce) {
    int heard = 0;
    auto* c = new TTracked(nullptr, &fLive);
    Variant v = VarARCFromObjectWithRelease(c, Counting());
    VarARCNewFreeObserver(v, [&](TObject*) { ++heard; });
    // The observer runs inside this delete. Clearing the variant afterwards drops the last
    // reference, but must neither call the observer again nor free the component.
    delete c;
    EXPECT_EQ(heard, 1);
    v.Clear();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(fReleased, 0);
}

// An observer that drops the last variant when it hears that somebody else frees the component (as a holder
// of the value would): the component is not freed a second time and the record goes once.
TEST_F(ARCOwnership, AnObserverThatClearsTheLastVariantFreesNothingTwice) {
    int heard = 0;
    auto* c = new TTracked(nullptr, &fLive);
    auto v = std::make_unique<Variant>(VarARCFromObjectWithRelease(c, Counting()));
    Variant* held = v.get();
    // The lambda takes the raw pointer because v itself stays in the test. Clear drops the last
    // reference while the record is still telling its observers, so the record has to last until
    // that notification ends.
    VarARCNewFreeObserver(*v, [&heard, held](TObject*) {
        ++heard;
        held->Clear();
    });
    delete c;
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(fReleased, 0);
    EXPECT_EQ(fLive, 0);
    EXPECT_EQ(CountLogged("already released"), 1u);
    v.reset();
    EXPECT_EQ(fReleased, 0);
}

// The original v leaves its scope before the threads start, so the eight copies hold the only
// references. Whichever thread clears last runs the release, hence the atomic counter. One release
// in each of 20 rounds gives 20.
TEST_F(ARCOwnership, CopiesClearedOnManyThreadsReleaseOnce) {
    std::atomic<int> released{0};
    for (int round = 0; round < 20; ++round) {
        std::vector<Variant> copies(8);
        {
            Variant v = VarARCFromObjectWithRelease(new TPlain(), [&](TObject* o) {
                ++released;
                delete o;
            });
            for (Variant& c : copies) c = v;
        }
        std::vector<std::thread> threads;
        for (Variant& c : copies) threads.emplace_back([&c] { c.Clear(); });
        for (std::thread& t : threads) t.join();
    }
    EXPECT_EQ(released.load(), 20);
}

class ARCNativeCallstack : public ScriptingFixture {
protected:
    // SetUp writes this text into the configuration before the settings are loaded, so the
    // override is in force when the first variant is made. It replaces the base fixture's line and
    // doesn't add to it.
    std::string ClientSettings() const override { return "ScriptingARCELogCallstackWhenCreated=1\n"; }
};

TEST_F(ARCNativeCallstack, KeptWhenTheSettingsAskForIt) {
    auto* p = new TPlain();
    Variant v = VarARCFromObject(p);
    delete p;
    try {
        VarARCCheckUse(v);
        ADD_FAILURE();
    } catch (const EVariantARCUseAfterInstanceRelease& e) {
        const String& m = e.Message();
        const size_t at = m.find(u"\r\ncallstack when created:\r\n");
        ASSERT_NE(at, String::npos) << ToUtf8(m);
        // The heading with its line breaks is 27 characters long, so a size above at + 30 means
        // that at least four characters of callstack follow it.
        EXPECT_GT(m.size(), at + 30); // some frames follow
    }
}

} // namespace
