// The direct row operations of blend.cpp (over, over with opacity, add,
// subtract), written once for every vector width: V is vec128 or vec256
// (core/simd_vector.h). No include guard: blend.cpp includes this file in its
// SSE2 region and again in its AVX2 region, each time inside a namespace of
// its own, so that each width's instantiations are compiled for its target
// (head_count, declared before it, is plain integer code shared by both).
// Heads and tails of every width run the same arithmetic on four pixels or
// one (vec128), so every pixel of a row gets identical arithmetic whatever
// its position.

template <class V>
using vec_of = typename V::vec;

// T of each pixel in all four 16-bit lanes of that pixel, for the low two
// pixels of each 128-bit half (lo) and the high two (hi).
template <class V>
inline void spread_top_bytes(vec_of<V> s, vec_of<V>& lo, vec_of<V>& hi)
{
    const vec_of<V> t32 = V::srli32(s, 24);
    const vec_of<V> t16 = V::or_(t32, V::slli32(t32, 16));
    lo = V::unpacklo32(t16, t16);
    hi = V::unpackhi32(t16, t16);
}

// d * T / 256 as the high half of (d << 8) * T: unpacking with zero in the
// low byte supplies the shift for free.
template <class V>
inline vec_of<V> over(vec_of<V> d, vec_of<V> s)
{
    const vec_of<V> zero = V::zero();
    vec_of<V> tlo, thi;
    spread_top_bytes<V>(s, tlo, thi);
    const vec_of<V> plo = V::mulhi_u16(V::unpacklo8(zero, d), tlo);
    const vec_of<V> phi = V::mulhi_u16(V::unpackhi8(zero, d), thi);
    const vec_of<V> sum = V::add8(V::packus16(plo, phi), s);
    return V::and_(sum, V::set1_32(0x00FFFFFF));
}

// fade(a, t) = (65280 - a * (255 - t)) >> 8 per lane; every intermediate
// fits an unsigned 16-bit lane. a holds the opacity in every 16-bit lane.
template <class V>
inline vec_of<V> over_alpha(vec_of<V> d, vec_of<V> s, vec_of<V> a)
{
    const vec_of<V> zero = V::zero();
    const vec_of<V> c255 = V::set1_16(255);
    const vec_of<V> c65280 = V::set1_16(short(-256));  // 0xFF00
    const vec_of<V> low8 = V::set1_16(0xFF);
    vec_of<V> tlo, thi;
    spread_top_bytes<V>(s, tlo, thi);
    const vec_of<V> flo = V::srli16(V::sub16(c65280, V::mullo16(a, V::sub16(c255, tlo))), 8);
    const vec_of<V> fhi = V::srli16(V::sub16(c65280, V::mullo16(a, V::sub16(c255, thi))), 8);
    const vec_of<V> dlo = V::mulhi_u16(V::unpacklo8(zero, d), flo);
    const vec_of<V> dhi = V::mulhi_u16(V::unpackhi8(zero, d), fhi);
    const vec_of<V> slo = V::mulhi_u16(V::unpacklo8(zero, s), a);
    const vec_of<V> shi = V::mulhi_u16(V::unpackhi8(zero, s), a);
    // Sums wrap inside each byte like the plain version's byte-wise add.
    const vec_of<V> rlo = V::and_(V::add16(dlo, slo), low8);
    const vec_of<V> rhi = V::and_(V::add16(dhi, shi), low8);
    return V::and_(V::packus16(rlo, rhi), V::set1_32(0x00FFFFFF));
}

// Named function objects rather than lambdas: a lambda's body does not take
// on the target of the surrounding region.
template <class V>
struct over_op {
    vec_of<V> operator()(vec_of<V> d, vec_of<V> s) const { return over<V>(d, s); }
};
template <class V>
struct over_alpha_op {
    vec_of<V> a;
    vec_of<V> operator()(vec_of<V> d, vec_of<V> s) const { return over_alpha<V>(d, s, a); }
};
template <class V>
struct adds_op {
    vec_of<V> operator()(vec_of<V> d, vec_of<V> s) const { return V::adds_u8(d, s); }
};
template <class V>
struct subs_op {
    vec_of<V> operator()(vec_of<V> d, vec_of<V> s) const { return V::subs_u8(d, s); }
};

// Runs a row: op combines vectors of V::lanes pixels, quad vectors of four
// (and single pixels in their low lane). Long rows: up to a vector boundary
// (a group of four where there is room, then single pixels), four vectors
// per turn. Short rows (sprite runs, glyph rows) skip the alignment. Both
// end with unaligned vectors, a group of four and single pixels.
template <class V, class Op, class Quad>
inline void run_rows(std::uint32_t* dst, const std::uint32_t* src, int count, Op op, Quad quad)
{
    using Q = vec128;
    constexpr int n = V::lanes;
    if (count <= 0)
        return;
    int i = 0;
    if (count >= 4 * n) {
        const int head = head_count<n>(dst, count);
        if constexpr (n > Q::lanes) {
            if (head >= Q::lanes) {
                Q::storeu(dst, quad(Q::loadu(dst), Q::loadu(src)));
                i = Q::lanes;
            }
        }
        for (; i < head; ++i)
            Q::store1(dst + i, quad(Q::load1(dst + i), Q::load1(src + i)));
        for (; i + 4 * n <= count; i += 4 * n) {
            const vec_of<V> r0 = op(V::loada(dst + i), V::loadu(src + i));
            const vec_of<V> r1 = op(V::loada(dst + i + n), V::loadu(src + i + n));
            const vec_of<V> r2 = op(V::loada(dst + i + 2 * n), V::loadu(src + i + 2 * n));
            const vec_of<V> r3 = op(V::loada(dst + i + 3 * n), V::loadu(src + i + 3 * n));
            V::storea(dst + i, r0);
            V::storea(dst + i + n, r1);
            V::storea(dst + i + 2 * n, r2);
            V::storea(dst + i + 3 * n, r3);
        }
    }
    for (; i + n <= count; i += n)
        V::storeu(dst + i, op(V::loadu(dst + i), V::loadu(src + i)));
    if constexpr (n > Q::lanes) {
        if (i + Q::lanes <= count) {
            Q::storeu(dst + i, quad(Q::loadu(dst + i), Q::loadu(src + i)));
            i += Q::lanes;
        }
    }
    for (; i < count; ++i)
        Q::store1(dst + i, quad(Q::load1(dst + i), Q::load1(src + i)));
}

template <class V>
void row_over(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    run_rows<V>(dst, src, count, over_op<V>{}, over_op<vec128>{});
}

template <class V>
void row_over_alpha(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    const std::uint16_t* a = opacity.a_words.data();
    run_rows<V>(dst, src, count, over_alpha_op<V>{V::load_halves(a)}, over_alpha_op<vec128>{vec128::loada(a)});
}

template <class V>
void row_add(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    run_rows<V>(dst, src, count, adds_op<V>{}, adds_op<vec128>{});
}

template <class V>
void row_sub(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    run_rows<V>(dst, src, count, subs_op<V>{}, subs_op<vec128>{});
}
