// Small shared enumerations of the run-time library.
#pragma once

// What a sorted list does with a duplicate.
enum TDuplicates { dupIgnore, dupAccept, dupError };
