// Control helpers of the component library: form placement kept as five integers and clamped into the work
// area, read-only and visibility of controls by kind, text measured in pixels, panels made around labels,
// and searches for controls and menu items by name.
#pragma once

#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "system/iQRLScriptingVariants.h"

class TQxParameters;
class TQCLPanel;
class TQxPanel;
class TQVclCustomDBGrid;
class TCustomComboBox;

// How CharsToPixels counts a character: the average width, the average with a tenth of wide ones, or "W".
enum TQxAverageSize : uint8_t { dtMin = 0, dtAverage = 1, dtMax = 2 };

// The framework's read-only message: WParam 0 or 1; a control that handles it answers non-zero.
constexpr Cardinal CM_QXSETREADONLY = 11022;

class CFxCtrls : public TObject {
    QX_CLASS(CFxCtrls, TObject)
public:
    CFxCtrls() = delete;
    // Owner-drawn tabs for page controls with tabs not on top, only under the old Windows look (never here).
    static void ChangeTabStyle(TWinControl* AControl);
    static Integer CharsToPixels(TControl* AControl, Integer ACountChars, TQxAverageSize AAverageSize,
                                 bool APreservePixelsPerInch);
    static Integer CharsToPixels(TCanvas* ACanvas, TControl* AControl, Integer ACountChars,
                                 TQxAverageSize AAverageSize, bool APreservePixelsPerInch);
    static Integer TextToPixels(TControl* AControl, const String& AText, bool APreservePixelsPerInch);
    static Integer TextToPixels(TCanvas* ACanvas, TControl* AControl, const String& AText,
                                bool APreservePixelsPerInch);
    static TQxPanel* CreateBorderedPanel(TComponent* AOwner, TWinControl* AParent, const String& AName,
                                          Integer ABorderWidth, TAlign AAlign);
    static TQxPanel* CreateLabelPanel(TComponent* AOwner, TWinControl* AParent, TCustomLabel* ALabel);
    // The largest right edge of the bar's visible children (0 without any).
    static Integer GetToolbarMinWidth(TWinControl* AToolbar);
    static bool IsDisplayed(TWinControl* AWinControl);
    static void PassPanelUnderAllLabels(TWinControl* AControl);
    // True when the control took the read-only state in a way that keeps it usable for reading.
    static bool SetReadOnly(TControl* AControl, bool AReadOnly);
    // The scripting conversions of every framework object, for the class itself: it has no instance, so the
    // native forms carry its class record and the scripting forms carry no object.
    static NativeInt ToScriptingInstance();
    static NativeInt QxToNativeInt();
    static void* ToPointer();
    static Variant ToARCScriptingInstance();
    static Variant ToARCScriptingInstance(const TARCFreeProc& AARCFreeProc);
};

// Widens (or narrows back to AWidth) one column so that the columns fill the grid's client width. An index
// outside the columns means the last one; a negative width means that column's default width.
void StretchDBGridColumn(TQVclCustomDBGrid* AGrid, Integer AIndex, Integer AWidth);
// The items in order; a bound (or, with AIgnoreDataBinding, any) framework combo box stores indexes, so its
// values become "0", "1", ... beside them.
void FillComboBoxItems(TCustomComboBox* AComboBox, const std::vector<String>& AItems, bool AIgnoreDataBinding);

void SetControlsReadOnly(const std::vector<TControl*>& AControls, bool AReadOnly);
void SetControlsVisible(const std::vector<TControl*>& AControls, bool AVisible);

// Placement in workspace coordinates (relative to the primary monitor's work area); State is a show
// command (1 normal, 2 minimised, 3 maximised).
void SetFormPlacement(TCustomForm* AForm, Integer ATop, Integer ALeft, Integer AWidth, Integer AHeight, Integer AState);
void GetFormPlacement(TCustomForm* AForm, Integer& ATop, Integer& ALeft, Integer& AWidth, Integer& AHeight,
                      Integer& AState);
void LoadFormPlacement(TCustomForm* AForm, TQxParameters* AParams);
void SaveFormPlacement(TCustomForm* AForm, TQxParameters* AParams);

// Depth-first; a child of the right name (and, when AClass is given, exactly that class) ends the search.
TControl* FindControlByName(TWinControl* AParent, const String& AName, TClass AClass);
// Depth-first over AItem's sub-items, names compared without regard to case; AItem itself is not compared.
TMenuItem* FindMenuItemByName(const String& AName, TMenuItem* AItem);
Integer ControlTextToPixels(TControl* AControl, const String& AText);
void FocusControlIfPossible(TWinControl* AControl);
