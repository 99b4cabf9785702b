#include "backend/uHostBackend.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <system_error>
#include <optional>
#include <unicode/ucol.h>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "backend/iDBTypes.h"
#include "backend/uData.h"
#include "backend/uDBFunc.h"
#include "backend/uHostEngine.h"
#include "backend/uHostLockTable.h"
#include "backend/uHostStorage.h"
#include "backend/uHostWriteGate.h"
#include "backend/uPersistDescriptors.h"
#include "persist/uParams.h"
#include "profiler/iProfiler.h"
#include "runtime/Rc.h"
#include "persist/SQLite3DB.h"
#include "persist/libsqlite3Wrapper.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "system/Thread.Vars.h"
#include "runtime/iOID.h"
#include "runtime/uCoreFunc.h"
#include "runtime/iQRLGuids.h"
#include "system/uLogs.h"

using namespace Core::Types;
using W = CFxSQLite3Wrapper;

// ---- collations ---------------------------------------------------------------------------------------

namespace {

extern "C" int CollateIcu16(void* ACollator, int n1, const void* z1, int n2, const void* z2) {
    UErrorCode status = U_ZERO_ERROR;
    (void)status;
    const UCollationResult r = ucol_strcoll(static_cast<UCollator*>(ACollator), static_cast<const UChar*>(z1), n1 / 2,
                                            static_cast<const UChar*>(z2), n2 / 2);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

extern "C" int CollateIcu8(void* ACollator, int n1, const void* z1, int n2, const void* z2) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(static_cast<UCollator*>(ACollator), static_cast<const char*>(z1), n1,
                                                static_cast<const char*>(z2), n2, &status);
    if (U_FAILURE(status)) return 0;
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

extern "C" void CloseCollator(void* ACollator) { ucol_close(static_cast<UCollator*>(ACollator)); }

void AddCollation(sqlite3* ADb, const char* AName, const String& ALocale, UColAttributeValue AStrength) {
    for (int rep : {SQLITE_UTF16, SQLITE_UTF8}) {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* coll = ucol_open(ToUtf8(ALocale).c_str(), &status);
        if (U_FAILURE(status)) throw ESQLite3Error(u"Cannot open the collation " + FromUtf8(AName));
        ucol_setStrength(coll, AStrength);
        const int rc = W::sqlite3_create_collation_v2(ADb, AName, rep, coll, rep == SQLITE_UTF8 ? &CollateIcu8 : &CollateIcu16,
                                                      &CloseCollator);
        if (rc != SQLITE_OK) {
            ucol_close(coll);
            throw ESQLite3Error(u"Cannot register the collation " + FromUtf8(AName));
        }
    }
}

} // namespace

void RegisterDBCollations(sqlite3* ADb) {
    const auto kind = CFxDatabaseLocalization::ResolveKind(CFxLocalization::Kind());
    const String locale = CFxDatabaseLocalization::FB_Unicode_Collation_Locale(kind);
    AddCollation(ADb, "UNICODE_LOCALE_CI", locale, UCOL_SECONDARY);
    AddCollation(ADb, "UNICODE_LOCALE_CS", locale, UCOL_TERTIARY);
    AddCollation(ADb, "PXW_CSY", u"cs_CZ", UCOL_TERTIARY);
}

// ---- lock table ---------------------------------------------------------------------------------------

namespace {

class THostLockTable : public TInterfacedObject, public IQxServerLockTable, public IQxServerLockTableProvider {
    QX_CLASS(THostLockTable, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxServerLockTable, IQxServerLockTableProvider)
public:
    THostLockTable() : fList(CFxCollectionsFactory<IPtr<IQxServerLockParameters>>::NewStrings()) {}
    Integer Add(const String& AKey, const IPtr<IQxServerLockParameters>& AParameters) override {
        std::lock_guard<std::recursive_mutex> g(fLock);
        return fList->AddData(AKey, AParameters);
    }
    IPtr<IQxStrings<IPtr<IQxServerLockParameters>>> LockList() override {
        fLock.lock();
        return fList;
    }
    void UnlockList() override { fLock.unlock(); }
    IPtr<IQxServerLockTable> LockTable() override { return IPtr<IQxServerLockTable>(this); }

private:
    std::recursive_mutex fLock;
    IPtr<IQxStrings<IPtr<IQxServerLockParameters>>> fList;
};

} // namespace

IPtr<IQxServerLockTable> HostLockTable() {
    static IPtr<IQxServerLockTable> table(new THostLockTable());
    return table;
}

// ---- connection ---------------------------------------------------------------------------------------

namespace {

class THostConnection : public TInterfacedObject, public IQxPstConnection {
    QX_CLASS(THostConnection, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxPstConnection)
public:
    THostConnection(const THostDatabase& ADatabase, Integer ABusyTimeOut) : fEngine(OpenHostEngine(ADatabase, ABusyTimeOut)) {}
    void StartTransaction(TQxTransactionType) override { fEngine->StartTransaction(); }
    void Commit() override { fEngine->Commit(); }
    void Rollback() override { fEngine->Rollback(); }
    bool InTransaction() override { return fEngine->InTransaction(); }
    void SetClientIdentifier(const String& AValue) override { fClientIdentifier = AValue; }
    String GetDBVersion() override { return fEngine->Version(); }
    THostEngineConnection& Engine() { return *fEngine; }
    // Rolls back what is open, whoever began it.
    void Abandon() { fEngine->Abandon(); }

private:
    std::unique_ptr<THostEngineConnection> fEngine;
    String fClientIdentifier;
};

void BuildStructure(TQxRowBufferStructure* AStructure, THostStatement* AStmt) {
    AStructure->BeginUpdate();
    try {
        AStructure->Clear();
        for (Integer i = 0; i < AStmt->ColumnCount(); ++i) {
            Integer len = 0;
            const TQxDataType type = AStmt->ColumnKind(i, len);
            TQxRowBufferField* f = AStructure->AddNewField();
            f->Init(AStmt->ColumnName(i), type, len);
        }
        AStructure->CalculateRecordSize();
    } catch (...) {
        // no half-built structure stays: its callers build only an empty one, and would fill rows into fields
        // of no record size
        try {
            AStructure->Clear();
        } catch (...) {
        }
        AStructure->EndUpdate();
        throw;
    }
    AStructure->EndUpdate();
}

// The statement's current row into the buffer's current row; NULL stays NULL.
void FillRow(TQxCustomRowBuffer* ABuffer, THostStatement* AStmt) {
    TQxRowBufferStructure* s = ABuffer->Structure();
    QX_ASSERT(s->FieldCount() == AStmt->ColumnCount());
    for (Integer i = 0; i < s->FieldCount(); ++i) {
        const TQxDataType type = s->Field(i).fDataType;
        const bool null = AStmt->ColumnIsNull(i);
        switch (type) {
            case dtString:
                ABuffer->SetStrDataN(i, TMaybe<String>{!null, null ? String() : AStmt->ColumnText(i)});
                break;
            case dtInteger:
            case dtInt64: ABuffer->SetIntDataN(i, TMaybe<Int64>{!null, null ? 0 : AStmt->ColumnInt64(i)}); break;
            case dtFloat:
            case dtDate:
            case dtTime:
            case dtDateTime: ABuffer->SetFloatDataN(i, TMaybe<Double>{!null, null ? 0.0 : AStmt->ColumnDouble(i)}); break;
            case dtVarBytes: {
                const TBytes b = null ? TBytes() : AStmt->ColumnBytes(i);
                TMemoryStream m;
                if (!b.empty()) m.WriteBuffer(b);
                ABuffer->SetBlobDataN(i, TMaybe<TStream*>{!null, &m});
                break;
            }
            case dtMemo: ABuffer->SetMemoDataN(i, TMaybe<String>{!null, null ? String() : AStmt->ColumnText(i)}); break;
            default: QX_ASSERT(false);
        }
    }
}

// The rest of an open result read into memory. On SQLite an open statement keeps the snapshot its read
// began in: while a client held such a result, its session could write nothing once another connection
// had committed ("database is locked"), and saw none of the others' changes. Each value keeps the kind the
// statement gave it in its row; another kind asked for is converted as the engine would.
class THostReadRows : public THostStatement {
public:
    // Takes the source's current row and every row after it; the source is left at its end.
    explicit THostReadRows(THostStatement& ASource) {
        for (Integer i = 0; i < ASource.ColumnCount(); ++i) {
            TColumn c;
            c.Name = ASource.ColumnName(i);
            c.Kind = ASource.ColumnKind(i, c.Length);
            fColumns.push_back(c);
        }
        do {
            std::vector<TCell> row(fColumns.size());
            for (size_t i = 0; i < fColumns.size(); ++i) {
                const Integer c = static_cast<Integer>(i);
                TCell& cell = row[i];
                cell.Null = ASource.ColumnIsNull(c);
                if (cell.Null) continue;
                Integer length = 0;
                cell.Kind = KindOf(ASource.ColumnKind(c, length));
                switch (cell.Kind) {
                    case TValueKind::Int: cell.Int = ASource.ColumnInt64(c); break;
                    case TValueKind::Float: cell.Float = ASource.ColumnDouble(c); break;
                    case TValueKind::Bytes: cell.Bytes = ASource.ColumnBytes(c); break;
                    case TValueKind::Text: cell.Text = ASource.ColumnText(c); break;
                }
            }
            fRows.push_back(std::move(row));
        } while (ASource.Step());
    }
    Integer ParamCount() override { return 0; }
    String ParamName(Integer) override { return String(); }
    void BindNull(Integer) override {}
    void BindText(Integer, const String&) override {}
    void BindInt64(Integer, Int64) override {}
    void BindDouble(Integer, Double) override {}
    void BindBytes(Integer, const TBytes&) override {}
    // The first call stands on the second row taken.
    bool Step() override {
        // a row passed is not needed again
        if (fNext >= 1 && fNext <= fRows.size()) std::vector<TCell>().swap(fRows[fNext - 1]);
        return ++fNext <= fRows.size();
    }
    void Reset() override { fNext = fRows.size() + 1; }
    void ClearBindings() override {}
    Integer ColumnCount() override { return static_cast<Integer>(fColumns.size()); }
    String ColumnName(Integer AIndex) override { return fColumns[static_cast<size_t>(AIndex)].Name; }
    TQxDataType ColumnKind(Integer AIndex, Integer& ALength) override {
        ALength = fColumns[static_cast<size_t>(AIndex)].Length;
        return fColumns[static_cast<size_t>(AIndex)].Kind;
    }
    bool ColumnIsNull(Integer AIndex) override { return Cell(AIndex).Null; }
    String ColumnText(Integer AIndex) override {
        const TCell& c = Cell(AIndex);
        switch (c.Kind) {
            case TValueKind::Int: return IntToStr(c.Int);
            case TValueKind::Float: return FloatToStr(c.Float, TFormatSettings());
            case TValueKind::Bytes: return FromUtf8(std::string(c.Bytes.begin(), c.Bytes.end()));
            case TValueKind::Text: break;
        }
        return c.Text;
    }
    Int64 ColumnInt64(Integer AIndex) override {
        const TCell& c = Cell(AIndex);
        switch (c.Kind) {
            case TValueKind::Int: return c.Int;
            case TValueKind::Float: return static_cast<Int64>(c.Float);
            default: return StrToInt64Def(ColumnText(AIndex), 0);
        }
    }
    Double ColumnDouble(Integer AIndex) override {
        const TCell& c = Cell(AIndex);
        switch (c.Kind) {
            case TValueKind::Int: return static_cast<Double>(c.Int);
            case TValueKind::Float: return c.Float;
            default: return StrToFloatDef(ColumnText(AIndex), 0, TFormatSettings());
        }
    }
    TBytes ColumnBytes(Integer AIndex) override {
        const TCell& c = Cell(AIndex);
        if (c.Kind == TValueKind::Bytes) return c.Bytes;
        const std::string text = ToUtf8(ColumnText(AIndex));
        return TBytes(text.begin(), text.end());
    }
    Integer Changes() override { return 0; }

private:
    enum class TValueKind : uint8_t { Text, Int, Float, Bytes };
    struct TColumn {
        String Name;
        TQxDataType Kind = dtMemo;
        Integer Length = 0;
    };
    struct TCell {
        bool Null = true;
        TValueKind Kind = TValueKind::Text;
        Int64 Int = 0;
        Double Float = 0;
        String Text;
        TBytes Bytes;
    };
    static TValueKind KindOf(TQxDataType AType) {
        switch (AType) {
            case dtInteger:
            case dtInt64: return TValueKind::Int;
            case dtFloat:
            case dtDate:
            case dtTime:
            case dtDateTime: return TValueKind::Float;
            case dtVarBytes: return TValueKind::Bytes;
            default: return TValueKind::Text;
        }
    }
    const TCell& Cell(Integer AIndex) {
        QX_ASSERT(fNext >= 1 && fNext <= fRows.size());
        return fRows[fNext - 1][static_cast<size_t>(AIndex)];
    }
    std::vector<TColumn> fColumns;
    std::vector<std::vector<TCell>> fRows;
    size_t fNext = 1;
};

class THostSQLCommand : public TInterfacedObject, public IQxSQLCommand {
    QX_CLASS(THostSQLCommand, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxSQLCommand)
public:
    // The command keeps its connection open while it lives.
    THostSQLCommand(THostConnection* AConnection, const String& ASQL)
        : fConnection(AConnection), fEngine(AConnection->Engine()), fSQL(ASQL) {
        fStmt = fEngine.Prepare(ASQL);
    }
    ~THostSQLCommand() override { fStmt.reset(); }

    bool Load(const String& AOID, TQxCustomRowBuffer* AResult) override {
        QX_ASSERT(AResult);
        Restart();
        if (fStmt->ParamCount() > 0) fStmt->BindText(1, AOID);
        if (!Step()) {
            fStmt->Reset();
            return false;
        }
        if (AResult->Structure()->FieldCount() == 0) BuildStructure(AResult->Structure(), fStmt.get());
        FillRow(AResult, fStmt.get());
        fStmt->Reset();
        return true;
    }
    void BindServerInputParams(TQxInputRowBuffer* AParams) override {
        Restart();
        Bind(AParams);
    }
    void Insert(TQxInputRowBuffer* AParams) override { RunWrite(AParams); }
    bool Save(TQxInputRowBuffer* AParams) override { return RunWrite(AParams) > 0; }
    bool Delete(const String& AOID, Integer AVersion) override {
        Restart();
        for (Integer i = 1; i <= fStmt->ParamCount(); ++i) {
            const String name = UpperCase(fStmt->ParamName(i));
            if (name == u":VERSION" || name == u":VER")
                fStmt->BindInt64(i, AVersion);
            else
                fStmt->BindText(i, AOID);
        }
        auto turn = fEngine.WriteTurn();
        while (Step()) {
        }
        const bool deleted = fStmt->Changes() > 0;
        fStmt->Reset();
        return deleted;
    }
    Integer GetObjectCount() override {
        Restart();
        const Integer n = Step() ? static_cast<Integer>(fStmt->ColumnInt64(0)) : 0;
        fStmt->Reset();
        return n;
    }
    String GetSQL() override { return fSQL; }
    void Close() override {
        fStmt->Reset();
        fStmt->ClearBindings();
        fRead.reset();
        fHasRow = false;
    }
    // The rest of the open result is read into memory and the statement closed (see THostReadRows).
    void KeepRestInMemory() {
        if (!fHasRow || fRead) return;
        fRead = std::make_unique<THostReadRows>(*fStmt);
        fStmt->Reset();
    }
    void Execute(TQxInputRowBuffer* AParams, TQxMultiRowsBuffer* ARows) override {
        Restart();
        Bind(AParams);
        // a statement without a result writes
        std::unique_ptr<THostWriteTurn> turn;
        if (fStmt->ColumnCount() == 0) turn = fEngine.WriteTurn();
        fHasRow = Step();
        fRowsAffected = fStmt->ColumnCount() > 0 ? 0 : fStmt->Changes();
        if (ARows && fStmt->ColumnCount() > 0 && ARows->Structure()->FieldCount() == 0)
            BuildStructure(ARows->Structure(), fStmt.get());
    }
    bool GetEOF() override { return !fHasRow; }
    void Fetch(TQxMultiRowsBuffer* ARows) override {
        QX_ASSERT(fHasRow && ARows);
        FillRow(ARows, fRead ? fRead.get() : fStmt.get());
    }
    bool Next() override {
        fHasRow = fRead ? fRead->Step() : Step();
        return fHasRow;
    }
    Integer RowsAffected() override { return fRowsAffected; }
    bool GetIsSelectSQL() override { return fStmt->ColumnCount() > 0; }
    void PrepareStructure(TQxRowBufferStructure* AStructure, TQxInputRowBuffer* AParams) override {
        QX_ASSERT(AStructure);
        Restart();
        if (AParams) Bind(AParams);
        BuildStructure(AStructure, fStmt.get());
    }
    void ClearInputParametersIndexCache() override { fParamIndex.clear(); }

private:
    void Restart() {
        fStmt->Reset();
        fStmt->ClearBindings();
        fRead.reset();
        fHasRow = false;
    }
    bool Step() { return fStmt->Step(); }
    Integer RunWrite(TQxInputRowBuffer* AParams) {
        Restart();
        Bind(AParams);
        auto turn = fEngine.WriteTurn();
        while (Step()) {
        }
        fRowsAffected = fStmt->Changes();
        fStmt->Reset();
        return fRowsAffected;
    }
    // Each ":NAME" parameter takes the input column of that name, its null flag included.
    void Bind(TQxInputRowBuffer* AParams) {
        if (!AParams) return;
        TQxRowBufferStructure* s = AParams->Structure();
        if (fParamNames.size() != static_cast<size_t>(fStmt->ParamCount())) {
            fParamNames.clear();
            for (Integer p = 1; p <= fStmt->ParamCount(); ++p) {
                String name = fStmt->ParamName(p);
                if (!name.empty() && (name[0] == u':' || name[0] == u'@' || name[0] == u'$')) name.erase(0, 1);
                fParamNames.push_back(name);
            }
        }
        // positions found for one buffer serve the next only while its columns stand there too
        bool stale = fParamIndex.size() != fParamNames.size();
        for (size_t p = 0; !stale && p < fParamNames.size(); ++p) {
            const Integer c = fParamIndex[p];
            stale = c < 0 || c >= s->FieldCount() || !SameText(s->Field(c).fFieldName, fParamNames[p]);
        }
        if (stale) {
            fParamIndex.assign(fParamNames.size(), -1);
            for (size_t p = 0; p < fParamNames.size(); ++p) fParamIndex[p] = s->FindField(fParamNames[p]);
        }
        for (Integer p = 1; p <= fStmt->ParamCount(); ++p) {
            const Integer c = fParamIndex[static_cast<size_t>(p - 1)];
            if (c < 0 || c >= s->FieldCount())
                throw TError(u"Parameter " + fStmt->ParamName(p) + u" has no value");
            if (AParams->IsNull(c)) {
                fStmt->BindNull(p);
                continue;
            }
            switch (s->Field(c).fDataType) {
                case dtString: fStmt->BindText(p, AParams->GetStrData(c)); break;
                case dtInteger:
                case dtInt64: fStmt->BindInt64(p, AParams->GetInt64Data(c)); break;
                case dtFloat:
                case dtDate:
                case dtTime:
                case dtDateTime: fStmt->BindDouble(p, AParams->GetFloatData(c)); break;
                case dtVarBytes: fStmt->BindBytes(p, AParams->GetBlobData(c)); break;
                case dtMemo: fStmt->BindText(p, AParams->GetMemoData(c)); break;
                default: QX_ASSERT(false);
            }
        }
    }

    IPtr<IQxPstConnection> fConnection;
    THostEngineConnection& fEngine;
    String fSQL;
    std::unique_ptr<THostStatement> fStmt;
    // the rest of a held result, once read into memory
    std::unique_ptr<THostStatement> fRead;
    std::vector<Integer> fParamIndex;
    std::vector<String> fParamNames;
    bool fHasRow = false;
    Integer fRowsAffected = 0;
};

// ---- repository ---------------------------------------------------------------------------------------

// Made object IDs: seven base-36 digits of sequence, then the infix digit and the site.
constexpr Int64 CHostOIDSpan = 78364164096LL; // 36^7
const char16_t* const CHostOIDSite = u"01";


// ---- session ------------------------------------------------------------------------------------------

class THostMachine : public TInterfacedObject, public IQxClientMachine, public IQxClientInfo {
    QX_CLASS(THostMachine, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxClientMachine, IQxClientInfo)
public:
    explicit THostMachine(const THostClientDescription& A) : fClient(A) {}
    UInt64 ClientPID() override { return fClient.ClientPID; }
    String UserName() override { return fClient.UserName; }
    String MachineName() override { return fClient.MachineName; }
    IPtr<IQxClientMachine> Machine() override { return IPtr<IQxClientMachine>(this); }
    String LoginUserName() override { return fClient.LoginUserName; }

private:
    THostClientDescription fClient;
};

bool RepositoryTablesExist(THostEngineConnection& AEngine) {
    auto st = AEngine.Prepare(AEngine.Kind() == THostEngineKind::SQLite
                                  ? u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'REPOS_KEY'"
                                  : u"SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'REPOS_KEY'");
    const bool found = st->Step();
    st->Reset();
    return found;
}

class THostSession : public TInterfacedObject, public ISession {
    QX_CLASS(THostSession, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, ISession)
public:
    THostSession(const THostDatabase& ADatabase, const THostClientDescription* AClient,
                 const std::shared_ptr<THostSessionSettings>& ASettings, const TGUID& AConnectionID)
        : fDatabase(ADatabase), fSettings(ASettings), fConnectionID(AConnectionID) {
        if (AClient) fClient = IPtr<IQxClientInfo>(new THostMachine(*AClient));
        std::lock_guard<std::mutex> g(fSettings->Lock);
        ++fSettings->Sessions;
    }
    ~THostSession() override {
        {
            std::lock_guard<std::mutex> g(fSettings->Lock);
            --fSettings->Sessions;
        }
        fClassDescriptors.clear();
        fExtraFields.clear();
        fHeld.clear();
        fCommands.clear();
        fRepository = nullptr;
    }

    IPtr<IInterface> LockServices() override { return Supports<IInterface>(fSettings->LockTable); }
    IPtr<IQxClientInfo> ClientInfo() override { return fClient; }
    IPtr<IQxPstConnection> GetConnection() override { return Connection(); }
    IPtr<IQxComStorage> GetRepository() override {
        THostConnection* connection = Connection();
        // Made inside a transaction, the storage made its tables there: gone with a rollback, they are made
        // again (their key locks went with them); once they are seen outside the transaction they stay.
        if (fRepository && fRepositoryInTransaction) {
            if (!RepositoryTablesExist(connection->Engine())) fRepository = nullptr;
            else if (!connection->InTransaction()) fRepositoryInTransaction = false;
        }
        if (!fRepository) {
            fRepositoryInTransaction = connection->InTransaction();
            fRepository = NewHostStorage(Supports<IInterface>(fConnection), connection->Engine(), fDatabase.Path);
        }
        return fRepository;
    }
    Core::Types::TPair<bool, IPtr<IQxSQLCommand>> GetSQLCommand(const String& AKey, const std::function<String(bool&)>& AProvider) override {
        auto it = fCommands.find(AKey);
        // a statement that holds a client's open result is left to that result
        if (it != fCommands.end() && !IsHeld(it->second))
            return Core::Types::TPair<bool, IPtr<IQxSQLCommand>>::Create(false, it->second);
        bool specialised = false;
        String sql = AProvider(specialised);
        // both engines speak Firebird's dialect: its blocks, collations and national types
        if (sql.find(u'#') != String::npos) sql = PrepareSQLForPlatform(dbpFirebird, sql, false);
        IPtr<IQxSQLCommand> cmd(new THostSQLCommand(Connection(), sql));
        // a text made for this call only is not kept for the next one
        if (!specialised && it == fCommands.end()) fCommands[AKey] = cmd;
        return Core::Types::TPair<bool, IPtr<IQxSQLCommand>>::Create(true, cmd);
    }
    String HoldSQLCommand(const String&, const TGUID& APersistClassId, Integer ACode, const TMaybe<String>& AObjId,
                          const Core::Types::TPair<bool, IPtr<IQxSQLCommand>>& ASQLCommand) override {
        // An SQLite statement left open would keep its connection on an old snapshot, unable to write; a
        // Firebird cursor ends with the session's transaction it runs in, and the rest of it would be lost.
        THostConnection* connection = Connection();
        if (connection->Engine().Kind() == THostEngineKind::SQLite || connection->InTransaction())
            if (auto* command = dynamic_cast<THostSQLCommand*>(ASQLCommand.fSecond.get())) command->KeepRestInMemory();
        const String id = QRLGuid::CreateNewPacked();
        fHeld[id] = THoldSQLCommand::Create(APersistClassId, ACode, AObjId, ASQLCommand);
        return id;
    }
    bool GetHoldSQLCommand(const String& AHoldId, THoldSQLCommand& AResult) override {
        auto it = fHeld.find(AHoldId);
        if (it == fHeld.end()) return false;
        AResult = it->second;
        return true;
    }
    // The released statement is closed, so that a result left unread holds no read lock.
    void ReleaseHoldSQLCommand(const String& AHoldId) override {
        auto it = fHeld.find(AHoldId);
        if (it == fHeld.end()) return;
        IPtr<IQxSQLCommand> cmd = it->second.SQLCommand.fSecond;
        fHeld.erase(it);
        if (cmd) cmd->Close();
    }
    // Object IDs in the system's form: the sequence number in seven digits, the infix "1" (so that no
    // made ID looks like a system one) and the site.
    String CreateOID(const TGUID& AClassId) override {
        const Int64 n = Connection()->Engine().NextObjectNumber(QRLGuid::Pack(AClassId));
        if (n >= CHostOIDSpan) throw EOID(u"Bola dosiahnutá maximálna veľkosť OID.");
        return NumberToOID(CHostOIDSpan + n, CHostOIDSite);
    }
    IPtr<IRc<TQxPersistSQLClassDescriptor>> GetClassDescriptor(const TGUID& APersistClassId) override {
        auto it = fClassDescriptors.find(APersistClassId);
        if (it != fClassDescriptors.end()) return it->second;
        IPtr<IQxApplicationContext> context = DescriptorContext();
        auto* d = new TQxPersistSQLClassDescriptor(context);
        IPtr<IRc<TQxPersistSQLClassDescriptor>> rc = TRc<TQxPersistSQLClassDescriptor>::New(d);
        if (QRLGuid::IsNull(APersistClassId) || !d->Open(APersistClassId, toReadOnly))
            throw TError(u"Perzistentná trieda " + QRLGuid::Pack(APersistClassId) + u" nemá popis príkazov.");
        fClassDescriptors[APersistClassId] = rc;
        return rc;
    }
    IPtr<IRc<TQxBOExtraFieldsDescriptor>> GetExtraFieldsDescriptor(const TGUID& APersistClassId) override {
        auto it = fExtraFields.find(APersistClassId);
        if (it != fExtraFields.end()) return it->second;
        const String table = GetClassDescriptor(APersistClassId)->Get()->TableName();
        auto* d = new TQxBOExtraFieldsDescriptor(DescriptorContext());
        IPtr<IRc<TQxBOExtraFieldsDescriptor>> rc = TRc<TQxBOExtraFieldsDescriptor>::New(d);
        // a table without a stored list has no extra fields
        if (!d->Open(fConnectionID, table, toReadOnly)) d->BOExtraFields()->Clear();
        fExtraFields[APersistClassId] = rc;
        return rc;
    }
    IPtr<IQxProfiler> GetProfiler() override {
        std::lock_guard<std::mutex> g(fSettings->Lock);
        return fSettings->Profiler;
    }
    void CreateDatabase(const String&) override { Connection(); }
    // Other clients of the service would go on writing into a file that is gone: their work would be
    // reported as done and lost.
    void DropDatabase(const String&) override {
        {
            std::lock_guard<std::mutex> g(fSettings->Lock);
            if (fSettings->Sessions > 1)
                throw TError(u"Databázu používajú aj iní klienti, nemožno ju zmazať.");
        }
        fHeld.clear();
        fCommands.clear();
        fRepository = nullptr;
        fConnection = nullptr;
        DropHostDatabase(fDatabase);
    }
    String TestConnection(const String&) override { return Connection()->GetDBVersion(); }
    // The client is gone: its open results are closed and what it left open is rolled back.
    void Abandon() {
        for (auto& held : fHeld)
            if (held.second.SQLCommand.fSecond) held.second.SQLCommand.fSecond->Close();
        fHeld.clear();
        if (fConnection) static_cast<THostConnection*>(fConnection.get())->Abandon();
    }
    void SetRunningTests(bool AValue) override { fRunningTests = AValue; }
    bool RunningTestsStarted() override { return fRunningTests; }

private:
    THostConnection* Connection() {
        if (!fConnection) fConnection = IPtr<IQxPstConnection>(new THostConnection(fDatabase, BusyTimeOut()));
        return static_cast<THostConnection*>(fConnection.get());
    }
    bool IsHeld(const IPtr<IQxSQLCommand>& ACommand) const {
        for (const auto& held : fHeld)
            if (held.second.SQLCommand.fSecond.get() == ACommand.get()) return true;
        return false;
    }
    Integer BusyTimeOut() {
        std::lock_guard<std::mutex> g(fSettings->Lock);
        return fSettings->BusyTimeOut;
    }
    IPtr<IQxApplicationContext> DescriptorContext() {
        std::lock_guard<std::mutex> g(fSettings->Lock);
        if (!fSettings->DescriptorContext) throw TError(u"Backend nemá repozitár s popisom tried.");
        return fSettings->DescriptorContext;
    }
    THostDatabase fDatabase;
    std::shared_ptr<THostSessionSettings> fSettings;
    TGUID fConnectionID;
    std::map<TGUID, IPtr<IRc<TQxPersistSQLClassDescriptor>>> fClassDescriptors;
    std::map<TGUID, IPtr<IRc<TQxBOExtraFieldsDescriptor>>> fExtraFields;
    IPtr<IQxClientInfo> fClient;
    IPtr<IQxPstConnection> fConnection;
    IPtr<IQxComStorage> fRepository;
    bool fRepositoryInTransaction = false;
    std::map<String, IPtr<IQxSQLCommand>> fCommands;
    std::map<String, THoldSQLCommand> fHeld;
    bool fRunningTests = false;
};

class THostContext : public TInterfacedObject, public IContext {
    QX_CLASS(THostContext, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IContext)
public:
    THostContext(TQxHostBackendService* AService, const TGUID& ASessionID, const IPtr<ISession>& ASession,
                 const IPtr<IQxHashSet<String>>& AKeys, const IPtr<IEnv>& AEnv)
        : fService(AService), fSessionID(ASessionID), fSession(ASession), fKeys(AKeys), fEnv(AEnv) {}
    IPtr<IEnv> GetEnv() override { return fEnv; }
    IPtr<IContext> WithEnv(const IPtr<IEnv>& AEnv) override {
        return IPtr<IContext>(new THostContext(fService, fSessionID, fSession, fKeys, AEnv));
    }
    IPtr<IQxHashSet<String>> GetCachedKeys() override { return fKeys; }
    IPtr<ISession> GetSession() override { return fSession; }
    void ReleaseSession() override { fService->ReleaseSession(fSessionID); }

private:
    TQxHostBackendService* fService;
    TGUID fSessionID;
    IPtr<ISession> fSession;
    IPtr<IQxHashSet<String>> fKeys;
    IPtr<IEnv> fEnv;
};

} // namespace

// ---- service ------------------------------------------------------------------------------------------

namespace {

// The row keys a cached load answers with its key alone are those sent earlier in the same request: a
// client's cache lives for its call (the package data makes one per prefetch), and a row sent to an earlier
// request may have changed since. Kept for the session, they made later calls lose references and show
// stale rows.
IPtr<IQxHashSet<String>> RequestKeys() { return CFxHashSetFactory<String>::New(); }

} // namespace

struct TQxHostBackendService::TSessionEntry {
    IPtr<ISession> Session;
    std::mutex RunLock; // one command at a time per session
    // under the service's lock: the server clients that used the session and when it last ran anything
    std::set<UInt64> Clients;
    bool Remote = false;
    bool Closed = false;
    std::chrono::steady_clock::time_point LastUse = std::chrono::steady_clock::now();
};

TQxHostBackendService::TQxHostBackendService(const String& ADatabaseFile)
    : fDatabaseFile(ADatabaseFile), fDatabase(std::make_shared<THostDatabase>(THostDatabase::Parse(ADatabaseFile))),
      fSettings(std::make_shared<THostSessionSettings>()) {
    fSettings->LockTable = NewHostDatabaseLockTable(*fDatabase, fSettings->BusyTimeOut);
}

const THostDatabase& TQxHostBackendService::Database() const { return *fDatabase; }

void TQxHostBackendService::SetDescriptorContext(const IPtr<IQxApplicationContext>& AContext) {
    std::lock_guard<std::mutex> g(fSettings->Lock);
    fSettings->DescriptorContext = AContext;
}

void TQxHostBackendService::SetProfiler(const IPtr<IQxProfiler>& AProfiler) {
    std::lock_guard<std::mutex> g(fSettings->Lock);
    fSettings->Profiler = AProfiler;
}

void TQxHostBackendService::SetBusyTimeOut(Integer AValue) {
    std::lock_guard<std::mutex> g(fSettings->Lock);
    fSettings->BusyTimeOut = AValue;
}

TQxHostBackendService::~TQxHostBackendService() = default;

void TQxHostBackendService::SetClientDescription(const THostClientDescription* AClient) {
    std::lock_guard<std::mutex> g(fLock);
    fClient.reset(AClient ? new THostClientDescription(*AClient) : nullptr);
}

std::shared_ptr<TQxHostBackendService::TSessionEntry> TQxHostBackendService::EntryOf(const TMaybe<TSessionConnectionItem>& AConnection) {
    const TGUID id = AConnection.GetIsJust() ? AConnection.fValue.SessionID : TGUID{};
    std::lock_guard<std::mutex> g(fLock);
    auto& entry = fSessions[id];
    if (!entry) {
        entry = std::make_shared<TSessionEntry>();
        const TGUID connectionID = AConnection.GetIsJust() ? AConnection.fValue.ID : TGUID{};
        entry->Session = IPtr<ISession>(new THostSession(*fDatabase, fClient.get(), fSettings, connectionID));
    }
    return entry;
}

IPtr<ISession> TQxHostBackendService::SessionOf(const TMaybe<TSessionConnectionItem>& AConnection) {
    return EntryOf(AConnection)->Session;
}

IPtr<IContext> TQxHostBackendService::ContextOf(const TMaybe<TSessionConnectionItem>& AConnection) {
    auto e = EntryOf(AConnection);
    const TGUID id = AConnection.GetIsJust() ? AConnection.fValue.SessionID : TGUID{};
    return IPtr<IContext>(new THostContext(this, id, e->Session, RequestKeys(), New::Empty()));
}

IPtr<IMsg> TQxHostBackendService::Execute(const IPtr<ICmd>& ACmd, const TMaybe<TSessionConnectionItem>& AConnection) {
    QX_ASSERT(ACmd);
    auto e = EntryOf(AConnection);
    const TGUID id = AConnection.GetIsJust() ? AConnection.fValue.SessionID : TGUID{};
    std::lock_guard<std::mutex> g(e->RunLock);
    IPtr<IContext> ctx(new THostContext(this, id, e->Session, RequestKeys(), New::Empty()));
    return ACmd->Run(ctx);
}

IPtr<IMsg> TQxHostBackendService::ExecuteFor(UInt64 AClient, const IPtr<ICmd>& ACmd, const TMaybe<TSessionConnectionItem>& AConnection) {
    QX_ASSERT(ACmd);
    const TGUID id = AConnection.GetIsJust() ? AConnection.fValue.SessionID : TGUID{};
    for (;;) {
        auto e = EntryOf(AConnection);
        std::unique_lock<std::mutex> run(e->RunLock);
        {
            std::lock_guard<std::mutex> g(fLock);
            // closed while this one waited for it: the next request gets a fresh session
            if (e->Closed) continue;
            e->Clients.insert(AClient);
            e->Remote = true;
            e->LastUse = std::chrono::steady_clock::now();
        }
        IPtr<IContext> ctx(new THostContext(this, id, e->Session, RequestKeys(), New::Empty()));
        struct TTouch {
            TQxHostBackendService* Service;
            TSessionEntry* Entry;
            ~TTouch() {
                std::lock_guard<std::mutex> g(Service->fLock);
                Entry->LastUse = std::chrono::steady_clock::now();
            }
        } touch{this, e.get()};
        return ACmd->Run(ctx);
    }
}

void TQxHostBackendService::CloseEntry(const TGUID& ASessionID, const std::shared_ptr<TSessionEntry>& AEntry) {
    {
        std::lock_guard<std::mutex> g(fLock);
        if (AEntry->Closed) return;
        AEntry->Closed = true;
        auto it = fSessions.find(ASessionID);
        if (it != fSessions.end() && it->second == AEntry) fSessions.erase(it);
    }
    try {
        static_cast<THostSession*>(AEntry->Session.get())->Abandon();
    } catch (const Exception& E) {
        CFxLog::Log(GetSysLog(), llException, u"Backend: an abandoned session could not be rolled back: " + E.Message());
    }
}

Integer TQxHostBackendService::CloseEntries(const std::function<bool(TSessionEntry&)>& ATest) {
    std::vector<std::pair<TGUID, std::shared_ptr<TSessionEntry>>> picked;
    {
        std::lock_guard<std::mutex> g(fLock);
        for (auto& [id, entry] : fSessions)
            if (ATest(*entry)) picked.emplace_back(id, entry);
    }
    Integer closed = 0;
    for (auto& [id, entry] : picked) {
        // a session running a command is in use; the test is asked again once it may be done
        std::unique_lock<std::mutex> run(entry->RunLock, std::try_to_lock);
        if (!run.owns_lock()) continue;
        {
            std::lock_guard<std::mutex> g(fLock);
            if (entry->Closed || !ATest(*entry)) continue;
        }
        CloseEntry(id, entry);
        ++closed;
    }
    return closed;
}

void TQxHostBackendService::ClientGone(UInt64 AClient) {
    std::vector<std::pair<TGUID, std::shared_ptr<TSessionEntry>>> picked;
    {
        std::lock_guard<std::mutex> g(fLock);
        for (auto& [id, entry] : fSessions)
            if (entry->Clients.erase(AClient) && entry->Clients.empty()) picked.emplace_back(id, entry);
    }
    for (auto& [id, entry] : picked) {
        std::lock_guard<std::mutex> run(entry->RunLock);
        {
            std::lock_guard<std::mutex> g(fLock);
            // another client came for it meanwhile
            if (!entry->Clients.empty()) continue;
        }
        CloseEntry(id, entry);
    }
}

Integer TQxHostBackendService::ReleaseIdleSessions(Integer AIdleLimit) {
    const auto since = std::chrono::steady_clock::now() - std::chrono::milliseconds(AIdleLimit);
    return CloseEntries([&](TSessionEntry& E) { return E.Remote && E.LastUse < since; });
}

// Called by the release command while it runs, so under the entry's run lock.
void TQxHostBackendService::ReleaseSession(const TGUID& ASessionID) {
    std::shared_ptr<TSessionEntry> gone;
    {
        std::lock_guard<std::mutex> g(fLock);
        auto it = fSessions.find(ASessionID);
        if (it == fSessions.end()) return;
        gone = it->second;
    }
    CloseEntry(ASessionID, gone);
}

Integer TQxHostBackendService::SessionCount() {
    std::lock_guard<std::mutex> g(fLock);
    return static_cast<Integer>(fSessions.size());
}

// ---- TCP server and client ----------------------------------------------------------------------------

IPtr<ICmd> ReadBackendRequest(const IPtr<IQxTCPReader>& AReader, TMaybe<TSessionConnectionItem>& AConnection) {
    AConnection = TMaybeHelper::Deserialize<TSessionConnectionItem>(AReader, &TSessionConnectionItem::DeserializeFrom);
    IPtr<ICmd> cmd = TCmd::DeserializeFrom(AReader);
    AReader->ReadEndTag();
    return cmd;
}

struct TQxBackendServer::TConnection {
    UInt64 Client = 0;
    IPtr<TQxTCPSocket> Socket;
    // The client's address and port, as the log names it.
    String Peer;
    std::thread Thread;
    bool Done = false;
    // Idle: waiting for the client's next frame; Reading: a frame has begun; Busy: a request read whole is
    // being run or answered (a stop lets it finish).
    enum { csIdle, csReading, csBusy } State = csIdle;
};

namespace {

const char16_t* const cServerStoppingText = u"The server is stopping: the request was not carried out.";
// How long a refused client may take to read the refusal and hang up before its connection is closed.
constexpr Integer cRefusalLinger = 500;
// Refused connections kept lingering at once; past that they are closed as soon as they are told.
constexpr size_t cMaxLingering = 64;

// "ADDRESS:PORT" of the socket's peer.
String PeerOf(int AHandle) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    char text[INET_ADDRSTRLEN] = {};
    if (::getpeername(AHandle, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET ||
        !::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text))
        return u"an unknown peer";
    return FromUtf8(text) + u":" + IntToStr(static_cast<Integer>(ntohs(a.sin_port)));
}

// True when the peer has hung up (or reset the connection) and nothing of it is left to read.
bool HungUp(TQxTCPSocket& ASocket) {
    char next = 0;
    for (;;) {
        const ssize_t n = ::recv(ASocket.Handle(), &next, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

} // namespace

// What the server meets from its peers goes to the system log, one line an event; a burst of one kind (a
// scan, a flood of connections) is one line with its count a minute, so that it cannot fill the disk nor
// hide the rest.
class TQxBackendServer::TEvents {
public:
    enum TKind { ekRefused, ekProtocolError, ekGone, ekAcceptFailed, ekCount };

    void Report(TKind AKind, const String& APeer, const String& AWhy) {
        std::vector<String> lines;
        {
            std::lock_guard<std::mutex> g(fLock);
            const auto now = std::chrono::steady_clock::now();
            Due(now, lines);
            TBurst& b = fBursts[AKind];
            if (b.Open) {
                ++b.More;
                b.LastPeer = APeer;
                b.LastWhy = AWhy;
            } else {
                b.Open = true;
                b.Until = now + cWindow;
                lines.push_back(Line(AKind, 0, APeer, AWhy));
            }
        }
        Write(lines);
    }
    // Writes the counts of the bursts whose minute is over (all of them when AAll).
    void Flush(bool AAll) {
        std::vector<String> lines;
        {
            std::lock_guard<std::mutex> g(fLock);
            Due(AAll ? std::chrono::steady_clock::time_point::max() : std::chrono::steady_clock::now(), lines);
        }
        Write(lines);
    }

private:
    static constexpr std::chrono::seconds cWindow{60};
    struct TBurst {
        bool Open = false;
        std::chrono::steady_clock::time_point Until;
        Integer More = 0;
        String LastPeer, LastWhy;
    };
    // The line of an event (AMore zero) or of the AMore that followed it within the minute.
    static String Line(TKind AKind, Integer AMore, const String& APeer, const String& AWhy) {
        static const char16_t* const names[ekCount] = {u"connection refused", u"protocol error",
                                                       u"client gone in the middle of a request", u"accept failed"};
        String line = u"Backend server: " + String(names[AKind]);
        line += u", ";
        if (AMore > 0) line += IntToStr(AMore) + (AMore == 1 ? u" more time" : u" more times") + u" within a minute, the last ";
        if (!APeer.empty()) line += u"from " + APeer + u": ";
        return line + AWhy;
    }
    // The bursts whose minute ended by ANow: their counts are written, and one still going on gets another
    // minute.
    void Due(std::chrono::steady_clock::time_point ANow, std::vector<String>& ALines) {
        for (Integer k = 0; k < ekCount; ++k) {
            TBurst& b = fBursts[k];
            if (!b.Open || ANow < b.Until) continue;
            if (b.More == 0) {
                b.Open = false;
                continue;
            }
            ALines.push_back(Line(static_cast<TKind>(k), b.More, b.LastPeer, b.LastWhy));
            b.More = 0;
            b.Until = std::chrono::steady_clock::now() + cWindow;
        }
    }
    static void Write(const std::vector<String>& ALines) {
        for (const String& l : ALines) CFxLog::Log(GetSysLog(), llSystem, l);
    }

    std::mutex fLock;
    TBurst fBursts[ekCount];
};

struct TQxBackendServer::TRefused {
    IPtr<TQxTCPSocket> Socket;
    std::chrono::steady_clock::time_point Until;
};

String TQxBackendServer::TooManyConnectionsText(Integer AMaxConnections) {
    return u"The server serves at most " + IntToStr(AMaxConnections) +
           u" connections at a time and all are taken: try again later.";
}

TQxBackendServer::TQxBackendServer(const IPtr<IService>& AService, uint16_t APort)
    : TQxBackendServer(AService, APort, TSettings()) {}

TQxBackendServer::TQxBackendServer(const IPtr<IService>& AService, uint16_t APort, const TSettings& ASettings)
    : TQxBackendServer(AService, std::make_unique<TQxTCPListener>(APort, ASettings.Address), ASettings) {}

TQxBackendServer::TQxBackendServer(const IPtr<IService>& AService, std::unique_ptr<TQxTCPListener> AListener,
                                   const TSettings& ASettings)
    : fService(AService), fKeeper(Supports<IQxBackendSessionKeeper>(AService)), fSettings(ASettings),
      fListener(std::move(AListener)), fEvents(std::make_unique<TEvents>()) {
    QX_ASSERT(fListener);
    if (::pipe2(fStopSignal, O_CLOEXEC | O_NONBLOCK) != 0)
        throw ETCPDisconnected(u"Cannot make the server's stop signal: " + FromUtf8(std::strerror(errno)));
    fAcceptThread = std::thread([this] {
        const TThreadEndGuard end;
        AcceptLoop();
    });
}

TQxBackendServer::~TQxBackendServer() {
    Stop();
    for (int fd : fStopSignal)
        if (fd >= 0) ::close(fd);
}

uint16_t TQxBackendServer::Port() const { return fListener->Port(); }

Integer TQxBackendServer::ConnectionCount() {
    std::lock_guard<std::mutex> g(fLock);
    return static_cast<Integer>(fConnections.size());
}

Integer TQxBackendServer::Served() {
    return static_cast<Integer>(std::count_if(fConnections.begin(), fConnections.end(), [](const auto& c) { return !c->Done; }));
}

Integer TQxBackendServer::AcceptFailures() {
    std::lock_guard<std::mutex> g(fLock);
    return fAcceptFailures;
}

void TQxBackendServer::Stop() {
    {
        std::lock_guard<std::mutex> g(fLock);
        if (fStopped) return;
        fStopped = true;
        // every connection waiting for its client's next frame wakes; one whose frame is arriving stops
        // reading it (the request is refused unrun); one with a request in flight is left to answer it
        // (closing it now would lose the answer of a request that was carried out)
        const char one = 1;
        while (::write(fStopSignal[1], &one, 1) < 0 && errno == EINTR) {
        }
        for (auto& c : fConnections)
            if (c->Socket && c->State == TConnection::csReading) c->Socket->ShutdownReading();
        fWake.notify_all();
    }
    // the accept loop refuses the connections still waiting to be accepted and closes the listener
    if (fAcceptThread.joinable()) fAcceptThread.join();
    // each client's thread finishes its request and answers it, then rolls back what its client left
    Reap(true);
    // the counts of bursts still being counted
    fEvents->Flush(true);
}

// Joins the threads of finished connections (all of them when AAll).
void TQxBackendServer::Reap(bool AAll) {
    std::list<std::unique_ptr<TConnection>> finished;
    {
        std::lock_guard<std::mutex> g(fLock);
        for (auto it = fConnections.begin(); it != fConnections.end();) {
            if (AAll || (*it)->Done) {
                finished.push_back(std::move(*it));
                it = fConnections.erase(it);
            } else
                ++it;
        }
    }
    for (auto& c : finished)
        if (c->Thread.joinable()) c->Thread.join();
}

// A new connection gets a thread of its own while fewer than MaxConnections are served; after a stop it is
// only told so.
void TQxBackendServer::Admit(const IPtr<TQxTCPSocket>& ASocket) {
    // a client that takes nothing of its answer for this long is gone: its thread does not wait for ever
    ASocket->SetSendTimeout(fSettings.RecvTimeout);
    // a client whose machine went away without a word is found out, and what it held is let go
    ASocket->SetKeepAlive(fSettings.KeepAliveTime, fSettings.KeepAliveInterval);
    const String peer = PeerOf(ASocket->Handle());
    String refused;
    bool stopped = false;
    {
        std::lock_guard<std::mutex> g(fLock);
        stopped = fStopped;
        // every thread a client holds costs the machine: past the bound a client is told so at once
        if (!stopped && fSettings.MaxConnections > 0 && Served() >= fSettings.MaxConnections)
            refused = TooManyConnectionsText(fSettings.MaxConnections);
        else if (!stopped) {
            auto c = std::make_unique<TConnection>();
            c->Client = ++fNextClient;
            c->Socket = ASocket;
            c->Peer = peer;
            TConnection* conn = c.get();
            fConnections.push_back(std::move(c));
            try {
                conn->Thread = std::thread([this, conn] {
                    const TThreadEndGuard end;
                    Serve(*conn);
                    std::lock_guard<std::mutex> done(fLock);
                    conn->Socket = nullptr; // the last reference: the socket closes
                    conn->Done = true;
                });
            } catch (const std::system_error& E) {
                // no thread to be had (a system limit): this client is told so and let go, the server goes on
                fConnections.pop_back();
                ++fAcceptFailures;
                refused = u"The server cannot take another connection now: " + FromUtf8(E.what());
            }
        }
    }
    // after a stop only the stop's own refusal, without a thread
    if (stopped) RefuseConnection(ASocket, String(), ETCPServerStopping(cServerStoppingText));
    if (!refused.empty()) RefuseConnection(ASocket, peer, ETCPDisconnected(refused));
}

void TQxBackendServer::RefuseConnection(const IPtr<TQxTCPSocket>& ASocket, const String& APeer, const Exception& AWhy) {
    if (!APeer.empty()) fEvents->Report(TEvents::ekRefused, APeer, AWhy.Message());
    try {
        IPtr<IQxTCPWriter> writer = NewTCPWriter(ASocket);
        writer->BeginWrite();
        writer->HandleException(AWhy);
        writer->EndWrite();
        writer->Send();
        ASocket->ShutdownWriting();
    } catch (...) {
        return; // gone already
    }
    // closed with its request unread, the connection would be reset, and the reset may overtake the reason
    fRefused.push_back({ASocket, std::chrono::steady_clock::now() + std::chrono::milliseconds(cRefusalLinger)});
    if (fRefused.size() > cMaxLingering) {
        SweepRefused(0);
        if (fRefused.size() > cMaxLingering) fRefused.erase(fRefused.begin());
    }
}

void TQxBackendServer::SweepRefused(Integer AWait) {
    if (fRefused.empty()) return;
    std::vector<pollfd> p;
    p.reserve(fRefused.size());
    for (const TRefused& r : fRefused) p.push_back({r.Socket->Handle(), POLLIN, 0});
    while (::poll(p.data(), p.size(), AWait) < 0 && errno == EINTR) {
    }
    const auto now = std::chrono::steady_clock::now();
    std::vector<TRefused> kept;
    for (size_t i = 0; i < fRefused.size(); ++i) {
        bool ended = now >= fRefused[i].Until;
        if (p[i].revents) {
            char scratch[4096];
            for (;;) {
                const ssize_t n = ::recv(p[i].fd, scratch, sizeof scratch, MSG_DONTWAIT);
                if (n > 0) continue;
                if (n < 0 && errno == EINTR) continue;
                // the client hung up (or is gone); nothing more waits to be read
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
                break;
            }
        }
        if (!ended) kept.push_back(std::move(fRefused[i]));
    }
    fRefused = std::move(kept);
}

void TQxBackendServer::AcceptLoop() {
    // the loop wakes now and then to join finished clients, to let idle sessions go and to see a stop
    constexpr Integer cTick = 200;
    auto lastSweep = std::chrono::steady_clock::now();
    auto stopped = [this] {
        std::lock_guard<std::mutex> g(fLock);
        return fStopped;
    };
    while (!stopped()) {
        IPtr<TQxTCPSocket> s;
        try {
            s = fListener->Accept(cTick);
        } catch (const ETCPAcceptFailed& E) {
            // no descriptor left, say: it comes again at every try until a client goes
            fEvents->Report(TEvents::ekAcceptFailed, String(), E.Message());
            std::unique_lock<std::mutex> g(fLock);
            ++fAcceptFailures;
            if (fWake.wait_for(g, std::chrono::milliseconds(fSettings.AcceptRetryDelay), [this] { return fStopped; })) break;
            continue;
        } catch (const Exception&) {
            return; // the listener was closed
        }
        Reap(false);
        SweepRefused(0);
        fEvents->Flush(false);
        if (fKeeper && fSettings.SessionIdleLimit > 0 &&
            std::chrono::steady_clock::now() - lastSweep >= std::chrono::milliseconds(cTick)) {
            lastSweep = std::chrono::steady_clock::now();
            fKeeper->ReleaseIdleSessions(fSettings.SessionIdleLimit);
        }
        if (s) Admit(s);
    }
    // the clients the system accepted for us before the stop are told so, not reset by the closing listener
    for (;;) {
        IPtr<TQxTCPSocket> s;
        try {
            s = fListener->Accept(0);
        } catch (const Exception&) {
            break;
        }
        if (!s) break;
        Admit(s);
    }
    fListener->Close();
    while (!fRefused.empty()) SweepRefused(cTick);
}

bool TQxBackendServer::WaitForFrame(TQxTCPSocket& ASocket) {
    pollfd p[2] = {{ASocket.Handle(), POLLIN, 0}, {fStopSignal[0], POLLIN, 0}};
    for (;;) {
        const int r = ::poll(p, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        // a frame that comes together with the stop is not read: it is refused like a later one
        if (r < 0 || (p[1].revents & POLLIN)) return false;
        if (p[0].revents) return true;
    }
}

void TQxBackendServer::Refuse(TQxTCPSocket& ASocket, const IPtr<IQxTCPWriter>& AWriter, bool ASend) {
    try {
        if (ASend) {
            AWriter->BeginWrite();
            AWriter->HandleException(ETCPServerStopping(cServerStoppingText));
            AWriter->EndWrite();
            AWriter->Send();
        }
        ASocket.ShutdownWriting();
        // what the client still sends is read and dropped until it hangs up: closing with unread data would
        // reset the connection, and the client could lose the refusal before it reads it
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(cRefusalLinger);
        char scratch[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !ASocket.WaitReadable(static_cast<Integer>(left))) break;
            const ssize_t n = ::recv(ASocket.Handle(), scratch, sizeof scratch, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
        }
    } catch (...) {
        // the client is gone already
    }
}

void TQxBackendServer::Serve(TConnection& AConnection) {
    IPtr<TQxTCPSocket> socket;
    {
        std::lock_guard<std::mutex> g(fLock);
        socket = AConnection.Socket;
    }
    {
        IPtr<IQxTCPReader> reader = NewTCPReader(socket, fSettings.RecvTimeout);
        IPtr<IQxTCPWriter> writer = NewTCPWriter(socket);
        auto setState = [&](decltype(TConnection::State) AState) {
            std::lock_guard<std::mutex> g(fLock);
            AConnection.State = AState;
            return fStopped;
        };
        // after a stop: refuse what the client sends from now on (unless the refusal went already)
        bool farewell = false, refusalSent = false;
        for (bool open = true; open;) {
            if (!WaitForFrame(*socket) || setState(TConnection::csReading)) {
                farewell = true;
                break;
            }
            // a frame begins, or the client hung up between requests (which is no event)
            char first = 0;
            const bool begun = ::recv(socket->Handle(), &first, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
            try {
                reader->BeginRead();
            } catch (const ETCPProtocolError& E) {
                fEvents->Report(TEvents::ekProtocolError, AConnection.Peer, E.Message());
                // not a frame of ours: say why and hang up, since nothing after it can be trusted
                try {
                    writer->BeginWrite();
                    writer->HandleException(E);
                    writer->EndWrite();
                    writer->Send();
                } catch (...) {
                }
                break;
            } catch (const Exception& E) {
                // the client went away or its frame stopped arriving; or the server stopped reading it
                farewell = setState(TConnection::csIdle);
                if (begun && !farewell) fEvents->Report(TEvents::ekGone, AConnection.Peer, E.Message());
                break;
            } catch (...) {
                farewell = setState(TConnection::csIdle);
                break;
            }
            writer->BeginWrite();
            // the request was read whole (a failure after that is the command's, not the peer's)
            bool read = false, ran = false;
            try {
                TMaybe<TSessionConnectionItem> connection;
                IPtr<ICmd> cmd = ReadBackendRequest(reader, connection);
                reader->EndRead();
                read = true;
                // a request read whole is in flight: a stop from now on lets it finish
                if (setState(TConnection::csBusy)) {
                    // read after the stop: refused before anything of it is done, so that the client knows
                    writer->HandleException(ETCPServerStopping(cServerStoppingText));
                    refusalSent = true;
                } else {
                    ran = true;
                    IPtr<IMsg> msg = fKeeper ? fKeeper->ExecuteFor(AConnection.Client, cmd, connection)
                                             : fService->Execute(cmd, connection);
                    QX_ASSERT(msg);
                    TMsg::SerializeTo(writer, msg);
                }
            } catch (const Exception& E) {
                // a frame whose values are not a request: answered, the connection goes on
                if (!read && dynamic_cast<const ETCPProtocolError*>(&E))
                    fEvents->Report(TEvents::ekProtocolError, AConnection.Peer, E.Message());
                reader->EndRead();
                writer->BeginWrite();
                writer->HandleException(E);
            } catch (const std::exception& E) {
                reader->EndRead();
                writer->BeginWrite();
                writer->HandleException(Exception(FromUtf8(E.what())));
            }
            // a client that hung up while its request ran is gone, though the system still takes its answer
            const bool gone = ran && HungUp(*socket);
            if (gone) fEvents->Report(TEvents::ekGone, AConnection.Peer, u"it hung up before its answer");
            try {
                writer->EndWrite();
                writer->Send();
            } catch (const Exception& E) {
                if (!gone) fEvents->Report(TEvents::ekGone, AConnection.Peer, u"its answer could not be sent: " + E.Message());
                open = false;
            } catch (...) {
                open = false;
            }
            // answered: a stopping server takes no further request
            if (setState(TConnection::csIdle) && open) {
                farewell = true;
                open = false;
            }
        }
        // no request of this client runs any more: what it left open is rolled back now, so that a request
        // of another client waiting for it goes on while this one is still being told why it ends
        if (fKeeper) {
            try {
                fKeeper->ClientGone(AConnection.Client);
            } catch (const Exception& E) {
                CFxLog::Log(GetSysLog(), llException, u"Backend server: " + E.Message());
            }
        }
        if (farewell) Refuse(*socket, writer, !refusalSent);
        socket->Shutdown();
    }
}

TQxRemoteBackendService::TQxRemoteBackendService(const String& AHost, uint16_t APort)
    : fSocket(TQxTCPSocket::Connect(AHost, APort)), fWriter(NewTCPWriter(fSocket)), fReader(NewTCPReader(fSocket)) {}

IPtr<IMsg> TQxRemoteBackendService::Execute(const IPtr<ICmd>& ACmd, const TMaybe<TSessionConnectionItem>& AConnection) {
    QX_ASSERT(ACmd);
    std::lock_guard<std::mutex> g(fLock);
    fWriter->BeginWrite();
    TMaybeHelper::Serialize<TSessionConnectionItem>(fWriter, &TSessionConnectionItem::SerializeTo, AConnection);
    TCmd::SerializeTo(fWriter, ACmd);
    fWriter->EndWrite();
    fWriter->Send();
    fReader->BeginRead();
    fReader->ReadException();
    IPtr<IMsg> msg = TMsg::DeserializeFrom(fReader);
    fReader->ReadEndTag();
    fReader->EndRead();
    return msg;
}

Integer TQxRemoteBackendService::BytesSent() { return fWriter->GetBytesSent(); }
Integer TQxRemoteBackendService::BytesReceived() { return fReader->GetBytesRecv(); }
