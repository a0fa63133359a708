// make_corpus: writes the benchmark's add-ons from a fixed seed, so every machine gets
// the same bytes without reading any system file.
//
//   make_corpus corpus DIR   about 250 MiB in 64 files: compressible text, structured
//                            binary records, incompressible "media", 0 bytes to 40 MiB
//   make_corpus single DIR   one file of 600 MiB of structured records (one entry)
//   make_corpus mixed DIR    one file of 768 MiB: runs of 1 to 16 MiB of text, records
//                            and media in turn (one large entry of mixed content)
//   make_corpus kinds DIR    one file of 16 MiB of each kind: text.txt, records.dat, media.ogv
//   make_corpus many-N DIR   N small text files (200 B to 4 KiB) in one folder, as a skin or
//                            language pack has them
//   make_corpus spread-N DIR the same N files over 100 folders
//
// The content kinds are generated, not sampled, so they compress like their real
// counterparts (text about 3:1, records about 2:1, media not at all) and generate fast.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1 << 20;

// xoshiro256**, seeded through splitmix64: the same sequence on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) {
    for (auto& word : s_) {
      seed += 0x9E3779B97F4A7C15ull;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      word = z ^ (z >> 31);
    }
  }
  std::uint64_t Next() {
    const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }
  // Uniform enough for content: 0 .. n-1.
  std::uint32_t Below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
  }

 private:
  static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::array<std::uint64_t, 4> s_;
};

// Content is made in blocks and appended to `out` until it holds `size` bytes.
class Writer {
 public:
  explicit Writer(const fs::path& path) : out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_) throw std::runtime_error("cannot create " + path.string());
  }
  void Put(const std::string& block) {
    out_.write(block.data(), static_cast<std::streamsize>(block.size()));
    if (!out_) throw std::runtime_error("cannot write");
  }

 private:
  std::ofstream out_;
};

// Prose from a vocabulary of made-up words, the common ones much more frequent.
class TextKind {
 public:
  explicit TextKind(Random& random) : random_(random) {
    static const char* const kSyllables[] = {"ka",  "lo", "ri", "men", "tas",  "vo", "un",  "sel",
                                             "dra", "pi", "or", "be",  "quin", "ta", "ne",  "shu",
                                             "gal", "ev", "mo", "ith", "zar",  "po", "len", "fa"};
    for (int i = 0; i < 3000; ++i) {
      std::string word;
      const int syllables = 1 + static_cast<int>(random_.Below(3) + random_.Below(2));
      for (int s = 0; s < syllables; ++s) word += kSyllables[random_.Below(24)];
      words_.push_back(word);
    }
  }
  std::string Block() {
    std::string block;
    while (block.size() < 64 * 1024) {
      const int length = 6 + static_cast<int>(random_.Below(14));
      for (int w = 0; w < length; ++w) {
        // Squaring a uniform number favours the low indices, as word frequencies do.
        const std::uint32_t u = random_.Below(3000);
        std::string word = words_[(static_cast<std::uint64_t>(u) * u) / 3000];
        if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
        block += word;
        block += w + 1 < length ? (random_.Below(12) == 0 ? ", " : " ") : ".";
      }
      block += random_.Below(5) == 0 ? "\r\n\r\n" : " ";
    }
    return block;
  }

 private:
  Random& random_;
  std::vector<std::string> words_;
};

// Fixed-size records: a counter, a slowly moving time stamp, a few small fields, sample
// values with noisy low bits, a tag from a short list and padding.
class RecordKind {
 public:
  explicit RecordKind(Random& random) : random_(random) {}
  std::string Block() {
    std::string block;
    block.reserve(64 * 1024);
    while (block.size() < 64 * 1024) {
      unsigned char record[48] = {};
      ++id_;
      time_ += 1 + random_.Below(40);
      Store(record + 0, id_);
      Store(record + 4, time_);
      record[8] = static_cast<unsigned char>(random_.Below(4));
      record[9] = static_cast<unsigned char>(random_.Below(200) < 190 ? 0 : random_.Below(256));
      for (int v = 0; v < 4; ++v) {
        level_[v] += static_cast<int>(random_.Below(64)) - 32;
        Store(record + 12 + 4 * v, static_cast<std::uint32_t>(level_[v] << 8 | random_.Below(256)));
      }
      static const char kTags[][8] = {"AUDIO01", "VIDEO02", "TRACK03", "MARKER4", "CHAPTER"};
      std::copy_n(kTags[random_.Below(5)], 8, record + 28);
      Store(record + 36, id_ ^ 0x5A5A5A5A);
      block.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    return block;
  }

 private:
  static void Store(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
  }
  Random& random_;
  std::uint32_t id_ = 0, time_ = 0;
  int level_[4] = {1000, 2000, 3000, 4000};
};

// Already-compressed data: no redundancy left.
class MediaKind {
 public:
  explicit MediaKind(Random& random) : random_(random) {}
  std::string Block() {
    std::string block(64 * 1024, '\0');
    for (std::size_t i = 0; i < block.size(); i += 8) {
      const std::uint64_t word = random_.Next();
      for (int b = 0; b < 8; ++b) block[i + b] = static_cast<char>(word >> (8 * b));
    }
    return block;
  }

 private:
  Random& random_;
};

// The three kinds, drawing on one generator: the same bytes for the same seed.
struct Kinds {
  explicit Kinds(std::uint64_t seed) : random(seed), text(random), records(random), media(random) {}
  Random random;
  TextKind text;
  RecordKind records;
  MediaKind media;
};

template <typename Kind>
void WriteFile(const fs::path& path, std::uint64_t size, Kind& kind) {
  fs::create_directories(path.parent_path());
  Writer out(path);
  for (std::uint64_t left = size; left > 0;) {
    std::string block = kind.Block();
    if (block.size() > left) block.resize(left);
    out.Put(block);
    left -= block.size();
  }
}

struct Planned {
  std::string name;
  char kind;  // 't' text, 'r' records, 'm' media
  std::uint64_t size;
};

// `count` sizes falling geometrically from `largest` by `ratio`.
void AddSeries(std::vector<Planned>& plan, const std::string& stem, const char* suffix, char kind,
               int count, double largest, double ratio) {
  double size = largest;
  for (int i = 0; i < count; ++i, size *= ratio) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", i);
    // Deeper folders for some files, so the installer makes sub-folders too.
    const std::string folder = i % 5 == 4 ? stem + "/more/" : stem + "/";
    plan.push_back({folder + number + suffix, kind, static_cast<std::uint64_t>(size)});
  }
}

std::vector<Planned> CorpusPlan() {
  std::vector<Planned> plan = {
      {"empty.txt", 't', 0},
      {"one-byte.txt", 't', 1},
      {"one-chunk.bin", 'r', 16534},  // exactly one output chunk
      {"one-chunk-and-one.bin", 'r', 16535},
  };
  AddSeries(plan, "text", ".txt", 't', 18, 24.0 * kMiB, 0.62);
  AddSeries(plan, "data", ".dat", 'r', 21, 34.0 * kMiB, 0.61);
  AddSeries(plan, "media", ".ogv", 'm', 21, 40.0 * kMiB, 0.55);
  return plan;
}

void MakeCorpus(const fs::path& dir) {
  Kinds kinds(20240611);
  std::uint64_t total = 0;
  for (const Planned& p : CorpusPlan()) {
    const fs::path path = dir / p.name;
    if (p.kind == 't') WriteFile(path, p.size, kinds.text);
    if (p.kind == 'r') WriteFile(path, p.size, kinds.records);
    if (p.kind == 'm') WriteFile(path, p.size, kinds.media);
    total += p.size;
  }
  std::cout << "corpus: " << CorpusPlan().size() << " files, " << total << " bytes in "
            << dir.string() << "\n";
}

void MakeSingle(const fs::path& dir) {
  Random random(600);
  RecordKind records(random);
  const std::uint64_t size = 600 * kMiB;
  WriteFile(dir / "stream.dat", size, records);
  std::cout << "single: 1 file, " << size << " bytes in " << dir.string() << "\n";
}

void MakeMixed(const fs::path& dir) {
  Kinds kinds(768);
  const std::uint64_t size = 768 * kMiB;
  Writer out(dir / "mixed.bin");
  for (std::uint64_t left = size, run = 0; left > 0; ++run) {
    std::uint64_t run_left = std::min<std::uint64_t>(left, (1 + kinds.random.Below(16)) * kMiB);
    left -= run_left;
    while (run_left > 0) {
      std::string block = run % 3 == 0   ? kinds.text.Block()
                          : run % 3 == 1 ? kinds.records.Block()
                                         : kinds.media.Block();
      if (block.size() > run_left) block.resize(run_left);
      out.Put(block);
      run_left -= block.size();
    }
  }
  std::cout << "mixed: 1 file, " << size << " bytes in " << dir.string() << "\n";
}

void MakeKinds(const fs::path& dir) {
  Kinds kinds(16);
  WriteFile(dir / "text.txt", 16 * kMiB, kinds.text);
  WriteFile(dir / "records.dat", 16 * kMiB, kinds.records);
  WriteFile(dir / "media.ogv", 16 * kMiB, kinds.media);
  std::cout << "kinds: 3 files of " << 16 * kMiB << " bytes in " << dir.string() << "\n";
}

// `count` small text files, in one folder or over `folders` folders.
void MakeMany(const fs::path& dir, std::uint64_t count, std::uint64_t folders) {
  Kinds kinds(count);
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t size = 200 + kinds.random.Below(4096 - 200 + 1);
    const fs::path folder = folders > 1 ? dir / ("f" + std::to_string(i % folders)) : dir;
    WriteFile(folder / ("s" + std::to_string(i) + ".txt"), size, kinds.text);
    total += size;
  }
  std::cout << "many: " << count << " files in " << folders << " folder(s), " << total << " bytes in "
            << dir.string() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string what = argc == 3 ? argv[1] : "";
    const bool many = what.rfind("many-", 0) == 0 || what.rfind("spread-", 0) == 0;
    if (what != "corpus" && what != "single" && what != "mixed" && what != "kinds" && !many) {
      std::cerr << "usage: make_corpus corpus|single|mixed|kinds|many-N|spread-N DIR\n";
      return 2;
    }
    const fs::path dir = argv[2];
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (what == "corpus")
      MakeCorpus(dir);
    else if (what == "single")
      MakeSingle(dir);
    else if (what == "mixed")
      MakeMixed(dir);
    else if (many)
      MakeMany(dir, std::stoull(what.substr(what.find('-') + 1)), what[0] == 's' ? 100 : 1);
    else
      MakeKinds(dir);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "make_corpus: " << e.what() << "\n";
    return 1;
  }
}
