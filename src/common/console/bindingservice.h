// FBindingService: the key-binding tables (normal, double-click, automap) as the script natives
// and the configuration file reach them. The console's binding layer installs its
// implementation at start-up; until then FNullBindingService has no tables: nothing is bound,
// and the configuration file leaves its binding sections unread and unemptied.
#pragma once

#include "common/utility/configfile.h"
#include "common/utility/fstring.h"
#include "common/utility/services/serviceslot.h"
#include "common/utility/tarray.h"

class FBindingService
{
public:
	virtual ~FBindingService() = default;

	// ---- one table as a script holds it (Bindings or AutomapBindings); a key is a code from 0
	// to 451 ----

	// Sets a key's command. Bindings made by script code always arrive with `unsafe` set: their
	// text must run in the unsafe context when the key is pressed, never as the user's own.
	virtual void SetBind(void *bindings, int key, const char *command, bool unsafe) = 0;
	virtual FString GetBinding(void *bindings, int key) = 0;
	// Removes every binding of the command; `unsafe` as for SetBind.
	virtual void UnbindACommand(void *bindings, const char *command, bool unsafe) = 0;
	// The first and second key bound to the command, 0 for none.
	virtual void GetKeysForCommand(void *bindings, const char *command, int *first, int *second) = 0;
	virtual void GetAllKeysForCommand(void *bindings, TDynArray<int> &keys, const char *command) = 0;
	virtual FString NameKeys(int key1, int key2) = 0;
	virtual FString NameAllKeys(const TDynArray<int> &keys, bool colored) = 0;

	// ---- the tables by number, as the configuration file stores them: 0 normal, 1 double-click,
	// 2 automap ----
	virtual void SetDefaultBindings() = 0;
	virtual void UnbindAll(int table) = 0;
	virtual void SetBindByKeyName(int table, const char *key, const char *command) = 0;
	// Writes the table into the configuration's current section.
	virtual void ArchiveBindings(int table, FConfigFile *config) = 0;
	// Writes into the configuration's current section only the keys of the table bound to the
	// command (the KEYCONF key sections save their own commands' keys this way).
	virtual void ArchiveBindings(int table, FConfigFile *config, const char *command) = 0;
};

class FNullBindingService : public FBindingService
{
public:
	void SetBind(void *, int, const char *, bool) override {}
	FString GetBinding(void *, int) override { return FString(); }
	void UnbindACommand(void *, const char *, bool) override {}
	void GetKeysForCommand(void *, const char *, int *first, int *second) override { *first = *second = 0; }
	void GetAllKeysForCommand(void *, TDynArray<int> &, const char *) override {}
	FString NameKeys(int, int) override { return FString(); }
	FString NameAllKeys(const TDynArray<int> &, bool) override { return FString(); }
	void SetDefaultBindings() override {}
	void UnbindAll(int) override {}
	void SetBindByKeyName(int, const char *, const char *) override {}
	void ArchiveBindings(int, FConfigFile *) override {}
	void ArchiveBindings(int, FConfigFile *, const char *) override {}
};

inline constinit FNullBindingService NullBindingService;
inline constinit TServiceSlot<FBindingService> BindingService{NullBindingService};
