// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/host_facts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/call_log.h"
#include "tests/support/run_ziri.h"

namespace ziri {
namespace {

constexpr char kOverflowIds[] = "/proc/sys/kernel/overflow";

// A run that has asked nothing yet.
void StartRun() {
  using namespace host_facts_internal;
  g_facts = trust::HostFacts{};
  g_settled_for_us = false;
  g_overflow_read = false;
}

// What the run had learnt, put back for the tests after.
class HostFactsTest : public ::testing::Test {
 protected:
  ~HostFactsTest() override {
    using namespace host_facts_internal;
    g_facts = facts_;
    g_settled_for_us = settled_;
    g_overflow_read = read_;
  }
  const trust::HostFacts facts_ = host_facts_internal::g_facts;
  const bool settled_ = host_facts_internal::g_settled_for_us;
  const bool read_ = host_facts_internal::g_overflow_read;
};

TEST_F(HostFactsTest, TheOverflowIdsAreReadOnlyWhereAnOwnerIsSomeoneElse) {
  const unsigned us = geteuid();
  if (us == 0) {
    // Root is nobody else to itself: the rule is seen in a user's run,
    // this test run again as uid 60002.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::vector<std::string> command =
        testing::EmulatedCommand(std::string(self, n));
    const std::string program = command.front();
    command.erase(command.begin());
    command.push_back(
        "--gtest_filter=" +
        std::string(::testing::UnitTest::GetInstance()
                        ->current_test_info()
                        ->test_suite_name()) +
        "." + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    const testing::ZiriRun run = testing::RunProgram(
        program, command, {.working_directory = "/", .user = 60002});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos)
        << run.out;
    return;
  }
  if (us == trust::kDefaultOverflowId) {
    GTEST_SKIP() << "the default overflow id reads them at once";
  }
  const unsigned other = us == 60001 ? 60003 : 60001;
  // Owners of the entry, its directory and a link followed; 0: none, or
  // root.
  struct Owners {
    unsigned owner, directory_owner, link_owner;
  };
  struct {
    std::string world;
    Owners asked[2];
    int opens;  // Of /proc/sys/kernel/overflow*.
  } cases[] = {
      // A user's own batch in its own directory; its missing batch there;
      // root's things: nobody else is seen.
      {"ours in our directory", {{us, us, 0}, {0, us, 0}}, 0},
      {"root's and ours", {{0, 0, 0}, {us, 0, 0}}, 0},
      // Someone else's file, directory or link, first or later: read, once.
      {"another's file", {{other, us, 0}, {other, us, 0}}, 2},
      {"another's directory later", {{us, us, 0}, {0, other, 0}}, 2},
      {"another's link", {{us, us, other}, {0, 0, other}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.world);
    StartRun();
    testing::CallLog log;
    for (const Owners& o : c.asked) {
      HostFactsFor(o.owner, o.directory_owner, o.link_owner);
    }
    EXPECT_EQ(log.Count("openat", kOverflowIds), c.opens);
  }
}

}  // namespace
}  // namespace ziri
