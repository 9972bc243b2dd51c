// The show's preload on the staged plain files (with the unscheduled
// greetings scroller) opens exactly the members the generator staged.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "preload.h"
#include "resources/filesystem.h"
#include "support/fatal_trap.h"

namespace tarlo::datagen {
namespace {

// Lets preload_show() run with the staging directory as working directory and compares the names
// the disk filesystem recorded with a listing of that directory. A name in just one of the two
// sets fails the test. It skips when there is no staged data or when preload_show() reports
// entries that are not built yet.
TEST(show_preload, OpensExactlyTheStagedFiles)
{
    const std::filesystem::path staging = std::filesystem::path(TARLO_DATA_DIR) / "staging";
    if (!std::filesystem::is_directory(staging)) GTEST_SKIP() << "no staged data in " << staging;
    std::set<std::string> staged;
    for (const auto& e : std::filesystem::directory_iterator(staging)) staged.insert(e.path().filename().string());

    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(staging);
    current_filesystem = &disk_filesystem;
    int unbuilt = 0;
    std::optional<std::string> failure = testing::catch_fatal([&] { unbuilt = preload_show(); });
    // Restored before the assertions, since a failed ASSERT or a skip leaves the test at once.
    std::filesystem::current_path(previous);
    ASSERT_EQ(failure, std::nullopt);
    if (unbuilt > 0) GTEST_SKIP() << unbuilt << " show entries have no part yet";

    std::set<std::string> opened(disk_filesystem.used_names->begin(), disk_filesystem.used_names->end());
    EXPECT_EQ(opened, staged);
}

}  // namespace
}  // namespace tarlo::datagen
