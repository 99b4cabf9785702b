// Token kinds of the script lexer and the small records and callbacks that lexer and parser share.
#pragma once

#include <cstdint>

#include "platform/rtl/Events.h"
#include "platform/rtl/System.h"

// The ordinals are part of the contract: sets and the parser compare kinds by value.
#define PT_TOKEN_KINDS(X) \
    X(ptAbort) X(ptAbsolute) X(ptAbstract) X(ptAdd) X(ptAddressOp) X(ptAmpersand) \
    X(ptAnd) X(ptAnsiComment) X(ptAnsiString) X(ptArray) X(ptAs) X(ptAsciiChar) \
    X(ptAsm) X(ptAssembler) X(ptAssign) X(ptAt) X(ptAutomated) X(ptBegin) \
    X(ptBoolean) X(ptBorComment) X(ptBraceClose) X(ptBraceOpen) X(ptBreak) X(ptByte) \
    X(ptByteBool) X(ptCardinal) X(ptCase) X(ptCdecl) X(ptChar) X(ptClass) \
    X(ptClassForward) X(ptClassFunction) X(ptClassProcedure) X(ptColon) X(ptComma) X(ptComp) \
    X(ptCompDirect) X(ptConst) X(ptConstructor) X(ptContains) X(ptContinue) X(ptCRLF) \
    X(ptCRLFCo) X(ptCurrency) X(ptDefault) X(ptDefineDirect) X(ptDeprecated) X(ptDestructor) \
    X(ptDispid) X(ptDispinterface) X(ptDiv) X(ptDo) X(ptDotDot) X(ptDouble) \
    X(ptDoubleAddressOp) X(ptDownto) X(ptDWORD) X(ptDynamic) X(ptElse) X(ptElseDirect) \
    X(ptEnd) X(ptEndIfDirect) X(ptEqual) X(ptError) X(ptExcept) X(ptExit) \
    X(ptExport) X(ptExports) X(ptExtended) X(ptExternal) X(ptFar) X(ptFile) \
    X(ptFinalization) X(ptFinally) X(ptFloat) X(ptFor) X(ptForward) X(ptFunction) \
    X(ptGoto) X(ptGreater) X(ptGreaterEqual) X(ptHalt) X(ptIdentifier) X(ptIf) \
    X(ptIfDirect) X(ptIfEndDirect) X(ptElseIfDirect) X(ptIfDefDirect) X(ptIfNDefDirect) X(ptIfOptDirect) \
    X(ptImplementation) X(ptImplements) X(ptIn) X(ptIncludeDirect) X(ptIndex) X(ptInherited) \
    X(ptInitialization) X(ptInline) X(ptInt64) X(ptInteger) X(ptIntegerConst) X(ptInterface) \
    X(ptIs) X(ptLabel) X(ptLibrary) X(ptLocal) X(ptLongBool) X(ptLongint) \
    X(ptLongword) X(ptLower) X(ptLowerEqual) X(ptMessage) X(ptMinus) X(ptMod) \
    X(ptName) X(ptNear) X(ptNil) X(ptNodefault) X(ptNone) X(ptNot) \
    X(ptNotEqual) X(ptNull) X(ptObject) X(ptOf) X(ptOleVariant) X(ptOn) \
    X(ptOr) X(ptOut) X(ptOverload) X(ptOverride) X(ptPackage) X(ptPacked) \
    X(ptPascal) X(ptPChar) X(ptPlatform) X(ptPlus) X(ptPoint) X(ptPointerSymbol) \
    X(ptPrivate) X(ptProcedure) X(ptProgram) X(ptProperty) X(ptProtected) X(ptPublic) \
    X(ptPublished) X(ptRaise) X(ptRead) X(ptReadonly) X(ptReal) X(ptReal48) \
    X(ptRecord) X(ptRegister) X(ptReintroduce) X(ptRemove) X(ptRepeat) X(ptRequires) \
    X(ptResident) X(ptResourceDirect) X(ptResourcestring) X(ptRoundClose) X(ptRoundOpen) X(ptRunError) \
    X(ptSafeCall) X(ptSemiColon) X(ptSet) X(ptShl) X(ptShortint) X(ptShortString) \
    X(ptShr) X(ptSingle) X(ptSlash) X(ptSlashesComment) X(ptSmallint) X(ptSpace) \
    X(ptSquareClose) X(ptSquareOpen) X(ptStar) X(ptStdcall) X(ptStored) X(ptString) \
    X(ptStringConst) X(ptStringDQConst) X(ptStringresource) X(ptSymbol) X(ptThen) X(ptThreadvar) \
    X(ptTo) X(ptTry) X(ptType) X(ptUndefDirect) X(ptUnit) X(ptUnknown) \
    X(ptUntil) X(ptUses) X(ptVar) X(ptVarargs) X(ptVariant) X(ptVirtual) \
    X(ptWhile) X(ptWideChar) X(ptWideString) X(ptWith) X(ptWord) X(ptWordBool) \
    X(ptWrite) X(ptWriteonly) X(ptXor)
// The kinds take their ordinals from the order of the list: ptAbort is 0 and ptXor is 206. A kind
// put in the middle shifts all that follow it, and the underlying uint8_t has room for 256 values.
enum TptTokenKind : uint8_t {
#define PT_ENUM_ITEM(k) k,
    PT_TOKEN_KINDS(PT_ENUM_ITEM)
#undef PT_ENUM_ITEM
};

// Has to change by hand together with the list; it also sizes the table of names behind TokenName.
constexpr int ptTokenKindCount = 207;
// Stops the build when the list and the count part ways: with one kind more, ptXor becomes 207 and
// no longer equals 206. It tests just the last ordinal, so a swap of two earlier kinds passes.
static_assert(ptXor == ptTokenKindCount - 1, "token kinds keep their ordinals");

// Tells whether the lexer stands inside an open comment and of which form. csAnsi is the zero
// value, so a field of this type has to be set to csNo explicitly to mean that no comment is open.
enum TCommentState : uint8_t { csAnsi, csBor, csNo };

// The parser sends meError for a mismatch after which it goes on, and meNotSupported for the
// directives it reports and skips.
enum TMessageEventType : uint8_t { meError, meNotSupported };

// Column and line of a token, both counted from 0.
struct TTokenPoint {
    // The lexer's PosXY computes it as token position minus line position: token position 25 with
    // line position 20 gives 5.
    Integer X = 0;
    Integer Y = 0;
    bool operator==(const TTokenPoint&) const = default;
};

// procedure(Sender: TObject; const Typ: TMessageEventType; const Msg: string; X, Y: Integer) of object
using TMessageEvent = TMethodEvent<TObject*, TMessageEventType, const String&, Integer, Integer>;

// Declared ahead because the directive callback below takes a pointer to the lexer, whose own
// header includes this one.
class TLxBasePasLex;
// procedure(Sender: TLxBasePasLex) of object
using TDirectiveEvent = TMethodEvent<TLxBasePasLex*>;

// The kind's name without its "pt" prefix ("Identifier" for ptIdentifier).
String TokenName(TptTokenKind Kind);
