// The current directory, changed for a scope.
#pragma once

#include <filesystem>

namespace orva::test {

// Makes `dir` the current directory for its lifetime, then goes back to the one before.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentFolder() { std::filesystem::current_path(old_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace orva::test
