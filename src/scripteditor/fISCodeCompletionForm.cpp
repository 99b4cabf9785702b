/*
 * Offers code completions in a popup list that leaves the focus in the editor. Parsed source, the
 * items of a script and the reserved words are gathered as entities in one tree; a filtering pass
 * over the tree then fills the list box, whose lines carry the entities as objects. Drawing and
 * choosing lead from a line back to its entity, but only after a check that the tree still holds
 * it, since the lines can outlive a parse. So the tree is filled first, then filtered, then the
 * form is shown. Event handlers may free the form, hence the survival guards around calls that
 * fire them.
 */
#include "scripteditor/fISCodeCompletionForm.h"

#include <algorithm>
#include <set>

#include "controls/uQxListBox.h"
#include "controls/uQxMemo.h"
#include "frame/iTalmyr.h"
#include "persist/uParams.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/Variants.h"
#include "runtime/iQRLBools.h"
#include "platform/vcl/SizeConstraints.h"
#include "platform/vcl/Themes.h"
#include "scripting/uFsClasses.h"
#include "scripting/uFsRegistration.h"
#include "scripting/uFsScript.h"

namespace {
constexpr Cardinal cMA_NOACTIVATE = 3;
constexpr Integer cMaxWidth = 1000;
constexpr const char16_t* cFilterEx = u"FilterEx";

// One fill of any completion form at a time.
bool gFilling = false;

constexpr const char16_t* cReserved[] = {
    u"and",   u"array",    u"begin", u"break", u"case",  u"const",     u"continue", u"div",  u"do",
    u"downto", u"else",    u"end",   u"except", u"exit", u"finally",   u"for",      u"function", u"if",
    u"in",    u"is",       u"mod",   u"not",   u"of",    u"on",        u"or",       u"procedure", u"repeat",
    u"set",   u"shl",      u"shr",   u"then",  u"to",    u"type",      u"try",      u"until", u"uses",
    u"var",   u"while",    u"with",  u"xor",   u"Result"};
// Stops the build when a word is added or dropped without the count being changed too.
static_assert(sizeof(cReserved) / sizeof(cReserved[0]) == 41);

// The list: its lines are drawn by the form, its double click chooses.
class TQxCompletionListBox : public TQxListBox {
public:
    TQxCompletionListBox(TQxCodeComplForm* AForm) : TQxListBox(AForm), fForm(AForm) {}
    void Dispatch(TMessage& m) override {
        if (m.Msg == WM_LBUTTONDBLCLK) {
            // the list's own double-click handler may free the form, and the list with it
            const TSurvival alive(this);
            TQxListBox::Dispatch(m);
            if (alive) fForm->lbCompletionDblClick();
            return;
        }
        TQxListBox::Dispatch(m);
    }

protected:
    void DrawItem(Integer Index, TRect Rect, TOwnerDrawState State) override {
        fForm->lbCompletionDrawItem(Canvas(), Index, Rect, State);
    }

private:
    TQxCodeComplForm* fForm;
};
} // namespace

// Captions must stay short: the drawing starts the next column 60 pixels after the caption's left
// edge, however wide the caption is.
String CompletionKindCaption(TSpStatementType AKind) {
    switch (AKind) {
    case stFunction: return u"function";
    case stProcedure: return u"procedure";
    case stFormalParam: return u"parameter";
    case stVar: return u"var";
    case stType: return u"type";
    case stConst: return u"const";
    case stLocalVar: return u"local var";
    case stLocalType: return u"loc type";
    case stLocalConst: return u"loc const";
    case stClass: return u"class";
    case stConstructor: return u"constructor";
    case stDestructor: return u"destructor";
    case stClassFunction: return u"class func";
    case stClassProcedure: return u"class proc";
    case stEvent: return u"event";
    case stProperty: return u"property";
    case stIndexProperty: return u"index prop";
    case stEnum: return u"enum";
    case stEnumSet: return u"enum set";
    case stEnumVar: return u"enum var";
    case stMethod: return u"method";
    case stReserved: return u"reserved";
    case stDataField: return u"field";
    case stDataClass: return u"data class";
    default: return u"unknown";
    }
}

TColor CompletionKindColor(TSpStatementType AKind) {
    switch (AKind) {
    case stFunction:
    case stProcedure:
    case stClassFunction:
    case stClassProcedure:
    case stMethod: return clGreen;
    case stFormalParam:
    case stVar:
    case stLocalVar:
    case stProperty:
    case stIndexProperty: return clBlue;
    case stType: return clNavy;
    case stClass: return clMaroon;
    case stEvent: return clAqua;
    case stEnum:
    case stEnumSet:
    case stEnumVar: return clFuchsia;
    // Constants, local types, constructors, destructors, reserved words and the data kinds end
    // here.
    default: return clBlack;
    }
}

TQxCodeComplForm::TQxCodeComplForm(TComponent* AOwner)
    : TForm(AOwner), fSpPasPar(std::make_unique<TSpPasPar>()), fDataTree(std::make_unique<TStringList>()) {
    SetBorderStyle(bsNone);
    SetBorderIcons(TBorderIcons{});
    SetClientSize(566, 166);
    Constraints()->SetMinWidth(256);
    Constraints()->SetMinHeight(128);
    SetKeyPreview(true);
    Font()->SetName(u"MS Shell Dlg 2");
    Font()->SetHeight(-11);
    lbCompletion = new TQxCompletionListBox(this);
    lbCompletion->SetName(u"lbCompletion");
    lbCompletion->SetParent(this);
    lbCompletion->SetAlign(alClient);
    // Rows have one fixed height, which the drawing also takes as the side of the square icon
    // cell.
    lbCompletion->SetStyle(lbOwnerDrawFixed);
    // A click chooses a line but leaves the focus in the editor: the window never takes it (a list that took
    // it kept it hidden after the choice, and the editor's exit wrote and reloaded its field).
    lbCompletion->SetTabStop(false);
    lbCompletion->OnKeyDown = TKeyboardEvent(this, &TQxCodeComplForm::lbCompletionKeyDown);
    // This memo is only a store for the reserved words, one per line. ReservedWords hands out
    // these same lines, so a change made there shows in the next AddReserved.
    mmReserved = new TQxMemo(this);
    mmReserved->SetName(u"mmReserved");
    mmReserved->SetVisible(false);
    mmReserved->SetParent(this);
    for (const char16_t* word : cReserved) mmReserved->Lines()->Add(word);
}

TQxCodeComplForm::~TQxCodeComplForm() {
    // FormDestroy: the parser (and with it the tree) and the data-tree list go first.
    fSpPasPar.reset();
    // The list box is freed later, by the base class, so for a while it exists without a parser;
    // EntityAt and the drawing test for that.
    fDataTree.reset();
}

TStrings* TQxCodeComplForm::ReservedWords() const { return mmReserved->Lines(); }

void TQxCodeComplForm::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
    // Replaces the styles the base class chose instead of adding to them: a popup with a thin
    // border and no caption, whose own painting leaves out the area of the child list.
    params.Style = WS_POPUP | WS_CLIPCHILDREN | WS_BORDER;
    params.ExStyle = 0;
}

void TQxCodeComplForm::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // The answer keeps the window inactive but still lets the click through, so the list can
    // select the line under the mouse. The base class must not see the message, or it could answer
    // otherwise.
    case WM_MOUSEACTIVATE: m.Result = cMA_NOACTIVATE; return;
    default: TForm::Dispatch(m);
    }
}

// ---- filling the tree
void TQxCodeComplForm::ParseSS(TStringList* AStrings, bool AAppend, const String& ANameStream,
                               bool AWithImplementation, bool AWithUses) {
    // refused before the tree is touched: the parser's own check comes after the clearing
    QX_ASSERT(AStrings != nullptr);
    const String module = ANameStream.empty() ? String(sSpModuleLocal) : ANameStream;
    // With AAppend, what an earlier parse left under this name is cleared first, so that parsing
    // the same stream again does not list its names twice. AWithUses only chooses between clearing
    // by unit name and by module name; it has no effect without AAppend and is not passed to the
    // parser.
    if (!AAppend) fSpPasPar->ClearEntitiesByModuleName(String());
    else if (AWithUses) fSpPasPar->ClearEntitiesByUnitName(module);
    else fSpPasPar->ClearEntitiesByModuleName(module);
    fSpPasPar->Parse(AStrings, module, AWithImplementation);
}

void TQxCodeComplForm::AddScriptItem(TObject* AItem, TSpParEntity* AParent, TfsScript* AScript) {
    auto* item = dynamic_cast<TfsCustomVariable*>(AItem);
    // Macros, and objects that are not script variables at all, are left out without an error.
    if (!item || item->IsMacro()) return;
    auto make = [&](TSpStatementType AKind, const String& AName, const String& AType) {
        // Nothing here deletes the entity: it belongs to the tree under AParent and goes when that
        // part of the tree is cleared.
        auto* e = new TSpParEntity(AParent);
        e->SetStatementKind(AKind);
        e->SetModuleName(sSpModuleSystem);
        e->SetNameEnt(AName);
        e->SetTypeEnt(AType);
        return e;
    };
    // The first cast that fits decides the kind, so a derived class has to be tested before its
    // base classes. An item that fits none of them adds nothing.
    if (dynamic_cast<TfsTypeVariable*>(item)) {
        make(stType, item->Name(), item->TypeName());
    } else if (auto* setEx = dynamic_cast<TfsEnumSetExVariable*>(item)) {
        // A set over an enumeration registered before: that enumeration's values.
        String names;
        // Without a script, or when the name leads to something other than an enumeration, the set
        // is still listed, with an empty list of values.
        if (auto* en = dynamic_cast<TfsEnumVariable*>(AScript ? AScript->Find(setEx->EnumName()) : nullptr))
            names = en->Names();
        make(stEnumSet, item->Name(), item->TypeName())->SetEnumPar(names);
    } else if (auto* set = dynamic_cast<TfsEnumSetVariable*>(item)) {
        make(stEnumSet, item->Name(), item->TypeName())->SetEnumPar(set->Names());
    } else if (auto* en = dynamic_cast<TfsEnumVariable*>(item)) {
        make(stEnum, item->Name(), item->TypeName())->SetEnumPar(en->Names());
    } else if (dynamic_cast<TfsVariable*>(item)) {
        make(item->Typ() == fvtEnum ? stEnumVar : stVar, item->Name(), item->TypeName());
    } else if (auto* cls = dynamic_cast<TfsClassVariable*>(item)) {
        // A class is listed under its type name, and its ancestor takes the place of the type. The
        // members become its children through the same function, so they get their kinds by the
        // same rules.
        TSpParEntity* e = make(stClass, item->TypeName(), cls->Ancestor());
        for (Integer i = 0; i < cls->MembersCount(); ++i) AddScriptItem(cls->GetMembers(i), e, AScript);
    } else if (dynamic_cast<TfsPropertyHelper*>(item)) {
        make(stProperty, item->Name(), item->TypeName());
    } else if (dynamic_cast<TfsEventHelper*>(item)) {
        make(stEvent, item->Name(), item->TypeName());
    } else if (auto* method = dynamic_cast<TfsMethodHelper*>(item)) {
        // The kind is provisional: the entity itself takes the syntax text apart, so it must exist
        // and hold the text before its leading keyword and its result can be read.
        TSpParEntity* e = make(stMethod, item->Name(), item->TypeName());
        String param = method->Syntax();
        e->SetParam(param);
        const String first = LowerCase(e->ParamTypeMethod());
        const String result = UpperCase(Trim(e->ParamResultMethod()));
        const String upper = UpperCase(param);
        TSpStatementType kind = stMethod;
        // Changes the first occurrence only, matches the case exactly and leaves the text alone
        // when there is none.
        auto replaceFirst = [&](const String& from, const String& to) {
            const size_t p = param.find(from);
            if (p != String::npos) param.replace(p, from.size(), to);
        };
        // Script syntax writes a constructor as a function with a special result. For "function
        // Create(AOwner: TComponent): Constructor" this test fails because of the marker, the
        // result test below picks stConstructor, and the text becomes "constructor Create(AOwner:
        // TComponent)".
        if (first == u"function" && upper.find(u"CONSTRUCTOR") == String::npos &&
            upper.find(u"DESTRUCTOR") == String::npos)
            kind = stFunction;
        else if (first == u"procedure") kind = stProcedure;
        else if (result == u"CONSTRUCTOR") {
            kind = stConstructor;
            replaceFirst(u"function", u"constructor");
            replaceFirst(u": Constructor", u"");
        } else if (result == u"DESTRUCTOR") {
            kind = stDestructor;
            replaceFirst(u"function", u"destructor");
            replaceFirst(u": Destructor", u"");
        }
        e->SetStatementKind(kind);
        // The rewritten text has to be stored before the type is read, because the result is taken
        // from the stored text; otherwise a constructor would keep "Constructor" as its type.
        e->SetParam(param);
        e->SetTypeEnt(e->ParamResultMethod());
    }
}

void TQxCodeComplForm::ReadFromScript(TfsScript* AfsScript) {
    // A chain of parents that came back to a script already read would never end.
    std::set<TfsScript*> seen;
    // Items go in from the script itself outwards to its parents, all directly under the root. A
    // name present at two levels is added for each. The script being read is passed along, so that
    // a set looks up its enumeration from the script that holds it.
    for (TfsScript* s = AfsScript; s && seen.insert(s).second; s = s->Parent())
        for (Integer i = 0; i < s->Count(); ++i) AddScriptItem(s->Items(i), fSpPasPar->RootEntity(), s);
}

void TQxCodeComplForm::AddReserved() {
    // Each call adds the whole set again without looking for earlier entries, so a caller that
    // refills the tree has to clear the old ones first.
    for (Integer i = 0; i < mmReserved->Lines()->Count(); ++i) {
        auto* e = new TSpParEntity(fSpPasPar->RootEntity());
        e->SetNameEnt(mmReserved->Lines()->Strings(i));
        e->SetStatementKind(stReserved);
        e->SetModuleName(sSpModuleReserved);
    }
}

// ---- the list
bool TQxCodeComplForm::ReadFilterEx() {
    // Without a context, a cache or a stored value the switch counts as off, and
    // CorrrectCompletion, which negates the answer, then sets fFindFromBegin.
    IPtr<IQxContext> context = SiteContext();
    if (!context) return false;
    IPtr<IQxCompanyCache> cache = context->GetCompanyCache();
    if (!cache) return false;
    TQxParameters params;
    cache->LoadProperties(cFilterEx, &params);
    TQxParameter* p = params.ParamByName(cFilterEx);
    if (!p) return false;
    // the value is taken by the type it was stored with: a switch stored as a number or a text counts too
    Variant value;
    switch (p->GetDataType()) {
    case dtInteger: value = Variant(p->GetAsInteger()); break;
    case dtBoolean: return p->GetAsBoolean();
    case dtFloat: value = Variant(p->GetAsFloat()); break;
    case dtDateTime: value = VarFromDateTime(p->GetAsDateTime()); break;
    default: {
        const String text = p->GetAsString();
        try {
            return Variant(text).AsBoolean();
        } catch (const Exception&) {
            // the framework's own "A"/"N"
            return QRLBool::ToBool(text);
        }
    }
    }
    // A value that cannot be read as a switch counts as off instead of breaking the completion
    // with an exception.
    try {
        return value.AsBoolean();
    } catch (const Exception&) {
        return false;
    }
}

bool TQxCodeComplForm::CorrrectCompletion(const String& AFilter, const String& AParentClass, const String& ANameStream,
                                          Integer ALine) {
    // A call that arrives while a fill is running, from a list event for instance, leaves the
    // lines as they are and answers false.
    if (gFilling) return false;
    gFilling = true;
    // A destructor lifts the flag on each way out, exceptions included. It touches only the
    // global, so it still works when an event has freed the form in the meantime.
    struct TBusy {
        ~TBusy() { gFilling = false; }
    } busy;
    // Kept beyond this call because the drawing marks the filter's characters in each name.
    fFilter = AFilter;
    fFindFromBegin = !ReadFilterEx();
    TStringList result;
    const bool found =
        fSpPasPar->CorrrectCompletion(AFilter, AParentClass, String(), ANameStream, ALine, fFindFromBegin, &result);
    // The lines take over only pointers to the entities; the tree goes on owning them, and the
    // temporary list can go at the end of the call.
    lbCompletion->Items()->BeginUpdate();
    lbCompletion->Items()->Clear();
    for (Integer i = 0; i < result.Count(); ++i) lbCompletion->Items()->AddObject(result.Strings(i), result.Objects(i));
    lbCompletion->Items()->EndUpdate();
    // the list's OnChange may free the form
    const TSurvival alive(this);
    lbCompletion->SetItemIndex(lbCompletion->Items()->Count() > 0 ? 0 : -1);
    if (alive) lbCompletion->Invalidate();
    // The parser's answer is held in a local, so it can be returned even when the form is gone.
    return found;
}

TSpParEntity* TQxCodeComplForm::EntityAt(Integer AIndex) const {
    if (!fSpPasPar || AIndex < 0 || AIndex >= lbCompletion->Items()->Count()) return nullptr;
    // A line's object is looked at only while its entity is still in the tree (compared by address, never
    // touched before): clearing or parsing anew frees the entities the last fill listed.
    const TSpParEntity* root = fSpPasPar->RootEntity();
    // The walk over the tree is repeated only after the tree's version has changed, so repainting
    // many lines costs one walk and then a lookup per line.
    if (!fLiveKnown || fLiveVersion != root->TreeVersion()) {
        fLive.clear();
        // A stack of its own replaces recursion, so deep nesting cannot exhaust the call stack.
        // The root is not put into the set, so no line resolves to it.
        std::vector<const TSpParEntity*> pending{root};
        while (!pending.empty()) {
            const TSpParEntity* e = pending.back();
            pending.pop_back();
            for (const TSpParEntity* child : e->KindPars()) {
                fLive.insert(child);
                pending.push_back(child);
            }
        }
        fLiveVersion = root->TreeVersion();
        fLiveKnown = true;
    }
    TObject* object = lbCompletion->Items()->Objects(AIndex);
    // A line without an object gives null as well, since the set holds only addresses found in the
    // tree. That origin is also what makes the unchecked cast valid.
    return fLive.count(object) ? static_cast<TSpParEntity*>(object) : nullptr;
}

void TQxCodeComplForm::lbCompletionDrawItem(TCanvas* c, Integer Index, TRect Rect, TOwnerDrawState State) {
    if (!fSpPasPar || !lbCompletion->Visible() || fSpPasPar->RootEntity()->KindPars().empty()) return;
    TSpParEntity* e = EntityAt(Index);
    if (!e) return;
    const bool selected = State.Contains(odSelected);
    const Integer h = Rect.Height();
    const TColor kindColor = CompletionKindColor(e->StatementKind());
    if (selected) {
        // the highlight of the selected style, when one is active
        c->Brush()->SetColor(TStyleManager::IsCustomStyleActive() ? TStyleManager::ActiveStyle()->GetSystemColor(clHighlight)
                                                                  : clHighlight);
        c->Font()->SetColor(clBlack);
    } else {
        c->Brush()->SetColor(lbCompletion->Color());
        c->Font()->SetColor(kindColor);
    }
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(Rect);
    // The icon cell.
    const TColor font = c->Font()->Color(), brush = c->Brush()->Color();
    // Without a pen the icon cell is filled with the line's colour but gets no outline.
    c->Pen()->SetStyle(psClear);
    c->Rectangle(Rect.Left, Rect.Top, Rect.Left + h, Rect.Top + h);
    c->Pen()->SetStyle(psSolid);
    if (e->Icon() && !e->Icon()->Empty()) c->Draw(Rect.Left + 4, Rect.Top, e->Icon());
    // The colours are put back in case drawing the icon changed them. The clear brush then lets
    // the text go over the filled line without a background of its own.
    c->Font()->SetColor(font);
    c->Brush()->SetColor(brush);
    c->Brush()->SetStyle(bsClear);
    // Up to the parent column x counts from Rect.Left, after that from the canvas edge. With a row
    // 16 high and Rect.Left 0, the icon cell spans 0 to 16, the caption starts at 24 and the
    // parent class at 84.
    Integer x = h + 8;
    // A fixed sample text is measured, so all rows get the same baseline whatever they contain.
    // When the font is taller than the row, the text starts at the top edge instead of above it.
    const Integer y = Rect.Top + std::max(0, (h - c->TextHeight(u"Wy")) / 2);
    c->Font()->SetColor(selected ? clBlack : kindColor);
    c->TextOut(Rect.Left + x, y, CompletionKindCaption(e->StatementKind()));
    if (!selected) c->Font()->SetColor(clWindowText);
    c->Font()->SetStyle(TFontStyles{});
    x = x + Rect.Left + 60;
    const String parent = e->ParentClass();
    c->TextOut(x, y, parent);
    x += c->TextWidth(parent + u" ");
    c->Font()->SetStyle(TFontStyles{fsBold});
    const String name = e->NameEnt();
    if (fFilter.empty()) {
        c->TextOut(x, y, name);
        x += c->TextWidth(name + u" ");
    } else {
        // Upper case serves only to find the position; the pieces are cut from the name as
        // written, which relies on both having the same length. With the filter "str", "IntToStr"
        // gives p = 5: "IntTo" is drawn plain, "Str" in red and nothing follows.
        const size_t found = AnsiUpperCase(name).find(AnsiUpperCase(fFilter));
        // A name without the filter (a member found through its class) marks its first characters.
        const size_t p = found == String::npos ? 0 : found;
        if (p > 0) {
            const String before = name.substr(0, p);
            c->TextOut(x, y, before);
            x += c->TextWidth(before) + 1;
        }
        const String match = name.substr(std::min(p, name.size()), fFilter.size());
        const TColor keep = c->Font()->Color();
        c->Font()->SetColor(clRed);
        c->TextOut(x, y, match);
        x += match.empty() ? 0 : c->TextWidth(match);
        c->Font()->SetColor(keep);
        const String rest = p + fFilter.size() < name.size() ? name.substr(p + fFilter.size()) : String();
        c->TextOut(x, y, rest);
        x += c->TextWidth(rest + u" ");
    }
    c->Font()->SetStyle(TFontStyles{});
    // Enumerations and sets show their values where other entities show their arguments.
    const String params = !e->EnumPar().empty() ? e->EnumPar() : e->Arguments();
    c->TextOut(x, y, params);
    x += c->TextWidth(params + u" ");
    const String module = e->ModuleName();
    // Only names from parsed source get a module note; script items and reserved words carry the
    // two module names excluded here.
    if (module != sSpModuleReserved && module != sSpModuleSystem && !module.empty()) {
        c->Font()->SetStyle(TFontStyles{fsItalic});
        c->Font()->SetColor(clGray);
        const String text = u" (" + module + u")";
        c->TextOut(x, y, text);
        x += c->TextWidth(text);
        c->Font()->SetStyle(TFontStyles{});
    }
    // By now x is the right end of the text, so drawing also measures the width needed. The form
    // grows but never shrinks here: at 320 wide, lines ending at 300, 450 and 1200 leave it at
    // 320, then 450, then the limit of 1000.
    x = std::min(x, cMaxWidth);
    if (fRequiredWidth < x) fRequiredWidth = x;
    if (Width() < x) SetBounds(Left(), Top(), x, Height());
}

void TQxCodeComplForm::lbCompletionKeyDown(TObject*, Word& Key, TShiftState) {
    if (Key == VK_TAB || Key == VK_RETURN) {
        // A zeroed key counts as handled, so nothing further down reacts to it. It is cleared
        // before the action because the action may run handlers that free the form.
        Key = 0;
        DoCompletion();
    } else if (Key == VK_ESCAPE) {
        Key = 0;
        Hide();
    }
}

void TQxCodeComplForm::lbCompletionDblClick() {
    // A double click is first reported as a Return key press. What the handler does to the
    // character is not read back: the completion follows as long as the form still exists.
    if (OnKeyPress) {
        // the handler may free the editor, and this form with it
        const TSurvival alive(this);
        Char enter = u'\r';
        OnKeyPress(this, enter);
        if (!alive) return;
    }
    DoCompletion();
}

void TQxCodeComplForm::DoCompletion() {
    // the form's OnHide may free it
    const TSurvival alive(this);
    // The popup disappears before the event fires, so it no longer covers the editor when the
    // handler inserts the text.
    Hide();
    if (!alive) return;
    const Integer index = lbCompletion->ItemIndex();
    // a line whose entity went with a new tree has nothing to insert
    TSpParEntity* entity = EntityAt(index);
    // With no line selected the index is -1, EntityAt gives null and the event stays silent,
    // though the popup has been hidden all the same.
    if (index >= 0 && entity && OnCompletion) OnCompletion(this, entity, index);
}

// ---- showing
void TQxCodeComplForm::Show() {
    // The handle must exist before SetWindowPos can use it. The window is shown that way because
    // SWP_NOACTIVATE leaves the focus in the editor; the zero after the handle puts it on top of
    // the other windows. SetVisible then brings the form's own state into line.
    HandleNeeded();
    SetWindowPos(Handle(), 0, Left(), Top(), 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOSIZE);
    SetVisible(true);
}

void TQxCodeComplForm::Hide() {
    // A window that was never created is not created just to be hidden.
    if (HandleAllocated())
        SetWindowPos(Handle(), 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    // This stays last because it can fire OnHide, whose handler may free the form.
    SetVisible(false);
}

void TQxCodeComplForm::DoShow() {
    lbCompletion->Font()->SetName(u"Arial");
    lbCompletion->Font()->SetSize(8);
    lbCompletion->SetDoubleBuffered(true);
    // The list is the form's control, but the form is never activated: the editor keeps the focus.
    if (lbCompletion->CanFocus()) SetActiveControl(lbCompletion);
    // the list's OnChange may free the form
    const TSurvival alive(this);
    // Each showing starts at the first line, whatever was selected when the popup was last hidden.
    if (lbCompletion->Items()->Count() > 0) lbCompletion->SetItemIndex(0);
    if (alive) TForm::DoShow();
}

void TQxCodeComplForm::SetPosition(TWinControl* Sender, TPoint APoint) {
    if (!Sender) return;
    TPoint p(Sender->Left(), Sender->Top() + 18);
    // Left and Top are relative to the parent, so it is the parent that converts them to screen
    // coordinates.
    p = Sender->Parent() ? Sender->Parent()->ClientToScreen(p) : Sender->ClientToScreen(p);
    p = p + APoint;
    const Integer sw = Screen()->Width(), sh = Screen()->Height();
    // The room is tested with a fixed 320 by 240, not with the form's real size. On a screen of
    // 1920 by 1080 a popup due at 1700, 900 would pass both edges and moves to 1380, 644.
    if (p.X + 320 > sw) p.X -= 320;
    if (p.Y + 240 > sh) p.Y -= 256;
    SetBounds(p.X, p.Y, Width(), Height());
}

// ---- tree helpers
void TQxCodeComplForm::ClearEntities(const String& AModuleName) { fSpPasPar->ClearEntitiesByModuleName(AModuleName); }
void TQxCodeComplForm::ClearEntitiesWithoutBasic() { fSpPasPar->ClearEntitiesWithoutBasic(); }

TSpParEntity* TQxCodeComplForm::FindEntityByName(TSpParEntity* AParent, const String& AName) {
    return fSpPasPar->FindEntityByName(AParent, AName, 0);
}

String TQxCodeComplForm::FindProcOrFunc(TSpParEntity* AParent, const String& ANameEnt) {
    TSpParEntity* e = FindEntityByName(AParent, ANameEnt);
    // Methods and class routines do not count here. An empty answer can mean no such name, another
    // kind of entity or a routine without arguments.
    if (e && (e->StatementKind() == stFunction || e->StatementKind() == stProcedure)) return e->Arguments();
    return {};
}

String TQxCodeComplForm::LocParamForNameEnt(TSpParEntity* AEnt) {
    if (!AEnt) return {};
    // Entities that hold a full syntax text, as script methods do, have their parameters cut out
    // of it; the others fall back on their stored arguments.
    return !AEnt->Param().empty() ? AEnt->ParamFormalParMethod() : AEnt->Arguments();
}
