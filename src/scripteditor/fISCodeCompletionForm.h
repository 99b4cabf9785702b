// The completion window of the script editor: a borderless window that never takes the focus, listing the
// candidates of the script parser's entity tree for the text before the caret, each drawn as kind, owning
// class, name with the typed part in red, parameters and module.
#pragma once

#include <memory>
#include <unordered_set>

#include "pascal/uISParser.h"
#include "frame/iTalmyr.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TQxListBox;
class TQxMemo;
class TfsScript;

// (Sender, AParEntity, AIndex): the chosen entity and its index in the list.
using TCompletionEvent = TMethodEvent<TObject*, TSpParEntity*, Integer>;

class TQxCodeComplForm : public TForm {
    QX_CLASS(TQxCodeComplForm, TForm)
public:
    explicit TQxCodeComplForm(TComponent* AOwner = nullptr);
    ~TQxCodeComplForm() override;

    TQxListBox* ListBox() const { return lbCompletion; }
    TSpPasPar* Parser() const { return fSpPasPar.get(); }
    TStringList* DataTree() const { return fDataTree.get(); }
    bool FindFromBegin() const { return fFindFromBegin; }
    void SetFindFromBegin(bool Value) { fFindFromBegin = Value; }
    IPtr<IQxContext> SiteContext() const { return fSiteContext; }
    void SetSiteContext(const IPtr<IQxContext>& Value) { fSiteContext = Value; }
    Integer RequiredWidth() const { return fRequiredWidth; }
    void SetRequiredWidth(Integer Value) { fRequiredWidth = Value; }
    TSpGetUsesStreamEvent OnGetUsesStreamEvent() const { return fSpPasPar->OnGetUsesStreamEvent; }
    void SetOnGetUsesStreamEvent(const TSpGetUsesStreamEvent& Value) { fSpPasPar->OnGetUsesStreamEvent = Value; }
    TCompletionEvent OnCompletion;
    // The lines of the hidden reserved-word memo.
    TStrings* ReservedWords() const;

    // Clears the tree (or one module of it, see AAppend) and parses one source into it.
    void ParseSS(TStringList* AStrings, bool AAppend, const String& ANameStream, bool AWithImplementation,
                 bool AWithUses);
    // Adds the symbols of a script engine (and of the scripts it is nested in).
    void ReadFromScript(TfsScript* AfsScript);
    void AddReserved();
    // Fills the list; true when a candidate's name equals the filter. False at once while another fill runs.
    bool CorrrectCompletion(const String& AFilter, const String& AParentClass, const String& ANameStream,
                            Integer ALine);
    void DoCompletion();
    // Shows and hides without activation.
    void Show();
    void Hide();
    void SetPosition(TWinControl* Sender, TPoint APoint);
    void ClearEntities(const String& AModuleName);
    void ClearEntitiesWithoutBasic();
    TSpParEntity* FindEntityByName(TSpParEntity* AParent, const String& AName);
    String FindProcOrFunc(TSpParEntity* AParent, const String& ANameEnt);
    String LocParamForNameEnt(TSpParEntity* AEnt);
    // The entity of a list line (nil outside the list).
    TSpParEntity* EntityAt(Integer AIndex) const;
    // Draws one line of the list (the list's owner-draw handler).
    void lbCompletionDrawItem(TCanvas* ACanvas, Integer Index, TRect Rect, TOwnerDrawState State);
    void lbCompletionKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void lbCompletionDblClick();

    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void DoShow() override;

private:
    bool ReadFilterEx();
    void AddScriptItem(TObject* AItem, TSpParEntity* AParent, TfsScript* AScript);

    TQxListBox* lbCompletion = nullptr;
    TQxMemo* mmReserved = nullptr;
    TColor fColor = clNone;
    std::unique_ptr<TSpPasPar> fSpPasPar;
    String fFilter;
    bool fFindFromBegin = true;
    std::unique_ptr<TStringList> fDataTree;
    IPtr<IQxContext> fSiteContext;
    Integer fRequiredWidth = 0;
    // The entities of the tree, by address, as of the tree's version: the list's lines keep the addresses of
    // the last fill, and the host may have freed those entities since.
    mutable uint64_t fLiveVersion = 0;
    mutable bool fLiveKnown = false;
    mutable std::unordered_set<const TObject*> fLive;
};

// The caption of an entity kind in the list ("function", "local var" ...).
String CompletionKindCaption(TSpStatementType AKind);
// The colour of an entity kind's name in a line that is not selected.
TColor CompletionKindColor(TSpStatementType AKind);
