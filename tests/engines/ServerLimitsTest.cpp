// What the servers' limits read of the system: the task limits of the
// control groups, found through /proc/self/cgroup and /proc/self/mountinfo,
// here as small files in a temporary folder that also holds the groups.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ServerLimits.h"
#include "TestSupport.h"

namespace {

using vimra::serving::GroupTaskRoom;
using vimra::serving::TaskRoom;

// "@" stands for the temporary folder, where the hierarchies are mounted.
std::string At(const std::string& text, const std::string& folder) {
  std::string out;
  for (char c : text) out += c == '@' ? folder : std::string(1, c);
  return out;
}

TEST(GroupTaskRoom, FollowsTheGroupsUnderTheirMountsAndTakesNothingOddForALimit) {
  struct Case {
    const char* what;
    const char* mountinfo;
    const char* cgroup;
    std::vector<std::pair<const char*, const char*>> files;  // below the folder
    uint64_t threads;                                        // UINT64_MAX: no limit found
    const char* limitFolder;                                 // the group whose limit that is
  };
  const char* const kV2 = "30 23 0:26 / @/cg rw,nosuid,nodev shared:4 - cgroup2 cgroup2 rw\n";
  const Case cases[] = {
      {"the least of the group and those above it",
       kV2,
       "0::/user.slice/app\n",
       {{"cg/user.slice/app/pids.max", "100\n"},
        {"cg/user.slice/app/pids.current", "40\n"},
        {"cg/user.slice/pids.max", "1000\n"},
        {"cg/user.slice/pids.current", "990\n"},
        {"cg/pids.max", "max\n"},
        {"cg/pids.current", "5000\n"}},
       10,
       "@/cg/user.slice"},
      {"a container's group under a mount of its own root",
       "30 23 0:26 /docker/abc @/abc rw - cgroup2 cgroup2 rw\n",
       "0::/docker/abc/x\n",
       {{"abc/x/pids.max", "64\n"},
        {"abc/x/pids.current", "4\n"},
        {"abc/pids.max", "90\n"},
        {"abc/pids.current", "10\n"}},
       60,
       "@/abc/x"},
      {"a root that is only the start of the group's name is another group's",
       "30 23 0:26 /docker/abc @/abc rw - cgroup2 cgroup2 rw\n",
       "0::/docker/abcdef/x\n",
       {{"abc/pids.max", "90\n"},
        {"abc/pids.current", "10\n"},
        {"abcdef/x/pids.max", "10\n"},
        {"abcdef/x/pids.current", "5\n"}},
       UINT64_MAX,
       ""},
      {"an empty mount point",
       "30 23 0:26 /docker/abc  rw - cgroup2 cgroup2 rw\n",
       "0::/docker/abcdef\n",
       {},
       UINT64_MAX,
       ""},
      {"the pids hierarchy of cgroup v1, beside others",
       "40 23 0:35 / @/memory rw - cgroup cgroup rw,memory\n"
       "41 23 0:36 / @/pids rw shared:9 master:2 - cgroup cgroup rw,pids\n",
       "5:pids:/svc\n4:memory:/svc\n0::/svc\n",
       {{"memory/svc/pids.max", "1\n"},
        {"memory/svc/pids.current", "1\n"},
        {"pids/svc/pids.max", "50\n"},
        {"pids/svc/pids.current", "45\n"}},
       5,
       "@/pids/svc"},
      {"a group outside the namespace's root, or not a path",
       kV2,
       "0::/../x\n0::x\n0::\n",
       {{"x/pids.max", "3\n"}, {"x/pids.current", "0\n"}},
       UINT64_MAX,
       ""},
      {"lines cut short and limits that are no numbers",
       "30 23\n- cgroup2\n-\n\n30 23 0:26 / @/cg - cgroup2\n30 23 0:26 / @/cg rw - cgroup2 cgroup2 rw",
       "0\n::\n0:\n0::/a/b",
       {{"cg/a/b/pids.max", "\n"},
        {"cg/a/b/pids.current", "1\n"},
        {"cg/a/pids.max", "-5\n"},
        {"cg/a/pids.current", "1\n"},
        {"cg/pids.max", "99999999999999999999999\n"},
        {"cg/pids.current", "abc\n"}},
       UINT64_MAX,
       ""},
      {"more running than the limit",
       kV2,
       "0::/a\n",
       {{"cg/a/pids.max", "7\n"}, {"cg/a/pids.current", "9\n"}},
       0,
       "@/cg/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vimra::test::TempDir folder;
    vimra::test::WriteFile(folder.file("mountinfo"), At(c.mountinfo, folder.path()));
    vimra::test::WriteFile(folder.file("cgroup"), c.cgroup);
    for (const auto& [path, text] : c.files) {
      std::filesystem::create_directories(std::filesystem::path(folder.file(path)).parent_path());
      vimra::test::WriteFile(folder.file(path), text);
    }
    TaskRoom room;
    ASSERT_NO_THROW(room = GroupTaskRoom(folder.file("cgroup"), folder.file("mountinfo")));
    EXPECT_EQ(room.threads, c.threads);
    const std::string limit = At(c.limitFolder, folder.path());
    if (limit.empty())
      EXPECT_EQ(room.budget, "");
    else
      EXPECT_NE(room.budget.find(" of " + limit + ")"), std::string::npos) << room.budget;
  }
  // Without the files there is no limit to find.
  EXPECT_EQ(GroupTaskRoom("/nonexistent/cgroup", "/nonexistent/mountinfo").threads, UINT64_MAX);
}

}  // namespace
