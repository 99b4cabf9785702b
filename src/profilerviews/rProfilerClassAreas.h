// The business-object, roll and dataset areas: a class text that is the packed GUID of a stored class shows
// the class descriptor's name.
#pragma once

#include "profiler/iProfilerAreas.h"
#include "profilerviews/uProfilerAreaDescriptors.h"

template <class A> class TQxProfilerClassDescriptorArea : public A {
protected:
    bool DescriptorName(const String& AClassText, String& AName) override;

private:
    TQxClassDescriptorOf fDesc;
};

class TQxProfilerDecodingAreaBO : public TQxProfilerClassDescriptorArea<TQxProfilerAreaBO> {
    QX_CLASS(TQxProfilerDecodingAreaBO, TQxProfilerAreaBO)
};

class TQxProfilerDecodingAreaRoll : public TQxProfilerClassDescriptorArea<TQxProfilerAreaRoll> {
    QX_CLASS(TQxProfilerDecodingAreaRoll, TQxProfilerAreaRoll)
};

class TQxProfilerDecodingAreaDataSet : public TQxProfilerClassDescriptorArea<TQxProfilerAreaDataSet> {
    QX_CLASS(TQxProfilerDecodingAreaDataSet, TQxProfilerAreaDataSet)
};
