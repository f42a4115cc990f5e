// Qt's translation of the current language.
// Threads: FollowQtLanguage runs on any thread, also before the application
// object exists (the tools choose their language first). g_wantedMutex
// guards g_wanted; it is never held while Qt runs, since installing a
// translator sends LanguageChange events whose handlers may ask the
// language pack for texts. g_translator and g_installed belong to the
// application's thread.
#include "QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QThread>
#include <QTranslator>
#include <memory>
#include <mutex>

#include "Trace.h"

namespace vimra::lang {

namespace {

constexpr char kQtMod[] = "lang";

struct QtLocale {
  int languageId;  // the low 16 bits of a language file's "Language ID"
  const char* locale;
};
// The languages the suite ships a language file for, besides English, whose
// texts are Qt's own.
constexpr QtLocale kQtLocales[] = {{2052, "zh_CN"}};

std::mutex g_wantedMutex;
std::string g_wanted;  // guarded by g_wantedMutex; empty: Qt's English

// A child of the application, so it goes with it; a new application gets a
// new one from the start-up routine.
QPointer<QTranslator> g_translator;
std::string g_installed;  // the locale of g_translator

// On the application's thread: puts in the translation of the wanted locale
// in place of the one in force.
void InstallWanted() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(app, &InstallWanted, Qt::QueuedConnection);
    return;
  }
  std::string wanted;
  {
    std::lock_guard<std::mutex> lock(g_wantedMutex);
    wanted = g_wanted;
  }
  if (g_translator && g_installed == wanted) return;
  delete g_translator.data();  // takes itself out of the application
  g_installed.clear();
  if (wanted.empty()) return;

  auto translator = std::make_unique<QTranslator>();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(wanted), folder)) {
    VTRACE_INFO(kQtMod, "no Qt translation qtbase_%s in %s: Qt's own texts stay English", wanted.c_str(),
                folder.toLocal8Bit().constData());
    return;
  }
  translator->setParent(app);
  QCoreApplication::installTranslator(translator.get());
  g_translator = translator.release();
  g_installed = wanted;
}

}  // namespace

std::string QtLocaleOfLanguage(int languageId) {
  for (const QtLocale& l : kQtLocales)
    if (l.languageId == (languageId & 0xFFFF)) return l.locale;
  return std::string();
}

void FollowQtLanguage(int languageId) {
  {
    std::lock_guard<std::mutex> lock(g_wantedMutex);
    g_wanted = QtLocaleOfLanguage(languageId);
  }
  // Runs in every application made from now on: the tools choose their
  // language before they make theirs.
  static std::once_flag registered;
  std::call_once(registered, [] { qAddPreRoutine(&InstallWanted); });
  InstallWanted();
}

}  // namespace vimra::lang
