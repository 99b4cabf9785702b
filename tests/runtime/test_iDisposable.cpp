/*
 * Checks that Dispose<IPtr<IInterface>>::Now empties the pointer it is given and calls Dispose on
 * an object that supports IQxDisposable. The counter belongs to the test and is held by reference,
 * so it stays readable after the pointer is cleared.
 */
#include <gtest/gtest.h>

#include "runtime/iDisposable.h"

namespace {

class TDisposableThing : public TInterfacedObject, public IQxDisposable {
    QX_INTERFACES(TInterfacedObject, IQxDisposable)
public:
    explicit TDisposableThing(int& disposed) : fDisposed(disposed) {}
    void Dispose() override { ++fDisposed; }

private:
    int& fDisposed;
};

} // namespace

TEST(DisposeTest, NowClearsAndDisposes) {
    int disposed = 0;
    IPtr<IQxDisposable> d = MakeIntf<IQxDisposable, TDisposableThing>(disposed);
    IPtr<IInterface> any = Supports<IInterface>(d);
    // Leaves `any` as the one pointer in the test to the object.
    d = nullptr;
    Dispose<IPtr<IInterface>>::Now(any);
    EXPECT_EQ(disposed, 1);
    EXPECT_FALSE(any);
    Dispose<IPtr<IInterface>>::Now(any); // nothing held: nothing happens
    EXPECT_EQ(disposed, 1);

    IPtr<IInterface> plain = MakeIntf<IInterface, TInterfacedObject>();
    EXPECT_THROW(Dispose<IPtr<IInterface>>::Now(plain), EIntfCastError);
    EXPECT_FALSE(plain); // cleared before the failure
}
