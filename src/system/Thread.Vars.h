// Thread-end clean-up registry: procedures that release a thread's own thread-local state.
#pragma once

using TFinalizeProc = void (*)();

// Inserts AProc at the front: the procedure registered last runs first. Duplicates are allowed.
void RegisterThreadFinalizeProc(TFinalizeProc AProc);
// Removes the first (most recently registered) entry of AProc and then calls AProc once on the calling
// thread; an exception of that call passes on. Does nothing when AProc is not registered.
void UnregisterThreadFinalizeProc(TFinalizeProc AProc);
// Runs every registered procedure on the calling thread; their exceptions are swallowed.
void RunThreadFinalizeProcs();

// Runs the registry when the thread procedure that holds it ends, however it ends: the last step of every
// thread the framework starts.
struct TThreadEndGuard {
    TThreadEndGuard() = default;
    TThreadEndGuard(const TThreadEndGuard&) = delete;
    TThreadEndGuard& operator=(const TThreadEndGuard&) = delete;
    ~TThreadEndGuard() { RunThreadFinalizeProcs(); }
};

void InitializeThreadVars();
// Runs the registry on the unloading thread and empties it.
void FinalizeThreadVars();
