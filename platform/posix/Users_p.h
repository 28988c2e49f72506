#pragma once

// Not part of the platform interface: lets tests ask the rights questions
// as an administrator and as an ordinary user without changing user.
namespace platform::detail {

// Makes IsAdministrator answer 1 (yes) or 0 (no); -1 asks the system again.
void SetAdministratorForTest(int answer);

}  // namespace platform::detail
