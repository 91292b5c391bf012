// libFuzzer harness for the DECALDEF reader: the input is one lump's text, read into a fresh
// decal library; then every definition is resolved by name and by number, as placing decals
// would. Script errors may be raised; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include "simulation/world/decallibrary.h"
#include "framework/utility/engineerrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	FDecalLibrary lib;
	try
	{
		lib.ReadDecals("fuzz:DECALDEF", FString(reinterpret_cast<const char *>(data), size));
	}
	catch (const CRecoverableError &)
	{
	}
	for (FDecalBase *node : lib.Nodes)
	{
		// Lower decals may loop after redefinitions; placing follows a few at most.
		const FDecalTemplate *decal = lib.GetDecalByName(node->Name.GetChars());
		for (int depth = 0; decal != nullptr && depth < 16; depth++)
			decal = decal->LowerDecal;
		lib.GetDecalByNum(node->ID);
	}
	return 0;
}
