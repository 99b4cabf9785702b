// Start-up helpers: switches of the process command line, the start-up lines of the system log and the
// build's version constants.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"

// The environment kinds of a build; this build is development.
enum TQxEnvironmentKind : Integer { ekDevelopment = 0, ekProduction = 1 };

Integer BuildMajorVersion();       // 24
Integer BuildMinorVersion();       // 0
// The build number of the version text (11).
Integer BuildReleaseVersion();
String BuildVersionText();         // "24.0.11"
Integer BuildEnvironmentKind();    // ekDevelopment

// The process parameters 1..count (argv without the program).
std::vector<String> CmdLineParams();
// A switch: a parameter "--name", "-name" or "/name" (any letter case).
bool CmdLineParamExists(const String& AName);
// The rest of the first parameter whose text after its prefix begins with AName (":" or "=" dropped).
String CmdLineParamValue(const String& AName);
// The same over a given list of parameters.
bool CmdLineParamExistsIn(const std::vector<String>& AParams, const String& AName);
String CmdLineParamValueIn(const std::vector<String>& AParams, const String& AName);

// The start-up lines of "SysLog".
void LogCommandLine();
void LogCommandLine(const std::vector<String>& AParams);
void LogStartupPaths();

// Writes the start-up lines once (counted).
void InitializeStartupUtils();
void FinalizeStartupUtils();
