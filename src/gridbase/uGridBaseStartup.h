// The base grids' and page control's classes by class name, for the module's start-up.
#pragma once

// Makes the draw grid, the data grid with its column classes, and the page control with its sheet known by
// class name.
void RegisterGridBaseClasses();
// The data grids' shared indicator pictures: made at the start (or by the first grid), freed at the end.
void InitializeVclDBGrids();
void FinalizeVclDBGrids();
