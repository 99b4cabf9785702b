/*
 * Lets the user pick a name in a dialog instead of typing it. DropDown drives the run: it chooses
 * a start value, passes it through OnBeforeDialog, the virtual ExecuteDialog and OnAfterDialog,
 * and writes the text only when all of them agree. The name travels by reference, so each step can
 * replace it, while the edit's own text stays untouched until the end. The style hooks for the
 * directory edits are registered by a counted pair of start-up and shutdown calls.
 */
#include "controls/uQCLFileNameEdit.h"

#include "controls/iQCLFileDialogs.h"
#include "controls/uDataSetLinks.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQxDirectoryEdit.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/StyleHooks.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "styles/iZELVORStylesACe.h"
#include "system/iQRLFileUtils.h"

namespace {
constexpr TColor cNoFill = 0xFF00FF;
// The Windows shell's number for the user's documents folder, the last resort as a start value.
constexpr Integer CSIDL_PERSONAL = 5;

// a colour the style does not name: no fill
TColor ZelvorColorInQCLFileNameEdit(const String& AName) { return ZelvorNamedColor(AName, cNoFill, true); }
} // namespace

TQCLCustFileNameEdit::TQCLCustFileNameEdit(TComponent* AOwner) : TQCLCustButtonedEdit(AOwner) {
    Button()->SetVisible(true);
    Button()->SetEnabled(true);
}

// The inherited call comes first so that these indexes win. They need an image list of at least 35
// pictures; CreateWnd replaces them when it has to build its own small list.
void TQCLCustFileNameEdit::SetDefaultButtonImages() {
    TQCLCustButtonedEdit::SetDefaultButtonImages();
    Button()->SetImageIndex(32);
    Button()->SetDisabledImageIndex(30);
    Button()->SetHotImageIndex(34);
    Button()->SetPressedImageIndex(32);
}

void TQCLCustFileNameEdit::SetDefaultButtonColors() {
    TQCLCustButtonedEdit::SetDefaultButtonColors();
    if (!QCLCustomStyleActive()) {
        fEditButtonNormalColor = cNoFill;
        fEditButtonDisabledColor = cNoFill;
        // The named hot colour is asked for only when there is a style manager; without one the
        // button stays unfilled under the mouse.
        fEditButtonHotColor = SupportsZelvorStyleManager() != nullptr ? ZelvorColorInQCLFileNameEdit(u"zcl_EditButtonHot") : cNoFill;
    } else {
        fEditButtonNormalColor = ZelvorColorInQCLFileNameEdit(u"zcl_EditBackEnabled");
        fEditButtonDisabledColor = ZelvorColorInQCLFileNameEdit(u"zcl_EditBackDisabled");
        fEditButtonHotColor = ZelvorColorInQCLFileNameEdit(u"zcl_EditBackEnabled");
        fEditButtonFocusedColor = ZelvorColorInQCLFileNameEdit(u"zcl_EditBackFocused");
    }
}

void TQCLCustFileNameEdit::CreateWnd() {
    TQCLCustButtonedEdit::CreateWnd();
    // A window can be created more than once; the list attached the first time is found here, so
    // no second one is built. The edit owns that list and frees it.
    if (GetImages()) return;
    auto* images = new TImageList(this);
    images->SetSize(16, 16);
    // three dots, the browse button: the list holds the disabled picture, then the enabled one
    for (TColor dots : {clGray, clBlack}) {
        TBitmap glyph(16, 16);
        glyph.Canvas()->Brush()->SetColor(clFuchsia);
        glyph.Canvas()->FillRect(TRect(0, 0, 16, 16));
        glyph.Canvas()->Brush()->SetColor(dots);
        // FillRect leaves out the right and bottom edges, so each dot is 2 by 2 pixels: columns
        // 3-4, 7-8 and 11-12 in rows 10 and 11. The fuchsia around them is the mask colour and
        // becomes transparent.
        for (Integer x : {3, 7, 11}) glyph.Canvas()->FillRect(TRect(x, 10, x + 2, 12));
        images->AddMasked(&glyph, clFuchsia);
    }
    SetImages(images);
    Button()->SetImageIndex(0);
    Button()->SetDisabledImageIndex(0);
    Button()->SetHotImageIndex(0);
    Button()->SetPressedImageIndex(0);
}

bool TQCLCustFileNameEdit::ExecuteDialog(String&) { return true; }

void TQCLCustFileNameEdit::DropDown(bool ADisableEdit) {
    // the OnExit the drop-down's focus brings, and the dialog's handlers, may free the edit
    const TSurvival alive(this);
    TQCLCustButtonedEdit::DropDown(ADisableEdit);
    // The survival test stands first because the others read the edit itself. If the inherited
    // call has opened a drop-down, no dialog follows.
    if (!alive || ReadOnly() || !Enabled() || IsDroppedDown()) return;
    // The first value that is not empty wins: with no text and an InitialDir of "D:\Data" the
    // dialog starts in "D:\Data".
    String name = Text();
    if (name.empty()) name = fInitialDir;
    if (name.empty()) name = QRLFile::GetSpecialFolderLocation(CSIDL_PERSONAL);
    bool action = true;
    OnBeforeDialog(this, name, action);
    if (!alive || !action) return;
    // A cancelled dialog ends here, and whatever it did to the local name is dropped.
    if (!ExecuteDialog(name) || !alive) return;
    OnAfterDialog(this, name, action);
    if (!alive || !action) return;
    // a field that cannot be edited would show the folder as if it were stored: it keeps its value
    if (IsDataLinkBound() && !DataLink()->Edit()) return;
    SetText(name);
    // the change's handler may free the edit
    if (alive) SetModified(true);
}

// AName is the start folder on entry and the chosen one on return; the edit's parent form is
// handed to the dialog.
bool TQCLDirectoryEdit::ExecuteDialog(String& AName) {
    if (!TQCLCustFileNameEdit::ExecuteDialog(AName)) return false;
    return SelectFolderDialog(u"Zvoľte príslušný adresár:", AName, QCLDialog::GetParentForm(this));
}

QX_DEFINE_ENUM_TYPEINFO(TSelectDirOpt, sdAllowCreate, sdPerformCreate, sdPrompt)

const TPublishedInfo* TQCLDirectoryEdit::QxPublishedInfo() {
    return QxPublish<TQCLDirectoryEdit>([](TPublisher<TQCLDirectoryEdit>& p) {
        using T = TQCLDirectoryEdit;
        p.Property(u"DialogOptions", &T::DialogOptions, &T::SetDialogOptions).Default(TSelectDirOpts{});
        p.Property(u"InitialDir", &T::InitialDir, &T::SetInitialDir);
        p.Property(u"OnBeforeDialog", &T::OnBeforeDialog, &T::OnBeforeDialog);
        p.Property(u"OnAfterDialog", &T::OnAfterDialog, &T::OnAfterDialog);
    });
}

namespace {
Integer gFileNameEditInitCount = 0;
} // namespace

void InitializeQCLFileNameEdit() {
    // With two start-up calls the count is 2 and the hooks are registered once; the first shutdown
    // lowers it to 1 and returns, the second reaches 0 and removes them.
    if (gFileNameEditInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQCLDirectoryEdit, TQCLCustEditStyleHook>();
    TCustomStyleEngine::RegisterStyleHook<TQxDirectoryEdit, TQCLCustEditStyleHook>();
}

void FinalizeQCLFileNameEdit() {
    // The test for 0 comes before the decrement, so a surplus call cannot make the count negative.
    if (gFileNameEditInitCount == 0 || --gFileNameEditInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQCLDirectoryEdit, TQCLCustEditStyleHook>();
    TCustomStyleEngine::UnRegisterStyleHook<TQxDirectoryEdit, TQCLCustEditStyleHook>();
}
