#include "text/TextInput.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "text/MemoryBound.h"
#include "text/TextPieces.h"

namespace morlan {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A file's bytes as read: mapped, or in memory of their own.
struct FileBytes {
  InputText::Bytes Bytes;
  std::size_t Size = 0;
  std::string_view View() const { return {Bytes.get(), Size}; }
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Doubles the `room` of an input's bytes (to at least `least`), but not past the bound on an
// input's memory, and gives the new room; the bytes already there stay. A large block grows by
// having its pages moved, not copied, and nothing new is zero-filled.
std::size_t Grow(FileBytes& bytes, std::size_t room, std::size_t least, const std::string& name) {
  const std::size_t wanted = std::min(std::max(2 * room, least), InputMemoryBound().Bytes);
  if (wanted <= bytes.Size) throw Error(InputTooLargeMessage(name));
  void* grown = std::realloc(bytes.Bytes.get(), wanted);
  if (!grown) throw Error(InputTooLargeMessage(name));
  (void)bytes.Bytes.release();
  bytes.Bytes.reset(static_cast<char*>(grown));
  return wanted;
}

// A regular file's pages, mapped; empty when it cannot be mapped. All of them are read in at once,
// unless they are to be read in pieces: then none is, the file stays open for its readers, and
// only their buffers count against the memory bound.
FileBytes MapFile(int fd, std::size_t size, const std::string& name, Pages pages) {
  if (pages == Pages::All && size > InputMemoryBound().Bytes) throw Error(InputTooLargeMessage(name));
  const int file = pages == Pages::Window ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (pages == Pages::Window && file < 0) return {};
  const int populate = pages == Pages::All ? MAP_POPULATE : 0;
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | populate, fd, 0);
  if (at == MAP_FAILED) {
    if (file >= 0) ::close(file);
    return {};
  }
  if (file >= 0) ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
  return {InputText::Bytes(static_cast<char*>(at), ReleaseBytes{size, file}), size};
}

// Anything that cannot be mapped (a pipe, a device, a file whose size says nothing) is read to
// its end in growing pieces.
FileBytes ReadToEnd(int fd, const std::string& name) {
  FileBytes bytes;
  std::size_t room = 0;
  for (;;) {
    if (bytes.Size == room) room = Grow(bytes, room, 1 << 16, name);
    const ::ssize_t got = ::read(fd, bytes.Bytes.get() + bytes.Size, room - bytes.Size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Error(name + ": cannot read: " + std::strerror(errno));
    if (got == 0) return bytes;
    bytes.Size += static_cast<std::size_t>(got);
  }
}

FileBytes ReadRaw(const std::string& name, Pages pages) {
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    throw Error(name + ": cannot read: it is a directory");
  }
  const FileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) throw Error(name + ": cannot open: " + std::strerror(errno));
  if (::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    FileBytes mapped = MapFile(file.Get(), static_cast<std::size_t>(info.st_size), name, pages);
    if (mapped.Bytes) return mapped;
  }
  return ReadToEnd(file.Get(), name);
}

bool IsGzip(std::string_view bytes) { return bytes.size() >= 2 && bytes[0] == '\x1F' && bytes[1] == '\x8B'; }

struct InflateEnd {
  void operator()(z_stream* stream) const { inflateEnd(stream); }
};

// The text of a gzip file, every member of it (a file of concatenated gzip members is one text).
FileBytes Gunzip(const std::string& name, std::string_view packed) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw Error(name + ": cannot start decompressing");
  std::unique_ptr<z_stream, InflateEnd> guard(&stream);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  std::size_t left = packed.size();
  FileBytes text;
  std::size_t room = 0;
  for (;;) {
    if (text.Size == room) room = Grow(text, room, 4 * packed.size() + 4096, name);
    const auto window = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    stream.avail_in = window;
    stream.next_out = reinterpret_cast<Bytef*>(text.Bytes.get() + text.Size);
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(room - text.Size, 1u << 30));
    const uInt outBefore = stream.avail_out;
    const int status = inflate(&stream, Z_NO_FLUSH);
    text.Size += outBefore - stream.avail_out;
    left -= window - stream.avail_in;
    if (status == Z_STREAM_END) {
      if (left == 0) break;
      inflateReset(&stream);
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      throw Error(name + ": not a valid gzip file (" + (stream.msg ? stream.msg : "corrupt data") + ")");
    } else if (status == Z_BUF_ERROR && left == 0 && stream.avail_out > 0) {
      throw Error(name + ": the gzip file ends before its compressed data does");
    }
  }
  return text;
}

// A file's bytes, decompressed when they are gzip (recognised by their first bytes, not the name).
FileBytes ReadAll(const std::string& name, Pages pages) {
  FileBytes bytes = ReadRaw(name, pages);
  if (IsGzip(bytes.View())) return Gunzip(name, bytes.View());
  return bytes;
}

// Decodes the UTF-8 character at the start of text (assumed valid) into c; returns its length.
std::size_t DecodeAt(std::string_view text, std::size_t i, char32_t& c) {
  auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    c = b;
    return 1;
  }
  std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  if (i + len > text.size()) {
    c = 0xFFFD;
    return 1;
  }
  c = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return len;
}

}  // namespace

void ReleaseBytes::operator()(char* bytes) const {
  if (File >= 0) ::close(File);
  if (MappedSize > 0) {
    ::munmap(bytes, MappedSize);
  } else {
    std::free(bytes);
  }
}

InputText::InputText(std::string name, Bytes bytes, std::string_view text, Utf8 check, Pages pages, Hashing hashing)
    : name_(std::move(name)),
      bytes_(std::move(bytes)),
      text_(text),
      windowed_(pages == Pages::Window && bytes_ && bytes_.get_deleter().File >= 0),
      checkAsRead_(check == Utf8::CheckAsRead && windowed_),
      hashAsRead_(checkAsRead_ && hashing == Hashing::WhileChecking) {
  if (text_.starts_with(kBom)) text_.remove_prefix(kBom.size());
  if (check != Utf8::LeftToReader && !checkAsRead_) Walk(true, hashing == Hashing::WhileChecking);
}

std::uint64_t InputText::TextHash() const {
  if (!hash_) Walk(false, true);
  return *hash_;
}

void InputText::Walk(bool check, bool hash) const { TextPieces(*this, check, hash).PassRest(); }

void InputText::ReadFromFile(std::size_t offset, char* into, std::size_t size) const {
  const auto from = static_cast<std::size_t>(text_.data() - bytes_.get()) + offset;
  for (std::size_t got = 0; got < size;) {
    const ::ssize_t read = ::pread(bytes_.get_deleter().File, into + got, size - got, static_cast<::off_t>(from + got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) throw Error(name_ + ": cannot read: " + std::strerror(errno));
    if (read == 0) throw Error(name_ + ": cannot read: the file got shorter while it was read");
    got += static_cast<std::size_t>(read);
  }
}

InputText InputText::ReadFile(std::string name, Utf8 check, Pages pages, Hashing hashing) {
  FileBytes bytes = ReadAll(name, pages);
  const std::string_view text = bytes.View();
  return InputText(std::move(name), std::move(bytes.Bytes), text, check, pages, hashing);
}

InputText InputText::View(std::string_view bytes, std::string name, Utf8 check) {
  return InputText(std::move(name), nullptr, bytes, check, Pages::All, Hashing::OnDemand);
}

std::size_t FindInvalidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    i = WordRunEnd(text, i, [](std::uint64_t word) { return word & 0x8080808080808080ULL; });
    if (i >= n) break;
    unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    if (i + len > n) return i;
    if (s[i + 1] < lo || s[i + 1] > hi) return i;
    for (std::size_t k = 2; k < len; ++k) {
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return i;
    }
    i += len;
  }
  return std::string_view::npos;
}

std::size_t LineOfOffset(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
    } else if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n' && i + 1 < offset) ++i;
      ++line;
    }
  }
  return line;
}

std::string InvalidUtf8Message(const Place& place, unsigned char byte, std::string_view where) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", byte);
  return place.Text() + ": invalid UTF-8 (byte " + hex + ")" + std::string(where) + "; the file must be UTF-8 text";
}

bool LineReader::Next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  // The next LF and CR are remembered, so a file of lone CRs is not rescanned once per line.
  if (!scanned_ || nextLf_ < pos_) {
    const void* lf = std::memchr(text_.data() + pos_, '\n', text_.size() - pos_);
    nextLf_ = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data()) : text_.size();
  }
  if (!scanned_ || nextCr_ < pos_) {
    const void* cr = std::memchr(text_.data() + pos_, '\r', text_.size() - pos_);
    nextCr_ = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text_.data()) : text_.size();
  }
  scanned_ = true;
  std::size_t end = std::min(nextLf_, nextCr_);
  line = text_.substr(pos_, end - pos_);
  if (end < text_.size() && text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') {
    pos_ = end + 2;
  } else {
    pos_ = end + 1;
  }
  ++line_;
  return true;
}

std::size_t NextLineStart(std::string_view text, std::size_t offset) {
  if (offset == 0) return 0;
  const std::size_t end = text.find_first_of("\r\n", offset - 1);
  if (end == std::string_view::npos) return text.size();
  return text.substr(end).starts_with("\r\n") ? end + 2 : end + 1;
}

bool IsSpace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

std::size_t LeadingSpaceLength(std::string_view text) {
  if (text.empty()) return 0;
  char32_t c;
  std::size_t len = DecodeAt(text, 0, c);
  return IsSpace(c) ? len : 0;
}

std::size_t TrailingSpaceLength(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t start = text.size() - 1;
  // Step back over continuation bytes to the start of the last character.
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  char32_t c;
  std::size_t len = DecodeAt(text, start, c);
  return (start + len == text.size() && IsSpace(c)) ? len : 0;
}

std::string_view TrimTrailingSpace(std::string_view text) {
  while (std::size_t len = TrailingSpaceLength(text)) text.remove_suffix(len);
  return text;
}

std::string_view TrimSpace(std::string_view text) {
  // A field between printable ASCII bytes, as nearly every field is, has no space at either end:
  // a space character starts with a blank, a control or a lead byte, and ends with a blank, a
  // control or a continuation byte.
  const auto printable = [](char c) { return c > ' ' && c < '\x7F'; };
  if (!text.empty() && printable(text.front()) && printable(text.back())) return text;
  while (std::size_t len = LeadingSpaceLength(text)) text.remove_prefix(len);
  return TrimTrailingSpace(text);
}

std::optional<double> ParseReal(std::string_view text) {
  text = TrimSpace(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  const char* first = text.data();
  const char* last = first + text.size();
  double value = 0.0;
  auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (end != last) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Beyond the double range: strtod rounds to infinity, zero or a subnormal as IEEE does.
    value = std::strtod(std::string(text).c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  if (std::isnan(value) && text.size() != 3) return std::nullopt;  // "nan(...)" is not a real here
  return negative ? -value : value;
}

WholeText ParseWhole(std::string_view text, std::int64_t& value) {
  text = TrimSpace(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return WholeText::NotWhole;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return WholeText::NotWhole;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Nineteen digits never wrap 64 bits; longer texts (leading zeros, or too large) are read again.
  constexpr std::size_t kDigitsThatFit = 19;
  if (text.size() > kDigitsThatFit &&
      std::from_chars(text.data(), text.data() + text.size(), magnitude).ec == std::errc::result_out_of_range) {
    return WholeText::TooLarge;
  }
  constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(INT64_MAX);
  if (magnitude > kMaxPositive + (negative ? 1 : 0)) return WholeText::TooLarge;
  value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return WholeText::Ok;
}

double ReadReal(std::string_view text, const Place& at, std::string_view what) {
  if (auto value = ParseReal(text)) return *value;
  throw Error(at.Text() + ": " + std::string(what) + " must be a real number, found " + Quoted(text));
}

std::int64_t ReadWhole(std::string_view text, const Place& at, std::string_view what) {
  std::int64_t value = 0;
  switch (ParseWhole(text, value)) {
    case WholeText::Ok: return value;
    case WholeText::TooLarge:
      throw Error(at.Text() + ": " + std::string(what) + " " + Quoted(text) +
                  " is beyond the 64-bit range of whole numbers");
    case WholeText::NotWhole: break;
  }
  throw Error(at.Text() + ": " + std::string(what) + " must be a whole number, found " + Quoted(text));
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace morlan
