// The engine call the base archive's add-on library needs beside the actor natives: whether an
// object has been destroyed (a script still holding a pointer to one must leave it alone).
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	bool Object_IsDestroyed(DObject *self)
	{
		return self->IsDestroyed();
	}
} // namespace

DEFINE_NATIVE_METHOD(DObject, IsDestroyed, Object_IsDestroyed);
