#include "controls/uQCLDialogs.h"
#include "controls/uQxInputDialog.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "controls/iShowWindowsACe.h"
#include "controls/uHelperTWinControl.h"
#include "frame/iInteractiveACe.h"
#include "frame/uObjects.h"
#include "profiler/iProfilerACe.h"
#include "system/iAppContext.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/SysInfo.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/AppExceptions.h"
#include "system/uLogs.h"


namespace {

TQxCustomLog* WindowsInfo() { return GetNamedLog(u"WindowsInfo"); }

TQxCustomLog* ModalWindows() {
    TQxCustomLog* log = GetNamedLog(u"ModalWindows");
    return log && log->Active() ? log : nullptr;
}

// The user-interaction profiler, fetched once from the top application context and kept once found.
IPtr<IQxProfiler> UserInteractionProfiler() {
    static std::mutex lock;
    static IPtr<IQxProfiler> cached;
    std::lock_guard<std::mutex> guard(lock);
    if (!cached)
        if (IPtr<IQxProfilerACe> profiler = AppContextSupports<IQxProfilerACe>(GetTopAppContext()))
            cached = profiler->GetUserInteractionProfiler();
    return cached;
}

// The interactive check; the installed check of the runtime's callers comes after the service's.
void CheckCanShow(const String& AText, IQxCannotShowFormErrorMessage* AForm) {
    CheckCanShowWindow(AText, AForm);
    if (QCLMessageBox::TCanShowWindowCheck check = QCLMessageBox::CanShowWindowCheck()) check(AText);
}

// Undoes the changes of a modal showing in reverse order, also when the modal loop raises.
class TUndoList {
public:
    ~TUndoList() {
        for (auto it = fSteps.rbegin(); it != fSteps.rend(); ++it) {
            try {
                (*it)();
            } catch (...) {
                // one failing step must not keep the others from running
            }
        }
    }
    void Add(std::function<void()> AStep) { fSteps.push_back(std::move(AStep)); }

private:
    std::vector<std::function<void()>> fSteps;
};

// A component as long as it lives: work run around it may free it (a dialog's answer its parent form, a
// rebuild the control it ran on), and then nothing is undone on it.
template <class T> class TLivingWatch : public TComponent {
public:
    explicit TLivingWatch(T* AObject) : TComponent(nullptr), fObject(AObject) {
        if (fObject) fObject->FreeNotification(this);
    }
    ~TLivingWatch() override {
        if (fObject) fObject->RemoveFreeNotification(this);
    }
    T* Living() const { return fObject; }

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override {
        TComponent::Notification(AComponent, AOperation);
        if (AOperation == opRemove && AComponent == fObject) fObject = nullptr;
    }

private:
    T* fObject;
};

} // namespace

TCustomForm* QCLDialog::GetParentForm(TControl* AControl) {
    QX_ASSERT(AControl != nullptr);
    for (TControl* c = AControl; c; c = c->Parent())
        if (auto* f = dynamic_cast<TCustomForm*>(c)) return f;
    QX_ASSERT(false);
    return nullptr;
}

Integer QCLDialog::ShowModal(TCustomForm* AForm, TControl* AParentControl) {
    return ShowModal(AForm, GetParentForm(AParentControl));
}

Integer QCLDialog::ShowModal(TCustomForm* AForm, TCustomForm* AParentForm) {
    QX_ASSERT(AForm != nullptr);
    if (GetCurrentThreadId() != MainThreadID()) {
        // forms and their windows live on the main thread: the whole showing runs there while this
        // thread waits, its own wait window suspended
        CheckCanShow(AForm->Caption() + u" (" + AForm->ClassName() + u")",
                     FormInterface<IQxCannotShowFormErrorMessage>(AForm));
        CFxShowWindows::ModalDialogHandler(0, true);
        Integer result = 0;
        try {
            SynchronizeCall([&] { result = ShowModal(AForm, AParentForm); });
        } catch (...) {
            CFxShowWindows::ModalDialogHandler(0, false);
            throw;
        }
        CFxShowWindows::ModalDialogHandler(0, false);
        return result;
    }
    IPtr<IQxProfiler> profiler = UserInteractionProfiler();
    if (profiler) profiler->EnterProc(u"QCLDialog", u"QxShowModal", nullptr);
    TUndoList undo;
    if (profiler) undo.Add([profiler] { profiler->ExitProc(u"QCLDialog", u"QxShowModal", nullptr); });
    const String logText = String(u"QCLDialog") + u".QxShowModal";
    CFxLog::Log(WindowsInfo(), llEnter, logText);
    undo.Add([logText] { CFxLog::Log(WindowsInfo(), llLeave, logText); });

    CheckCanShow(AForm->Caption() + u" (" + AForm->ClassName() + u")",
                 FormInterface<IQxCannotShowFormErrorMessage>(AForm));

    TApplication* app = Application();
    const HWND appWnd = app->Handle();
    const bool hideApp = IsWindowVisible(appWnd) && AParentForm == WithoutPopupParentForm;
    if (auto* f = FormInterface<IQxShowWithoutPopupForm>(AForm))
        f->SetShowWithoutPopupForm(AParentForm == WithoutPopupParentForm);
    if (auto* f = FormInterface<IQxShowTopMostForm>(AForm)) f->SetShowTopMostForm(AParentForm == TopMostParentForm);
    TCustomForm* parent = IsParentFormSentinel(AParentForm) ? nullptr : AParentForm;

    if (ModalWindows()) ModalWindows()->EnterSection(u"QxShowModal", logInfo);
    undo.Add([] {
        if (ModalWindows()) ModalWindows()->LeaveSection(u"QxShowModal", logInfo);
    });
    if (ModalWindows()) ModalWindows()->WriteEventFmt(logInfo, u"FormClass: %s", {AForm->ClassName()});
    if (parent && ModalWindows()) ModalWindows()->WriteEventFmt(logInfo, u"ParentFormClass: %s", {parent->ClassName()});
    QX_ASSERT(parent != AForm);

    if (parent) {
        if (auto* redirect = FormInterface<IQxParentFormRedirect>(parent)) parent = redirect->GetRealParentForm(true);
        // a hidden parent that owns a control of a visible form: that form is the parent; a control on the dialog
        // itself names no other form (the dialog is never its own parent)
        if (parent && !parent->Visible() && parent->ComponentCount() > 0) {
            for (Integer i = 0; i < parent->ComponentCount(); ++i)
                if (auto* c = dynamic_cast<TControl*>(parent->Components(i))) {
                    TCustomForm* top = nullptr;
                    for (TControl* p = c; p; p = p->Parent())
                        if (auto* f = dynamic_cast<TCustomForm*>(p)) top = f;
                    if (top && top != AForm) parent = top;
                    break;
                }
        }
    }

    // the set-up runs handlers (the form's own as its window is made anew and as it is placed, the parent's as its
    // window is made and veiled): one may free the form, which is then not shown and answers as a modal form that
    // its handler freed; a freed parent is no parent to show over
    const TSurvival formAlive(AForm);
    auto parentWatch = std::make_shared<TLivingWatch<TCustomForm>>(parent);
    auto goesOn = [&] {
        parent = parentWatch->Living();
        return static_cast<bool>(formAlive);
    };

    // the dialog look; only the border style is given back, to a form its own handlers (its OnDeactivate as it
    // ends, say) or its owner's did not free
    const TFormBorderStyle borderStyle = AForm->BorderStyle();
    undo.Add([AForm, formAlive, borderStyle] {
        if (formAlive) AForm->SetBorderStyle(borderStyle);
    });
    if (borderStyle == bsSingle || borderStyle == bsToolWindow) AForm->SetBorderStyle(bsDialog);
    else if (borderStyle == bsSizeToolWin) AForm->SetBorderStyle(bsSizeable);
    if (!goesOn()) return mrCancel;
    AForm->SetBorderIcons(TBorderIcons{biSystemMenu});
    if (!goesOn()) return mrCancel;
    AForm->SetPopupMode(pmExplicit);
    if (auto* custom = FormInterface<IQxCutomModalDialog>(AForm)) custom->DialogLoadProperties();
    if (!goesOn()) return mrCancel;

    if (AForm->Position() == poDefaultPosOnly) AForm->SetPosition(poScreenCenter);
    if (AForm->Position() == poScreenCenter) {
        AForm->SetPosition(poDesigned);
        TControl* anchor = parent ? static_cast<TControl*>(parent) : AForm;
        const TPoint topLeft = anchor->Parent() ? anchor->Parent()->ClientToScreen(TPoint{anchor->Left(), anchor->Top()})
                                                : TPoint{anchor->Left(), anchor->Top()};
        const TRect work = Screen()->MonitorFromPoint(topLeft).WorkareaRect;
        AForm->SetBounds(work.Left + (work.Width() - AForm->Width()) / 2,
                         work.Top + (work.Height() - AForm->Height()) / 2, AForm->Width(), AForm->Height());
        if (!goesOn()) return mrCancel;
    }

    HWND popupWnd = parent ? parent->Handle() : 0;
    if (!goesOn()) return mrCancel;
    if (!parent) popupWnd = 0;
    if (parent)
        CFxLog::Log(WindowsInfo(), llDebug, u"PopupParent: %s, handle: %d",
                       {parent->ClassName(), Int64(popupWnd)});
    CFxShowWindows::ModalDialogHandler(popupWnd, true);
    undo.Add([popupWnd] { CFxShowWindows::ModalDialogHandler(popupWnd, false); });
    if (hideApp) {
        CFxShowWindows::HideAppOnTaskBar(appWnd);
        undo.Add([appWnd] {
            CFxShowWindows::ShowAppOnTaskBar(appWnd);
            // it was visible before the dialog hid it
            if (IsWindow(appWnd)) ShowWindow(appWnd, SW_SHOWNA);
        });
    }
    const HWND formWnd = AForm->Handle();
    if (!goesOn()) return mrCancel;
    CFxLog::Log(WindowsInfo(), llDebug, u"ShowModal: %s, handle: %d", {AForm->ClassName(), Int64(formWnd)});
    const NativeInt appExStyle = CFxShowWindows::GetAppExtStyle();
    undo.Add([appExStyle] { CFxShowWindows::SetAppExtStyle(appExStyle); });

    // the steps of the undo list share the watch, so that it watches until the last of them has run
    if (parent) undo.Add([parentWatch, AForm, formAlive, parent] {
        // a freed parent is no popup parent the form could show over again; a parent that owned the form took
        // it along
        if (formAlive && !parentWatch->Living() && AForm->PopupParent() == parent) AForm->SetPopupParent(nullptr);
    });
    if (parent && !FormInterface<IQxNoVeilForm>(AForm)) {
        IPtr<IQxApplicationContext> context = GetTopAppContext();
        if (context) {
            TWinControlHelper::BlurDialog(parent, context);
            undo.Add([parentWatch] {
                if (TCustomForm* living = parentWatch->Living()) TWinControlHelper::UnblurDialog(living);
            });
            if (!goesOn()) return mrCancel;
        }
    }

    AForm->SetPopupParent(parent);
    return AForm->ShowModal();
}

Integer QCLDialog::ShowModal(TQxForm* AForm, TQxForm* AParentForm) {
    QX_ASSERT(AForm != nullptr);
    if (auto* form = dynamic_cast<TCustomForm*>(AForm)) {
        // a sentinel is no object to ask for its class
        auto* sentinel = reinterpret_cast<TCustomForm*>(AParentForm);
        return ShowModal(form, IsParentFormSentinel(sentinel) ? sentinel : dynamic_cast<TCustomForm*>(AParentForm));
    }
    TInteractionQuestion q;
    q.Kind = TInteractionKind::ikModalDialog;
    q.Caption = AForm->Name();
    q.Text = AForm->ClassName();
    const String what = u"QCLDialog.ShowModal " + q.Text + u" " + q.Caption;
    CFxLog::Log(GetSysLog(), llEnter, what);
    try {
        CheckCanShow(q.Caption + u" (" + q.Text + u")", nullptr);
        CFxShowWindows::ModalDialogHandler(0, true);
        Integer result;
        try {
            result = AskInteraction(q);
        } catch (...) {
            CFxShowWindows::ModalDialogHandler(0, false);
            throw;
        }
        CFxShowWindows::ModalDialogHandler(0, false);
        CFxLog::Log(GetSysLog(), llLeave, what + u" = " + IntToStr(result));
        return result;
    } catch (...) {
        CFxLog::Log(GetSysLog(), llLeave, what + u" failed");
        throw;
    }
}

// ---- Anti-flicker --------------------------------------------------------------------------------------------------
namespace {
std::unordered_set<TWinControl*>& AntiFlickerSet() {
    static std::unordered_set<TWinControl*> set;
    return set;
}

void SetRedraw(TWinControl* AControl, bool AOn) {
    if (SendMessage(AControl->Handle(), WM_SETREDRAW, AOn ? 1 : 0, 0) != 0)
        throw EQCLSetRedraw(u"Windows správa WM_SETREDRAW nie je podporovaná.");
}
} // namespace

bool CFxAntiFlicker::Active() { return !AntiFlickerSet().empty(); }

void CFxAntiFlicker::Run(TWinControl* AControl, const std::function<void()>& AProc, bool AWithDisableRedraw,
                         bool AWithDisableAlign) {
    if (!AControl) {
        AProc();
        return;
    }
    // the configuration file can switch the suspended redrawing off ("AntiFlickerRedrawWindow")
    const bool withRedraw = AWithDisableRedraw && TalmyrSettings().AntiFlickerRedrawWindow &&
                            TWinControlHelper::IsOnVisiblePage(AControl);
    const bool added = AntiFlickerSet().insert(AControl).second;
    if (!added) {
        AProc();
        return;
    }
    auto* overrideAlign = QxControlIntf<IQCLControlOverrideAlign>(AControl);
    bool redrawOff = false, alignOff = false;
    const TLivingWatch<TWinControl> watch(AControl);
    auto after = [&] {
        if (!watch.Living()) { // freed by the work: nothing to enable again
            AntiFlickerSet().erase(AControl);
            return;
        }
        if (alignOff) {
            // the realign held so far runs the children's handlers, which may free the control
            if (!AControl->EnableAlign()) {
                AntiFlickerSet().erase(AControl);
                return;
            }
            if (overrideAlign) overrideAlign->AfterEnableAlign();
        }
        AntiFlickerSet().erase(AControl);
        if (redrawOff) {
            SetRedraw(AControl, true);
            RedrawWindow(AControl->Handle(), nullptr, nullptr, 0x495);
        }
    };
    try {
        if (withRedraw) {
            SetRedraw(AControl, false);
            redrawOff = true;
        }
        if (AWithDisableAlign) {
            if (overrideAlign) overrideAlign->BeforeDisableAlign();
            AControl->DisableAlign();
            alignOff = true;
        }
        AProc();
    } catch (...) {
        try {
            after();
        } catch (...) {
        }
        throw;
    }
    after();
}

void QCLCheckCanShowWindow(const String& AText) { CheckCanShow(AText, nullptr); }

Integer QCLDialog::Ask(TInteractionQuestion& q, const String& AClassName, String* AText) {
    CheckCanShow(q.Caption + u" (" + AClassName + u")", nullptr);
    q.Kind = TInteractionKind::ikModalDialog;
    CFxShowWindows::ModalDialogHandler(0, true);
    Integer result;
    try {
        result = AskInteraction(q, AText);
    } catch (...) {
        CFxShowWindows::ModalDialogHandler(0, false);
        throw;
    }
    CFxShowWindows::ModalDialogHandler(0, false);
    return result;
}

namespace {
TCustomForm* AsParentForm(TQxForm* AForm) {
    auto* sentinel = reinterpret_cast<TCustomForm*>(AForm);
    return IsParentFormSentinel(sentinel) ? sentinel : dynamic_cast<TCustomForm*>(AForm);
}

// The runtime's way to the input and choice dialogs.
bool InputDialogService(TQxForm* AParentForm, const String& ACaption, const String& ADescription, String& AValue,
                        Integer AEditMaxLength, Char APasswordChar, Integer AWidthAddition, Integer AHeightAddition,
                        Integer AHelpContext) {
    return QxInputDialog(AsParentForm(AParentForm), ACaption, ADescription, AValue, AHelpContext, AWidthAddition,
                         AEditMaxLength, AHeightAddition, APasswordChar);
}

Integer ChoiceDialogService(TQxForm* AParentForm, const String& ACaption, const std::vector<String>& AItems,
                            Integer ADefaultIndex, Integer AHelpContext, const String& AHints) {
    return QxChoiceDialog(AsParentForm(AParentForm), ACaption, AItems, ADefaultIndex, AHelpContext, AHints);
}
} // namespace

namespace {
using TShowProc = Integer (*)(const String&, const String&, QRLMessageBox::TMsgDlgType, QRLMessageBox::TMsgDlgButtons,
                              Integer, QRLMessageBox::TMsgDlgParams, bool, TQxForm*, Integer);
using TShowMessageProc = void (*)(const String&, const String&, QRLMessageBox::TMsgDlgType, bool, TQxForm*, Integer);
const TQxDialogServices gDialogServices{static_cast<Integer (*)(TQxForm*, TQxForm*)>(&QCLDialog::ShowModal),
                                        static_cast<TShowProc>(&QCLMessageBox::Show),
                                        static_cast<TShowMessageProc>(&QCLMessageBox::ShowMessage),
                                        &QCLMessageBox::ShowSimpleMessage, &InputDialogService, &ChoiceDialogService,
                                        &QCLMessageBox::ShowWithDetails};
}

namespace {
// An error raised in a handler, shown by the application in the framework's own box.
void ShowApplicationException(TObject*, const Exception& E) {
    QCLMessageBox::ShowMessage(ApplicationTitle(), E.Message(), QRLMessageBox::mdError, false, nullptr, 0);
}
} // namespace

void InitializeQCLDialogs() {
    RegisterDialogServices(&gDialogServices);
    SetApplicationExceptionHook(&ShowApplicationException);
}

void FinalizeQCLDialogs() {
    if (ApplicationExceptionHook() == &ShowApplicationException) SetApplicationExceptionHook(nullptr);
    RegisterDialogServices(nullptr);
}
