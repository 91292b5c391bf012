// A shared library named like GTK 3 that exports none of GTK's functions. First on the library
// path of a run, it stands where GTK 3 would be found, so that the loader has to pass it over.
extern "C" int tarvex_fake_gtk3_marker()
{
	return 3;
}
