#include <algorithm>
#include <optional>
#include <cstring>

#include "csv/CsvTable.h"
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

// Finds a text among those already in a table's dictionary. Open addressing over one 64-bit
// slot per entry (the hash's high half beside the text's index), so a lookup touches one
// cache line and the dictionary only on a likely match.
class TextIndex {
 public:
  explicit TextIndex(const CsvTable& table) : table_(table), slots_(1024, 0) {}

  std::optional<std::uint32_t> Find(std::string_view text, std::size_t hash) const {
    const std::uint64_t tag = TagOf(hash);
    for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) return std::nullopt;
      const auto id = static_cast<std::uint32_t>(slot);
      if ((slot >> 32) == tag && table_.DictionaryText(id) == text) return id;
    }
  }

  void Add(std::uint32_t id, std::size_t hash) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    Place(id, hash);
    ++count_;
  }

 private:
  static std::uint64_t TagOf(std::size_t hash) { return (static_cast<std::uint64_t>(hash) >> 32) | 1; }
  std::size_t Mask() const { return slots_.size() - 1; }

  void Place(std::uint32_t id, std::size_t hash) {
    std::size_t i = hash & Mask();
    while (slots_[i] != 0) i = (i + 1) & Mask();
    slots_[i] = (TagOf(hash) << 32) | id;
  }

  void Grow() {
    std::vector<std::uint64_t> old(2 * slots_.size(), 0);
    old.swap(slots_);
    for (std::uint64_t slot : old) {
      if (slot == 0) continue;
      const auto id = static_cast<std::uint32_t>(slot);
      Place(id, std::hash<std::string_view>{}(table_.DictionaryText(id)));
    }
  }

  const CsvTable& table_;
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

// Splits a file's text into records and fields. Every distinct field text is stored once in
// the table's dictionary; a row keeps the indices of its fields up to its last non-empty one,
// so the commas that pad short rows cost nothing but the scan.
class CsvReader {
 public:
  CsvReader(std::string_view text, const std::string& fileName) : text_(text) {
    table_.source_ = fileName;
    table_.read_ = true;
    // Distinct texts never outgrow the file: one allocation holds them all.
    table_.texts_.reserve(text.size());
    Intern({});
  }

  CsvTable Read() {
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
      if (!found) throw Error(Where(table_.source_, fieldLine) + ": a quoted field never closes");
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
        throw Error(Where(table_.source_, line_) + ": text after the closing quote of a field");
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

  std::uint32_t Intern(std::string_view text) {
    const std::size_t hash = std::hash<std::string_view>{}(text);
    if (auto id = ids_.Find(text, hash)) return *id;
    const std::uint32_t id = table_.AddText(text);
    ids_.Add(id, hash);
    classes_.push_back(ClassOf(text));
    return id;
  }

  void ReadHeader() {
    for (std::uint32_t id : fields_) table_.header_.emplace_back(table_.DictionaryText(id));
    table_.header_.resize(fieldCount_);
    maxFields_ = fieldCount_;
    columns_.resize(fieldCount_);
    shortest_ = fieldCount_;
  }

  void AddRow() {
    if (fieldCount_ > maxFields_) {
      throw Error(Where(table_.source_, recordLine_) + ": record has " + std::to_string(fieldCount_) +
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
    table_.rows_.push_back(CsvRow{{}, fields_});
    table_.lines_.push_back(recordLine_);
  }

  void Finish() {
    for (std::size_t c = shortest_; c < columns_.size(); ++c) columns_[c].Empty = true;
    table_.kinds_.reserve(columns_.size());
    for (const ColumnFields& column : columns_) table_.kinds_.push_back(KindOf(column));
    table_.texts_.shrink_to_fit();
    table_.textEnds_.shrink_to_fit();
    table_.rows_.shrink_to_fit();
    table_.lines_.shrink_to_fit();
  }

  static constexpr std::uint32_t EMPTY_TEXT = 0;

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t recordLine_ = 1;
  CsvTable table_;
  TextIndex ids_{table_};
  std::vector<FieldClass> classes_;
  std::vector<std::uint32_t> fields_;
  std::size_t fieldCount_ = 0;
  std::size_t maxFields_ = static_cast<std::size_t>(-1);
  std::vector<ColumnFields> columns_;
  std::size_t shortest_ = 0;
  std::string unquoted_;
};

CsvTable ReadCsvTable(const std::string& fileName) {
  InputFile file(fileName);
  RequireUtf8(file.Text(), fileName);
  return CsvReader(file.Text(), fileName).Read();
}

}  // namespace morlan
