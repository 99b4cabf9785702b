// A profile recorded from a real run (three threads, nested calls of several areas), shown in the result
// view and the profiling form: threads, sorting, filtering, callers and children, details, text export,
// the form's actions, and saving and opening the profile file.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "FreeingAtFiring.h"
#include "FreeingExit.h"
#include "ProfilerViewsTestSupport.h"
#include "TestClock.h"
#include "controls/uQCLMemo.h"
#include "controls/uQCLPageControl.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/NumText.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TreeView.h"
#include "profiler/iProfilerAreas.h"
#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerDataStore.h"
#include "profiler/uProfilerStatistics.h"
#include "profilerviews/rProfilerTCPWrapper.h"
#include "profilerviews/uProfilerListView.h"
#include "profilerviews/uProfilingForm.h"
#include "profilerviews/uProfilingHandlerFrame.h"
#include "controls/uQCLSplitter.h"
#include "runtime/iDisposable.h"
#include "system/uAppContext.h"
#include "controls/uQCLTreeView.h"
#include "controls/uQCLComboBox.h"
#include "controls/uQCLLabel.h"
#include "controls/uQCLPanel.h"
#include "platform/rtl/StrUtils.h"

using namespace profilerviews_test;

namespace {

void Pause(int AMs) { std::this_thread::sleep_for(std::chrono::milliseconds(AMs)); }

// One unit of work of a thread: an invoice saved with its loads and a script, nested in three areas.
void Work(const IPtr<IQxProfilerACe>& AService, int ALoads) {
    TQxProfilerScope save(AService->GetBOProfiler(), u"TInvoice", u"Save");
    for (int i = 0; i < ALoads; ++i) {
        TQxProfilerScope load(AService->GetPSAProfiler(), u"TFoo",
                              u"Load?O1ID=0000000042" + String(1, Char(30)) + u"Name=Faktúra");
        Pause(2);
    }
    TQxProfilerScope run(AService->GetSCRProfiler(), u"Report", u"Report?Run?3");
    Pause(1);
}

// A service with its areas (the decoding ones included) and a data store, in a context of its own.
class Profiling : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeProfilerViews();
        fContext = IPtr<IQxApplicationContext>(new TQxApplicationContext);
        Supports<IQxApplicationContextInternals>(fContext)->RegisterExtension(
            IQxProfilerACe::IID, IPtr<IInterface>(static_cast<IQxProfilerACe*>(new TQxProfilerACe)));
        fService = AppContextGet<IQxProfilerACe>(fContext);
        fHandler = Supports<IQxProfilingHandler>(fService);
        RegisterProfilerAreas(fService);
        fStore = IPtr<TQxProfilerDataStore>(new TQxProfilerDataStore);
        fStore->Initialize();
        Supports<IQxProfilerACeController>(fService)->SetDataStore(IPtr<IQxProfilerDataStore>(fStore.get()));
    }
    void TearDown() override {
        for (auto& o : fOutputs) Dispose<IPtr<IQxProfilerOutput>>::Now(o);
        fOutputs.clear();
        fHandler = nullptr;
        fService = nullptr;
        fStore->Dispose();
        Supports<IQxDisposable>(fContext)->Dispose();
        FinalizeProfilerViews();
    }
    // The run: the main thread and two others, each with its own amount of work.
    void Record() {
        const bool wasRecording = fHandler->GetEnabled();
        if (!wasRecording) fHandler->Start();
        std::thread a([&] { Work(fService, 1); });
        std::thread b([&] { Work(fService, 3); });
        Work(fService, 2);
        {
            TQxProfilerScope other(fService->GetBOProfiler(), u"TOther", u"SAVE");
            TQxProfilerScope quoted(fService->GetBOProfiler(), u"TQ\"x", u"Validate");
        }
        {
            TQxProfilerScope tcp(fService->GetTCPProfiler(), u"Obj", u"Obj?Meth?3?414243");
            TQxProfilerScope closing(fService->GetStoreClosingProfiler(), u"TStore", u"Close");
        }
        a.join();
        b.join();
        if (!wasRecording) fHandler->Stop();
    }
    IPtr<IQxMethodsList> Export(TQxOutputGroupBy AGroupBy = ogbAreaClassMethod) {
        IPtr<IQxProfilerOutput> out = CFxProfilerOutputStatistic::New(fHandler);
        if (AGroupBy == ogbAreaClassMethod) {
            Supports<IQxExportStatistics>(fHandler)->ExportStatistics(Supports<IInterface>(out), AGroupBy);
        } else {
            Supports<IQxExportStatistics>(fOutputs.front())->ExportStatistics(Supports<IInterface>(out), AGroupBy);
        }
        fOutputs.push_back(out);
        return Supports<IQxMethodsList>(out);
    }

    IPtr<IQxApplicationContext> fContext;
    IPtr<IQxProfilerACe> fService;
    IPtr<IQxProfilingHandler> fHandler;
    IPtr<TQxProfilerDataStore> fStore;
    std::vector<IPtr<IQxProfilerOutput>> fOutputs;
};

// A result view over the recorded run, with the callers and children panes shown.
class ResultView : public Profiling {
protected:
    void SetUp() override {
        Profiling::SetUp();
        Record();
        fList = Export();
        View = std::make_unique<TQxProfilingHandlerFrame>(nullptr);
        View->Initialize();
        View->actShowCallers->Execute();
        View->actShowChildrenCalls->Execute();
        View->SetMethodsList(fList);
    }
    void TearDown() override {
        View.reset();
        fList = nullptr;
        Profiling::TearDown();
    }
    IPtr<IQxMethodStatistics> Current() { return View->EntryAt(Methods(), Methods()->CurrentRow()); }
    TQxProfilerListView* Methods() { return View->lvMethodStatistics; }
    Integer RowOf(TQxProfilerListView* AView, const String& ADisplay) {
        for (Integer r = 0; r < AView->RowCount(); ++r)
            if (View->EntryAt(AView, r)->GetDisplayMethod() == ADisplay) return r;
        return -1;
    }

    IPtr<IQxMethodsList> fList;
    std::unique_ptr<TQxProfilingHandlerFrame> View;
};

} // namespace

TEST_F(ResultView, ThreadsAndTheFreshList) {
    // "All thread" first, then one node per thread
    ASSERT_EQ(View->tvThreads->Items()->RootCount(), 4);
    EXPECT_EQ(View->tvThreads->Items()->Root(0)->Text(), u"All thread");
    EXPECT_EQ(View->tvThreads->Selected(), View->tvThreads->Items()->Root(0));
    for (Integer i = 1; i < 4; ++i) EXPECT_EQ(View->tvThreads->Items()->Root(i)->Text().substr(0, 7), u"Thread_");
    // largest times with children first, row 0 current
    ASSERT_EQ(Methods()->RowCount(), fList->GetCount());
    for (Integer r = 1; r < Methods()->RowCount(); ++r)
        EXPECT_GE(View->EntryAt(Methods(), r - 1)->GetSpendTime(), View->EntryAt(Methods(), r)->GetSpendTime());
    EXPECT_EQ(Methods()->CurrentRow(), 0);
    EXPECT_EQ(Methods()->Header()->SortColumn, 1);
    // the cells, and the decoded names of the areas
    EXPECT_NE(RowOf(Methods(), u"PA.TFoo.Load"), -1);
    EXPECT_NE(RowOf(Methods(), u"SCR.Report.Report.Run.roll"), -1);
    EXPECT_NE(RowOf(Methods(), u"TCP.Obj.Obj.Meth.CallMethod"), -1);
    const Integer save = RowOf(Methods(), u"BO.TInvoice.Save");
    IPtr<IQxMethodStatistics> e = View->EntryAt(Methods(), save);
    EXPECT_EQ(Methods()->CellText(save, 3), e->GetNumberOfCallsText());
    EXPECT_EQ(Methods()->CellText(save, 7), IntToStr(Int64(e->GetMethodCallData()->GetThreadID())));
    // one thread: only its methods
    const Integer all = Methods()->RowCount();
    View->SelectThread(2);
    ASSERT_GT(Methods()->RowCount(), 0);
    EXPECT_LT(Methods()->RowCount(), all);
    EXPECT_EQ(Methods()->RowCount(), fList->GetCount());
    const String thread = Methods()->CellText(0, 7);
    for (Integer r = 0; r < Methods()->RowCount(); ++r) EXPECT_EQ(Methods()->CellText(r, 7), thread);
    EXPECT_EQ(View->tvThreads->Items()->Root(2)->Text(), u"Thread_" + thread);
}

TEST_F(ResultView, FilterKeepsTheCurrentMethod) {
    View->SetFilterText(u"[.]Save$");
    ASSERT_EQ(Methods()->RowCount(), 4); // three threads' saves and the capitals
    const Integer capitals = RowOf(Methods(), u"BO.TOther.SAVE");
    ASSERT_NE(capitals, -1);
    Methods()->SelectRow(capitals);
    const Cardinal hash = Current()->GetHash();
    View->SetFilterText(String());
    EXPECT_EQ(Methods()->RowCount(), fList->GetCount());
    EXPECT_EQ(Current()->GetHash(), hash);
    // nothing matches: every list is empty
    View->SetFilterText(u"[.]Nothing$");
    EXPECT_EQ(Methods()->RowCount(), 0);
    EXPECT_EQ(View->lvCallers->RowCount(), 0);
    EXPECT_EQ(View->lvChildrenCalls->RowCount(), 0);
    // a text that is no expression is refused and changes nothing
    EXPECT_THROW(View->SetFilterText(u"(Save"), Exception);
}

TEST_F(ResultView, CallersChildrenAndJumps) {
    Methods()->SelectRow(RowOf(Methods(), u"BO.TInvoice.Save"));
    ASSERT_EQ(View->lvChildrenCalls->RowCount(), 2);
    EXPECT_NE(RowOf(View->lvChildrenCalls, u"PA.TFoo.Load"), -1);
    EXPECT_EQ(View->lvCallers->RowCount(), 0);
    // the child's own row
    View->lvChildrenCalls->SelectRow(RowOf(View->lvChildrenCalls, u"PA.TFoo.Load"));
    const Cardinal child = View->EntryAt(View->lvChildrenCalls, View->lvChildrenCalls->CurrentRow())->GetHash();
    View->JumpToMethod(View->lvChildrenCalls);
    EXPECT_EQ(Current()->GetHash(), child);
    ASSERT_EQ(View->lvCallers->RowCount(), 1);
    EXPECT_EQ(View->lvCallers->CellText(0, 0), u"BO.TInvoice.Save");
    // a child hidden by the filter: the first row
    View->SetFilterText(u"[.]Save$");
    Methods()->SelectRow(RowOf(Methods(), u"BO.TInvoice.Save"));
    View->lvChildrenCalls->SelectRow(RowOf(View->lvChildrenCalls, u"PA.TFoo.Load"));
    Methods()->SelectRow(1);
    Methods()->SelectRow(RowOf(Methods(), u"BO.TInvoice.Save"));
    View->lvChildrenCalls->SelectRow(0);
    View->JumpToMethod(View->lvChildrenCalls);
    EXPECT_EQ(Methods()->CurrentRow(), 0);
}

TEST_F(ResultView, SortingTwiceByCalls) {
    const Integer row = RowOf(Methods(), u"PA.TFoo.Load");
    Methods()->SelectRow(row);
    const Cardinal hash = Current()->GetHash();
    View->SortByColumn(Methods(), 3);
    for (Integer r = 1; r < Methods()->RowCount(); ++r)
        EXPECT_GE(View->EntryAt(Methods(), r - 1)->GetNumberOfCalls(), View->EntryAt(Methods(), r)->GetNumberOfCalls());
    EXPECT_EQ(Current()->GetHash(), hash);
    View->SortByColumn(Methods(), 3);
    for (Integer r = 1; r < Methods()->RowCount(); ++r)
        EXPECT_LE(View->EntryAt(Methods(), r - 1)->GetNumberOfCalls(), View->EntryAt(Methods(), r)->GetNumberOfCalls());
    EXPECT_EQ(Current()->GetHash(), hash);
    // sorting under a filter rebuilds the filtered rows in the new order
    View->SetFilterText(u"TFoo|TInvoice");
    View->SortByColumn(Methods(), 0);
    for (Integer r = 1; r < Methods()->RowCount(); ++r)
        EXPECT_LE(CompareText(Methods()->CellText(r - 1, 0), Methods()->CellText(r, 0)), 0);
    EXPECT_EQ(Methods()->RowCount(), 6);
}

TEST_F(ResultView, AHeaderClickSortsTheListWhoseHeaderItIs) {
    Methods()->OnHeaderClick(Methods()->Header(), 3);
    EXPECT_EQ(Methods()->Header()->SortColumn, 3);
    for (Integer r = 1; r < Methods()->RowCount(); ++r)
        EXPECT_GE(View->EntryAt(Methods(), r - 1)->GetNumberOfCalls(), View->EntryAt(Methods(), r)->GetNumberOfCalls());
    View->lvChildrenCalls->OnHeaderClick(View->lvChildrenCalls->Header(), 0);
    EXPECT_EQ(View->lvChildrenCalls->Header()->SortColumn, 0);
    EXPECT_EQ(Methods()->Header()->SortColumn, 3) << "the other list keeps its order";
}

TEST_F(ResultView, CopyingAndSavingAList) {
    View->SetFilterText(u"Validate");
    ASSERT_EQ(Methods()->RowCount(), 1);
    String expected = u"\"method\"\t\"w/children\"\t\"wo/children\"\t\"calls\"\t\"min\"\t\"max\"\t\"avg\"\t\"ThreadId\"\t\r\n";
    expected += u"\"BO.TQ\"\"x.Validate\"\t";
    for (Integer c = 1; c < 8; ++c) expected += Methods()->CellText(0, c) + u"\t";
    expected += u"\r\n";
    EXPECT_EQ(TQxProfilingHandlerFrame::ListText(Methods()), expected);
    View->CopyToClipboard(Methods());
    EXPECT_EQ(Clipboard()->AsText(), expected);

    TempFolder dir;
    const String file = dir.File("methods.csv");
    View->SaveListToFile(Methods(), file);
    std::ifstream in(ToUtf8(file), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 2 + expected.size() * 2);
    EXPECT_EQ(uint8_t(bytes[0]), 0xFF);
    EXPECT_EQ(uint8_t(bytes[1]), 0xFE);
    String back(expected.size(), u' ');
    std::memcpy(back.data(), bytes.data() + 2, expected.size() * 2);
    EXPECT_EQ(back, expected);
}

TEST_F(ResultView, DetailFormsOfTheAreas) {
    Methods()->SelectRow(RowOf(Methods(), u"TCP.Obj.Obj.Meth.CallMethod"));
    auto* tcp = dynamic_cast<rProfilerTCPWrapper::TQxProfilerTCPAreaForm*>(View->SelectedFrameForm());
    ASSERT_TRUE(tcp);
    EXPECT_EQ(View->lblMethodDetail->FocusControl(), tcp->GetFocusControl());
    EXPECT_TRUE(View->lblMethodDetail->FocusControl());
    // an area code that no area explains shows the plain detail
    Methods()->SelectRow(RowOf(Methods(), u"STCL.TStore.Close"));
    ASSERT_TRUE(View->SelectedFrameForm());
    EXPECT_EQ(View->SelectedFrameForm()->lblDescription->Caption(), u"No detail avaliable.");
    EXPECT_FALSE(tcp->pnFrame->Visible());
    // hidden detail: no form selected
    View->HideMethodDetail();
    Methods()->SelectRow(0);
    EXPECT_FALSE(View->SelectedFrameForm());
    // the row colours are the area's
    TColor font = 0, back = 0;
    ASSERT_TRUE(Methods()->OnRowColors(RowOf(Methods(), u"SCR.Report.Report.Run.roll"), font, back));
    EXPECT_EQ(back, TColor(0xFFD8D8));
}

// ---- the profiling form

namespace {

// A service with its areas and a data store, in a context of its own, that a test disposes when it likes.
struct TServiceInContext {
    IPtr<IQxApplicationContext> Context{new TQxApplicationContext};
    IPtr<IQxProfilingHandler> Handler;
    IPtr<TQxProfilerDataStore> Store{new TQxProfilerDataStore};
    TServiceInContext() {
        Supports<IQxApplicationContextInternals>(Context)->RegisterExtension(
            IQxProfilerACe::IID, IPtr<IInterface>(static_cast<IQxProfilerACe*>(new TQxProfilerACe)));
        IPtr<IQxProfilerACe> service = AppContextGet<IQxProfilerACe>(Context);
        Handler = Supports<IQxProfilingHandler>(service);
        RegisterProfilerAreas(service);
        Store->Initialize();
        Supports<IQxProfilerACeController>(service)->SetDataStore(IPtr<IQxProfilerDataStore>(Store.get()));
    }
    void Dispose() {
        Handler = nullptr;
        Store->Dispose();
        Supports<IQxDisposable>(Context)->Dispose();
    }
};

std::vector<TQxProfilingForm*> ProfilingForms() {
    std::vector<TQxProfilingForm*> forms;
    for (Integer i = 0; i < Screen()->FormCount(); ++i)
        if (Screen()->Forms(i)->Is<TQxProfilingForm>()) forms.push_back(static_cast<TQxProfilingForm*>(Screen()->Forms(i)));
    return forms;
}

} // namespace

// Each service shows a profiling form of its own, which starts and stops that service, and frees it when it is
// disposed: a service made after another one's context is gone is not shown the other one's form.
TEST(ProfilingFormOfAService, EachServiceShowsItsOwnFormAndFreesItWhenDisposed) {
    InitializeProfilerViews();
    ASSERT_TRUE(ProfilingForms().empty());
    TServiceInContext first;
    first.Handler->ShowControlForm();
    ASSERT_EQ(ProfilingForms().size(), 1u);
    TQxProfilingForm* shown = ProfilingForms().front();
    EXPECT_TRUE(shown->Visible());
    first.Handler->ShowControlForm(); // the same form again
    ASSERT_EQ(ProfilingForms(), std::vector<TQxProfilingForm*>{shown});
    shown->actStart->Execute();
    EXPECT_TRUE(first.Handler->GetEnabled());
    shown->actStop->Execute();
    first.Dispose();
    EXPECT_TRUE(ProfilingForms().empty()); // freed with its service

    TServiceInContext second;
    second.Handler->ShowControlForm();
    ASSERT_EQ(ProfilingForms().size(), 1u);
    TQxProfilingForm* own = ProfilingForms().front();
    EXPECT_NO_THROW(own->actStart->Execute());
    EXPECT_TRUE(second.Handler->GetEnabled());
    if (second.Handler->GetEnabled()) own->actStop->Execute();
    second.Dispose();
    EXPECT_TRUE(ProfilingForms().empty());
    FinalizeProfilerViews();
}

namespace {

class FormTest : public Profiling {
protected:
    void SetUp() override {
        Profiling::SetUp();
        Form = std::make_unique<TQxProfilingForm>(nullptr);
        Form->ConnectToAppContext(fContext);
        Form->Initialize();
    }
    void TearDown() override {
        Form.reset();
        Profiling::TearDown();
    }
    Integer Rows(Integer AFrame) { return Form->Frame(AFrame)->lvMethodStatistics->RowCount(); }
    std::unique_ptr<TQxProfilingForm> Form;
};

} // namespace

TEST_F(FormTest, ActionsFollowTheRecording) {
    Form->UpdateActionStates();
    EXPECT_TRUE(Form->actStart->Enabled());
    EXPECT_FALSE(Form->actStop->Enabled());
    EXPECT_FALSE(Form->actShowStatistics->Enabled()); // before the first pause
    EXPECT_FALSE(Form->actSave->Enabled());
    EXPECT_TRUE(Form->actLoad->Enabled());
    Form->actStart->Execute();
    Form->UpdateActionStates();
    EXPECT_FALSE(Form->actStart->Enabled());
    EXPECT_FALSE(Form->actProfileThreads->Enabled());
    EXPECT_TRUE(Form->actPause->Enabled());
    EXPECT_FALSE(Form->actShowStatistics->Enabled());
    Record();
    Form->actPause->Execute();
    Form->UpdateActionStates();
    EXPECT_TRUE(Form->actShowStatistics->Enabled());
    EXPECT_EQ(Rows(0), 0); // the pause shows nothing yet
    Form->actShowStatistics->Execute();
    const Integer shown = Rows(0);
    EXPECT_GT(shown, 0);
    EXPECT_GT(Rows(1), 0);
    EXPECT_GT(Rows(2), 0);
    EXPECT_TRUE(Form->actSave->Enabled());
    // showing again with nothing recorded shows that: all three views empty
    Form->actShowStatistics->Execute();
    EXPECT_EQ(Rows(0), 0);
    EXPECT_EQ(Rows(1), 0);
    EXPECT_EQ(Rows(2), 0);
    // Stop shows at once what was recorded since
    Form->actStart->Execute();
    Work(fService, 1);
    Form->actStop->Execute();
    EXPECT_EQ(Rows(0), 3); // one thread's save, load and script
}

TEST_F(FormTest, OnlyTheListedThreadsAreRecorded) {
    const Cardinal self = TQxProfilerACe::CurrentThreadID();
    Form->ThreadsEditor()->memThreads->SetText(IntToStr(Int64(self)) + u"\r\nabc\r\n0\r\n\r\n");
    Form->actStart->Execute();
    Record();
    Form->actStop->Execute();
    IPtr<IQxMethodsList> list = Supports<IQxMethodsList>(Form->Output(0));
    ASSERT_EQ(list->GetKeys().size(), 2u); // "All thread" and this thread
    EXPECT_EQ(list->GetKeys()[1].first, u"Thread_" + IntToStr(Int64(self)));
    // the next start without a list records every thread
    Form->ThreadsEditor()->memThreads->SetText(String());
    Form->actStart->Execute();
    Record();
    Form->actStop->Execute();
    EXPECT_EQ(Supports<IQxMethodsList>(Form->Output(0))->GetKeys().size(), 4u);
}

TEST_F(FormTest, CancellingTheThreadsEditorKeepsTheText) {
    Form->ThreadsEditor()->memThreads->SetText(u"12");
    TFormScript script;
    script.Type(u"memThreads", u"345").CloseWith(mrCancel);
    SetFormScript(&script);
    Form->actProfileThreads->Execute();
    SetFormScript(nullptr);
    EXPECT_EQ(Form->ThreadsEditor()->memThreads->Text(), u"12");
    TFormScript ok;
    ok.Type(u"memThreads", u"7").Click(u"btnOK");
    SetFormScript(&ok);
    Form->actProfileThreads->Execute();
    SetFormScript(nullptr);
    EXPECT_NE(Form->ThreadsEditor()->memThreads->Text(), u"12");
}

// The form's OnDeactivate, as the threads editor shows over it, may free the form with its editor: the editor's
// cancelled text is not put back into what was freed.
TEST_F(FormTest, AFormFreedAsTheThreadsEditorDeactivatesItIsLeftAlone) {
    TQxProfilingForm* form = Form.release();
    form->Show();
    TFreeingAtFiring<TQxProfilingForm> freer(&form, 1);
    form->OnDeactivate = freer.Handler<TNotifyEvent>();
    TFormScript script;
    script.CloseWith(mrCancel);
    SetFormScript(&script);
    form->actProfileThreads->Execute();
    SetFormScript(nullptr);
    EXPECT_EQ(form, nullptr) << "the form's OnDeactivate did not fire";
    delete form;
}

// The threads editor's OnShow may free it (a user's handler that closes what it opened): the showing goes no
// further into it.
TEST(ThreadsEditor, AnOnShowThatFreesTheEditorIsLeftAlone) {
    auto* editor = new TfrmThreadsEditor(nullptr);
    TFreeingExit<TfrmThreadsEditor> freer(&editor);
    editor->OnShow = TNotifyEvent(&freer, &decltype(freer)::Exit);
    editor->Show();
    EXPECT_EQ(editor, nullptr);
}

TEST_F(FormTest, SavedAndOpenedProfiles) {
    TempFolder dir;
    const String file = dir.File("run.ap");
    EXPECT_THROW(Form->SaveToFile(file), EProfiler); // nothing to save
    EXPECT_FALSE(std::filesystem::exists(ToUtf8(file)));
    Form->actStart->Execute();
    Record();
    Form->actStop->Execute();
    const Integer rows[] = {Rows(0), Rows(1), Rows(2)};
    Form->SaveToFile(file);
    EXPECT_EQ(Form->Caption(), Application()->Title() + u" Profiler [" + file + u"]");

    TQxProfilingForm other(nullptr);
    other.ConnectToAppContext(fContext);
    other.Initialize();
    other.LoadFromFile(file);
    for (Integer i = 0; i < 3; ++i) EXPECT_EQ(other.Frame(i)->lvMethodStatistics->RowCount(), rows[i]);
    EXPECT_EQ(other.Frame(0)->lvMethodStatistics->CellText(0, 0), Form->Frame(0)->lvMethodStatistics->CellText(0, 0));
    EXPECT_EQ(other.Caption(), Application()->Title() + u" Profiler [" + file + u"]");
    other.UpdateActionStates();
    EXPECT_TRUE(other.actSave->Enabled());

    // a refused open (a file that is no profile or only part of one, no file, a folder) changes nothing: the
    // shown profile, the caption and Save stay
    const String bad = dir.File("bad.ap");
    std::ofstream(ToUtf8(bad)) << "not a profile";
    const String cut = dir.File("cut.ap");
    std::filesystem::copy_file(ToUtf8(file), ToUtf8(cut));
    std::filesystem::resize_file(ToUtf8(cut), std::filesystem::file_size(ToUtf8(file)) / 2);
    for (const String& refused : {bad, cut, dir.File("missing.ap"), FromUtf8(dir.Path)}) {
        SCOPED_TRACE(ToUtf8(refused));
        EXPECT_THROW(other.LoadFromFile(refused), Exception);
        for (Integer i = 0; i < 3; ++i) EXPECT_EQ(other.Frame(i)->lvMethodStatistics->RowCount(), rows[i]);
        EXPECT_EQ(other.Caption(), Application()->Title() + u" Profiler [" + file + u"]");
        other.UpdateActionStates();
        EXPECT_TRUE(other.actSave->Enabled());
    }
    // what is shown is still whole: it saves as it was opened
    const String again = dir.File("again.ap");
    other.SaveToFile(again);
    EXPECT_EQ(std::filesystem::file_size(ToUtf8(again)), std::filesystem::file_size(ToUtf8(file)));

    // statistics of the live recording drop the file from the caption
    other.actStart->Execute();
    Work(fService, 1);
    other.actStop->Execute();
    EXPECT_EQ(other.Caption(), Application()->Title() + u" Profiler");

    // so do statistics of nothing recorded: the saved file's rows and name go
    ASSERT_EQ(Form->Caption(), Application()->Title() + u" Profiler [" + file + u"]");
    Form->UpdateActionStates();
    ASSERT_TRUE(Form->actShowStatistics->Enabled());
    Form->actShowStatistics->Execute();
    EXPECT_EQ(Form->Caption(), Application()->Title() + u" Profiler");
    EXPECT_EQ(Rows(0), 0);
}

// A long profile is written in many small pieces, by the form and by a result view's list: the cost of
// either save grows in proportion to its size.
TEST_F(FormTest, SavingALongProfileAndItsListCostsInProportionToTheirSize) {
    const Integer methods = 1000;
    const String longName(3000, u'm');
    Form->actStart->Execute();
    for (Integer i = 0; i < methods; ++i)
        TQxProfilerScope call(fService->GetBOProfiler(), u"TFoo", longName + IntToStr(i));
    Form->actStop->Execute();
    ASSERT_GE(Rows(0), methods);
    TempFolder dir;
    TQxProfilingHandlerFrame* view = Form->Frame(0);
    const struct {
        const char* Name;
        std::string File;
        std::function<void(const String&)> Save;
    } saves[] = {
        {"the profile", "long.ap", [&](const String& AFile) { Form->SaveToFile(AFile); }},
        {"the list", "long.csv", [&](const String& AFile) { view->SaveListToFile(view->lvMethodStatistics, AFile); }},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.Name);
        const String file = dir.File(save.File);
        const auto started = ThreadCpuTime();
        save.Save(file);
        const auto spent = ThreadCpuTime() - started;
        EXPECT_LT(spent, std::chrono::seconds(3));
        EXPECT_GT(std::filesystem::file_size(ToUtf8(file)), uintmax_t(methods) * 3000);
    }
}

TEST_F(FormTest, SwitchingTabsKeepsThreadSortAndWidths) {
    Form->actStart->Execute();
    Record();
    Form->actStop->Execute();
    TQxProfilingHandlerFrame* first = Form->Frame(0);
    TQxProfilingHandlerFrame* second = Form->Frame(1);
    first->SelectThread(2);
    const Integer key = first->MethodsList()->GetSelectKeys();
    first->SortByColumn(first->lvMethodStatistics, 3);
    first->lvMethodStatistics->Header()->Column(0)->Width = 222;
    first->lvCallers->Header()->Column(1)->Width = 55;
    first->lvChildrenCalls->Header()->Column(2)->Width = 66;
    Form->pgcGroupBy->QxSetActivePage(Form->tabAreaMethod);
    EXPECT_EQ(second->MethodsList()->GetSelectKeys(), key);
    EXPECT_EQ(second->ThreadKeys()[2], key);
    EXPECT_EQ(second->MethodsList()->GetSort(), first->MethodsList()->GetSort());
    EXPECT_EQ(second->lvMethodStatistics->Header()->Column(0)->Width, 222);
    EXPECT_EQ(second->lvCallers->Header()->Column(1)->Width, 55);
    EXPECT_EQ(second->lvChildrenCalls->Header()->Column(2)->Width, 66);
    for (Integer r = 1; r < second->lvMethodStatistics->RowCount(); ++r)
        EXPECT_GE(second->EntryAt(second->lvMethodStatistics, r - 1)->GetNumberOfCalls(),
                  second->EntryAt(second->lvMethodStatistics, r)->GetNumberOfCalls());
}

TEST_F(FormTest, PictureOfTheProfilingView) {
    Form->actStart->Execute();
    Record();
    Form->actStop->Execute();
    TQxProfilingHandlerFrame* view = Form->Frame(0);
    view->actShowCallers->Execute();
    view->actShowChildrenCalls->Execute();
    for (Integer r = 0; r < view->lvMethodStatistics->RowCount(); ++r)
        if (view->lvMethodStatistics->CellText(r, 0) == u"PA.TFoo.Load") {
            view->lvMethodStatistics->SelectRow(r);
            break;
        }
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 1100, 720);
    Form->UpdateActionStates();
    // the pages follow the page control's new size, and the panes stack from the callers to the detail
    EXPECT_LE(Form->tabAreaClassMethod->Left() + Form->tabAreaClassMethod->Width(), Form->pgcGroupBy->Width());
    EXPECT_LE(Form->tabAreaClassMethod->Top() + Form->tabAreaClassMethod->Height(), Form->pgcGroupBy->Height());
    EXPECT_LT(view->pnCallers->Top(), view->pnRest->Top());
    EXPECT_GT(view->pnMethods->Height(), 100);
    EXPECT_LT(view->pnMethods->Top() + view->pnMethods->Height(), view->pnChildren->Top() + 1);
    EXPECT_GT(view->pnMethodDetail->Top(), view->pnUpper->Top() + view->pnUpper->Height() - 1);
    const auto file = std::filesystem::temp_directory_path() / "kb_profiling_view.png";
    SaveControlPicture(Form.get(), FromUtf8(file.string()));
    EXPECT_TRUE(std::filesystem::exists(file));
}
