/*
 * Keeps a tree of named keys with typed values in an SQLite or Firebird database, and hands out
 * objects that move through it like a cursor. A path is resolved name by name to a row number in
 * REPOS_KEY, and the values are then read or written under that number in REPOS_VALUE. Writes that
 * belong together run inside a nestable transaction scope, and changes to the tree put a new GUID
 * in REPOS_INFO, by which a reader can tell that something changed. The object also marks keys as
 * locked under its own identifier and exports or imports a subtree as text. The classes at the end
 * pool and create such objects.
 */
#include "backend/uHostStorage.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "backend/Backend.Types.h"
#include "backend/uHostBackend.h"
#include "backend/uHostEngine.h"
#include "persist/SQLite3DB.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLGuids.h"
#include "system/iQRLBuffers.h"

namespace {

// These statements run at every opening, so each must do no harm to a table that exists.
// REPOS_KEY.ID is SQLite's own row number, which is why Child can ask for the last inserted one.
// DATA has no declared type, so SQLite keeps a value in the form it was bound in. REPOS_VALUE
// keeps its hidden rowid besides its primary key, and ValueNames sorts by it.
const char16_t* const CStorageSchema[] = {
    u"CREATE TABLE IF NOT EXISTS REPOS_KEY (ID INTEGER PRIMARY KEY, ROOT INTEGER NOT NULL, PARENT_ID INTEGER NOT NULL,"
    u" NAME VARCHAR(255) NOT NULL COLLATE UNICODE_LOCALE_CI, UNIQUE (ROOT, PARENT_ID, NAME))",
    u"CREATE TABLE IF NOT EXISTS REPOS_VALUE (KEY_ID INTEGER NOT NULL, NAME VARCHAR(255) COLLATE UNICODE_LOCALE_CI NOT NULL,"
    u" KIND INTEGER NOT NULL, DATA, PRIMARY KEY (KEY_ID, NAME))",
    u"CREATE TABLE IF NOT EXISTS REPOS_INFO (NAME VARCHAR(64) PRIMARY KEY, DATA)",
    u"CREATE TABLE IF NOT EXISTS REPOS_LOCK (KEY_ID INTEGER PRIMARY KEY, OWNER VARCHAR(26) NOT NULL)",
};

// Firebird: the values' data are bytes (a text in UTF-8, a number in its shortest exact text), the keys are
// numbered and the values ordered by a sequence.
const char16_t* const CFirebirdSchema[][2] = {
    {u"REPOS_SEQ", u"CREATE SEQUENCE REPOS_SEQ"},
    {u"REPOS_KEY", u"CREATE TABLE REPOS_KEY (ID BIGINT NOT NULL PRIMARY KEY, ROOT INTEGER NOT NULL, PARENT_ID BIGINT NOT NULL,"
                   u" NAME VARCHAR(255) NOT NULL COLLATE UNICODE_LOCALE_CI, UNIQUE (ROOT, PARENT_ID, NAME))"},
    {u"REPOS_VALUE", u"CREATE TABLE REPOS_VALUE (KEY_ID BIGINT NOT NULL, NAME VARCHAR(255) NOT NULL COLLATE UNICODE_LOCALE_CI,"
                     u" KIND INTEGER NOT NULL, DATA BLOB, ORD BIGINT NOT NULL, PRIMARY KEY (KEY_ID, NAME))"},
    {u"REPOS_INFO", u"CREATE TABLE REPOS_INFO (NAME VARCHAR(64) NOT NULL PRIMARY KEY, DATA VARCHAR(64))"},
    {u"REPOS_LOCK", u"CREATE TABLE REPOS_LOCK (KEY_ID BIGINT NOT NULL PRIMARY KEY, OWNER VARCHAR(26) NOT NULL)"},
};

// A statement of the storage: parameters bound by name (each place the name stands), columns read by number.
class TQuery {
public:
    TQuery(THostEngineConnection& AConnection, const String& ASQL) : fSt(AConnection.Prepare(ASQL)) {}
    // The reset ends a query that was not read to its end, before the statement goes. Its errors
    // are swallowed because an exception leaving a destructor would end the program.
    ~TQuery() {
        try {
            fSt->Reset();
        } catch (...) {
        }
    }
    void BindText(const String& AName, const String& AValue) {
        for (Integer i : Places(AName)) fSt->BindText(i, AValue);
    }
    void BindInteger(const String& AName, Integer AValue) { BindInt64(AName, AValue); }
    void BindInt64(const String& AName, Int64 AValue) {
        for (Integer i : Places(AName)) fSt->BindInt64(i, AValue);
    }
    void BindDouble(const String& AName, Double AValue) {
        for (Integer i : Places(AName)) fSt->BindDouble(i, AValue);
    }
    void BindNull(const String& AName) {
        for (Integer i : Places(AName)) fSt->BindNull(i);
    }
    void BindBlobAsBytes(const String& AName, const TBytes& AValue) {
        for (Integer i : Places(AName)) fSt->BindBytes(i, AValue);
    }
    bool Step() { return fSt->Step(); }
    void Reset() { fSt->Reset(); }
    Integer Changes() { return fSt->Changes(); }
    bool ColumnIsNull(Integer AIndex) { return fSt->ColumnIsNull(AIndex); }
    String ColumnAsText(Integer AIndex) { return fSt->ColumnText(AIndex); }
    Int64 ColumnAsInt64(Integer AIndex) { return fSt->ColumnInt64(AIndex); }
    Integer ColumnAsInteger(Integer AIndex) { return static_cast<Integer>(fSt->ColumnInt64(AIndex)); }
    Double ColumnAsDouble(Integer AIndex) { return fSt->ColumnDouble(AIndex); }
    TBytes ColumnAsBlobBytes(Integer AIndex) { return fSt->ColumnBytes(AIndex); }

private:
    // Parameters count from 1. The leading colon is stripped and letter case ignored, so ":K"
    // answers to "K". Where an engine numbers every occurrence, a name used twice yields two
    // places and both get the value. A name that is not in the statement throws, rather than
    // leaving its parameter unbound unnoticed.
    std::vector<Integer> Places(const String& AName) {
        std::vector<Integer> r;
        for (Integer i = 1; i <= fSt->ParamCount(); ++i) {
            String n = fSt->ParamName(i);
            if (!n.empty() && n[0] == u':') n.erase(0, 1);
            if (SameText(n, AName)) r.push_back(i);
        }
        if (r.empty()) throw TError(u"Unknown parameter name: :" + AName);
        return r;
    }
    std::unique_ptr<THostStatement> fSt;
};

// The storage's connection: its own or a session's.
class TReposDb {
public:
    TReposDb(THostEngineConnection& AConnection, const String& AFileName)
        : fConnection(AConnection), fFileName(AFileName), fFirebird(AConnection.Kind() == THostEngineKind::Firebird) {}
    // The caller owns the result; every use here puts it into a TStmt at once.
    TQuery* CreateStatement(const String& ASQL) { return new TQuery(fConnection, ASQL); }
    void ExecSQL(const String& ASQL) { fConnection.Exec(ASQL); }
    const String& FileName() const { return fFileName; }
    bool Active() const { return true; }
    bool Firebird() const { return fFirebird; }
    THostEngineConnection& Connection() { return fConnection; }
    // The text for the engine: SQLite's or Firebird's.
    String Sql(const char16_t* ASQLite, const char16_t* AFirebird) const { return fFirebird ? AFirebird : ASQLite; }

private:
    // Only a reference: the connection must outlive this object.
    THostEngineConnection& fConnection;
    String fFileName;
    bool fFirebird;
};

// Key names are limited as the column that holds them declares.
constexpr size_t CMaxKeyName = 255;

// The first line of a file that SaveKey writes: its values carry their types.
const char* const CTypedHeader = ";KelvaraBank repository 1";

using TStmt = std::unique_ptr<TQuery>;

// Empty parts vanish: "\A\\B\" gives A and B, and both "" and "\" give nothing. The leading
// backslash is lost as well, so a caller that must tell an absolute path from a relative one looks
// at the first character itself.
std::vector<String> SplitPath(const String& AKey) {
    std::vector<String> r;
    size_t start = 0;
    while (start <= AKey.size()) {
        size_t end = AKey.find(u'\\', start);
        if (end == String::npos) end = AKey.size();
        if (end > start) r.push_back(AKey.substr(start, end - start));
        start = end + 1;
    }
    return r;
}

// Unlike in SplitPath, empty names inside the list are kept, because each name's position selects
// its value: "A;;B" gives A, an empty name and B. A closing ";" adds no further name, and an empty
// text gives none.
std::vector<String> SplitNames(const String& ANames) {
    std::vector<String> r;
    size_t start = 0;
    while (start < ANames.size()) {
        size_t end = ANames.find(u';', start);
        if (end == String::npos) end = ANames.size();
        r.push_back(ANames.substr(start, end - start));
        start = end + 1;
    }
    return r;
}

// Counts elements and copies as many bytes, so the array must hold single bytes; Store checks this
// before it calls. Bounds 0 to 4 give 5 bytes. An empty array, such as 0 to -1, gives 0 and is
// never locked.
TBytes BytesOfArray(const Variant& AValue) {
    Variant copy = AValue;
    const Integer n = VarArrayHighBound(copy, 1) - VarArrayLowBound(copy, 1) + 1;
    TBytes b(static_cast<size_t>(std::max(n, 0)));
    if (!b.empty()) {
        std::memcpy(b.data(), VarArrayLock(copy), b.size());
        VarArrayUnlock(copy);
    }
    return b;
}

// No bytes give the bounds 0 to -1, an empty array rather than an unassigned value, so empty
// binary data stays binary.
Variant ArrayOfBytes(const TBytes& ABytes) {
    Variant v = VarArrayCreate({0, static_cast<Integer>(ABytes.size()) - 1}, varByte);
    if (!ABytes.empty()) {
        std::memcpy(VarArrayLock(v), ABytes.data(), ABytes.size());
        VarArrayUnlock(v);
    }
    return v;
}

// Without a precision to_chars writes the shortest text that reads back to the same number, 0.1 as
// "0.1", whatever the locale. It writes no closing zero, so the end comes from r.ptr; 64
// characters are ample for any double.
std::string DoubleText(Double AValue) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, AValue);
    return std::string(buf, r.ptr);
}

// Escapes of the typed file: "\\", "\r", "\n", "\t", and "\=" in names.
std::string Escape(const String& AText, bool AName) {
    // Going byte by byte is sound in UTF-8, because every byte of a multi-byte character is 0x80
    // or above and cannot be mistaken for one of the characters escaped here.
    std::string s = ToUtf8(AText), r;
    for (char c : s) {
        switch (c) {
            case '\\': r += "\\\\"; break;
            case '\r': r += "\\r"; break;
            case '\n': r += "\\n"; break;
            case '\t': r += "\\t"; break;
            case '=':
                // Only a name needs this: LoadKey cuts the line at the first unescaped "=", so
                // later ones in the value do no harm. The name "a=b" is written as "a\=b".
                if (AName) r += "\\=";
                else r += c;
                break;
            case '[':
                // An empty result means this is the first character. Escaped there, a name like
                // "[x]" cannot make its line look like a section heading.
                if (AName && r.empty()) r += "\\[";
                else r += c;
                break;
            default: r += c;
        }
    }
    return r;
}

bool Unescape(const std::string& AText, String& AResult) {
    std::string r;
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] != '\\') {
            r += AText[i];
            continue;
        }
        // A backslash at the very end, or one before a letter not listed below, makes the text
        // invalid. AResult is then left as it was.
        if (++i == AText.size()) return false;
        switch (AText[i]) {
            case '\\': r += '\\'; break;
            case 'r': r += '\r'; break;
            case 'n': r += '\n'; break;
            case 't': r += '\t'; break;
            case '=': r += '='; break;
            case '[': r += '['; break;
            default: return false;
        }
    }
    AResult = FromUtf8(r);
    return true;
}

// The first "=" that no backslash escapes; npos when there is none.
size_t NameEnd(const std::string& ALine) {
    for (size_t i = 0; i < ALine.size(); ++i) {
        // The character after a backslash is skipped whatever it is. In "a\=b=1" the answer is 4,
        // and in "a\\=1" it is 3, because there the second backslash is the escaped one and the
        // "=" counts.
        if (ALine[i] == '\\') ++i;
        else if (ALine[i] == '=') return i;
    }
    return std::string::npos;
}

// The comparison is unsigned because bytes of non-ASCII characters are negative where char is
// signed, and would be trimmed away as blanks.
std::string TrimAscii(const std::string& A) {
    size_t b = 0, e = A.size();
    while (b < e && static_cast<unsigned char>(A[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(A[e - 1]) <= ' ') --e;
    return A.substr(b, e - b);
}

// The chosen root and current key act as a cursor: methods without a path work on the current key,
// and relative paths start there. Key number 0 stands for the root itself, positive numbers are
// rows of REPOS_KEY, and a negative result means that no key was found. Nothing here guards the
// cursor, so one object should not serve two threads at once.
class THostStorage : public TInterfacedObject, public IQxComStorage, public IQxStorageTimestamp {
    QX_CLASS(THostStorage, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxComStorage, IQxStorageTimestamp)
public:
    // The connection is borrowed. AOwner is held for the storage's whole life and is released
    // after the other members, so it can keep the connection alive for as long as it is used.
    THostStorage(const IPtr<IInterface>& AOwner, THostEngineConnection& AConnection, const String& AFileName)
        : fOwner(AOwner), fDbOf(AConnection, AFileName), fDb(fDbOf) {
        EnsureSchema();
    }
    // Relies on the order of the members: fOwnConnection must be declared before fDbOf, or the
    // latter would be built from an empty pointer.
    explicit THostStorage(const String& AFileName)
        : fOwnConnection(OpenHostEngine(THostDatabase::Parse(AFileName), 10000)),
          fDbOf(*fOwnConnection, THostDatabase::Parse(AFileName).Path), fDb(fDbOf) {
        // the engine opened SQLite in write-ahead-log mode, which keeps every small write of the tree from
        // waiting for the disk twice
        if (!fDb.Firebird()) fDb.ExecSQL(u"PRAGMA synchronous = NORMAL");
        EnsureSchema();
    }
    ~THostStorage() override {
        try {
            THostStorage::Close();
        } catch (...) {
            // the connection may already be gone with its file
        }
    }

    String Get_CurrentMachine() override { return fMachine; }
    String Get_CurrentPath() override {
        String r;
        Int64 id = fKeyId;
        // Climbs from the key to the root and puts each name in front. For B under A the text
        // grows from "\B" to "\A\B".
        while (id > 0) {
            TStmt st(fDb.CreateStatement(u"SELECT NAME, PARENT_ID FROM REPOS_KEY WHERE ID = :I"));
            st->BindInt64(u"I", id);
            if (!st->Step()) {
                // The key or one of its ancestors was deleted meanwhile, so the cursor falls back
                // to the root.
                fKeyId = 0;
                return u"\\";
            }
            r = u"\\" + st->ColumnAsText(0) + r;
            id = st->ColumnAsInt64(1);
        }
        return r.empty() ? String(u"\\") : r;
    }
    String Get_CurrentUser() override { return fUser; }
    String Get_FileName() override { return fDb.FileName(); }
    String Get_Id() override { return fId; }
    TQxRootKey Get_RootKey() override { return static_cast<TQxRootKey>(fRoot); }
    void Set_RootKey(TQxRootKey ARootKey) override {
        fRoot = static_cast<Integer>(ARootKey);
        // Key numbers belong to one root, so a key opened under the previous root must not stay
        // current.
        fKeyId = 0;
    }
    String Get_RootPath() override { return u"\\"; }
    void Close() override {
        // a storage that never locked a key writes nothing: a reader must not wait for the writers
        if (!fDb.Active() || !fLocked) return;
        // Drops the locks of all keys this storage holds, not just the current one. The connection
        // stays open, and the call may be repeated.
        TStmt st(fDb.CreateStatement(u"DELETE FROM REPOS_LOCK WHERE OWNER = :O"));
        st->BindText(u"O", fId);
        st->Step();
    }
    void CloseKey() override { fKeyId = 0; }
    bool CloseStorage() override {
        if (fKeyId == 0) return false;
        TStmt st(fDb.CreateStatement(u"SELECT PARENT_ID FROM REPOS_KEY WHERE ID = :I"));
        st->BindInt64(u"I", fKeyId);
        // Moves up one level; a key deleted meanwhile leads to the root. The answer is false only
        // when the root was current already.
        fKeyId = st->Step() ? st->ColumnAsInt64(0) : 0;
        return true;
    }
    bool CreateKey(const String& AKey) override { return WalkMaking(AKey, true) >= 0; }
    bool DeleteKey(const String& AKey) override {
        // An empty path means the current key, which is then deleted with everything below it.
        const Int64 id = Walk(AKey, false);
        if (id <= 0) return false; // the root itself stays
        // The number is written into the text because ExecSQL binds no parameters. As a common
        // table expression it heads each of the three SQLite deletions below.
        const String tree = u"WITH RECURSIVE T(ID) AS (SELECT " + IntToStr(id) +
                            u" UNION ALL SELECT K.ID FROM REPOS_KEY K JOIN T ON K.PARENT_ID = T.ID) ";
        TSavepoint sp(fDb);
        if (fDb.Firebird()) {
            // the tree's keys, gathered level by level
            std::vector<Int64> keys{id};
            // The list grows while it is walked, hence the index: push_back may move the elements
            // and would invalidate iterators. If 5 has the children 6 and 7, and 7 has 8, the list
            // becomes 5, 6, 7, 8.
            for (size_t at = 0; at < keys.size(); ++at) {
                TStmt st(fDb.CreateStatement(u"SELECT ID FROM REPOS_KEY WHERE PARENT_ID = :P"));
                st->BindInt64(u"P", keys[at]);
                while (st->Step()) keys.push_back(st->ColumnAsInt64(0));
            }
            for (const char16_t* table : {u"REPOS_VALUE WHERE KEY_ID", u"REPOS_LOCK WHERE KEY_ID", u"REPOS_KEY WHERE ID"}) {
                TStmt st(fDb.CreateStatement(u"DELETE FROM " + String(table) + u" = :I"));
                for (Int64 key : keys) {
                    st->BindInt64(u"I", key);
                    st->Step();
                    // Makes the statement ready for the next key; it is prepared once for each
                    // table.
                    st->Reset();
                }
            }
        } else {
            fDb.ExecSQL(tree + u"DELETE FROM REPOS_VALUE WHERE KEY_ID IN (SELECT ID FROM T)");
            fDb.ExecSQL(tree + u"DELETE FROM REPOS_LOCK WHERE KEY_ID IN (SELECT ID FROM T)");
            // The keys go last, because the two deletions before find the tree through these rows.
            // With the keys gone, the values and locks of the descendants would stay behind.
            fDb.ExecSQL(tree + u"DELETE FROM REPOS_KEY WHERE ID IN (SELECT ID FROM T)");
        }
        Touch();
        sp.Release();
        // The current key may have been inside the deleted tree, and must not go on pointing at a
        // number that a later key might get.
        if (fKeyId > 0 && !KeyIdExists(fKeyId)) fKeyId = 0;
        return true;
    }
    bool DeleteValue(const String& AName) override {
        if (fDb.Firebird() && AName.size() > CMaxKeyName) return false;
        TStmt st(fDb.CreateStatement(u"DELETE FROM REPOS_VALUE WHERE KEY_ID = :K AND NAME = :N"));
        st->BindInt64(u"K", ValueKey(fKeyId));
        st->BindText(u"N", AName);
        st->Step();
        // A missing value leaves the stamp alone, so nobody who watches it reloads for nothing.
        if (st->Changes() == 0) return false;
        Touch();
        return true;
    }
    bool GetDataInfo(const String& AValueName, Variant& AValue) override {
        TQxStorageDataType kind;
        Integer size;
        if (!Info(ValueKey(fKeyId), AValueName, kind, size)) return false;
        // Two numbers, the kind and the size: an integer value gives 6 and 4. When the value is
        // missing AValue is not touched.
        AValue = VarArrayOf({Variant(static_cast<Integer>(kind)), Variant(size)});
        return true;
    }
    Integer GetDataSize(const String& AValueName) override {
        TQxStorageDataType kind;
        Integer size;
        // -1 says that the value is missing; 0 is the size of a stored null or of empty data.
        return Info(ValueKey(fKeyId), AValueName, kind, size) ? size : -1;
    }
    TQxStorageDataType GetDataType(const String& AValueName) override {
        TQxStorageDataType kind;
        Integer size;
        // A stored null has the kind qxUnknown too, so this answer alone does not tell it from a
        // missing value; ValueExists does.
        return Info(ValueKey(fKeyId), AValueName, kind, size) ? kind : qxUnknown;
    }
    bool GetKeyInfo(Variant& AValue) override {
        Integer subKeys = 0, maxSubKey = 0, values = 0, maxValue = 0, maxData = 0;
        {
            TStmt st(fDb.CreateStatement(fDb.Sql(
                u"SELECT COUNT(*), COALESCE(MAX(LENGTH(NAME)), 0) FROM REPOS_KEY WHERE ROOT = :R AND PARENT_ID = :P",
                u"SELECT COUNT(*), COALESCE(MAX(CHAR_LENGTH(NAME)), 0) FROM REPOS_KEY WHERE ROOT = :R AND PARENT_ID = :P")));
            st->BindInteger(u"R", fRoot);
            st->BindInt64(u"P", fKeyId);
            if (st->Step()) {
                subKeys = st->ColumnAsInteger(0);
                maxSubKey = st->ColumnAsInteger(1);
            }
        }
        TStringList names;
        GetValueNames(&names);
        values = names.Count();
        // The lengths are measured value by value through GetDataSize, so texts count two bytes
        // for each UTF-16 unit and the call costs queries for every value.
        for (Integer i = 0; i < names.Count(); ++i) {
            maxValue = std::max(maxValue, static_cast<Integer>(names.Strings(i).size()));
            maxData = std::max(maxData, GetDataSize(names.Strings(i)));
        }
        AValue = VarArrayOf({Variant(subKeys), Variant(maxSubKey), Variant(values), Variant(maxValue), Variant(maxData)});
        return true;
    }
    void GetKeyNames(TStrings* AStrings) override { KeyNames(fKeyId, AStrings); }
    String GetStringOfType(TQxStorageDataType AValue) override {
        static const char16_t* const names[] = {u"qxUnknown", u"qxCurrency", u"qxBinary",    u"qxBoolean", u"qxDateTime",
                                                u"qxFloat",   u"qxInteger",  u"qxAnsiString", u"qxString"};
        // The names stand in the order of the enumeration, whose number is the index. A kind
        // beyond qxString gives an empty text.
        return AValue <= qxString ? String(names[AValue]) : String();
    }
    void GetValueNames(TStrings* AStrings) override { ValueNames(fKeyId, AStrings); }
    bool HasSubKeys() override {
        TStmt st(fDb.CreateStatement(u"SELECT 1 FROM REPOS_KEY WHERE ROOT = :R AND PARENT_ID = :P"));
        st->BindInteger(u"R", fRoot);
        st->BindInt64(u"P", fKeyId);
        return st->Step();
    }
    // Zero counts as found, since it is the root's number.
    bool KeyExists(const String& AKey) override { return Walk(AKey, false) >= 0; }
    // Reads the typed form that SaveKey writes as well as plain "name=value" files. Everything
    // happens inside one savepoint, so each early return undoes the keys and values loaded so far,
    // and a faulty file leaves the tree as it was.
    bool LoadKey(const String& AFileName) override {
        std::ifstream in(ToUtf8(AFileName), std::ios::binary);
        if (!in) return false;
        std::string line;
        bool first = true, typed = false;
        Int64 key = fKeyId;
        TSavepoint sp(fDb);
        while (std::getline(in, line)) {
            // getline cuts at the line feed only, so the carriage return of a "\r\n" ending is
            // still there and would spoil the comparison with the header.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (first) {
                // A UTF-8 byte order mark is dropped first, or the header would not be recognised.
                // The header starts with ";" and so is passed over below like any other remark.
                if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
                typed = line == CTypedHeader;
                first = false;
            }
            // The trimmed copy serves only to recognise blank lines, remarks and sections. Typed
            // values are cut from the untrimmed line, so blanks at their ends survive.
            const std::string t = TrimAscii(line);
            if (t.empty() || t[0] == ';') continue;
            if (t[0] == '[' && t.back() == ']') {
                const std::vector<String> path = SplitPath(FromUtf8(t.substr(1, t.size() - 2)));
                // Each section starts again from the key that was current at the call, not from
                // the previous section, so a saved tree can be loaded below any key. "[\]" has no
                // parts and means the current key itself.
                key = fKeyId;
                for (const String& name : path)
                    if ((key = Child(key, name, true)) < 0) return false; // a name the storage refuses
                continue;
            }
            const size_t eq = typed ? NameEnd(line) : line.find('=');
            if (eq == std::string::npos) {
                // A typed file must be well formed to the last line, while a line without "=" in a
                // plain file is passed over.
                if (typed) return false;
                continue;
            }
            String name;
            Variant value;
            if (typed) {
                if (!Unescape(line.substr(0, eq), name) || !DecodeValue(line.substr(eq + 1), value)) return false;
            } else {
                // Plain files carry no types: "Size = 10" stores the text "10" under the name
                // "Size".
                name = FromUtf8(TrimAscii(line.substr(0, eq)));
                value = Variant(FromUtf8(TrimAscii(line.substr(eq + 1))));
            }
            if (name.empty()) continue;
            Store(ValueKey(key), name, value);
        }
        // One stamp for the whole file, inside the same transaction, so no reader sees the new
        // values with the old stamp.
        Touch();
        sp.Release();
        return true;
    }
    // The answer is true when this storage holds the lock afterwards. AWasUnLocked is true only
    // when this very call took it, so a caller locking a second time can tell that it should leave
    // the release to the first.
    bool LockKey(bool& AWasUnLocked) override {
        AWasUnLocked = false;
        const Int64 key = ValueKey(fKeyId);
        // Set before the attempt, so that Close cleans up even when the insertion ends in an
        // exception whose outcome is unclear.
        fLocked = true;
        Integer made = 0;
        try {
            // Both statements insert only if the key has no row yet, so testing and taking cannot
            // be split by another storage. RDB$DATABASE is Firebird's one-row system table and
            // merely gives MERGE a single row to work from.
            TStmt st(fDb.CreateStatement(fDb.Sql(u"INSERT OR IGNORE INTO REPOS_LOCK (KEY_ID, OWNER) VALUES (:K, :O)",
                                                 u"MERGE INTO REPOS_LOCK L USING RDB$DATABASE ON L.KEY_ID = :K"
                                                 u" WHEN NOT MATCHED THEN INSERT (KEY_ID, OWNER) VALUES (:K, :O)")));
            st->BindInt64(u"K", key);
            st->BindText(u"O", fId);
            st->Step();
            made = st->Changes();
        } catch (const Exception&) {
            // another storage locked the key at the same moment
            if (!fDb.Firebird()) throw;
        }
        if (made > 0) {
            AWasUnLocked = true;
            return true;
        }
        TStmt st(fDb.CreateStatement(u"SELECT OWNER FROM REPOS_LOCK WHERE KEY_ID = :K"));
        st->BindInt64(u"K", key);
        // Nothing was inserted, so a row was there already: it is a success if the owner is this
        // storage and a refusal if it is another one. A row released in between gives false too,
        // and the caller may simply ask again.
        return st->Step() && st->ColumnAsText(0) == fId;
    }
    bool MoveKey(const String& AnOldName, const String& ANewName, bool ADelete) override {
        const Int64 source = Walk(AnOldName, false);
        // The source must exist and cannot be the root, and the target must not exist yet; nothing
        // is ever merged into an existing key.
        if (source <= 0 || Walk(ANewName, false) >= 0) return false;
        std::vector<String> target = SplitPath(ANewName);
        if (target.empty()) return false;
        const String last = target.back();
        target.pop_back();
        TSavepoint sp(fDb);
        // SplitPath dropped the leading backslash, so the starting point is chosen here in the
        // same way as in Walk.
        Int64 parent = (!ANewName.empty() && ANewName[0] == u'\\') ? 0 : fKeyId;
        for (const String& name : target)
            if ((parent = Child(parent, name, true)) < 0) return false;
        // Climbs from the target's parent to the root. If the source lies on that way, CopyTree
        // would find its own copy among the children and go on without end. Returning here also
        // rolls back the parents made above.
        for (Int64 p = parent; p > 0; p = ParentOf(p))
            if (p == source) return false; // into itself
        const Int64 copy = Child(parent, last, true);
        if (copy < 0) return false;
        CopyTree(source, copy);
        if (ADelete) {
            // DeleteKey gets an absolute path and works with the root as current key. Afterwards
            // the old position is restored if it survived; if it lay in the moved tree the cursor
            // goes to the root and does not follow the copy.
            const Int64 keep = fKeyId;
            fKeyId = 0;
            DeleteKey(PathOf(source));
            fKeyId = KeyIdExists(keep) ? keep : 0;
        }
        Touch();
        sp.Release();
        return true;
    }
    void Open(const String& AMachineName, const String& AUserName) override {
        // Only remembers the two names for their getters; the connection is open since
        // construction.
        fMachine = AMachineName;
        fUser = AUserName;
    }
    bool OpenKey(const String& AKey, bool ACanCreate) override {
        const Int64 id = WalkMaking(AKey, ACanCreate);
        if (id < 0) return false;
        // The current key changes only on success, so a failed OpenKey leaves the cursor where it
        // was.
        fKeyId = id;
        return true;
    }
    Variant ReadData(const String& AName) override { return Load(ValueKey(fKeyId), AName); }
    void ReadValues(const String& ANames, Variant& AValues) override { ReadInto(fKeyId, ANames, AValues); }
    bool ReadValuesEx(const String& AKey, bool ACanCreate, bool AStayIn, const String& ANames, Variant& AValues) override {
        const Int64 id = WalkMaking(AKey, ACanCreate);
        if (id < 0) return false;
        // The cursor moves as soon as the key is found, so a false answer caused by a missing
        // value still leaves it at the new key. AValues then holds whatever could be read.
        if (AStayIn) fKeyId = id;
        return ReadInto(id, ANames, AValues);
    }
    bool RenameStorage(const String& AnOldName, const String& ANewName) override {
        const Int64 id = Walk(AnOldName, false);
        // The new name is a single name and not a path, so a backslash is refused.
        if (id <= 0 || ANewName.empty() || ANewName.size() > CMaxKeyName || ANewName.find(u'\\') != String::npos)
            return false;
        const Int64 other = FindChild(ParentOf(id), ANewName);
        // Finding the key itself is allowed; otherwise a name could not be changed to one that its
        // collation counts as equal, such as another letter case.
        if (other >= 0 && other != id) return false;
        // The number stays the same, so values, subkeys, locks and open cursors remain attached
        // without being touched.
        TStmt st(fDb.CreateStatement(u"UPDATE REPOS_KEY SET NAME = :N WHERE ID = :I"));
        st->BindText(u"N", ANewName);
        st->BindInt64(u"I", id);
        st->Step();
        Touch();
        return true;
    }
    bool RenameValue(const String& AnOldName, const String& ANewName) override {
        const Int64 key = ValueKey(fKeyId);
        TQxStorageDataType kind;
        Integer size;
        if (ANewName.empty() || !Info(key, AnOldName, kind, size)) return false;
        // Another value with the new name blocks the change, but a mere change of letter case
        // would find the value itself and is let through.
        if (AnsiCompareText(AnOldName, ANewName) != 0 && Info(key, ANewName, kind, size)) return false;
        // An update keeps the row's place, so the value stays where it was in the list of names,
        // unlike one written anew.
        TStmt st(fDb.CreateStatement(u"UPDATE REPOS_VALUE SET NAME = :M WHERE KEY_ID = :K AND NAME = :N"));
        st->BindText(u"M", ANewName);
        st->BindInt64(u"K", key);
        st->BindText(u"N", AnOldName);
        st->Step();
        Touch();
        return true;
    }
    bool SaveKey(const String& AFileName) override {
        std::ostringstream out;
        out << CTypedHeader << "\r\n";
        // The text is complete before the file is opened, because opening empties it: an error
        // while reading the tree leaves an older export intact.
        SaveTree(out, fKeyId, String());
        std::ofstream f(ToUtf8(AFileName), std::ios::binary | std::ios::trunc);
        if (!f) return false;
        const std::string text = out.str();
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
        // The flush brings out write errors, such as a full disk, that would otherwise show only
        // when the file closes.
        return static_cast<bool>(f.flush());
    }
    bool UnLockKey() override {
        TStmt st(fDb.CreateStatement(u"DELETE FROM REPOS_LOCK WHERE KEY_ID = :K AND OWNER = :O"));
        // The owner is part of the condition, so another storage's lock stays and the answer is
        // false.
        st->BindInt64(u"K", ValueKey(fKeyId));
        st->BindText(u"O", fId);
        st->Step();
        return st->Changes() > 0;
    }
    bool ValueExists(const String& AName) override {
        TQxStorageDataType kind;
        Integer size;
        return Info(ValueKey(fKeyId), AName, kind, size);
    }
    void WriteData(const String& AName, const Variant& ABuffer) override {
        TSavepoint sp(fDb);
        // Checked inside the savepoint: outside it the key could still vanish between the test and
        // the write.
        RequireKey(fKeyId, AName);
        Store(ValueKey(fKeyId), AName, ABuffer);
        Touch();
        sp.Release();
    }
    void WriteValues(const String& ANames, const Variant& AValues) override { WriteFrom(fKeyId, ANames, AValues); }
    bool WriteValuesEx(const String& AKey, bool ACanCreate, bool AStayIn, const String& ANames,
                       const Variant& AValues) override {
        // one transaction for the key and its values
        TSavepoint sp(fDb);
        // WalkMaking and WriteFrom open savepoints of their own, which nest in this one. If a
        // value is refused, the keys just made for it disappear as well.
        const Int64 id = WalkMaking(AKey, ACanCreate);
        if (id < 0) return false;
        WriteFrom(id, ANames, AValues);
        sp.Release();
        // Moved only after the release, or the cursor could point at a key that was rolled back.
        if (AStayIn) fKeyId = id;
        return true;
    }
    TBytes GetStorageBytes() override {
        // a Firebird database is the server's file: here when the server runs on this machine
        std::ifstream in(ToUtf8(fDb.FileName()), std::ios::binary);
        // A file that cannot be opened gives no bytes and no error.
        return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void SetTimestamp(const TGUID& AValue) override {
        TStmt st(fDb.CreateStatement(InfoWrite()));
        st->BindText(u"D", GUIDToString(AValue));
        st->Step();
    }
    TGUID GetTimestamp() override {
        TStmt st(fDb.CreateStatement(u"SELECT DATA FROM REPOS_INFO WHERE NAME = 'TIMESTAMP'"));
        // A tree that was never stamped gives the zero GUID. Stamps can only be compared for
        // equality; they have no order.
        return st->Step() ? StringToGUID(st->ColumnAsText(0)) : TGUID{};
    }

private:
    // Nested writes of one operation: a savepoint, rolled back unless released. Outside a transaction
    // the writes take the connection's turn and begin as a writer at once, so that what they read
    // cannot go stale before they write.
    class TSavepoint {
    public:
        // The turn comes first, before the state of the transaction is looked at. Nested scopes on
        // the same connection ask for it again, so WriteTurn has to allow that. It is given back
        // when the member is destroyed, which is after the commit or rollback.
        explicit TSavepoint(TReposDb& ADb) : fDb(ADb), fTurn(ADb.Connection().WriteTurn()) {
            fOwn = !fDb.Connection().InTransaction();
            if (fOwn)
                fDb.Connection().StartTransaction();
            else
                fDb.ExecSQL(u"SAVEPOINT REPOS_WRITE");
        }
        ~TSavepoint() {
            if (fOpen) try {
                    if (fOwn)
                        fDb.Connection().Rollback();
                    else {
                        // Rolling back to a savepoint undoes the changes but leaves the savepoint
                        // itself open, so it has to be released as well.
                        fDb.ExecSQL(u"ROLLBACK TO SAVEPOINT REPOS_WRITE");
                        fDb.ExecSQL(u"RELEASE SAVEPOINT REPOS_WRITE");
                    }
                } catch (...) {
                }
        }
        void Release() {
            if (fOwn)
                fDb.Connection().Commit();
            else
                fDb.ExecSQL(u"RELEASE SAVEPOINT REPOS_WRITE");
            // Cleared last: if the commit throws, the scope still counts as open and the
            // destructor rolls back.
            fOpen = false;
        }

    private:
        TReposDb& fDb;
        std::unique_ptr<THostWriteTurn> fTurn;
        bool fOwn = false;
        bool fOpen = true;
    };

    String InfoWrite() const {
        return fDb.Sql(u"INSERT OR REPLACE INTO REPOS_INFO (NAME, DATA) VALUES ('TIMESTAMP', :D)",
                       u"UPDATE OR INSERT INTO REPOS_INFO (NAME, DATA) VALUES ('TIMESTAMP', :D) MATCHING (NAME)");
    }
    void EnsureSchema() {
        if (!fDb.Firebird()) {
            for (const char16_t* sql : CStorageSchema) fDb.ExecSQL(sql);
            return;
        }
        // Each entry pairs a name with the statement that creates it. The name is looked up in
        // Firebird's system tables first, sequences in one and tables in the other.
        for (const auto& table : CFirebirdSchema) {
            const String probe = table[0] == String(u"REPOS_SEQ")
                                     ? u"SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :N"
                                     : u"SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N";
            auto exists = [&] {
                TStmt st(fDb.CreateStatement(probe));
                st->BindText(u"N", table[0]);
                return st->Step();
            };
            if (exists()) continue;
            try {
                fDb.ExecSQL(table[1]);
            } catch (const Exception&) {
                // Two connections may both find the table missing, and the slower one's creation
                // then fails. Looking again tells this harmless case from a real error, which is
                // passed on.
                if (!exists()) throw; // another connection made it meanwhile
            }
        }
    }
    // Writes a fresh GUID over the single TIMESTAMP row. Callers that hold a savepoint call it
    // before the release, so that change and stamp become visible together.
    void Touch() {
        TStmt st(fDb.CreateStatement(InfoWrite()));
        st->BindText(u"D", GUIDToString(CreateGUID()));
        st->Step();
    }
    Int64 FindChild(Int64 AParent, const String& AName) {
        // no stored name is longer (and Firebird refuses to compare a longer text with its column)
        if (AName.size() > CMaxKeyName) return -1;
        TStmt st(fDb.CreateStatement(u"SELECT ID FROM REPOS_KEY WHERE ROOT = :R AND PARENT_ID = :P AND NAME = :N"));
        st->BindInteger(u"R", fRoot);
        st->BindInt64(u"P", AParent);
        st->BindText(u"N", AName);
        // A missing child is -1 because 0 already means the root.
        return st->Step() ? st->ColumnAsInt64(0) : -1;
    }
    // The child named so, made when ACreate is set (else -1 when missing).
    Int64 Child(Int64 AParent, const String& AName, bool ACreate) {
        Int64 id = FindChild(AParent, AName);
        if (id >= 0 || !ACreate) return id;
        // FindChild answers -1 for a name that is too long just as for a missing one, so the
        // length is tested again before inserting. SQLite itself does not enforce the length in
        // VARCHAR(255).
        if (AName.size() > CMaxKeyName) return -1;
        TStmt st(fDb.CreateStatement(fDb.Sql(u"INSERT INTO REPOS_KEY (ROOT, PARENT_ID, NAME) VALUES (:R, :P, :N)",
                                             u"INSERT INTO REPOS_KEY (ID, ROOT, PARENT_ID, NAME)"
                                             u" VALUES (NEXT VALUE FOR REPOS_SEQ, :R, :P, :N) RETURNING ID")));
        st->BindInteger(u"R", fRoot);
        st->BindInt64(u"P", AParent);
        st->BindText(u"N", AName);
        if (fDb.Firebird()) {
            // RETURNING delivers the new number as a result row, so here a step without a row
            // means failure.
            if (!st->Step()) throw TError(u"A key was not made: " + AName);
            id = st->ColumnAsInt64(0);
        } else {
            st->Step();
            // Must follow the insertion directly: another insertion on this connection would
            // replace the number.
            id = fDb.Connection().SQLiteDb()->LastInsertRowID();
        }
        // Tells WalkMaking that the tree changed; an existing key leaves it alone.
        fMade = true;
        return id;
    }
    // Walk in one transaction, stamping the tree when a key was made.
    Int64 WalkMaking(const String& AKey, bool ACreate) {
        // A mere lookup opens no transaction and takes no write turn, so readers do not queue
        // behind writers.
        if (!ACreate) return Walk(AKey, false);
        TSavepoint sp(fDb);
        // Cleared for each walk, since Child only ever sets it.
        fMade = false;
        const Int64 id = Walk(AKey, true);
        if (fMade) Touch();
        sp.Release();
        return id;
    }
    // The key of a path (absolute, or relative to the current key); -1 when missing and not made.
    Int64 Walk(const String& AKey, bool ACreate) {
        Int64 id = (!AKey.empty() && AKey[0] == u'\\') ? 0 : fKeyId;
        // nothing is made below a current key another connection deleted
        if (ACreate && id > 0 && !KeyIdExists(id)) return -1;
        // Each answer is the parent for the next name: "\A\B" goes from 0 to the number of A and
        // from there to that of B. A path without names returns its starting point.
        for (const String& name : SplitPath(AKey))
            if ((id = Child(id, name, ACreate)) < 0) return -1;
        return id;
    }
    Int64 ParentOf(Int64 AId) {
        TStmt st(fDb.CreateStatement(u"SELECT PARENT_ID FROM REPOS_KEY WHERE ID = :I"));
        st->BindInt64(u"I", AId);
        // A missing row gives 0 like a key directly below the root, so loops that climb come to an
        // end in either case.
        return st->Step() ? st->ColumnAsInt64(0) : 0;
    }
    String PathOf(Int64 AId) {
        // Borrows the cursor for Get_CurrentPath and puts it back, also undoing the reset to 0
        // which that method makes when a row is missing.
        const Int64 keep = fKeyId;
        fKeyId = AId;
        const String r = Get_CurrentPath();
        fKeyId = keep;
        return r;
    }
    bool KeyIdExists(Int64 AId) {
        TStmt st(fDb.CreateStatement(u"SELECT 1 FROM REPOS_KEY WHERE ID = :I"));
        st->BindInt64(u"I", AId);
        return st->Step();
    }
    // Another connection may have deleted the key since it was opened: values written under its number would
    // be reached by no path (and would turn up again under a key made later with the same number).
    void RequireKey(Int64 AKeyId, const String& AName) {
        if (AKeyId > 0 && !KeyIdExists(AKeyId))
            throw TError(u"The key was deleted meanwhile; the value was not written: " + AName);
    }
    // Values of a root key live under the negative root number, so that roots keep their values apart.
    Int64 ValueKey(Int64 AKeyId) const { return AKeyId == 0 ? -1 - fRoot : AKeyId; }
    void KeyNames(Int64 AKeyId, TStrings* AList) {
        QX_ASSERT(AList);
        AList->Clear();
        // Sorting by number lists the keys in the order they were made.
        TStmt st(fDb.CreateStatement(u"SELECT NAME FROM REPOS_KEY WHERE ROOT = :R AND PARENT_ID = :P ORDER BY ID"));
        st->BindInteger(u"R", fRoot);
        st->BindInt64(u"P", AKeyId);
        while (st->Step()) AList->Add(st->ColumnAsText(0));
    }
    void ValueNames(Int64 AKeyId, TStrings* AList) {
        QX_ASSERT(AList);
        AList->Clear();
        // Takes the plain key number and turns it into the value number itself, whereas Info, Load
        // and Store expect the result of ValueKey. Rewriting a value gives it a new rowid in
        // SQLite and a new ORD in Firebird, so in both it moves to the end of the list.
        TStmt st(fDb.CreateStatement(fDb.Sql(u"SELECT NAME FROM REPOS_VALUE WHERE KEY_ID = :K ORDER BY rowid",
                                             u"SELECT NAME FROM REPOS_VALUE WHERE KEY_ID = :K ORDER BY ORD")));
        st->BindInt64(u"K", ValueKey(AKeyId));
        while (st->Step()) AList->Add(st->ColumnAsText(0));
    }
    bool Info(Int64 AKey, const String& AName, TQxStorageDataType& AKind, Integer& ASize) {
        // Firebird keeps value names to their column's length, and refuses to compare a longer one
        if (fDb.Firebird() && AName.size() > CMaxKeyName) return false;
        // In SQLite LENGTH counts characters for a text but bytes for a blob, hence the cast. The
        // outputs are set only when the value exists.
        TStmt st(fDb.CreateStatement(fDb.Sql(u"SELECT KIND, LENGTH(CAST(DATA AS BLOB)) FROM REPOS_VALUE WHERE KEY_ID = :K AND NAME = :N",
                                             u"SELECT KIND, OCTET_LENGTH(DATA) FROM REPOS_VALUE WHERE KEY_ID = :K AND NAME = :N")));
        st->BindInt64(u"K", AKey);
        st->BindText(u"N", AName);
        if (!st->Step()) return false;
        AKind = static_cast<TQxStorageDataType>(st->ColumnAsInteger(0));
        switch (AKind) {
            case qxBinary: ASize = st->ColumnAsInteger(1); break;
            case qxString:
            // Texts are measured as UTF-16, not as stored: "abc" takes 3 bytes in UTF-8 but counts
            // 6. This needs the text itself, so it is loaded by a second query.
            case qxAnsiString: ASize = static_cast<Integer>(Load(AKey, AName).AsString().size() * 2); break;
            case qxBoolean: ASize = 2; break;
            case qxInteger: ASize = 4; break;
            case qxUnknown: ASize = 0; break;
            default: ASize = 8;
        }
        return true;
    }
    Variant Load(Int64 AKey, const String& AName) {
        if (fDb.Firebird() && AName.size() > CMaxKeyName) return Unassigned();
        TStmt st(fDb.CreateStatement(u"SELECT KIND, DATA FROM REPOS_VALUE WHERE KEY_ID = :K AND NAME = :N"));
        st->BindInt64(u"K", AKey);
        st->BindText(u"N", AName);
        // A missing value comes back unassigned and a stored null as Null. ReadInto relies on the
        // difference to report missing names.
        if (!st->Step()) return Unassigned();
        if (st->ColumnIsNull(1)) return Null();
        if (fDb.Firebird()) return FromBytes(static_cast<TQxStorageDataType>(st->ColumnAsInteger(0)), st->ColumnAsBlobBytes(1));
        switch (static_cast<TQxStorageDataType>(st->ColumnAsInteger(0))) {
            // Currency travels as its scaled integer and never through a floating number, so no
            // digit is lost.
            case qxCurrency: return VarFromCurrency(st->ColumnAsInt64(1));
            case qxBinary: return ArrayOfBytes(st->ColumnAsBlobBytes(1));
            case qxBoolean: return Variant(st->ColumnAsInteger(1) != 0);
            case qxDateTime: return VarFromDateTime(st->ColumnAsDouble(1));
            case qxFloat: return Variant(st->ColumnAsDouble(1));
            case qxInteger: {
                const Int64 v = st->ColumnAsInt64(1);
                // The narrower type is chosen by the number, not by what was written: 5 returns as
                // a 32-bit integer and 3000000000 as a 64-bit one, even if both were stored from
                // 64-bit variants.
                if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int>(v));
                return Variant(static_cast<long long>(v));
            }
            default: return Variant(st->ColumnAsText(1));
        }
    }
    void Store(Int64 AKey, const String& AName, const Variant& AValue) {
        // Expects a number from ValueKey, and leaves the savepoint, the check that the key exists
        // and the stamp to its callers.
        TStmt st(fDb.CreateStatement(fDb.Sql(u"INSERT OR REPLACE INTO REPOS_VALUE (KEY_ID, NAME, KIND, DATA) VALUES (:K, :N, :T, :D)",
                                             u"UPDATE OR INSERT INTO REPOS_VALUE (KEY_ID, NAME, KIND, DATA, ORD)"
                                             u" VALUES (:K, :N, :T, :D, NEXT VALUE FOR REPOS_SEQ) MATCHING (KEY_ID, NAME)")));
        st->BindInt64(u"K", AKey);
        st->BindText(u"N", AName);
        TQxStorageDataType kind = qxString;
        const TVarType t = AValue.VType();
        if (t == varEmpty || t == varNull) {
            // An unassigned value is stored as null, so it reads back as Null and the name exists
            // from then on.
            kind = qxUnknown;
            st->BindNull(u"D");
        } else if (VarIsArray(AValue)) {
            kind = qxBinary;
            // only a one-dimensional byte array is binary data; other arrays are refused as the stream does
            if (t != (varArray | varByte) || VarArrayDimCount(AValue) != 1)
                throw EVariantTypeCastError(u"Invalid variant type conversion");
            st->BindBlobAsBytes(u"D", BytesOfArray(AValue));
        } else if (t == varBoolean) {
            // Tested before VarIsOrdinal, which would accept a boolean too and store it as an
            // integer.
            kind = qxBoolean;
            st->BindInteger(u"D", AValue.AsBoolean() ? 1 : 0);
        } else if (t == varCurrency) {
            kind = qxCurrency;
            st->BindInt64(u"D", AValue.Data().VCurrency);
        } else if (t == varDate) {
            kind = qxDateTime;
            st->BindDouble(u"D", AValue.Data().VDate);
        } else if (t == varSingle || t == varDouble) {
            kind = qxFloat;
            st->BindDouble(u"D", AValue.AsDouble());
        } else if (VarIsOrdinal(AValue)) {
            kind = qxInteger;
            st->BindInt64(u"D", AValue.AsInt64());
        } else if (t == varString) {
            kind = qxAnsiString;
            st->BindText(u"D", AValue.AsString());
        } else
            st->BindText(u"D", AValue.AsString());
        st->BindInteger(u"T", static_cast<Integer>(kind));
        // Firebird's DATA is a blob, so the value bound above is replaced by its byte form. A null
        // stays bound as null and never reaches ToBytes.
        if (fDb.Firebird() && kind != qxUnknown) st->BindBlobAsBytes(u"D", ToBytes(kind, AValue));
        st->Step();
    }
    // Firebird's form of a value: its bytes, numbers in their shortest text that reads back exactly.
    static TBytes ToBytes(TQxStorageDataType AKind, const Variant& AValue) {
        std::string text;
        // The number 42 becomes the two characters "42" and 0.5 becomes "0.5"; binary data pass
        // unchanged. FromBytes needs the kind to read them back, so KIND and DATA must be written
        // together.
        switch (AKind) {
            case qxBinary: return BytesOfArray(AValue);
            case qxBoolean: text = AValue.AsBoolean() ? "1" : "0"; break;
            case qxCurrency: text = std::to_string(AValue.Data().VCurrency); break;
            case qxDateTime: text = DoubleText(AValue.Data().VDate); break;
            case qxFloat: text = DoubleText(AValue.AsDouble()); break;
            case qxInteger: text = std::to_string(AValue.AsInt64()); break;
            default: text = ToUtf8(AValue.AsString());
        }
        return TBytes(text.begin(), text.end());
    }
    static Variant FromBytes(TQxStorageDataType AKind, const TBytes& ABytes) {
        if (AKind == qxBinary) return ArrayOfBytes(ABytes);
        const std::string text(ABytes.begin(), ABytes.end());
        const char* b = text.data();
        const char* e = b + text.size();
        switch (AKind) {
            case qxBoolean: return Variant(text == "1");
            case qxCurrency: {
                // Preset because from_chars leaves its target alone when it cannot read a number;
                // such data then gives 0.
                Int64 v = 0;
                std::from_chars(b, e, v);
                return VarFromCurrency(v);
            }
            case qxDateTime:
            case qxFloat: {
                Double v = 0;
                std::from_chars(b, e, v);
                return AKind == qxFloat ? Variant(v) : VarFromDateTime(v);
            }
            case qxInteger: {
                Int64 v = 0;
                std::from_chars(b, e, v);
                if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int>(v));
                return Variant(static_cast<long long>(v));
            }
            default: return Variant(FromUtf8(text));
        }
    }
    bool ReadInto(Int64 AKeyId, const String& ANames, Variant& AValues) {
        const std::vector<String> names = SplitNames(ANames);
        const Integer n = static_cast<Integer>(names.size());
        // The caller's array is used again if it is a one-dimensional variant array that covers
        // the indexes 0 to n - 1; for "A;B" it must reach index 1. Anything else is replaced. The
        // values start at index 0 even when the lower bound is negative.
        if (!VarIsArray(AValues) || VarArrayDimCount(AValues) != 1 || VarArrayLowBound(AValues, 1) > 0 ||
            VarArrayHighBound(AValues, 1) < n - 1 || VarType(AValues) != (varArray | varVariant))
            AValues = VarArrayCreate({0, std::max(n - 1, 0)}, varVariant);
        bool all = true;
        for (Integer i = 0; i < n; ++i) {
            const Variant v = Load(ValueKey(AKeyId), names[static_cast<size_t>(i)]);
            // The slot is still filled with the unassigned value and reading goes on, so one
            // missing name costs only the true answer. A stored null does not count as missing.
            if (v.IsEmpty()) all = false;
            VarArrayPut(AValues, v, {i});
        }
        return all;
    }
    void WriteFrom(Int64 AKeyId, const String& ANames, const Variant& AValues) {
        const std::vector<String> names = SplitNames(ANames);
        if (names.empty()) return;
        // Refused before anything is written. Surplus values are ignored.
        if (!VarIsArray(AValues) || VarArrayHighBound(AValues, 1) - VarArrayLowBound(AValues, 1) + 1 < static_cast<Integer>(names.size()))
            throw EVariantError(u"Too few values for the names");
        // The first name takes the value at the array's own lower bound: in an array from 1 to 3
        // the names "A;B" take the elements 1 and 2.
        const Integer low = VarArrayLowBound(AValues, 1);
        TSavepoint sp(fDb);
        // All names share one key, so one test inside the savepoint is enough; the first name only
        // serves the message.
        RequireKey(AKeyId, names.front());
        for (size_t i = 0; i < names.size(); ++i)
            Store(ValueKey(AKeyId), names[i], VarArrayGet(AValues, {low + static_cast<Integer>(i)}));
        Touch();
        sp.Release();
    }
    void CopyTree(Int64 ASource, Int64 ATarget) {
        {
            // The database copies the values itself, in list order, so the copy lists them as the
            // source does. Plain key numbers are right here because MoveKey passes real keys only,
            // never the root. Locks are not copied.
            TStmt st(fDb.CreateStatement(fDb.Sql(u"INSERT OR REPLACE INTO REPOS_VALUE (KEY_ID, NAME, KIND, DATA)"
                                                 u" SELECT :T, NAME, KIND, DATA FROM REPOS_VALUE WHERE KEY_ID = :S ORDER BY rowid",
                                                 u"MERGE INTO REPOS_VALUE V USING (SELECT NAME, KIND, DATA, ORD FROM REPOS_VALUE"
                                                 u" WHERE KEY_ID = :S) S ON V.KEY_ID = :T AND V.NAME = S.NAME"
                                                 u" WHEN MATCHED THEN UPDATE SET KIND = S.KIND, DATA = S.DATA,"
                                                 u" ORD = NEXT VALUE FOR REPOS_SEQ"
                                                 u" WHEN NOT MATCHED THEN INSERT (KEY_ID, NAME, KIND, DATA, ORD)"
                                                 u" VALUES (:T, S.NAME, S.KIND, S.DATA, NEXT VALUE FOR REPOS_SEQ)")));
            st->BindInt64(u"T", ATarget);
            st->BindInt64(u"S", ASource);
            st->Step();
        }
        // The names are gathered before the descent, so no query on REPOS_KEY is open while the
        // recursion inserts into that table. The caller must hold a savepoint, or a failure
        // halfway would leave a partial copy.
        TStringList names;
        KeyNames(ASource, &names);
        for (Integer i = 0; i < names.Count(); ++i)
            CopyTree(FindChild(ASource, names.Strings(i)), Child(ATarget, names.Strings(i), true));
    }
    std::string EncodeValue(const Variant& AValue, TQxStorageDataType AKind) {
        // A value is written as its kind's number, a colon and the data: the integer 42 gives
        // "6:42", true gives "3:1" and a null gives "0:". The numbers follow the enumeration, so
        // its order is part of the file format.
        std::string r = std::to_string(static_cast<int>(AKind)) + ":";
        if (AValue.IsNull() || AValue.IsEmpty()) return std::to_string(static_cast<int>(qxUnknown)) + ":";
        switch (AKind) {
            case qxCurrency: return r + std::to_string(AValue.AsCurrency());
            case qxBinary: return r + ToUtf8(QRLBuffer::BinToHex(BytesOfArray(AValue)));
            case qxBoolean: return r + (AValue.AsBoolean() ? "1" : "0");
            case qxDateTime: return r + DoubleText(AValue.AsDateTime());
            case qxFloat: return r + DoubleText(AValue.AsDouble());
            case qxInteger: return r + std::to_string(AValue.AsInt64());
            default: return r + Escape(AValue.AsString(), false);
        }
    }
    bool DecodeValue(const std::string& AText, Variant& AValue) {
        const size_t colon = AText.find(':');
        // Exactly one digit from 0 to 8 has to stand before the colon, which makes the cast below
        // valid and lets the data start at index 2.
        if (colon != 1 || AText[0] < '0' || AText[0] > '8') return false;
        const std::string data = AText.substr(2);
        const char* b = data.data();
        const char* e = b + data.size();
        switch (static_cast<TQxStorageDataType>(AText[0] - '0')) {
            case qxUnknown: AValue = Null(); return data.empty();
            case qxCurrency: {
                Int64 v = 0;
                // The number must use up the whole text, so "12x" is refused and does not pass as
                // 12.
                if (std::from_chars(b, e, v).ptr != e) return false;
                AValue = VarFromCurrency(v);
                return true;
            }
            case qxBinary: {
                if (data.size() % 2 != 0) return false;
                TBytes bytes(data.size() / 2);
                // Each byte is two hexadecimal digits: "0AFF" gives 10 and 255. Checking the end
                // of each pair catches a second character that is no digit.
                for (size_t i = 0; i < bytes.size(); ++i)
                    if (std::from_chars(b + 2 * i, b + 2 * i + 2, bytes[i], 16).ptr != b + 2 * i + 2) return false;
                AValue = ArrayOfBytes(bytes);
                return true;
            }
            case qxBoolean:
                if (data != "0" && data != "1") return false;
                AValue = Variant(data == "1");
                return true;
            case qxDateTime:
            case qxFloat: {
                Double v = 0;
                if (std::from_chars(b, e, v).ptr != e) return false;
                AValue = AText[0] - '0' == qxFloat ? Variant(v) : VarFromDateTime(v);
                return true;
            }
            case qxInteger: {
                Int64 v = 0;
                if (std::from_chars(b, e, v).ptr != e) return false;
                if (v >= INT32_MIN && v <= INT32_MAX) AValue = Variant(static_cast<int>(v));
                else AValue = Variant(static_cast<long long>(v));
                return true;
            }
            case qxAnsiString: {
                String s;
                if (!Unescape(data, s)) return false;
                // The two text kinds are built in different ways because Store tells them apart by
                // the variant's type alone.
                AValue = VarFromByteString(s);
                return true;
            }
            default: {
                String s;
                if (!Unescape(data, s)) return false;
                AValue = Variant(s);
                return true;
            }
        }
    }
    void SaveTree(std::ostringstream& AOut, Int64 AKeyId, const String& ARelative) {
        // Paths are written relative to the saved key, which itself appears as "[\]". LoadKey can
        // therefore put the tree under another key.
        AOut << "[" << ToUtf8(ARelative.empty() ? String(u"\\") : ARelative) << "]\r\n";
        TStringList names;
        ValueNames(AKeyId, &names);
        for (Integer i = 0; i < names.Count(); ++i) {
            TQxStorageDataType kind;
            Integer size;
            const String name = names.Strings(i);
            Info(ValueKey(AKeyId), name, kind, size);
            // The kind comes from the stored row, not from the loaded variant, so the file repeats
            // the kind the value was written with.
            AOut << Escape(name, true) << "=" << EncodeValue(Load(ValueKey(AKeyId), name), kind) << "\r\n";
        }
        // The list is used again, which is possible because the values are finished and KeyNames
        // clears it first.
        KeyNames(AKeyId, &names);
        for (Integer i = 0; i < names.Count(); ++i)
            SaveTree(AOut, FindChild(AKeyId, names.Strings(i)), ARelative + u"\\" + names.Strings(i));
    }

    // Members are destroyed from the last to the first, so the owner goes after everything that
    // may still use its connection.
    IPtr<IInterface> fOwner;
    std::unique_ptr<THostEngineConnection> fOwnConnection;
    TReposDb fDbOf;
    TReposDb& fDb;
    // Roots are numbered from the enumeration. ValueKey maps root 0 to -1 and root 2 to -3, so
    // that no root's values can meet those of a real key, whose numbers are positive.
    Integer fRoot = 0;
    Int64 fKeyId = 0;
    String fMachine;
    String fUser;
    // Made for each object, so two storages are different lock owners even in the same process.
    const String fId = QRLGuid::CreateNewPacked();
    bool fLocked = false;
    bool fMade = false;
};

// Adds no behaviour; it only lets a caller that asks for IQxServerComStorage find it.
class THostServerStorage : public THostStorage, public IQxServerComStorage {
    QX_CLASS(THostServerStorage, THostStorage)
    QX_INTERFACES(THostStorage, IQxServerComStorage)
public:
    using THostStorage::THostStorage;
};

// Storages handed back by their repositories, ready for the next one.
class THostLocalStorageCache : public TInterfacedObject, public IQxLocalStorageCache {
    QX_CLASS(THostLocalStorageCache, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxLocalStorageCache)
public:
    void GetStorage(IPtr<IQxComStorage>& AStorage) override {
        std::lock_guard<std::mutex> g(fLock);
        // With nothing in store AStorage is not changed, so the caller must look at it and make a
        // storage itself. One handed out leaves the list and has a single user; it comes with the
        // root and current key its last user left.
        if (fFree.empty()) return;
        AStorage = fFree.back();
        fFree.pop_back();
    }
    void ReturnStorage(const IPtr<IQxComStorage>& AStorage) override {
        if (!AStorage) return;
        std::lock_guard<std::mutex> g(fLock);
        // Beyond four the storage is not kept, and it ends when its last reference goes.
        if (fFree.size() < CMaxFree) fFree.push_back(AStorage);
    }

private:
    static constexpr size_t CMaxFree = 4;
    std::mutex fLock;
    std::vector<IPtr<IQxComStorage>> fFree;
};

class THostLocalStorageACe : public TInterfacedObject, public IQxLocalStorageACe {
    QX_CLASS(THostLocalStorageACe, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxLocalStorageACe)
public:
    IPtr<IQxLocalStorageCache> GetLocalStorageCache() override { return fCache; }

private:
    // Created with this object and shared by all who ask it.
    IPtr<IQxLocalStorageCache> fCache{new THostLocalStorageCache()};
};

class THostComponentFactory : public TInterfacedObject, public IQxComponentFactory {
    QX_CLASS(THostComponentFactory, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxComponentFactory)
public:
    THostComponentFactory(const String& ALocal, const String& AServer) : fLocal(ALocal), fServer(AServer) {}
    void CreateComponent(const TGUID& AClassID, IPtr<IInterface>& AComponent) override {
        AComponent = nullptr;
        // Each call opens a storage with a connection of its own. An unknown class identifier
        // leaves AComponent null and raises no error.
        if (AClassID == CLSID_QxLocalStorage) AComponent = Supports<IInterface>(NewHostStorage(fLocal, false));
        else if (AClassID == CLSID_QxServerStorage) AComponent = Supports<IInterface>(NewHostStorage(fServer, true));
    }

private:
    String fLocal;
    String fServer;
};

} // namespace

IPtr<IQxComStorage> NewHostStorage(const String& ADatabaseFile, bool AServer) {
    if (AServer) return IPtr<IQxComStorage>(new THostServerStorage(ADatabaseFile));
    return IPtr<IQxComStorage>(new THostStorage(ADatabaseFile));
}

IPtr<IQxComStorage> NewHostStorage(const IPtr<IInterface>& AOwner, THostEngineConnection& AConnection, const String& AFileName) {
    // Unlike the variant above it opens no connection, so its writes join a transaction already
    // running on AConnection.
    return IPtr<IQxComStorage>(new THostStorage(AOwner, AConnection, AFileName));
}

void RegisterHostStorageServices(const IPtr<IQxApplicationContext>& AContext, const String& ALocalDatabase,
                                 const String& AServerDatabase) {
    IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(AContext);
    QX_ASSERT(static_cast<bool>(internals));
    // Each service is registered under the identifier of its interface. The casts settle through
    // which base the pointer is passed on.
    internals->RegisterExtension(IQxComponentFactory::IID,
                                 IPtr<IInterface>(static_cast<IQxComponentFactory*>(new THostComponentFactory(ALocalDatabase, AServerDatabase))));
    internals->RegisterExtension(IQxLocalStorageACe::IID, IPtr<IInterface>(static_cast<IQxLocalStorageACe*>(new THostLocalStorageACe())));
}
