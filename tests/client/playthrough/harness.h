#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/json/json.h"

// The real client program against the real local game server, over loopback.
namespace playthrough {

class Server {
 public:
  // farm-server on free ports, an in-memory store; `args` are added to its command line. Unless
  // the rules say otherwise, a new player's sign-in and piggy bank open on their second day.
  explicit Server(const std::vector<std::string>& args = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  bool ready() const { return !apiUrl.empty(); }
  // POST to the loopback control endpoint, e.g. fault({"path":"configs","code":1100}).
  std::string control(const std::string& what, const std::string& json) const;
  // GET of the control endpoint, e.g. get("reports?path=api/device").
  std::string get(const std::string& what) const;

  std::string apiUrl;    // ".../api/"
  std::string adminUrl;  // ".../"
  std::string baseUrl;   // "http://127.0.0.1:PORT/"

 private:
  int pid_ = -1;
  int out_ = -1;
  std::string rulesFile_;
};

// A test with its own farm-server and a data folder named after the test, removed afterwards.
struct PlaythroughTest : ::testing::Test {
  Server server;
  std::filesystem::path data = testFolder("data");
  void SetUp() override { ASSERT_TRUE(server.ready()) << "farm-server did not start"; }
  void TearDown() override { std::filesystem::remove_all(data); }
  // A path in the temporary folder, unique to this process and test.
  static std::filesystem::path testFolder(const std::string& what);
};

struct Run {
  int code = -1;
  std::string output;
};

// "farm_<area>_<pid>_<what>" in the temporary folder: scratch files of this test process.
std::filesystem::path scratchPath(const std::string& area, const std::string& what);
// A file's JSON, or null when the file is missing or is not JSON.
eng::Json readJson(const std::filesystem::path& file);

// Runs build/bin/farm headless with `script` on the launch scene of the repo's data, the data
// root `data` (kept across runs, so a second run finds the stored token).
// `adminUrl` replaces the server's attribution address when not empty; `extra` is added to the
// command line (e.g. "--seed 5").
Run client(const Server& server, const std::filesystem::path& data, const std::string& script,
           const std::string& platform = "desktop", const std::string& adminUrl = "",
           const std::string& extra = "");

// A new guest's script: the steps every such play starts with (the privacy switch, the guest
// login, the login panel gone), then `then`.
std::string asNewGuest(const std::string& then = "");

// The text of the node at `path` ("TopMenuBar/text_rp") in a tree written by the script command
// `dump tree`: the first node of the first name, then children by name; "<...>" when none.
std::string textAt(const eng::Json& tree, const std::string& path);
// Whether every node along `path` (found as textAt finds it) is active; false when missing.
bool activeAt(const eng::Json& tree, const std::string& path);

}  // namespace playthrough
