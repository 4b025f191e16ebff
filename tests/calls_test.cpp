// The platform's calls by name: every slot of the table has one, in the
// table's order, and a call set by name is the one the table uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

namespace platform = murlane::platform;

TEST(CallsByName, NameEverySlotOnceInOrder) {
    const std::vector<std::string> listed = {
#define MURLANE_NAME(result, name, parameters, failed) #name,
        MURLANE_PLATFORM_CALLS(MURLANE_NAME)
#undef MURLANE_NAME
    };
    std::vector<std::string> walked;
    for (const char* name = platform::next_call(nullptr); name != nullptr; name = platform::next_call(name))
        walked.push_back(name);
    EXPECT_EQ(listed, walked);
    EXPECT_EQ(listed.size(), std::set<std::string>(listed.begin(), listed.end()).size());
    EXPECT_EQ(sizeof(platform::call_table), listed.size() * sizeof(platform::any_call)) << "a slot without a name";
    EXPECT_EQ(nullptr, platform::next_call("no_such_call"));
}

// Set by name, the call is the table's, for its own slot only; null puts
// the system's back.
TEST(CallsByName, SetAndRestore) {
    using cut_fn = int (*)(platform::file_handle, std::uint64_t);
    static int cuts = 0;
    const cut_fn counted = [](platform::file_handle, std::uint64_t) { return ++cuts, -1; };
    ASSERT_TRUE(platform::set_call("cut", reinterpret_cast<platform::any_call>(counted)));
    EXPECT_EQ(-1, platform::calls.cut(platform::no_file, 0));
    EXPECT_EQ(1, cuts);
    EXPECT_EQ(reinterpret_cast<platform::any_call>(counted), platform::get_call("cut"));
    EXPECT_EQ(platform::system_calls.write_at, platform::calls.write_at) << "a neighbour changed";
    ASSERT_TRUE(platform::set_call("cut", nullptr));
    EXPECT_EQ(platform::system_calls.cut, platform::calls.cut);
    EXPECT_FALSE(platform::set_call("no_such_call", reinterpret_cast<platform::any_call>(counted)));
    EXPECT_EQ(nullptr, platform::get_call("no_such_call"));
}

}  // namespace
