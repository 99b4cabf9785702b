// The interactive, deferred-timer and shutdown services.
#include "FrameFixture.h"

#include "frame/uACeFactory.h"
#include "frame/uFreeTimerLaterACe.h"
#include "frame/uInteractiveACe.h"
#include "frame/uProjectShutdownACe.h"
#include "system/uTimer.h"

#include <thread>

namespace {

using RunStateTest = FrameTest;

// Exercises three small services of the application context: one that says whether windows may be
// shown, one that frees timers later, and one that holds the shutdown flag. The first two are also
// called before initialisation, through a plain pointer to the object, while a separate interface
// reference keeps it alive; after that they are used through the interface that Service returns.
// Disposing the context ends the timer service and frees what it holds. The form class here
// supplies a refusal text of its own, and a counting timer shows who owns a timer at each stage.
class TForm : public TInterfacedObject, public IQxCannotShowFormErrorMessage {
    QX_CLASS(TForm, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxCannotShowFormErrorMessage)
public:
    String GetErrorMessage() override { return u"Formulár sa teraz nedá ukázať."; }
};

TEST_F(RunStateTest, InteractiveFromItsFirstLookupUntilSwitchedOff) {
    auto* svc = new TQxInteractiveACe;
    IPtr<IInterface> keep(static_cast<IQxDisposable*>(svc));
    EXPECT_FALSE(svc->GetIsInteractive()); // before initialisation
    IPtr<IQxInteractiveACe> i = Service<TQxInteractiveACe, IQxInteractiveACe>(svc);
    EXPECT_TRUE(i->GetIsInteractive());
    // While interactive, the check passes without raising.
    i->CheckCanShowWindow(u"Okno", nullptr);
    EXPECT_FALSE(i->GetSuppressMessages());
    i->SetSuppressMessages(true);
    EXPECT_TRUE(i->GetSuppressMessages());
    i->SetToNonInteractive();
    EXPECT_FALSE(i->GetIsInteractive());
    try {
        i->CheckCanShowWindow(u"Výpis (TQxReportForm)", nullptr);
        FAIL() << "no exception";
    } catch (const ECannotShowWindow& e) {
        // With no form given, the message is built around the caption passed in. A form that
        // offers its own text, as below, replaces the whole sentence, and the caption X does not
        // appear.
        EXPECT_EQ(e.Message(), u"Okno Výpis (TQxReportForm) nie je možné modálne zobraziť");
    }
    try {
        i->CheckCanShowWindow(u"X", MakeIntf<IQxCannotShowFormErrorMessage, TForm>());
        FAIL() << "no exception";
    } catch (const ECannotShowWindow& e) {
        EXPECT_EQ(e.Message(), u"Formulár sa teraz nedá ukázať.");
    }
    // a second lookup does not initialise it again
    EXPECT_FALSE(AppContextGet<IQxInteractiveACe>(fCtx)->GetIsInteractive());
}

// A timer that counts how many of its kind are alive.
class TCountedTimer : public TQxTimer {
public:
    // A plain integer, so timers may be created and destroyed on one thread at a time only.
    static inline Integer Alive = 0;
    TCountedTimer() : TQxTimer(u"Later") { ++Alive; }
    ~TCountedTimer() override { --Alive; }
};

TEST_F(RunStateTest, TimersAreFreedAtDisposal) {
    auto* svc = new TQxFreeTimerLaterACe;
    IPtr<IInterface> keep(static_cast<IQxDisposable*>(svc));
    // before initialisation the caller keeps the timer
    auto* early = new TCountedTimer;
    svc->Add(early);
    // The early timer was neither stored nor refused with an exception; a caller gets no sign that
    // it still has to free it.
    EXPECT_EQ(svc->Count(), 0);
    delete early;

    IPtr<IQxFreeTimerLaterACe> t = Service<TQxFreeTimerLaterACe, IQxFreeTimerLaterACe>(svc);
    try {
        t->Add(nullptr);
        FAIL() << "no exception";
    } catch (const ETimerNotAssigned& e) {
        EXPECT_EQ(e.Message(), u"Timer nie je priradený!");
    }
    t->Add(new TCountedTimer);
    t->Add(new TCountedTimer);
    EXPECT_EQ(TCountedTimer::Alive, 2);
    // The context is disposed here, not the service directly; the disposal reaches the service and
    // frees both timers.
    Supports<IQxDisposable>(fCtx)->Dispose();
    EXPECT_EQ(TCountedTimer::Alive, 0);
    // after disposal the timer stays the caller's
    auto* late = new TCountedTimer;
    t->Add(late);
    EXPECT_EQ(svc->Count(), 0);
    delete late;
    EXPECT_EQ(TCountedTimer::Alive, 0);
}

TEST_F(RunStateTest, EveryTimerHandedOverIsFreedOnce) {
    auto* svc = new TQxFreeTimerLaterACe;
    IPtr<IInterface> keep(static_cast<IQxDisposable*>(svc));
    IPtr<IQxFreeTimerLaterACe> t = Service<TQxFreeTimerLaterACe, IQxFreeTimerLaterACe>(svc);
    // the same timer handed over twice
    auto* twice = new TCountedTimer;
    t->Add(twice);
    t->Add(twice);
    // The second hand-over is ignored. Stored twice, the timer would be deleted twice at disposal.
    EXPECT_EQ(svc->Count(), 1);
    // timers handed over from several threads at once (made here: the count of the living is no atomic)
    std::vector<std::vector<TQxTimer*>> batches(8);
    for (std::vector<TQxTimer*>& batch : batches)
        for (int k = 0; k < 200; ++k) batch.push_back(new TCountedTimer);
    std::vector<std::thread> threads;
    // Each thread copies the service reference but only refers to its batch, so the batches must
    // not move or go away before the threads are joined.
    for (const std::vector<TQxTimer*>& batch : batches)
        threads.emplace_back([t, &batch] {
            for (TQxTimer* timer : batch) t->Add(timer);
        });
    // The count below is final only once the threads have finished adding.
    for (std::thread& th : threads) th.join();
    // The one timer from above plus eight batches of 200 make 1601; a smaller number would mean
    // that hand-overs were lost between threads.
    EXPECT_EQ(svc->Count(), 1 + 8 * 200);
    Supports<IQxDisposable>(fCtx)->Dispose();
    EXPECT_EQ(TCountedTimer::Alive, 0);
}

TEST_F(RunStateTest, ShutdownFlagStays) {
    IPtr<IQxProjectShutdownACe> s = Service<TQxProjectShutdownACe, IQxProjectShutdownACe>(new TQxProjectShutdownACe);
    EXPECT_FALSE(s->Terminated());
    s->Terminate();
    s->Terminate();
    EXPECT_TRUE(s->Terminated());
    Supports<IQxDisposable>(s)->Dispose();
    // Disposal does not lower the flag, so code that still asks during the clean-up continues to
    // see the shutdown.
    EXPECT_TRUE(s->Terminated());
}

TEST_F(RunStateTest, ServicesRegisteredByTheirCreationFunctions) {
    // What is registered here is a creation function, not a finished object.
    RegisterACe(fCtx, IQxInteractiveACe::IID, &NewACe<TQxInteractiveACe>);
    RegisterACe(fCtx, IQxProjectShutdownACe::IID, &NewACe<TQxProjectShutdownACe>);
    EXPECT_TRUE(AppContextGet<IQxInteractiveACe>(fCtx)->GetIsInteractive());
    EXPECT_FALSE(AppContextGet<IQxProjectShutdownACe>(fCtx)->Terminated());
    // A second registration under the same identifier raises; it does not replace the first.
    EXPECT_THROW(RegisterACe(fCtx, IQxInteractiveACe::IID, &NewACe<TQxInteractiveACe>), EApplicationContext);
}

} // namespace
