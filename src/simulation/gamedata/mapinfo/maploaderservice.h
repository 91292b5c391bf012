// FMapLoaderService: what the MAPINFO reader needs of map loading: whether a map can be opened,
// wherever its lumps live. Map loading installs its implementation at start-up; until then
// FNullMapLoaderService knows only the maps of the lump directory.
#pragma once

#include "framework/utility/services/serviceslot.h"

class FMapLoaderService
{
public:
	virtual ~FMapLoaderService() = default;

	// Whether the map of that name can be opened (not "file:" paths).
	virtual bool MapExists(const char *mapname) = 0;
};

class FNullMapLoaderService : public FMapLoaderService
{
public:
	// A lump of that name in the lump directory.
	bool MapExists(const char *mapname) override;
};

inline constinit FNullMapLoaderService NullMapLoaderService;
inline constinit TServiceSlot<FMapLoaderService> MapLoaderService{NullMapLoaderService};
