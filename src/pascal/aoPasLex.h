// The table-driven lexer of Pascal-like scripts, with conditional compilation and a look-ahead lexer.
#pragma once

#include <memory>
#include <vector>

#include "pascal/aoPasLexTypes.h"

// Works on a zero-terminated UTF-16 text that the caller owns and keeps alive and unchanged.
class TLxBasePasLex : public TObject {
    QX_CLASS(TLxBasePasLex, TObject)
public:
    TLxBasePasLex();
    ~TLxBasePasLex() override;

    const Char* Origin() const { return fOrigin; }
    virtual void SetOrigin(const Char* AOrigin);
    // Lexes a string of its own (a copy is kept); comment state and symbols carry over.
    virtual void SetLine(const String& ALine);
    void Init();
    void InitFrom(TLxBasePasLex* ALexer);

    Integer RunPos() const { return fRun; }
    void SetRunPos(Integer Value);
    TCommentState CommentState() const { return fCommentState; }
    void SetCommentState(TCommentState Value) { fCommentState = Value; }

    void Next();
    void NextID(TptTokenKind ID);
    void NextNoJunk();
    void NextNoSpace();

    String Token() const;
    Integer TokenLen() const { return fRun - fTokenPos; }
    Integer TokenPos() const { return fTokenPos; }
    TptTokenKind TokenID() const { return fTokenID; }
    TptTokenKind ExID() const { return fExID; }
    TptTokenKind GenID() const;
    Integer LineNumber() const { return fLineNumber; }
    Integer LinePos() const { return fLinePos; }
    void SetLineNumber(Integer Value) { fLineNumber = Value; }
    void SetLinePos(Integer Value) { fLinePos = Value; }
    TTokenPoint PosXY() const { return {fTokenPos - fLinePos, fLineNumber}; }
    bool FirstInLine() const;
    Char CharAhead() const;
    String StringContent() const;

    bool IsJunk() const;
    bool IsSpace() const;
    bool IsOrdIdent() const;
    bool IsOrdinalType() const;
    bool IsRealType() const;
    bool IsStringType() const;
    bool IsVariantType() const;
    bool IsAddOperator() const;
    bool IsMulOperator() const;
    bool IsRelativeOperator() const;
    bool IsCompilerDirective() const;

    // Conditional compilation.
    String CompilerDirective() const;
    String DirectiveParam() const;
    void AddDefine(const String& ADefine);
    void RemoveDefine(const String& ADefine);
    bool IsDefined(const String& ADefine) const;
    void ClearDefines();
    void InitDefines();
    void CloneDefinesFrom(const TLxBasePasLex* ALexer);
    // Symbols that every new text starts with besides the predefined ones, so that a directive at the very
    // start of a text already sees them.
    void SetTextDefines(const std::vector<String>& ADefines) { fTextDefines = ADefines; }
    bool UseDefines() const { return fUseDefines; }
    void SetUseDefines(bool Value) { fUseDefines = Value; }
    Integer SkipDepth() const { return Conditions().fSkipDepth; }
    Integer DirectiveParamOrigin() const { return fDirectiveParamOrigin; }

    bool AsmCode() const { return fAsmCode; }
    void SetAsmCode(bool Value) { fAsmCode = Value; }

    TMessageEvent OnMessage;
    const TDirectiveEvent& OnCompDirect() const { return fOnCompDirect; }
    virtual void SetOnCompDirect(const TDirectiveEvent& Value) { fOnCompDirect = Value; }
    virtual void SetOnDefineDirect(const TDirectiveEvent& Value) { fOnDefineDirect = Value; }
    virtual void SetOnElseDirect(const TDirectiveEvent& Value) { fOnElseDirect = Value; }
    virtual void SetOnEndIfDirect(const TDirectiveEvent& Value) { fOnEndIfDirect = Value; }
    virtual void SetOnIfDefDirect(const TDirectiveEvent& Value) { fOnIfDefDirect = Value; }
    virtual void SetOnIfNDefDirect(const TDirectiveEvent& Value) { fOnIfNDefDirect = Value; }
    virtual void SetOnIfOptDirect(const TDirectiveEvent& Value) { fOnIfOptDirect = Value; }
    virtual void SetOnIncludeDirect(const TDirectiveEvent& Value) { fOnIncludeDirect = Value; }
    virtual void SetOnResourceDirect(const TDirectiveEvent& Value) { fOnResourceDirect = Value; }
    virtual void SetOnUnDefDirect(const TDirectiveEvent& Value) { fOnUnDefDirect = Value; }
    virtual void SetOnIfDirect(const TDirectiveEvent& Value) { fOnIfDirect = Value; }
    virtual void SetOnIfEndDirect(const TDirectiveEvent& Value) { fOnIfEndDirect = Value; }
    void SetOnElseIfDirect(const TDirectiveEvent& Value) { fOnElseIfDirect = Value; }

    struct TDefineFrame {
        bool Defined;
        Integer StartCount;
    };

protected:
    void Message(const String& AMsg);
    Char At(Integer APos) const { return fOrigin[APos]; }
    bool KeyComp(Integer AStart, Integer ALen, StringView AWord) const;
    void LineBreak(Char AFirst);
    void ScanIdentifier();
    void ScanNumber();
    void ScanString();
    void ScanDQString();
    // Runs a comment or directive body up to its close; answers whether it was closed.
    bool ScanCommentBody(bool AAnsi);
    void ScanBraceOrDirective();
    void ScanAnsiOrDirective();
    void ScanDirective(bool AAnsi);
    void ProcessDirective();
    void OpenFrame(bool ADefined);
    void CallDirectiveEvent(bool AAnsi);

    const Char* fOrigin = nullptr;
    String fLineText;
    Integer fRun = 0;
    Integer fTokenPos = 0;
    TptTokenKind fTokenID = ptNull;
    TptTokenKind fExID = ptUnknown;
    Integer fLineNumber = 0;
    Integer fLinePos = 0;
    TCommentState fCommentState = csNo;
    bool fAsmCode = false;
    Integer fDirectiveParamOrigin = 0;
    bool fUseDefines = true;
    std::vector<String> fDefines;
    std::vector<String> fTextDefines;
    Integer fSkipDepth = 0;
    std::vector<TDefineFrame> fFrames; // top is the last
    // The look-ahead lexer reads its owner's symbols and frames in place until a directive of its own changes
    // them: a copy at every look-ahead made the cost of a text grow with its symbols times its look-aheads.
    const TLxBasePasLex* fConditionsOf = nullptr;
    const TLxBasePasLex& Conditions() const { return fConditionsOf ? *fConditionsOf : *this; }
    void BorrowConditions(const TLxBasePasLex* AOwner);
    void OwnConditions();
    friend class TLxPasLex;

    TDirectiveEvent fOnCompDirect, fOnDefineDirect, fOnElseDirect, fOnEndIfDirect, fOnIfDefDirect,
        fOnIfNDefDirect, fOnIfOptDirect, fOnIncludeDirect, fOnResourceDirect, fOnUnDefDirect, fOnIfDirect,
        fOnIfEndDirect, fOnElseIfDirect;
};

// The scanning position of a lexer, saved and restored whole.
struct TLxPasLexStatus {
    TCommentState CommentState = csNo;
    TptTokenKind ExID = ptUnknown;
    Integer LineNumber = 0;
    Integer LinePos = 0;
    const Char* Origin = nullptr;
    Integer RunPos = 0;
    Integer TokenPos = 0;
    TptTokenKind TokenID = ptNull;
    // The conditional state goes with the position: a position inside a switched-off branch stays inside it,
    // and symbols defined further on are not yet defined there.
    std::vector<String> Defines;
    Integer SkipDepth = 0;
    std::vector<TLxBasePasLex::TDefineFrame> Frames;
};

// Adds a second lexer that reads ahead of this one without disturbing it.
class TLxPasLex : public TLxBasePasLex {
    QX_CLASS(TLxPasLex, TLxBasePasLex)
public:
    TLxPasLex();
    ~TLxPasLex() override;

    void SetOrigin(const Char* AOrigin) override;
    void SetLine(const String& ALine) override;

    void InitAhead();
    void AheadNext() { fAheadLex->NextNoJunk(); }
    String AheadToken() const { return fAheadLex->Token(); }
    TptTokenKind AheadTokenID() const { return fAheadLex->TokenID(); }
    TptTokenKind AheadExID() const { return fAheadLex->ExID(); }
    TptTokenKind AheadGenID() const { return fAheadLex->GenID(); }
    TLxBasePasLex* AheadLex() const { return fAheadLex.get(); }

    TLxPasLexStatus Status() const;
    void SetStatus(const TLxPasLexStatus& AStatus);

private:
    std::unique_ptr<TLxBasePasLex> fAheadLex;
};
