// The script editor's fixture: a shown form with a script editor on it whose host fills the completion form
// from the editor's own text, the standard unit of scripts and the reserved words; key strokes as the keyboard
// sends them; the message clock for the completion timer.
#pragma once

#include <memory>

#include "business/ContextStubs.h"
#include "controls/uQxListBox.h"
#include "controls/ControlsFixture.h"
#include "persist/uParams.h"
#include "platform/fastscript/uFsSysRTTI.h"
#include "scripteditor/uQxSynEdit.h"
#include "scripteditor/uQxSynPasSyn.h"
#include "scripting/uFsScript.h"

// A company cache that keeps properties in memory.
class TScriptMemoryCache : public StubCompanyCache {
public:
    TQxParameters Stored;
    void LoadProperties(const String& ASubKey, TQxParameters* AParams) override {
        if (ASubKey == u"FilterEx") AParams->Assign(&Stored);
    }
};

class TScriptContext : public StubContext {
public:
    IPtr<IQxCompanyCache> Cache = IPtr<IQxCompanyCache>(new TScriptMemoryCache);
    IPtr<IQxCompanyCache> GetCompanyCache() override { return Cache; }
    TScriptMemoryCache* Memory() { return static_cast<TScriptMemoryCache*>(Cache.get()); }
};

class ScriptEditorFixture : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        InitializeQxSynEdit();
        ResetQxLastParamHint();
        script = std::make_unique<TfsScript>();
        RegisterSysRTTI(script.get());
        MakeEditorForm();
    }

    // The shown form with the focused editor; a test whose handler freed it makes it anew.
    void MakeEditorForm() {
        form = new TForm();
        form->SetBounds(0, 0, 640, 420);
        form->Show();
        hl = new TQxSynPasSyn(form);
        ed = new TQxSynEdit(form);
        ed->SetParent(form);
        ed->SetBounds(8, 8, 600, 300);
        ed->SetHighlighter(hl);
        ed->SetCompletionEnabled(true);
        ed->OnFilliSense = TOnFilliSense(this, &ScriptEditorFixture::Fill);
        ed->SetFocus();
    }
    void TearDown() override {
        delete form;
        script.reset();
        FinalizeQxSynEdit();
        EXPECT_EQ(QxLastParamHintName(), u"");
        ControlsFixture::TearDown();
    }
    // The host: the editor's text, the standard unit, the reserved words.
    void Fill(TQxCodeComplForm* AForm) {
        ++fills;
        TStringList lines;
        lines.Assign(ed->Lines());
        // A script being typed ends in the middle of a construct: what was parsed before stays.
        try {
            AForm->ParseSS(&lines, false, String(), true, false);
        } catch (const ESyntaxError&) {
        }
        AForm->ReadFromScript(script.get());
        AForm->AddReserved();
    }
    void Key(Word AKey, TShiftState AShift = 0, Char AChar = 0) {
        SetKeyboardShiftState(AShift);
        SendMessage(ed->Handle(), WM_KEYDOWN, AKey, 0);
        if (AChar) SendMessage(ed->Handle(), WM_CHAR, AChar, 0);
        SendMessage(ed->Handle(), WM_KEYUP, AKey, 0);
        SetKeyboardShiftState(0);
    }
    // Types as a keyboard: key down (its virtual key), the character, key up.
    void Type(const String& AText) {
        for (Char c : AText) {
            if (c == u'\n') {
                Key(VK_RETURN, 0, 13);
                continue;
            }
            Word vk = 0;
            if (c >= u'a' && c <= u'z') vk = Word(c - u'a' + 'A');
            else if (c >= u'A' && c <= u'Z') vk = Word(c);
            else if (c >= u'0' && c <= u'9') vk = Word(c);
            else if (c == u'.') vk = 190;
            else if (c == u' ') vk = VK_SPACE;
            else if (c == u'(') vk = '9';
            else if (c == u')') vk = '0';
            else vk = 0xBA; // other punctuation
            const bool shifted = (c >= u'A' && c <= u'Z') || c == u'(' || c == u')' || c == u':';
            Key(vk, shifted ? TShiftState(1u << ssShift) : TShiftState(0), c);
        }
    }
    // The script and an empty last line for the caret.
    void SetScript(const String& AText) {
        ed->SetText(AText);
        ed->Lines()->Add(String());
        ed->SetCaretXY(BufferCoord(1, ed->LineCount()));
    }
    void CtrlSpace() { Key(VK_SPACE, 1u << ssCtrl, u' '); }
    static void Advance(UInt64 AMs) {
        AdvanceMessageClock(AMs);
        ProcessWindowMessages();
    }
    std::vector<String> ListNames() const {
        std::vector<String> names;
        TQxCodeComplForm* f = ed->CodeCompletionForm();
        for (Integer i = 0; i < f->ListBox()->Items()->Count(); ++i) names.push_back(f->EntityAt(i)->NameEnt());
        return names;
    }
    bool Listed(const String& AName) const {
        for (const String& n : ListNames())
            if (n == AName) return true;
        return false;
    }
    std::unique_ptr<TfsScript> script;
    TForm* form = nullptr;
    TQxSynPasSyn* hl = nullptr;
    TQxSynEdit* ed = nullptr;
    Integer fills = 0;
};
