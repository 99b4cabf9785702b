// Statement files through the driver's ReceiveBankStatement, in process, non-visual, from a temporary
// folder. The first byte chooses settings (quoted fields, zeros, own account, encoding); the rest is the
// file. A statement the driver hands out must load as an XML document.
#include <cstdint>

#include "DriverFuzzSupport.h"
#include "FuzzSupport.h"
#include "xmldoc/uXML.h"

#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    if (ASize > 64 * 1024) return 0;
    DriverFuzzEnv& env = DriverFuzzEnv::Get();
    FuzzInput in(AData, ASize);
    const uint8_t choice = in.Byte();
    std::ofstream(env.Dir() / "s.txt", std::ios::binary)
        .write(reinterpret_cast<const char*>(in.Rest()), static_cast<std::streamsize>(in.Left()));
    TQxParameters settings;
    settings.NewFromDataType(dtString, u"ImportPath")->SetAsString(env.DirText());
    settings.NewFromDataType(dtInteger, u"CSVType")->SetAsInteger(choice & 1);
    settings.NewFromDataType(dtBoolean, u"TrimZeros")->SetAsBoolean((choice & 2) != 0);
    settings.NewFromDataType(dtBoolean, u"RecogniseOwnBankAccount")->SetAsBoolean((choice & 4) != 0);
    if (choice & 8) {
        settings.NewFromDataType(dtBoolean, u"SupportEncoding")->SetAsBoolean(true);
        settings.NewFromDataType(dtInteger, u"ImportEncoding")->SetAsInteger(choice >> 4);
    }
    try {
        env.HandIn(settings);
        const String name = u"s.txt";
        HBDExport::SetExtraProperty(u"ImportFile", name.c_str());
        const Integer size = HBDExport::ReceiveBankStatement();
        if (size > 0) {
            TBytes bytes(static_cast<size_t>(size));
            HBDExport::GetReceivedData(bytes.data(), size);
            IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
            std::string error;
            if (!FuzzLoads([&] { return doc->LoadFromBytes(bytes, false); }, &error))
                FuzzFault("the statement document does not load", error);
        }
    } catch (const Exception&) {
        // the exports answer 0 for these
    }
    env.Clean();
    return 0;
}
