// Reference-counted object variants (ARC variants): a variant that carries an object together with a
// shared ownership record; when the last variant goes, the object is released unless it was expropriated,
// is a collection item, or is a component that an owner or a parent control holds. A component freed by
// somebody else meanwhile is noticed by a guard component. Observers can ask to hear of a release.
//
// A variant names its object by the object's handle (TObject::QxHandle), never by its address: an object
// that is gone is noticed, and the 64-bit integer that an ARC variant converts to is that handle.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "platform/rtl/Classes.h"
#include "system/iQRLScriptingVariants.h"

QX_EXCEPTION(EVariantARC, Exception)
QX_EXCEPTION(EVariantARCUnsupportedCastTo, EVariantARC)
QX_EXCEPTION(EVariantARCInvalidUse, EVariantARC)
QX_EXCEPTION(EVariantARCUseAfterScriptingFreeCall, EVariantARCInvalidUse)
QX_EXCEPTION(EVariantARCUseAfterInstanceRelease, EVariantARCInvalidUse)

// Process-wide switches.
constexpr bool cScriptARCVariants = true;
constexpr bool cCheckUseAfterScriptingFree = false;

struct TARCInfo;
using PARCInfo = TARCInfo*;
class TARCObservers;
class TARCGuardComponent;

using TARCObserverNotify = std::function<void(TObject* AInstance)>;

// One observer of a record's release; it belongs to the record's observer list, and freeing it detaches it.
class TARCObserver : public TObject {
    QX_CLASS(TARCObserver, TObject)
public:
    TARCObserver(TARCObservers* AOwner, TARCObserverNotify AOnNotify);
    ~TARCObserver() override;
    TARCObserver(const TARCObserver&) = delete;
    TARCObserver& operator=(const TARCObserver&) = delete;

private:
    friend class TARCObservers;
    TARCObservers* fOwner; // not owned
    TARCObserverNotify fOnNotify;
};

class TARCObservers : public TObject {
    QX_CLASS(TARCObservers, TObject)
public:
    TARCObservers() = default;
    ~TARCObservers() override;
    TARCObservers(const TARCObservers&) = delete;
    TARCObservers& operator=(const TARCObservers&) = delete;
    TARCObserver* New(TARCObserverNotify AOnNotify);
    void Attach(TARCObserver* AObserver);
    void Detach(TARCObserver* AObserver);
    // Every observer in attach order; what an observer raises is swallowed.
    void Notify(TObject* AInstance);
    Integer Count() const { return static_cast<Integer>(fObservers.size()); }

private:
    std::vector<TARCObserver*> fObservers;
};

// The ownership record shared by all copies of one ARC variant.
struct TARCInfo {
    TARCFreeProc fARCFreeProc;
    String fClassName;
    TARCObservers* fFreeObservers = nullptr; // owned; made on first request
    bool fExpropriated = false;
    bool fInstanceIsReleased = false;
    bool fScriptingFreeCalled = false;
    // atomic: copies of one variant may be cleared on different threads
    std::atomic<Integer> fRefCounter{0};
    TARCGuardComponent* fARCGuard = nullptr; // owned while attached
    Int64 fInstance = 0;                     // the instance's handle
    PARCInfo fGroupInfo = nullptr;           // never set in this system
    String fScriptingCallstack;
    String fScriptingType;
    String fCallstack;

    static PARCInfo New(TObject* AInstance, const TARCFreeProc& AARCFreeProc);
    void IncRefCounter();
    // Answers the count that remains (of the group, when there is one).
    Integer DecRefCounter();
    Integer RefCount() const;
    static void Drop(PARCInfo AInfo);
    static void DropInfo(PARCInfo AInfo);
    void Expropriate() { fExpropriated = true; }
    void MarkAsReleased() { fInstanceIsReleased = true; }
    void MarkAsFreeByScripting() { fScriptingFreeCalled = true; }
    void NotifyFree(TObject* AInstance);
    static void ReleasedByARCGuard(PARCInfo AInfo, TObject* AInstance);
    String DebugInfo() const;
    String ScriptingInfo() const;
    TARCObservers* FreeObservers();
    // The live instance; nil when it is nil or gone.
    TObject* Instance() const { return TObject::QxFromHandle(fInstance); }

private:
    void FreeInstance();
    bool GuardOwned() const;
};

// Watches a component that an ARC record refers to, so that its freeing by somebody else is noticed.
class TARCGuardComponent : public TComponent {
    QX_CLASS(TARCGuardComponent, TComponent)
public:
    TARCGuardComponent(TComponent* AGuardedComponent, PARCInfo ARCInfo);
    ~TARCGuardComponent() override;
    PARCInfo ARCInfo() const { return fARCInfo; }
    // True when the guarded component has an owner or is a control with a parent.
    bool IsOwned() const;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend struct TARCInfo;
    PARCInfo fARCInfo;
    TComponent* fGuardedComponent;
};

// The variant handler of ARC variants; one instance exists between InitializeARCVariants and
// FinalizeARCVariants.
class TARCDataVariantType : public TCustomVariantType {
    QX_CLASS(TARCDataVariantType, TCustomVariantType)
public:
    bool LeftPromotion(const TVarData& v, TVarOp op, TVarType& requiredVarType) override;
    bool RightPromotion(const TVarData& v, TVarOp op, TVarType& requiredVarType) override;
    void CastTo(TVarData& dest, const TVarData& source, TVarType varType) override;
    void Clear(TVarData& v) override;
    void Copy(TVarData& dest, const TVarData& source, bool indirect) override;
    bool CompareOp(const TVarData& left, const TVarData& right, TVarOp op) override;
};

Variant VarARCFromObject(TObject* AObject);
Variant VarARCFromObjectWithRelease(TObject* AObject, const TARCFreeProc& AReleaseProc);
void VarARCExpropriate(Variant& V);
TVarType VarARCType();
Integer VarARCRefCount(const Variant& V);
// Whether V is an ARC variant whose instance ARC must not release (somebody else owns it).
bool VarARCExpropriated(const Variant& V);
TARCObserver* VarARCNewFreeObserver(const Variant& V, TARCObserverNotify AOnNotify);
// Raises when V must no longer be used: its instance was released by somebody else.
void VarARCCheckUse(const Variant& V);
// The live object V carries; nil for nil. Raises as VarARCCheckUse does.
TObject* VarARCInstance(const Variant& V);

// Creates the variant handler and installs the hooks of QRLScriptingVariants; Finalize removes both.
class TQxCustomLog;

// The log "ARCScripting" where the decisions about script-owned objects go; nil when there is none.
TQxCustomLog* ARCScriptingLog();

void InitializeARCVariants();
void FinalizeARCVariants();
