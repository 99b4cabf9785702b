// Style objects: the tree of named rectangles that describes every element a style paints (layout by
// alignment rules, drawing, hit tests, regions, streaming), the kinds that add state pictures, fonts and
// caption buttons, and the registry through which nodes are created by class name.
#pragma once

#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"
#include "styles/uSeBitmaps.h"
#include "styles/uSeTypes.h"

// Each style element is a component that stands for a rectangle, and its place in the tree is its
// component ownership: children are the components a node owns, and the parent is its owner when
// that owner is also a style object. The base class holds geometry, text settings, state and one
// font. The kinds derived from it add pictures, colours or fonts for particular states and
// override the virtual Draw, and some also override GetFont, Assign or AfterLoad. Nodes are
// created from streams through a registry that pairs a class with a factory function, so a class
// has to be registered before its records can be read. Many setters here just store a value, so a
// change of look needs a separate Invalidate and a change of layout rule a separate alignment
// pass.
enum TSeAlign : uint8_t {
    saNone, saLeft, saMostLeft, saTop, saMostTop, saRight, saMostRight, saBottom, saMostBottom, saClient,
    saTopLeft, saTopRight, saBottomLeft, saBottomRight, saCenter, saText, saTopRightAngle, saAll
};
// The enums behind the kinds' published properties, such as TSeAction, TscTileStyle and
// TSeRollKind, carry this declaration too. TSeState and TSeButtonState go without it, so they are
// not ready to be published as they stand.
QX_DECLARE_ENUM_TYPEINFO(TSeAlign)
enum TSeKind : uint8_t {
    skNone, skForm, skCaption, skTitle, skTop, skLeft, skRight, skBottom, skTopLeft, skTopRight, skBottomLeft,
    skBottomRight, skSysButton, skClient, skMenuBar, skMenuBarItem, skMenuBarItemText, skPopupMenu,
    skPopupMenuItem, skPopupMenuItemText, skItemText, skTranparentOnly, skTranparent, skRoundMask, skNoMask,
    skMaskOnly, skFMXButton, skFMXSpeedButton, skFMXPanel, skFMXEdit, skFMXLabel, skFMXProgressBar,
    skFMXTrackBar, skFMXTabImage, skFMXListBox, skFMXActiveLabel, skFMXGlyphButton, skFMXSwitch,
    skFMXListBoxItem, skFMXCheckBox, skFMXRadioButton
};
QX_DECLARE_ENUM_TYPEINFO(TSeKind)
enum TSeState : uint8_t { ssNormal, ssDesign, ssMaximized, ssMinimized, ssRollup, ssHot, ssPressed, ssFocused, ssDisabled };
// Scoped: taCenter and its neighbours are also the platform's alignment.
enum class TSeTextAlign : uint8_t {
    taTopLeft, taTopCenter, taTopRight, taLeft, taCenter, taRight, taBottomLeft, taBottomCenter, taBottomRight
};
QX_DECLARE_ENUM_TYPEINFO(TSeTextAlign)
enum TSeTextEffect : uint8_t { teNone, teShadow };
QX_DECLARE_ENUM_TYPEINFO(TSeTextEffect)
enum TscTileStyle : uint8_t {
    tsTile, tsStretch, tsCenter, tsVertCenterStretch, tsVertCenterTile, tsHorzCenterStretch, tsHorzCenterTile
};
QX_DECLARE_ENUM_TYPEINFO(TscTileStyle)
enum TSeAction : uint8_t {
    sbaNone, sbaClose, sbaHelp, sbaMinimize, sbaMaximize, sbaRestore, sbaRollUp, sbaRollDown, sbaTray, sbaSysMenu,
    sbaRollPanel, sbaCustom
};
QX_DECLARE_ENUM_TYPEINFO(TSeAction)
enum TSeButtonState : uint8_t { sbsNormal, sbsHover, sbsDown };
enum TSeRollKind : uint8_t { rkLeft, rkTop, rkRight, rkBottom };
QX_DECLARE_ENUM_TYPEINFO(TSeRollKind)

// The window message that a style object sends its parent control to be painted again.
constexpr Cardinal WM_SEOBJECTINVALIDATE = 2121;

// Declared ahead of its definition because the factory type below already returns a pointer to it.
class TSeStyleObject;
using TSeStyleObjectFactory = TSeStyleObject* (*)(TComponent* owner);
// Class identifies the type and Factory builds it. The pair is needed because a class reference
// alone gives C++ no way to run a constructor.
struct TSeStyleObjectClass {
    TClass Class;
    TSeStyleObjectFactory Factory;
};

// The process-wide registry of style object classes.
void AddStyleObjectClass(TClass cls, TSeStyleObjectFactory factory);
// Registers C without a handwritten factory. The lambda captures nothing, which is what lets it
// convert to the plain function pointer TSeStyleObjectFactory; adding a capture would stop it
// compiling. C must derive from TSeStyleObject and have a constructor that accepts a TComponent
// pointer. For example, AddStyleObjectClass<TSeTextObject>() stores the class info of
// TSeTextObject with a function that returns new TSeTextObject(owner).
template <class C> void AddStyleObjectClass() {
    AddStyleObjectClass(&C::StaticClassInfo(), [](TComponent* owner) -> TSeStyleObject* { return new C(owner); });
}
// Exact, case-sensitive; nullptr when none.
const TSeStyleObjectClass* FindStyleObjectClass(const String& name);
// The eleven classes in the order the loaded style registers them.
void RegisterStyleObjectClasses();
// Tear-down: the registry is emptied.
void ClearStyleObjectClasses();

// An object record: class name, length, component stream. Reading skips the record of an unknown class by
// its length (answering nullptr) and refuses damaged records with EReadError.
TSeStyleObject* ReadStyleObject(TStream* stream, TComponent* owner);
void WriteStyleObject(TStream* stream, TSeStyleObject* object);
// The older child record of "Objects": the class name, then the object in the text form of components.
TSeStyleObject* ReadStyleObjectText(TStream* stream, TComponent* owner);

// The node type that every kind derives from. Code walking the tree holds pointers to this class,
// so behaviour that differs by kind must go through the virtual methods; a non-virtual method
// redefined in a kind would be bypassed by such callers.
class TSeStyleObject : public TComponent {
    QX_CLASS(TSeStyleObject, TComponent)
    QX_PUBLISHED
public:
    explicit TSeStyleObject(TComponent* owner = nullptr);
    ~TSeStyleObject() override;

    TSeStyleObject* CreateCopy(TComponent* owner);
    void Assign(TPersistent* source) override;
    void Add(TSeStyleObject* child);
    void Remove(TSeStyleObject* child);
    TSeStyleObject* GetObject(Integer index) const;
    // Children are not kept in a list of their own: this is the count of owned components. Any
    // component given this node as its owner is therefore counted, whether or not it is a style
    // object.
    Integer Count() const { return ComponentCount(); }

    TSeAlign Align() const { return FAlign; }
    // Stores the rule and moves nothing. The bounds keep their old values until an alignment pass
    // runs.
    void SetAlign(TSeAlign v) { FAlign = v; }
    TSeKind Kind() const { return FKind; }
    void SetKind(TSeKind v) { FKind = v; }
    Integer Left() const { return FLeft; }
    Integer Top() const { return FTop; }
    Integer Width() const { return FWidth; }
    Integer Height() const { return FHeight; }
    // Positions, sizes and margins are held within cSeMaxExtent.
    void SetLeft(Integer v) { SetBoundsRect(Bounds(SeClampExtent(v), FTop, FWidth, FHeight)); }
    // The geometry setters rebuild the whole rectangle and hand it to SetBoundsRect, so a change
    // to one value takes the same path as a change to all four. With Left 10, Top 5, Width 30 and
    // Height 20, SetTop(8) passes the rectangle 10, 8, 40, 28: the node moves down by three and
    // keeps its size.
    void SetTop(Integer v) { SetBoundsRect(Bounds(FLeft, SeClampExtent(v), FWidth, FHeight)); }
    void SetWidth(Integer v) { SetBoundsRect(Bounds(FLeft, FTop, SeClampExtent(v), FHeight)); }
    void SetHeight(Integer v) { SetBoundsRect(Bounds(FLeft, FTop, FWidth, SeClampExtent(v))); }
    // Derived from origin and size on each call, so it cannot drift from the fields. Right and
    // Bottom lie one past the last pixel: Left 10 with Width 30 gives Right 40.
    TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
    void SetBoundsRect(const TRect& r);
    bool Visible() const { return FVisible; }
    // Changes the flag without asking for a repaint, so the caller must invalidate if the change
    // is to show at once.
    void SetVisible(bool v) { FVisible = v; }
    TseBitmapList* Bitmaps() const { return FBitmaps; }
    void SetBitmaps(TseBitmapList* v);
    bool Active() const { return FActive; }
    void SetActive(bool v);
    TSeState State() const { return FState; }
    // Virtual because a caption button reacts to a state change in its own way. Code that writes
    // FState directly skips that override, as it would for SetSysButtons and FSysButtons.
    virtual void SetState(TSeState v);
    TControl* ParentControl() const { return FParentControl; }
    void SetParentControl(TControl* v);
    const String& Text() const { return FText; }
    void SetText(const String& v) { FText = v; }
    TSeTextAlign TextAlign() const { return FTextAlign; }
    void SetTextAlign(TSeTextAlign v) { FTextAlign = v; }
    Integer TextMarginLeft() const { return FTextMarginLeft; }
    // An out-of-range margin is brought back to the limit and stored, not rejected, so reading the
    // property afterwards can give a different number from the one passed in.
    void SetTextMarginLeft(Integer v) { FTextMarginLeft = SeClampExtent(v); }
    Integer TextMarginRight() const { return FTextMarginRight; }
    void SetTextMarginRight(Integer v) { FTextMarginRight = SeClampExtent(v); }
    Integer TextMarginTop() const { return FTextMarginTop; }
    void SetTextMarginTop(Integer v) { FTextMarginTop = SeClampExtent(v); }
    TSeTextEffect TextEffect() const { return FTextEffect; }
    void SetTextEffect(TSeTextEffect v) { FTextEffect = v; }
    bool DrawIfOwner() const { return FDrawIfOwner; }
    void SetDrawIfOwner(bool v) { FDrawIfOwner = v; }
    const String& RighTSext() const { return FRighTSext; }
    void SetRighTSext(const String& v) { FRighTSext = v; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    Integer MarginLeft() const { return FMarginLeft; }
    void SetMarginLeft(Integer v) { FMarginLeft = SeClampExtent(v); }
    Integer MarginTop() const { return FMarginTop; }
    void SetMarginTop(Integer v) { FMarginTop = SeClampExtent(v); }
    Integer MarginRight() const { return FMarginRight; }
    void SetMarginRight(Integer v) { FMarginRight = SeClampExtent(v); }
    Integer MarginBottom() const { return FMarginBottom; }
    void SetMarginBottom(Integer v) { FMarginBottom = SeClampExtent(v); }
    TBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TBiDiMode v);
    bool Masked() const { return FMasked; }
    void SetMasked(bool v) { FMasked = v; }
    TSeWindowButtons SysButtons() const { return FSysButtons; }
    virtual void SetSysButtons(TSeWindowButtons v);
    bool TextMarginRightStretch() const { return FTextMarginRightStretch; }
    void SetTextMarginRightStretch(bool v) { FTextMarginRightStretch = v; }
    bool TextShiftSysIton() const { return FTextShiftSysIton; }
    void SetTextShiftSysIton(bool v) { FTextShiftSysIton = v; }
    bool FixPosition() const { return FFixPosition; }
    void SetFixPosition(bool v) { FFixPosition = v; }
    Integer CornerRadius() const { return FCornerRadius; }
    // A negative radius is ignored and the earlier value stays, unlike the margins, which are
    // clamped. After SetCornerRadius(8), a call with -1 leaves 8, while a call with 0 is accepted
    // and stores 0.
    void SetCornerRadius(Integer v) {
        if (v >= 0) FCornerRadius = v;
    }
    bool FocusEffect() const { return FFocusEffect; }
    void SetFocusEffect(bool v) { FFocusEffect = v; }
    const String& Params() const { return FParams; }
    void SetParams(const String& v) { FParams = v; }
    bool Locked() const { return FLocked; }
    void SetLocked(bool v) { FLocked = v; }
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    // The font the node uses now (kinds answer their state fonts).
    TFont* Font() const { return GetFont(); }
    // Copies the settings of v into the node's own font; the caller keeps v. This writes the base
    // font even when Font() is currently answering a state font, so setting a font and reading
    // Font() back can give different results on kinds that override GetFont.
    void SetFont(TFont* v) { FFont->Assign(v); }
    // Gives the base font whatever the state, for code that must not receive a state font, such as
    // code that edits or copies the stored settings.
    TFont* OwnFont() const { return FFont.get(); }
    bool StopDrawChilds() const { return FStopDrawChilds; }
    void SetStopDrawChilds(bool v) { FStopDrawChilds = v; }

    void Aligning();
    void AligningAll();
    void Invalidate();

    virtual void AfterLoad();
    virtual void Draw(TCanvas* canvas, const TRect& clipRect, Integer ADPI);
    virtual void SafeDraw(TCanvas* canvas, const TRect& clipRect, Integer ADPI);
    void DrawChild(TCanvas* canvas, const TRect& clipRect, Integer ADPI);
    void DrawObjectText(TCanvas* canvas, Integer ADPI);
    HRGN GetRegion();
    virtual HRGN CreateRegion();
    // The mouse handlers do nothing by default, and none of the kinds declared below overrides
    // them. They let a caller forward mouse events to whichever node it found without first
    // checking its kind.
    virtual void MouseHover() {}
    virtual void MouseLeave() {}
    virtual void MouseDown(TMouseButton, Integer, Integer) {}
    virtual void MouseMove(TShiftState, Integer, Integer) {}
    virtual void MouseUp(TMouseButton, Integer, Integer) {}
    virtual void MouseDouble(TMouseButton, Integer, Integer) {}
    virtual void SetCharset(TFontCharset charset);

    TSeStyleObject* FindObjectByKind(TSeKind kind);
    TSeStyleObject* FindObjectByAction(TSeAction action);
    TSeStyleObject* FindObjectByName(const String& name);
    TSeStyleObject* FindObjectByPoint(const TPoint& p);
    TSeStyleObject* FindObjectByPointAll(const TPoint& p);

    // Resolution variants: "15x" (144 dots per inch) and "20x" (192) at the end of a node's name.
    Integer ObjectDPI() const;
    // The suffixes are scales against the Windows base of 96 dots per inch, times ten: 144 / 96 =
    // 1.5 gives 15x and 192 / 96 = 2.0 gives 20x.
    String BaseName() const;
    TSeStyleObject* FindScaledVariant(Integer ADPI);
    bool DrawsAtDPI(Integer ADPI);
    bool RightToLeftAligned() const;
    bool RightToLeftReading() const;
    Cardinal BiDiTextFlags(Cardinal flags) const;

    void DefineProperties(TFiler* filer) override;

protected:
    // The hook behind Font(). TSeActiveObject, TSeActiveBitmap and TSeTextObject override it, and
    // TSeSystemButton inherits the override of TSeActiveBitmap. The remaining kinds, including
    // TSeColorButtonObject and TSeActiveStyleObject with their extra fonts, answer the base font
    // here.
    virtual TFont* GetFont() const { return FFont.get(); }
    // Answers nullptr for a node without an owner and also for one owned by some other kind of
    // component, so a null result marks the top of a style tree. Callers must test it before going
    // further up.
    TSeStyleObject* OwnerObject() const { return dynamic_cast<TSeStyleObject*>(Owner()); }
    // Temporarily swaps a value for one drawing and puts it back, also on failure.
    template <class T> struct TSwap {
        // A reference to the caller's variable, which must outlive the swap because the destructor
        // writes through it.
        T& Ref;
        T Old;
        // Old is initialised from ref before the body overwrites it, so the previous value is
        // saved first. For FColor at 0xFFFFFF and a value of 0, Old keeps 0xFFFFFF while the
        // drawing sees 0. T must be copyable, so a unique_ptr member cannot be swapped this way.
        TSwap(T& ref, T value) : Ref(ref), Old(ref) { ref = value; }
        // Runs at the end of the scope and also while an exception unwinds it. The swap must
        // therefore be a named local: an unnamed temporary would restore the value before the
        // drawing starts. Several swaps in one scope are undone in reverse order.
        ~TSwap() { Ref = Old; }
    };
    // The qualified name calls the base drawing directly, not through virtual dispatch, so a
    // kind's own Draw can use it without calling itself again. The result is true in every case,
    // which lets the call stand inside a condition; it says nothing about whether anything was
    // painted.
    bool DrawBase(TCanvas* canvas, const TRect& clipRect, Integer ADPI) {
        TSeStyleObject::Draw(canvas, clipRect, ADPI);
        return true;
    }

    TSeAlign FAlign = saNone;
    TSeKind FKind = skNone;
    // Origin and size, not edges. Code that receives a TRect has to convert Right and Bottom into
    // Width and Height before storing them.
    Integer FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    // A plain pointer, unlike the fonts, so nothing in its type keeps the list alive. The list
    // must exist for as long as the node may use it.
    TseBitmapList* FBitmaps = nullptr;
    bool FActive = false;
    TSeState FState = ssNormal;
    // Also a plain pointer. It starts as null, so a node that has not been attached to a control
    // has nowhere to send its repaint message.
    TControl* FParentControl = nullptr;
    Integer FOldWidth = 0, FOldHeight = 0, FOldLeft = 0, FOldTop = 0;
    String FText;
    TSeTextAlign FTextAlign = TSeTextAlign::taLeft;
    Integer FTextMarginRight = 0, FTextMarginLeft = 0, FTextMarginTop = 0;
    TSeTextEffect FTextEffect = teNone;
    bool FDrawIfOwner = false;
    String FRighTSext;
    bool FEnabled = true;
    Integer FMarginLeft = 0, FMarginTop = 0, FMarginBottom = 0, FMarginRight = 0;
    TBiDiMode FBiDiMode = bdLeftToRight;
    bool FMasked = true;
    TSeWindowButtons FSysButtons;
    bool FTextMarginRightStretch = false, FTextShiftSysIton = false, FFixPosition = false;
    Integer FCornerRadius = 0;
    bool FFocusEffect = false;
    String FParams;
    bool FLocked = true;
    // White, whereas the state colours of the kinds below start at 0, which is black. A kind whose
    // state colour was left unset therefore does not fall back to this colour by itself.
    TColor FColor = 0xFFFFFF;
    // Owned by the node and freed with it. SetFont dereferences it without a test, so it must be
    // created in the constructor before any property can be set or streamed in.
    std::unique_ptr<TFont> FFont;
    bool FStopDrawChilds = false;
};

// ---- Kinds ------------------------------------------------------------------------------------------------------
// Published: ActiveColor, ActiveFont, DisabledFont.
class TSeActiveObject : public TSeStyleObject {
    QX_CLASS(TSeActiveObject, TSeStyleObject)
    QX_PUBLISHED
public:
    explicit TSeActiveObject(TComponent* owner = nullptr);
    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& clipRect, Integer ADPI) override;
    // Overridden because this kind holds further fonts that the base method cannot reach. A font
    // added to this class has to be handled here as well as in Assign, or it would keep its old
    // character set.
    void SetCharset(TFontCharset charset) override;
    TColor ActiveColor() const { return FActiveColor; }
    void SetActiveColor(TColor v) { FActiveColor = v; }
    TFont* ActiveFont() const { return FActiveFont.get(); }
    void SetActiveFont(TFont* v) { FActiveFont->Assign(v); }
    TFont* DisabledFont() const { return FDisabledFont.get(); }
    void SetDisabledFont(TFont* v) { FDisabledFont->Assign(v); }

protected:
    TFont* GetFont() const override;

private:
    TColor FActiveColor = 0;
    // Both must exist once the constructor has finished, because SetActiveFont and SetDisabledFont
    // call Assign on them without a null test.
    std::unique_ptr<TFont> FActiveFont, FDisabledFont;
};

// Published: Bitmap, BorderTileStyle, MaskedBorder, MaskedAngles, TileStyle.
class TSeBitmapObject : public TSeStyleObject {
    QX_CLASS(TSeBitmapObject, TSeStyleObject)
    QX_PUBLISHED
public:
    explicit TSeBitmapObject(TComponent* owner = nullptr);
    ~TSeBitmapObject() override;
    void AfterLoad() override;
    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& clipRect, Integer ADPI) override;
    void SafeDraw(TCanvas* canvas, const TRect& clipRect, Integer ADPI) override;
    HRGN CreateRegion() override;
    TseBitmapLink* Bitmap() const { return FBitmap.get(); }
    // Copies into the existing link and does not take over v. A pointer obtained earlier from
    // Bitmap() therefore still refers to this node's link after the call.
    void SetBitmap(TseBitmapLink* v) { FBitmap->Assign(v); }
    TscTileStyle TileStyle() const { return FTileStyle; }
    void SetTileStyle(TscTileStyle v) { FTileStyle = v; }
    TscTileStyle BorderTileStyle() const { return FBorderTileStyle; }
    void SetBorderTileStyle(TscTileStyle v) { FBorderTileStyle = v; }
    bool MaskedBorder() const { return FMaskedBorder; }
    void SetMaskedBorder(bool v) { FMaskedBorder = v; }
    bool MaskedAngles() const { return FMaskedAngles; }
    void SetMaskedAngles(bool v) { FMaskedAngles = v; }

protected:
    // Resolves a link by its bitmap's name and analyses its mask with the node's margins.
    void ResolveLink(std::unique_ptr<TseBitmapLink>& link);
    // The drawing of the picture (nine parts, or whole) with Link as the picture.
    void DrawBitmap(TCanvas* canvas, const TRect& clipRect, Integer ADPI);
    // The variant step: a node of the family drawn instead at a higher resolution; true when it drew.
    bool DrawVariant(TCanvas* canvas, const TRect& clipRect, Integer ADPI, TClass family);
    // Protected so that derived kinds can reach the normal picture. ResolveLink takes such a
    // pointer by reference and so is able to replace the link itself; do not keep a raw pointer
    // from Bitmap() across a call to it.
    std::unique_ptr<TseBitmapLink> FBitmap;
    std::unique_ptr<TseBitmapLink> FScaledBitmap;

private:
    void DrawWhole(TCanvas* canvas, const TRect& clipRect, Integer ADPI);
    void DrawNine(TCanvas* canvas, const TRect& clipRect, Integer ADPI);
    TscTileStyle FTileStyle = tsTile, FBorderTileStyle = tsTile;
    bool FMaskedBorder = true, FMaskedAngles = true;
};

// Published: ActiveBitmap, ActiveFont.
class TSeActiveBitmap : public TSeBitmapObject {
    QX_CLASS(TSeActiveBitmap, TSeBitmapObject)
    QX_PUBLISHED
public:
    explicit TSeActiveBitmap(TComponent* owner = nullptr);
    void AfterLoad() override;
    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& clipRect, Integer ADPI) override;
    void SetCharset(TFontCharset charset) override;
    TseBitmapLink* ActiveBitmap() const { return FActiveBitmap.get(); }
    void SetActiveBitmap(TseBitmapLink* v) { FActiveBitmap->Assign(v); }
    TFont* ActiveFont() const { return FActiveFont.get(); }
    void SetActiveFont(TFont* v) { FActiveFont->Assign(v); }

protected:
    // TSeSystemButton has no override of its own and so chooses its font through this one. A
    // change here also changes caption buttons.
    TFont* GetFont() const override;
    void DrawActive(TCanvas* canvas, const TRect& clipRect, Integer ADPI);
    // Sits beside the inherited FBitmap, which remains the ordinary picture. Kinds that add
    // pictures follow the same pattern: one link for each extra state, and the normal one left in
    // the base class.
    std::unique_ptr<TseBitmapLink> FActiveBitmap;
    std::unique_ptr<TFont> FActiveFont;
};

// Published: Action, BitmapHot, BitmapPressed.
class TSeSystemButton : public TSeActiveBitmap {
    QX_CLASS(TSeSystemButton, TSeActiveBitmap)
    QX_PUBLISHED
public:
    explicit TSeSystemButton(TComponent* owner = nullptr);
    void AfterLoad() override;
    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& clipRect, Integer ADPI) override;
    void SetState(TSeState v) override;
    void SetSysButtons(TSeWindowButtons v) override;
    TSeAction Action() const { return FAction; }
    void SetAction(TSeAction v) { FAction = v; }
    TseBitmapLink* BitmapHot() const { return FBitmapHot.get(); }
    void SetBitmapHot(TseBitmapLink* v) { FBitmapHot->Assign(v); }
    TseBitmapLink* BitmapPressed() const { return FBitmapPressed.get(); }
    void SetBitmapPressed(TseBitmapLink* v) { FBitmapPressed->Assign(v); }
    TSeButtonState ButtonState() const { return FButtonState; }
    // Only records the value. The button state is a separate field from the State every node has,
    // so setting it neither changes State nor reaches the children, and no repaint is requested.
    void SetButtonState(TSeButtonState v) { FButtonState = v; }

private:
    // Non-virtual and private to this class: a helper for passing a state to the nodes that this
    // button owns.
    void SetChildrenState(TSeState s);
    TSeAction FAction = sbaNone;
    std::unique_ptr<TseBitmapLink> FBitmapHot, FBitmapPressed;
    TSeButtonState FButtonState = sbsNormal;
};

// Published: BitmapHot, BitmapFocused, BitmapPressed, BitmapDisabled.
class TSeButtonObject : public TSeBitmapObject {
    QX_CLASS(TSeButtonObject, TSeBitmapObject)
    QX_PUBLISHED
public:
    explicit TSeButtonObject(TComponent* owner = nullptr);
    void AfterLoad() override;
    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& clipRect, Integer ADPI) override;
    TseBitmapLink* BitmapHot() const { return FBitmapHot.get(); }
    void SetBitmapHot(TseBitmapLink* v) { FBitmapHot->Assign(v); }
    TseBitmapLink* BitmapFocused() const { return FBitmapFocused.get(); }
    void SetBitmapFocused(TseBitmapLink* v) { FBitmapFocused->Assign(v); }
    TseBitmapLink* BitmapPressed() const { return FBitmapPressed.get(); }
    void SetBitmapPressed(TseBitmapLink* v) { FBitmapPressed->Assign(v); }
    TseBitmapLink* BitmapDisabled() const { return FBitmapDisabled.get(); }
    void SetBitmapDisabled(TseBitmapLink* v) { FBitmapDisabled->Assign(v); }

private:
    // Four links in addition to the inherited FBitmap, which serves as the normal picture. Each
    // has a setter that calls Assign on it, so all four must be created in the constructor.
    std::unique_ptr<TseBitmapLink> FBitmapHot, FBitmapFocused, FBitmapPressed, FBitmapDisabled;
};

// Published: FontHot, FontFocused, FontPressed, FontDisabled.
class TSeTextObject : public TSeStyleObject {
    QX_CLASS(TSeTextObject, TSeStyleObject)
    QX_PUBLISHED
public:
    explicit TSeTextObject(TComponent* owner = nullptr);
    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& clipRect, Integer ADPI) override;
    void SetCharset(TFontCharset charset) override;
    TFont* FontHot() const { return FFontHot.get(); }
    void SetFontHot(TFont* v) { FFontHot->Assign(v); }
    TFont* FontFocused() const { return FFontFocused.get(); }
    void SetFontFocused(TFont* v) { FFontFocused->Assign(v); }
    TFont* FontPressed() const { return FFontPressed.get(); }
    void SetFontPressed(TFont* v) { FFontPressed->Assign(v); }
    TFont* FontDisabled() const { return FFontDisabled.get(); }
    void SetFontDisabled(TFont* v) { FFontDisabled->Assign(v); }

protected:
    TFont* GetFont() const override;

private:
    // Private, so outside code changes these fonts through setters that copy settings into them.
    // The normal font is the inherited FFont; a further state font would need matching work in
    // Assign, SetCharset and GetFont.
    std::unique_ptr<TFont> FFontHot, FFontFocused, FFontPressed, FFontDisabled;
};

// Published: LinkControl.
class TSeLinkStyleObject : public TSeStyleObject {
    QX_CLASS(TSeLinkStyleObject, TSeStyleObject)
    QX_PUBLISHED
public:
    using TSeStyleObject::TSeStyleObject;
    // The inherited constructors are enough for this kind because its one extra field initialises
    // itself. A copy still needs this override, since the base class does not know about
    // FLinkControl.
    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& clipRect, Integer ADPI) override;
    const String& LinkControl() const { return FLinkControl; }
    void SetLinkControl(const String& v) { FLinkControl = v; }

private:
    String FLinkControl;
};

// Published: ActiveColor, ActiveFont.
class TSeActiveStyleObject : public TSeStyleObject {
    QX_CLASS(TSeActiveStyleObject, TSeStyleObject)
    QX_PUBLISHED
public:
    explicit TSeActiveStyleObject(TComponent* owner = nullptr);
    void Assign(TPersistent* source) override;
    // This kind does not override GetFont, so Font() gives the base font even while the node is
    // active. Code that needs the active font has to ask for ActiveFont or go through StateFont.
    void Draw(TCanvas* canvas, const TRect& clipRect, Integer ADPI) override;
    TColor ActiveColor() const { return FActiveColor; }
    void SetActiveColor(TColor v) { FActiveColor = v; }
    TFont* ActiveFont() const { return FActiveFont.get(); }
    void SetActiveFont(TFont* v) { FActiveFont->Assign(v); }

private:
    TColor FActiveColor = 0;
    std::unique_ptr<TFont> FActiveFont;
};

// Published: HotColor, HotFont, PressedColor, PressedFont, FocusedColor, FocusedFont, DisabledColor, DisabledFont.
class TSeColorButtonObject : public TSeStyleObject {
    QX_CLASS(TSeColorButtonObject, TSeStyleObject)
    QX_PUBLISHED
public:
    explicit TSeColorButtonObject(TComponent* owner = nullptr);
    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& clipRect, Integer ADPI) override;
    TColor HotColor() const { return FHotColor; }
    void SetHotColor(TColor v) { FHotColor = v; }
    TColor PressedColor() const { return FPressedColor; }
    void SetPressedColor(TColor v) { FPressedColor = v; }
    TColor FocusedColor() const { return FFocusedColor; }
    void SetFocusedColor(TColor v) { FFocusedColor = v; }
    TColor DisabledColor() const { return FDisabledColor; }
    void SetDisabledColor(TColor v) { FDisabledColor = v; }
    TFont* HotFont() const { return FHotFont.get(); }
    void SetHotFont(TFont* v) { FHotFont->Assign(v); }
    TFont* PressedFont() const { return FPressedFont.get(); }
    void SetPressedFont(TFont* v) { FPressedFont->Assign(v); }
    TFont* FocusedFont() const { return FFocusedFont.get(); }
    void SetFocusedFont(TFont* v) { FFocusedFont->Assign(v); }
    TFont* DisabledFont() const { return FDisabledFont.get(); }
    void SetDisabledFont(TFont* v) { FDisabledFont->Assign(v); }

private:
    TColor FHotColor = 0;
    std::unique_ptr<TFont> FHotFont;
    TColor FPressedColor = 0, FFocusedColor = 0, FDisabledColor = 0;
    // As with the colours, there is one font for each of the four states. Setters copy into them
    // without a null test, so the constructor has to create all of them.
    std::unique_ptr<TFont> FPressedFont, FDisabledFont, FFocusedFont;
};

// Published: RollKind, RollValue.
class TSeRollPanelObject : public TSeStyleObject {
    QX_CLASS(TSeRollPanelObject, TSeStyleObject)
    QX_PUBLISHED
public:
    using TSeStyleObject::TSeStyleObject;
    void Assign(TPersistent* source) override;
    void Roll();
    TSeRollKind RollKind() const { return FRollKind; }
    void SetRollKind(TSeRollKind v) { FRollKind = v; }
    Integer RollValue() const { return FRollValue; }
    // Clamped like the sizes and margins, so a stored roll value stays within the same limit as
    // the geometry.
    void SetRollValue(Integer v) { FRollValue = SeClampExtent(v); }

private:
    TSeRollKind FRollKind = rkLeft;
    Integer FRollValue = 0;
    // Has no accessor and is not among the published properties listed above, so it is working
    // state of this class and not part of the streamed description.
    Integer FOldValue = 0;
};

// Font takes the node's font for State (the kinds' state fonts).
void StateFont(TFont* font, TSeStyleObject* object, TSeState state);
