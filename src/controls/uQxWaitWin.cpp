/*
 * Keeps a stack of wait items per manager and moves the display between showing, shown, hiding and
 * hidden. Start pushes an item and Stop pops it; the top item is the one displayed, on the board
 * that GetActiveBoard picks. Delays run on a one-shot timer, and a due time is kept beside it
 * because timer messages do not arrive while work holds the thread; later calls compare that time
 * with the clock. DoShow and DoHide are where the cursor, the task bar and the board change
 * together. The free functions at the end work on a manager that belongs to the calling thread.
 */
#include "controls/uQxWaitWin.h"

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/rtl/SysInfo.h"
#include "runtime/Core.Types.h"
#include "runtime/iDisposable.h"
#include "system/Thread.Vars.h"

namespace {

// Plain pointers have no destructor, so nothing is freed by itself at thread end;
// FreeThreadWaitWin does it.
thread_local TQxWaitWinManager* tManager = nullptr;
thread_local IPtr<IQxWaitWinBoard>* tNullBoard = nullptr;

Cardinal Now() { return GetMessageClock(); }

// True when ATick lies after ADue on a counter that wraps every 2^32 milliseconds.
bool IsAfter(Cardinal ATick, Cardinal ADue) { return static_cast<int32_t>(ATick - ADue) > 0; }

void SetScreenCursor(Integer ACursor) { Screen()->SetCursor(ACursor); }

// The manager goes first, because its destructor still hides the active board, which may be this
// thread's null board. The null board's slot is cleared before the board is disposed, so the slot
// does not lead to a disposed board.
void FreeThreadWaitWin() {
    delete tManager;
    tManager = nullptr;
    if (tNullBoard) {
        IPtr<IQxWaitWinBoard> board = *tNullBoard;
        delete tNullBoard;
        tNullBoard = nullptr;
        Dispose<IPtr<IQxWaitWinBoard>>::Now(board);
    }
}

} // namespace

// ---- Boards --------------------------------------------------------------------------------------------------------
TQxEmbeddedWaitWinBoard::TQxEmbeddedWaitWinBoard(TCustomLabel* ALabel, TProgressBar* AProgress)
    : fLabel(ALabel), fProgress(AProgress) {}

void TQxEmbeddedWaitWinBoard::Show(TQxWaitWinItem* AItem) {
    // An unchanged text is not painted again, which avoids flicker while progress steps. Repaint
    // draws at once instead of waiting for a paint message that a busy thread would not fetch.
    if (fLabel && fLabel->Caption() != AItem->Text) {
        fLabel->SetCaption(AItem->Text);
        fLabel->Repaint();
    }
    if (fProgress && AItem->Max >= 0) {
        // The maximum is set before the position, so that a position beyond the old maximum is not
        // cut off.
        fProgress->SetMax(AItem->Max);
        fProgress->SetPosition(AItem->Position);
        fProgress->Repaint();
    }
}

void TQxEmbeddedWaitWinBoard::Hide() {
    if (fLabel) {
        fLabel->SetCaption(String());
        fLabel->Repaint();
    }
    if (fProgress) {
        fProgress->SetPosition(0);
        fProgress->Repaint();
    }
}

void TQxEmbeddedWaitWinBoard::DoDispose() {
    // The controls belong to a form that may go before the board does; without the pointers, later
    // Show and Hide calls do nothing.
    fLabel = nullptr;
    fProgress = nullptr;
    TQxWaitWinBoard::DoDispose();
}

TQxDialogWaitWinBoard::TQxDialogWaitWinBoard(TCustomForm* AForm) : fForm(AForm) {}

void TQxDialogWaitWinBoard::Show(TQxWaitWinItem* AItem) {
    if (!fForm) return;
    // The form's own caption is read on the first Show. Reading it on later ones would pick up the
    // wait text added here and make the caption grow.
    if (!fCaptionStored) {
        fCaption = fForm->Caption();
        fCaptionStored = true;
    }
    String caption = fCaption;
    // The captions are passed as arguments, not as the format, so a percent sign in them does no
    // harm.
    if (!AItem->Caption.empty()) caption = Format(u"%s - %s", {caption, AItem->Caption});
    if (!AItem->Text.empty()) caption = Format(u"%s - %s", {caption, AItem->Text});
    fForm->SetCaption(caption);
}

void TQxDialogWaitWinBoard::Hide() {
    if (fForm && fCaptionStored) fForm->SetCaption(fCaption);
}

void TQxDialogWaitWinBoard::DoDispose() {
    fForm = nullptr;
    TQxWaitWinBoard::DoDispose();
}

// ---- Manager -------------------------------------------------------------------------------------------------------
TQxWaitWinManager::TQxWaitWinManager(const IPtr<IQxWaitWinBoard>& ABoard) : fDefaultWaitWinBoard(ABoard) {
    fTimer = std::make_unique<TTimer>(nullptr);
    fTimer->SetInterval(1000);
    fTimer->SetOnTimer(TNotifyEvent(this, &TQxWaitWinManager::TimerHandler));
    // StepIt goes through this wrapper, while the other changes call DoUpdate directly. It uses
    // the same clock as the due times.
    fDebouncedUpdateBoard = Core::Types::Func::Debounce([this] { DoUpdate(); }, 1000, &Now);
}

// ABoard becomes the default board, which steps back behind the embedded one. The caller owns the
// result.
TQxWaitWinManager* TQxWaitWinManager::CreateEmbedded(TCustomLabel* ALabel, TProgressBar* AProgress,
                                                     const IPtr<IQxWaitWinBoard>& ABoard) {
    auto* m = new TQxWaitWinManager(ABoard);
    m->fEmbeddedBoard = IPtr<IQxWaitWinBoard>(QxNew<TQxEmbeddedWaitWinBoard>(ALabel, AProgress));
    return m;
}

TQxWaitWinManager::~TQxWaitWinManager() {
    try {
        StopAll();
    } catch (...) {
        // a board that fails while the thread ends must not take the process down
    }
    fTimer.reset();
    try {
        Dispose<IPtr<IQxWaitWinBoard>>::Now(fEmbeddedBoard);
    } catch (...) {
    }
}

// Items, state and the boards of this manager are not carried over; the new one starts empty and
// hidden.
TQxWaitWinManager* TQxWaitWinManager::New(const IPtr<IQxWaitWinBoard>& ABoard) const {
    auto* m = new TQxWaitWinManager(ABoard);
    m->fProcessFormsMessages = fProcessFormsMessages;
    m->fWinTaskBarACe = fWinTaskBarACe;
    return m;
}

TQxWaitWinManager* TQxWaitWinManager::NewEmbedded(TCustomLabel* ALabel, TProgressBar* AProgress,
                                                  const IPtr<IQxWaitWinBoard>& ABoard) const {
    TQxWaitWinManager* m = CreateEmbedded(ALabel, AProgress, ABoard);
    m->fProcessFormsMessages = fProcessFormsMessages;
    m->fWinTaskBarACe = fWinTaskBarACe;
    return m;
}

// A board set explicitly comes before the embedded one, and that before the default. The result is
// nil when none is set, so callers test it.
IPtr<IQxWaitWinBoard> TQxWaitWinManager::GetActiveBoard() const {
    if (fBoard) return fBoard;
    if (fEmbeddedBoard) return fEmbeddedBoard;
    return fDefaultWaitWinBoard;
}

bool TQxWaitWinManager::TimerEnabled() const { return fTimer && fTimer->Enabled(); }

// Switching off and on restarts the countdown. The interval is at least 1, since 0 would stop the
// timer and a negative value would turn into a huge unsigned one.
void TQxWaitWinManager::ArmTimer(Integer AInterval) {
    fTimer->SetEnabled(false);
    fTimer->SetInterval(static_cast<Cardinal>(std::max(AInterval, 1)));
    fTimer->SetEnabled(true);
}

void TQxWaitWinManager::Start(const String& ACaption, const String& AText, Integer AMax, Integer ATimeOut) {
    auto item = std::make_unique<TQxWaitWinItem>();
    item->Caption = ACaption;
    item->Text = AText;
    item->Max = AMax;
    fItems.push_back(std::move(item));
    // A start at 1000 with a delay of 500 is due at 1500. A second start at 1400 leaves that time
    // as it is, and one at 1501 shows at once; at exactly 1500 the time has not yet passed.
    if (ATimeOut == 0 || fState == wwShown || (fShowPending && IsAfter(Now(), fTimeToShow))) DoShow();
    else if (fState == wwHiding || fState == wwHidden) {
        fState = wwShowing;
        // Arming for the show also replaces a pending hide, so a board that is still up stays up
        // between two jobs.
        ArmTimer(ATimeOut);
        fTimeToShow = Now() + static_cast<Cardinal>(ATimeOut);
        fShowPending = true;
    }
}

void TQxWaitWinManager::Stop(Integer ATimeOut) {
    if (fItems.empty()) {
        SetScreenCursor(crDefault);
        return;
    }
    fItems.pop_back();
    // With items left, the one below comes back to the board with its own text and progress.
    if (!fItems.empty()) DoUpdate();
    else if (ATimeOut != 0) {
        // After a Break the display is already hidden, so no timer is needed.
        if (fState == wwHidden) return;
        fState = wwHiding;
        ArmTimer(ATimeOut);
    } else DoHide();
}

void TQxWaitWinManager::StopAll() {
    DoHide();
    fItems.clear();
}

// The count sits on the top item, so Break and UnBreak must meet the same item. With an empty
// stack a running timer means a hide is pending, which is carried out now.
void TQxWaitWinManager::Break() {
    if (!fItems.empty()) {
        ++fItems.back()->BreakCount;
        DoHide();
    } else if (TimerEnabled()) StopAll();
}

void TQxWaitWinManager::UnBreak() {
    if (fItems.empty()) return;
    --fItems.back()->BreakCount;
    // Breaks nest: after two of them the first UnBreak leaves 1 and DoShow returns early; the
    // second shows the item without a delay.
    DoShow();
}

void TQxWaitWinManager::SetText(const String& AText) {
    if (fItems.empty()) return;
    fItems.back()->Text = AText;
    DoUpdate();
}

void TQxWaitWinManager::SetMax(Integer AMax) {
    if (fItems.empty()) return;
    TQxWaitWinItem* item = fItems.back().get();
    item->Max = AMax;
    // At position 7 of 10, a new maximum of 5 gives 5 of 5.
    if (AMax < item->Position) item->Position = AMax;
    DoUpdate();
}

// Tells whether the position moved. With a maximum of 3, three calls return true and the fourth
// false; an item without progress returns false and updates nothing.
bool TQxWaitWinManager::StepIt() {
    if (fItems.empty() || fItems.back()->Max < 0) return false;
    TQxWaitWinItem* item = fItems.back().get();
    bool result = false;
    if (item->Position < item->Max) {
        ++item->Position;
        result = true;
    }
    fDebouncedUpdateBoard();
    return result;
}

void TQxWaitWinManager::Reset() {
    if (fItems.empty() || fItems.back()->Max < 0) return;
    fItems.back()->Position = 0;
    DoUpdate();
}

void TQxWaitWinManager::Update() { DoUpdate(); }

void TQxWaitWinManager::SetBoard(const IPtr<IQxWaitWinBoard>& ABoard, bool ADontHide) {
    if (ABoard.get() != fBoard.get()) {
        // The old board is hidden before the switch, while GetActiveBoard still finds it. A nil
        // ABoard falls back to the embedded or default board.
        if (!ADontHide)
            if (IPtr<IQxWaitWinBoard> active = GetActiveBoard()) active->Hide();
        fBoard = ABoard;
    }
    DoUpdate();
}

void TQxWaitWinManager::DoShow() {
    if (fItems.empty()) return;
    // Stopped even when the item turns out to be suspended, so a pending show or hide cannot fire
    // later.
    fTimer->SetEnabled(false);
    TQxWaitWinItem* item = fItems.back().get();
    if (item->BreakCount > 0) return;
    SetScreenCursor(crHourGlass);
    if (fWinTaskBarACe) {
        // A maximum of 0 counts as indeterminate too, as there is no total to measure against.
        if (item->Max <= 0) fWinTaskBarACe->SetProgressStateAll(TQxTaskBarProgressState::tbpsIndeterminate);
        else
            fWinTaskBarACe->SetProgressValueAll(static_cast<UInt64>(std::max(item->Position, 0)),
                                                static_cast<UInt64>(item->Max));
    }
    if (IPtr<IQxWaitWinBoard> board = GetActiveBoard()) board->Show(item);
    fState = wwShown;
    fShowPending = false;
    fTimeToShow = 0;
}

// The items stay on the stack, which lets Break hide the display and UnBreak bring it back.
void TQxWaitWinManager::DoHide() {
    if (fTimer) fTimer->SetEnabled(false);
    if (fWinTaskBarACe) fWinTaskBarACe->SetProgressStateAll(TQxTaskBarProgressState::tbpsNone);
    SetScreenCursor(crDefault);
    if (IPtr<IQxWaitWinBoard> board = GetActiveBoard()) board->Hide();
    fState = wwHidden;
    fShowPending = false;
    fTimeToShow = 0;
}

void TQxWaitWinManager::DoUpdate() {
    if (fItems.empty()) return;
    if (fItems.back()->BreakCount > 0) {
        DoHide();
        return;
    }
    // Pumping may run code that empties the stack; DoShow therefore checks it again.
    if (fProcessFormsMessages) ProcessWaitFormsMessages();
    // A pending show is held back until its due time. Once that has passed, the update shows the
    // item itself, even if the timer has had no chance to fire.
    if (fState == wwShowing && !(fShowPending && IsAfter(Now(), fTimeToShow))) return;
    DoShow();
}

void TQxWaitWinManager::TimerHandler(TObject* /*Sender*/) {
    // Switched off first, which makes the timer fire once per arming.
    fTimer->SetEnabled(false);
    if (fState == wwShowing) DoShow();
    else if (fState == wwHiding) DoHide();
    fShowPending = false;
    fTimeToShow = 0;
}

void TQxWaitWinManager::ProcessWaitFormsMessages() {
    TScreen* screen = Screen();
    // forms are made on the main thread: another thread's manager pumps nothing
    if (GetCurrentThreadId() != MainThreadID()) return;
    // FormCount is read on each pass, because a form's message processing may close forms.
    for (Integer i = 0; i < screen->FormCount(); ++i) {
        TCustomForm* form = screen->Forms(i);
        if (!form || !form->HandleAllocated() || !form->Visible()) continue;
        if (auto* pm = dynamic_cast<IQxWaitWinProcessMessages*>(static_cast<TObject*>(form))) pm->ProcessMessages();
    }
}

// ---- Object wrapper ------------------------------------------------------------------------------------------------
void TQxWaitWinObject::Start(const String& ACaption, const String& AText, Integer AMax, Integer ATimeOut) {
    if (fWaitWinManager) fWaitWinManager->Start(ACaption, AText, AMax, ATimeOut);
}
void TQxWaitWinObject::Stop(Integer ATimeOut) {
    if (fWaitWinManager) fWaitWinManager->Stop(ATimeOut);
}
void TQxWaitWinObject::StopAll() {
    if (fWaitWinManager) fWaitWinManager->StopAll();
}
void TQxWaitWinObject::Break() {
    if (fWaitWinManager) fWaitWinManager->Break();
}
void TQxWaitWinObject::UnBreak() {
    if (fWaitWinManager) fWaitWinManager->UnBreak();
}
void TQxWaitWinObject::SetText(const String& AText) {
    if (fWaitWinManager) fWaitWinManager->SetText(AText);
}
void TQxWaitWinObject::SetMax(Integer AMax) {
    if (fWaitWinManager) fWaitWinManager->SetMax(AMax);
}
void TQxWaitWinObject::Reset() {
    if (fWaitWinManager) fWaitWinManager->Reset();
}
bool TQxWaitWinObject::StepIt() { return fWaitWinManager ? fWaitWinManager->StepIt() : false; }

// The wrapper keeps the bare pointer and does not own the manager, which must outlive it.
IPtr<IQxWaitWinObject> CFxWaitWinObjectFactory::New(TQxWaitWinManager* AWaitWinManager) {
    return IPtr<IQxWaitWinObject>(QxNew<TQxWaitWinObject>(AWaitWinManager));
}

// ---- Per-thread functions ------------------------------------------------------------------------------------------
TQxWaitWinManager* GetWaitWinManager() {
    // Made without a default board: until one is set, a wait shows in the cursor alone, or also in
    // the task bar if a service was given.
    if (!tManager) tManager = new TQxWaitWinManager(nullptr);
    return tManager;
}

TQxWaitWinManager* FindWaitWinManager() { return tManager; }

// As an explicit board it silences the display, whereas nil would let the embedded or default
// board take over.
IPtr<IQxWaitWinBoard> GetNullWaitWinBoard() {
    if (!tNullBoard) tNullBoard = new IPtr<IQxWaitWinBoard>(QxNew<TQxNullWaitWinBoard>());
    return *tNullBoard;
}

void SetWaitWinBoard(const IPtr<IQxWaitWinBoard>& ABoard) { GetWaitWinManager()->SetBoard(ABoard, false); }
void StartWaitWin(const String& ACaption, const String& AText, Integer ATimeOut) {
    // A maximum of -1 marks an item without progress, so StepWaitWin returns false for it.
    GetWaitWinManager()->Start(ACaption, AText, -1, ATimeOut);
}
void StartWaitWinProgress(const String& ACaption, const String& AText, Integer AMax, Integer ATimeOut) {
    GetWaitWinManager()->Start(ACaption, AText, AMax, ATimeOut);
}
void StopWaitWin(Integer ATimeOut) { GetWaitWinManager()->Stop(ATimeOut); }
void BreakWaitWin() { GetWaitWinManager()->Break(); }
void UnBreakWaitWin() { GetWaitWinManager()->UnBreak(); }
void SetWaitWinText(const String& AText) { GetWaitWinManager()->SetText(AText); }
bool StepWaitWin() { return GetWaitWinManager()->StepIt(); }
void UpdateWaitWin() { GetWaitWinManager()->Update(); }

void InitializeQxWaitWin() { RegisterThreadFinalizeProc(&FreeThreadWaitWin); }
void FinalizeQxWaitWin() { UnregisterThreadFinalizeProc(&FreeThreadWaitWin); }
