/*
 * Runs the life of an embedded form: it is created and docked on first activation, then shown,
 * hidden, refreshed and given its settings. TQxFrame is the outer object and passes most calls to
 * one of three behaviours, for a form not yet created, visible or not visible. TNewAndDock stores
 * what the form will need and builds it in Execute; until then a null frame stands in its place.
 * One activate event is shared by all of them and carries work over to the next activation. The
 * dock, class and contexts should therefore be set before Activate.
 */
#include "composite/uFrame.h"

#include <functional>

#include "backend/iReposStorage.h"
#include "composite/uFrameActivateEvent.h"
#include "composite/uFrameBehaviorNotCreated.h"
#include "composite/uFrameBehaviorNotVisible.h"
#include "composite/uFrameBehaviorVisible.h"
#include "composite/uFrameContextContainer.h"
#include "composite/uFrameNull.h"
#include "datasets/uDataSetEventHandlers.h"
#include "frame/uSimpleIOC.h"
#include "persist/uParams.h"
#include "platform/db/DB.h"
#include "platform/vcl/Controls.h"
#include "runtime/iDisposable.h"

namespace {

// For interfaces the code cannot do without: it throws where Supports would return null. Optional
// interfaces are asked for with Supports and tested.
template <class I> IPtr<I> As(const IPtr<IInterface>& AObject) {
    IPtr<I> result = Supports<I>(AObject);
    if (!result) throw EIntfCastError(u"Interface not supported");
    return result;
}
template <class I, class T> IPtr<I> As(const IPtr<T>& AObject) { return As<I>(IPtr<IInterface>(AObject)); }

} // namespace

IPtr<IInterface> QxCreateFrameObject(const IPtr<IQxApplicationContext>& AAppContext, const TGUID& ACLSID) {
    // The application context must also be a component factory, otherwise the cast throws before
    // anything is made.
    const IPtr<IQxComponentFactory> factory = As<IQxComponentFactory>(AAppContext);
    IPtr<IInterface> made;
    factory->CreateComponent(ACLSID, made);
    return made;
}

// --- TQxFrame::TNewAndDock ---

class TQxFrame::TNewAndDock : public TQxInterfacedObject,
                              public IQxFrameControllerKeeper,
                              public IQxFrameControllerInjection,
                              public IQxFrameSetup,
                              public IQxContextualObject2,
                              public IQxContextualObject,
                              public IQxAppContext2,
                              public IQxAppContext,
                              public IQxDisposable,
                              public TQxFrame::INewAndDock {
    // Keeps the settings of a frame whose form may not exist yet, and owns the form from Execute
    // until a change of class or the disposal.
    QX_CLASS(TNewAndDock, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxFrameControllerKeeper, IQxFrameControllerInjection, IQxFrameSetup,
                  IQxContextualObject2, IQxContextualObject, IQxAppContext2, IQxAppContext, IQxDisposable,
                  TQxFrame::INewAndDock)
public:
    TNewAndDock();
    // the class's own disposal: a destructor reaches no override
    ~TNewAndDock() override { TNewAndDock::Dispose(); }
    void Execute(IPtr<IQxFrame>& AFrame) override;
    IPtr<IQxFrameActivateEvent> GetActivateEvent() override { return fActivateEvent; }
    void SetActivateEvent(const IPtr<IQxFrameActivateEvent>& AValue) override { fActivateEvent = AValue; }
    IPtr<IQxFrameController> GetFrameController() override { return fFrameController; }
    // Only stored, like the dock, data source and contexts below: Execute hands them to the form
    // it creates, and a form already made is not told of a later change.
    void SetFrameController(const IPtr<IQxFrameController>& AValue) override { fFrameController = AValue; }
    IPtr<IQxWinControl> GetDock() override { return fDock; }
    void SetDock(const IPtr<IQxWinControl>& AValue) override { fDock = AValue; }
    TDataSource* GetDataSource() override { return fDataSource; }
    void SetDataSource(TDataSource* AValue) override { fDataSource = AValue; }
    TGUID GetCLSID() override { return fCLSID; }
    // Unlike the other setters this one acts at once and disposes a form of the old class.
    void SetCLSID(const TGUID& AValue) override;
    IPtr<IQxFrameContextContainer> GetFrameContext() override { return fFrameContext; }
    TGUID GetDataConversionCLSID() override { return fDataConversionCLSID; }
    void SetDataConversionCLSID(const TGUID& AValue) override { fDataConversionCLSID = AValue; }
    IPtr<IQxFrameDataStamp> GetDataStamp() override { return fDataStamp; }
    void SetDataStamp(const IPtr<IQxFrameDataStamp>& AValue) override { fDataStamp = AValue; }
    void InitContext(const IPtr<IQxContext>& AContext) override { fContext = AContext; }
    IPtr<IQxContext> GetContext() override { return fContext; }
    void ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) override { fAppContext = AAppContext; }
    IPtr<IQxApplicationContext> GetAppContext() override { return fAppContext; }
    void Dispose() override;

private:
    void ReleaseForm();
    // Null until Execute has succeeded, and null again once the form is released; this is the test
    // for whether a form exists.
    IPtr<IQxFrameForm> fFrame;
    IPtr<IQxApplicationContext> fAppContext;
    IPtr<IQxContext> fContext;
    IPtr<IQxWinControl> fDock;
    IPtr<IQxFrameActivateEvent> fActivateEvent;
    // A plain pointer that is not owned: it is cleared in Dispose and never freed here, so the
    // data source has to outlive its use by the form.
    TDataSource* fDataSource = nullptr;
    IPtr<IQxFrameController> fFrameController;
    // Empty means not specified, and Execute refuses to run with it.
    TGUID fCLSID{};
    IPtr<IQxFrameContextContainer> fFrameContext;
    TGUID fDataConversionCLSID{};
    IPtr<IQxFrameDataStamp> fDataStamp;
};

namespace {

// The parts of a frame, made by name.
IQxSimpleIOC& FrameParts() {
    // Built on the first call and shared by all frames; it holds only the makers, and each maker
    // creates a new object when it runs.
    static const IPtr<IQxSimpleIOC> parts = [] {
        IPtr<IQxSimpleIOC> ioc = NewSimpleIOC();
        // The class has several interface bases, so the cast names the one through which it is
        // held as IInterface.
        ioc->RegisterType(u"NewAndDock", [] { return IPtr<IInterface>(static_cast<IQxDisposable*>(QxNew<TQxFrame::TNewAndDock>())); });
        ioc->RegisterType(u"NullFrame", [] { return IPtr<IInterface>(static_cast<IQxFrame*>(QxNew<TQxNullFrame>())); });
        ioc->RegisterType(u"ActivateEvent",
                          [] { return IPtr<IInterface>(static_cast<IQxFrameActivateEvent*>(QxNew<TQxFrameActivateEvent>())); });
        ioc->RegisterType(u"BehaviorNotCreated",
                          [] { return IPtr<IInterface>(static_cast<IQxFrameBehavior*>(QxNew<TQxFrameBehaviorNotCreated>())); });
        ioc->RegisterType(u"BehaviorVisible",
                          [] { return IPtr<IInterface>(static_cast<IQxFrameBehavior*>(QxNew<TQxFrameBehaviorVisible>())); });
        ioc->RegisterType(u"BehaviorNotVisible",
                          [] { return IPtr<IInterface>(static_cast<IQxFrameBehavior*>(QxNew<TQxFrameBehaviorNotVisible>())); });
        return ioc;
    }();
    return *parts;
}

IQxSimpleIOC& NewAndDockParts() {
    static const IPtr<IQxSimpleIOC> parts = [] {
        IPtr<IQxSimpleIOC> ioc = NewSimpleIOC();
        ioc->RegisterType(u"FrameContext", [] {
            return IPtr<IInterface>(static_cast<IQxFrameContextContainer*>(QxNew<TQxFrameContextContainer>()));
        });
        return ioc;
    }();
    return *parts;
}

} // namespace

// The frame context exists from the start, so callers can reach it before there is a form. It is
// kept when the class changes, and the next form receives the same one.
TQxFrame::TNewAndDock::TNewAndDock() : fFrameContext(IOCNew<IQxFrameContextContainer>(NewAndDockParts(), u"FrameContext")) {}

void TQxFrame::TNewAndDock::ReleaseForm() {
    if (!fFrame) return;
    // taken out while it goes (its disposal may come back here); a form that refuses to go stays
    const IPtr<IQxFrameForm> form = std::move(fFrame);
    // Set to null explicitly, so that a call coming back during the disposal finds no form and
    // does not dispose it twice.
    fFrame = nullptr;
    try {
        As<IQxDisposable>(form)->Dispose();
    } catch (...) {
        // Put back only if the place is still empty: a new form may have been stored while the old
        // one was failing to go.
        if (!fFrame) fFrame = form;
        throw;
    }
}

void TQxFrame::TNewAndDock::Execute(IPtr<IQxFrame>& AFrame) {
    // With a form in place nothing happens and AFrame is left as it is, so each activation may
    // call this.
    if (fFrame) return;
    if (fCLSID.IsEmpty()) throw ENewAndDock(u"Parameter ACLSID must be specified");
    const IPtr<IInterface> made = QxCreateFrameObject(fAppContext, fCLSID);
    IPtr<IQxFrame> frame;
    const IPtr<IQxFrameForm> form = As<IQxFrameForm>(made);
    try {
        frame = As<IQxFrame>(form);
        // The form gets its controller and contexts before it is docked, and its data source after
        // that, so AfterDocked finds everything in place.
        As<IQxFrameControllerInjection>(form)->SetFrameController(fFrameController);
        form->SetFrameContext(fFrameContext);
        // Both contexts are optional: a form that does not support the interface is simply not
        // given one.
        if (IPtr<IQxAppContext2> app = Supports<IQxAppContext2>(form)) app->ConnectToAppContext(fAppContext);
        if (IPtr<IQxContextualObject2> ctx = Supports<IQxContextualObject2>(form)) ctx->InitContext(fContext);
        form->Dock(fDock);
        form->SetDataSource(fDataSource);
        form->AfterDocked();
    } catch (...) {
        // a form that could not be set up is nobody's: release it (it may hold the controller and the
        // dock) and stay without a form, so that the next activation starts afresh
        if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(form)) d->Dispose();
        throw;
    }
    // Stored only after every step has succeeded; after a failure the field is still null and the
    // next call builds a new form.
    fFrame = form;
    // Arms the refresh on the shared event, whose Refresh step comes later in TQxFrame::Activate.
    fActivateEvent->SwitchRefreshOn();
    // Assigned last, so that after an exception the caller still holds the frame it had before.
    AFrame = frame;
}

void TQxFrame::TNewAndDock::SetCLSID(const TGUID& AValue) {
    if (AValue == fCLSID) return;
    // Comes before the assignment: if the old form refuses to go, the exception leaves the old
    // class in force together with its form.
    ReleaseForm();
    fCLSID = AValue;
}

void TQxFrame::TNewAndDock::Dispose() {
    // The form goes first, while the dock, controller and contexts it may use are still held. A
    // second call finds no form and only clears empty fields.
    ReleaseForm();
    fDataStamp = nullptr;
    fFrameContext = nullptr;
    fFrameController = nullptr;
    fDataSource = nullptr;
    fActivateEvent = nullptr;
    fDock = nullptr;
    fContext = nullptr;
    fAppContext = nullptr;
}

// --- TQxFrame ---

TQxFrame::TQxFrame() {
    IQxSimpleIOC& parts = FrameParts();
    // One event for the three behaviours and for TNewAndDock, so that what one of them switches on
    // is seen by the others.
    fActivateEvent = IOCNew<IQxFrameActivateEvent>(parts, u"ActivateEvent");
    fBehaviorNotCreated = IOCNew<IQxFrameBehavior>(parts, u"BehaviorNotCreated");
    fBehaviorNotCreated->SetActivateEvent(fActivateEvent);
    fBehaviorNotVisible = IOCNew<IQxFrameBehavior>(parts, u"BehaviorNotVisible");
    fBehaviorNotVisible->SetActivateEvent(fActivateEvent);
    fBehaviorVisible = IOCNew<IQxFrameBehavior>(parts, u"BehaviorVisible");
    fBehaviorVisible->SetActivateEvent(fActivateEvent);
    // Starting state: no form, and a null frame as the target of calls that arrive before the
    // first activation.
    fBehavior = fBehaviorNotCreated;
    fFrame = IOCNew<IQxFrame>(parts, u"NullFrame");
    fNewAndDock = IOCNew<INewAndDock>(parts, u"NewAndDock");
    fNewAndDock->SetActivateEvent(fActivateEvent);
    fHandlerOnAfterScroll = MakeIntf<IQxDataSetNotifyEventHandler, TQxDataSetNotifyEventHandler>(
        neAfterScroll, true, TDataSetNotifyEvent(this, &TQxFrame::HandleAfterScroll));
}

// the class's own disposal: a destructor reaches no override
TQxFrame::~TQxFrame() { TQxFrame::Dispose(); }

// The dock, data source, class and other set-up values live in TNewAndDock; the accessors further
// down all go through here.
IPtr<IQxFrameSetup> TQxFrame::Setup() { return As<IQxFrameSetup>(fNewAndDock); }

// A frame disposed under its own call (its form closed the dialog while it was activated or focused) is
// left alone by the steps that come back to it.
void TQxFrame::Activate() {
    if (!fNewAndDock) return;
    // Replaces the null frame on the first activation and after a change of class; at other times
    // the existing form is kept. If it throws, the behaviour below is not switched.
    fNewAndDock->Execute(fFrame);
    // Switched before the steps run, so GetActivated already answers true while the form is being
    // set up.
    fBehavior = fBehaviorVisible;
    // the form may close the dialog from any step, which disposes this frame: the steps after it are dropped
    const std::function<void()> steps[] = {
        [this] { fActivateEvent->SetName(fFrame); },
        [this] {
            if (IPtr<IQxFrameForm> form = Supports<IQxFrameForm>(fFrame)) form->ActivateDataSource();
        },
        [this] { fActivateEvent->LoadProperties(fFrame); },
        [this] { fActivateEvent->SetReadOnly(fFrame); },
        [this] { fActivateEvent->Refresh(fFrame); },
        [this] { fActivateEvent->Resync(fFrame); },
        [this] { fActivateEvent->SetFirstFocus(fFrame); },
        [this] { fBehavior->Activate(fFrame); },
    };
    for (const std::function<void()>& step : steps) {
        // Dispose clears both fields, so this test before each step notices it. If the form closes
        // the dialog while its properties are loaded, the read-only, refresh, resync, focus and
        // final activation steps do not run.
        if (!fActivateEvent || !fFrame) return;
        step();
    }
}

void TQxFrame::Deactivate() {
    if (!fFrame) return;
    // The behaviour may refuse by answering false, and the frame then stays as it is. The form is
    // kept when hidden, so the next Activate reuses it.
    if (fBehavior->Deactivate(fFrame)) fBehavior = fBehaviorNotVisible;
}

bool TQxFrame::GetActivated() { return fBehavior == fBehaviorVisible; }

void TQxFrame::FocusControl(TDataSource* ADataSource, const String& AFieldName, bool& AFocused) {
    // After disposal there is nothing to focus, and AFocused keeps the caller's value.
    if (!fFrame) return;
    fBehavior->FocusControl(Self(), fFrame, ADataSource, AFieldName, AFocused);
}

namespace {

// The dotted names of the page controls and tab sheets around the dock (the dock included). The tabbed
// path of a control starts only at a site form; on other forms it is empty, and frames of one name on
// different sheets of a dialog would then read and overwrite each other's settings.
String DockPath(const IPtr<IQxWinControl>& ADock) {
    if (!ADock) return String();
    // The tabbed path of the control has priority; the walk below is used only when that path is
    // empty.
    String path = ADock->TabbedParentPath();
    if (!path.empty()) return path;
    // Goes outward from the dock and puts each name in front, skipping other parents. A panel on
    // sheet tsMain of page control pcTabs gives pcTabs.tsMain.
    for (TControl* c = ADock->GetControl(); c; c = c->Parent())
        if (QxControlIntf<IQCLPageControl>(c) || QxControlIntf<IQCLTabSheet>(c))
            path = path.empty() ? c->Name() : c->Name() + u"." + path;
    return path;
}

} // namespace

// A frame named Orders in that dock gets the key pcTabs.tsMain.Orders. Without any path the key
// still starts with the dot, as .Orders. Renaming a frame, page control or sheet leads to another
// key, and settings stored under the old one are no longer found.
String TQxFrame::SettingsKey() { return DockPath(GetDock()) + u"." + GetName(); }

void TQxFrame::LoadProperties(TQxParameters* ACrate) {
    // Without a crate the behaviour is still called, with a null list.
    TQxParameters* list = nullptr;
    if (ACrate) {
        TQxParameters* frames = ACrate->GetOrCreateParam(dtList, u"Frames")->AsList();
        const String key = SettingsKey();
        TQxParameter* param = frames->ParamByName(key);
        // Conversion belongs to the first load under a key: the list made here is found by later
        // loads, which read it directly.
        if (!param) {
            param = frames->NewFromDataType(dtList, key);
            ConvertProperties(ACrate, param->AsList());
        }
        list = param->AsList();
    }
    fBehavior->LoadProperties(fFrame, list);
}

void TQxFrame::ConvertProperties(TQxParameters* ASettings, TQxParameters* AFrameSettings) {
    const TGUID clsid = GetDataConversionCLSID();
    // No conversion class means there is nothing to carry over, and the new list stays empty.
    if (clsid.IsEmpty()) return;
    const IPtr<IQxFrameDataConversion> conversion =
        As<IQxFrameDataConversion>(QxCreateFrameObject(GetAppContext(), clsid));
    conversion->Convert(ASettings, AFrameSettings);
}

void TQxFrame::SaveProperties(TQxParameters* ACrate) {
    QX_ASSERT(ACrate);
    TQxParameters* frames = ACrate->GetOrCreateParam(dtList, u"Frames")->AsList();
    // Uses the same key as LoadProperties. A list first made here counts as present there, so a
    // later load does not convert into it.
    TQxParameters* list = frames->GetOrCreateParam(dtList, SettingsKey())->AsList();
    fBehavior->SaveProperties(fFrame, list);
}

void TQxFrame::DatasetChangedOn(TDataSource* ADataSource, const IPtr<IQxDatasetEvents>& ADataset) {
    // Changes of other data sources do not concern this frame.
    if (ADataSource != GetDataSource() || !ADataset) return;
    // Follows scrolling while the source has a dataset; once it has none, the handler is taken off
    // again.
    if (ADataSource && ADataSource->DataSet()) ADataset->AddEvent(fHandlerOnAfterScroll);
    else ADataset->RemoveEvent(fHandlerOnAfterScroll);
}

void TQxFrame::HandleAfterScroll(TDataSet*) {
    // Goes through the current behaviour, so the answer to a scroll can differ between a visible,
    // a hidden and an uncreated form.
    if (fBehavior) fBehavior->Refresh(fFrame);
}

IPtr<IQxWinControl> TQxFrame::GetDock() { return Setup()->GetDock(); }
void TQxFrame::SetDock(const IPtr<IQxWinControl>& AValue) { Setup()->SetDock(AValue); }
TDataSource* TQxFrame::GetDataSource() { return Setup()->GetDataSource(); }
void TQxFrame::SetDataSource(TDataSource* AValue) { Setup()->SetDataSource(AValue); }
TGUID TQxFrame::GetCLSID() { return Setup()->GetCLSID(); }
IPtr<IQxFrameContextContainer> TQxFrame::GetFrameContext() { return Setup()->GetFrameContext(); }
TGUID TQxFrame::GetDataConversionCLSID() { return Setup()->GetDataConversionCLSID(); }
void TQxFrame::SetDataConversionCLSID(const TGUID& AValue) { Setup()->SetDataConversionCLSID(AValue); }
IPtr<IQxFrameDataStamp> TQxFrame::GetDataStamp() { return Setup()->GetDataStamp(); }
void TQxFrame::SetDataStamp(const IPtr<IQxFrameDataStamp>& AValue) { Setup()->SetDataStamp(AValue); }

void TQxFrame::SetCLSID(const TGUID& AValue) {
    // The same class keeps the present form, with its name and state.
    if (AValue == GetCLSID()) return;
    // the new form must get the name and the read-only state the old one had: the controller finds its
    // frames and their settings by that name
    const bool hadForm = fBehavior != fBehaviorNotCreated;
    // The name and the read-only state are read while the old frame is still in place, before the
    // null frame replaces it.
    const String name = GetName();
    const bool readOnly = GetReadOnly();
    // an old form that refuses to go keeps the frame as it was
    const IPtr<IQxFrameBehavior> oldBehavior = fBehavior;
    const IPtr<IQxFrame> oldFrame = fFrame;
    // Switched before the old form is disposed, so that calls coming back from its disposal meet
    // the null frame and not a form that is going.
    fBehavior = fBehaviorNotCreated;
    fFrame = IOCNew<IQxFrame>(FrameParts(), u"NullFrame");
    try {
        Setup()->SetCLSID(AValue);
    } catch (...) {
        fBehavior = oldBehavior;
        fFrame = oldFrame;
        throw;
    }
    // The new form is not made here but by the next Activate, whose steps then apply the saved
    // name and read-only state. Without an earlier form there is nothing to carry over.
    if (hadForm) {
        fActivateEvent->SwitchSetNameOn(name);
        fActivateEvent->TurnSetReadOnlyOn(readOnly);
    }
}

IPtr<IQxFrameController> TQxFrame::GetFrameController() {
    return As<IQxFrameControllerKeeper>(fNewAndDock)->GetFrameController();
}
void TQxFrame::SetFrameController(const IPtr<IQxFrameController>& AValue) {
    As<IQxFrameControllerInjection>(fNewAndDock)->SetFrameController(AValue);
}
IPtr<IQxApplicationContext> TQxFrame::GetAppContext() { return As<IQxAppContext>(fNewAndDock)->GetAppContext(); }
IPtr<IQxContext> TQxFrame::GetContext() { return As<IQxContextualObject>(fNewAndDock)->GetContext(); }

void TQxFrame::ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) {
    // Stored for a form made later and also passed to the present frame. Both must support the
    // interface, the null frame included, or the cast throws; InitContext works the same way.
    As<IQxAppContext2>(fNewAndDock)->ConnectToAppContext(AAppContext);
    As<IQxAppContext2>(fFrame)->ConnectToAppContext(AAppContext);
}

void TQxFrame::InitContext(const IPtr<IQxContext>& AContext) {
    As<IQxContextualObject2>(fNewAndDock)->InitContext(AContext);
    As<IQxContextualObject2>(fFrame)->InitContext(AContext);
}

void TQxFrame::Dispose() {
    // These two are cleared first because Activate and other methods test them: a call that comes
    // back while the form is disposed along with fNewAndDock, the last step, finds them null and
    // stops.
    fActivateEvent = nullptr;
    fFrame = nullptr;
    ::Dispose<IPtr<IQxDataSetNotifyEventHandler>>::Now(fHandlerOnAfterScroll);
    ::Dispose<IPtr<INewAndDock>>::Now(fNewAndDock);
}
