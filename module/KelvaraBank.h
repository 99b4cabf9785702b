/* The thirteen exports of the home-banking driver module KelvaraBank.hbd, as the host calls them.
   Text buffers hold UTF-16 code units, byte buffers bytes; both belong to the caller. Results are 32-bit
   integers; 0 means failure (every failure inside the module ends in the export). */
#ifndef KELVARABANK_H
#define KELVARABANK_H

#include <stdint.h>
#ifdef __cplusplus
#include <cstdint>
#else
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The 16 bytes of a GUID in the platform's field order. */
typedef struct HBDGuid {
    uint32_t D1;
    uint16_t D2;
    uint16_t D3;
    uint8_t D4[8];
} HBDGuid;

/* ASize in bytes and even; the name is copied without a terminating zero. The number of characters. */
int32_t GetDriverName(char16_t* ABuffer, int32_t ASize);
/* Writes the driver's identifier, or all zeros on failure. */
void GetDriverID(HBDGuid* AGuid);
int32_t GetBankInfo(void);
int32_t GetSupportedStructureID(void);
/* Hands over the stored properties block. 1 or 0. */
int32_t InitDriverProperties(const uint8_t* AData, int32_t ASize);
/* Shows the properties dialog. 1 whether confirmed or cancelled, 0 on failure. */
int32_t EditProperties(int32_t AParam);
int32_t GetPropertiesSize(void);
/* Copies up to ASize bytes of the properties block; the number copied. */
int32_t GetPropertiesData(uint8_t* ABuffer, int32_t ASize);
/* A payment-order XML document. 1 when a payment file was written. */
int32_t SendPaymentOrder(const uint8_t* AData, int32_t ASize);
/* Produces a statement document; its size in bytes, or 0. */
int32_t ReceiveBankStatement(void);
/* Copies up to ASize bytes of the last statement document; the number copied. */
int32_t GetReceivedData(uint8_t* ABuffer, int32_t ASize);
int32_t GetWhoIsWho(void);
/* Zero-terminated name and value; a name given again replaces its value. 1 or 0. */
int32_t SetExtraProperty(const char16_t* AName, const char16_t* AValue);

#ifdef __cplusplus
}
#endif

#endif
