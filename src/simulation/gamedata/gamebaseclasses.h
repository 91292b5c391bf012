// The base-archive classes that the locks, weapon slots and player classes test other classes
// against. They are found by name once the actor classes are loaded; tests point them at fixture
// classes of their own.
#pragma once

class PClassInfo;

struct FGameBaseClasses
{
	PClassInfo *Inventory = nullptr;
	PClassInfo *Key = nullptr;
	PClassInfo *Weapon = nullptr;
	PClassInfo *PlayerPawn = nullptr;
};
// Null members while the game has no such class.
extern FGameBaseClasses GameBaseClasses;
// Looks the four up; the start-up runs it right after the actor load.
void FindGameBaseClasses();

// The actor class of exactly this name, never a placeholder made for it; null when there is none.
PClassInfo *FindActorClass(const char *name);
