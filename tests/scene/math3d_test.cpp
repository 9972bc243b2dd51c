/*
 * Checks the matrix and quaternion arithmetic under one convention: points are row vectors
 * multiplied from the left, so the left factor of a product applies first and the translation sits
 * in row 3. The expect_ helpers compare component by component within a tolerance. The quaternion
 * tests build their inputs with axis_angle and compare the outcome with the matrix rotations,
 * which ties the two halves together.
 */
#include "scene/math3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tarlo {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

void expect_vec(_3dvect got, _3dvect want, float tol = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Compares signs as well: q and -q are the same rotation but do not pass as equal here, which the
// slerp tests make use of.
void expect_quat(quaternion got, quaternion want, float tol = 1e-5f)
{
    EXPECT_NEAR(got.w, want.w, tol);
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// A tolerance of 0 asks for exactly equal elements.
void expect_matrix(const matrix& got, const matrix& want, float tol = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(got.m[r][j], want.m[r][j], tol) << "element " << r << "," << j;
}

// The axis must have unit length, otherwise the result is not a unit quaternion. The half angle is
// used because a quaternion acts twice on a vector.
quaternion axis_angle(float a, _3dvect axis)
{
    const float s = std::sin(a / 2);
    return {std::cos(a / 2), axis.x * s, axis.y * s, axis.z * s};
}

TEST(Matrix, RotationsMapAxesCyclically)
{
    struct Case {
        const char* name;
        matrix m;
        _3dvect in, out;
    };
    const Case cases[] = {
        {"z by pi/2: x to y", rotation_z(pi / 2), {1, 0, 0}, {0, 1, 0}},
        {"x by pi/2: y to z", rotation_x(pi / 2), {0, 1, 0}, {0, 0, 1}},
        {"y by pi/2: z to x", rotation_y(pi / 2), {0, 0, 1}, {1, 0, 0}},
        {"x by a: y' = y cos - z sin", rotation_x(0.3f), {0, 2, 1},
         {0, 2 * std::cos(0.3f) - std::sin(0.3f), 2 * std::sin(0.3f) + std::cos(0.3f)}},
        {"translation applied", translation(1, 2, 3), {1, 1, 1}, {2, 3, 4}},
        {"axis scale", scale(2, 3, 4), {1, 1, 1}, {2, 3, 4}},
        {"uniform scale", scale(5), {1, -1, 2}, {5, -5, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_vec(transform(c.in, c.m), c.out);
    }
}

TEST(Matrix, OriginTransformsToTranslationRow)
{
    // The translation stands in the middle, so the later rotation turns it and row 3 is no longer
    // (4, -5, 6).
    matrix m = rotation_y(0.7f) * translation(4, -5, 6) * rotation_x(1.1f);
    const _3dvect o = transform({0, 0, 0}, m);
    EXPECT_FLOAT_EQ(o.x, m.m[3][0]);
    EXPECT_FLOAT_EQ(o.y, m.m[3][1]);
    EXPECT_FLOAT_EQ(o.z, m.m[3][2]);
    _3dvect d;
    transform_into({0, 0, 0}, d, m);
    EXPECT_EQ(d, o);
}

TEST(Matrix, ProductAppliesLeftFactorFirst)
{
    // Rotate then translate: (1,0,0) -> (0,1,0) -> (10,1,0). The other order
    // would rotate the translated point instead.
    const matrix a = rotation_z(pi / 2), b = translation(10, 0, 0);
    expect_vec(transform({1, 0, 0}, a * b), {10, 1, 0});
    // Here (1, 0, 0) first moves to (11, 0, 0) and is then turned onto y.
    expect_vec(transform({1, 0, 0}, b * a), {0, 11, 0});
    matrix c = a;
    c *= b;
    // Exact, so the in-place product must not overwrite elements of c that it still has to read.
    expect_matrix(c, a * b, 0);
}

TEST(Matrix, RotationPartTransposeAndColumns)
{
    const matrix r = rotation_x(0.4f) * rotation_y(-1.2f);
    const matrix m = r * translation(3, 4, 5);
    expect_matrix(rotation_part(m), r);
    // transpose3 of a pure rotation is its inverse; translation is dropped.
    expect_matrix(rotation_part(m) * transpose3(m), matrix::identity());
    EXPECT_EQ(transpose3(m).m[3][0], 0.0f);

    // Scaling on the right multiplies the columns, so their lengths are 2, 3 and 4 and dividing
    // them out gives r back. On the left it would stretch the rows.
    const matrix s = r * scale(2, 3, 4);
    EXPECT_NEAR(column_length(s, 0), 2, 1e-5);
    EXPECT_NEAR(column_length(s, 1), 3, 1e-5);
    EXPECT_NEAR(column_length(s, 2), 4, 1e-5);
    expect_matrix(normalize_columns(s), r);
}

TEST(Quaternion, ZeroQuaternion)
{
    const quaternion zero{};
    // Reporting 1 for a zero length lets a division by the norm leave zero as it is instead of
    // producing NaN.
    EXPECT_EQ(norm(zero), 1.0f);
    EXPECT_EQ(normalize(zero), zero);
    expect_matrix(to_matrix(zero), matrix::identity(), 0);
}

TEST(Quaternion, ProductComposesRotations)
{
    // In row-vector form the matrix of a·b applies b first, then a.
    const quaternion a = axis_angle(0.5f, {1, 0, 0}), b = axis_angle(1.1f, {0, 1, 0});
    expect_matrix(to_matrix(a * b), to_matrix(b) * to_matrix(a));
    // Known components: i·j = k.
    expect_quat(quaternion{0, 1, 0, 0} * quaternion{0, 0, 1, 0}, {0, 0, 0, 1}, 0);
    // 5 + 12 + 21 + 32 = 70.
    EXPECT_FLOAT_EQ(dot(quaternion{1, 2, 3, 4}, quaternion{5, 6, 7, 8}), 70);
    expect_quat(scale(quaternion{1, 2, 3, 4}, 0.5f), {0.5f, 1, 1.5f, 2}, 0);
    // The length, not its square: 1 + 4 + 4 + 16 = 25, whose root is 5.
    EXPECT_FLOAT_EQ(norm(quaternion{1, 2, 2, 4}), 5);
}

TEST(Quaternion, MatrixMatchesAxisRotation)
{
    struct Case {
        _3dvect axis;
        matrix expected;
    };
    const float a = 0.8f;
    const Case cases[] = {
        {{1, 0, 0}, rotation_x(a)},
        {{0, 1, 0}, rotation_y(a)},
        {{0, 0, 1}, rotation_z(a)},
    };
    for (const Case& c : cases) {
        expect_matrix(to_matrix(axis_angle(a, c.axis)), c.expected);
        // Not normalized first: the 2/n factor absorbs the length.
        expect_matrix(to_matrix(scale(axis_angle(a, c.axis), 3)), c.expected);
    }
}

TEST(Quaternion, SlerpInterpolatesAndExtrapolates)
{
    const _3dvect axis{0, 0, 1};
    const quaternion a = axis_angle(0.3f, axis), b = axis_angle(1.2f, axis);
    struct Case {
        float t, angle;
    };
    // The angle is 0.3 + 0.9 t, also outside 0 to 1: t = -1/3 gives 0 and t = 4/3 gives 1.5.
    const Case cases[] = {
        {0, 0.3f}, {1, 1.2f}, {0.5f, 0.75f}, {-1.0f / 3, 0.0f}, {4.0f / 3, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        expect_quat(slerp(a, b, c.t), axis_angle(c.angle, axis));
    }
}

TEST(Quaternion, SlerpOfOppositeSignsReturnsFirst)
{
    const quaternion q = axis_angle(0.9f, {0.6f, 0.8f, 0});
    const quaternion neg = scale(q, -1);
    // After the sign flip both ends are equal and the angle between them is zero. The usual
    // formula divides by its sine, so this case needs its own way out for every t.
    for (float t : {-0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f}) expect_quat(slerp(q, neg, t), q);
}

TEST(Quaternion, SlerpTakesShortArcAndAddsSpin)
{
    const _3dvect axis{1, 0, 0};
    const quaternion a = axis_angle(0.2f, axis);
    // -b is the same rotation as b; the flip makes the result equal either way.
    const quaternion b = scale(axis_angle(0.6f, axis), -1);
    expect_quat(slerp(a, b, 0.5f), axis_angle(0.4f, axis));
    // One half-turn of spin at t = 1 goes the long way round: omega + pi.
    const quaternion c = axis_angle(0.6f, axis);
    // The quaternions are (0.6 - 0.2) / 2 = 0.2 apart. With the spin the path is 0.2 + pi long and
    // ends on the opposite sign of c, the same rotation.
    const quaternion spun = slerp(a, c, 1.0f, 1);
    expect_quat(spun, scale(c, -1));
}

}  // namespace
}  // namespace tarlo
