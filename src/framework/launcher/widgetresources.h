// The engine's side of the widget toolkit's data: the base archive opened for the toolkit's
// fonts, pictures and menu definitions, and the dark theme installed, for the span of the run.
// Missing or unreadable data is a fatal error of the engine.
#pragma once

#include <cstdint>
#include <vector>

// Opens the archive at the path ("Unable to open %s" when it cannot be) and installs the dark
// theme, which replaces any earlier one.
void InitWidgetResources(const char *filename);
// Closes the archive; loads then fail with "InitWidgetResources has not been called". The theme
// stays.
void DeinitWidgetResources();
bool WidgetResourcesOpen();
// An entry of the open archive read whole; empty when no archive is open or it has no such entry.
std::vector<uint8_t> ReadWidgetArchiveEntry(const char *name);
