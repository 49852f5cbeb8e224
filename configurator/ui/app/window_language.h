// Which language the window speaks, chosen at start: the --lang option, else
// the stored setting "Language", else the system's.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "line_format.h"  // TUiLanguage (ui_language.h, which AUTOUIC takes for a form)

// The words of the option and of the setting.
inline const QString kLanguageWords = QStringLiteral("ru, en, system");

// aOption: the --lang option's value (empty when not given); aSetting: the
// stored setting (nothing when missing); aSystem: the system's language.
// The option wins over the setting; "system", a missing setting and a
// setting that is no language word give aSystem(). Nothing when aOption is
// given but is none of "ru", "en", "system" (the start is refused).
std::optional<TUiLanguage> ChooseWindowLanguage(const QString& aOption, const std::optional<QString>& aSetting,
                                                const std::function<TUiLanguage()>& aSystem);

// The system's language: on Linux (and other POSIX systems) the environment's,
// as gettext picks it, as tarvel-cli does; on Windows the first of the user's
// interface languages.
TUiLanguage SystemWindowLanguage();
