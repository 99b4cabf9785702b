// The framework's generic list of monikers that also answers IQxListOfMonikers.
#pragma once

#include "business/iBusinessObjects.h"
#include "runtime/uGenericsForwarders.h"

// Adds no state of its own: the TQxList base holds the monikers as IPtr references, and New
// returns the list as its interface.
class TQxListOfMonikers : public TQxList<IPtr<IQxBusinessMoniker>>, public IQxListOfMonikers {
    QX_CLASS(TQxListOfMonikers, TQxList<IPtr<IQxBusinessMoniker>>)
    QX_INTERFACES(TQxList<IPtr<IQxBusinessMoniker>>, IQxListOfMonikers)
public:
    using B = TQxList<IPtr<IQxBusinessMoniker>>;
    using T = IPtr<IQxBusinessMoniker>;
    QX_FORWARD_IQXLIST

    static IPtr<IQxListOfMonikers> New();
};
