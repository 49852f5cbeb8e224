// The window's texts and Qt's own (standard buttons, edit menus) in the
// window's language.
#pragma once

#include "line_format.h"  // TUiLanguage (ui_language.h, which AUTOUIC takes for a form)

class QCoreApplication;

// Russian: the window's texts are its source texts, and Qt's Russian
// translations are installed, whatever the system locale, from the
// "translations" folder beside the program (a copy shipped with it, as on
// Windows) or else Qt's own translations folder. English: the window's
// English catalogue (built into the program) and Qt's English ones where
// there are any (Qt's texts are English without them). False when a
// catalogue the language needs is missing.
bool InstallTranslations(QCoreApplication& aApplication, TUiLanguage aLanguage);
// Qt's Russian translations alone (InstallTranslations for Russian).
bool InstallQtTranslations(QCoreApplication& aApplication);
