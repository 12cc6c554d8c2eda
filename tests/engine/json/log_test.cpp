/*
 * Checks that control characters in a message are logged as visible escapes, keeping each message
 * on one line.
 */
#include "engine/base/log.h"

#include <gtest/gtest.h>

TEST(Log, ControlCharactersAreEscapedSoAMessageStaysOneLine) {
  eng::LogCapture capture;
  eng::log::info("refused member \"a\n[info] forged\r\x1b[2J\tend\"");
  eng::log::info("plain");
  EXPECT_EQ(capture.text(), "info: refused member \"a\\n[info] forged\\r\\x1b[2J\\tend\"\ninfo: plain\n");
}
