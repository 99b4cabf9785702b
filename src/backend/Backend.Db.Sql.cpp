/*
 * Runs the load, insert, update, delete and count statements of a persistent class on the
 * session's connection. Each Execute function gives WithCommand an operation name, a way to pick
 * the statement template from the class descriptor and a step to perform. WithCommand obtains the
 * session's command, supplying the expanded template as its text, performs the step inside a
 * profiler scope and closes the command on success and failure alike. Updates and deletes also
 * check that a row was written, and batch statements have a stricter count check of their own.
 * Failures reach the caller as exceptions.
 */
#include "backend/Backend.Db.Sql.h"

#include "backend/uNameValues.h"
#include "backend/uPersistDescriptors.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "profiler/iProfiler.h"
#include "runtime/iQRLGuids.h"
#include "system/uError.h"

using namespace Core::Types;

namespace {

// Slovak texts: the record was changed by another user; a batch command was not executed because
// another user changed the record; a batch command was executed more than once.
const char16_t* const sRecordChanged = u"Záznam bol zmenený iným užívateľom";
const char16_t* const sBatchNotExecuted = u"Príkaz v dávke sa nevykonal, záznam bol zmenený iným užívateľom.";
const char16_t* const sBatchExecutedMore = u"Príkaz v dávke sa vykonal viackrát ako raz.";

// Nil stands both for a missing profiler and for a disabled one, so callers need a single test.
IPtr<IQxProfiler> EnabledProfiler(const IPtr<ISession>& ASession) {
    IPtr<IQxProfiler> p = ASession->GetProfiler();
    return p && p->GetEnabled() ? p : nullptr;
}

// The statement of an operation with the extra-field macros filled in; values are never searched again.
String ExpandTemplate(const String& ATemplate, TQxBOExtraFieldsDescriptor* AExtra) {
    TStringList macros;
    if (AExtra) {
        // Names and values come from the same descriptor and differ in the joining text, so the
        // colon-marked parameters line up with the column names.
        macros.Add(u"{FieldNames}=" + AExtra->FieldsAssociatedBy(u","));
        macros.Add(u"{FieldValues}=" + AExtra->FieldsAssociatedBy(u",:"));
        macros.Add(u"{FieldsAssignment}=" + AExtra->FieldsForUpdate());
    } else {
        // The macros are still defined, as empty text, so that they vanish from the statement:
        // "(ID{FieldNames})" becomes "(ID)" for a class without extra fields.
        macros.Add(u"{FieldNames}=");
        macros.Add(u"{FieldValues}=");
        macros.Add(u"{FieldsAssignment}=");
    }
    return ReplaceNamesByValues(ATemplate, &macros, false);
}

// The first word of a statement after blanks and comments, upper-cased.
String FirstKeyword(const String& ASQL) {
    size_t i = 0;
    const size_t n = ASQL.size();
    while (i < n) {
        if (ASQL[i] == u' ' || ASQL[i] == u'\t' || ASQL[i] == u'\r' || ASQL[i] == u'\n') {
            ++i;
        } else if (ASQL.compare(i, 2, u"--") == 0) {
            const size_t end = ASQL.find(u'\n', i);
            i = end == String::npos ? n : end + 1;
        } else if (ASQL.compare(i, 2, u"/*") == 0) {
            const size_t end = ASQL.find(u"*/", i + 2);
            i = end == String::npos ? n : end + 2;
        } else {
            break;
        }
    }
    size_t j = i;
    while (j < n && ((ASQL[j] >= u'A' && ASQL[j] <= u'Z') || (ASQL[j] >= u'a' && ASQL[j] <= u'z'))) ++j;
    return UpperCase(ASQL.substr(i, j - i));
}

// A write that touched nothing means another user changed or removed the row when the statement is itself
// the UPDATE or DELETE (also behind blanks, comments or a WITH clause). A procedure call's count of rows
// says nothing about what the procedure wrote (Firebird answers 0 for it), so such a statement passes.
void CheckWritten(bool AWritten, IQxSQLCommand* ACommand, const char16_t* AKeyword) {
    if (AWritten) return;
    const String word = FirstKeyword(ACommand->GetSQL());
    // WITH counts for updates and deletes alike, because the verb behind the clause is not
    // examined.
    if (word == AKeyword || word == u"WITH") throw QxError(18, sRecordChanged, esSerious);
}

// Runs AProc with the session's command for the operation, always closing the command.
template <class T>
T WithCommand(const IPtr<IContext>& AContext, const TGUID& APersistClassId, const String& AOperation,
              const String& AProfilerLabel, const std::function<String(TQxPersistSQLClassDescriptor*)>& ATemplate,
              bool AWithExtraFields, const std::function<T(IQxSQLCommand*)>& AProc) {
    IPtr<ISession> session = AContext->GetSession();
    IPtr<IRc<TQxPersistSQLClassDescriptor>> descriptor = session->GetClassDescriptor(APersistClassId);
    const String packed = QRLGuid::Pack(APersistClassId);
    // Declared ahead of the command work so that its destructor runs after Close; the measured
    // time covers fetching the command, the step and the closing.
    TSessionProfilerScope scope(session, packed, AProfilerLabel);
    IPtr<IRc<TQxBOExtraFieldsDescriptor>> extra;
    if (AWithExtraFields) extra = session->GetExtraFieldsDescriptor(APersistClassId);
    // The key joins operation and class, so "Load" and "Update" of one class have separate
    // commands. The callback uses local variables by reference and is valid just during this call.
    auto pair = session->GetSQLCommand(AOperation + packed, [&](bool& ASpecialised) {
        ASpecialised = false;
        return ExpandTemplate(ATemplate(descriptor->Get()), extra ? extra->Get() : nullptr);
    });
    IPtr<IQxSQLCommand> command = pair.fSecond;
    QX_ASSERT(command);
    try {
        // The result is taken before the command closes, so AProc must return something that does
        // not depend on an open command. An exception from this Close also lands in the handler
        // below and fails the operation.
        T result = AProc(command.get());
        command->Close();
        return result;
    } catch (...) {
        try {
            command->Close();
        } catch (...) {
            // the failure of the operation is the one to report
        }
        throw;
    }
}

} // namespace

TSessionProfilerScope::TSessionProfilerScope(const IPtr<ISession>& ASession, const String& AClass, const String& AMethod)
    : fClass(AClass), fMethod(AMethod) {
    IPtr<IQxProfiler> p = EnabledProfiler(ASession);
    if (!p) return;
    p->EnterProc(fClass, fMethod, nullptr);
    // Set after EnterProc has returned; a nil fProfiler tells the destructor that there is nothing
    // to leave.
    fProfiler = Supports<IInterface>(p);
}

TSessionProfilerScope::~TSessionProfilerScope() {
    IPtr<IQxProfiler> p = Supports<IQxProfiler>(fProfiler);
    if (!p) return;
    // An exception escaping a destructor would end the program, and this one also runs while a
    // failed operation is unwinding.
    try {
        if (p->GetEnabled()) p->ExitProc(fClass, fMethod, nullptr);
    } catch (...) {
        // measuring never decides the outcome of the operation
    }
}

IPtr<IRc<TQxRowBuffer>> ExecuteLoadSQL(const IPtr<IContext>& AContext, const TGUID& APersistClassId, const String& AObjId) {
    return WithCommand<IPtr<IRc<TQxRowBuffer>>>(
        AContext, APersistClassId, u"Load", u"Load", [](TQxPersistSQLClassDescriptor* D) { return D->CmdSelect(); }, true,
        [&](IQxSQLCommand* C) -> IPtr<IRc<TQxRowBuffer>> {
            IPtr<IRc<TQxRowBuffer>> row = TRc<TQxRowBuffer>::New(new TQxRowBuffer());
            // A missing row is an ordinary outcome: nil is returned along the normal path and the
            // command is closed as usual.
            if (!C->Load(AObjId, row->Get())) return nullptr;
            return row;
        });
}

void ExecuteInsertSQL(const IPtr<IContext>& AContext, const TGUID& APersistClassId,
                      const IPtr<IRc<TQxInputRowBuffer>>& AParams) {
    QX_ASSERT(AParams);
    // The bool carries no meaning; WithCommand stores the step's result in a variable, so T cannot
    // be void.
    WithCommand<bool>(AContext, APersistClassId, u"Insert", u"Insert",
                      [](TQxPersistSQLClassDescriptor* D) { return D->CmdInsert(); }, true, [&](IQxSQLCommand* C) {
                          C->BindServerInputParams(AParams->Get());
                          C->Insert(AParams->Get());
                          return true;
                      });
}

// A stale row raises QxError 18, which rolls the caller's transaction back.
void ExecuteUpdateSQL(const IPtr<IContext>& AContext, const TGUID& APersistClassId,
                      const IPtr<IRc<TQxInputRowBuffer>>& AParams) {
    QX_ASSERT(AParams);
    WithCommand<bool>(AContext, APersistClassId, u"Update", u"Save",
                      [](TQxPersistSQLClassDescriptor* D) { return D->CmdUpdate(); }, true, [&](IQxSQLCommand* C) {
                          C->BindServerInputParams(AParams->Get());
                          // CheckWritten throws inside the step, so WithCommand still closes the
                          // command before QxError 18 reaches the caller.
                          CheckWritten(C->Save(AParams->Get()), C, u"UPDATE");
                          return true;
                      });
}

void ExecuteDeleteSQL(const IPtr<IContext>& AContext, const TGUID& APersistClassId, const String& AObjId, Integer AObjVer) {
    // Extra fields are not fetched, since a delete lists no columns; their macros expand to
    // nothing.
    WithCommand<bool>(AContext, APersistClassId, u"Delete", u"Delete",
                      [](TQxPersistSQLClassDescriptor* D) { return D->CmdDelete(); }, false, [&](IQxSQLCommand* C) {
                          CheckWritten(C->Delete(AObjId, AObjVer), C, u"DELETE");
                          return true;
                      });
}

Integer ExecuteCountSQL(const IPtr<IContext>& AContext, const TGUID& APersistClassId) {
    return WithCommand<Integer>(AContext, APersistClassId, u"Count", u"ObjectCount",
                                [](TQxPersistSQLClassDescriptor* D) { return D->CmdAllIDs(); }, false,
                                [](IQxSQLCommand* C) { return C->GetObjectCount(); });
}

void CheckBatchRowsAffected(bool ACheckOneRowAffected, Integer ARowsAffected, TQxParamRowBuffer* AParams) {
    if (!ACheckOneRowAffected || ARowsAffected == 1) return;
    // A count of 0 selects the "not executed" text, a count such as 3 the "more than once" text.
    QxError error(1110, ARowsAffected == 0 ? sBatchNotExecuted : sBatchExecutedMore, esSerious);
    if (AParams) {
        const Integer i = AParams->Structure()->FindField(u"OBJID");
        if (i >= 0) error.SetExtendedText(AParams->GetDataAsString(i));
    }
    throw error;
}
