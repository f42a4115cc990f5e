/*
 * Checks Protect and Unprotect, which seal bytes with a key file placed under XDG_CONFIG_HOME; the
 * fixture points that variable at a fresh temporary folder, so each test starts without a key. The
 * key must be mode 0600 inside a 0700 folder; a wider mode, a changed or cut input, or a newly
 * made key makes opening fail.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ProtectedStore.h"
#include "TestSupport.h"

namespace vimra::secret {
namespace {

using test::ScopedEnv;
using test::TempDir;

class Secret : public ::testing::Test {
 protected:
  TempDir dir_;
  // Declared after dir_ so the folder exists when its path is read, and destroyed first so the
  // variable is restored before the folder goes.
  ScopedEnv config_{"XDG_CONFIG_HOME", dir_.path().c_str()};
};

TEST_F(Secret, SealsWithAPrivateKeyAndOpensOnlyWhatItSealed) {
  auto sealed = Protect("pässword");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->find("pässword"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(KeyFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir_.path() + "/vimra").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Unprotect(*sealed), "pässword");
  EXPECT_NE(*Protect("pässword"), *sealed);  // a fresh nonce each time
  EXPECT_EQ(Unprotect(*Protect("")), "");

  auto text = ProtectBase64("abc");
  ASSERT_TRUE(text);
  EXPECT_EQ(UnprotectBase64(*text), "abc");

  std::string flipped = *sealed;
  flipped.back() ^= 1;
  // One flipped bit, one byte cut off, an empty input and a single stray byte are all refused.
  for (const std::string& bad : {flipped, sealed->substr(0, sealed->size() - 1), std::string(), std::string("\x01")})
    EXPECT_FALSE(Unprotect(bad));
  // A dropped first character, an extra one, characters outside base64 and a short well-formed
  // base64 text are all refused.
  for (const std::string& bad : {text->substr(1), *text + "A", std::string("!!!!"), std::string("QUJD")})
    EXPECT_FALSE(UnprotectBase64(bad)) << bad;
}

TEST_F(Secret, KeyThatOthersCanReadIsNotUsed) {
  auto sealed = Protect("x");
  ASSERT_TRUE(sealed);
  ASSERT_EQ(chmod(KeyFilePath().c_str(), 0644), 0);
  EXPECT_FALSE(Unprotect(*sealed));
  // Sealing also fails while the key is readable by others.
  EXPECT_FALSE(Protect("x"));
  ASSERT_EQ(chmod(KeyFilePath().c_str(), 0600), 0);
  EXPECT_EQ(Unprotect(*sealed), "x");

  // Another key (the file was deleted and made again) opens nothing old.
  ASSERT_EQ(unlink(KeyFilePath().c_str()), 0);
  EXPECT_FALSE(Unprotect(*sealed));
  // With the key file gone, Protect makes a new key, and that key cannot open the earlier sealed
  // text.
  EXPECT_TRUE(Protect("y"));
  EXPECT_FALSE(Unprotect(*sealed));
}

}  // namespace
}  // namespace vimra::secret
