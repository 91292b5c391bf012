// Record type of the registration probe library (see probe.cpp).
#pragma once

struct AutosegProbeRecord
{
	int Magic;
	const char *Name;
};
