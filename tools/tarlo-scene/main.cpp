// tarlo-scene: shows what the engine makes of a scene file.
//
//   tarlo-scene FILE.3ds [--archive ARCHIVE.dat] [--json]
//
// Loads the scene (from disk, or from the archive when given) and prints,
// after preparation: every object with its counts, material groups, mesh
// matrix, pivot and track; the cameras; the lights; the material_infos with
// their attributes. --json prints the same as one JSON document. Errors go to
// standard error with a non-zero exit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "standard_options.h"
#include "render/material.h"
#include "render/render_engine.h"
#include "resources/filesystem.h"
#include "scene/load_3ds.h"
#include "scene/scene.h"
#include "core/fatal.h"

namespace {

using namespace tarlo;

// Used as the fatal handler: std::exit ends the program with status 1, so control does not come
// back to the code that raised the error, and main's locals are not destroyed.
[[noreturn]] void report_fatal(const char* message)
{
    std::fprintf(stderr, "tarlo-scene: %s\n", message);
    std::exit(1);
}

constexpr const char* usage_text = "usage: tarlo-scene FILE.3ds [--archive ARCHIVE.dat] [--json]\n"
                                   "       tarlo-scene --help | --version\n";

int usage()
{
    std::fputs(usage_text, stderr);
    return 2;
}

// These words go into both outputs, so a changed spelling also changes the JSON. The return after
// the switch covers a value outside the listed kinds.
const char* kind_name(track_kind k)
{
    switch (k) {
    case track_kind::object: return "object";
    case track_kind::camera: return "camera";
    case track_kind::camera_target: return "camera target";
    case track_kind::light: return "light";
    case track_kind::light_target: return "light target";
    case track_kind::spotlight: return "spotlight";
    }
    return "unknown";
}

// Names are bytes from the file: escape everything JSON would not carry.
std::string quoted(const char* s)
{
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s ? s : ""); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
            out += static_cast<char>(*p);
        } else if (*p < 0x20 || *p >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", *p);
            out += buf;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out + "\"";
}

std::string number(float f)
{
    char buf[32];
    // Nine significant digits are enough to read the same float back: 0.1f prints as 0.100000001.
    // Finite values hold no letter but e, so an n or i can only come from nan or inf.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    // JSON has no NaN or infinities.
    if (std::strpbrk(buf, "ni")) return "null";
    return buf;
}

std::string vec(_3dvect v) { return "[" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + "]"; }

std::string rows(const matrix& m)
{
    std::string s = "[";
    for (int r = 0; r < 4; ++r) {
        s += r ? ", [" : "[";
        for (int j = 0; j < 4; ++j) s += (j ? ", " : "") + number(m.m[r][j]);
        s += "]";
    }
    return s + "]";
}

std::string key_counts(const track& t, const char* sep, bool json)
{
    const struct {
        const char* name;
        key_list list;
    } lists[] = {{"position", key_list::position},
                 {"rotation", key_list::rotation},
                 {"scale", key_list::scale},
                 {"roll", key_list::roll}};
    // A list without keys is still named, with a count of 0. For three position keys the text form
    // begins position 3 and the JSON form "position": 3; the braces around the JSON pairs come
    // from print_json.
    std::string s;
    for (const auto& l : lists) {
        if (!s.empty()) s += sep;
        const std::string n = std::to_string(t.keys(l.list).size());
        s += json ? "\"" + std::string(l.name) + "\": " + n : std::string(l.name) + " " + n;
    }
    return s;
}

void print_text(const scene& s)
{
    std::printf("scene %s\n", s.name());
    for (const auto& o : s.objects()) {
        std::printf("object %s: %d vertices, %d faces\n", quoted(o->name()).c_str(), o->vertex_count(),
                    o->face_count());
        for (const material_group& g : o->material_groups())
            std::printf("  material group %s: %zu faces\n", quoted(g.name.c_str()).c_str(), g.faces.size());
        std::printf("  mesh matrix %s\n", rows(o->mesh_matrix()).c_str());
        std::printf("  pivot %s\n", vec(o->pivot()).c_str());
        if (const track* t = o->animation())
            std::printf("  track %s: %s\n", kind_name(t->kind()), key_counts(*t, ", ", false).c_str());
        else
            std::printf("  track none\n");
    }
    for (const auto& c : s.cameras())
        std::printf("camera %s: position %s, target %s, roll %s, position track %s, target track %s\n",
                    quoted(c->name()).c_str(), vec(c->position()).c_str(), vec(c->target()).c_str(),
                    number(c->roll()).c_str(), c->position_track() ? "bound" : "none",
                    c->target_track() ? "bound" : "none");
    // The position printed is the center of the light's bound object, so each light must have one
    // by now.
    for (const auto& l : s.lights())
        std::printf("light %s: position %s\n", quoted(l->name()).c_str(), vec(l->bound_object()->center()).c_str());
    for (const auto& m : s.material_infos()) {
        // quoted turns a null name into "", while a null file_name is told apart as none.
        std::printf("material_info %s\n", quoted(m->name.get()).c_str());
        for (const auto& a : m->attributes)
            std::printf("  attribute slot %d: %s\n", a->slot, a->file_name ? quoted(a->file_name.get()).c_str() : "none");
    }
}

// Prints the document piece by piece, so the brackets and commas must balance across the separate
// printf calls. sep is empty before the first element of an array and a comma afterwards, which
// avoids a trailing comma; it is reset for each new array.
void print_json(const scene& s)
{
    std::printf("{\n  \"scene\": %s,\n  \"objects\": [", quoted(s.name()).c_str());
    const char* sep = "";
    for (const auto& o : s.objects()) {
        std::printf("%s\n    {\"name\": %s, \"vertices\": %d, \"faces\": %d, \"material_groups\": [", sep,
                    quoted(o->name()).c_str(), o->vertex_count(), o->face_count());
        // Groups need their own separator, since sep still belongs to the object list around them.
        const char* gsep = "";
        for (const material_group& g : o->material_groups()) {
            std::printf("%s{\"name\": %s, \"faces\": %zu}", gsep, quoted(g.name.c_str()).c_str(), g.faces.size());
            gsep = ", ";
        }
        std::printf("],\n     \"mesh_matrix\": %s, \"pivot\": %s, \"track\": ", rows(o->mesh_matrix()).c_str(),
                    vec(o->pivot()).c_str());
        // The key "track" is already printed, so both branches must supply its value and then
        // close the object. In the first, the three closing braces end keys, track and object in
        // turn.
        if (const track* t = o->animation())
            std::printf("{\"kind\": %s, \"keys\": {%s}}}", quoted(kind_name(t->kind())).c_str(),
                        key_counts(*t, ", ", true).c_str());
        else
            std::printf("null}");
        sep = ",";
    }
    std::printf("\n  ],\n  \"cameras\": [");
    sep = "";
    for (const auto& c : s.cameras()) {
        std::printf("%s\n    {\"name\": %s, \"position\": %s, \"target\": %s, \"roll\": %s, \"position_track\": %s, "
                    "\"target_track\": %s}",
                    sep, quoted(c->name()).c_str(), vec(c->position()).c_str(), vec(c->target()).c_str(),
                    number(c->roll()).c_str(), c->position_track() ? "true" : "false",
                    c->target_track() ? "true" : "false");
        sep = ",";
    }
    std::printf("\n  ],\n  \"lights\": [");
    sep = "";
    for (const auto& l : s.lights()) {
        std::printf("%s\n    {\"name\": %s, \"position\": %s}", sep, quoted(l->name()).c_str(),
                    vec(l->bound_object()->center()).c_str());
        sep = ",";
    }
    std::printf("\n  ],\n  \"material_infos\": [");
    sep = "";
    for (const auto& m : s.material_infos()) {
        std::printf("%s\n    {\"name\": %s, \"attributes\": [", sep, quoted(m->name.get()).c_str());
        const char* asep = "";
        for (const auto& a : m->attributes) {
            // A missing file is the JSON value null without quotes, so it differs from a file
            // whose name is the string null.
            std::printf("%s{\"slot\": %d, \"file\": %s}", asep, a->slot,
                        a->file_name ? quoted(a->file_name.get()).c_str() : "null");
            asep = ", ";
        }
        std::printf("]}");
        sep = ",";
    }
    std::printf("\n  ]\n}\n");
}

}  // namespace

int main(int argc, char** argv)
{
    const char* file = nullptr;
    const char* archive = nullptr;
    bool json = false;
    if (const auto code = tarlo::tools::answer_standard_options(argc, argv, "tarlo-scene", usage_text))
        return *code;
    // --archive as the last argument has no value, fails its own test and falls to the dash test,
    // which ends in the usage text; a second file name ends there too.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (std::strcmp(argv[i], "--archive") == 0 && i + 1 < argc)
            archive = argv[++i];
        else if (argv[i][0] == '-' || file)
            return usage();
        else
            file = argv[i];
    }
    if (!file) return usage();
    // Set before the archive and the scene are read, so that a fatal error in either prints its
    // message and exits with 1; wrong arguments have already returned 2.
    set_fatal_handler(&report_fatal);
    if (archive) use_library(archive);
    set_default_engine(get_render_engine());
    const std::unique_ptr<scene> s = load_3ds(file);
    if (json)
        print_json(*s);
    else
        print_text(*s);
    return 0;
}
