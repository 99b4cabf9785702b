// The start-up functions of this library's units, in one light header: the module's start-up needs them, and
// the units' own headers cannot be included next to the business layer's (they declare some of its types).
#pragma once

void InitializeQCLDBGrid();
void FinalizeQCLDBGrid();
void InitializeQxDBGrid();
void FinalizeQxDBGrid();
void InitializeuQxMultiGrid();
void FinalizeuQxMultiGrid();
