// Run-time GLSL to SPIR-V: the named source pieces form one translation unit, includes resolve
// through the caller's two handlers, and Create makes the shader module.
#pragma once

class ShaderBuilder
{
public:
	// The compiler's process-wide state: VulkanInstance starts it once; it is never ended.
	static void Init();
	static void Deinit();
};
