// FModule: run-time loading of an optional shared library and a fixed set of its functions.
// A use site declares one static FModule and, after it in the same unit, one FModuleSymbol
// (or typed TModuleProc) per function; FModule::Load then picks the first candidate library
// that provides every required symbol. The GTK dialogs and the OpenAL back end load this way.
#pragma once

#include <initializer_list>

class FModuleSymbol;

class FModule
{
public:
	void *Handle = nullptr;
	const char *Name;
	FModuleSymbol *FirstSymbol = nullptr;

	// constexpr so that a static module is constant-initialised: it exists before any symbol
	// object's dynamic constructor enrols with it, whatever the order of initialisation.
	explicit constexpr FModule(const char *name) : Name(name) {}
	~FModule() { Unload(); }

	FModule(const FModule &) = delete;
	FModule &operator=(const FModule &) = delete;

	// Tries the candidates in order (empty or null names are skipped) until one opens and
	// resolves every required symbol. True leaves that library loaded; false leaves none loaded.
	// A library loaded before is unloaded first.
	bool Load(std::initializer_list<const char *> candidates);
	bool Load(const char *const *candidates, int count);

	// Opens one library and resolves nothing. Empty path -> false.
	bool Open(const char *path);

	// Address of an exported name in the loaded library; null when absent or nothing is loaded.
	void *GetSym(const char *name) const;

	// Closes the library; every symbol's Address becomes null again.
	void Unload();
	bool IsLoaded() const { return Handle != nullptr; }
};

class FModuleSymbol
{
public:
	void *Address = nullptr;
	const char *SymbolName;
	FModuleSymbol *NextSymbol;
	bool Optional;

	// Enrols at the head of the module's list. Symbol objects are meant to live as long as
	// their module (static objects declared after it).
	FModuleSymbol(FModule &module, const char *name, bool optional = false)
	    : SymbolName(name), NextSymbol(module.FirstSymbol), Optional(optional)
	{
		module.FirstSymbol = this;
	}

	FModuleSymbol(const FModuleSymbol &) = delete;
	FModuleSymbol &operator=(const FModuleSymbol &) = delete;
};

// A symbol with its function type, callable once its module has loaded (optional ones only
// after a test for null).
template <class Proto> class TModuleProc : public FModuleSymbol
{
public:
	TModuleProc(FModule &module, const char *name, bool optional = false)
	    : FModuleSymbol(module, name, optional)
	{
	}

	operator Proto() const { return reinterpret_cast<Proto>(Address); }
	explicit operator bool() const { return Address != nullptr; }
};

// Records the program's directory for the sound back end; loading itself never consults it.
void FModule_SetProgDir(const char *dir);
