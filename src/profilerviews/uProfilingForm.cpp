/*
 * Runs the profiler's window: the actions drive the profiling handler, and each finished recording
 * becomes three outputs, one for the frame on each visible tab. The finest grouping is exported
 * from the handler, and the two coarser ones are then worked out from that output. Opening a file
 * replaces the same three outputs. The frames show lists that belong to the outputs, so they drop
 * their data before an output is disposed. Initialize needs the application context, and it
 * creates the frames that showing or opening a profile relies on. The start-up functions at the
 * end register the area factories and the hook through which the profiler service makes and shows
 * this window.
 */
#include "profilerviews/uProfilingForm.h"

#include <memory>

#include "controls/iQCLFileDialogs.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLMemo.h"
#include "controls/uQCLPageControl.h"
#include "controls/uQCLPanel.h"
#include "controls/uQCLToolBar.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ToolBar.h"
#include "profiler/iProfilerAreas.h"
#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerStatistics.h"
#include "profilerviews/rProfilerClassAreas.h"
#include "profilerviews/rProfilerPSAWrapper.h"
#include "profilerviews/rProfilerSCRWrapper.h"
#include "profilerviews/rProfilerSRVWrapper.h"
#include "profilerviews/rProfilerTCPWrapper.h"
#include "profilerviews/uProfilingHandlerFrame.h"
#include "runtime/iDisposable.h"
#include "system/uFileUtils.h"
#include "system/uQRLMemoryStream.h"

namespace {

constexpr Word cVK_F1 = 0x70, cVK_F2 = 0x71, cVK_F3 = 0x72, cVK_F4 = 0x73;
// Pairs of description and mask, separated by bars. The filter index 1 that both dialogs use picks
// the first pair, *.ap.
const char16_t* const cProfileFilter = u"Súbory profilera (*.ap)|*.ap|Všetky súbory (*.*)|*.*";

// The form's cursor is the hourglass while it runs, the previous one afterwards (also on errors).
class TFormHourGlass {
public:
    // The old cursor is read in the initialiser list, before the body replaces it.
    explicit TFormHourGlass(TControl* AForm) : fForm(AForm), fSaved(AForm->Cursor()) { fForm->SetCursor(crHourGlass); }
    ~TFormHourGlass() { fForm->SetCursor(fSaved); }

private:
    // Borrowed: the form must outlive the guard, because the destructor still writes to it.
    TControl* fForm;
    Integer fSaved;
};

// Disposes the output explicitly instead of just dropping one reference to it. The variable is
// passed by reference and cleared, so a second call on it does nothing.
void DisposeOutput(IPtr<IQxProfilerOutput>& AOutput) {
    if (AOutput) Dispose<IPtr<IQxProfilerOutput>>::Now(AOutput);
    AOutput = nullptr;
}

} // namespace

// ---- the threads editor

TfrmThreadsEditor::TfrmThreadsEditor(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"frmThreadsEditor");
    SetBorderStyle(bsDialog);
    SetCaption(u"Profiling threads");
    SetClientSize(234, 231);
    Font()->SetName(u"Tahoma");
    Font()->SetHeight(-11);
    pnBottom = new TQCLPanel(this);
    pnBottom->SetName(u"pnBottom");
    pnBottom->SetParent(this);
    pnBottom->SetAlign(alBottom);
    pnBottom->SetHeight(34);
    pnBottom->SetBevelOuter(bvNone);
    // A VCL panel takes its name as its caption, so the caption is emptied after the name is set.
    pnBottom->SetCaption(String());
    btnCancel = new TQCLButton(this);
    btnCancel->SetName(u"btnCancel");
    btnCancel->SetParent(pnBottom);
    btnCancel->SetCaption(u"Storno");
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCancel(true);
    // The 83 is the button's width of 75 plus a margin of 8. In a panel 234 wide Storno starts at
    // 151 and OK, 164 from the right edge, at 70, which leaves a gap of 6 between them. The right
    // anchors keep these distances.
    btnCancel->SetBounds(pnBottom->Width() - 83, 5, 75, 25);
    btnCancel->SetAnchors(TAnchors{akTop, akRight});
    btnOK = new TQCLButton(this);
    btnOK->SetName(u"btnOK");
    btnOK->SetParent(pnBottom);
    btnOK->SetCaption(u"OK");
    btnOK->SetModalResult(mrOk);
    btnOK->SetDefault(true);
    btnOK->SetBounds(pnBottom->Width() - 164, 5, 75, 25);
    btnOK->SetAnchors(TAnchors{akTop, akRight});
    // Holds one thread id per line. The editor lives as long as the profiling form, so the text
    // stays from one showing to the next, and actStartExecute reads it from here.
    memThreads = new TQCLMemo(this);
    memThreads->SetName(u"memThreads");
    memThreads->SetParent(this);
    memThreads->SetAlign(alClient);
}

void TfrmThreadsEditor::DoShow() {
    // OnShow may free the form
    const TSurvival self(this);
    TForm::DoShow();
    if (self && memThreads->CanFocus()) memThreads->SetFocus();
}

// ---- the profiling form

TQxProfilingForm::TQxProfilingForm(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"QxProfilingForm");
    SetClientSize(877, 515);
    SetWindowState(wsMaximized);
    Font()->SetName(u"MS Shell Dlg 2");
    Font()->SetHeight(-11);
    OnClose = TCloseEvent(this, &TQxProfilingForm::FormClose);
    OnActivate = TNotifyEvent(this, &TQxProfilingForm::FormActivate);

    alActions = new TActionList(this);
    // The states are worked out again at each update of the list, so the buttons follow a handler
    // that something else started or stopped.
    alActions->OnUpdate = TActionEvent(this, &TQxProfilingForm::ActionListUpdate);
    // Builds one action owned by the form and bound to a method of it. A shortcut of 0 means that
    // the action has none.
    auto action = [&](const String& AName, const String& ACaption, const String& AHint, TShortCut AShortCut,
                      void (TQxProfilingForm::*AExecute)(TObject*)) {
        auto* a = new TAction(this);
        a->SetName(AName);
        a->SetCaption(ACaption);
        a->SetHint(AHint);
        a->SetShortCut(AShortCut);
        a->OnExecute = TNotifyEvent(this, AExecute);
        a->SetActionList(alActions);
        return a;
    };
    actStart = action(u"actStart", u"Start", u"Start", ShortCut(cVK_F1, TShiftState{ssCtrl}), &TQxProfilingForm::actStartExecute);
    actStop = action(u"actStop", u"Stop", u"Stop", ShortCut(cVK_F2, TShiftState{ssCtrl}), &TQxProfilingForm::actStopExecute);
    actPause = action(u"actPause", u"Pause", String(), ShortCut(cVK_F3, TShiftState{ssShift}), &TQxProfilingForm::actPauseExecute);
    actLoad = action(u"actLoad", u"Open", u"Open file", ShortCut(u'O', TShiftState{ssCtrl}), &TQxProfilingForm::actLoadExecute);
    actSave = action(u"actSave", u"Save", u"Save to file", ShortCut(u'S', TShiftState{ssCtrl}), &TQxProfilingForm::actSaveExecute);
    actShowStatistics = action(u"actShowStatistics", u"Show statistics", u"Show", ShortCut(cVK_F4, TShiftState{ssCtrl}),
                               &TQxProfilingForm::actShowStatisticsExecute);
    actProfileThreads = action(u"actProfileThreads", u"Profiling threads", u"Edit  a threads by ID for profiling", 0,
                               &TQxProfilingForm::actProfileThreadsExecute);

    tbFuntions = new TQCLToolBar(this);
    tbFuntions->SetName(u"tbFuntions");
    tbFuntions->SetParent(this);
    tbFuntions->SetAlign(alTop);
    tbFuntions->SetShowCaptions(true);
    tbFuntions->SetList(true);
    tbFuntions->SetButtonHeight(26);
    tbFuntions->SetHeight(30);
    Integer n = 0, left = 0;
    // A null entry stands for a separator. The cast gives the braced list a single element type,
    // without which it would not compile.
    for (TAction* a : {actStart, actStop, actPause, (TAction*)nullptr, actProfileThreads, (TAction*)nullptr, actLoad,
                       actSave, (TAction*)nullptr, actShowStatistics}) {
        auto* b = new TToolButton(this);
        // Separators are counted too, so tbButton4 is the first separator and tbButton5 is the
        // button for the threads.
        b->SetName(u"tbButton" + IntToStr(++n));
        b->SetParent(tbFuntions);
        if (a) {
            b->SetAction(a);
            b->SetWidth(90);
        } else {
            b->SetStyle(tbsSeparator);
            b->SetWidth(8);
        }
        // the bar orders its buttons by their positions
        b->SetLeft(left);
        // With widths of 90 and 8 the buttons start at 0, 90, 180, 270, 278 and so on, which keeps
        // them in the order of the list.
        left += b->Width();
    }

    pgcGroupBy = new TQCLPageControl(this);
    pgcGroupBy->SetName(u"pgcGroupBy");
    pgcGroupBy->SetParent(this);
    pgcGroupBy->SetAlign(alClient);
    // Adds a page and, where APanel is given, a borderless panel that fills it and later hosts a
    // frame. A null APanel leaves the page empty.
    auto tab = [&](const String& AName, const String& ACaption, TQCLPanel** APanel, const String& APanelName) {
        auto* t = new TQCLTabSheet(this);
        t->SetName(AName);
        t->SetPageControl(pgcGroupBy);
        t->SetCaption(ACaption);
        if (APanel) {
            auto* p = new TQCLPanel(this);
            p->SetName(APanelName);
            p->SetParent(t);
            p->SetAlign(alClient);
            p->SetBevelOuter(bvNone);
            p->SetCaption(String());
            *APanel = p;
        }
        return t;
    };
    // The pages are added in the order of the indexes that Frame and Output take: 0, 1 and 2.
    tabAreaClassMethod = tab(u"tabAreaClassMethod", u"Group By Area, Class, Method", &pnAreaClassMethod, u"pnAreaClassMethod");
    tabAreaMethod = tab(u"tabAreaMethod", u"Group By Area, Method", &pnAreaMethod, u"pnAreaMethod");
    tabArea = tab(u"tabArea", u"Group By Area", &pnArea, u"pnArea");
    tabCalls = tab(u"tabCalls", u"Calls", nullptr, String());
    tabCalls->SetTabVisible(false);
    // Both handlers accept frames that are still null, so a page change before Initialize copies
    // nothing.
    pgcGroupBy->OnChanging = TTabChangingEvent(this, &TQxProfilingForm::PageChanging);
    pgcGroupBy->OnChange = TNotifyEvent(this, &TQxProfilingForm::PageChange);

    // Created without an owner, so the destructor has to delete it.
    fThreadsEdit = new TfrmThreadsEditor(nullptr);
}

// The frames go first, while the outputs behind their lists still exist, and the outputs follow.
// Each frame's own destructor calls Dispose again and finds everything already cleared.
TQxProfilingForm::~TQxProfilingForm() {
    for (TQxProfilingHandlerFrame** f : {&fFrameAreaClassMethod, &fFrameAreaMethod, &fFrameArea}) {
        if (*f) (*f)->Dispose();
        delete *f;
        *f = nullptr;
    }
    DisposeOutput(fOutputAreaClassMethod);
    DisposeOutput(fOutputAreaMethod);
    DisposeOutput(fOutputArea);
    delete fThreadsEdit;
}

// The pointer handed out is not counted: _AddRef and _Release just return -1, so holding it does
// not keep the form alive. For any other id the result is null and E_NOINTERFACE.
HRESULT TQxProfilingForm::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    // The cast matters: each interface is a separate base of the form at its own address, and a
    // plain this would point to the wrong one.
    if (iid == IQxProfilingFile::IID) *obj = static_cast<IQxProfilingFile*>(this);
    else if (iid == IQxToolForm::IID) *obj = static_cast<IQxToolForm*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

void TQxProfilingForm::CreateParams(TCreateParams& AParams) {
    TForm::CreateParams(AParams);
    CFxShowWindows::CreateRuntimePopupFormParams(this, AParams);
}

// Call it once, after ConnectToAppContext. The handler is taken from the context directly or,
// failing that, from the profiler service found there. If neither gives one, recording stays
// disabled but files can still be chosen for opening.
void TQxProfilingForm::Initialize() {
    fProfilerHandler = AppContextSupports<IQxProfilingHandler>(fAppContext);
    if (!fProfilerHandler) fProfilerHandler = Supports<IQxProfilingHandler>(AppContextSupports<IQxProfilerACe>(fAppContext));
    const std::pair<TQxProfilingHandlerFrame**, TQCLPanel*> views[] = {
        {&fFrameAreaClassMethod, pnAreaClassMethod}, {&fFrameAreaMethod, pnAreaMethod}, {&fFrameArea, pnArea}};
    for (const auto& [frame, panel] : views) {
        *frame = new TQxProfilingHandlerFrame(this);
        (*frame)->SetDockTo(panel);
        // The detail pane is kept in the finest grouping and hidden in the two coarser ones.
        if (*frame != fFrameAreaClassMethod) (*frame)->HideMethodDetail();
        (*frame)->Initialize();
    }
    pgcGroupBy->SetActivePageIndex(0);
    UpdateActionStates();
}

// The constructor sets no caption, so ShowProfilingForm calls this before each showing.
void TQxProfilingForm::BeforeShow() { UpdateCaption(); }

// Takes 0, 1 or 2 in the order of the tabs. Another index gives null, and so does a valid one
// before Initialize.
TQxProfilingHandlerFrame* TQxProfilingForm::Frame(Integer AIndex) const {
    switch (AIndex) {
    case 0: return fFrameAreaClassMethod;
    case 1: return fFrameAreaMethod;
    case 2: return fFrameArea;
    default: return nullptr;
    }
}

// Uses the same indexes as Frame. The result is null until statistics have been shown or a file
// opened.
IPtr<IQxProfilerOutput> TQxProfilingForm::Output(Integer AIndex) const {
    switch (AIndex) {
    case 0: return fOutputAreaClassMethod;
    case 1: return fOutputAreaMethod;
    case 2: return fOutputArea;
    default: return nullptr;
    }
}

// The first frame is the answer for every page but the other two, also when no page is active.
TQxProfilingHandlerFrame* TQxProfilingForm::ActiveFrame() const {
    if (pgcGroupBy->ActivePage() == tabAreaMethod) return fFrameAreaMethod;
    if (pgcGroupBy->ActivePage() == tabArea) return fFrameArea;
    return fFrameAreaClassMethod;
}

void TQxProfilingForm::FormActivate(TObject*) {
    if (TQxProfilingHandlerFrame* f = ActiveFrame()) f->ActivateView();
}

// Closing hides the window and keeps its statistics and thread list, so it can be shown again.
// Freeing it is left to its owner.
void TQxProfilingForm::FormClose(TObject*, TCloseAction& AAction) { AAction = caHide; }

// Runs while the old page is still the active one, which is the last chance to learn which frame
// is being left.
void TQxProfilingForm::PageChanging(TObject*, bool&) { fLastActivateFrame = ActiveFrame(); }

// Hands the settings of the frame just left to the one now shown. The remembered frame is then
// cleared, so it serves one page change only.
void TQxProfilingForm::PageChange(TObject*) {
    TQxProfilingHandlerFrame* now = ActiveFrame();
    if (now && fLastActivateFrame && now != fLastActivateFrame) now->UpdateSettings(fLastActivateFrame);
    fLastActivateFrame = nullptr;
}

// ---- actions

void TQxProfilingForm::ActionListUpdate(TBasicAction*, bool& AHandled) {
    UpdateActionStates();
    // Marks the update as dealt with, so VCL looks for no further handler for this action.
    AHandled = true;
}

void TQxProfilingForm::UpdateActionStates() {
    // Without a handler this is false: Start, Stop, Pause and the statistics are disabled, while
    // the thread list stays open to editing.
    const bool recording = fProfilerHandler && fProfilerHandler->GetEnabled();
    actStart->SetEnabled(fProfilerHandler && !recording);
    actProfileThreads->SetEnabled(!recording);
    actStop->SetEnabled(recording);
    actPause->SetEnabled(recording);
    // fFirstStop is set by the first pause, so there are no statistics to ask for before something
    // has been recorded.
    actShowStatistics->SetEnabled(fProfilerHandler && !recording && fFirstStop);
    // a profile file holds all three groupings: saving needs every one of them
    actSave->SetEnabled(fOutputAreaClassMethod && fOutputAreaMethod && fOutputArea);
    actLoad->SetEnabled(true);
}

// Hands the listed threads to the handler before it starts, so they are in place when recording
// begins. An empty list adds none.
void TQxProfilingForm::actStartExecute(TObject*) {
    TStrings* lines = fThreadsEdit->memThreads->Lines();
    for (Integer i = 0; i < lines->Count(); ++i) {
        Int64 value = 0;
        // A line that is no number counts as 0 and is skipped below, so blank lines do no harm.
        if (!TryStrToInt64(Trim(lines->Strings(i)), value)) value = 0;
        // Keeps the low 32 bits: 4294967297 becomes 1, and 4294967296 becomes 0 and is skipped.
        const Cardinal thread = Cardinal(uint64_t(value) & 0xFFFFFFFFu);
        if (thread != 0) fProfilerHandler->AddEnabledThread(thread);
    }
    fProfilerHandler->Start();
    UpdateActionStates();
}

// Stops the handler but leaves the shown statistics alone. Start can be used again afterwards.
void TQxProfilingForm::actPauseExecute(TObject*) {
    fProfilerHandler->Stop();
    fFirstStop = true;
    UpdateActionStates();
}

// Stop is a pause followed by the statistics. The states are refreshed in between because
// actShowStatistics is enabled only once recording has ended and fFirstStop is set.
void TQxProfilingForm::actStopExecute(TObject*) {
    actPause->Execute();
    UpdateActionStates();
    actShowStatistics->Execute();
}

// The frames let go of their lists before the outputs that own them are disposed. The null test
// covers a form that was not initialised.
void TQxProfilingForm::DisposeOutputs() {
    for (TQxProfilingHandlerFrame* f : {fFrameAreaClassMethod, fFrameAreaMethod, fFrameArea})
        if (f) f->DisposeData();
    DisposeOutput(fOutputAreaClassMethod);
    DisposeOutput(fOutputAreaMethod);
    DisposeOutput(fOutputArea);
}

// Needs the frames, so Initialize must have run before statistics are shown or a file is opened.
void TQxProfilingForm::ShowOutputs() {
    fFrameAreaClassMethod->SetMethodsList(Supports<IQxMethodsList>(fOutputAreaClassMethod));
    fFrameAreaMethod->SetMethodsList(Supports<IQxMethodsList>(fOutputAreaMethod));
    fFrameArea->SetMethodsList(Supports<IQxMethodsList>(fOutputArea));
}

void TQxProfilingForm::actShowStatisticsExecute(TObject*) {
    // Kept in a local until its export succeeds. If the export raises, this output alone is
    // disposed and the profile on screen stays.
    IPtr<IQxProfilerOutput> recorded = CFxProfilerOutputStatistic::New(fProfilerHandler);
    try {
        Supports<IQxExportStatistics>(fProfilerHandler)
            ->ExportStatistics(Supports<IInterface>(recorded), ogbAreaClassMethod);
    } catch (...) {
        DisposeOutput(recorded);
        throw;
    }
    DisposeOutputs();
    fOutputAreaClassMethod = recorded;
    fOutputAreaMethod = CFxProfilerOutputStatistic::New(fProfilerHandler);
    // The source here is the finest grouping, not the handler, so all three views rest on the same
    // exported figures.
    Supports<IQxExportStatistics>(fOutputAreaClassMethod)
        ->ExportStatistics(Supports<IInterface>(fOutputAreaMethod), ogbAreaMethod);
    fOutputArea = CFxProfilerOutputStatistic::New(fProfilerHandler);
    Supports<IQxExportStatistics>(fOutputAreaClassMethod)->ExportStatistics(Supports<IInterface>(fOutputArea), ogbArea);
    ShowOutputs();
    // These figures come from a recording, so the name of a file opened or saved earlier must
    // leave the caption.
    fFileName = String();
    UpdateCaption();
    UpdateActionStates();
}

void TQxProfilingForm::actProfileThreadsExecute(TObject*) {
    // The memo is edited in place, so its text is kept here and put back on any answer but mrOk.
    const String kept = fThreadsEdit->memThreads->Text();
    // the dialog's handlers, or this form's as it is left, may free this form with its editor
    const TSurvival self(this);
    const Integer answer = QCLDialog::ShowModal(fThreadsEdit, this);
    if (self && answer != mrOk) fThreadsEdit->memThreads->SetText(kept);
}

void TQxProfilingForm::actLoadExecute(TObject*) {
    // The dialog has no owner and is freed on every way out, also when this form has gone while it
    // was open.
    std::unique_ptr<TQCLFileDialogForm> dialog(new TQCLFileDialogForm(nullptr, false));
    dialog->SetCaption(u"Otvoriť");
    dialog->DefaultExt = u"ap";
    dialog->Options = TOpenOptions{ofPathMustExist, ofFileMustExist};
    dialog->SetFolder(String());
    dialog->SetFilter(cProfileFilter, 1);
    // this form's handlers, as the dialog deactivates it, may free it
    const TSurvival self(this);
    // The guard is tested after the dialog returns, and before any member of this form is used.
    if (QCLDialog::ShowModal(dialog.get(), this) != mrOk || !self) return;
    LoadFromFile(dialog->FileName());
}

void TQxProfilingForm::LoadFromFile(const String& AFileName) {
    TFormHourGlass wait(this);
    // the file is read whole before anything goes: an open that is refused leaves the shown profile as it was
    TQRLMemoryStream stream;
    stream.LoadFromFile(AFileName);
    // Reading has to begin at the first byte, wherever loading left the position.
    stream.SetPosition(0);
    TQxProfile profile = CFxProfilerOutputStatistic::ReadProfile(fProfilerHandler, &stream, AFileName);
    // The new profile is complete by now, so the old outputs can go. From here the form holds the
    // three new ones and disposes them later.
    DisposeOutputs();
    fOutputAreaClassMethod = profile.ByAreaClassMethod;
    fOutputAreaMethod = profile.ByAreaMethod;
    fOutputArea = profile.ByArea;
    ShowOutputs();
    fFileName = AFileName;
    UpdateCaption();
    UpdateActionStates();
}

// All three groupings are required. The test comes before the cursor changes and before the file
// is touched.
void TQxProfilingForm::SaveToFile(const String& AFileName) {
    if (!fOutputAreaClassMethod || !fOutputAreaMethod || !fOutputArea)
        throw EProfiler(u"Nie je čo uložiť: štatistiky nie sú úplné.");
    TFormHourGlass wait(this);
    // a stream that grows in proportion to its size: the framework's grows by a fixed step and copied a long
    // profile over and over, so that the cost of saving grew with the square of its size
    TMemoryStream stream;
    CFxProfilerOutputStatistic::WriteProfile(TQxProfile{fOutputAreaClassMethod, fOutputAreaMethod, fOutputArea}, &stream);
    // The profile is first built in memory, so an error while composing it never reaches the file.
    WriteWholeFile(AFileName, stream.Memory(), size_t(stream.Size()));
    // Set only after the write has succeeded, so the caption does not name a file that was not
    // written.
    fFileName = AFileName;
    UpdateCaption();
}

void TQxProfilingForm::actSaveExecute(TObject*) {
    String name;
    Integer filterIndex = 1;
    // this form's handlers, as the dialog deactivates it, may free it
    const TSurvival self(this);
    // The dialog itself asks before an existing file is replaced, so SaveToFile does not ask
    // again.
    if (!TQCLSaveDialog::ExecuteDialog(cProfileFilter, u"ap", String(), String(),
                                       TOpenOptions{ofOverwritePrompt, ofPathMustExist}, filterIndex, name, this) ||
        !self)
        return;
    SaveToFile(name);
}

// With the title App and the file C:\p\a.ap the caption reads "App Profiler [C:\p\a.ap]". Without
// a file name the bracketed part is left out.
void TQxProfilingForm::UpdateCaption() {
    String caption = Application()->Title() + u" Profiler";
    if (!fFileName.empty()) caption += u" [" + fFileName + u"]";
    SetCaption(caption);
}

// ---- the service's form

TQxProfilingForm* CreateProfilingForm(const IPtr<IQxApplicationContext>& AAppContext) {
    // Held by the smart pointer until Initialize succeeds, so an error there frees the form. The
    // context is connected first because Initialize looks up the handler in it.
    std::unique_ptr<TQxProfilingForm> form(new TQxProfilingForm(nullptr));
    form->ConnectToAppContext(AAppContext);
    form->Initialize();
    return form.release();
}

void ShowProfilingForm(TQxProfilingForm* AForm) {
    AForm->BeforeShow();
    AForm->Show();
}

void InitializeProfilerViews() {
    // Each factory is registered under an area code and makes a new decoding area at each call.
    SetProfilerAreaFactory(u"BO", [] { return new TQxProfilerDecodingAreaBO; });
    SetProfilerAreaFactory(u"PA", [] { return new TQxProfilerDecodingAreaPSA; });
    SetProfilerAreaFactory(u"SCR", [] { return new TQxProfilerDecodingAreaSCR; });
    SetProfilerAreaFactory(u"TCP", [] { return new TQxProfilerDecodingAreaTCP; });
    SetProfilerAreaFactory(u"SRV", [] { return new TQxProfilerDecodingAreaAppServer; });
    SetProfilerAreaFactory(u"ROL", [] { return new TQxProfilerDecodingAreaRoll; });
    SetProfilerAreaFactory(u"DT", [] { return new TQxProfilerDecodingAreaDataSet; });
    // The first function makes the service's form and the second shows it. The cast in the second
    // relies on the form having come from the first.
    TQxProfilerACe::SetShowFormHook(
        {[](TQxProfilerACe& AService) -> TForm* { return CreateProfilingForm(AService.GetAppContext()); },
         [](TForm* AForm) { ShowProfilingForm(static_cast<TQxProfilingForm*>(AForm)); }});
}

void FinalizeProfilerViews() {
    TQxProfilerACe::SetShowFormHook({});
    // These must be the codes registered above: a code added there has to be added here as well,
    // or its factory stays registered.
    for (const char16_t* code : {u"BO", u"PA", u"SCR", u"TCP", u"SRV", u"ROL", u"DT"})
        SetProfilerAreaFactory(code, nullptr);
}
