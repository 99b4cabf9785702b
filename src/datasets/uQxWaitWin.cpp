/*
 * Passes wait-window calls on to a registered table of functions; each call loads the pointer
 * once, so the check and the use see the same table, and a missing table or function means doing
 * nothing.
 */
#include "datasets/uQxWaitWin.h"

#include <atomic>

namespace {
std::atomic<const TQxWaitWinServices*> gWaitWin{nullptr};
}

// Only the pointer is kept, so the table must outlive its registration.
void RegisterWaitWinServices(const TQxWaitWinServices* AServices) { gWaitWin.store(AServices); }

void StartWaitWin(const String& ACaption, const String& AText, Integer ATimeOut) {
    if (const TQxWaitWinServices* s = gWaitWin.load(); s && s->Start) s->Start(ACaption, AText, ATimeOut);
}

void SetWaitWinText(const String& AText) {
    if (const TQxWaitWinServices* s = gWaitWin.load(); s && s->SetText) s->SetText(AText);
}

void StopWaitWin(Integer ATimeOut) {
    if (const TQxWaitWinServices* s = gWaitWin.load(); s && s->Stop) s->Stop(ATimeOut);
}
