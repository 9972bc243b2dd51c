// Every 3D scene of the show. Each holds the objects, cameras and materials
// its effect looks up by name, with geometry shaped for what the effect does
// to it, and animations that outlast the effect's time on screen.
#include <cmath>
#include <numbers>

#include "max3ds_writer.h"
#include "members.h"
#include "meshes.h"

namespace tarlo::datagen {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// A camera circling `centre` every `period` frames at `radius`, bobbing up
// and down; keys every `step` frames are smoothed by the TCB spline.
camera_object orbit_camera(const std::string& name, vec3 centre, float radius, float height, int frames, float period,
                           float phase, int step = 60)
{
    camera_object c;
    c.name = name;
    for (int f = 0; f <= frames + step; f += step) {
        float a = phase + 2 * pi * static_cast<float>(f) / period;
        float breathe = 1 + 0.15f * std::sin(static_cast<float>(f) / period * 5);
        vec3 p = centre + vec3{radius * breathe * std::cos(a), height * std::sin(a * 1.3f + 0.5f), radius * breathe * std::sin(a)};
        c.position_keys.push_back({f, p, {0.0f, 0.2f, 0.0f, 0, 0}});
        c.target_keys.push_back({f, centre + vec3{0, height * 0.2f * std::sin(a * 0.7f), 0}, {}});
        c.roll_keys.push_back({f, 8 * std::sin(a * 0.9f), {}});
    }
    c.position = c.position_keys.front().value;
    c.target = c.target_keys.front().value;
    c.position_keys.front().tcb.ease_from = 0.5f;  // a gentle start
    return c;
}

camera_object fixed_camera(const std::string& name, vec3 position, vec3 target)
{
    camera_object c;
    c.name = name;
    c.position = position;
    c.target = target;
    return c;
}

void steady_spin(mesh_object& m, vec3 axis, float radians_per_frame, int frames, int step)
{
    m.rotation.clear();
    m.rotation.push_back({0, 0.0f, axis, {}});
    for (int f = step; f <= frames + step; f += step)
        m.rotation.push_back({f, radians_per_frame * static_cast<float>(step), axis, {0.0f, 0.0f, 0.0f, 0, 0}});
}

mesh_object tube(const std::string& name, vec3 centre, float outer, float inner, float height, int segments, const std::string& mat,
                 float tilt_x = 0, float tilt_z = 0)
{
    mesh_builder b;
    float h = height / 2;
    b.lathe({0, 0, 0}, {{inner, -h}, {outer, -h}, {outer, h}, {inner, h}}, segments, true);
    for (std::size_t i = 0; i < b.point_count(); ++i) b.at(i) = rotate_z(rotate_x(b.at(i), tilt_x), tilt_z) + centre;
    return b.finish(name, centre, mat);
}

// ---- the scenes ----------------------------------------------------------

scene3ds ringe()
{
    // Nested tilted rings; the camera drifts around them for the part's
    // 23 s at 25 frames per second.
    scene3ds s;
    s.frames = 800;
    s.materials = {{"ring", "", ""}, {"glow", "", ""}};
    const float radii[5] = {34, 52, 70, 90, 112};
    for (int k = 0; k < 5; ++k) {
        std::string name = "Tube0" + std::to_string(k + 1);
        mesh_object m = tube(name, {0, 0, 0}, radii[k], radii[k] - 5, 6 + k, 32 + 4 * k, k == 1 ? "glow" : "ring", 0.5f * k, 0.3f * k);
        steady_spin(m, normalized({std::sin(k * 1.3f), 1, std::cos(k * 0.7f)}), 0.004f * (k % 2 ? -1.0f : 1.0f) * (1 + 0.3f * k), s.frames, 100);
        m.rotation[1].tcb = {0.3f, 0.0f, 0.2f, 0, 0.4f};
        s.objects.push_back(std::move(m));
    }
    s.cameras.push_back(orbit_camera("Camera01", {0, 0, 0}, 175, 50, s.frames, 1600, 0.3f, 80));
    return s;
}

scene3ds boxpipe()
{
    // A round pipe along z, seen from inside: the part's camera circles 140
    // to 170 units off the axis and the swelling draws the wall in to about
    // half its rest radius, much further where it pinches, so the rest
    // radius is well over three times the camera's distance: at less, the
    // pinched wall on the camera's side stands right before it for half the
    // part and hides everything. An inward ridge every 14 units (the
    // scroll's period, so the scroll shows no seam) gives faces that turn
    // toward the viewer. The pipe reaches past the depth the part draws
    // (200) from every place of the camera, so its far end opens onto the
    // picture.
    scene3ds s;
    s.frames = 1;
    s.materials = {{"pipe", "", ""}};
    constexpr float radius = 600, ridge = 18, period = 14;
    constexpr int periods = 24;  // each way from the middle
    std::vector<std::pair<float, float>> profile;
    for (int k = periods; k > -periods; --k) {  // walked downward: front faces point inward
        const float z = static_cast<float>(k) * period;
        profile.push_back({radius, z});
        profile.push_back({radius - ridge, z - 3});
        profile.push_back({radius - ridge, z - 5});
        profile.push_back({radius, z - 8});
    }
    profile.push_back({radius, -periods * period});
    mesh_builder b;
    b.lathe({0, 0, 0}, profile, 40, false);
    for (std::size_t i = 0; i < b.point_count(); ++i) b.at(i) = rotate_x(b.at(i), pi / 2);  // lathe y becomes z
    s.objects.push_back(b.finish("Box01", {0, 0, 0}, "pipe"));
    s.cameras.push_back(fixed_camera("Camera01", {0, 0, -150}, {0, 0, 0}));
    return s;
}

scene3ds bikube()
{
    // A field of hexagonal cells along z; heights repeat with the rows so
    // the whole hive repeats every 65 units (two rows of cells).
    scene3ds s;
    s.frames = 1;
    s.materials = {{"hive", "", ""}};
    mesh_builder b;
    const float period = 65, r = period / 3;  // rows 1.5 r apart, two rows per period
    for (int row = -20; row < 20; ++row) {
        float z = static_cast<float>(row) * 1.5f * r;
        float shift = (row & 1) ? std::sqrt(3.0f) * r / 2 : 0;
        for (int col = -5; col <= 5; ++col) {
            float x = static_cast<float>(col) * std::sqrt(3.0f) * r + shift;
            float h = 10 + 22 * (0.5f + 0.5f * std::sin(static_cast<float>(col) * 1.7f + ((row & 1) ? 2.0f : 0.0f)));
            b.hex_prism({x, 0, z}, r * 0.86f, h);
        }
    }
    s.objects.push_back(b.finish("hive", {0, 0, 0}, "hive"));
    s.cameras.push_back(fixed_camera("Camera01", {0, 120, -150}, {0, 0, 0}));
    return s;
}

scene3ds flares()
{
    scene3ds s;
    s.frames = 1;
    s.materials = {{"sphere", "", ""}};
    mesh_builder small, big, ring;
    small.geosphere({0, 0, 0}, 22, 3);
    big.geosphere({0, 0, 0}, 22, 3);
    s.objects.push_back(small.finish("GeoSphere0", {0, 0, 0}, "sphere"));
    s.objects.push_back(big.finish("GeoSphere1", {0, 0, 0}, "sphere"));
    s.objects.push_back(tube("Tube01", {0, 0, 0}, 70, 64, 4, 40, "sphere", 0.4f));
    s.cameras.push_back(fixed_camera("Camera01", {0, 0, -130}, {0, 0, 0}));
    return s;
}

scene3ds spiff()
{
    scene3ds s;
    s.frames = 1;
    s.materials = {{"glow", "", ""}, {"dark", "", ""}};
    mesh_builder outer, inner;
    outer.geosphere({0, 0, 0}, 80, 3);
    inner.geosphere({0, 0, 0}, 62, 2);
    s.objects.push_back(outer.finish("GeoSphere0", {0, 0, 0}, "glow"));
    s.objects.push_back(inner.finish("inner", {0, 0, 0}, "dark"));
    s.cameras.push_back(fixed_camera("Camera01", {0, 0, -150}, {0, 0, 0}));
    return s;
}

scene3ds fourbold()
{
    // Four bold lobes toward the corners of a tetrahedron.
    scene3ds s;
    s.frames = 1;
    s.materials = {{"hot", "", ""}};
    mesh_builder b;
    const vec3 lobes[4] = {normalized({1, 1, 1}), normalized({-1, -1, 1}), normalized({-1, 1, -1}), normalized({1, -1, -1})};
    b.geosphere({0, 0, 0}, 72, 3, [&](vec3 d) {
        float k = 0;
        for (const vec3& l : lobes) k = std::fmax(k, dot(d, l));
        return 1 + 0.3f * std::pow(std::fmax(0.0f, k), 4.0f);
    });
    mesh_object m = b.finish("GeoSphere0", {0, 0, 0}, "hot");
    // The morph's eighth kick (0x1F30, part time 13.44 s) drives the camera
    // straight at the model's centre, to 26 units from it by the next kick
    // 1.92 s later, while the wave keeps the surface at least 77 units out.
    // So the model draws in to a seventh of its size for that drift and
    // grows back once the ninth kick (0x2000) has thrown the camera out
    // again. The part plays the track in seconds; tension 1 keeps each
    // stretch between its two keys.
    s.frames = 20;
    const spline still{1.0f, 0, 0, 0, 0};
    for (auto [frame, size] : {std::pair{0, 1.0f}, {13, 1.0f}, {14, 0.6f}, {15, 0.14f}, {16, 0.14f}, {17, 1.0f}})
        m.scale.push_back({frame, {size, size, size}, still});
    s.objects.push_back(std::move(m));
    s.cameras.push_back(fixed_camera("Camera01", {0, 0, -150}, {0, 0, 0}));
    return s;
}

scene3ds boxphere()
{
    // Dense smooth bodies for the spikes: a sphere between two rounded
    // boxes, turning slowly for the closing part's 46 s at 25 frames/s.
    scene3ds s;
    s.frames = 1300;
    s.materials = {{"orange", "", ""}};
    mesh_builder core;
    core.geosphere({0, 0, 0}, 42, 3);
    mesh_object c = core.finish("Sphere01", {0, 0, 0}, "orange");
    steady_spin(c, {0, 1, 0}, 0.003f, s.frames, 260);
    c.rotation[2].tcb = {0.2f, 0.3f, -0.2f, 0.5f, 0};
    s.objects.push_back(std::move(c));
    for (int k = 0; k < 2; ++k) {
        mesh_builder b;
        // A rounded box: the sphere pushed toward a cube (superellipsoid).
        b.geosphere({0, 0, 0}, 24, 3, [](vec3 d) {
            float m = std::pow(std::pow(std::fabs(d.x), 4.0f) + std::pow(std::fabs(d.y), 4.0f) + std::pow(std::fabs(d.z), 4.0f), 0.25f);
            return 1 / m;
        });
        float x = k ? 150.0f : -150.0f;
        for (std::size_t i = 0; i < b.point_count(); ++i) b.at(i) = b.at(i) + vec3{x, 0, 0};
        mesh_object m = b.finish(k ? "Box02" : "Box01", {x, 0, 0}, "orange");
        steady_spin(m, normalized({0.3f, 1, 0.2f}), k ? -0.005f : 0.005f, s.frames, 260);
        s.objects.push_back(std::move(m));
    }
    s.cameras.push_back(fixed_camera("Camera01", {0, 0, -250}, {0, 0, 0}));
    return s;
}

scene3ds glowsph()
{
    scene3ds s;
    s.frames = 1;
    s.materials = {{"warm", "", ""}};
    mesh_builder b;
    b.geosphere({0, 0, 0}, 100, 2);
    s.objects.push_back(b.finish("geosphere0", {0, 0, 0}, "warm"));
    s.cameras.push_back(fixed_camera("Camera01", {0, 0, -300}, {0, 0, 0}));
    return s;
}

scene3ds cigar()
{
    // A long spindle with rings about it; the first camera flies around it
    // for the part's 23 s at 45 frames per second.
    scene3ds s;
    s.frames = 1200;
    s.materials = {{"wire", "", ""}};
    mesh_builder body;
    std::vector<std::pair<float, float>> profile;
    // Few points: every one of them carries a flare.
    for (int k = 0; k <= 7; ++k) {
        float t = static_cast<float>(k) / 7;
        profile.push_back({28 * std::sin(pi * t) + (k == 0 || k == 7 ? 0.0f : 3.0f), 110 - 220 * t});
    }
    // Walked from the top down with the outside to the right of the walk.
    body.lathe({0, 0, 0}, profile, 40, false);
    for (std::size_t i = 0; i < body.point_count(); ++i) body.at(i) = rotate_z(body.at(i), pi / 2);
    mesh_object box = body.finish("box01", {0, 0, 0}, "wire");
    steady_spin(box, {1, 0, 0}, 0.01f, s.frames, 150);
    s.objects.push_back(std::move(box));
    for (int k = 0; k < 3; ++k) {
        mesh_object r = tube("Torus0" + std::to_string(k + 1), {static_cast<float>(k - 1) * 70, 0, 0}, 60 - 8 * std::abs(k - 1),
                             52 - 8 * std::abs(k - 1), 4, 24, "wire", 0, pi / 2);
        steady_spin(r, {1, 0, 0}, 0.006f * (k == 1 ? -1.0f : 1.0f), s.frames, 150);
        s.objects.push_back(std::move(r));
    }
    s.cameras.push_back(orbit_camera("Camera01", {0, 0, 0}, 200, 55, s.frames, 2200, 1.2f, 90));
    return s;
}

scene3ds volum()
{
    // A lamp rig: hub "yver" with five arms, a closed beam volume "Loft05"
    // falling from it onto a floor; every object wears a textured material.
    scene3ds s;
    s.frames = 2000;
    s.materials = {{"rigmetal", "metal.png", ""}, {"floorstone", "stone.jpg", ""}, {"beamglass", "glass.png", ""}, {"panels", "panel.jpg", ""}};
    mesh_builder hub;
    hub.lathe({0, 120, 0}, {{0, -30}, {34, -18}, {40, 0}, {26, 22}, {0, 30}}, 20, false);
    mesh_object yver = hub.finish("yver", {0, 120, 0}, "rigmetal");
    steady_spin(yver, {0, 1, 0}, 0.002f, s.frames, 250);
    yver.rotation[3].tcb = {0, 0.5f, 0.3f, 0, 0};
    s.objects.push_back(std::move(yver));
    for (int k = 0; k < 5; ++k) {
        float a = static_cast<float>(k) * 2 * pi / 5;
        mesh_builder arm;
        arm.box({0, 0, 0}, {70, 5, 6});
        arm.box({72, -6, 0}, {8, 12, 8});
        vec3 centre{110 * std::cos(a), 120, 110 * std::sin(a)};
        for (std::size_t i = 0; i < arm.point_count(); ++i) arm.at(i) = rotate_y(arm.at(i) + vec3{40, 0, 0}, -a) + vec3{0, 120, 0};
        s.objects.push_back(arm.finish("yverarm0" + std::to_string(k + 1), centre, "rigmetal"));
    }
    mesh_builder beam;
    beam.lathe({0, 0, 0}, {{0, -200}, {130, -200}, {18, 95}, {0, 95}}, 24, false);
    s.objects.push_back(beam.finish("Loft05", {0, 0, 0}, "beamglass"));
    mesh_builder floor;
    floor.lathe({0, -202, 0}, {{520, -6}, {520, 0}, {0, 0}}, 32, false);
    floor.planar_uv(160);
    s.objects.push_back(floor.finish("floor", {0, -202, 0}, "floorstone"));
    mesh_builder wall;
    wall.lathe({0, 0, 0}, {{600, 260}, {600, -210}}, 24, false, 12, 2);  // inside wall, front toward the centre
    s.objects.push_back(wall.finish("wall", {0, 0, 0}, "panels"));
    s.cameras.push_back(orbit_camera("camera01", {0, 0, 0}, 420, 80, s.frames, 3000, 0.0f, 100));
    s.cameras.push_back(orbit_camera("camera02", {0, 60, 0}, 360, 140, s.frames, 2600, 2.0f, 100));
    s.cameras.push_back(orbit_camera("camera03", {0, -20, 0}, 470, 160, s.frames, 2400, 4.0f, 100));
    s.lights.push_back({"lamp", {0, 90, 0}});
    return s;
}

scene3ds lysobj()
{
    // A round hall ("tube15", seen from inside) with a central column, six
    // spinning tubes, a ring of windows and arrows on the floor; three
    // cameras for the credits.
    scene3ds s;
    s.frames = 1500;
    s.materials = {{"wire", "", ""}};
    mesh_builder hall;
    hall.lathe({0, 0, 0}, {{420, -60}, {420, 200}}, 36, false);
    s.objects.push_back(hall.finish("tube15", {0, 0, 0}, "wire"));
    mesh_builder column;
    column.lathe({0, 0, 0}, {{0, -60}, {40, -60}, {40, 150}, {0, 150}}, 16, false);
    s.objects.push_back(column.finish("Cylinder01", {0, 0, 0}, "wire"));
    const char* tubes[6] = {"Tube07", "Tube16", "Tube17", "Tube18", "Tube19", "Tube20"};
    for (int k = 0; k < 6; ++k) {
        float a = static_cast<float>(k) * pi / 3 + 0.3f;
        vec3 c{210 * std::cos(a), 20 + 15 * static_cast<float>(k % 2), 210 * std::sin(a)};
        mesh_builder b;
        b.lathe(c, {{22, -70}, {36, -70}, {36, 70}, {22, 70}}, 12, true);
        s.objects.push_back(b.finish(tubes[k], c, "wire"));
    }
    mesh_builder windows;
    for (int k = 0; k < 12; ++k) {
        float a = static_cast<float>(k) * pi / 6;
        vec3 c{400 * std::cos(a), 110, 400 * std::sin(a)};
        std::uint16_t p[4];
        for (int i = 0; i < 4; ++i) {
            float da = ((i == 1 || i == 2) ? 0.16f : -0.16f);
            float y = (i >= 2) ? 55.0f : -35.0f;
            p[i] = windows.point({400 * std::cos(a + da), 110 + y, 400 * std::sin(a + da)});
        }
        windows.quad_facing(p[0], p[1], p[2], p[3], vec3{0, 0, 0} - c);
    }
    s.objects.push_back(windows.finish("vinduer01", {0, 110, 0}, "wire"));
    const std::vector<std::pair<float, float>> arrow_convex = {{-30, -8}, {34, -8}, {34, 8}, {-30, 8}};
    const char* arrows[3] = {"arrow01", "arrow02", "object03"};
    for (int k = 0; k < 3; ++k) {
        mesh_builder b;
        vec3 c{static_cast<float>(k - 1) * 120, -58, 300};
        b.extrude(c, k < 2 ? std::vector<std::pair<float, float>>{{-30, -8}, {10, -8}, {10, 8}, {-30, 8}} : arrow_convex, 4);
        b.extrude(c, {{10, -20}, {34, 0}, {10, 20}}, 4);
        s.objects.push_back(b.finish(arrows[k], c, "wire"));
    }
    s.cameras.push_back(orbit_camera("camera01", {0, 20, 0}, 330, 60, s.frames, 3200, 0.4f, 100));
    s.cameras.push_back(orbit_camera("camera02", {0, 40, 0}, 300, 120, s.frames, -2600, 2.5f, 100));
    s.cameras.push_back(orbit_camera("camera03", {0, 0, 0}, 250, 90, s.frames, 2000, 4.4f, 100));
    return s;
}

scene3ds te2rb()
{
    // A textured tunnel the camera flies through for the part's 53 s at 35
    // frames per second; glowing rings "Tube03" hang along it. The tunnel
    // fills the wide view, as the part draws over the previous frame.
    scene3ds s;
    s.frames = 2000;
    s.materials = {{"tunnel", "panel.jpg", ""}, {"ribs", "metal.png", ""}};
    mesh_builder tunnel;
    std::vector<std::pair<float, float>> profile;
    for (int k = 0; k <= 40; ++k) profile.push_back({130 + 18 * std::sin(static_cast<float>(k) * 0.9f), 2100 - 105.0f * static_cast<float>(k)});
    tunnel.lathe({0, 0, 0}, profile, 40, false, 4, 24);  // walked downward: front faces point inward
    for (std::size_t i = 0; i < tunnel.point_count(); ++i) tunnel.at(i) = rotate_x(tunnel.at(i), pi / 2);
    s.objects.push_back(tunnel.finish("Tube01", {0, 0, 0}, "tunnel"));
    mesh_builder ribs;
    for (int k = -9; k <= 9; ++k) ribs.lathe({0, 0, 0}, {{96, 220 * k - 6.0f}, {120, 220 * k - 6.0f}, {120, 220 * k + 6.0f}, {96, 220 * k + 6.0f}}, 16, true);
    for (std::size_t i = 0; i < ribs.point_count(); ++i) ribs.at(i) = rotate_x(ribs.at(i), pi / 2);
    s.objects.push_back(ribs.finish("Ribs01", {0, 0, 0}, "ribs"));
    mesh_builder rings;
    for (int k = -8; k <= 8; ++k) {
        rings.lathe({0, 0, 0}, {{60, 220 * k + 110 - 3.0f}, {72, 220 * k + 110 - 3.0f}, {72, 220 * k + 110 + 3.0f}, {60, 220 * k + 110 + 3.0f}}, 20, true);
    }
    for (std::size_t i = 0; i < rings.point_count(); ++i) rings.at(i) = rotate_x(rings.at(i), pi / 2);
    mesh_object glow = rings.finish("Tube03", {0, 0, 0}, "ribs");
    steady_spin(glow, {0, 0, 1}, 0.004f, s.frames, 200);
    s.objects.push_back(std::move(glow));

    camera_object cam;
    cam.name = "camera02";
    for (int f = 0; f <= s.frames; f += 100) {
        float t = static_cast<float>(f);
        float z = -1700 + 1.7f * t;
        vec3 p{35 * std::sin(t / 170), 25 * std::cos(t / 230), z};
        cam.position_keys.push_back({f, p, {0.0f, 0.0f, 0.0f, 0, 0}});
        cam.target_keys.push_back({f, {20 * std::sin(t / 130 + 1), 15 * std::sin(t / 190), z + 260}, {}});
        cam.roll_keys.push_back({f, 25 * std::sin(t / 300), {0.0f, 0.0f, 0.0f, 0, 0}});
    }
    cam.position_keys[1].tcb = {-0.2f, 0.0f, 0.3f, 0, 0};
    cam.position = cam.position_keys.front().value;
    cam.target = cam.target_keys.front().value;
    s.cameras.push_back(orbit_camera("camera01", {0, 0, 0}, 90, 20, s.frames, 4000, 0.0f, 200));
    s.cameras.push_back(std::move(cam));
    return s;
}

}  // namespace

std::vector<std::pair<std::string, scene3ds>> scene_models()
{
    std::vector<std::pair<std::string, scene3ds>> out;
    auto add = [&](const char* name, scene3ds s) { out.emplace_back(name, std::move(s)); };
    add("ringe.3ds", ringe());
    add("boxpipe2.3ds", boxpipe());
    add("bikube2.3ds", bikube());
    add("flares.3ds", flares());
    add("spiff1.3ds", spiff());
    add("4xbold.3ds", fourbold());
    add("boxphere.3ds", boxphere());
    add("glowsph.3ds", glowsph());
    add("cigar.3ds", cigar());
    add("volum.3ds", volum());
    add("lysobj.3ds", lysobj());
    add("te2rb.3ds", te2rb());
    return out;
}

std::vector<member> make_scenes()
{
    std::vector<member> out;
    for (const auto& [name, s] : scene_models()) out.push_back({name, member_kind::scene, write_3ds(s)});
    return out;
}

}  // namespace tarlo::datagen
