// The level's part in engine start-up and shutdown.
#pragma once

// Reads the tables every level shares, once per start-up, in this order: the particle colours,
// TERRAIN, LOCKDEFS, the player skins.
void InitLevelTables();

// The final release of level data at shutdown: the static thinkers a level change keeps, the
// current level itself, then the status bar and the players' weapon layers.
void ShutdownLevel();
