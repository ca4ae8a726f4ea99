/*
 * Tests the stored notification-permission answer against files in a throwaway folder. Nothing
 * reads as asked until something is written; after that, the latest answer reads back, in an
 * owner-only file with no temporary file left beside it. Any content other than an exact answer
 * line, or a folder where the file should be, reads as not asked. A write that cannot happen
 * returns an error text that names the path that blocks it.
 */
#include "remembered_permission.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>

#include "temp_dir.hpp"

namespace velto {
namespace {

using test_support::TempDir;

void put(const std::filesystem::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary) << content;
}

// Turns the three states into words, so a failed expectation prints something readable; an empty
// optional means no answer was found.
std::string describe(std::optional<PermissionAnswer> answer) {
  if (!answer) return "not asked";
  return *answer == PermissionAnswer::granted ? "granted" : "denied";
}

TEST(RememberedPermission, NotAskedUntilAnsweredThenTheLatestAnswerInAFileOfTheUsersOwn) {
  const TempDir home;
  // The folder does not exist before the first answer.
  const std::filesystem::path file = home.path() / "data" / "app.id" / "notification-permission";
  const RememberedPermission memory(file);
  EXPECT_EQ(describe(memory.read()), "not asked");

  // Granted, then denied, then granted again: each write must replace the one before, so a denial
  // does not stick.
  for (const PermissionAnswer answer :
       {PermissionAnswer::granted, PermissionAnswer::denied, PermissionAnswer::granted}) {
    EXPECT_EQ(memory.write(answer), std::nullopt);
    EXPECT_EQ(memory.read(), answer);
    // A fresh instance has only the file to go by, so this checks the answer is in the file and
    // not only in the instance that wrote it.
    EXPECT_EQ(RememberedPermission(file).read(), answer);  // as the next start reads it
  }

  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  // The mask keeps just the permission bits, and 0600 means only the owner may read or write the
  // file.
  EXPECT_EQ(status.st_mode & 0777U, 0600U);
  // Written in one step: no temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(RememberedPermission, AFileThatIsNotOneOfItsAnswersCountsAsNotAsked) {
  const TempDir home;
  const std::filesystem::path file = home.path() / "notification-permission";
  const RememberedPermission memory(file);
  // Each case differs from an exact answer line: a missing or doubled newline, trailing text,
  // wrong case, a leading space, an embedded NUL, an unknown word, or 4096 bytes of one letter.
  for (const std::string& content : std::initializer_list<std::string>{
           "", "granted", "granted\n\n", "granted\nextra", "Granted\n", " denied\n",
           std::string("denied\0\n", 8), "maybe\n", std::string(4096, 'g')}) {
    put(file, content);
    EXPECT_EQ(describe(memory.read()), "not asked") << '"' << content << '"';
  }
  put(file, "denied\n");
  EXPECT_EQ(describe(memory.read()), "denied");

  // A folder where the file should be cannot be read as an answer, nor replaced by one.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_EQ(describe(memory.read()), "not asked");
  // Not nullopt means a write that fails returns an error text instead of throwing.
  EXPECT_NE(memory.write(PermissionAnswer::granted), std::nullopt);
}

TEST(RememberedPermission, SaysWhyAnAnswerCannotBeKept) {
  const TempDir home;
  put(home.path() / "not-a-folder", "");
  // The parent path runs through a regular file, so the folders above the answer file cannot be
  // made.
  const RememberedPermission memory(home.path() / "not-a-folder" / "notification-permission");
  const std::optional<std::string> error = memory.write(PermissionAnswer::denied);
  ASSERT_NE(error, std::nullopt);
  EXPECT_NE(error->find("not-a-folder"), std::string::npos) << *error;
  EXPECT_EQ(describe(memory.read()), "not asked");
}

}  // namespace
}  // namespace velto
