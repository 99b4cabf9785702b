#include "driver/uHBDriver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "driver/uHBPropertiesDialog.h"
#include "driver/uMixFunc.h"
#include "driver/uMixFuncHBD.h"
#include "platform/rtl/FileUtils.h"
#include "system/uFileUtils.h"
#include "system/uLogs.h"
#include "persist/uParams.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Interaction.h"
#include "platform/vcl/Display.h"
#include "runtime/iQRLPCharBuffers.h"
#include "runtime/uClasses.h"
#include "runtime/uCoreUtils.h"
#include "runtime/uQRLStringList.h"
#include "xmldoc/uXML.h"

namespace {

std::unique_ptr<TQxCustomHBDriver> gHBDriver;

TQxCustomHBDriver& Driver() {
    QX_ASSERT_MSG(gHBDriver != nullptr, u"The driver object does not exist");
    return *gHBDriver;
}

// A caller's buffer of ASize bytes: a negative size, or no buffer where bytes are to be read or written,
// is a fault of the caller and refused before anything changes.
void CheckBuffer(const void* ABuffer, Integer ASize) {
    QX_ASSERT(ASize >= 0);
    QX_ASSERT(ABuffer != nullptr || ASize == 0);
}

// Up to ASize bytes of AStream from its start into ABuffer; the number copied.
Integer ReadStreamInto(TMemoryStream* AStream, Byte* ABuffer, Integer ASize) {
    CheckBuffer(ABuffer, ASize);
    AStream->SetPosition(0);
    if (ASize == 0) return 0;
    return static_cast<Integer>(AStream->Read(ABuffer, ASize));
}

} // namespace

// ---- CFxHBDriver

namespace {

// AString in the settings' code page, a slice at a time: the bytes of a large file are never held whole.
// A slice never ends between the halves of a surrogate pair, so the code page sees every character as
// the whole text would give it.
template <class TSink> void WriteConverted(const String& AString, TQxParameters* AHBDParams, TSink&& ASink) {
    constexpr size_t cSlice = 65536;
    const StringView text(AString);
    for (size_t from = 0; from < text.size();) {
        size_t to = std::min(text.size(), from + cSlice);
        if (to < text.size() && text[to - 1] >= 0xD800 && text[to - 1] <= 0xDBFF) --to;
        ASink(CFxHBDEncoding::PaymentOrderConvertCharSet(text.substr(from, to - from), AHBDParams));
        from = to;
    }
}

} // namespace

void CFxHBDriver::FileWriteString(NativeInt AHandle, const String& AString, TQxParameters* AHBDParams) {
    if (!AHBDParams) return;
    WriteConverted(AString, AHBDParams, [&](const TBytes& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(static_cast<int>(AHandle), bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw EWriteError(u"Stream write error");
            done += static_cast<size_t>(n);
        }
    });
}

void CFxHBDriver::FileWriteString(TQxWholeFile& AFile, const String& AString, TQxParameters* AHBDParams) {
    if (!AHBDParams) return;
    WriteConverted(AString, AHBDParams, [&](const TBytes& bytes) { AFile.Write(bytes.data(), bytes.size()); });
}

// ---- TQxCustomHBDriver

TQxCustomHBDriver::TQxCustomHBDriver()
    : fProperties(std::make_unique<TMemoryStream>()),
      fReceivedData(std::make_unique<TMemoryStream>()),
      fPaymentOrderSupportedUFs(CreateStringList()),
      fExtraParameters(std::make_unique<TQxParameters>()),
      fLastRunResults(std::make_unique<TQxParameters>()) {}

TQxCustomHBDriver::~TQxCustomHBDriver() {
    fPaymentOrderSupportedUFs.reset();
    fReceivedData.reset();
    fProperties.reset();
    fExtraParameters.reset();
    fLastRunResults.reset();
}

void TQxCustomHBDriver::ReplaceReceivedData(std::unique_ptr<TMemoryStream> AData) {
    QX_ASSERT(AData != nullptr);
    fReceivedData = std::move(AData);
}

void TQxCustomHBDriver::StatementStored() {}

void TQxCustomHBDriver::AfterConstruction() { FillPaymentOrderSupportedUFs(fPaymentOrderSupportedUFs.get()); }

Integer TQxCustomHBDriver::GetSupportedStructureID() { return 1; }

Integer TQxCustomHBDriver::GetWhoIsWho() { return 37004; }

void TQxCustomHBDriver::InitDriverProperties(const void* ABuffer, Integer ASize) {
    CheckBuffer(ABuffer, ASize);
    fProperties->Clear();
    if (ASize > 0) fProperties->WriteBuffer(ABuffer, ASize);
}

void TQxCustomHBDriver::SetExtraProperty(const String& AName, const String& AValue) {
    if (!fExtraParameters) return;
    fExtraParameters->NewFromDataType(dtString, AName)->SetAsString(AValue);
}

void TQxCustomHBDriver::FillPaymentOrderSupportedUFs(TStrings* /*AList*/) {}

void TQxCustomHBDriver::LoadProperties(TQxParameters* AParams) {
    QX_ASSERT(AParams != nullptr);
    if (fProperties->Size() > 0) {
        fProperties->SetPosition(0);
        AParams->LoadFromStream(fProperties.get());
    } else {
        AParams->Clear();
    }
}

void TQxCustomHBDriver::SaveProperties(TQxParameters* AParams) {
    QX_ASSERT(AParams != nullptr);
    fProperties->Clear();
    AParams->SaveToStream(fProperties.get());
}

namespace {
const char16_t* const cRunResults[] = {u"ErrorMessage_NV", u"Result_State"};
}

void TQxCustomHBDriver::ClearRunResults(TQxParameters* ARun) {
    QX_ASSERT(ARun != nullptr);
    for (const char16_t* name : cRunResults)
        while (ARun->DeleteByName(name)) {
        }
}

void TQxCustomHBDriver::SaveSettings(TQxParameters* AParams) {
    QX_ASSERT(AParams != nullptr);
    bool hasResults = false;
    for (const char16_t* name : cRunResults) hasResults = hasResults || AParams->ParamExist(name);
    if (!hasResults) {
        SaveProperties(AParams);
        return;
    }
    TQxParameters settings;
    settings.Assign(AParams);
    ClearRunResults(&settings);
    SaveProperties(&settings);
}

void TQxCustomHBDriver::SaveRunResults(TQxParameters* ARun) {
    QX_ASSERT(ARun != nullptr);
    fLastRunResults->Clear();
    for (const char16_t* name : cRunResults)
        if (ARun->ParamExist(name))
            fLastRunResults->NewFromDataType(dtString, name)->SetAsString(ARun->ParamAsString(name, u""));
    const char* file = std::getenv("KB_DRIVER_RESULTS");
    if (!file || !*file) return;
    const String fileName = FromUtf8(file);
    try {
        const TBytes bytes = fLastRunResults->SaveToBytes();
        WriteWholeFile(fileName, bytes.data(), bytes.size());
    } catch (const Exception& E) {
        // the run's own outcome stands; only the host's copy of its results is missing
        CFxLog::Log(GetSysLog(), llWarning, u"The results of the run cannot be written to " + fileName + u": " + E.Message());
    }
}

bool TQxCustomHBDriver::IsRunVisual() { return fExtraParameters->ParamAsString(u"RunVisual", u"") == u"A"; }

void TQxCustomHBDriver::EditProperties() {
    std::unique_ptr<TQxCustomHBPropertiesDialog> dialog = CreatePropertiesDialog();
    QX_ASSERT(dialog != nullptr);
    auto params = std::make_unique<TQxParameters>();
    LoadProperties(params.get());
    dialog->LoadingProperties(params.get());
    if (ShowModalForm(dialog.get(), nullptr) == 1) {
        TQxParameters before;
        before.Assign(params.get());
        params->Clear();
        dialog->SavingProperties(params.get());
        // settings the dialog does not edit (the host's and the run's) stay in the block
        for (Integer i = 0; i < before.Count(); ++i) {
            TQxParameter* kept = before.Member(i);
            if (!params->ParamByName(kept->Name()))
                params->NewFromDataType(kept->GetDataType(), kept->Name())->Assign(kept);
        }
        SaveProperties(params.get());
    }
}

// ---- the driver object

TQxCustomHBDriver* HBDriver() { return gHBDriver.get(); }

void SetHBDriver(std::unique_ptr<TQxCustomHBDriver> ADriver) { gHBDriver = std::move(ADriver); }

// ---- the exports' bodies

namespace HBDExport {

namespace {
const char16_t* const cNoOrderDocument = u"Platobný príkaz nie je možné načítať ako dokument XML.";
}

Integer GetDriverName(Char* ABuffer, Integer ASize) {
    QX_ASSERT_MSG(ASize % 2 == 0, u"Nesprávna veľkosť bufferu.");
    CheckBuffer(ABuffer, ASize);
    return QRLPCharStringBuff::CopyStringToBuffer(Driver().GetDriverName(), ABuffer, ASize / 2);
}

TGUID GetDriverID() { return Driver().GetDriverID(); }

Integer GetBankInfo() { return Driver().GetBankInfo(); }

Integer GetSupportedStructureID() { return Driver().GetSupportedStructureID(); }

Integer InitDriverProperties(const Byte* AData, Integer ASize) {
    Driver().InitDriverProperties(AData, ASize);
    return 1;
}

Integer EditProperties(Integer /*AParam*/) {
    Driver().EditProperties();
    return 1;
}

Integer GetPropertiesSize() { return static_cast<Integer>(Driver().Properties()->Size()); }

Integer GetPropertiesData(Byte* ABuffer, Integer ASize) {
    return ReadStreamInto(Driver().Properties(), ABuffer, ASize);
}

namespace {
// A run that ends before the driver's own reporting: its results say why, as those of any run of the driver.
void SaveFailure(TQxCustomHBDriver& ADriver, const String& AWhy) {
    TQxParameters results;
    AppendFailureNV(&results, AWhy, ADriver.GetDriverName() + u": " + AWhy);
    ADriver.SaveRunResults(&results);
}

// A run starts without the results of the one before.
void StartRun(TQxCustomHBDriver& ADriver) {
    TQxParameters none;
    ADriver.SaveRunResults(&none);
}
} // namespace

Integer SendPaymentOrder(const Byte* AData, Integer ASize) {
    CheckBuffer(AData, ASize);
    TQxCustomHBDriver& driver = Driver();
    StartRun(driver);
    // the caller's bytes are read where they are, for the length of the call
    IPtr<IQxXMLDOMDocument> document = NewXMLDOMDocument();
    auto* own = dynamic_cast<TQxXMLDOMDocument*>(document.get());
    QX_ASSERT(own);
    struct TForget {
        TQxXMLDOMDocument* Document;
        ~TForget() {
            try {
                Document->ForgetBorrowedBytes();
            } catch (...) {
                // left empty: nothing reads the bytes after the call
            }
        }
    } forget{own};
    bool loaded = false;
    String why;
    try {
        loaded = own->LoadFromBorrowedBytes(AData, static_cast<size_t>(ASize), true);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& E) {
        why = E.Message();
    }
    if (!loaded) {
        SaveFailure(driver, why.empty() ? String(cNoOrderDocument) : cNoOrderDocument + (u"\r\n" + why));
        return 0;
    }
    try {
        return driver.SendPaymentOrder(document) ? 1 : 0;
    } catch (const EDisplayLost& E) {
        // the question was cancelled with the display: nothing was written, and the host learns why
        SaveFailure(driver, E.Message());
        return 0;
    }
}

Integer ReceiveBankStatement() {
    TQxCustomHBDriver& driver = Driver();
    StartRun(driver);
    IPtr<IQxXMLDOMDocument> document = NewXMLDOMDocument();
    document->CreateEmpty(u"ZELVOR-JW-BankStatement", u"");
    try {
        if (!driver.ReceiveBankStatement(document)) return 0;
    } catch (const EDisplayLost& E) {
        SaveFailure(driver, E.Message());
        return 0;
    }
    // saved aside first: a save that fails keeps the statement received before
    auto saved = std::make_unique<TMemoryStream>();
    document->SaveToStream(saved.get(), 1200);
    driver.ReplaceReceivedData(std::move(saved));
    driver.StatementStored();
    return static_cast<Integer>(driver.ReceivedData()->Size());
}

Integer GetReceivedData(Byte* ABuffer, Integer ASize) {
    return ReadStreamInto(Driver().ReceivedData(), ABuffer, ASize);
}

Integer GetWhoIsWho() { return Driver().GetWhoIsWho(); }

Integer SetExtraProperty(const Char* AName, const Char* AValue) {
    // a missing text reads as empty, the name as the value
    Driver().SetExtraProperty(QRLPCharStringBuff::GetStringFormBuffer(AName),
                              QRLPCharStringBuff::GetStringFormBuffer(AValue));
    return 1;
}

} // namespace HBDExport
