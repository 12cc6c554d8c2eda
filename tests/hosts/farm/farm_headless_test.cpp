/*
 * Runs the farm program as a child process on a small probe scene and judges it from outside, by
 * exit code, printed output and the screenshot it writes. Each run gets its script and folders
 * from a temporary directory that the fixture makes and removes. The last test stays in this
 * process and checks only how the command line options are parsed and which combinations are
 * refused.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/image/image.h"
#include "hosts/farm/options.h"

namespace fs = std::filesystem;

namespace {

// The code stays at -1 when there is no normal exit, so a crash cannot be taken for one of the
// program's own codes.
struct FarmRun {
  int code = -1;
  std::string output;
};

// Runs the real client program headless on the probe scene with a script on standard input.
FarmRun farm(const std::string& script, const fs::path& shots) {
  fs::path scriptFile = shots / "script.txt";
  // The stream is a temporary and closes at the end of this statement, so the script is fully
  // written before the program starts. The directory has to exist by then; the fixture's SetUp
  // makes it.
  std::ofstream(scriptFile) << script;
  // Error output is joined to standard output at the end of the command, because the pipe carries
  // only the latter and the tests look for error messages in it.
  std::string cmd = std::string(FARM_BIN_DIR) + "/farm --headless --assets " + FARM_SOURCE_DIR +
                    "/tests/fixtures/assets --scene Probe --settings " + FARM_SOURCE_DIR +
                    "/data/settings/dev.json --data " + (shots / "data").string() + " --shots " +
                    shots.string() + " --script " + scriptFile.string() + " 2>&1";
  FarmRun r;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) r.output += buf;
  // Called after the output has been read to its end. pclose waits for the program, which could
  // itself be stuck writing to a full pipe if nobody had read it.
  int status = p ? pclose(p) : -1;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

struct FarmHeadless : ::testing::Test {
  // The process id keeps test processes that run at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("farm_headless_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

}  // namespace

TEST_F(FarmHeadless, ScriptTapsWaitsChecksAndTakesAScreenshot) {
  FarmRun r = farm("tap Button\nwait 0.5\nexpect text Label equals \"你好，农场\"\nscreenshot probe.png\n", dir);
  // Stops here on failure and prints the program's output, since without a good run there is no
  // image to look at.
  ASSERT_EQ(r.code, 0) << r.output;
  auto shot = eng::Bitmap::load((dir / "probe.png").string());
  ASSERT_TRUE(shot) << shot.error().message;
  ASSERT_EQ(shot->width(), 1080);
  ASSERT_EQ(shot->height(), 1920);
  // Bitmaps have a bottom-left origin, like the canvas.
  struct Probe {
    int x, y;
    eng::Rgba8 expected;
    const char* what;
  } probes[] = {
      {100, 100, {255, 0, 0, 255}, "an opaque colour at a known spot"},
      {400, 100, {0, 0, 128, 255}, "half alpha over black"},
      {650, 50, {0, 255, 0, 255}, "inside the mask"},
      {750, 50, {0, 0, 0, 255}, "clipped by the mask"},
      {125, 25, {255, 255, 255, 255}, "the higher sorting order draws above"},
  };
  for (auto& p : probes) {
    // Compared with a tolerance of 2 per channel, because blending and rounding may differ
    // slightly: blue at half alpha over black comes out near 128.
    eng::Rgba8 got = shot->getPixel(p.x, p.y);
    EXPECT_NEAR(got.r, p.expected.r, 2) << p.what;
    EXPECT_NEAR(got.g, p.expected.g, 2) << p.what;
    EXPECT_NEAR(got.b, p.expected.b, 2) << p.what;
  }
  // The white Chinese label drew glyphs on the black backdrop.
  int ink = 0;
  // The box is 800 by 120, or 96000 pixels. Counting bright ones shows that glyphs were drawn
  // without tying the test to their exact shapes.
  for (int y = 1920 - 220; y < 1920 - 100; ++y)
    for (int x = 140; x < 940; ++x) ink += shot->getPixel(x, y).r > 128 ? 1 : 0;
  EXPECT_GT(ink, 2000) << "glyph pixels in the label box";
}

TEST_F(FarmHeadless, FailingExpectExitsNonZeroNamingTheLine) {
  FarmRun r = farm("wait 0.1\nexpect text Label equals \"再见\"\n", dir);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("script line 2"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("你好，农场"), std::string::npos) << "the message says what was found: " << r.output;
}

// The two codes differ on purpose of use: 2 means the script could not be understood, 1 that it
// was understood but a step failed. For a path the message names the first part that was not
// found, "Nowhere", not the whole path.
TEST_F(FarmHeadless, BadScriptAndUnknownNodeAreClearErrors) {
  FarmRun bad = farm("tap\n", dir);
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.output.find("line 1: usage: tap PATH"), std::string::npos) << bad.output;
  FarmRun missing = farm("tap Nowhere/btn\n", dir);
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.output.find("no node named 'Nowhere'"), std::string::npos) << missing.output;
}

// Only parsing happens here, so nothing has to listen at the address. A monkey run needs a server
// and headless mode, excludes a script, and takes a whole number of events above 0. The fault rate
// is a share, so 1.5 is refused, and it is 0.05 when not given.
TEST(FarmOptions, MonkeyRunsHeadlessAgainstALocalServerWithAShareOfFaults) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    long events;
    double rate;
  };
  const std::string api = "http://127.0.0.1:1/api/";
  std::vector<Case> cases = {
      {{"--headless", "--server", api, "--monkey", "500"}, true, 500, 0.05},
      {{"--headless", "--server", api, "--monkey", "10", "--fault-rate", "0.2"}, true, 10, 0.2},
      {{"--headless", "--server", api, "--monkey", "0"}, false, 0, 0},
      {{"--headless", "--server", api, "--monkey", "2.5"}, false, 0, 0},
      {{"--headless", "--server", api, "--monkey", "10", "--fault-rate", "1.5"}, false, 0, 0},
      {{"--headless", "--monkey", "10"}, false, 0, 0},                      // no server to spoil
      {{"--server", api, "--monkey", "10"}, false, 0, 0},                   // not headless
      {{"--headless", "--server", api, "--monkey", "10", "--script", "x"}, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> all = {"farm"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of all, so the list must be complete before the first
    // is taken and stay unchanged until parsing is done.
    for (auto& a : all) argv.push_back(a.data());
    auto o = host::parseOptions(int(argv.size()), argv.data());
    EXPECT_EQ(o.ok(), c.ok) << all.back();
    if (o && c.ok) {
      EXPECT_EQ(o->monkey, c.events);
      EXPECT_DOUBLE_EQ(o->faultRate, c.rate);
    }
  }  // The share of answers lost after the commit: 0.02 unless given, a share like the fault rate.
  const std::string base[] = {"farm", "--headless", "--server", api, "--monkey", "10"};
  // An empty string stands for leaving the option out, which checks the default. For the refused
  // value 2 the expected number is not used.
  for (auto [lost, ok, want] : {std::tuple{"", true, 0.02}, {"0.3", true, 0.3}, {"2", false, 0.0}}) {
    std::vector<std::string> all(std::begin(base), std::end(base));
    if (*lost) all.insert(all.end(), {"--lost-answers", lost});
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    auto o = host::parseOptions(int(argv.size()), argv.data());
    EXPECT_EQ(o.ok(), ok) << lost;
    if (o && ok) {
      EXPECT_DOUBLE_EQ(o->lostAnswers, want);
    }
  }
}
