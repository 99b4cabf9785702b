/*
 * Runs the SQL actions of persistent classes for a session and returns rows and counts as a
 * TActionResult. GetCommandForAction turns an action item into a session command and moves macro
 * values into extra input fields, so it must run before the parameters are bound. The execute,
 * prepare and batch functions then bind and run the statement and close the command on success and
 * on failure. The exception is a page limit that leaves rows unread: the session then keeps the
 * open command under a hold ID, and ExecuteActionNextData reads on from its cursor.
 */
#include "backend/Backend.Db.Actions.h"

#include <algorithm>

#include "backend/Backend.Db.Sql.h"
#include "backend/uNameValues.h"
#include "backend/uPersistDescriptors.h"
#include "frame/uExceptionHookLog.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLGuids.h"
#include "system/iPerformance.h"
#include "system/uError.h"
#include "system/uLogs.h"

using namespace Core::Types;

namespace {

using TCommandPair = Core::Types::TPair<bool, IPtr<IQxSQLCommand>>;

// The parameter a macro's value is bound to.
const char16_t* const CMacroParamPrefix = u"QXMACRO";

// The cast gives null both for a missing log and for one of another type, so a single null test
// tells callers that profiling is off.
TQxProfilingLog* ActiveProfilingLog() {
    auto* log = dynamic_cast<TQxProfilingLog*>(GetNamedLog(u"ProfilingSQL"));
    return log && log->Active() ? log : nullptr;
}

void LogFailure(const Exception& E) {
    if (TQxExceptionHookLog* log = ExceptionHookLog()) {
        if (log->Active()) log->LogException(&E);
    }
}

// "Execute?C5": the profiler's views split the name, the kind and the number at the "?".
String ActionLabel(const char16_t* AKind, bool AObjectAction, Integer ACode) {
    return String(AKind) + u"?" + (AObjectAction ? u"O" : u"C") + IntToStr(ACode);
}

// Times a statement for the "ProfilingSQL" log.
class TProfilingEvent {
public:
    // The log is looked up once, here, so a log switched on during the statement never receives a
    // time without a start. Without a log the clock is not read.
    TProfilingEvent() : fLog(ActiveProfilingLog()), fStart(fLog ? CFxPerformance::GetTickCount() : 0) {}
    void Write(IQxSQLCommand* ACommand, const TGUID& AClass, Integer ACode, bool AObjectAction) {
        if (!fLog || !ACommand) return;
        // Cardinal is unsigned, so the difference survives a wrap of the tick counter: a start of
        // 4294967290 and an end of 4 give 10.
        const Cardinal elapsed = CFxPerformance::GetTickCount() - fStart;
        if (elapsed >= fLog->Threshold())
            fLog->WriteProfileEvent(logDebug, ACommand->GetSQL(), elapsed, AClass, ACode, AObjectAction);
    }

private:
    // Must stay declared before fStart: members initialise in declaration order, and the
    // initialiser of fStart reads fLog.
    TQxProfilingLog* fLog;
    Cardinal fStart;
};

void CloseQuietly(IQxSQLCommand* ACommand) {
    if (!ACommand) return;
    try {
        ACommand->Close();
    } catch (...) {
        // the failure that ended the action is the one to report
    }
}

} // namespace

// AList stays as it was, possibly null, when no field is a macro, so callers must test the result
// before they use the list.
bool ExtractMacroParams(TQxInputRowBuffer* AParams, std::unique_ptr<TStrings>& AList) {
    bool found = false;
    if (!AParams) return false;
    TQxRowBufferStructure* s = AParams->Structure();
    for (Integer i = 0; i < s->FieldCount(); ++i) {
        const TQxRowBufferField& f = s->Field(i);
        // A field named just "@" has no macro name and counts as an ordinary parameter.
        if (f.fFieldName.size() <= 1 || f.fFieldName[0] != u'@') continue;
        found = true;
        if (!AList) AList.reset(new TStringList());
        QX_ASSERT_MSG(f.fDataType == dtString, u"Macro parameter " + f.fFieldName + u" is not a string.");
        String name = f.fFieldName;
        // Strips "@" from both ends: "@NAME@" gives first 1 and last 4, hence substr(1, 4),
        // "NAME". A name made of "@" alone gives npos and becomes empty, which GetCommandForAction
        // refuses.
        const size_t first = name.find_first_not_of(u'@');
        const size_t last = name.find_last_not_of(u'@');
        name = first == String::npos ? String() : name.substr(first, last - first + 1);
        String value = AParams->GetStrData(i);
        // Assigning an empty value to a name in a Delphi-style string list removes its line, so
        // the blank keeps the macro in the list.
        if (value.empty()) value = u" ";
        AList->SetValues(name, value);
    }
    return found;
}

// Changes AAction as well as returning a command: with macros, Params gains one string field per
// macro. Callers therefore build AKey before the call and bind Params after it.
Core::Types::TPair<bool, IPtr<IQxSQLCommand>> GetCommandForAction(const IPtr<ISession>& ASession, TActionItem& AAction, const String& AKey) {
    IPtr<IRc<TQxPersistSQLClassDescriptor>> descriptor = ASession->GetClassDescriptor(AAction.PersistClassId);
    const bool objectAction = AAction.ObjId.GetIsJust();
    const String text = objectAction ? descriptor->Get()->GetCmdObjectAction(AAction.Code)
                                     : descriptor->Get()->GetCmdClassAction(AAction.Code);
    std::unique_ptr<TStrings> macros;
    const bool hasMacros = AAction.Params && ExtractMacroParams(AAction.Params->Get(), macros);
    // Each macro name stands for a bound parameter: the statement's text holds names only.
    std::unique_ptr<TStringList> placeholders;
    if (hasMacros) {
        struct TMacro {
            String Name;
            String Value;
        };
        std::vector<TMacro> list;
        const String upperText = UpperCase(text);
        // All names are checked before the first parameter is added, so a refused macro leaves
        // Params unchanged. The search ignores case, and the message quotes at most 64 characters
        // of the macro's line.
        for (Integer i = 0; i < macros->Count(); ++i) {
            const String name = macros->Names(i);
            if (name.empty() || upperText.find(UpperCase(name)) == String::npos)
                throw TError(u"Akcia " + IntToStr(AAction.Code) + u" nepozná makro " + macros->Strings(i).substr(0, 64) + u".");
            list.push_back({name, macros->ValueFromIndex(i)});
        }
        // the longest name first, so that a name inside another never takes its place
        std::stable_sort(list.begin(), list.end(), [](const TMacro& A, const TMacro& B) { return A.Name.size() > B.Name.size(); });
        // For macros ORDER and ORDERDIR the sort puts ORDERDIR first, giving the lines
        // "ORDERDIR=:QXMACRO1" and "ORDER=:QXMACRO2". Names of equal length keep their order, so
        // the numbering is the same for the same input.
        placeholders.reset(new TStringList());
        for (size_t i = 0; i < list.size(); ++i) {
            const String param = CMacroParamPrefix + IntToStr(static_cast<Integer>(i + 1));
            placeholders->Add(list[i].Name + u"=:" + param);
            // The field carries the parameter name without the colon that marks it in the
            // statement.
            AAction.Params->Get()->NewStrData(param, list[i].Value);
        }
    }
    // The callback refers to local variables of this function, so it is valid only while
    // GetSQLCommand runs and must not be stored.
    TCommandPair pair = ASession->GetSQLCommand(AKey, [&](bool& ASpecialised) {
        ASpecialised = hasMacros;
        return hasMacros ? ReplaceNamesByValues(text, placeholders.get(), false) : text;
    });
    QX_ASSERT(pair.fSecond);
    // With unstable parameters the field positions may differ from the previous run of the same
    // command, so indexes remembered from that run are dropped.
    if (AAction.UnstableInputParameters) pair.fSecond->ClearInputParametersIndexCache();
    return pair;
}

// The limit is tested after the row is stored and the cursor has moved on. A page may thus exceed
// ALimit by its last row, and the next call starts at the first unread row without losing one.
// With ALimit 100 and GetDataSize giving 60 each time, the second row brings the sum to 120 and
// ends the page.
bool FetchRows(IQxSQLCommand* ACommand, TQxMultiRowsBuffer* ARows, Integer ALimit) {
    bool more = false;
    Int64 size = 0;
    while (!ACommand->GetEOF()) {
        ARows->NewRow();
        ACommand->Fetch(ARows);
        size += ARows->GetDataSize();
        more = ACommand->Next();
        if (ALimit > 0 && size > ALimit) break;
    }
    return more;
}

// Returns the first page. A non-empty hold ID in the result means that rows remain and the command
// is still open.
TActionResult ExecuteActionSQL(const IPtr<IContext>& AContext, TActionItem& AAction) {
    // Created before the command is looked up, so the measured time includes finding the command
    // as well as running it.
    TProfilingEvent event;
    IPtr<ISession> session = AContext->GetSession();
    const bool objectAction = AAction.ObjId.GetIsJust();
    TSessionProfilerScope scope(session, QRLGuid::Pack(AAction.PersistClassId),
                                ActionLabel(u"Execute", objectAction, AAction.Code));
    // PrepareActionSQL builds the same key, while batches use the prefix "BatchAction" and so ask
    // the session for a command of their own.
    const String key = u"Action" + AAction.Key(false);
    TCommandPair pair = GetCommandForAction(session, AAction, key);
    IQxSQLCommand* command = pair.fSecond.get();
    // Lives outside the try block so that the handlers can tell whether the command was already
    // handed to the session.
    String holdId;
    IPtr<IRc<TQxParamMultiRowsBuffer>> rows = TRc<TQxParamMultiRowsBuffer>::New(new TQxParamMultiRowsBuffer());
    TActionResult result;
    try {
        TQxInputRowBuffer* params = AAction.Params ? AAction.Params->Get() : nullptr;
        command->BindServerInputParams(params);
        // The affected-row check belongs to the transaction: a failed check commits nothing.
        result = Transaction::Run<TActionResult>(
            AContext,
            [&]() {
                command->Execute(params, rows->Get());
                if (FetchRows(command, rows->Get(), AAction.DataSizeLimit))
                    holdId = session->HoldSQLCommand(key, AAction.PersistClassId, AAction.Code, AAction.ObjId, pair);
                rows->Get()->FirstRow();
                TActionResult r = TActionResult::Create(rows, command->RowsAffected(), command->GetIsSelectSQL(),
                                                        AAction.DataSizeLimit, holdId);
                CheckBatchRowsAffected(AAction.CheckOneRowAffected, r.RowsAffected, params);
                return r;
            },
            command->GetIsSelectSQL());
    } catch (const Exception& E) {
        // A hold made before the failure, for example when the row check refuses the result, is
        // given up first; the caller gets no hold ID and could never continue it.
        LogFailure(E);
        if (!holdId.empty()) session->ReleaseHoldSQLCommand(holdId);
        CloseQuietly(command);
        throw;
    } catch (...) {
        if (!holdId.empty()) session->ReleaseHoldSQLCommand(holdId);
        CloseQuietly(command);
        throw;
    }
    // A held command must stay open, because its cursor is where the next page starts.
    if (holdId.empty()) command->Close();
    // Reached only on success, so failed statements leave no profile entry. The pair still owns
    // the command, which keeps the pointer valid here.
    event.Write(command, AAction.PersistClassId, AAction.Code, objectAction);
    return result;
}

TActionResult ExecuteActionNextData(const IPtr<IContext>& AContext, const TActionResult& APrevious) {
    IPtr<ISession> session = AContext->GetSession();
    String holdId = APrevious.HoldSQLCommandID;
    THoldSQLCommand held;
    // When nothing is found, held keeps its default values; they only label the profiler scope
    // until the assertion below raises.
    const bool found = !holdId.empty() && session->GetHoldSQLCommand(holdId, held);
    TSessionProfilerScope scope(session, QRLGuid::Pack(held.PersistClassId),
                                ActionLabel(u"ReadNext", held.ObjId.GetIsJust(), held.Code));
    QX_ASSERT_MSG(found && held.SQLCommand.fSecond, u"Hold command for next read not found.");
    IQxSQLCommand* command = held.SQLCommand.fSecond.get();
    IPtr<IRc<TQxParamMultiRowsBuffer>> rows = TRc<TQxParamMultiRowsBuffer>::New(new TQxParamMultiRowsBuffer());
    // The new buffer takes over the column layout of the previous page, since the statement is not
    // executed again here.
    if (APrevious.Rows) rows->Get()->Structure()->AssignFrom(APrevious.Rows->Get()->Structure());
    try {
        return Transaction::Run<TActionResult>(
            AContext,
            [&]() {
                bool more = false;
                // A negative limit fetches nothing, so more stays false and the hold is released:
                // a client can end a paged read this way. Zero reads all remaining rows.
                if (APrevious.DataSizeLimit >= 0) more = FetchRows(command, rows->Get(), APrevious.DataSizeLimit);
                if (!more) {
                    // The local held still refers to the command, so it can be asked for its
                    // counts after the session has let go of it. The cleared ID tells the client
                    // that this was the last page.
                    session->ReleaseHoldSQLCommand(holdId);
                    holdId.clear();
                }
                return TActionResult::Create(rows, command->RowsAffected(), command->GetIsSelectSQL(),
                                             APrevious.DataSizeLimit, holdId);
            },
            command->GetIsSelectSQL());
    } catch (const Exception& E) {
        LogFailure(E);
        throw;
    }
}

// Delivers a result with a column structure but no rows and no hold ID. It shares command lookup
// and binding with ExecuteActionSQL, so macros work here too.
TActionResult PrepareActionSQL(const IPtr<IContext>& AContext, TActionItem& AAction) {
    TProfilingEvent event;
    IPtr<ISession> session = AContext->GetSession();
    const String key = u"Action" + AAction.Key(false);
    TCommandPair pair = GetCommandForAction(session, AAction, key);
    IQxSQLCommand* command = pair.fSecond.get();
    IPtr<IRc<TQxParamMultiRowsBuffer>> rows = TRc<TQxParamMultiRowsBuffer>::New(new TQxParamMultiRowsBuffer());
    TActionResult result;
    try {
        TQxInputRowBuffer* params = AAction.Params ? AAction.Params->Get() : nullptr;
        command->BindServerInputParams(params);
        result = Transaction::Run<TActionResult>(
            AContext,
            [&]() {
                // The command describes its columns into a temporary structure, which then
                // replaces whatever layout the result buffer started with.
                TQxRowBufferStructure structure(nullptr);
                command->PrepareStructure(&structure, params);
                rows->Get()->Structure()->Clear();
                rows->Get()->Structure()->AssignFrom(&structure);
                TActionResult r = TActionResult::Create(rows, command->RowsAffected(), command->GetIsSelectSQL(),
                                                        AAction.DataSizeLimit, String());
                CheckBatchRowsAffected(AAction.CheckOneRowAffected, r.RowsAffected, params);
                return r;
            },
            command->GetIsSelectSQL());
    } catch (const Exception& E) {
        LogFailure(E);
        CloseQuietly(command);
        throw;
    } catch (...) {
        CloseQuietly(command);
        throw;
    }
    command->Close();
    event.Write(command, AAction.PersistClassId, AAction.Code, AAction.ObjId.GetIsJust());
    return result;
}

// The caller owns the returned buffer. Until the release at the end the smart pointer frees it if
// a column type is refused.
TQxInputRowBuffer* PrepareBatchInput(TQxInputRowBuffer* AParams, TQxBatchRowsBuffer* ABatch, Integer& AOffset) {
    std::unique_ptr<TQxInputRowBuffer> input(new TQxInputRowBuffer());
    if (AParams) input->Assign(AParams);
    // Taken before the batch fields are added: with three action parameters, macro fields
    // included, batch column 0 lands at index 3.
    AOffset = input->Structure()->FieldCount();
    ABatch->UpdateMaxStrSize();
    TQxRowBufferStructure* s = ABatch->Structure();
    // the widest text of each string column, so that every row's value fits its input field
    std::vector<Integer> widths(static_cast<size_t>(s->FieldCount()), 0);
    if (ABatch->RowCount() > 0) {
        ABatch->FirstRow();
        for (Integer r = 0; r < ABatch->RowCount(); ++r) {
            for (Integer i = 0; i < s->FieldCount(); ++i)
                if (s->Field(i).fDataType == dtString && !ABatch->IsNull(i))
                    widths[static_cast<size_t>(i)] =
                        std::max(widths[static_cast<size_t>(i)], static_cast<Integer>(ABatch->GetStrData(i).size()));
            // Stops at the last row instead of stepping past it. The batch is left there, so
            // RunBatchAction has to call FirstRow again.
            if (r + 1 < ABatch->RowCount()) ABatch->NextRow();
        }
    }
    for (Integer i = 0; i < s->FieldCount(); ++i) {
        const TQxRowBufferField& f = s->Field(i);
        switch (f.fDataType) {
            case dtString:
                // The blanks only reserve room: with MaxStrSize 10 and a longest text of 14 the
                // field is created 14 characters wide. CopyBatchRow puts in the real value.
                input->NewStrData(f.fFieldName,
                                  String(static_cast<size_t>(std::max(f.MaxStrSize, widths[static_cast<size_t>(i)])), u' '));
                break;
            case dtInteger: input->NewIntData(f.fFieldName, 0); break;
            case dtFloat:
            case dtDate:
            case dtTime:
            case dtDateTime: input->NewFloatData(f.fFieldName, 0.0, f.fDataType); break;
            case dtVarBytes: input->NewBlobData(f.fFieldName, TBytes()); break;
            case dtMemo: input->NewMemoData(f.fFieldName, String()); break;
            case dtInt64: input->NewInt64Data(f.fFieldName, 0); break;
            default: QX_ASSERT_MSG(false, u"Batch field " + f.fFieldName + u" has an unsupported data type.");
        }
    }
    return input.release();
}

// Relies on the layout made by PrepareBatchInput, so a data type added to one switch needs a case
// in the other. Nulls are copied as nulls, so a row never inherits a value from the row before it.
void CopyBatchRow(TQxBatchRowsBuffer* ABatch, TQxInputRowBuffer* AInput, Integer AOffset) {
    TQxRowBufferStructure* s = ABatch->Structure();
    for (Integer i = 0; i < s->FieldCount(); ++i) {
        const Integer target = i + AOffset;
        switch (s->Field(i).fDataType) {
            case dtString: AInput->SetStrDataN(target, ABatch->GetStrDataN(i)); break;
            case dtInteger: AInput->SetIntDataN(target, ABatch->GetIntDataN(i)); break;
            case dtFloat:
            case dtDate:
            case dtTime:
            case dtDateTime: AInput->SetFloatDataN(target, ABatch->GetFloatDataN(i)); break;
            case dtVarBytes: {
                // Must outlive the call below, which receives a bare pointer into these bytes.
                const TMaybe<TBytes> b = ABatch->GetBlobDataN(i);
                AInput->SetBlobDataN(target, TMaybe<const void*>{b.fIsJust, b.fValue.data()},
                                     static_cast<Integer>(b.fValue.size()));
                break;
            }
            case dtMemo: AInput->SetMemoDataN(target, ABatch->GetMemoDataN(i)); break;
            case dtInt64: AInput->SetIntDataN(target, ABatch->GetInt64DataN(i)); break;
            default: QX_ASSERT(false);
        }
    }
}

// Opens no transaction of its own; ExecuteBatchActionSQL supplies the one that spans all rows.
TActionResult RunBatchAction(const IPtr<IContext>& AContext, TActionItem& AAction) {
    QX_ASSERT_MSG(AAction.HasAnyBatchRow(), u"Batch action without batch rows.");
    IPtr<ISession> session = AContext->GetSession();
    const bool objectAction = AAction.ObjId.GetIsJust();
    TSessionProfilerScope scope(session, QRLGuid::Pack(AAction.PersistClassId),
                                ActionLabel(u"BatchExecute", objectAction, AAction.Code));
    TProfilingEvent event;
    const String key = u"BatchAction" + AAction.Key(false);
    TCommandPair pair = GetCommandForAction(session, AAction, key);
    IQxSQLCommand* command = pair.fSecond.get();
    try {
        TQxInputRowBuffer* params = AAction.Params ? AAction.Params->Get() : nullptr;
        TQxBatchRowsBuffer* batch = AAction.BatchRows->Get();
        Integer offset = 0;
        std::unique_ptr<TQxInputRowBuffer> input(PrepareBatchInput(params, batch, offset));
        IPtr<IRc<TQxParamMultiRowsBuffer>> rows = TRc<TQxParamMultiRowsBuffer>::New(new TQxParamMultiRowsBuffer());
        // the input holds the action's parameters at their own positions and the batch columns behind them
        command->BindServerInputParams(input.get());
        batch->FirstRow();
        // Both values are overwritten by each statement, so the result reports those of the last
        // row.
        Integer rowsAffected = 0;
        bool isSelect = false;
        for (Integer r = 0; r < batch->RowCount(); ++r) {
            CopyBatchRow(batch, input.get(), offset);
            command->Execute(input.get(), rows->Get());
            // Rows returned by all the statements collect in one buffer. DataSizeLimit does not
            // cut them into pages, which is why the result has no hold ID.
            while (!command->GetEOF()) {
                rows->Get()->NewRow();
                command->Fetch(rows->Get());
                command->Next();
            }
            rows->Get()->FirstRow();
            rowsAffected = command->RowsAffected();
            isSelect = command->GetIsSelectSQL();
            // Checked row by row: a failure at the third row ends the batch at once, and the
            // exception leaves through the surrounding transaction.
            CheckBatchRowsAffected(AAction.CheckOneRowAffected, rowsAffected, input.get());
            command->Close();
            if (r + 1 < batch->RowCount()) batch->NextRow();
        }
        command->Close();
        event.Write(command, AAction.PersistClassId, AAction.Code, objectAction);
        return TActionResult::Create(rows, rowsAffected, isSelect, AAction.DataSizeLimit, String());
    } catch (const Exception& E) {
        LogFailure(E);
        CloseQuietly(command);
        throw;
    } catch (...) {
        CloseQuietly(command);
        throw;
    }
}

TActionResult ExecuteBatchActionSQL(const IPtr<IContext>& AContext, TActionItem& AAction) {
    // The last argument is false because the command, which elsewhere tells whether it is a
    // select, is not known until RunBatchAction looks it up.
    return Transaction::Run<TActionResult>(AContext, [&]() { return RunBatchAction(AContext, AAction); }, false);
}
