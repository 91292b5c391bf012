// TServiceSlot: where a later subsystem hands its service interface to the earlier libraries
// that consume it. Every slot starts on the service's null implementation, which answers as
// "nothing loaded" and never fails, so each library works (and is tested) on its own.
#pragma once

template <class Service> class TServiceSlot
{
public:
	constexpr explicit TServiceSlot(Service &null) : Null(&null), Current(&null) {}
	TServiceSlot(const TServiceSlot &) = delete;
	TServiceSlot &operator=(const TServiceSlot &) = delete;

	Service *operator->() const { return Current; }
	Service &operator*() const { return *Current; }

	// Called once by the provider at start-up (and by tests with their fakes). The provider must
	// outlive every later call; null puts the null implementation back.
	void Install(Service *provider) { Current = provider != nullptr ? provider : Null; }
	// True while no provider is installed.
	bool IsNull() const { return Current == Null; }

private:
	Service *Null;
	Service *Current;
};
