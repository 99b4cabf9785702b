/*
 * Finds a context or object space by asking the caller's event first, then the listed components,
 * each searched outward through its owner, a data source's dataset and the parent controls. Both
 * searches share one private lookup and skip components freed while the handler ran. The two site
 * form tests climb the same parent chain but stop under different conditions. Sorting defaults
 * pass through the company cache, so loading and saving must agree on the key and both parameter
 * names.
 */
#include "composite/iCmplTalmyr.h"

#include <memory>

#include "backend/uActingUser.h"
#include "business/iBusinessObjects.h"
#include "controls/iControls.h"
#include "persist/uParams.h"
#include "platform/db/DB.h"
#include "platform/vcl/Controls.h"
#include "runtime/iDisposable.h"

namespace {

// the two parameter names are literal texts (only the key is formatted)
constexpr const char16_t* cShowFirstParam = u"%s/ShowFirstDisplayName";
// The %s stays in the stored name as it is. Loading and saving share these constants, because a
// value stored under another text would load as its default.
constexpr const char16_t* cSortParam = u"%s/SortObjectField";

// For a user ID of 42 the key is 42/ShowFirstDisplayName, and the sort flag is kept under that
// same key.
String SortingKey(const IPtr<IQxObjectSpace>& AObjectSpace) {
    return Format(u"%s/ShowFirstDisplayName", {GetActingUserID(AObjectSpace)});
}

IPtr<IQxCompanyCache> AsCompanyCache(const IPtr<IQxObjectSpace>& AObjectSpace) {
    IPtr<IQxCompanyCache> cache = Supports<IQxCompanyCache>(AObjectSpace);
    if (!cache) throw EIntfCastError(u"Interface not supported");
    return cache;
}

// Entry i tracks component i, so the callers can test both lists with one index.
std::vector<TSurvival> Survivals(const std::vector<TComponent*>& AComponents) {
    std::vector<TSurvival> alive;
    alive.reserve(AComponents.size());
    for (TComponent* c : AComponents) alive.emplace_back(c);
    return alive;
}

} // namespace

// Nil stands both for a component without the context interface and for one whose context is
// unset, so the callers just try the next place.
IPtr<IQxContext> CFxCmplTalmyr::GetOwnContext(TComponent* AComponent) {
    if (!AComponent) return nullptr;
    auto* contextual = dynamic_cast<IQxContextualObject*>(AComponent);
    if (!contextual) return nullptr;
    if (!contextual->GetContext()) return nullptr;
    return contextual->GetContext();
}

IPtr<IQxContext> CFxCmplTalmyr::FindComponentContext(TComponent* AComponent) {
    if (!AComponent) return nullptr;
    if (IPtr<IQxContext> c = GetOwnContext(AComponent)) return c;
    if (IPtr<IQxContext> c = GetOwnContext(AComponent->Owner())) return c;
    if (auto* source = dynamic_cast<TDataSource*>(AComponent))
        if (IPtr<IQxContext> c = GetOwnContext(source->DataSet())) return c;
    // Each parent gets the full search again, its owner included, until the parents run out. A
    // component that is not a control has no parent to climb to and ends with nil.
    if (auto* control = dynamic_cast<TControl*>(AComponent)) return FindComponentContext(control->Parent());
    return nullptr;
}

IPtr<IQxContext> CFxCmplTalmyr::FindContext(const TQxOnGetContextEvent& AEvent,
                                            const std::vector<TComponent*>& AComponents) {
    // the handler may free the components asked after it
    const std::vector<TSurvival> alive = Survivals(AComponents);
    if (AEvent) {
        IPtr<IQxContext> answer;
        AEvent(nullptr, answer);
        if (answer) return answer;
    }
    for (size_t i = 0; i < AComponents.size(); ++i)
        if (alive[i])
            if (IPtr<IQxContext> context = FindComponentContext(AComponents[i])) return context;
    return nullptr;
}

IPtr<IQxObjectSpace> CFxCmplTalmyr::FindObjectSpace(const TQxOnGetObjectSpaceEvent& AEvent,
                                                    const std::vector<TComponent*>& AComponents) {
    // Taken before the event runs, since a tracker made afterwards would start from a pointer that
    // may already dangle.
    const std::vector<TSurvival> alive = Survivals(AComponents);
    if (AEvent) {
        IPtr<IQxObjectSpace> answer;
        AEvent(nullptr, answer);
        if (answer) return answer;
    }
    for (size_t i = 0; i < AComponents.size(); ++i)
        if (alive[i])
            if (IPtr<IQxContext> context = FindComponentContext(AComponents[i])) return context->GetObjectSpace();
    return nullptr;
}

bool CFxCmplTalmyr::IsControlOnSiteForm(TControl* AControl) {
    // the walk ends at the first control without a parent or an owner
    for (TControl* c = AControl; c && c->Parent() && c->Owner(); c = c->Parent())
        if (dynamic_cast<IQxHostSiteFormMarker*>(c->Owner())) return true;
    return false;
}

// Example: an edit owned elsewhere lies on a panel without an owner, inside a box that has a
// parent and is owned by the site form. This walk passes the panel and answers true at the box;
// IsControlOnSiteForm stops at the panel with false.
bool CFxCmplTalmyr::IsParentedOnSiteForm(TControl* AControl) {
    // every parented control up the chain: one made without an owner does not end the walk
    for (TControl* c = AControl; c; c = c->Parent())
        if (c->Parent() && dynamic_cast<IQxHostSiteFormMarker*>(c->Owner())) return true;
    return false;
}

void CFxCmplTalmyr::LoadDefaultValueOfSorting(const IPtr<IQxObjectSpace>& AObjectSpace, bool& AShowFirstDisplayName,
                                              bool& ASorted) {
    // Both results keep what the caller put in them, so they need values before the call.
    if (!AObjectSpace) return;
    const IPtr<IQxCompanyCache> cache = AsCompanyCache(AObjectSpace);
    auto list = std::make_unique<TQxParameters>();
    cache->LoadPropertiesForCompany(SortingKey(AObjectSpace), list.get());
    // a list without one of the names counts as the empty list for that value
    AShowFirstDisplayName = list->ParamAsBoolean(cShowFirstParam, true);
    ASorted = list->ParamAsBoolean(cSortParam, false);
}

void CFxCmplTalmyr::SaveDefaultValueOfSorting(const IPtr<IQxObjectSpace>& AObjectSpace, bool AShowFirstDisplayName,
                                              bool ASorted) {
    if (!AObjectSpace) return;
    const IPtr<IQxCompanyCache> cache = AsCompanyCache(AObjectSpace);
    auto list = std::make_unique<TQxParameters>();
    list->NewFromDataType(dtBoolean, cShowFirstParam)->SetAsBoolean(AShowFirstDisplayName);
    list->NewFromDataType(dtBoolean, cSortParam)->SetAsBoolean(ASorted);
    cache->SavePropertiesForCompany(SortingKey(AObjectSpace), list.get());
}
