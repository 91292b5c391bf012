// Small fixed-size vectors: the two- and three-component points and offsets that the bounding
// box, the geometry code and the actor record pass around. Plain aggregates of X, Y, Z so that a vector can
// stand where a float[3] is stored (the layouts agree).
#pragma once

#include <cmath>

template <class T> struct TVector2
{
	T X, Y;

	constexpr TVector2() : X(0), Y(0) {}
	constexpr TVector2(T x, T y) : X(x), Y(y) {}

	constexpr bool operator==(const TVector2 &o) const { return X == o.X && Y == o.Y; }
	constexpr bool operator!=(const TVector2 &o) const { return !(*this == o); }

	constexpr TVector2 operator-() const { return TVector2(-X, -Y); }
	constexpr TVector2 operator+(const TVector2 &o) const { return TVector2(X + o.X, Y + o.Y); }
	constexpr TVector2 operator-(const TVector2 &o) const { return TVector2(X - o.X, Y - o.Y); }
	constexpr TVector2 operator*(T s) const { return TVector2(X * s, Y * s); }
	constexpr TVector2 &operator+=(const TVector2 &o)
	{
		X += o.X;
		Y += o.Y;
		return *this;
	}

	constexpr T LengthSquared() const { return X * X + Y * Y; }
	T Length() const { return std::sqrt(LengthSquared()); }
};

template <class T> struct TVector3
{
	T X, Y, Z;

	constexpr TVector3() : X(0), Y(0), Z(0) {}
	constexpr TVector3(T x, T y, T z) : X(x), Y(y), Z(z) {}

	// 0 is X, 1 is Y, anything else Z; the bounding box walks its axes this way.
	constexpr T &operator[](int i) { return i == 0 ? X : i == 1 ? Y : Z; }
	constexpr const T &operator[](int i) const { return i == 0 ? X : i == 1 ? Y : Z; }

	constexpr bool operator==(const TVector3 &o) const { return X == o.X && Y == o.Y && Z == o.Z; }
	constexpr bool operator!=(const TVector3 &o) const { return !(*this == o); }

	constexpr TVector3 operator-() const { return TVector3(-X, -Y, -Z); }
	constexpr TVector3 operator+(const TVector3 &o) const { return TVector3(X + o.X, Y + o.Y, Z + o.Z); }
	constexpr TVector3 operator-(const TVector3 &o) const { return TVector3(X - o.X, Y - o.Y, Z - o.Z); }
	constexpr TVector3 operator*(T s) const { return TVector3(X * s, Y * s, Z * s); }
	constexpr TVector3 operator/(T s) const { return TVector3(X / s, Y / s, Z / s); }

	constexpr TVector3 &operator+=(const TVector3 &o)
	{
		X += o.X;
		Y += o.Y;
		Z += o.Z;
		return *this;
	}
	constexpr TVector3 &operator-=(const TVector3 &o)
	{
		X -= o.X;
		Y -= o.Y;
		Z -= o.Z;
		return *this;
	}
	constexpr TVector3 &operator*=(T s)
	{
		X *= s;
		Y *= s;
		Z *= s;
		return *this;
	}

	constexpr T LengthSquared() const { return X * X + Y * Y + Z * Z; }
	T Length() const { return std::sqrt(LengthSquared()); }
	constexpr T Dot(const TVector3 &o) const { return X * o.X + Y * o.Y + Z * o.Z; }
	constexpr TVector3 Cross(const TVector3 &o) const
	{
		return TVector3(Y * o.Z - Z * o.Y, Z * o.X - X * o.Z, X * o.Y - Y * o.X);
	}
};

template <class T> constexpr TVector3<T> operator*(T s, const TVector3<T> &v)
{
	return v * s;
}

using FVector2 = TVector2<float>;
using DVector2 = TVector2<double>;
using FVector3 = TVector3<float>;
using DVector3 = TVector3<double>;

static_assert(sizeof(DVector2) == 2 * sizeof(double), "DVector2 must be laid out as double[2]");
static_assert(sizeof(FVector3) == 3 * sizeof(float), "FVector3 must be laid out as float[3]");
