#include "backend/Backend.ReposPassword.h"

#include "backend/Backend.Op.h"
#include "backend/Backend.Repos.h"
#include "persist/uParamsScalar.h"
#include "system/iQALCrypt.h"

namespace {

const char16_t* const SSecurityKey = u"\\SECURITY";
const char16_t* const SDataValue = u"DATA";
const char16_t* const SPasswordNotStorable = u"Heslo obsahuje znaky, ktoré sa nedajú uložiť.";

// The scrambled form holds the password in the ANSI code page: a character outside it would come back as
// another one ("?"), and the stored password would not be the one given.
bool Storable(const String& APassword) { return QALPassword::Unscramble(QALPassword::Scramble(APassword)) == APassword; }

} // namespace

bool SamePassword(const String& A, const String& B) {
    const size_t n = std::max(A.size(), B.size());
    uint32_t diff = static_cast<uint32_t>(A.size() ^ B.size());
    for (size_t i = 0; i < n; ++i) {
        const uint32_t a = i < A.size() ? A[i] : 0;
        const uint32_t b = i < B.size() ? B[i] : 0;
        diff |= a ^ b;
    }
    return diff == 0;
}

void SetStoredPassword(const IPtr<IContext>& AContext, const String& APassword) {
    if (!Storable(APassword)) throw TError(SPasswordNotStorable);
    IPtr<IQxComStorage> s = ReposStorageOf(AContext);
    s->Set_RootKey(ROOT);
    const bool opened = s->OpenKey(SSecurityKey, true);
    QX_ASSERT(opened);
    s->WriteData(SDataValue, Variant(QALPassword::Scramble(APassword)));
    s->CloseKey();
}

String GetStoredPassword(const IPtr<IContext>& AContext) {
    IPtr<IQxComStorage> s = ReposStorageOf(AContext);
    s->Set_RootKey(ROOT);
    if (!s->OpenKey(SSecurityKey, false) || !s->ValueExists(SDataValue)) return String();
    if (s->GetDataType(SDataValue) == qxBinary) {
        TQxStringParameter old;
        old.LoadFromVariant(s->ReadData(SDataValue));
        // a password the current form cannot hold stays in the older one
        if (!Storable(old.GetAsString())) return old.GetAsString();
        // the current form replaces the old value in one write, so a failed write leaves the old one
        SetStoredPassword(AContext, old.GetAsString());
        const bool reopened = s->OpenKey(SSecurityKey, false);
        QX_ASSERT(reopened);
    }
    return QALPassword::Unscramble(s->ReadData(SDataValue).AsString());
}

IPtr<IVerifyPasswordCmd> TVerifyPasswordCmd::New(const String& APassword) {
    auto* c = new TVerifyPasswordCmd();
    IPtr<IVerifyPasswordCmd> r(static_cast<IVerifyPasswordCmd*>(c));
    c->fPassword = APassword;
    return r;
}

IPtr<IMsg> TVerifyPasswordCmd::Run(const IPtr<IContext>& AContext) {
    return TValueMsg::New(Variant(SamePassword(fPassword, GetStoredPassword(AContext))));
}

IPtr<ISetPasswordCmd> TSetPasswordCmd::New(const String& AOldPassword, const String& ANewPassword) {
    auto* c = new TSetPasswordCmd();
    IPtr<ISetPasswordCmd> r(static_cast<ISetPasswordCmd*>(c));
    c->fOldPassword = AOldPassword;
    c->fNewPassword = ANewPassword;
    return r;
}

void TSetPasswordCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) {
    AWriter->WriteString(fOldPassword);
    AWriter->WriteString(fNewPassword);
}

void TSetPasswordCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    fOldPassword = AReader->ReadString();
    fNewPassword = AReader->ReadString();
}

IPtr<IMsg> TSetPasswordCmd::Run(const IPtr<IContext>& AContext) {
    // the check and the change are one transaction: of two sessions changing the same password at once, the
    // second compares with what the first stored, instead of both being told they changed it
    return Transaction::Run<IPtr<IMsg>>(
        AContext,
        [&]() -> IPtr<IMsg> {
            if (!SamePassword(fOldPassword, GetStoredPassword(AContext))) return TValueMsg::New(Variant(false));
            SetStoredPassword(AContext, fNewPassword);
            return TValueMsg::New(Variant(true));
        },
        false);
}
