/*
 * Publishes a tool bar's caption, alignment and colours for form streaming, and paints the bar in
 * the active style through a style hook. The hook's WndProc takes over a fixed set of messages:
 * mouse moves and drop-down notifications update two button indexes and invalidate the bar, and
 * the next paint turns those indexes into button states. WM_PAINT goes through PaintBuffered,
 * which has PaintClient draw the background and buttons into a bitmap and then copies it out;
 * PaintEdges handles the border separately. Event handlers reached on the way may free the bar and
 * the hook with it, so members are used after such calls only once a TAlive or a return value
 * allows it. Registration of the hook is counted.
 */
#include "controls/uQCLToolBar.h"

#include "controls/uDataSetLinks.h"
#include "controls/uHelperTWinControl.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Themes.h"

void TQCLCustToolBar::SetName(const String& Value) {
    TToolBar::SetName(Value);
    if (TComponentHelper::CaptionFollowsName(this, nullptr, Caption())) SetCaption(Value);
}

// Both helpers must agree before the caption is written to the form. The const_cast is there
// because they take a non-const component.
bool TQCLCustToolBar::IsCaptionStored() const {
    auto* self = const_cast<TQCLCustToolBar*>(this);
    return TComponentHelper::IsCaptionStored(self, nullptr, Caption()) && TControlHelper::IsCaptionStoredByAction(self);
}

const TPublishedInfo* TQCLCustToolBar::QxPublishedInfo() {
    return QxPublish<TQCLCustToolBar>([](TPublisher<TQCLCustToolBar>& p) {
        p.Property(u"Caption", &TQCLCustToolBar::Caption, &TQCLCustToolBar::SetCaption)
            .Stored(&TQCLCustToolBar::IsCaptionStored);
        // what the bar is made with is its default: other values (a bar not at the top) go into the form
        p.Property(u"Align", &TQCLCustToolBar::Align, &TQCLCustToolBar::SetAlign).Default(alTop);
        // Idents lets the form hold a colour as an identifier where one exists, converting in both
        // directions.
        p.Property(u"Color", &TQCLCustToolBar::Color, &TQCLCustToolBar::SetColor)
            .Default(clBtnFace)
            .Stored(&TQCLCustToolBar::IsColorStored)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &TQCLCustToolBar::ParentColor, &TQCLCustToolBar::SetParentColor).Default(false);
    });
}

// ---- hook ----------------------------------------------------------------------------------------------------------
namespace {

// The hook's own list over the bar's image list: it draws the shared images, follows the bar when its list
// is replaced, and never outlives the list it shares (a destroyed list is forgotten, not drawn from).
class TSharedImageList : public TCustomImageList {
public:
    // Moves the free notification from the old list to the new one, so that Notification hears of
    // the destruction of the list currently held. Passing the same list again changes nothing,
    // which makes the call cheap enough to repeat for each button painted; nullptr just lets go.
    void Share(TCustomImageList* AList) {
        if (AList == fShared) return;
        if (fShared) fShared->RemoveFreeNotification(this);
        fShared = AList;
        if (fShared) fShared->FreeNotification(this);
    }
    TCustomImageList* Shared() const { return fShared; }
    ~TSharedImageList() override { Share(nullptr); }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TCustomImageList::Notification(AComponent, Operation);
        // The pointer is cleared here without going through Share, as the list is already being
        // destroyed.
        if (Operation == opRemove && AComponent == fShared) fShared = nullptr;
    }

private:
    TCustomImageList* fShared = nullptr;
};

// AWrapper must be the TSharedImageList made in the hook's constructor, since the cast is
// unchecked. Returns nullptr when the bar has no image list.
TCustomImageList* SharedImages(TCustomImageList* AWrapper, TCustomImageList* ABarList) {
    auto* w = static_cast<TSharedImageList*>(AWrapper);
    w->Share(ABarList);
    return w->Shared();
}

} // namespace

TQCLToolBarStyleHook::TQCLToolBarStyleHook(TWinControl* AControl) : TMouseTrackControlStyleHook(AControl) {
    auto* images = new TSharedImageList();
    images->Share(Bar()->Images());
    FImages = images;
    TCustomStyleServices* s = StyleServices();
    // StyleServices may return null, so it is tested before Enabled is asked.
    FRuntimeThemesEnabled = s && s->Enabled();
    DoubleBuffered = true;
}

TQCLToolBarStyleHook::~TQCLToolBarStyleHook() { delete FImages; }

void TQCLToolBarStyleHook::Repaint() { Control()->Invalidate(); }

void TQCLToolBarStyleHook::MouseLeave() {
    if (FHotButtonIndex >= 0) {
        FHotButtonIndex = -1;
        Repaint();
    }
}

// Draws two nested one-pixel frames in window coordinates, which start at 0,0 in the corner of the
// whole window and not of the client area. For a 100 by 30 bar the second frame runs from 1,1 to
// 99,29.
void TQCLToolBarStyleHook::PaintEdges(HDC dc) {
    TCustomStyleServices* s = StyleServices();
    if (!s || Bar()->EdgeBorders().Empty()) return;
    TRect r(0, 0, Control()->Width(), Control()->Height());
    const TColor edge = s->GetSystemColor(clBtnShadow);
    TCanvas c;
    c.SetHandle(dc);
    c.Brush()->SetColor(edge);
    c.FrameRect(r);
    r.Inflate(-1, -1);
    c.FrameRect(r);
    // Detaches the canvas from the context, which belongs to the caller and is released there.
    c.SetHandle(nullptr);
}

// Paints back to front: background, then for each visible button its face, drop-down arrow, image
// and caption.
void TQCLToolBarStyleHook::PaintClient(HDC dc) {
    TCustomStyleServices* s = StyleServices();
    if (!s || !s->Available()) return;
    TToolBar* bar = Bar();
    const TRect client = bar->ClientRect();
    if (bar->DrawingStyle() == dsGradient) {
        const TColor a = s->GetStyleColor(scToolBarGradientBase), b = s->GetStyleColor(scToolBarGradientEnd);
        // At least 1, as it is the divisor in the blend below.
        const Integer h = std::max(1, client.Height());
        for (Integer y = 0; y < client.Height(); ++y) {
            auto mix = [&](Integer shift) {
                const Integer ca = (ColorToRGB(a) >> shift) & 0xFF, cb = (ColorToRGB(b) >> shift) & 0xFF;
                // Blends one colour channel by row and shifts it back into place, so the three
                // results can be joined with OR. From 200 to 100 over 50 rows, row 25 gives 150
                // and the last row, 49, gives 102.
                return (ca + (cb - ca) * y / h) << shift;
            };
            FillRectColor(dc, TRect(client.Left, y, client.Right, y + 1), TColor(mix(0) | mix(8) | mix(16)));
        }
    } else {
        const TThemedElementDetails root = s->GetElementDetails(ttbToolBarRoot);
        if (s->HasTransparentParts(root)) {
            // the parent's painting behind the bar may reach a handler that frees the parent with the bar
            const TAlive alive(this);
            s->DrawParentBackground(bar, dc, &root, false, &client);
            if (!alive) return;
        }
        s->DrawElement(dc, root, client, nullptr, 96);
    }
    TCanvas c;
    c.SetHandle(dc);
    for (Integer i = 0; i < bar->ButtonCount(); ++i) {
        TToolButton* b = bar->Buttons(i);
        if (!b->Visible()) continue;
        const TRect r = b->BoundsRect();
        const bool hot = i == FHotButtonIndex, arrowDown = i == FArrowDownButtonIndex;
        // Separators and dividers get one element and skip the rest, so they show no hot state,
        // image or caption.
        if (b->Style() == tbsSeparator || b->Style() == tbsDivider) {
            s->DrawElement(dc, s->GetElementDetails(ttbSeparatorNormal), r, nullptr, 96);
            continue;
        }
        TThemedToolBar state = ttbButtonNormal;
        // The order sets the priority: disabled beats pressed, pressed beats checked, and plain
        // hot comes last. An open drop-down counts as pressed.
        if (!b->Enabled()) state = ttbButtonDisabled;
        else if (b->Pressed() || arrowDown) state = ttbButtonPressed;
        else if (b->Down() && hot) state = ttbButtonCheckedHot;
        else if (b->Down()) state = ttbButtonChecked;
        else if (hot) state = ttbButtonHot;
        // On a gradient bar an idle button gets no face, so the gradient shows through; on other
        // bars the face is always drawn.
        const bool face = bar->DrawingStyle() != dsGradient || b->Pressed() || b->Down() || hot || arrowDown;
        TRect faceRect = r;
        if (b->Style() == tbsDropDown) {
            // Splits the button into face and arrow parts. With a button from 0 to 40 and a
            // drop-down width of 12, the face covers 0 to 28 and the arrow 28 to 40.
            faceRect.Right -= bar->DropDownWidth();
            const TRect arrow(faceRect.Right, r.Top, r.Right, r.Bottom);
            if (face) {
                // Shifts the plain button state into the split-button groups. This relies on those
                // groups listing their states in the same order as the plain one.
                s->DrawElement(dc, s->GetElementDetails(TThemedToolBar(state - ttbButtonNormal + ttbSplitButtonNormal)),
                               faceRect, nullptr, 96);
                s->DrawElement(dc,
                               s->GetElementDetails(TThemedToolBar(state - ttbButtonNormal + ttbSplitButtonDropDownNormal)),
                               arrow, nullptr, 96);
            }
            // The arrow itself.
            const Integer x = (arrow.Left + arrow.Right) / 2 - 1, y = (arrow.Top + arrow.Bottom) / 2 + 1;
            c.Pen()->SetColor(s->GetStyleFontColor(b->Enabled() ? sfToolItemTextNormal : sfToolItemTextDisabled));
            // Draws a downward triangle from four lines, 7, 5, 3 and 1 pixels wide. LineTo leaves
            // out its end point, hence the + 1.
            for (Integer n = 3; n >= 0; --n) {
                c.MoveTo(x - n, y - n);
                c.LineTo(x + n + 1, y - n);
            }
        } else if (face) s->DrawElement(dc, s->GetElementDetails(state), faceRect, nullptr, 96);
        // Asked again for every button, so a list replaced on the bar is picked up at the next
        // paint.
        TCustomImageList* images = SharedImages(FImages, bar->Images());
        // The disabled and hot lists replace the normal one only if they reach this button's
        // index; a shorter list falls back to the shared images. An index of -1 passes these
        // tests, but the drawing below requires zero or more.
        if (!b->Enabled() && bar->DisabledImages() && b->ImageIndex() < bar->DisabledImages()->Count())
            images = bar->DisabledImages();
        else if (hot && bar->HotImages() && b->ImageIndex() < bar->HotImages()->Count())
            images = bar->HotImages();
        Integer imageBottom = faceRect.Top;
        const bool captions = (bar->ShowCaptions() || b->Style() == tbsTextButton) && !b->Caption().empty();
        if (images && b->ImageIndex() >= 0) {
            // The image sits 3 pixels from the left in list mode or without a caption, otherwise
            // it is centred above the text. A 16-pixel image on a 60-pixel face starts 22 pixels
            // in.
            const Integer x = bar->List() || !captions ? faceRect.Left + 3 : faceRect.Left + (faceRect.Width() - images->Width()) / 2;
            images->Draw(&c, x, faceRect.Top + 3, b->ImageIndex(), b->Enabled());
            imageBottom = faceRect.Top + 3 + images->Height();
        }
        if (captions) {
            TRect t = faceRect;
            // In list mode the text area starts right of the image, 22 pixels in for a 16-pixel
            // image. Otherwise it starts below the image, and without an image it is the whole
            // face.
            if (bar->List() && images && b->ImageIndex() >= 0) t.Left += images->Width() + 6;
            else if (images && b->ImageIndex() >= 0) t.Top = imageBottom;
            c.Font()->Assign(b->Font());
            c.Font()->SetColor(s->GetStyleFontColor(!b->Enabled() ? sfToolItemTextDisabled
                                                    : hot         ? sfToolItemTextHot
                                                                  : sfToolItemTextNormal));
            // A clear brush keeps the text from filling its background over the face; solid is
            // restored for the next button.
            c.Brush()->SetStyle(bsClear);
            DrawText(c.Handle(), b->Caption(), t, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
            c.Brush()->SetStyle(bsSolid);
        }
    }
    c.SetHandle(nullptr);
}

void TQCLToolBarStyleHook::PaintBuffered(HDC dc) {
    const TRect client = Control()->ClientRect();
    // An empty client area has nothing to paint, and no bitmap is made for it.
    if (client.Width() <= 0 || client.Height() <= 0) return;
    TBitmap buffer(client.Width(), client.Height());
    HDC bdc = buffer.Canvas()->Handle();
    // the painting (the parent's behind the bar, a child's) may reach a handler that frees the bar with this hook
    const TAlive alive(this);
    PaintClient(bdc);
    // The other children (not the buttons, painted above).
    for (Integer i = 0; alive && i < Control()->ControlCount(); ++i) {
        TControl* child = Control()->Controls(i);
        // Buttons are already painted, and windowed children receive their own WM_PAINT. That
        // leaves visible graphic controls.
        if (dynamic_cast<TToolButton*>(child) || dynamic_cast<TWinControl*>(child) || !child->Visible()) continue;
        const Integer saved = SaveDC(bdc);
        // The child paints from its own 0,0, so the origin moves to its corner and the clip keeps
        // it within its bounds. RestoreDC undoes both before the next child, and works even if the
        // bar is gone because the bitmap is a local.
        SetViewportOrgEx(bdc, child->Left(), child->Top(), nullptr);
        IntersectClipRect(bdc, 0, 0, child->Width(), child->Height());
        child->Perform(WM_PAINT, WPARAM(bdc), 0);
        RestoreDC(bdc, saved);
    }
    // If the bar was freed the buffer may be incomplete, so nothing is copied.
    if (alive) BitBlt(dc, 0, 0, client.Width(), client.Height(), bdc, 0, 0, SRCCOPY);
}

namespace {
// WndProc passes any message not listed here to the base class before its switch, so a new case
// there also needs an entry here.
const TStyleHookMessages kQCLToolBarStyleHookMessages(&TQCLToolBarStyleHook::StaticClassInfo(),
                                                      {WM_MOUSEMOVE, CN_NOTIFY, TB_SETHOTITEM, WM_ERASEBKGND,
                                                       WM_SIZE, WM_NCPAINT, WM_PAINT});
}  // namespace

void TQCLToolBarStyleHook::WndProc(TMessage& message) {
    TCustomStyleServices* s = StyleServices();
    // Without an active custom style the base class handles everything and none of the painting
    // here runs.
    if (!s || !s->Available() || s->IsSystemStyle()) {
        TMouseTrackControlStyleHook::WndProc(message);
        return;
    }
    if (!kQCLToolBarStyleHookMessages.Contains(message.Msg)) {
        TMouseTrackControlStyleHook::WndProc(message);
        return;
    }
    switch (message.Msg) {
    case WM_MOUSEMOVE: {
        TMouseTrackControlStyleHook::WndProc(message);
        // The coordinates are signed 16-bit values: 0xFFFF must become -1, not 65535, when the
        // pointer is left of or above the bar.
        const TPoint p(static_cast<int16_t>(message.LParam & 0xFFFF), static_cast<int16_t>((message.LParam >> 16) & 0xFFFF));
        Integer hot = -1;
        for (Integer i = 0; i < Bar()->ButtonCount(); ++i) {
            TToolButton* b = Bar()->Buttons(i);
            if (b->Visible() && b->Enabled() && b->Style() != tbsSeparator && b->Style() != tbsDivider &&
                b->BoundsRect().Contains(p)) {
                hot = i;
                break;
            }
        }
        // Repaints only when the pointer enters another button or leaves one, not on each move.
        // Disabled buttons and separators count as no button.
        if (hot != FHotButtonIndex) {
            FHotButtonIndex = hot;
            Repaint();
        }
        return;
    }
    case CN_NOTIFY: {
        auto* nm = reinterpret_cast<NMTOOLBAR*>(message.LParam);
        if (nm && nm->hdr.code == TBN_DROPDOWN) {
            // Set before the default processing because the drop-down handler runs inside it, and
            // the button should look pressed for that whole time.
            FArrowDownButtonIndex = nm->iItem;
            FHotButtonIndex = -1;
            Repaint();
            // the drop-down's handler may free the bar with this hook
            const TAlive alive(this);
            try {
                (void)CallDefaultProc(message);
            } catch (...) {
                // An exception must not leave the button drawn as pressed, so the index is reset
                // before rethrowing, provided the hook still exists.
                if (alive) {
                    FArrowDownButtonIndex = -1;
                    Repaint();
                }
                throw;
            }
            if (!alive) return;
            FArrowDownButtonIndex = -1;
            Repaint();
            Handled = true;
            return;
        }
        break;
    }
    case TB_SETHOTITEM:
        // The default processing runs first and the repaint then covers it in the style. After a
        // false return no member is touched.
        if (!CallDefaultProc(message)) return;
        Repaint();
        Handled = true;
        return;
    case WM_ERASEBKGND:
        // Tells Windows the background is done. WM_PAINT covers the whole client area from the
        // buffer, so erasing first would only flicker.
        message.Result = 1;
        Handled = true;
        return;
    case WM_SIZE:
        if (!CallDefaultProc(message)) return;
        // The edges lie outside the client area, which a plain invalidation does not reach;
        // RDW_FRAME makes Windows send WM_NCPAINT as well.
        if (!Bar()->EdgeBorders().Empty() && Control()->HandleAllocated())
            RedrawWindow(Control()->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        Handled = true;
        return;
    case WM_NCPAINT: {
        if (!CallDefaultProc(message)) return;
        // A context passed in LParam is used and left to its owner; one fetched here is released
        // below.
        HDC dc = message.LParam ? reinterpret_cast<HDC>(message.LParam) : GetWindowDC(Control()->Handle());
        PaintEdges(dc);
        if (!message.LParam) ReleaseDC(Control()->Handle(), dc);
        Handled = true;
        return;
    }
    case WM_PAINT: {
        // A picture or print hands a context over; an on-screen repaint paints the update region. The painting
        // may free the bar with this hook.
        const TAlive alive(this);
        if (message.WParam) PaintBuffered(reinterpret_cast<HDC>(message.WParam));
        else if (Control()->HandleAllocated()) {
            PAINTSTRUCT ps;
            // Kept in a local because Control() cannot be asked after the painting has freed the
            // bar, while EndPaint must still close BeginPaint.
            const HWND wnd = Control()->Handle();
            if (HDC dc = BeginPaint(wnd, ps)) {
                PaintBuffered(dc);
                EndPaint(wnd, ps);
            }
        }
        message.Result = 0;
        // The result belongs to the caller's message and can be set regardless, but Handled is a
        // member of the hook and needs it alive.
        if (alive) Handled = true;
        return;
    }
    default: break;
    }
    TMouseTrackControlStyleHook::WndProc(message);
}

namespace {
Integer gToolBarInitCount = 0;
}

// Only the first call registers; later ones just raise the count, and each needs a matching
// FinalizeQCLToolBar.
void InitializeQCLToolBar() {
    if (gToolBarInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQCLToolBar, TQCLToolBarStyleHook>();
    RegisterClass<TQCLToolBar>();
}

void FinalizeQCLToolBar() {
    // A surplus call at zero is ignored, so the count cannot go negative. The hook is unregistered
    // when the last user leaves.
    if (gToolBarInitCount == 0 || --gToolBarInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQCLToolBar, TQCLToolBarStyleHook>();
}
