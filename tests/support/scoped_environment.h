#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonavel::test {

// Sets environment variables and puts back what they were (set or unset) when
// destroyed, last set first.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void Set(const std::string& name, const std::string& value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace sonavel::test
