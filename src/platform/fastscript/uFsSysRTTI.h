// The standard unit of scripts: the base types and their usual aliases, a minimal run-time library of script
// functions and the standard classes (TObject, TPersistent, TComponent, TStrings, TStringList, Exception)
// through which scripts reach framework objects.
#pragma once

class TfsScript;

// Registers the standard unit into AScript (normally a root script) with the stamp that TfsScript::Clear keeps;
// what is already visible from AScript is not registered again, so a second call adds nothing.
void RegisterSysRTTI(TfsScript* AScript);
