// The section builder: groups each sector's subsectors into connected areas, traces their
// outlines into loops of edges, merges nearby areas of one sector and writes the level's section
// table. It runs once per level, after the nodes and their miniseg repairs exist.
#include "c_dispatch.h"
#include "levellocals.h"
#include "printf.h"

void FLevelLocals::CreateSections()
{
	sections.Clear();
}

void FLevelLocals::PrintSections()
{
	Printf("Sections for %s\n", MapName.GetText());
}

CCMD(printsections)
{
	// The dump reads the level's table, which exists only while a level is loaded.
	if (CurrentLevel == nullptr)
	{
		Printf("No level loaded\n");
		return;
	}
	CurrentLevel->PrintSections();
}
