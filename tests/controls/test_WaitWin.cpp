// Wait windows: delays, nesting, breaks, boards, the task bar and the clock's wrap.
#include <thread>

#include "ControlsFixture.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/iDisposable.h"
#include "system/Thread.Vars.h"
#include "controls/uWaitWinForm.h"
#include "frame/uWinTaskBarACe.h"

namespace {

// Records what a board was asked to do.
class TRecordingBoard : public TQxWaitWinBoard {
public:
    std::vector<String> Log;
    void Show(TQxWaitWinItem* AItem) override {
        Log.push_back(u"show " + AItem->Text + u" " + IntToStr(AItem->Position) + u"/" + IntToStr(AItem->Max));
    }
    void Hide() override { Log.push_back(u"hide"); }
};

// The frame's task-bar service, recording what the wait windows report.
class TRecordingTaskBar : public TQxWinTaskBarACe {
public:
    std::vector<String> Log;
    void SetProgressStateAll(TQxTaskBarProgressState AValue) override {
        Log.push_back(u"state " + IntToStr(static_cast<Integer>(AValue)));
    }
    void SetProgressValueAll(UInt64 ACurrent, UInt64 AMax) override {
        Log.push_back(u"value " + IntToStr(static_cast<Integer>(ACurrent)) + u"/" + IntToStr(static_cast<Integer>(AMax)));
    }
};

class WaitWin : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        fBoard = IPtr<TRecordingBoard>(QxNew<TRecordingBoard>());
        fManager = std::make_unique<TQxWaitWinManager>(IPtr<IQxWaitWinBoard>(fBoard.get()));
        // the first timer event of a new manager changes nothing
        Advance(1000);
    }
    void TearDown() override {
        fManager.reset();
        fBoard = nullptr;
        ControlsFixture::TearDown();
    }
    void Advance(UInt64 AMilliseconds) {
        AdvanceMessageClock(AMilliseconds);
        ProcessWindowMessages();
    }
    IPtr<TRecordingBoard> fBoard;
    std::unique_ptr<TQxWaitWinManager> fManager;
};

} // namespace

TEST_F(WaitWin, ShortWorkShowsNothingAndBackToBackWorkDoesNotFlicker) {
    // shown after a delay that the work does not reach: nothing shown, the hide still reaches the board
    fManager->Start(u"Export", u"Rows", -1, 500);
    EXPECT_EQ(fManager->State(), TQxWaitWinManager::wwShowing);
    Advance(200);
    fManager->Stop(100);
    Advance(150);
    EXPECT_EQ(fBoard->Log, (std::vector<String>{u"hide"}));
    EXPECT_EQ(Screen()->Cursor(), crDefault);
    EXPECT_EQ(fManager->State(), TQxWaitWinManager::wwHidden);

    fBoard->Log.clear();
    fManager->Start(u"A", u"one", -1, 0);
    EXPECT_EQ(Screen()->Cursor(), crHourGlass);
    fManager->Stop(100);
    Advance(50);
    fManager->Start(u"B", u"two", -1, 0);
    Advance(200);
    EXPECT_EQ(fBoard->Log, (std::vector<String>{u"show one 0/-1", u"show two 0/-1"}));
    EXPECT_EQ(fManager->State(), TQxWaitWinManager::wwShown);
}

TEST_F(WaitWin, NestingAndBreaks) {
    fManager->Start(u"", u"outer", -1, 0);
    fManager->Start(u"", u"inner", -1, 0);
    fManager->Stop(100);
    EXPECT_EQ(fBoard->Log.back(), u"show outer 0/-1");

    // two breaks need two unbreaks
    fManager->Break();
    fManager->Break();
    fManager->UnBreak();
    EXPECT_EQ(fManager->State(), TQxWaitWinManager::wwHidden);
    // a start while broken shows the new item; its stop returns to the broken one, hidden again
    fManager->Start(u"", u"during", -1, 0);
    EXPECT_EQ(fBoard->Log.back(), u"show during 0/-1");
    fManager->Stop(100);
    EXPECT_EQ(fBoard->Log.back(), u"hide");
    fManager->UnBreak();
    EXPECT_EQ(fBoard->Log.back(), u"show outer 0/-1");
    fManager->StopAll();
    EXPECT_EQ(fManager->Count(), 0);

    // an empty stack: stop resets the cursor, break does nothing without a pending timer and stops all
    // with one
    Screen()->SetCursor(crHourGlass);
    fManager->Stop(0);
    EXPECT_EQ(Screen()->Cursor(), crDefault);
    fBoard->Log.clear();
    fManager->Break();
    EXPECT_TRUE(fBoard->Log.empty());
    fManager->Start(u"", u"x", -1, 0);
    fManager->Stop(100);
    fBoard->Log.clear();
    fManager->Break();
    EXPECT_EQ(fBoard->Log, (std::vector<String>{u"hide"}));
}

TEST_F(WaitWin, ProgressStepsAreDebouncedAndTheTaskBarFollows) {
    IPtr<TRecordingTaskBar> bar(new TRecordingTaskBar);
    fManager->SetWinTaskBarACe(IPtr<IQxWinTaskBarACe>(bar.get()));
    fManager->Start(u"", u"plain", -1, 0);
    EXPECT_FALSE(fManager->StepIt());
    fManager->Stop(0);
    fManager->Start(u"", u"rows", 0, 0);
    fManager->Stop(0);
    fManager->Start(u"", u"rows", 10, 0);
    EXPECT_EQ(bar->Log, (std::vector<String>{u"state 1", u"state 0", u"state 1", u"state 0", u"value 0/10"}));
    fBoard->Log.clear();
    EXPECT_TRUE(fManager->StepIt()); // more than a second after the manager was made: refreshed
    EXPECT_TRUE(fManager->StepIt()); // within a second of that refresh: dropped
    EXPECT_EQ(fBoard->Log, (std::vector<String>{u"show rows 1/10"}));
    AdvanceMessageClock(1000);
    EXPECT_TRUE(fManager->StepIt());
    EXPECT_EQ(fBoard->Log, (std::vector<String>{u"show rows 1/10", u"show rows 3/10"}));
    EXPECT_EQ(bar->Log.back(), u"value 3/10");
    fManager->SetMax(2);
    EXPECT_EQ(fManager->Current()->Position, 2);
    AdvanceMessageClock(1000);
    EXPECT_FALSE(fManager->StepIt()); // at the maximum: no step, still a refresh
    EXPECT_EQ(fBoard->Log.back(), u"show rows 2/2");
    fManager->Reset();
    EXPECT_EQ(fManager->Current()->Position, 0);
    fManager->Stop(0);
    EXPECT_EQ(bar->Log.back(), u"state 0");
}

TEST_F(WaitWin, ADueShowIsMadeByAnUpdateAlsoAcrossTheClockWrap) {
    // the due time lies beyond the wrap of the 32-bit millisecond count
    SetMessageClock(0xFFFFFF00ull);
    fManager->Start(u"", u"wrap", -1, 0x200);
    AdvanceMessageClock(0x100);
    fManager->Update();
    EXPECT_EQ(fManager->State(), TQxWaitWinManager::wwShowing); // not due yet, though the count wrapped
    AdvanceMessageClock(0x101);
    fManager->Update(); // due: shown without the timer message
    EXPECT_EQ(fManager->State(), TQxWaitWinManager::wwShown);
    EXPECT_EQ(fBoard->Log.back(), u"show wrap 0/-1");
}

TEST_F(WaitWin, BoardsAndTheObjectWrapper) {
    TForm form;
    form.SetCaption(u"Invoice");
    IPtr<IQxWaitWinBoard> dialog(QxNew<TQxDialogWaitWinBoard>(&form));
    TQxWaitWinItem item;
    item.Caption = u"Print";
    item.Text = u"Page 2";
    dialog->Show(&item);
    EXPECT_EQ(form.Caption(), u"Invoice - Print - Page 2");
    item.Caption.clear();
    dialog->Show(&item);
    EXPECT_EQ(form.Caption(), u"Invoice - Page 2");
    dialog->Hide();
    EXPECT_EQ(form.Caption(), u"Invoice");
    dialog->Show(&item);
    EXPECT_EQ(form.Caption(), u"Invoice - Page 2");
    Dispose<IPtr<IQxWaitWinBoard>>::Now(dialog);

    TLabel label(&form);
    label.SetParent(&form);
    TProgressBar progress(&form);
    progress.SetParent(&form);
    std::unique_ptr<TQxWaitWinManager> embedded(fManager->NewEmbedded(&label, &progress, nullptr));
    embedded->Start(u"", u"Loading", 5, 0);
    embedded->StepIt();
    embedded->Update();
    EXPECT_EQ(label.Caption(), u"Loading");
    EXPECT_EQ(progress.Max(), 5);
    embedded->StopAll();
    EXPECT_EQ(label.Caption(), u"");
    embedded.reset();

    IPtr<IQxWaitWinObject> none = CFxWaitWinObjectFactory::New(nullptr);
    none->Start(u"", u"", 3, 0);
    EXPECT_FALSE(none->StepIt());
    IPtr<IQxWaitWinObject> wrapped = CFxWaitWinObjectFactory::New(fManager.get());
    wrapped->Start(u"", u"w", 3, 0);
    EXPECT_TRUE(wrapped->StepIt());
    wrapped->StopAll();
}

TEST_F(WaitWin, EachThreadHasItsOwnManagerFreedWhenTheThreadEnds) {
    InitializeQxWaitWin();
    TQxWaitWinManager* mine = GetWaitWinManager();
    TQxWaitWinManager* other = nullptr;
    std::thread([&] {
        other = GetWaitWinManager();
        GetNullWaitWinBoard();
        StartWaitWin(u"", u"thread", 0);
        RunThreadFinalizeProcs(); // as the framework's threads do when they end
    }).join();
    EXPECT_NE(mine, other);
    EXPECT_EQ(GetWaitWinManager(), mine);
    FinalizeQxWaitWin(); // also frees this thread's manager
    EXPECT_EQ(FindWaitWinManager(), nullptr);
}

TEST_F(WaitWin, TheWaitFormIsTheDefaultBoardOfTheLoadingThread) {
    InitializeWaitWinForm();
    TQxWaitWinManager* manager = GetWaitWinManager();
    auto* board = dynamic_cast<TQxFormWaitWinBoard*>(manager->GetActiveBoard().get());
    ASSERT_NE(board, nullptr);
    StartWaitWinProgress(u"Import", u"Riadky", 10, 0);
    ASSERT_NE(board->Form(), nullptr);
    EXPECT_TRUE(board->Form()->Visible());
    EXPECT_EQ(board->Form()->Caption(), u"Import");
    EXPECT_EQ(board->Form()->TextLabel()->Caption(), u"Riadky");
    EXPECT_TRUE(board->Form()->Progress()->Visible());
    manager->SetProcessFormsMessages(true);
    // a click waiting for the form is dropped, its paint handled
    PostMessage(board->Form()->Handle(), WM_LBUTTONDOWN, 0, 0);
    board->Form()->Invalidate();
    SetWaitWinText(u"Ďalej");
    EXPECT_EQ(board->Form()->TextLabel()->Caption(), u"Ďalej");
    MSG msg;
    EXPECT_FALSE(PeekMessage(msg, board->Form()->Handle(), 0, 0, PM_NOREMOVE));
    manager->SetProcessFormsMessages(false);
    StopWaitWin(0);
    EXPECT_EQ(board->Form(), nullptr);
    StartWaitWin(u"", u"bez", 0);
    EXPECT_FALSE(board->Form()->Progress()->Visible());
    StopWaitWin(0);
    FinalizeWaitWinForm();
    EXPECT_EQ(manager->GetActiveBoard().get(), nullptr);
}

namespace {

TEST_F(WaitWin, TheWaitFormGrowsForItsBarAndGoesWhenClosed) {
    IPtr<IQxWaitWinBoard> owner(QxNew<TQxFormWaitWinBoard>());
    auto* board = static_cast<TQxFormWaitWinBoard*>(owner.get());
    TQxWaitWinItem item;
    item.Caption = u"Import";
    item.Text = u"Riadky";
    item.Max = -1;
    board->Show(&item);
    ASSERT_NE(board->Form(), nullptr);
    const Integer without = board->Form()->Height();
    EXPECT_FALSE(board->Form()->Progress()->Visible());
    item.Max = 10;
    item.Position = 3;
    board->Show(&item);
    EXPECT_EQ(board->Form()->Height(), without + 24);
    EXPECT_EQ(board->Form()->Progress()->Position(), 3);
    item.Max = -1;
    board->Show(&item);
    EXPECT_EQ(board->Form()->Height(), without);
    // centred in the primary work area, the text wraps in its label
    const TRect work = Screen()->PrimaryMonitor().WorkareaRect;
    EXPECT_EQ(board->Form()->Left(), work.Left + (work.Width() - board->Form()->Width()) / 2);
    // the form closes on its message and leaves the board; the next show makes a new one
    SendMessage(board->Form()->Handle(), QM_WAITWINCLOSE, 0, 0);
    ProcessWindowMessages();
    EXPECT_EQ(board->Form(), nullptr);
    board->Show(&item);
    EXPECT_NE(board->Form(), nullptr);
    board->Hide();
    EXPECT_EQ(board->Form(), nullptr);
    Dispose<IPtr<IQxWaitWinBoard>>::Now(owner);
}

TEST_F(WaitWin, AWaitFormClosedDuringTheWaitIsReplacedAndTheWaitKeepsItsWindow) {
    IPtr<IQxWaitWinBoard> owner(QxNew<TQxFormWaitWinBoard>());
    auto* board = static_cast<TQxFormWaitWinBoard*>(owner.get());
    TQxWaitWinItem item;
    item.Caption = u"Import";
    item.Text = u"Riadky";
    item.Max = 10;
    board->Show(&item);
    TWaitWinForm* closed = board->Form();
    ASSERT_NE(closed, nullptr);
    // closed by its close box while the work goes on: the next step of the wait shows a new form at once
    closed->Close();
    EXPECT_FALSE(closed->Visible());
    EXPECT_EQ(board->Form(), nullptr);
    item.Position = 4;
    board->Show(&item);
    TWaitWinForm* shown = board->Form();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->Visible());
    EXPECT_EQ(shown->Progress()->Position(), 4);
    // the closed form goes when its message comes; the wait keeps the new one
    ProcessWindowMessages();
    EXPECT_EQ(board->Form(), shown);
    EXPECT_TRUE(shown->Visible());
    board->Hide();
    Dispose<IPtr<IQxWaitWinBoard>>::Now(owner);
}

} // namespace
