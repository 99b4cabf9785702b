/*
 * Runs a tree of frames: a controller passes a request to its own frames and then to its child
 * controllers, which do the same with theirs. The walks use a copy of the list and check
 * membership again before a call, because a call may remove other members. Add gives a frame the
 * contexts and its controller; New links a child controller in a similar way. Dispose leaves the
 * parent, empties both lists and drops them, and from then on most methods throw. The last two
 * functions register the controller with the modal dialogs and undo that.
 */
#include "composite/uFrameController.h"

#include "composite/uCompositeStartup.h"
#include "composite/uFrame.h"
#include "controls/uModalDialog.h"
#include "frame/iSimpleIOC.h"
#include "frame/uSimpleIOC.h"
#include "runtime/iDisposable.h"
#include "runtime/iGenericsCollectionsFactory.h"

namespace {

// Turns a missing interface into an EIntfCastError at the point of the query, so callers can use
// the result without a null test.
template <class I, class T> IPtr<I> AsInFrameController(const IPtr<T>& AObject) {
    IPtr<I> result = Supports<I>(AObject);
    if (!result) throw EIntfCastError(u"Interface not supported");
    return result;
}

// Built on the first call and kept in a local static, so later calls share the same container. New
// and CreateFrame take their objects from here by name.
IQxSimpleIOC& ControllerParts() {
    static const IPtr<IQxSimpleIOC> parts = [] {
        IPtr<IQxSimpleIOC> ioc = NewSimpleIOC();
        ioc->RegisterType(u"FrameController",
                          [] { return IPtr<IInterface>(static_cast<IQxFrameController*>(QxNew<TQxFrameController>())); });
        ioc->RegisterType(u"Frame", [] { return IPtr<IInterface>(static_cast<IQxFrame*>(QxNew<TQxFrame>())); });
        return ioc;
    }();
    return *parts;
}

// The list's members now: a member may leave the list while the walk runs.
template <class T> std::vector<T> Members(const IPtr<IQxList<T>>& AList) { return AList ? AList->ToArray() : std::vector<T>(); }

// A member that left the list during the walk (removed, or its controller disposed by an earlier member) is
// not called: it may be disposed already.
template <class T> bool Listed(const IPtr<IQxList<T>>& AList, const T& AMember) { return AList && AList->Contains(AMember); }

} // namespace

TQxFrameController::TQxFrameController()
    : fControllers(CFxCollectionsFactory<IPtr<IQxFrameController>>::NewList()),
      fFrames(CFxCollectionsFactory<IPtr<IQxFrame>>::NewList()) {}

// the class's own disposal: a destructor reaches no override
TQxFrameController::~TQxFrameController() { TQxFrameController::Dispose(); }

// Dispose sets the lists to null, so a null list is the mark of a disposed controller.
void TQxFrameController::CheckNotDisposed() {
    if (!fFrames || !fControllers) throw EFrameController(u"Was disposed!");
}

// Frames come first, in the order they were added, then child controllers, whose own broadcast
// carries the call further down. An exception from one member ends the walk, and the members after
// it are not called.
template <class F> void TQxFrameController::Broadcast(F AOperation) {
    CheckNotDisposed();
    for (const IPtr<IQxFrame>& frame : Members(fFrames))
        if (Listed(fFrames, frame)) AOperation(frame);
    for (const IPtr<IQxFrameController>& child : Members(fControllers))
        if (Listed(fControllers, child)) AOperation(AsInFrameController<IQxFrame>(child));
}

// The interactive flag holds back only this controller's own frames; child controllers are always
// asked and go by their own flag.
void TQxFrameController::Activate() {
    CheckNotDisposed();
    if (fIsInteractive)
        for (const IPtr<IQxFrame>& frame : Members(fFrames)) {
            if (!Listed(fFrames, frame)) continue;
            // a frame without its setup is a cast error, as in every broadcast; one without a dock is skipped
            const IPtr<IQxWinControl> dock = AsInFrameController<IQxFrameSetup>(frame)->GetDock();
            if (dock && dock->IsOnVisiblePage()) frame->Activate();
        }
    for (const IPtr<IQxFrameController>& child : Members(fControllers))
        if (Listed(fControllers, child)) AsInFrameController<IQxFrame>(child)->Activate();
}

// Goes to all listed frames, whatever their dock or the interactive flag, so frames on hidden
// pages are reached as well.
void TQxFrameController::Deactivate() {
    Broadcast([](const IPtr<IQxFrame>& f) { f->Deactivate(); });
}
// A group of frames has no single activation state; FormShow asks each frame instead.
bool TQxFrameController::GetActivated() { throw EFrame(u"The method is not intended to call."); }
bool TQxFrameController::GetReadOnly() { throw EFrame(u"The method is not intended to call."); }
void TQxFrameController::Refresh() {
    Broadcast([](const IPtr<IQxFrame>& f) { f->Refresh(); });
}
// Every member gets the same crate, not a copy of its own.
void TQxFrameController::LoadProperties(TQxParameters* ACrate) {
    Broadcast([ACrate](const IPtr<IQxFrame>& f) { f->LoadProperties(ACrate); });
}
void TQxFrameController::SaveProperties(TQxParameters* ACrate) {
    Broadcast([ACrate](const IPtr<IQxFrame>& f) { f->SaveProperties(ACrate); });
}
void TQxFrameController::ResetToDefault() {
    Broadcast([](const IPtr<IQxFrame>& f) { f->ResetToDefault(); });
}
void TQxFrameController::SetReadOnly(bool AReadOnly) {
    Broadcast([AReadOnly](const IPtr<IQxFrame>& f) { f->SetReadOnly(AReadOnly); });
}
void TQxFrameController::Resync() {
    Broadcast([](const IPtr<IQxFrame>& f) { f->Resync(); });
}
void TQxFrameController::SetFirstFocus() {
    Broadcast([](const IPtr<IQxFrame>& f) { f->SetFirstFocus(); });
}

// The first frame to set AFocused ends the search, so if two frames could take the field, the one
// added earlier gets it. Child controllers are tried only after all own frames.
void TQxFrameController::FocusControl(TDataSource* ADataSource, const String& AFieldName, bool& AFocused) {
    if (AFocused) return;
    CheckNotDisposed();
    for (const IPtr<IQxFrame>& frame : Members(fFrames)) {
        if (!Listed(fFrames, frame)) continue;
        frame->FocusControl(ADataSource, AFieldName, AFocused);
        if (AFocused) return;
    }
    for (const IPtr<IQxFrameController>& child : Members(fControllers)) {
        if (!Listed(fControllers, child)) continue;
        AsInFrameController<IQxFrame>(child)->FocusControl(ADataSource, AFieldName, AFocused);
        if (AFocused) return;
    }
}

// The first refusal ends the walk and later members are not asked. A controller without members
// allows leaving.
bool TQxFrameController::CanLeave() {
    CheckNotDisposed();
    for (const IPtr<IQxFrame>& frame : Members(fFrames))
        if (Listed(fFrames, frame) && !frame->CanLeave()) return false;
    for (const IPtr<IQxFrameController>& child : Members(fControllers))
        if (Listed(fControllers, child) && !AsInFrameController<IQxFrame>(child)->CanLeave()) return false;
    return true;
}

// Members must support IQxFrame2; one that does not raises the cast error and ends the broadcast.
void TQxFrameController::DatasetChangedOn(TDataSource* ADataSource, const IPtr<IQxDatasetEvents>& ADataset) {
    Broadcast([&](const IPtr<IQxFrame>& f) { AsInFrameController<IQxFrame2>(f)->DatasetChangedOn(ADataSource, ADataset); });
}

void TQxFrameController::ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) {
    // Kept as well as broadcast, because Add and New pass it to members that join later.
    fAppContext = AAppContext;
    Broadcast([&](const IPtr<IQxFrame>& f) { AsInFrameController<IQxAppContext2>(f)->ConnectToAppContext(AAppContext); });
}

void TQxFrameController::InitContext(const IPtr<IQxContext>& AContext) {
    // Kept for Add, which hands it to frames that join later.
    fContext = AContext;
    Broadcast([&](const IPtr<IQxFrame>& f) { AsInFrameController<IQxContextualObject2>(f)->InitContext(AContext); });
}

// Sets the flag down the whole tree but activates or hides nothing itself; the next Activate reads
// it.
void TQxFrameController::SetIsInteractive(bool AValue) {
    CheckNotDisposed();
    fIsInteractive = AValue;
    for (const IPtr<IQxFrameController>& child : Members(fControllers))
        if (Listed(fControllers, child)) child->SetIsInteractive(AValue);
}

// Differs from Activate in two ways: the interactive flag is not consulted, and a frame already
// activated is left alone, so showing the form again does not activate it twice.
void TQxFrameController::FormShow() {
    CheckNotDisposed();
    for (const IPtr<IQxFrame>& frame : Members(fFrames)) {
        if (!Listed(fFrames, frame)) continue;
        const IPtr<IQxWinControl> dock = AsInFrameController<IQxFrameSetup>(frame)->GetDock();
        if (dock && dock->IsOnVisiblePage() && !frame->GetActivated()) frame->Activate();
    }
    for (const IPtr<IQxFrameController>& child : Members(fControllers))
        if (Listed(fControllers, child)) child->FormShow();
}

// The child is listed only after both links are set, so an exception on the way leaves this
// controller's list as it was.
IPtr<IQxFrameController> TQxFrameController::New() {
    CheckNotDisposed();
    const IPtr<IQxFrameController> child = IOCNew<IQxFrameController>(ControllerParts(), u"FrameController");
    AsInFrameController<IQxAppContext2>(child)->ConnectToAppContext(fAppContext);
    AsInFrameController<IQxFrameControllerInjection>(child)->SetFrameController(IPtr<IQxFrameController>(this));
    fControllers->Add(child);
    return child;
}

IPtr<IQxFrameController> TQxFrameController::New(const String& AName) {
    const IPtr<IQxFrameController> child = New();
    AsInFrameController<IQxFrame>(child)->SetName(AName);
    return child;
}

// Does not throw after disposal: a child calls this from its own Dispose, when the parent's list
// may be gone or no longer contain it. The same holds for removing a frame.
void TQxFrameController::Remove(const IPtr<IQxFrameController>& AController) {
    if (fControllers) fControllers->Remove(AController);
}

void TQxFrameController::Remove(const IPtr<IQxFrame>& AFrame) {
    if (fFrames) fFrames->Remove(AFrame);
}

void TQxFrameController::Add(const IPtr<IQxFrame>& AFrame) {
    CheckNotDisposed();
    if (!AFrame) throw EFrameController(u"Parameter AFrame is nil!");
    // Names must be unique among this controller's own frames; those of child controllers are not
    // compared. Adding two frames named "Lines" throws on the second and keeps the first.
    if (FindFrame(AFrame->GetName()))
        throw EFrameController(
            Format(u"Parameter AFrame with name \"%s\" already exists in Frames collection", {AFrame->GetName()}));
    // Listed before it is set up, so a call back into this controller during the next steps
    // already finds the frame.
    fFrames->Add(AFrame);
    try {
        AsInFrameController<IQxAppContext2>(AFrame)->ConnectToAppContext(fAppContext);
        AsInFrameController<IQxContextualObject2>(AFrame)->InitContext(fContext);
        AsInFrameController<IQxFrameControllerInjection>(AFrame)->SetFrameController(IPtr<IQxFrameController>(this));
    } catch (...) {
        // a frame that could not be set up is not one of this controller's frames
        if (fFrames) fFrames->Remove(AFrame);
        throw;
    }
}

// Makes and fills a frame without listing it; the caller must pass it to Add or dispose it.
IPtr<IQxFrame> TQxFrameController::CreateFrame(const String& AFrameName, const IPtr<IQxWinControl>& ADock,
                                               const TGUID& ACLSID, const std::vector<IPtr<IInterface>>& AContexts,
                                               TDataSource* ADataSource, const TGUID& ADataConversionCLSID,
                                               const IPtr<IQxFrameDataStamp>& ADataStamp) {
    const IPtr<IQxFrame> frame = IOCNew<IQxFrame>(ControllerParts(), u"Frame");
    frame->SetName(AFrameName);
    const IPtr<IQxFrameSetup> setup = AsInFrameController<IQxFrameSetup>(frame);
    setup->SetDock(ADock);
    setup->SetCLSID(ACLSID);
    setup->SetDataSource(ADataSource);
    // Order matters: when two contexts offer the same interface, the one earlier in AContexts
    // answers.
    setup->GetFrameContext()->Add(AContexts);
    setup->SetDataConversionCLSID(ADataConversionCLSID);
    setup->SetDataStamp(ADataStamp);
    return frame;
}

// Creates and lists in one step. On failure the caller gets the exception and no frame to clean
// up.
IPtr<IQxFrame> TQxFrameController::Add(const String& AFrameName, const IPtr<IQxWinControl>& ADock, const TGUID& ACLSID,
                                       const std::vector<IPtr<IInterface>>& AContexts, TDataSource* ADataSource,
                                       const TGUID& ADataConversionCLSID, const IPtr<IQxFrameDataStamp>& ADataStamp) {
    const IPtr<IQxFrame> frame =
        CreateFrame(AFrameName, ADock, ACLSID, AContexts, ADataSource, ADataConversionCLSID, ADataStamp);
    try {
        Add(frame);
    } catch (...) {
        // the frame made here is nobody's: break its cycles before it goes
        if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(frame)) d->Dispose();
        throw;
    }
    return frame;
}

// Searches only this controller's own frames and returns null when no name matches, which Add uses
// as its test for duplicates.
IPtr<IQxFrame> TQxFrameController::FindFrame(const String& AFrameName) {
    CheckNotDisposed();
    for (const IPtr<IQxFrame>& frame : Members(fFrames))
        if (frame->GetName() == AFrameName) return frame;
    return nullptr;
}

// For callers that cannot go on without the frame: a missing name throws instead of giving null.
IPtr<IQxFrame> TQxFrameController::FrameByName(const String& AFrameName) {
    IPtr<IQxFrame> frame = FindFrame(AFrameName);
    if (!frame) throw EFrameController(Format(u"Frame with name \"%s\" not found", {AFrameName}));
    return frame;
}

void TQxFrameController::Dispose() {
    if (fParentController) {
        // Moved to a local first: the parent stays referenced until Remove returns, and a nested
        // or second Dispose finds no parent to leave again.
        const IPtr<IQxFrameController> parent = std::move(fParentController);
        fParentController = nullptr;
        parent->Remove(IPtr<IQxFrameController>(static_cast<IQxFrameController*>(this)));
    }
    if (fFrames) {
        // The local reference keeps the list alive if a frame's disposal leads back here and
        // clears fFrames.
        const IPtr<IQxList<IPtr<IQxFrame>>> frames = fFrames;
        while (frames->GetCount() > 0) {
            const IPtr<IQxFrame> frame = frames->GetItem(0);
            // Taken off before it is disposed, so no frame is handled twice and a running
            // broadcast skips it. With frames A and B, A goes first, B moves to index 0, and the
            // loop ends at count 0.
            frames->Delete(0);
            AsInFrameController<IQxDisposable>(frame)->Dispose();
        }
        fFrames = nullptr;
    }
    if (fControllers) {
        const IPtr<IQxList<IPtr<IQxFrameController>>> controllers = fControllers;
        while (controllers->GetCount() > 0) {
            const IPtr<IQxFrameController> child = controllers->GetItem(0);
            // Off the list first, so the child's own call to Remove finds nothing left to take
            // out.
            controllers->Delete(0);
            AsInFrameController<IQxDisposable>(child)->Dispose();
        }
        fControllers = nullptr;
    }
    // Released after the members. Once lists and parent are null too, another Dispose has nothing
    // to do, which lets the destructor call it again.
    fAppContext = nullptr;
    fContext = nullptr;
}

namespace {
// Calls of InitializeFrameController not yet matched by FinalizeFrameController.
Integer gUnitCount = 0;
}

void InitializeFrameController() {
    // Only the first call registers. Two initializations and two finalizations count 1, 2, 1, 0:
    // the controller goes in at 1 and comes out at 0.
    if (gUnitCount++ > 0) return;
    // the dialogs' unit comes first: its container is there to take the controller
    InitializeModalDialog();
    ModalDialogIOC()->Exchange(u"FrameController", [] {
        return IPtr<IInterface>(MakeIntf<IQxFrameController, TQxFrameController>());
    });
}

void FinalizeFrameController() {
    // A surplus call at 0 returns at once, so the count cannot become negative.
    if (gUnitCount == 0 || --gUnitCount > 0) return;
    // Must come before FinalizeModalDialog, while the dialogs' container can still be reached; if
    // there is none, nothing is restored.
    if (IPtr<IQxSimpleIOC> ioc = ModalDialogIOC()) ioc->RestoreAll();
    FinalizeModalDialog();
}
