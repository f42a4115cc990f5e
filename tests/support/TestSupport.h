// Helpers shared by the test programs.
#pragma once

#include <string>
#include <vector>

namespace vimra::test {

// A fresh folder under $TMPDIR, removed with everything in it on
// destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A TempDir that is also the program folder (VIMRA_HOME) while it lives.
class TempHome : public TempDir {
 public:
  TempHome();
  ~TempHome();

 private:
  std::string previous_;
  bool hadPrevious_ = false;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

// A file of tests/data.
std::string DataFile(const std::string& name);

// Sets (or, with nullptr, removes) an environment variable while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// Runs a program (looked up in PATH, no shell) and collects its standard
// output. Returns its exit status, or -1 when it could not run.
int RunProgram(const std::vector<std::string>& argv, std::string* output);

}  // namespace vimra::test
