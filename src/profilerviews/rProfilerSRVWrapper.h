// The application-server area "SRV": a method text is either a persist action's method "?" O|C number or a
// plain method name; the persist calls Execute, BatchExecute and ReadNext are named by their action.
#pragma once

#include <memory>

#include "profiler/iProfilerAreas.h"
#include "profilerviews/uProfilerAreaDescriptors.h"
#include "profilerviews/uProfilerDataDecoder.h"

class TQxSynEdit;

namespace rProfilerSRVWrapper {

// Its own identity: the persist-action decoder's interface has other operations.
class IQxMethodDecoder : public IQxProfilerDataDecoder {
public:
    QX_INTERFACE_ID("{6A1E2B57-3C0D-4F8A-9B21-7D4E5F60A1C3}")
    virtual String GetMethodName() = 0;
    virtual bool GetIsObject() = 0;
    virtual Integer GetActionNumber() = 0;
};

class TQxMethodDecoder : public TQxCustomDataDecoder, public IQxMethodDecoder {
    QX_CLASS(TQxMethodDecoder, TQxCustomDataDecoder)
    QX_INTERFACES(TQxCustomDataDecoder, IQxMethodDecoder)
public:
    bool Decode(const String& AValue) override { return TQxCustomDataDecoder::Decode(AValue); }
    String GetMethodName() override;
    bool GetIsObject() override { return Group(2) == u"O"; }
    Integer GetActionNumber() override { return GroupNumber(3); }

    String Expression() const override { return DecoderSplit::cAppServerCall; }

protected:
    bool Split(const String& AValue, std::vector<String>& AGroups) override {
        return DecoderSplit::AppServerCall(AValue, AGroups);
    }
};

// Execute, BatchExecute and ReadNext, in any case.
bool IsPersistCall(const String& AMethodName);

} // namespace rProfilerSRVWrapper

namespace rProfilerSRVWrapper {

class TQxProfilerAppServerAreaForm : public TQxProfilerAreaForm {
    QX_CLASS(TQxProfilerAppServerAreaForm, TQxProfilerAreaForm)
public:
    explicit TQxProfilerAppServerAreaForm(TComponent* AOwner);
    ~TQxProfilerAppServerAreaForm() override;
    TWinControl* GetFocusControl() override;

    TQxSynEdit* synText = nullptr;

protected:
    void DoInitializeForm() override;
    void DoUpdateData(const IPtr<IQxMethodStatistics>& AStatistics) override;

private:
    std::unique_ptr<TQxPersistDescriptorOf> fDesc;
    IPtr<IQxMethodDecoder> fMethodDecoder;
};

} // namespace rProfilerSRVWrapper

class TQxProfilerDecodingAreaAppServer : public TQxProfilerAreaAppServer {
    QX_CLASS(TQxProfilerDecodingAreaAppServer, TQxProfilerAreaAppServer)
public:
    TQxProfilerDecodingAreaAppServer();
    ~TQxProfilerDecodingAreaAppServer() override;
    String GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) override;
    String GetMethodName(const IPtr<IQxProfilerMathodCallData>& ACallData) override;
    TQxProfilerAreaFormClass GetAreaFormClass() override {
        return &NewProfilerAreaForm<rProfilerSRVWrapper::TQxProfilerAppServerAreaForm>;
    }

private:
    TQxPersistDescriptorOf fDesc;
    IPtr<rProfilerSRVWrapper::IQxMethodDecoder> fMethodDecoder;
};

// The SQL an application-server call ran, as far as the class's descriptor tells it; empty otherwise.
String AppServerCommandText(TQxPersistDescriptorOf& ADesc, rProfilerSRVWrapper::IQxMethodDecoder& ADecoder,
                            const IPtr<IQxProfilerMathodCallData>& ACallData);
