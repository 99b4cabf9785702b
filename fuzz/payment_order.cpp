// Payment orders through the driver's SendPaymentOrder, in process, non-visual, into a temporary folder.
// The first byte chooses settings (encoding, file naming, domestic or foreign); the rest is the order.
#include <cstdint>

#include "DriverFuzzSupport.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    if (ASize > 64 * 1024) return 0;
    DriverFuzzEnv& env = DriverFuzzEnv::Get();
    FuzzInput in(AData, ASize);
    const uint8_t choice = in.Byte();
    TQxParameters settings;
    settings.NewFromDataType(dtString, u"ExportPath")->SetAsString(env.DirText());
    if (choice & 1) {
        settings.NewFromDataType(dtBoolean, u"SupportEncoding")->SetAsBoolean(true);
        settings.NewFromDataType(dtInteger, u"ExportEncoding")->SetAsInteger((choice >> 1) & 7);
    }
    if (choice & 16) settings.NewFromDataType(dtString, u"FileNaming")->SetAsString(u"1");
    if (choice & 32) settings.NewFromDataType(dtString, u"ForeignOrLocal")->SetAsString(choice & 64 ? u"F" : u"L");
    try {
        env.HandIn(settings);
        HBDExport::SendPaymentOrder(in.Rest(), static_cast<Integer>(in.Left()));
        // the reason of a failure reaches the block
        const Integer size = HBDExport::GetPropertiesSize();
        TBytes block(static_cast<size_t>(size));
        HBDExport::GetPropertiesData(block.data(), size);
    } catch (const Exception&) {
        // the exports answer 0 for these
    }
    env.Clean();
    return 0;
}
