#include "controls/uQxMultiAction.h"

#include "controls/uQxInputDialog.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "profiler/iProfiler.h"
#include "profiler/iProfilerACe.h"
#include "system/iAppContext.h"

TQxMultiAction::TQxMultiAction(TComponent* AOwner) : TQCLMultiAction(AOwner) {}
TQxMultiAction::~TQxMultiAction() = default;

IQxProfiler* TQxMultiAction::Profiler() {
    if (!fProfiler)
        if (IPtr<IQxProfilerACe> ace = AppContextSupports<IQxProfilerACe>(GetAppContext()))
            fProfiler = ace->GetALAProfiler();
    return fProfiler.get();
}

namespace {

// Brackets one operation of the action in the profiler, when there is one before and after it. An action
// freed by its own run (its item closed what owns it) ends the bracket with what the start knew.
class TProfiledRun {
public:
    TProfiledRun(TQxMultiAction* AAction, IQxProfiler* (TQxMultiAction::*AProfiler)(), const char16_t* AMethod)
        : fAction(AAction), fHandle(AAction->QxHandle()), fGet(AProfiler), fMethod(AMethod) {
        if (IQxProfiler* p = (fAction->*fGet)()) {
            fName = fAction->Name();
            fEntered = IPtr<IQxProfiler>(p);
            p->EnterProc(fName, fMethod, nullptr);
        }
    }
    ~TProfiledRun() {
        try {
            if (TObject::QxFromHandle(fHandle) == fAction) {
                if (IQxProfiler* p = (fAction->*fGet)()) p->ExitProc(fAction->Name(), fMethod, nullptr);
            } else if (fEntered) {
                fEntered->ExitProc(fName, fMethod, nullptr);
            }
        } catch (...) {
        }
    }
    TProfiledRun(const TProfiledRun&) = delete;
    TProfiledRun& operator=(const TProfiledRun&) = delete;

private:
    TQxMultiAction* fAction;
    Int64 fHandle;
    IQxProfiler* (TQxMultiAction::*fGet)();
    const char16_t* fMethod;
    String fName;
    IPtr<IQxProfiler> fEntered;
};

} // namespace

bool TQxMultiAction::Execute() {
    TProfiledRun run(this, &TQxMultiAction::Profiler, u"Execute");
    return TQCLMultiAction::Execute();
}

void TQxMultiAction::ExecuteItem(Integer AIndex, bool AWithoutActionListCheck) {
    TProfiledRun run(this, &TQxMultiAction::Profiler, u"ExecuteItem");
    TQCLMultiAction::ExecuteItem(AIndex, AWithoutActionListCheck);
}

TQCLCustMultiAction::TQCLMultiMenuControl* TQxMultiAction::CreateMultiMenuControl(TComponent* AOwner) {
    return new TQxMultiMenuControl(AOwner);
}

namespace {

// The form the control sits on, else the form that owns it (a menu's control has no parent); may be nil.
TCustomForm* FormOf(TControl* AControl) {
    for (TControl* c = AControl; c; c = c->Parent())
        if (auto* f = dynamic_cast<TCustomForm*>(c)) return f;
    for (TComponent* c = AControl->Owner(); c; c = c->Owner())
        if (auto* f = dynamic_cast<TCustomForm*>(c)) return f;
    return nullptr;
}

} // namespace

void TQxMultiAction::TQxMultiMenuControl::Choice() {
    std::vector<String> items;
    for (Integer i = 0; i < Items()->Count(); ++i) items.push_back(Items()->Strings(i));
    String hint;
    if (auto* a = dynamic_cast<TCustomAction*>(Action())) hint = a->Hint();
    Integer index = 0;
    if (auto* m = dynamic_cast<TQCLCustMultiAction*>(Action())) index = m->ExecuteItem_Index();
    const Integer chosen = QxChoiceDialog(FormOf(this), Caption(), items, index, 0, hint);
    if (chosen >= 0) ClickIndex(this, chosen);
}

void InitializeQxMultiAction() { RegisterClass<TQxMultiAction>(); }
