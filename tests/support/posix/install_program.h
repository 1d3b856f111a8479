// Putting a built program into a test's program folder, the one way every test does it.
#pragma once

#include <filesystem>
#include <system_error>

namespace orva::test {

// Puts `program` into `folder` under its own name: a hard link where the file system allows one,
// else a copy. A link is the build's own file: a test that changes the program in the folder
// removes it first. False when neither could be made.
inline bool install_program(const std::filesystem::path& program,
                            const std::filesystem::path& folder) {
  const std::filesystem::path installed = folder / program.filename();
  std::error_code ec;
  std::filesystem::create_hard_link(program, installed, ec);
  if (ec) std::filesystem::copy_file(program, installed, ec);
  return !ec;
}

}  // namespace orva::test
