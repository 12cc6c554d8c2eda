// The repository keeps its floors: every include points down the table of layering.cpp, no
// cycle joins two client folders, and the client's CMake targets form no cycle either.
#include "tests/layering/layering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Report(const std::vector<layering::Violation>& found) {
  std::string out;
  for (const auto& v : found) out += "  " + layering::Describe(v) + "\n";
  return out;
}

// Looks for a refused include by both its ends; the reason is not compared.
bool Names(const std::vector<layering::Violation>& found, const std::string& file, const std::string& include) {
  for (const auto& v : found)
    if (v.file == file && v.include == include) return true;
  return false;
}

// Check leaves the file empty only for cycles, as a refused include carries the path of its
// includer.
bool HasCycle(const std::vector<layering::Violation>& found) {
  for (const auto& v : found)
    if (v.file.empty()) return true;
  return false;
}

TEST(Layering, TheRepositoryKeepsItsFloors) {
  layering::Files repo = layering::ReadRepo(FARM_SOURCE_DIR);
  // ReadRepo skips folders that do not exist, so a wrong FARM_SOURCE_DIR would give an empty map,
  // no findings and a test that passes without checking anything.
  ASSERT_GT(repo.count("client/net/api.cpp"), 0u) << "the check must read the real sources";
  auto found = layering::Check(repo);
  EXPECT_TRUE(found.empty()) << "forbidden includes:\n" << Report(found);
  auto cycles = layering::TargetCycles(repo);
  EXPECT_TRUE(cycles.empty()) << "CMake target cycle: " << (cycles.empty() ? "" : cycles.front());
  auto targets = layering::TargetRefusals(repo);
  EXPECT_TRUE(targets.empty()) << "CMake target against the floors: " << (targets.empty() ? "" : targets.front());
}

TEST(Layering, APlantedForbiddenIncludeInTheTransportFails) {
  layering::Files repo = layering::ReadRepo(FARM_SOURCE_DIR);
  // Changes only the copy in memory. The leading line break keeps the include on a line of its own
  // even if the file does not end with one.
  repo["client/net/api.cpp"] += "\n#include \"client/account/player.h\"\n";
  auto found = layering::Check(repo);
  EXPECT_TRUE(Names(found, "client/net/api.cpp", "client/account/player.h")) << Report(found);
  // The planted include gives only net -> account. The way back comes from the real sources, so
  // this also relies on client/account reaching client/net through its includes.
  EXPECT_TRUE(HasCycle(found)) << "net -> account -> net is a cycle as well";
}

TEST(Layering, APlantedIncludeFromOneFeatureIntoAnotherFails) {
  layering::Files repo = layering::ReadRepo(FARM_SOURCE_DIR);
  // Without this guard, operator[] below would create the entry for a renamed file, and the test
  // would go on with a source that does not exist.
  ASSERT_GT(repo.count("client/link/eliminate_controller.cpp"), 0u);
  repo["client/link/eliminate_controller.cpp"] += "\n#include \"client/farm/farm_controller.h\"\n";
  auto found = layering::Check(repo);
  // Exactly one finding: the refused include itself. A second would mean that the repository has a
  // fault of its own, or that client/farm leads back to client/link and closes a cycle.
  ASSERT_EQ(found.size(), 1u) << Report(found);
  EXPECT_TRUE(Names(found, "client/link/eliminate_controller.cpp", "client/farm/farm_controller.h")) << Report(found);
  EXPECT_NE(found[0].rule.find("side by side"), std::string::npos) << found[0].rule;
}

// Each case is a repository of one file with one include. A single edge between two units cannot
// form a cycle, so whatever Check finds is the refusal under test.
TEST(Layering, EachRuleOfTheTable) {
  struct Case {
    const char* file;
    const char* include;
    // Decided by the two units and their floors. For example, account (3) may include bridge (2),
    // ads (4) may not include widgets (4), and play (5) may not include farm (6). The interface
    // header of the bridge is the exception that goes by its path.
    bool allowed;
  } cases[] = {
      {"engine/scene/node.cpp", "client/core/context.h", false},
      {"engine/scene/node.cpp", "engine/base/log.h", true},
      {"common/settings/settings.cpp", "server/game/game_server.h", false},
      {"server/game/x.cpp", "client/net/api.h", false},
      {"server/game/x.cpp", "common/settings/settings.h", true},
      {"client/net/api.cpp", "client/ui/ui_center.h", false},
      {"client/net/api.cpp", "client/bridge/zb_utils.h", false},
      {"client/net/api.cpp", "android/side/stand_in.h", false},
      {"client/net/api.cpp", "client/core/context.h", true},
      {"client/account/login_panel.cpp", "android/side/stand_in.h", false},
      {"client/bridge/zb_utils.cpp", "android/side/stand_in.h", false},
      {"client/account/game_const.cpp", "client/bridge/android_side.h", false},
      {"client/account/game_const.cpp", "client/bridge/zb_utils.h", true},
      {"client/bridge/zb_utils.cpp", "client/bridge/android_side.h", true},
      {"android/side/stand_in.h", "client/bridge/android_side.h", true},
      {"android/side/stand_in.h", "client/bridge/zb_utils.h", false},
      {"hosts/farm/main.cpp", "client/bridge/android_side.h", true},
      {"client/core/utils.cpp", "client/account/player.h", false},
      {"client/farm/farm_service.cpp", "client/account/player.h", true},
      {"client/farm/farm_service.cpp", "client/app/game_controller.h", false},
      {"client/app/game_controller.cpp", "client/farm/farm_service.h", true},
      {"client/ui/toast.cpp", "tests/client/ui/fixture.h", false},
      // The features side by side, over the play floor, over ads and widgets.
      {"client/link/eliminate_controller.cpp", "client/farm/farm_service.h", false},
      {"client/redeem/redeem_panel.cpp", "client/rewards/lucky_draw.h", false},
      {"client/farm/order_controller.cpp", "client/invite/invite_controller.h", false},
      {"client/farm/farm_controller.cpp", "client/play/red_bag_panel.h", true},
      {"client/invite/invite_panels.cpp", "client/ads/ad_center.h", true},
      {"client/play/red_bag_panel.cpp", "client/farm/farm_controller.h", false},
      {"client/play/red_bag_panel.cpp", "client/ads/ad_center.h", true},
      {"client/play/fly_in.cpp", "client/widgets/effects.h", true},
      {"client/ads/ad_center.cpp", "client/play/guide_controller.h", false},
      {"client/ads/ad_center.cpp", "client/widgets/effects.h", false},
      {"client/widgets/effects.cpp", "client/account/player.h", true},
      {"client/app/game_controller.cpp", "client/play/guide_controller.h", true},
      // A new folder is given its floor before it can include or be included.
      {"client/garden/x.cpp", "client/core/context.h", false},
      {"client/app/x.cpp", "client/garden/x.h", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " -> " + c.include);
    // The included path is judged by its name alone, so it need not be among the files.
    auto found = layering::Check({{c.file, std::string("#include \"") + c.include + "\"\n"}});
    EXPECT_EQ(found.empty(), c.allowed) << Report(found);
  }
}

TEST(Layering, CyclesBetweenFeatureFoldersAndTargetsAreFound) {
  auto found = layering::Check({{"client/farm/a.cpp", "#include \"client/rewards/b.h\"\n"},
                                {"client/rewards/b.cpp", "#include \"client/farm/a.h\"\n"}});
  // Each include is refused on its own, and the cycle they make is named once.
  ASSERT_EQ(found.size(), 3u) << Report(found);
  EXPECT_TRUE(Names(found, "client/farm/a.cpp", "client/rewards/b.h")) << Report(found);
  EXPECT_TRUE(Names(found, "client/rewards/b.cpp", "client/farm/a.h")) << Report(found);
  // Cycles come after all refusals, hence index 2. The text starts at client/farm because that is
  // the lesser of the two names.
  EXPECT_EQ(found[2].rule, "include cycle between client folders: client/farm -> client/rewards -> client/farm");

  // Folders a and b have no floors, which does not matter here: the cycle search never asks for
  // them. engine_app is dropped for its prefix, and client_core stays as a node that leads
  // nowhere.
  auto cycles = layering::TargetCycles(
      {{"client/a/CMakeLists.txt", "farm_library(client_a SOURCES a.cpp\n  DEPS client_b engine_app)\n"},
       {"client/b/CMakeLists.txt", "farm_library(client_b SOURCES b.cpp DEPS client_core client_a)\n"}});
  EXPECT_EQ(cycles, std::vector<std::string>{"client_a -> client_b -> client_a"});
}

TEST(Layering, TargetsKeepTheFloorsOfTheirIncludes) {
  // Of the five client dependencies only link -> farm fails, both being on floor 6. link -> play
  // goes from 6 to 5, play -> ads from 5 to 4 and play -> core_text from 5 to 0, while
  // client_core_text and client_core share one folder.
  auto refused = layering::TargetRefusals(
      {{"client/link/CMakeLists.txt", "farm_library(client_link SOURCES a.cpp\n  DEPS client_play client_farm engine_app)\n"},
       {"client/core/text/CMakeLists.txt", "farm_library(client_core_text SOURCES q.cpp DEPS client_core)\n"},
       {"client/play/CMakeLists.txt", "farm_library(client_play SOURCES p.cpp DEPS client_ads client_core_text)\n"}});
  ASSERT_EQ(refused.size(), 1u) << (refused.empty() ? "" : refused.front());
  EXPECT_TRUE(refused[0].starts_with("client_link depends on client_farm: features sit side by side")) << refused[0];
}

TEST(Layering, IncludesAreReadFromTheirLinesOnly) {
  // Three lines, one result: the first uses angle brackets, the second has spaces around its "#",
  // and the third begins with a slash, so it is no directive.
  EXPECT_EQ(layering::QuotedIncludes("#include <vector>\n  #  include \"client/net/api.h\"\n// #include \"x/y.h\" no\n"),
            std::vector<std::string>{"client/net/api.h"});
}

}  // namespace
