// The profiler's tool window: starts, pauses and stops recording, limits it to listed threads, turns the
// recording into statistics shown in three groupings, and saves and opens profile files ("*.ap"). The
// threads editor is the small dialog that lists the thread ids to record.
#pragma once

#include "platform/vcl/Forms.h"
#include "controls/iShowWindowsACe.h"
#include "profiler/iProfilerACe.h"

class TAction;
class TActionList;
class TQCLButton;
class TQCLMemo;
class TQCLPageControl;
class TQCLPanel;
class TQCLTabSheet;
class TQCLToolBar;
class TQxProfilingHandlerFrame;
class TToolButton;

class IQxProfilingFile : public IInterface {
public:
    QX_INTERFACE_ID("{4E8B1C2A-7D3F-4A61-9E05-B2C7D8F1A934}")
    virtual void LoadFromFile(const String& AFileName) = 0;
};

class TfrmThreadsEditor : public TForm {
    QX_CLASS(TfrmThreadsEditor, TForm)
public:
    explicit TfrmThreadsEditor(TComponent* AOwner);

    TQCLMemo* memThreads = nullptr;
    TQCLPanel* pnBottom = nullptr;
    TQCLButton* btnOK = nullptr;
    TQCLButton* btnCancel = nullptr;

protected:
    void DoShow() override;
};

class TQxProfilingForm : public TForm, public IQxProfilingFile, public IQxToolForm {
    QX_CLASS(TQxProfilingForm, TForm)
public:
    explicit TQxProfilingForm(TComponent* AOwner);
    ~TQxProfilingForm() override;

    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    void ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) { fAppContext = AAppContext; }
    void Initialize();
    void BeforeShow();
    void LoadFromFile(const String& AFileName) override;
    // Writes the shown statistics as a profile file, whole or not at all.
    void SaveToFile(const String& AFileName);
    // The action list's update handler: the actions' states.
    void UpdateActionStates();

    String FileName() const { return fFileName; }
    TQxProfilingHandlerFrame* Frame(Integer AIndex) const;
    IPtr<IQxProfilerOutput> Output(Integer AIndex) const;
    TfrmThreadsEditor* ThreadsEditor() const { return fThreadsEdit; }

    TQCLToolBar* tbFuntions = nullptr;
    TQCLPageControl* pgcGroupBy = nullptr;
    TQCLTabSheet* tabAreaClassMethod = nullptr;
    TQCLTabSheet* tabAreaMethod = nullptr;
    TQCLTabSheet* tabArea = nullptr;
    TQCLTabSheet* tabCalls = nullptr;
    TQCLPanel* pnAreaClassMethod = nullptr;
    TQCLPanel* pnAreaMethod = nullptr;
    TQCLPanel* pnArea = nullptr;
    TActionList* alActions = nullptr;
    TAction* actStart = nullptr;
    TAction* actStop = nullptr;
    TAction* actPause = nullptr;
    TAction* actLoad = nullptr;
    TAction* actSave = nullptr;
    TAction* actShowStatistics = nullptr;
    TAction* actProfileThreads = nullptr;

protected:
    void CreateParams(TCreateParams& AParams) override;

private:
    void actStartExecute(TObject* Sender);
    void actStopExecute(TObject* Sender);
    void actPauseExecute(TObject* Sender);
    void actLoadExecute(TObject* Sender);
    void actSaveExecute(TObject* Sender);
    void actShowStatisticsExecute(TObject* Sender);
    void actProfileThreadsExecute(TObject* Sender);
    void ActionListUpdate(TBasicAction* AAction, bool& AHandled);
    void FormClose(TObject* Sender, TCloseAction& AAction);
    void FormActivate(TObject* Sender);
    void PageChanging(TObject* Sender, bool& AAllowChange);
    void PageChange(TObject* Sender);
    void DisposeOutputs();
    void ShowOutputs();
    void UpdateCaption();
    TQxProfilingHandlerFrame* ActiveFrame() const;

    IPtr<IQxApplicationContext> fAppContext;
    IPtr<IQxProfilingHandler> fProfilerHandler;
    IPtr<IQxProfilerOutput> fOutputAreaClassMethod, fOutputAreaMethod, fOutputArea;
    TQxProfilingHandlerFrame* fFrameAreaClassMethod = nullptr;
    TQxProfilingHandlerFrame* fFrameAreaMethod = nullptr;
    TQxProfilingHandlerFrame* fFrameArea = nullptr;
    bool fFirstStop = false;
    String fFileName;
    TQxProfilingHandlerFrame* fLastActivateFrame = nullptr;
    TfrmThreadsEditor* fThreadsEdit = nullptr;
};

// A profiling form connected to a service's context and initialised; the service owns it.
TQxProfilingForm* CreateProfilingForm(const IPtr<IQxApplicationContext>& AAppContext);
void ShowProfilingForm(TQxProfilingForm* AForm);
// The start-up of the profiler's views: the decoding areas replace the plain ones of their codes, and a
// service's ShowControlForm shows its own profiling form, which it frees when it is disposed. The
// finalisation undoes both.
void InitializeProfilerViews();
void FinalizeProfilerViews();
