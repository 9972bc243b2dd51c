/*
 * Implements the vector, matrix and quaternion helpers without shared state: results depend on the
 * arguments alone. The elementary matrices start from the identity and overwrite a few cells, and
 * multiply chains them. Quaternions are combined or interpolated on their own and turned into the
 * same row-vector matrices by to_matrix.
 */
#include "scene/math3d.h"

#include <cmath>
#include <numbers>

namespace tarlo {

float length(_3dvect v) { return std::sqrt(dot(v, v)); }

matrix matrix::identity()
{
    matrix r{};
    r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
    return r;
}

// Exact comparison without tolerance: a NaN cell makes a matrix unequal even to itself, while 0
// and -0 count as equal.
bool operator==(const matrix& a, const matrix& b)
{
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < 4; ++j)
            if (a.m[r][j] != b.m[r][j]) return false;
    return true;
}

// A positive quarter turn takes the y axis to +z, as row 1 becomes (0, 0, 1).
matrix rotation_x(float a)
{
    matrix r = matrix::identity();
    const float c = std::cos(a), s = std::sin(a);
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

// A positive quarter turn takes z to +x and x to -z, hence the minus sign in row 0 rather than row
// 2.
matrix rotation_y(float a)
{
    matrix r = matrix::identity();
    const float c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

// A positive quarter turn takes the x axis to +y.
matrix rotation_z(float a)
{
    matrix r = matrix::identity();
    const float c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

matrix translation(float x, float y, float z)
{
    matrix r = matrix::identity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

matrix scale(float s) { return scale(s, s, s); }

matrix scale(float sx, float sy, float sz)
{
    matrix r = matrix::identity();
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

matrix multiply(const matrix& a, const matrix& b)
{
    // The product is built apart from both inputs, so either may be the matrix the result is
    // assigned to, as in operator*=.
    matrix p;
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[r][k] * b.m[k][j];
            p.m[r][j] = s;
        }
    return p;
}

matrix rotation_part(const matrix& m)
{
    matrix r = matrix::identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m.m[i][j];
    return r;
}

float column_length(const matrix& m, int j)
{
    return std::sqrt(m.m[0][j] * m.m[0][j] + m.m[1][j] * m.m[1][j] + m.m[2][j] * m.m[2][j]);
}

matrix normalize_columns(const matrix& m)
{
    // Scaling from the right acts on columns, row 3 included: in a column of length 2, a
    // translation of 6 becomes 3.
    return m * scale(1.0f / column_length(m, 0), 1.0f / column_length(m, 1), 1.0f / column_length(m, 2));
}

matrix transpose3(const matrix& m)
{
    matrix t = matrix::identity();
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) t.m[i][k] = m.m[k][i];
    return t;
}

_3dvect transform(_3dvect v, const matrix& m)
{
    _3dvect out;
    transform_into(v, out, m);
    return out;
}

// The source is read again after d.x is written, so passing the same vector twice would compute y
// and z from the new x.
void transform_into(const _3dvect& s, _3dvect& d, const matrix& m)
{
    d.x = s.x * m.m[0][0] + s.y * m.m[1][0] + s.z * m.m[2][0] + m.m[3][0];
    d.y = s.x * m.m[0][1] + s.y * m.m[1][1] + s.z * m.m[2][1] + m.m[3][1];
    d.z = s.x * m.m[0][2] + s.y * m.m[1][2] + s.z * m.m[2][2] + m.m[3][2];
}

quaternion scale(quaternion q, float s) { return {q.w * s, q.x * s, q.y * s, q.z * s}; }

float norm(quaternion q)
{
    const float n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return n == 0.0f ? 1.0f : n;
}

quaternion normalize(quaternion q) { return scale(q, 1.0f / norm(q)); }

float dot(quaternion a, quaternion b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

// The order matters: the rotation of a * b applies b first, the reverse of the matrix product.
quaternion operator*(quaternion a, quaternion b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x};
}

matrix to_matrix(quaternion q)
{
    const float n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    // Dividing by the squared norm makes unnormalized input work: for w = z = 2, n is 8 and s is
    // 0.25, giving a quarter turn about z. For all zeros every product vanishes, so any finite s
    // would do.
    const float s = n == 0.0f ? 1.0f : 2.0f / n;
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    matrix r = matrix::identity();
    r.m[0][0] = 1 - s * (y * y + z * z);
    r.m[0][1] = s * (x * y + w * z);
    r.m[0][2] = s * (x * z - w * y);
    r.m[1][0] = s * (x * y - w * z);
    r.m[1][1] = 1 - s * (x * x + z * z);
    r.m[1][2] = s * (y * z + w * x);
    r.m[2][0] = s * (x * z + w * y);
    r.m[2][1] = s * (y * z - w * x);
    r.m[2][2] = 1 - s * (x * x + y * y);
    return r;
}

quaternion slerp(quaternion a, quaternion b, float t, int spin)
{
    // The cosine and weights stay in double: near-equal rotations would
    // otherwise lose the small angle to cancellation.
    double d = static_cast<double>(a.w) * b.w + static_cast<double>(a.x) * b.x +
               static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
    double flip = 1.0;
    // q and -q are the same rotation, so a negative cosine means b lies on the long way round.
    // Negating its weight takes the shorter arc.
    if (d < 0) {
        d = -d;
        flip = -1.0;
    }
    double s0, s1;
    // Below an angle of about 0.0014 the sine is too small to divide by, so the weights become
    // linear and spin is ignored. A cosine rounded above 1 also lands there and never reaches
    // acos.
    if (1.0 - d >= 0.000001) {
        const double omega = std::acos(d);
        // With spin 1 and t = 1, phi is omega + pi: the weights come to 0 and -1, which is still
        // the rotation of b.
        const double phi = t * (omega + spin * std::numbers::pi);
        const double so = std::sin(omega);
        s0 = std::sin(omega - phi) / so;
        s1 = std::sin(phi) / so;
    } else {
        s0 = 1.0 - t;
        s1 = t;
    }
    s1 *= flip;
    return {static_cast<float>(s0 * a.w + s1 * b.w), static_cast<float>(s0 * a.x + s1 * b.x),
            static_cast<float>(s0 * a.y + s1 * b.y), static_cast<float>(s0 * a.z + s1 * b.z)};
}

}  // namespace tarlo
