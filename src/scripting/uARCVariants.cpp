/*
 * Keeps script objects alive by counting the variants that refer to them, and frees an object when
 * its last variant is cleared. Such a variant carries the object's handle and a pointer to a
 * TARCInfo record shared by its copies; Copy raises the count, Clear lowers it, and zero leads to
 * Drop. For a component a guard listens for its destruction, so that the record learns when
 * somebody else frees it. CheckUse then turns a later use into an exception. InitializeARCVariants
 * has to run first, because without the handler the entry points give plain Int64 handles and
 * nothing is counted.
 */
#include "scripting/uARCVariants.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "frame/JclDebug.h"
#include "frame/iTalmyrClientACe.h"
#include "platform/rtl/NumText.h"
#include "platform/vcl/Controls.h"
#include "scripting/uScriptingContext.h"
#include "system/iAppContext.h"
#include "system/uLogs.h"

namespace {

// Null before InitializeARCVariants and after FinalizeARCVariants; IsARC is false for every
// variant then.
std::unique_ptr<TARCDataVariantType> gARCType;

// Payload layout: the instance's handle, then the shared record.
Int64 HandleOf(const TVarData& v) {
    Int64 h = 0;
    std::memcpy(&h, v.VBytes, sizeof(h));
    return h;
}
PARCInfo InfoOf(const TVarData& v) {
    PARCInfo info = nullptr;
    std::memcpy(&info, v.VBytes + 8, sizeof(info));
    return info;
}
void SetPayload(TVarData& v, Int64 AHandle, PARCInfo AInfo) {
    std::memcpy(v.VBytes, &AHandle, sizeof(AHandle));
    std::memcpy(v.VBytes + 8, &AInfo, sizeof(AInfo));
}

bool IsARC(const TVarData& v) { return gARCType && v.VType == gARCType->VarType(); }

// The text comes as a function, so nothing is formatted when there is no log.
void ARCLog(TQxFineLogLevel ALevel, const std::function<String()>& AText) {
    if (TQxCustomLog* log = ARCScriptingLog()) CFxLog::Log(log, ALevel, AText);
}

String Hex(const void* AAddress) { return IntToHex(static_cast<Int64>(reinterpret_cast<intptr_t>(AAddress)), 1); }

String Describe(const TComponent* AComponent) {
    if (!AComponent) return u"nil";
    return Format(u"instance %0:s of type %1:s", {Hex(AComponent), AComponent->ClassName()});
}

void DefaultRelease(TObject* AInstance) {
    if (!AInstance) return;
    // an interfaced object that interfaces still hold is theirs to free
    if (AInstance->Is<TInterfacedObject>() && static_cast<TInterfacedObject*>(AInstance)->RefCount() != 0) return;
    delete AInstance;
}

String NativeCallstack() {
    std::unique_ptr<TJclStackInfoList> list(JclCreateStackList(false, 0, nullptr));
    if (!list) return String();
    std::vector<String> lines;
    list->AddToStrings(lines, true);
    String text;
    for (const String& line : lines) {
        if (!text.empty()) text += u"\r\n";
        text += line;
    }
    return text;
}

bool LogCallstackWhenCreated() {
    if (IPtr<IQxTalmyrClientACe> client = AppContextSupports<IQxTalmyrClientACe>(GetTopAppContext()))
        return client->GetScriptingARCELogCallstackWhenCreated();
    return false;
}

// A null record passes. The scripting Free is tested first, so an object that was both freed by
// the script and released reports the Free. A record made for nil has fInstance 0 and is not
// marked as released by the look-up.
void CheckUse(PARCInfo info) {
    if (!info) return;
    auto text = [info](const String& AResource) {
        return AResource + u"\r\n\r\n" + info->ScriptingInfo() + u"\r\n\r\n" + info->DebugInfo();
    };
    if (cCheckUseAfterScriptingFree && info->fScriptingFreeCalled)
        throw EVariantARCUseAfterScriptingFreeCall(
            text(u"Objekt je použitý potom, čo sa na ňom v skriptingu zavolala metóda Free"));
    // an instance that somebody else freed is noticed by its handle, component or not
    if (!info->fInstanceIsReleased && info->fInstance != 0 && !info->Instance()) info->MarkAsReleased();
    if (info->fInstanceIsReleased) throw EVariantARCUseAfterInstanceRelease(text(u"Objekt je použitý po svojom uvoľnení"));
}

const TQxARCVariantHooks gHooks{&VarARCFromObject, &VarARCFromObjectWithRelease, &VarARCExpropriate};

} // namespace

// ---- Observers ---------------------------------------------------------------------------------------------

TARCObserver::TARCObserver(TARCObservers* AOwner, TARCObserverNotify AOnNotify)
    : fOwner(AOwner), fOnNotify(std::move(AOnNotify)) {
    if (fOwner) fOwner->Attach(this);
}

TARCObserver::~TARCObserver() {
    if (fOwner) fOwner->Detach(this);
}

// The owner links are cut before the deletes, otherwise each observer's destructor would call
// Detach on a list that is being destroyed. The list deletes its observers, so they must be
// created with new.
TARCObservers::~TARCObservers() {
    std::vector<TARCObserver*> observers;
    observers.swap(fObservers);
    for (TARCObserver* o : observers) o->fOwner = nullptr;
    for (TARCObserver* o : observers) delete o;
}

TARCObserver* TARCObservers::New(TARCObserverNotify AOnNotify) { return new TARCObserver(this, std::move(AOnNotify)); }

void TARCObservers::Attach(TARCObserver* AObserver) {
    if (std::find(fObservers.begin(), fObservers.end(), AObserver) == fObservers.end()) fObservers.push_back(AObserver);
}

void TARCObservers::Detach(TARCObserver* AObserver) {
    fObservers.erase(std::remove(fObservers.begin(), fObservers.end(), AObserver), fObservers.end());
}

void TARCObservers::Notify(TObject* AInstance) {
    // a copy: an observer may detach itself or others while it is told
    const std::vector<TARCObserver*> observers = fObservers;
    // Each pointer is looked up in the live list before it is used: if the first observer deletes
    // the second, the second has detached itself and is skipped without being touched.
    for (TARCObserver* o : observers) {
        if (std::find(fObservers.begin(), fObservers.end(), o) == fObservers.end()) continue;
        try {
            if (o->fOnNotify) o->fOnNotify(AInstance);
        } catch (...) {
            // an observer must not stop the release
        }
    }
}

// ---- The ownership record ----------------------------------------------------------------------------------

PARCInfo TARCInfo::New(TObject* AInstance, const TARCFreeProc& AARCFreeProc) {
    // held until complete: reading the settings may raise
    auto holder = std::make_unique<TARCInfo>();
    TARCInfo* info = holder.get();
    // The count starts at 1 for the variant that is about to receive the record, so the creator
    // must not raise it again.
    info->fRefCounter.store(1);
    info->fARCFreeProc = AARCFreeProc;
    info->fInstance = AInstance ? AInstance->QxHandle() : 0;
    TScriptingContext* context = CurrentScriptingContext();
    info->fScriptingCallstack = context->Callstack();
    info->fScriptingType = context->LastNewType();
    if (LogCallstackWhenCreated()) info->fCallstack = NativeCallstack();
    if (AInstance) {
        info->fClassName = AInstance->ClassName();
        // a collection owns its items
        if (AInstance->Is<TCollectionItem>()) info->Expropriate();
    }
    // The guard comes last: nothing after it can raise, so it is never left pointing at a record
    // that the holder has deleted.
    if (auto* component = dynamic_cast<TComponent*>(AInstance)) info->fARCGuard = new TARCGuardComponent(component, info);
    return holder.release();
}

void TARCInfo::IncRefCounter() {
    fRefCounter.fetch_add(1);
    if (fGroupInfo) fGroupInfo->IncRefCounter();
}

// For a grouped record the group's count decides. With an own count of 1 and a group count of 2
// the counters go to 0 and 1, and the 1 returned keeps the caller from dropping anything.
Integer TARCInfo::DecRefCounter() {
    const Integer own = fRefCounter.fetch_sub(1) - 1;
    if (fGroupInfo) return fGroupInfo->DecRefCounter();
    return own;
}

Integer TARCInfo::RefCount() const { return fGroupInfo ? fGroupInfo->RefCount() : fRefCounter.load(); }

bool TARCInfo::GuardOwned() const { return fARCGuard && fARCGuard->IsOwned(); }

// The list is made on first request, so NotifyFree has nothing to do for a record that nobody
// observes.
TARCObservers* TARCInfo::FreeObservers() {
    if (!fFreeObservers) fFreeObservers = new TARCObservers();
    return fFreeObservers;
}

void TARCInfo::NotifyFree(TObject* AInstance) {
    if (fFreeObservers) fFreeObservers->Notify(AInstance);
}

// Called when the count has reached zero. A grouped record passes the drop on to its group and
// then disposes of itself alone, so only the record at the end of the chain frees an instance.
void TARCInfo::Drop(PARCInfo AInfo) {
    if (AInfo->fGroupInfo) {
        Drop(AInfo->fGroupInfo);
        DropInfo(AInfo);
        return;
    }
    // parked: the owner frees the component, and the guard's notification disposes of the record
    if (AInfo->GuardOwned()) return;
    if (AInfo->fInstance != 0) AInfo->FreeInstance();
    DropInfo(AInfo);
}

// Disposes of the record but not of the instance. The links between guard and record are cut on
// both sides before the guard is deleted, so neither can reach the other half-destroyed.
void TARCInfo::DropInfo(PARCInfo AInfo) {
    AInfo->fClassName.clear();
    delete AInfo->fFreeObservers;
    AInfo->fFreeObservers = nullptr;
    if (TARCGuardComponent* guard = AInfo->fARCGuard) {
        AInfo->fARCGuard = nullptr;
        guard->fARCInfo = nullptr;
        delete guard;
    }
    delete AInfo;
}

// Frees the instance at most once and leaves the record to the caller. An expropriated instance is
// left alone, and its observers are not told, because that return comes before NotifyFree.
void TARCInfo::FreeInstance() {
    const String className = fClassName;
    if (fInstanceIsReleased) {
        ARCLog(llText, [&] { return Format(u"instance of type %0:s already released", {className}); });
        return;
    }
    if (fExpropriated) {
        ARCLog(llText, [&] { return Format(u"instance of type %0:s is expropriated from freeing by ARC", {className}); });
        return;
    }
    TObject* instance = Instance();
    if (!instance) {
        // freed by somebody else meanwhile: nothing left to free
        MarkAsReleased();
        ARCLog(llText, [&] { return Format(u"instance of type %0:s already released", {className}); });
        return;
    }
    // Observers are told while the instance is still whole, before the release procedure runs.
    NotifyFree(instance);
    // Freeing a component sends opRemove to the guard. Without this cut the guard would call
    // ReleasedByARCGuard and the record would be disposed of while Drop is still working on it.
    if (fARCGuard) fARCGuard->fARCInfo = nullptr;
    ARCLog(llText, [&] { return Format(u"arc free instance %0:s: %1:s", {Hex(instance), className}); });
    try {
        if (fARCFreeProc) fARCFreeProc(instance);
    } catch (...) {
        // a failing release must not break the script's clean-up
    }
}

// Runs when a guarded component is destroyed by somebody other than FreeInstance. A count of zero
// means Drop parked the record earlier, and no variant is left to dispose of it, so that is done
// here. With variants left the record stays, marked as released, and CheckUse raises on their next
// use.
void TARCInfo::ReleasedByARCGuard(PARCInfo AInfo, TObject* AInstance) {
    AInfo->fARCGuard = nullptr; // the dying component takes the guard
    const bool parked = AInfo->RefCount() == 0;
    // An observer may clear the last variant while it is told: the instance is marked first, so that such a
    // clear frees nothing (it is being freed), and the record is held meanwhile, so that it is not disposed of
    // under us.
    if (!parked) AInfo->MarkAsReleased();
    // Without a group, a parked record goes 0, 1, 0 and is deleted below. With two variants it
    // goes 2, 3, 2 and stays. If an observer clears the only variant it goes 1, 2, 1, 0 and is
    // dropped.
    AInfo->IncRefCounter();
    AInfo->NotifyFree(AInstance);
    if (AInfo->DecRefCounter() != 0) return;
    if (!parked) {
        // the last variant went while the observers were told
        Drop(AInfo);
        return;
    }
    AInfo->fClassName.clear();
    delete AInfo->fFreeObservers;
    AInfo->fFreeObservers = nullptr;
    delete AInfo;
}

String TARCInfo::DebugInfo() const {
    String result =
        Format(u"ARC: class: %0:s, rc: %1:d, owned: %2:s", {fClassName, fRefCounter.load(), BoolToStr(true)});
    if (fExpropriated) result += u", ownership expropriated";
    if (fInstanceIsReleased) result += u", already released !!!";
    if (!fCallstack.empty()) result += u"\r\ncallstack when created:\r\n" + fCallstack;
    return result;
}

String TARCInfo::ScriptingInfo() const {
    return Format(u"Scripting type: %0:s", {fScriptingType}) + u"\r\nScripting callstack when created:\r\n" +
           fScriptingCallstack;
}

// ---- Guard component ---------------------------------------------------------------------------------------

TARCGuardComponent::TARCGuardComponent(TComponent* AGuardedComponent, PARCInfo ARCInfo)
    : TComponent(nullptr), fARCInfo(ARCInfo), fGuardedComponent(AGuardedComponent) {
    // Asks the component to call Notification on this guard when it is destroyed, although the
    // guard does not own it and is not owned by it.
    if (fGuardedComponent) fGuardedComponent->FreeNotification(this);
    ARCLog(llSeriousText, [this] { return Format(u"create guard for %0:s", {Describe(fGuardedComponent)}); });
}

TARCGuardComponent::~TARCGuardComponent() {
    ARCLog(llSeriousText, [this] { return Format(u"guard destroyed %0:s", {Describe(fGuardedComponent)}); });
}

// An owner or, for a control, a parent will free the component in its own time. Drop relies on
// this to leave such a component alone even when no variant refers to it any more.
bool TARCGuardComponent::IsOwned() const {
    if (!fGuardedComponent) return false;
    if (fGuardedComponent->Owner()) return true;
    const auto* control = dynamic_cast<const TControl*>(fGuardedComponent);
    return control && control->Parent();
}

void TARCGuardComponent::Notification(TComponent* AComponent, TOperation Operation) {
    ARCLog(llSeriousText, [&] {
        return Format(u"guard notification for %0:s, operation %1:s",
                      {Describe(AComponent), String(Operation == opInsert ? u"opInsert" : u"opRemove")});
    });
    TComponent::Notification(AComponent, Operation);
    // The guard also hears of other components and of insertions; only the removal of its own
    // component matters.
    if (Operation != opRemove || AComponent != fGuardedComponent || !AComponent) return;
    fGuardedComponent = nullptr; // never described again once it is gone
    // A null record means that FreeInstance or DropInfo has cut the link; the guard then stays
    // where it is, and DropInfo deletes it. Otherwise ReleasedByARCGuard has made the record
    // forget the guard, so handing it to the dying component leaves it exactly one owner.
    if (PARCInfo info = fARCInfo) {
        fARCInfo = nullptr;
        TARCInfo::ReleasedByARCGuard(info, AComponent);
        AComponent->InsertComponent(this); // destroyed with the dying component
        ARCLog(llSeriousText, [&] { return Format(u"guard notified of freeing %0:s", {Describe(AComponent)}); });
    }
}

// ---- Variant handler ---------------------------------------------------------------------------------------

bool TARCDataVariantType::LeftPromotion(const TVarData& v, TVarOp, TVarType& requiredVarType) {
    // A byte keeps its type beside an object variant, so CompareOp receives the two as they are.
    // Operands of other types are refused.
    if (v.VType == VarType() || v.VType == varByte) {
        requiredVarType = v.VType;
        return true;
    }
    return false;
}

bool TARCDataVariantType::RightPromotion(const TVarData& v, TVarOp op, TVarType& requiredVarType) {
    return LeftPromotion(v, op, requiredVarType);
}

// Int64 is the only target, and it receives the bare handle, which does not count as a reference.
// The use check comes before the type check, so a released object reports its release whatever
// type was asked for.
void TARCDataVariantType::CastTo(TVarData& dest, const TVarData& source, TVarType varType) {
    if (source.VType != VarType()) RaiseCastError();
    CheckUse(InfoOf(source));
    if (varType != varInt64)
        throw EVariantARCUnsupportedCastTo(
            Format(u"Konverzia z variantov ARC typu do variantov typu %0:d nie je podporovaná", {Integer{varType}}));
    // Read before dest is reset, so the handle survives even when dest and source are the same
    // data.
    const Int64 handle = HandleOf(source);
    dest = TVarData{};
    dest.VType = varInt64;
    dest.VInt64 = handle;
}

// Every copy of an object variant passes here: a record without a group counts in place.
void TARCDataVariantType::Clear(TVarData& v) {
    // With b copied from a the count is 2: clearing a leaves 1 and frees nothing, clearing b
    // leaves 0 and drops the record.
    if (PARCInfo info = InfoOf(v)) {
        const Integer left = info->fGroupInfo ? info->DecRefCounter() : info->fRefCounter.fetch_sub(1) - 1;
        if (left == 0) TARCInfo::Drop(info);
    }
    v = TVarData{};
}

// dest is overwritten without lowering any count, so it must already be cleared, and it must not
// be the source itself. The copy shares the record and adds one reference.
void TARCDataVariantType::Copy(TVarData& dest, const TVarData& source, bool) {
    dest = TVarData{};
    dest.VType = source.VType;
    SetPayload(dest, HandleOf(source), InfoOf(source));
    if (PARCInfo info = InfoOf(dest)) {
        if (info->fGroupInfo)
            info->IncRefCounter();
        else
            info->fRefCounter.fetch_add(1);
    }
}

// Only equality and inequality are defined. A nil object has handle 0, so compared with the byte 0
// it is equal: opCmpEQ gives true and opCmpNE false. No use check is made, so comparing a released
// object does not raise.
bool TARCDataVariantType::CompareOp(const TVarData& left, const TVarData& right, TVarOp op) {
    if (op != opCmpEQ && op != opCmpNE) RaiseInvalidOp();
    Int64 a = 0, b = 0;
    if (IsARC(left) && IsARC(right)) {
        a = HandleOf(left);
        b = HandleOf(right);
    } else if (IsARC(left) && right.VType == varByte) {
        a = HandleOf(left);
        b = right.VByte;
    } else if (left.VType == varByte && IsARC(right)) {
        a = left.VByte;
        b = HandleOf(right);
    } else {
        RaiseInvalidOp();
    }
    // handles name objects one to one, and nil is 0
    return (a == b) == (op == opCmpEQ);
}

// ---- Entry points ------------------------------------------------------------------------------------------

Variant VarARCFromObject(TObject* AObject) { return VarARCFromObjectWithRelease(AObject, &DefaultRelease); }

Variant VarARCFromObjectWithRelease(TObject* AObject, const TARCFreeProc& AReleaseProc) {
    // With counting off or no handler the result is an ordinary Int64 handle, and clearing it
    // frees nothing.
    if (!cScriptARCVariants || !gARCType) return Variant(AObject ? AObject->QxHandle() : Int64{0});
    Variant result;
    TVarData& d = result.Data();
    d.VType = gARCType->VarType();
    // A nil object gets a record too, with handle 0 and no class name, so its copies are counted
    // like others.
    SetPayload(d, AObject ? AObject->QxHandle() : 0, TARCInfo::New(AObject, AReleaseProc));
    return result;
}

void VarARCExpropriate(Variant& V) {
    if (IsARC(V.Data()))
        if (PARCInfo info = InfoOf(V.Data())) info->Expropriate();
}

TVarType VarARCType() { return gARCType ? gARCType->VarType() : 0; }

// The variant must be an object variant with a record. For a grouped record this is the group's
// count, not the number of variants of this one object.
Integer VarARCRefCount(const Variant& V) {
    QX_ASSERT(IsARC(V.Data()));
    return InfoOf(V.Data())->RefCount();
}

bool VarARCExpropriated(const Variant& V) {
    if (!IsARC(V.Data())) return false;
    PARCInfo info = InfoOf(V.Data());
    return info && info->fExpropriated;
}

// The observer belongs to the record's list and is deleted with it at the latest. A caller who
// deletes it earlier detaches it, and must not keep the pointer beyond the life of the record.
TARCObserver* VarARCNewFreeObserver(const Variant& V, TARCObserverNotify AOnNotify) {
    QX_ASSERT(IsARC(V.Data()));
    return InfoOf(V.Data())->FreeObservers()->New(std::move(AOnNotify));
}

void VarARCCheckUse(const Variant& V) {
    if (IsARC(V.Data())) CheckUse(InfoOf(V.Data()));
}

// Other variants are left to QRLScriptingVariants. When the quick look-up fails, CheckUse decides
// whether the object was released, and raises if so.
TObject* VarARCInstance(const Variant& V) {
    if (!IsARC(V.Data())) return QRLScriptingVariants::ToObject(V);
    const PARCInfo info = InfoOf(V.Data());
    const Int64 handle = HandleOf(V.Data());
    // the common case, a live instance of the record, with one look-up of the handle
    if (!cCheckUseAfterScriptingFree && info && !info->fInstanceIsReleased && handle != 0 && info->fInstance == handle)
        if (TObject* obj = TObject::QxFromHandle(handle)) return obj;
    CheckUse(info);
    return TObject::QxFromHandle(handle);
}

TQxCustomLog* ARCScriptingLog() {
    static const String name = u"ARCScripting"; // asked on every call: no text made each time
    return GetNamedLog(name);
}

// The handler's type code as a plain number, 0 while no handler exists.
TVarType gFsARCVarType = 0;

// May be called again: an existing handler is kept, so its type code and the variants made with it
// stay valid. The handler is made before the hooks are registered, because the hooks need it to
// make counted variants.
void InitializeARCVariants() {
    if (!gARCType) gARCType = std::make_unique<TARCDataVariantType>();
    gFsARCVarType = gARCType->VarType();
    QRLScriptingVariants::Register(&gHooks);
}

// The reverse order: the hooks go first, so that nobody comes in through them while the handler is
// being destroyed.
void FinalizeARCVariants() {
    QRLScriptingVariants::Register(nullptr);
    gFsARCVarType = 0;
    gARCType.reset();
}
