// Qt's own texts (standard buttons, edit menus) in the window's language.
#pragma once

class QCoreApplication;

// Installs Qt's Russian translations into aApplication, whatever the system
// locale, from the "translations" folder beside the program (a copy shipped
// with it, as on Windows) or else Qt's own translations folder. False when
// neither has them; the window then shows Qt's texts in English.
bool InstallQtTranslations(QCoreApplication& aApplication);
