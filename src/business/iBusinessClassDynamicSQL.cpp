/*
 * Runs one numbered statement of the dynamic-SQL class object, with the table name and the
 * object's id as inputs, and takes the first output column as the version. The overload for a
 * persistent class only finds the table name and passes it on. A host object that lacks a required
 * interface ends the call with EIntfCastError.
 */
#include "business/iBusinessClassDynamicSQL.h"

#include "backend/uData.h"
#include "backend/uPersistDescriptors.h"
#include "business/iBusinessObjects.h"
#include "runtime/iDisposable.h"
#include "system/iAppContext.h"

const TGUID CFxDynammicSqlClass::CDynamicSqlClassID = QxGuid("{C5819FA0-EE61-11D1-950D-0000E8D78F59}");

namespace {

template <class I> IPtr<I> HardCast(const IPtr<IInterface>& AIntf) {
    IPtr<I> r = Supports<I>(AIntf);
    if (!r) throw EIntfCastError(u"Interface not supported");
    return r;
}

} // namespace

bool CFxDynammicSqlClass::GetObjectVersion(const IPtr<IQxObjectSpace>& AObjectSpace, const String& ATableName,
                                           const String& AId, Integer& AObjVersion) {
    IPtr<IQxObjectSpaceClasses> classes = HardCast<IQxObjectSpaceClasses>(AObjectSpace);
    IPtr<IInterface> classObject;
    classes->GetClassObject(classObject, CDynamicSqlClassID);
    IPtr<IQxDynamicSQLCommand> command;
    // The id travels as input data, while the table name replaces a marker named in braces, so
    // both must be set before Execute.
    HardCast<IQxDynamicSQLClassObject>(classObject)->NewCommand(command, CObjectVersionStatement, true);
    QX_ASSERT(static_cast<bool>(command));
    TQxInputRowBuffer* input = command->GetInput();
    input->NewStrData(u"@{TableName}", ATableName);
    input->NewStrData(u"ID", AId);
    command->Execute(true);
    if (!command->HasData()) return false;
    AObjVersion = command->GetOutput()->GetIntData(0);
    return true;
}

bool CFxDynammicSqlClass::GetObjectVersion(const IPtr<IQxObjectSpace>& AObjectSpace, const TGUID& APersistClsid,
                                           const String& AId, Integer& AObjVersion) {
    const String table = TQxPersistSQLClassIterator::GetTableNameForPersistCLSID(GetTopAppContext(), APersistClsid);
    return GetObjectVersion(AObjectSpace, table, AId, AObjVersion);
}
