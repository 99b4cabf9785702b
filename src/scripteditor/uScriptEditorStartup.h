// The start-up functions of the script editor, in a light header for the module's start-up.
#pragma once

void InitializeQxSynEdit();
void FinalizeQxSynEdit();
