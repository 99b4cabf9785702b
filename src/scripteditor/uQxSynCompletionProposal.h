// The platform's completion proposal and SQL highlighter under the framework's names.
#pragma once

#include "platform/vcl/SynCompletionProposal.h"
#include "platform/vcl/SynHighlighterSQL.h"

// Adds no members of its own: the constructors are inherited, so objects behave as the base does
// under a class name of their own.
class TQALSynCompletionProposal : public TSynCompletionProposal {
    QX_CLASS(TQALSynCompletionProposal, TSynCompletionProposal)
public:
    using TSynCompletionProposal::TSynCompletionProposal;
};

// TQxCustomSynEdit makes one of these outside design time to show its parameter hints.
class TQxSynCompletionProposal : public TQALSynCompletionProposal {
    QX_CLASS(TQxSynCompletionProposal, TQALSynCompletionProposal)
public:
    using TQALSynCompletionProposal::TQALSynCompletionProposal;
};

class TQALSynSQLSyn : public TSynSQLSyn {
    QX_CLASS(TQALSynSQLSyn, TSynSQLSyn)
public:
    using TSynSQLSyn::TSynSQLSyn;
};

class TQxSynSQLSyn : public TQALSynSQLSyn {
    QX_CLASS(TQxSynSQLSyn, TQALSynSQLSyn)
public:
    using TQALSynSQLSyn::TQALSynSQLSyn;
};
