#include "ui_language.h"

// The locale variables say it, as gettext reads them.
TUiLanguage SystemUiLanguage() { return LanguageFromEnvironment(); }
