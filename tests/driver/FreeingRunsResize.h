// The freeing check's runs that resize and re-parent the object while it edits; the check's own file includes
// this inside its unnamed namespace, after its fixture (FreeingResize.h has the steps and the options).
#pragma once

// (FreeingResize.h is included before the namespace opens)

// Every windowed class (and the multi-grid's columns, through their grid) resized (the width, the height, both;
// directly, through its form and through its own parent), or moved into a panel and into another form and back,
// as it stands, with its editor opened and with its list dropped, its own handlers freeing the object or its form
// at each firing. Each part walks the first three firings (CI), or the later ones KB_CHECK_FIRINGS asks for
// (scripts/check-firings.sh): a process's start costs more here than a firing's cases.
class CheckFreeingHandlersResized : public CheckFreeingHandlers {
protected:
    bool fReparent = false; // the re-parenting steps instead of the resizing ones
    bool Walks(TClass AClass) override { return ResizeWalks(AClass); }
    TSteps CheckSteps() override { return ResizeSteps(fReparent); }
    void Staged(TStage& AStage) override { GiveResizeOptions(AStage); }
    const std::vector<TVictim>& CaseVictims() override { return ObjectAndFormVictims(); }
    bool ReasonsWanted() override { return false; }
    const std::vector<std::string>& NotMendedYet() override { return kResizedNotMendedYet; }
    const char* RunName() override { return fReparent ? "re-parented while editing, firing " : "resized while editing, firing "; }
    void RunFirings(size_t APart, size_t AParts) {
        for (size_t firing = kFirings > 3 ? 4 : 1; firing <= kFirings; ++firing) {
            Run(static_cast<int>(firing), APart, AParts);
            // each firing's counts of its own
            fCases = fReached = fRaised = 0;
            fFindings.clear();
            fNotMended.clear();
            fOnlyWithOthers.clear();
        }
    }
};

class CheckFreeingHandlersReparented : public CheckFreeingHandlersResized {
protected:
    CheckFreeingHandlersReparented() { fReparent = true; }
};

constexpr size_t kResizedShards = 2;
#define KB_RESIZED(P)                                                                                          \
    TEST_F(CheckFreeingHandlersResized, Part##P) { RunFirings(P - 1, kResizedShards); }                        \
    TEST_F(CheckFreeingHandlersReparented, Part##P) { RunFirings(P - 1, kResizedShards); }
KB_RESIZED(1) KB_RESIZED(2)
#undef KB_RESIZED
