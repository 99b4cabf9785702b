/*
 * Builds JWT access records with or without a refresh token, and makes new contexts in two ways:
 * as a marked company-level clone of an existing context, or by asking whichever cache interface
 * an object answers.
 */
#include "frame/iTalmyr.h"

#include "runtime/iDisposable.h"

namespace {
// The mark of a company context.
constexpr TGUID cCompanyContextMarker = QxGuid("{C01BD842-03C4-11D3-A0FC-006008ABDC8E}");
} // namespace

TJWTAccessData TJWTAccessData::Create(const String& AAccess, Integer AAccessExp) {
    TJWTAccessData d;
    d.fAccess = TJWTExpirationData::Create(AAccess, AAccessExp);
    d.fRefresh = Core::Types::Maybe::Nothing<TJWTExpirationData>();
    return d;
}

TJWTAccessData TJWTAccessData::Create(const String& AAccess, Integer AAccessExp, const String& ARefresh,
                                      Integer ARefreshExp) {
    TJWTAccessData d;
    d.fAccess = TJWTExpirationData::Create(AAccess, AAccessExp);
    d.fRefresh = Core::Types::Maybe::Just(TJWTExpirationData::Create(ARefresh, ARefreshExp));
    return d;
}

IPtr<IQxContext> CloneCompanyContext(const IPtr<IQxContext>& AContext) {
    QX_ASSERT(static_cast<bool>(AContext));
    IPtr<IQxContext> clone = AContext->Clone(clCompany);
    // The marker is set through a second interface, so the clone is queried for it; a clone that
    // lacks it raises here and is not returned unmarked.
    IPtr<IQxContextInternals> internals = Supports<IQxContextInternals>(clone);
    if (!internals) throw EIntfCastError(u"Interface not supported");
    internals->SetContextMarker(cCompanyContextMarker);
    return clone;
}

IPtr<IQxContext> CreateContextFromCache(const IPtr<IInterface>& AObject) {
    // Company goes first: an object that answers both interfaces gives a company context.
    if (IPtr<IQxCompanyCache> company = Supports<IQxCompanyCache>(AObject)) return company->CreateContext();
    if (IPtr<IQxCentralCache> central = Supports<IQxCentralCache>(AObject)) return central->CreateContext();
    return nullptr;
}
