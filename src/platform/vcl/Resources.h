// Resources of a module: named bitmaps and data blocks that the module carries. There are no resource
// sections here: a module registers its resources (a bitmap may be drawn by a procedure when it is first
// loaded), and lookups by name ignore letter case as the platform's do.
#pragma once

#include <functional>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Graphics.h"

using HINST = NativeUInt;
// The module's own instance handle (never 0).
HINST HInstance();

QX_EXCEPTION(EResNotFound, Exception)

// Resource types of the data blocks (RT_BITMAP resources are the bitmaps below).
extern const char16_t* const RT_RCDATA;

// Fills the bitmap with the resource's picture.
using TBitmapResourceProc = std::function<void(TBitmap* bitmap)>;
// A second registration of a name replaces the first.
void RegisterBitmapResource(HINST instance, const String& name, TBitmapResourceProc make);
void RegisterDataResource(HINST instance, const String& type, const String& name, TBytes data);
void UnregisterResource(HINST instance, const String& type, const String& name);
bool FindBitmapResource(HINST instance, const String& name);
bool FindDataResource(HINST instance, const String& type, const String& name);
// Raise EResNotFound ("Resource %s not found") for a name the module does not carry.
void LoadBitmapResource(TBitmap* bitmap, HINST instance, const String& name);
TBytes LoadDataResource(HINST instance, const String& type, const String& name);
