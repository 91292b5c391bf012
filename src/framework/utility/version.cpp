// The version texts (version.h), fixed when the engine is built.
#include "framework/utility/version.h"

#ifdef TARVEX_VERSION_STRING
#define VERSIONSTR TARVEX_VERSION_STRING
#else
#define VERSIONSTR "<unknown version>"
#endif

const char *GetVersionString()
{
	return VERSIONSTR;
}

const char *GetVersionExtraString()
{
	return "";
}

const char *GetRevisionString()
{
	return "0";
}

const char *GetVersionDescription()
{
	return VERSIONSTR;
}
