// Direct access to the elements of a one-dimensional array of variants, for the hot paths that would
// otherwise copy every element they read (the script interpreter's argument arrays).
#pragma once

#include "platform/rtl/Variants.h"

// The elements of a one-dimensional array of variants whose bounds are 0..ACount-1, without a copy: valid
// while the array is neither resized nor freed. Nil for any other value.
Variant* VarArrayVariantItems(Variant& v, Integer ACount);
const Variant* VarArrayVariantItems(const Variant& v, Integer ACount);
// Element AIndex of a one-dimensional array of variants from 0, without a copy; nil for anything else.
const Variant* VarArrayVariantItem(const Variant& v, Integer AIndex);
