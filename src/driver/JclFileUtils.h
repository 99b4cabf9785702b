// The file routines of the JCL that the driver uses, over POSIX. Failures answer False and leave the
// reason in the thread's last OS error (GetLastOSError).
#pragma once

#include "platform/rtl/SysUtils.h"

// With MoveToRecycleBin the file goes to the freedesktop trash of the user ($XDG_DATA_HOME/Trash, by
// default ~/.local/share/Trash): into files/ with its entry in info/, so that it can be restored. When
// there is no such trash (no XDG_DATA_HOME and no HOME) the file stays and the answer is False.
bool FileDelete(const String& FileName, bool MoveToRecycleBin = false);
// Moves a file, also to another file system. Without Replace an existing NewName is left alone (False).
bool FileMove(const String& OldName, const String& NewName, bool Replace = false);
// The trash folder FileDelete uses (with a trailing delimiter); empty when there is none.
String RecycleBinFolder();
