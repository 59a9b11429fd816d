/*
 * Checks how the language preferences are collected from the environment, in order, with each
 * variable set or unset for one test.
 */
#include "platform/ui_language.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace bv {
namespace {

using testing::ScopedEnv;

TEST(SystemLanguagesTest, LanguageListThenLcAllLcMessagesLang) {
  ScopedEnv language("LANGUAGE", "pt_BR:de::fr");
  // An empty LC_ALL adds nothing and does not hide LC_MESSAGES. The empty item in "de::fr" is
  // dropped too.
  ScopedEnv all("LC_ALL", "");
  ScopedEnv messages("LC_MESSAGES", "ru_RU.UTF-8");
  ScopedEnv lang("LANG", "en_US.UTF-8");
  EXPECT_EQ(SystemLanguages(),
            (std::vector<std::string>{"pt_BR", "de", "fr", "ru_RU.UTF-8", "en_US.UTF-8"}));
}

TEST(SystemLanguagesTest, NothingSetGivesNothing) {
  ScopedEnv language("LANGUAGE", std::nullopt);
  ScopedEnv all("LC_ALL", std::nullopt);
  ScopedEnv messages("LC_MESSAGES", std::nullopt);
  ScopedEnv lang("LANG", std::nullopt);
  EXPECT_TRUE(SystemLanguages().empty());
}

}  // namespace
}  // namespace bv
