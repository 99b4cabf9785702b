/*
 * Hands out a new TQxZipFile behind the IQxZipFile interface.
 */
#include "driver/iZipFileFactory.h"

#include "driver/uZipFile.h"

IPtr<IQxZipFile> CfxZipFileFactory::NewZipFile() { return MakeIntf<IQxZipFile, TQxZipFile>(); }
