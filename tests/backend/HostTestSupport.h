// A host backend over a temporary database, for the session tests.
#pragma once

#include "BackendTestSupport.h"
#include "backend/uData.h"
#include "backend/uHostBackend.h"

namespace backend_test {

inline const Core::Types::TMaybe<TSessionConnectionItem> NoConnection = Core::Types::Maybe::Nothing<TSessionConnectionItem>();

struct Host {
    TempDir Dir;
    IPtr<TQxHostBackendService> Service;
    IPtr<IContext> Context;
    IPtr<ISession> Session;
    explicit Host(const char* AFile = "host.db") {
        Service = IPtr<TQxHostBackendService>(new TQxHostBackendService(Dir.File(AFile)));
        Context = Service->ContextOf(NoConnection);
        Session = Context->GetSession();
    }
    IPtr<IQxSQLCommand> Sql(const String& AText) {
        return Session->GetSQLCommand(AText, [&](bool& ASpecial) {
            ASpecial = false;
            return AText;
        }).fSecond;
    }
    void Exec(const String& AText, TQxInputRowBuffer* AParams = nullptr) {
        TQxInputRowBuffer none;
        Sql(AText)->Insert(AParams ? AParams : &none);
    }
};

inline std::vector<String> Column0(Host& H, const String& ASelect) {
    TQxMultiRowsBuffer rows;
    auto cmd = H.Sql(ASelect);
    TQxInputRowBuffer none;
    cmd->Execute(&none, &rows);
    std::vector<String> r;
    while (!cmd->GetEOF()) {
        rows.NewRow();
        cmd->Fetch(&rows);
        r.push_back(rows.GetDataAsString(0));
        cmd->Next();
    }
    cmd->Close();
    return r;
}


} // namespace backend_test
