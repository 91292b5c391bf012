// What every light model shares: the sector light as a factor (a negative level is full light).
float SectorLightFactor()
{
	return uLightLevel < 0.0 ? 1.0 : clamp(uLightLevel, 0.0, 1.0);
}
