// Turns a full-text search expression (words, AND, OR, NOT, "+"/"-", parentheses, phrases) into an SQL
// boolean expression: each word goes through a per-word SQL template, an automaton checks the syntax.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"
#include "system/uInterfacedObjects.h"

class IQxSimpleIOC;

// Writes the SQL of a single word. The replace mark is the text in the template that gives way to
// the quoted word, at every place it occurs.
class IQxFullTextConditionOnWord : public IInterface {
public:
    QX_INTERFACE_ID("{96EF0B3C-022C-4DC8-8756-40C222F3E88D}")
    virtual String Complete(const String& AWord) = 0;
    virtual String GetTemplate() = 0;
    virtual void SetTemplate(const String& AValue) = 0;
    virtual String GetReplaceMark() = 0;
    virtual void SetReplaceMark(const String& AValue) = 0;
};

// Process returns false with AError filled on a syntax error; true with an empty AParsed means
// there was nothing to search for.
class IQxFullTextConditionFinalSQL : public IInterface {
public:
    QX_INTERFACE_ID("{B452DBB9-6176-4A12-9A0A-14EA0D2F1E97}")
    virtual bool Process(const String& ATemplate, const String& AFullTextCond, const String& AEscape,
                         const String& APhrase, String& AParsed, String& AError, bool ADoUpper) = 0;
    virtual IPtr<IQxFullTextConditionOnWord> GetOnWord() = 0;
    virtual void SetOnWord(const IPtr<IQxFullTextConditionOnWord>& AValue) = 0;
};

// The state names what was accepted last and so decides what may follow.
enum TfaState : uint8_t {
    asBegin,
    asEnd,
    asWord,
    asBlockIn,
    asBlockOut,
    asBinOper,
    asUnOper,
    asUnModif,
    // A blank after a finished operand: a word, NOT, a sign or "(" coming next gets an implied
    // AND.
    asEmpty,
    // A blank where an operand is still due, after an operator or "(": nothing is implied and the
    // expression cannot end here.
    asEmptyWaitingExpress
};

// Serves one expression: the state and the collected text are not reset, so each expression needs
// a new object.
class TFulltextAutomat : public TObject {
    QX_CLASS(TFulltextAutomat, TObject)
public:
    TFulltextAutomat() = default;
    // Takes one token and the word that came with it, either of which may be empty; raises when
    // they cannot follow what was accepted before.
    void Step(const String& AToken, const String& ATokenText);
    // The built expression; raises when it is incomplete.
    String Result() const;

    IPtr<IQxFullTextConditionOnWord> OnWord;
    TfaState State = asBegin;
    // Holds the SQL spelling of the current token, which Move may rewrite before it is emitted.
    String Token;
    String TokenText;
    // Parentheses open at the moment; it does not fall below zero and must be zero again in
    // Result.
    Integer BlockLevel = 0;

private:
    // Enters ANew; false when the move is not allowed (nothing changes then).
    bool Move(TfaState ANew);
    String fResult;
    // The input accepted so far as it was typed, quoted in the error text as what the bad token
    // followed.
    String fConsumed;
};

class TQxFullTextConditionOnWord : public TQxInterfacedObject, public IQxFullTextConditionOnWord {
    QX_CLASS(TQxFullTextConditionOnWord, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxFullTextConditionOnWord)
public:
    String Complete(const String& AWord) override;
    String GetTemplate() override { return Template; }
    void SetTemplate(const String& AValue) override { Template = AValue; }
    String GetReplaceMark() override { return ReplaceMark; }
    void SetReplaceMark(const String& AValue) override { ReplaceMark = AValue; }

    String Template;
    // Empty until the owner sets it, and Complete then ignores its word.
    String ReplaceMark;
};

class TQxFullTextConditionFinalSQL : public TQxInterfacedObject, public IQxFullTextConditionFinalSQL {
    QX_CLASS(TQxFullTextConditionFinalSQL, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxFullTextConditionFinalSQL)
public:
    bool Process(const String& ATemplate, const String& AFullTextCond, const String& AEscape, const String& APhrase,
                 String& AParsed, String& AError, bool ADoUpper) override;
    IPtr<IQxFullTextConditionOnWord> GetOnWord() override { return OnWord; }
    void SetOnWord(const IPtr<IQxFullTextConditionOnWord>& AValue) override { OnWord = AValue; }

    // Must be set before Process, which changes its template on each call that gets that far.
    IPtr<IQxFullTextConditionOnWord> OnWord;
};

// The container of "FullTextConditionFinalSQL" and "FullTextConditionOnWord"; nil outside start-up and shutdown.
IQxSimpleIOC* FullTextConditionIOC();
void InitializeuFullTextCondition();
void FinalizeuFullTextCondition();
