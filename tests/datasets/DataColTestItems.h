// Data items of the tests: a key, an ID, a group key and a few field values held in memory, with a log of
// what the datasets asked of them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "datasets/uDataCol.h"
#include "persist/uParams.h"
#include "system/uError.h"

// Data items held in memory that record what is asked of them and fail on request. Each item
// writes its calls, with its ID, into a log shared through a plain pointer, which may be null and
// otherwise must outlive the items. Calls are logged before a forced failure is raised, so a test
// sees the attempt as well as the error.
struct TTestItemLog {
    std::vector<std::string> Calls;
    int Destroyed = 0;
    void Add(const std::string& s) { Calls.push_back(s); }
    int Count(const std::string& s) const {
        int n = 0;
        for (const auto& c : Calls) n += c == s;
        return n;
    }
};

class TTestItem : public TQxDataItem {
    QX_CLASS(TTestItem, TQxDataItem)
public:
    TTestItem(const String& AKey, const String& AID = String(), TTestItemLog* ALog = nullptr)
        : fKey(AKey), fID(AID), fLog(ALog) {}
    ~TTestItem() override {
        // Lets a test check that items are really freed, and how many.
        if (fLog) ++fLog->Destroyed;
    }
    String GetKey() override {
        if (KeyFails) throw Exception(u"no key");
        return fKey;
    }
    void SetKey(const String& AKey) {
        fKey = AKey;
        // Sent after the key has changed, so a collection that reads it in response gets the new
        // one.
        NotifyCollection(deChangeKey);
    }
    String GetGroupKey() override { return GroupKeyValue; }
    String GetID() override { return fID; }
    String GetDisplayName() override { return DisplayName; }
    void GetFieldValues(TQxParameters* AParams) override {
        if (GetFails) throw Exception(u"cannot read " + fID);
        for (Integer i = 0; i < AParams->Count(); ++i) {
            TQxParameter* p = AParams->GetParam(i);
            // Searched with find so that reading does not add entries; a field without a value is
            // cleared rather than left with old data.
            auto it = Values.find(p->Name());
            if (it != Values.end())
                p->SetAsString(it->second);
            else
                p->ClearData();
        }
    }
    void SetFieldValues(TQxParameters* AParams) override {
        if (fLog) fLog->Add("SetFieldValues " + Narrow(fID));
        // Refused before the loop, so Values stays unchanged.
        if (SetFailCode) throw QxError(SetFailCode, u"refused", esSerious);
        for (Integer i = 0; i < AParams->Count(); ++i) {
            TQxParameter* p = AParams->GetParam(i);
            Values[p->Name()] = p->GetAsString();
        }
    }
    void Refresh() override {
        if (fLog) fLog->Add("Refresh " + Narrow(fID));
    }
    void Save() override {
        if (fLog) fLog->Add("Save " + Narrow(fID));
        if (SaveFails) throw Exception(u"save failed " + fID);
    }
    void Delete() override {
        if (fLog) fLog->Add("Delete " + Narrow(fID));
        if (DeleteFails) throw Exception(u"delete failed " + fID);
    }
    String Validate(String& Msg, bool& ACanSave) override {
        Msg = ValidateMsg;
        // The flag is only ever lowered; otherwise the caller's value stands, and a message alone
        // does not block saving.
        if (HardInvalid) ACanSave = false;
        return ValidateField;
    }
    bool ValidateDelete(String& Msg, bool& ACanDelete) override {
        Msg = DeleteMsg;
        if (DeleteHard) ACanDelete = false;
        return DeleteOK;
    }
    // Converts unit by unit, so it suits plain ASCII IDs only.
    static std::string Narrow(const String& s) { return std::string(s.begin(), s.end()); }

    std::map<String, String> Values;
    String GroupKeyValue;
    String DisplayName;
    bool KeyFails = false, GetFails = false, SaveFails = false, DeleteFails = false;
    Integer SetFailCode = 0;
    String ValidateMsg, ValidateField, DeleteMsg;
    bool HardInvalid = false, DeleteHard = false, DeleteOK = true;

private:
    String fKey;
    String fID;
    TTestItemLog* fLog;
};
