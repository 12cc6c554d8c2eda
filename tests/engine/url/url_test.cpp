/*
 * Checks which addresses may be opened, how an accepted one is handed to the desktop, and how a
 * detached program is started. One table of addresses feeds both the bare validation and the
 * opener, so the two must agree on every row. The opener gets a fake launcher that records its
 * arguments, so those tests start no browser. The spawn tests do start real processes and look at
 * what they leave on disk or report back.
 */
#include "engine/url/url.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/base/log.h"

namespace eng {
namespace {

const std::vector<std::string> kWeb = {"http", "https"};
const std::vector<std::string> kMail = {"mailto"};

// The scheme list is held by pointer, so a row can pick one of the shared lists above; the same
// address may pass with one and fail with the other.
struct UrlCase {
  std::string url;
  const std::vector<std::string>* schemes;
  bool accepted;
};

// Accepted rows come first. Schemes match in any letter case, and quotes, backticks and $() are
// allowed because the address travels as a single argument. An empty port passes but "80a" does
// not, and a web address needs a host even when a user or port is given. Control characters and
// spaces fail anywhere, also at the front. The row with a NUL gives its length, 21 characters of
// address plus two, because a C string would end at the NUL.
const UrlCase kCases[] = {
    {"https://farm.example/update", &kWeb, true},
    {"http://farm.example:8080/a/b?q=1&r=2#frag", &kWeb, true},
    {"HTTPS://Farm.Example/", &kWeb, true},
    {"https://x/\";id;\"", &kWeb, true},
    {"https://x/$(id)`id`|id&&id", &kWeb, true},
    {"https://user:pw@farm.example/", &kWeb, true},
    {"https://[::1]:443/", &kWeb, true},
    {"https://farm.example:/", &kWeb, true},
    {"https://\xe5\x86\x9c\xe5\x9c\xba.example/", &kWeb, true},
    {"https://farm.example?x", &kWeb, true},
    {"mailto:help@farm.example?subject=Hi&body=a%20b", &kMail, true},
    {"MAILTO:help@farm.example", &kMail, true},

    {"", &kWeb, false},
    {"farm.example/update", &kWeb, false},
    {"//farm.example/", &kWeb, false},
    {":farm", &kWeb, false},
    {"https:", &kWeb, false},
    {"https:farm.example", &kWeb, false},
    {"https://", &kWeb, false},
    {"https:///path", &kWeb, false},
    {"https://:443/", &kWeb, false},
    {"https://user@/", &kWeb, false},
    {"https://?q", &kWeb, false},
    {"https://[]/", &kWeb, false},
    {"https://[::1/", &kWeb, false},
    {"http://farm.example:80a/", &kWeb, false},
    {"https://farm.example/\nSet-Cookie:x", &kWeb, false},
    {"https://farm.example/\r", &kWeb, false},
    {"https://farm.example/\t", &kWeb, false},
    {std::string("https://farm.example/\0x", 23), &kWeb, false},
    {"https://farm.example/\x7f", &kWeb, false},
    {"https://farm.example/a b", &kWeb, false},
    {" https://farm.example/", &kWeb, false},
    {"-https://farm.example/", &kWeb, false},
    {"--help", &kWeb, false},
    {"1http://farm.example/", &kWeb, false},
    {"ht tp://farm.example/", &kWeb, false},
    {"ht_tp://farm.example/", &kWeb, false},
    {"file:///etc/passwd", &kWeb, false},
    {"FILE:///etc/passwd", &kWeb, false},
    {"javascript:alert(1)", &kWeb, false},
    {"JavaScript://farm.example/%0aalert(1)", &kWeb, false},
    {"ftp://farm.example/", &kWeb, false},
    {"mailto:help@farm.example", &kWeb, false},
    {"https://farm.example/", &kMail, false},
    {"mailto:", &kMail, false},
    {"javascript:alert(1)", &kMail, false},
};

TEST(UrlOpener, AcceptsOnlyAllowedAbsoluteAddresses) {
  for (const auto& c : kCases) {
    Status s = validateUrl(c.url, *c.schemes);
    // The message is read only on failure, as a successful status has no error to show.
    EXPECT_EQ(s.ok(), c.accepted) << "\"" << c.url << "\"" << (s ? "" : " -> " + s.error().message);
  }
}

TEST(UrlOpener, PassesTheAddressAsOneArgumentAndRefusesTheRest) {
  LogCapture log;
  std::vector<std::vector<std::string>> launched;
  UrlOpener opener([&](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return Status{};
  });
  std::vector<std::string> accepted;
  for (const auto& c : kCases) {
    Status s = opener.open(c.url, *c.schemes);
    EXPECT_EQ(s.ok(), c.accepted) << c.url;
    if (c.accepted) accepted.push_back(c.url);
  }
  // Must hold before the loop, which indexes both lists with one counter.
  ASSERT_EQ(launched.size(), accepted.size());
  for (size_t i = 0; i < accepted.size(); ++i) {
    // The address has to arrive unchanged, as the one argument after the program name.
    EXPECT_EQ(launched[i], (std::vector<std::string>{"xdg-open", accepted[i]}));
  }
  EXPECT_EQ(opener.recorded(), accepted);
  // That word occurs only in rows that are refused, so finding it shows that refusals are logged.
  EXPECT_TRUE(log.contains("javascript"));
}

// Headless mode skips the launch, not the check: the file address is still refused and left out of
// the record, while the two accepted ones are kept in order.
TEST(UrlOpener, HeadlessRecordsWithoutLaunching) {
  int launches = 0;
  UrlOpener opener([&](const std::vector<std::string>&) {
    ++launches;
    return Status{};
  });
  opener.setHeadless(true);
  LogCapture log;
  EXPECT_TRUE(opener.open("https://farm.example/terms", kWeb));
  EXPECT_FALSE(opener.open("file:///etc/passwd", kWeb));
  EXPECT_TRUE(opener.open("mailto:help@farm.example", kMail));
  EXPECT_EQ(launches, 0);
  EXPECT_EQ(opener.recorded(), (std::vector<std::string>{"https://farm.example/terms", "mailto:help@farm.example"}));
}

TEST(UrlOpener, LaunchFailureIsReported) {
  UrlOpener opener([](const std::vector<std::string>&) { return Status(Error{"no desktop"}); });
  auto s = opener.open("https://farm.example/", kWeb);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "no desktop");
}

// The message may end up in a terminal or a log, where a raw newline or escape sequence would act
// instead of being read. The newline must show as the four characters \x0a.
TEST(UrlOpener, RejectionMessageShowsControlCharactersEscaped) {
  auto s = validateUrl("https://farm.example/\n\x1b[2J", kWeb);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message.find('\n'), std::string::npos);
  EXPECT_EQ(s.error().message.find('\x1b'), std::string::npos);
  EXPECT_NE(s.error().message.find("\\x0a"), std::string::npos);
}

// Polls every 10 ms for up to 500 rounds, about five seconds. The spawned program runs on its own,
// so its file may appear some time after spawnDetached has returned.
bool waitForFile(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(SpawnDetached, ArgumentsReachTheProgramVerbatimWithoutAShell) {
  std::string pattern = ::testing::TempDir() + "url_test_XXXXXX";
  // mkdtemp replaces the X characters in place, so from here on `pattern` holds the real directory
  // name.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  std::string dir = pattern;
  // A shell would split this name, run `id` and drop the quotes.
  const std::string literal = "x\";id;\" $(id) `id` 'q' *";
  ASSERT_TRUE(spawnDetached({"touch", dir + "/" + literal}));
  EXPECT_TRUE(waitForFile(dir + "/" + literal));
  std::vector<std::string> names;
  // Listing the directory, not just looking for the one file, would also reveal extra files made
  // from a split argument. The name has no slash, since that would point into a subdirectory.
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{literal});
  std::filesystem::remove_all(dir);
}

// The failure to start has to come back to the caller although the program is detached, and with
// the program's name in it. An empty argument list has nothing to run and is an error too.
TEST(SpawnDetached, MissingProgramIsAnError) {
  auto s = spawnDetached({"no-such-program-for-url-test"});
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().message.find("no-such-program-for-url-test"), std::string::npos);
  EXPECT_FALSE(spawnDetached({}));
}

}  // namespace
}  // namespace eng
