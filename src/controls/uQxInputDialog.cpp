/*
 * Builds two modal dialogs in code and runs them through one function each: a line of text to
 * edit, and a radio group to choose from. QxInputDialog and QxChoiceDialog create the form, fill
 * its controls, fit its size to the texts, show it and read the answer back. The order of the
 * sizing steps matters, since later ones read widths and heights that earlier ones set. For a
 * terminal, DescribeQuestion turns the controls into a question and TakeAnswer writes the reply
 * into those same controls, so the result is read the same way.
 */
#include "controls/uQxInputDialog.h"

#include <cmath>

#include "controls/iShowWindowsACe.h"
#include "controls/uModalDialog.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLLabel.h"
#include "controls/uQCLPanel.h"
#include "controls/uQxButton.h"
#include "controls/uQxEdit.h"
#include "controls/uQxPanel.h"
#include "controls/uQxRadioGroup.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/uCoreUtils.h"

namespace {
// The name is set before the caption because a VCL control whose caption still equals its name
// takes over the new name; the empty caption then clears it. AParent is owner as well as parent,
// so it frees the panel.
template <class P = TQCLPanel>
P* NewPanel(TWinControl* AParent, const String& AName, TAlign AAlign, Integer L, Integer T, Integer W, Integer H,
            Integer ATabOrder) {
    auto* p = new P(AParent);
    p->SetName(AName);
    p->SetParent(AParent);
    p->SetBounds(L, T, W, H);
    p->SetAlign(AAlign);
    p->SetCaption(String());
    p->SetBevelOuter(bvNone);
    p->SetTabOrder(ATabOrder);
    return p;
}

template <class B = TQCLButton>
B* NewButton(TWinControl* AParent, const String& AName, const String& ACaption, Integer L, Integer T,
             Integer ATabOrder) {
    auto* b = new B(AParent);
    b->SetName(AName);
    b->SetParent(AParent);
    b->SetBounds(L, T, 75, 25);
    b->SetCaption(ACaption);
    b->SetTabOrder(ATabOrder);
    return b;
}

Integer TextWidthIn(TFont* AFont, const String& AText) {
    TBitmap b(1, 1);
    b.Canvas()->Font()->Assign(AFont);
    return b.Canvas()->TextWidth(AText);
}

// Texts measured on the group's own canvas, in the group's font.
Integer GroupTextWidth(TQxRadioGroup* AGroup, const String& AText) {
    TCanvas* c = AGroup->GetCanvas();
    c->Font()->Assign(AGroup->Font());
    return c->TextWidth(AText);
}

Integer GroupTextHeight(TQxRadioGroup* AGroup, const String& AText) {
    TCanvas* c = AGroup->GetCanvas();
    c->Font()->Assign(AGroup->Font());
    return c->TextHeight(AText);
}

void SetDialogFont(TCustomForm* AForm) {
    AForm->Font()->SetName(u"MS Shell Dlg 2");
    // A negative height is the character height without internal leading; 11 pixels are about 8
    // points at 96 DPI (11 * 72 / 96 = 8.25).
    AForm->Font()->SetHeight(-11);
}
} // namespace

// ---- Input dialog ---------------------------------------------------------------------------------------------------
TQxInputDialog::TQxInputDialog(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"QxInputDialog");
    SetBorderStyle(bsDialog);
    SetCaption(u"QxInputDialog");
    SetClientSize(312, 80);
    SetColor(clBtnFace);
    SetDialogFont(this);
    pnBottom = NewPanel<TQxPanel>(this, u"pnBottom", alBottom, 0, 46, 312, 34, 1);
    pnBottom->SetBottomInModalDialog(true);
    pnInput = NewPanel<TQxPanel>(this, u"pnInput", alClient, 0, 0, 312, 46, 0);
    lblDescription = new TQCLLabel(pnInput);
    lblDescription->SetName(u"lblDescription");
    lblDescription->SetParent(pnInput);
    lblDescription->SetBounds(12, 16, 63, 13);
    lblDescription->SetCaption(String());
    edInput = new TQxEdit(pnInput);
    edInput->SetName(u"edInput");
    edInput->SetParent(pnInput);
    edInput->SetBounds(84, 12, 217, 21);
    edInput->SetAnchors(TAnchors{akTop, akRight});
    edInput->SetTabOrder(0);
    // Both inner panels align right and their designed bounds meet: buttons from 63 to 231, help
    // from 231 to 312. With the help hidden, the buttons move to the right edge.
    pnHelp = NewPanel<TQxPanel>(pnBottom, u"pnHelp", alRight, 231, 0, 81, 34, 1);
    pnButtons = NewPanel<TQxPanel>(pnBottom, u"pnButtons", alRight, 63, 0, 168, 34, 0);
    btnOK = NewButton<TQxButton>(pnButtons, u"btnOK", u"OK", 6, 4, 0);
    btnOK->SetDefault(true);
    btnOK->SetModalResult(mrOk);
    btnCancel = NewButton<TQxButton>(pnButtons, u"btnCancel", u"Storno", 87, 4, 1);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    btnHelp = NewButton<TQxButton>(pnHelp, u"btnHelp", u"Nápoveda", 1, 4, 0);
    btnHelp->OnClick = TNotifyEvent(this, &TQxInputDialog::btnHelpClick);
}

void TQxInputDialog::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
    CFxShowWindows::CreateModalFormParams(this, params);
}

void TQxInputDialog::btnHelpClick(TObject*) { HelpContextCommand(fHelpContext); }

void TQxInputDialog::DescribeQuestion(TInteractionQuestion& q) {
    q.Kind = TInteractionKind::ikModalDialog;
    q.Caption = Caption();
    q.Text = lblDescription->Caption() + u"\r\n" + edInput->Text();
    q.Input = TInteractionInput::iiText;
    q.Value = edInput->Text();
}

TModalResult TQxInputDialog::TakeAnswer(const TInteractionQuestion&, Integer answer, const String& text) {
    if (answer == mrOk) {
        // what is typed goes through the edit, which keeps to its maximum length
        const Integer limit = edInput->MaxLength();
        edInput->SetText(limit > 0 && Integer(text.size()) > limit ? text.substr(0, size_t(limit)) : text);
    }
    return answer;
}

TModalResult TQxInputDialog::ShowOnTerminal(std::FILE*, std::FILE*) {
    TInteractionQuestion q;
    DescribeQuestion(q);
    // Starts as the current value, which stands unless AskInteraction writes another. TakeAnswer
    // gets the text by reference and so sees what AskInteraction stored, whatever order the
    // arguments are evaluated in.
    String text = q.Value;
    return TakeAnswer(q, AskInteraction(q, &text), text);
}

bool QxInputDialog(TCustomForm* AParentForm, const String& ACaption, const String& ADescription, String& AValue,
                   Integer AHelpContext, Integer AWidthAddition, Integer AEditMaxLength, Integer AHeightAddition,
                   Char APasswordChar) {
    bool result = true;
    String value = AValue;
    // The lambda works on the local result and value; AValue is written only after the call, so a
    // cancelled dialog leaves the caller's string as it was.
    SynchronizeCall([&] {
        std::unique_ptr<TQxInputDialog> f(new TQxInputDialog(Application()));
        f->SetCaption(ACaption);
        f->edInput->SetMaxLength(AEditMaxLength);
        f->edInput->SetPasswordChar(APasswordChar);
        // the edit's gaps as designed: the anchored edit moves with the form as the form grows
        TQCLLabel* label = f->lblDescription;
        const Integer leftGap = f->edInput->Left() - (label->Left() + label->Width());
        // Must be read before the sizes change; as designed it is 312 - (84 + 217) = 11.
        const Integer rightGap = f->pnInput->Width() - (f->edInput->Left() + f->edInput->Width());
        if (AWidthAddition != 0) {
            f->SetWidth(f->Width() + AWidthAddition);
            f->pnInput->SetWidth(f->pnInput->Width() + AWidthAddition);
            f->edInput->SetWidth(f->edInput->Width() + AWidthAddition);
        }
        if (AHeightAddition != 0) {
            f->SetHeight(f->Height() + AHeightAddition);
            f->pnInput->SetHeight(f->pnInput->Height() + AHeightAddition);
            f->lblDescription->SetHeight(f->lblDescription->Height() + AHeightAddition);
        }
        f->fHelpContext = AHelpContext;
        if (AHelpContext <= 0) f->pnHelp->SetVisible(false);
        label->SetAutoSize(true);
        label->SetCaption(ADescription);
        // At least 140 pixels of the form's width stay free of the label. With a form 320 wide and
        // a label of 200 the test holds (320 < 340): the label is narrowed to 180 and wraps, and
        // the form grows by the height the wrapping adds.
        if (f->Width() < label->Width() + 140) {
            const Integer oldHeight = label->Height();
            // narrowed first: wrapping measures the text at the label's width of the moment
            label->SetWidth(f->Width() - 140);
            label->SetWordWrap(true);
            f->SetHeight(f->Height() + label->Height() - oldHeight);
        }
        // The edit starts at the designed gap after the label's final right edge and takes the
        // width left up to the right gap, so a longer description makes it narrower.
        f->edInput->SetLeft(label->Left() + label->Width() + leftGap);
        f->edInput->SetWidth(f->pnInput->Width() - f->edInput->Left() - rightGap);
        f->edInput->SetText(value);
        f->SetLeft((Screen()->Width() - f->Width()) / 2);
        f->SetTop((Screen()->Height() - f->Height()) / 2);
        result = true;
        if (QxApplicationIsInteractive()) {
            if (QCLDialog::ShowModal(f.get(), AParentForm) != mrOk) {
                result = false;
                // Leaves only the lambda, before the edit is read; the function itself goes on and
                // returns false.
                return;
            }
        }
        value = f->edInput->Text();
    });
    if (result) AValue = value;
    return result;
}

// ---- Choice dialog --------------------------------------------------------------------------------------------------
TChoiceDialogForm::TChoiceDialogForm(TComponent* AOwner) : TForm(AOwner), fHints(std::make_unique<TStringList>()) {
    SetName(u"ChoiceDialogForm");
    SetBorderStyle(bsDialog);
    SetCaption(u"ChoiceDialogForm");
    SetClientSize(295, 139);
    // With a centring position the VCL would place the form itself on showing and undo
    // PlaceOnWorkArea.
    SetPosition(poDesigned);
    SetColor(clBtnFace);
    SetDialogFont(this);
    pnAllBottom = NewPanel(this, u"pnAllBottom", alBottom, 0, 62, 295, 77, 1);
    pnClient = NewPanel(this, u"pnClient", alClient, 0, 0, 295, 62, 0);
    pnClient->SetBorderWidth(5);
    rgChoices = new TQxRadioGroup(pnClient);
    rgChoices->SetName(u"rgChoices");
    rgChoices->SetParent(pnClient);
    rgChoices->SetBounds(5, 5, 285, 52);
    rgChoices->SetAlign(alClient);
    rgChoices->SetCaption(String());
    rgChoices->OnClick = TNotifyEvent(this, &TChoiceDialogForm::rgChoicesClick);
    pnBottom = NewPanel(pnAllBottom, u"pnBottom", alBottom, 0, 44, 295, 33, 1);
    pnBottom->SetBottomInModalDialog(true);
    pnInfo = NewPanel(pnAllBottom, u"pnInfo", alClient, 0, 0, 295, 44, 0);
    pnInfo->SetBorderWidth(2);
    lblInfo = new TQCLLabel(pnInfo);
    lblInfo->SetName(u"lblInfo");
    lblInfo->SetParent(pnInfo);
    lblInfo->SetAutoSize(false);
    lblInfo->SetWordWrap(true);
    lblInfo->SetBounds(8, 2, 277, 40);
    lblInfo->SetCaption(String());
    pnHelp = NewPanel(pnBottom, u"pnHelp", alRight, 214, 0, 81, 33, 1);
    pnButtons = NewPanel(pnBottom, u"pnButtons", alRight, 46, 0, 168, 33, 0);
    btnOK = NewButton(pnButtons, u"btnOK", u"OK", 6, 4, 0);
    btnOK->SetDefault(true);
    // This OK button has no modal result of its own: btnOKClick decides, so the dialog stays open
    // while nothing is chosen.
    btnOK->OnClick = TNotifyEvent(this, &TChoiceDialogForm::btnOKClick);
    btnCancel = NewButton(pnButtons, u"btnCancel", u"Storno", 87, 4, 1);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    btnHelp = NewButton(pnHelp, u"btnHelp", u"Nápoveda", 1, 4, 0);
    btnHelp->OnClick = TNotifyEvent(this, &TChoiceDialogForm::btnHelpClick);
}

// Defined here, where TStringList is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
TChoiceDialogForm::~TChoiceDialogForm() = default;

void TChoiceDialogForm::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
    CFxShowWindows::CreateModalFormParams(this, params);
}

// Indexes out of range are pulled in: with three hint lines, 5 shows the last and -1 the first. An
// empty line leaves the hint shown before.
void TChoiceDialogForm::SetHintIndex(Integer AIndex) {
    if (fHints->Count() == 0) return;
    Integer line = AIndex < 0 ? 0 : std::min(AIndex, fHints->Count() - 1);
    const String hint = fHints->Strings(line);
    if (!hint.empty()) lblInfo->SetCaption(hint);
}

TRect TChoiceDialogForm::PlaceOnWorkArea(TCustomForm* AReference) {
    const TRect work = Screen()->MonitorFromPoint(TPoint{AReference->Left(), AReference->Top()}).WorkareaRect;
    // The height is cut before centring, because the top is worked out from it. On a work area
    // that starts at 1920 and is 1920 wide, a form 300 wide gets 1920 + (1920 - 300) / 2 = 2730 as
    // its left.
    if (Height() > work.Height()) SetHeight(work.Height());
    SetBounds(work.Left + (work.Width() - Width()) / 2, work.Top + (work.Height() - Height()) / 2, Width(), Height());
    return work;
}

void TChoiceDialogForm::btnOKClick(TObject*) {
    if (rgChoices->ItemIndex() >= 0) SetModalResult(mrOk);
}

void TChoiceDialogForm::btnHelpClick(TObject*) { HelpContextCommand(fHelpContext); }

void TChoiceDialogForm::rgChoicesClick(TObject*) { SetHintIndex(rgChoices->ItemIndex()); }

// Going through the button keeps the test in btnOKClick that an item is selected.
void TChoiceDialogForm::rgChoicesDblClick(TObject*) { btnOK->Click(); }

void TChoiceDialogForm::PrepareChoiceButtons() {
    // Reaches only the buttons that exist now, so it has to run after the items are added.
    for (Integer i = 0; i < rgChoices->ButtonCount(); ++i) {
        rgChoices->Buttons(i)->SetName(u"rgChoices" + IntToStr(i));
        rgChoices->Buttons(i)->OnDblClick = TNotifyEvent(this, &TChoiceDialogForm::rgChoicesDblClick);
    }
}

void TChoiceDialogForm::DescribeQuestion(TInteractionQuestion& q) {
    q.Kind = TInteractionKind::ikModalDialog;
    q.Caption = Caption();
    q.Items.clear();
    String text;
    for (Integer i = 0; i < rgChoices->Items()->Count(); ++i) {
        q.Items.push_back(rgChoices->Items()->Strings(i));
        text += q.Items.back() + u"\r\n";
    }
    q.Text = text + fHints->Text();
    q.Input = TInteractionInput::iiChoice;
    q.DefaultButton = rgChoices->ItemIndex();
}

TModalResult TChoiceDialogForm::TakeAnswer(const TInteractionQuestion&, Integer answer, const String&) {
    if (answer < 0 || answer >= rgChoices->Items()->Count()) return mrCancel;
    rgChoices->SetItemIndex(answer);
    return mrOk;
}

TModalResult TChoiceDialogForm::ShowOnTerminal(std::FILE*, std::FILE*) {
    TInteractionQuestion q;
    DescribeQuestion(q);
    return TakeAnswer(q, AskInteraction(q), String());
}

Integer QxChoiceDialog(TCustomForm* AParentForm, const String& ACaption, const std::vector<String>& AItems,
                       Integer ADefaultIndex, Integer AHelpContext, const String& AHints) {
    std::unique_ptr<TChoiceDialogForm> f(new TChoiceDialogForm(nullptr));
    if (!AHints.empty()) {
        f->fHints->SetText(AHints);
    } else {
        // Hiding comes first: alignment skips a hidden panel, so its height stays 44 while the
        // parent shrinks from 77 to 33, and the form then loses the same 44.
        f->pnInfo->SetVisible(false);
        f->pnAllBottom->SetHeight(f->pnAllBottom->Height() - f->pnInfo->Height());
        f->SetHeight(f->Height() - f->pnInfo->Height());
    }
    f->SetCaption(ACaption);
    // Collects the widest need: the caption plus 50 pixels, or an item. With the 60 added below,
    // an item of 300 asks for 360, and a group 285 wide makes the form grow by 75.
    Integer w = TextWidthIn(f->Font(), ACaption) + 50;
    Integer def = ADefaultIndex;
    for (Integer i = 0; i < Integer(AItems.size()); ++i) {
        // Empty items are not shown, so radio positions and the caller's indexes drift apart:
        // fItemMap records the way back, and def moves down by one for each empty item before the
        // default. For "A", "", "C" with default 2, def becomes 1 and the map holds 0, 2. A
        // default that is itself empty ends up as the first shown item.
        if (!AItems[size_t(i)].empty()) {
            f->rgChoices->Items()->Add(AItems[size_t(i)]);
            f->fItemMap.push_back(i);
            w = std::max(w, GroupTextWidth(f->rgChoices, AItems[size_t(i)]));
        } else if (ADefaultIndex == i) {
            def = -1;
        } else if (ADefaultIndex > i && def >= 0) {
            --def;
        }
    }
    if (def < 0) def = 0;
    // the radio buttons answer to their position, so that a script can pick one
    f->PrepareChoiceButtons();
    // the group keeps the index within its items: a default beyond them selects the last one
    f->rgChoices->SetItemIndex(def);
    f->SetHintIndex(def);
    f->fHelpContext = AHelpContext;
    if (AHelpContext <= 0) {
        // Done before the width check below, so that the group is compared at its narrowed width.
        f->SetWidth(f->Width() - f->pnHelp->Width());
        f->pnHelp->SetVisible(false);
    }
    w += 60;
    if (f->rgChoices->Width() < w) f->SetWidth(f->Width() + w - f->rgChoices->Width());
    const Integer count = f->rgChoices->Items()->Count();
    if (count > 1) {
        // Each item after the first adds 1.8 text heights: at 13 pixels that is 23.4, rounded to
        // 23, so four items add 69.
        const Integer line = Integer(std::nearbyint(GroupTextHeight(f->rgChoices, u"Wy") * 1.8));
        f->SetHeight(f->Height() + line * (count - 1));
    }
    TCustomForm* reference = AParentForm && !IsParentFormSentinel(AParentForm) ? AParentForm : f.get();
    f->PlaceOnWorkArea(reference);
    if (f->fHints->Count() > 0) {
        // The longest hint by character count sets the height once, so the dialog need not resize
        // when another choice shows another hint.
        String longest;
        for (Integer i = 0; i < f->fHints->Count(); ++i)
            if (f->fHints->Strings(i).size() > longest.size()) longest = f->fHints->Strings(i);
        TQCLLabel* label = f->lblInfo;
        label->SetVisible(false);
        const String saved = label->Caption();
        label->SetCaption(String());
        // the margin the label has on its left, and a little more, on its right as well
        const Integer width = label->Parent()->ClientWidth() - label->Left() - 10;
        label->SetWidth(width);
        label->SetCaption(longest);
        // Automatic sizing with word wrap gives the height needed at this width. It is switched
        // off again at once and the width set a second time, because it may have narrowed the
        // label too.
        label->SetAutoSize(true);
        const Integer h = label->Height() + 5;
        label->SetAutoSize(false);
        label->SetCaption(saved);
        label->SetWidth(width);
        label->SetVisible(true);
        // The form takes the difference before pnAllBottom is resized: that resize brings pnInfo
        // to h, and the difference would then be 0. With pnInfo at 44 and h at 31 the form loses
        // 13 pixels.
        f->SetHeight(f->Height() + h - f->pnInfo->Height());
        f->pnAllBottom->SetHeight(h + f->pnBottom->Height());
        label->SetHeight(h);
    }
    // The hints may have changed the height since the first placing, so the form is limited to the
    // work area and centred again.
    f->PlaceOnWorkArea(reference);
    if (QCLDialog::ShowModal(f.get(), AParentForm) != mrOk) return -1;
    const Integer index = f->rgChoices->ItemIndex();
    // The map turns the radio position back into the caller's index, so items with equal texts
    // stay distinct.
    return index >= 0 && index < Integer(f->fItemMap.size()) ? f->fItemMap[size_t(index)] : -1;
}
