// The style library's classes by class name, for the module's start-up.
#pragma once

// Makes the style source, its bitmap links, the style objects and the styled form known by class name.
void RegisterStylesClasses();
