// Helpers shared by the test programs.
#pragma once

#include <string>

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

}  // namespace vimra::test
