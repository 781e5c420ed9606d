// geodesy_vectors.h: temporary vector types until the engine's value types land.
#pragma once

struct vector2_float64
{
    double x = 0;
    double y = 0;
};

struct vector3_float64
{
    double x = 0;
    double y = 0;
    double z = 0;
};
