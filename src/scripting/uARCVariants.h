// Reference-counted object variants (ARC variants): a variant that carries an object together with a
// shared ownership record; when the last variant goes, the object is released unless it was expropriated.
#pragma once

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

// The ownership record shared by all copies of one ARC variant.
struct TARCInfo {
    TARCFreeProc fARCFreeProc;
    String fClassName;
    bool fExpropriated = false;
    bool fInstanceIsReleased = false;
    bool fScriptingFreeCalled = false;
    Integer fRefCounter = 0;
    Int64 fInstance = 0;
    PARCInfo fGroupInfo = nullptr; // never set in this system
    String fScriptingCallstack;
    String fScriptingType;
    String fCallstack;

    static PARCInfo New(TObject* AInstance, const TARCFreeProc& AARCFreeProc);
    void IncRefCounter();
    void DecRefCounter();
    Integer RefCount() const;
    static void Drop(PARCInfo AInfo);
    static void DropInfo(PARCInfo AInfo);
    void Expropriate() { fExpropriated = true; }
    void MarkAsReleased() { fInstanceIsReleased = true; }
    void MarkAsFreeByScripting() { fScriptingFreeCalled = true; }
    String DebugInfo() const;
    String ScriptingInfo() const;

private:
    void FreeInstance();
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
void VarARCCheckUse(const Variant& V);

// Creates the variant handler and installs the hooks of QRLScriptingVariants; Finalize removes both.
void InitializeARCVariants();
void FinalizeARCVariants();
