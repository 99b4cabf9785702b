#include "backend/uHostBackend.h"

#include <cstring>
#include <unicode/ucol.h>
#include <unistd.h>

#include "backend/iDBTypes.h"
#include "backend/uData.h"
#include "backend/uHostStorage.h"
#include "persist/SQLite3DB.h"
#include "persist/libsqlite3Wrapper.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "runtime/iOID.h"
#include "runtime/iQRLGuids.h"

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
    explicit THostConnection(const String& AFileName) {
        fDb.SetFileName(AFileName);
        fDb.Open();
        fDb.SetBusyTimeOut(10000);
        RegisterDBCollations(fDb.Db());
    }
    void StartTransaction(TQxTransactionType) override { fDb.BeginTransaction(sqttImmediate); }
    void Commit() override { fDb.CommitTransaction(); }
    void Rollback() override { fDb.RollBackTransaction(); }
    bool InTransaction() override { return fDb.TransactionIsActive(); }
    void SetClientIdentifier(const String& AValue) override { fClientIdentifier = AValue; }
    String GetDBVersion() override { return u"SQLite " + FromUtf8(W::sqlite3_libversion()); }
    TSQLite3Database& Db() { return fDb; }

private:
    TSQLite3Database fDb;
    String fClientIdentifier;
};

// Column type of a result column, from its declared type (or, without one, from the value it holds).
TQxDataType ColumnKind(TSQLite3Statement* AStmt, Integer AIndex, Integer& ALength) {
    ALength = 0;
    const String decl = UpperCase(AStmt->ColumnDeclType(AIndex));
    auto has = [&](const char16_t* w) { return decl.find(w) != String::npos; };
    if (!decl.empty()) {
        if (has(u"BIGINT") || has(u"INT64")) return dtInt64;
        if (has(u"INT")) return dtInteger;
        if (has(u"CHAR")) {
            const size_t open = decl.find(u'(');
            const size_t close = decl.find(u')');
            if (open != String::npos && close != String::npos && close > open + 1) {
                ALength = StrToIntDef(decl.substr(open + 1, close - open - 1), 0);
                if (ALength > 0) return dtString;
            }
            return dtMemo;
        }
        if (has(u"TIMESTAMP") || has(u"DATETIME")) return dtDateTime;
        if (has(u"DATE")) return dtDate;
        if (has(u"TIME")) return dtTime;
        if (has(u"REAL") || has(u"FLOA") || has(u"DOUB") || has(u"NUMERIC") || has(u"DECIMAL")) return dtFloat;
        if (has(u"BLOB")) return dtVarBytes;
        return dtMemo;
    }
    if (!AStmt->Prepared()) return dtMemo;
    switch (AStmt->ColumnType(AIndex)) {
        case sqdtInteger:
        case sqdtInt64: return dtInt64;
        case sqdtFloat: return dtFloat;
        case sqdtBlob: return dtVarBytes;
        default: return dtMemo;
    }
}

void BuildStructure(TQxRowBufferStructure* AStructure, TSQLite3Statement* AStmt) {
    AStructure->BeginUpdate();
    try {
        AStructure->Clear();
        for (Integer i = 0; i < AStmt->ColumnCount(); ++i) {
            Integer len = 0;
            const TQxDataType type = ColumnKind(AStmt, i, len);
            TQxRowBufferField* f = AStructure->AddNewField();
            f->Init(AStmt->ColumnName(i), type, len);
        }
        AStructure->CalculateRecordSize();
    } catch (...) {
        AStructure->EndUpdate();
        throw;
    }
    AStructure->EndUpdate();
}

// The statement's current row into the buffer's current row; NULL stays NULL.
void FillRow(TQxCustomRowBuffer* ABuffer, TSQLite3Statement* AStmt) {
    TQxRowBufferStructure* s = ABuffer->Structure();
    QX_ASSERT(s->FieldCount() == AStmt->ColumnCount());
    for (Integer i = 0; i < s->FieldCount(); ++i) {
        const TQxDataType type = s->Field(i).fDataType;
        const bool null = AStmt->ColumnType(i) == sqdtNull;
        switch (type) {
            case dtString:
                ABuffer->SetStrDataN(i, TMaybe<String>{!null, null ? String() : AStmt->ColumnAsText(i)});
                break;
            case dtInteger:
                ABuffer->SetIntDataN(i, TMaybe<Int64>{!null, null ? 0 : AStmt->ColumnAsInt64(i)});
                break;
            case dtInt64: ABuffer->SetIntDataN(i, TMaybe<Int64>{!null, null ? 0 : AStmt->ColumnAsInt64(i)}); break;
            case dtFloat:
            case dtDate:
            case dtTime:
            case dtDateTime: ABuffer->SetFloatDataN(i, TMaybe<Double>{!null, null ? 0.0 : AStmt->ColumnAsDouble(i)}); break;
            case dtVarBytes: {
                const TBytes b = null ? TBytes() : AStmt->ColumnAsBlobBytes(i);
                TMemoryStream m;
                if (!b.empty()) m.WriteBuffer(b);
                ABuffer->SetBlobDataN(i, TMaybe<TStream*>{!null, &m});
                break;
            }
            case dtMemo: ABuffer->SetMemoDataN(i, TMaybe<String>{!null, null ? String() : AStmt->ColumnAsText(i)}); break;
            default: QX_ASSERT(false);
        }
    }
}

class THostSQLCommand : public TInterfacedObject, public IQxSQLCommand {
    QX_CLASS(THostSQLCommand, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxSQLCommand)
public:
    // The command keeps its connection open while it lives.
    THostSQLCommand(THostConnection* AConnection, const String& ASQL)
        : fConnection(AConnection), fDb(AConnection->Db()), fSQL(ASQL) {
        fStmt.reset(fDb.CreateStatement(ASQL));
    }
    ~THostSQLCommand() override { fStmt.reset(); }

    bool Load(const String& AOID, TQxCustomRowBuffer* AResult) override {
        QX_ASSERT(AResult);
        Restart();
        if (fStmt->ParamCount() > 0) fStmt->BindText(1, AOID);
        if (!Step()) return false;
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
                fStmt->BindInteger(i, AVersion);
            else
                fStmt->BindText(i, AOID);
        }
        while (Step()) {
        }
        return W::sqlite3_changes(fDb.Db()) > 0;
    }
    Integer GetObjectCount() override {
        Restart();
        const Integer n = Step() ? fStmt->ColumnAsInteger(0) : 0;
        fStmt->Reset();
        return n;
    }
    String GetSQL() override { return fSQL; }
    void Close() override {
        fStmt->Reset();
        fStmt->ClearBindings();
        fHasRow = false;
    }
    void Execute(TQxInputRowBuffer* AParams, TQxMultiRowsBuffer* ARows) override {
        Restart();
        Bind(AParams);
        fHasRow = Step();
        fRowsAffected = fStmt->ColumnCount() > 0 ? 0 : W::sqlite3_changes(fDb.Db());
        if (ARows && fStmt->ColumnCount() > 0 && ARows->Structure()->FieldCount() == 0)
            BuildStructure(ARows->Structure(), fStmt.get());
    }
    bool GetEOF() override { return !fHasRow; }
    void Fetch(TQxMultiRowsBuffer* ARows) override {
        QX_ASSERT(fHasRow && ARows);
        FillRow(ARows, fStmt.get());
    }
    bool Next() override {
        fHasRow = Step();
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
        fHasRow = false;
    }
    bool Step() { return fStmt->Step(); }
    Integer RunWrite(TQxInputRowBuffer* AParams) {
        Restart();
        Bind(AParams);
        while (Step()) {
        }
        fRowsAffected = W::sqlite3_changes(fDb.Db());
        fStmt->Reset();
        return fRowsAffected;
    }
    // Each ":NAME" parameter takes the input column of that name, its null flag included.
    void Bind(TQxInputRowBuffer* AParams) {
        if (!AParams) return;
        TQxRowBufferStructure* s = AParams->Structure();
        if (fParamIndex.size() != static_cast<size_t>(fStmt->ParamCount())) {
            fParamIndex.assign(static_cast<size_t>(fStmt->ParamCount()), -1);
            for (Integer p = 1; p <= fStmt->ParamCount(); ++p) {
                String name = fStmt->ParamName(p);
                if (!name.empty() && (name[0] == u':' || name[0] == u'@' || name[0] == u'$')) name.erase(0, 1);
                fParamIndex[static_cast<size_t>(p - 1)] = s->FindField(name);
            }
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
                case dtVarBytes: fStmt->BindBlobAsBytes(p, AParams->GetBlobData(c)); break;
                case dtMemo: fStmt->BindText(p, AParams->GetMemoData(c)); break;
                default: QX_ASSERT(false);
            }
        }
    }

    IPtr<IQxPstConnection> fConnection;
    TSQLite3Database& fDb;
    String fSQL;
    std::unique_ptr<TSQLite3Statement> fStmt;
    std::vector<Integer> fParamIndex;
    bool fHasRow = false;
    Integer fRowsAffected = 0;
};

// ---- repository ---------------------------------------------------------------------------------------

// The repository tables are made by the storage itself (uHostStorage).
const char16_t* const CReposSchema = u"CREATE TABLE IF NOT EXISTS OID_SEQ (ID INTEGER PRIMARY KEY AUTOINCREMENT, CLASS_ID VARCHAR(26));";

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

class THostSession : public TInterfacedObject, public ISession {
    QX_CLASS(THostSession, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, ISession)
public:
    THostSession(const String& AFile, const THostClientDescription* AClient) : fFile(AFile) {
        if (AClient) fClient = IPtr<IQxClientInfo>(new THostMachine(*AClient));
    }
    ~THostSession() override {
        fHeld.clear();
        fCommands.clear();
        fRepository = nullptr;
    }

    IPtr<IInterface> LockServices() override { return Supports<IInterface>(HostLockTable()); }
    IPtr<IQxClientInfo> ClientInfo() override { return fClient; }
    IPtr<IQxPstConnection> GetConnection() override { return Connection(); }
    IPtr<IQxComStorage> GetRepository() override {
        if (!fRepository) {
            EnsureSchema();
            THostConnection* connection = Connection();
            fRepository = NewHostStorage(Supports<IInterface>(fConnection), connection->Db());
        }
        return fRepository;
    }
    Core::Types::TPair<bool, IPtr<IQxSQLCommand>> GetSQLCommand(const String& AKey, const std::function<String(bool&)>& AProvider) override {
        auto it = fCommands.find(AKey);
        if (it != fCommands.end()) return Core::Types::TPair<bool, IPtr<IQxSQLCommand>>::Create(false, it->second);
        bool specialised = false;
        const String sql = AProvider(specialised);
        IPtr<IQxSQLCommand> cmd(new THostSQLCommand(Connection(), sql));
        // a text made for this call only is not kept for the next one
        if (!specialised) fCommands[AKey] = cmd;
        return Core::Types::TPair<bool, IPtr<IQxSQLCommand>>::Create(true, cmd);
    }
    String HoldSQLCommand(const String&, const TGUID& APersistClassId, Integer ACode, const TMaybe<String>& AObjId,
                          const Core::Types::TPair<bool, IPtr<IQxSQLCommand>>& ASQLCommand) override {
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
    void ReleaseHoldSQLCommand(const String& AHoldId) override { fHeld.erase(AHoldId); }
    String CreateOID(const TGUID& AClassId) override {
        EnsureSchema();
        std::unique_ptr<TSQLite3Statement> st(Connection()->Db().CreateStatement(u"INSERT INTO OID_SEQ (CLASS_ID) VALUES (:C)"));
        st->BindText(u"C", QRLGuid::Pack(AClassId));
        st->Step();
        return IntToStr(Connection()->Db().LastInsertRowID());
    }
    void CreateDatabase(const String&) override { EnsureSchema(); }
    void DropDatabase(const String&) override {
        fHeld.clear();
        fCommands.clear();
        fRepository = nullptr;
        fConnection = nullptr;
        fSchemaReady = false;
        if (!fFile.empty() && ::unlink(ToUtf8(fFile).c_str()) != 0)
            throw TError(u"Nepodarilo sa zmazať databázu: " + fFile);
    }
    String TestConnection(const String&) override { return Connection()->GetDBVersion(); }
    void SetRunningTests(bool AValue) override { fRunningTests = AValue; }
    bool RunningTestsStarted() override { return fRunningTests; }

private:
    THostConnection* Connection() {
        if (!fConnection) fConnection = IPtr<IQxPstConnection>(new THostConnection(fFile));
        return static_cast<THostConnection*>(fConnection.get());
    }
    void EnsureSchema() {
        if (fSchemaReady) return;
        String rest = CReposSchema;
        size_t pos;
        while ((pos = rest.find(u';')) != String::npos) {
            Connection()->Db().ExecSQL(rest.substr(0, pos));
            rest.erase(0, pos + 1);
        }
        fSchemaReady = true;
    }

    String fFile;
    IPtr<IQxClientInfo> fClient;
    IPtr<IQxPstConnection> fConnection;
    IPtr<IQxComStorage> fRepository;
    std::map<String, IPtr<IQxSQLCommand>> fCommands;
    std::map<String, THoldSQLCommand> fHeld;
    bool fSchemaReady = false;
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

struct TQxHostBackendService::TSessionEntry {
    IPtr<ISession> Session;
    IPtr<IQxHashSet<String>> DeliveredKeys;
    std::mutex RunLock; // one command at a time per session
};

TQxHostBackendService::TQxHostBackendService(const String& ADatabaseFile) : fDatabaseFile(ADatabaseFile) {}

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
        entry->Session = IPtr<ISession>(new THostSession(fDatabaseFile, fClient.get()));
        entry->DeliveredKeys = CFxHashSetFactory<String>::New();
    }
    return entry;
}

IPtr<ISession> TQxHostBackendService::SessionOf(const TMaybe<TSessionConnectionItem>& AConnection) {
    return EntryOf(AConnection)->Session;
}

IPtr<IContext> TQxHostBackendService::ContextOf(const TMaybe<TSessionConnectionItem>& AConnection) {
    auto e = EntryOf(AConnection);
    const TGUID id = AConnection.GetIsJust() ? AConnection.fValue.SessionID : TGUID{};
    return IPtr<IContext>(new THostContext(this, id, e->Session, e->DeliveredKeys, New::Empty()));
}

IPtr<IMsg> TQxHostBackendService::Execute(const IPtr<ICmd>& ACmd, const TMaybe<TSessionConnectionItem>& AConnection) {
    QX_ASSERT(ACmd);
    auto e = EntryOf(AConnection);
    const TGUID id = AConnection.GetIsJust() ? AConnection.fValue.SessionID : TGUID{};
    std::lock_guard<std::mutex> g(e->RunLock);
    IPtr<IContext> ctx(new THostContext(this, id, e->Session, e->DeliveredKeys, New::Empty()));
    return ACmd->Run(ctx);
}

void TQxHostBackendService::ReleaseSession(const TGUID& ASessionID) {
    std::shared_ptr<TSessionEntry> gone;
    std::lock_guard<std::mutex> g(fLock);
    auto it = fSessions.find(ASessionID);
    if (it == fSessions.end()) return;
    gone = it->second; // freed when the running command lets go of it
    fSessions.erase(it);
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

TQxBackendServer::TQxBackendServer(const IPtr<IService>& AService, uint16_t APort)
    : fService(AService), fListener(new TQxTCPListener(APort)) {
    fAcceptThread = std::thread([this] { AcceptLoop(); });
}

TQxBackendServer::~TQxBackendServer() { Stop(); }

uint16_t TQxBackendServer::Port() const { return fListener->Port(); }

void TQxBackendServer::Stop() {
    {
        std::lock_guard<std::mutex> g(fLock);
        if (fStopped) return;
        fStopped = true;
        fListener->Close();
        for (auto& s : fSockets) s->Shutdown();
    }
    if (fAcceptThread.joinable()) fAcceptThread.join();
    for (auto& t : fWorkers)
        if (t.joinable()) t.join();
    fWorkers.clear();
    fSockets.clear();
}

void TQxBackendServer::AcceptLoop() {
    for (;;) {
        IPtr<TQxTCPSocket> s;
        try {
            s = fListener->Accept();
        } catch (const Exception&) {
            return;
        }
        std::lock_guard<std::mutex> g(fLock);
        if (fStopped) return;
        fSockets.push_back(s);
        fWorkers.emplace_back([this, s] { Serve(s); });
    }
}

void TQxBackendServer::Serve(IPtr<TQxTCPSocket> ASocket) {
    IPtr<IQxTCPReader> reader = NewTCPReader(ASocket);
    IPtr<IQxTCPWriter> writer = NewTCPWriter(ASocket);
    for (;;) {
        try {
            reader->BeginRead();
        } catch (...) {
            return; // the client went away
        }
        writer->BeginWrite();
        try {
            TMaybe<TSessionConnectionItem> connection;
            IPtr<ICmd> cmd = ReadBackendRequest(reader, connection);
            reader->EndRead();
            IPtr<IMsg> msg = fService->Execute(cmd, connection);
            QX_ASSERT(msg);
            TMsg::SerializeTo(writer, msg);
        } catch (const Exception& E) {
            reader->EndRead();
            writer->BeginWrite();
            writer->HandleException(E);
        } catch (const std::exception& E) {
            reader->EndRead();
            writer->BeginWrite();
            writer->HandleException(Exception(FromUtf8(E.what())));
        }
        try {
            writer->EndWrite();
            writer->Send();
        } catch (...) {
            return;
        }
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
