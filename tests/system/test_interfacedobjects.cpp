/*
 * Exercises the base classes for reference-counted objects: the count during construction and
 * destruction, the release that destroys, self-holding, disposal, and objects that do not count at
 * all. The probe classes report through counters passed in by reference, because the object is
 * gone when the test looks at them; the counters are therefore declared before the objects. An
 * object made by QxNew normally starts with a count of zero, so the first IPtr becomes its owner.
 * Raw pointers kept beside an IPtr are used just while the object still lives.
 */
#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "system/uInterfacedObjects.h"

namespace {

class IProbe : public IInterface {
public:
    QX_INTERFACE_ID("{5B0C2D11-8E1A-4C57-9D0F-3A6B7C8D9E01}")
    virtual int Value() = 0;
};

struct Trace {
    int destroyed = 0;
    int disposed = 0;
    int connected = 0;
};

class TProbe : public TQRLInterfacedObject, public IProbe {
    QX_CLASS(TProbe, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IProbe)
public:
    explicit TProbe(Trace& t) : fTrace(t) {}
    ~TProbe() override { ++fTrace.destroyed; }
    int Value() override { return 7; }
    bool SelfReleaseOnDestroy = false;
    bool ThrowOnDestroy = false;
    Integer ReleaseDuringDestroy = 99;

protected:
    // Runs before the destructor, so what is added to the trace here comes on top of the
    // destructor's own increment.
    void BeforeDestruction() override {
        if (SelfReleaseOnDestroy) {
            _AddRef();
            ReleaseDuringDestroy = _Release();
            // The last release left 0, _AddRef makes it 1, and a _Release during destruction must
            // leave it at 1. Only then are 100 added.
            fTrace.destroyed += 100 * (RefCount() == 1); // the count was not decremented
        }
        if (ThrowOnDestroy) throw EAbort(u"boom");
    }

private:
    Trace& fTrace;
};

TEST(QRLInterfacedObject, LastReleaseDestroysOnceAndIgnoresReleasesDuringDestruction) {
    Trace t;
    auto* p = QxNew<TProbe>(t);
    p->SelfReleaseOnDestroy = true;
    IPtr<IProbe> a(p);
    IPtr<IProbe> b = a;
    EXPECT_EQ(p->RefCount(), 2);
    a = nullptr;
    EXPECT_EQ(t.destroyed, 0);
    b = nullptr;
    // 100 for the ignored release plus 1 for a single destructor run. A second destruction would
    // give more, a decremented count just 1.
    EXPECT_EQ(t.destroyed, 101);
}

TEST(QRLInterfacedObject, ExplicitFreeWithReferencesLeftRaisesNothing) {
    Trace t;
    auto* p = QxNew<TProbe>(t);
    p->_AddRef();
    p->_AddRef();
    // Free is called with a count of 2. The object is destroyed once all the same, and nobody
    // releases those references later.
    EXPECT_NO_THROW(p->Free());
    EXPECT_EQ(t.destroyed, 1);
}

TEST(QRLInterfacedObject, FailingDestructionIsReportedAndPropagated) {
    Trace t;
    auto* p = QxNew<TProbe>(t);
    p->ThrowOnDestroy = true;
    // Takes the one reference, so that the _Release below reaches zero and starts the destruction
    // that throws.
    p->_AddRef();
    testing::internal::CaptureStderr();
    EXPECT_THROW(p->_Release(), EAbort);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error in TProbe.ObjRelease()\r\nboom"), std::string::npos) << err;
    EXPECT_EQ(t.destroyed, 1); // freed all the same: nothing leaks
}

TEST(QRLInterfacedObject, DebugInfoAndQueries) {
    Trace t;
    IPtr<IProbe> p(QxNew<TProbe>(t));
    auto* obj = static_cast<TProbe*>(p.get());
    const String info = obj->GetDebugInfo();
    EXPECT_EQ(info.substr(0, 8), u"TProbe (");
    EXPECT_EQ(info.size(), 8u + 16u + 1u); // 16 hexadecimal digits in a 64-bit process
    EXPECT_TRUE(obj->IsValidObject());
    // Starts as a non-null value, so the check below shows that a failed query clears the result.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(p->QueryInterface(IQxDisposable::IID, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

// Supports no extension at all; the test needs just its identity and its reference count to see
// who holds it.
class TFakeContext : public TInterfacedObject, public IQxApplicationContext {
    QX_CLASS(TFakeContext, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxApplicationContext)
public:
    void GetExtension(const TGUID&, void**) override {}
    bool SupportsExtension(const TGUID&, void**) override { return false; }
    HRESULT QueryExtension(const TGUID&, void**) override { return E_NOINTERFACE; }
};

class TDisposable : public TQRLInterfacedObject2 {
    QX_CLASS(TDisposable, TQRLInterfacedObject2)
public:
    explicit TDisposable(Trace& t) : fTrace(t) {}

protected:
    void DoDispose() override { ++fTrace.disposed; }
    void DoConnectToAppContext() override { ++fTrace.connected; }

private:
    Trace& fTrace;
};

TEST(QRLInterfacedObject2, DisposeIsRepeatableAndRunsOnceMoreAtDestruction) {
    Trace t;
    IPtr<IQxApplicationContext> ctx(new TFakeContext);
    {
        IPtr<IQxDisposable> d(QxNew<TDisposable>(t));
        IPtr<IQxAppContext2> c2 = Supports<IQxAppContext2>(d);
        ASSERT_TRUE(c2);
        c2->ConnectToAppContext(ctx);
        EXPECT_EQ(t.connected, 1);
        IPtr<IQxAppContext> c = Supports<IQxAppContext>(d);
        EXPECT_EQ(c->GetAppContext().get(), ctx.get());
        // One reference is ctx, the other belongs to the connected object. The pointer returned by
        // GetAppContext in the line before was a temporary and is already released.
        EXPECT_EQ(static_cast<TFakeContext*>(ctx.get())->RefCount(), 2);
        d->Dispose();
        d->Dispose();
        // Dispose keeps no "already done" state: DoDispose runs on each call, so an override has
        // to bear repetition.
        EXPECT_EQ(t.disposed, 2);
        EXPECT_FALSE(c->GetAppContext());
        EXPECT_EQ(static_cast<TFakeContext*>(ctx.get())->RefCount(), 1);
        c2->ConnectToAppContext(ctx); // connected again after dispose
        EXPECT_TRUE(c->GetAppContext());
    }
    // Two explicit calls and one from the destruction at the end of the block, which also gives
    // back the context connected again after the dispose.
    EXPECT_EQ(t.disposed, 3);
    EXPECT_EQ(static_cast<TFakeContext*>(ctx.get())->RefCount(), 1);
}

class TItem : public TQxInterfacedObject {
    QX_CLASS(TItem, TQxInterfacedObject)
public:
    explicit TItem(Trace& t) : fTrace(t) {}
    ~TItem() override { ++fTrace.destroyed; }

private:
    Trace& fTrace;
};

TEST(QxInterfacedObject, HoldKeepsOneSelfReference) {
    Trace t;
    auto* obj = QxNew<TItem>(t);
    IPtr<IQxHeldObject> h(obj);
    h->Hold();
    h->Hold();
    // One reference is h and one is the object's own. The second Hold adds nothing, so a single
    // Unhold is enough to undo both.
    EXPECT_EQ(obj->RefCount(), 2);
    h->Unhold();
    EXPECT_EQ(obj->RefCount(), 1);
    h->Unhold(); // nothing held: nothing happens
    EXPECT_EQ(obj->RefCount(), 1);
    h->Hold();
    // The count goes from 2 to 1: only the self-reference is left, and obj stays a valid pointer.
    h = nullptr;
    EXPECT_EQ(t.destroyed, 0); // kept alive by itself
    IPtr<IQxHeldObject> again(obj);
    // Drops the self-reference, 2 to 1. The object now lives by the pointer "again" alone and goes
    // with its reset.
    again->Unhold();
    EXPECT_EQ(t.destroyed, 0);
    again.reset();
    EXPECT_EQ(t.destroyed, 1);

    auto* only = QxNew<TItem>(t);
    // The count is 0 after creation, so Hold makes it 1 and the Unhold below brings it back to 0.
    only->Hold();
    only->Unhold(); // the last reference: destroys the object
    EXPECT_EQ(t.destroyed, 2);

    auto* held = QxNew<TItem>(t);
    held->Hold();
    held->Free(); // explicit free of a held object frees it once
    EXPECT_EQ(t.destroyed, 3);
}

TEST(QxInterfacedObject, GetInstanceIsTheSameObjectFromEveryInterface) {
    Trace t;
    auto* obj = QxNew<TItem>(t);
    IPtr<IQxHeldObject> h(obj);
    IPtr<IQxInstance> i1 = Supports<IQxInstance>(h);
    // The detour through IInterface starts from another interface pointer, yet has to lead to the
    // same TObject address.
    IPtr<IQxInstance> i2 = Supports<IQxInstance>(Supports<IInterface>(h));
    ASSERT_TRUE(i1 && i2);
    EXPECT_EQ(i1->GetInstance(), static_cast<TObject*>(obj));
    EXPECT_EQ(i2->GetInstance(), static_cast<TObject*>(obj));
}

// Takes an interface to itself in its constructor and drops it: the construction count keeps it alive.
template <class Base> class TSelfTaker : public Base, public IProbe {
    QX_INTERFACES(Base, IProbe)
public:
    TSelfTaker(Trace& t, Integer& countInConstructor) : fTrace(t) {
        // The temporary takes the count from 1 to 2 and back to 1. Without the construction count
        // it would go from 0 to 1 to 0 and destroy the object inside its own constructor.
        IPtr<IProbe>{this}.reset();
        countInConstructor = this->RefCount();
    }
    ~TSelfTaker() override { ++fTrace.destroyed; }
    int Value() override { return 5; }

private:
    Trace& fTrace;
};

// Being a concept, it turns a plain new that does not compile into false instead of a compile
// error.
template <class T> concept PlainNewable = requires(Trace& t, Integer& c) { new T(t, c); };

template <class Base> void CheckConstructionCount() {
    using T = TSelfTaker<Base>;
    static_assert(!PlainNewable<T>, "made only through the creation helpers");
    Trace t;
    // Not a value the constructor can report, so a count that was never written would show.
    Integer inConstructor = -1;
    T* raw = QxNew<T>(t, inConstructor);
    EXPECT_EQ(inConstructor, 1);
    EXPECT_EQ(t.destroyed, 0);
    // QxNew gives up the construction count without destroying the object, which leaves it at 0
    // for the first owner.
    EXPECT_EQ(raw->RefCount(), 0);
    IPtr<IProbe> a(raw);
    a = nullptr;
    EXPECT_EQ(t.destroyed, 1);

    // MakeIntf returns an interface that already holds its reference, so there is no moment at
    // which the caller has an object with a count of 0.
    IPtr<IProbe> b = MakeIntf<IProbe, T>(t, inConstructor);
    EXPECT_EQ(inConstructor, 1);
    EXPECT_EQ(t.destroyed, 1);
    EXPECT_EQ(static_cast<T*>(b.get())->RefCount(), 1);
    b = nullptr;
    EXPECT_EQ(t.destroyed, 2);
}

TEST(QRLInterfacedObject, CountIsOneWhileTheConstructorRunsOnEveryBaseAndHelper) {
    CheckConstructionCount<TQRLInterfacedObject>();
    CheckConstructionCount<TQRLInterfacedObject2>();
    CheckConstructionCount<TQxInterfacedObject>();
}

// Holding itself from its constructor leaves exactly the self-reference once made.
class THeldFromStart : public TQxInterfacedObject {
    QX_CLASS(THeldFromStart, TQxInterfacedObject)
public:
    // Hold raises the construction count from 1 to 2, and QxNew then takes its own one back.
    explicit THeldFromStart(Trace& t) : fTrace(t) { Hold(); }
    ~THeldFromStart() override { ++fTrace.destroyed; }

private:
    Trace& fTrace;
};

TEST(QxInterfacedObject, HoldInTheConstructorKeepsOneSelfReference) {
    Trace t;
    auto* obj = QxNew<THeldFromStart>(t);
    EXPECT_EQ(obj->RefCount(), 1);
    obj->Unhold();
    EXPECT_EQ(t.destroyed, 1);
}

// A class that must derive from another base and counts its own references.
class TOwnCount : public TObject, public TQxInterfaceTable, public IProbe {
    QX_CLASS(TOwnCount, TObject)
public:
    explicit TOwnCount(int& destroyed) : fDestroyed(destroyed) {
        // Sets the count to 1 for the time of construction; whoever creates the object has to call
        // MyAfterConstruction afterwards.
        TQxRefCountImplementation::MyNewInstance(fRefCount);
    }
    ~TOwnCount() override { ++fDestroyed; }
    HRESULT QueryInterface(const TGUID& iid, void** obj) override {
        return TQxRefCountImplementation::QueryInterface(this, iid, obj);
    }
    Integer _AddRef() override { return TQxRefCountImplementation::AddRef(fRefCount); }
    Integer _Release() override { return TQxRefCountImplementation::Release(this, fRefCount); }
    int Value() override { return 1; }
    Integer fRefCount = 0;

protected:
    bool GetInterface(const TGUID& iid, void** obj) override {
        // Only these two interfaces are found, so a query for another one is refused.
        return QxFindInterface<IProbe, IInterface>(this, iid, obj);
    }

private:
    int& fDestroyed;
};

TEST(QxRefCountImplementation, CountsAndDestroysAtZero) {
    int destroyed = 0;
    // Plain new does not give up the construction count, which is why the test calls
    // MyAfterConstruction itself.
    auto* o = new TOwnCount(destroyed);
    EXPECT_EQ(o->fRefCount, 1);
    EXPECT_EQ(o->_AddRef(), 2);
    TQxRefCountImplementation::MyAfterConstruction(o->fRefCount);
    EXPECT_EQ(o->fRefCount, 1);
    void* out = nullptr;
    EXPECT_EQ(o->QueryInterface(IProbe::IID, &out), S_OK);
    EXPECT_EQ(static_cast<IProbe*>(out)->Value(), 1);
    EXPECT_EQ(o->fRefCount, 2);
    // The literal is the bit pattern of E_NOINTERFACE. A refused query clears the pointer and adds
    // no reference: the count is still 2.
    EXPECT_EQ(o->QueryInterface(IQxDisposable::IID, &out), static_cast<HRESULT>(0x80004002u));
    EXPECT_EQ(out, nullptr);
    // Gives back the reference that the successful query added; the next release is the last one.
    EXPECT_EQ(o->_Release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(o->_Release(), 0);
    EXPECT_EQ(destroyed, 1);
}

class TNoCount : public TQxNoRefCountObject, public IProbe {
    QX_CLASS(TNoCount, TQxNoRefCountObject)
    QX_INTERFACES(TQxNoRefCountObject, IProbe)
public:
    int Value() override { return 3; }
};

TEST(QxNoRefCountObject, NeverFreedByCounting) {
    // The unique_ptr is the owner. The interface pointers live in an inner block, so they end
    // before the object does.
    auto obj = std::make_unique<TNoCount>();
    {
        IPtr<IProbe> a(obj.get());
        IPtr<IProbe> b = a;
        EXPECT_EQ(a->_AddRef(), -1);
        EXPECT_EQ(a->_Release(), -1);
        EXPECT_EQ(b->Value(), 3);
        IPtr<IInterface> i = Supports<IInterface>(a);
        EXPECT_TRUE(i);
        EXPECT_FALSE(Supports<IQxInstance>(a));
    }
    EXPECT_EQ(obj->Value(), 3); // still alive after every reference went
    EXPECT_EQ(TQxNoRefCountImplementation::AddRef(), -1);
    EXPECT_EQ(TQxNoRefCountImplementation::Release(), -1);
}

TEST(QxInterfaceHolder, KeepsOneReference) {
    Trace t;
    auto* p = QxNew<TProbe>(t);
    {
        TQxInterfaceHolder holder{IPtr<IInterface>(static_cast<IProbe*>(p))};
        EXPECT_EQ(p->RefCount(), 1);
        IPtr<IInterface> got = holder.GetInterface();
        // The holder keeps its own reference and hands out another. Both end with the block, which
        // destroys the probe.
        EXPECT_EQ(p->RefCount(), 2);
    }
    EXPECT_EQ(t.destroyed, 1);
    TQxInterfaceHolder empty{IPtr<IInterface>()};
    EXPECT_FALSE(empty.GetInterface());
}

} // namespace
