// The mutation generator: valid base packages, structural mutations on a model of the
// package, and byte mutations on its bytes.
#include "mutation.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

#include "hostile_package.h"

namespace e2e {
namespace {

using Rng = std::mt19937_64;

// Draws an index from 0 to n - 1. n must be at least 1: for 0 the upper bound would wrap round to
// the largest size_t, so callers test for empty containers first.
std::size_t Pick(Rng& rng, std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }
// Both ends can be drawn, and lo must not exceed hi. Callers that want a half-open range pass its
// end minus 1.
std::int64_t Between(Rng& rng, std::int64_t lo, std::int64_t hi) {
  return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
}
// The reference points into items, so a caller that passes a temporary vector has to copy the
// result within the same statement, as ChangeLineEnds does.
template <class T>
const T& OneOf(Rng& rng, const std::vector<T>& items) { return items[Pick(rng, items.size())]; }

// Keeps a mutant's description on one printable line: a carriage return becomes \x0d, and quotes
// and backslashes get a backslash in front. The loop variable is unsigned so that bytes from 0x80
// up give a valid index into the digit string.
std::string Quoted(const std::string& s) {
  std::ostringstream out;
  out << '"';
  for (unsigned char c : s) {
    if (c == '\\' || c == '"') out << '\\' << c;
    else if (c < 0x20 || c >= 0x7F) out << "\\x" << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
    else out << c;
  }
  out << '"';
  return out.str();
}

// ---- The valid packages every mutant starts from.

struct BaseEntry {
  std::string name;
  std::string content;
  int level;  // zlib compression level
};

struct Base {
  const char* label;
  std::string folder;
  std::vector<BaseEntry> entries;
  std::string line_end;
  bool last_line_end;
};

// Built on the first call and shared afterwards. MakeMutant draws from this list and from each
// base's entries by position, so adding, removing or reordering them changes which mutant a seed
// and index give.
const std::vector<Base>& Bases() {
  static const std::vector<Base> bases = [] {
    const Bytes big = Noise(40000, 11), chunk = Noise(16534, 12);
    return std::vector<Base>{
        {"three-files", "free",
         {{"readme.txt", "Clip saver add-on\r\n", 9},
          {"skins\\dark.ini", std::string(20000, 'd') + "end", 9},
          {"big.bin", std::string(big.begin(), big.end()), 6}},
         "\r\n", true},
        {"into-the-root", "",
         {{"a.txt", "first file, stored without compression", 0},
          {"sub\\b.txt", std::string(3000, 'b'), 0}},
         "\n", false},
        {"two-level-folder", "x\\y",
         {{"empty.txt", "", 1}, {"data\\chunk.bin", std::string(chunk.begin(), chunk.end()), 1}},
         "\r\n", true},
    };
  }();
  return bases;
}

// ---- A package as lines, entry bytes and trailer fields, for the structural mutations.

struct Line {
  // The size is text, not a number, so that mutations can write sizes that do not parse, overflow
  // or carry an extra field.
  std::string name, size;
};

// Lines and entry bytes are held apart on purpose: a mutation can change, move or drop a line
// while the compressed streams stay where they were, so that the list no longer describes them.
struct Model {
  addon::PackageTrailer trailer;
  std::vector<Line> lines;
  std::string line_end;
  bool last_line_end = true;
  Bytes entries;
  Bytes gap;
  // Empty unless ChangeListLength or ChangeDataOffset has set them. Once set they stay fixed, even
  // if a later mutation changes the length of the list.
  std::optional<std::int32_t> list_length, data_offset;

  // Joins the lines as "name|size". With last_line_end false the line end only separates: two
  // lines and "\n" give "a|5\nb|7", with nothing after the 7.
  std::string ListText() const {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      text += lines[i].name + "|" + lines[i].size;
      if (i + 1 < lines.size() || last_line_end) text += line_end;
    }
    return text;
  }

  // The joined streams go in as one single block, since after a mutation the lines need not match
  // them one to one. Each call starts from a new RawInstallerPackage, so the model can go on
  // changing afterwards.
  RawPackage Raw() const {
    RawPackage raw = RawInstallerPackage();
    raw.trailer = trailer;
    raw.list = ListText();
    raw.entries = {entries};
    raw.gap = gap;
    raw.list_length = list_length;
    raw.data_offset = data_offset;
    return raw;
  }

  // Where the list text and the entries sit in the tail.
  std::size_t ListEnd() const { return 4 + ListText().size(); }
  // Leaves out the gap and the trailer, which ChangeDataOffset adds itself to reach the end of the
  // file.
  std::size_t EntriesEnd() const { return ListEnd() + entries.size(); }
};

// Each line's size is that of the compressed stream, not of the content, and the streams follow
// one another in line order without padding.
Model ModelOf(const Base& base) {
  Model m;
  m.trailer = SampleTrailer(base.folder);
  m.line_end = base.line_end;
  m.last_line_end = base.last_line_end;
  for (const auto& e : base.entries) {
    const Bytes stored = ZlibCompress(ToBytes(e.content), e.level);
    m.lines.push_back({e.name, std::to_string(stored.size())});
    m.entries.insert(m.entries.end(), stored.begin(), stored.end());
  }
  return m;
}

// ---- Structural mutations: each changes the model and says what it did.

std::string NewSizeText(Rng& rng, const std::string& size) {
  // A size text changed before may not read as a number any more; it then counts as 0.
  const std::int64_t n = std::strtoll(size.c_str(), nullptr, 10);
  // Long enough for any value: "0x", at most 16 digits and the final zero make 19 characters. A
  // negative n, left by an earlier "-1", prints as its 64-bit two's complement.
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(n));
  // The forms are functions so that only the chosen one runs and draws its random numbers. They
  // capture by reference, which is sound because the chosen one is called before this function
  // returns.
  const std::vector<std::function<std::string()>> forms = {
      [&] { return std::to_string(n + Between(rng, 1, 64)); },
      [&] { return std::to_string(std::max<std::int64_t>(1, n - Between(rng, 1, 64))); },
      [&] { return std::to_string(Between(rng, 1, 200000)); },
      [] { return std::string("0"); },
      [] { return std::string("-1"); },
      [] { return std::string("2147483647"); },
      [] { return std::string("-2147483648"); },
      [] { return std::string("99999999999"); },
      [] { return std::string("$7FFFFFFF"); },
      [] { return std::string("0x80000000"); },
      [&] { return std::string(hex); },
      [&] { return " " + size; },
      [&] { return size + " "; },
      [&] { return "+" + size; },
      [] { return std::string(""); },
      [] { return std::string("12a"); },
      [&] { return size + "|1"; },
  };
  return OneOf(rng, forms)();
}

// The old text is copied before the line is overwritten, since both the new text and the
// description are made from it.
std::string ChangeSize(Model& m, Rng& rng) {
  if (m.lines.empty()) return "size: no line";
  const std::size_t i = Pick(rng, m.lines.size());
  const std::string old = m.lines[i].size;
  m.lines[i].size = NewSizeText(rng, old);
  return "size of line " + std::to_string(i) + " " + Quoted(old) + " -> " + Quoted(m.lines[i].size);
}

// Picks a value near the natural one, at a limit of the 32-bit field, near file_end or anywhere up
// to it. The sums are done in 64 bits and narrowed last. INT32_MAX - 3 is a positive value that
// passes the 32-bit limit once 4 is added. All choices are worked out on every call, so each of
// their draws advances the generator whichever is picked.
std::int32_t NewNumber(Rng& rng, std::int64_t natural, std::int64_t file_end) {
  const std::vector<std::int64_t> choices = {
      natural + Between(rng, 1, 64),    natural - Between(rng, 1, 64), 0, -1, -4,
      INT32_MAX,                        INT32_MIN,                     INT32_MAX - 3,
      file_end,                         file_end - Between(rng, 1, 8), Between(rng, 0, file_end),
  };
  return static_cast<std::int32_t>(OneOf(rng, choices));
}

// The upper mark is the list plus all entry bytes: a ListLength of that value would make the list
// run exactly to the end of the entries.
std::string ChangeListLength(Model& m, Rng& rng) {
  const auto natural = static_cast<std::int64_t>(m.ListText().size());
  m.list_length = NewNumber(rng, natural, natural + static_cast<std::int64_t>(m.entries.size()));
  return "ListLength " + std::to_string(natural) + " -> " + std::to_string(*m.list_length);
}

// The tail sits right behind the stub, so the stub's size is the natural offset. The upper mark is
// the size of the whole file: stub, list, entries, gap and trailer.
std::string ChangeDataOffset(Model& m, Rng& rng, std::int64_t stub) {
  const auto end = stub + static_cast<std::int64_t>(m.EntriesEnd() + m.gap.size() + addon::kTrailerSize);
  m.data_offset = NewNumber(rng, stub, end);
  return "DataOffset " + std::to_string(stub) + " -> " + std::to_string(*m.data_offset);
}

std::string SwapLines(Model& m, Rng& rng) {
  if (m.lines.size() < 2) return "swap: fewer than two lines";
  const std::size_t i = Pick(rng, m.lines.size());
  std::size_t j = Pick(rng, m.lines.size() - 1);
  // Skips i without drawing again: with three lines and i = 1, a draw of 0 stays 0 and a draw of 1
  // becomes 2, so the two lines always differ.
  if (j >= i) ++j;
  std::swap(m.lines[i], m.lines[j]);
  return "swap lines " + std::to_string(i) + " and " + std::to_string(j);
}

// The copy may land anywhere, the end included, and brings no entry bytes with it, so the sizes
// listed then add up to more than the streams unless the copied size counts as nothing.
std::string DuplicateLine(Model& m, Rng& rng) {
  if (m.lines.empty()) return "duplicate: no line";
  const std::size_t i = Pick(rng, m.lines.size());
  const std::size_t at = Pick(rng, m.lines.size() + 1);
  m.lines.insert(m.lines.begin() + static_cast<std::ptrdiff_t>(at), m.lines[i]);
  return "line " + std::to_string(i) + " copied to " + std::to_string(at);
}

// The dropped line's stream stays among the entries. The list can become empty this way, which is
// why the other line mutations test for that first.
std::string DropLine(Model& m, Rng& rng) {
  if (m.lines.empty()) return "drop: no line";
  const std::size_t i = Pick(rng, m.lines.size());
  m.lines.erase(m.lines.begin() + static_cast<std::ptrdiff_t>(i));
  return "line " + std::to_string(i) + " dropped";
}

std::string ChangeLineEnds(Model& m, Rng& rng) {
  m.line_end = OneOf(rng, std::vector<std::string>{"\n", "\r", "\n\r", "\r\n\r\n", "\r\r\n"});
  m.last_line_end = Pick(rng, 2) == 0;
  return "line ends " + Quoted(m.line_end) + (m.last_line_end ? " after every line" : " between lines");
}

// A pitfall as the whole text, as its first levels or as its last levels.
std::string WithPitfall(Rng& rng, const std::string& text) {
  const std::string pitfall = OneOf(rng, PathPitfalls()).path;
  switch (Pick(rng, 3)) {
    case 0: return pitfall;
    case 1: return pitfall + "\\" + text;
    // An empty text, such as the folder of the "into-the-root" base, gives the pitfall alone, so
    // that no backslash is put in front of it.
    default: return text.empty() ? pitfall : text + "\\" + pitfall;
  }
}

std::string PitfallName(Model& m, Rng& rng) {
  if (m.lines.empty()) return "pitfall name: no line";
  const std::size_t i = Pick(rng, m.lines.size());
  m.lines[i].name = WithPitfall(rng, m.lines[i].name);
  return "name of line " + std::to_string(i) + " -> " + Quoted(m.lines[i].name);
}

std::string PitfallFolder(Model& m, Rng& rng) {
  std::string folder = WithPitfall(rng, m.trailer.Folder);
  // Keeps the folder within the trailer's text limit. The cut takes the end of the text, so a
  // pitfall placed last may lose part of itself.
  if (folder.size() > addon::kMaxTextLength) folder.resize(addon::kMaxTextLength);
  m.trailer.Folder = folder;
  return "Folder -> " + Quoted(folder);
}

std::string AddGap(Model& m, Rng& rng) {
  m.gap = Noise(static_cast<std::size_t>(Between(rng, 1, 300)), static_cast<unsigned>(rng()));
  return std::to_string(m.gap.size()) + " bytes before the trailer";
}

// ---- Byte mutations on the tail (never on the installer's own bytes in front of it).

// Where the trailer begins; 0 once the tail has been cut shorter than a trailer.
std::size_t TrailerStart(const Bytes& tail) {
  return tail.size() >= addon::kTrailerSize ? tail.size() - addon::kTrailerSize : 0;
}

// The list's end comes from the model, but the tail may already have been cut or lengthened by an
// earlier byte mutation. The bounds are therefore clamped to the present tail, and each region
// keeps at least one byte.
std::string FlipBytes(Bytes& tail, const Model& m, Rng& rng) {
  if (tail.empty()) return "flip: no bytes";
  const std::size_t count = static_cast<std::size_t>(Between(rng, 1, 6));
  // Where to flip: the list (with ListLength), the entries, or the trailer.
  const std::size_t trailer = TrailerStart(tail);
  std::size_t lo = 0, hi = tail.size();
  std::string region = "anywhere";
  switch (Pick(rng, 4)) {
    case 0: lo = 0, hi = std::min(m.ListEnd(), tail.size()), region = "list"; break;
    case 1: lo = std::min(m.ListEnd(), trailer), hi = std::max(lo + 1, trailer), region = "entries"; break;
    case 2: lo = std::min(trailer, tail.size() - 1), region = "trailer"; break;
    default: break;
  }
  std::ostringstream out;
  out << "flip " << count << " byte(s) in the " << region << " at";
  for (std::size_t k = 0; k < count; ++k) {
    const auto at = static_cast<std::size_t>(Between(rng, static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi) - 1));
    // The mask is never 0, so each single flip does change its byte.
    const auto mask = static_cast<std::uint8_t>(Between(rng, 1, 255));
    tail[at] ^= mask;
    out << " " << at << "^" << static_cast<int>(mask);
  }
  return out.str();
}

// Keeps from 0 to size - 1 bytes, so at least one is lost, starting with the trailer's end.
std::string CutFile(Bytes& tail, Rng& rng) {
  if (tail.empty()) return "cut: no bytes";
  const auto keep = static_cast<std::size_t>(Between(rng, 0, static_cast<std::int64_t>(tail.size()) - 1));
  tail.resize(keep);
  return "file cut after " + std::to_string(keep) + " bytes of the package";
}

// The span stops before the trailer and is at most 5000 bytes long. With 100 bytes before the
// trailer and a start of 90, the length is drawn from 1 to 10.
std::string CutSpan(Bytes& tail, Rng& rng) {
  const std::size_t before_trailer = TrailerStart(tail);
  if (before_trailer == 0) return "cut span: nothing before the trailer";
  const auto from = static_cast<std::size_t>(Between(rng, 0, static_cast<std::int64_t>(before_trailer) - 1));
  const auto length = static_cast<std::size_t>(Between(rng, 1, static_cast<std::int64_t>(std::min<std::size_t>(before_trailer - from, 5000))));
  tail.erase(tail.begin() + static_cast<std::ptrdiff_t>(from), tail.begin() + static_cast<std::ptrdiff_t>(from + length));
  return std::to_string(length) + " bytes cut out at " + std::to_string(from);
}

// The position may be the trailer's first byte but not beyond it, so a whole trailer stays intact
// at the end. In a tail shorter than a trailer, or empty, the bytes go to the front.
std::string InsertBytes(Bytes& tail, Rng& rng) {
  const std::size_t before_trailer = TrailerStart(tail);
  const auto at = static_cast<std::size_t>(Between(rng, 0, static_cast<std::int64_t>(before_trailer)));
  const Bytes extra = Noise(static_cast<std::size_t>(Between(rng, 1, 64)), static_cast<unsigned>(rng()));
  tail.insert(tail.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
  return std::to_string(extra.size()) + " bytes inserted at " + std::to_string(at);
}

// The order matters: IsByteMutation takes Flip and everything after it as byte mutations, so a new
// structural kind belongs before Flip.
enum class Kind { Size, ListLength, DataOffset, Swap, Duplicate, Drop, LineEnds, PitfallName, PitfallFolder, Gap,
                  Flip, Cut, CutSpan, Insert };
constexpr bool IsByteMutation(Kind k) { return k >= Kind::Flip; }

// How often each kind is drawn: the ones that reach the path and size handling come up
// most.
struct Weighted {
  Kind kind;
  int weight;
};
// The weights add up to 26, so Flip comes up in 4 draws of 26 and the four byte mutations together
// in 7. A kind without a row here is never drawn.
constexpr Weighted kKindWeights[] = {
    {Kind::Size, 3},        {Kind::ListLength, 2},  {Kind::DataOffset, 2},    {Kind::Swap, 2},
    {Kind::Duplicate, 2},   {Kind::Drop, 1},        {Kind::LineEnds, 1},      {Kind::PitfallName, 3},
    {Kind::PitfallFolder, 2}, {Kind::Gap, 1},       {Kind::Flip, 4},          {Kind::Cut, 1},
    {Kind::CutSpan, 1},     {Kind::Insert, 1},
};

// Walks the weights, taking each from the drawn number until it falls inside one. A draw of 10
// becomes 7, 5, 3 and 1 after the first four rows, and 1 is below the fifth weight, so the kind is
// Duplicate.
Kind DrawKind(Rng& rng) {
  int total = 0;
  for (const auto& w : kKindWeights) total += w.weight;
  auto left = Between(rng, 0, total - 1);
  for (const auto& w : kKindWeights) {
    if (left < w.weight) return w.kind;
    left -= w.weight;
  }
  // Not reached, because left starts below the total; it gives the function a return value on
  // every path.
  return kKindWeights[0].kind;
}

std::string ForwardSlashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

}  // namespace

// The same seed and index give the same mutant as long as the bases, pitfalls, weights, stub and
// order of draws stay the same. The standard leaves the algorithm of uniform_int_distribution
// open, so another standard library may give other mutants.
Mutant MakeMutant(std::uint64_t seed, std::uint64_t index) {
  // seed_seq uses only 32 bits of each value, so both numbers go in as halves; otherwise their
  // upper bits would be lost.
  std::seed_seq seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                    static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(index >> 32)};
  Rng rng(seq);
  const auto stub = static_cast<std::int64_t>(InstallerStub().size());

  const Base& base = OneOf(rng, Bases());
  Mutant mutant;
  for (const auto& e : base.entries) mutant.entry_contents.push_back(e.content);
  const BaseEntry& kept = OneOf(rng, base.entries);
  // Built from the unmutated folder and name: "x\y" and "empty.txt" give "x/y/empty.txt". The
  // mutations below do not change it, even when they rename that very line.
  mutant.kept_path = ForwardSlashes(base.folder.empty() ? kept.name : base.folder + "\\" + kept.name);
  mutant.kept_content = std::string(25000, 'o') + " old content of " + mutant.kept_path;

  // One to three kinds, drawn independently, so the same one may come up twice.
  std::vector<Kind> kinds(static_cast<std::size_t>(Between(rng, 1, 3)));
  for (auto& k : kinds) k = DrawKind(rng);
  // Structural mutations first, on the model; then the bytes.
  std::stable_partition(kinds.begin(), kinds.end(), [](Kind k) { return !IsByteMutation(k); });

  Model model = ModelOf(base);
  std::vector<std::string> done;
  std::optional<Bytes> tail;
  for (Kind k : kinds) {
    // The bytes are made once, at the first byte mutation, and later ones build on them. A
    // structural change after this point would not reach the tail, hence the partition above.
    if (IsByteMutation(k) && !tail) tail = model.Raw().Tail();
    switch (k) {
      case Kind::Size: done.push_back(ChangeSize(model, rng)); break;
      case Kind::ListLength: done.push_back(ChangeListLength(model, rng)); break;
      case Kind::DataOffset: done.push_back(ChangeDataOffset(model, rng, stub)); break;
      case Kind::Swap: done.push_back(SwapLines(model, rng)); break;
      case Kind::Duplicate: done.push_back(DuplicateLine(model, rng)); break;
      case Kind::Drop: done.push_back(DropLine(model, rng)); break;
      case Kind::LineEnds: done.push_back(ChangeLineEnds(model, rng)); break;
      case Kind::PitfallName: done.push_back(PitfallName(model, rng)); break;
      case Kind::PitfallFolder: done.push_back(PitfallFolder(model, rng)); break;
      case Kind::Gap: done.push_back(AddGap(model, rng)); break;
      case Kind::Flip: done.push_back(FlipBytes(*tail, model, rng)); break;
      case Kind::Cut: done.push_back(CutFile(*tail, rng)); break;
      case Kind::CutSpan: done.push_back(CutSpan(*tail, rng)); break;
      case Kind::Insert: done.push_back(InsertBytes(*tail, rng)); break;
    }
  }
  // With structural mutations alone no bytes have been made yet, so the finished model is turned
  // into them here.
  mutant.tail = tail ? *tail : model.Raw().Tail();

  std::ostringstream description;
  description << "base " << base.label;
  for (const auto& d : done) description << "; " << d;
  mutant.description = description.str();
  return mutant;
}

}  // namespace e2e
