#include "shaders/scene/includes.glsl"
uniform float timer;
layout(location = 0) out vec4 c;
void main() { c = ApplyTextureMode(vec4(1.0), 2); }
