/*
 * Looks up the stored descriptor's name for a class text, for the three area types instantiated at
 * the end.
 */
#include "profilerviews/rProfilerClassAreas.h"

#include "backend/uPersistDescriptors.h"

template <class A> bool TQxProfilerClassDescriptorArea<A>::DescriptorName(const String& AClassText, String& AName) {
    TQxClassDescriptor* desc = fDesc.Open(AClassText);
    // On a miss AName keeps its value.
    if (!desc) return false;
    AName = desc->Name();
    return true;
}

// The template's body is visible only here, so a further area type needs its own line or fails to
// link.
template class TQxProfilerClassDescriptorArea<TQxProfilerAreaBO>;
template class TQxProfilerClassDescriptorArea<TQxProfilerAreaRoll>;
template class TQxProfilerClassDescriptorArea<TQxProfilerAreaDataSet>;
