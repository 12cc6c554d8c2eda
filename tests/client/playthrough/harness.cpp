/*
 * Runs the real server and client programs as child processes for the playthrough tests. A Server
 * starts farm-server, reads the addresses from its ready line and stops it on destruction, so it
 * must outlive the client runs that use it. client() writes a script to a file, runs the client
 * headless against those addresses and returns its output and exit code. Trees the client has
 * dumped can then be loaded with readJson and queried by path with textAt and activeAt.
 */
#include "tests/client/playthrough/harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <functional>

namespace playthrough {

namespace {

// A fresh player starts on a clear farm: sign-in and the piggy bank, which open panels at the
// start, come from the second server day unless a test's rules ask for them on the first.
std::vector<std::string> withQuietFirstDay(std::vector<std::string> args, std::string& file) {
  // A rules file that is missing, malformed or not an object leaves this empty object in place,
  // and only the quiet default is sent.
  eng::Json rules = eng::Json::object();
  auto given = std::find(args.begin(), args.end(), std::string("--rules"));
  if (given != args.end() && given + 1 != args.end()) {
    std::ifstream in(*(given + 1));
    std::stringstream text;
    text << in.rdbuf();
    if (auto j = eng::parseJson(text.str(), *(given + 1)); j && j->is_object()) rules = *j;
    // The caller's pair is taken out because its contents are merged into the file written below,
    // which becomes the server's rules file.
    args.erase(given, given + 2);
  }
  // A value given by the test wins over the default.
  if (!rules.contains("first_day_offers")) rules["first_day_offers"] = false;
  // The process id separates test programs running side by side, and the serial number separates
  // servers within one of them.
  static std::atomic<int> serial{0};
  file = (std::filesystem::temp_directory_path() /
          ("farm_playthrough_server_rules_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ".json"))
             .string();
  // The temporary stream closes at the end of this statement, so the rules are written out before
  // the server is started.
  std::ofstream(file) << eng::dumpJson(rules);
  args.push_back("--rules");
  args.push_back(file);
  return args;
}

}  // namespace

Server::Server(const std::vector<std::string>& given) {
  std::vector<std::string> args = withQuietFirstDay(given, rulesFile_);
  std::string bin = std::string(FARM_BIN_DIR) + "/farm-server";
  int out[2];
  // On this and the other early returns the addresses stay empty, which is how a failed start
  // shows.
  if (::pipe(out) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    // _exit leaves the child without running the exit handlers or flushing the buffers copied from
    // the parent. The parent then reads end of file where it expected the ready line.
    if (::chdir(FARM_SOURCE_DIR) != 0) ::_exit(126);
    // Port 0 lets the system choose free ports, so servers can run side by side. The chosen ones
    // are learned from the ready line.
    std::vector<std::string> all = {bin, "--port", "0", "--admin-port", "0", "--db", ":memory:"};
    all.insert(all.end(), args.begin(), args.end());
    // argv points into the strings of all, so it is built after the last insertion; growing the
    // vector later could move them.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(bin.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent has closed its own write end, so the loop below ends if the child dies early. The
  // read end stays open for the server's lifetime, because writing to a pipe without a reader
  // would raise SIGPIPE in the server.
  out_ = out[0];
  std::string line;
  char ch;
  while (::read(out_, &ch, 1) == 1 && ch != '\n') line += ch;
  const std::string prefix = "farm-server ready on ";
  if (line.rfind(prefix, 0) != 0) return;
  std::string rest = line.substr(prefix.size());
  apiUrl = rest.substr(0, rest.find(' '));
  // Dropping four characters turns an address ending in "/api/" into one ending in "/", to which
  // control() and get() append "control/".
  baseUrl = apiUrl.substr(0, apiUrl.size() - 4);
  size_t admin = rest.find("(admin ");
  // 7 is the length of "(admin ", so the address runs from there up to the closing bracket.
  if (admin != std::string::npos) adminUrl = rest.substr(admin + 7, rest.find(')', admin) - admin - 7);
}

Server::~Server() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (out_ >= 0) ::close(out_);
  // The server has been waited for above, so its rules file is no longer in use.
  if (!rulesFile_.empty()) std::filesystem::remove(rulesFile_);
}

// The JSON goes to the shell between single quotes and so must contain none. The result is the
// response body, and it is empty when curl cannot run or reach the server.
std::string Server::control(const std::string& what, const std::string& json) const {
  std::string cmd = "curl -s -X POST -H 'Content-Type: application/json' --data-binary '" + json + "' " + baseUrl +
                    "control/" + what;
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  return out;
}

std::string Server::get(const std::string& what) const {
  std::string cmd = "curl -s '" + baseUrl + "control/" + what + "'";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  return out;
}

std::filesystem::path PlaythroughTest::testFolder(const std::string& what) {
  // The test info is null outside a running test, so this may be called only from within one.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "_" + test->name() + "_" + what;
  // A parameterised test's names hold slashes: one folder, not a tree.
  std::replace(name.begin(), name.end(), '/', '_');
  return std::filesystem::temp_directory_path() / ("farm_playthrough_" + std::to_string(::getpid()) + "_" + name);
}

// Needs no running test, but the same area and name give the same path throughout one process.
std::filesystem::path scratchPath(const std::string& area, const std::string& what) {
  return std::filesystem::temp_directory_path() / ("farm_" + area + "_" + std::to_string(::getpid()) + "_" + what);
}

// A missing or malformed file gives a null value instead of an error.
eng::Json readJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  auto j = eng::parseJson(text.str());
  return j ? *j : eng::Json();
}

namespace {

// With FARM_PICTURES set (scripts/pictures.sh), the screenshots of each run are kept in
// $FARM_PICTURES/<suite>.<test>/ before the test's folder goes.
void keepPictures(const std::filesystem::path& shots) {
  const char* keep = std::getenv("FARM_PICTURES");
  std::error_code ec;
  if (!keep || !*keep || !std::filesystem::is_directory(shots, ec)) return;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path to = std::filesystem::path(keep) / (std::string(test->test_suite_name()) + "." + test->name());
  std::filesystem::create_directories(to, ec);
  for (const auto& f : std::filesystem::directory_iterator(shots, ec))
    if (f.path().extension() == ".png")
      std::filesystem::copy_file(f.path(), to / f.path().filename(), std::filesystem::copy_options::overwrite_existing, ec);
}

}  // namespace

Run client(const Server& server, const std::filesystem::path& data, const std::string& script,
           const std::string& platform, const std::string& adminUrl, const std::string& extra) {
  std::filesystem::create_directories(data);
  auto file = data / "script.txt";
  std::ofstream(file) << script;
  // The paths are not quoted, so none may contain a space. Error output is merged into the
  // captured text, and an empty adminUrl means the server's own.
  std::string cmd = std::string(FARM_BIN_DIR) + "/farm --headless --server " + server.apiUrl + " --admin " +
                    (adminUrl.empty() ? server.adminUrl : adminUrl) + " --data " + data.string() + " --assets " + FARM_SOURCE_DIR + "/data --settings " + FARM_SOURCE_DIR +
                    "/data/settings/dev.json --platform " + platform + " --shots " + (data / "shots").string() +
                    " --script " + file.string() + (extra.empty() ? "" : " " + extra) + " 2>&1";
  Run r;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[1024];
  while (p && fgets(buf, sizeof buf, p)) r.output += buf;
  // If popen fails, the status of -1 does not count as a normal exit, so the code becomes -1 as
  // well.
  int status = p ? pclose(p) : -1;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  keepPictures(data / "shots");
  return r;
}

// Puts the guest login before the given script lines, which start once the login panel has closed.
std::string asNewGuest(const std::string& then) {
  return R"(
wait_until active LoginPanel/login 15
tap LoginPanel/login/toggle
tap LoginPanel/login/btn_login
wait_until panel LoginPanel closed 15
)" + then;
}

namespace {

// The nodes along `path` in a dumped tree: the first node of the first name, then children by
// name; shorter than the path when a step is missing.
std::vector<const eng::Json*> nodesAt(const eng::Json& tree, const std::string& path) {
  std::vector<std::string> steps;
  // For "A/B" b takes the values 0 and 2, and then 4 ends the loop. An empty path still gives one
  // empty step, so steps[0] exists.
  for (size_t b = 0, e; b <= path.size(); b = e + 1) {
    e = path.find('/', b);
    if (e == std::string::npos) e = path.size();
    steps.push_back(path.substr(b, e - b));
  }
  static const eng::Json kNone = eng::Json::array();
  auto children = [](const eng::Json& n) -> const eng::Json& {
    auto it = n.find("children");
    return it != n.end() ? *it : kNone;
  };
  // Searches depth first, so the path may begin at any level of the tree.
  std::function<const eng::Json*(const eng::Json&)> first = [&](const eng::Json& n) -> const eng::Json* {
    if (n.value("name", "") == steps[0]) return &n;
    for (const eng::Json& c : children(n))
      if (const eng::Json* f = first(c)) return f;
    return nullptr;
  };
  std::vector<const eng::Json*> along;
  const eng::Json* at = nullptr;
  for (const eng::Json& root : tree)
    if ((at = first(root))) break;
  if (at) along.push_back(at);
  for (size_t i = 1; at && i < steps.size(); ++i) {
    const eng::Json* next = nullptr;
    // The first child with the right name is taken for good; a later sibling of the same name is
    // not tried if the path fails further down.
    for (const eng::Json& c : children(*at))
      if (c.value("name", "") == steps[i]) {
        next = &c;
        break;
      }
    at = next;
    if (at) along.push_back(at);
  }
  // A partial match is dropped, so callers get either one node per step or an empty list.
  if (along.size() < steps.size()) along.clear();
  return along;
}

}  // namespace

// The bracketed messages name the path, so a failed comparison tells a missing node from a node
// without text.
std::string textAt(const eng::Json& tree, const std::string& path) {
  std::vector<const eng::Json*> along = nodesAt(tree, path);
  if (along.empty()) return "<no " + path + ">";
  const eng::Json* at = along.back();
  if (auto it = at->find("components"); it != at->end())
    for (const eng::Json& c : *it)
      if (c.contains("text")) return c["text"].get<std::string>();
  return "<no text at " + path + ">";
}

// Each node named in the path must be active, and a missing flag counts as inactive. Ancestors
// above the first step are not looked at.
bool activeAt(const eng::Json& tree, const std::string& path) {
  std::vector<const eng::Json*> along = nodesAt(tree, path);
  if (along.empty()) return false;
  for (const eng::Json* n : along)
    if (!n->value("active", false)) return false;
  return true;
}

}  // namespace playthrough
