// The simple controls of the loaded style: each element picks an object of the table (or a named one), a
// part inside it and a state, sets the part's bounds and draws it.
#include "styles/uSeBitmaps.h"
#include "styles/uSeStyle.h"

namespace {
// Accepts a null object and gives null back, so callers can pass an empty table slot straight in
// and test only the result.
TSeStyleObject* PartOf(TSeStyleObject* o, const String& name) { return o ? o->FindObjectByName(name) : nullptr; }

// Draw gets UnsetRect, so the bounds set just before it carry the position. Nothing here sets a
// state: a caller that needs one calls SetState first, and must then check for null itself. The
// part keeps the new bounds afterwards.
void DrawPartAt(TSeStyleObject* part, TCanvas* canvas, const TRect& r, Integer ADPI) {
    if (!part) return;
    part->SetBoundsRect(r);
    part->Draw(canvas, UnsetRect, ADPI);
}

// Folds the button states into five TSeState values. A checked button looks pressed, and hot wins
// over both focused and default: kbdsFocusedHot gives ssHot, not ssFocused. Any other value is
// normal.
TSeState ButtonState(TSeButtonDrawState s) {
    using D = TSeButtonDrawState;
    switch (s) {
    case D::kbdsDisabled: return ssDisabled;
    case D::kbdsPressed: case D::kbdsChecked: return ssPressed;
    case D::kbdsHot: case D::kbdsFocusedHot: case D::kbdsDefaultHot: return ssHot;
    case D::kbdsFocused: case D::kbdsDefault: return ssFocused;
    default: return ssNormal;
    }
}

bool IsSpin(TSeButtonSubclass s) {
    using S = TSeButtonSubclass;
    return s == S::kbscSpinUp || s == S::kbscSpinDown || s == S::kbscSpinLeft || s == S::kbscSpinRight;
}
}  // namespace

bool TSeStyle::IsHintDefined(TSeHintSubclass, const String&) { return FObjects[kosHint] != nullptr; }

TRect TSeStyle::HintGetClientRect(TSeHintSubclass, TCanvas*, const TSeHintInfo& AHint, const String&) {
    TRect r = AHint.Rect;
    // Negative values shrink the rectangle, by 2 at the left and right and by 1 at the top and
    // bottom: 0, 0, 100, 20 becomes 2, 1, 98, 19.
    r.Inflate(-2, -1);
    return r;
}

void TSeStyle::HintDraw(TSeHintSubclass, TCanvas* canvas, const TSeHintInfo& AHint, const String&) {
    // The hint object is drawn as a whole, with no part lookup. When the slot is empty the plain
    // box below is drawn instead, so a hint shows up even in a style that defines none.
    if (TSeStyleObject* o = FObjects[kosHint]) {
        o->SetBoundsRect(AHint.Rect);
        o->Draw(canvas, UnsetRect, 0);
        return;
    }
    // The platform's hint colour.
    FillRectColor(canvas, AHint.Rect, clInfoBk);
    // Drawn after the fill, which would otherwise cover the border.
    FrameRectColor(canvas, AHint.Rect, 0x808080);
}

bool TSeStyle::IsLabelDefined(TSeLabelSubclass, const String&) { return true; }

bool TSeStyle::IsPanelDefined(TSePanelSubclass ASubclass, const String& AObject) {
    if (NamedObject(AObject)) return true;
    // The container slot speaks for kpscPanel only. Other panel subclasses count as defined
    // through a named object alone.
    return ASubclass == TSePanelSubclass::kpscPanel && FObjects[kosContainer];
}

void TSeStyle::PanelDraw(TSePanelSubclass, TCanvas* canvas, const TSePanelInfo& APanel, const String& AObject) {
    // "default" selects the container slot; any other name goes to NamedObject without falling
    // back on the slot. If no part comes out of this, DrawPartAt draws nothing. PanelGetClientRect
    // chooses in the same way, so that the area it measures belongs to the part drawn here.
    TSeStyleObject* o = AObject == u"default" ? FObjects[kosContainer] : NamedObject(AObject);
    DrawPartAt(PartOf(o, u"Panel"), canvas, APanel.Rect, 0);
}

TRect TSeStyle::PanelGetClientRect(TSePanelSubclass, const TSePanelInfo& APanel, const String& AObject) {
    TSeStyleObject* o = AObject == u"default" ? FObjects[kosContainer] : NamedObject(AObject);
    TSeStyleObject* part = PartOf(o, u"Panel");
    // Without a part there are no margins to take off, so the client area is the whole panel.
    if (!part) return APanel.Rect;
    // This query is not free of side effects: the part is left with the panel's rectangle as its
    // bounds.
    part->SetBoundsRect(APanel.Rect);
    const TRect& r = APanel.Rect;
    // With margins of 3 on each side, 0, 0, 100, 50 becomes 3, 3, 97, 47. A panel narrower than
    // its two side margins comes back with Right less than Left.
    return TRect(r.Left + part->MarginLeft(), r.Top + part->MarginTop(), r.Right - part->MarginRight(),
                 r.Bottom - part->MarginBottom());
}

bool TSeStyle::IsButtonDefined(TSeButtonSubclass ASubclass, const String& AObject) {
    if (NamedObject(AObject)) return true;
    using S = TSeButtonSubclass;
    if (ASubclass == S::kbscButton) return FObjects[kosButton];
    if (ASubclass == S::kbscSpinUp || ASubclass == S::kbscSpinDown) return FObjects[kosSpinButton];
    return false;
}

bool TSeStyle::IsButtonTransparent(TSeButtonSubclass ASubclass, const String& AObject) {
    using S = TSeButtonSubclass;
    // A named object wins over the table. If neither gives an object, o stays null, PartOf passes
    // the null on and the answer is false.
    TSeStyleObject* o = NamedObject(AObject);
    if (!o) {
        if (ASubclass == S::kbscButton) o = FObjects[kosButton];
        else if (ASubclass == S::kbscSpinUp || ASubclass == S::kbscSpinDown) o = FObjects[kosSpinButton];
    }
    TSeStyleObject* face = PartOf(o, u"Face");
    return face && face->Masked();
}

void TSeStyle::ButtonDraw(TSeButtonSubclass ASubclass, TCanvas* canvas, const TSeButtonInfo& AButton, Integer ADPI,
                          const String& AObject) {
    using S = TSeButtonSubclass;
    TSeStyleObject* o = NamedObject(AObject);
    // Without a named object, spin buttons borrow their arrows from the scroll bar object. That is
    // why the part names below are the ones ScrollDrawButton uses.
    if (!o) {
        if (ASubclass == S::kbscButton) o = FObjects[kosButton];
        else if (IsSpin(ASubclass)) o = FObjects[kosScrollBar];
    }
    if (!o) return;
    // The object itself is the picture unless it holds a Face part. For a spin button the arrow is
    // then searched inside whichever of the two was chosen here.
    TSeStyleObject* part = o;
    if (TSeStyleObject* face = o->FindObjectByName(u"Face")) part = face;
    if (IsSpin(ASubclass)) {
        // The last branch needs no test, because IsSpin lets through only these four subclasses.
        const char16_t* arrow = ASubclass == S::kbscSpinUp     ? u"TopButton"
                                : ASubclass == S::kbscSpinDown ? u"BottomButton"
                                : ASubclass == S::kbscSpinLeft ? u"LeftButton"
                                                               : u"RightButton";
        part = part->FindObjectByName(arrow);
        if (!part) return;
    }
    part->SetState(ButtonState(AButton.DrawState));
    // Has to be read before the button's rectangle replaces it.
    TRect saved = part->BoundsRect();
    part->SetBoundsRect(AButton.Rect);
    // Puts the old bounds back when the method is left, even if SafeDraw throws, so the shared
    // part does not keep this button's rectangle. The state set above is not put back.
    struct TRestore {
        TSeStyleObject* P;
        TRect R;
        ~TRestore() { P->SetBoundsRect(R); }
    } restore{part, saved};
    part->SafeDraw(canvas, UnsetRect, ADPI);
}

void TSeStyle::ButtonDrawText(TSeButtonSubclass ASubclass, TCanvas* canvas, const TSeButtonInfo& AButton,
                              const TSeTextInfo& AText, const String& AObject) {
    TSeStyleObject* o = nullptr;
    // Looks in FStyleSource by name, not in the FObjects table that ButtonDraw uses; "default"
    // stands for the object named Button. Without a source or a matching object the base class
    // draws the text.
    if (FStyleSource) o = FStyleSource->GetObjectByName(AObject == u"default" ? String(u"Button") : AObject);
    if (!o) {
        TSeCustomStyle::ButtonDrawText(ASubclass, canvas, AButton, AText, AObject);
        return;
    }
    TSeTextInfo text = AText;
    // Only a TSeTextObject carries an alignment. For any other type the cast gives null and the
    // caller's alignment stays.
    if (auto* t = dynamic_cast<TSeTextObject*>(o)) {
        using A = TSeTextAlign2;
        using T = TSeTextAlign;
        // The style's alignment replaces the caller's. taLeft, taCenter and taRight name no row
        // and mean the middle one, while a value outside these nine leaves text.Align as it was.
        switch (t->TextAlign()) {
        case T::taTopLeft: text.Align = A::ktxaTopLeft; break;
        case T::taTopCenter: text.Align = A::ktxaTopCenter; break;
        case T::taTopRight: text.Align = A::ktxaTopRight; break;
        case T::taLeft: text.Align = A::ktxaMiddleLeft; break;
        case T::taCenter: text.Align = A::ktxaMiddleCenter; break;
        case T::taRight: text.Align = A::ktxaMiddleRight; break;
        case T::taBottomLeft: text.Align = A::ktxaBottomLeft; break;
        case T::taBottomCenter: text.Align = A::ktxaBottomCenter; break;
        case T::taBottomRight: text.Align = A::ktxaBottomRight; break;
        }
    }
    DrawStyleText(canvas, text, 0);
}

bool TSeStyle::IsCheckDefined(TSeCheckSubclass ASubclass, const String& AObject) {
    if (NamedObject(AObject)) return true;
    return FObjects[ASubclass == TSeCheckSubclass::kcscCheckBox ? kosCheckBox : kosRadioButton] != nullptr;
}

bool TSeStyle::IsCheckTransparent(TSeCheckSubclass, const String&) { return true; }

// Scaled here, once: callers take the answer as it is.
TPoint TSeStyle::CheckGetSize(TSeCheckSubclass ASubclass, Integer ADPI, const String& AObject) {
    TSeStyleObject* o = NamedObject(AObject);
    if (!o) o = FObjects[ASubclass == TSeCheckSubclass::kcscCheckBox ? kosCheckBox : kosRadioButton];
    // The Checked part is measured whatever state will be drawn, so a control keeps one size when
    // it is checked or cleared. If it is missing, the base class gives the size.
    TSeStyleObject* part = PartOf(o, u"Checked");
    if (!part) return TSeCustomStyle::CheckGetSize(ASubclass, ADPI, AObject);
    TPoint p(part->Width(), part->Height());
    // Only scales up; at 96 or below, including 0, the part's own size is returned. MulDiv rounds
    // to the nearest whole number: 13 at 144 is 19.5 and becomes 20.
    if (ADPI > 96) p = TPoint(MulDiv(p.X, ADPI, 96), MulDiv(p.Y, ADPI, 96));
    return p;
}

void TSeStyle::CheckDraw(TSeCheckSubclass ASubclass, TCanvas* canvas, const TSeCheckInfo& ACheck, Integer ADPI,
                         const String& AObject) {
    bool radio = ASubclass == TSeCheckSubclass::kcscRadioButton;
    TSeStyleObject* o = NamedObject(AObject);
    if (!o) o = FObjects[radio ? kosRadioButton : kosCheckBox];
    if (!o) return;
    using D = TSeCheckDrawState;
    const char16_t* partName = nullptr;
    TSeState state = ssNormal;
    Integer d = Integer(ACheck.DrawState);
    // Indexed by the column within a row. Four entries are enough because the test below keeps the
    // focused states, the fifth column, away from this table.
    static const TSeState states[] = {ssNormal, ssHot, ssPressed, ssDisabled};
    if (ACheck.DrawState != D::kcdsCheckedFocused && ACheck.DrawState != D::kcdsUncheckedFocused &&
        ACheck.DrawState != D::kcdsMixedFocused) {
        // Rows of five: normal, hot, pressed, disabled, focused.
        Integer row = d / 5, col = d % 5;
        // The value 7 gives row 1 and column 2, which is the Unchecked part in ssPressed. For a
        // radio button the third row, Mixed, is not looked up.
        if (row < 2 || !radio) {
            partName = row == 0 ? u"Checked" : row == 1 ? u"Unchecked" : u"Mixed";
            state = states[col];
        }
    }
    TSeStyleObject* part = partName ? o->FindObjectByName(partName) : o;
    if (!part) return;
    // The size comes from the bounds the part has now, so they must be read before SetBoundsRect
    // replaces them. Code that leaves other bounds on this part changes the size of the next check
    // drawn.
    TRect r = CenterRect(part->BoundsRect(), ACheck.Rect);
    part->SetState(state);
    part->SetBoundsRect(r);
    part->Draw(canvas, UnsetRect, ADPI);
}

bool TSeStyle::IsSplitterDefined(TSeSplitterSubclass, const String&) { return FObjects[kosSplitter] != nullptr; }

void TSeStyle::SplitterDraw(TSeSplitterSubclass, TCanvas* canvas, const TSeSplitterInfo& ASplitter, const String&) {
    // The splitter object is itself the picture, with no part inside to look up. An empty slot is
    // skipped by DrawPartAt.
    DrawPartAt(FObjects[kosSplitter], canvas, ASplitter.Rect, 0);
}

bool TSeStyle::IsEditDefined(TSeEditSubclass ASubclass, const String&) {
    using S = TSeEditSubclass;
    if (ASubclass == S::kescEdit) return FObjects[kosEdit] != nullptr;
    if (ASubclass == S::kescComboBoxLeft || ASubclass == S::kescComboBoxRight) return FObjects[kosComboBox] != nullptr;
    return false;
}

TRect TSeStyle::EditGetClientRect(TSeEditSubclass, TCanvas*, const TSeEditInfo& AEdit, const String&) {
    TRect r = AEdit.Rect;
    // A fixed inset of 4 on every side that does not depend on the margins of the Frame part: 0,
    // 0, 100, 24 becomes 4, 4, 96, 20.
    r.Inflate(-4, -4);
    return r;
}

void TSeStyle::EditDraw(TSeEditSubclass, TCanvas* canvas, const TSeEditInfo& AEdit, const String&) {
    TSeStyleObject* part = PartOf(FObjects[kosEdit], u"Frame");
    // Tested here and not left to DrawPartAt, because SetState is called on the part first.
    if (!part) return;
    using D = TSeEditDrawState;
    part->SetState(AEdit.DrawState == D::kedsDisabled ? ssDisabled : AEdit.DrawState == D::kedsHot ? ssHot : ssNormal);
    DrawPartAt(part, canvas, AEdit.Rect, 0);
}

void TSeStyle::EditDrawButton(TSeEditSubclass, TCanvas* canvas, const TSeEditButtonInfo& AButton, Integer ADPI,
                              const String&) {
    using C = TSeEditButtonClass;
    // Up-down buttons are not drawn here. Without this return they would take the kosEdit branch
    // below and get the ordinary edit button.
    if (AButton.ButtonClass == C::kebcUpDown) return;
    TSeStyleObject* o = AButton.ButtonClass == C::kebcDropDown ? FObjects[kosComboBox] : FObjects[kosEdit];
    TSeStyleObject* part = PartOf(o, u"Button");
    if (!part) return;
    using D = TSeEditButtonDrawState;
    part->SetState(AButton.DrawState == D::kebdsDisabled  ? ssDisabled
                   : AButton.DrawState == D::kebdsPressed ? ssPressed
                   : AButton.DrawState == D::kebdsHot     ? ssHot
                                                          : ssNormal);
    DrawPartAt(part, canvas, AButton.Rect, ADPI);
}

bool TSeStyle::IsGroupDefined(TSeGroupSubclass ASubclass, const String&) {
    return ASubclass == TSeGroupSubclass::kgscGroupBox && FObjects[kosGroupBox];
}

bool TSeStyle::IsGroupTransparent(TSeGroupSubclass, const String&) {
    TSeStyleObject* part = PartOf(FObjects[kosGroupBox], u"Frame");
    return part && part->Masked();
}

void TSeStyle::GroupDraw(TSeGroupSubclass, TCanvas* canvas, const TSeGroupInfo& AGroup, const String&) {
    TSeStyleObject* o = FObjects[kosGroupBox];
    if (!o) return;
    TSeStyleObject* part = o->FindObjectByName(u"Frame");
    // An object without a Frame part serves as the frame itself.
    if (!part) part = o;
    part->SetState(AGroup.DrawState == TSeGroupDrawState::kgdsDisabled ? ssDisabled : ssNormal);
    const TRect& e = AGroup.EraseRect;
    // An empty erase rectangle means there is no caption area to keep, so the frame is drawn
    // without the detour through a bitmap.
    if (e.IsEmpty()) {
        DrawPartAt(part, canvas, AGroup.Rect, 0);
        return;
    }
    // The caption area keeps its pixels: saved before the frame is drawn and put back after.
    TBitmap saved;
    // Only the caption area is copied, so an erase rectangle of 10, 0, 80, 16 needs a bitmap of 70
    // by 16. The first copy moves it to 0, 0 and the second moves it back to e.Left, e.Top.
    saved.SetSize(e.Width(), e.Height());
    BitBlt(saved.Canvas()->Handle(), 0, 0, e.Width(), e.Height(), canvas->Handle(), e.Left, e.Top, SRCCOPY);
    DrawPartAt(part, canvas, AGroup.Rect, 0);
    BitBlt(canvas->Handle(), e.Left, e.Top, e.Width(), e.Height(), saved.Canvas()->Handle(), 0, 0, SRCCOPY);
}

bool TSeStyle::IsMemoDefined(TSeMemoSubclass, const String&) { return FObjects[kosEdit] != nullptr; }

TRect TSeStyle::MemoGetClientRect(TSeMemoSubclass, TCanvas*, const TSeMemoInfo& AMemo, const String&) {
    TRect r = AMemo.Rect;
    // The same inset as in EditGetClientRect, matching the Frame part of the edit object that
    // memos and edits share.
    r.Inflate(-4, -4);
    return r;
}

void TSeStyle::MemoDraw(TSeMemoSubclass, TCanvas* canvas, const TSeMemoInfo& AMemo, const String&) {
    TSeStyleObject* part = PartOf(FObjects[kosEdit], u"Frame");
    if (!part) return;
    // A memo shows only disabled or normal; unlike EditDraw there is no hot look.
    part->SetState(AMemo.DrawState == TSeMemoDrawState::kmdsDisabled ? ssDisabled : ssNormal);
    DrawPartAt(part, canvas, AMemo.Rect, 0);
}
