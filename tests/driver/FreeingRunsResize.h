// The freeing check's runs that resize and re-parent the object while it edits; the check's own file includes
// this inside its unnamed namespace, after its fixture (FreeingResize.h has the steps and the options).
#pragma once

// (FreeingResize.h is included before the namespace opens)

// Every windowed class (and the multi-grid's columns, through their grid) resized (the width, the height, both;
// directly, through its form and through its own parent), or moved into a panel and into another form and back,
// as it stands, with its editor opened and with its list dropped, its own handlers freeing the object or its form
// at each firing. In CI the classes whose editor or list a resize reaches; every other class with KB_CHECK_FULL=1.
class CheckFreeingHandlersResized : public CheckFreeingHandlers {
protected:
    bool fAll = false;      // every windowed class, not only those that edit while resized
    bool fReparent = false; // the re-parenting steps instead of the resizing ones
    bool Walks(TClass AClass) override { return ResizeWalks(AClass) && (fAll || EditsWhileResized(AClass)); }
    TSteps CheckSteps() override { return ResizeSteps(fReparent); }
    void Staged(TStage& AStage) override { GiveResizeOptions(AStage); }
    const std::vector<TVictim>& CaseVictims() override {
        static const std::vector<TVictim> victims = [] {
            std::vector<TVictim> list;
            for (const TVictim& v : Victims())
                if (v.Name == std::string("object") || v.Name == std::string("form")) list.push_back(v);
            return list;
        }();
        return victims;
    }
    bool ReasonsWanted() override { return false; }
    const std::vector<std::string>& NotMendedYet() override { return kResizedNotMendedYet; }
    const char* RunName() override {
        static const char* const names[2][2] = {
            {"resized while editing, firing ", "resized while editing, every windowed class, firing "},
            {"re-parented while editing, firing ", "re-parented while editing, every windowed class, firing "}};
        return names[fReparent][fAll];
    }
};

class CheckFreeingHandlersReparented : public CheckFreeingHandlersResized {
protected:
    CheckFreeingHandlersReparented() { fReparent = true; }
};

// Every windowed class, beyond CI's time: skipped before the module starts unless KB_CHECK_FULL=1 asks. Each part
// walks the first three firings, or the later ones KB_CHECK_FIRINGS asks for (scripts/check-firings.sh).
template <class TRun> class TResizedFull : public TRun {
protected:
    void SetUp() override {
        if (!CheckFull()) GTEST_SKIP() << "the resizing runs over every windowed class run with KB_CHECK_FULL=1";
        fStarted = true;
        this->fAll = true;
        TRun::SetUp();
    }
    void TearDown() override {
        if (fStarted) TRun::TearDown();
    }
    void RunFirings(size_t APart, size_t AParts) {
        const size_t last = this->kFirings;
        for (size_t firing = last > 3 ? 4 : 1; firing <= last; ++firing) {
            this->Run(static_cast<int>(firing), APart, AParts);
            // each firing's counts of its own
            this->fCases = this->fReached = this->fRaised = 0;
            this->fFindings.clear();
            this->fNotMended.clear();
            this->fOnlyWithOthers.clear();
        }
    }
    bool fStarted = false;
};
using CheckFreeingHandlersResizedFull = TResizedFull<CheckFreeingHandlersResized>;
using CheckFreeingHandlersReparentedFull = TResizedFull<CheckFreeingHandlersReparented>;

// CI: a process per firing and kind of step; on demand: two parts of each kind, each walking its firings.
#define KB_RESIZED(F)                                                                                          \
    TEST_F(CheckFreeingHandlersResized, Firing##F) { Run(F, 0, 1); }                                           \
    TEST_F(CheckFreeingHandlersReparented, Firing##F) { Run(F, 0, 1); }
KB_RESIZED(1) KB_RESIZED(2) KB_RESIZED(3)
#undef KB_RESIZED
constexpr size_t kResizedFullShards = 2;
#define KB_RESIZED_FULL(P)                                                                                     \
    TEST_F(CheckFreeingHandlersResizedFull, Part##P) { RunFirings(P - 1, kResizedFullShards); }                \
    TEST_F(CheckFreeingHandlersReparentedFull, Part##P) { RunFirings(P - 1, kResizedFullShards); }
KB_RESIZED_FULL(1) KB_RESIZED_FULL(2)
#undef KB_RESIZED_FULL
