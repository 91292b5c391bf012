// What every light model shares: the sector light as a factor (a negative level is full light).
// In the software-style light modes the level is the sector's own and the light diminishes with
// depth as the classic renderer's 32 colour maps do: the level picks the nearest map, 60 - L / 4,
// and every 1280 units of inverse depth make it one map brighter, so near walls are lit and far
// ones fall into the dark; nearness brightens by 24 maps at most, so a wall at arm's length in
// a dark room stays dim.
float SectorLightFactor()
{
	if (uLightLevel < 0.0) return 1.0;
#if defined(LIGHTMODE_SOFTWARE) || defined(LIGHTMODE_VANILLA) || defined(LIGHTMODE_BUILD)
	float depth = max(-(ViewMatrix * vWorldPos).z, 1.0);
	float map = 60.0 - clamp(uLightLevel, 0.0, 1.0) * 255.0 / 4.0 - min(1280.0 / depth, 24.0);
	return 1.0 - clamp(map, 0.0, 31.0) / 32.0;
#else
	return clamp(uLightLevel, 0.0, 1.0);
#endif
}
