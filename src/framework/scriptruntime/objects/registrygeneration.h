// The class registry's generation, for code that remembers a class record across calls: each
// shutdown of the registry (a restart) frees every record, and a record remembered under an
// earlier generation must be looked up again.
#pragma once

extern unsigned ClassRegistryGeneration;
