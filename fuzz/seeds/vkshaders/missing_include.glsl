#include "shaders/nothere.glsl"
void main() {}
