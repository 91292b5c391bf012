// The engine's main routine: everything between program entry and exit runs inside it.
#pragma once

// Runs the engine with the global ProgramArgs; returns the process exit code.
int D_EngineMain();
