#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <variant>

#include "base/KeyedHash.h"
#include "csv/ParsedTable.h"
#include "text/TextInput.h"
#include "text/TextPieces.h"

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

// Where the run of commas from `pos` ends in `text`. The padding of a report's short rows is such
// runs, gigabytes of them.
std::size_t CommaRunEnd(std::string_view text, std::size_t pos) {
  pos = WordRunEnd(text, pos, [](std::uint64_t word) { return word ^ 0x2C2C2C2C2C2C2C2CULL; });
  while (pos < text.size() && text[pos] == ',') ++pos;
  return pos;
}

std::size_t FieldEnd(std::string_view text, std::size_t pos) {
  while (pos < text.size() && !EndsField(text[pos])) ++pos;
  return pos;
}

}  // namespace

// The texts of a table's pool, for the index that finds them by content.
struct PoolText {
  const TextPool* Pool;
  std::string_view operator()(std::uint32_t id) const { return Pool->Text(id); }
};

// Splits a file's text into records and fields. Every distinct field text is stored once in
// the table's pool; a row keeps the numbers of its fields up to its last non-empty one, so the
// commas that pad short rows cost nothing but the scan. The text comes in pieces (TextPieces):
// text_ is the piece in hand, pos_ and field_ offsets in it.
class CsvReader {
 public:
  explicit CsvReader(const InputText& input, const std::vector<std::string_view>* keep = nullptr,
                     LeadingColumnsDigest* digest = nullptr)
      : pieces_(input), text_(pieces_.From(0)), keep_(keep), digest_(digest) {
    table_.source_ = input.Name();
    // Distinct texts never outgrow the file: one allocation holds them all. Only its touched
    // pages are resident, so a reader that keeps a few columns of a large file pays for those.
    texts().Reserve(input.Text().size());
    Intern({});
  }

  ParsedTable Read() {
    try {
      return ReadRecords();
    } catch (const Error&) {
      // An invalid byte anywhere in the file is its first fault.
      pieces_.PassRest();
      throw;
    }
  }

 private:
  ParsedTable ReadRecords() {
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

  bool SkipBlankLines() {
    while (Has() && (text_[pos_] == '\n' || text_[pos_] == '\r')) EndLine();
    return Has();
  }

  // Whether the text goes on at pos_ + ahead, reading on when the piece in hand ends first. The
  // piece is kept from field_ on, so the field being read stays whole.
  bool Has(std::size_t ahead = 0) {
    while (pos_ + ahead >= text_.size()) {
      if (!ReadOn()) return false;
    }
    return true;
  }

  bool ReadOn() {
    const std::size_t had = text_.size() - field_;
    base_ += field_;
    pos_ -= field_;
    field_ = 0;
    text_ = pieces_.From(base_);
    return text_.size() > had;
  }

  void EndLine() {
    field_ = pos_;
    if (text_[pos_] == '\r' && Has(1) && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }

  // Reads the record at pos_ into fields_ and fieldCount_, and steps past its line end.
  void ReadRecord() {
    recordLine_ = line_;
    fields_.clear();
    if (table_.kept_) fields_.resize(table_.kept_->size(), EMPTY_TEXT);
    nextKept_ = 0;
    fieldCount_ = 0;
    for (;;) {
      fieldCount_ += SkipCommaRun();
      const std::string_view field = ReadField();
      const std::size_t column = fieldCount_++;
      if (!field.empty() && column < maxFields_) StoreField(column, field);
      if (!field.empty() && column < digestWidth_) AddToDigest(column, field);
      if (Has() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (Has()) EndLine();
      return;
    }
  }

  // Each comma at the start of a field ends an empty field.
  std::size_t SkipCommaRun() {
    std::size_t count = 0;
    do {
      const std::size_t start = pos_;
      pos_ = CommaRunEnd(text_, pos_);
      count += pos_ - start;
      field_ = pos_;
    } while (pos_ == text_.size() && ReadOn());
    return count;
  }

  std::string_view ReadField() {
    field_ = pos_;
    if (Has() && text_[pos_] == '"') return ReadQuotedField();
    do {
      pos_ = FieldEnd(text_, pos_);
    } while (pos_ == text_.size() && ReadOn());
    return text_.substr(field_, pos_ - field_);
  }

  // field_ is where the field's text not yet copied to unquoted_ begins.
  std::string_view ReadQuotedField() {
    const std::size_t fieldLine = line_;
    bool unescaped = false;
    field_ = ++pos_;
    for (;;) {
      const void* found = std::memchr(text_.data() + pos_, '"', text_.size() - pos_);
      if (!found) {
        // A CR at the piece's end is counted with the LF that may follow it.
        const std::size_t end = text_.size() - (text_.ends_with('\r') && text_.size() > pos_ ? 1 : 0);
        line_ += CountLineEnds(text_.substr(pos_, end - pos_));
        pos_ = end;
        if (!ReadOn()) throw Error(Place{table_.source_, fieldLine}.Text() + ": a quoted field never closes");
        continue;
      }
      const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
      line_ += CountLineEnds(text_.substr(pos_, quote - pos_));
      pos_ = quote;
      if (Has(1) && text_[pos_ + 1] == '"') {
        if (!unescaped) unquoted_.clear();
        unescaped = true;
        unquoted_.append(text_.substr(field_, pos_ + 1 - field_));
        field_ = pos_ += 2;
        continue;
      }
      const std::size_t end = pos_++ - field_;
      if (Has() && !EndsField(text_[pos_])) {
        throw Error(Place{table_.source_, line_}.Text() + ": text after the closing quote of a field");
      }
      if (!unescaped) return text_.substr(field_, end);
      unquoted_.append(text_.substr(field_, end));
      return unquoted_;
    }
  }

  // A field of a kept column; all fields before the header is read, and all of every column
  // when the table keeps every column.
  void StoreField(std::size_t column, std::string_view text) {
    if (!table_.kept_) {
      fields_.resize(column, EMPTY_TEXT);
      fields_.push_back(Intern(text));
      return;
    }
    const auto& kept = *table_.kept_;
    while (nextKept_ < kept.size() && kept[nextKept_] < column) ++nextKept_;
    if (nextKept_ < kept.size() && kept[nextKept_] == column) fields_[nextKept_] = Add(text);
  }

  TextPool& texts() { return table_.fields_->Texts; }

  // A text stored once however often it stands: the taxa columns repeat the same names.
  std::uint32_t Intern(std::string_view text) {
    const std::uint64_t hash = KeyedHash(text);
    if (auto id = ids_.Find(text, hash)) return *id;
    const std::uint32_t id = Add(text);
    ids_.Add(id, hash);
    return id;
  }

  // A text stored as it comes: the kept columns of a report (clade keys, Z values) seldom
  // repeat, so looking for an earlier copy costs more than it saves.
  std::uint32_t Add(std::string_view text) {
    classes_.push_back(ClassOf(text));
    return texts().Add(text);
  }

  void ReadHeader() {
    table_.titles_ = fields_;
    table_.width_ = fieldCount_;
    maxFields_ = fieldCount_;
    if (keep_) KeepColumns(*keep_);
    shortest_ = fieldCount_;
    if (digest_) DigestHeader();
  }

  void DigestHeader() {
    const std::vector<std::string_view>& stop = digest_->Stop;
    digestHash_.emplace();
    digestWidth_ = table_.width_;
    for (std::size_t column = 0; column < table_.width_; ++column) {
      if (std::find(stop.begin(), stop.end(), table_.Title(column)) != stop.end()) {
        digestWidth_ = column;
        break;
      }
    }
    for (std::size_t column = 0; column < digestWidth_; ++column) {
      if (!table_.Title(column).empty()) AddToDigest(column, table_.Title(column));
    }
    EndDigestRecord();
  }

  // A field as its column and length, then its text: the entries of a record cannot run together,
  // and an empty field is one that is not there. One hash update per record keeps the digest at
  // the speed of reading.
  void AddToDigest(std::size_t column, std::string_view text) {
    const std::size_t head[2] = {column, text.size()};
    digestRecord_.append(reinterpret_cast<const char*>(head), sizeof head);
    digestRecord_.append(text);
  }

  // A column no field has ends the record.
  void EndDigestRecord() {
    AddToDigest(static_cast<std::size_t>(-1), {});
    digestHash_->Add(digestRecord_);
    digestRecord_.clear();
  }

  void KeepColumns(const std::vector<std::string_view>& titles) {
    std::vector<std::size_t> kept;
    for (std::string_view title : titles) {
      if (auto column = table_.FindColumn(title)) kept.push_back(*column);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    columns_.resize(kept.size());
    table_.kept_ = std::move(kept);
  }

  void AddRow() {
    if (fieldCount_ > maxFields_) {
      throw Error(Place{table_.source_, recordLine_}.Text() + ": record has " + std::to_string(fieldCount_) +
                  " fields; the header has " + std::to_string(maxFields_));
    }
    if (fields_.size() > columns_.size()) columns_.resize(fields_.size());
    for (std::size_t c = 0; c < fields_.size(); ++c) {
      const FieldClass field = classes_[fields_[c]];
      if (field == FieldClass::Empty) {
        columns_[c].Empty = true;
      } else {
        columns_[c].Widest = std::max(columns_[c].Widest, field);
      }
    }
    shortest_ = std::min(shortest_, fields_.size());
    auto& stored = *table_.fields_;
    stored.Ids.insert(stored.Ids.end(), fields_.begin(), fields_.end());
    stored.Starts.push_back(stored.Ids.size());
    table_.lines_.push_back(recordLine_);
    if (digest_) EndDigestRecord();
  }

  void Finish() {
    if (digest_) digest_->Value = digestHash_->Value();
    for (std::size_t c = shortest_; c < columns_.size(); ++c) columns_[c].Empty = true;
    table_.kinds_.reserve(columns_.size());
    for (const ColumnFields& column : columns_) table_.kinds_.push_back(KindOf(column));
    texts().ShrinkToFit();
    table_.fields_->Ids.shrink_to_fit();
    table_.fields_->Starts.shrink_to_fit();
    table_.lines_.shrink_to_fit();
  }

  static constexpr std::uint32_t EMPTY_TEXT = 0;

  TextPieces pieces_;
  std::string_view text_;
  const std::vector<std::string_view>* keep_;
  std::size_t nextKept_ = 0;
  // The leading columns' digest, when asked for: how many columns it takes (none before the
  // header is read), the hash, and the current record's entries.
  LeadingColumnsDigest* digest_;
  std::size_t digestWidth_ = 0;
  std::optional<KeyedLongHash> digestHash_;
  std::string digestRecord_;
  // Where text_ begins in the whole text, and the offsets in text_ of the next byte and of the
  // field being read.
  std::size_t base_ = 0;
  std::size_t pos_ = 0;
  std::size_t field_ = 0;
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

// A table keeps copies of the texts it holds, so its file is read once, in pieces, checked as read.
ParsedTable ReadCsvTable(const std::string& fileName) {
  return ReadCsvTable(InputText::ReadFile(fileName, Utf8::CheckAsRead, Pages::Window));
}

ParsedTable ReadCsvTable(const std::string& fileName, const std::vector<std::string_view>& keep) {
  return ReadCsvTable(InputText::ReadFile(fileName, Utf8::CheckAsRead, Pages::Window), keep);
}

ParsedTable ReadCsvTable(const InputText& input) { return CsvReader(input).Read(); }

ParsedTable ReadCsvTable(const InputText& input, const std::vector<std::string_view>& keep) {
  return CsvReader(input, &keep).Read();
}

ParsedTable ReadCsvTable(const InputText& input, const std::vector<std::string_view>& keep,
                         LeadingColumnsDigest& digest) {
  return CsvReader(input, &keep, &digest).Read();
}

std::string_view ParsedTable::Title(std::size_t column) const {
  return column < titles_.size() ? fields_->Texts.Text(titles_[column]) : std::string_view();
}

std::optional<std::size_t> ParsedTable::FindColumn(std::string_view name) const {
  for (std::size_t column = 0; column < titles_.size(); ++column) {
    if (Title(column) == name) return column;
  }
  // The titles past the last stored one are all empty.
  if (name.empty() && titles_.size() < width_) return titles_.size();
  return std::nullopt;
}

std::size_t ParsedTable::Slot(std::size_t column) const {
  if (!kept_) return column;
  auto it = std::lower_bound(kept_->begin(), kept_->end(), column);
  if (it == kept_->end() || *it != column) {
    throw Error(source_ + ": column \"" + std::string(Title(column)) + "\" was not kept when the table was read");
  }
  return static_cast<std::size_t>(it - kept_->begin());
}

double ParsedTable::Number(std::size_t row, std::size_t column) const {
  const Cell cell = At(row, column);
  if (const auto* whole = std::get_if<std::int64_t>(&cell)) return static_cast<double>(*whole);
  if (const auto* real = std::get_if<double>(&cell)) return *real;
  if (std::holds_alternative<std::monostate>(cell)) return std::numeric_limits<double>::quiet_NaN();
  throw Error(Place{source_, Line(row)}.Text() + ": \"" + std::string(Title(column)) + "\" must be a number, found " +
              Quoted(std::get<std::string>(cell)));
}

std::size_t ParsedTable::ColumnIndex(std::string_view name) const {
  if (auto column = FindColumn(name)) return *column;
  throw Error(source_ + " has no column \"" + std::string(name) + "\"");
}

ColumnKind ParsedTable::Kind(std::size_t column) const {
  if (column >= width_)
    throw Error(source_ + ": no column " + std::to_string(column + 1) + " in a table of " + std::to_string(width_));
  const std::size_t slot = Slot(column);
  return slot < kinds_.size() ? kinds_[slot] : ColumnKind::Text;
}

Cell ParsedTable::At(std::size_t row, std::size_t column) const {
  return ConvertFileText(Text(row, column), Kind(column));
}

std::vector<Cell> ParsedTable::Column(std::string_view name) const {
  const std::size_t column = ColumnIndex(name);
  std::vector<Cell> cells;
  cells.reserve(RowCount());
  for (std::size_t row = 0; row < RowCount(); ++row) cells.push_back(At(row, column));
  return cells;
}

std::string_view ParsedTable::Text(std::size_t row, std::size_t column) const {
  return fields_->Text(row, Slot(column));
}

void ParsedTable::KeyBy(std::string_view column) {
  const std::size_t keyColumn = ColumnIndex(column);
  auto rowPlace = [&](std::size_t row) { return Place{source_, lines_[row]}.Text(); };
  keys_.emplace(KeyOfRow{fields_.get(), Slot(keyColumn)});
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
