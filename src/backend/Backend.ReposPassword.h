// The repository password: kept scrambled in the repository itself (root ROOT, key "\SECURITY", value
// "DATA"), checked and changed by two backend commands.
#pragma once

#include "backend/Backend.Types.h"

class IVerifyPasswordCmd : public ICmd {
public:
    QX_INTERFACE_ID("{B5D7F9EB-4A6C-4D8E-8F1A-2B3C4D5E6FAC}")
    virtual String Password() = 0;
};
class ISetPasswordCmd : public ICmd {
public:
    QX_INTERFACE_ID("{C6E8A0FC-5B7D-4E9F-9A2B-3C4D5E6F7ABD}")
    virtual String OldPassword() = 0;
    virtual String NewPassword() = 0;
};

// Answers a TValueMsg: whether APassword is the stored one.
class TVerifyPasswordCmd : public TCmdOf<IVerifyPasswordCmd> {
    QX_CLASS(TVerifyPasswordCmd, TCmd)
public:
    static IPtr<IVerifyPasswordCmd> New(const String& APassword);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override { AWriter->WriteString(fPassword); }
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override { fPassword = AReader->ReadString(); }
    String Password() override { return fPassword; }

private:
    String fPassword;
};

// Stores ANewPassword when AOldPassword is the stored one; answers a TValueMsg of whether it did. A new
// password the stored form cannot hold raises instead of storing another one.
class TSetPasswordCmd : public TCmdOf<ISetPasswordCmd> {
    QX_CLASS(TSetPasswordCmd, TCmd)
public:
    static IPtr<ISetPasswordCmd> New(const String& AOldPassword, const String& ANewPassword);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    String OldPassword() override { return fOldPassword; }
    String NewPassword() override { return fNewPassword; }

private:
    String fOldPassword;
    String fNewPassword;
};

// The stored password (empty when none is stored); a value of the older binary form is rewritten in the
// current form as it is read, unless the current form cannot hold it.
String GetStoredPassword(const IPtr<IContext>& AContext);
// A password with characters outside the ANSI code page is refused (TError) before anything is written.
void SetStoredPassword(const IPtr<IContext>& AContext, const String& APassword);
// Compares in a time that depends on the lengths only, never on where the texts differ.
bool SamePassword(const String& A, const String& B);
