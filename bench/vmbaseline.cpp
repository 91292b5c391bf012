// The VM benchmarks' length loop written in plain C++, which the build compiles at -O2 (not the
// Release -O3) as the JIT's yardstick; its square root is the same deterministic call the VM's
// length instruction makes.
#include "framework/utility/detmath.h"

double VMBench_LengthLoopCpp(int n, double y, double z)
{
	double x = 1.0, acc = 0.5;
	for (int i = 0; i < n; i++)
	{
		x = x * 0.999 + 1.0;
		acc += det_sqrt(x * x + y * y + z * z);
	}
	return acc;
}
