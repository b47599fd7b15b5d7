/*
 * Checks that a message goes to the installed hook alone, and to standard error as "caption: text"
 * once the hook is emptied.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system_message.h"

namespace platform {
namespace {

TEST(SystemMessageTest, GoesToTheHookOrElseToStandardError) {
    std::vector<std::string> seen;
    setSystemMessageHook([&](const std::string& text, const std::string& caption) {
        seen.push_back(caption + "|" + text);
    });
    testing::internal::CaptureStderr();
    showSystemMessage("text", "caption");
    // The hook refers to the local seen, so it must be gone before the test returns.
    setSystemMessageHook({});
    showSystemMessage("alone", "caption");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: alone\n");
    EXPECT_EQ(seen, std::vector<std::string>{"caption|text"});
}

}  // namespace
}  // namespace platform
