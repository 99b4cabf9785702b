// What the record navigator and its grids need of the top application context in the grid tests: the named
// image lists of the navigator's glyphs, and the host's find dialog, which records which grid asked for it.
#pragma once

#include <vector>

#include "backend/Backend.Svc.h"
#include "backend/uGridFindDialogs.h"
#include "controls/iImageListACe.h"
#include "controls/uImageListACe.h"
#include "system/uAppContext.h"
#include "system/uInterfacedObjects.h"

class TNavigatorFindDialogs : public TQxInterfacedObject, public IQxGridFindDialogService {
    QX_CLASS(TNavigatorFindDialogs, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxGridFindDialogService)
public:
    std::vector<TObject*> Asked;
    void ExecuteDBGridFindDialog(IQxContext*, TObject* AGrid, const String&) override { Asked.push_back(AGrid); }
    void ExecuteMultiGridFindDialog(TObject* AGrid) override { Asked.push_back(AGrid); }

    // Made the top context's find dialog, with the image lists.
    static IPtr<TNavigatorFindDialogs> Install() {
        if (!AppContextSupports<IQxImageListACe>(GetTopAppContext()))
            Supports<IQxApplicationContextInternals>(GetTopAppContext())
                ->RegisterExtension(IQxImageListACe::IID,
                                    IPtr<IInterface>(static_cast<IQxDisposable*>(new TQxImageListACe())));
        AppContextGet<IQxImageListACe>(GetTopAppContext());
        IPtr<TNavigatorFindDialogs> dialogs(QxNew<TNavigatorFindDialogs>());
        RegisterBackendComponent(GetTopAppContext(), CLSID_QxGridFindDialog,
                                 [dialogs]() { return Supports<IInterface>(dialogs); });
        return dialogs;
    }
};
