// Single-precision geometry: the vector `_3dvect`, the 4x4 `matrix` and the
// rotation `quaternion`.
//
// Points are row vectors multiplied on the left (p' = p·M): rows 0-2 of a
// matrix are the images of the x, y and z axes, row 3 is the translation and
// column 3 is (0, 0, 0, 1) in every matrix built here. A·B applies A first.
// Angles are radians. All values are plain copyable records.
#pragma once

namespace tarlo {

struct _3dvect {
    float x = 0, y = 0, z = 0;

    friend constexpr _3dvect operator+(_3dvect a, _3dvect b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr _3dvect operator-(_3dvect a, _3dvect b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr _3dvect operator-(_3dvect a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr _3dvect operator*(_3dvect a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr _3dvect operator*(float s, _3dvect a) { return a * s; }
    friend constexpr bool operator==(_3dvect a, _3dvect b) = default;
};

constexpr float dot(_3dvect a, _3dvect b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr _3dvect cross(_3dvect a, _3dvect b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(_3dvect v);

struct matrix {
    float m[4][4];

    static matrix identity();
    // Elementwise equality; used by tests and to detect unchanged settings.
    friend bool operator==(const matrix& a, const matrix& b);
};

matrix rotation_x(float a);
matrix rotation_y(float a);
matrix rotation_z(float a);
matrix translation(float x, float y, float z);
inline matrix translation(_3dvect v) { return translation(v.x, v.y, v.z); }
matrix scale(float s);
matrix scale(float sx, float sy, float sz);
inline matrix scale(_3dvect v) { return scale(v.x, v.y, v.z); }

// Full 4x4 product: A first, then B.
matrix multiply(const matrix& a, const matrix& b);
inline matrix operator*(const matrix& a, const matrix& b) { return multiply(a, b); }
inline matrix& operator*=(matrix& a, const matrix& b) { return a = multiply(a, b); }

// Upper-left 3x3 block; translation dropped, column 3 cleared.
matrix rotation_part(const matrix& m);
// Length of column j (0..2) over rows 0-2.
float column_length(const matrix& m, int j);
// M·scale(1/len0, 1/len1, 1/len2); zero-length columns are not guarded.
matrix normalize_columns(const matrix& m);
// Transposed 3x3 block, translation dropped: the inverse of a pure rotation.
matrix transpose3(const matrix& m);

// p·M, translation always applied.
_3dvect transform(_3dvect v, const matrix& m);
// Same formula written into a destination distinct from the source.
void transform_into(const _3dvect& source, _3dvect& destination, const matrix& m);

struct quaternion {
    float w = 0, x = 0, y = 0, z = 0;

    friend constexpr bool operator==(quaternion a, quaternion b) = default;
};

quaternion scale(quaternion q, float s);
// Euclidean norm; an all-zero quaternion reports 1 so normalizing it is harmless.
float norm(quaternion q);
quaternion normalize(quaternion q);
float dot(quaternion a, quaternion b);
// Hamilton product, scalar part first.
quaternion operator*(quaternion a, quaternion b);
// Row-vector rotation matrix; an all-zero quaternion gives the identity.
matrix to_matrix(quaternion q);
// Spherical interpolation that extrapolates for t outside [0, 1]; spin adds
// whole half-turns. The result is not renormalized.
quaternion slerp(quaternion a, quaternion b, float t, int spin = 0);

}  // namespace tarlo
