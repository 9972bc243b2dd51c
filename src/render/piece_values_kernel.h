// The perspective mapper's piece values (see piece_value_routine in
// render/scan_convert.h) written once for every vector width: V is vec128,
// two pieces per double vector, or vec256, four (core/simd_vector.h). No
// include guard: perspective.cpp includes this file in its SSE2 region and
// again in its AVX2 region, each time inside a namespace of its own, so that
// each width is compiled for its target. Declared before it: reciprocal,
// depth_scale, depth_limit, and ceil_fixed_x4(x, out), the conversion of a
// record's four lanes (an array of 4 / V::lanes_d vectors) into out[0..3].

template <class V>
void piece_values(const plane& w, const plane& uw, const plane& vw, const int* xs, const int* ys, const int* ms,
                  int n, bool with_depth, piece_quad* out)
{
    using vecd = typename V::vecd;
    constexpr int lanes = V::lanes_d, parts = 4 / lanes;
    const vecd w_k0 = V::set1(w.k0), w_dx = V::set1(w.dx), w_dy = V::set1(w.dy);
    const vecd u_k0 = V::set1(uw.k0), u_dx = V::set1(uw.dx), u_dy = V::set1(uw.dy);
    const vecd v_k0 = V::set1(vw.k0), v_dx = V::set1(vw.dx), v_dy = V::set1(vw.dy);
    const vecd one = V::set1(1.0), scale = V::set1(depth_scale), limit = V::set1(depth_limit);
    for (int i = 0; i < n; i += 4, ++out) {
        vecd su[parts], sv[parts], du[parts], dv[parts], first_w[parts], step_w[parts];
        for (int part = 0; part < parts; ++part) {
            const int k = i + lanes * part;
            const vecd x = V::from_int32(xs + k), y = V::from_int32(ys + k), m = V::from_int32(ms + k);
            const vecd ws = V::add(V::add(w_k0, V::mul(x, w_dx)), V::mul(y, w_dy));
            const vecd us = V::add(V::add(u_k0, V::mul(x, u_dx)), V::mul(y, u_dy));
            const vecd vs = V::add(V::add(v_k0, V::mul(x, v_dx)), V::mul(y, v_dy));
            const vecd we = V::add(ws, V::mul(m, w_dx));
            const vecd ue = V::add(us, V::mul(m, u_dx));
            const vecd ve = V::add(vs, V::mul(m, v_dx));
            const vecd inverse_s = V::div(one, ws), inverse_e = V::div(one, we);
            su[part] = V::mul(us, inverse_s);
            sv[part] = V::mul(vs, inverse_s);
            const vecd eu = V::mul(ue, inverse_e), ev = V::mul(ve, inverse_e);
            const vecd r = V::gather_widened(reciprocal.data(), ms + k);
            du[part] = V::mul(V::sub(eu, su[part]), r);
            dv[part] = V::mul(V::sub(ev, sv[part]), r);
            // minpd keeps its second operand unless the first is smaller, as
            // depth_fixed's std::min keeps w * 2^31.
            first_w[part] = V::min(limit, V::mul(ws, scale));
            step_w[part] = V::mul(V::mul(V::sub(we, ws), scale), r);
        }
        ceil_fixed_x4(su, out->u);
        ceil_fixed_x4(sv, out->v);
        ceil_fixed_x4(du, out->du);
        ceil_fixed_x4(dv, out->dv);
        if (with_depth) {
            ceil_fixed_x4(first_w, out->w);
            ceil_fixed_x4(step_w, out->dw);
        } else {
            vec128::storea(out->w, vec128::zero());
            vec128::storea(out->dw, vec128::zero());
        }
    }
}
