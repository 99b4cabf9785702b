// The repository commands of the backend: listing keys (with their values), listing, reading, testing,
// writing and deleting values, deleting keys and renewing the timestamp, run against the repository
// storage of the context's session; and their replies.
#pragma once

#include <vector>

#include "backend/Backend.Types.h"
#include "backend/iReposStorage.h"

// Commands that address a key: a root and the key names below it, one name per element.
class IReposKeyCmd : public ICmd {
public:
    virtual TQxRootKey Root() = 0;
    // Returned as a copy; an empty path addresses the top key of the root itself.
    virtual std::vector<String> Path() = 0;
};

// Asks for the sub keys of the addressed key. WithValues also decides the reply type:
// IReposKeysMsg when false, IReposKeysWithValuesMsg when true.
class IGetReposKeysCmd : public IReposKeyCmd {
public:
    QX_INTERFACE_ID("{C1E5A3B0-6D2F-4E87-9A41-0B7D3C9E5F12}")
    virtual bool WithValues() = 0;
    // Limits the values read per sub key; empty means all of them. It has no effect when
    // WithValues is false.
    virtual std::vector<String> Names() = 0;
};
// Deletes the sub key Name below the addressed key, with the tree under it. An empty name or one
// holding "\" deletes nothing and still gets an empty reply.
class IDeleteReposKeyCmd : public IReposKeyCmd {
public:
    QX_INTERFACE_ID("{2B8F4D61-7A3E-4C95-B0D2-6E1F8A4C3B27}")
    virtual String Name() = 0;
};
// Answered with a value message holding true or false; false also when the path does not open.
class IReposValueExistsCmd : public IReposKeyCmd {
public:
    QX_INTERFACE_ID("{9D3A6E12-4B7C-4F08-8E5A-1C2B3D4E5F60}")
    virtual String Name() = 0;
};
// Answered with IReposKeysMsg, whose Keys are then value names and not key names.
class IGetReposValueNamesCmd : public IReposKeyCmd {
public:
    QX_INTERFACE_ID("{5E7C2A94-1D3B-4A6F-9C08-7B2E4D6F8A13}")
};
// Answered with IReposValuesMsg: the names and data of the addressed key alone, not of its sub
// keys.
class IGetReposValuesCmd : public IReposKeyCmd {
public:
    QX_INTERFACE_ID("{7F1B3C85-2E4D-4B9A-8D16-3A5C7E9B1D24}")
};
// Answered with a value message, which is unassigned when the path does not open.
class IReadReposValueCmd : public IReposKeyCmd {
public:
    QX_INTERFACE_ID("{3C6E9A17-5B2D-4F48-A0C3-8D1E2F4A6B35}")
    virtual String Name() = 0;
};
// The one command of this header that creates keys: missing elements of the path are made on the
// way to the value.
class IWriteReposValueCmd : public IReposKeyCmd {
public:
    QX_INTERFACE_ID("{8A2D5F36-9C1E-4B7A-B3D4-5E6F7A8B9C46}")
    virtual String Name() = 0;
    virtual Variant Value() = 0;
};
// The reply is the same whether or not the path could be opened, so the caller is not told if a
// value was there.
class IDeleteReposValueCmd : public IReposKeyCmd {
public:
    QX_INTERFACE_ID("{4B9E1C27-6A3F-4D5B-8C7E-9F0A1B2C3D57}")
    virtual String Name() = 0;
};
// Addresses no key, hence no root and path: it works on the storage as a whole.
class IUpdateReposTimestampCmd : public ICmd {
public:
    QX_INTERFACE_ID("{6D0F2E38-7B4A-4C6D-9E8F-A1B2C3D4E568}")
};

// Carries plain names, of sub keys or of values, depending on the command that was answered.
class IReposKeysMsg : public IMsg {
public:
    QX_INTERFACE_ID("{E2A4C6B8-1D3F-4A5B-9C7D-8E0F1A2B3C79}")
    virtual std::vector<String> Keys() = 0;
};
// Keys has the same name as in IReposKeysMsg but returns items with their values, so a receiver
// has to ask for the right interface first.
class IReposKeysWithValuesMsg : public IMsg {
public:
    QX_INTERFACE_ID("{F3B5D7C9-2E4A-4B6C-8D9E-0F1A2B3C4D8A}")
    virtual std::vector<TReposKeyItem> Keys() = 0;
};
class IReposValuesMsg : public IMsg {
public:
    QX_INTERFACE_ID("{A4C6E8DA-3F5B-4C7D-9E0F-1A2B3C4D5E9B}")
    virtual std::vector<TReposValueItem> Values() = 0;
};

// Counterpart of ReadReposKey. For the path {"A", "B"} it writes the root's ordinal, then 2, "A"
// and "B"; an empty path is written as the count 0.
void WriteReposKey(const IPtr<IQxTCPWriter>& AWriter, TQxRootKey ARoot, const std::vector<String>& APath);
// A root outside ROOT..CLASSES_ROOT is refused (ETCPProtocolError).
void ReadReposKey(const IPtr<IQxTCPReader>& AReader, TQxRootKey& ARoot, std::vector<String>& APath);

// The root and path of a key command, written as the root's ordinal and the string array of the path.
template <class I> class TReposKeyCmdOf : public TCmdOf<I> {
public:
    TQxRootKey Root() override { return fRoot; }
    std::vector<String> Path() override { return fPath; }

protected:
    // WriteKey and ReadKey are building blocks, not Serialize itself: a derived command calls them
    // first and puts its own fields behind the key, in the same order both ways.
    void WriteKey(const IPtr<IQxTCPWriter>& AWriter) { WriteReposKey(AWriter, fRoot, fPath); }
    void ReadKey(const IPtr<IQxTCPReader>& AReader) { ReadReposKey(AReader, fRoot, fPath); }

    // Holds until New or ReadKey sets another root.
    TQxRootKey fRoot = ROOT;
    std::vector<String> fPath;
};

// A key command with a name.
template <class I> class TReposNamedCmdOf : public TReposKeyCmdOf<I> {
public:
    String Name() override { return fName; }
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override {
        // The "this->" is needed because the base class depends on I, so the compiler would not
        // look there for a bare WriteKey.
        this->WriteKey(AWriter);
        AWriter->WriteString(fName);
    }
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override {
        this->ReadKey(AReader);
        fName = AReader->ReadString();
    }

protected:
    String fName;
};

// Adds a flag and a list of names to the key, so it defines its own wire form on top of WriteKey
// and ReadKey.
class TGetReposKeysCmd : public TReposKeyCmdOf<IGetReposKeysCmd> {
    QX_CLASS(TGetReposKeysCmd, TCmd)
public:
    static IPtr<IGetReposKeysCmd> New(TQxRootKey ARoot, const std::vector<String>& APath, bool AWithValues,
                                      const std::vector<String>& ANames);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    bool WithValues() override { return fWithValues; }
    std::vector<String> Names() override { return fNames; }

private:
    bool fWithValues = false;
    // When filled, its order is also the order of the values in each item of the reply.
    std::vector<String> fNames;
};

// Root, path and name are its whole state, so the inherited wire form is enough.
class TDeleteReposKeyCmd : public TReposNamedCmdOf<IDeleteReposKeyCmd> {
    QX_CLASS(TDeleteReposKeyCmd, TCmd)
public:
    static IPtr<IDeleteReposKeyCmd> New(TQxRootKey ARoot, const std::vector<String>& APath, const String& AName);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
};

// Fields and wire form are inherited from the named command; New and Run are what it adds.
class TReposValueExistsCmd : public TReposNamedCmdOf<IReposValueExistsCmd> {
    QX_CLASS(TReposValueExistsCmd, TCmd)
public:
    static IPtr<IReposValueExistsCmd> New(TQxRootKey ARoot, const std::vector<String>& APath, const String& AName);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
};

// TReposKeyCmdOf supplies WriteKey and ReadKey but no Serialize, so a command with nothing beside
// the key forwards to them here.
class TGetReposValueNamesCmd : public TReposKeyCmdOf<IGetReposValueNamesCmd> {
    QX_CLASS(TGetReposValueNamesCmd, TCmd)
public:
    static IPtr<IGetReposValueNamesCmd> New(TQxRootKey ARoot, const std::vector<String>& APath);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override { WriteKey(AWriter); }
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override { ReadKey(AReader); }
};

// Has the same wire form as TGetReposValueNamesCmd; what differs is that Run also reads the data
// and answers with another message type.
class TGetReposValuesCmd : public TReposKeyCmdOf<IGetReposValuesCmd> {
    QX_CLASS(TGetReposValuesCmd, TCmd)
public:
    static IPtr<IGetReposValuesCmd> New(TQxRootKey ARoot, const std::vector<String>& APath);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override { WriteKey(AWriter); }
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override { ReadKey(AReader); }
};

class TReadReposValueCmd : public TReposNamedCmdOf<IReadReposValueCmd> {
    QX_CLASS(TReadReposValueCmd, TCmd)
public:
    static IPtr<IReadReposValueCmd> New(TQxRootKey ARoot, const std::vector<String>& APath, const String& AName);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
};

// Both overrides let the base handle root, path and name first and then treat fValue, so a change
// to one needs the same change in the other.
class TWriteReposValueCmd : public TReposNamedCmdOf<IWriteReposValueCmd> {
    QX_CLASS(TWriteReposValueCmd, TCmd)
public:
    static IPtr<IWriteReposValueCmd> New(TQxRootKey ARoot, const std::vector<String>& APath, const String& AName,
                                         const Variant& AValue);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    Variant Value() override { return fValue; }

private:
    Variant fValue;
};

class TDeleteReposValueCmd : public TReposNamedCmdOf<IDeleteReposValueCmd> {
    QX_CLASS(TDeleteReposValueCmd, TCmd)
public:
    static IPtr<IDeleteReposValueCmd> New(TQxRootKey ARoot, const std::vector<String>& APath, const String& AName);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
};

// Holds no fields, so it adds no Serialize or Deserialize of its own.
class TUpdateReposTimestampCmd : public TCmdOf<IUpdateReposTimestampCmd> {
    QX_CLASS(TUpdateReposTimestampCmd, TCmd)
public:
    static IPtr<IUpdateReposTimestampCmd> New();
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
};

// Used for sub key names and value names alike; NewEnv offers either under the one name "Keys".
class TReposKeysMsg : public TMsgOf<IReposKeysMsg> {
    QX_CLASS(TReposKeysMsg, TMsg)
public:
    static IPtr<IReposKeysMsg> New(const std::vector<String>& AKeys);
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    // "Keys": a variant array of the names, indexed from 0.
    IPtr<IEnv> NewEnv() override;
    std::vector<String> Keys() override { return fKeys; }

private:
    std::vector<String> fKeys;
};

// The items nest: each key carries its own list of values, which may be empty.
class TReposKeysWithValuesMsg : public TMsgOf<IReposKeysWithValuesMsg> {
    QX_CLASS(TReposKeysWithValuesMsg, TMsg)
public:
    static IPtr<IReposKeysWithValuesMsg> New(const std::vector<TReposKeyItem>& AKeys);
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    std::vector<TReposKeyItem> Keys() override { return fKeys; }

private:
    std::vector<TReposKeyItem> fKeys;
};

// The flat form: the values of one key, without the name of that key.
class TReposValuesMsg : public TMsgOf<IReposValuesMsg> {
    QX_CLASS(TReposValuesMsg, TMsg)
public:
    static IPtr<IReposValuesMsg> New(const std::vector<TReposValueItem>& AValues);
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    // Every value under its name.
    IPtr<IEnv> NewEnv() override;
    std::vector<TReposValueItem> Values() override { return fValues; }

private:
    // In the order the storage listed them when the message comes from TGetReposValuesCmd; NewEnv
    // adds them in this order.
    std::vector<TReposValueItem> fValues;
};

// The repository storage of the context's session.
IPtr<IQxComStorage> ReposStorageOf(const IPtr<IContext>& AContext);

// Registers the commands and replies by class name.
void InitializeBackendRepos();
