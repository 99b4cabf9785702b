// The profiler's and the script editor's forms and controls that the module makes in code, and their public
// events, for the freeing check (their headers cannot share a unit with the composite controls').
#include "FreeingMembers.h"

#include "profilerviews/uProfilerListView.h"
#include "profilerviews/uProfilingForm.h"
#include "profilerviews/uProfilingHandlerFrame.h"
#include "scripteditor/fISCodeCompletionForm.h"
#include "scripteditor/uQxSynEdit.h"

namespace freeing {

#define KB_WALKED(C) TAlsoWalked{&C::StaticClassInfo(), &RegisterClass<C>}
void AddMadeInCodeViews(std::vector<TAlsoWalked>& AList) {
    AList.insert(AList.end(), {
        KB_WALKED(TfrmThreadsEditor), KB_WALKED(TQxProfilingForm), KB_WALKED(TQxProfilingHandlerFrame),
        KB_WALKED(TQxProfilerListView), KB_WALKED(TQxCodeComplForm), KB_WALKED(TQxSynEditSearchPanel),
    });
}
#undef KB_WALKED

void AddReachUnpublishedViews(std::vector<TUnpublished>& AList) {
    AList.insert(AList.end(), {
        KB_MEMBER(TQxCodeComplForm, OnCompletion), KB_MEMBER(TQxCustomSynEdit, OnFilliSense),
        KB_MEMBER(TQxCustomSynEdit, OnGetUsesStreamEvent), KB_MEMBER(TQxProfilerListView, OnCellText),
        KB_MEMBER(TQxProfilerListView, OnCopy), KB_MEMBER(TQxProfilerListView, OnRowColors),
        KB_MEMBER(TQxProfilerListView, OnRowDblClick), KB_MEMBER(TQALSynEdit, OnLoadData),
    });
}

} // namespace freeing
