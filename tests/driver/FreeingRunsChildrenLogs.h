// The freeing check's runs through the object's children and with every log on; the check's own file includes
// this inside its unnamed namespace, after its fixture (FreeingChildren.h has the steps and the configuration).
#pragma once

// (FreeingChildren.h and the logs are included before the namespace opens)

// Input that reaches the object through its children: every windowed class, the object's own handlers freeing
// the object or its form while its children take the focus, clicks and keys, at every firing the check walks.
class CheckFreeingHandlersChildren : public CheckFreeingHandlers {
protected:
    bool Walks(TClass AClass) override { return AClass->InheritsFrom(TWinControl::StaticClassInfo()); }
    TSteps CheckSteps() override { return ChildrenSteps(); }
    const std::vector<TVictim>& CaseVictims() override { return ObjectAndFormVictims(); }
    bool ReasonsWanted() override { return false; }
    const char* RunName() override { return "input through the children, firing "; }
    std::string NotDriven() override { return "\nchildren met and not driven:" + ChildrenNotDriven(); }
};

// KB_CHECK_FULL=1 walks the run with the logs on, which costs more than CI's time allows.
inline bool CheckFull() { return std::getenv("KB_CHECK_FULL") != nullptr; }

// The check's steps with every log on at its most detailed level, writing into the test's folder and memory, as
// an administrator turns them on to find a fault: what runs only for a log must survive a handler too.
class CheckFreeingHandlersLogsOn : public CheckFreeingHandlers {
protected:
    // skipped before the module starts: a skip that started it cost seconds of CI for each entry
    void SetUp() override {
        if (!CheckFull()) GTEST_SKIP() << "the run with the logs on runs with KB_CHECK_FULL=1";
        fStarted = true;
        CheckFreeingHandlers::SetUp();
    }
    void TearDown() override {
        if (fStarted) CheckFreeingHandlers::TearDown();
    }
    bool fStarted = false;
    void Started() override {
        CheckFreeingHandlers::Started();
        const std::vector<std::string> names = NamedLogsInSources();
        std::ofstream(fDir / "TALMYR.CFG", std::ios::binary)
            << EveryLogOnConfiguration((fDir / "logs").string(), names);
        // every log made reads the configuration again, for all of them
        delete TQxCustomLog::Create<TQxCustomLog>(String(u"LogsOnCheck"), false);
        std::string off;
        size_t on = 0;
        for (const std::string& n : names)
            if (TQxCustomLog* log = GetNamedLog(FromUtf8(n))) {
                if (log->Active() && log->Level() == logDebug) ++on;
                else off += " " + n;
            }
        EXPECT_TRUE(off.empty()) << "logs not on at their most detailed level:" << off;
        std::cout << "logs named in the sources " << names.size() << ", of them process-wide and on " << on << "\n";
    }
    void Stopping() override {
        // the logs did write (the file gets what the memory target keeps too)
        if (!IsSkipped()) EXPECT_FALSE(std::filesystem::is_empty(fDir / "logs")) << "the logs wrote nothing";
        CheckFreeingHandlers::Stopping();
    }
    const char* RunName() override { return "logs on, firing "; }
};

// The later firings with the logs on, for the classes whose own code writes a log as they handle their events:
// the data grid traces its messages, a data dataset its opening and closing, a script its runs.
class CheckFreeingHandlersLogsOnLater : public CheckFreeingHandlersLogsOn {
protected:
    bool Walks(TClass AClass) override {
        return Inherits(AClass, u"TQCLDBGrid") || Inherits(AClass, u"TQxDataDataSet") || Inherits(AClass, u"TfsScript");
    }
    bool ReasonsWanted() override { return false; }
};

// The same classes under the module's style, whose hooks trace the grids' messages and painting for the log.
class CheckFreeingHandlersLogsOnStyled : public CheckFreeingHandlersLogsOnLater {
protected:
    CheckFreeingHandlersLogsOnStyled() { fStyled = true; }
};

constexpr size_t kChildrenShards = 2;
// the children's run walks its three firings in CI; the logs' run
// costs more than CI's time allows and runs with KB_CHECK_FULL=1
#define KB_CHILDREN(F, P)                                                                                  \
    TEST_F(CheckFreeingHandlersChildren, Firing##F##Part##P) { Run(F, P - 1, kChildrenShards); }
KB_CHILDREN(1, 1) KB_CHILDREN(1, 2) KB_CHILDREN(2, 1) KB_CHILDREN(2, 2) KB_CHILDREN(3, 1) KB_CHILDREN(3, 2)
#undef KB_CHILDREN

constexpr size_t kLogsOnShards = 4;
#define KB_LOGS_ON(P) \
    TEST_F(CheckFreeingHandlersLogsOn, Firing1Part##P) {                                                   \
        Run(1, P - 1, kLogsOnShards);                                                                      \
    }
KB_LOGS_ON(1) KB_LOGS_ON(2) KB_LOGS_ON(3) KB_LOGS_ON(4)
#undef KB_LOGS_ON
#define KB_LOGS_ON_LATER(F) \
    TEST_F(CheckFreeingHandlersLogsOnLater, Firing##F) {                                                   \
        Run(F, 0, 1);                                                                                      \
    }
KB_LOGS_ON_LATER(2) KB_LOGS_ON_LATER(3)
#undef KB_LOGS_ON_LATER
#define KB_LOGS_ON_STYLED(F) \
    TEST_F(CheckFreeingHandlersLogsOnStyled, Firing##F) {                                                  \
        Run(F, 0, 1);                                                                                      \
    }
KB_LOGS_ON_STYLED(1) KB_LOGS_ON_STYLED(2) KB_LOGS_ON_STYLED(3)
#undef KB_LOGS_ON_STYLED
