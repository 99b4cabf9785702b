// The persist-action area "PA": its method texts are the method, "?", "O" (object action) or "C" (class
// action), the action's number and the parameters (name "=" value items separated by character 30).
#pragma once

#include <memory>

#include "profiler/iProfilerAreas.h"
#include "profilerviews/uProfilerAreaDescriptors.h"
#include "profilerviews/uProfilerDataDecoder.h"

class TQCLCheckBox;
class TQCLPanel;
class TQxSynEdit;
class TSynSQLSyn;

namespace rProfilerPSAWrapper {

class IQxMethodDecoder : public IQxProfilerDataDecoder {
public:
    QX_INTERFACE_ID("{2CE52975-B9F3-4E64-A835-959C43D85B7C}")
    virtual String GetMethodName() = 0;
    virtual bool GetIsObject() = 0;
    virtual Integer GetActionNumber() = 0;
    virtual String GetData() = 0;
};

class TQxMethodDecoder : public TQxCustomDataDecoder, public IQxMethodDecoder {
    QX_CLASS(TQxMethodDecoder, TQxCustomDataDecoder)
    QX_INTERFACES(TQxCustomDataDecoder, IQxMethodDecoder)
public:
    bool Decode(const String& AValue) override { return TQxCustomDataDecoder::Decode(AValue); }
    String GetMethodName() override { return Group(1); }
    bool GetIsObject() override { return Group(2) == u"O"; }
    Integer GetActionNumber() override { return GroupNumber(3); }
    String GetData() override { return Group(4); }

    String Expression() const override { return DecoderSplit::cPersistAction; }

protected:
    bool Split(const String& AValue, std::vector<String>& AGroups) override {
        return DecoderSplit::PersistAction(AValue, AGroups);
    }
};

// The detail: the SQL command of the action and the call's parameters.
class TQxProfilerPSAAreaForm : public TQxProfilerAreaForm {
    QX_CLASS(TQxProfilerPSAAreaForm, TQxProfilerAreaForm)
public:
    explicit TQxProfilerPSAAreaForm(TComponent* AOwner);
    ~TQxProfilerPSAAreaForm() override;
    TWinControl* GetFocusControl() override;

    TQCLPanel* pnBottom = nullptr;
    TQxSynEdit* synText = nullptr;
    TSynSQLSyn* synSQL = nullptr;
    TQCLCheckBox* cbxWordWrap = nullptr;

protected:
    void DoInitializeForm() override;
    void DoUpdateData(const IPtr<IQxMethodStatistics>& AStatistics) override;

private:
    void cbxWordWrapClick(TObject* Sender);

    std::unique_ptr<TQxPersistDescriptorOf> fDesc;
    IPtr<IQxMethodDecoder> fMethodDecoder;
};

} // namespace rProfilerPSAWrapper

class TQxProfilerDecodingAreaPSA : public TQxProfilerAreaPSA {
    QX_CLASS(TQxProfilerDecodingAreaPSA, TQxProfilerAreaPSA)
public:
    TQxProfilerDecodingAreaPSA();
    ~TQxProfilerDecodingAreaPSA() override;
    String GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) override;
    String GetMethodName(const IPtr<IQxProfilerMathodCallData>& ACallData) override;
    TQxProfilerAreaFormClass GetAreaFormClass() override {
        return &NewProfilerAreaForm<rProfilerPSAWrapper::TQxProfilerPSAAreaForm>;
    }

private:
    TQxPersistDescriptorOf fDesc;
    IPtr<rProfilerPSAWrapper::IQxMethodDecoder> fMethodDecoder;
};

// The parameters of a PA method text one under another: "name:", the value, and a line of 80 dashes
// between two items.
String FormatPersistActionParams(const String& AText);
