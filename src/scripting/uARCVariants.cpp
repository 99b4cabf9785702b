#include "scripting/uARCVariants.h"

#include <memory>

#include "platform/rtl/NumText.h"

namespace {

std::unique_ptr<TARCDataVariantType> gARCType;

// Payload layout: the instance, then the shared record.
TObject*& InstanceOf(TVarData& v) { return reinterpret_cast<TObject*&>(v.VRecord.PRecord); }
TObject* InstanceOf(const TVarData& v) { return static_cast<TObject*>(v.VRecord.PRecord); }
PARCInfo& InfoOf(TVarData& v) { return reinterpret_cast<PARCInfo&>(v.VRecord.RecInfo); }
PARCInfo InfoOf(const TVarData& v) { return static_cast<PARCInfo>(v.VRecord.RecInfo); }

bool IsARC(const TVarData& v) { return gARCType && v.VType == gARCType->VarType(); }

void DefaultRelease(TObject* AInstance) {
    if (!AInstance) return;
    // an interfaced object that interfaces still hold is theirs to free
    if (AInstance->Is<TInterfacedObject>() && static_cast<TInterfacedObject*>(AInstance)->RefCount() != 0) return;
    delete AInstance;
}

void CheckUse(const TVarData& v) {
    const PARCInfo info = InfoOf(v);
    if (!info) return;
    auto text = [info](const String& AResource) {
        return AResource + u"\r\n\r\n" + info->ScriptingInfo() + u"\r\n\r\n" + info->DebugInfo();
    };
    if (cCheckUseAfterScriptingFree && info->fScriptingFreeCalled)
        throw EVariantARCUseAfterScriptingFreeCall(
            text(u"Objekt je použitý potom, čo sa na ňom v skriptingu zavolala metóda Free"));
    if (info->fInstanceIsReleased)
        throw EVariantARCUseAfterInstanceRelease(text(u"Objekt je použitý po svojom uvoľnení"));
}

const TQxARCVariantHooks gHooks{&VarARCFromObject, &VarARCFromObjectWithRelease, &VarARCExpropriate};

} // namespace

PARCInfo TARCInfo::New(TObject* AInstance, const TARCFreeProc& AARCFreeProc) {
    auto* info = new TARCInfo();
    info->fRefCounter = 1;
    info->fARCFreeProc = AARCFreeProc;
    info->fInstance = static_cast<Int64>(reinterpret_cast<intptr_t>(AInstance));
    if (AInstance) info->fClassName = AInstance->ClassName();
    return info;
}

void TARCInfo::IncRefCounter() {
    ++fRefCounter;
    if (fGroupInfo) fGroupInfo->IncRefCounter();
}

void TARCInfo::DecRefCounter() {
    --fRefCounter;
    if (fGroupInfo) fGroupInfo->DecRefCounter();
}

Integer TARCInfo::RefCount() const { return fGroupInfo ? fGroupInfo->RefCount() : fRefCounter; }

void TARCInfo::Drop(PARCInfo AInfo) {
    if (AInfo->fGroupInfo) {
        Drop(AInfo->fGroupInfo);
        DropInfo(AInfo);
        return;
    }
    if (AInfo->fInstance != 0) AInfo->FreeInstance();
    DropInfo(AInfo);
}

void TARCInfo::DropInfo(PARCInfo AInfo) { delete AInfo; }

void TARCInfo::FreeInstance() {
    if (fInstanceIsReleased || fExpropriated) return;
    try {
        if (fARCFreeProc) fARCFreeProc(reinterpret_cast<TObject*>(static_cast<intptr_t>(fInstance)));
    } catch (...) {
        // a failing release must not break the script's clean-up
    }
}

String TARCInfo::DebugInfo() const {
    String result = Format(u"ARC: class: %0:s, rc: %1:d, owned: %2:s", {fClassName, fRefCounter, BoolToStr(true)});
    if (fExpropriated) result += u", ownership expropriated";
    if (fInstanceIsReleased) result += u", already released !!!";
    if (!fCallstack.empty()) result += u"\r\ncallstack when created:\r\n" + fCallstack;
    return result;
}

String TARCInfo::ScriptingInfo() const {
    return Format(u"Scripting type: %0:s", {fScriptingType}) + u"\r\nScripting callstack when created:\r\n" +
           fScriptingCallstack;
}

bool TARCDataVariantType::LeftPromotion(const TVarData& v, TVarOp, TVarType& requiredVarType) {
    if (v.VType == VarType() || v.VType == varByte) {
        requiredVarType = v.VType;
        return true;
    }
    return false;
}

bool TARCDataVariantType::RightPromotion(const TVarData& v, TVarOp op, TVarType& requiredVarType) {
    return LeftPromotion(v, op, requiredVarType);
}

void TARCDataVariantType::CastTo(TVarData& dest, const TVarData& source, TVarType varType) {
    if (source.VType != VarType()) RaiseCastError();
    CheckUse(source);
    if (varType != varInt64)
        throw EVariantARCUnsupportedCastTo(
            Format(u"Konverzia z variantov ARC typu do variantov typu %0:d nie je podporovaná", {Integer{varType}}));
    dest = TVarData{};
    dest.VType = varInt64;
    dest.VInt64 = static_cast<Int64>(reinterpret_cast<intptr_t>(InstanceOf(source)));
}

void TARCDataVariantType::Clear(TVarData& v) {
    if (PARCInfo info = InfoOf(v)) {
        info->DecRefCounter();
        if (info->RefCount() == 0) TARCInfo::Drop(info);
    }
    v = TVarData{};
}

void TARCDataVariantType::Copy(TVarData& dest, const TVarData& source, bool) {
    dest = TVarData{};
    dest.VType = source.VType;
    InstanceOf(dest) = InstanceOf(source);
    InfoOf(dest) = InfoOf(source);
    if (PARCInfo info = InfoOf(dest)) info->IncRefCounter();
}

bool TARCDataVariantType::CompareOp(const TVarData& left, const TVarData& right, TVarOp op) {
    if (op != opCmpEQ && op != opCmpNE) RaiseInvalidOp();
    intptr_t a = 0, b = 0;
    if (IsARC(left) && IsARC(right)) {
        a = reinterpret_cast<intptr_t>(InstanceOf(left));
        b = reinterpret_cast<intptr_t>(InstanceOf(right));
    } else if (IsARC(left) && right.VType == varByte) {
        a = reinterpret_cast<intptr_t>(InstanceOf(left));
        b = right.VByte;
    } else if (left.VType == varByte && IsARC(right)) {
        a = left.VByte;
        b = reinterpret_cast<intptr_t>(InstanceOf(right));
    } else {
        RaiseInvalidOp();
    }
    return (a == b) == (op == opCmpEQ);
}

Variant VarARCFromObject(TObject* AObject) { return VarARCFromObjectWithRelease(AObject, &DefaultRelease); }

Variant VarARCFromObjectWithRelease(TObject* AObject, const TARCFreeProc& AReleaseProc) {
    if (!cScriptARCVariants || !gARCType) return Variant(static_cast<Int64>(reinterpret_cast<intptr_t>(AObject)));
    Variant result;
    TVarData& d = result.Data();
    d.VType = gARCType->VarType();
    InstanceOf(d) = AObject;
    InfoOf(d) = TARCInfo::New(AObject, AReleaseProc);
    return result;
}

void VarARCExpropriate(Variant& V) {
    if (IsARC(V.Data()))
        if (PARCInfo info = InfoOf(V.Data())) info->Expropriate();
}

TVarType VarARCType() { return gARCType ? gARCType->VarType() : 0; }

Integer VarARCRefCount(const Variant& V) {
    QX_ASSERT(IsARC(V.Data()));
    return InfoOf(V.Data())->RefCount();
}

void VarARCCheckUse(const Variant& V) {
    if (IsARC(V.Data())) CheckUse(V.Data());
}

void InitializeARCVariants() {
    if (!gARCType) gARCType = std::make_unique<TARCDataVariantType>();
    QRLScriptingVariants::Register(&gHooks);
}

void FinalizeARCVariants() {
    QRLScriptingVariants::Register(nullptr);
    gARCType.reset();
}
