#include <cerrno>
#include <charconv>
#include <cstring>
#include <ostream>
#include <span>

#include "csv/CsvTable.h"
#include "csv/ReplacingFile.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

// Output collects in memory and goes out in chunks of this size, so writing runs at disk speed.
constexpr std::size_t FLUSH_SIZE = std::size_t{1} << 20;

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

}  // namespace

// Writes one table in one pass through a large buffer.
class CsvWriter {
 public:
  CsvWriter(const CsvTable& table, std::ostream& out, std::string_view terminator, std::string_view target)
      : table_(table), kinds_(table.Kinds()), out_(out), terminator_(terminator), target_(target) {
    buffer_.reserve(FLUSH_SIZE + FLUSH_SIZE / 4);
    quoted_.resize(table.pool_.Size());
    for (std::uint32_t id = 0; id < quoted_.size(); ++id) quoted_[id] = NeedsQuotes(table.pool_.Text(id));
  }

  void Write() {
    WriteHeader();
    for (std::size_t r = 0; r < table_.rows_.size(); ++r) {
      WriteRow(table_.rows_[r], TextsOf(r));
      if (buffer_.size() >= FLUSH_SIZE) Flush();
    }
    Flush();
    // The stream's own buffer too, so that a full disk is found here and named with the table.
    out_.flush();
    if (!out_) throw Error(std::string(target_) + ": cannot write the table: " + std::strerror(errno));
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

  // The row's pooled texts: stored, or given by the table's producer now.
  std::span<const std::uint32_t> TextsOf(std::size_t r) {
    const CsvTable::Row& row = table_.rows_[r];
    if (row.Produced == 0) return std::span(table_.pooled_).subspan(row.FirstPooled, row.Pooled);
    produced_.clear();
    table_.producer_(r, produced_);
    if (produced_.size() != row.Produced) {
      throw Error("cannot write a table: row " + std::to_string(r) + " was to get " + std::to_string(row.Produced) +
                  " texts but was given " + std::to_string(produced_.size()));
    }
    return produced_;
  }

  // The index cell, the other stored cells in column order, then one comma for each padding
  // cell, appended in one go.
  void WriteRow(const CsvTable::Row& row, std::span<const std::uint32_t> texts) {
    const std::size_t cellCount = row.Cells;
    const auto index = table_.index_;
    std::size_t written = 0;
    if (index) {
      ++written;
      AppendStoredCell(row, texts, *index);
    }
    for (std::size_t c = 0; c < cellCount; ++c) {
      if (c == index) continue;
      if (written++ > 0) buffer_ += ',';
      AppendCell(table_.StoredCell(row.FirstCell + c), kinds_[c]);
    }
    if (index && *index >= cellCount && *index < cellCount + texts.size()) {
      const std::size_t skipped = *index - cellCount;
      AppendPooledTexts(texts.first(skipped), written);
      AppendPooledTexts(texts.subspan(skipped + 1), written);
    } else {
      AppendPooledTexts(texts, written);
    }
    const std::size_t width = table_.header_.size();
    if (written == 0 && width > 0) written = 1;
    buffer_.append(width - written, ',');
    buffer_ += terminator_;
  }

  void AppendStoredCell(const CsvTable::Row& row, std::span<const std::uint32_t> texts, std::size_t column) {
    if (column < row.Cells) {
      AppendCell(table_.StoredCell(row.FirstCell + column), kinds_[column]);
    } else if (column < row.Size()) {
      AppendPooledText(texts[column - row.Cells]);
    }
  }

  // A whole number in a real column is written as the double of the same value.
  void AppendCell(CellView cell, ColumnKind kind) {
    std::visit(Overloaded{[](std::monostate) {},
                          [&](std::int64_t value) {
                            if (kind == ColumnKind::Real) {
                              AppendReal(buffer_, static_cast<double>(value));
                            } else {
                              AppendWhole(buffer_, value);
                            }
                          },
                          [&](double value) { AppendReal(buffer_, value); },
                          [&](std::string_view text) { AppendText(buffer_, text); }},
               cell);
  }

  void AppendPooledText(std::uint32_t id) {
    const std::string_view text = table_.pool_.Text(id);
    if (quoted_[id]) {
      AppendQuoted(buffer_, text);
    } else {
      buffer_ += text;
    }
  }

  // Pooled texts, each after a comma (but the row's first field). Texts pooled one after another
  // lie in the pool with commas between them: unless one needs quotes, such a run is copied whole.
  // A clade's names, pooled in name order, come in runs of this kind.
  void AppendPooledTexts(std::span<const std::uint32_t> texts, std::size_t& written) {
    for (std::size_t at = 0; at < texts.size();) {
      std::size_t end = at + 1;
      while (end < texts.size() && texts[end] == texts[end - 1] + 1) ++end;
      AppendPooledRun(texts[at], end - at, written);
      at = end;
    }
  }

  void AppendPooledRun(std::uint32_t first, std::size_t count, std::size_t& written) {
    if (std::memchr(&quoted_[first], 1, count) != nullptr) {
      for (std::uint32_t id = first; id < first + count; ++id) {
        if (written++ > 0) buffer_ += ',';
        AppendPooledText(id);
      }
      return;
    }
    if (written > 0) buffer_ += ',';
    buffer_ += table_.pool_.Run(first, count);
    written += count;
  }

  void Flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    if (!out_) throw Error(std::string(target_) + ": cannot write the table: " + std::strerror(errno));
    buffer_.clear();
  }

  const CsvTable& table_;
  const std::vector<ColumnKind> kinds_;
  std::ostream& out_;
  std::string_view terminator_;
  std::string_view target_;
  std::string buffer_;
  // Which pooled texts need quotes.
  std::vector<std::uint8_t> quoted_;
  std::vector<std::uint32_t> produced_;
};

void WriteCsvTable(const CsvTable& table, std::ostream& out, std::string_view terminator, std::string_view target) {
  CsvWriter(table, out, terminator, target).Write();
}

void WriteCsvTable(const CsvTable& table, ReplacingFile& file) {
  CsvWriter(table, file.Stream(), "\n", file.Target()).Write();
  file.Commit();
}

void WriteCsvTable(const CsvTable& table, const std::string& fileName) {
  ReplacingFile file(fileName);
  WriteCsvTable(table, file);
}

}  // namespace morlan
