// Built for size (-Os), the engine takes the string members that the runtime
// library already holds instead of a copy of its own. Since C++20, libstdc++ no
// longer declares its std::string instantiations extern, so every object file
// instantiates the members it uses and the linker keeps those beside the
// library's (which its own exception classes pull in). Code built for speed
// (qv_speed_critical) keeps its own instantiations, which the optimizer may
// inline. Included in every Windows object (qv_target_defaults).
#pragma once

#ifdef __cplusplus  // C sources get it too
#include <string>

#if defined(__OPTIMIZE_SIZE__) && __cplusplus > 201703L && defined(__GLIBCXX__)
extern template class std::basic_string<char>;
#endif
#endif
