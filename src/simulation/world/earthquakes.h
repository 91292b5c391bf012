// Earthquakes: DEarthquake (statnum 40) is centred on an actor, damages and shoves what stands on
// the ground within its damage radius and shakes the view of every actor within its tremor
// radius. The earthquake special and the quake actions start them; the renderer samples the
// camera's shake once a frame through GetQuakeShake.
#pragma once

#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/vectors.h"

class AActor;

enum EQuakeFlags : int32_t
{
	QF_RELATIVE = 0x1,
	QF_SCALEDOWN = 0x2,
	QF_SCALEUP = 0x4,
	QF_MAX = 0x8,
	QF_FULLINTENSITY = 0x10,
	QF_WAVE = 0x20,
	QF_3D = 0x40,
	QF_GROUNDONLY = 0x80,
	QF_AFFECTACTORS = 0x100,
	QF_SHAKEONLY = 0x200,
	QF_DAMAGEFALLOFF = 0x400,
};

// What GetQuakeShake hands the view.
struct QuakeShake
{
	DVector3 Intensity, RelIntensity, Offset, RelOffset;
	double RollIntensity = 0, RollWave = 0;
};

class DEarthquake : public DThinker
{
	DECLARE_CLASS(DEarthquake, DThinker)
public:
	DEarthquake() = default;
	void Serialize(FSerializer &arc) override;
	size_t PropagateMark() override;
	void Tick() override;

	// The strength of `value` at this tic of the quake's run, by the scale flags; `fake` leaves
	// out the doubling of full-intensity quakes.
	double ScaledIntensity(double value, bool fake = false) const;
	double WaveFactor(double ticFrac, double frequency) const;
	// 1 up to the falloff distance, then down towards 0 at `radius`.
	double FalloffFactor(double distance, double radius) const;

	AActor *m_Spot = nullptr;
	DVector3 m_Intensity;
	int32_t m_Countdown = 0;
	double m_TremorRadius = 0, m_DamageRadius = 0;
	FSoundIndex m_QuakeSFX;
	int32_t m_Flags = 0;
	int32_t m_CountdownStart = 0;
	DVector3 m_WaveSpeed;
	double m_Falloff = 0;
	int32_t m_Highpoint = 0, m_MiniCount = 0;
	double m_RollIntensity = 0, m_RollWave = 0;
	double m_DamageMultiplier = 1, m_ThrustMultiplier = 0.5;
	int32_t m_Damage = 0;

private:
	void DoQuakeDamage(AActor *victim, bool falloff);
};

// Starts a quake at every actor with thing id `tid`, or at the activator for tid 0; true when any
// started.
bool StartQuakeEx(FLevelLocals *level, AActor *activator, int tid, double intensityX, double intensityY,
                  double intensityZ, int duration, double damageRadius, double tremorRadius,
                  FSoundIndex sound, int flags, double waveX, double waveY, double waveZ, double falloff,
                  int highpoint, double rollIntensity, double rollWave, double damageMultiplier,
                  double thrustMultiplier, int damage);
// The plain quake: the same intensity across, none up, and players shoved by half of it.
bool StartQuake(FLevelLocals *level, AActor *activator, int tid, double intensity, int duration,
                double damageRadius, double tremorRadius, FSoundIndex sound);
// Sums the shake of every quake that reaches `victim` into `out`; the number of such quakes.
int GetQuakeShake(AActor *victim, QuakeShake &out, double ticFrac);
