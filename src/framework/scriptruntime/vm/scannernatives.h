// DScriptScanner, the script class through which mods parse their own text lumps with the
// engine's tokenizer (scanner.h). scannernatives.cpp registers the class, its native fields and the
// natives that forward to the embedded tokenizer.
#pragma once

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/scanner.h"

class DScriptScanner : public DObject
{
	DECLARE_CLASS(DScriptScanner, DObject)

public:
	// Owned by the object: destroyed with it, texts, prepend message and symbols included.
	FScriptScanner wrapped;
};
