// The devsim program's command line: its usage on request, with every
// switch its readme lists.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "TestSupport.h"

namespace {

// The switches ("--name") of a text.
std::set<std::string> Switches(const std::string& text) {
  std::set<std::string> found;
  const auto inName = [](char c) {
    return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-';
  };
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < text.size() && inName(text[end])) ++end;
    if (end > at + 2) found.insert(text.substr(at, end - at));
  }
  return found;
}

}  // namespace

TEST(DevSimProgram, HelpPrintsTheWholeUsage) {
  std::string usage;
  ASSERT_EQ(vimra::test::RunProgram({DEVSIM_PROGRAM, "--help"}, &usage), 0);
  EXPECT_EQ(usage.rfind("usage: devsim ", 0), 0u) << usage;

  // The synopsis of the readme: the indented lines from "devsim [".
  const std::string readme = vimra::test::ReadFile(DEVSIM_README);
  const size_t from = readme.find("    devsim [");
  ASSERT_NE(from, std::string::npos);
  const std::string synopsis = readme.substr(from, readme.find("\n\n", from) - from);
  const std::set<std::string> listed = Switches(synopsis);
  EXPECT_GT(listed.size(), 40u);
  EXPECT_EQ(Switches(usage), listed);

  std::string output;
  EXPECT_EQ(vimra::test::RunProgram({DEVSIM_PROGRAM, "--no-such-switch"}, &output), 2);
}
