#include <charconv>
#include <cmath>
#include <ostream>

#include "csv/CsvTable.h"
#include "csv/ReplacingFile.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

// Output collects in memory and goes out in chunks of this size, so writing runs at disk speed.
constexpr std::size_t FLUSH_SIZE = std::size_t{1} << 22;

// Decimal exponents written positionally; outside them a real is written d.ddde+XX.
constexpr int POSITIONAL_LOW = -4;
constexpr int POSITIONAL_HIGH = 16;

bool NeedsQuotes(std::string_view text) { return text.find_first_of(",\"\r\n") != std::string_view::npos; }

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendText(std::string& out, std::string_view text) {
  if (NeedsQuotes(text)) {
    AppendQuoted(out, text);
  } else {
    out += text;
  }
}

void AppendWhole(std::string& out, std::int64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// Positional text of the significant digits `digits` (no point) whose first digit stands for
// ten to the power `exponent`.
void AppendPositional(std::string& out, std::string_view digits, int exponent) {
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return;
  }
  const auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= wholeDigits) {
    out += digits;
    out.append(wholeDigits - digits.size(), '0');
    out += ".0";
  } else {
    out += digits.substr(0, wholeDigits);
    out += '.';
    out += digits.substr(wholeDigits);
  }
}

}  // namespace

void AppendReal(std::string& out, double value) {
  if (std::isnan(value)) return;
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // The shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)XX.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e + 2, text.data() + text.size(), exponent);
  if (text[e + 1] == '-') exponent = -exponent;
  if (exponent < POSITIONAL_LOW || exponent >= POSITIONAL_HIGH) {
    out += text;
    return;
  }
  char digits[20];
  std::size_t count = 0;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits[count++] = c;
  }
  AppendPositional(out, std::string_view(digits, count), exponent);
}

std::string FormatReal(double value) {
  std::string text;
  AppendReal(text, value);
  return text;
}

// Writes one table in one pass through a large buffer.
class CsvWriter {
 public:
  CsvWriter(const CsvTable& table, std::ostream& out, std::string_view terminator, std::string_view target)
      : table_(table), out_(out), terminator_(terminator), target_(target) {
    buffer_.reserve(FLUSH_SIZE + FLUSH_SIZE / 4);
    const std::size_t entries = table.textEnds_.size() - 1;
    dictionaryQuoted_.resize(entries);
    for (std::uint32_t id = 0; id < entries; ++id) dictionaryQuoted_[id] = NeedsQuotes(table.DictionaryText(id));
  }

  void Write() {
    WriteHeader();
    for (const CsvRow& row : table_.rows_) {
      WriteRow(row);
      if (buffer_.size() >= FLUSH_SIZE) Flush();
    }
    Flush();
  }

 private:
  void WriteHeader() {
    const auto& header = table_.header_;
    std::size_t written = 0;
    if (table_.index_) AppendField(written, header[*table_.index_]);
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (c != table_.index_) AppendField(written, header[c]);
    }
    buffer_ += terminator_;
  }

  void AppendField(std::size_t& written, std::string_view text) {
    if (written++ > 0) buffer_ += ',';
    AppendText(buffer_, text);
  }

  // The index cell, the other stored cells in column order, then one comma for each padding
  // cell, appended in one go.
  void WriteRow(const CsvRow& row) {
    const std::size_t cellCount = row.Cells.size();
    const auto index = table_.index_;
    std::size_t written = 0;
    if (index) {
      ++written;
      AppendStoredCell(row, *index);
    }
    for (std::size_t c = 0; c < cellCount; ++c) {
      if (c == index) continue;
      if (written++ > 0) buffer_ += ',';
      AppendCell(row.Cells[c], table_.kinds_[c]);
    }
    for (std::size_t t = 0; t < row.Texts.size(); ++t) {
      if (cellCount + t == index) continue;
      if (written++ > 0) buffer_ += ',';
      AppendDictionaryText(row.Texts[t]);
    }
    const std::size_t width = table_.header_.size();
    if (written == 0 && width > 0) written = 1;
    buffer_.append(width - written, ',');
    buffer_ += terminator_;
  }

  void AppendStoredCell(const CsvRow& row, std::size_t column) {
    if (column < row.Cells.size()) {
      AppendCell(row.Cells[column], table_.kinds_[column]);
    } else if (column < row.Size()) {
      AppendDictionaryText(row.Texts[column - row.Cells.size()]);
    }
  }

  void AppendCell(const Cell& cell, ColumnKind kind) {
    switch (cell.index()) {
      case 0:
        break;
      case 1: {
        const auto value = std::get<std::int64_t>(cell);
        if (kind == ColumnKind::Real) {
          AppendReal(buffer_, static_cast<double>(value));
        } else {
          AppendWhole(buffer_, value);
        }
        break;
      }
      case 2:
        AppendReal(buffer_, std::get<double>(cell));
        break;
      default:
        AppendText(buffer_, std::get<std::string>(cell));
        break;
    }
  }

  void AppendDictionaryText(std::uint32_t id) {
    const std::string_view text = table_.DictionaryText(id);
    if (dictionaryQuoted_[id]) {
      AppendQuoted(buffer_, text);
    } else {
      buffer_ += text;
    }
  }

  void Flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    if (!out_) throw Error(std::string(target_) + ": cannot write the table");
    buffer_.clear();
  }

  const CsvTable& table_;
  std::ostream& out_;
  std::string_view terminator_;
  std::string_view target_;
  std::string buffer_;
  std::vector<bool> dictionaryQuoted_;
};

void WriteCsvTable(const CsvTable& table, std::ostream& out, std::string_view terminator) {
  CsvWriter(table, out, terminator, "the output stream").Write();
}

void WriteCsvTable(const CsvTable& table, const std::string& fileName) {
  ReplacingFile file(fileName);
  CsvWriter(table, file.Stream(), "\n", fileName).Write();
  file.Commit();
}

}  // namespace morlan
