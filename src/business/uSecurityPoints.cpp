/*
 * Decides whether the logged-in user may perform an operation on a security point, and gives the
 * reason when not. CanPerformOperation looks up the operation's position in the point's
 * definition, turns it into an access bit and asks the security manager about that bit. Operations
 * and points without a definition skip the manager. The outcome then passes through a system event
 * hook, whose answer is final. The readable name of the point is fetched separately and may be
 * empty, in which case messages fall back to the identifiers.
 */
#include "business/uSecurityPoints.h"

#include "backend/iTCPComm.h"
#include "business/aOperationCaptions.h"
#include "platform/rtl/InterfaceList.h"
#include "platform/rtl/Variants.h"
#include "runtime/iDisposable.h"
#include "runtime/iQRLGuids.h"
#include "scripting/uSysEventHook.h"
#include "system/uError.h"

namespace {

// Raised by FindSecurityPoint and compared in CanPerformOperation, where it turns an error into a
// permission.
constexpr Integer cSecurityPointNotFound = 3105;

// The hard cast of the host's interfaces: a missing one raises the platform's cast error.
template <class I, class T> IPtr<I> Require(const IPtr<T>& AIntf) {
    IPtr<I> result = Supports<I>(AIntf);
    if (!result) throw EIntfCastError(u"Interface not supported");
    return result;
}

IPtr<IQxCentralCache> CentralCache(const IPtr<IQxContext>& AContext) {
    QX_ASSERT(AContext);
    return Require<IQxCentralCache>(AContext->GetCentralCache());
}

String OperationText(const TGUID& AOperation) {
    return Format(u"%s (%s)", {GetOperationCaption(AOperation), QRLGuid::Pack(AOperation)});
}

// What a denial says: the point and the operation in words where the host could name them.
String Subject(const String& ADescription, const String& APointID, const TGUID& AOperation) {
    if (!ADescription.empty()) return ADescription;
    return Format(u"%s->%s", {APointID, OperationText(AOperation)});
}

// Why no decision could be made: the host failed while it was asked.
String NotVerified(const String& APointID, const Exception& E) {
    return Format(u"Oprávnenie na bezpečnostnom bode %s sa nepodarilo overiť: %s", {APointID, E.Message()});
}

} // namespace

void TQxSecurityEnumFunc::SecurityEnumFunc(const IPtr<IQxSecurityCommon>& INTF, const IPtr<IInterface>& EnumData) {
    Require<IInterfaceList>(EnumData)->Add(IPtr<IInterface>(INTF));
}

// Position 3 gives 8; 0 and negative positions give 1, so a caller has to sort out the negative
// ones itself. Position 31 gives the sign bit, a negative number, so test the result against 0 and
// not for being positive. Beyond 31 there is no bit, and the result is 0.
Integer OperationAccessBit(Integer AIndex) {
    if (AIndex <= 0) return 1;
    if (AIndex > 31) return 0;
    return static_cast<Integer>(uint32_t(1) << AIndex);
}

// Never returns nil: an undefined point raises the not-found error instead.
IPtr<IQxSecurityPoint> FindSecurityPoint(const IPtr<IQxSecurityDefinitionManager>& ADefinitionManager,
                                         const TGUID& APointGUID) {
    QX_ASSERT(ADefinitionManager);
    IPtr<IQxSecurityPoint> point = ADefinitionManager->GetPoint(QRLGuid::Pack(APointGUID));
    if (!point) throw QxHiddenError(cSecurityPointNotFound, u"SecurityPointNotFound", esFatal);
    return point;
}

// A negative result means that the point does not list the operation; an undefined point raises.
Integer GetOperationIndex(const IPtr<IQxContext>& AContext, const String& APointID, const TGUID& AOperation) {
    const auto definitions = Require<IQxSecurityDefinitionManager>(CentralCache(AContext)->GetSecurityDefinitionManager());
    return FindSecurityPoint(definitions, QRLGuid::UnpackEx(APointID))->GetOperationID(AOperation);
}

// Serves only messages and the hook, so a failure yields an empty string and does not disturb the
// decision.
String FormatSecurityPointOperation(const IPtr<IQxContext>& AContext, const String& APointID, const TGUID& AOperation) {
    try {
        const auto definitions =
            Require<IQxSecurityDefinitionManager>(CentralCache(AContext)->GetSecurityDefinitionManager());
        const IPtr<IQxSecurityPoint> point = FindSecurityPoint(definitions, QRLGuid::UnpackEx(APointID));
        return point->Get_GroupName() + u"->" + point->Get_Name() + u"->" + GetOperationCaption(AOperation);
    } catch (const Exception&) {
        return String();
    }
}

bool CanPerformOperation(const IPtr<IQxContext>& AContext, const String& APointID, const TGUID& AOperation,
                         String& AWhyNot) {
    QX_ASSERT(AContext);
    AWhyNot.clear();
    bool decided = false;
    bool allowed = false;
    Integer bit = 0;
    // Only what the definitions list is restricted: an operation the point does not list, or a point the host
    // does not define, is allowed. A host that fails to answer denies, since nobody can tell what is restricted.
    try {
        const Integer index = GetOperationIndex(AContext, APointID, AOperation);
        bit = OperationAccessBit(index);
        // Tested before the bit, because a negative index also yields bit 1 and would otherwise be
        // checked as position 0.
        if (index < 0) {
            decided = allowed = true;
        } else if (bit == 0) {
            decided = true;
            AWhyNot = Format(u"Operácia %s bezpečnostného bodu %s nemá prístupový bit (pozícia %d).",
                             {OperationText(AOperation), APointID, index});
        }
    } catch (const ETCPDisconnected&) {
        // A lost connection goes on to the caller and is not reported as a denial; this handler
        // has to stay ahead of the general ones.
        throw;
    } catch (const QxError& E) {
        decided = true;
        if (E.ErrorCode() == cSecurityPointNotFound)
            allowed = true;
        else
            AWhyNot = NotVerified(APointID, E);
    } catch (const Exception& E) {
        decided = true;
        AWhyNot = NotVerified(APointID, E);
    }
    // Reached undecided only when the point lists the operation and its position has a bit. A
    // plain refusal by the manager leaves AWhyNot empty.
    if (!decided) {
        try {
            const IPtr<IQxCentralCache> central = CentralCache(AContext);
            const IPtr<IQxCompanyCache> company = Require<IQxCompanyCache>(AContext->GetCompanyCache());
            const auto manager = Require<IQxSecurityManager>(central->GetSecurityManager());
            allowed = manager->PointAccessCheck(QRLGuid::Pack(company->GetLoginID()), APointID, bit);
        } catch (const ETCPDisconnected&) {
            throw;
        } catch (const Exception& E) {
            allowed = false;
            AWhyNot = NotVerified(APointID, E);
        }
    }

    const String text = FormatSecurityPointOperation(AContext, APointID, AOperation);
    // Fills in the general reason only where no more specific one was recorded above.
    if (!allowed && AWhyNot.empty())
        AWhyNot = Format(u"Užívateľ nemá oprávnenie na %s.", {Subject(text, APointID, AOperation)});

    // The hook gets the packed operation, the decision so far and the text, at indexes 0, 1 and 2.
    // Index 1 is read back as the result, so the order must not change. The hook runs after a
    // denial too and can turn the decision either way.
    Variant params = VarArrayOf({Variant(QRLGuid::Pack(AOperation)), Variant(allowed), Variant(text)});
    FireSysEventHook(AContext, CanBasePerformOperationHook, params);
    const bool result = VarArrayGet(params, {1}).AsBoolean();
    // A granted operation leaves no reason behind, even if the checks had written one. The hook is
    // named only when it refused what the checks allowed; if both refused, the earlier reason
    // stands.
    if (result) {
        AWhyNot.clear();
    } else if (allowed) {
        AWhyNot = Format(u"Operáciu %s zamietol skript udalosti %s.",
                         {Subject(text, APointID, AOperation), String(CanBasePerformOperationHook)});
    }
    return result;
}

bool CanPerformOperation(const IPtr<IQxContext>& AContext, const String& APointID, const TGUID& AOperation) {
    String whyNot;
    return CanPerformOperation(AContext, APointID, AOperation, whyNot);
}

// Packs the point's GUID into the string form that the main overload unpacks again for the
// definition lookup.
bool CanPerformOperation(const IPtr<IQxContext>& AContext, const TGUID& APointGUID, const TGUID& AOperation,
                         String& AWhyNot) {
    return CanPerformOperation(AContext, QRLGuid::Pack(APointGUID), AOperation, AWhyNot);
}

bool CanPerformOperation(const IPtr<IQxContext>& AContext, const TGUID& APointGUID, const TGUID& AOperation) {
    String whyNot;
    return CanPerformOperation(AContext, APointGUID, AOperation, whyNot);
}
