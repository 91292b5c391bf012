// libFuzzer harness for the REVERBS reader: the input is one lump's text; every environment it
// defines is then found by id and by name, and the list is put back to the built-ins. Script
// errors may be raised; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include "framework/sound/reverbs.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	FScriptScanner sc;
	sc.OpenString("fuzz:REVERBS", FString(reinterpret_cast<const char *>(data), size));
	try
	{
		S_ParseReverbDef(sc);
	}
	catch (const CRecoverableError &)
	{
	}
	for (FReverbEnvironment *env = Environments; env != nullptr; env = env->Next)
	{
		if (S_FindEnvironmentByID(env->ID) == nullptr) __builtin_trap();
		S_FindEnvironmentByName(env->Name);
		if (env->Properties.Environment < 0 || env->Properties.Environment > 25) __builtin_trap();
	}
	S_UnloadReverbEnvironments();
	return 0;
}
