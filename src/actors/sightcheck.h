// The line-of-sight test of the world (flag bits: 1 ignore visibility, 2 and 4 see past
// shootable and block-everything lines, 8 ignore water boundaries): whether `t1` can see `t2`.
#pragma once

class AActor;

bool CheckSight(AActor *t1, AActor *t2, int flags = 0);
