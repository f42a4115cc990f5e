// A program's Chinese language file checked against its built-in texts.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "DialogControls.h"
#include "LangPack.h"

namespace vimra::test {

// Every text of the program's own table, but those skipped, and every text
// shared by all programs (unless the program shows none of them) has its
// Chinese text in the language file in force, taking the arguments of the
// built-in one where it is a format.
inline void ExpectEveryTextInChinese(const lang::BuiltinString* table, size_t count,
                                     std::initializer_list<uint32_t> skip = {}, bool shared = true) {
  auto check = [&skip](const lang::BuiltinString& s) {
    for (uint32_t id : skip)
      if (id == s.id) return;
    const std::optional<std::string> zh = lang::LangFileValue("String", std::to_string(s.id));
    ASSERT_TRUE(zh.has_value()) << s.id << " " << s.text;
    EXPECT_TRUE(HasChinese(QString::fromStdString(*zh))) << s.id;
    EXPECT_TRUE(lang::SameConversions(*zh, s.text)) << s.id;
  };
  for (size_t i = 0; i < count; ++i) check(table[i]);
  if (!shared) return;
  for (size_t i = 0; i < lang::kSharedStringCount; ++i) check(lang::kSharedStrings[i]);
}

}  // namespace vimra::test
