// Integers kept in the object slots of string-list lines, and name lookup by value.
#pragma once

#include <vector>

#include "platform/rtl/StringList.h"

// Extension functions on TStrings: TStringsHelper::AddInteger(list, s, 5).
// An integer is stored sign-extended to the pointer width; its low 32 bits are read back.
struct TStringsHelper {
    static Integer AddInteger(TStrings& list, const String& s, Integer value);
    static Integer IndexOfInteger(const TStrings& list, Integer value);
    static void InsertInteger(TStrings& list, Integer index, const String& s, Integer value);
    static Integer GetIntegers(const TStrings& list, Integer index);
    static void SetIntegers(TStrings& list, Integer index, Integer value);
    // Adds each pair in one update; arrays of different lengths raise EArgumentOutOfRangeException
    // before anything is added.
    static void AddStrings(TStrings& list, const std::vector<String>& strings, const std::vector<Integer>& integers);
    static std::vector<Integer> ToIntegerArray(const TStrings& list);
    // The name of the first line whose value equals AValue exactly; empty when none.
    static String GetNameFromValue(const TStrings& list, const String& value);
    static String GetNameFromValue(const TStrings& list, Integer value);
};
