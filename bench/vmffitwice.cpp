// The C function LuaJIT's FFI calls in the VM benchmarks' native-call loop: the same work as the
// VM benchmarks' native. Built as a small shared library beside bench_vm.
extern "C" __attribute__((visibility("default"))) int bench_twice(int v)
{
	return v * 2;
}
