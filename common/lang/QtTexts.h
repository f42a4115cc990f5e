// Qt's own texts (standard buttons, file dialogs, the edit fields' context
// menu) in the language of the language file in use: Qt's translation of
// that language is installed into the application, and taken out again for
// English, for a language Qt has no translation of, and without a language
// file. Internal to the language pack.
#pragma once

#include <string>

namespace vimra::lang {

// The Qt locale of a language id (a Windows language id: 2052 gives
// "zh_CN"); empty where Qt's own English texts are meant.
std::string QtLocaleOfLanguage(int languageId);

// Makes Qt's texts follow the language `languageId` (0: none). Any thread,
// with or without a QCoreApplication: the translation goes in on the
// application's thread, now or as soon as an application is made.
void FollowQtLanguage(int languageId);

}  // namespace vimra::lang
