// Calls on the main thread: code on a worker thread runs a function on the main thread and gets its
// result. The main thread is the one that ran InitializeThreads (the thread that loaded the module); it
// runs the queued calls when it pumps the queue with CheckSynchronize.
#pragma once

#include <functional>
#include <optional>

#include "platform/rtl/SysUtils.h"
#include "system/iQRLSystem.h"

template <class TResult> using TFuncRef0Result = std::function<TResult()>;
// Functions that take their data by reference.
template <class T, class TResult> using TFuncVarRef = std::function<TResult(T&)>;
template <class T1, class T2, class TResult> using TFuncVarRef2 = std::function<TResult(T1&, T2&)>;

// Stand-in for the platform's TThread.Synchronize: runs AProc on the main thread while the caller waits;
// on the main thread it runs at once. An exception of AProc passes to the caller. Raises EInvalidOperation
// when the main thread takes no more calls (after FinalizeThreads).
void Synchronize(const std::function<void()>& AProc);
// Runs the calls queued for the main thread (on the main thread only; elsewhere it does nothing). Waits
// up to ATimeout ms for the first one. True when a call ran.
bool CheckSynchronize(Cardinal ATimeout = 0);

class QRLThreadHelper {
public:
    QRLThreadHelper() = delete;

    template <class TResult> static TResult CallOnMainThread(const TFuncRef0Result<TResult>& AFunc) {
        if (QRLSystem::IsMainThread()) return AFunc();
        QRLSystem::ODSD(u"Call function on main thread...");
        std::optional<TResult> result;
        Synchronize([&] { result.emplace(AFunc()); });
        return std::move(*result);
    }

    template <class T, class TResult>
    static TResult CallOnMainThread(T& AData, const TFuncVarRef<T, TResult>& AFunc) {
        if (QRLSystem::IsMainThread()) return AFunc(AData);
        QRLSystem::ODSD(u"Call function on main thread...");
        // the main thread works on a copy; the caller's variable gets it back afterwards
        T data(AData);
        std::optional<TResult> result;
        Synchronize([&] { result.emplace(AFunc(data)); });
        AData = std::move(data);
        return std::move(*result);
    }

    template <class T1, class T2, class TResult>
    static TResult CallOnMainThread(T1& AData1, T2& AData2, const TFuncVarRef2<T1, T2, TResult>& AFunc) {
        if (QRLSystem::IsMainThread()) return AFunc(AData1, AData2);
        QRLSystem::ODSD(u"Call function on main thread...");
        T1 data1(AData1);
        T2 data2(AData2);
        std::optional<TResult> result;
        Synchronize([&] { result.emplace(AFunc(data1, data2)); });
        AData1 = std::move(data1);
        AData2 = std::move(data2);
        return std::move(*result);
    }
};

// The calling thread becomes the main thread and the queue opens.
void InitializeThreads();
// Runs the calls still queued, then refuses further ones.
void FinalizeThreads();
