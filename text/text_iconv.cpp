// The code pages and the terminal's encoding on Linux: glibc's iconv, between UTF-32 and
// the code page's "CPnnnn" or the locale's encoding.
#include <iconv.h>
#include <langinfo.h>

#include <bit>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "text/text.h"

namespace addon {
namespace {

// One iconv conversion, closed with its owner.
class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("iconv cannot convert between " + from + " and " + to);
    }
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // All of `in` converted, or nullopt when some of it has no counterpart or is malformed.
  std::optional<std::string> Convert(std::string_view in) const {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    std::string out(in.size() * 4 + 16, '\0');
    char* in_at = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    out.resize(out.size() - out_left);
    return out;
  }

 private:
  iconv_t cd_;
};

// UTF-32 in this machine's byte order, without a byte order mark.
const char kUtf32[] = "UTF-32LE";
static_assert(std::endian::native == std::endian::little);

// The terminal's encoding, as the user's locale names it.
const char* TerminalCodeset() {
  std::setlocale(LC_CTYPE, "");
  return nl_langinfo(CODESET);
}

}  // namespace

struct CodePageConverter::System {
  explicit System(unsigned code_page)
      : name("CP" + std::to_string(code_page)), encode(name, kUtf32), decode(kUtf32, name) {}
  std::string name;
  Iconv encode, decode;
};

CodePageConverter::CodePageConverter(unsigned code_page)
    : system_(std::make_unique<System>(code_page)) {}

CodePageConverter::~CodePageConverter() = default;

std::optional<std::string> CodePageConverter::Encode(char32_t c) const {
  return system_->encode.Convert({reinterpret_cast<const char*>(&c), sizeof c});
}

std::optional<std::u32string> CodePageConverter::Decode(std::string_view bytes) const {
  const auto utf32 = system_->decode.Convert(bytes);
  if (!utf32) return std::nullopt;
  std::u32string text(utf32->size() / sizeof(char32_t), U'\0');
  std::memcpy(text.data(), utf32->data(), text.size() * sizeof(char32_t));
  return text;
}

std::string ForTerminal(std::u32string_view text) {
  // Opened once: `list --codepage` shows every name through it.
  static const Iconv to_terminal(TerminalCodeset(), kUtf32);
  std::string shown;
  for (const char32_t c : text) {
    const auto bytes = to_terminal.Convert({reinterpret_cast<const char*>(&c), sizeof c});
    if (bytes) {
      shown += *bytes;
    } else {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u+%04X", static_cast<unsigned>(c));
      shown += escape;
    }
  }
  return shown;
}

}  // namespace addon
