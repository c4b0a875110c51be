#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <ostream>
#include <span>

#include "base/Parallel.h"
#include "csv/CsvTable.h"
#include "output/ReplacingFile.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

// Output collects in memory and goes out in chunks of about this size, so writing runs at disk
// speed.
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

// Formats rows of one table into a buffer of its own; several format stretches of rows side by
// side.
class RowFormatter {
 public:
  RowFormatter(const CsvTable& table, const std::vector<ColumnKind>& kinds, const std::vector<std::uint8_t>& quoted,
               std::string_view terminator)
      : table_(table), kinds_(kinds), quoted_(quoted), terminator_(terminator) {}

  std::string& Buffer() { return buffer_; }

  void WriteHeader() {
    const auto& header = table_.header_;
    std::size_t written = 0;
    if (table_.index_) AppendField(written, header[*table_.index_]);
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (c != table_.index_) AppendField(written, header[c]);
    }
    buffer_ += terminator_;
  }

  void WriteRows(std::size_t first, std::size_t last) {
    for (std::size_t r = first; r < last; ++r) WriteRow(table_.rows_[r], TextsOf(r));
  }

 private:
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

  const CsvTable& table_;
  const std::vector<ColumnKind>& kinds_;
  // Which pooled texts need quotes.
  const std::vector<std::uint8_t>& quoted_;
  std::string_view terminator_;
  std::string buffer_;
  std::vector<std::uint32_t> produced_;
};

// Writes one table in one pass: stretches of rows are formatted side by side, each into a buffer
// of its own, and written in order.
class CsvWriter {
 public:
  CsvWriter(const CsvTable& table, std::ostream& out, std::string_view terminator, std::string_view target,
            unsigned threads)
      : table_(table), kinds_(table.Kinds()), out_(out), target_(target) {
    quoted_.resize(table.pool_.Size());
    for (std::uint32_t id = 0; id < quoted_.size(); ++id) quoted_[id] = NeedsQuotes(table.pool_.Text(id));
    for (unsigned k = 0; k < std::max(1u, threads); ++k) formatters_.emplace_back(table, kinds_, quoted_, terminator);
  }

  void Write() {
    formatters_.front().WriteHeader();
    // A stretch of rows fills about a flush of output: padded rows are long.
    const std::size_t rowBytes = table_.header_.size() + 24 * std::min<std::size_t>(table_.header_.size(), 64);
    const std::size_t block = formatters_.size() * std::max<std::size_t>(1, FLUSH_SIZE / rowBytes);
    const std::size_t rows = table_.rows_.size();
    for (std::size_t first = 0; first < rows; first += block) {
      const std::size_t size = std::min(block, rows - first);
      const std::size_t parts = std::min(formatters_.size(), size);
      RunOverStretches(size, parts, [&](std::size_t k, std::size_t begin, std::size_t end) {
        formatters_[k].WriteRows(first + begin, first + end);
      });
      for (std::size_t k = 0; k < parts; ++k) Flush(formatters_[k].Buffer());
    }
    Flush(formatters_.front().Buffer());
    // The stream's own buffer too, so that a full disk is found here and named with the table.
    out_.flush();
    if (!out_) throw Error(std::string(target_) + ": cannot write the table: " + std::strerror(errno));
  }

 private:
  void Flush(std::string& buffer) {
    out_.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (!out_) throw Error(std::string(target_) + ": cannot write the table: " + std::strerror(errno));
    buffer.clear();
  }

  const CsvTable& table_;
  const std::vector<ColumnKind> kinds_;
  std::ostream& out_;
  std::string_view target_;
  std::vector<std::uint8_t> quoted_;
  std::deque<RowFormatter> formatters_;
};

void WriteCsvTable(const CsvTable& table, std::ostream& out, std::string_view terminator, std::string_view target,
                   unsigned threads) {
  CsvWriter(table, out, terminator, target, threads).Write();
}

void WriteCsvTable(const CsvTable& table, ReplacingFile& file, unsigned threads) {
  CsvWriter(table, file.Stream(), "\n", file.Target(), threads).Write();
  file.Commit();
}

void WriteCsvTable(const CsvTable& table, const std::string& fileName) {
  ReplacingFile file(fileName);
  WriteCsvTable(table, file);
}

}  // namespace morlan
