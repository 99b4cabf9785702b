// The SQL tokenizer: every character of an SQL text belongs to one typed token (white space and comments
// included), so clauses, joins, parameters, replacement marks and dialect sections can be found without
// an SQL parser.
#pragma once

#include "backend/iTokenizer.h"

enum TQxSqlToken : uint8_t {
    nstComment, nstSelect, nstInsert, nstUpdate, nstDelete, nstFrom, nstWhere, nstOrderBy, nstGroupBy, nstHaving,
    nstUnionAll, nstUnion, nstAs, nstJoin, nstLeft, nstFull, nstInner, nstOuter, nstOn, nstCase, nstWhen,
    nstThen, nstElse, nstEnd, nstNull, nstNot, nstAnd, nstOr, nstSet, nstLeftParen, nstRightParen, nstDot,
    nstComma, nstAsterisk, nstSlash, nstPlus, nstMinus, nstConcat, nstEqual, nstNotEqual, nstLessThan,
    nstGreaterThan, nstParameter, nstColon, nstReplacement1, nstReplacement2, nstReplacement3, nstSectionALL,
    nstSectionIB, nstSectionORA, nstSectionMS, nstLeftBrace, nstRightBrace, nstWhiteSpace, nstNumber, nstString,
    nstIdent, nstBegin, nstSetNoCountOn, nstLeftSquareBracket, nstRightSquareBracket, nstLineComment,
    nstSemicolon
};

// The SQL tokenizer adds nothing to the generic interface.
using IQxSqlTokenizer = IQxTokenizer<TQxSqlToken>;

class TQxSqlTokenizer {
public:
    TQxSqlTokenizer() = delete;
    // The tokenizer over the text with its first token recognised; ENotMatched when even that fails.
    static IPtr<IQxSqlTokenizer> New(const String& ASql);
};
