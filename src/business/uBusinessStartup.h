// Start-up and shut-down of the business object model's units, in their order.
#pragma once

void InitializeBusiness();
void FinalizeBusiness();
