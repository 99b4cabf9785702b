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

// Every other windowed class, beyond CI's time: skipped before the module starts unless KB_CHECK_FULL=1 asks.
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
    bool fStarted = false;
};
using CheckFreeingHandlersResizedFull = TResizedFull<CheckFreeingHandlersResized>;
using CheckFreeingHandlersReparentedFull = TResizedFull<CheckFreeingHandlersReparented>;

constexpr size_t kResizedShards = 2;
#define KB_RESIZED(F, P)                                                                                       \
    TEST_F(CheckFreeingHandlersResized, Firing##F##Part##P) { Run(F, P - 1, kResizedShards); }                 \
    TEST_F(CheckFreeingHandlersReparented, Firing##F##Part##P) { Run(F, P - 1, kResizedShards); }
KB_RESIZED(1, 1) KB_RESIZED(1, 2) KB_RESIZED(2, 1) KB_RESIZED(2, 2) KB_RESIZED(3, 1) KB_RESIZED(3, 2)
#undef KB_RESIZED
constexpr size_t kResizedFullShards = 4;
#define KB_RESIZED_FULL(F, P)                                                                                  \
    TEST_F(CheckFreeingHandlersResizedFull, Firing##F##Part##P) { this->Run(F, P - 1, kResizedFullShards); }   \
    TEST_F(CheckFreeingHandlersReparentedFull, Firing##F##Part##P) { this->Run(F, P - 1, kResizedFullShards); }
KB_RESIZED_FULL(1, 1) KB_RESIZED_FULL(1, 2) KB_RESIZED_FULL(1, 3) KB_RESIZED_FULL(1, 4)
KB_RESIZED_FULL(2, 1) KB_RESIZED_FULL(2, 2) KB_RESIZED_FULL(2, 3) KB_RESIZED_FULL(2, 4)
KB_RESIZED_FULL(3, 1) KB_RESIZED_FULL(3, 2) KB_RESIZED_FULL(3, 3) KB_RESIZED_FULL(3, 4)
#undef KB_RESIZED_FULL
