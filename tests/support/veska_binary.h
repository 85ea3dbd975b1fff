// The built veska program, for tests that run it as a user would. Test programs built without it
// see nullptr and skip those tests.
#pragma once

namespace veska_test {

#ifdef VESKA_BINARY
inline constexpr const char* kVeskaBinary = VESKA_BINARY;
#else
inline constexpr const char* kVeskaBinary = nullptr;
#endif

}  // namespace veska_test
