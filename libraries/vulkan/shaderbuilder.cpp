// The shader builder over glslang (shaderbuilder.h).
#include "vulkan/shaderbuilder.h"

#include <glslang/Public/ShaderLang.h>

void ShaderBuilder::Init()
{
	glslang::InitializeProcess();
}

void ShaderBuilder::Deinit()
{
	glslang::FinalizeProcess();
}
