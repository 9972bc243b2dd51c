// What tarlo-pack does, apart from reading its command line: the fuzz target
// of the archive reader drives extract through these too.
//
// Each returns the tool's exit status (0, exit_failure, or exit_usage for a
// request that needs the usage text) and reports on the message stream
// (standard error unless set). Fatal errors of the archive layer come out as
// they are raised: the caller's fatal handler decides.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tarlo::pack {

inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

// Packs files of the working directory (args: FILE... with --text FREE_TEXT
// anywhere) into output.
int create(const char* output, const std::vector<std::string>& args);
// "NAME SIZE" per reachable member on standard output, names escaped.
int list(const char* archive);
// Writes the members named (all when names is empty) into folder as new
// files, replacing existing ones by rename only with force.
int extract(const char* archive, const char* folder, const std::vector<std::string>& names, bool force);

// "tarlo-pack: message" on the message stream; returns exit_failure.
int fail(const std::string& message);
void set_message_stream(std::FILE* stream);

}  // namespace tarlo::pack
