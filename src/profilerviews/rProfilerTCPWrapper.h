// The area "TCP" of calls over the connection to the backend: method texts are object "?" method "?"
// operation number "?" the transferred data in hexadecimal. Its detail form shows the data as a dump.
#pragma once

#include "profiler/iProfilerAreas.h"
#include "profilerviews/uProfilerAreaDescriptors.h"
#include "profilerviews/uProfilerDataDecoder.h"

class TQCLPanel;
class TQCLStringGrid;

namespace rProfilerTCPWrapper {

// The getters answer from the groups of the last Decode, so a caller checks its result before
// reading them.
class IQxMethodDecoder : public IQxProfilerDataDecoder {
public:
    QX_INTERFACE_ID("{E80FF8BF-57CF-451B-918D-D1191A9FAA05}")
    virtual String GetMethodName() = 0;
    virtual Integer GetOperation() = 0;
    virtual String GetOperationName() = 0;
    virtual String GetData() = 0;
};

class TQxMethodDecoder : public TQxCustomDataDecoder, public IQxMethodDecoder {
    QX_CLASS(TQxMethodDecoder, TQxCustomDataDecoder)
    QX_INTERFACES(TQxCustomDataDecoder, IQxMethodDecoder)
public:
    // Both bases bring their own IQxProfilerDataDecoder, hence two Decode functions. This one
    // overrides both; without it the one from IQxMethodDecoder would stay pure and the class could
    // not be created.
    bool Decode(const String& AValue) override { return TQxCustomDataDecoder::Decode(AValue); }
    String GetMethodName() override { return Group(1) + u"." + Group(2); }
    // Gives -1 when the group is missing or does not convert, which GetOperationName reports as
    // "Unknown".
    Integer GetOperation() override { return GroupNumber(3); }
    String GetOperationName() override;
    // Still hexadecimal text, and empty when nothing follows the last "?"; ShowHexData turns it
    // into bytes.
    String GetData() override { return Group(4); }

    String Expression() const override { return DecoderSplit::cTcpCall; }

protected:
    bool Split(const String& AValue, std::vector<String>& AGroups) override {
        return DecoderSplit::TcpCall(AValue, AGroups);
    }
};

// The detail: the transferred bytes, 24 a row, with their offset and their characters.
class TQxProfilerTCPAreaForm : public TQxProfilerAreaForm {
    QX_CLASS(TQxProfilerTCPAreaForm, TQxProfilerAreaForm)
public:
    explicit TQxProfilerTCPAreaForm(TComponent* AOwner);
    TWinControl* GetFocusControl() override;
    // Replaces the whole dump; text that yields no bytes hides the panel.
    void ShowHexData(const String& AHexStr);

    // Parent of grdData, so its visibility governs the grid's.
    TQCLPanel* pnBottom = nullptr;
    TQCLStringGrid* grdData = nullptr;

protected:
    void DoInitializeForm() override;
    void DoUpdateData(const IPtr<IQxMethodStatistics>& AStatistics) override;

private:
    // Created in DoInitializeForm and used unchecked by DoUpdateData, so that order must hold.
    IPtr<IQxMethodDecoder> fMethodDecoder;
};

} // namespace rProfilerTCPWrapper

class TQxProfilerDecodingAreaTCP : public TQxProfilerAreaTCP {
    QX_CLASS(TQxProfilerDecodingAreaTCP, TQxProfilerAreaTCP)
public:
    TQxProfilerDecodingAreaTCP();
    ~TQxProfilerDecodingAreaTCP() override;
    String GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) override;
    String GetMethodName(const IPtr<IQxProfilerMathodCallData>& ACallData) override;
    // Hands out the function that makes the detail form, not a form.
    TQxProfilerAreaFormClass GetAreaFormClass() override {
        return &NewProfilerAreaForm<rProfilerTCPWrapper::TQxProfilerTCPAreaForm>;
    }

private:
    // Asked first for a class name; fPersistClassDesc is asked only when this one gives none.
    TQxClassDescriptorOf fDesc;
    TQxPersistDescriptorOf fPersistClassDesc;
    IPtr<rProfilerTCPWrapper::IQxMethodDecoder> fMethodDecoder;
};
