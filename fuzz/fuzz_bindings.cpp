// libFuzzer harness for the binding-file reader: the input is one DEFBINDS lump's bytes, read
// over all three tables with and without override, then the tables are written to a
// configuration section and read back. Script errors may be raised; nothing may crash, hang or
// leak.
#include <cstddef>
#include <cstdint>

#include "framework/console/bindings.h"
#include "framework/utility/configfile.h"
#include "framework/utility/engineerrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	UnbindAllTables();
	for (bool override : {false, true})
	{
		try
		{
			ReadBindingText("fuzz:DEFBINDS", reinterpret_cast<const char *>(data), size, override, !override);
		}
		catch (const CRecoverableError &)
		{
		}
	}
	FConfigFile config;
	config.SelectSection("Fuzz.Bindings", true);
	Bindings.ArchiveBindings(&config);
	config.SelectSection("Fuzz.Bindings");
	Bindings.UnbindAll();
	const char *key, *value;
	while (config.NextEntry(key, value))
		Bindings.SetBindByKeyName(key, value);
	UnbindAllTables();
	return 0;
}
