// The replies that carry entity data back from the entity commands: one loaded row with its cache key,
// and the result of an executed or prepared action. Each offers the fields of its current row by name.
#pragma once

#include "backend/Backend.Db.Types.h"

class ILoadEntityMsg : public IMsg {
public:
    QX_INTERFACE_ID("{6C1F0A52-3B7E-4D29-9A41-2E8D5F7C3B16}")
    virtual IPtr<IRc<TQxRowBuffer>> Row() = 0;
    virtual String Key() = 0;
};

class IExecuteActionMsg : public IMsg {
public:
    QX_INTERFACE_ID("{A93D4E17-5C2B-4F08-8E61-7B0C9D2A4F35}")
    virtual TActionResult Result() = 0;
};

class IPrepareActionMsg : public IMsg {
public:
    QX_INTERFACE_ID("{2E7B9C40-8F13-4A6D-B5C2-91D0E3F7A864}")
    virtual TActionResult Result() = 0;
};

// The value of a column of the buffer's current row: the null variant for a NULL, dates and times as
// date variants, Booleans, small integers and currency as their own variant types.
Variant FieldValueAsVariant(TQxCustomRowBuffer* ABuffer, Integer AIndex);

class TLoadEntityMsg : public TMsgOf<ILoadEntityMsg> {
    QX_CLASS(TLoadEntityMsg, TMsg)
public:
    static IPtr<ILoadEntityMsg> New(const IPtr<IRc<TQxRowBuffer>>& ARow, const String& AKey);
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    IPtr<IEnv> NewEnv() override;
    IPtr<IRc<TQxRowBuffer>> Row() override { return fRow; }
    String Key() override { return fKey; }

private:
    IPtr<IRc<TQxRowBuffer>> fRow;
    String fKey;
};

class TExecuteActionMsg : public TMsgOf<IExecuteActionMsg> {
    QX_CLASS(TExecuteActionMsg, TMsg)
public:
    static IPtr<IExecuteActionMsg> New(const TActionResult& AResult);
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    IPtr<IEnv> NewEnv() override;
    TActionResult Result() override { return fResult; }

private:
    TActionResult fResult;
};

class TPrepareActionMsg : public TMsgOf<IPrepareActionMsg> {
    QX_CLASS(TPrepareActionMsg, TMsg)
public:
    static IPtr<IPrepareActionMsg> New(const TActionResult& AResult);
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    IPtr<IEnv> NewEnv() override;
    TActionResult Result() override { return fResult; }

private:
    TActionResult fResult;
};

// Registers the three messages by class name (a name already registered is kept).
void RegisterEntityMessages();
