// The component library's way into the application frame: a control finds the frame context and object
// space it works in from its own components (itself, its data source, its owner, its parents), tells
// whether it lies on a site form, and keeps the per-user defaults of sorting object lists.
#pragma once

#include <vector>

#include "frame/iTalmyr.h"

class TComponent;
class TControl;

class IQxObjectSpace;
// as the business layer declares it (its header clashes with the forms' names)
using TQxOnGetObjectSpaceEvent = TMethodEvent<TObject*, IPtr<IQxObjectSpace>&>;
using TQxOnGetContextEvent = TMethodEvent<TObject*, IPtr<IQxContext>&>;

class CFxCmplTalmyr {
public:
    CFxCmplTalmyr() = delete;
    // The event first (when it answers a context), then the components in order.
    static IPtr<IQxContext> FindContext(const TQxOnGetContextEvent& AEvent, const std::vector<TComponent*>& AComponents);
    // The event first; else the object space of the first component that yields a context, even when nil.
    static IPtr<IQxObjectSpace> FindObjectSpace(const TQxOnGetObjectSpaceEvent& AEvent,
                                                const std::vector<TComponent*>& AComponents);
    // Whether an owner along the parents, up to the first control without a parent or an owner, is a host
    // site's form.
    static bool IsControlOnSiteForm(TControl* AControl);
    // Whether the owner of any control along the parents that has a parent is a host site's form.
    static bool IsParentedOnSiteForm(TControl* AControl);
    static void LoadDefaultValueOfSorting(const IPtr<IQxObjectSpace>& AObjectSpace, bool& AShowFirstDisplayName,
                                          bool& ASorted);
    static void SaveDefaultValueOfSorting(const IPtr<IQxObjectSpace>& AObjectSpace, bool AShowFirstDisplayName,
                                          bool ASorted);

private:
    static IPtr<IQxContext> GetOwnContext(TComponent* AComponent);
    static IPtr<IQxContext> FindComponentContext(TComponent* AComponent);
};
