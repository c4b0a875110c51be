#include <algorithm>
#include <cstring>
#include <optional>

#include "csv/ParsedTable.h"
#include "text/KeyedHash.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

// What a field's text can be read as; a column is read as the widest class of its fields.
enum class FieldClass : std::uint8_t { None, Whole, Real, Text, Empty };

FieldClass ClassOf(std::string_view text) {
  if (text.empty()) return FieldClass::Empty;
  std::int64_t value = 0;
  switch (ParseWhole(text, value)) {
    case WholeText::Ok: return FieldClass::Whole;
    case WholeText::TooLarge: return FieldClass::Real;
    case WholeText::NotWhole: break;
  }
  return ParseReal(text) ? FieldClass::Real : FieldClass::Text;
}

struct ColumnFields {
  FieldClass Widest = FieldClass::None;
  bool Empty = false;
};

ColumnKind KindOf(const ColumnFields& column) {
  switch (column.Widest) {
    case FieldClass::Whole: return column.Empty ? ColumnKind::Real : ColumnKind::Whole;
    case FieldClass::Real: return ColumnKind::Real;
    default: return ColumnKind::Text;
  }
}

Cell ConvertFileText(std::string_view text, ColumnKind kind) {
  if (text.empty()) return std::monostate{};
  if (kind == ColumnKind::Whole) {
    std::int64_t value = 0;
    if (ParseWhole(text, value) == WholeText::Ok) return value;
  } else if (kind == ColumnKind::Real) {
    if (auto value = ParseReal(text)) return *value;
  }
  return std::string(text);
}

bool EndsField(char c) { return c == ',' || c == '\n' || c == '\r'; }

// Line ends inside a quoted field: LF, CR LF and a lone CR count once each.
std::size_t CountLineEnds(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++count;
  }
  return count;
}

constexpr std::uint64_t EIGHT_COMMAS = 0x2C2C2C2C2C2C2C2CULL;

}  // namespace

// The texts of a table's pool, for the index that finds them by content.
struct PoolText {
  const TextPool* Pool;
  std::string_view operator()(std::uint32_t id) const { return Pool->Text(id); }
};

// Splits a file's text into records and fields. Every distinct field text is stored once in
// the table's pool; a row keeps the numbers of its fields up to its last non-empty one, so the
// commas that pad short rows cost nothing but the scan.
class CsvReader {
 public:
  explicit CsvReader(const InputText& input) : text_(input.Text()) {
    table_.source_ = input.Name();
    // Distinct texts never outgrow the file: one allocation holds them all.
    texts().Reserve(text_.size());
    Intern({});
  }

  ParsedTable Read() {
    if (!SkipBlankLines()) throw Error(table_.source_ + ": no header row; the file holds no records");
    ReadRecord();
    ReadHeader();
    while (SkipBlankLines()) {
      ReadRecord();
      AddRow();
    }
    Finish();
    return std::move(table_);
  }

 private:
  bool SkipBlankLines() {
    while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) EndLine();
    return pos_ < text_.size();
  }

  void EndLine() {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }

  // Reads the record at pos_ into fields_ and fieldCount_, and steps past its line end.
  void ReadRecord() {
    recordLine_ = line_;
    fields_.clear();
    fieldCount_ = 0;
    for (;;) {
      fieldCount_ += SkipCommaRun();
      const std::string_view field = ReadField();
      const std::size_t column = fieldCount_++;
      if (!field.empty() && column < maxFields_) StoreField(column, field);
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size()) EndLine();
      return;
    }
  }

  // Each comma at the start of a field ends an empty field; the padding of short rows is
  // such a run, skipped eight bytes at a time.
  std::size_t SkipCommaRun() {
    const std::size_t start = pos_;
    std::uint64_t word = 0;
    while (pos_ + 8 <= text_.size()) {
      std::memcpy(&word, text_.data() + pos_, 8);
      if (word != EIGHT_COMMAS) break;
      pos_ += 8;
    }
    while (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
    return pos_ - start;
  }

  std::string_view ReadField() {
    if (pos_ < text_.size() && text_[pos_] == '"') return ReadQuotedField();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !EndsField(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  std::string_view ReadQuotedField() {
    const std::size_t fieldLine = line_;
    bool unescaped = false;
    std::size_t start = ++pos_;
    for (;;) {
      const void* found = std::memchr(text_.data() + pos_, '"', text_.size() - pos_);
      if (!found) throw Error(Place{table_.source_, fieldLine}.Text() + ": a quoted field never closes");
      const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
      line_ += CountLineEnds(text_.substr(pos_, quote - pos_));
      if (quote + 1 < text_.size() && text_[quote + 1] == '"') {
        if (!unescaped) unquoted_.clear();
        unescaped = true;
        unquoted_.append(text_.substr(start, quote + 1 - start));
        start = pos_ = quote + 2;
        continue;
      }
      pos_ = quote + 1;
      if (pos_ < text_.size() && !EndsField(text_[pos_])) {
        throw Error(Place{table_.source_, line_}.Text() + ": text after the closing quote of a field");
      }
      if (!unescaped) return text_.substr(start, quote - start);
      unquoted_.append(text_.substr(start, quote - start));
      return unquoted_;
    }
  }

  void StoreField(std::size_t column, std::string_view text) {
    fields_.resize(column, EMPTY_TEXT);
    fields_.push_back(Intern(text));
  }

  TextPool& texts() { return table_.fields_->Texts; }

  std::uint32_t Intern(std::string_view text) {
    const std::uint64_t hash = KeyedHash(text);
    if (auto id = ids_.Find(text, hash)) return *id;
    const std::uint32_t id = texts().Add(text);
    ids_.Add(id, hash);
    classes_.push_back(ClassOf(text));
    return id;
  }

  void ReadHeader() {
    for (std::uint32_t id : fields_) table_.header_.emplace_back(texts().Text(id));
    table_.header_.resize(fieldCount_);
    maxFields_ = fieldCount_;
    columns_.resize(fieldCount_);
    shortest_ = fieldCount_;
  }

  void AddRow() {
    if (fieldCount_ > maxFields_) {
      throw Error(Place{table_.source_, recordLine_}.Text() + ": record has " + std::to_string(fieldCount_) +
                  " fields; the header has " + std::to_string(maxFields_));
    }
    for (std::size_t c = 0; c < fields_.size(); ++c) {
      const FieldClass field = classes_[fields_[c]];
      if (field == FieldClass::Empty) {
        columns_[c].Empty = true;
      } else {
        columns_[c].Widest = std::max(columns_[c].Widest, field);
      }
    }
    shortest_ = std::min(shortest_, fields_.size());
    table_.fields_->Rows.push_back(fields_);
    table_.lines_.push_back(recordLine_);
  }

  void Finish() {
    for (std::size_t c = shortest_; c < columns_.size(); ++c) columns_[c].Empty = true;
    table_.kinds_.reserve(columns_.size());
    for (const ColumnFields& column : columns_) table_.kinds_.push_back(KindOf(column));
    texts().ShrinkToFit();
    table_.fields_->Rows.shrink_to_fit();
    table_.lines_.shrink_to_fit();
  }

  static constexpr std::uint32_t EMPTY_TEXT = 0;

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t recordLine_ = 1;
  ParsedTable table_;
  TextIndex<PoolText> ids_{PoolText{&table_.fields_->Texts}};
  std::vector<FieldClass> classes_;
  std::vector<std::uint32_t> fields_;
  std::size_t fieldCount_ = 0;
  std::size_t maxFields_ = static_cast<std::size_t>(-1);
  std::vector<ColumnFields> columns_;
  std::size_t shortest_ = 0;
  std::string unquoted_;
};

ParsedTable ReadCsvTable(const std::string& fileName) { return ReadCsvTable(InputText::ReadFile(fileName)); }

ParsedTable ReadCsvTable(const InputText& input) { return CsvReader(input).Read(); }

std::optional<std::size_t> ParsedTable::FindColumn(std::string_view name) const {
  auto it = std::find(header_.begin(), header_.end(), name);
  if (it == header_.end()) return std::nullopt;
  return static_cast<std::size_t>(it - header_.begin());
}

std::size_t ParsedTable::ColumnIndex(std::string_view name) const {
  if (auto column = FindColumn(name)) return *column;
  throw Error(source_ + " has no column \"" + std::string(name) + "\"");
}

Cell ParsedTable::At(std::size_t row, std::size_t column) const {
  return ConvertFileText(Text(row, column), kinds_.at(column));
}

std::vector<Cell> ParsedTable::Column(std::string_view name) const {
  const std::size_t column = ColumnIndex(name);
  std::vector<Cell> cells;
  cells.reserve(RowCount());
  for (std::size_t row = 0; row < RowCount(); ++row) cells.push_back(At(row, column));
  return cells;
}

std::string_view ParsedTable::Text(std::size_t row, std::size_t column) const { return fields_->Text(row, column); }

void ParsedTable::KeyBy(std::string_view column) {
  const std::size_t keyColumn = ColumnIndex(column);
  auto rowPlace = [&](std::size_t row) { return Place{source_, lines_[row]}.Text(); };
  keys_.emplace(KeyOfRow{fields_.get(), keyColumn});
  keys_->Reserve(RowCount());
  for (std::size_t row = 0; row < RowCount(); ++row) {
    const std::string_view key = Text(row, keyColumn);
    if (key.empty()) throw Error(rowPlace(row) + ": no key in column \"" + std::string(column) + "\"");
    const std::uint64_t hash = KeyedHash(key);
    if (auto earlier = keys_->Find(key, hash)) {
      throw Error(rowPlace(row) + ": key " + Quoted(key) + " of column \"" + std::string(column) +
                  "\" stands twice (also at " + rowPlace(*earlier) + ")");
    }
    keys_->Add(static_cast<std::uint32_t>(row), hash);
  }
}

std::optional<std::size_t> ParsedTable::FindRow(std::string_view key) const {
  if (!keys_) return std::nullopt;
  return keys_->Find(key);
}

}  // namespace morlan
