// Class and object actions on the side that owns the session: the statement of an action from the
// persistent class's descriptor, its macro parameters, execution in the right transaction with the
// affected-row check, results in pages of a data size (the rest held open under a hold ID), batches that
// run one statement per row, and the structure of a prepared action.
#pragma once

#include "backend/Backend.Db.Types.h"

class TStrings;

// The session's command for an action under AKey. Macro parameters ("@NAME" string fields of Params)
// never reach the statement's text: each NAME the statement holds is replaced, in one pass, by a
// parameter that the macro's value is bound to; a NAME the statement does not hold is refused.
Core::Types::TPair<bool, IPtr<IQxSQLCommand>> GetCommandForAction(const IPtr<ISession>& ASession, TActionItem& AAction,
                                                                 const String& AKey);
TActionResult ExecuteActionSQL(const IPtr<IContext>& AContext, TActionItem& AAction);
TActionResult PrepareActionSQL(const IPtr<IContext>& AContext, TActionItem& AAction);
// The whole batch in one transaction.
TActionResult ExecuteBatchActionSQL(const IPtr<IContext>& AContext, TActionItem& AAction);
TActionResult RunBatchAction(const IPtr<IContext>& AContext, TActionItem& AAction);
// The next page of a held result (APrevious is the client's last page).
TActionResult ExecuteActionNextData(const IPtr<IContext>& AContext, const TActionResult& APrevious);

// Fetches rows until the statement ends or the page passes ALimit bytes (0: no limit); True when rows
// remain. A page holds at least one row when any is left.
bool FetchRows(IQxSQLCommand* ACommand, TQxMultiRowsBuffer* ARows, Integer ALimit);
// The macro parameters of AParams as NAME=value lines (created on first need); an empty value reads as
// one blank. False when there are none.
bool ExtractMacroParams(TQxInputRowBuffer* AParams, std::unique_ptr<TStrings>& AList);
// The input of a batch: a copy of AParams, then one empty field per batch column; AOffset is the index
// of the first batch field.
TQxInputRowBuffer* PrepareBatchInput(TQxInputRowBuffer* AParams, TQxBatchRowsBuffer* ABatch, Integer& AOffset);
void CopyBatchRow(TQxBatchRowsBuffer* ABatch, TQxInputRowBuffer* AInput, Integer AOffset);
