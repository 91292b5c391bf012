// The level post-processor: script classes derived from LevelPostProcessor repair published maps
// while they load, through the natives of levelpostprocessor.cpp, after the geometry and things
// are read and before the nodes are loaded or built.
#pragma once

#include "framework/scriptruntime/objects/dobject.h"

class MapLoader;
struct FLevelLocals;

class DLevelPostProcessor : public DObject
{
	DECLARE_CLASS(DLevelPostProcessor, DObject)
public:
	MapLoader *Loader = nullptr;
	FLevelLocals *Level = nullptr;
};
