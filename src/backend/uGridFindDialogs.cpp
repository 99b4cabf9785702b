/*
 * Forwards the grids' find and sort requests to dialogs that the host supplies, so this code needs
 * no dialog class of its own. Both fronts go through Service, which looks the component up anew on
 * each call; nothing is kept between calls. Results and changed reference arguments come straight
 * from the host's dialog.
 */
#include "backend/uGridFindDialogs.h"

#include "backend/iReposStorage.h"
#include "runtime/iDisposable.h"
#include "system/iAppContext.h"

namespace {
// The host's component of a class as the service S: hard casts both ways.
template <class S> IPtr<S> Service(const TGUID& AClassID) {
    // The top context is read at the time of the call, so the factory must be available by then.
    IPtr<IQxComponentFactory> factory = AppContextSupports<IQxComponentFactory>(GetTopAppContext());
    if (!factory) throw EIntfCastError(u"Interface not supported");
    IPtr<IInterface> component;
    factory->CreateComponent(AClassID, component);
    // The component may still be null after CreateComponent, so it is tested before it is asked
    // for the service; both failures end in the same error.
    IPtr<S> service = component ? Supports<S>(component) : IPtr<S>();
    if (!service) throw EIntfCastError(u"Interface not supported");
    return service;
}
} // namespace

void CFxGridFindDialog::ExecuteDBGridFindDialog(IQxContext* AContext, TObject* AGrid, const String& AAddFields) {
    // The returned pointer is a temporary that lives to the end of this statement, so it holds the
    // service while the dialog call runs.
    Service<IQxGridFindDialogService>(CLSID_QxGridFindDialog)->ExecuteDBGridFindDialog(AContext, AGrid, AAddFields);
}

void CFxGridFindDialog::ExecuteMultiGridFindDialog(TObject* AGrid) {
    Service<IQxGridFindDialogService>(CLSID_QxGridFindDialog)->ExecuteMultiGridFindDialog(AGrid);
}

bool CFxOrderByDialog::Execute(IQxDynamicSQL* ADynSQL, TCustomForm* AParentForm, TWinControl* AParentControl,
                               TStrings* AReportOrderParams, const String& ASortKeysSource) {
    return Service<IQxOrderByDialogService>(CLSID_QxOrderByDialog)
        ->Execute(ADynSQL, AParentForm, AParentControl, AReportOrderParams, ASortKeysSource);
}

bool CFxOrderByDialog::Execute(IQxDatasetProvider* AProvider, IQxObjectSpace* AObjectSpace, TCustomForm* AParentForm,
                               TWinControl* AParentControl, TStrings* AReportOrderParams,
                               const String& ASortKeysSource) {
    return Service<IQxOrderByDialogService>(CLSID_QxOrderByDialog)
        ->Execute(AProvider, AObjectSpace, AParentForm, AParentControl, AReportOrderParams, ASortKeysSource);
}

bool CFxOrderByDialog::ExecuteMemoryDialog(IQxContext* AContext, String& ASortedColumns, bool& ADescending,
                                           TStringList* AllColumns, TWinControl* WParent) {
    // ASortedColumns and ADescending are passed on by reference, so whatever the dialog writes to
    // them reaches the caller directly.
    return Service<IQxOrderByDialogService>(CLSID_QxOrderByDialog)
        ->ExecuteMemoryDialog(AContext, ASortedColumns, ADescending, AllColumns, WParent);
}
