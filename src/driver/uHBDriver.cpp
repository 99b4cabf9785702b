#include "driver/uHBDriver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "driver/uHBPropertiesDialog.h"
#include "driver/uMixFunc.h"
#include "driver/uMixFuncHBD.h"
#include "platform/rtl/FileUtils.h"
#include "system/uLogs.h"
#include "persist/uParams.h"
#include "platform/rtl/Classes.h"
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

// ---- CFxHBDriverParticularSolution, CFxHBDriver

namespace {

// A failure of a non-visual run: for the caller's messages and the log.
void NonVisualFailure(TQxParameters* AMessages, const String& AText, const String& ALogText) {
    AppendErrorMessageNV(AMessages, AText);
    AMessages->GetOrCreateParam(dtString, u"Result_State")->SetAsString(u"N");
    CFxLog::Log(GetSysLog(), llWarning, ALogText);
}

} // namespace

bool CFxHBDriverParticularSolution::WritePaymentData(const String& AData, const String& APath,
                                                     const String& AFileName, const String& ADriverName,
                                                     TQxParameters* AHBDParams, TQxParameters* ANonVisualMessages) {
    const String fullName = APath + AFileName;
    try {
        NativeInt handle = -1;
        if (ANonVisualMessages) {
            // nobody can be asked, so an existing file is never replaced
            if (FileExists(fullName)) {
                NonVisualFailure(ANonVisualMessages,
                                 Format(u"Súbor %s\r\nuž existuje a nebol prepísaný.", {fullName}),
                                 u"Payment file " + fullName + u" exists; a non-visual run does not overwrite it");
                return false;
            }
            handle = ::open(ToUtf8(fullName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } else {
            handle = CreateFileConfirmed(
                fullName, Format(u"Súbor \"%s\" existuje.\r\n\r\nSkutočne ho chcete prepísať?", {AFileName}), nullptr);
        }
        if (handle < 0) {
            const String text = Format(u"Súbor %s\r\nnie je možné vytvoriť.", {AFileName});
            if (ANonVisualMessages)
                NonVisualFailure(ANonVisualMessages, text, u"Payment file " + fullName + u" cannot be created");
            else
                ShowMsg(ADriverName, text, QRLMessageBox::mdWarning, nullptr, false, 0);
            return false;
        }
        try {
            CFxHBDriver::FileWriteString(handle, AData, AHBDParams);
        } catch (...) {
            ::close(static_cast<int>(handle));
            throw;
        }
        ::close(static_cast<int>(handle));
        return true;
    } catch (const EAbort&) {
        return false;
    }
}

void CFxHBDriver::FileWriteString(NativeInt AHandle, const String& AString, TQxParameters* AHBDParams) {
    if (!AHBDParams) return;
    // A slice at a time: the bytes of a large file are never held whole. A slice never ends between the
    // halves of a surrogate pair, so the code page sees every character as the whole text would give it.
    constexpr size_t cSlice = 65536;
    const StringView text(AString);
    for (size_t from = 0; from < text.size();) {
        size_t to = std::min(text.size(), from + cSlice);
        if (to < text.size() && text[to - 1] >= 0xD800 && text[to - 1] <= 0xDBFF) --to;
        const TBytes bytes = CFxHBDEncoding::PaymentOrderConvertCharSet(text.substr(from, to - from), AHBDParams);
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(static_cast<int>(AHandle), bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw EWriteError(u"Stream write error");
            done += static_cast<size_t>(n);
        }
        from = to;
    }
}

// ---- TQxCustomHBDriver

TQxCustomHBDriver::TQxCustomHBDriver()
    : fProperties(std::make_unique<TMemoryStream>()),
      fReceivedData(std::make_unique<TMemoryStream>()),
      fPaymentOrderSupportedUFs(CreateStringList()),
      fExtraParameters(std::make_unique<TQxParameters>()) {}

TQxCustomHBDriver::~TQxCustomHBDriver() {
    fPaymentOrderSupportedUFs.reset();
    fReceivedData.reset();
    fProperties.reset();
    fExtraParameters.reset();
}

void TQxCustomHBDriver::ReplaceReceivedData(std::unique_ptr<TMemoryStream> AData) {
    QX_ASSERT(AData != nullptr);
    fReceivedData = std::move(AData);
}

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
    // Lookups find the first parameter of a name, so a second one appended would never be seen.
    fExtraParameters->GetOrCreateParam(dtString, AName)->SetAsString(AValue);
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

bool TQxCustomHBDriver::IsRunVisual() { return fExtraParameters->ParamAsString(u"RunVisual", u"") == u"A"; }

void TQxCustomHBDriver::EditProperties() {
    std::unique_ptr<TQxCustomHBPropertiesDialog> dialog = CreatePropertiesDialog();
    QX_ASSERT(dialog != nullptr);
    auto params = std::make_unique<TQxParameters>();
    LoadProperties(params.get());
    dialog->LoadingProperties(params.get());
    if (ShowModalForm(dialog.get(), nullptr) == 1) {
        params->Clear();
        dialog->SavingProperties(params.get());
        SaveProperties(params.get());
    }
}

// ---- the driver object

TQxCustomHBDriver* HBDriver() { return gHBDriver.get(); }

void SetHBDriver(std::unique_ptr<TQxCustomHBDriver> ADriver) { gHBDriver = std::move(ADriver); }

// ---- the exports' bodies

namespace HBDExport {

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

Integer SendPaymentOrder(const Byte* AData, Integer ASize) {
    CheckBuffer(AData, ASize);
    TQxCustomHBDriver& driver = Driver();
    // the caller's bytes are read where they are
    TPointerStream stream(AData, ASize);
    IPtr<IQxXMLDOMDocument> document = NewXMLDOMDocument();
    if (!document->LoadFromStream(&stream, true)) return 0;
    return driver.SendPaymentOrder(document) ? 1 : 0;
}

Integer ReceiveBankStatement() {
    TQxCustomHBDriver& driver = Driver();
    IPtr<IQxXMLDOMDocument> document = NewXMLDOMDocument();
    document->CreateEmpty(u"ZELVOR-JW-BankStatement", u"");
    if (!driver.ReceiveBankStatement(document)) return 0;
    // saved aside first: a save that fails keeps the statement received before
    auto saved = std::make_unique<TMemoryStream>();
    document->SaveToStream(saved.get(), 1200);
    driver.ReplaceReceivedData(std::move(saved));
    return static_cast<Integer>(driver.ReceivedData()->Size());
}

Integer GetReceivedData(Byte* ABuffer, Integer ASize) {
    return ReadStreamInto(Driver().ReceivedData(), ABuffer, ASize);
}

Integer GetWhoIsWho() { return Driver().GetWhoIsWho(); }

Integer SetExtraProperty(const Char* AName, const Char* AValue) {
    QX_ASSERT(AName != nullptr);
    Driver().SetExtraProperty(QRLPCharStringBuff::GetStringFormBuffer(AName),
                              QRLPCharStringBuff::GetStringFormBuffer(AValue));
    return 1;
}

} // namespace HBDExport
