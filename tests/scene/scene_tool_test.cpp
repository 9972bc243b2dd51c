// tarlo-scene run as a program on files made here.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "chunk_builder.h"

namespace tarlo {
namespace {

using namespace tarlo::testing;

// The status is the tool's exit code, or -1 if the command could not be started or did not exit
// normally.
struct run_result {
    int status;
    std::string out;
};

run_result run_tool(const std::string& args)
{
    // Error output is merged into standard output so that the tests can look for messages in one
    // string. The arguments go through the shell unquoted, so a space separates two of them.
    const std::string command = std::string(TARLO_SCENE_TOOL) + " " + args + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    run_result r{-1, {}};
    if (!p) return r;
    std::array<char, 4096> buf;
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bytes sample_scene()
{
    bytes cam;
    // These are position (1, 2, 3), target (4, 5, 6) and roll 30, followed by one more value. The
    // tool is expected to print the points with the last two axes swapped, as [1, 3, 2] and [4, 6,
    // 5].
    for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 30.0f, 35.0f}) putf(cam, f);
    bytes group;
    puts0(group, "Gold");
    // The group lists one face, the one with index 0.
    put16(group, 1);
    put16(group, 0);
    bytes mname, map;
    puts0(mname, "Gold");
    puts0(map, "GOLD.PNG");
    // The quote inside the object's name makes both output forms prove that they escape it.
    return chunk(0x4D4D, {chunk(0x3D3D, {chunk(0xAFFF, {chunk(0xA000, mname), chunk(0xA200, {chunk(0xA300, map)})}),
                                         named("Ring\"1", {chunk(0x4100, {points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                                         faces({{0, 1, 2, 7}}, chunk(0x4130, group))})}),
                                         named("Cam", {chunk(0x4700, cam)})})});
}

TEST(SceneTool, PrintsTheSceneAsTextAndJson)
{
    const std::string file = write_temp("tool.3ds", sample_scene());
    struct Case {
        std::string args;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {file,
         {"object \"Ring\\\"1\": 3 vertices, 1 faces", "material group \"Gold\": 1 faces", "camera \"Cam\"",
          "position [1, 3, 2], target [4, 6, 5], roll 30", "attribute slot 0: \"GOLD.PNG\""}},
        {file + " --json",
         {"\"name\": \"Ring\\\"1\", \"vertices\": 3, \"faces\": 1", "{\"name\": \"Gold\", \"faces\": 1}",
          "\"position_track\": false", "{\"slot\": 0, \"file\": \"GOLD.PNG\"}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const run_result r = run_tool(c.args);
        EXPECT_EQ(r.status, 0) << r.out;
        for (const std::string& e : c.expected) EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out;
    }
}

TEST(SceneTool, RefusesBadInputWithAMessage)
{
    const std::string bad = write_temp("tool_bad.3ds", chunk(0x4D4D, bytes(10, 0), 50));
    const run_result r = run_tool(bad);
    // A scene that cannot be read ends with status 1, while a missing file argument or an unknown
    // option ends with 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("tarlo-scene: Invalid 3DS file " + bad), std::string::npos) << r.out;
    EXPECT_EQ(run_tool("").status, 2);
    EXPECT_EQ(run_tool("--bogus x.3ds").status, 2);
}

}  // namespace
}  // namespace tarlo
