// Window frames of the loaded style: the frame object draws the window without client and caption buttons,
// its copies answer for the buttons, the client copy paints the client area.
#include <memory>

#include "styles/uSeBitmaps.h"
#include "styles/uSeStyle.h"

namespace {
using W = TSeWindowSubclass;
using B = TSeWindowButtonClass;
using H = TSeWindowHitTest;

// Translates a button class into the action under which the style's button parts are searched.
// Both kwbMinRestore and kwbMaxRestore become sbaRestore, so one part serves the two. The topmost
// and custom buttons have no action: the result is false and action is left unset.
bool ButtonAction(B button, TSeAction& action) {
    switch (button) {
    case B::kwbSysMenu: action = sbaSysMenu; return true;
    case B::kwbClose: action = sbaClose; return true;
    case B::kwbHelp: action = sbaHelp; return true;
    case B::kwbMin: action = sbaMinimize; return true;
    case B::kwbMinRestore: case B::kwbMaxRestore: action = sbaRestore; return true;
    case B::kwbMax: action = sbaMaximize; return true;
    case B::kwbRoll: action = sbaRollUp; return true;
    case B::kwbRollRestore: action = sbaRollDown; return true;
    case B::kwbTray: action = sbaTray; return true;
    default: return false;
    }
}

// The local action has no initial value and is read only after ButtonAction has returned true.
// Null means either that the button has no action or that this object has no part for it, so
// callers must test the result.
TSeStyleObject* ButtonPart(TSeStyleObject* o, B button) {
    TSeAction action;
    return ButtonAction(button, action) ? o->FindObjectByAction(action) : nullptr;
}

// Readies a shared style object for one particular window before its parts are measured or
// hit-tested. The window state is inferred from the restore buttons present, and later tests win:
// with both kwbMaxRestore and kwbRollRestore in the set the state ends as ssRollup. Alignment
// comes last, so that the parts are laid out with this window's state, buttons and bounds, not
// those of the window handled before.
void PrepareWindow(TSeStyleObject* o, const TSeWindowInfo& w) {
    TSeState state = ssNormal;
    if (w.Buttons.Contains(B::kwbMaxRestore)) state = ssMaximized;
    if (w.Buttons.Contains(B::kwbMinRestore)) state = ssMinimized;
    if (w.Buttons.Contains(B::kwbRollRestore)) state = ssRollup;
    o->SetState(state);
    o->SetSysButtons(w.Buttons);
    o->SetBoundsRect(w.Rect);
    o->AligningAll();
}

// Goes the opposite way to ButtonAction, from a part found under the mouse to a hit code. Restore
// shares the maximize code, and roll down shares the roll up code. For a part that is not a
// TSeSystemButton, or whose action is not listed, such as sbaHelp or sbaSysMenu, it returns false
// and leaves answer alone; the caller then asks the base class.
bool ButtonHit(TSeStyleObject* part, H& answer) {
    auto* b = dynamic_cast<TSeSystemButton*>(part);
    if (!b) return false;
    switch (b->Action()) {
    case sbaClose: answer = H::kwhtCloseButton; return true;
    case sbaMinimize: answer = H::kwhtMinButton; return true;
    case sbaMaximize: case sbaRestore: answer = H::kwhtMaxButton; return true;
    case sbaRollUp: case sbaRollDown: answer = H::kwhtRollButton; return true;
    case sbaTray: answer = H::kwhtTrayButton; return true;
    default: return false;
    }
}

// These four subclasses share the form objects; tool windows have a set of their own.
bool IsFrameSubclass(W s) {
    return s == W::kwscStandard || s == W::kwscDialog || s == W::kwscBorder || s == W::kwscNoBorder;
}
}  // namespace

// Picks the object that serves a window. A named object wins and is used for any role; a name the
// style source does not know falls back to the standard objects. The result is null for other
// subclasses, and also when the style has no object in the chosen slot.
TSeStyleObject* TSeStyle::WindowObject(TSeWindowSubclass ASubclass, const String& AObject, TWindowRole role) const {
    if (AObject != u"default" && FStyleSource)
        if (TSeStyleObject* o = FStyleSource->GetObjectByName(AObject)) return o;
    // The role is the index into both lists, so their order must follow the values of TWindowRole.
    // Separate objects per role keep the bounds and button states set for one task from disturbing
    // another.
    static const Integer frame[] = {kosForm, kosFormButtons, kosFormButtons2};
    static const Integer tool[] = {kosToolWindow, kosToolWindowButtons, kosToolWindowButtons2};
    if (IsFrameSubclass(ASubclass)) return FObjects[frame[role]];
    if (ASubclass == W::kwscToolWindow) return FObjects[tool[role]];
    return nullptr;
}

// Narrower than WindowObject: without a known name, kwscBorder and kwscNoBorder answer false here
// although WindowObject maps them to the form frame.
bool TSeStyle::IsWindowDefined(TSeWindowSubclass ASubclass, const String& AObject) {
    if (AObject != u"default" && FStyleSource && FStyleSource->GetObjectByName(AObject)) return true;
    if (ASubclass == W::kwscStandard || ASubclass == W::kwscDialog) return FObjects[kosForm] != nullptr;
    if (ASubclass == W::kwscToolWindow) return FObjects[kosToolWindow] != nullptr;
    return false;
}

HRGN TSeStyle::WindowGetRegion(TSeWindowSubclass ASubclass, const TRect& ARect, const String& AObject) {
    TSeStyleObject* o = WindowObject(ASubclass, AObject, wrFrame);
    if (!o) return nullptr;
    // The bounds have to be set before the region is asked for, because the object is shared and
    // still holds the rectangle of its last use.
    o->SetBoundsRect(ARect);
    return o->GetRegion();
}

// Resizes the frame object to the window and reads where its client part ends up. The result is in
// the coordinates of ARect.
TRect TSeStyle::WindowGetClientRect(TSeWindowSubclass ASubclass, const TRect& ARect, Integer ADPI,
                                    const String& AObject) {
    TSeStyleObject *o = nullptr, *client = nullptr;
    if (AObject != u"default" && FStyleSource)
        if ((o = FStyleSource->GetObjectByName(AObject))) client = o->FindObjectByKind(skClient);
    // Frame and client are only useful as a pair, since resizing one object does not move the
    // client of another. A named object without a client part is therefore dropped as well, and
    // both are taken from the standard set.
    if (!o || !client) {
        o = nullptr;
        client = nullptr;
        if (IsFrameSubclass(ASubclass)) {
            o = FObjects[kosForm];
            client = FObjects[kosFormClient];
        } else if (ASubclass == W::kwscToolWindow) {
            o = FObjects[kosToolWindow];
            client = FObjects[kosToolWindowClient];
        }
    }
    if (!o || !client) return TSeCustomStyle::WindowGetClientRect(ASubclass, ARect, ADPI, AObject);
    o->SetBoundsRect(ARect);
    if (AObject != u"default") o->AligningAll();
    return client->BoundsRect();
}

// Measures the title part with the window's caption in place. The shared title borrows the text
// only for the measurement: the rectangle is read first and the text cleared after, so that the
// next drawing of the frame does not paint a leftover caption.
TRect TSeStyle::WindowGetTitleRect(TSeWindowSubclass ASubclass, const TSeWindowInfo& AWindow, Integer ADPI,
                                   const String& AObject) {
    TSeStyleObject* o = WindowObject(ASubclass, AObject, wrFrame);
    if (!o) return TSeCustomStyle::WindowGetTitleRect(ASubclass, AWindow, ADPI, AObject);
    o->SetActive(AWindow.State.Contains(TSeWindowDrawState::kwdsActive));
    o->SetBoundsRect(AWindow.Rect);
    o->AligningAll();
    TSeStyleObject* title = o->FindObjectByKind(skTitle);
    if (!title) return UnsetRect;
    title->SetText(AWindow.Title);
    // The first alignment ran without the caption, so the title's owner is aligned again now that
    // the text is known.
    if (auto* owner = dynamic_cast<TSeStyleObject*>(title->Owner())) owner->Aligning();
    TRect r = title->BoundsRect();
    title->SetText(String());
    return r;
}

TRect TSeStyle::WindowGetButtonRect(TSeWindowSubclass ASubclass, const TSeWindowInfo& AWindow,
                                    TSeWindowButtonClass AButton, Integer, const String& AObject) {
    TSeStyleObject* o = WindowObject(ASubclass, AObject, wrButtons);
    // A button the window does not show has no place, even if the style has a part for it.
    if (!o || !AWindow.Buttons.Contains(AButton)) return UnsetRect;
    if (AButton == B::kwbSysMenu && ASubclass == W::kwscToolWindow) return UnsetRect;
    TSeStyleObject* part = ButtonPart(o, AButton);
    if (!part) return UnsetRect;
    // Done only once the part is known to exist. The part's bounds are meaningless until its
    // parent has been laid out for this window.
    PrepareWindow(o, AWindow);
    if (AButton == B::kwbSysMenu)
        if (auto* owner = dynamic_cast<TSeStyleObject*>(part->Owner())) owner->Aligning();
    return part->BoundsRect();
}

bool TSeStyle::WindowGetFixPosition(TSeWindowSubclass ASubclass, TSeWindowButtonClass AButton, Integer,
                                    const String& AObject) {
    TSeStyleObject* o = WindowObject(ASubclass, AObject, wrButtons);
    if (!o) return false;
    // ButtonAction knows no action for these three, so no part can be looked up and the whole
    // button object answers instead.
    if (AButton == B::kwbTopmost || AButton == B::kwbTopmostRestore || AButton == B::kwbCustom)
        return o->FixPosition();
    TSeStyleObject* part = ButtonPart(o, AButton);
    return part && part->FixPosition();
}

// Asks the style's own parts first and the base class second. X and Y must be in the same
// coordinates as AWindow.Rect, because the parts are laid out in that rectangle just before the
// search.
TSeWindowHitTest TSeStyle::WindowGetHitTest(TSeWindowSubclass ASubclass, const TSeWindowInfo& AWindow, Integer X,
                                            Integer Y, Integer ADPI, const String& AObject) {
    TSeStyleObject* o = WindowObject(ASubclass, AObject, wrButtons);
    if (!o) return TSeCustomStyle::WindowGetHitTest(ASubclass, AWindow, X, Y, ADPI, AObject);
    PrepareWindow(o, AWindow);
    TSeStyleObject* part = o->FindObjectByPoint(TPoint(X, Y));
    H answer = H::kwhtClient;
    if (part) {
        switch (part->Kind()) {
        case skCaption: case skTitle: return H::kwhtCaption;
        case skTop: return H::kwhtTop;
        default: break;
        }
        // Edges and lower corners are taken from the style's parts only when the non-client area
        // is disabled; otherwise these parts fall through to the base class. The top edge and the
        // caption have already been answered in both cases.
        if (AWindow.DisableNCArea) {
            switch (part->Kind()) {
            case skLeft: return H::kwhtLeft;
            case skRight: return H::kwhtRight;
            case skBottom: return H::kwhtBottom;
            case skBottomRight: return H::kwhtBottomRight;
            case skBottomLeft: return H::kwhtBottomLeft;
            default: break;
            }
        }
        if (ButtonHit(part, answer)) return answer;
    }
    answer = TSeCustomStyle::WindowGetHitTest(ASubclass, AWindow, X, Y, ADPI, AObject);
    // In this mode the parts above have had their say on the edges, so a plain edge reported by
    // the base class counts as client area. For example, kwhtLeft at a point with no skLeft part
    // becomes kwhtClient, while a corner or button answer passes unchanged.
    if (AWindow.DisableNCArea &&
        (answer == H::kwhtLeft || answer == H::kwhtTop || answer == H::kwhtRight || answer == H::kwhtBottom))
        answer = H::kwhtClient;
    return answer;
}

void TSeStyle::WindowDraw(TSeWindowSubclass ASubclass, TCanvas* canvas, const TSeWindowInfo& AWindow, Integer ADPI,
                          const String& AObject) {
    TSeStyleObject* o = nullptr;
    TSeStyleObject* hiddenClient = nullptr;
    // The name "Title" is a request to draw the caption strip, not the name of an object, so it is
    // kept out of the lookup and uses the standard frame.
    if (AObject != u"default" && AObject != u"Title" && FStyleSource) o = FStyleSource->GetObjectByName(AObject);
    if (o) {
        hiddenClient = o->FindObjectByKind(skClient);
        // A client that is already hidden is forgotten here; otherwise the guard below would make
        // it visible on leaving.
        if (hiddenClient && !hiddenClient->Visible()) hiddenClient = nullptr;
        if (hiddenClient) hiddenClient->SetVisible(false);
    } else {
        o = WindowObject(ASubclass, u"default", wrFrame);
    }
    if (!o) return;
    // Shows the client again on every way out of the method, since the object is shared and later
    // calls need its client.
    struct TShow {
        TSeStyleObject* Client;
        ~TShow() {
            if (Client) Client->SetVisible(true);
        }
    } show{hiddenClient};
    o->SetActive(AWindow.State.Contains(TSeWindowDrawState::kwdsActive));
    o->SetBoundsRect(AWindow.Rect);
    TSeStyleObject* title = nullptr;
    // The special path is for the caption strip above 96 DPI. At 96 or below, or when the style
    // has no Image object with a Title inside, the whole frame is drawn through the clip
    // rectangle.
    if (ADPI > 96 && AObject == u"Title")
        if (TSeStyleObject* image = o->FindObjectByName(u"Image")) title = image->FindObjectByName(u"Title");
    if (!title) {
        o->Draw(canvas, AWindow.ClipRect, ADPI);
        return;
    }
    const TRect& clip = AWindow.ClipRect;
    TRect saved = title->BoundsRect();
    TRect r = saved;
    // The clip height is given for 96 DPI and scaled here: a bottom of 30 at 144 DPI becomes 45.
    // The horizontal extent is not scaled.
    r.Bottom = MulDiv(clip.Bottom, ADPI, 96);
    title->SetBoundsRect(r);
    title->SetStopDrawChilds(true);
    // Puts back the title's bounds and its drawing of children on each return below, including
    // after the bounds are changed a second time for the bitmap.
    struct TRestore {
        TSeStyleObject* T;
        TRect Saved;
        ~TRestore() {
            T->SetStopDrawChilds(false);
            T->SetBoundsRect(Saved);
        }
    } restore{title, saved};
    // With margins in both directions the title is drawn straight at the scaled size. Otherwise it
    // is first painted unscaled into a bitmap and stretched in bands.
    if (title->MarginLeft() + title->MarginRight() != 0 && title->MarginTop() + title->MarginBottom() != 0) {
        title->Draw(canvas, r, ADPI);
        return;
    }
    Integer w = r.Width(), bh = clip.Height();
    if (w <= 0 || bh <= 0) return;
    auto work = std::make_unique<TseBitmap>();
    work->SetSize(w, bh);
    title->SetBoundsRect(TRect(0, 0, w, bh));
    title->Draw(work->Canvas(), TRect(0, 0, w, bh), 0);
    TRect d = clip;
    d.Bottom = MulDiv(clip.Bottom, ADPI, 96);
    // Only the middle band is stretched in height. With a clip from 0 to 30 at 144 DPI, bh is 30,
    // h is 10 and d.Bottom is 45: source rows 0 to 10 go to 0 to 10, rows 10 to 20 fill 10 to 35,
    // and rows 20 to 30 go to 35 to 45. Below three rows h is 0 and the middle band covers
    // everything.
    Integer h = bh / 3;
    canvas->CopyRect(TRect(d.Left, d.Top, d.Right, d.Top + h), work->Canvas(), TRect(0, 0, w, h));
    canvas->CopyRect(TRect(d.Left, d.Top + h, d.Right, d.Bottom - h), work->Canvas(), TRect(0, h, w, bh - h));
    canvas->CopyRect(TRect(d.Left, d.Bottom - h, d.Right, d.Bottom), work->Canvas(), TRect(0, bh - h, w, bh));
}

// A named object paints with its own client part; if it has none, the standard client copy is
// used. The copies sit in slots apart from the clients that WindowGetClientRect measures, so
// setting bounds here leaves that layout alone. Other subclasses paint nothing.
void TSeStyle::WindowDrawClient(TSeWindowSubclass ASubclass, TCanvas* canvas, const TRect& ARect, Integer ADPI,
                                const String& AObject) {
    if (AObject != u"default" && FStyleSource)
        if (TSeStyleObject* o = FStyleSource->GetObjectByName(AObject))
            if (TSeStyleObject* client = o->FindObjectByKind(skClient)) {
                client->SetBoundsRect(ARect);
                client->Draw(canvas, UnsetRect, ADPI);
                return;
            }
    if (ASubclass == W::kwscStandard || ASubclass == W::kwscDialog) {
        if (TSeStyleObject* c = FObjects[kosFormClientCopy]) {
            c->SetBoundsRect(ARect);
            c->Draw(canvas, UnsetRect, 0);
        }
    } else if (ASubclass == W::kwscToolWindow) {
        if (TSeStyleObject* c = FObjects[kosToolWindowClientCopy]) {
            c->SetBoundsRect(ARect);
            c->Draw(canvas, UnsetRect, ADPI);
        }
    }
}

void TSeStyle::WindowDrawButton(TSeWindowSubclass ASubclass, TCanvas* canvas, const TSeWindowButtonInfo& AButton,
                                Integer ADPI, const String& AObject) {
    if (AButton.Rect.IsEmpty()) return;
    TSeStyleObject* o = WindowObject(ASubclass, AObject, wrDrawButtons);
    if (!o) return;
    TSeStyleObject* part = ButtonPart(o, AButton.Button);
    if (!part) return;
    part->SetActive(AButton.DrawState != TSeWindowButtonDrawState::kwbdsInactive);
    // Draw states other than pressed and hot, the inactive one included, use the normal look;
    // inactivity is passed on through SetActive instead.
    if (auto* b = dynamic_cast<TSeSystemButton*>(part))
        b->SetButtonState(AButton.DrawState == TSeWindowButtonDrawState::kwbdsPressed ? sbsDown
                          : AButton.DrawState == TSeWindowButtonDrawState::kwbdsHot   ? sbsHover
                                                                                      : sbsNormal);
    part->SetBoundsRect(AButton.Rect);
    part->Draw(canvas, UnsetRect, ADPI);
}

void TSeStyle::WindowDrawGripper(TSeWindowSubclass, TCanvas* canvas, const TSeWindowGripperInfo& AGripper,
                                 Integer ADPI, const String&) {
    TSeStyleObject* status = FObjects[kosStatusBar];
    TSeStyleObject* part = status ? status->FindObjectByName(u"Gripper") : nullptr;
    if (!part) return;
    Integer w = AGripper.Rect.Width(), h = AGripper.Rect.Height();
    if (w <= 0 || h <= 0) return;
    TseBitmap work;
    work.SetSize(w, h);
    // The bitmap is filled with the window colour first, so that whatever the gripper part leaves
    // unpainted shows that colour instead of undefined pixels.
    FillRectColor(work.Canvas(), TRect(0, 0, w, h), FColors->GetColor(ktcWindow));
    part->SetBoundsRect(TRect(0, 0, w, h));
    part->Draw(work.Canvas(), UnsetRect, ADPI);
    canvas->Draw(AGripper.Rect.Left, AGripper.Rect.Top, &work);
}

void TSeStyle::WindowDrawText(TSeWindowSubclass ASubclass, TCanvas* canvas, const TSeWindowInfo& AWindow,
                              const TRect& ARect, bool RightToLeftReading, Integer ADPI, const String& AObject) {
    bool named = false;
    TSeStyleObject* o = nullptr;
    if (AObject != u"default" && AObject != u"Title" && FStyleSource) {
        o = FStyleSource->GetObjectByName(AObject);
        named = o != nullptr;
    }
    if (!o) o = WindowObject(ASubclass, u"default", wrFrame);
    TSeStyleObject* t = o ? o->FindObjectByKind(skTitle) : nullptr;
    if (!t) return;
    bool active = AWindow.State.Contains(TSeWindowDrawState::kwdsActive);
    // Without a named object only the caption text is drawn, in the font from the style's font
    // table.
    if (!named) {
        TFont* font = t->OwnFont();
        font->Assign(FFonts->GetFont(active ? ktfCaptionTextNormal : ktfCaptionTextInactive));
        // A DPI of 0 means no scaling, and the test for a positive font DPI keeps zero out of the
        // division. A height of -12 at 96 becomes -18 at 144.
        if (ADPI != 0 && ADPI != font->PixelsPerInch() && font->PixelsPerInch() > 0)
            font->SetHeight(MulDiv(font->Height(), ADPI, font->PixelsPerInch()));
        t->SetText(AWindow.Title);
        t->SetBoundsRect(ARect);
        t->SetTextMarginLeft(0);
        t->SetTextMarginRight(0);
        t->SetBiDiMode(RightToLeftReading ? bdRightToLeft : bdLeftToRight);
        t->DrawObjectText(canvas, 0);
        t->SetText(String());
        return;
    }
    t->SetState(active ? ssFocused : ssNormal);
    // Widens the right text margin so the caption stops before the nearest button. With
    // ARect.Right at 400 and buttons starting at 330 and 360, c becomes 330 and the margin 70.
    // Buttons at or left of the title's left edge are ignored. The loop relies on kwbSysMenu and
    // kwbCustom bounding the range of button classes.
    if (t->TextMarginRightStretch()) {
        Integer c = ARect.Right;
        for (Integer b = Integer(B::kwbSysMenu); b <= Integer(B::kwbCustom); ++b) {
            TRect r = WindowGetButtonRect(ASubclass, AWindow, B(b), 0, u"default");
            if (!r.IsEmpty() && r.Left > t->Left() && r.Left < c) c = r.Left;
        }
        t->SetTextMarginRight(ARect.Right - c);
    }
    t->SetText(AWindow.Title);
    t->SetBoundsRect(ARect);
    bool shift = AWindow.Buttons.Contains(B::kwbSysMenu) && t->TextShiftSysIton();
    // The extra 20 units last for this one drawing and are taken off again below; otherwise the
    // shared title would shift further with each paint.
    if (shift) t->SetTextMarginLeft(t->TextMarginLeft() + 20);
    t->Draw(canvas, UnsetRect, 0);
    if (shift) t->SetTextMarginLeft(t->TextMarginLeft() - 20);
    t->SetText(String());
}
