// The driver base: what every home-banking driver answers the host, the driver's settings kept as an
// opaque properties block, the last statement document, and the extra parameters of a run. The module's
// exports forward to the one driver object HBDriver through the HBDExport functions below.
#pragma once

#include <memory>

#include "platform/rtl/Interfaces.h"

class TMemoryStream;
class TStrings;
class TQRLStringList;
class TQxParameters;
class TQxCustomHBPropertiesDialog;
class IQxXMLDOMDocument;
class TQxWholeFile;

class TQxCustomHBDriver : public TObject {
    QX_CLASS(TQxCustomHBDriver, TObject)
public:
    TQxCustomHBDriver();
    ~TQxCustomHBDriver() override;
    TQxCustomHBDriver(const TQxCustomHBDriver&) = delete;
    TQxCustomHBDriver& operator=(const TQxCustomHBDriver&) = delete;

    // Makes a driver and lets it fill its lists through its own overrides (a constructor cannot).
    template <class T> static std::unique_ptr<T> Create() {
        auto driver = std::make_unique<T>();
        driver->AfterConstruction();
        return driver;
    }

    // ---- virtual operations, in slot order
    virtual String GetDriverName() = 0;
    virtual TGUID GetDriverID() = 0;
    // The driver's row in the bank table.
    virtual Integer GetBankInfo() = 0;
    virtual Integer GetSupportedStructureID();
    virtual bool SendPaymentOrder(const IPtr<IQxXMLDOMDocument>& ADocument) = 0;
    virtual bool ReceiveBankStatement(const IPtr<IQxXMLDOMDocument>& ADocument) = 0;
    // The caller owns the dialog.
    virtual std::unique_ptr<TQxCustomHBPropertiesDialog> CreatePropertiesDialog() = 0;
    virtual Integer GetWhoIsWho();
    // Replaces the properties block with the ASize bytes of ABuffer.
    virtual void InitDriverProperties(const void* ABuffer, Integer ASize);
    // Appends the string parameter AName (names compared without regard to case) with AValue. Lookups
    // find the first parameter of a name, so a name given again changes nothing.
    virtual void SetExtraProperty(const String& AName, const String& AValue);
    virtual void FillPaymentOrderSupportedUFs(TStrings* AList);

    // ---- for descendants and the exports
    // Loads AParams from the properties block; an empty block empties AParams.
    void LoadProperties(TQxParameters* AParams);
    // Replaces the properties block with AParams.
    void SaveProperties(TQxParameters* AParams);
    // The same without the results of the run (below), which never belong to the block.
    void SaveSettings(TQxParameters* AParams);
    // The results of a run, "ErrorMessage_NV" and "Result_State": removed from a run's parameters when it
    // starts, and taken from them when it ends (LastRunResults). They never reach the properties block:
    // the host stores the block between its runs, and a stale failure would travel into the next one.
    // A host that names a file in the environment variable KB_DRIVER_RESULTS gets them there after each
    // run, as a parameter stream (the format of the block); a file that cannot be written is logged.
    static void ClearRunResults(TQxParameters* ARun);
    void SaveRunResults(TQxParameters* ARun);
    TQxParameters* LastRunResults() const { return fLastRunResults.get(); }
    // The extra parameter "RunVisual" is exactly "A".
    bool IsRunVisual();
    // Shows the properties dialog; a confirmed dialog stores its settings into the properties block.
    void EditProperties();

    TMemoryStream* Properties() const { return fProperties.get(); }
    TMemoryStream* ReceivedData() const { return fReceivedData.get(); }
    // The received data becomes AData (a complete result replaces the previous one without a copy).
    void ReplaceReceivedData(std::unique_ptr<TMemoryStream> AData);
    // The statement document of a successful ReceiveBankStatement is stored for the host: what the settings
    // make of the statement file happens only now, never for a statement the host cannot have.
    virtual void StatementStored();
    TQxParameters* ExtraParameters() const { return fExtraParameters.get(); }
    TQRLStringList* PaymentOrderSupportedUFs() const { return fPaymentOrderSupportedUFs.get(); }

protected:
    void AfterConstruction();

private:
    std::unique_ptr<TMemoryStream> fProperties;
    std::unique_ptr<TMemoryStream> fReceivedData;
    std::unique_ptr<TQRLStringList> fPaymentOrderSupportedUFs;
    std::unique_ptr<TQxParameters> fExtraParameters;
    std::unique_ptr<TQxParameters> fLastRunResults;
};

class CFxHBDriver {
public:
    CFxHBDriver() = delete;
    // Writes AString converted by the settings' code page (no byte-order mark) to the file handle;
    // nothing without AHBDParams. EWriteError when the file takes fewer bytes.
    static void FileWriteString(NativeInt AHandle, const String& AString, TQxParameters* AHBDParams);
    // The same into a file that is written whole or not at all; EOSError when the file takes fewer bytes.
    static void FileWriteString(TQxWholeFile& AFile, const String& AString, TQxParameters* AHBDParams);
};

// The one driver object of the module: created by the bank driver's unit initialisation, freed by its
// finalisation; nil outside them.
TQxCustomHBDriver* HBDriver();
void SetHBDriver(std::unique_ptr<TQxCustomHBDriver> ADriver);

// The bodies of the module's thirteen exports on HBDriver. They raise; the exports catch everything.
// Buffers are the caller's: a negative size or a missing buffer that should hold bytes is refused.
namespace HBDExport {
// ASize in bytes, even; the name is copied without a terminating zero. The number of characters copied.
Integer GetDriverName(Char* ABuffer, Integer ASize);
TGUID GetDriverID();
Integer GetBankInfo();
Integer GetSupportedStructureID();
Integer InitDriverProperties(const Byte* AData, Integer ASize);
Integer EditProperties(Integer AParam);
Integer GetPropertiesSize();
Integer GetPropertiesData(Byte* ABuffer, Integer ASize);
Integer SendPaymentOrder(const Byte* AData, Integer ASize);
// The size of the new statement document; 0 when the driver produced none (the previous one stays).
Integer ReceiveBankStatement();
Integer GetReceivedData(Byte* ABuffer, Integer ASize);
Integer GetWhoIsWho();
Integer SetExtraProperty(const Char* AName, const Char* AValue);
} // namespace HBDExport
