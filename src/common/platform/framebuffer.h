// The render device: DFrameBuffer, the interface a render back end implements to take frames
// and present them, and `screen`, the device the engine draws on. The engine starts with no
// device (headless), and stays so until a back end puts its device here.
#pragma once

class DFrameBuffer
{
public:
	virtual ~DFrameBuffer() = default;
};

// The render device that presents frames; null on the headless device.
extern DFrameBuffer *screen;
