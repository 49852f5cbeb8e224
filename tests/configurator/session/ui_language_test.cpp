// The language picked from the locale variables, as gettext picks them, and
// the option's words.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ui_language.h"

namespace {

using Env = std::map<std::string, std::string>;

TUiLanguage FromEnv(const Env& aEnv) {
    return LanguageFromEnvironment([&](const char* aName) -> std::optional<std::string> {
        const auto it = aEnv.find(aName);
        if (it == aEnv.end()) return std::nullopt;
        return it->second;
    });
}

TEST(UiLanguage, LocaleVariablesGiveTheLanguage) {
    constexpr auto ru = TUiLanguage::ru;
    constexpr auto en = TUiLanguage::en;
    const struct {
        Env env;
        TUiLanguage expected;
    } cases[] = {
        {{}, ru},
        {{{"LANG", "C"}}, ru},
        {{{"LANG", "C.UTF-8"}}, ru},
        {{{"LANG", "POSIX"}}, ru},
        {{{"LANG", "ru_RU.UTF-8"}}, ru},
        {{{"LANG", "uk_UA.UTF-8"}}, ru},
        {{{"LANG", "be_BY@latin"}}, ru},
        {{{"LANG", "kk_KZ"}}, ru},
        {{{"LANG", "en_US.UTF-8"}}, en},
        {{{"LANG", "de_DE.UTF-8"}}, en},
        {{{"LANG", "rue_UA"}}, en},  // Rusyn is not Russian
        // The first non-empty of LC_ALL, LC_MESSAGES, LANG.
        {{{"LC_ALL", "en_GB.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, en},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, ru},
        {{{"LC_MESSAGES", ""}, {"LANG", "en_US.UTF-8"}}, en},
        {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, ru},
        // LANGUAGE first, its first usable entry; ignored under the C locale.
        {{{"LANGUAGE", "en_US:ru"}, {"LANG", "ru_RU.UTF-8"}}, en},
        {{{"LANGUAGE", ":uk:en"}, {"LANG", "en_US.UTF-8"}}, ru},
        {{{"LANGUAGE", ""}, {"LANG", "en_US.UTF-8"}}, en},
        {{{"LANGUAGE", "en"}, {"LANG", "C.UTF-8"}}, ru},
        {{{"LANGUAGE", "en"}}, ru},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& [name, value] : c.env) shown += name + "=" + value + " ";
        EXPECT_EQ(FromEnv(c.env), c.expected) << shown;
    }
}

// Windows writes a locale's name with a hyphen and a script between
// ("ru-RU", "sr-Latn-RS"); its language part decides as in a POSIX name.
TEST(UiLanguage, WindowsLocaleNames) {
    const struct {
        const char* fName;
        TUiLanguage fExpected;
    } cases[] = {
        {"ru-RU", TUiLanguage::ru}, {"uk-UA", TUiLanguage::ru},  {"be-BY", TUiLanguage::ru},
        {"kk-KZ", TUiLanguage::ru}, {"ru", TUiLanguage::ru},     {"en-US", TUiLanguage::en},
        {"de-DE", TUiLanguage::en}, {"rue-UA", TUiLanguage::en}, {"sr-Latn-RS", TUiLanguage::en},
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageOfLocale(c.fName), c.fExpected) << c.fName;
}

TEST(UiLanguage, OptionWords) {
    EXPECT_EQ(ParseLanguageChoice("ru"), TUiLanguage::ru);
    EXPECT_EQ(ParseLanguageChoice("en"), TUiLanguage::en);
    EXPECT_EQ(ParseLanguageChoice("system"), SystemUiLanguage());
    // Here, a POSIX system: the locale variables.
    EXPECT_EQ(SystemUiLanguage(), LanguageFromEnvironment());
    EXPECT_EQ(ParseLanguageChoice("EN"), std::nullopt);
    EXPECT_EQ(ParseLanguageChoice(""), std::nullopt);
}

}  // namespace
