// Datasets and SQLite tables copied into a data-tree node and back.
#include <algorithm>
#include <memory>

#include "persist/SQLite3DB.h"
#include "persist/uMarshal.h"
#include "platform/db/DB.h"
#include "runtime/iQRLStringsBytes.h"

namespace {

const Char* const cNull = u"Null";

// Column names come from the tree, which may come from a file: they are quoted, so that a name holding
// blanks, quotes or a keyword stays a name. The table name is the caller's and goes in as given.
String QuoteName(const String& AName) {
    // A quote inside the name is doubled, as SQL requires in a quoted identifier: a"b becomes
    // "a""b".
    String s = u"\"";
    for (Char c : AName) {
        if (c == u'"') s += u'"';
        s += c;
    }
    return s + u"\"";
}

// A node without the attribute counts as not null, so ordinary values need no mark.
bool IsNullNode(const IPtr<IQxDataTreeNode>& ANode) { return ANode->ReadBooleanAttribute(cNull, false); }
void MarkNull(const IPtr<IQxDataTreeNode>& ANode) { ANode->WriteBooleanAttribute(cNull, true, false); }

// The dataset saver writes bytes as Base64 text in "Row" rows; the table saver writes them raw in "R" rows.
bool BytesAsBase64(const IPtr<IQxDataTreeNode>& ARow) { return ARow->GetName() != u"R"; }
// ARow is needed for its name alone. Because the row name tells the encoding, both loaders can
// read the rows of either saver.
TBytes NodeBytes(const IPtr<IQxDataTreeNode>& ARow, const IPtr<IQxDataTreeNode>& AValue) {
    return BytesAsBase64(ARow) ? QRLBase64::DecodeBase64(AValue->GetAsString()) : AValue->GetAsData();
}

// Being noreturn, this can end a switch in a function that returns a value, as in
// ColumnTypeOfField.
[[noreturn]] void UnknownType(Integer AType) {
    RaiseAssertion(u"Assertion failure: field type " + IntToStr(AType), __FILE__, __LINE__);
}

// A null field still gets a value of its own type, such as 0 or an empty text, and the mark is
// added afterwards; the mark is what tells a null integer from a real 0.
void FieldToNode(TField* AField, const IPtr<IQxDataTreeNode>& ANode) {
    const bool isNull = AField->IsNull();
    switch (AField->DataType()) {
    case ftString: case ftWideString: case ftMemo: case ftGuid: case ftWideMemo:
        ANode->SetAsString(isNull ? String() : AField->AsString());
        break;
    case ftSmallint: case ftInteger: case ftWord:
        ANode->SetAsInteger(isNull ? 0 : AField->AsInteger());
        break;
    case ftBoolean:
        ANode->SetAsBoolean(!isNull && AField->AsBoolean());
        break;
    case ftFloat: case ftCurrency: case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        ANode->SetAsFloat(isNull ? 0.0 : AField->AsFloat());
        break;
    case ftBytes: case ftVarBytes: case ftBlob:
        ANode->SetAsString(isNull ? String() : QRLBase64::EncodeBase64(AField->AsBytes()));
        break;
    case ftLargeint:
        ANode->SetAsInt64(isNull ? 0 : AField->AsLargeInt());
        break;
    default:
        UnknownType(AField->DataType());
    }
    if (isNull) MarkNull(ANode);
}

void NodeToField(const IPtr<IQxDataTreeNode>& ARow, const IPtr<IQxDataTreeNode>& ANode, TField* AField) {
    // Tested before the value is read, because the node of a null also holds a neutral value that
    // would otherwise be loaded as real data.
    if (IsNullNode(ANode)) {
        AField->Clear();
        return;
    }
    // The type of the target field picks the conversion, whichever saver wrote the node.
    switch (AField->DataType()) {
    case ftString: case ftWideString: case ftMemo: case ftGuid: case ftWideMemo:
        AField->SetAsString(ANode->GetAsString());
        break;
    case ftSmallint: case ftInteger: case ftWord:
        // the whole value, which the field checks against its range: a 64-bit cell is refused, not cut
        AField->SetAsLargeInt(ANode->GetAsInt64());
        break;
    case ftBoolean:
        AField->SetAsBoolean(ANode->GetAsBoolean());
        break;
    case ftFloat: case ftCurrency: case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        AField->SetAsFloat(ANode->GetAsFloat());
        break;
    case ftBytes: case ftVarBytes: case ftBlob:
        AField->SetAsBytes(NodeBytes(ARow, ANode));
        break;
    case ftLargeint:
        AField->SetAsLargeInt(ANode->GetAsInt64());
        break;
    default:
        UnknownType(AField->DataType());
    }
}

// A text field stored without a size (the table saver of old wrote none) would hold nothing: it takes the
// longest text at its position in the rows. The positions that ask (marked in AAsked) are measured in one walk
// of the rows: a walk per field would cost rows x fields^2.
std::vector<Integer> LongestTexts(const IPtr<IQxDataTreeNode>& ARows, const std::vector<bool>& AAsked) {
    // Positions that did not ask stay 0. With AAsked {true, false} and the rows (ab, 7) and (abcd,
    // 12) the result is {4, 0}. Without ARows every entry is 0.
    std::vector<size_t> longest(AAsked.size(), 0);
    if (ARows)
        for (IPtr<IQxDataTreeNode> row = ARows->GetFirstChild(); row; row = row->GetNext()) {
            size_t n = 0;
            for (IPtr<IQxDataTreeNode> value = row->GetFirstChild(); value && n < AAsked.size();
                 value = value->GetNext(), ++n)
                if (AAsked[n]) longest[n] = std::max(longest[n], value->GetAsString().size());
        }
    std::vector<Integer> result;
    // Lengths are gathered as size_t and capped here, since a field size is a 32-bit Integer.
    for (size_t l : longest) result.push_back(static_cast<Integer>(std::min<size_t>(l, INT32_MAX)));
    return result;
}

// Maps the declared type of a column to the field type stored in its FieldDef. Text, and whatever
// has no case of its own, becomes ftString, the one result for which SaveSQLite3Table also writes
// a size.
Integer FieldTypeOfColumn(TSQLite3DataType ADeclType) {
    switch (ADeclType) {
    case sqdtInteger: return ftInteger;
    case sqdtInt64: return ftLargeint;
    case sqdtFloat: return ftFloat;
    case sqdtBlob: return ftBlob;
    case sqdtClob: return ftMemo;
    default: return ftString;
    }
}

// Gives the node of a null cell a value of the column's declared kind, since the cell itself has
// no type to go by. The caller adds the null mark.
void ColumnDefault(TSQLite3DataType ADeclType, const IPtr<IQxDataTreeNode>& ANode) {
    switch (ADeclType) {
    case sqdtInteger: ANode->SetAsInteger(0); break;
    case sqdtInt64: ANode->SetAsInt64(0); break;
    case sqdtFloat: ANode->SetAsFloat(0); break;
    case sqdtBlob: ANode->SetAsData(TBytes()); break;
    default: ANode->SetAsString(String()); break;
    }
}

// The way back from field type to column declaration. It is coarser than the field types: a
// boolean or a word becomes INTEGER, a date becomes DOUBLE. A type without a case raises, which in
// LoadSQLite3Table happens before the table is created.
String ColumnTypeOfField(Integer AType) {
    switch (AType) {
    // ANSI is not a collation built into SQLite, so comparing or sorting such a column needs a
    // connection that has registered it.
    case ftString: case ftWideString: return u"TEXT COLLATE ANSI";
    case ftMemo: return u"CLOB";
    case ftSmallint: case ftInteger: case ftWord: case ftBoolean: return u"INTEGER";
    case ftFloat: case ftCurrency: case ftDate: case ftTime: case ftDateTime: return u"DOUBLE";
    case ftBytes: case ftVarBytes: case ftBlob: return u"BLOB";
    // the declared type that reads back as a large integer
    case ftLargeint: return u"INT64";
    default: UnknownType(AType);
    }
}

} // namespace

void TQxMarshal::SaveDataSet(const IPtr<IQxDataTreeNode>& AData, const String& AName, TDataSet* ADataSet) {
    QX_ASSERT(AData);
    if (!ADataSet) return;
    // A dataset opened here stays open after the save.
    if (!ADataSet->Active()) ADataSet->Open();
    // Saving walks the cursor through all rows, so the caller's position is kept and restored on
    // success and on failure alike.
    const TBookmark bookmark = ADataSet->GetBookmark();
    auto goBack = [&] {
        // An empty or no longer valid bookmark is skipped, and the cursor then stays where the
        // walk ended.
        if (!bookmark.empty() && ADataSet->BookmarkValid(bookmark)) ADataSet->GotoBookmark(bookmark);
    };
    try {
        ADataSet->First();
        IPtr<IQxDataTreeNode> table = AData->AddChild(AName);
        IPtr<IQxDataTreeNode> defs = table->AddChild(u"FieldDefs");
        TFieldDefs* fieldDefs = ADataSet->FieldDefs();
        // The definitions go in before the rows because loading has to build the fields before it
        // can fill them.
        for (Integer i = 0; i < fieldDefs->Count(); ++i) {
            IPtr<IQxDataTreeNode> def = defs->AddChild(u"FieldDef");
            def->WriteString(u"Name", fieldDefs->Items(i)->Name(), String());
            def->WriteInteger(u"DataType", fieldDefs->Items(i)->DataType(), 0);
            def->WriteInteger(u"Size", fieldDefs->Items(i)->Size(), 0);
        }
        IPtr<IQxDataTreeNode> rows = table->AddChild(u"Rows");
        while (!ADataSet->Eof()) {
            IPtr<IQxDataTreeNode> row = rows->AddChild(u"Row");
            // The values carry no names: loading matches the n-th Field of a row with the n-th
            // field, so the order of the fields has to agree with that of the FieldDefs.
            for (TField* f : *ADataSet->Fields()) FieldToNode(f, row->AddChild(u"Field"));
            ADataSet->Next();
        }
    } catch (...) {
        // An error while going back is swallowed here so that the caller gets the exception that
        // ended the save.
        try {
            goBack();
        } catch (...) {
        }
        throw;
    }
    goBack();
}

// Replaces both structure and content of the dataset: old records are deleted, the field
// definitions are rebuilt from the tree, and the rows are appended. If the AName node or its
// FieldDefs is missing, the dataset is left closed and without field definitions.
void TQxMarshal::LoadDataSet(const IPtr<IQxDataTreeNode>& AData, const String& AName, TDataSet* ADataSet) {
    QX_ASSERT(AData);
    QX_ASSERT(ADataSet);
    if (ADataSet->Active()) {
        // An edit in progress has to be settled before records can be deleted.
        ADataSet->CheckBrowseMode();
        ADataSet->First();
        // Each deletion makes a neighbouring record current, so the loop asks whether any record
        // is left instead of stepping forward with Next.
        while (!ADataSet->IsEmpty()) {
            try {
                ADataSet->Delete();
            } catch (...) {
                ADataSet->Cancel();
                throw;
            }
        }
        ADataSet->Close();
    }
    // The definitions are changed only while the dataset is closed; Open below builds the fields
    // from the new ones.
    ADataSet->FieldDefs()->Clear();
    IPtr<IQxDataTreeNode> table = AData->GetChildren(AName);
    if (!table) return;
    IPtr<IQxDataTreeNode> defs = table->GetChildren(u"FieldDefs");
    if (!defs) return;
    IPtr<IQxDataTreeNode> rows = table->GetChildren(u"Rows");
    auto sizeless = [](const IPtr<IQxDataTreeNode>& ADef) {
        const Integer type = ADef->ReadInteger(u"DataType", 0);
        return ADef->ReadInteger(u"Size", 0) == 0 && (type == ftString || type == ftWideString);
    };
    // One flag for each FieldDef in tree order, the same numbering that position follows below.
    std::vector<bool> asked;
    for (IPtr<IQxDataTreeNode> def = defs->GetFirstChild(); def; def = def->GetNext()) asked.push_back(sizeless(def));
    std::vector<Integer> longest;
    // The rows are walked only if at least one text field has no size. Otherwise longest stays
    // empty, which is harmless because line by line the test below matches sizeless and then never
    // reads it.
    if (std::find(asked.begin(), asked.end(), true) != asked.end()) longest = LongestTexts(rows, asked);
    Integer position = 0;
    for (IPtr<IQxDataTreeNode> def = defs->GetFirstChild(); def; def = def->GetNext(), ++position) {
        const Integer type = def->ReadInteger(u"DataType", 0);
        // Checked before the cast, since the number comes from the tree and may lie outside the
        // enumeration.
        if (type < 0 || type > ftLastFieldType) UnknownType(type);
        Integer size = def->ReadInteger(u"Size", 0);
        // With a stored size of 0 and a longest text of 4 characters the field gets size 4; a
        // stored size above 0 is taken as it is.
        if (size == 0 && (type == ftString || type == ftWideString)) size = longest[size_t(position)];
        ADataSet->FieldDefs()->Add(def->ReadString(u"Name", String()), static_cast<TFieldType>(type), size, false);
    }
    ADataSet->Open();
    // Definitions without a Rows node give an open, empty dataset.
    if (!rows) return;
    try {
        for (IPtr<IQxDataTreeNode> row = rows->GetFirstChild(); row; row = row->GetNext()) {
            ADataSet->Append();
            Integer n = 0;
            // values beyond the fields have no field to go to and are left out
            for (IPtr<IQxDataTreeNode> value = row->GetFirstChild(); value && n < ADataSet->FieldCount();
                 value = value->GetNext(), ++n)
                NodeToField(row, value, ADataSet->Fields()->Fields(n));
            ADataSet->Post();
        }
    } catch (...) {
        // Drops the record being filled when a value is refused; rows posted before it are not
        // taken back here.
        ADataSet->Cancel();
        throw;
    }
    // Appending leaves the cursor on the last row, so it is moved to the start for the caller.
    ADataSet->First();
}

// Works in a single pass over the table: definitions are written first without sizes, the rows
// follow, and the text sizes found on the way are added to the definitions at the end.
void TQxMarshal::SaveSQLite3Table(const IPtr<IQxDataTreeNode>& AData, const String& AName,
                                  TSQLite3Database* ADatabase, const String& ATableName) {
    QX_ASSERT(AData);
    QX_ASSERT(ADatabase);
    // Reading in ROWID order keeps the row order repeatable, and it requires a table that has a
    // rowid. ATableName is placed in the statement unquoted, so a name that needs quotes must
    // arrive with them.
    std::unique_ptr<TSQLite3Statement> stmt(
        ADatabase->CreateStatement(u"SELECT * FROM " + ATableName + u" ORDER BY ROWID"));
    // The first step is taken before any node is made: a table without rows adds nothing to AData,
    // and LoadSQLite3Table then finds no node and creates no table.
    if (!stmt->Step()) return;
    IPtr<IQxDataTreeNode> table = AData->AddChild(AName);
    IPtr<IQxDataTreeNode> defs = table->AddChild(u"FieldDefs");
    const Integer count = stmt->ColumnCount();
    std::vector<TSQLite3DataType> declTypes;
    // The nodes are kept so that Size can be added once every row has been measured.
    std::vector<IPtr<IQxDataTreeNode>> defNodes;
    // the longest text of each text column: a string field of size 0 would hold nothing
    std::vector<Integer> textSizes(static_cast<size_t>(count), 0);
    for (Integer c = 0; c < count; ++c) {
        declTypes.push_back(stmt->ColumnTypeFromDeclType(c));
        IPtr<IQxDataTreeNode> def = defs->AddChild(u"FieldDef");
        def->WriteInteger(u"DataType", FieldTypeOfColumn(declTypes.back()), 0);
        def->WriteString(u"Name", stmt->ColumnName(c), String());
        defNodes.push_back(def);
    }
    IPtr<IQxDataTreeNode> rows = table->AddChild(u"Rows");
    // A do loop, because the statement already stands on the first row; stepping first would lose
    // it.
    do {
        IPtr<IQxDataTreeNode> row = rows->AddChild(u"R");
        for (Integer c = 0; c < count; ++c) {
            IPtr<IQxDataTreeNode> f = row->AddChild(u"F");
            // SQLite types each cell, not just the column, so the stored type of this cell decides
            // how it is written. The declared type matters only for large integers and nulls.
            switch (stmt->ColumnType(c)) {
            case sqdtInteger:
            case sqdtInt64: {
                // a large-integer column, or a value beyond 32 bits, stays 64-bit
                const Int64 v = stmt->ColumnAsInt64(c);
                // In an INTEGER column 5 is written as 32 bits and 3000000000 as 64, being above
                // 2147483647; in an INT64 column 5 is written as 64 bits too.
                if (declTypes[static_cast<size_t>(c)] == sqdtInt64 || v < INT32_MIN || v > INT32_MAX)
                    f->SetAsInt64(v);
                else
                    f->SetAsInteger(static_cast<Integer>(v));
                break;
            }
            case sqdtFloat: f->SetAsFloat(stmt->ColumnAsDouble(c)); break;
            case sqdtText: {
                const String text = stmt->ColumnAsText(c);
                Integer& size = textSizes[static_cast<size_t>(c)];
                // Counted in Char units, as LongestTexts does: the cells ab and abcd leave 4 for
                // their column.
                size = std::max(size, static_cast<Integer>(text.size()));
                f->SetAsString(text);
                break;
            }
            case sqdtBlob: f->SetAsData(stmt->ColumnAsBlobBytes(c)); break;
            case sqdtClob: f->SetAsString(stmt->ColumnAsClob(c)); break;
            case sqdtNull:
                // The neutral value and the mark go together, as in FieldToNode; the loaders look
                // at the mark first.
                ColumnDefault(declTypes[static_cast<size_t>(c)], f);
                MarkNull(f);
                break;
            }
        }
    } while (stmt->Step());
    for (Integer c = 0; c < count; ++c)
        if (FieldTypeOfColumn(declTypes[static_cast<size_t>(c)]) == ftString)
            defNodes[static_cast<size_t>(c)]->WriteInteger(u"Size", textSizes[static_cast<size_t>(c)], 0);
}

// Creates the table from the FieldDefs, then inserts the rows through one prepared statement. It
// returns without touching the database if the node, its FieldDefs or the first definition is
// missing.
void TQxMarshal::LoadSQLite3Table(const IPtr<IQxDataTreeNode>& AData, const String& AName,
                                  TSQLite3Database* ADatabase, const String& ATableName) {
    QX_ASSERT(AData);
    QX_ASSERT(ADatabase);
    IPtr<IQxDataTreeNode> table = AData->GetChildren(AName);
    if (!table) return;
    IPtr<IQxDataTreeNode> defs = table->GetChildren(u"FieldDefs");
    if (!defs) return;
    IPtr<IQxDataTreeNode> def = defs->GetFirstChild();
    if (!def) return;
    // The type of each column by position, used again to choose the binding for each value.
    std::vector<Integer> types;
    String columns, names, params;
    for (; def; def = def->GetNext()) {
        const Integer type = def->ReadInteger(u"DataType", 0);
        types.push_back(type);
        const String columnType = ColumnTypeOfField(type);
        const String name = QuoteName(def->ReadString(u"Name", String()));
        // After the first definition columns holds at least a quoted name and a type, so it serves
        // as the test for all three separators. Fields ID (ftInteger) and N (ftMemo) give the
        // columns "ID" INTEGER and "N" CLOB, the names "ID", "N" and the parameters ?, ?.
        if (!columns.empty()) {
            columns += u",\r\n";
            names += u", ";
            params += u", ";
        }
        columns += name + u" " + columnType;
        names += name;
        params += u"?";
    }
    // Runs once all types have been accepted. The table must not exist yet, as a plain CREATE
    // TABLE fails on an existing one.
    ADatabase->ExecSQL(u"CREATE TABLE " + ATableName + u" (\r\n" + columns + u"\r\n)");
    IPtr<IQxDataTreeNode> rows = table->GetChildren(u"Rows");
    if (!rows) return;
    IPtr<IQxDataTreeNode> row = rows->GetFirstChild();
    // Without rows the new table simply stays empty and no insert is prepared.
    if (!row) return;
    std::unique_ptr<TSQLite3Statement> stmt(ADatabase->CreateStatement(
        u"INSERT INTO " + ATableName + u" (" + names + u") VALUES (" + params + u")"));
    for (; row; row = row->GetNext()) {
        // a row with fewer values leaves the rest NULL, never the previous row's values
        stmt->ClearBindings();
        Integer n = 0;
        // Values beyond the defined columns have no parameter to go to and are ignored.
        for (IPtr<IQxDataTreeNode> v = row->GetFirstChild(); v && n < static_cast<Integer>(types.size());
             v = v->GetNext(), ++n) {
            // SQLite numbers its parameters from 1, while types is indexed from 0.
            const Integer index = n + 1;
            if (IsNullNode(v)) {
                stmt->BindNull(index);
                continue;
            }
            // The type in the FieldDef chooses the binding, so each value is converted to what its
            // column was declared for.
            switch (types[static_cast<size_t>(n)]) {
            case ftString: case ftWideString: stmt->BindText(index, v->GetAsString()); break;
            case ftMemo: stmt->BindClob(index, v->GetAsString()); break;
            case ftSmallint: case ftInteger: case ftWord: {
                // an INTEGER column of SQLite holds 64 bits, and the table saver keeps such cells whole
                const Int64 i = v->GetAsInt64();
                if (i < INT32_MIN || i > INT32_MAX)
                    stmt->BindInt64(index, i);
                else
                    stmt->BindInteger(index, static_cast<Integer>(i));
                break;
            }
            case ftBoolean: stmt->BindInteger(index, v->GetAsInteger()); break;
            case ftFloat: case ftCurrency: case ftDate: case ftTime: case ftDateTime:
                stmt->BindDouble(index, v->GetAsFloat());
                break;
            // the bytes as they are: a blob that happens to be a zlib stream is not inflated
            case ftBytes: case ftVarBytes: case ftBlob: stmt->BindBlobAsBytes(index, NodeBytes(row, v)); break;
            case ftLargeint: stmt->BindInt64(index, v->GetAsInt64()); break;
            default: UnknownType(types[static_cast<size_t>(n)]);
            }
        }
        stmt->Step();
        // SQLite accepts new bindings only after a reset. The reset keeps the old values, which is
        // why ClearBindings is needed as well at the start of each row.
        stmt->Reset();
    }
}
