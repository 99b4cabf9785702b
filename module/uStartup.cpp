#include "uStartup.h"

#include <mutex>
#include <utility>

#include "business/aClassesCaptions.h"
#include "business/uBusinessStartup.h"
#include "backend/Backend.Db.h"
#include "backend/Backend.Repos.h"
#include "backend/Backend.Svc.h"
#include "backend/iDBTypes.h"
#include "backend/uBackendStartup.h"
#include "backend/uDataProtectionClassDescriptors.h"
#include "backend/uDynamicSQLDescriptors.h"
#include "backend/uFinalSQL.h"
#include "backend/uFullTextCondition.h"
#include "backend/uPersistDescriptors.h"
#include "backend/uRepObj.h"
#include "backend/uRepos.h"
#include "backend/uRollDescriptors.h"
#include "composite/uCompositeStartup.h"
#include "controls/iDPIScaling.h"
#include "controls/uControlsStartup.h"
#include "profilerviews/uProfilerViewsStartup.h"
#include "scripteditor/uScriptEditorStartup.h"
#include "controls/iQCLFunc.h"
#include "controls/uQCLAction.h"
#include "controls/uDragCopyCursor.h"
#include "controls/uGUIProject.h"
#include "controls/uModalDialog.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLControlBox.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQCLImage.h"
#include "controls/uQCLLabel.h"
#include "controls/uQCLPageControl.h"
#include "controls/uQCLPanel.h"
#include "controls/uQxWaitWin.h"
#include "controls/uWaitWinForm.h"
#include "styles/iZELVORStylesACe.h"
#include "styles/uZelvorStylesACe.h"
#include "styles/uStylesStartup.h"
#include "datasets/uDataset.h"
#include "datasets/uDatasetsStartup.h"
#include "datasets/uQALMemoryData.h"
#include "driver/aConsts.h"
#include "driver/iHBD.h"
#include "driver/uHBDApplicationName.h"
#include "driver/uHBDConsts.h"
#include "driver/uHBDSAProject.h"
#include "driver/uKelvaraBank.h"
#include "frame/uCfgReaderACe.h"
#include "frame/uDLLHooks.h"
#include "frame/uDLLProject.h"
#include "frame/uExceptionHookLog.h"
#include "frame/uQxStackWalk.h"
#include "frame/uNonNativeClient.h"
#include "frame/uObjects.h"
#include "frame/uStartupUtils.h"
#include "grids/uGridsStartup.h"
#include "gridbase/uGridBaseStartup.h"
#include "persist/libsqlite3Wrapper.h"
#include "persist/SQLite3DB.h"
#include "persist/uContainers.h"
#include "persist/uMarshal.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "persist/uPersistent.h"
#include "platform/fastscript/uFsILParser.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Printers.h"
#include "profiler/rProfilerArea.h"
#include "runtime/iDateTime.h"
#include "runtime/iFormatSettings.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/iQRLFloats.h"
#include "runtime/uCoreUtils.h"
#include "scripting/uARCVariants.h"
#include "scripting/uFsScript.h"
#include "scripting/uScriptingContext.h"
#include "scripting/uSysEventHook.h"
#include "system/Thread.ObjectCache.h"
#include "system/Thread.PrintLock.h"
#include "system/Thread.Printers.h"
#include "system/Thread.Vars.h"
#include "system/QALPcre.h"
#include "system/iQRLProcesses.h"
#include "system/iQRLSystem.h"
#include "system/System.Threading.qx.h"
#include "system/iThreads.h"
#include "system/uAppContext.h"
#include "system/uAppContextExt.h"
#include "system/uConsts.h"
#include "system/uLogs.h"
#include "system/uMonitor.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZidePublished.h"
#include "xmlengine/uRtlZideXPathExpression.h"
#include "xmlengine/uRtladomxmldom.h"

namespace {

std::mutex gLock;

// The business layer's grid table as the GUI project's order check reads it.
std::vector<uint8_t> ClassesGridGuidsOrder() {
    std::vector<uint8_t> order;
    order.reserve(aClassesGridGuids.size());
    for (const TQxGridIdentification& g : aClassesGridGuids) order.push_back(static_cast<uint8_t>(g.GridIdentificator));
    return order;
}
void InitializeGUIProjectUnit() {
    InitializeGUIProject();
    SetClassesGridGuidsOrderSource(&ClassesGridGuidsOrder);
}
void FinalizeGUIProjectUnit() {
    SetClassesGridGuidsOrderSource(nullptr);
    FinalizeGUIProject();
}
Integer gCount = 0;
size_t gInitialized = 0; // units of ModuleUnits whose initialisation has run

void FinalizeFrom(size_t AInitialized) {
    for (size_t i = AInitialized; i-- > 0;) {
        const TQxUnitStartup& unit = ModuleUnits()[i];
        if (!unit.Finalize) continue;
        try {
            unit.Finalize();
        } catch (...) {
            // one unit's failure must not keep the others from releasing what they hold
        }
    }
}

} // namespace

const std::vector<TQxUnitStartup>& ModuleUnits() {
    static const std::vector<TQxUnitStartup> units{
        // the platform run-time library
        {u"SysUtils", &InitializeFormatSettings, nullptr},
        {u"Printers", nullptr, &FinalizePrinters},
        {u"ComObj", nullptr, &FinalizeComObj},
        // runtime text, numbers, dates and collections; system services and logging
        {u"Thread.Vars", &InitializeThreadVars, &FinalizeThreadVars},
        {u"Thread.PrintLock", &InitializePrintLock, &FinalizePrintLock},
        {u"Thread.Printers", &InitializeThreadPrinters, &FinalizeThreadPrinters},
        {u"Thread.ObjectCache", &InitializeThreadObjectCache, &FinalizeThreadObjectCache},
        {u"iQRLEncodings", &InitializeQRLEncodings, &FinalizeQRLEncodings},
        {u"iQRLSystem", &InitializeQRLSystem, &FinalizeQRLSystem},
        {u"iQRLProcesses", nullptr, &FinalizeQRLProcesses},
        {u"uMonitor", &InitializeMonitor, &FinalizeMonitor},
        {u"iFormatSettings", &InitializeQRLFormatSettings, &FinalizeQRLFormatSettings},
        {u"iDateTime", &InitializeCFxDateTime, &FinalizeCFxDateTime},
        {u"iQRLFloats", &InitializeQRLFloats, &FinalizeQRLFloats},
        {u"uLogs", &InitializeLogs, &FinalizeLogs},
        {u"uAppContextExt", &InitializeAppContextExt, &FinalizeAppContextExt},
        {u"uAppContext", &InitializeAppContext, &FinalizeAppContext},
        {u"uConsts", &InitializeuConsts, &FinalizeuConsts},
        {u"QALPcre", &InitializePCRE, &FinalizePCRE},
        // parameters, persistence and serialisation
        {u"uPersistent", nullptr, &FinalizeuPersistent},
        {u"uParams", &InitializeuParams, nullptr},
        {u"uParamsStream", &InitializeuParamsStream, nullptr},
        {u"uMarshal", &InitializeMarshal, &FinalizeMarshal},
        {u"uContainers", &InitializeContainers, &FinalizeContainers},
        {u"libsqlite3Wrapper", nullptr, &FinalizelibSQLite3Wrapper},
        {u"SQLite3DB", &RegisterSQLite3Classes, nullptr},
        {u"uCoreUtils", &InitializeCoreUtils, nullptr},
        {u"iThreads", &InitializeThreads, &FinalizeThreads},
        {u"System.Threading", &InitializeThreadPool, &FinalizeThreadPool},
        // application frame: the framework configuration file, the settings reader's container, the
        // start-up lines of the system log, the non-native client registry
        {u"uObjects", &InitializeObjects, &FinalizeObjects},
        {u"uCfgReaderACe", &InitializeCfgReaderACe, &FinalizeCfgReaderACe},
        {u"uStartupUtils", &InitializeStartupUtils, &FinalizeStartupUtils},
        {u"uNonNativeClient", &InitializeNonNativeClient, &FinalizeNonNativeClient},
        // stack walks and exception hooks, the project runner's container and the hook libraries
        {u"uQxStackWalk", &InitializeQxStackWalk, &FinalizeQxStackWalk},
        {u"uExceptionHookLog", &InitializeExceptionHookLog, &FinalizeExceptionHookLog},
        {u"uDLLHooks", &InitializeDLLHooks, &FinalizeDLLHooks},
        {u"uDLLProject", &InitializeDLLProject, &FinalizeDLLProject},
        // XML DOM engine
        {u"uRtlZideParsers", &InitializeRtlZideParsers, &FinalizeRtlZideParsers},
        {u"uRtlZideXPathExpression", &InitializeRtlZideXPath, &FinalizeRtlZideXPath},
        // the engine's DOM vendor "QxZIDE XML v4", behind every XML document of the driver
        {u"uRtladomxmldom", &InitializeRtladomxmldom, &FinalizeRtladomxmldom},
        // the engine's components by class name
        {u"uRtlZidePublished", &RegisterRtlZideClasses, nullptr},
        // dialogs and scripting variants that the lower layers reach through their hooks
        {u"iZELVORStylesACe", &CFxDPIScaling::SetDefaultFont, &FinalizeStyleContext},
        {u"uZelvorStylesACe", &InitializeZelvorStylesACe, &FinalizeZelvorStylesACe},
        {u"uStylesClasses", &RegisterStylesClasses, nullptr},
        {u"uQxWaitWin", &InitializeQxWaitWin, &FinalizeQxWaitWin},
        {u"uWaitWinForm", &InitializeWaitWinForm, &FinalizeWaitWinForm},
        {u"iQCLFunc", nullptr, &TQCLDelayedEvent::Finalize},
        {u"uQCLButton", &InitializeQCLButton, &FinalizeQCLButton},
        {u"uQCLAction", &InitializeQCLAction, nullptr},
        {u"uQCLLabel", &RegisterQCLLabel, nullptr},
        {u"uQCLImage", &InitializeQCLImage, &FinalizeQCLImage},
        {u"uQCLPanel", &RegisterQCLPanel, nullptr},
        {u"uQCLPageControl", &InitializeQCLPageControl, &FinalizeQCLPageControl},
        {u"uQCLControlBox", &RegisterQCLControlBox, nullptr},
        {u"uQCLDialogs", &InitializeQCLDialogs, &FinalizeQCLDialogs},
        {u"uModalDialog", &InitializeModalDialog, &FinalizeModalDialog},
        // the component library's controls: style hooks and classes by name
        {u"uQCLEdit", &InitializeQCLEdit, &FinalizeQCLEdit},
        {u"uQCLFileNameEdit", &InitializeQCLFileNameEdit, &FinalizeQCLFileNameEdit},
        {u"uQCLStringGrid", &InitializeQCLStringGrid, &FinalizeQCLStringGrid},
        {u"uQCLToolBar", &InitializeQCLToolBar, &FinalizeQCLToolBar},
        {u"uQCLMemo", &InitializeQCLMemo, &FinalizeQCLMemo},
        {u"uQCLCheckBox", &InitializeQCLCheckBox, &FinalizeQCLCheckBox},
        {u"uQCLComboBox", &InitializeQCLComboBox, &FinalizeQCLComboBox},
        {u"uQCLRadioGroup", &InitializeQCLRadioGroup, &FinalizeQCLRadioGroup},
        {u"uQCLListBox", &InitializeQCLListBox, &FinalizeQCLListBox},
        {u"uQCLTreeView", &InitializeQCLTreeView, &FinalizeQCLTreeView},
        {u"uQCLGroupBox", &InitializeQCLGroupBox, &FinalizeQCLGroupBox},
        {u"uQCLCustComboButton", &InitializeQCLComboButton, &FinalizeQCLComboButton},
        {u"uQCLMultiAction", &InitializeQCLMultiAction, nullptr},
        {u"uQCLActionListController", &InitializeQCLActionListController, nullptr},
        {u"uQxRadioGroup", &InitializeQxRadioGroup, &FinalizeQxRadioGroup},
        {u"uQxMemo", &InitializeQxMemo, &FinalizeQxMemo},
        {u"uQxCheckBox", &InitializeQxCheckBox, &FinalizeQxCheckBox},
        {u"uQxComboBox", &InitializeQxComboBox, &FinalizeQxComboBox},
        // the framework's edits and list box that the driver's dialogs and the code-completion form are built
        // from, and the controller whose buttons the page control makes from an action list
        {u"uQxEdit", &InitializeQxEdit, &FinalizeQxEdit},
        {u"uQxDirectoryEdit", &InitializeQxDirectoryEdit, nullptr},
        {u"uQxListBox", &InitializeQxListBox, &FinalizeQxListBox},
        {u"uQxMultiAction", &InitializeQxMultiAction, nullptr},
        {u"uQxActionListController", &InitializeQxActionListController, &FinalizeQxActionListController},
        {u"uControlsClasses", &RegisterControlsClasses, nullptr},
        {u"uScriptingContext", &InitializeScriptingContext, &FinalizeScriptingContext},
        // the GUI project extension's container of service factories
        {u"uGUIProject", &InitializeGUIProjectUnit, &FinalizeGUIProjectUnit},
        {u"DragCopyCursor", &InitializeDragCopyCursor, &FinalizeDragCopyCursor},
        {u"uARCVariants", &InitializeARCVariants, &FinalizeARCVariants},
        {u"fs_iinterpreter", &InitializeFsScript, &FinalizeFsScript},
        {u"fs_iilparser", &InitializeFsCompiler, &FinalizeFsCompiler},
        {u"uSysEventHook", &InitializeSysEventHook, &FinalizeSysEventHook},
        // datasets, the framework's composite controls and frames, and its data grid: the dialogs of the
        // forms library reach them through what these units install
        {u"uDataset", &InitializeuDataset, &FinalizeuDataset},
        {u"uQALMemoryData", &InitializeMemoryDataClasses, &FinalizeMemoryDataClasses},
        {u"uDescriptorClasses", &RegisterDescriptorClasses, nullptr},
        // the persistent class IDs of the descriptors, so that what the repository holds can be read back
        {u"uPersistDescriptors", &InitializeuPersistDescriptors, nullptr},
        {u"uRollDescriptors", &InitializeuRollDescriptors, nullptr},
        {u"uRepObj", &InitializeuRepObj, nullptr},
        // the frame's repository served by the backend's where the context offers the host's storage
        {u"uRepos", &InitializeuRepos, &FinalizeuRepos},
        // stored data-protection descriptors are read back through the persistent stream by their class ID
        {u"uDataProtectionClassDescriptors", &InitializeuDataProtectionClassDescriptors, nullptr},
        // backend commands and replies by class name, and the thread-end clean-up of the run service
        {u"Backend.Types", &InitializeBackendTypes, &FinalizeBackendTypes},
        {u"Backend.Svc", &InitializeBackendSvc, &FinalizeBackendSvc},
        {u"Backend.Repos", &InitializeBackendRepos, nullptr},
        {u"Backend.Db", &InitializeBackendDb, nullptr},
        // dynamic SQL: the descriptors' persistent class IDs, then the full-text and final-SQL services
        {u"uDynamicSQLDescriptors", &InitializeuDynamicSQLDescriptors, &FinalizeuDynamicSQLDescriptors},
        {u"uFullTextCondition", &InitializeuFullTextCondition, &FinalizeuFullTextCondition},
        {u"uFinalSQL", &InitializeuFinalSQL, &FinalizeuFinalSQL},
        // the database platform the key descriptions' SQL is prepared for, then the business layer on the
        // backend: its captions and grid names, the structure manager the object datasets ask, the link table
        {u"iDBTypes", &InitializeDBTypes, nullptr},
        {u"uBusiness", &InitializeBusiness, &FinalizeBusiness},
        {u"uDatasetsPublished", &RegisterDatasetClasses, nullptr},
        {u"uQxButton", &InitializeQxButton, &FinalizeQxButton},
        {u"uQxLabel", &RegisterQxLabel, nullptr},
        {u"uQxPageControl", &InitializeQxPageControl, &FinalizeQxPageControl},
        {u"uQxStringGrid", &InitializeQxStringGrid, &FinalizeQxStringGrid},
        {u"uQALVirtualStringTree", &InitializeQALVirtualStringTree, &FinalizeQALVirtualStringTree},
        {u"uCompositeClasses", &RegisterCompositeClasses, nullptr},
        {u"uCtlFunc", &InitializeCtlFunc, &FinalizeCtlFunc},
        {u"uQxDBNavigator", &InitializeQxDBNavigator, nullptr},
        {u"uFrameController", &InitializeFrameController, &FinalizeFrameController},
        {u"uQxCustRollComboEdit", &InitializeQxCustRollComboEdit, &FinalizeQxCustRollComboEdit},
        {u"uGridBaseClasses", &RegisterGridBaseClasses, nullptr},
        {u"uVclDBGrids", &InitializeVclDBGrids, &FinalizeVclDBGrids},
        {u"uQCLDBGrid", &InitializeQCLDBGrid, &FinalizeQCLDBGrid},
        {u"uQxDBGrid", &InitializeQxDBGrid, &FinalizeQxDBGrid},
        {u"uQxMultiGrid", &InitializeuQxMultiGrid, &FinalizeuQxMultiGrid},
        // the script editor and the profiler's views (its decoding areas and its form)
        {u"uQxSynEdit", &InitializeQxSynEdit, &FinalizeQxSynEdit},
        {u"rProfilerArea", &RegisterProfilerAreaForm, nullptr},
        {u"uProfilingForm", &InitializeProfilerViews, &FinalizeProfilerViews},
        // home-banking driver
        {u"aConsts", &InitializeaConsts, &FinalizeaConsts},
        {u"iHBD", &InitializeiHBD, &FinalizeiHBD},
        {u"uHBDConsts", &InitializeuHBDConsts, &FinalizeuHBDConsts},
        {u"uKelvaraBank", &InitializeuKelvaraBank, &FinalizeuKelvaraBank},
        {u"uHBDApplicationName", &InitializeHBDApplicationName, &FinalizeHBDApplicationName},
    };
    return units;
}

void InitializeModuleUnits() {
    std::lock_guard<std::mutex> guard(gLock);
    if (gCount++ > 0) return;
    try {
        for (gInitialized = 0; gInitialized < ModuleUnits().size(); ++gInitialized)
            if (auto init = ModuleUnits()[gInitialized].Initialize) init();
    } catch (...) {
        FinalizeFrom(gInitialized);
        gInitialized = 0;
        gCount = 0;
        throw;
    }
}

void FinalizeModuleUnits() {
    std::lock_guard<std::mutex> guard(gLock);
    if (gCount == 0 || --gCount > 0) return;
    FinalizeFrom(gInitialized);
    gInitialized = 0;
}

TDLLProc& ModuleDllProc() {
    static TDLLProc proc = nullptr;
    return proc;
}

void RunModuleEntry() { TQxDLLProject::RunApp(&NewDLLProject<TQxHbdSAProject>, ModuleDllProc()); }

void NotifyModuleDetach() {
    const TDLLProc proc = std::exchange(ModuleDllProc(), nullptr);
    if (proc) proc(DLL_PROCESS_DETACH);
}
