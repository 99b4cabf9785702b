// Compiler warnings that are known to be wrong, silenced only around the statement where they are raised.
#pragma once

// GCC 12 at -O2 and above warns of an overlapping copy (-Wrestrict) inside the standard string's replace,
// which putting a text before a string made on the spot (u"$" + IntToHex(...)) or assigning a text inlines:
// the library tells the overlapping case apart itself, and the copy warned of never happens. The warning is a
// known false alarm of that compiler (its bugs 105329 and 105651), and whether it is raised depends on what
// the optimiser inlines. Other compilers see nothing.
#if defined(__GNUC__) && !defined(__clang__)
#define KB_RESTRICT_FALSE_ALARM_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define KB_RESTRICT_FALSE_ALARM_END _Pragma("GCC diagnostic pop")
#else
#define KB_RESTRICT_FALSE_ALARM_BEGIN
#define KB_RESTRICT_FALSE_ALARM_END
#endif
