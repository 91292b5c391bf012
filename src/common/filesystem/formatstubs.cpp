// Weak fall-backs for the format probes and the folder resource that live in other units
// (zipfile.cpp, 7zfile.cpp, directory.cpp and the other archive kinds). A unit that defines the
// real function overrides its fall-back at link time; until then the factory skips the format.
#include "resourcefile.h"

namespace FileSys
{
#define TARVEX_WEAK_PROBE(name)                                                                              \
	__attribute__((weak)) FResourceFile *name(const char *, FileReader &, const ResourceFilter *,            \
	                                          FileSystemMessageFunc, StringPool *)                           \
	{                                                                                                        \
		return nullptr;                                                                                      \
	}

	TARVEX_WEAK_PROBE(ProbeZip)
	TARVEX_WEAK_PROBE(Probe7z)
	TARVEX_WEAK_PROBE(ProbePak)
	TARVEX_WEAK_PROBE(ProbeGrp)
	TARVEX_WEAK_PROBE(ProbeRff)
	TARVEX_WEAK_PROBE(ProbeSsi)
	TARVEX_WEAK_PROBE(ProbeHog)
	TARVEX_WEAK_PROBE(ProbeMvl)
	TARVEX_WEAK_PROBE(ProbeBlockIndexed)

#undef TARVEX_WEAK_PROBE

	__attribute__((weak)) FResourceFile *CreateDirectoryResource(const char *, const ResourceFilter *,
	                                                             FileSystemMessageFunc, StringPool *)
	{
		return nullptr;
	}
} // namespace FileSys
