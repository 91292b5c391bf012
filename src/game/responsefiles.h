// Expansion of "@file" program arguments into the arguments a response file holds. Runs once,
// early in engine start-up, before the configuration file is read or any option is looked up.
#pragma once

// Replaces every "@name" argument of the global ProgramArgs, in place and depth first, by the
// arguments read from that file; prints what it found to the console.
void M_ExpandResponseFiles();
