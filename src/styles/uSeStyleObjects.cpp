/*
 * Reads, writes, lays out and paints the tree of drawing nodes that a style is made of. A node is
 * a component and the components it owns are its children; nested records pass through the Objects
 * property of the component stream, with classes looked up by name in a registry. After reading,
 * SetBitmaps has to run before AfterLoad, so that picture names can be resolved against the bitmap
 * list. SetBoundsRect lays out the children, SetState and SetActive select a look, and Draw paints
 * the node and then its children. Derived kinds swap a state's picture, font or colour into the
 * base fields, call the common drawing and swap back, also when it throws.
 */
#include "styles/uSeStyleObjects.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"

// Type information for the enums behind published properties such as Align, Kind, TileStyle,
// Action and RollKind. The text form of components stores enum values by identifier, so unusual
// spellings such as skTranparent are part of the data.
QX_DEFINE_ENUM_TYPEINFO(TSeAlign, saNone, saLeft, saMostLeft, saTop, saMostTop, saRight, saMostRight, saBottom,
                        saMostBottom, saClient, saTopLeft, saTopRight, saBottomLeft, saBottomRight, saCenter, saText,
                        saTopRightAngle, saAll)
QX_DEFINE_ENUM_TYPEINFO(TSeKind, skNone, skForm, skCaption, skTitle, skTop, skLeft, skRight, skBottom, skTopLeft,
                        skTopRight, skBottomLeft, skBottomRight, skSysButton, skClient, skMenuBar, skMenuBarItem,
                        skMenuBarItemText, skPopupMenu, skPopupMenuItem, skPopupMenuItemText, skItemText,
                        skTranparentOnly, skTranparent, skRoundMask, skNoMask, skMaskOnly, skFMXButton,
                        skFMXSpeedButton, skFMXPanel, skFMXEdit, skFMXLabel, skFMXProgressBar, skFMXTrackBar,
                        skFMXTabImage, skFMXListBox, skFMXActiveLabel, skFMXGlyphButton, skFMXSwitch,
                        skFMXListBoxItem, skFMXCheckBox, skFMXRadioButton)
QX_DEFINE_ENUM_TYPEINFO(TSeTextAlign, taTopLeft, taTopCenter, taTopRight, taLeft, taCenter, taRight, taBottomLeft,
                        taBottomCenter, taBottomRight)
QX_DEFINE_ENUM_TYPEINFO(TSeTextEffect, teNone, teShadow)
QX_DEFINE_ENUM_TYPEINFO(TscTileStyle, tsTile, tsStretch, tsCenter, tsVertCenterStretch, tsVertCenterTile,
                        tsHorzCenterStretch, tsHorzCenterTile)
QX_DEFINE_ENUM_TYPEINFO(TSeAction, sbaNone, sbaClose, sbaHelp, sbaMinimize, sbaMaximize, sbaRestore, sbaRollUp,
                        sbaRollDown, sbaTray, sbaSysMenu, sbaRollPanel, sbaCustom)
QX_DEFINE_ENUM_TYPEINFO(TSeRollKind, rkLeft, rkTop, rkRight, rkBottom)

namespace {

// Guards gRegistry itself as well as the entries it points to.
std::mutex gRegistryLock;
// Created by the first AddStyleObjectClass call and deleted by ClearStyleObjectClasses; null means
// that no class is registered.
std::vector<TSeStyleObjectClass>* gRegistry = nullptr;

// Deeper trees than this are refused when read (each level is a nested record).
constexpr int cMaxTreeDepth = 64;
// Number of nested records being read on this thread. It is per thread, so that trees read at the
// same time do not use up each other's depth.
thread_local int gReadDepth = 0;

bool IsRightToLeftLocale() { return SysLocaleMiddleEast(); }

} // namespace

// ---- Registry ---------------------------------------------------------------------------------------------------
void AddStyleObjectClass(TClass cls, TSeStyleObjectFactory factory) {
    // Duplicates are not checked: a class added twice has two entries, and the lookup finds the
    // first.
    std::lock_guard<std::mutex> lock(gRegistryLock);
    if (!gRegistry) gRegistry = new std::vector<TSeStyleObjectClass>();
    gRegistry->push_back({cls, factory});
}

// Compares the exact class name, case included. The result points into the registry's vector, so
// it may be used only until another class is added or the registry is cleared.
const TSeStyleObjectClass* FindStyleObjectClass(const String& name) {
    std::lock_guard<std::mutex> lock(gRegistryLock);
    if (!gRegistry) return nullptr;
    for (const TSeStyleObjectClass& c : *gRegistry)
        if (name == c.Class->Name) return &c;
    return nullptr;
}

// Makes the node kinds known to the readers and to CreateCopy. A kind missing from this list is
// dropped when a style is read, and its copies come out as nullptr.
void RegisterStyleObjectClasses() {
    AddStyleObjectClass<TSeStyleObject>();
    AddStyleObjectClass<TSeActiveObject>();
    AddStyleObjectClass<TSeBitmapObject>();
    AddStyleObjectClass<TSeActiveBitmap>();
    AddStyleObjectClass<TSeSystemButton>();
    AddStyleObjectClass<TSeButtonObject>();
    AddStyleObjectClass<TSeTextObject>();
    AddStyleObjectClass<TSeLinkStyleObject>();
    AddStyleObjectClass<TSeActiveStyleObject>();
    AddStyleObjectClass<TSeColorButtonObject>();
    AddStyleObjectClass<TSeRollPanelObject>();
}

// Must not run while a result of FindStyleObjectClass is still in use. A later AddStyleObjectClass
// starts a new registry.
void ClearStyleObjectClasses() {
    std::lock_guard<std::mutex> lock(gRegistryLock);
    delete gRegistry;
    gRegistry = nullptr;
}

namespace {

// The class of a record: the name itself, else with characters 2 and 3 replaced by "Se", then by "Tw".
const TSeStyleObjectClass* FindRecordClass(const String& name) {
    if (const TSeStyleObjectClass* c = FindStyleObjectClass(name)) return c;
    // The replacement below writes to the characters at index 1 and 2, and a name of up to three
    // characters would have nothing left to identify a class.
    if (name.size() <= 3) return nullptr;
    // For example, TxxBitmapObject is tried as TSeBitmapObject and then as TTwBitmapObject.
    for (const char16_t* repl : {u"Se", u"Tw"}) {
        String n = name;
        n[1] = repl[0];
        n[2] = repl[1];
        if (const TSeStyleObjectClass* c = FindStyleObjectClass(n)) return c;
    }
    return nullptr;
}

} // namespace

// Reads one binary record: class name, 4-byte length, then the component data. Reading the data
// reaches the Objects property in DefineProperties, which calls this function again for the
// children, with the new node as their owner. Returns nullptr for an unknown class and throws
// EReadError for a record that cannot be right.
TSeStyleObject* ReadStyleObject(TStream* stream, TComponent* owner) {
    // Tested before anything is consumed or counted, so this exit leaves gReadDepth balanced.
    if (gReadDepth >= cMaxTreeDepth) throw EReadError(u"Style object tree too deep");
    const String className = ReadStyleString(stream);
    int32_t length = 0;
    stream->ReadBuffer(&length, 4);
    // The length comes from the data. It is held against what the stream still has before a buffer
    // of that size is allocated.
    if (length < 0 || length > StreamRemaining(stream))
        throw EReadError(u"Invalid style object length " + IntToStr(length) + u" of " + className);
    const TSeStyleObjectClass* cls = FindRecordClass(className);
    if (!cls) {
        // An object of an unknown class is skipped by its length, so that the records after it stay readable.
        stream->Seek(length, soCurrent);
        return nullptr;
    }
    TBytes data(static_cast<size_t>(length));
    // The record is read from a buffer of its own, so the component reader cannot run on into the
    // next record, and the outer stream already stands behind this one.
    if (length > 0) stream->ReadBuffer(data.data(), length);
    TSeStyleObject* obj = cls->Factory(owner);
    ++gReadDepth;
    try {
        TBytesStream ms(data);
        ReadComponentFromStream(&ms, obj);
    } catch (...) {
        // Both ways out have to lower the depth, or later reads on this thread would hit the limit
        // too early. The half-read node is deleted, which also takes it out of its owner.
        --gReadDepth;
        delete obj;
        throw;
    }
    --gReadDepth;
    // Replaces the character sets stored with the fonts. SetCharset goes down the tree, so the
    // children just read are covered as well.
    obj->SetCharset(DEFAULT_CHARSET);
    return obj;
}

// Reads one record of the older form: class name and component text, both as strings. The text is
// converted to the binary form and then read as in ReadStyleObject.
TSeStyleObject* ReadStyleObjectText(TStream* stream, TComponent* owner) {
    if (gReadDepth >= cMaxTreeDepth) throw EReadError(u"Style object tree too deep");
    const String className = ReadStyleString(stream);
    const String text = ReadStyleString(stream);
    const TSeStyleObjectClass* cls = FindRecordClass(className);
    // Both strings have been consumed by now, so the stream already stands at the next record and
    // nothing needs skipping.
    if (!cls) return nullptr;
    TMemoryStream binary;
    try {
        ObjectTextToBinary(text, &binary);
    } catch (const EParserError& e) {
        // Parser errors are turned into EReadError with the class name added, so callers see one
        // kind of exception for bad style data.
        throw EReadError(u"Style object " + className + u": " + e.Message());
    }
    // The conversion leaves the position at the end of what it wrote; without the rewind the
    // reader would find no data.
    binary.SetPosition(0);
    TSeStyleObject* obj = cls->Factory(owner);
    ++gReadDepth;
    try {
        ReadComponentFromStream(&binary, obj);
    } catch (...) {
        --gReadDepth;
        delete obj;
        throw;
    }
    --gReadDepth;
    obj->SetCharset(DEFAULT_CHARSET);
    return obj;
}

// Writes the layout that ReadStyleObject expects. The component goes to memory first because its
// length has to stand in front of it. Children are included through the Objects property, each
// with a length of its own.
void WriteStyleObject(TStream* stream, TSeStyleObject* object) {
    WriteStyleString(stream, object->ClassName());
    TMemoryStream ms;
    WriteComponentToStream(&ms, object);
    int32_t length = static_cast<int32_t>(ms.Size());
    stream->WriteBuffer(&length, 4);
    if (length > 0) stream->WriteBuffer(ms.Memory(), length);
}

// ---- TSeStyleObject -------------------------------------------------------------------------------------------------
const TPublishedInfo* TSeStyleObject::QxPublishedInfo() {
    // These names are the ones found in stored styles, so renaming one cuts it off from existing
    // data. The derived classes publish just their additional properties. Children and the Locked
    // flag are not listed here; DefineProperties handles them.
    return QxPublish<TSeStyleObject>([](TPublisher<TSeStyleObject>& p) {
        using C = TSeStyleObject;
        p.Property(u"Align", &C::Align, &C::SetAlign);
        p.Property(u"Color", &C::Color, &C::SetColor).Idents(ColorToIdent, IdentToColor);
        p.Property(u"DrawIfOwner", &C::DrawIfOwner, &C::SetDrawIfOwner);
        p.Property(u"Font", &C::Font, &C::SetFont);
        p.Property(u"Kind", &C::Kind, &C::SetKind);
        p.Property(u"Masked", &C::Masked, &C::SetMasked);
        p.Property(u"Left", &C::Left, &C::SetLeft);
        p.Property(u"Top", &C::Top, &C::SetTop);
        p.Property(u"Height", &C::Height, &C::SetHeight);
        p.Property(u"Width", &C::Width, &C::SetWidth);
        p.Property(u"MarginLeft", &C::MarginLeft, &C::SetMarginLeft);
        p.Property(u"MarginRight", &C::MarginRight, &C::SetMarginRight);
        p.Property(u"MarginTop", &C::MarginTop, &C::SetMarginTop);
        p.Property(u"MarginBottom", &C::MarginBottom, &C::SetMarginBottom);
        p.Property(u"TextAlign", &C::TextAlign, &C::SetTextAlign);
        p.Property(u"TextEffect", &C::TextEffect, &C::SetTextEffect);
        p.Property(u"TextMarginLeft", &C::TextMarginLeft, &C::SetTextMarginLeft);
        p.Property(u"TextShiftSysIton", &C::TextShiftSysIton, &C::SetTextShiftSysIton);
        p.Property(u"TextMarginRight", &C::TextMarginRight, &C::SetTextMarginRight);
        p.Property(u"TextMarginRightStretch", &C::TextMarginRightStretch, &C::SetTextMarginRightStretch);
        p.Property(u"TextMarginTop", &C::TextMarginTop, &C::SetTextMarginTop);
        p.Property(u"FixPosition", &C::FixPosition, &C::SetFixPosition);
        p.Property(u"CornerRadius", &C::CornerRadius, &C::SetCornerRadius);
        p.Property(u"FocusEffect", &C::FocusEffect, &C::SetFocusEffect);
        p.Property(u"Params", &C::Params, &C::SetParams);
    });
}

// The owner is the parent in the tree: passing a node here makes the new object its child.
TSeStyleObject::TSeStyleObject(TComponent* owner) : TComponent(owner), FFont(std::make_unique<TFont>()) {
    FFont->SetName(u"Tahoma");
    FFont->SetSize(8);
}

TSeStyleObject::~TSeStyleObject() { BeginDestroy(); }

// Makes a deep copy of the node, children included, with the registered factory for its class.
// Returns nullptr if the class is not registered; the substitute names used when reading are not
// tried. With an owner the copy belongs to that owner, with nullptr to the caller.
TSeStyleObject* TSeStyleObject::CreateCopy(TComponent* owner) {
    const TSeStyleObjectClass* cls = FindStyleObjectClass(ClassName());
    if (!cls) return nullptr;
    // made whole before it joins its owner: an owner inside this object would be copied into itself
    std::unique_ptr<TSeStyleObject> copy(cls->Factory(nullptr));
    copy->Assign(this);
    if (owner) {
        // The name is tested before the insertion. On the throw the copy is still held by the
        // unique_ptr and is freed.
        if (!copy->Name().empty() && owner->FindComponent(copy->Name()))
            throw EComponentError(u"A component named " + copy->Name() + u" already exists");
        owner->InsertComponent(copy.get());
    }
    // Ownership is given up after the insertion has succeeded, so a failing InsertComponent does
    // not leak the copy.
    return copy.release();
}

// Takes over the source's properties and adds copies of its children. Children this node already
// has stay; the copies come after them. Derived classes call this first and then copy their own
// fields.
void TSeStyleObject::Assign(TPersistent* source) {
    auto* s = dynamic_cast<TSeStyleObject*>(source);
    if (!s) {
        TComponent::Assign(source);
        return;
    }
    // Assigning a node to itself would otherwise add a second set of its own children.
    if (s == this) return;
    // The source's children are copied aside before this node changes or takes any: a node inside the source's
    // own tree would otherwise copy its new children again, without end, and its new name into the copies.
    std::vector<std::unique_ptr<TSeStyleObject>> copies;
    for (Integer i = 0; i < s->Count(); ++i)
        if (TSeStyleObject* child = s->GetObject(i)) copies.emplace_back(child->CreateCopy(nullptr));
    // a child's name is refused while nothing has changed yet, as for a child made here
    for (const auto& copy : copies)
        if (copy && !copy->Name().empty() && FindComponent(copy->Name()))
            throw EComponentError(u"A component named " + copy->Name() + u" already exists");
    SetName(s->Name());
    FMasked = s->FMasked;
    FAlign = s->FAlign;
    FKind = s->FKind;
    FBitmaps = s->FBitmaps;
    FColor = s->FColor;
    FDrawIfOwner = s->FDrawIfOwner;
    // Copies the contents into this node's font object. Pointers to FFont stay valid and the two
    // nodes do not share a font.
    FFont->Assign(s->FFont.get());
    FTextAlign = s->FTextAlign;
    FTextEffect = s->FTextEffect;
    FTextMarginLeft = s->FTextMarginLeft;
    FTextMarginRight = s->FTextMarginRight;
    FTextMarginTop = s->FTextMarginTop;
    FTextMarginRightStretch = s->FTextMarginRightStretch;
    FTextShiftSysIton = s->FTextShiftSysIton;
    FMarginLeft = s->FMarginLeft;
    FMarginTop = s->FMarginTop;
    FMarginRight = s->FMarginRight;
    FMarginBottom = s->FMarginBottom;
    FFixPosition = s->FFixPosition;
    FParams = s->FParams;
    FLocked = s->FLocked;
    for (auto& copy : copies) {
        // CreateCopy gives nullptr for a child of an unregistered class; such a child is left out.
        if (!copy) continue;
        Add(copy.release());
    }
    FLeft = s->FLeft;
    FTop = s->FTop;
    FWidth = s->FWidth;
    FHeight = s->FHeight;
}

void TSeStyleObject::Add(TSeStyleObject* child) {
    // takes the child from its owner only once it is sure to be taken: nil, itself or one of its owners is
    // refused first
    InsertComponent(child);
}

void TSeStyleObject::Remove(TSeStyleObject* child) { RemoveComponent(child); }

// Gives nullptr for an index out of range and also for an owned component that is not a style
// node.
TSeStyleObject* TSeStyleObject::GetObject(Integer index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return dynamic_cast<TSeStyleObject*>(Components(index));
}

// Moves and sizes the node, then lays out its children. Aligning works from the difference between
// the old and the new bounds, so the old ones are recorded first.
void TSeStyleObject::SetBoundsRect(const TRect& r) {
    // Equal bounds skip the layout too. Code that changed something else and needs the children
    // placed again has to call Aligning itself, as the bitmap drawing does.
    if (r == BoundsRect()) return;
    FOldLeft = FLeft;
    FOldTop = FTop;
    FOldWidth = FWidth;
    FOldHeight = FHeight;
    FLeft = SeClampExtent(r.Left);
    FTop = SeClampExtent(r.Top);
    // Subtracts in 64 bits, because the difference of two extreme 32-bit edges does not fit into
    // 32. A right edge left of the left edge gives width 0.
    FWidth = Integer(std::clamp<Int64>(Int64(r.Right) - r.Left, 0, cSeMaxExtent));
    FHeight = Integer(std::clamp<Int64>(Int64(r.Bottom) - r.Top, 0, cSeMaxExtent));
    Aligning();
    // Makes old and new bounds equal again. Otherwise the next plain Aligning would move the
    // corner-aligned children a second time.
    FOldLeft = FLeft;
    FOldTop = FTop;
    FOldWidth = FWidth;
    FOldHeight = FHeight;
}

// Has to reach the nodes before AfterLoad, since ResolveLink does nothing without a list.
void TSeStyleObject::SetBitmaps(TseBitmapList* v) {
    FBitmaps = v;
    for (Integer i = 0; i < Count(); ++i) GetObject(i)->SetBitmaps(v);
}

// Stops when the flag is unchanged, so a child whose own flag differs is not brought into line by
// setting the same value again.
void TSeStyleObject::SetActive(bool v) {
    if (FActive == v) return;
    FActive = v;
    for (Integer i = 0; i < Count(); ++i) GetObject(i)->SetActive(v);
}

// Has no early exit for an equal state: drawing a system button changes the state of its children
// alone, so an equal state here says nothing about the nodes below.
void TSeStyleObject::SetState(TSeState v) {
    FState = v;
    for (Integer i = 0; i < Count(); ++i) GetObject(i)->SetState(v);
}

void TSeStyleObject::SetSysButtons(TSeWindowButtons v) {
    FSysButtons = v;
    for (Integer i = 0; i < Count(); ++i) GetObject(i)->SetSysButtons(v);
}

void TSeStyleObject::SetBiDiMode(TBiDiMode v) {
    FBiDiMode = v;
    for (Integer i = 0; i < Count(); ++i) GetObject(i)->SetBiDiMode(v);
}

// The reading direction is taken from the control along with the pointer. With nullptr the last
// direction stays.
void TSeStyleObject::SetParentControl(TControl* v) {
    FParentControl = v;
    if (v) SetBiDiMode(v->BiDiMode());
    for (Integer i = 0; i < Count(); ++i) GetObject(i)->SetParentControl(v);
}

// Lays the children out inside this node like docked controls. R is the space still free; each
// docked child takes a strip off one side, and what is left goes to the centred and client
// children. In a 100 by 100 node at the origin, a top child 20 high and a left child 30 wide leave
// (30, 20, 100, 100) for saClient. Invisible children take no space.
void TSeStyleObject::Aligning() {
    // The children are collected first, so the passes below can run forwards and backwards over
    // style nodes alone.
    std::vector<TSeStyleObject*> kids;
    for (Integer i = 0; i < Count(); ++i)
        if (TSeStyleObject* c = GetObject(i)) kids.push_back(c);
    TRect R = BoundsRect();
    // The four helpers place a child along one edge of R and shrink R by its size. The child's
    // other dimension is stretched to the free space, and SetBoundsRect lays out its own children
    // in turn.
    auto top = [&](TSeStyleObject* c) {
        c->SetBoundsRect(TRect(R.Left, R.Top, R.Right, R.Top + c->FHeight));
        R.Top += c->FHeight;
    };
    auto bottom = [&](TSeStyleObject* c) {
        c->SetBoundsRect(TRect(R.Left, R.Bottom - c->FHeight, R.Right, R.Bottom));
        R.Bottom -= c->FHeight;
    };
    auto left = [&](TSeStyleObject* c) {
        c->SetBoundsRect(TRect(R.Left, R.Top, R.Left + c->FWidth, R.Bottom));
        R.Left += c->FWidth;
    };
    auto right = [&](TSeStyleObject* c) {
        c->SetBoundsRect(TRect(R.Right - c->FWidth, R.Top, R.Right, R.Bottom));
        R.Right -= c->FWidth;
    };
    // The order of the passes decides who gets the corners: the outermost top and bottom strips
    // run the full width, the outermost left and right strips lie between them, and the plain
    // variants follow in the same order. Within a pass the children stack in component order.
    for (auto* c : kids)
        if (c->FVisible) {
            if (c->FAlign == saMostTop) top(c);
            else if (c->FAlign == saMostBottom) bottom(c);
        }
    for (auto* c : kids)
        if (c->FVisible) {
            if (c->FAlign == saMostLeft) left(c);
            else if (c->FAlign == saMostRight) right(c);
        }
    for (auto* c : kids)
        if (c->FVisible) {
            if (c->FAlign == saTop) top(c);
            else if (c->FAlign == saBottom) bottom(c);
        }
    for (auto* c : kids)
        if (c->FVisible) {
            if (c->FAlign == saLeft) left(c);
            else if (c->FAlign == saRight) right(c);
        }
    // A text child keeps its position and height and becomes as wide as its text plus both side
    // margins: 40 pixels of text with margins of 2 give 44.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        TSeStyleObject* c = *it;
        if (!c->FVisible || c->FAlign != saText) continue;
        // A 1 by 1 bitmap serves just to have a canvas to measure on, as there is no target canvas
        // during layout.
        TBitmap screen(1, 1);
        screen.Canvas()->Font()->Assign(c->Font());
        Integer w = c->FTextMarginLeft + c->FTextMarginRight + TextWidthOf(screen.Canvas(), c->FText, 0);
        c->SetBoundsRect(Bounds(c->FLeft, c->FTop, w, c->FHeight));
    }
    // Centred in the space the docked children left over, not in the whole node, so this has to
    // follow the docking passes.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        TSeStyleObject* c = *it;
        if (!c->FVisible || c->FAlign != saCenter) continue;
        c->SetBoundsRect(Bounds(R.Left + (R.Width() - c->FWidth) / 2, R.Top + (R.Height() - c->FHeight) / 2,
                                c->FWidth, c->FHeight));
    }
    // Client children do not reduce R: several of them get the same rectangle and lie on top of
    // each other.
    for (auto* c : kids)
        if (c->FVisible && c->FAlign == saClient) c->SetBoundsRect(R);
    for (auto* c : kids)
        if (c->FVisible && c->FAlign == saAll) c->SetBoundsRect(TRect(0, 0, FWidth, FHeight));
    for (auto* c : kids) {
        switch (c->FAlign) {
        case saTopRightAngle: c->SetBoundsRect(TRect(FWidth - c->FWidth, 0, FWidth, c->FHeight)); break;
        case saTopLeft:
            // Without an earlier width there is nothing to measure a movement from, so the child
            // keeps the position it has. Later it moves by as much as the node's top left corner
            // does.
            if (FOldWidth > 0) {
                TRect b = c->BoundsRect();
                b.Offset(FLeft - FOldLeft, FTop - FOldTop);
                c->SetBoundsRect(b);
            }
            break;
        case saTopRight:
            if (FOldWidth > 0) {
                TRect b = c->BoundsRect();
                // Follows the right edge: when a node at a fixed Left grows from 100 to 130 wide,
                // the child moves 30 to the right.
                b.Offset((FLeft + FWidth) - (FOldLeft + FOldWidth), FTop - FOldTop);
                c->SetBoundsRect(b);
            }
            break;
        // Keeps the distance to the bottom. For a child at Top 80 in a node growing from 100 to
        // 120 high, 120 - (100 - 80) gives 100.
        case saBottomLeft: c->FTop = FHeight - (FOldHeight - c->FTop); break;
        case saBottomRight:
            c->FLeft = FWidth - c->FLeft;
            c->FTop = FHeight - c->FTop;
            break;
        default: break;
        }
    }
}

// Visits the whole tree. Aligning alone goes deeper just where a child's bounds change, because
// SetBoundsRect ignores equal ones.
void TSeStyleObject::AligningAll() {
    Aligning();
    for (Integer i = 0; i < Count(); ++i) GetObject(i)->AligningAll();
}

// Tells the control that this node needs repainting and passes the node itself as LPARAM. Nodes
// that are hidden or not attached to a control stay silent.
void TSeStyleObject::Invalidate() {
    if (!FVisible || !FParentControl) return;
    FParentControl->Perform(WM_SEOBJECTINVALIDATE, 0, reinterpret_cast<LPARAM>(this));
}

// Passes the call down the tree. Kinds with pictures override it to resolve their links and call
// this version first.
void TSeStyleObject::AfterLoad() {
    for (Integer i = 0; i < Count(); ++i) GetObject(i)->AfterLoad();
}

// Common drawing: background colour, then text, then children, so the children lie on top. The
// derived kinds call this after putting their state's font and colour into the fields.
void TSeStyleObject::Draw(TCanvas* canvas, const TRect& clip, Integer ADPI) {
    if (!FVisible || FWidth <= 0 || FHeight <= 0) return;
    // An empty clip means no clipping, here and in the other drawing methods.
    if (!clip.IsEmpty() && !IntersectsRect(clip, BoundsRect())) return;
    // Nodes of these two kinds exist to shape the region and are not painted, and neither are
    // their children.
    if (FKind == skRoundMask || FKind == skMaskOnly) return;
    // A node with children is normally a mere container; its own colour and text appear only when
    // DrawIfOwner is set.
    if (Count() == 0 || FDrawIfOwner) {
        if (FColor != cSeNoColor) FillRectColor(canvas, BoundsRect(), FColor);
        DrawObjectText(canvas, ADPI);
    }
    DrawChild(canvas, clip, ADPI);
}

// Paints in component order, so later children cover earlier ones. DrawsAtDPI leaves out the size
// variants that do not fit the requested DPI.
void TSeStyleObject::DrawChild(TCanvas* canvas, const TRect& clip, Integer ADPI) {
    if (Count() == 0 || FStopDrawChilds) return;
    for (Integer i = 0; i < Count(); ++i) {
        TSeStyleObject* c = GetObject(i);
        if (!c || !c->FVisible || c->FWidth <= 0 || c->FHeight <= 0 || !c->DrawsAtDPI(ADPI)) continue;
        if (!clip.IsEmpty() && !IntersectsRect(c->BoundsRect(), clip)) continue;
        c->Draw(canvas, clip, ADPI);
    }
}

// Draws the node even when it is smaller than its own margins. It is then rendered into a bitmap
// big enough for the margins, and that is drawn into the real bounds. With margins of 4 above and
// below and a height of 5, the node is painted 8 high and squeezed to 5.
void TSeStyleObject::SafeDraw(TCanvas* canvas, const TRect& clip, Integer ADPI) {
    TRect B = BoundsRect();
    Integer ww = 0, wh = 0;
    if (B.Height() < FMarginTop + FMarginBottom) {
        ww = B.Width();
        wh = FMarginTop + FMarginBottom;
    } else if (B.Width() < FMarginLeft + FMarginRight) {
        ww = FMarginLeft + FMarginRight;
        wh = B.Height();
    } else {
        Draw(canvas, clip, ADPI);
        return;
    }
    TseBitmap work;
    work.SetSize(ww, wh);
    work.Clear(0);
    // The node is moved to the origin of the work bitmap. This changes the real bounds of node and
    // children, so they are put back on the normal way out and on an exception.
    SetBoundsRect(TRect(0, 0, ww, wh));
    try {
        Draw(work.Canvas(), UnsetRect, ADPI);
    } catch (...) {
        SetBoundsRect(B);
        throw;
    }
    work.SetAlphaBlend(true);
    work.Draw(canvas, B, TRect(0, 0, ww, wh));
    SetBoundsRect(B);
}

namespace {

// The table index is the TSeTextAlign value, so the order of both tables is tied to the order of
// the enum. The mirrored table swaps left and right and keeps the centre: taTopLeft gives 34,
// which is the plain value of taTopRight.
Cardinal TextAlignFlags(TSeTextAlign a, bool mirrored) {
    static const Cardinal normal[] = {32, 33, 34, 36, 37, 38, 40, 41, 42};
    static const Cardinal mirror[] = {34, 33, 32, 38, 37, 36, 42, 41, 40};
    return (mirrored ? mirror : normal)[static_cast<int>(a)];
}

} // namespace

// Draws the node's text, and its second text with mirrored alignment, inside the text margins. The
// DPI is not used.
void TSeStyleObject::DrawObjectText(TCanvas* canvas, Integer) {
    TRect B = BoundsRect();
    // A text of a single hyphen stands for a separator line.
    if (FText == u"-") {
        TRect r = B;
        // Turns the bounds into a line one pixel high near the middle, 3 pixels short of each
        // side. For a height of 20 the inset is 9, so the line lies 9 pixels below the top.
        r.Inflate(-3, 1 - B.Height() / 2);
        r.Bottom = r.Top + 1;
        FillRectColor(canvas, r, Font()->Color());
        return;
    }
    TRect tr(B.Left + FTextMarginLeft, B.Top + FTextMarginTop, B.Right - FTextMarginRight, B.Bottom);
    if (!FText.empty()) {
        Cardinal flags = BiDiTextFlags(TextAlignFlags(FTextAlign, false)) | DT_NOPREFIX;
        // The node's own font field: the kinds swap it for their state fonts while they draw.
        canvas->Font()->Assign(FFont.get());
        TColor own = canvas->Font()->Color();
        // A disabled node loses its own text colour, whichever font its state selected.
        if (!FEnabled) own = 0x808080;
        String text = FText;
        // Title text is shortened to the width between the text margins; the other kinds are left
        // to the drawing call.
        if (FKind == skTitle) text = EllipsisText(canvas->Handle(), FText, FWidth - FTextMarginLeft - FTextMarginRight);
        // The shadow goes down first, one pixel to the right and below, so that the text covers
        // it.
        if (FTextEffect == teShadow) {
            canvas->Font()->SetColor(0x808080);
            TRect sr = tr;
            sr.Offset(1, 1);
            DrawTransparentText(canvas, text, sr, flags);
        }
        canvas->Font()->SetColor(own);
        DrawTransparentText(canvas, text, tr, flags);
    }
    if (!FRighTSext.empty()) {
        Cardinal flags = TextAlignFlags(FTextAlign, true);
        if (FParentControl) flags = FParentControl->DrawTextBiDiModeFlags(flags);
        DrawTransparentText(canvas, FRighTSext, tr, flags);
    }
}

// Builds the window region covered by the node, or returns nullptr if it contributes none. The
// caller owns the returned handle.
HRGN TSeStyleObject::GetRegion() {
    if (FKind == skTranparentOnly || FKind == skTranparent || FKind == skNoMask) return nullptr;
    if (FWidth <= 0 || FHeight <= 0) return nullptr;
    // A masked container takes its shape from its children. Leaves, unmasked nodes and nodes with
    // DrawIfOwner set describe their own.
    if (Count() == 0 || FDrawIfOwner || !FMasked) return CreateRegion();
    HRGN result = nullptr;
    for (Integer i = 0; i < Count(); ++i) {
        TSeStyleObject* c = GetObject(i);
        if (!c || !c->FVisible) continue;
        HRGN r = c->GetRegion();
        if (!r) continue;
        // The first child region becomes the accumulator. Further ones are merged into it and
        // deleted at once, so just one handle is left to release.
        if (!result) result = r;
        else {
            CombineRgn(result, result, r, RGN_OR);
            DeleteObject(r);
        }
    }
    return result;
}

HRGN TSeStyleObject::CreateRegion() {
    // For a round mask the left and top margins serve as the width and height of the corner
    // ellipse.
    if (FKind == skRoundMask)
        return CreateRoundRectRgn(FLeft, FTop, FLeft + FWidth + 1, FTop + FHeight + 1, FMarginLeft, FMarginTop);
    return CreateRectRgnIndirect(BoundsRect());
}

void TSeStyleObject::SetCharset(TFontCharset charset) {
    Font()->SetCharset(charset);
    for (Integer i = 0; i < Count(); ++i) GetObject(i)->SetCharset(charset);
}

// Searches the node itself first and then each child's subtree in order, so the first match from
// the top wins.
TSeStyleObject* TSeStyleObject::FindObjectByKind(TSeKind kind) {
    if (FKind == kind) return this;
    for (Integer i = 0; i < Count(); ++i)
        if (TSeStyleObject* r = GetObject(i)->FindObjectByKind(kind)) return r;
    return nullptr;
}

// System buttons are the kind that carries an action; other nodes are passed through on the way to
// their children.
TSeStyleObject* TSeStyleObject::FindObjectByAction(TSeAction action) {
    if (auto* b = dynamic_cast<TSeSystemButton*>(this); b && b->Action() == action) return this;
    for (Integer i = 0; i < Count(); ++i)
        if (TSeStyleObject* r = GetObject(i)->FindObjectByAction(action)) return r;
    return nullptr;
}

// The comparison ignores case and starts with the node itself. The whole subtree is searched depth
// first, so a match deep in an early child comes before a direct child further on.
TSeStyleObject* TSeStyleObject::FindObjectByName(const String& name) {
    if (SameText(Name(), name)) return this;
    if (Count() == 0) return nullptr;
    size_t bs = name.find(u'\\');
    String part = bs == String::npos ? name : name.substr(0, bs);
    for (Integer i = 0; i < Count(); ++i)
        if (TSeStyleObject* r = GetObject(i)->FindObjectByName(part)) return r;
    return nullptr;
}

// Returns the deepest visible node under the point. A node of kind skTranparent hides its whole
// subtree from the search.
TSeStyleObject* TSeStyleObject::FindObjectByPoint(const TPoint& p) {
    if (!FVisible || !BoundsRect().Contains(p) || FKind == skTranparent) return nullptr;
    if (Count() == 0) return this;
    // The search goes on after a hit and keeps the last one, because later children are painted
    // over earlier ones.
    TSeStyleObject* hit = nullptr;
    for (Integer i = 0; i < Count(); ++i)
        if (TSeStyleObject* r = GetObject(i)->FindObjectByPoint(p)) hit = r;
    return hit ? hit : this;
}

// Like FindObjectByPoint, but hidden nodes are found too, and transparent-only and mask kinds do
// not return themselves. Their children can still be hit.
TSeStyleObject* TSeStyleObject::FindObjectByPointAll(const TPoint& p) {
    if (!BoundsRect().Contains(p) || FKind == skTranparent) return nullptr;
    const bool selfless = FKind == skTranparentOnly || FKind == skRoundMask || FKind == skMaskOnly;
    if (Count() == 0) return selfless ? nullptr : this;
    TSeStyleObject* hit = nullptr;
    for (Integer i = 0; i < Count(); ++i)
        if (TSeStyleObject* r = GetObject(i)->FindObjectByPointAll(p)) hit = r;
    return hit ? hit : (selfless ? nullptr : this);
}

// The name tells which DPI a node was made for: the ending 15x stands for 144, which is 96 times
// 1.5, and 20x for 192. The comparison is made in upper case.
Integer TSeStyleObject::ObjectDPI() const {
    String up = UpperCase(Name());
    if (up.size() >= 3 && up.compare(up.size() - 3, 3, u"15X") == 0) return 144;
    if (up.size() >= 3 && up.compare(up.size() - 3, 3, u"20X") == 0) return 192;
    return 96;
}

String TSeStyleObject::BaseName() const {
    String up = UpperCase(Name());
    size_t p = up.find(u"15X");
    if (p == String::npos) p = up.find(u"20X");
    if (p == String::npos) return Name();
    String n = Name();
    n.erase(p, 3);
    return n;
}

// Finds the larger version of a 96 DPI node among the names below its owner. For a node Face at
// 120 DPI it tries Face15x, then Face20x; above 144 the order is reversed. A node that is itself a
// variant has none.
TSeStyleObject* TSeStyleObject::FindScaledVariant(Integer ADPI) {
    TSeStyleObject* owner = OwnerObject();
    if (ADPI <= 96 || ObjectDPI() != 96 || !owner) return nullptr;
    const char16_t* first = ADPI > 144 ? u"20x" : u"15x";
    const char16_t* second = ADPI > 144 ? u"15x" : u"20x";
    if (TSeStyleObject* v = owner->FindObjectByName(Name() + first)) return v;
    return owner->FindObjectByName(Name() + second);
}

// Decides which of several size variants a container draws. With Face, Face15x and Face20x
// present, 120 DPI draws Face15x and 168 draws Face20x; the other two stay hidden. If a variant is
// missing, the other larger one is used, and without either the 96 DPI node is drawn.
bool TSeStyleObject::DrawsAtDPI(Integer ADPI) {
    Integer D = ObjectDPI();
    if (ADPI == D) return true;
    TSeStyleObject* owner = OwnerObject();
    if (!owner) return false;
    String base = BaseName();
    auto has = [&](const char16_t* suffix) { return owner->FindObjectByName(base + suffix) != nullptr; };
    switch (D) {
    // A DPI of 0, which some callers pass, falls under the same rule as 96: the base node is drawn
    // and the larger ones are not.
    case 96: return ADPI > 96 ? !has(u"15x") && !has(u"20x") : true;
    case 144: return ADPI <= 96 ? false : ADPI > 144 ? !has(u"20x") : true;
    case 192: return ADPI > 144 ? true : ADPI > 96 ? !has(u"15x") : false;
    default: return false;
    }
}

// Alignment is mirrored in a right-to-left locale for every mode but bdLeftToRight, while the
// reading order changes only for bdRightToLeft.
bool TSeStyleObject::RightToLeftAligned() const { return IsRightToLeftLocale() && FBiDiMode != bdLeftToRight; }
bool TSeStyleObject::RightToLeftReading() const { return IsRightToLeftLocale() && FBiDiMode == bdRightToLeft; }

// Swaps left and right alignment where the layout is mirrored; centred text stays centred.
Cardinal TSeStyleObject::BiDiTextFlags(Cardinal flags) const {
    if (RightToLeftAligned()) {
        if (flags & DT_RIGHT) flags &= ~DT_RIGHT;
        else if (!(flags & DT_CENTER)) flags |= DT_RIGHT;
    }
    if (RightToLeftReading()) flags |= DT_RTLREADING;
    return flags;
}

// Stores what published properties cannot express: the list of children and the Locked flag.
void TSeStyleObject::DefineProperties(TFiler* filer) {
    filer->DefineBinaryProperty(
        u"Objects",
        [this](TStream* s) {
            int32_t v = 0;
            s->ReadBuffer(&v, 4);
            // The binary form marks its count with the bits 0xF0000. A count without them belongs
            // to the older text form.
            if ((v & 0xF0000) != 0xF0000) {
                // The older form: class name and the object in the text form of components.
                if (v < 0 || Int64(v) * 8 > StreamRemaining(s)) throw EReadError(u"Invalid style object count");
                for (int32_t i = 0; i < v; ++i) ReadStyleObjectText(s, this);
                return;
            }
            int32_t count = v & ~0xF0000;
            // A record is taken to need at least 8 bytes, so a count the rest of the stream could
            // not hold is refused before the loop starts. The product is formed in 64 bits to
            // avoid an overflow.
            if (count < 0 || Int64(count) * 8 > StreamRemaining(s)) throw EReadError(u"Invalid style object count");
            for (int32_t i = 0; i < count; ++i) ReadStyleObject(s, this);
        },
        [this](TStream* s) {
            // Three children are stored as 0xF0003; the reader strips the mark and gets 3 back.
            int32_t v = Count() | 0xF0000;
            s->WriteBuffer(&v, 4);
            for (Integer i = 0; i < Count(); ++i) WriteStyleObject(s, GetObject(i));
        },
        true);
    filer->DefineProperty(
        u"Locked", [this](TReader& r) { FLocked = r.ReadBoolean(); }, [this](TWriter& w) { w.WriteBoolean(FLocked); },
        true);
}

// ---- TSeActiveObject ----------------------------------------------------------------------------------------------
const TPublishedInfo* TSeActiveObject::QxPublishedInfo() {
    return QxPublish<TSeActiveObject>([](TPublisher<TSeActiveObject>& p) {
        p.Property(u"ActiveColor", &TSeActiveObject::ActiveColor, &TSeActiveObject::SetActiveColor).Idents(ColorToIdent, IdentToColor);
        p.Property(u"ActiveFont", &TSeActiveObject::ActiveFont, &TSeActiveObject::SetActiveFont);
        p.Property(u"DisabledFont", &TSeActiveObject::DisabledFont, &TSeActiveObject::SetDisabledFont);
    });
}

TSeActiveObject::TSeActiveObject(TComponent* owner)
    : TSeStyleObject(owner), FActiveFont(std::make_unique<TFont>()), FDisabledFont(std::make_unique<TFont>()) {}

// Hot, pressed and focused states share the active font.
TFont* TSeActiveObject::GetFont() const {
    if (FState == ssHot || FState == ssPressed || FState == ssFocused) return FActiveFont.get();
    return FFont.get();
}

void TSeActiveObject::Assign(TPersistent* source) {
    TSeStyleObject::Assign(source);
    if (auto* s = dynamic_cast<TSeActiveObject*>(source)) {
        FActiveColor = s->FActiveColor;
        FActiveFont->Assign(s->FActiveFont.get());
        FDisabledFont->Assign(s->FDisabledFont.get());
    }
}

void TSeActiveObject::SetCharset(TFontCharset charset) {
    TSeStyleObject::SetCharset(charset);
    FActiveFont->SetCharset(charset);
}

// Draws with the active or disabled font put into FFont, because the common drawing reads that
// field. The old font is kept as a copy and assigned back on both ways out.
void TSeActiveObject::Draw(TCanvas* canvas, const TRect& clip, Integer ADPI) {
    if (FWidth <= 0 || FHeight <= 0) return;
    if (FActive || FState == ssHot || FState == ssPressed || FState == ssFocused) {
        TSwap<TColor> c(FColor, FActiveColor);
        TFont keep;
        keep.Assign(FFont.get());
        FFont->Assign(FActiveFont.get());
        try {
            TSeStyleObject::Draw(canvas, clip, ADPI);
        } catch (...) {
            FFont->Assign(&keep);
            throw;
        }
        FFont->Assign(&keep);
    } else if (FState == ssDisabled) {
        TFont keep;
        keep.Assign(FFont.get());
        FFont->Assign(FDisabledFont.get());
        try {
            TSeStyleObject::Draw(canvas, clip, ADPI);
        } catch (...) {
            FFont->Assign(&keep);
            throw;
        }
        FFont->Assign(&keep);
    } else {
        TSeStyleObject::Draw(canvas, clip, ADPI);
    }
}

// ---- TSeBitmapObject ----------------------------------------------------------------------------------------------
const TPublishedInfo* TSeBitmapObject::QxPublishedInfo() {
    return QxPublish<TSeBitmapObject>([](TPublisher<TSeBitmapObject>& p) {
        using C = TSeBitmapObject;
        p.Property(u"Bitmap", &C::Bitmap, &C::SetBitmap);
        p.Property(u"BorderTileStyle", &C::BorderTileStyle, &C::SetBorderTileStyle);
        p.Property(u"MaskedBorder", &C::MaskedBorder, &C::SetMaskedBorder);
        p.Property(u"MaskedAngles", &C::MaskedAngles, &C::SetMaskedAngles);
        p.Property(u"TileStyle", &C::TileStyle, &C::SetTileStyle);
    });
}

TSeBitmapObject::TSeBitmapObject(TComponent* owner) : TSeStyleObject(owner), FBitmap(std::make_unique<TseBitmapLink>()) {}
TSeBitmapObject::~TSeBitmapObject() = default;

// Replaces a link that holds just a bitmap name and a rectangle with one into the loaded bitmap.
// If the name is unknown, the link stays as it is. The old rectangle is read before reset destroys
// the old link.
void TSeBitmapObject::ResolveLink(std::unique_ptr<TseBitmapLink>& link) {
    if (!FBitmaps || !link) return;
    TseBitmap* b = FBitmaps->GetBitmapByName(link->Name());
    if (!b) return;
    link.reset(b->GetBitmapLink(link->Rect()));
    // The check is given the node's margins, so these have to be loaded before the links are
    // resolved.
    link->CheckingMasked(TRect(FMarginLeft, FMarginTop, FMarginRight, FMarginBottom));
}

void TSeBitmapObject::AfterLoad() {
    TSeStyleObject::AfterLoad();
    ResolveLink(FBitmap);
}

void TSeBitmapObject::Assign(TPersistent* source) {
    TSeStyleObject::Assign(source);
    if (auto* s = dynamic_cast<TSeBitmapObject*>(source)) {
        FBitmap->Assign(s->FBitmap.get());
        FTileStyle = s->FTileStyle;
        FBorderTileStyle = s->FBorderTileStyle;
        FMaskedBorder = s->FMaskedBorder;
        FMaskedAngles = s->FMaskedAngles;
    }
}

// Draws the larger variant in this node's place and returns true, or returns false so that the
// caller draws itself. The variant takes over state, active flag and bounds, and for system
// buttons the action and button state as well.
bool TSeBitmapObject::DrawVariant(TCanvas* canvas, const TRect& clip, Integer ADPI, TClass family) {
    if (ADPI <= 96) return false;
    TSeStyleObject* v = FindScaledVariant(ADPI);
    // The variant has to be of the caller's class or a descendant; a node of a simpler class could
    // not show the same states.
    if (!v || v == this || !v->InheritsFrom(*family)) return false;
    auto* sb = dynamic_cast<TSeSystemButton*>(this);
    auto* vb = dynamic_cast<TSeSystemButton*>(v);
    // A variant button may have an action of its own. It is borrowed for this one drawing and put
    // back afterwards, also on an exception.
    TSeAction keepAction = vb ? vb->Action() : sbaNone;
    v->SetState(FState);
    v->SetActive(FActive);
    v->SetBoundsRect(BoundsRect());
    if (sb && vb) {
        vb->SetAction(sb->Action());
        vb->SetButtonState(sb->ButtonState());
    }
    try {
        v->Draw(canvas, clip, ADPI);
    } catch (...) {
        if (vb) vb->SetAction(keepAction);
        throw;
    }
    if (vb) vb->SetAction(keepAction);
    return true;
}

void TSeBitmapObject::Draw(TCanvas* canvas, const TRect& clip, Integer ADPI) {
    if (!FBitmap->Assigned() || FWidth <= 0 || FHeight <= 0 || FKind == skMaskOnly) return;
    if (DrawVariant(canvas, clip, ADPI, &TSeBitmapObject::StaticClassInfo())) return;
    DrawBitmap(canvas, clip, ADPI);
}

// Splits by margins: without any the picture is drawn as one piece, otherwise as nine. The derived
// kinds come here after swapping their state's picture into FBitmap.
void TSeBitmapObject::DrawBitmap(TCanvas* canvas, const TRect& clip, Integer ADPI) {
    // A picture the style lacks draws nothing at all: neither a fill nor the children.
    if (!FBitmap->Assigned() || FWidth <= 0 || FHeight <= 0 || FKind == skMaskOnly) return;
    if (FMarginLeft == 0 && FMarginTop == 0 && FMarginRight == 0 && FMarginBottom == 0) DrawWhole(canvas, clip, ADPI);
    else DrawNine(canvas, clip, ADPI);
}

// Cuts picture and target into nine parts along the margins. The corners keep their size, the
// borders change in one direction and the middle in both. With a picture 30 wide, side margins of
// 10 and a node 100 wide, the middle 10 columns are spread over 80 pixels.
void TSeBitmapObject::DrawNine(TCanvas* canvas, const TRect& clip, Integer ADPI) {
    TseBitmapLink* L = FBitmap.get();
    const Integer D = ObjectDPI();
    Integer W = FWidth, H = FHeight;
    Integer ML = FMarginLeft, MT = FMarginTop, MR = FMarginRight, MB = FMarginBottom;
    const Integer keepLeft = FLeft, keepTop = FTop;
    const bool vertStyle = FTileStyle == tsVertCenterStretch || FTileStyle == tsVertCenterTile ||
                           FTileStyle == tsHorzCenterStretch || FTileStyle == tsHorzCenterTile;
    // Pictures are scaled to the DPI just for the centred tile styles with no margins in at least
    // one direction, and not when the node was already made for this DPI.
    if (ADPI > 96 && ADPI != D && vertStyle && (ML + MR == 0 || MT + MB == 0)) {
        if (FTileStyle == tsVertCenterStretch || FTileStyle == tsHorzCenterTile) {
            W = MulDiv(W, ADPI, D);
            FLeft += (FWidth - W) / 2;
        } else {
            H = MulDiv(H, ADPI, D);
            FTop += (FHeight - H) / 2;
        }
        // The margins have to grow with the picture, or the cuts would miss its borders: 6 pixels
        // at 96 DPI become 9 at 144.
        ML = MulDiv(ML, ADPI, D);
        MT = MulDiv(MT, ADPI, D);
        MR = MulDiv(MR, ADPI, D);
        MB = MulDiv(MB, ADPI, D);
        FScaledBitmap.reset(L->GetScaledBitmapLink(MulDiv(L->Rect().Width(), ADPI, D), MulDiv(L->Rect().Height(), ADPI, D), ADPI));
        if (FScaledBitmap) L = FScaledBitmap.get();
    }
    TseBitmap* img = L->Image();
    const bool scaled = FScaledBitmap != nullptr;
    // The two flags sit on the image, not on the link, so they are remembered and put back after
    // drawing. The temporary scaled image is dropped instead.
    const bool keepTransparent = img->Transparent(), keepAlpha = img->AlphaBlend();
    auto restore = [&] {
        FScaledBitmap.reset();
        if (!scaled) {
            img->SetTransparent(keepTransparent);
            img->SetAlphaBlend(keepAlpha);
        }
        FLeft = keepLeft;
        FTop = keepTop;
    };
    try {
        TRect lr = L->Rect();
        TRect R(0, 0, W, H);
        switch (FTileStyle) {
        case tsCenter: R = CenterRect(lr, TRect(0, 0, W, H)); break;
        case tsVertCenterStretch:
        case tsVertCenterTile: R = CenterRect(TRect(lr.Left, lr.Top, lr.Right, lr.Top + H), TRect(0, 0, W, H)); break;
        case tsHorzCenterStretch:
        case tsHorzCenterTile: R = CenterRect(TRect(lr.Left, lr.Top, lr.Left + W, lr.Bottom), TRect(0, 0, W, H)); break;
        default: break;
        }
        // Draws one of the nine parts. An empty source, such as a border whose margin is 0, is
        // skipped.
        auto part = [&](const TRect& src, const TRect& dst, TscTileStyle style, bool masked) {
            if (src.Width() <= 0 || src.Height() <= 0) return;
            if (!scaled) {
                img->SetTransparent(masked);
                img->SetAlphaBlend(masked);
            }
            if (style == tsCenter) img->Draw(canvas, FLeft, FTop, src);
            else {
                TRect d = dst;
                d.Offset(FLeft, FTop);
                img->Draw(canvas, d, src);
            }
            if (!scaled) {
                img->SetTransparent(keepTransparent);
                img->SetAlphaBlend(keepAlpha);
            }
        };
        // The middle goes first, then the four borders, then the corners. Each group has its own
        // masking flag, taken from the link and not from this node's properties.
        part(TRect(lr.Left + ML, lr.Top + MT, lr.Right - MR, lr.Bottom - MB),
             TRect(R.Left + ML, R.Top + MT, R.Right - MR, R.Bottom - MB), FTileStyle, L->Masked());
        part(TRect(lr.Left + ML, lr.Top, lr.Right - MR, lr.Top + MT), TRect(R.Left + ML, R.Top, R.Right - MR, R.Top + MT),
             FBorderTileStyle, L->MaskedBorder());
        part(TRect(lr.Left + ML, lr.Bottom - MB, lr.Right - MR, lr.Bottom),
             TRect(R.Left + ML, R.Bottom - MB, R.Right - MR, R.Bottom), FBorderTileStyle, L->MaskedBorder());
        part(TRect(lr.Left, lr.Top + MT, lr.Left + ML, lr.Bottom - MB), TRect(R.Left, R.Top + MT, R.Left + ML, R.Bottom - MB),
             FBorderTileStyle, L->MaskedBorder());
        part(TRect(lr.Right - MR, lr.Top + MT, lr.Right, lr.Bottom - MB),
             TRect(R.Right - MR, R.Top + MT, R.Right, R.Bottom - MB), FBorderTileStyle, L->MaskedBorder());
        // From here on R is in canvas coordinates, because the corners are drawn directly and not
        // through the helper, which adds the offset itself.
        R.Offset(FLeft, FTop);
        if (!scaled) {
            img->SetTransparent(L->MaskedAngles());
            img->SetAlphaBlend(L->MaskedAngles());
        }
        img->Draw(canvas, R.Left, R.Top, TRect(lr.Left, lr.Top, lr.Left + ML, lr.Top + MT));
        img->Draw(canvas, R.Right - MR, R.Top, TRect(lr.Right - MR, lr.Top, lr.Right, lr.Top + MT));
        img->Draw(canvas, R.Left, R.Bottom - MB, TRect(lr.Left, lr.Bottom - MB, lr.Left + ML, lr.Bottom));
        img->Draw(canvas, R.Right - MR, R.Bottom - MB, TRect(lr.Right - MR, lr.Bottom - MB, lr.Right, lr.Bottom));
    } catch (...) {
        restore();
        throw;
    }
    // Comes before text and children: both work from FLeft and FTop, which scaling may have
    // shifted.
    restore();
    DrawObjectText(canvas, ADPI);
    // Places the children in the node's current bounds; SetBoundsRect may have skipped this
    // because nothing had changed.
    Aligning();
    DrawChild(canvas, clip, ADPI);
}

// Draws the picture as one piece, in the way the tile style asks for. The colour acts as a switch
// here: the picture appears when one is set.
void TSeBitmapObject::DrawWhole(TCanvas* canvas, const TRect& clip, Integer ADPI) {
    if (FColor == cSeNoColor) {
        // No colour: no picture, the node as a plain one, its text and its children each drawn once (the base
        // drawing already draws them; a second pass would draw the text twice, darker at its soft edges).
        Aligning();
        // Under this condition the base version draws the text itself. For a container without
        // DrawIfOwner it would not, so the steps below do it, after repeating the checks that the
        // base version would make.
        if (Count() == 0 || FDrawIfOwner) {
            TSeStyleObject::Draw(canvas, clip, ADPI);
            return;
        }
        if (!FVisible || FWidth <= 0 || FHeight <= 0) return;
        if (!clip.IsEmpty() && !IntersectsRect(clip, BoundsRect())) return;
        DrawObjectText(canvas, 0);
        DrawChild(canvas, clip, ADPI);
        return;
    }
    if (FWidth < 1 || FHeight < 1) return;
    TseBitmapLink* L = FBitmap.get();
    const Integer D = ObjectDPI();
    Integer X0 = FLeft, Y0 = FTop, W = FWidth, H = FHeight;
    if (ADPI > 96 && ADPI != D) {
        W = MulDiv(W, ADPI, D);
        H = MulDiv(H, ADPI, D);
        // Keeps a scaled picture centred on the node. A width of 20 becomes 30 at 144 DPI, so the
        // origin moves 5 to the left.
        if (FTileStyle == tsCenter) {
            X0 += (FWidth - W) / 2;
            Y0 += (FHeight - H) / 2;
        }
        FScaledBitmap.reset(L->GetScaledBitmapLink(MulDiv(L->Rect().Width(), ADPI, D), MulDiv(L->Rect().Height(), ADPI, D), ADPI));
        if (FScaledBitmap) L = FScaledBitmap.get();
    }
    TseBitmap* img = L->Image();
    const bool scaled = FScaledBitmap != nullptr;
    const bool keepTransparent = img->Transparent(), keepAlpha = img->AlphaBlend();
    if (!scaled) {
        img->SetTransparent(L->Masked());
        img->SetAlphaBlend(L->Masked());
    }
    auto restore = [&] {
        FScaledBitmap.reset();
        if (!scaled) {
            img->SetTransparent(keepTransparent);
            img->SetAlphaBlend(keepAlpha);
        }
    };
    try {
        TRect B = BoundsRect(), lr = L->Rect();
        // Tiling and stretching fill the node's real bounds. The vertical styles keep the
        // picture's width and fill the height, the horizontal ones the reverse; both are centred
        // in the other direction.
        switch (FTileStyle) {
        case tsTile:
            if (clip.IsEmpty()) img->Tile(canvas, B, lr);
            else img->TileClip(canvas, B, clip, lr);
            break;
        case tsStretch: img->Draw(canvas, B, lr); break;
        case tsCenter: img->Draw(canvas, X0 + (W - lr.Width()) / 2, Y0 + (H - lr.Height()) / 2, lr); break;
        case tsVertCenterStretch:
        case tsVertCenterTile: {
            TRect t = CenterRect(TRect(0, 0, lr.Width(), H), B);
            if (FTileStyle == tsVertCenterStretch) img->Draw(canvas, t, lr);
            else img->Tile(canvas, t, lr);
            break;
        }
        case tsHorzCenterStretch:
        case tsHorzCenterTile: {
            TRect t = CenterRect(TRect(0, 0, W, lr.Height()), B);
            if (FTileStyle == tsHorzCenterStretch) img->Draw(canvas, t, lr);
            else img->Tile(canvas, t, lr);
            break;
        }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    DrawObjectText(canvas, ADPI);
    Aligning();
    DrawChild(canvas, clip, ADPI);
}

// A centred picture larger than its node would spill over the edges. It is drawn into a bitmap of
// the node's size, which cuts it off there, and the result is copied to the canvas.
void TSeBitmapObject::SafeDraw(TCanvas* canvas, const TRect& clip, Integer ADPI) {
    if (FTileStyle == tsCenter && FBitmap->Assigned() &&
        (FWidth < FBitmap->Rect().Width() || FHeight < FBitmap->Rect().Height())) {
        TRect B = BoundsRect();
        TseBitmap work;
        work.SetSize(std::max(1, FWidth), std::max(1, FHeight));
        SetBoundsRect(TRect(0, 0, FWidth, FHeight));
        try {
            // The DPI of 0 rules out variants and scaling, and the empty clip fits because the
            // node has been moved to the bitmap's origin.
            Draw(work.Canvas(), UnsetRect, 0);
        } catch (...) {
            SetBoundsRect(B);
            throw;
        }
        work.Draw(canvas, B, TRect(0, 0, work.Width(), work.Height()));
        SetBoundsRect(B);
        return;
    }
    TSeStyleObject::SafeDraw(canvas, clip, ADPI);
}

// Derives the shape from the picture: the node is painted onto a ground of the mask colour, and
// the region is made from that image, shifted back to the node's place.
HRGN TSeBitmapObject::CreateRegion() {
    if (!FBitmap->Assigned() || FWidth <= 0 || FHeight <= 0) return nullptr;
    if (FKind == skClient || !FMasked) return CreateRectRgnIndirect(BoundsRect());
    TRect B = BoundsRect();
    TseBitmap work;
    work.SetSize(FWidth, FHeight);
    work.Clear(cSeMaskColor);
    // Moved and put back through the bounds, so that the children are laid out where the node is again.
    SetBoundsRect(TRect(0, 0, FWidth, FHeight));
    TSeKind keepKind = FKind;
    // Draw refuses mask-only nodes, so the kind is changed while the mask is painted. It is
    // restored on both ways out.
    if (FKind == skMaskOnly) FKind = skNone;
    try {
        // Draw is virtual, so the shape follows the picture of the current state.
        Draw(work.Canvas(), TRect(0, 0, FWidth, FHeight), 0);
    } catch (...) {
        FKind = keepKind;
        SetBoundsRect(B);
        throw;
    }
    FKind = keepKind;
    SetBoundsRect(B);
    return work.CreateMaskRegion(B.Left, B.Top);
}

// ---- TSeActiveBitmap -----------------------------------------------------------------------------------------------
const TPublishedInfo* TSeActiveBitmap::QxPublishedInfo() {
    return QxPublish<TSeActiveBitmap>([](TPublisher<TSeActiveBitmap>& p) {
        p.Property(u"ActiveBitmap", &TSeActiveBitmap::ActiveBitmap, &TSeActiveBitmap::SetActiveBitmap);
        p.Property(u"ActiveFont", &TSeActiveBitmap::ActiveFont, &TSeActiveBitmap::SetActiveFont);
    });
}

TSeActiveBitmap::TSeActiveBitmap(TComponent* owner)
    : TSeBitmapObject(owner), FActiveBitmap(std::make_unique<TseBitmapLink>()), FActiveFont(std::make_unique<TFont>()) {}

TFont* TSeActiveBitmap::GetFont() const {
    return (FState == ssHot || FState == ssFocused) ? FActiveFont.get() : FFont.get();
}

// Links are resolved level by level: children first, then the picture of the base class, then
// those added here.
void TSeActiveBitmap::AfterLoad() {
    TSeBitmapObject::AfterLoad();
    ResolveLink(FActiveBitmap);
}

void TSeActiveBitmap::Assign(TPersistent* source) {
    TSeBitmapObject::Assign(source);
    if (auto* s = dynamic_cast<TSeActiveBitmap*>(source)) {
        FActiveBitmap->Assign(s->FActiveBitmap.get());
        FActiveFont->Assign(s->FActiveFont.get());
    }
}

void TSeActiveBitmap::SetCharset(TFontCharset charset) {
    TSeBitmapObject::SetCharset(charset);
    FActiveFont->SetCharset(charset);
}

// Shows the active picture when the node is active or in a hot, pressed or focused state, and the
// normal one if no active picture is assigned.
void TSeActiveBitmap::DrawActive(TCanvas* canvas, const TRect& clip, Integer ADPI) {
    if ((FActive || FState == ssHot || FState == ssPressed || FState == ssFocused) && FActiveBitmap->Assigned()) {
        // Exchanges the pointers without copying a picture. The swap has to be undone on each way
        // out, or the two pictures would have changed places for the next drawing.
        std::swap(FBitmap, FActiveBitmap);
        try {
            DrawBitmap(canvas, clip, ADPI);
        } catch (...) {
            std::swap(FBitmap, FActiveBitmap);
            throw;
        }
        std::swap(FBitmap, FActiveBitmap);
    } else {
        DrawBitmap(canvas, clip, ADPI);
    }
}

// Does not test FBitmap here, since the active picture may be the one drawn. DrawBitmap makes that
// test after the swap.
void TSeActiveBitmap::Draw(TCanvas* canvas, const TRect& clip, Integer ADPI) {
    if (FKind == skMaskOnly) return;
    if (DrawVariant(canvas, clip, ADPI, &TSeActiveBitmap::StaticClassInfo())) return;
    DrawActive(canvas, clip, ADPI);
}

// ---- TSeSystemButton -----------------------------------------------------------------------------------------------
const TPublishedInfo* TSeSystemButton::QxPublishedInfo() {
    return QxPublish<TSeSystemButton>([](TPublisher<TSeSystemButton>& p) {
        p.Property(u"Action", &TSeSystemButton::Action, &TSeSystemButton::SetAction);
        p.Property(u"BitmapHot", &TSeSystemButton::BitmapHot, &TSeSystemButton::SetBitmapHot);
        p.Property(u"BitmapPressed", &TSeSystemButton::BitmapPressed, &TSeSystemButton::SetBitmapPressed);
    });
}

TSeSystemButton::TSeSystemButton(TComponent* owner)
    : TSeActiveBitmap(owner), FBitmapHot(std::make_unique<TseBitmapLink>()), FBitmapPressed(std::make_unique<TseBitmapLink>()) {
    FKind = skSysButton;
}

void TSeSystemButton::AfterLoad() {
    TSeActiveBitmap::AfterLoad();
    ResolveLink(FBitmapHot);
    ResolveLink(FBitmapPressed);
}

void TSeSystemButton::Assign(TPersistent* source) {
    TSeActiveBitmap::Assign(source);
    if (auto* s = dynamic_cast<TSeSystemButton*>(source)) {
        FBitmapHot->Assign(s->FBitmapHot.get());
        FBitmapPressed->Assign(s->FBitmapPressed.get());
        FAction = s->FAction;
    }
}

// Shows or hides the button to suit the window state. On a maximized window the maximize button
// goes and the restore button stays. States of another sort, such as ssHot, leave the visibility
// alone.
void TSeSystemButton::SetState(TSeState v) {
    TSeActiveBitmap::SetState(v);
    switch (v) {
    case ssNormal: FVisible = !(FAction == sbaRestore || FAction == sbaRollDown); break;
    case ssMaximized: FVisible = !(FAction == sbaMaximize || FAction == sbaRollDown); break;
    case ssMinimized:
        FVisible = !(FAction == sbaMinimize || FAction == sbaMaximize || FAction == sbaRollUp || FAction == sbaRollDown);
        break;
    case ssRollup: FVisible = !(FAction == sbaRestore || FAction == sbaRollUp); break;
    default: break;
    }
}

// Shows the button if the window has it. This overwrites the visibility chosen by SetState, so the
// later of the two calls decides.
void TSeSystemButton::SetSysButtons(TSeWindowButtons v) {
    TSeActiveBitmap::SetSysButtons(v);
    using B = TSeWindowButtonClass;
    switch (FAction) {
    case sbaClose: FVisible = v.Contains(B::kwbClose); break;
    case sbaHelp: FVisible = v.Contains(B::kwbHelp); break;
    case sbaMinimize: FVisible = v.Contains(B::kwbMin); break;
    case sbaMaximize: FVisible = v.Contains(B::kwbMax); break;
    // Reads FState, so the state has to be set before the buttons for the right restore button to
    // be looked up.
    case sbaRestore: FVisible = v.Contains(FState == ssMaximized ? B::kwbMaxRestore : B::kwbMinRestore); break;
    case sbaRollUp: FVisible = v.Contains(B::kwbRoll); break;
    case sbaRollDown: FVisible = v.Contains(B::kwbRollRestore); break;
    case sbaTray: FVisible = v.Contains(B::kwbTray); break;
    case sbaSysMenu: FVisible = v.Contains(B::kwbSysMenu); break;
    default: break;
    }
}

// Changes the children only. SetState on the button itself would also recompute its visibility.
void TSeSystemButton::SetChildrenState(TSeState s) {
    for (Integer i = 0; i < Count(); ++i) GetObject(i)->SetState(s);
}

// Draws the larger variant, the window icon, or the picture for the button state. Hover and
// pressed pictures are used on an active window; on an inactive one the children are drawn
// disabled.
void TSeSystemButton::Draw(TCanvas* canvas, const TRect& clip, Integer ADPI) {
    if (FWidth <= 0 || FHeight <= 0) return;
    if (DrawVariant(canvas, clip, ADPI, &TSeSystemButton::StaticClassInfo())) return;
    if (FAction == sbaSysMenu) {
        auto* form = dynamic_cast<TCustomForm*>(FParentControl);
        if (!form) return;
        // The icon is taken from the form, then from the application, and last from the system
        // default. The loaded default is owned by def, the other two are merely borrowed.
        TIcon* icon = !form->Icon()->Empty() ? form->Icon() : Application()->Icon();
        std::unique_ptr<TIcon> def;
        if (icon->Empty()) {
            def.reset(LoadDefaultIcon());
            icon = def.get();
        }
        Integer s = GetSystemMetrics(SM_CXSMICON);
        if (s == 0) s = GetSystemMetrics(SM_CXSIZE);
        DrawIconEx(canvas->Handle(), FLeft, FTop, icon, s, s, 0, nullptr, DI_NORMAL);
        return;
    }
    if (FActive) {
        if (FButtonState == sbsNormal) {
            DrawActive(canvas, clip, ADPI);
            return;
        }
        TseBitmapLink* pic = FButtonState == sbsHover ? FBitmapHot.get() : FBitmapPressed.get();
        TSeState childState = FButtonState == sbsHover ? ssHot : ssPressed;
        // Decided before the swap, as afterwards the target holds the normal picture. Without a
        // picture for the state the normal one is drawn, but the children still get the state.
        const bool swapped = pic->Assigned();
        auto* target = FButtonState == sbsHover ? &FBitmapHot : &FBitmapPressed;
        if (swapped) std::swap(FBitmap, *target);
        FActive = false;
        SetChildrenState(childState);
        try {
            DrawBitmap(canvas, clip, ADPI);
        } catch (...) {
            if (swapped) std::swap(FBitmap, *target);
            FActive = true;
            SetChildrenState(ssNormal);
            throw;
        }
        if (swapped) std::swap(FBitmap, *target);
        FActive = true;
        // The children end up in ssNormal whatever state they had before the drawing.
        SetChildrenState(ssNormal);
        return;
    }
    SetChildrenState(ssDisabled);
    try {
        DrawActive(canvas, clip, ADPI);
    } catch (...) {
        SetChildrenState(ssNormal);
        throw;
    }
    SetChildrenState(ssNormal);
}

// ---- TSeButtonObject -----------------------------------------------------------------------------------------------
const TPublishedInfo* TSeButtonObject::QxPublishedInfo() {
    return QxPublish<TSeButtonObject>([](TPublisher<TSeButtonObject>& p) {
        using C = TSeButtonObject;
        p.Property(u"BitmapHot", &C::BitmapHot, &C::SetBitmapHot);
        p.Property(u"BitmapFocused", &C::BitmapFocused, &C::SetBitmapFocused);
        p.Property(u"BitmapPressed", &C::BitmapPressed, &C::SetBitmapPressed);
        p.Property(u"BitmapDisabled", &C::BitmapDisabled, &C::SetBitmapDisabled);
    });
}

TSeButtonObject::TSeButtonObject(TComponent* owner)
    : TSeBitmapObject(owner), FBitmapHot(std::make_unique<TseBitmapLink>()), FBitmapFocused(std::make_unique<TseBitmapLink>()),
      FBitmapPressed(std::make_unique<TseBitmapLink>()), FBitmapDisabled(std::make_unique<TseBitmapLink>()) {}

void TSeButtonObject::AfterLoad() {
    TSeBitmapObject::AfterLoad();
    ResolveLink(FBitmapFocused);
    ResolveLink(FBitmapHot);
    ResolveLink(FBitmapPressed);
    ResolveLink(FBitmapDisabled);
}

void TSeButtonObject::Assign(TPersistent* source) {
    TSeBitmapObject::Assign(source);
    if (auto* s = dynamic_cast<TSeButtonObject*>(source)) {
        FBitmapHot->Assign(s->FBitmapHot.get());
        FBitmapFocused->Assign(s->FBitmapFocused.get());
        FBitmapPressed->Assign(s->FBitmapPressed.get());
        FBitmapDisabled->Assign(s->FBitmapDisabled.get());
    }
}

// Swaps the picture for the current state into FBitmap while drawing. A state without an assigned
// picture uses the normal one, but without a normal picture nothing is drawn in any state.
void TSeButtonObject::Draw(TCanvas* canvas, const TRect& clip, Integer ADPI) {
    if (!FBitmap->Assigned() || FWidth <= 0 || FHeight <= 0) return;
    if (DrawVariant(canvas, clip, ADPI, &TSeButtonObject::StaticClassInfo())) return;
    std::unique_ptr<TseBitmapLink>* use = nullptr;
    if (FState == ssFocused && FBitmapFocused->Assigned()) use = &FBitmapFocused;
    else if (FState == ssHot && FBitmapHot->Assigned()) use = &FBitmapHot;
    else if (FState == ssDisabled && FBitmapDisabled->Assigned()) use = &FBitmapDisabled;
    else if (FState == ssPressed && FBitmapPressed->Assigned()) use = &FBitmapPressed;
    if (!use) {
        DrawBitmap(canvas, clip, ADPI);
        return;
    }
    std::swap(FBitmap, *use);
    try {
        DrawBitmap(canvas, clip, ADPI);
    } catch (...) {
        std::swap(FBitmap, *use);
        throw;
    }
    std::swap(FBitmap, *use);
}

// ---- TSeTextObject -------------------------------------------------------------------------------------------------
const TPublishedInfo* TSeTextObject::QxPublishedInfo() {
    return QxPublish<TSeTextObject>([](TPublisher<TSeTextObject>& p) {
        using C = TSeTextObject;
        p.Property(u"FontHot", &C::FontHot, &C::SetFontHot);
        p.Property(u"FontFocused", &C::FontFocused, &C::SetFontFocused);
        p.Property(u"FontPressed", &C::FontPressed, &C::SetFontPressed);
        p.Property(u"FontDisabled", &C::FontDisabled, &C::SetFontDisabled);
    });
}

TSeTextObject::TSeTextObject(TComponent* owner)
    : TSeStyleObject(owner), FFontHot(std::make_unique<TFont>()), FFontFocused(std::make_unique<TFont>()),
      FFontPressed(std::make_unique<TFont>()), FFontDisabled(std::make_unique<TFont>()) {}

TFont* TSeTextObject::GetFont() const {
    switch (FState) {
    case ssHot: return FFontHot.get();
    case ssPressed: return FFontPressed.get();
    case ssFocused: return FFontFocused.get();
    case ssDisabled: return FFontDisabled.get();
    default: return FFont.get();
    }
}

void TSeTextObject::Assign(TPersistent* source) {
    TSeStyleObject::Assign(source);
    if (auto* s = dynamic_cast<TSeTextObject*>(source)) {
        FFontHot->Assign(s->FFontHot.get());
        FFontFocused->Assign(s->FFontFocused.get());
        FFontPressed->Assign(s->FFontPressed.get());
        FFontDisabled->Assign(s->FFontDisabled.get());
    }
}

void TSeTextObject::SetCharset(TFontCharset charset) {
    TSeStyleObject::SetCharset(charset);
    for (TFont* f : {FFontHot.get(), FFontFocused.get(), FFontPressed.get(), FFontDisabled.get()}) f->SetCharset(charset);
}

// Puts the font for the state into FFont, where DrawObjectText looks for it. The base drawing is
// given a DPI of 0, so children appear in their 96 DPI version.
void TSeTextObject::Draw(TCanvas* canvas, const TRect& clip, Integer) {
    if (FWidth <= 0 || FHeight <= 0) return;
    TFont keep;
    keep.Assign(FFont.get());
    FFont->Assign(GetFont());
    try {
        TSeStyleObject::Draw(canvas, clip, 0);
    } catch (...) {
        FFont->Assign(&keep);
        throw;
    }
    FFont->Assign(&keep);
}

// ---- TSeLinkStyleObject, TSeActiveStyleObject, TSeColorButtonObject, TSeRollPanelObject --------------------------
const TPublishedInfo* TSeLinkStyleObject::QxPublishedInfo() {
    return QxPublish<TSeLinkStyleObject>([](TPublisher<TSeLinkStyleObject>& p) {
        p.Property(u"LinkControl", &TSeLinkStyleObject::LinkControl, &TSeLinkStyleObject::SetLinkControl);
    });
}

void TSeLinkStyleObject::Assign(TPersistent* source) {
    TSeStyleObject::Assign(source);
    if (auto* s = dynamic_cast<TSeLinkStyleObject*>(source)) FLinkControl = s->FLinkControl;
}

// Visible in the design state alone, as a framed box with the name of the linked control. 37 is
// the value TextAlignFlags gives for taCenter.
void TSeLinkStyleObject::Draw(TCanvas* canvas, const TRect&, Integer) {
    if (FState != ssDesign || FWidth <= 0 || FHeight <= 0) return;
    FillRectColor(canvas, BoundsRect(), 0xFFFFFF);
    FrameRectColor(canvas, BoundsRect(), 0);
    canvas->Font()->SetName(u"Arial");
    canvas->Font()->SetStyle(TFontStyles{fsItalic});
    canvas->Font()->SetColor(0);
    DrawTransparentText(canvas, FLinkControl, BoundsRect(), 37);
}

const TPublishedInfo* TSeActiveStyleObject::QxPublishedInfo() {
    return QxPublish<TSeActiveStyleObject>([](TPublisher<TSeActiveStyleObject>& p) {
        p.Property(u"ActiveColor", &TSeActiveStyleObject::ActiveColor, &TSeActiveStyleObject::SetActiveColor).Idents(ColorToIdent, IdentToColor);
        p.Property(u"ActiveFont", &TSeActiveStyleObject::ActiveFont, &TSeActiveStyleObject::SetActiveFont);
    });
}

TSeActiveStyleObject::TSeActiveStyleObject(TComponent* owner) : TSeStyleObject(owner), FActiveFont(std::make_unique<TFont>()) {}

void TSeActiveStyleObject::Assign(TPersistent* source) {
    TSeStyleObject::Assign(source);
    if (auto* s = dynamic_cast<TSeActiveStyleObject*>(source)) {
        FActiveColor = s->FActiveColor;
        FActiveFont->Assign(s->FActiveFont.get());
    }
}

// Differs from TSeActiveObject in what counts as active: just hot and focused states, not the
// active flag or the pressed state.
void TSeActiveStyleObject::Draw(TCanvas* canvas, const TRect& clip, Integer ADPI) {
    if (FState != ssHot && FState != ssFocused) {
        TSeStyleObject::Draw(canvas, clip, ADPI);
        return;
    }
    TSwap<TColor> c(FColor, FActiveColor);
    TFont keep;
    keep.Assign(FFont.get());
    FFont->Assign(FActiveFont.get());
    try {
        TSeStyleObject::Draw(canvas, clip, ADPI);
    } catch (...) {
        FFont->Assign(&keep);
        throw;
    }
    FFont->Assign(&keep);
}

const TPublishedInfo* TSeColorButtonObject::QxPublishedInfo() {
    return QxPublish<TSeColorButtonObject>([](TPublisher<TSeColorButtonObject>& p) {
        using C = TSeColorButtonObject;
        p.Property(u"HotColor", &C::HotColor, &C::SetHotColor).Idents(ColorToIdent, IdentToColor);
        p.Property(u"HotFont", &C::HotFont, &C::SetHotFont);
        p.Property(u"PressedColor", &C::PressedColor, &C::SetPressedColor).Idents(ColorToIdent, IdentToColor);
        p.Property(u"PressedFont", &C::PressedFont, &C::SetPressedFont);
        p.Property(u"FocusedColor", &C::FocusedColor, &C::SetFocusedColor).Idents(ColorToIdent, IdentToColor);
        p.Property(u"FocusedFont", &C::FocusedFont, &C::SetFocusedFont);
        p.Property(u"DisabledColor", &C::DisabledColor, &C::SetDisabledColor).Idents(ColorToIdent, IdentToColor);
        p.Property(u"DisabledFont", &C::DisabledFont, &C::SetDisabledFont);
    });
}

TSeColorButtonObject::TSeColorButtonObject(TComponent* owner)
    : TSeStyleObject(owner), FHotFont(std::make_unique<TFont>()), FPressedFont(std::make_unique<TFont>()),
      FDisabledFont(std::make_unique<TFont>()), FFocusedFont(std::make_unique<TFont>()) {}

void TSeColorButtonObject::Assign(TPersistent* source) {
    TSeStyleObject::Assign(source);
    if (auto* s = dynamic_cast<TSeColorButtonObject*>(source)) {
        FHotColor = s->FHotColor;
        FPressedColor = s->FPressedColor;
        FFocusedColor = s->FFocusedColor;
        FDisabledColor = s->FDisabledColor;
        FHotFont->Assign(s->FHotFont.get());
        FPressedFont->Assign(s->FPressedFont.get());
        FFocusedFont->Assign(s->FFocusedFont.get());
        FDisabledFont->Assign(s->FDisabledFont.get());
    }
}

// Exchanges font and colour together, so that a state's text is not drawn on another state's
// background. Both are put back after drawing and on an exception. Children are drawn with a DPI
// of 0.
void TSeColorButtonObject::Draw(TCanvas* canvas, const TRect& clip, Integer) {
    if (FWidth <= 0 || FHeight <= 0) return;
    TFont keep;
    keep.Assign(FFont.get());
    TColor keepColor = FColor;
    switch (FState) {
    case ssHot: FFont->Assign(FHotFont.get()); FColor = FHotColor; break;
    case ssPressed: FFont->Assign(FPressedFont.get()); FColor = FPressedColor; break;
    case ssFocused: FFont->Assign(FFocusedFont.get()); FColor = FFocusedColor; break;
    case ssDisabled: FFont->Assign(FDisabledFont.get()); FColor = FDisabledColor; break;
    default: break;
    }
    try {
        TSeStyleObject::Draw(canvas, clip, 0);
    } catch (...) {
        FFont->Assign(&keep);
        FColor = keepColor;
        throw;
    }
    FFont->Assign(&keep);
    FColor = keepColor;
}

const TPublishedInfo* TSeRollPanelObject::QxPublishedInfo() {
    return QxPublish<TSeRollPanelObject>([](TPublisher<TSeRollPanelObject>& p) {
        p.Property(u"RollKind", &TSeRollPanelObject::RollKind, &TSeRollPanelObject::SetRollKind);
        p.Property(u"RollValue", &TSeRollPanelObject::RollValue, &TSeRollPanelObject::SetRollValue);
    });
}

void TSeRollPanelObject::Assign(TPersistent* source) {
    TSeStyleObject::Assign(source);
    if (auto* s = dynamic_cast<TSeRollPanelObject*>(source)) {
        FRollKind = s->FRollKind;
        FRollValue = s->FRollValue;
    }
}

// Toggles the panel between its rolled size and the size it had before. With RollValue 20 and a
// height of 200, the first call stores 200 and shrinks to 20, and the second returns to 200.
void TSeRollPanelObject::Roll() {
    if (!Owner()) return;
    const bool vertical = FRollKind == rkTop || FRollKind == rkBottom;
    Integer size = vertical ? FHeight : FWidth;
    Integer target;
    // The current size tells which way to go; there is no separate flag. A panel resized by hand
    // to some other size is therefore rolled up next, and that size is remembered.
    if (size != FRollValue) {
        FOldValue = size;
        target = FRollValue;
    } else {
        target = FOldValue;
    }
    TRect b = BoundsRect();
    // The named side moves and the opposite edge stays: rkTop keeps Bottom and changes Top.
    switch (FRollKind) {
    case rkLeft: b.Left = b.Right - target; break;
    case rkRight: b.Right = b.Left + target; break;
    case rkTop: b.Top = b.Bottom - target; break;
    case rkBottom: b.Bottom = b.Top + target; break;
    }
    SetBoundsRect(b);
    ProcessMessages();
}

// Copies the font a node shows in the given state into the caller's font, without touching the
// node. The node's own font is the starting point and stays where a kind or state has no special
// one, such as a pressed TSeActiveObject.
void StateFont(TFont* font, TSeStyleObject* object, TSeState state) {
    font->Assign(object->Font());
    if (auto* a = dynamic_cast<TSeActiveObject*>(object)) {
        if (state == ssHot || state == ssFocused) font->Assign(a->ActiveFont());
        else if (state == ssDisabled) font->Assign(a->DisabledFont());
    } else if (auto* b = dynamic_cast<TSeActiveBitmap*>(object)) {
        if (state == ssHot || state == ssFocused) font->Assign(b->ActiveFont());
    } else if (auto* t = dynamic_cast<TSeTextObject*>(object)) {
        switch (state) {
        case ssHot: font->Assign(t->FontHot()); break;
        case ssPressed: font->Assign(t->FontPressed()); break;
        case ssFocused: font->Assign(t->FontFocused()); break;
        case ssDisabled: font->Assign(t->FontDisabled()); break;
        default: break;
        }
    }
}
