// The framework's file stream: the platform's handle stream with its own open and create rules.
#pragma once

#include "platform/rtl/Classes.h"

class TQxFileStream : public THandleStream {
    QX_CLASS(TQxFileStream, THandleStream)
public:
    // Mode fmCreate (exactly) creates or truncates the file; any other mode opens an existing file with its
    // access bits. Rights are the new file's permission bits, 0 for the usual ones (before the umask).
    // Raises EFCreateError "Cannot create file \"%s\". %s" or EFOpenError "Cannot open file \"%s\". %s".
    TQxFileStream(const String& FileName, Word Mode);
    TQxFileStream(const String& FileName, Word Mode, Cardinal Rights);
    ~TQxFileStream() override;
    TQxFileStream(const TQxFileStream&) = delete;
    TQxFileStream& operator=(const TQxFileStream&) = delete;
};
