/*
 * Keeps a loaded style in two sources and answers lookups from the second one. A load fills a
 * fresh source, TakeLoaded makes it the clean copy, and ResetStyle copies that into the working
 * source and rebuilds the slot table that Resolve falls back on. Drawing sets states and bounds on
 * objects of the working source, while saving writes the clean copy. Apart from a few detached
 * copies, the table borrows objects of the working source, so it is cleared before that source is
 * replaced and rebuilt afterwards.
 */
#include "styles/uSeStyle.h"
#include "styles/uSeDCCanvas.h"

#include <cstring>

#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"

namespace {
// Indexed by slot number, from Button at 5 to the last ScrollBox at 36. The null entries, 0 to 4
// and 30 to 34, are the window frame slots that BuildFrameSlots fills, and the name loop passes
// over them. "ScrollBox" stands at both 21 and 36, so those two slots get the same object.
const char16_t* const cSlotNames[] = {
    nullptr,          nullptr,     nullptr,       nullptr,      nullptr,       u"Button",     u"Checkbox",
    u"RadioButton",   u"GroupBox", u"ScrollBar",  u"ProgressBar", u"Edit",     u"ComboBox",   u"TrackBar",
    u"MenuBar",       u"PopupMenu", u"Header",    u"StatusBar", u"Tabs",       u"Container",  u"Frame",
    u"ScrollBox",     u"Splitter", u"SpinButton", u"ControlBar", u"Grid",      u"ListBox",    u"Hint",
    u"SpeedButton",   u"ToolBar",  nullptr,       nullptr,      nullptr,       nullptr,       nullptr,
    u"Panel",         u"ScrollBox"};
// A dropped or extra name would shift the ones after it: without one earlier entry, Edit would
// land in slot 10 instead of 11.
static_assert(sizeof(cSlotNames) / sizeof(cSlotNames[0]) == 37);

}  // namespace

TSeStyle::TSeStyle() {
    FCleanCopy = std::make_unique<TSeStyleSource>();
    FStyleSource = std::make_unique<TSeStyleSource>();
    // Gives the table its size before anything uses it: ClearObjectTable and the builders index
    // slots directly, with no range check.
    FObjects.assign(cStyleObjectSlots, nullptr);
    // The base's reset during construction filled the base defaults; this style's own reset finds no source then
    // and changes nothing, so the tables go back to what they were made with (the empty source's).
    TSeStyle::ResetColors();
    // Qualified like the call above. Both need FStyleSource to exist already, since they return
    // without doing anything when it is null.
    TSeStyle::ResetFonts();
}

TSeStyle::~TSeStyle() {
    // The table goes first. Six of its slots hold copies without an owner, which nothing else
    // would delete, and the other entries point into FStyleSource, which is destroyed next.
    ClearObjectTable();
    FStyleSource.reset();
    FCleanCopy.reset();
}

void TSeStyle::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TSeStyle*>(source)) {
        TSeCustomStyle::Assign(source);
        ClearObjectTable();
        // Only the other style's clean copy is taken over. ResetStyle then builds the working copy
        // and table anew, so bounds and states that drawing left in the other style's working
        // objects do not come along.
        FCleanCopy->Assign(s->FCleanCopy.get());
        ResetStyle();
        return;
    }
    TSeCustomStyle::Assign(source);
}

String TSeStyle::GetName() { return u"VCL Style"; }

TSeStyleConfig TSeStyle::GetStyleConfig() {
    TSeStyleConfig c;
    c.CanStore = true;
    c.CanLoad = true;
    TSeStyleFilter filter;
    c.DialogFilter = filter.StyleFileDialogFilter();
    c.DefaultExt = u".vsf";
    return c;
}

bool TSeStyle::CheckStream(TStream* stream) {
    char sign[13];
    // A short read means no signature. The stream is left after the bytes read; the position is
    // not put back.
    if (stream->Read(sign, 13) != 13) return false;
    // The buffer has no terminating zero, so exactly 13 bytes are compared, which is the full
    // length of either signature.
    return std::memcmp(sign, "VCL_STYLE 2.0", 13) == 0 || std::memcmp(sign, "VCL_STYLE 1.0", 13) == 0;
}

// A load reads into a source of its own: only a source that holds objects replaces the clean copy, so that a
// damaged, empty or missing file leaves the previous style (table, working copy, colours and fonts) whole.
bool TSeStyle::TakeLoaded(std::unique_ptr<TSeStyleSource> loaded) {
    // The rejected source is owned by the parameter and is destroyed with it.
    if (loaded->Count() == 0) return false;
    // From here until the caller runs ResetStyle the table is empty, and the working copy still
    // holds the previous style.
    ClearObjectTable();
    FCleanCopy = std::move(loaded);
    return true;
}

bool TSeStyle::LoadFromStream(TStream* stream) {
    // Too short to carry a signature: no style, as a wrong signature.
    if (stream->Size() - stream->Position() < 13) return false;
    // The source is local until TakeLoaded accepts it, so an exception thrown while reading also
    // leaves the current style as it was.
    auto loaded = std::make_unique<TSeStyleSource>();
    loaded->LoadFromStream(stream);
    if (!TakeLoaded(std::move(loaded))) return false;
    ResetStyle();
    return true;
}

bool TSeStyle::LoadFromFile(const String& fileName) {
    // The source looks a bare name up next to the program too; a name found nowhere leaves it empty.
    auto loaded = std::make_unique<TSeStyleSource>();
    loaded->LoadFromFile(fileName);
    if (!TakeLoaded(std::move(loaded))) return false;
    // Set only after the source was accepted, so a failed load keeps the name of the previous
    // file.
    FStyleFileName = fileName;
    ResetStyle();
    return true;
}

bool TSeStyle::SaveToStream(TStream* stream) {
    // Fonts and colours are edited in FFonts and FColors, not in the clean copy, so they are
    // written back before saving. As a result a later ResetStyle restores the saved values, not
    // the ones first loaded.
    FCleanCopy->Fonts()->Assign(FFonts.get());
    FCleanCopy->Colors()->Assign(FColors.get());
    FCleanCopy->SaveToStream(stream);
    return true;
}

bool TSeStyle::SaveToFile(const String& fileName) {
    FCleanCopy->Fonts()->Assign(FFonts.get());
    FCleanCopy->Colors()->Assign(FColors.get());
    FCleanCopy->SaveToFile(fileName);
    return true;
}

void TSeStyle::ResetStyle() {
    if (FCleanCopy) {
        // The table points into the working copy: it goes before the copy is replaced.
        ClearObjectTable();
        FStyleSource->Assign(FCleanCopy.get());
        // Must follow the fresh copy, because building changes the working source: clients are
        // swapped for placeholders and frame buttons are hidden.
        BuildObjectTable();
        FName = FCleanCopy->SourceName();
    }
    // Comes last, so that ResetColors and ResetFonts, if called from the base, read the new
    // working source and not the previous one.
    TSeCustomStyle::ResetStyle();
}

void TSeStyle::ResetColors() {
    if (!FStyleSource) return;
    FColors->Assign(FStyleSource->Colors());
    FSysColors->Assign(FStyleSource->SysColors());
}

void TSeStyle::ResetFonts() {
    if (!FStyleSource) return;
    FFonts->Assign(FStyleSource->Fonts());
}

void TSeStyle::AssignObjectFont(TFont* font, TSeStyleFont AFont, const String& AObject) {
    TSeCustomStyle::AssignObjectFont(font, AFont, AObject);
    if (!FStyleSource) return;
    // Only the four static text fonts can be taken from the object itself; for other kinds the
    // font set by the base stands. It also stands when the object is not found.
    if (AFont != ktfStaticTextNormal && AFont != ktfStaticTextHot && AFont != ktfStaticTextFocused &&
        AFont != ktfStaticTextDisabled)
        return;
    if (TSeStyleObject* o = FStyleSource->GetObjectByName(AObject)) font->Assign(o->Font());
}

TColor TSeStyle::CustomColor(const String& AColorName) {
    if (!FStyleSource) return clNone;
    TSeStyleObject* found = nullptr;
    // A name with a backslash is first tried as a path from the top level. A plain name such as
    // "Accent" goes straight to the children of CustomColors. The top level is searched for it
    // only if the style has no CustomColors object; if that object exists but lacks the name, the
    // result is clNone.
    if (AColorName.find(u'\\') != String::npos) found = FStyleSource->GetObjectByName(AColorName);
    if (!found) {
        if (TSeStyleObject* custom = FStyleSource->GetObjectByName(u"CustomColors"))
            found = custom->FindObjectByName(AColorName);
        else
            found = FStyleSource->GetObjectByName(AColorName);
    }
    return found ? found->Color() : clNone;
}

TRect TSeStyle::GetBounds(const String& AObject) {
    if (!FStyleSource) return UnsetRect;
    TSeStyleObject* o = FStyleSource->GetObjectByName(AObject);
    if (!o) return UnsetRect;
    TSeStyleObject* b = o->FindObjectByName(u"Bounds");
    return b ? b->BoundsRect() : UnsetRect;
}

void TSeStyle::ClearObjectTable() {
    // These six slots hold copies made with no owner, so the table must delete them. Each slot is
    // emptied before its object is deleted. A second call finds only nulls, and deleting null does
    // nothing.
    for (Integer slot : {kosFormClientCopy, kosFormButtons, kosFormButtons2, kosToolWindowClientCopy,
                         kosToolWindowButtons, kosToolWindowButtons2}) {
        TSeStyleObject* o = FObjects[slot];
        FObjects[slot] = nullptr;
        delete o;
    }
    for (auto& o : FObjects) o = nullptr;
}

void TSeStyle::BuildFrameSlots(Integer frame, Integer client, Integer buttons, Integer buttons2, Integer clientCopy,
                               const String& name) {
    TSeStyleObject* form = FStyleSource->GetObjectByName(name);
    FObjects[frame] = form;
    // Without the form, or without its client below, the remaining slots of the group stay null.
    if (!form) return;
    TSeStyleObject* c = form->FindObjectByKind(skClient);
    if (!c) return;
    FObjects[clientCopy] = c->CreateCopy(nullptr);
    // Read before the delete, since the placeholder needs the same owner and the client is gone
    // afterwards.
    TComponent* owner = c->Owner();
    delete c;
    auto* placeholder = new TSeStyleObject(owner);
    placeholder->SetColor(clNone);
    placeholder->SetAlign(FObjects[clientCopy]->Align());
    placeholder->SetKind(skClient);
    // The placeholder takes the client's place, also for a window of the design size, which is not laid out again.
    placeholder->SetBoundsRect(FObjects[clientCopy]->BoundsRect());
    FObjects[client] = placeholder;
    // The order matters. These copies are made after the client was replaced, so they carry the
    // empty placeholder, and before the buttons are hidden, so their buttons keep their visibility
    // while the form itself draws without them.
    FObjects[buttons] = form->CreateCopy(nullptr);
    FObjects[buttons2] = form->CreateCopy(nullptr);
    for (TSeAction a : {sbaSysMenu, sbaClose, sbaHelp, sbaMinimize, sbaMaximize, sbaRestore, sbaRollUp, sbaRollDown,
                        sbaTray})
        if (TSeStyleObject* b = form->FindObjectByAction(a)) b->SetVisible(false);
}

void TSeStyle::BuildObjectTable() {
    ClearObjectTable();
    if (!FStyleSource || FStyleSource->Count() == 0) return;
    BuildFrameSlots(kosForm, kosFormClient, kosFormButtons, kosFormButtons2, kosFormClientCopy, u"Form");
    BuildFrameSlots(kosToolWindow, kosToolWindowClient, kosToolWindowButtons, kosToolWindowButtons2,
                    kosToolWindowClientCopy, u"ToolWindow");
    // Runs from 5 to 36. Skipping null names keeps slots 30 to 34, just filled for the tool
    // window, from being overwritten. A name the source lacks leaves null in its slot.
    for (Integer slot = kosButton; slot <= kosScrollBox2; ++slot)
        if (cSlotNames[slot]) FObjects[slot] = FStyleSource->GetObjectByName(cSlotNames[slot]);
}

TSeStyleObject* TSeStyle::Resolve(const String& AObject, Integer slot) const {
    if (AObject != u"default" && FStyleSource)
        if (TSeStyleObject* o = FStyleSource->GetObjectByName(AObject)) return o;
    return FObjects[slot];
}

// Kind is pasted into the method name, so Hint yields a call to IsHintDefined. When the link
// returns a style, that style's answer is final, even when it is false; the fallback to "default"
// applies only to this style.
#define SE_IS_OBJECT_DEFINED(Sub, Kind)                                                                               \
    bool TSeStyle::IsObjectDefined(Sub s, const String& o, TSeCustomStyleLink* link) {                              \
        if (link)                                                                                                     \
            if (TSeCustomStyle* linked = link->GetLinkedStyle()) return linked->Is##Kind##Defined(s, o);              \
        if (!HasObjects()) return false;                                                                              \
        return Is##Kind##Defined(s, o) || Is##Kind##Defined(s, u"default");                                          \
    }
// Each line defines one overload, chosen by the subclass type. A new kind needs a line here and a
// matching declaration in the class.
SE_IS_OBJECT_DEFINED(TSeWindowSubclass, Window)
SE_IS_OBJECT_DEFINED(TSeHintSubclass, Hint)
SE_IS_OBJECT_DEFINED(TSeLabelSubclass, Label)
SE_IS_OBJECT_DEFINED(TSePanelSubclass, Panel)
SE_IS_OBJECT_DEFINED(TSeButtonSubclass, Button)
SE_IS_OBJECT_DEFINED(TSeCheckSubclass, Check)
SE_IS_OBJECT_DEFINED(TSeSplitterSubclass, Splitter)
SE_IS_OBJECT_DEFINED(TSeScrollSubclass, Scroll)
SE_IS_OBJECT_DEFINED(TSeProgressSubclass, Progress)
SE_IS_OBJECT_DEFINED(TSeTrackSubclass, Track)
SE_IS_OBJECT_DEFINED(TSeHeaderSubclass, Header)
SE_IS_OBJECT_DEFINED(TSeStatusSubclass, Status)
SE_IS_OBJECT_DEFINED(TSeEditSubclass, Edit)
SE_IS_OBJECT_DEFINED(TSeGroupSubclass, Group)
SE_IS_OBJECT_DEFINED(TSeMemoSubclass, Memo)
SE_IS_OBJECT_DEFINED(TSeMenuSubclass, Menu)
SE_IS_OBJECT_DEFINED(TSeToolSubclass, Tool)
SE_IS_OBJECT_DEFINED(TSeBarSubclass, Bar)
SE_IS_OBJECT_DEFINED(TSeTabSubclass, Tab)
SE_IS_OBJECT_DEFINED(TSeListSubclass, List)
SE_IS_OBJECT_DEFINED(TSeTreeSubclass, Tree)
SE_IS_OBJECT_DEFINED(TSeGridSubclass, Grid)
SE_IS_OBJECT_DEFINED(TSeDockSubclass, Dock)
SE_IS_OBJECT_DEFINED(TSeBarDockSubclass, BarDock)
#undef SE_IS_OBJECT_DEFINED

void SetUpStyleApi() { RegisterStyleObjectClasses(); }

void TearDownStyleApi() { ClearStyleObjectClasses(); }

TSeStyleObject* FindElementObject(TSeStyle* style, const String& controlName, const String& elementName) {
    if (!style || !style->StyleSource()) return nullptr;
    TSeStyleObject* control = style->StyleSource()->GetObjectByName(controlName);
    return control ? control->FindObjectByName(elementName) : nullptr;
}

namespace {
bool PaintElement(TSeStyle* style, HDC dc, const TRect& r, const TRect* clipRect, const String& controlName,
                  const String& elementName, const TSeState* state, Integer ADPI) {
    TSeStyleObject* part = FindElementObject(style, controlName, elementName);
    if (!part) return false;
    // Bounds and state are written into the shared working object and remain there after the call.
    // A missing part returns before the device context is touched.
    part->SetBoundsRect(r);
    if (state) part->SetState(*state);
    TDCCanvas on(dc);
    part->Draw(on.Canvas(), clipRect ? *clipRect : UnsetRect, ADPI);
    return true;
}
}  // namespace

bool PaintStateElement(TSeStyle* style, HDC dc, const TRect& r, const TRect* clipRect, const String& controlName,
                       const String& elementName, TSeState state, Integer ADPI) {
    return PaintElement(style, dc, r, clipRect, controlName, elementName, &state, ADPI);
}

bool PaintPlainElement(TSeStyle* style, HDC dc, const TRect& r, const TRect* clipRect, const String& controlName,
                       const String& elementName, Integer ADPI) {
    return PaintElement(style, dc, r, clipRect, controlName, elementName, nullptr, ADPI);
}

TSeStyleObject* TSeStyle::NamedObject(const String& AObject) const {
    if (AObject == u"default" || !FStyleSource) return nullptr;
    return FStyleSource->GetObjectByName(AObject);
}

// The order of names is the order of preference. A null object is accepted, so the result of
// Resolve can be passed straight in.
TSeStyleObject* TSeStyle::FirstPart(TSeStyleObject* o, std::initializer_list<const char16_t*> names) {
    if (!o) return nullptr;
    for (const char16_t* n : names)
        if (TSeStyleObject* p = o->FindObjectByName(n)) return p;
    return nullptr;
}

void TSeStyle::DrawPart(TSeStyleObject* part, TCanvas* canvas, const TRect& r, Integer ADPI, const TSeState* state,
                        bool safe) {
    if (!part) return;
    // Without a state the part keeps the one it was last given, possibly by an earlier drawing of
    // another control.
    if (state) part->SetState(*state);
    part->SetBoundsRect(r);
    if (safe) part->SafeDraw(canvas, UnsetRect, ADPI);
    else part->Draw(canvas, UnsetRect, ADPI);
}
