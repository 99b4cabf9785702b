// The host session's Firebird engine, over the client library's DSQL calls. The library (libfbclient) is
// loaded when the first Firebird database is opened, so that nothing needs it where Firebird is not used.
//
// Transactions: statements outside a session's transaction read in one read-only read-committed
// transaction the connection keeps (Firebird lets such a transaction hold back no garbage collection), and
// each write outside a transaction runs in a short transaction of its own, committed at once, as SQLite's
// autocommit does. A session's transaction is read committed and waits for a row another writer holds at
// most the busy time-out.
#include <dlfcn.h>
#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "backend/iDBTypes.h"
#include "backend/uHostEngine.h"
#include "platform/rtl/StrUtils.h"
#include "backend/Backend.Types.h"
#include "platform/rtl/NumText.h"

namespace {

// ---- the client library -------------------------------------------------------------------------------

struct TFbClient {
// Each pointer takes its type from the prototype in ibase.h, so a call is checked against the
// header although nothing links to the library. It stays null until FbClient fills it.
#define FB_FN(name) decltype(&::name) name = nullptr;
    FB_FN(isc_attach_database)
    FB_FN(isc_create_database)
    FB_FN(isc_detach_database)
    FB_FN(isc_drop_database)
    FB_FN(isc_start_multiple)
    FB_FN(isc_commit_transaction)
    FB_FN(isc_rollback_transaction)
    FB_FN(isc_dsql_allocate_statement)
    FB_FN(isc_dsql_prepare)
    FB_FN(isc_dsql_describe)
    FB_FN(isc_dsql_describe_bind)
    FB_FN(isc_dsql_execute2)
    FB_FN(isc_dsql_fetch)
    FB_FN(isc_dsql_free_statement)
    FB_FN(isc_dsql_sql_info)
    FB_FN(isc_open_blob2)
    FB_FN(isc_create_blob2)
    FB_FN(isc_get_segment)
    FB_FN(isc_put_segment)
    FB_FN(isc_close_blob)
    FB_FN(fb_interpret)
    FB_FN(isc_vax_integer)
#undef FB_FN
    String Failure;
};

// Loads the library once per process: the static is initialised on the first call, and other
// threads wait for it. A failure is kept as well, so a later call does not try again. The library
// handle is not closed here, because the pointers lead into it.
const TFbClient& FbClient() {
    static const TFbClient client = [] {
        TFbClient c;
        void* lib = nullptr;
        for (const char* name : {"libfbclient.so.2", "libfbclient.so"})
            if ((lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
        if (!lib) {
            // dlerror tells of the last attempt, so the message speaks of the second name.
            c.Failure = u"The Firebird client library (libfbclient) cannot be loaded: " + FromUtf8(::dlerror());
            return c;
        }
        bool whole = true;
        // A missing function clears the flag but does not stop the search; one message then covers
        // all of them.
        auto get = [&](auto& AFn, const char* AName) {
            AFn = reinterpret_cast<std::remove_reference_t<decltype(AFn)>>(::dlsym(lib, AName));
            if (!AFn) whole = false;
        };
// The list must match the one in TFbClient: a pointer declared there but not fetched here would
// stay null without Failure saying so.
#define FB_GET(name) get(c.name, #name);
        FB_GET(isc_attach_database)
        FB_GET(isc_create_database)
        FB_GET(isc_detach_database)
        FB_GET(isc_drop_database)
        FB_GET(isc_start_multiple)
        FB_GET(isc_commit_transaction)
        FB_GET(isc_rollback_transaction)
        FB_GET(isc_dsql_allocate_statement)
        FB_GET(isc_dsql_prepare)
        FB_GET(isc_dsql_describe)
        FB_GET(isc_dsql_describe_bind)
        FB_GET(isc_dsql_execute2)
        FB_GET(isc_dsql_fetch)
        FB_GET(isc_dsql_free_statement)
        FB_GET(isc_dsql_sql_info)
        FB_GET(isc_open_blob2)
        FB_GET(isc_create_blob2)
        FB_GET(isc_get_segment)
        FB_GET(isc_put_segment)
        FB_GET(isc_close_blob)
        FB_GET(fb_interpret)
        FB_GET(isc_vax_integer)
#undef FB_GET
        if (!whole) c.Failure = u"The Firebird client library (libfbclient) lacks functions this program needs";
        return c;
    }();
    return client;
}

// The way in for code that is about to call the library: it raises the stored failure, so no
// caller meets a null pointer. FirebirdClientAvailable asks FbClient instead, because it must not
// raise.
const TFbClient& Fb() {
    const TFbClient& c = FbClient();
    if (!c.Failure.empty()) throw TError(c.Failure);
    return c;
}

// One call's status vector. An error has 1 in the first entry and a code other than 0 in the
// second, so the zeroed vector reads as success. Cleanup after an error uses a second TStatus,
// since a call overwrites the vector it is given.
struct TStatus {
    ISC_STATUS Vector[20] = {};
    bool Failed() const { return Vector[0] == 1 && Vector[1] != 0; }
    ISC_STATUS Code() const { return Failed() ? Vector[1] : 0; }
    String Text() const {
        String text;
        const ISC_STATUS* p = Vector;
        char line[1024];
        // fb_interpret gives one message per call and moves p on, until it returns 0. Only the
        // local p moves, so the text can be asked for again.
        while (Fb().fb_interpret(line, sizeof line, &p) > 0) {
            if (!text.empty()) text += u"; ";
            text += FromUtf8(line);
        }
        return text.empty() ? String(u"Firebird error") : text;
    }
    void Check(const String& AWhat) const {
        if (Failed()) throw TError(AWhat + u": " + Text());
    }
};

// Day numbers of the system (days since 30 December 1899) and Firebird's (since 17 November 1858).
constexpr Integer cFbDateShift = 15018;
// 24 * 60 * 60 seconds times 10000 units make 864000000.
constexpr double cFbTimeUnits = 864000000.0; // ten-thousandths of a second a day

// Splits a day number into Firebird's date and time: 2.5 gives the date 2 + 15018 = 15020 and the
// time 432000000, which is noon. Taking the floor keeps the time part from being negative for days
// before the start: -1.25 becomes day -2 and 0.75.
void DayNumberToFb(Double AValue, ISC_DATE& ADate, ISC_TIME& ATime) {
    double day = std::floor(AValue);
    double units = std::round((AValue - day) * cFbTimeUnits);
    // Rounding can reach a full day, which is no valid time: a fraction of 0.9999999999 gives
    // 863999999.9 units, rounded to 864000000. It becomes midnight of the next day.
    if (units >= cFbTimeUnits) {
        day += 1;
        units = 0;
    }
    ADate = static_cast<ISC_DATE>(static_cast<Int64>(day) + cFbDateShift);
    ATime = static_cast<ISC_TIME>(units);
}

// The inverse of DayNumberToFb: 15020 and 432000000 give 2.5 again.
Double FbToDayNumber(ISC_DATE ADate, ISC_TIME ATime) {
    return static_cast<double>(ADate - cFbDateShift) + static_cast<double>(ATime) / cFbTimeUnits;
}

// ":NAME" parameters become "?"; string literals, quoted names and comments are copied as they are.
std::string PositionalSQL(const std::string& ASQL, std::vector<String>& ANames) {
    // One pass from left to right, with a branch for each kind of token. Each "?" written adds one
    // entry to ANames, so the entry's place is the parameter's number. A name used twice gets two
    // numbers: "A = :X OR B = :X" becomes "A = ? OR B = ?" with two entries ":X", and both must be
    // bound.
    std::string out;
    out.reserve(ASQL.size());
    const size_t n = ASQL.size();
    // Bytes with the high bit set belong to a name too, so a name with UTF-8 letters is not cut
    // inside a character.
    auto nameChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               (static_cast<unsigned char>(c) & 0x80);
    };
    for (size_t i = 0; i < n;) {
        const char c = ASQL[i];
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < n) {
                if (ASQL[j] == c) {
                    // A doubled quote stands for a quote inside the text and does not end it:
                    // 'it''s :X' is copied whole, and its :X is no parameter. A text that is never
                    // closed runs to the end.
                    if (j + 1 < n && ASQL[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            out.append(ASQL, i, j - i);
            i = j;
        } else if (c == '-' && i + 1 < n && ASQL[i + 1] == '-') {
            // The line break belongs to the comment; a comment on the last line ends with the
            // statement.
            size_t j = ASQL.find('\n', i);
            j = j == std::string::npos ? n : j + 1;
            out.append(ASQL, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < n && ASQL[i + 1] == '*') {
            size_t j = ASQL.find("*/", i + 2);
            j = j == std::string::npos ? n : j + 2;
            out.append(ASQL, i, j - i);
            i = j;
        } else if (c == ':' && i + 1 < n && ASQL[i + 1] == '"') {
            // The quoted form, for names with other characters: :"My Name" is recorded as ":My
            // Name", without the quotes.
            size_t j = ASQL.find('"', i + 2);
            if (j == std::string::npos) j = n - 1;
            ANames.push_back(u":" + FromUtf8(ASQL.substr(i + 2, j - i - 2)));
            out += '?';
            i = j + 1;
        } else if (c == ':' && i + 1 < n && nameChar(ASQL[i + 1]) && !(ASQL[i + 1] >= '0' && ASQL[i + 1] <= '9')) {
            // A digit cannot begin a name, so "1:2" keeps its colon, while ":A1" is a name.
            size_t j = i + 1;
            while (j < n && nameChar(ASQL[j])) ++j;
            ANames.push_back(FromUtf8(ASQL.substr(i, j - i)));
            out += '?';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// An XSQLDA is a header followed by a varying number of XSQLVAR entries, so its memory is a byte
// vector of computed size. A pointer from Da holds only until the next Resize.
struct TSqlda {
    std::vector<char> Memory;
    XSQLDA* Da() { return reinterpret_cast<XSQLDA*>(Memory.data()); }
    void Resize(short ACount) {
        // sqln is the room for entries and sqld the number the engine reports; a statement with
        // more than fits must be described again after a Resize. Resize zeroes the entries, so
        // descriptions and buffer pointers in them are lost.
        const short n = std::max<short>(ACount, 1);
        Memory.assign(XSQLDA_LENGTH(n), 0);
        Da()->version = SQLDA_VERSION1;
        Da()->sqln = n;
    }
};

class TFbConnection;

// A statement's slot for one value: its buffer and null flag.
struct TSlot {
    // The XSQLVAR's sqldata points into this vector, so whoever assigns it must set sqldata again.
    std::vector<char> Data;
    // 0 for a value and -1 for NULL; sqlind points here.
    short Null = 0;
    // a blob's bytes, written in the transaction the statement runs in
    bool BlobPending = false;
    // Stays after a run, so running the statement again writes the same bytes as a new blob.
    std::string Blob;
};

// A prepared statement with its buffers. The first Step runs it, later ones move on, and Reset
// makes it ready to run again. It keeps a reference to its connection and uses it when it is
// destroyed, so it must go before the connection does.
class TFbStatement : public THostStatement {
public:
    TFbStatement(TFbConnection& AConnection, const String& ASQL);
    ~TFbStatement() override;
    Integer ParamCount() override { return static_cast<Integer>(fNames.size()); }
    String ParamName(Integer AIndex) override { return fNames.at(static_cast<size_t>(AIndex - 1)); }
    void BindNull(Integer AIndex) override;
    void BindText(Integer AIndex, const String& AValue) override;
    void BindInt64(Integer AIndex, Int64 AValue) override;
    void BindDouble(Integer AIndex, Double AValue) override;
    void BindBytes(Integer AIndex, const TBytes& AValue) override;
    bool Step() override;
    void Reset() override;
    void ClearBindings() override;
    Integer ColumnCount() override { return fOut.Da()->sqld; }
    String ColumnName(Integer AIndex) override {
        const XSQLVAR& v = Col(AIndex);
        // The alias is a fixed array with a separate length, so it is not read as a
        // zero-terminated text.
        return FromUtf8(std::string(v.aliasname, static_cast<size_t>(v.aliasname_length)));
    }
    TQxDataType ColumnKind(Integer AIndex, Integer& ALength) override;
    // The lowest bit of sqltype says that the null flag counts; the constructor sets it for each
    // column.
    bool ColumnIsNull(Integer AIndex) override { return (Col(AIndex).sqltype & 1) && *Col(AIndex).sqlind < 0; }
    String ColumnText(Integer AIndex) override;
    Int64 ColumnInt64(Integer AIndex) override;
    Double ColumnDouble(Integer AIndex) override;
    TBytes ColumnBytes(Integer AIndex) override;
    Integer Changes() override { return fChanges; }

private:
    // Col and Param check the range before the raw arrays are touched: columns run from 0 to sqld
    // - 1, parameters from 1 to sqld.
    const XSQLVAR& Col(Integer AIndex) {
        if (AIndex < 0 || AIndex >= fOut.Da()->sqld) throw TError(u"No column " + IntToStr(AIndex));
        return fOut.Da()->sqlvar[AIndex];
    }
    XSQLVAR& Param(Integer AIndex) {
        if (AIndex < 1 || AIndex > fIn.Da()->sqld) throw TError(u"No parameter " + IntToStr(AIndex));
        return fIn.Da()->sqlvar[AIndex - 1];
    }
    // Sets the parameter's type and value bytes.
    void SetParam(Integer AIndex, short AType, short AScale, short ASubType, const void* AData, size_t ALength);
    void SetBlob(Integer AIndex, std::string AData);
    ISC_QUAD WriteBlob(isc_tr_handle* ATrans, const std::string& AData);
    void WriteBlobs(isc_tr_handle* ATrans);
    std::string ReadBlob(const ISC_QUAD& AId);
    std::string RawText(const XSQLVAR& AVar);
    void CloseCursor();
    Integer ReadChanges();

    TFbConnection& fConnection;
    isc_stmt_handle fStmt = 0;
    std::vector<String> fNames;
    TSqlda fIn, fOut;
    std::vector<TSlot> fInSlots, fOutSlots;
    // Kept apart because SetParam and BindNull overwrite sqltype in fIn; the next binding must
    // still see what the statement asked for.
    std::vector<short> fDescribedIn; // the types the statement expects
    // The isc_info_sql_stmt_ code. It stays 0 when the engine does not tell it, and Step then
    // takes the route for writes.
    int fType = 0;
    bool fRan = false;
    bool fCursor = false;
    // The run itself delivered a row into fOut. The Step that returned it is over, and the next
    // one ends the result.
    bool fSingletonPending = false;
    // Points at the connection's own handle, not at a copy: Epoch compares the address to tell the
    // session's transaction from the shared one.
    isc_tr_handle* fCursorTrans = nullptr;
    UInt64 fCursorEpoch = 0;
    Integer fChanges = 0;
};

// Holds one attachment and up to two lasting transactions: fTrans, begun and ended by the session,
// and fRead, shared by queries outside it. A write outside a session's transaction has a handle of
// its own in TFbStatement::Step.
class TFbConnection : public THostEngineConnection {
public:
    TFbConnection(const THostDatabase& ADatabase, Integer ABusyTimeOut);
    ~TFbConnection() override {
        // Both transactions end before the detach, because Firebird refuses to detach while one is
        // open. Nothing may leave a destructor, so errors end here.
        try {
            TFbConnection::Abandon();
            if (fRead) {
                TStatus s;
                Fb().isc_commit_transaction(s.Vector, &fRead);
            }
        } catch (...) {
        }
        TStatus s;
        if (fDb) Fb().isc_detach_database(s.Vector, &fDb);
    }
    THostEngineKind Kind() const override { return THostEngineKind::Firebird; }
    std::unique_ptr<THostStatement> Prepare(const String& ASQL) override {
        return std::make_unique<TFbStatement>(*this, ASQL);
    }
    void StartTransaction() override {
        // There is one session transaction at a time; they do not nest.
        if (fTrans) throw TError(u"A transaction is already active");
        Start(fTrans, false);
    }
    void Commit() override {
        if (!fTrans) throw TError(u"No transaction is active");
        TStatus s;
        Fb().isc_commit_transaction(s.Vector, &fTrans);
        if (s.Failed()) {
            // what could not be committed goes back
            TStatus r;
            Fb().isc_rollback_transaction(r.Vector, &fTrans);
            fTrans = 0;
            ++fEpoch;
            // Raised last, when the handle and the epoch are settled, so the caller finds no
            // active transaction and can start a new one.
            s.Check(u"Commit");
        }
        // After a successful commit the client has zeroed fTrans itself. The new epoch tells
        // statements that cursors they opened in that transaction are gone.
        ++fEpoch;
    }
    void Rollback() override {
        if (!fTrans) throw TError(u"No transaction is active");
        TStatus s;
        Fb().isc_rollback_transaction(s.Vector, &fTrans);
        // The handle is given up even if the rollback failed, so InTransaction says no before the
        // error is raised.
        fTrans = 0;
        ++fEpoch;
        s.Check(u"Rollback");
    }
    bool InTransaction() override { return fTrans != 0; }
    // Unlike Rollback it does nothing without a transaction and drops the status, so the
    // destructor can call it in either state.
    void Abandon() override {
        if (fTrans) {
            TStatus s;
            Fb().isc_rollback_transaction(s.Vector, &fTrans);
            fTrans = 0;
            ++fEpoch;
        }
    }
    String Version() override { return u"Firebird " + fVersion; }
    // Writers wait for single rows inside the server, limited by the lock time-out set in Start,
    // so there is no turn to take here.
    std::unique_ptr<THostWriteTurn> WriteTurn() override { return nullptr; }
    // The class ID is not used: one sequence serves all classes.
    Int64 NextObjectNumber(const String&) override {
        if (!fSequenceReady) {
            if (!Exists(u"SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'OID_SEQ'")) {
                // (a definition runs in a transaction of its own: see TFbStatement::Step)
                try {
                    Exec(u"CREATE SEQUENCE OID_SEQ");
                } catch (const Exception&) {
                    // another connection made it meanwhile
                    if (!Exists(u"SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'OID_SEQ'")) throw;
                }
            }
            // Remembered per connection, so the system table is asked only until the sequence is
            // known to exist.
            fSequenceReady = true;
        }
        // a generator is outside every transaction: a number once given never comes again
        auto st = Prepare(u"SELECT NEXT VALUE FOR OID_SEQ FROM RDB$DATABASE");
        // RDB$DATABASE has exactly one row, so the select draws one number.
        if (!st->Step()) throw TError(u"The object-ID sequence gave no number");
        const Int64 n = st->ColumnInt64(0);
        st->Reset();
        return n;
    }

    isc_db_handle* Db() { return &fDb; }
    // The transaction a statement runs in: the session's, else the shared read transaction, else none
    // (a write outside a transaction gets its own).
    isc_tr_handle* ReadTrans() {
        if (fTrans) return &fTrans;
        // Started by the first statement that needs it and kept until the destructor. It is read
        // only, so writes take SessionTrans or one of their own.
        if (!fRead) Start(fRead, true);
        return &fRead;
    }
    // Null tells Step that the write must start and end its own transaction.
    isc_tr_handle* SessionTrans() { return fTrans ? &fTrans : nullptr; }
    // The shared transaction lasts as long as the connection, so its epoch is a constant 0 and its
    // cursors do not go stale. The session's counter starts at 1 and rises with each end.
    UInt64 Epoch(isc_tr_handle* ATrans) const { return ATrans == &fTrans ? fEpoch : 0; }
    // Builds the parameter block byte by byte, a version followed by options, and starts the
    // transaction in AHandle. Both kinds read the last committed version of a row, so a row
    // another writer has changed but not committed does not stop a reader.
    void Start(isc_tr_handle& AHandle, bool AReadOnly) {
        std::vector<char> tpb{isc_tpb_version3};
        if (AReadOnly) {
            tpb.insert(tpb.end(), {isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait});
        } else {
            tpb.insert(tpb.end(), {isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait});
            // The time-out comes in milliseconds and Firebird takes whole seconds, so it is
            // rounded up, to 1 at least: 2500 gives 3 and 0 gives 1.
            const int32_t seconds = std::max<int32_t>(1, (fBusyTimeOut + 999) / 1000);
            tpb.push_back(isc_tpb_lock_timeout);
            tpb.push_back(4);
            // The four bytes go lowest first: 300 seconds are 2C 01 00 00.
            for (int b = 0; b < 4; ++b) tpb.push_back(static_cast<char>((seconds >> (8 * b)) & 0xFF));
        }
        // the transaction existence block the call reads: database, length and address of the parameters
        struct {
            isc_db_handle* Db;
            long Length;
            char* Tpb;
        } teb{&fDb, static_cast<long>(tpb.size()), tpb.data()};
        TStatus s;
        // The client expects a zero handle for a new transaction.
        AHandle = 0;
        Fb().isc_start_multiple(s.Vector, &AHandle, 1, &teb);
        s.Check(u"Cannot start a transaction");
    }
    // Only the first row matters; Reset closes the cursor before the statement is destroyed.
    bool Exists(const String& ASQL) {
        auto st = Prepare(ASQL);
        const bool found = st->Step();
        st->Reset();
        return found;
    }

private:
    void EnsureCollations();

    isc_db_handle fDb = 0;
    isc_tr_handle fTrans = 0;
    isc_tr_handle fRead = 0;
    UInt64 fEpoch = 1;
    Integer fBusyTimeOut;
    // Stands when the version query in the constructor gives no row.
    String fVersion = u"3";
    bool fSequenceReady = false;
};

// Builds the attachment's parameters: a version byte, then for each item its code, a length byte
// and the value. The numbers are written out with the lowest byte first, so 3, 0, 0, 0 is dialect
// 3 and 0, 0x20, 0, 0 is 0x2000.
std::vector<char> Dpb(const THostDatabase& ADatabase, bool ACreate) {
    std::vector<char> dpb{isc_dpb_version1};
    auto add = [&](char AItem, const std::string& AValue) {
        dpb.push_back(AItem);
        // The length has a single byte, so at most 255 bytes of a value are passed.
        dpb.push_back(static_cast<char>(std::min<size_t>(AValue.size(), 255)));
        dpb.insert(dpb.end(), AValue.begin(), AValue.begin() + static_cast<long>(std::min<size_t>(AValue.size(), 255)));
    };
    if (!ADatabase.User.empty()) add(isc_dpb_user_name, ToUtf8(ADatabase.User));
    if (!ADatabase.Password.empty()) add(isc_dpb_password, ToUtf8(ADatabase.Password));
    // Texts are turned into UTF-8 on the way in and read as UTF-8 on the way out, so the
    // connection's character set has to be the same.
    add(isc_dpb_lc_ctype, "UTF8");
    dpb.insert(dpb.end(), {isc_dpb_sql_dialect, 4, 3, 0, 0, 0});
    if (ACreate) {
        add(isc_dpb_set_db_charset, "UTF8");
        dpb.insert(dpb.end(), {isc_dpb_page_size, 4, 0, 0x20, 0, 0}); // 8192
    }
    return dpb;
}

// With a host the form is HOST/PORT:PATH, such as "srv/3050:/data/a.fdb"; without one the bare
// path. The text is also the key in gCollationsDone, so opening and dropping must build it in the
// same way.
std::string Location(const THostDatabase& ADatabase) {
    std::string where = ToUtf8(ADatabase.Path);
    if (!ADatabase.Host.empty()) where = ToUtf8(ADatabase.Host) + "/" + std::to_string(ADatabase.Port) + ":" + where;
    return where;
}

// The collations of the localization are made once per database and process.
std::mutex gCollationsLock;
// Locations whose collations were made or are being made, guarded by gCollationsLock. An entry
// goes when making them fails or the database is dropped.
std::set<std::string> gCollationsDone;

// Attaches, or creates the database if that fails, or attaches once more if the creation fails
// too. Then it makes sure of the collations and reads the engine's version.
TFbConnection::TFbConnection(const THostDatabase& ADatabase, Integer ABusyTimeOut) : fBusyTimeOut(ABusyTimeOut) {
    const TFbClient& fb = Fb();
    const std::string where = Location(ADatabase);
    std::vector<char> dpb = Dpb(ADatabase, false);
    TStatus s;
    fb.isc_attach_database(s.Vector, 0, where.c_str(), &fDb, static_cast<short>(dpb.size()), dpb.data());
    if (s.Failed()) {
        // a database that is not there yet is made; one that another connection made meanwhile is opened
        const String why = s.Text();
        std::vector<char> cdpb = Dpb(ADatabase, true);
        TStatus c;
        // A failed call may not leave its handle behind for the next one, which needs a zero to
        // begin with.
        fDb = 0;
        fb.isc_create_database(c.Vector, 0, where.c_str(), &fDb, static_cast<short>(cdpb.size()), cdpb.data(), 0);
        if (c.Failed()) {
            TStatus again;
            fDb = 0;
            fb.isc_attach_database(again.Vector, 0, where.c_str(), &fDb, static_cast<short>(dpb.size()), dpb.data());
            // The message gives the reason of the first attach: with a wrong password, for
            // instance, that tells more than the failed creation after it.
            if (again.Failed())
                throw TError(u"Cannot open the database " + ADatabase.Display() + u": " + why);
        }
    }
    try {
        // Held to the end of the try block, so a second connection to the same database waits
        // until the collations exist, instead of finding the entry and going on without them.
        std::lock_guard<std::mutex> g(gCollationsLock);
        // insert reports true only for a new entry, so the first connection to a location does the
        // work.
        if (gCollationsDone.insert(where).second) {
            try {
                EnsureCollations();
            } catch (...) {
                // The next connection then tries again.
                gCollationsDone.erase(where);
                throw;
            }
        }
        auto v = TFbConnection::Prepare(u"SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE");
        if (v->Step()) fVersion = v->ColumnText(0);
        v->Reset();
    } catch (...) {
        TStatus d;
        Fb().isc_detach_database(d.Vector, &fDb);
        throw;
    }
}

// "UNICODE_LOCALE_CI" and "UNICODE_LOCALE_CS" over ICU in the database localization's locale; "PXW_CSY"
// comes with Firebird's WIN1250.
void TFbConnection::EnsureCollations() {
    const auto kind = CFxDatabaseLocalization::ResolveKind(CFxLocalization::Kind());
    const String locale = CFxDatabaseLocalization::FB_Unicode_Collation_Locale(kind);
    struct {
        String Name;
        String Options;
    } const collations[] = {
        {CFxDatabaseLocalization::FB_Unicode_Collation_Case_Insensitive(kind), u" CASE INSENSITIVE"},
        {CFxDatabaseLocalization::FB_Unicode_Collation_Case_Sensitive(kind), u""},
    };
    for (const auto& c : collations) {
        // Looked up first, because creating a collation that exists is an error and the set above
        // knows only this process.
        if (Exists(u"SELECT 1 FROM RDB$COLLATIONS WHERE RDB$COLLATION_NAME = '" + c.Name + u"'")) continue;
        try {
            Exec(u"CREATE COLLATION " + c.Name + u" FOR UTF8 FROM UNICODE" + c.Options + u" 'LOCALE=" + locale + u"'");
        } catch (const Exception&) {
            // Another process can make the collation between the look and the creation. The second
            // look reads what has been committed since, and only if the collation is still not
            // there does the error go on.
            if (!Exists(u"SELECT 1 FROM RDB$COLLATIONS WHERE RDB$COLLATION_NAME = '" + c.Name + u"'")) throw;
        }
    }
}

// ---- statement ----------------------------------------------------------------------------------------

TFbStatement::TFbStatement(TFbConnection& AConnection, const String& ASQL) : fConnection(AConnection) {
    // The order matters: the prepare tells the columns, the describe calls size both descriptor
    // areas, the statement type chooses the route in Step, and only then are buffers hung into the
    // descriptors and the parameters set to NULL.
    const TFbClient& fb = Fb();
    const std::string sql = PositionalSQL(ToUtf8(ASQL), fNames);
    TStatus s;
    fb.isc_dsql_allocate_statement(s.Vector, fConnection.Db(), &fStmt);
    s.Check(u"Cannot prepare a statement");
    // Room for 20 columns at first. The prepare reports the real number in sqld; a select of 33
    // columns gets a larger area below and is described again.
    fOut.Resize(20);
    // Preparing needs a transaction but runs nothing, so the read transaction serves for writes as
    // well.
    fb.isc_dsql_prepare(s.Vector, fConnection.ReadTrans(), &fStmt, 0, sql.c_str(), SQL_DIALECT_V6, fOut.Da());
    if (s.Failed()) {
        // A destructor does not run for an object whose constructor raises, so the handle is
        // dropped here. The second status leaves the reason in s untouched.
        TStatus f;
        fb.isc_dsql_free_statement(f.Vector, &fStmt, DSQL_drop);
        fStmt = 0;
        throw TError(s.Text() + u"\n" + ASQL);
    }
    if (fOut.Da()->sqld > fOut.Da()->sqln) {
        const short n = fOut.Da()->sqld;
        fOut.Resize(n);
        fb.isc_dsql_describe(s.Vector, &fStmt, SQL_DIALECT_V6, fOut.Da());
        s.Check(u"Cannot describe a statement");
    }
    fIn.Resize(static_cast<short>(std::max<size_t>(fNames.size(), 1)));
    fb.isc_dsql_describe_bind(s.Vector, &fStmt, SQL_DIALECT_V6, fIn.Da());
    s.Check(u"Cannot describe a statement's parameters");
    if (fIn.Da()->sqld > fIn.Da()->sqln) {
        const short n = fIn.Da()->sqld;
        fIn.Resize(n);
        fb.isc_dsql_describe_bind(s.Vector, &fStmt, SQL_DIALECT_V6, fIn.Da());
        s.Check(u"Cannot describe a statement's parameters");
    }
    // A bare "?" in the text counts for Firebird but has no name: "A = ? AND B = :X" has two
    // parameters and one name. The names would then belong to the wrong numbers, so it is refused.
    if (static_cast<size_t>(fIn.Da()->sqld) != fNames.size())
        throw TError(u"The statement's parameters are not all written \":NAME\"\n" + ASQL);
    // the statement type
    const char items[] = {isc_info_sql_stmt_type};
    char info[64] = {};
    fb.isc_dsql_sql_info(s.Vector, &fStmt, sizeof items, items, sizeof info, info);
    s.Check(u"Cannot describe a statement");
    if (info[0] == isc_info_sql_stmt_type) {
        // The reply is the item's code, a two-byte length and the value, lowest byte first;
        // isc_vax_integer reads such numbers on any machine.
        const short len = static_cast<short>(fb.isc_vax_integer(info + 1, 2));
        fType = static_cast<int>(fb.isc_vax_integer(info + 3, len));
    }
    fOutSlots.resize(static_cast<size_t>(fOut.Da()->sqld));
    for (short i = 0; i < fOut.Da()->sqld; ++i) {
        XSQLVAR& v = fOut.Da()->sqlvar[i];
        TSlot& slot = fOutSlots[static_cast<size_t>(i)];
        size_t size = static_cast<size_t>(v.sqllen);
        // A varying text has its two-byte length in front, which sqllen does not count: for
        // VARCHAR(10) in UTF8 sqllen is 40, the value takes 42 bytes and the buffer gets 50.
        if ((v.sqltype & ~1) == SQL_VARYING) size += 2;
        slot.Data.assign(std::max<size_t>(size, 8) + 8, 0);
        // The pointer stays good because fOutSlots has its final size already and a slot's buffer
        // is not assigned again.
        v.sqldata = slot.Data.data();
        v.sqlind = &slot.Null;
        v.sqltype |= 1; // every column may be NULL
    }
    fInSlots.resize(static_cast<size_t>(fIn.Da()->sqld));
    for (short i = 0; i < fIn.Da()->sqld; ++i) fDescribedIn.push_back(fIn.Da()->sqlvar[i].sqltype & ~1);
    // A parameter that is never bound is therefore NULL, and each one has a buffer from the start.
    TFbStatement::ClearBindings();
}

TFbStatement::~TFbStatement() {
    if (!fStmt) return;
    try {
        // An error while closing must not leave the destructor; the drop below still follows.
        CloseCursor();
    } catch (...) {
    }
    TStatus s;
    Fb().isc_dsql_free_statement(s.Vector, &fStmt, DSQL_drop);
}

// Copies the value into the slot and describes it by its own type, not by the one the statement
// expects; the server converts it. The caller's data need not outlive the call.
void TFbStatement::SetParam(Integer AIndex, short AType, short AScale, short ASubType, const void* AData, size_t ALength) {
    XSQLVAR& v = Param(AIndex);
    TSlot& slot = fInSlots[static_cast<size_t>(AIndex - 1)];
    if (ALength > 32765 && AType == SQL_TEXT) throw TError(u"A value of parameter " + ParamName(AIndex) + u" is too long");
    slot.Data.assign(static_cast<const char*>(AData), static_cast<const char*>(AData) + ALength);
    // An empty value still needs an address for sqldata; sqllen stays 0, so the extra byte is not
    // sent as text.
    if (slot.Data.empty()) slot.Data.push_back(0);
    slot.Null = 0;
    // A plain value replaces a blob bound earlier. SetBlob therefore sets its mark after this
    // call.
    slot.BlobPending = false;
    v.sqltype = static_cast<short>(AType | 1);
    v.sqlscale = AScale;
    v.sqlsubtype = ASubType;
    v.sqllen = static_cast<short>(ALength);
    v.sqldata = slot.Data.data();
    v.sqlind = &slot.Null;
}

// An empty nullable text with the flag at -1 is NULL for a parameter of any type, so the described
// type does not matter.
void TFbStatement::BindNull(Integer AIndex) {
    XSQLVAR& v = Param(AIndex);
    TSlot& slot = fInSlots[static_cast<size_t>(AIndex - 1)];
    slot.Data.assign(8, 0);
    slot.Null = -1;
    slot.BlobPending = false;
    v.sqltype = SQL_TEXT | 1;
    v.sqlscale = 0;
    v.sqlsubtype = 0;
    v.sqllen = 0;
    v.sqldata = slot.Data.data();
    v.sqlind = &slot.Null;
}

void TFbStatement::BindText(Integer AIndex, const String& AValue) {
    const std::string text = ToUtf8(AValue);
    // The type the statement expects decides, since a blob has to be written separately. Text for
    // a blob is also free of SetParam's length limit.
    if (fDescribedIn.at(static_cast<size_t>(AIndex - 1)) == SQL_BLOB)
        SetBlob(AIndex, text);
    else
        SetParam(AIndex, SQL_TEXT, 0, 4 /* UTF8 */, text.data(), text.size());
}

void TFbStatement::BindInt64(Integer AIndex, Int64 AValue) {
    // Sent with scale 0 for each kind of column; fitting it to a NUMERIC or a smaller integer is
    // the server's work.
    const ISC_INT64 v = AValue;
    SetParam(AIndex, SQL_INT64, 0, 0, &v, sizeof v);
}

void TFbStatement::BindDouble(Integer AIndex, Double AValue) {
    ISC_DATE date;
    ISC_TIME time;
    // A day number means a date only where the statement expects one, so the described type
    // selects the conversion. Everything else gets the plain double.
    switch (fDescribedIn.at(static_cast<size_t>(AIndex - 1))) {
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            DayNumberToFb(AValue, ts.timestamp_date, ts.timestamp_time);
            SetParam(AIndex, SQL_TIMESTAMP, 0, 0, &ts, sizeof ts);
            return;
        }
        case SQL_TYPE_DATE:
            // The time part is dropped: 2.5 stores the date 15020.
            DayNumberToFb(AValue, date, time);
            SetParam(AIndex, SQL_TYPE_DATE, 0, 0, &date, sizeof date);
            return;
        case SQL_TYPE_TIME:
            // Only the fraction is a time of day: 45000.75 gives 0.75 and so 648000000 units,
            // 18:00.
            DayNumberToFb(AValue - std::floor(AValue), date, time);
            SetParam(AIndex, SQL_TYPE_TIME, 0, 0, &time, sizeof time);
            return;
        default: {
            const double v = AValue;
            SetParam(AIndex, SQL_DOUBLE, 0, 0, &v, sizeof v);
        }
    }
}

void TFbStatement::BindBytes(Integer AIndex, const TBytes& AValue) {
    const std::string bytes(AValue.begin(), AValue.end());
    // Outside a blob the bytes go as OCTETS, so the server does not translate them between
    // character sets.
    if (fDescribedIn.at(static_cast<size_t>(AIndex - 1)) == SQL_BLOB)
        SetBlob(AIndex, bytes);
    else
        SetParam(AIndex, SQL_TEXT, 0, 1 /* OCTETS */, bytes.data(), bytes.size());
}

void TFbStatement::ClearBindings() {
    for (Integer i = 1; i <= fIn.Da()->sqld; ++i) TFbStatement::BindNull(i);
}

void TFbStatement::SetBlob(Integer AIndex, std::string AData) {
    // The blob cannot be written yet, because its transaction is known only when Step runs. Until
    // then an empty ID holds the place.
    const ISC_QUAD none{};
    SetParam(AIndex, SQL_BLOB, 0, 0, &none, sizeof none);
    TSlot& slot = fInSlots[static_cast<size_t>(AIndex - 1)];
    slot.BlobPending = true;
    slot.Blob = std::move(AData);
}

void TFbStatement::WriteBlobs(isc_tr_handle* ATrans) {
    // Called right before the statement is executed. It puts the new ID over the placeholder in
    // the same buffer, so sqldata needs no change.
    for (TSlot& slot : fInSlots)
        if (slot.BlobPending && slot.Null == 0) {
            const ISC_QUAD id = WriteBlob(ATrans, slot.Blob);
            std::memcpy(slot.Data.data(), &id, sizeof id);
        }
}

ISC_QUAD TFbStatement::WriteBlob(isc_tr_handle* ATrans, const std::string& AData) {
    const TFbClient& fb = Fb();
    isc_tr_handle* trans = ATrans;
    ISC_QUAD id{};
    isc_blob_handle blob = 0;
    TStatus s;
    fb.isc_create_blob2(s.Vector, fConnection.Db(), trans, &blob, &id, 0, nullptr);
    s.Check(u"Cannot write a blob");
    // A segment's length is an unsigned short, so the data goes in pieces: 70000 bytes make 32768,
    // 32768 and 4464. Empty data writes no segment and leaves an empty blob, which is not NULL.
    for (size_t at = 0; at < AData.size();) {
        const size_t part = std::min<size_t>(AData.size() - at, 32768);
        fb.isc_put_segment(s.Vector, &blob, static_cast<unsigned short>(part), AData.data() + at);
        if (s.Failed()) {
            TStatus c;
            fb.isc_close_blob(c.Vector, &blob);
            s.Check(u"Cannot write a blob");
        }
        at += part;
    }
    fb.isc_close_blob(s.Vector, &blob);
    s.Check(u"Cannot write a blob");
    return id;
}

std::string TFbStatement::ReadBlob(const ISC_QUAD& AId) {
    const TFbClient& fb = Fb();
    isc_blob_handle blob = 0;
    TStatus s;
    ISC_QUAD id = AId;
    // The blob is opened in the transaction its row was read in. A row delivered by a write has no
    // cursor transaction, so ReadTrans serves.
    fb.isc_open_blob2(s.Vector, fConnection.Db(), fCursorTrans ? fCursorTrans : fConnection.ReadTrans(), &blob, &id, 0, nullptr);
    s.Check(u"Cannot read a blob");
    std::string data;
    char buffer[32768];
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS rc = fb.isc_get_segment(s.Vector, &blob, &got, sizeof buffer, buffer);
        // isc_segment only says that the segment was longer than the buffer: one of 50000 bytes
        // comes as 32768 and 17232. Its bytes count and the reading goes on.
        if (rc != 0 && s.Code() != isc_segment) break;
        data.append(buffer, got);
    }
    const ISC_STATUS end = s.Code();
    TStatus c;
    fb.isc_close_blob(c.Vector, &blob);
    // The end of the blob also arrives as a status; a loop that ended with any other code has
    // failed.
    if (end != isc_segstr_eof) s.Check(u"Cannot read a blob");
    return data;
}

void TFbStatement::CloseCursor() {
    if (!fCursor) return;
    // Cleared first, so a second call does nothing.
    fCursor = false;
    // a cursor of a transaction that has ended is closed already
    if (fConnection.Epoch(fCursorTrans) != fCursorEpoch) return;
    TStatus s;
    // DSQL_close ends the cursor but keeps the statement prepared, whereas DSQL_drop in the
    // destructor frees it. The status is not looked at.
    Fb().isc_dsql_free_statement(s.Vector, &fStmt, DSQL_close);
}

void TFbStatement::Reset() {
    CloseCursor();
    fRan = false;
    fSingletonPending = false;
    // Cleared after CloseCursor, which still needs it to compare the epochs.
    fCursorTrans = nullptr;
}

// Asks the engine for the row counts of the last run and adds up inserts, updates and deletes: a
// MERGE that inserts 2 rows and updates 3 gives 5. Rows only read are not counted, and without an
// answer the result is 0.
Integer TFbStatement::ReadChanges() {
    const char items[] = {isc_info_sql_records};
    char info[128] = {};
    TStatus s;
    const TFbClient& fb = Fb();
    fb.isc_dsql_sql_info(s.Vector, &fStmt, sizeof items, items, sizeof info, info);
    if (s.Failed() || info[0] != isc_info_sql_records) return 0;
    Integer n = 0;
    // Skips the outer item's code and two-byte length; inside it each count again has a code, a
    // length and a value.
    const char* p = info + 3;
    const char* end = info + sizeof info;
    while (p < end && *p != isc_info_end) {
        const char item = *p++;
        const short len = static_cast<short>(fb.isc_vax_integer(p, 2));
        p += 2;
        // A length that would lead beyond the buffer ends the reading with what was added so far.
        if (len < 0 || p + len > end) break;
        const Integer v = static_cast<Integer>(fb.isc_vax_integer(p, len));
        p += len;
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count || item == isc_info_req_delete_count) n += v;
    }
    return n;
}

// The first call after a Reset runs the statement. Queries open a cursor and fetch from it;
// everything else is executed at once and gives at most one row, with RETURNING for instance. Once
// it has returned false it keeps doing so until Reset.
bool TFbStatement::Step() {
    const TFbClient& fb = Fb();
    TStatus s;
    if (fRan) {
        if (fSingletonPending) {
            fSingletonPending = false;
            return false;
        }
        if (!fCursor) return false;
        // After the session's commit or rollback the cursor no longer exists on the server, so the
        // result simply ends here.
        if (fConnection.Epoch(fCursorTrans) != fCursorEpoch) {
            fCursor = false; // its transaction ended
            return false;
        }
        const ISC_STATUS rc = fb.isc_dsql_fetch(s.Vector, &fStmt, SQL_DIALECT_V6, fOut.Da());
        // 100 is the fetch's code for no more rows, not an error, so it is tested before Check.
        if (rc == 100) {
            CloseCursor();
            return false;
        }
        s.Check(u"Cannot read a row");
        return true;
    }
    // Set before anything can fail, so a statement that raised is not run again by another Step,
    // only after a Reset.
    fRan = true;
    fChanges = 0;
    if (fType == isc_info_sql_stmt_select || fType == isc_info_sql_stmt_select_for_upd) {
        fCursorTrans = fConnection.ReadTrans();
        // Remembered together with the handle's address; a different number later means that this
        // transaction has ended.
        fCursorEpoch = fConnection.Epoch(fCursorTrans);
        WriteBlobs(fCursorTrans);
        // No output area is given, since a query's rows come through the fetches.
        fb.isc_dsql_execute2(s.Vector, fCursorTrans, &fStmt, SQL_DIALECT_V6, fIn.Da(), nullptr);
        s.Check(u"Cannot run a query");
        fCursor = true;
        const ISC_STATUS rc = fb.isc_dsql_fetch(s.Vector, &fStmt, SQL_DIALECT_V6, fOut.Da());
        if (rc == 100) {
            CloseCursor();
            return false;
        }
        s.Check(u"Cannot read a row");
        return true;
    }
    // a write: in the session's transaction, or in one of its own committed at once. A definition always
    // gets its own: made in the session's, Firebird cannot use it there before the commit, and a rollback
    // took it back while its maker (the object-ID sequence, the repository's tables) took it for made.
    isc_tr_handle* trans = fType == isc_info_sql_stmt_ddl ? nullptr : fConnection.SessionTrans();
    // Stays 0 inside a session's transaction. Only a handle started here is committed or rolled
    // back here; the session decides about its own.
    isc_tr_handle own = 0;
    if (!trans) {
        fConnection.Start(own, false);
        trans = &own;
    }
    XSQLDA* out = fOut.Da()->sqld > 0 ? fOut.Da() : nullptr;
    try {
        // The blobs must be in the same transaction as the row that refers to them, so they are
        // written once it has been chosen.
        WriteBlobs(trans);
    } catch (...) {
        if (own) {
            TStatus r;
            fb.isc_rollback_transaction(r.Vector, &own);
        }
        throw;
    }
    fb.isc_dsql_execute2(s.Vector, trans, &fStmt, SQL_DIALECT_V6, fIn.Da(), out);
    if (s.Failed()) {
        if (own) {
            TStatus r;
            fb.isc_rollback_transaction(r.Vector, &own);
        }
        s.Check(u"Cannot run a statement");
    }
    fChanges = ReadChanges();
    if (own) {
        fb.isc_commit_transaction(s.Vector, &own);
        if (s.Failed()) {
            TStatus r;
            fb.isc_rollback_transaction(r.Vector, &own);
            s.Check(u"Cannot commit");
        }
    }
    // The row is in fOut already, so the next Step has nothing to fetch and only ends the result.
    if (out) {
        fSingletonPending = true;
        return true;
    }
    return false;
}

std::string TFbStatement::RawText(const XSQLVAR& AVar) {
    switch (AVar.sqltype & ~1) {
        // Fixed-width text arrives with its padding, the full sqllen bytes; the conversions to
        // numbers trim it for that reason.
        case SQL_TEXT: return std::string(AVar.sqldata, static_cast<size_t>(AVar.sqllen));
        case SQL_VARYING: {
            // The first two bytes are the length in use, held to the declared size.
            const uint16_t len = *reinterpret_cast<const uint16_t*>(AVar.sqldata);
            return std::string(AVar.sqldata + 2, std::min<size_t>(len, static_cast<size_t>(AVar.sqllen)));
        }
        case SQL_BLOB: return ReadBlob(*reinterpret_cast<const ISC_QUAD*>(AVar.sqldata));
        // Numbers, dates and times have no raw text; ColumnBytes recognises them by the empty
        // result together with the type.
        default: return std::string();
    }
}

TQxDataType TFbStatement::ColumnKind(Integer AIndex, Integer& ALength) {
    const XSQLVAR& v = Col(AIndex);
    ALength = 0;
    switch (v.sqltype & ~1) {
        case SQL_TEXT:
        case SQL_VARYING: {
            // The low byte of a text's subtype is its character set, the rest its collation.
            // sqllen counts bytes, so 40 bytes in UTF8, at four a character, are a length of 10.
            const int charset = v.sqlsubtype & 0xFF;
            const int bytesPerChar = charset == 4 ? 4 : charset == 3 ? 3 : 1;
            ALength = std::max(1, v.sqllen / bytesPerChar);
            return dtString;
        }
        case SQL_SHORT:
        // A negative scale marks a NUMERIC or DECIMAL stored as an integer, which has to be read
        // as a fraction.
        case SQL_LONG: return v.sqlscale < 0 ? dtFloat : dtInteger;
        case SQL_INT64: return v.sqlscale < 0 ? dtFloat : dtInt64;
        case SQL_BOOLEAN: return dtInteger;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return dtFloat;
        case SQL_TIMESTAMP: return dtDateTime;
        case SQL_TYPE_DATE: return dtDate;
        case SQL_TYPE_TIME: return dtTime;
        case SQL_BLOB: return v.sqlsubtype == 1 ? dtMemo : dtVarBytes;
        default: return dtMemo;
    }
}

Int64 TFbStatement::ColumnInt64(Integer AIndex) {
    const XSQLVAR& v = Col(AIndex);
    // NULL reads as 0, here and in ColumnDouble; only ColumnIsNull tells the two apart.
    if (ColumnIsNull(AIndex)) return 0;
    switch (v.sqltype & ~1) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // Scaled numbers are rounded, halves away from zero: 1250 with scale -2 is 12.5 and
            // gives 13.
            if (v.sqlscale < 0) return static_cast<Int64>(std::llround(ColumnDouble(AIndex)));
            return (v.sqltype & ~1) == SQL_SHORT ? *reinterpret_cast<const ISC_SHORT*>(v.sqldata)
                   : (v.sqltype & ~1) == SQL_LONG ? *reinterpret_cast<const ISC_LONG*>(v.sqldata)
                                                   : *reinterpret_cast<const ISC_INT64*>(v.sqldata);
        case SQL_BOOLEAN: return *reinterpret_cast<const unsigned char*>(v.sqldata) ? 1 : 0;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE:
        // Floating values and day numbers are cut instead: 12.9 gives 12, and a timestamp its day.
        case SQL_TYPE_TIME: return static_cast<Int64>(ColumnDouble(AIndex));
        // A text that is no number gives 0.
        default: return StrToInt64Def(Trim(ColumnText(AIndex)), 0);
    }
}

Double TFbStatement::ColumnDouble(Integer AIndex) {
    const XSQLVAR& v = Col(AIndex);
    if (ColumnIsNull(AIndex)) return 0;
    switch (v.sqltype & ~1) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            const Int64 raw = (v.sqltype & ~1) == SQL_SHORT ? *reinterpret_cast<const ISC_SHORT*>(v.sqldata)
                              : (v.sqltype & ~1) == SQL_LONG ? *reinterpret_cast<const ISC_LONG*>(v.sqldata)
                                                              : *reinterpret_cast<const ISC_INT64*>(v.sqldata);
            // The scale is the negative number of decimals: 1250 with scale -2 is 1250 / 100 =
            // 12.5, and scale 0 divides by 1.
            return static_cast<double>(raw) / std::pow(10.0, -v.sqlscale);
        }
        case SQL_BOOLEAN: return *reinterpret_cast<const unsigned char*>(v.sqldata) ? 1 : 0;
        case SQL_FLOAT: return *reinterpret_cast<const float*>(v.sqldata);
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return *reinterpret_cast<const double*>(v.sqldata);
        case SQL_TIMESTAMP: {
            const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(v.sqldata);
            return FbToDayNumber(ts->timestamp_date, ts->timestamp_time);
        }
        case SQL_TYPE_DATE: return FbToDayNumber(*reinterpret_cast<const ISC_DATE*>(v.sqldata), 0);
        // Passing the shift as the date makes the day part 0, so that only the fraction is left:
        // 648000000 gives 0.75.
        case SQL_TYPE_TIME: return FbToDayNumber(cFbDateShift, *reinterpret_cast<const ISC_TIME*>(v.sqldata));
        default: return StrToFloatDef(Trim(ColumnText(AIndex)), 0);
    }
}

String TFbStatement::ColumnText(Integer AIndex) {
    const XSQLVAR& v = Col(AIndex);
    if (ColumnIsNull(AIndex)) return String();
    switch (v.sqltype & ~1) {
        case SQL_TEXT:
        case SQL_VARYING:
        case SQL_BLOB: return FromUtf8(RawText(v));
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // The stored integer lacks the decimal point, so a scaled number goes through
            // ColumnDouble.
            if (v.sqlscale < 0) return FloatToStr(ColumnDouble(AIndex));
            return IntToStr(ColumnInt64(AIndex));
        case SQL_BOOLEAN: return ColumnInt64(AIndex) ? u"1" : u"0";
        // Dates and times come out as the text of their day number, not as a formatted date.
        default: return FloatToStr(ColumnDouble(AIndex));
    }
}

TBytes TFbStatement::ColumnBytes(Integer AIndex) {
    const XSQLVAR& v = Col(AIndex);
    if (ColumnIsNull(AIndex)) return TBytes();
    const std::string raw = RawText(v);
    // An empty text or blob stays empty. For the other types the bytes are those of the column's
    // text: 42 gives the two characters "42".
    if (raw.empty() && (v.sqltype & ~1) != SQL_TEXT && (v.sqltype & ~1) != SQL_VARYING && (v.sqltype & ~1) != SQL_BLOB) {
        const std::string text = ToUtf8(ColumnText(AIndex));
        return TBytes(text.begin(), text.end());
    }
    return TBytes(raw.begin(), raw.end());
}

} // namespace

// The first call tries to load the library. Nothing is raised, and AWhy is emptied when the client
// can be used.
bool FirebirdClientAvailable(String* AWhy) {
    const TFbClient& c = FbClient();
    if (AWhy) *AWhy = c.Failure;
    return c.Failure.empty();
}

std::unique_ptr<THostEngineConnection> OpenFirebirdEngine(const THostDatabase& ADatabase, Integer ABusyTimeOut) {
    return std::make_unique<TFbConnection>(ADatabase, ABusyTimeOut);
}

void DropFirebirdDatabase(const THostDatabase& ADatabase) {
    const TFbClient& fb = Fb();
    const std::string where = Location(ADatabase);
    std::vector<char> dpb = Dpb(ADatabase, false);
    isc_db_handle db = 0;
    TStatus s;
    fb.isc_attach_database(s.Vector, 0, where.c_str(), &db, static_cast<short>(dpb.size()), dpb.data());
    s.Check(u"Nepodarilo sa zmazať databázu " + ADatabase.Display());
    // Firebird drops a database through an attachment to it, hence the attach before. A successful
    // drop ends the attachment too; after a failure it is still there and is detached.
    fb.isc_drop_database(s.Vector, &db);
    if (s.Failed()) {
        TStatus d;
        fb.isc_detach_database(d.Vector, &db);
        s.Check(u"Nepodarilo sa zmazať databázu " + ADatabase.Display());
    }
    std::lock_guard<std::mutex> g(gCollationsLock);
    // A database made later at the same location starts without the collations, so the next
    // connection has to check again.
    gCollationsDone.erase(where);
}

void ShutdownFirebirdClient() {
    // RTLD_NOLOAD finds the library only if this process has loaded it, so a process that never
    // used Firebird does not load it on its way out. The handle is an additional reference, given
    // back at the end, and FbClient's own remains.
    void* lib = ::dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) lib = ::dlopen("libfbclient.so", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return;
    using TShutdown = int (*)(unsigned int, int);
    // fb_shutrsn_app_stopped
    if (auto shutdown = reinterpret_cast<TShutdown>(::dlsym(lib, "fb_shutdown"))) shutdown(0, -3);
    ::dlclose(lib);
}
