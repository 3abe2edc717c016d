// SPDX-License-Identifier: MIT
// Runs a fuzz target over every file of the folders (or files) named on the
// command line, so that the seed corpus replays in an ordinary test run.
// Like libFuzzer, it first calls the target's LLVMFuzzerInitialize, when the
// target defines one.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" [[gnu::weak]] int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

// The replay's own streams: a target may point stdout and stderr elsewhere.
std::FILE *errors = nullptr;
std::FILE *report = nullptr;

bool replay_file(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(errors, "cannot open %s\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    data.insert(data.end(), chunk, chunk + count);
  }
  std::fclose(file);
  LLVMFuzzerTestOneInput(data.data(), data.size());
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  errors = stderr;
  report = stdout;
  if (LLVMFuzzerInitialize != nullptr) { LLVMFuzzerInitialize(&argc, &argv); }
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    struct stat info {};
    if (stat(argv[i], &info) != 0) {
      std::fprintf(errors, "cannot find %s\n", argv[i]);
      return 1;
    }
    if (!S_ISDIR(info.st_mode)) {
      if (!replay_file(argv[i])) { return 1; }
      ++replayed;
      continue;
    }
    DIR *dir = opendir(argv[i]);
    if (dir == nullptr) { return 1; }
    while (const dirent *entry = readdir(dir)) {
      if (entry->d_name[0] == '.') { continue; }
      if (!replay_file(std::string(argv[i]) + "/" + entry->d_name)) { return 1; }
      ++replayed;
    }
    closedir(dir);
  }
  std::fprintf(report, "replayed %zu inputs\n", replayed);
  return 0;
}
