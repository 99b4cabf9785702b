// The fronts of the grids' find dialog and sort (order-by) dialog: each call asks the top application
// context's component factory for the host's dialog component by class identifier and hands the arguments
// to it unchanged. A context without the factory, or a component without the service, is an interface-cast
// error.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "system/uInterfacedObjects.h"

class IQxContext;
class IQxDynamicSQL;
class IQxObjectSpace;
class IQxDatasetProvider;
class TCustomForm;
class TWinControl;
class TStrings;
class TStringList;

constexpr TGUID CLSID_QxGridFindDialog = QxGuid("{D551BB27-A2AB-44E0-BA8F-71C25A1C705A}");
constexpr TGUID CLSID_QxOrderByDialog = QxGuid("{F2DA4D70-9316-4B90-AA92-630D6043FD06}");

// The host's grid find dialog.
class IQxGridFindDialogService : public IInterface {
public:
    QX_INTERFACE_ID("{E574ED1F-A4A4-41B8-808A-EFC8D70B8997}")
    virtual void ExecuteDBGridFindDialog(IQxContext* AContext, TObject* AGrid, const String& AAddFields) = 0;
    virtual void ExecuteMultiGridFindDialog(TObject* AGrid) = 0;
};

// The host's sort dialog.
class IQxOrderByDialogService : public IInterface {
public:
    QX_INTERFACE_ID("{88F94AA4-B0DA-414D-AEF9-3F157322B860}")
    virtual bool Execute(IQxDynamicSQL* ADynSQL, TCustomForm* AParentForm, TWinControl* AParentControl,
                         TStrings* AReportOrderParams, const String& ASortKeysSource) = 0;
    virtual bool Execute(IQxDatasetProvider* AProvider, IQxObjectSpace* AObjectSpace, TCustomForm* AParentForm,
                         TWinControl* AParentControl, TStrings* AReportOrderParams, const String& ASortKeysSource) = 0;
    virtual bool ExecuteMemoryDialog(IQxContext* AContext, String& ASortedColumns, bool& ADescending,
                                     TStringList* AllColumns, TWinControl* WParent) = 0;
};

class CFxGridFindDialog {
public:
    CFxGridFindDialog() = delete;
    static void ExecuteDBGridFindDialog(IQxContext* AContext, TObject* AGrid, const String& AAddFields);
    static void ExecuteMultiGridFindDialog(TObject* AGrid);
};

class CFxOrderByDialog {
public:
    CFxOrderByDialog() = delete;
    static bool Execute(IQxDynamicSQL* ADynSQL, TCustomForm* AParentForm, TWinControl* AParentControl,
                        TStrings* AReportOrderParams, const String& ASortKeysSource);
    static bool Execute(IQxDatasetProvider* AProvider, IQxObjectSpace* AObjectSpace, TCustomForm* AParentForm,
                        TWinControl* AParentControl, TStrings* AReportOrderParams, const String& ASortKeysSource);
    static bool ExecuteMemoryDialog(IQxContext* AContext, String& ASortedColumns, bool& ADescending,
                                    TStringList* AllColumns, TWinControl* WParent);
};
