// The recursive-descent parser of Pascal-like scripts: one virtual method per construct of the grammar.
// It builds nothing; descendants override the constructs they care about and call the inherited method.
#pragma once

#include <memory>
#include <vector>

#include "pascal/aoPasLex.h"
#include "platform/rtl/SysUtils.h"

// Incomplete types are enough here because these names serve only as pointer targets. For
// TStringList, which fDefines owns through a unique_ptr, any code that destroys the list needs the
// full definition, so the source file defining the destructor must include it.
class TStream;
class TStringList;
class TQRLMemoryStream;

// One list is the single source for the error kinds: whoever uses it defines a one-argument macro
// and passes it as X, which is then applied to each name in order. Every line except the last must
// end in a backslash, or the list is cut off there. New kinds belong at the end if existing
// numeric values must stay as they are.
#define LX_PARSE_ERRORS(X) \
    X(InvalidAdditiveOperator) X(InvalidAccessSpecifier) X(InvalidCharString) X(InvalidClassMethodHeading) \
    X(InvalidConstantDeclaration) X(InvalidConstSection) X(InvalidDeclarationSection) X(InvalidDirective16Bit) \
    X(InvalidDirectiveBinding) X(InvalidDirectiveCalling) X(InvalidExportedHeading) X(InvalidForStatement) \
    X(InvalidInitializationSection) X(InvalidInterfaceDeclaration) X(InvalidInterfaceType) X(InvalidLabelId) \
    X(InvalidLabeledStatement) X(InvalidMethodHeading) X(InvalidMultiplicativeOperator) X(InvalidNumber) \
    X(InvalidOrdinalIdentifier) X(InvalidParameter) X(InvalidParseFile) X(InvalidProceduralDirective) \
    X(InvalidProceduralType) X(InvalidProcedureDeclarationSection) X(InvalidProcedureMethodDeclaration) X(InvalidRealIdentifier) \
    X(InvalidRelativeOperator) X(InvalidStorageSpecifier) X(InvalidStringIdentifier) X(InvalidStructuredType) \
    X(InvalidTryStatement) X(InvalidTypeKind) X(InvalidVariantIdentifier) X(InvalidVarSection) \
    X(vchInvalidClass) X(vchInvalidMethod) X(vchInvalidProcedure) X(vchInvalidCircuit) \
    X(vchInvalidIncludeFile)
// Values follow the order of the list, starting at 0, so InvalidAdditiveOperator is 0,
// InvalidNumber is 19 and vchInvalidIncludeFile is 40. The enum is unscoped, so each name lands in
// the surrounding scope and must not clash with anything there. The uint8_t base leaves room for
// 256 kinds.
enum TLxParseError : uint8_t {
#define LX_ERROR_ITEM(e) e,
    LX_PARSE_ERRORS(LX_ERROR_ITEM)
#undef LX_ERROR_ITEM
};

// The error kind's name ("InvalidNumber").
String ParseErrorName(TLxParseError AError);

// An exception that can carry a place in the source text along with its message. Both factories
// return the object by value, so nothing is raised until the caller writes throw in front of the
// call.
class ESyntaxError : public Exception {
    QX_EXCEPTION_BODY(ESyntaxError, Exception)
public:
    // Fills in the message from a format and its arguments but sets no position, so PosXY() of the
    // result stays at -1, -1.
    static ESyntaxError CreateFmt(const String& AMsg, TVarRecs AArgs) { return ESyntaxError(Format(AMsg, AArgs)); }
    // Takes the message as it is, without formatting, so a percent sign in it needs no escaping.
    // The position is written after construction, through the private field.
    static ESyntaxError CreatePos(const String& AMsg, const TTokenPoint& APosXY) {
        ESyntaxError e(AMsg);
        e.fPosXY = APosXY;
        return e;
    }
    // Returns a reference into the exception object; a handler that needs the position after the
    // catch block must copy it.
    const TTokenPoint& PosXY() const { return fPosXY; }

private:
    // The pair -1, -1 means that no position was given. Code that shows or jumps to the position
    // has to test for it first, since it is no real place in a text.
    TTokenPoint fPosXY{-1, -1};
};

// Holds the lexer, the define list and the nesting counter for a parse. The grammar methods are
// protected and virtual: outside code starts a parse through Run, while a descendant hooks in by
// overriding. One object has one lexer and one set of state fields, so two parses cannot share it
// at the same time.
class TLxSimplePasPar : public TObject {
    QX_CLASS(TLxSimplePasPar, TObject)
public:
    TLxSimplePasPar();
    // Only declared here, because destroying fDefines needs the complete TStringList. An inline or
    // defaulted body in this header would fail to compile wherever that type is merely forward
    // declared.
    ~TLxSimplePasPar() override;

    // Parses one text: the given stream's UTF-16 text, or (without a stream) the file named AUnitName.
    virtual void Run(const String& AUnitName, TStream* ASourceStream);
    virtual void SynError(TLxParseError AError);

    void AddDefine(const String& ADefine);
    void RemoveDefine(const String& ADefine);
    bool IsDefined(const String& ADefine) const;
    void InitDefines();

    bool InterfaceOnly() const { return fInterfaceOnly; }
    // Stores the flag and does nothing else: text that has already been parsed is not parsed
    // again, so set it before Run.
    void SetInterfaceOnly(bool Value) { fInterfaceOnly = Value; }
    bool UseDefines() const { return fUseDefines; }
    // Only switches the flag, which starts as false; the define list is neither filled nor cleared
    // by it.
    void SetUseDefines(bool Value) { fUseDefines = Value; }
    // Lends the lexer without giving up ownership: the caller must not delete it or keep it beyond
    // the parser's life. Though the method is const, the pointer allows changes, and moving the
    // lexer during a parse also moves the place where the grammar methods go on reading.
    TLxPasLex* Lexer() const { return fLexer.get(); }
    // Belongs together with LastNoJunkLen(); read both at the same moment, as a later token can
    // change them. Both are 0 in a new parser.
    Integer LastNoJunkPos() const { return fLastNoJunkPos; }
    Integer LastNoJunkLen() const { return fLastNoJunkLen; }
    // Returns a reference to the field, so its text changes under the caller when the parser
    // stores another identifier. Copy it to keep it.
    const String& LastQualifiedIdentifier() const { return fLastQualifiedIdentifier; }

    TMessageEvent OnMessage;

    // Constructs nested deeper than this end the run with a syntax error instead of exhausting the stack.
    static constexpr Integer MaxNestingDepth = 400;

protected:
    virtual void Expected(TptTokenKind Sym);
    virtual void ExpectedEx(TptTokenKind Sym);
    virtual void ExpectedFatal(TptTokenKind Sym);
    // The directive callbacks receive the lexer that met the directive, which need not be this
    // parser's own. An override should therefore read the directive's text from Sender and not
    // from Lexer(), and move on through AdvancePastDirective, so that a long run of directives
    // does not deepen the stack.
    virtual void HandleCompDirect(TLxBasePasLex* Sender);
    virtual void HandleDefineDirect(TLxBasePasLex* Sender);
    virtual void HandleElseDirect(TLxBasePasLex* Sender);
    virtual void HandleEndIfDirect(TLxBasePasLex* Sender);
    virtual void HandleIfDefDirect(TLxBasePasLex* Sender);
    virtual void HandleIfNDefDirect(TLxBasePasLex* Sender);
    virtual void HandleIfOptDirect(TLxBasePasLex* Sender);
    virtual void HandleIncludeDirect(TLxBasePasLex* Sender);
    virtual void HandleResourceDirect(TLxBasePasLex* Sender);
    virtual void HandleUnDefDirect(TLxBasePasLex* Sender);
    virtual void HandleIfDirect(TLxBasePasLex* Sender);
    virtual void HandleIfEndDirect(TLxBasePasLex* Sender);
    virtual void HandleElseIfDirect(TLxBasePasLex* Sender);
    virtual void NextToken();
    virtual void SkipJunk();
    virtual void TerminateStream(TStream* Stream);
    virtual void Semicolon();
    virtual TptTokenKind GetExID();
    virtual TptTokenKind GetTokenID();
    virtual TptTokenKind GetGenID();
    // The grammar methods from here on take no arguments and return nothing; they communicate
    // through the lexer's current token and the parser's fields. An override that wants the text
    // of a construct's first token must read it before calling the inherited method, because that
    // call moves the lexer on.
    virtual void AccessSpecifier();
    virtual void AdditiveOperator();
    virtual void AncestorIdList();
    virtual void AncestorId();
    virtual void AnonymousMethod();
    virtual void ReservedConstruct();
    virtual void ArrayConstant();
    virtual void ArrayType();
    virtual void AsmStatement();
    virtual void Block();
    virtual void CaseLabel();
    virtual void CaseSelector();
    virtual void CaseStatement();
    virtual void CharString();
    virtual void ClassField();
    virtual void ClassForward();
    virtual void ClassFunctionHeading();
    virtual void ClassHeritage();
    virtual void ClassMemberList();
    virtual void ClassMethodDirective();
    virtual void ClassMethodHeading();
    virtual void ClassMethodOrProperty();
    virtual void ClassMethodResolution();
    virtual void ClassProcedureHeading();
    virtual void ClassMethodPrefix();
    virtual void ClassProperty();
    virtual void ClassReferenceType();
    virtual void ClassType();
    virtual void ClassTypeEnd();
    virtual void ClassVisibility();
    virtual void CompoundStatement();
    virtual void TypedConstantTail();
    virtual void ConstantDeclaration();
    virtual void UntypedConstantTail();
    virtual void ConstantExpression();
    virtual void ConstantName();
    virtual void ConstantType();
    virtual void ConstantValue();
    virtual void ConstantValueTyped();
    virtual void ConstantList();
    virtual void ConstParameter();
    virtual void ConstructorHeading();
    virtual void ConstructorName();
    virtual void ConstSection();
    virtual void ContainsClause();
    virtual void ContainsExpression();
    virtual void ContainsIdentifier();
    virtual void ContainsStatement();
    virtual void DeclarationSection();
    virtual void Designator();
    virtual void DestructorHeading();
    virtual void DestructorName();
    virtual void Directive16Bit();
    virtual void DirectiveBinding();
    virtual void DirectiveCalling();
    virtual void DirectiveDeprecated();
    virtual void DirectiveLibrary();
    virtual void DirectiveLocal();
    virtual void DirectivePlatform();
    virtual void DirectiveVarargs();
    virtual void DispInterfaceForward();
    virtual void DispIDSpecifier();
    virtual void EmptyStatement();
    virtual void EnumeratedType();
    virtual void EnumeratedTypeItem();
    virtual void ExceptBlock();
    virtual void ExceptionBlockElseBranch();
    virtual void ExceptionClassTypeIdentifier();
    virtual void ExceptionHandler();
    virtual void ExceptionHandlerList();
    virtual void ExceptionIdentifier();
    virtual void ExceptionVariable();
    virtual void ExplicitType();
    virtual void ExportedHeading();
    virtual void ExportsClause();
    virtual void ExportsElement();
    virtual void Expression();
    virtual void ExpressionList();
    virtual void ExternalDirective();
    virtual void ExternalIndexValue();
    virtual void ExternalDirectiveTail();
    virtual void Factor();
    virtual void FieldDeclaration();
    virtual void FieldList();
    virtual void FieldNameList();
    virtual void FieldName();
    virtual void FileType();
    virtual void FormalParameterList();
    virtual void FormalParameterSection();
    virtual void ForStatement();
    virtual void ForwardDeclaration();
    virtual void FunctionHeading();
    virtual void FunctionMethodDeclaration();
    virtual void FunctionMethodName();
    virtual void FunctionProcedureBlock();
    virtual void FunctionProcedureName();
    virtual void Identifier();
    virtual void IdentifierList();
    virtual void IfStatement();
    virtual void ImplementationSection();
    virtual void IncludeFile();
    virtual void IndexSpecifier();
    virtual void InheritedStatement();
    virtual void InitializationSection();
    virtual void InlineStatement();
    virtual void InParameter();
    virtual void InterfaceDeclaration();
    virtual void InterfaceForward();
    virtual void InterfaceGUID();
    virtual void InterfaceHeritage();
    virtual void InterfaceMemberList();
    virtual void InterfaceSection();
    virtual void InterfaceType();
    virtual void LabelDeclarationSection();
    virtual void LabeledStatement();
    virtual void LabelId();
    virtual void LibraryFile();
    virtual void MainUsedUnitExpression();
    virtual void MainUsedUnitName();
    virtual void MainUsedUnitStatement();
    virtual void MainUsesClause();
    virtual void MultiplicativeOperator();
    virtual void ParameterType();
    virtual void Number();
    // Object types have their own set of methods beside the class ones. Overriding ClassField, for
    // example, does not override ObjectField, so a descendant interested in both kinds has to deal
    // with both.
    virtual void ObjectConstructorHeading();
    virtual void ObjectDestructorHeading();
    virtual void ObjectField();
    virtual void ObjectForward();
    virtual void ObjectFunctionHeading();
    virtual void ObjectHeritage();
    virtual void ObjectMemberList();
    virtual void ObjectMethodDirective();
    virtual void ObjectMethodHeading();
    virtual void ObjectNameOfMethod();
    virtual void ObjectProperty();
    virtual void ObjectPropertySpecifiers();
    virtual void ObjectProcedureHeading();
    virtual void ObjectType();
    virtual void ObjectTypeEnd();
    virtual void ObjectVisibility();
    virtual void SimpleParameterType();
    virtual void OrdinalIdentifier();
    virtual void OrdinalType();
    virtual void OutParameter();
    virtual void PackageFile();
    virtual void Parameter();
    virtual void ParameterName();
    virtual void ParameterNameList();
    virtual void ParseFile();
    virtual void PointerType();
    virtual void ProceduralDirective();
    virtual void ProceduralType();
    virtual void ProcedureDeclarationSection();
    virtual void ProcedureHeading();
    virtual void ProcedureMethodDeclaration();
    virtual void ProcedureMethodName();
    virtual void ProgramBlock();
    virtual void ProgramFile();
    virtual void PropertyDefault();
    virtual void PropertyInterface();
    virtual void PropertyName();
    virtual void PropertyParameterConst();
    virtual void PropertyParameterList();
    virtual void PropertySpecifiers();
    virtual void QualifiedIdentifier();
    virtual void QualifiedIdentifierList();
    virtual void RaiseStatement();
    virtual void ReadAccessIdentifier();
    virtual void RealIdentifier();
    virtual void RealType();
    virtual void RecordConstant();
    virtual void RecordFieldConstant();
    virtual void RecordType();
    virtual void RecordVariant();
    virtual void RelativeOperator();
    virtual void RepeatStatement();
    virtual void RequiresClause();
    virtual void RequiresIdentifier();
    virtual void ResolutionInterfaceName();
    virtual void ResourceDeclaration();
    virtual void ReturnType();
    virtual void SetConstructor();
    virtual void SetElement();
    virtual void SetType();
    virtual void SimpleExpression();
    virtual void SimpleStatement();
    virtual void SimpleType();
    virtual void SkipAnsiComment();
    virtual void SkipBorComment();
    virtual void SkipSlashesComment();
    virtual void SkipSpace();
    virtual void SkipLineBreakInComment();
    virtual void SkipLineBreak();
    virtual void Statement();
    virtual void StatementList();
    virtual void StorageExpression();
    virtual void StorageIdentifier();
    virtual void StorageDefault();
    virtual void StorageNoDefault();
    virtual void StorageSpecifier();
    virtual void StorageStored();
    virtual void StringIdentifier();
    virtual void StringStatement();
    virtual void StringType();
    virtual void StructuredType();
    virtual void SubrangeType();
    virtual void TagField();
    virtual void TagFieldName();
    virtual void TagFieldTypeName();
    virtual void Term();
    virtual void TryStatement();
    virtual void TypedConstant();
    virtual void TypeDeclaration();
    virtual void TypeId();
    virtual void TypeKind();
    virtual void TypeName();
    virtual void TypeArguments();
    virtual void TypeParams();
    virtual void TypeParamDecl();
    virtual void TypeParamDeclList();
    virtual void TypeParamList();
    virtual void ConstraintList();
    virtual void Constraint();
    virtual void TypeSection();
    virtual void UnitFile();
    virtual void UnitId();
    virtual void UnitName();
    virtual void UsedUnitName();
    virtual void UsedUnitsList();
    virtual void UsesClause();
    virtual void VarAbsolute();
    virtual void VarInitialValue();
    virtual void VarDeclaration();
    virtual void Variable();
    virtual void VariableList();
    virtual void VariableReference();
    virtual void VariableSelectors();
    virtual void VariantIdentifier();
    virtual void VariantSection();
    virtual void VarParameter();
    virtual void VarName();
    virtual void VarNameList();
    virtual void VarSection();
    virtual void VisibilityAutomated();
    virtual void VisibilityPrivate();
    virtual void VisibilityProtected();
    virtual void VisibilityPublic();
    virtual void VisibilityPublished();
    virtual void VisibilityUnknown();
    virtual void WhileStatement();
    virtual void WithStatement();
    virtual void WriteAccessIdentifier();
    virtual void MainCompoundStatement();
    // Depth of the constructs that nest; a guard object counts one level.
    class TNestGuard {
    public:
        // Must be bound to a named local variable that lives as long as the construct; an unnamed
        // temporary would be destroyed at the end of its statement and guard nothing. If this
        // constructor throws, C++ does not run the destructor for that object.
        explicit TNestGuard(TLxSimplePasPar* AParser);
        // Runs on normal return and also while an exception unwinds the stack, so leaving three
        // nested guarded constructs by a throw takes three levels off the counter without any
        // cleanup code in the grammar methods.
        ~TNestGuard() { --fParser->fNesting; }
        // A copy would be destroyed as well and lower the counter a second time for a single
        // level, letting the parser go deeper than the limit allows.
        TNestGuard(const TNestGuard&) = delete;
        TNestGuard& operator=(const TNestGuard&) = delete;

    private:
        // Borrowed, not owned; the parser has to outlive the guard, which holds for a guard that
        // is local to one of the parser's methods.
        TLxSimplePasPar* fParser;
    };

    // True once the lexer has not moved since the previous call with the same mark: a loop that makes no
    // progress ends instead of spinning on a token no rule takes.
    bool Stuck(Integer& AMark) const;
    bool TokenIn(std::initializer_list<TptTokenKind> AKinds);
    bool ExIn(std::initializer_list<TptTokenKind> AKinds);
    // The helpers from here on are not virtual, so a descendant cannot intercept them; it has to
    // override a virtual method instead.
    void Hints();
    void ParameterGroupRest(bool AWithDefault);
    void ClassHeadingRest();
    void StructorHeadingRest();
    void ObjectHeadingRest();
    void Report(TMessageEventType ATyp, const String& AMsg);
    // Moves past a directive token from inside its callback (by NextToken when AByNextToken and Sender is
    // this parser's lexer, else by Sender's Next) without nesting one call per directive of a long run.
    void AdvancePastDirective(TLxBasePasLex* Sender, bool AByNextToken);
    TptTokenKind Ahead();
    // Tok() and Ex() read two different ids that the lexer keeps for the current token. They ask
    // the lexer directly, so overriding GetTokenID or GetExID does not affect them, and a value
    // saved from them is out of date once the lexer moves.
    TptTokenKind Tok() const { return fLexer->TokenID(); }
    TptTokenKind Ex() const { return fLexer->ExID(); }
    void ReportNotSupported();

    // Sole owner of the lexer that Lexer() hands out. Members are destroyed in reverse order, so
    // the lexer goes after fTextBuffer and its destructor must not touch that buffer.
    std::unique_ptr<TLxPasLex> fLexer;
    // Resizing the vector may move its storage, which makes any raw pointer into the old text
    // invalid.
    std::vector<Char> fTextBuffer;
    bool fInterfaceOnly = false;
    Integer fLastNoJunkPos = 0;
    Integer fLastNoJunkLen = 0;
    bool fUseDefines = false;
    std::unique_ptr<TStringList> fDefines;
    // Deleted through the TObject pointer, which works for any descendant type because that
    // destructor is virtual. As a base class member it outlives the fields of the descendant, so
    // the owned object must not use those fields when it is destroyed.
    std::unique_ptr<TObject> fOwned; // set by descendants that need one more owned object
    bool fInRound = false;
    String fLastQualifiedIdentifier;
    // A single counter serves all guards of the parser, so different constructs add up: 250 open
    // levels of one kind and 150 of another already make 400, the value of MaxNestingDepth.
    Integer fNesting = 0;
    // Tells a directive callback that another one is already moving the lexer forward. The inner
    // callback then leaves its directive in the two pending fields and returns, and the outer one
    // carries on in a loop, so a run of directives costs no extra stack for each of them.
    bool fInDirective = false;
    // The value -1 means nothing is pending; 0 cannot serve for that, as it is a valid position at
    // the start of a text.
    Integer fPendingDirectivePos = -1; // a directive whose callback an outer callback takes over
    // Keeps the AByNextToken choice of the pending directive, so the outer callback advances the
    // way the inner one asked for. It has meaning only while fPendingDirectivePos is not -1.
    bool fPendingByNextToken = false;
};
