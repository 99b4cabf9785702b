// Operations: a command with the function that turns its reply into a typed result, their combinators,
// the runners that send them through the backend service, and the transaction scope.
#pragma once

#include "backend/Backend.Types.h"

// Keeps a command and the reader of its reply side by side, because the reader fits the kind of
// reply that command gets. A default-built TOp holds neither; Create fills both.
template <class T> class TOp {
public:
    TOp() = default;
    static TOp Create(const IPtr<ICmd>& ACmd, Core::Types::TFuncRef<IPtr<IMsg>, T> AHandle) {
        TOp op;
        op.fCmd = ACmd;
        op.fHandle = std::move(AHandle);
        return op;
    }
    const IPtr<ICmd>& Cmd() const { return fCmd; }
    const Core::Types::TFuncRef<IPtr<IMsg>, T>& Handle() const { return fHandle; }

private:
    IPtr<ICmd> fCmd;
    Core::Types::TFuncRef<IPtr<IMsg>, T> fHandle;
};

// Either nothing (the parent answered empty), only a key (the receiver holds the parent's data under it),
// or a parent and a child result.
template <class P, class C> class TNestedResult {
public:
    static TNestedResult Create(const Core::Types::TMaybe<String>& AKey, const Core::Types::TMaybe<P>& AParent,
                                const Core::Types::TMaybe<C>& AChild) {
        TNestedResult r;
        r.fKey = AKey;
        r.fParent = AParent;
        r.fChild = AChild;
        return r;
    }
    const Core::Types::TMaybe<String>& Key() const { return fKey; }
    const Core::Types::TMaybe<P>& Parent() const { return fParent; }
    const Core::Types::TMaybe<C>& Child() const { return fChild; }

private:
    Core::Types::TMaybe<String> fKey;
    Core::Types::TMaybe<P> fParent;
    Core::Types::TMaybe<C> fChild;
};

// Combining never runs anything: it builds the command and the reply function.
class Op {
public:
    Op() = delete;
    using TVoid = Core::Types::TVoid;

    // The reply is dropped unread, so nothing here checks what kind of message came back.
    static TOp<TVoid> FromCmd(const IPtr<ICmd>& ACmd) {
        return TOp<TVoid>::Create(ACmd, [](IPtr<IMsg>) { return TVoid{}; });
    }
    template <class T> static TOp<T> FromCmd(const IPtr<ICmd>& ACmd, Core::Types::TFuncRef<IPtr<IMsg>, T> AHandle) {
        return TOp<T>::Create(ACmd, std::move(AHandle));
    }
    // Keeps the command as it is and lengthens the reader: a reply M becomes AFunc(handle(M)), so
    // mapping adds nothing to what is sent.
    template <class T, class R> static TOp<R> Map(const TOp<T>& AOp, Core::Types::TFuncRef<T, R> AFunc) {
        // Copied because the reader is called after Map has returned, when AOp may be gone.
        auto handle = AOp.Handle();
        return TOp<R>::Create(AOp.Cmd(), [handle, AFunc](IPtr<IMsg> M) { return AFunc(handle(M)); });
    }
    template <class A, class B, class R>
    static TOp<R> Map(const TOp<A>& AFirst, const TOp<B>& ASecond, std::function<R(A, B)> AFunc) {
        auto h1 = AFirst.Handle();
        auto h2 = ASecond.Handle();
        return TOp<R>::Create(TBatchCmd::New({AFirst.Cmd(), ASecond.Cmd()}), [h1, h2, AFunc](IPtr<IMsg> M) {
            IPtr<IBatchMsg> batch = Supports<IBatchMsg>(M);
            QX_ASSERT(batch);
            auto items = batch->Items();
            // Replies are matched by position: item 0 answers AFirst and item 1 answers ASecond,
            // the order in which the batch was built.
            A a = h1(items.GetItem(0));
            B b = h2(items.GetItem(1));
            return AFunc(a, b);
        });
    }
    // The type arguments are spelled out because the compiler cannot deduce R for a std::function
    // parameter from a lambda.
    template <class A, class B> static TOp<Core::Types::TPair<A, B>> Zip(const TOp<A>& AFirst, const TOp<B>& ASecond) {
        return Map<A, B, Core::Types::TPair<A, B>>(
            AFirst, ASecond, [](A a, B b) { return Core::Types::TPair<A, B>::Create(a, b); });
    }
    // Turns a list of operations into one batch whose result lists theirs in the same order; an
    // empty list still makes a batch command, with no items.
    template <class T> static TOp<Core::Types::TVec<T>> Join(const Core::Types::TVec<TOp<T>>& AOps) {
        std::vector<IPtr<ICmd>> cmds;
        // Shared so that copies of the reader refer to one list of handles instead of copying it.
        auto handles = std::make_shared<std::vector<Core::Types::TFuncRef<IPtr<IMsg>, T>>>();
        for (const TOp<T>& op : AOps) {
            cmds.push_back(op.Cmd());
            handles->push_back(op.Handle());
        }
        return TOp<Core::Types::TVec<T>>::Create(TBatchCmd::New(cmds), [handles](IPtr<IMsg> M) {
            IPtr<IBatchMsg> batch = Supports<IBatchMsg>(M);
            QX_ASSERT(batch);
            auto items = batch->Items();
            // The loop below indexes handles by reply number, so a batch of three commands must
            // bring three replies.
            QX_ASSERT(items.GetCount() == static_cast<Integer>(handles->size()));
            std::vector<T> results;
            for (Integer i = 0; i < items.GetCount(); ++i) results.push_back((*handles)[i](items.GetItem(i)));
            return Core::Types::TVec<T>::FromArray(results);
        });
    }
    template <class T, class R>
    static TOp<Core::Types::TVec<R>> Join(const Core::Types::TVec<T>& AItems, Core::Types::TFuncRef<T, TOp<R>> AFunc) {
        std::vector<TOp<R>> ops;
        // AFunc runs here, once per item while the command is being built; no reply exists yet, so
        // one item's operation cannot depend on another's result.
        for (const T& item : AItems) ops.push_back(AFunc(item));
        return Join<R>(Core::Types::TVec<TOp<R>>::FromArray(ops));
    }
    // AChild is built before the parent's reply exists, so its command cannot contain the parent's
    // result; AVariable is handed to TNestedCmd together with the two commands.
    template <class P, class C>
    static TOp<TNestedResult<P, C>> Nested(const String& AVariable, const TOp<P>& AParent, const TOp<C>& AChild) {
        using namespace Core::Types;
        auto hp = AParent.Handle();
        auto hc = AChild.Handle();
        return TOp<TNestedResult<P, C>>::Create(
            TNestedCmd::New(AVariable, AParent.Cmd(), AChild.Cmd()), [hp, hc](IPtr<IMsg> M) {
                // The empty and cached cases come first and return without calling hp or hc, which
                // expect the parent's and the child's own replies.
                if (Supports<IEmptyMsg>(M))
                    return TNestedResult<P, C>::Create(Maybe::Nothing<String>(), Maybe::Nothing<P>(), Maybe::Nothing<C>());
                if (IPtr<ICachedMsg> cached = Supports<ICachedMsg>(M))
                    return TNestedResult<P, C>::Create(Maybe::Just<String>(cached->Key()), Maybe::Nothing<P>(),
                                                       Maybe::Nothing<C>());
                IPtr<INestedMsg> nested = Supports<INestedMsg>(M);
                QX_ASSERT(nested);
                P p = hp(nested->Parent());
                C c = hc(nested->Child());
                return TNestedResult<P, C>::Create(Maybe::Nothing<String>(), Maybe::Just<P>(p), Maybe::Just<C>(c));
            });
    }
    // Drops the result but still runs AOp's reader, so a reply that makes that reader raise still
    // raises here.
    template <class T> static TOp<TVoid> Void(const TOp<T>& AOp) {
        return Map<T, TVoid>(AOp, [](T) { return TVoid{}; });
    }
};

// Runs AFunc in a read-committed transaction of the session's connection when none is open (and the
// caller does not skip it): committed when AFunc succeeds, rolled back when AFunc or the commit raises.
class Transaction {
public:
    Transaction() = delete;
    // T must be a real value type, since the result is held in a variable until the commit is
    // done; a function with nothing to return can use TVoid.
    template <class T>
    static T Execute(const IPtr<IContext>& AContext, const std::function<T()>& AFunc, bool ASkipTransaction) {
        IPtr<IQxPstConnection> connection = AContext->GetSession()->GetConnection();
        // Decided once, before the start, because afterwards InTransaction no longer tells who
        // opened the transaction. In a Run inside another Run on the same session this is false,
        // so the outer one commits or rolls back.
        const bool owns = !ASkipTransaction && !AContext->GetSession()->GetConnection()->InTransaction();
        if (owns) connection->StartTransaction(taReadCommited);
        try {
            T result = AFunc();
            if (owns) connection->Commit();
            return result;
        } catch (...) {
            // When another owner holds the transaction, the exception just passes through and the
            // work done so far stays in it for that owner to settle.
            if (owns) {
                try {
                    connection->Rollback();
                } catch (...) {
                    // the caller learns of the failure that made the rollback necessary
                }
            }
            throw;
        }
    }
    template <class T>
    static T Run(const IPtr<IContext>& AContext, const std::function<T()>& AFunc, bool ASkipTransaction) {
        return Execute<T>(AContext, AFunc, ASkipTransaction);
    }
};

// The runners: Run (the backend service, reached directly or through the application context).
#include "backend/Backend.Svc.h"
